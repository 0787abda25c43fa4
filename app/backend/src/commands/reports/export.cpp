/*
 * Turns computed report results into CSV text and puts that text on disk in one step. Each export
 * refuses a bad target first, then takes the database lock, asks the reports module for its
 * result, builds the whole text in memory and hands it to `write_file_replacing`. Rows pass
 * through `csv_line`, which escapes each field through `csv_field`, while amounts are formatted by
 * `csv_amount` beforehand. The lock is held until the export returns, so it also covers the file
 * write.
 */
#include "commands/reports/export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "commands/core/files.hpp"
#include "commands/reports/reports.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace brivel::commands::export_ {

namespace {

// Takes the error number as an argument because cleanup calls made before the throw may overwrite
// errno.
[[noreturn]] void fail_os(int err) { throw Error("Gagal menyimpan file: " + os_error::text(err)); }

// A plain decimal number, as `csv_amount` writes it: a spreadsheet reads it
// as a number, never as a formula.
bool is_plain_decimal(std::string_view s) {
  // One optional sign, digits, and at most one point, with nothing left over: "-12.50" passes,
  // while "-1+2" stops at the second sign and fails.
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // The digit count rejects a lone "-" or "."; ".5" and "5." both pass.
  return digits > 0 && i == s.size();
}

// Text a spreadsheet would run as a formula (or a DDE call) when it opens the file.
bool looks_like_formula(std::string_view s) {
  if (s.empty()) return false;
  const char first = s.front();
  const bool risky = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
  // Keeps negative amounts numeric: "-5.00" stays as it is, but "-A1" counts as a formula.
  return risky && !is_plain_decimal(s);
}

}  // namespace

// The order matters: the apostrophe goes in before quoting, so it lands inside the quotes. For
// example =A1,"x" becomes "'=A1,""x""".
std::string csv_field(std::string_view raw) {
  std::string text = text::make_valid_utf8(raw);
  if (looks_like_formula(text)) text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out;
  // Room for the two outer quotes; doubled inner quotes may still make the string grow.
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The comma goes before every field but the first, so empty fields still hold their column.
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += '\n';
  return out;
}

std::string csv_amount(double amount) {
  // NaN and infinities would print as words, so they are written as zero.
  if (!std::isfinite(amount)) amount = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  // A small negative such as -0.004 rounds to "-0.00"; comparing the printed text catches it after
  // rounding.
  if (std::strcmp(buf, "-0.00") == 0) return "0.00";
  return buf;
}

void refuse_books_target(const std::string& path) {
  files::require_path(path, "");
  if (db::is_books_path(path)) throw Error(db::books_path_refusal(path));
}

void write_file_replacing(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  // Checked here too, so a caller that did not check the path itself is still covered.
  refuse_books_target(path);
  fs::path target(path);
  // A link is written through, as opening the path would have done, so the
  // rename replaces the file it points to rather than the link itself.
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  // A bare name such as "report.csv" has an empty parent, which means the current directory.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file shares the target's folder because a rename cannot cross file systems.
  const fs::path temp = folder / ("." + target.filename().string() + "." + ids::new_uuid().substr(0, 8) + ".tmp");

  // O_EXCL makes an existing file of that name an error instead of overwriting it; the umask
  // narrows 0666 for a new file.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail_os(errno);
  // For failures while `fd` is still open. The argument is read from errno before close and unlink
  // can change it.
  auto give_up = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail_os(err);
  };
  // A replaced file keeps its permissions.
  struct stat existing {};
  // When the target does not exist, stat fails and the new file keeps its creation mode.
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 07777) != 0)
    give_up(errno);
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    // A write may take fewer bytes than asked, so the loop advances by what was accepted and
    // retries when a signal interrupts it.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must be on disk before the rename makes it the user's file.
  if (::fsync(fd) != 0) give_up(errno);
  // `give_up` is not used from here on, because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail_os(err);
  }
  // The rename swaps the file in one step, so a reader sees either the old content or the new.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail_os(err);
  }
}

