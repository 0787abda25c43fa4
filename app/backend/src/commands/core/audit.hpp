// The audit trail: an append-only record of who did what in the books.
//
// Writers call `log_audit` as their last write, inside their own lock (and
// transaction, where they have one). An audit row that cannot be written never
// fails the writer's command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::audit {

struct AuditEntry {
  std::string id;
  std::string organization_id;
  std::string timestamp;
  std::string action;
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::string description;
  std::optional<std::string> user_id;
};
BRIVEL_RECORD(AuditEntry, id, organization_id, timestamp, action, entity_type, entity_id, description, user_id)

void log_audit(db::Connection& conn, const std::string& organization_id, const std::string& action,
               const std::string& entity_type, const std::optional<std::string>& entity_id,
               const std::string& description);

std::vector<AuditEntry> list_audit_log(db::Database& db, const std::string& organization_id,
                                       std::optional<int64_t> limit);

}  // namespace brivel::commands::audit
