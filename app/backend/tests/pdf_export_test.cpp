// The PDF report export through the bridge: the file is a real PDF whose
// extracted text (poppler's pdftotext) carries the right headings and figures,
// and every failure leaves the chosen path as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "commands/ledger/posting.hpp"
#include "commands/reports/pdf/fonts.hpp"
#include "commands/reports/pdf_export.hpp"
#include "support.hpp"
#include "util/clock.hpp"
#include "util/os_error.hpp"

namespace brivel::testing {
namespace {

namespace fs = std::filesystem;
using commands::export_::format_idr_pdf;

// Amounts in these tests are in rupiah, so 12.5 * M stands for 12,500,000 and 5 * K for 5,000.
constexpr double M = 1'000'000;
constexpr double K = 1'000;

// Expected figures go through the same formatter as the report, so most tests check which amount
// is printed and where. The look of the text itself is pinned by the literal strings in
// PdfAmountText below.
std::string idr(double amount) { return format_idr_pdf(amount); }

// Reads in binary so that two files can be compared byte for byte. A file that cannot be opened
// reads as an empty string, which the callers' content checks then report.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns what the command writes to standard output. The exit status is dropped, so a caller that
// wants to see a tool's complaint must add 2>&1 to the command, and a pipe that cannot be opened
// gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // fread returns 0 at the end of the output, which ends the loop. Short reads are appended with
  // their real length n, so binary output survives.
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The text of a PDF, line by line, with each run of spaces made one space.
struct PdfText {
  // has() compares against these cleaned lines as a whole, while count() searches the raw text in
  // all. A needle for count() must therefore not rely on single spaces between table columns.
  std::vector<std::string> lines;
  std::string all;

  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // Counts places where the needle starts, moving on one byte at a time, so overlapping matches
  // count separately.
  int count(const std::string& needle) const {
    int found = 0;
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++found;
    return found;
  }
};

// The pages argument is pasted into the command as pdftotext options, for example "-f 2 -l 2" for
// the second page alone. With -layout the cells of one table row stay on one line, and "-" sends
// the text to standard output. The path stands in single quotes, so it must not contain one
// itself.
PdfText extract(const fs::path& pdf, const std::string& pages = "") {
  PdfText text;
  text.all = run("pdftotext -layout -enc UTF-8 " + pages + " '" + pdf.string() + "' - 2>&1");
  std::istringstream in(text.all);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line;
    for (char c : raw) {
      // pdftotext puts a form feed at a page break, which would otherwise stick to the first line
      // of the next page. Leading blanks are dropped because line is still empty then: "  1-1000
      // Kas   5.000" becomes "1-1000 Kas 5.000".
      if (c == ' ' || c == '\f' || c == '\r') {
        if (!line.empty() && line.back() != ' ') line += ' ';
      } else {
        line += c;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank lines are dropped, so the vertical spacing of the layout has no effect on the checks.
    if (!line.empty()) text.lines.push_back(line);
  }
  return text;
}

// Picks one value out of pdfinfo's "Field:   value" list. An unknown field, or a file pdfinfo
// cannot read, gives an empty string; callers that pass the result to std::stoi then fail by
// exception.
std::string info(const fs::path& pdf, const std::string& field) {
  std::istringstream in(run("pdfinfo '" + pdf.string() + "' 2>&1"));
  std::string line;
  while (std::getline(in, line)) {
    // The match must begin the line and include the colon, so a field name that is only the start
    // of a longer one does not match.
    if (line.rfind(field + ":", 0) == 0) {
      const size_t start = line.find_first_not_of(' ', field.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

// Appended to failure messages, so that a missing line can be compared with what the page really
// held.
std::string dump(const PdfText& text) {
  std::string out;
  for (const auto& l : text.lines) out += "  | " + l + "\n";
  return out;
}

// One posting line by account code. (Kept in this file's own namespace so
// that it never meets another test file's helper of the same name.)
struct Line {
  // Points at the caller's text and does not own it. That is enough because post() turns the code
  // into an account id before it returns, even when the code sits in a local buffer.
  const char* code;
  double debit;
  double credit;
};

// Sets the zone the process prints local times in, and puts the previous one back.
class ScopedZone {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv may no
  // longer hold it afterwards. tzset makes the C library's local time functions take up the new
  // zone.
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // A variable that was not set before is removed again, since an empty TZ is a different setting
  // from none. Scopes can be nested as long as they end in reverse order, which block scope
  // guarantees.
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would put the old zone back a second time, perhaps while another scope is still active.
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> old_;
};

// Fixture for the exports: each test gets its own organization, a clock fixed at 5 March 2026
// 14:07 UTC, and helpers that post entries, build the request and read the finished PDF back as
// text. The zone member is built before the constructor body runs and undone after the destructor
// body, so it covers the whole test.
class PdfExport : public BooksTest {
 protected:
  // The printed time is local: pin the zone so the expected texts and bytes hold on any machine.
  ScopedZone utc_{"UTC0"};

  PdfExport() {
    if (run("command -v pdftotext pdfinfo pdffonts").empty()) {
      // The ASSERT macros cannot be used in a constructor, so the problem is recorded as a failure
      // and construction goes on.
      ADD_FAILURE() << "pdftotext, pdfinfo and pdffonts (Debian package poppler-utils) are needed";
    }
    // The tests post to codes such as 1-1000 and 4-1000 without adding them, so they rely on the
    // chart of accounts that comes with a new organization.
    org_ = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
    clock::set_fixed(clock::parse_rfc3339("2026-03-05T14:07:00Z"));
  }
  // The fixed clock and the font folder are set through free functions and would outlast this
  // fixture. Clearing them here keeps one test's settings from reaching the next.
  ~PdfExport() override {
    clock::set_fixed(std::nullopt);
    pdf::set_font_directory_for_testing(std::nullopt);
  }

  // The code must exist in the test's organization: the result is dereferenced without a look at
  // whether a row was found.
  std::string account(const std::string& code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code);
  }
  // Posts a balanced entry through the one posting helper; returns its id.
  std::string post(const std::string& date, const std::string& description, std::initializer_list<Line> lines) {
    posting::Entry e{org_, date, description, "manual", std::nullopt, {}};
    // Account ids are looked up before the connection lock is taken below; the lock is then held
    // until the entry has been posted.
    for (const Line& l : lines) e.lines.push_back({account(l.code), l.debit, l.credit, std::nullopt});
    auto c = db_->lock();
    return posting::post(*c, e).id;
  }
  void add_account(const std::string& code, const std::string& name, const std::string& type) {
    // Writes the row directly. The id is made from the code, so a code can be added once per test,
    // and 'x' fills the time columns, whose values do not matter here.
    sql().execute(
        "INSERT INTO accounts (id, organization_id, code, name, account_type, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, 'x', 'x')",
        "acc-" + code, org_, code, name, type);
  }

  // Builds the nested argument object the bridge command expects. The organization name is part of
  // the request, separate from the name stored with the organization.
  json input(const std::string& type, const std::string& start, const std::string& end, const fs::path& file,
             const std::string& name = "Toko Maju") {
    return {{"input",
             {{"organization_id", org_},
              {"report_type", type},
              {"start_date", start},
              {"end_date", end},
              {"file_path", file.string()},
              {"organization_name", name}}}};
  }
  // Exports and checks the answer and the file's frame; returns the text.
  PdfText exported(const std::string& type, const std::string& start, const std::string& end,
                   const std::string& name = "Toko Maju") {
    // The file name comes from the report type, so a second export of the same type replaces the
    // first. Tests that need the file itself, for pdfinfo or pdffonts, rebuild this same path.
    const fs::path file = dir_.path() / ("laporan-" + type + ".pdf");
    // On success the command answers with the path it was given.
    EXPECT_EQ(ok("export_report_pdf", input(type, start, end, file, name)), file.string());
    const std::string bytes = slurp(file);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    // The end marker must start within the last 8 bytes, leaving room for its five characters and
    // a line ending. With fewer than 8 bytes the subtraction wraps to a huge position, find()
    // returns npos and the check fails as it should.
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 8), std::string::npos);
    return extract(file);
  }
  std::string org_;

  // Lists the names starting with a dot directly in the test folder, without going into
  // subfolders. Tests expect none, which shows that an export leaves no hidden working file beside
  // its target.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string n = e.path().filename().string();
      if (n.rfind('.', 0) == 0) names.push_back(n);
    }
    return names;
  }
};

TEST(PdfAmountText, WholeRupiahGroupedZeroDashNegativeInParentheses) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0.0, "-"},
      {-0.0, "-"},
      {1234567.89, "1.234.567"},
      {999, "999"},
      {1000, "1.000"},
      {-2500000, "(2.500.000)"},
      {0.75, "0"},
      {-0.75, "(0)"},
      {12.5, "12"},
      {-1, "(1)"},
      {1000000, "1.000.000"},
      {100000, "100.000"},
      {1e30, "9.223.372.036.854.775.807"},
      {-1e30, "(9.223.372.036.854.775.807)"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      // A sum of sen that lands a hair below the whole rupiah is rounded, not cut.
      {3750000.65 + 999999.29 + 150000.06, "4.900.000"},
      {-(3750000.65 + 999999.29 + 150000.06), "(4.900.000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_idr_pdf(c.amount), c.text) << c.amount;
}

TEST_F(PdfExport, IncomeStatementHeaderRowsTotalsAndLossWithMetadataAndEmbeddedFonts) {
  // Together with the refund and the return below, revenue is 10,000,000 - 300,000 = 9,700,000 and
  // expense is 12,500,000 - 200,000 = 12,300,000, a loss of 2,600,000.
  post("2025-01-10", "Penjualan", {{"1-1000", 10 * M, 0}, {"4-1000", 0, 10 * M}});
  post("2025-01-20", "Gaji", {{"5-1000", 12.5 * M, 0}, {"1-1000", 0, 12.5 * M}});
  // A revenue account with net debits and an expense refund.
  post("2025-01-21", "Retur", {{"4-2000", 0.3 * M, 0}, {"1-1000", 0, 0.3 * M}});
  post("2025-01-22", "Refund sewa", {{"1-1000", 0.2 * M, 0}, {"5-1001", 0, 0.2 * M}});
  // Cancels out in the period: not listed.
  post("2025-01-23", "Listrik", {{"5-1002", 0.1 * M, 0}, {"1-1000", 0, 0.1 * M}});
  // Reverses the entry before it, so 5-1002 nets to zero and its name must be absent from the
  // page.
  post("2025-01-24", "Koreksi listrik", {{"1-1000", 0.1 * M, 0}, {"5-1002", 0, 0.1 * M}});
  // Outside the period, and not posted.
  post("2025-02-01", "Februari", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
  // Posted normally and then switched to unposted in the table. If it counted, the 4-1000 line
  // would read 19,000,000 instead of 10,000,000; the February sale would make it 17,000,000.
  const std::string unposted = post("2025-01-15", "Draft", {{"1-1000", 9 * M, 0}, {"4-1000", 0, 9 * M}});
  sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", unposted);

  const PdfText t = exported("income_statement", "2025-01-01", "2025-01-31");
  const double revenue = 10 * M - 0.3 * M;
  // The refund lowers the expense: every line is signed.
  const double expense = 12.5 * M - 0.2 * M;
  // A braced list in a range-for needs one element type, which is why plain literals are wrapped
  // in std::string beside the concatenated lines.
  for (const std::string& line :
       {std::string("Toko Maju"), std::string("Laporan Laba Rugi"), std::string("Periode: 2025-01-01 s/d 2025-01-31"),
        std::string("Dicetak: 05/03/2026 14:07"), std::string("PENDAPATAN"), std::string("Kode Nama Akun Jumlah (Rp)"),
        "4-1000 Pendapatan Usaha " + idr(10 * M), "4-2000 Pendapatan Lainnya " + idr(-0.3 * M),
        "Total Pendapatan " + idr(revenue), std::string("BEBAN"), "5-1000 Beban Gaji " + idr(12.5 * M),
        "5-1001 Beban Sewa " + idr(-0.2 * M), "Total Beban " + idr(expense), "RUGI BERSIH " + idr(revenue - expense),
        std::string("Generated by Brivel · Tosquill × Harnopy")}) {
    EXPECT_TRUE(t.has(line)) << "missing line: " << line << "\n" << dump(t);
  }
  // States the loss as literal text too, so the check does not rest on idr() alone.
  EXPECT_EQ(idr(revenue - expense), "(2.600.000)");
  EXPECT_EQ(t.count("Beban Listrik"), 0) << dump(t);

  const fs::path file = dir_.path() / "laporan-income_statement.pdf";
  EXPECT_EQ(info(file, "Title"), "Laporan Laba Rugi");
  // A4 is 210 x 297 mm, which is 595.276 x 841.89 points at 72 points to the inch.
  EXPECT_EQ(info(file, "Page size"), "595.276 x 841.89 pts (A4)");
  const std::string fonts = run("pdffonts '" + file.string() + "'");
  // In a subset font the PDF name carries a tag and a plus sign before the real name. The trailing
  // space keeps the regular face from being found inside the name of the bold one.
  EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+LiberationSans-Bold "), std::string::npos) << fonts;
  // pdffonts pads its yes/no columns to three characters, so a "no" in one of them shows as " no
  // ".
  EXPECT_EQ(fonts.find(" no  "), std::string::npos) << "every font is embedded:\n" << fonts;
  // Also after a success no hidden file may remain in the folder.
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfExport, EmptyPeriodPrintsEmptyTablesAndZeroTotals) {
  // Dated the day before the period, so it may only show up as opening cash: 4,000,000 in Kas plus
  // 1,000,000 in Bank gives 5,000,000, which is also the closing figure because nothing moves.
  post("2024-12-31", "Modal awal", {{"1-1000", 4 * M, 0}, {"1-2000", 1 * M, 0}, {"3-1000", 0, 5 * M}});
  const struct {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"income_statement", {"Kode Nama Akun Jumlah (Rp)", "Total Pendapatan -", "Total Beban -", "LABA BERSIH -"}},
      {"trial_balance", {"Kode Nama Akun Debit (Rp) Kredit (Rp)", "TOTAL - -", "Status: SEIMBANG"}},
      // The cash flow counts the cash accounts (Kas and Bank), as on screen.
      {"cash_flow",
       {"ARUS KAS OPERASIONAL", "Keterangan Jumlah (Rp)", "Total Arus Kas Operasional -", "ARUS KAS INVESTASI",
        "Total Arus Kas Investasi -", "ARUS KAS PENDANAAN", "Total Arus Kas Pendanaan -",
        "Kenaikan (Penurunan) Kas Bersih -", "Kas Awal Periode " + idr(5 * M), "Kas Akhir Periode " + idr(5 * M)}},
  };
  for (const auto& c : cases) {
    const PdfText t = exported(c.type, "2025-01-01", "2025-01-31");
    for (const auto& line : c.lines) EXPECT_TRUE(t.has(line)) << c.type << " missing: " << line << "\n" << dump(t);
    EXPECT_EQ(t.count("Perubahan"), 0) << dump(t);
    // The account has a balance from December but no movement in January, so no report of the
    // period may list it.
    EXPECT_EQ(t.count("1-1000"), 0) << dump(t);
  }
}

TEST_F(PdfExport, BalanceSheetSectionsCurrentEarningsAndGrandTotals) {
  // These entries leave Kas at 100,000 + 20,000 - 5,000 = 115,000. The other side reaches the same
  // sum from a liability of -5,000, capital of 100,000 and current earnings of 20,000.
  post("2025-01-01", "Modal", {{"1-1000", 100 * K, 0}, {"3-1000", 0, 100 * K}});
  post("2025-01-15", "Penjualan", {{"1-1000", 20 * K, 0}, {"4-1000", 0, 20 * K}});
  // A liability with a debit balance prints in parentheses.
  post("2025-01-20", "Uang muka ke bank", {{"2-2000", 5 * K, 0}, {"1-1000", 0, 5 * K}});
  // After the date: not counted.
  post("2025-02-10", "Februari", {{"1-1000", 9 * K, 0}, {"4-1000", 0, 9 * K}});

  // The start date is printed but bounds nothing, even when after the end.
  const PdfText t = exported("balance_sheet", "2025-03-01", "2025-01-31");
  const double cash = 100 * K + 20 * K - 5 * K;
  for (const std::string& line :
       {std::string("Neraca"), std::string("Periode: 2025-03-01 s/d 2025-01-31"), std::string("ASET"),
        std::string("Kode Nama Akun Saldo (Rp)"), "1-1000 Kas " + idr(cash), "Total Aset " + idr(cash),
        std::string("LIABILITAS"), "2-2000 Utang Bank " + idr(-5 * K), "Total Liabilitas " + idr(-5 * K),
        std::string("EKUITAS"), "3-1000 Modal Pemilik " + idr(100 * K), "Total Ekuitas " + idr(100 * K),
        "Laba Berjalan : " + idr(20 * K), "TOTAL ASET " + idr(cash),
        "TOTAL LIABILITAS + EKUITAS " + idr(-5 * K + 100 * K + 20 * K)}) {
    EXPECT_TRUE(t.has(line)) << "missing line: " << line << "\n" << dump(t);
  }
  EXPECT_EQ(idr(-5 * K), "(5.000)");
}

// The threshold is strict: a profit of exactly 0.01 prints no earnings line, while 0.02 does,
// though its figure reads 0 because the fraction is cut. A loss changes the label to "Rugi
// Berjalan" and puts the amount in parentheses.
TEST_F(PdfExport, BalanceSheetCurrentEarningsAboveOneCentOnly) {
  post("2025-01-01", "Modal", {{"1-1000", 100 * K, 0}, {"3-1000", 0, 100 * K}});
  const struct {
    double profit;
    const char* line;  // nullptr: no earnings line
  } cases[] = {{0.01, nullptr}, {0.02, "Laba Berjalan : 0"}, {-250 * K, "Rugi Berjalan : (250.000)"}};
  // The cases share one set of books, so each round posts only the difference from the profit
  // reached so far: 0.01, another 0.01, and then an expense of 250,000.02 to arrive at -250,000.
  double profit_so_far = 0;
  for (const auto& c : cases) {
    const double step = c.profit - profit_so_far;
    if (step > 0) post("2025-01-10", "Pendapatan", {{"1-1000", step, 0}, {"4-1000", 0, step}});
    if (step < 0) post("2025-01-10", "Beban", {{"5-1000", -step, 0}, {"1-1000", 0, -step}});
    profit_so_far = c.profit;

    const PdfText t = exported("balance_sheet", "2025-01-01", "2025-01-31");
    // A profit too small for its own line is left out of the expected total as well. In the last
    // case the total is 100,000 - 250,000, printed as (150.000).
    const double equity = 100 * K + (c.line ? c.profit : 0);
    EXPECT_EQ(t.count("Berjalan"), c.line ? 1 : 0) << c.profit << "\n" << dump(t);
    if (c.line) {
      EXPECT_TRUE(t.has(c.line)) << dump(t);
    }
    EXPECT_TRUE(t.has("TOTAL LIABILITAS + EKUITAS " + idr(equity))) << c.profit << "\n" << dump(t);
  }
}

TEST_F(PdfExport, TrialBalanceNetsEachAccountCutsLongNamesAndChecksBalance) {
  // Names are limited to 30 bytes. This one has 31 and loses its last letter, while the next has
  // exactly 30 and stays whole. The third would be split inside "é", so that character is dropped
  // entirely and 29 letters remain.
  add_account("5-3000", std::string(31, 'A'), "expense");
  add_account("5-3001", std::string(30, 'B'), "expense");
  // "é" is two bytes: the 30th byte falls inside it.
  add_account("5-3002", std::string(29, 'C') + "\xC3\xA9" + "D", "expense");
  post("2025-01-05", "Modal", {{"1-1000", 50 * M, 0}, {"3-1000", 0, 50 * M}});
  // Bank receives and returns the same amount. The trial balance still lists it, with a dash on
  // both sides, whereas the income statement leaves out an account that cancels out.
  post("2025-01-06", "Bolak-balik", {{"1-2000", 0.5 * M, 0}, {"1-1000", 0, 0.5 * M}});
  post("2025-01-07", "Bolak-balik", {{"1-1000", 0.5 * M, 0}, {"1-2000", 0, 0.5 * M}});
  // Takes 6,000 out of Kas in three expenses. Debits are then 49,994,000 + 1,000 + 2,000 + 3,000 =
  // 50,000,000, equal to the capital on the credit side.
  post("2025-01-08", "Tiga beban",
       {{"5-3000", 1 * K, 0}, {"5-3001", 2 * K, 0}, {"5-3002", 3 * K, 0}, {"1-1000", 0, 6 * K}});

  const PdfText t = exported("trial_balance", "2025-01-01", "2025-01-31");
  for (const std::string& line :
       {std::string("Neraca Saldo"), std::string("Kode Nama Akun Debit (Rp) Kredit (Rp)"),
        "1-1000 Kas " + idr(50 * M - 6 * K) + " -", std::string("1-2000 Bank - -"),
        "3-1000 Modal Pemilik - " + idr(50 * M), "5-3000 " + std::string(30, 'A') + " " + idr(1 * K) + " -",
        "5-3001 " + std::string(30, 'B') + " " + idr(2 * K) + " -",
        "5-3002 " + std::string(29, 'C') + " " + idr(3 * K) + " -", "TOTAL " + idr(50 * M) + " " + idr(50 * M),
        std::string("Status: SEIMBANG")}) {
    EXPECT_TRUE(t.has(line)) << "missing line: " << line << "\n" << dump(t);
  }
}

TEST_F(PdfExport, WholeRupiahTotalsAreRoundedToTheSenBeforeTheFractionIsDropped) {
  // The assets sum to 4899999.999999999 in doubles; the books hold 4,900,000.00.
  post("2025-01-05", "Modal dalam bentuk aset",
       {{"1-1000", 3750000.65, 0}, {"1-3000", 999999.29, 0}, {"1-4000", 150000.06, 0}, {"3-1000", 0, 4900000}});
  const PdfText sheet = exported("balance_sheet", "2025-01-01", "2025-01-31");
  // Literal figures are used here because the rounding is the very thing under test.
  for (const std::string line : {"TOTAL ASET 4.900.000", "TOTAL LIABILITAS + EKUITAS 4.900.000"})
    EXPECT_TRUE(sheet.has(line)) << "missing line: " << line << "\n" << dump(sheet);
  EXPECT_EQ(sheet.count("4.899.999"), 0) << dump(sheet);

  const PdfText trial = exported("trial_balance", "2025-01-01", "2025-01-31");
  // Rounding to the sen does not round to the rupiah: the Kas line holds 3750000.65 and still
  // prints 3.750.000.
  for (const std::string line : {"TOTAL 4.900.000 4.900.000", "Status: SEIMBANG", "1-1000 Kas 3.750.000 -"})
    EXPECT_TRUE(trial.has(line)) << "missing line: " << line << "\n" << dump(trial);
  EXPECT_EQ(trial.count("4.899.999"), 0) << dump(trial);
}

TEST_F(PdfExport, TrialBalanceStatusToleratesLessThanOneCent) {
  // Lines written straight into the books (as a sync could bring them), so
  // that the two sides may differ.
  const struct {
    // The first case differs by 0.004 and counts as balanced; the second differs by 0.02 and does
    // not.
    double debit;
    double credit;
    const char* status;
  } cases[] = {{1 * M + 0.004, 1 * M, "Status: SEIMBANG"}, {1 * M + 0.02, 1 * M, "Status: TIDAK SEIMBANG"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string entry = "je-raw-" + std::to_string(++n);
    // Clears the previous case so that its difference does not add to this one. The lines go
    // before the entries they refer to.
    sql().execute("DELETE FROM journal_lines");
    sql().execute("DELETE FROM journal_entries");
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, is_posted, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, '2025-01-10', 'x', 1, 'x', 'x')",
        entry, org_, int64_t{n});
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES (?1, ?2, ?3, ?4, 0)",
        entry + "-d", entry, account("1-1000"), c.debit);
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES (?1, ?2, ?3, 0, ?4)",
        entry + "-c", entry, account("3-1000"), c.credit);
    const PdfText t = exported("trial_balance", "2025-01-01", "2025-01-31");
    EXPECT_TRUE(t.has(c.status)) << c.debit << "\n" << dump(t);
  }
}

