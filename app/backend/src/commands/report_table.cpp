#include "commands/tables.hpp"

namespace brivel::commands {

void register_report_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
