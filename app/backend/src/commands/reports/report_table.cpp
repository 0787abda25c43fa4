// The report commands: the financial reports, the dashboard, the notifications
// and the report files.
//
// Every report is described once, in the table of report kinds below: its key
// (the PDF export's `report_type`), its title, the command that computes its
// screen data, its CSV export and its PDF body. The bridge registration and the
// PDF export's choice of title and body both follow from that table, so a new
// report is its calculation (reports), its CSV (export), its PDF body
// (pdf_export) and one row here. Invariant: each row's commands are registered
// once, under the names and argument keys the page calls them by, and a key
// without a PDF body is refused by the PDF export (the page's contract lists
// the keys that have one).
#include <optional>
#include <string_view>
#include <tuple>

#include "commands/reports/dashboard.hpp"
#include "commands/reports/export.hpp"
#include "commands/reports/notifications.hpp"
#include "commands/reports/pdf_export.hpp"
#include "commands/reports/reports.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

namespace {

// One bridge entry: the command's name, its typed handler and the keys of its
// page arguments, in order.
template <class Handler, size_t N>
struct Command {
  const char* name;
  Handler handler;
  const char* keys[N];
};

template <class R, class... P, size_t N>
constexpr Command<R (*)(P...), N> command(const char* name, R (*handler)(P...), const char* const (&keys)[N]) {
  Command<R (*)(P...), N> c{name, handler, {}};
  for (size_t i = 0; i < N; ++i) c.keys[i] = keys[i];
  return c;
}

// An entry whose handler writes its reply as JSON text; `Shape` is the value
// that text holds, as the page reads it.
template <class Shape, class Handler, size_t N>
struct TextCommand {
  Command<Handler, N> command;
};

template <class Shape, class... P, size_t N>
constexpr TextCommand<Shape, codec::JsonText (*)(P...), N> text_command(const char* name,
                                                                        codec::JsonText (*handler)(P...),
                                                                        const char* const (&keys)[N]) {
  return {command(name, handler, keys)};
}

// The CSV of a report that has none.
struct NoCommand {};

template <class Handler, size_t N>
void add(bridge::Bridge& b, const Command<Handler, N>& c) {
  b.add(c.name, c.handler, c.keys);
}
template <class Shape, class Handler, size_t N>
void add(bridge::Bridge& b, const TextCommand<Shape, Handler, N>& c) {
  b.add_text<Shape>(c.command.name, c.command.handler, c.command.keys);
}
void add(bridge::Bridge&, NoCommand) {}

// One report: its key (the `report_type` the PDF export is asked for), its
// title (the PDF's heading), the command that computes the figures the page
// shows, the command that writes its CSV file (or NoCommand) and the body the
// PDF export draws between header and footer (or nullptr: no PDF).
template <class Screen, class Csv>
struct ReportKind {
  std::string_view type;
  std::string_view title;
  Screen screen;
  Csv csv;
  export_::PdfBody pdf_body;
};

constexpr std::tuple kReportKinds{
    ReportKind{
        .type = "income_statement",
        .title = "Laporan Laba Rugi",
        .screen = command("generate_income_statement", &reports::generate_income_statement,
                          {"organizationId", "startDate", "endDate"}),
        .csv = command("export_income_statement_csv", &export_::export_income_statement_csv, {"input"}),
        .pdf_body = &export_::render_income_statement,
    },
    ReportKind{
        .type = "balance_sheet",
        .title = "Neraca",
        .screen = command("generate_balance_sheet", &reports::generate_balance_sheet, {"organizationId", "asOfDate"}),
        .csv = command("export_balance_sheet_csv", &export_::export_balance_sheet_csv, {"input"}),
        .pdf_body = &export_::render_balance_sheet,
    },
    ReportKind{
        .type = "trial_balance",
        .title = "Neraca Saldo",
        .screen = command("generate_trial_balance", &reports::generate_trial_balance,
                          {"organizationId", "startDate", "endDate"}),
        .csv = command("export_trial_balance_csv", &export_::export_trial_balance_csv, {"input"}),
        .pdf_body = &export_::render_trial_balance,
    },
    ReportKind{
        .type = "cash_flow",
        .title = "Laporan Arus Kas",
        .screen =
            command("generate_cash_flow", &reports::generate_cash_flow, {"organizationId", "startDate", "endDate"}),
        .csv = command("export_cash_flow_csv", &export_::export_cash_flow_csv, {"input"}),
        .pdf_body = &export_::render_cash_flow,
    },
    ReportKind{
        .type = "general_ledger",
        .title = "Buku Besar",
        .screen = text_command<reports::GeneralLedger>("generate_general_ledger", &reports::generate_general_ledger,
                                                       {"organizationId", "accountId", "startDate", "endDate"}),
        .csv = NoCommand{},
        .pdf_body = nullptr,
    },
    ReportKind{
        .type = "tax_estimation",
        .title = "Estimasi Pajak",
        .screen = command("generate_tax_estimation", &reports::generate_tax_estimation, {"organizationId", "year"}),
        .csv = NoCommand{},
        .pdf_body = nullptr,
    },
};

template <class F>
void for_each_report_kind(F&& f) {
  std::apply([&](const auto&... kind) { (f(kind), ...); }, kReportKinds);
}

}  // namespace

namespace export_ {
std::optional<PdfReport> pdf_report(std::string_view report_type) {
  std::optional<PdfReport> found;
  for_each_report_kind([&](const auto& kind) {
    if (!found && kind.pdf_body != nullptr && kind.type == report_type) found = PdfReport{kind.title, kind.pdf_body};
  });
  return found;
}
std::vector<std::string> pdf_report_types() {
  std::vector<std::string> types;
  for_each_report_kind([&](const auto& kind) {
    if (kind.pdf_body != nullptr) types.emplace_back(kind.type);
  });
  return types;
}
}  // namespace export_

namespace {
// The words the page may send or read in the reports' texts. The PDF export's report
// types come from the report table above: a typo fails the page's type check.
void describe_types(bridge::shape::Book& book) {
  book.alias("Period", "'month' | 'quarter' | 'year'");
  book.override_for<dashboard::PeriodResult>().field_types["period"] = "Period";
  std::string report_types;
  for (const std::string& type : export_::pdf_report_types())
    report_types += (report_types.empty() ? "" : " | ") + bridge::shape::quoted(type);
  book.alias("ReportType", report_types);
  book.override_for<export_::ExportPdfInput>().field_types["report_type"] = "ReportType";
}
}  // namespace

void register_report_commands(bridge::Bridge& b) {
  b.add_type_notes(&describe_types);
  for_each_report_kind([&](const auto& kind) {
    add(b, kind.screen);
    add(b, kind.csv);
  });
  // One command prints every report with a PDF body, chosen by its key.
  b.add("export_report_pdf", &export_::export_report_pdf, {"input"});
  // The tax estimate's paid marks.
  b.add("mark_tax_paid", &reports::mark_tax_paid, {"input"});
  b.add("unmark_tax_paid", &reports::unmark_tax_paid, {"organizationId", "year", "month"});

  b.add("get_dashboard_metrics", &dashboard::get_dashboard_metrics, {"organizationId"});
  b.add("get_dashboard_extra", &dashboard::get_dashboard_extra, {"organizationId"});
  b.add("get_notifications", &notifications::get_notifications, {"organizationId"});
  b.add("dismiss_notification", &notifications::dismiss_notification, {"organizationId", "notificationId"});
}

}  // namespace brivel::commands
