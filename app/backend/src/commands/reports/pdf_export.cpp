/*
 * Prints one report as a PDF: a shared frame of header lines and footer around a body that the
 * report table picks by key. The export checks the key and the path, takes the database lock, then
 * hands the open connection and the growing document to the body. Each body computes its statement
 * on that connection and appends headings, tables and totals in reading order. Bodies call the
 * statement functions that take a connection, since the generate_ ones would lock the database a
 * second time. Amounts pass through one formatter, and sums made here are added in whole sen.
 */
#include "commands/reports/pdf_export.hpp"

#include "util/money.hpp"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <tuple>
#include <vector>

#include "commands/core/files.hpp"
#include "commands/reports/export.hpp"
#include "commands/reports/pdf/fonts.hpp"
#include "commands/reports/reports.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace brivel::commands::export_ {

namespace {

using pdf::Cell;
using pdf::Table;
using pdf::TextStyle;

constexpr double kMarginMm = 14;

constexpr TextStyle kOrganizationStyle{true, 14};
constexpr TextStyle kTitleStyle{true, 11};
constexpr TextStyle kHeaderDetailStyle{false, 9};
constexpr TextStyle kSectionStyle{true, 9};
constexpr TextStyle kTableHeaderStyle{true, 8};
constexpr TextStyle kTableCellStyle{false, 8};
constexpr TextStyle kGrandTotalStyle{true, 10};
constexpr TextStyle kFooterStyle{false, 7};

// The escapes are the UTF-8 bytes of a middle dot and a multiplication sign. A hex escape runs on
// over any hex digits that follow, so the space after each one also ends it.
constexpr const char* kFooter = "Dibuat dengan Brivel \xC2\xB7 Tosquill \xC3\x97 Harnopy";

// The reader's wall-clock time: the machine's zone (TZ, else /etc/localtime), read
// afresh at each print so a changed zone applies without a restart.
std::string printed_at() {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock::now());
  std::tm tm{};
  // localtime_r, unlike localtime, need not reread the zone by itself, so this call is what makes
  // a changed zone count.
  tzset();
  localtime_r(&t, &tm);
  // The text is 16 characters and a NUL, as in "31/12/2025 23:59", so it fits.
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &tm);
  return text;
}

// The first `limit` bytes of `text`, cut before a character that would be
// split.
std::string first_bytes(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx)
  // the cut would split a character, so it moves back to that character's lead byte. With limit 30
  // and a two-byte character at bytes 29 and 30, the cut goes from 30 to 29 and the whole
  // character is left out.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Starts a table with its heading row already in place; the caller appends its lines and total.
// The income statement and the balance sheet share it so their columns match.
Table account_table(const std::string& amount_heading, const TextStyle& header) {
  Table table({2, 6, 3});
  table.row({{"Kode", header}, {"Nama Akun", header}, {amount_heading, header}});
  return table;
}

struct AccountLine {
  std::string code;
  std::string name;
  double amount;
};

// Prints one balance sheet section as heading, table and total row. An empty list still prints all
// three, with "-" as its total.
double push_section(pdf::Document& doc, const std::string& title, const std::vector<AccountLine>& lines,
                    const std::string& total_label, const TextStyle& section, const TextStyle& header,
                    const TextStyle& cell) {
  doc.paragraph(title, section);
  doc.gap(0.3);
  Table table = account_table("Saldo (Rp)", header);
  // Summed in whole sen, as the lines were.
  int64_t total_sen = 0;
  for (const auto& line : lines) {
    table.row({{line.code, cell}, {line.name, cell}, {format_idr_pdf(line.amount), cell}});
    // Integer sen add exactly where doubles could drift: 1000.10 and 2000.20 become 100010 +
    // 200020 = 300030 sen, which is 3000.30.
    total_sen += money::sen_of(line.amount);
  }
  const double total = money::rupiah(total_sen);
  table.row({{"", header}, {total_label, header}, {format_idr_pdf(total), header}});
  doc.table(std::move(table));
  doc.gap(0.6);
  return total;
}

}  // namespace

// Only the sign is decided here, since the grouped text carries none. Negative zero equals 0 as
// well and prints "-", never "()".
std::string format_idr_pdf(double amount) {
  if (amount == 0) return "-";
  const std::string text = money::grouped_magnitude(amount);
  return amount < 0 ? "(" + text + ")" : text;
}

