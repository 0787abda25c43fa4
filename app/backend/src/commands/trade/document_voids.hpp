// What a void undoes of trade's records, registered with the ledger's void effects
// (commands/ledger/void_effects.hpp) by the trade table. An invoice's or a bill's entry
// voids the document (its status becomes "void"); every stock move the entry made (a
// document's product lines, a stock count's products) is undone by its exact opposite,
// filed with the reversal, so stock values move back by exactly what the reversal takes
// out of inventory; a payment's entry takes the payment off its document (paid amount and
// status back).
//
// Invariants: as the ledger's void effects: inside the caller's transaction, each record
// found by the entry's id, and `undo` repeated changes nothing.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::commands::document_voids {

// Refuses a void the entry's document cannot follow: a document that still has payments
// (named, to be voided first), a bill already registered as a fixed asset. Reads only. A
// void `received` from another device is not stopped by payments: they were made here while
// the other device voided the document, the void wins on every device alike, and the
// payments stay on the void document, their money a receipt the document no longer asks for
// (see docs/sync.md, Documents).
void check(db::Connection& conn, const std::string& journal_entry_id, bool received);

// One text per record the void would also change ("Faktur INV-0002 ikut dibatalkan"), and a
// warning per product the void would leave below zero, naming it and the quantity left.
std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id);

void undo(db::Connection& conn, const std::string& journal_entry_id);

// The stock moves of a voided entry undone (as `undo` does), those undone already kept:
// for moves that arrive after their entry's void.
void reverse_stock(db::Connection& conn, const std::string& entry_id);

}  // namespace brivel::commands::document_voids
