// What the user is told of what sync did to the books on this device: a record made
// elsewhere that landed in a period closed here, and a number this device gave anew
// because another device had given it apart. Each is a notification (and, for a
// renumbering, an audit line) written once: its id is derived from what it tells, so
// the same arrival applied again tells nothing new.
#pragma once

#include <string>

#include "db/database.hpp"

namespace brivel::commands::sync {

// `date` lies in a period closed here: the user is told which month, and what arrived.
void tell_closed_arrival(db::Connection& conn, const std::string& organization_id, const std::string& date,
                         const std::string& what, const std::string& entity_type, const std::string& entity_id);

// A journal entry or a document this device knew by a number and that took another one
// here, with its old and new number, its contact and its amount: the number another
// device gave first, or (`own_number`) its own again, once the row that held it is gone.
// Told once: the same change told again writes nothing, the audit line included.
void tell_renumbered(db::Connection& conn, const std::string& organization_id, const std::string& entity_type,
                     const std::string& entity_id, const std::string& old_number, const std::string& new_number,
                     bool own_number);

}  // namespace brivel::commands::sync
