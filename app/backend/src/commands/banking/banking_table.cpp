// Banking: bank accounts, imported statements and their reconciliation with
// the journal, and fixed assets with their depreciation (and the bills still
// to be amortized).

#include "commands/banking/assets.hpp"
#include "commands/banking/bank.hpp"
#include "commands/banking/banking_voids.hpp"
#include "commands/ledger/void_effects.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

namespace {
// Two records are named ImportResult in C++; the page knows the statement import's as this.
void describe_types(bridge::shape::Book& book) { book.override_for<bank::ImportResult>().name = "BankImportResult"; }
}  // namespace

void register_banking_commands(bridge::Bridge& b) {
  b.add_type_notes(&describe_types);
  // What a void of a depreciation month's or a matched bank line's entry also undoes.
  void_effects::add("banking", {.describe = &banking_voids::describe, .undo = &banking_voids::undo});

  b.add("list_bank_accounts", &bank::list_bank_accounts, {"organizationId"});
  b.add("create_bank_account", &bank::create_bank_account, {"input"});
  b.add("import_bank_statement", &bank::import_bank_statement, {"bankAccountId", "filePath"});
  b.add("list_bank_transactions", &bank::list_bank_transactions, {"bankAccountId", "page", "pageSize"});
  b.add("list_match_candidates", &bank::list_match_candidates, {"bankTransactionId"});
  b.add("reconcile_transaction", &bank::reconcile_transaction, {"bankTransactionId", "journalEntryId"});
  b.add("unreconcile_transaction", &bank::unreconcile_transaction, {"bankTransactionId"});
  b.add("get_reconciliation_summary", &bank::get_reconciliation_summary, {"bankAccountId"});

  b.add("list_fixed_assets", &assets::list_fixed_assets, {"organizationId"});
  b.add("create_fixed_asset", &assets::create_fixed_asset, {"input"});
  b.add("update_fixed_asset", &assets::update_fixed_asset, {"input"});
  b.add("preview_delete_fixed_asset", &assets::preview_delete_fixed_asset, {"assetId"});
  b.add("delete_fixed_asset", &assets::delete_fixed_asset, {"assetId"});
  b.add("list_asset_depreciation", &assets::list_asset_depreciation, {"assetId"});
  b.add("run_depreciation", &assets::run_depreciation, {"organizationId", "upToDate"});
  b.add("list_bills_needing_amortization", &assets::list_bills_needing_amortization,
        {"organizationId", "periodStart", "periodEnd"});
}

}  // namespace brivel::commands
