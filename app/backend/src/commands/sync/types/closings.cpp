// Closed periods as they travel: one row per period (its id derived from the period), the
// latest change winning. A period is reopened, never deleted: a removal never takes one.
//
// Invariant: a period names its closing entry on every device alike, whatever order the
// period, its entry and the entry's removal arrive in: the entry when it is here and the
// period was written where the entry named is the one here (not one removed since), else
// none.
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

// A period that names an entry made again (closed after the entry's removal, on a device
// that had not heard of it) while that entry is not here yet: it stands without it, and
// names it once it lands, unless the period changed since. The memory is the removal's.
void remember_closing(Statements& sql, const std::string& entry_id, const std::string& period_id,
                      const std::string& period_changed) {
  const std::optional<std::string> removed = sql.text(kRemovalHere, std::string("journal_entry"), entry_id);
  if (!removed || !made_after(*removed, period_changed)) return;
  sql.execute(
      "UPDATE sync_deletions SET record = json_set(CASE WHEN json_valid(record) THEN record ELSE '{}' END, "
      "'$.closed.' || json_quote(?2), ?3) WHERE entity_type = 'journal_entry' AND entity_id = ?1",
      entry_id, period_id, period_changed);
}

void name_closing_made_again(Statements& sql, const std::string& entry_id) {
  sql.execute(
      "UPDATE closing_periods SET closing_journal_entry_id = ?1 WHERE closing_journal_entry_id IS NULL AND (id, "
      "updated_at) IN (SELECT m.key, m.value FROM sync_deletions d, json_each(CASE WHEN json_valid(d.record) THEN "
      "d.record ELSE '{}' END, '$.closed') m WHERE d.entity_type = 'journal_entry' AND d.entity_id = ?1)",
      entry_id);
}

namespace {

// A period naming a closing entry removed here (the books it closed replaced): a period
// written before the removal named the entry removed, and stands without it, as it stands
// where the removal arrived after the period did, even where the entry was made again since
// (the year closed again elsewhere under the same id). One written after it names the entry
// made again, here or still to come (see remember_closing).
bool land_period(Statements& sql, const SyncedTable& t, const Call&, const std::string& organization_id,
                 const std::string& id, const Incoming&, bool, std::vector<Value>& row) {
  follow_merged_accounts(sql, t, organization_id, id, row);
  Value& closing_entry = row[column_at(t.travelling, "closing_journal_entry_id")];
  if (std::holds_alternative<std::string>(closing_entry)) {
    const std::string entry = std::get<std::string>(closing_entry);
    const std::string changed = text_of(row[column_at(t.travelling, "updated_at")]);
    if (const auto removed = sql.text(kRemovalHere, std::string("journal_entry"), entry)) {
      if (!made_after(*removed, changed)) closing_entry = Value();
      else if (!sql.text(kEntryDate, entry)) {
        remember_closing(sql, entry, id, changed);
        closing_entry = Value();
      }
    }
  }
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
