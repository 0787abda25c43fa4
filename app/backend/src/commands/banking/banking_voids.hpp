// What a void undoes of banking's records, registered with the ledger's void effects
// (commands/ledger/void_effects.hpp) by the banking table: a depreciation month's entry
// un-posts that month in the asset register (so the run posts it again); a reconciled
// entry's bank line is no longer reconciled.
//
// Invariants: as the ledger's void effects: inside the caller's transaction, each record
// found by the entry's id, and `undo` repeated changes nothing.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::commands::banking_voids {

// One text per record the void would also change. Reads only.
std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id);

void undo(db::Connection& conn, const std::string& journal_entry_id);

}  // namespace brivel::commands::banking_voids
