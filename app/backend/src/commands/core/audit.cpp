/*
 * Writes audit rows through the caller's connection and reads them back newest first for one
 * organization. Writing joins whatever lock or transaction the caller already holds, while reading
 * takes the database lock itself.
 */
#include "commands/core/audit.hpp"

#include "util/clock.hpp"
#include "util/ids.hpp"

namespace brivel::commands::audit {

void log_audit(db::Connection& conn, const std::string& organization_id, const std::string& action,
               const std::string& entity_type, const std::optional<std::string>& entity_id,
               const std::string& description) {
  // Only Error is swallowed here; an exception of another type still reaches the writer.
  try {
    conn.execute(
        "INSERT INTO audit_log (id, organization_id, timestamp, action, entity_type, entity_id, description, user_id)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL)",
        ids::new_uuid(), organization_id, clock::now_rfc3339(), action, entity_type, entity_id, description);
  } catch (const Error&) {
    // The writer's own work has succeeded; a missing audit row must not undo it.
  }
}

std::vector<AuditEntry> list_audit_log(db::Database& db, const std::string& organization_id,
                                       std::optional<int64_t> limit) {
  auto conn = db.lock();
  // Without a limit from the caller, at most 100 rows come back.
  auto st = conn->query(
      "SELECT id, organization_id, timestamp, action, entity_type, entity_id, description, user_id\n"
      "         FROM audit_log WHERE organization_id = ?1\n"
      "         ORDER BY timestamp DESC LIMIT ?2",
      organization_id, limit.value_or(100));
  std::vector<AuditEntry> rows;
  while (st.step()) {
    // Read by position, so this order must match the SELECT list; the two nullable columns, 5 and
    // 7, go through opt_text.
    rows.push_back(AuditEntry{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.opt_text(5), st.text(6),
                              st.opt_text(7)});
  }
  return rows;
}

}  // namespace brivel::commands::audit
