// The four CSV exports, byte for byte, and how their files are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/reports/export.hpp"
#include "report_books.hpp"

namespace brivel::testing {
namespace {

// Runs the CSV export commands against books kept in a test directory and compares the files they
// write with literal text, so a changed heading, separator, rounding or row order fails here.
// JanuaryBooks posts the entries from which the expected figures are worked; tests on plain
// ReportBooks begin without those postings. A test typically runs a command with ok or err, then
// reads the file back with slurp. The two plain TESTs call the formatting helpers directly, and
// the last tests cover replacing files, failing midway and refused targets.
constexpr double M = 1'000'000;

// Binary mode keeps line ends and stray bytes as written, which the byte comparisons need. A file
// that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// January 2025 of a small shop, with one entry before the period and one
// after; two user-named accounts carry a comma and double quotes.
class JanuaryBooks : public ReportBooks {
 protected:
  // The accounts come first because the postings below name them by code. Each posting line is
  // code, debit, credit, and every entry balances.
  JanuaryBooks() {
    add_account("4-3000", "Pendapatan Jasa, Konsultasi", "revenue");
    add_account("6-1000", "Beban \"Lain\"", "expense");
    // Dated before the period, so it counts in the balance sheet and the opening cash but not in
    // January's movements: Kas is 10,249,999.75 in the balance sheet and 9,249,999.75 in the trial
    // balance.
    post("2024-12-31", "Modal awal", {{"1-1000", 1 * M, 0}, {"3-1000", 0, 1 * M}});
    post("2025-01-02", "Modal", {{"1-1000", 10 * M, 0}, {"3-1000", 0, 10 * M}});
    post("2025-01-05", "Stok", {{"1-4000", 2 * M, 0}, {"2-1000", 0, 2 * M}});
    // The fractions .50 and .25 used in these postings are exact in binary, so sums of them can be
    // compared without a tolerance.
    post("2025-01-10", "Jasa", {{"1-3000", 1'500'000.50, 0}, {"4-3000", 0, 1'500'000.50}});
    post("2025-01-12", "Lain", {{"6-1000", 250'000.25, 0}, {"1-1000", 0, 250'000.25}});
    // Pays part of the 2,000,000 owed for the stock, leaving 1,500,000 on 2-1000.
    post("2025-01-15", "Bayar pemasok", {{"2-1000", 0.5 * M, 0}, {"1-1000", 0, 0.5 * M}});
    post("2025-01-20", "Pinjaman", {{"1-2000", 3 * M, 0}, {"2-2000", 0, 3 * M}});
    // Falls after the end date. If a report ignored that date, a 4-1000 row would appear and Kas
    // would be 7,000,000 higher.
    post("2025-02-01", "Februari", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
  }
  std::string path(const std::string& name) { return (dir_.path() / name).string(); }
  // Builds the input shared by the period exports. These commands take snake_case keys inside
  // "input", while the screen commands further down take camelCase keys with no wrapper.
  json period(const std::string& file) {
    return {{"input",
             {{"organization_id", org_},
              {"start_date", "2025-01-01"},
              {"end_date", "2025-01-31"},
              {"file_path", path(file)}}}};
  }
};

TEST_F(JanuaryBooks, BalanceSheetCsv) {
  const std::string file = path("neraca.csv");
  // The command answers with the path it wrote, checked here as well as the file's content.
  EXPECT_EQ(ok("export_balance_sheet_csv",
               {{"input", {{"organization_id", org_}, {"as_of_date", "2025-01-31"}, {"file_path", file}}}}),
            file);
  // Kas = 1M + 10M − 250,000.25 − 500,000; liabilities and equity as the
  // screen shows them, the current earnings (1,500,000.50 − 250,000.25)
  // among the equity lines, so the file balances as the screen does.
  EXPECT_EQ(slurp(file),
            "Neraca\n"
            "Per: 2025-01-31\n"
            "\n"
            "Kode,Nama Akun,Tipe,Saldo\n"
            "1-1000,Kas,asset,10249999.75\n"
            "1-2000,Bank,asset,3000000.00\n"
            "1-3000,Piutang Usaha,asset,1500000.50\n"
            "1-4000,Persediaan,asset,2000000.00\n"
            "2-1000,Utang Usaha,liability,1500000.00\n"
            "2-2000,Utang Bank,liability,3000000.00\n"
            "3-1000,Modal Pemilik,equity,11000000.00\n"
            ",Laba Berjalan,equity,1250000.25\n");
  // By the rows above, assets are 16,750,000.25, against liabilities of 4,500,000.00 and equity of
  // 12,250,000.25.
  expect_balanced("2025-01-31");
}

TEST_F(JanuaryBooks, IncomeStatementCsvQuotesNamesWithCommasAndQuotes) {
  EXPECT_EQ(ok("export_income_statement_csv", period("laba.csv")), path("laba.csv"));
  // A comma puts the name in quotes, and quotes inside a name are doubled as well. The total rows
  // leave code and type empty so that their amounts stay in the fourth column.
  EXPECT_EQ(slurp(path("laba.csv")),
            "Laporan Laba Rugi\n"
            "Periode: 2025-01-01 s/d 2025-01-31\n"
            "\n"
            "Kode,Nama Akun,Tipe,Jumlah\n"
            "4-3000,\"Pendapatan Jasa, Konsultasi\",revenue,1500000.50\n"
            "6-1000,\"Beban \"\"Lain\"\"\",expense,250000.25\n"
            "\n"
            ",Total Pendapatan,,1500000.50\n"
            ",Total Beban,,250000.25\n"
            ",Laba Bersih,,1250000.25\n");
}

TEST_F(JanuaryBooks, TrialBalanceCsv) {
  ok("export_trial_balance_csv", period("trial.csv"));
  // Only movements within the period count, so Kas is 10,000,000 − 250,000.25 − 500,000 =
  // 9,249,999.75 and capital lacks December's 1,000,000. An account's net stands on one side with
  // 0.00 on the other, and both columns add up to 16,000,000.50.
  EXPECT_EQ(slurp(path("trial.csv")),
            "Kode,Nama Akun,Tipe,Saldo Debit,Saldo Kredit\n"
            "1-1000,Kas,asset,9249999.75,0.00\n"
            "1-2000,Bank,asset,3000000.00,0.00\n"
            "1-3000,Piutang Usaha,asset,1500000.50,0.00\n"
            "1-4000,Persediaan,asset,2000000.00,0.00\n"
            "2-1000,Utang Usaha,liability,0.00,1500000.00\n"
            "2-2000,Utang Bank,liability,0.00,3000000.00\n"
            "3-1000,Modal Pemilik,equity,0.00,10000000.00\n"
            "4-3000,\"Pendapatan Jasa, Konsultasi\",revenue,0.00,1500000.50\n"
            "6-1000,\"Beban \"\"Lain\"\"\",expense,250000.25,0.00\n");
}

// The file is the screen's statement: the cash accounts' movements by
// counterpart (the loan went to the Bank, a cash account too), and the
// closing cash the balance sheet's Kas and Bank at the period's end.
TEST_F(JanuaryBooks, CashFlowCsvIsTheStatementOnScreen) {
  ok("export_cash_flow_csv", period("kas.csv"));
  // Operating is −750,000.25 and financing 13,000,000, so with the opening 1,000,000 the closing
  // cash is 13,249,999.75.
  const double operating = -250'000.25 - 500'000, financing = 10 * M + 3 * M, opening = 1 * M;
  // The stock bought on credit and the unpaid service sale touch no cash account, so they have no
  // row. Investing has no movements and still prints its total of 0.00.
  EXPECT_EQ(slurp(path("kas.csv")),
            "Laporan Arus Kas\n"
            "Periode: 2025-01-01 s/d 2025-01-31\n"
            "\n"
            "Kategori,Keterangan,Jumlah\n"
            "Operasional,Pembayaran beban operasional,-250000.25\n"
            "Operasional,Pembayaran kepada pemasok,-500000.00\n"
            ",Total Operasional," +
                commands::export_::csv_amount(operating) +
                "\n"
                "\n"
                ",Total Investasi,0.00\n"
                "\n"
                "Pendanaan,Setoran modal,10000000.00\n"
                "Pendanaan,Penerimaan pinjaman,3000000.00\n"
                ",Total Pendanaan," +
                commands::export_::csv_amount(financing) +
                "\n"
                "\n"
                ",Kenaikan (Penurunan) Kas Bersih," +
                commands::export_::csv_amount(operating + financing) +
                "\n"
                ",Kas Awal Periode," +
                commands::export_::csv_amount(opening) +
                "\n"
                ",Kas Akhir Periode," +
                commands::export_::csv_amount(opening + operating + financing) + "\n");
  const json screen =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-01-31"}});
  EXPECT_EQ(screen["closing_cash"], opening + operating + financing);
  const json sheet = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-01-31"}});
  // The codes are checked first because the sum below picks the two cash accounts by position:
  // 10,249,999.75 + 3,000,000 = 13,249,999.75.
  EXPECT_EQ(sheet["asset_lines"][0]["account_code"], "1-1000");
  EXPECT_EQ(sheet["asset_lines"][1]["account_code"], "1-2000");
  EXPECT_EQ(sheet["asset_lines"][0]["balance"].get<double>() + sheet["asset_lines"][1]["balance"].get<double>(),
            screen["closing_cash"]);
}

TEST_F(ReportBooks, CsvTextCellsAreValidUtf8AndNeverRunAsFormulas) {
  // The first six names open with a character that a spreadsheet may take as the start of a
  // formula, or with a tab or carriage return; the last holds a byte that is not valid UTF-8.
  const std::vector<std::pair<std::string, std::string>> accounts = {{"6-1001", "=HYPERLINK(\"http://x\",\"klik\")"},
                                                                     {"6-1002", "+SUM(A1:A9)"},
                                                                     {"6-1003", "-2+3"},
                                                                     {"6-1004", "@cmd"},
                                                                     {"6-1005", "\tTab"},
                                                                     {"6-1006", "\rCR"},
                                                                     {"6-1007", "Kas \xFF Kecil"}};
  // Gives each account a movement, since an account without one gets no row in the trial balance.
  // The credits gather on 3-1000.
  for (const auto& [code, name] : accounts) {
    add_account(code, name, "expense");
    post("2025-01-10", "Beban", {{code.c_str(), 1000, 0}, {"3-1000", 0, 1000}});
  }
  const std::string file = (dir_.path() / "saldo.csv").string();
  // The apostrophe guard is added before quoting, so it lands inside the quotes. A tab alone needs
  // no quotes, but a carriage return does.
  ok("export_trial_balance_csv",
     {{"input",
       {{"organization_id", org_}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-31"}, {"file_path", file}}}});
  // Amounts, codes and the 7 × 1,000 total stay as numbers.
  EXPECT_EQ(slurp(file),
            "Kode,Nama Akun,Tipe,Saldo Debit,Saldo Kredit\n"
            "3-1000,Modal Pemilik,equity,0.00,7000.00\n"
            "6-1001,\"'=HYPERLINK(\"\"http://x\"\",\"\"klik\"\")\",expense,1000.00,0.00\n"
            "6-1002,'+SUM(A1:A9),expense,1000.00,0.00\n"
            "6-1003,'-2+3,expense,1000.00,0.00\n"
            "6-1004,'@cmd,expense,1000.00,0.00\n"
            "6-1005,'\tTab,expense,1000.00,0.00\n"
            "6-1006,\"'\rCR\",expense,1000.00,0.00\n"
            "6-1007,Kas \xEF\xBF\xBD Kecil,expense,1000.00,0.00\n");
}

TEST(CsvField, OnlyTextThatWouldRunIsGuardedAndNumbersStayNumbers) {
  using commands::export_::csv_field;
  // Text that is a number as a whole passes unguarded despite its leading sign.
  EXPECT_EQ(csv_field("-1500.25"), "-1500.25");
  EXPECT_EQ(csv_field("+7"), "+7");
  // A lone sign is not a number, so it is guarded.
  EXPECT_EQ(csv_field("-"), "'-");
  EXPECT_EQ(csv_field("1-1000"), "1-1000");
  // Only the start of the text matters; a minus further in is harmless.
  EXPECT_EQ(csv_field("Kas - Kecil"), "Kas - Kecil");
  // The complete two-byte character is kept, while the lead byte left alone at the end becomes the
  // replacement character EF BF BD.
  EXPECT_EQ(csv_field("\xC3\xA9 \xC3"), "\xC3\xA9 \xEF\xBF\xBD");
}

TEST_F(ReportBooks, CsvOfEmptyBooksNeverWritesMinusZero) {
  const json in = {{"organization_id", org_}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}};
  // Takes the input by value, so adding the file path leaves the shared one unchanged for the next
  // export.
  auto with = [&](json input, const std::string& file) {
    input["file_path"] = (dir_.path() / file).string();
    return json{{"input", input}};
  };
  ok("export_cash_flow_csv", with(in, "kas.csv"));
  EXPECT_EQ(slurp(dir_.path() / "kas.csv"),
            "Laporan Arus Kas\nPeriode: 2025-01-01 s/d 2025-12-31\n\nKategori,Keterangan,Jumlah\n"
            ",Total Operasional,0.00\n\n,Total Investasi,0.00\n\n,Total Pendanaan,0.00\n\n"
            ",Kenaikan (Penurunan) Kas Bersih,0.00\n,Kas Awal Periode,0.00\n,Kas Akhir Periode,0.00\n");
  ok("export_income_statement_csv", with(in, "laba.csv"));
  EXPECT_EQ(slurp(dir_.path() / "laba.csv"),
            "Laporan Laba Rugi\nPeriode: 2025-01-01 s/d 2025-12-31\n\nKode,Nama Akun,Tipe,Jumlah\n\n"
            ",Total Pendapatan,,0.00\n,Total Beban,,0.00\n,Laba Bersih,,0.00\n");
  ok("export_trial_balance_csv", with(in, "trial.csv"));
  EXPECT_EQ(slurp(dir_.path() / "trial.csv"), "Kode,Nama Akun,Tipe,Saldo Debit,Saldo Kredit\n");
  // Takes a single date instead of a period, hence its own input. With no earnings, the Laba
  // Berjalan row is left out too.
  ok("export_balance_sheet_csv", with({{"organization_id", org_}, {"as_of_date", "2025-12-31"}}, "neraca.csv"));
  EXPECT_EQ(slurp(dir_.path() / "neraca.csv"), "Neraca\nPer: 2025-12-31\n\nKode,Nama Akun,Tipe,Saldo\n");
}

TEST(CsvText, AmountsAndFields) {
  // A value that rounds to zero loses its minus sign. 0.125 is an exact tie and goes to the even
  // digit, 0.12; 2.675 is stored slightly below its decimal value and gives 2.67. Large amounts
  // never switch to exponent form.
  struct {
    double value;
    const char* text;
  } amounts[] = {{0.0, "0.00"},           {-0.0, "0.00"},          {-0.004, "0.00"},
                 {-0.005000001, "-0.01"}, {1250000, "1250000.00"}, {-300.5, "-300.50"},
                 {0.125, "0.12"},         {2.675, "2.67"},         {1e15, "1000000000000000.00"}};
  for (const auto& a : amounts) EXPECT_EQ(commands::export_::csv_amount(a.value), a.text) << a.value;
  // A comma, a quote, a line feed or a carriage return each calls for quotes; empty text stays
  // empty, without a pair of quotes.
  struct {
    const char* raw;
    const char* field;
  } fields[] = {{"Kas", "Kas"},
                {"", ""},
                {"a,b", "\"a,b\""},
                {"say \"hi\"", "\"say \"\"hi\"\"\""},
                {"two\nlines", "\"two\nlines\""},
                {"cr\rhere", "\"cr\rhere\""}};
  for (const auto& f : fields) EXPECT_EQ(commands::export_::csv_field(f.raw), f.field) << f.raw;
}

TEST_F(JanuaryBooks, ExportReplacesAnExistingFileWhole) {
  const std::string file = path("trial.csv");
  // Longer than the export, so writing over it without truncating would leave # signs at the end.
  // The temporary stream closes at the end of this statement, before the export runs.
  std::ofstream(file) << std::string(10000, '#');
  ok("export_trial_balance_csv", period("trial.csv"));
  const std::string text = slurp(file);
  EXPECT_EQ(text.substr(0, 5), "Kode,");
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
}

TEST_F(JanuaryBooks, ReplacedFileKeepsItsModeAndLinksAreWrittenThrough) {
  namespace fs = std::filesystem;
  const std::string real = path("asli.csv");
  std::ofstream(real) << "lama";
  // Owner-only access differs from the usual mode of a new file, so a replacement that did not
  // carry the mode over would show.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, path("tautan.csv"));
  ok("export_trial_balance_csv", period("tautan.csv"));
  // Renaming a new file onto the link itself would turn it into a regular file and leave the real
  // one with its old text.
  EXPECT_TRUE(fs::is_symlink(path("tautan.csv")));
  EXPECT_EQ(slurp(real).substr(0, 5), "Kode,");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JanuaryBooks, FailedExportLeavesTheChosenFileAsItWas) {
  // Lists the directory afresh on each call, sorted because the iteration order is unspecified.
  const auto entries_before = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };

  // A folder that does not exist: the system's message, no file.
  const std::string missing = path("tidak-ada/trial.csv");
  EXPECT_EQ(err("export_trial_balance_csv", {{"input",
                                              {{"organization_id", org_},
                                               {"start_date", "2025-01-01"},
                                               {"end_date", "2025-01-31"},
                                               {"file_path", missing}}}}),
            "Gagal menyimpan file: file atau folder tidak ditemukan (galat sistem 2)");
  EXPECT_FALSE(std::filesystem::exists(missing));

  // The target is a folder: renaming over it fails; nothing is left behind.
  std::filesystem::create_directory(path("folder.csv"));
  // Taken after the folder is made, so a temporary file left by the failed export is the only kind
  // of difference it can show.
  const auto before = entries_before();
  EXPECT_NE(err("export_income_statement_csv", period("folder.csv")), "");
  EXPECT_TRUE(std::filesystem::is_directory(path("folder.csv")));
  EXPECT_EQ(entries_before(), before);

  // A query that fails leaves the earlier export untouched.
  const std::string file = path("neraca.csv");
  const json input = {{"input", {{"organization_id", org_}, {"as_of_date", "2025-01-31"}, {"file_path", file}}}};
  ok("export_balance_sheet_csv", input);
  const std::string good = slurp(file);
  // (The day sums go too, or the report would be read from them.)
  sql().exec("ALTER TABLE ledger_days_stale RENAME TO ledger_days_stale_hidden");
  // Renaming instead of dropping makes the query fail while keeping the rows, so the table can be
  // put back below.
  sql().exec("ALTER TABLE journal_lines RENAME TO journal_lines_hidden");
  EXPECT_EQ(err("export_balance_sheet_csv", input), "no such table: journal_lines");
  EXPECT_EQ(slurp(file), good);
  sql().exec("ALTER TABLE journal_lines_hidden RENAME TO journal_lines");
  sql().exec("ALTER TABLE ledger_days_stale_hidden RENAME TO ledger_days_stale");
}

// The books' own files are never an export target: a CSV or PDF saved over
// the database, its log, its shared memory, its journal or anything else in
// the data folder (reached directly, through "..", or through a link) is
// refused before anything is written, and the books open as before.
TEST_F(JanuaryBooks, ExportsIntoTheBooksOwnFilesAreRefused) {
  namespace fs = std::filesystem;
  const fs::path data = dir_.path() / "data";
  const fs::path books = data / db::kDatabaseFileName;
  // Moves the log's content into the database file and empties the log, so the file contents
  // compared below start from a settled state.
  sql().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // This folder has to exist for the target that climbs out of it with ".." to resolve.
  fs::create_directories(dir_.path() / "lain");
  fs::create_symlink(books, dir_.path() / "tautan-buku.csv");
  fs::create_symlink(data, dir_.path() / "tautan-folder");
  const std::vector<fs::path> targets = {
      books,
      books.string() + "-wal",
      books.string() + "-shm",
      books.string() + "-journal",
      data / "brivel.lock",
      data / "laporan-baru.csv",
      dir_.path() / "lain" / ".." / "data" / db::kDatabaseFileName,
      dir_.path() / "tautan-buku.csv",
      dir_.path() / "tautan-folder" / "laporan.pdf",
  };
  // Pairs each file name with its full content, so a new, missing or altered file shows. The -shm
  // file is left out because SQLite may change it during ordinary use.
  auto listing = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(data))
      if (e.path().filename().string().find("-shm") == std::string::npos)
        out.emplace_back(e.path().filename().string(), slurp(e.path()));
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = listing();
  const int64_t entries = count("journal_entries");
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    // The message repeats the path as the caller gave it, not the place it resolves to.
    const std::string refusal = "Tidak dapat menyimpan ke " + target.string() +
                                ": tempat itu milik pembukuan Brivel (folder data dan file-filenya); pilih folder lain";
    // The name "x" is only a filler, overwritten on the next line.
    json csv = period("x");
    csv["input"]["file_path"] = target.string();
    EXPECT_EQ(err("export_trial_balance_csv", csv), refusal);
    const json pdf = {{"input",
                       {{"organization_id", org_},
                        {"organization_name", "Toko"},
                        {"report_type", "trial_balance"},
                        {"start_date", "2025-01-01"},
                        {"end_date", "2025-01-31"},
                        {"file_path", target.string()}}}};
    EXPECT_EQ(err("export_report_pdf", pdf), refusal);
    // Checked inside the loop, so the trace names the target that changed something.
    EXPECT_EQ(listing(), before);
  }
  // Opening the books again shows that the files on disk still work, not just the connection
  // already held.
  reopen();
  EXPECT_EQ(count("journal_entries"), entries);
  // Beside the data folder, a name that only begins like it is no part of it.
  json beside = period("data-laporan.csv");
  // A plain comparison of leading text would take this name for part of "data" and refuse it.
  ok("export_trial_balance_csv", beside);
  EXPECT_EQ(slurp(path("data-laporan.csv")).substr(0, 5), "Kode,");
}

}  // namespace
}  // namespace brivel::testing
