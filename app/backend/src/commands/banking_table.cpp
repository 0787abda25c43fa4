/*
 * Leaves the bridge untouched: this version of the registration hook adds no banking commands.
 */
#include "commands/tables.hpp"

namespace brivel::commands {

void register_banking_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
