/*
 * Stands in for the assistant's command table, adding nothing to the bridge.
 */
#include "commands/tables.hpp"

namespace brivel::commands {

// A program can link only one definition of this.
void register_assistant_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
