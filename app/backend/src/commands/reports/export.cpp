#include "commands/reports/export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "commands/core/files.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace brivel::commands::export_ {

namespace {

using namespace report_sql;

[[noreturn]] void fail_os(int err) { throw Error("Gagal menyimpan file: " + os_error::text(err)); }

// A plain decimal number, as `csv_amount` writes it: a spreadsheet reads it
// as a number, never as a formula.
bool is_plain_decimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == s.size();
}

// Text a spreadsheet would run as a formula (or a DDE call) when it opens the file.
bool looks_like_formula(std::string_view s) {
  if (s.empty()) return false;
  const char first = s.front();
  const bool risky = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
  return risky && !is_plain_decimal(s);
}

}  // namespace

std::string csv_field(std::string_view raw) {
  std::string text = text::make_valid_utf8(raw);
  if (looks_like_formula(text)) text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out;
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
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += '\n';
  return out;
}

std::string csv_amount(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  if (std::strcmp(buf, "-0.00") == 0) return "0.00";
  return buf;
}

void refuse_books_target(const std::string& path) {
  files::require_path(path, "");
  if (db::is_books_path(path)) throw Error(db::books_path_refusal(path));
}

void write_file_replacing(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  refuse_books_target(path);
  fs::path target(path);
  // A link is written through, as opening the path would have done, so the
  // rename replaces the file it points to rather than the link itself.
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const fs::path temp = folder / ("." + target.filename().string() + "." + ids::new_uuid().substr(0, 8) + ".tmp");

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail_os(errno);
  auto give_up = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail_os(err);
  };
  // A replaced file keeps its permissions.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 07777) != 0)
    give_up(errno);
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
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
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail_os(err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail_os(err);
  }
}

std::string export_balance_sheet_csv(db::Database& db, const ExportBalanceSheetInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  std::string out =
      csv_line({"Neraca"}) + csv_line({"Per: " + input.as_of_date}) + "\n" + "Kode,Nama Akun,Tipe,Saldo\n";
  for (const AccountSum& a : account_sums(*conn, input.organization_id, Read::balance, {{}, input.as_of_date, {}})) {
    if (a.type != "asset" && a.type != "liability" && a.type != "equity") continue;
    const double balance = a.debit - a.credit;
    if (balance != 0) out += csv_line({a.code, a.name, a.type, csv_amount(std::fabs(balance))});
  }
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_income_statement_csv(db::Database& db, const ExportIncomeStatementInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  std::string out = csv_line({"Laporan Laba Rugi"}) +
                    csv_line({"Periode: " + input.start_date + " s/d " + input.end_date}) + "\n" +
                    "Kode,Nama Akun,Tipe,Jumlah\n";
  int64_t revenue = 0;  // sen, as the lines were summed
  int64_t expense = 0;
  for (const AccountSum& a :
       account_sums(*conn, input.organization_id, Read::performance, {input.start_date, input.end_date, {}})) {
    if (a.type != "revenue" && a.type != "expense") continue;
    const double net = a.credit - a.debit;
    if (net == 0) continue;
    // Signed as the screen shows it: revenue credits less debits, expense
    // debits less credits.
    const double amount = a.type == "revenue" ? net : -net;
    out += csv_line({a.code, a.name, a.type, csv_amount(amount)});
    (a.type == "revenue" ? revenue : expense) += money::sen_of(amount);
  }
  out += "\n";
  out += csv_line({"", "Total Pendapatan", "", csv_amount(money::rupiah(revenue))});
  out += csv_line({"", "Total Beban", "", csv_amount(money::rupiah(expense))});
  out += csv_line({"", "Laba Bersih", "", csv_amount(money::rupiah(revenue - expense))});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_trial_balance_csv(db::Database& db, const ExportTrialBalanceInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  std::string out = "Kode,Nama Akun,Tipe,Saldo Debit,Saldo Kredit\n";
  for (const AccountSum& a :
       account_sums(*conn, input.organization_id, Read::balance, {input.start_date, input.end_date, {}})) {
    if (a.debit == 0 && a.credit == 0) continue;
    const double d = a.debit - a.credit;
    out += csv_line({a.code, a.name, a.type, csv_amount(d > 0 ? d : 0.0), csv_amount(d > 0 ? 0.0 : -d)});
  }
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

std::string export_cash_flow_csv(db::Database& db, const ExportCashFlowInput& input) {
  refuse_books_target(input.file_path);
  auto conn = db.lock();
  // Revenue R and expense E of the period (a performance read: the closing
  // entry is no result of the year), then the period's change of each
  // working-capital and financing account (a balance read). A failed read
  // counts as 0 and the export goes on.
  // The opening cash is the cash before the period. All three are parts of
  // one grouped pass.
  const CashFlowSums sums = cash_flow_sums(*conn, input.organization_id, input.start_date, input.end_date);
  // Every figure in whole sen, as the lines were summed.
  std::map<std::string, int64_t> change;  // by account code, debit positive
  for (const AccountSum& a : sums.changes) change[a.code] = money::sen_of(a.net);
  const int64_t net_income_sen = money::sen_of(revenue_of(sums.results)) - money::sen_of(expense_of(sums.results));
  const int64_t operating_sen = net_income_sen - change["1-3000"] - change["1-4000"] - change["2-1000"];
  const int64_t financing_sen = -change["2-2000"] - change["3-1000"];
  const int64_t net_change_sen = financing_sen + operating_sen;
  const double net_income = money::rupiah(net_income_sen);
  const double receivables = money::rupiah(change["1-3000"]);
  const double inventory = money::rupiah(change["1-4000"]);
  const double payables = money::rupiah(change["2-1000"]);
  const double capital = money::rupiah(change["3-1000"]);
  const double loans = money::rupiah(change["2-2000"]);
  const double opening = sums.opening_cash;
  const double operating = money::rupiah(operating_sen);
  const double financing = money::rupiah(financing_sen);
  const double net_change = money::rupiah(net_change_sen);

  std::string out = csv_line({"Laporan Arus Kas"}) +
                    csv_line({"Periode: " + input.start_date + " s/d " + input.end_date}) + "\n" +
                    "Kategori,Keterangan,Jumlah\n";
  out += csv_line({"Operasional", "Laba bersih", csv_amount(net_income)});
  if (receivables != 0) out += csv_line({"Operasional", "Perubahan piutang usaha", csv_amount(-receivables)});
  if (inventory != 0) out += csv_line({"Operasional", "Perubahan persediaan", csv_amount(-inventory)});
  if (payables != 0) out += csv_line({"Operasional", "Perubahan utang usaha", csv_amount(-payables)});
  out += csv_line({"", "Total Operasional", csv_amount(operating)});
  out += "\n";
  if (capital != 0) out += csv_line({"Pendanaan", "Setoran/penarikan modal", csv_amount(-capital)});
  if (loans != 0) out += csv_line({"Pendanaan", "Perubahan utang bank", csv_amount(-loans)});
  out += csv_line({"", "Total Pendanaan", csv_amount(financing)});
  out += "\n";
  out += csv_line({"", "Kenaikan (Penurunan) Kas Bersih", csv_amount(net_change)});
  out += csv_line({"", "Kas Awal Periode", csv_amount(opening)});
  out += csv_line({"", "Kas Akhir Periode", csv_amount(money::rupiah(money::sen_of(opening) + net_change_sen))});
  write_file_replacing(input.file_path, out);
  return input.file_path;
}

}  // namespace brivel::commands::export_
