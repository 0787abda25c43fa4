// Each feature area registers its bridge entries here; together they form the
// application's one command table (see bridge/command_table.cpp).
#pragma once

#include "bridge/bridge.hpp"

namespace brivel::commands {

void register_core_commands(bridge::Bridge& b);       // audit log, file reads
void register_ledger_commands(bridge::Bridge& b);     // organization, accounts, journal, closing, recurring
void register_trade_commands(bridge::Bridge& b);      // contacts, invoices, bills, expenses, products
void register_banking_commands(bridge::Bridge& b);    // bank accounts, statements, fixed assets
void register_report_commands(bridge::Bridge& b);     // reports, dashboard, notifications, exports
void register_assistant_commands(bridge::Bridge& b);  // assistant
void register_sync_commands(bridge::Bridge& b);       // cloud synchronisation
void register_sample_commands(bridge::Bridge& b);     // sample data and reset

}  // namespace brivel::commands
