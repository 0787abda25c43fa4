/*
 * Binds the organization commands to the bridge by name; the braces give the argument names a
 * caller passes, in parameter order.
 */
#include "commands/organization.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

void register_ledger_commands(bridge::Bridge& b) {
  b.add("get_organization", &organization::get_organization);
  b.add("create_organization", &organization::create_organization, {"input"});
  b.add("delete_organization", &organization::delete_organization, {"organizationId"});
}

}  // namespace brivel::commands
