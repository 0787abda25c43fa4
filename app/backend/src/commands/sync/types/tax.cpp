// Tax marks as they travel: one mark per month of an organization. Two devices that
// marked a month apart made two rows of it; one of them stands on every device and the
// other gives way wherever it is, told as an unmarking would be.
#include "commands/core/checks.hpp"
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

namespace {

// A tax mark that gave way is removed here as the user's unmarking would remove it: the
// removal is remembered and told, so a device that still holds it (it gave way here,
// unseen, to a mark later unmarked) lets it go too.
void tax_mark_gives_way(Statements& sql, const std::string& organization_id, const std::string& id) {
  sql.execute("DELETE FROM tax_payments WHERE id = ?1", id);
  sql.execute(kRemembered, std::string("tax_payment"), id, organization_id);
  sql.execute(
      "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES ('tax_payment', ?1, ?2, "
      "'delete')",
      id, organization_id);
}

// One tax mark per month of an organization (the table's own rule). Two devices that
// marked a month apart made two rows of it: the one made last (then the greater id) stands
// on every device, and the other gives way wherever it is. False when the arriving row is
// the one that gives way.
bool tax_mark_stands(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                     const std::vector<Value>& row) {
  const std::string made = text_of(row[column_at(t.travelling, "created_at")]);
  db::Statement& st = sql.bound(
      "SELECT id, created_at FROM tax_payments WHERE organization_id = ?1 AND year = ?2 AND month = ?3 AND id <> ?4",
      organization_id);
  bind_value(st, 2, row[column_at(t.travelling, "year")]);
  bind_value(st, 3, row[column_at(t.travelling, "month")]);
  st.bind(4, id);
  std::vector<std::string> others;
  bool stands = true;
  while (st.step()) {
    const std::string other = st.text(0), other_made = st.text(1);
    if (earlier(made, other_made) || (!earlier(other_made, made) && id < other)) stands = false;
    else others.push_back(other);
  }
  st.reset();
  if (!stands) {
    tax_mark_gives_way(sql, organization_id, id);
    return false;
  }
  for (const std::string& other : others) tax_mark_gives_way(sql, organization_id, other);
  return true;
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
  return t;
}

}  // namespace brivel::commands::sync
