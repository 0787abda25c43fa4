// The synced types with rules of their own, each described in its own file with its
// hooks (see TypeRules); the description (description.cpp) lists them in the order a
// device applies them. What one type's rules ask of another's is declared here too.
#pragma once

#include <string>

#include "commands/sync/apply.hpp"

namespace brivel::commands::sync {

SyncedTable account_table();         // accounts.cpp
SyncedTable contact_table();         // contacts.cpp
SyncedTable product_table();         // products.cpp
SyncedTable stock_move_table();      // products.cpp
SyncedTable entry_table();           // entries.cpp
SyncedTable invoice_table();         // documents.cpp
SyncedTable bill_table();            // documents.cpp
SyncedTable closing_period_table();  // closings.cpp
SyncedTable fixed_asset_table();     // assets.cpp
SyncedTable schedule_table();        // schedules.cpp
SyncedTable tax_payment_table();     // tax.cpp

// ---- entries.cpp ----

extern const char* const kEntryDate;
// An entry removed on another device: its lines go with it, and what names it here lets
// go of it; with its reversals unless `with_reversals` is false.
void remove_entry_here(Statements& sql, const std::string& organization_id, const std::string& id,
                       bool with_reversals = true);
// The same, the entry's row gone with it and its removal remembered for good.
void remove_entry_for_good(Statements& sql, const std::string& organization_id, const std::string& id);
// An entry's reversals here, gone for good (with the entry, or a removal of it arriving first).
void remove_reversals_of(Statements& sql, const std::string& organization_id, const std::string& id);
// A document's posting removed here with it, back where the document comes back (a user's
// payment kept it elsewhere): landed from its record held with its removal. False when no
// record of it has come yet (the device that kept it sends it again).
bool bring_back_entry(Statements& sql, const Call& call, const std::string& id);

// ---- documents.cpp ----

// A number token of a document in `text` replaced by `number` (see documents.cpp).
std::string with_number(const std::string& text, const std::string& prefix, const std::string& number);
// The number prefix and number of the document `source_id` names here, when it is one.
std::optional<std::pair<std::string, std::string>> document_number_of(Statements& sql, const std::string& source_id,
                                                                      const std::string& organization_id);

// A user's payment whose entry a removal made elsewhere took: it left there before (a void
// of its entry took it off its document) or with its document, so it goes here too, its
// document's status derived again. A document's own payments (the sample's) stay, let go of
// the entry, and name it again once it is made again.
void drop_users_payments_of(Statements& sql, const std::string& entry_id);

// ---- products.cpp ----

// An entry removed here takes its stock moves (they went with it where it was removed), each
// remembered as removed, and the products they moved are derived again.
void remove_moves_of_entry(Statements& sql, const std::string& organization_id, const std::string& entry_id);
// The moves of an entry here held with its removal (remembered already) as they stand, before
// it takes them (see remove_reversals_of).
void hold_moves_of_entry(Statements& sql, const std::string& entry_id);
// The moves held with an entry's removal (see held_move), and those moves landed once the
// entry is back.
json moves_held_with(Statements& sql, const std::string& entry_id);
void bring_back_moves(Statements& sql, const Call& call, const json& moves);

// ---- closings.cpp ----

// A period that names an entry made again, let go of it until the entry lands here, and
// the periods so let go of named again as it lands (see closings.cpp).
void remember_closing(Statements& sql, const std::string& entry_id, const std::string& period_id,
                      const std::string& period_changed);
void name_closing_made_again(Statements& sql, const std::string& entry_id);

// ---- assets.cpp ----

// Whether an entry is a month's charge of an asset, voided or not (as SQL over an entry's
// row, and of a row as a record carries it).
extern const char* const kAssetCharge;
bool is_asset_charge(const std::string& source_type, const std::string& voided_source_type);
// An entry removed here takes the month it charged out of its asset's register.
void remove_register_month(Statements& sql, const std::string& entry_id);

}  // namespace brivel::commands::sync
