// Core: what every area leans on and none owns: the audit trail, whole-file
// reads on the page's behalf, and the input checks (dates, amounts, what
// belongs to which organization) every writer runs before its first write.
// It depends on no other area.

#include "commands/core/audit.hpp"
#include "commands/core/files.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

void register_core_commands(bridge::Bridge& b) {
  b.add_text<std::vector<uint8_t>>("read_file_bytes", &files::read_file_bytes, {"path"});
  b.add("read_file_text", &files::read_file_text, {"path"});
  b.add("list_audit_log", &audit::list_audit_log, {"organizationId", "limit"});
}

}  // namespace brivel::commands
