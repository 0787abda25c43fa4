/*
 * Passes one Bridge by reference through each command group's registration function in turn.
 */
#include "bridge/bridge.hpp"
#include "commands/tables.hpp"

namespace brivel::bridge {

// An exception from one group leaves the groups below it unregistered.
void register_all_commands(Bridge& b) {
  commands::register_ledger_commands(b);
  commands::register_trade_commands(b);
  commands::register_banking_commands(b);
  commands::register_report_commands(b);
  commands::register_assistant_commands(b);
  commands::register_sync_commands(b);
  commands::register_sample_commands(b);
  commands::register_core_commands(b);
}

}  // namespace brivel::bridge