void render_income_statement(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                             const TextStyle& header, const TextStyle& cell) {
  const reports::IncomeStatement statement =
      reports::income_statement(conn, input.organization_id, input.start_date, input.end_date);
  // Every line keeps its sign: a revenue account with net debits, or an
  // expense account with net credits, prints in parentheses and lowers its
  // total.
  const struct {
    const char* heading;
    // Refers into `statement`, which must therefore outlive `sections`.
    const std::vector<reports::IncomeStatementLine>& lines;
    const char* total_label;
    double total;
  } sections[] = {{"PENDAPATAN", statement.revenue_lines, "Total Pendapatan", statement.total_revenue},
                  {"BEBAN", statement.expense_lines, "Total Beban", statement.total_expense}};
  for (const auto& section : sections) {
    doc.paragraph(section.heading, kSectionStyle);
    doc.gap(0.3);
    Table table = account_table("Jumlah (Rp)", header);
    for (const reports::IncomeStatementLine& l : section.lines)
      table.row({{l.account_code, cell}, {l.account_name, cell}, {format_idr_pdf(l.amount), cell}});
    // The total comes from the statement and is not summed again here, so the paper shows the
    // screen's figure.
    table.row({{"", header}, {section.total_label, header}, {format_idr_pdf(section.total), header}});
    doc.table(std::move(table));
    doc.gap(0.8);
  }
  // A net of exactly zero keeps the profit label and prints "-"; a loss of 2500000 prints "RUGI
  // BERSIH" with "(2.500.000)".
  const double net = statement.net_profit;
  Table result({8, 3});
  result.row({{net < 0 ? "RUGI BERSIH" : "LABA BERSIH", kGrandTotalStyle}, {format_idr_pdf(net), kGrandTotalStyle}});
  doc.table(std::move(result));
}

// A balance sheet is a position on one day: only the end date reaches the calculation, though the
// header still prints the whole period.
void render_balance_sheet(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                          const TextStyle& header, const TextStyle& cell) {
  const reports::BalanceSheet sheet = reports::balance_sheet(conn, input.organization_id, input.end_date);
  // Leaves out the line without an account code, which the statement uses for current earnings; it
  // is printed separately below the equity table.
  auto lines_of = [](const std::vector<reports::BalanceSheetLine>& from) {
    std::vector<AccountLine> out;
    for (const reports::BalanceSheetLine& l : from)
      if (!l.account_code.empty()) out.push_back({l.account_code, l.account_name, l.balance});
    return out;
  };
  push_section(doc, "ASET", lines_of(sheet.asset_lines), "Total Aset", kSectionStyle, header, cell);
  push_section(doc, "LIABILITAS", lines_of(sheet.liability_lines), "Total Liabilitas", kSectionStyle, header, cell);
  // This table's total covers the coded accounts alone. With 10.000.000 of equity accounts and
  // 2.000.000 of current earnings it shows 10.000.000, the line below shows 2.000.000, and the
  // grand total counts 12.000.000.
  push_section(doc, "EKUITAS", lines_of(sheet.equity_lines), "Total Ekuitas", kSectionStyle, header, cell);
  // Revenue and expenses not yet closed into retained earnings belong to the
  // owners: the statement's line without a code, shown under the equity
  // table and counted in the grand total.
  for (const reports::BalanceSheetLine& l : sheet.equity_lines)
    if (l.account_code.empty()) doc.paragraph("  " + l.account_name + " : " + format_idr_pdf(l.balance), cell);
  doc.gap(0.5);

  Table totals({8, 3});
  totals.row({{"TOTAL ASET", kGrandTotalStyle}, {format_idr_pdf(sheet.total_assets), kGrandTotalStyle}});
  // total_equity already includes current earnings, so they must not be added here again.
  totals.row(
      {{"TOTAL LIABILITAS + EKUITAS", kGrandTotalStyle},
       {format_idr_pdf(money::rupiah(money::sen_of(sheet.total_liabilities) + money::sen_of(sheet.total_equity))),
        kGrandTotalStyle}});
  doc.table(std::move(totals));
}

void render_trial_balance(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                          const TextStyle& header, const TextStyle& cell) {
  const reports::TrialBalance trial =
      reports::trial_balance(conn, input.organization_id, input.start_date, input.end_date);
  Table table({2, 5, 3, 3});
  table.row({{"Kode", header}, {"Nama Akun", header}, {"Debit (Rp)", header}, {"Kredit (Rp)", header}});
  // A net balance sits on one side, so the other column is 0 and prints "-"; an account whose
  // debits and credits cancel out prints "-" in both. The name limit is in bytes, so names with
  // multi-byte characters keep fewer letters.
  for (const reports::TrialBalanceLine& l : trial.lines)
    table.row({{l.account_code, cell},
               {first_bytes(l.account_name, 30), cell},
               {format_idr_pdf(l.debit_balance), cell},
               {format_idr_pdf(l.credit_balance), cell}});
  table.row({{"", header},
             {"TOTAL", header},
             {format_idr_pdf(trial.total_debit), header},
             {format_idr_pdf(trial.total_credit), header}});
  doc.table(std::move(table));
  doc.gap(0.5);
  // Compared in whole sen, so a difference in the last bits of two doubles cannot report an
  // imbalance.
  doc.paragraph(money::sen_of(trial.total_debit) == money::sen_of(trial.total_credit) ? "Status: SEIMBANG"
                                                                                      : "Status: TIDAK SEIMBANG",
                header);
}

