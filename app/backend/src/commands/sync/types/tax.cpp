// Tax marks as they travel: one mark per month of an organization. Two devices that
// marked a month apart made two rows of it; one of them stands on every device and the
// other gives way wherever it is, told as an unmarking would be.
//
// Invariant: a mark stands only while no mark of its month known here, standing or
// removed, was made after it; a removal keeps the month and time of the mark it took
// (remembered with its record), so the order marks and removals arrive in never decides.
#include <string>
#include <utility>
#include <vector>

#include "commands/core/checks.hpp"
#include "commands/sync/types/types.hpp"
#include "db/sync_outbox.hpp"

namespace brivel::commands::sync {

namespace {

// A tax mark that gave way is removed here as the user's unmarking would remove it: the
// removal is remembered and told, so a device that still holds it (it gave way here,
// unseen, to a mark later unmarked) lets it go too.
void tax_mark_gives_way(Statements& sql, const std::string& organization_id, const std::string& id) {
  sql.execute("DELETE FROM tax_payments WHERE id = ?1", id);
  sql.execute(kRemembered, std::string("tax_payment"), id, organization_id);
  db::sync_outbox::queue(sql.connection(), "tax_payment", id, organization_id, "delete");
}

// Of two marks of one month, whether the first stands over the other: the one made last,
// then the greater id.
bool stands_over(const std::string& made, const std::string& id, const std::string& other_made,
                 const std::string& other) {
  return earlier(other_made, made) || (!earlier(made, other_made) && other < id);
}

// The marks of the row's month here other than `id`, with when each was made: standing, or
// (`removed`) taken off here or told of as taken off elsewhere, as their removal keeps them.
std::vector<std::pair<std::string, std::string>> marks_of_month(Statements& sql, const SyncedTable& t,
                                                                const std::string& organization_id,
                                                                const std::string& id, const std::vector<Value>& row,
                                                                bool removed) {
  db::Statement& st = sql.bound(
      removed ? "SELECT entity_id, json_extract(record, '$.created_at') FROM sync_deletions WHERE entity_type = "
                "'tax_payment' AND organization_id = ?1 AND json_valid(record) AND json_extract(record, '$.year') = "
                "?2 AND json_extract(record, '$.month') = ?3 AND json_extract(record, '$.created_at') IS NOT NULL "
                "AND entity_id <> ?4"
              : "SELECT id, created_at FROM tax_payments WHERE organization_id = ?1 AND year = ?2 AND month = ?3 AND "
                "id <> ?4",
      organization_id);
  bind_value(st, 2, row[column_at(t.travelling, "year")]);
  bind_value(st, 3, row[column_at(t.travelling, "month")]);
  st.bind(4, id);
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  st.reset();
  return out;
}

// The marks of the month standing here that the mark `id` (standing or removed) stands
// over give way to it.
void earlier_marks_give_way(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                            const std::string& id, const std::vector<Value>& row) {
  const std::string made = text_of(row[column_at(t.travelling, "created_at")]);
  for (const auto& [other, other_made] : marks_of_month(sql, t, organization_id, id, row, false))
    if (stands_over(made, id, other_made, other)) tax_mark_gives_way(sql, organization_id, other);
}

// One tax mark per month of an organization (the table's own rule). Two devices that
// marked a month apart made two rows of it: the one made last (then the greater id) stands
// on every device, and the other gives way wherever it is, even where the one made last
// was taken off before it arrived. False when the arriving row is the one that gives way.
bool tax_mark_stands(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                     const std::vector<Value>& row) {
  const std::string made = text_of(row[column_at(t.travelling, "created_at")]);
  for (const bool removed : {false, true})
    for (const auto& [other, other_made] : marks_of_month(sql, t, organization_id, id, row, removed))
      if (!stands_over(made, id, other_made, other)) {
        tax_mark_gives_way(sql, organization_id, id);
        return false;
      }
  earlier_marks_give_way(sql, t, organization_id, id, row);
  return true;
}

// A record of a mark taken off here (or told of as taken off before it came): the removal
// keeps its month and time, and the marks of the month made before it give way to it.
void removed_mark_arrives(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                          const std::string& id, const json&, const std::vector<Value>& row) {
  db::Statement& st = sql.bound(
      "UPDATE sync_deletions SET record = json_set(CASE WHEN json_valid(record) THEN record ELSE '{}' END, '$.year', "
      "?3, '$.month', ?4, '$.created_at', ?5) WHERE entity_type = 'tax_payment' AND entity_id = ?1 AND "
      "organization_id = ?2",
      id, organization_id);
  bind_value(st, 3, row[column_at(t.travelling, "year")]);
  bind_value(st, 4, row[column_at(t.travelling, "month")]);
  bind_value(st, 5, row[column_at(t.travelling, "created_at")]);
  st.step();
  st.reset();
  earlier_marks_give_way(sql, t, organization_id, id, row);
}

bool land_tax_mark(Statements& sql, const SyncedTable& t, const Call&, const std::string& organization_id,
                   const std::string& id, const Incoming&, bool, std::vector<Value>& row) {
  // A month the marking command refuses (0, -5, 13) is refused from a record alike.
  const Value& month = row[column_at(t.travelling, "month")];
  const double m = std::holds_alternative<int64_t>(month)  ? static_cast<double>(std::get<int64_t>(month))
                   : std::holds_alternative<double>(month) ? std::get<double>(month)
                                                           : 0;
  if (m != static_cast<double>(static_cast<long long>(m))) throw Error("Bulan tidak valid; tidak diterapkan");
  checks::require_month(static_cast<long long>(m));
  follow_merged_accounts(sql, t, organization_id, id, row);
  require_named_rows_here(sql, t.travelling, row, organization_id);
  if (!tax_mark_stands(sql, t, organization_id, id, row)) return false;
  run_upsert(sql, t, row);
  return true;
}

}  // namespace

SyncedTable tax_payment_table() {
  SyncedTable t = described("tax_payment", "tax_payments", {{"id", Kind::Text}});
  t.rules.land = &land_tax_mark;
  t.rules.held = &removed_mark_arrives;
  return t;
}

}  // namespace brivel::commands::sync
