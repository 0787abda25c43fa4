/*
 * Registers nothing: the bridge passed in is left as it was.
 */
#include "commands/tables.hpp"

namespace brivel::commands {

void register_sync_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
