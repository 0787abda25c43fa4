// Rows removed here for good, told to whoever keeps a removed row's last state: the sync
// area listens (it registers at start-up through its command table), so an area that
// removes a row tells without knowing who hears.
//
// Invariant: the listener runs inside the remover's transaction, before the row goes, so
// what it keeps and the removal commit or roll back together.
#pragma once

#include <string>

#include "db/database.hpp"

namespace brivel::commands::deletions {

using Listener = void (*)(db::Connection& conn, const std::string& entity_type, const std::string& entity_id);

// The one listener; a later call replaces it.
void listen(Listener listener);

// Called just before the row `entity_type` `entity_id` is deleted, inside the deleting
// transaction.
void tell(db::Connection& conn, const std::string& entity_type, const std::string& entity_id);

}  // namespace brivel::commands::deletions