// The PDF draws the screen's statement: the cash account's lines by
// counterpart, each section's total, and the closing cash the balance sheet
// shows for Kas at the period's end.
TEST_F(PdfExport, CashFlowIsTheStatementOnScreen) {
  // Dated before the period, so it forms the opening cash of 3,000,000 and must not appear among
  // the financing lines.
  post("2024-12-20", "Modal awal", {{"1-1000", 3 * M, 0}, {"3-1000", 0, 3 * M}});
  post("2025-01-03", "Penjualan tunai", {{"1-1000", 2 * M, 0}, {"4-1000", 0, 2 * M}});
  post("2025-01-08", "Sewa", {{"5-1001", 0.7 * M, 0}, {"1-1000", 0, 0.7 * M}});
  post("2025-01-09", "Beli etalase", {{"1-7000", 1 * M, 0}, {"1-1000", 0, 1 * M}});
  post("2025-01-10", "Setoran", {{"1-1000", 0.5 * M, 0}, {"3-1000", 0, 0.5 * M}});

  const PdfText t = exported("cash_flow", "2025-01-01", "2025-01-31");
  // The flows are 1,300,000 from operations, -1,000,000 invested and 500,000 financed, which takes
  // the opening 3,000,000 to a closing 3,800,000.
  const double operating = 2 * M - 0.7 * M, investing = -1 * M, financing = 0.5 * M, opening = 3 * M;
  const double closing = opening + operating + investing + financing;
  for (const std::string& line :
       {std::string("Laporan Arus Kas"), "Penerimaan dari pelanggan " + idr(2 * M),
        "Pembayaran beban operasional " + idr(-0.7 * M), "Total Arus Kas Operasional " + idr(operating),
        "Pembelian aset tetap " + idr(-1 * M), "Total Arus Kas Investasi " + idr(investing),
        "Setoran modal " + idr(0.5 * M), "Total Arus Kas Pendanaan " + idr(financing),
        "Kenaikan (Penurunan) Kas Bersih " + idr(operating + investing + financing), "Kas Awal Periode " + idr(opening),
        "Kas Akhir Periode " + idr(closing)}) {
    EXPECT_TRUE(t.has(line)) << "missing line: " << line << "\n" << dump(t);
  }
  const json screen =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-01-31"}});
  EXPECT_EQ(screen["closing_cash"], closing);
  const json sheet = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-01-31"}});
  // Makes sure the first asset line is Kas before its balance is compared with the closing cash.
  EXPECT_EQ(sheet["asset_lines"][0]["account_code"], "1-1000");
  EXPECT_EQ(sheet["asset_lines"][0]["balance"], closing);
}

