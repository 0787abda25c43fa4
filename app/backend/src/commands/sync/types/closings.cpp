// Closed periods as they travel: one row per period (its id derived from the period), the
// latest change winning. A period is reopened, never deleted: a removal never takes one.
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

namespace {

// A period's closing entry that was removed here (the books it closed replaced): the
// period stands as its record says, without the entry, as it stands on a device where
// the removal arrived after the period did.
bool land_period(Statements& sql, const SyncedTable& t, const Call&, const std::string& organization_id,
                 const std::string& id, const Incoming&, bool, std::vector<Value>& row) {
  follow_merged_accounts(sql, t, organization_id, id, row);
  Value& closing_entry = row[column_at(t.travelling, "closing_journal_entry_id")];
  if (std::holds_alternative<std::string>(closing_entry) &&
      sql.integer(kEntryRemoved, std::get<std::string>(closing_entry)).value_or(0) > 0)
    closing_entry = Value();
  require_named_rows_here(sql, t.travelling, row, organization_id);
  run_upsert(sql, t, row);
  return true;
}

}  // namespace

SyncedTable closing_period_table() {
  SyncedTable t = described("closing_period", "closing_periods",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"period_type", Kind::Text},
                             {"start_date", Kind::Date},
                             {"end_date", Kind::Date},
                             {"status", Kind::Text},
                             {"closed_at", Kind::OptText},
                             {"closing_journal_entry_id", Kind::OptText},
                             {"updated_at", Kind::Time}});
  t.never_removed = true;
  t.rules.land = &land_period;
  return t;
}

}  // namespace brivel::commands::sync
