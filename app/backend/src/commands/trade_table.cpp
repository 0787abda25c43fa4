/*
 * Adds no trade commands to the bridge it is given.
 */
#include "commands/tables.hpp"

namespace brivel::commands {

// Same signature as in trade/trade_table.cpp: a program links only one.
void register_trade_commands(bridge::Bridge&) {}

}  // namespace brivel::commands