// The cash flow counts the cash the dashboard counts: Kas, Bank and the
// user's own cash account. Capital into the bank, a sale received in the
// bank, equipment paid from the bank and a receipt split over Kas and Bank
// are flows; a withdrawal from Bank to Kas and Kas to petty cash are not.
// Its closing is the dashboard's cash position and the balance sheet's cash
// lines, on screen, in the CSV and in the PDF; an older file's day rows,
// counted by the rule that saw Kas alone, are counted again on upgrade.
TEST_F(PdfExport, CashFlowCountsEveryCashAccountAndNotTheMovesBetweenThem) {
  add_account("1-1100", "Kas Kecil", "asset");
  post("2024-12-20", "Modal awal", {{"1-1000", 2 * M, 0}, {"3-1000", 0, 2 * M}});
  post("2025-01-02", "Setoran modal ke bank", {{"1-2000", 100 * M, 0}, {"3-1000", 0, 100 * M}});
  post("2025-01-05", "Penjualan via transfer", {{"1-2000", 5 * M, 0}, {"4-1000", 0, 5 * M}});
  post("2025-01-10", "Beli peralatan dari bank", {{"1-7000", 10 * M, 0}, {"1-2000", 0, 10 * M}});
  // Moves cash from Bank to Kas. Together with the next entry it is the case that must leave no
  // line in any section.
  post("2025-01-15", "Tarik tunai", {{"1-1000", 3 * M, 0}, {"1-2000", 0, 3 * M}});
  post("2025-01-18", "Isi kas kecil", {{"1-1100", 0.5 * M, 0}, {"1-1000", 0, 0.5 * M}});
  post("2025-01-20", "Sewa", {{"5-1001", 0.2 * M, 0}, {"1-1100", 0, 0.2 * M}});
  // One sale with two cash lines: the 1,000,000 in Kas and 500,000 in Bank join the same receipts
  // line as the 5,000,000 transfer, giving 6,500,000.
  post("2025-01-25", "Penjualan", {{"1-1000", 1 * M, 0}, {"1-2000", 0.5 * M, 0}, {"4-1000", 0, 1.5 * M}});

  // The closing is 2,000,000 + 6,500,000 - 200,000 - 10,000,000 + 100,000,000 = 98,300,000.
  const double opening = 2 * M, receipts = 5 * M + 1.5 * M, rent = -0.2 * M, equipment = -10 * M, capital = 100 * M;
  const double closing = opening + receipts + rent + equipment + capital;
  const json period = {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-01-31"}};
  // Run twice, before and after the books are reopened, so both ways of arriving at the day rows
  // must give the same statement. The text in when tells which run failed.
  auto check_screen = [&](const std::string& when) {
    const json cf = ok("generate_cash_flow", period);
    // Compares the whole array, so an extra line for a transfer between cash accounts fails as
    // surely as a wrong amount.
    EXPECT_EQ(cf["operating_lines"], json::array({{{"description", "Penerimaan dari pelanggan"}, {"amount", receipts}},
                                                  {{"description", "Pembayaran beban operasional"}, {"amount", rent}}}))
        << when;
    EXPECT_EQ(cf["investing_lines"], json::array({{{"description", "Pembelian aset tetap"}, {"amount", equipment}}}))
        << when;
    EXPECT_EQ(cf["financing_lines"], json::array({{{"description", "Setoran modal"}, {"amount", capital}}})) << when;
    EXPECT_EQ(cf["opening_cash"], opening) << when;
    EXPECT_EQ(cf["closing_cash"], closing) << when;
  };
  check_screen("read from the day rows");

  // The dashboard (today is after the period, nothing posted since) and the balance sheet.
  EXPECT_EQ(ok("get_dashboard_metrics", {{"organizationId", org_}})["cash_position"], closing);
  const json sheet = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-01-31"}});
  double cash_lines = 0;
  for (const json& line : sheet["asset_lines"]) {
    const std::string code = line["account_code"];
    // Picks Kas, Kas Kecil and Bank by the start of their codes. They end at 5,500,000, 300,000
    // and 92,500,000, which add up to the closing 98,300,000.
    if (code.rfind("1-1", 0) == 0 || code.rfind("1-2", 0) == 0) cash_lines += line["balance"].get<double>();
  }
  EXPECT_EQ(cash_lines, closing);

  const fs::path csv = dir_.path() / "arus-kas.csv";
  ok("export_cash_flow_csv",
     {{"input",
       {{"organization_id", org_}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-31"}, {"file_path", csv}}}});
  const std::string text = slurp(csv);
  // The CSV writes plain numbers with two decimals and no grouping. The line ending is part of
  // each expected row, so a longer figure cannot pass.
  for (const std::string& row :
       {std::string(",Kas Awal Periode,2000000.00\n"), std::string(",Kas Akhir Periode,98300000.00\n"),
        std::string("Pendanaan,Setoran modal,100000000.00\n"),
        std::string("Investasi,Pembelian aset tetap,-10000000.00\n")})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  // Ties the literal closing figure in the CSV rows to the computed one.
  EXPECT_EQ(closing, 98.3 * M);

  const PdfText t = exported("cash_flow", "2025-01-01", "2025-01-31");
  for (const std::string& line : {"Penerimaan dari pelanggan " + idr(receipts), "Setoran modal " + idr(capital),
                                  "Pembelian aset tetap " + idr(equipment), "Kas Awal Periode " + idr(opening),
                                  "Kas Akhir Periode " + idr(closing)})
    EXPECT_TRUE(t.has(line)) << "missing line: " << line << "\n" << dump(t);

  // A file from before: its day rows hold the Kas-only figures and nothing
  // says they are stale; the upgrade counts every date again.
  sql().exec("DROP TABLE cash_flow_rule; DELETE FROM ledger_day_cash_flow;");
  // Plants a figure of the kind the old rule produced: the withdrawal from Bank on 15 January seen
  // as a receipt. The sen column holds hundredths, so 300000000 is 3,000,000 rupiah.
  sql().execute(
      "INSERT INTO ledger_day_cash_flow (organization_id, date, section, description, first_number, first_rank, sen) "
      "VALUES (?1, '2025-01-15', 0, 'Penerimaan operasional lain', 5, 0, 300000000)",
      org_);
  // Opening the books again is what runs the upgrade. If the planted row survived, the operating
  // lines compared next would not match.
  reopen();
  check_screen("after the upgrade");
}

TEST_F(PdfExport, CashFlowWithoutInventoryAccountSkipsItsRow) {
  // A sale on credit moves no cash, so the operating total stays a dash even though revenue was
  // booked.
  post("2025-01-05", "Penjualan kredit", {{"1-3000", 2 * M, 0}, {"4-1000", 0, 2 * M}});
  // Removes the inventory account so that the report has to cope without it rather than fail or
  // print an empty row.
  sql().execute("DELETE FROM accounts WHERE organization_id = ?1 AND code = '1-4000'", org_);
  const PdfText t = exported("cash_flow", "2025-01-01", "2025-01-31");
  EXPECT_EQ(t.count("persediaan"), 0) << dump(t);
  EXPECT_TRUE(t.has("Total Arus Kas Operasional -")) << dump(t);
}

// A key the report table has no PDF body for is the caller's mistake: it is
// refused by name and no file is written, never answered with a document
// that says there is no data.
TEST_F(PdfExport, OtherReportTypesAreRefusedAndWriteNothing) {
  // The keys are matched exactly: another letter case, a hyphen for the underscore and an empty
  // key are all refused, as are names of reports without a PDF body. The message quotes the key as
  // it was sent.
  for (const char* type : {"Income_Statement", "cash-flow", "", "general_ledger", "tax_estimation"}) {
    const fs::path file = dir_.path() / ("laporan-" + std::string(type) + ".pdf");
    EXPECT_EQ(err("export_report_pdf", input(type, "2025-01-01", "2025-01-31", file)),
              "Jenis laporan (report_type) tidak dikenal: \"" + std::string(type) + "\".");
    EXPECT_FALSE(fs::exists(file)) << type;
  }
}

TEST_F(PdfExport, PrintedTimeIsTheMachinesLocalTime) {
  // 23:30 UTC on 4 March is 06:30 on 5 March in Jakarta (UTC+7).
  clock::set_fixed(clock::parse_rfc3339("2026-03-04T23:30:00Z"));
  {
    // In this TZ format the number is what must be added to local time to reach UTC, so UTC+7 is
    // written as -7.
    const ScopedZone jakarta("WIB-7");
    EXPECT_TRUE(exported("trial_balance", "2025-01-01", "2025-01-31").has("Dicetak: 05/03/2026 06:30"));
  }
  // The inner zone has ended, so the fixture's UTC applies again and the same instant prints as
  // the evening before.
  EXPECT_TRUE(exported("trial_balance", "2025-01-01", "2025-01-31").has("Dicetak: 04/03/2026 23:30"));
}

TEST_F(PdfExport, SameBooksAndClockGiveTheSameBytes) {
  post("2025-01-10", "Penjualan", {{"1-1000", 10 * M, 0}, {"4-1000", 0, 10 * M}});
  const fs::path a = dir_.path() / "a.pdf";
  const fs::path b = dir_.path() / "b.pdf";
  ok("export_report_pdf", input("income_statement", "2025-01-01", "2025-01-31", a));
  ok("export_report_pdf", input("income_statement", "2025-01-01", "2025-01-31", b));
  // The two files differ in name only, so nothing in the bytes may come from the target path, the
  // real time or a random value.
  EXPECT_EQ(slurp(a), slurp(b));
}

TEST_F(PdfExport, LongReportRunsOverPagesWithTheFooterOnceAtTheEnd) {
  for (int i = 0; i < 150; ++i) {
    char code[16];
    // Codes are padded to four digits, from 6-0000 to 6-0149, so that no code is the beginning of
    // another.
    std::snprintf(code, sizeof code, "6-%04d", i);
    add_account(code, "Beban nomor " + std::to_string(i), "expense");
    post("2025-01-10", "Beban", {{code, 1000.0 * (i + 1), 0}, {"1-1000", 0, 1000.0 * (i + 1)}});
  }
  const PdfText t = exported("trial_balance", "2025-01-01", "2025-01-31");
  const fs::path file = dir_.path() / "laporan-trial_balance.pdf";
  // The page count is read from the file so that the footer check below can ask for the last page,
  // whatever the layout makes of 150 rows.
  const int pages = std::stoi(info(file, "Pages"));
  EXPECT_GE(pages, 3);
  for (int i = 0; i < 150; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "6-%04d", i);
    // Each row is looked for in full, so one lost or split at a page break fails under its own
    // code.
    EXPECT_TRUE(t.has(std::string(code) + " Beban nomor " + std::to_string(i) + " " + idr(1000.0 * (i + 1)) + " -"))
        << code;
  }
  EXPECT_EQ(t.count("Generated by Brivel"), 1);
  const std::string last = "-f " + std::to_string(pages) + " -l " + std::to_string(pages);
  // One footer in the whole document and one on the last page together mean that no earlier page
  // has it.
  EXPECT_EQ(extract(file, last).count("Generated by Brivel"), 1);
  // The organization name belongs to the report's heading and appears on the first page, not on
  // the one after it.
  EXPECT_EQ(extract(file, "-f 1 -l 1").count("Toko Maju"), 1);
  EXPECT_EQ(extract(file, "-f 2 -l 2").count("Toko Maju"), 0) << "no page header";
}

TEST_F(PdfExport, RowTallerThanAPageContinuesOnTheNextPages) {
  std::string name;
  // 1500 different words make a cell longer than a page, and their numbers allow the start and the
  // end to be found separately in the text.
  for (int i = 0; i < 1500; ++i) name += "kata" + std::to_string(i) + " ";
  name += "akhirnama";
  add_account("4-9000", name, "revenue");
  post("2025-01-10", "Penjualan", {{"1-1000", 1 * M, 0}, {"4-9000", 0, 1 * M}});
  const PdfText t = exported("income_statement", "2025-01-01", "2025-01-31");
  EXPECT_GE(std::stoi(info(dir_.path() / "laporan-income_statement.pdf", "Pages")), 2);
  // The first and the last words must each appear exactly once, so the continued row neither
  // repeats a part nor loses its end.
  EXPECT_EQ(t.count("kata0 "), 1);
  EXPECT_EQ(t.count("akhirnama"), 1);
  EXPECT_EQ(t.count("kata1499 "), 1);
  EXPECT_TRUE(t.has("Total Pendapatan " + idr(1 * M))) << dump(t);
  EXPECT_EQ(t.count("Generated by Brivel"), 1);
}

// An unbroken name of a mebibyte once took minutes while the books were
// locked; it is wrapped and cut at a bound instead, and the rest of the
// report is untouched.
TEST_F(PdfExport, AHugeUnbrokenNameIsWrappedAndCut) {
  // A mebibyte of one letter has no space to wrap at. The distinct start "Awal" shows that the
  // name is printed, and printed once.
  add_account("4-9000", "Awal" + std::string(1024 * 1024, 'X'), "revenue");
  post("2025-01-10", "Penjualan", {{"1-1000", 1 * M, 0}, {"4-9000", 0, 1 * M}});
  const PdfText t = exported("income_statement", "2025-01-01", "2025-01-31");
  EXPECT_EQ(t.count("Awal"), 1);
  EXPECT_EQ(t.count("\u2026"), 1) << "the name is cut with an ellipsis";
  EXPECT_TRUE(t.has("Total Pendapatan " + idr(1 * M))) << dump(t);
}

TEST_F(PdfExport, FontFailuresStopBeforeTheFileIsTouched) {
  const fs::path fonts = dir_.path() / "fonts";
  fs::create_directories(fonts);
  { std::ofstream(fonts / "LiberationSans-Regular.ttf", std::ios::binary) << pdf::embedded_face(0); }
  // At this point the folder holds the regular face alone, so the export must stop at the missing
  // bold one.
  pdf::set_font_directory_for_testing(fonts);
  const fs::path target = dir_.path() / "laporan.pdf";
  // The temporary stream closes at the end of the statement, so the old report is on disk before
  // the export runs. Its text shows later whether the target was touched.
  std::ofstream(target) << "laporan lama";

  EXPECT_EQ(err("export_report_pdf", input("income_statement", "2025-01-01", "2025-01-31", target)),
            "Font error: Failed to open font file " + (fonts / "LiberationSans-Bold.ttf").string());
  EXPECT_EQ(slurp(target), "laporan lama");

  // Replaces the regular face with bytes that are no font. The bold face is still missing, yet the
  // error is about the format, so the regular face is checked first.
  std::ofstream(fonts / "LiberationSans-Regular.ttf", std::ios::binary) << std::string(4096, 'x');
  EXPECT_EQ(err("export_report_pdf", input("income_statement", "2025-01-01", "2025-01-31", target)),
            "Font error: unknown file format");
  EXPECT_EQ(slurp(target), "laporan lama");

  // With all four faces in place the same folder serves.
  for (int i = 0; i < 4; ++i) {
    // The name at index i of kFontFaces must belong to the face embedded at the same index, or a
    // file would hold the wrong style.
    std::ofstream(fonts / ("LiberationSans-" + std::string(pdf::kFontFaces[i]) + ".ttf"), std::ios::binary)
        << pdf::embedded_face(i);
  }
  ok("export_report_pdf", input("income_statement", "2025-01-01", "2025-01-31", target));
  EXPECT_EQ(slurp(target).rfind("%PDF-", 0), 0u);
}

TEST_F(PdfExport, FailuresLeaveThePathAsItWas) {
  // The parent folder does not exist. The export reports the system's error text and does not
  // create the folder.
  const fs::path missing_dir = dir_.path() / "tidak-ada" / "laporan.pdf";
  EXPECT_EQ(err("export_report_pdf", input("balance_sheet", "2025-01-01", "2025-01-31", missing_dir)),
            "Gagal menyimpan file: " + os_error::text(ENOENT));
  EXPECT_FALSE(fs::exists(missing_dir));

  // A body whose list query fails ends the export with the database's text;
  // the cash flow's figures count as 0 instead.
  const fs::path target = dir_.path() / "laporan.pdf";
  std::ofstream(target) << "laporan lama";
  // (The day sums go too, or the report would be read from them.)
  sql().exec("ALTER TABLE ledger_days_stale RENAME TO ledger_days_stale_old");
  sql().exec("ALTER TABLE journal_entries RENAME TO journal_entries_old");
  // These bodies run a list query on the renamed table. The old report must still be in place
  // after each failure.
  for (const char* type : {"income_statement", "balance_sheet", "trial_balance"}) {
    EXPECT_EQ(err("export_report_pdf", input(type, "2025-01-01", "2025-01-31", target)),
              "no such table: journal_entries")
        << type;
    EXPECT_EQ(slurp(target), "laporan lama") << type;
  }
  // This export goes to its own file, so the old report in target is not involved. With no figures
  // to read, the closing cash is the dash of a zero.
  const PdfText t = exported("cash_flow", "2025-01-01", "2025-01-31");
  EXPECT_TRUE(t.has("Kas Akhir Periode -")) << dump(t);

  // An input the bridge cannot decode reaches no handler.
  json bad = input("trial_balance", "2025-01-01", "2025-01-31", target);
  // A required field is missing here, and further down a date arrives as a number. Both must give
  // an error and leave the target alone.
  bad["input"].erase("organization_name");
  EXPECT_FALSE(err("export_report_pdf", bad).empty());
  bad = input("trial_balance", "2025-01-01", "2025-01-31", target);
  bad["input"]["start_date"] = 20250101;
  EXPECT_FALSE(err("export_report_pdf", bad).empty());
  EXPECT_EQ(slurp(target), "laporan lama");
  // Checked last, so it covers all the failures above: none of them may leave a hidden file
  // behind.
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfExport, AnnualClosingEntryIsNoResultOfTheYearItCloses) {
  // Income of 5,000,000 less salaries of 1,500,000 gives a result of 3,500,000. All three entries
  // go through Kas, so the change in cash is the same figure.
  const double june = 4 * M, december = 1 * M, salaries = 1.5 * M;
  post("2024-06-15", "Penjualan Juni", {{"1-1000", june, 0}, {"4-1000", 0, june}});
  post("2024-12-10", "Penjualan Desember", {{"1-1000", december, 0}, {"4-1000", 0, december}});
  post("2024-08-31", "Gaji", {{"5-1000", salaries, 0}, {"1-1000", 0, salaries}});
  // The closing entry moves the year's result out of the revenue and expense accounts. Were it
  // counted in the income statement, the totals below would cancel to nothing.
  ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}});
  const double net = june + december - salaries;

  const PdfText income = exported("income_statement", "2024-01-01", "2024-12-31");
  for (const std::string& line :
       {"Total Pendapatan " + idr(june + december), "Total Beban " + idr(salaries), "LABA BERSIH " + idr(net)})
    EXPECT_TRUE(income.has(line)) << "missing line: " << line << "\n" << dump(income);
  const PdfText cash = exported("cash_flow", "2024-01-01", "2024-12-31");
  EXPECT_TRUE(cash.has("Kenaikan (Penurunan) Kas Bersih " + idr(net))) << dump(cash);
  // The balance sheet keeps it: the result is retained earnings, not current.
  const PdfText balance = exported("balance_sheet", "2024-01-01", "2024-12-31");
  // If the earnings line appeared as well, the result would be counted twice in equity, once as
  // retained and once as current.
  EXPECT_EQ(balance.count("Laba Berjalan"), 0) << dump(balance);
  EXPECT_TRUE(balance.has("TOTAL ASET " + idr(net))) << dump(balance);
}

}  // namespace
}  // namespace brivel::testing