std::string export_balance_sheet_csv(db::Database& db, const ExportBalanceSheetInput& input) {
  // Refusing before the lock and the query avoids computing a report that could not be saved.
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  const reports::BalanceSheet sheet = reports::balance_sheet(*conn, input.organization_id, input.as_of_date);
  std::string out =
      csv_line({"Neraca"}) + csv_line({"Per: " + input.as_of_date}) + "\n" + "Kode,Nama Akun,Tipe,Saldo\n";
  // The screen's lines, the current earnings line among the equity ones.
  for (const auto& [lines, type] :
       {std::pair{&sheet.asset_lines, "asset"}, std::pair{&sheet.liability_lines, "liability"},
        std::pair{&sheet.equity_lines, "equity"}})
    for (const reports::BalanceSheetLine& l : *lines)
      out += csv_line({l.account_code, l.account_name, type, csv_amount(l.balance)});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_income_statement_csv(db::Database& db, const ExportIncomeStatementInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  const reports::IncomeStatement statement =
      reports::income_statement(*conn, input.organization_id, input.start_date, input.end_date);
  std::string out = csv_line({"Laporan Laba Rugi"}) +
                    csv_line({"Periode: " + input.start_date + " s/d " + input.end_date}) + "\n" +
                    "Kode,Nama Akun,Tipe,Jumlah\n";
  // Accounts in code order, as the screen's two lists hold them.
  std::vector<std::pair<const reports::IncomeStatementLine*, const char*>> rows;
  // The rows point into `statement`, which must outlive them and stay unchanged.
  for (const auto& l : statement.revenue_lines) rows.push_back({&l, "revenue"});
  for (const auto& l : statement.expense_lines) rows.push_back({&l, "expense"});
  // The sort is stable, so a revenue and an expense line with equal codes keep revenue first.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first->account_code < b.first->account_code; });
  for (const auto& [l, type] : rows) out += csv_line({l->account_code, l->account_name, type, csv_amount(l->amount)});
  out += "\n";
  // The empty code and type cells keep each total under the "Jumlah" column.
  out += csv_line({"", "Total Pendapatan", "", csv_amount(statement.total_revenue)});
  out += csv_line({"", "Total Beban", "", csv_amount(statement.total_expense)});
  out += csv_line({"", "Laba Bersih", "", csv_amount(statement.net_profit)});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_trial_balance_csv(db::Database& db, const ExportTrialBalanceInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  const reports::TrialBalance trial =
      reports::trial_balance(*conn, input.organization_id, input.start_date, input.end_date);
  // This file has no title or period lines; the column header comes first.
  std::string out = "Kode,Nama Akun,Tipe,Saldo Debit,Saldo Kredit\n";
  for (const reports::TrialBalanceLine& l : trial.lines)
    out += csv_line(
        {l.account_code, l.account_name, l.account_type, csv_amount(l.debit_balance), csv_amount(l.credit_balance)});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_cash_flow_csv(db::Database& db, const ExportCashFlowInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  const reports::CashFlowStatement flow =
      reports::cash_flow(*conn, input.organization_id, input.start_date, input.end_date);
  std::string out = csv_line({"Laporan Arus Kas"}) +
                    csv_line({"Periode: " + input.start_date + " s/d " + input.end_date}) + "\n" +
                    "Kategori,Keterangan,Jumlah\n";
  // The sections refer to the line lists inside `flow` without copying them.
  const struct {
    const char* name;
    const std::vector<reports::CashFlowLine>& lines;
    double total;
  } sections[] = {{"Operasional", flow.operating_lines, flow.total_operating},
                  {"Investasi", flow.investing_lines, flow.total_investing},
                  {"Pendanaan", flow.financing_lines, flow.total_financing}};
  for (const auto& section : sections) {
    for (const reports::CashFlowLine& l : section.lines)
      out += csv_line({section.name, l.description, csv_amount(l.amount)});
    // Written even when a section has no lines, so all three totals appear.
    out += csv_line({"", std::string("Total ") + section.name, csv_amount(section.total)});
    out += "\n";
  }
  out += csv_line({"", "Kenaikan (Penurunan) Kas Bersih", csv_amount(flow.net_change)});
  out += csv_line({"", "Kas Awal Periode", csv_amount(flow.opening_cash)});
  out += csv_line({"", "Kas Akhir Periode", csv_amount(flow.closing_cash)});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

}  // namespace brivel::commands::export_
