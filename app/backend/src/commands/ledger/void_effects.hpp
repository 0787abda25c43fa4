// What a void undoes besides the entry itself: the record the entry belongs
// to. An invoice's or a bill's entry voids the document (its status becomes
// "void"); every stock move the entry made (a document's product lines, a
// stock count's products) is undone by its exact opposite, filed with the
// reversal, so the stock values move back by exactly what the reversal takes
// out of inventory; a payment's entry takes the payment off its document (paid
// amount and status back); a depreciation month's entry un-posts that month in the
// asset register (so the run posts it again); a reconciled entry's bank line
// is no longer reconciled.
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

// Refuses a void the entry's records cannot follow: a document that still
// has payments (named, to be voided first), a bill already registered as a
// fixed asset. Reads only. A void `received` from another device is not stopped by
// payments: they were made here while the other device voided the document, the void
// wins on every device alike, and the payments stay on the void document, their money
// a receipt the document no longer asks for (see the README's sync rule).
void check(db::Connection& conn, const std::string& journal_entry_id, bool received = false);

// One text per record the void would also change, in the page's words
// ("Faktur INV-0002 ikut dibatalkan"), and a warning per product the void
// would leave below zero, naming it and the quantity left. Reads only.
std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id);

// Undoes what the entry's records hold of it (see above).
void undo(db::Connection& conn, const std::string& journal_entry_id);

}  // namespace brivel::commands::void_effects