void render_cash_flow(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc, const TextStyle& header,
                      const TextStyle& cell) {
  const reports::CashFlowStatement flow =
      reports::cash_flow(conn, input.organization_id, input.start_date, input.end_date);
  const struct {
    const char* heading;
    const std::vector<reports::CashFlowLine>& lines;
    const char* total_label;
    double total;
  } sections[] = {
      {"ARUS KAS OPERASIONAL", flow.operating_lines, "Total Arus Kas Operasional", flow.total_operating},
      {"ARUS KAS INVESTASI", flow.investing_lines, "Total Arus Kas Investasi", flow.total_investing},
      {"ARUS KAS PENDANAAN", flow.financing_lines, "Total Arus Kas Pendanaan", flow.total_financing},
  };
  // A section without movements still prints its heading and a "-" total.
  for (const auto& section : sections) {
    doc.paragraph(section.heading, kSectionStyle);
    doc.gap(0.3);
    Table table({7, 3});
    table.row({{"Keterangan", header}, {"Jumlah (Rp)", header}});
    for (const reports::CashFlowLine& l : section.lines)
      table.row({{l.description, cell}, {format_idr_pdf(l.amount), cell}});
    table.row({{section.total_label, header}, {format_idr_pdf(section.total), header}});
    doc.table(std::move(table));
    doc.gap(0.8);
  }

  // The three rows add up: an opening 5.000.000 and a net change of (2.000.000) close at
  // 3.000.000.
  Table summary({7, 3});
  summary.row(
      {{"Kenaikan (Penurunan) Kas Bersih", kGrandTotalStyle}, {format_idr_pdf(flow.net_change), kGrandTotalStyle}});
  summary.row({{"Kas Awal Periode", cell}, {format_idr_pdf(flow.opening_cash), cell}});
  summary.row({{"Kas Akhir Periode", kGrandTotalStyle}, {format_idr_pdf(flow.closing_cash), kGrandTotalStyle}});
  doc.table(std::move(summary));
}

std::string export_report_pdf(db::Database& db, const ExportPdfInput& input) {
  // A key with no PDF body is a mistake of the caller's: answered as one,
  // never as a saved file that reads "no data".
  const std::optional<PdfReport> report = pdf_report(input.report_type);
  if (!report) throw Error("Jenis laporan (report_type) tidak dikenal: \"" + input.report_type + "\".");
  files::require_path(input.file_path, "");
  refuse_books_target(input.file_path);
  // Held until the function returns, so the body's reads see one state of the books.
  auto conn = db.lock();
  const std::string title(report->title);
  // Declared before `fonts` and `doc` so that it is destroyed after them: a lock placed in it
  // lasts until the document drawing with those fonts is gone.
  std::unique_lock<std::mutex> fonts_held;
  const auto fonts = pdf::FontFamily::for_export(fonts_held);

  pdf::Document doc(*fonts, title, kMarginMm);
  doc.paragraph(input.organization_name, kOrganizationStyle);
  doc.paragraph(title, kTitleStyle);
  doc.paragraph("Periode: " + input.start_date + " s/d " + input.end_date, kHeaderDetailStyle);
  doc.paragraph("Dicetak: " + printed_at(), kHeaderDetailStyle);
  doc.gap(1);

  // Never a null call, as pdf_report returns only rows that have a body. Errors thrown by the body
  // reach the caller unchanged.
  report->body(*conn, input, doc, kTableHeaderStyle, kTableCellStyle);

  doc.gap(2);
  doc.paragraph(kFooter, kFooterStyle);

  std::string bytes;
  // Only an Error from rendering gets the prefix. The bytes are complete before the file is
  // touched, so a failure here leaves the chosen path alone.
  try {
    bytes = doc.render(clock::now());
  } catch (const Error& e) {
    throw Error(std::string("Gagal membuat PDF: ") + e.what());
  }
  // Its failure names the system's reason, as the CSV exports' do.
  write_file_replacing(input.file_path, bytes);
  return input.file_path;
}

}  // namespace brivel::commands::export_
