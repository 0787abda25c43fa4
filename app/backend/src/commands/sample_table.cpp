/*
 * Leaves the bridge without sample commands.
 */
#include "commands/tables.hpp"

namespace brivel::commands {

// Link this or samples/sample_table.cpp, not both: each defines this function.
void register_sample_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
