// What a void undoes besides the entry itself: the records that point at the entry, which
// belong to the areas above the ledger. Each such area registers its effect here once, at
// start-up, through its command table (trade: documents, payments and stock counts;
// banking: depreciation months and bank matches); the ledger runs them without knowing
// them, in the order they were first registered.
//
// Invariants: `undo` runs inside the caller's transaction, finds each record
// by the entry's id (never by its source type, which a void overwrites), and
// repeating it changes nothing, so a void applied twice, or applied here
// after the voided entry's own record arrived from another device, leaves
// the records as one void does. What `check` refuses, `undo` does not
// re-judge: callers run `check` first.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::commands::void_effects {

// One area's part; `check` may be left out.
struct Effect {
  void (*check)(db::Connection& conn, const std::string& journal_entry_id, bool received) = nullptr;
  std::vector<std::string> (*describe)(db::Connection& conn, const std::string& journal_entry_id) = nullptr;
  void (*undo)(db::Connection& conn, const std::string& journal_entry_id) = nullptr;
};

// Registers `area`'s effect; registering an area again replaces its effect in its place.
void add(const std::string& area, Effect effect);

// Refuses a void the entry's records cannot follow, with the refusing area's text. Reads
// only. `received`: the void came from another device (an area may let it through what
// it would refuse here).
void check(db::Connection& conn, const std::string& journal_entry_id, bool received = false);

// One text per record the void would also change, in the page's words
// ("Faktur INV-0002 ikut dibatalkan"), and a warning per product the void
// would leave below zero, naming it and the quantity left. Reads only.
std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id);

// Undoes what the entry's records hold of it.
void undo(db::Connection& conn, const std::string& journal_entry_id);

}  // namespace brivel::commands::void_effects
