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

// `writes(...)` marks a command that writes the books and lists what the page queues for
// the cloud once it has succeeded (see bridge/bridge.hpp); a command without it only reads.
// Every write that posts an entry queues it as it succeeds (new_journals), so no entry
// waits for a later save to travel.
void register_ledger_commands(bridge::Bridge& b) {
  b.add("get_organization", &organization::get_organization);
  b.add("create_organization", &organization::create_organization, {"input"}, bridge::writes());
  b.add("delete_organization", &organization::delete_organization, {"organizationId"}, bridge::writes());

  b.add("list_accounts", &accounts::list_accounts, {"organizationId"});
  b.add("create_account", &accounts::create_account, {"input"},
        bridge::writes(bridge::queue_record("account", "create", "result.id")));

  b.add("list_journal_entries", &journal::list_journal_entries, {"organizationId", "page", "pageSize"});
  b.add("create_journal_entry", &journal::create_journal_entry, {"input"},
        bridge::writes(bridge::queue_created_journal("result", "input.organization_id")));
  b.add("delete_journal_entry", &journal::delete_journal_entry, {"journalEntryId"},
        bridge::writes(bridge::queue_record("journal_entry", "void", "journalEntryId")));
  b.add("preview_void_journal_entry", &journal::preview_void_journal_entry, {"journalEntryId"});
  b.add("get_next_entry_number", &journal::get_next_entry_number, {"organizationId"});

  b.add("list_adjustment_entries", &closing::list_adjustment_entries, {"organizationId", "periodStart", "periodEnd"});
  b.add("create_adjustment_entry", &closing::create_adjustment_entry, {"input"},
        bridge::writes(bridge::queue_new_journals("input.organization_id")));
  b.add("finalize_closing", &closing::finalize_closing, {"organizationId", "periodStart", "periodEnd", "periodType"},
        bridge::writes(bridge::queue_record("closing_period", "update", "result")));
  b.add("unlock_period", &closing::unlock_period, {"organizationId", "periodStart", "periodEnd"}, bridge::writes());
  b.add("is_period_closed", &closing::is_period_closed, {"organizationId", "date"});
  b.add("generate_annual_closing_entry", &closing::generate_annual_closing_entry, {"organizationId", "fiscalYear"},
        bridge::writes(bridge::queue_new_journals("organizationId")));

  b.add("list_scheduled_transactions", &scheduled::list_scheduled_transactions, {"organizationId"});
  b.add("create_scheduled_transaction", &scheduled::create_scheduled_transaction, {"input"}, bridge::writes());
  b.add("delete_scheduled_transaction", &scheduled::delete_scheduled_transaction, {"scheduledId"}, bridge::writes());
  b.add("run_scheduled_transactions", &scheduled::run_scheduled_transactions, {"organizationId"},
        bridge::writes(bridge::queue_new_journals("organizationId")));
}

}  // namespace brivel::commands
