// The ledger: organizations, the chart of accounts, the journal, period
// closing and recurring transactions, with the one way entries are written
// (posting) and the one query layer every read of posted lines goes through
// (report_sql). Every other area posts and reads through here; the ledger
// itself leans only on core/.

#include "commands/ledger/accounts.hpp"
#include "commands/ledger/closing.hpp"
#include "commands/ledger/journal.hpp"
#include "commands/ledger/organization.hpp"
#include "commands/ledger/scheduled.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

void register_ledger_commands(bridge::Bridge& b) {
  b.add("get_organization", &organization::get_organization);
  b.add("create_organization", &organization::create_organization, {"input"});
  b.add("delete_organization", &organization::delete_organization, {"organizationId"});

  b.add("list_accounts", &accounts::list_accounts, {"organizationId"});
  b.add("create_account", &accounts::create_account, {"input"});

  b.add("list_journal_entries", &journal::list_journal_entries, {"organizationId", "page", "pageSize"});
  b.add("create_journal_entry", &journal::create_journal_entry, {"input"});
  b.add("delete_journal_entry", &journal::delete_journal_entry, {"journalEntryId"});
  b.add("preview_void_journal_entry", &journal::preview_void_journal_entry, {"journalEntryId"});
  b.add("get_next_entry_number", &journal::get_next_entry_number, {"organizationId"});

  b.add("list_adjustment_entries", &closing::list_adjustment_entries, {"organizationId", "periodStart", "periodEnd"});
  b.add("create_adjustment_entry", &closing::create_adjustment_entry, {"input"});
  b.add("finalize_closing", &closing::finalize_closing, {"organizationId", "periodStart", "periodEnd", "periodType"});
  b.add("unlock_period", &closing::unlock_period, {"organizationId", "periodStart", "periodEnd"});
  b.add("is_period_closed", &closing::is_period_closed, {"organizationId", "date"});
  b.add("generate_annual_closing_entry", &closing::generate_annual_closing_entry, {"organizationId", "fiscalYear"});

  b.add("list_scheduled_transactions", &scheduled::list_scheduled_transactions, {"organizationId"});
  b.add("create_scheduled_transaction", &scheduled::create_scheduled_transaction, {"input"});
  b.add("delete_scheduled_transaction", &scheduled::delete_scheduled_transaction, {"scheduledId"});
  b.add("run_scheduled_transactions", &scheduled::run_scheduled_transactions, {"organizationId"});
}

}  // namespace brivel::commands
