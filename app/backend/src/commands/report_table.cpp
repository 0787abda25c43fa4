/*
 * Binds the command names callers use to the handlers that produce statements, tax marks,
 * dashboard figures, notices and report files. Each entry pairs a name with a function and the
 * names of the arguments it takes. Registration only fills the bridge it is given; no handler runs
 * here.
 */
#include "commands/dashboard.hpp"
#include "commands/export.hpp"
#include "commands/notifications.hpp"
#include "commands/pdf_export.hpp"
#include "commands/reports.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

// The names and argument keys are plain strings, so renaming one here breaks callers without a
// compile error.
void register_report_commands(bridge::Bridge& b) {
  b.add("generate_income_statement", &reports::generate_income_statement, {"organizationId", "startDate", "endDate"});
  b.add("generate_balance_sheet", &reports::generate_balance_sheet, {"organizationId", "asOfDate"});
  b.add("generate_trial_balance", &reports::generate_trial_balance, {"organizationId", "startDate", "endDate"});
  b.add("generate_general_ledger", &reports::generate_general_ledger,
        {"organizationId", "accountId", "startDate", "endDate"});
  b.add("generate_cash_flow", &reports::generate_cash_flow, {"organizationId", "startDate", "endDate"});
  b.add("generate_tax_estimation", &reports::generate_tax_estimation, {"organizationId", "year"});
  // These two entries carry the `writes()` flag; the exports further down go without it, since the
  // CSV ones only read the database and write to a chosen path.
  b.add("mark_tax_paid", &reports::mark_tax_paid, {"input"}, bridge::writes());
  b.add("unmark_tax_paid", &reports::unmark_tax_paid, {"organizationId", "year", "month"}, bridge::writes());

  b.add("get_dashboard_metrics", &dashboard::get_dashboard_metrics, {"organizationId"});
  b.add("get_dashboard_extra", &dashboard::get_dashboard_extra, {"organizationId"});
  b.add("get_notifications", &notifications::get_notifications, {"organizationId"});

  // export_report_pdf joins these when the PDF report is built.
  b.add("export_balance_sheet_csv", &export_::export_balance_sheet_csv, {"input"});
  b.add("export_income_statement_csv", &export_::export_income_statement_csv, {"input"});
  b.add("export_trial_balance_csv", &export_::export_trial_balance_csv, {"input"});
  b.add("export_cash_flow_csv", &export_::export_cash_flow_csv, {"input"});
  b.add("export_report_pdf", &export_::export_report_pdf, {"input"});
}

}  // namespace brivel::commands
