// Bank accounts, statement import and reconciliation, through the bridge on a
// real database, with statement files the tests write themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <sys/stat.h>

#include <filesystem>

#include "commands/banking/bank.hpp"
#include "commands/core/files.hpp"
#include "commands/ledger/posting.hpp"
#include "support.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;

// Each test starts with one organization and one bank account, bank_, tied to ledger account
// 1-2000. The statement side is filled by import() and the book side by post(); summary() then
// compares the two through the bridge. Commands meant to succeed go through ok(), refusals through
// err(), and stored rows are checked with sql() and count().
class BankTest : public testing::BooksTest {
 protected:
  void SetUp() override {
    // The order of the three steps matters: account() filters on org_, and the bank account needs
    // both the organization and the ledger account id. Nothing here adds accounts by hand, so
    // creating the organization is what makes code 1-2000 available.
    org_ = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
    bank_ledger_ = account("1-2000");
    bank_ =
        ok("create_bank_account",
           {{"input", {{"organization_id", org_}, {"account_id", bank_ledger_}, {"name", "BCA Operasional"}}}})["id"];
  }

  // The code must exist in the organization's chart of accounts, because the query's optional
  // result is dereferenced without a check.
  std::string account(const std::string& code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code);
  }

  // The counter in files_ gives each call a new name, so several statements in one test do not
  // overwrite each other. Binary mode keeps CRLF and undecodable bytes exactly as the case wrote
  // them. The stream is a temporary, so the file is flushed and closed before the path is
  // returned.
  std::string write_file(const std::string& content) {
    std::string path = (dir_.path() / ("statement-" + std::to_string(files_++) + ".csv")).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // An empty bank_account_id stands for the fixture's own account. The import must succeed here;
  // tests of refused imports call err() with the command directly.
  json import(const std::string& content, const std::string& bank_account_id = "") {
    return ok("import_bank_statement", {{"bankAccountId", bank_account_id.empty() ? bank_ : bank_account_id},
                                        {"filePath", write_file(content)}});
  }

  // Posts a two-line entry on the books (as another feature would).
  std::string post(const std::string& date, const std::string& debit_code, const std::string& credit_code,
                   double amount) {
    // Goes to the posting module rather than through a bridge command. The same amount is put on
    // the debit of one line and the credit of the other, so the entry balances. Debiting 1-2000 is
    // money into the bank, crediting it is money out.
    return posting::post(sql(), posting::Entry{org_,
                                               date,
                                               "Transaksi " + date,
                                               std::string("manual"),
                                               std::nullopt,
                                               {posting::Line{account(debit_code), amount, 0, std::nullopt},
                                                posting::Line{account(credit_code), 0, amount, std::nullopt}}})
        .id;
  }

  json summary() { return ok("get_reconciliation_summary", {{"bankAccountId", bank_}}); }

  std::string org_;
  std::string bank_ledger_;
  std::string bank_;
  int files_ = 0;
};

TEST_F(BankTest, BankAccountsListInTheOrderTheyWereCreated) {
  // The names are deliberately out of alphabetical order, so a list sorted by name would fail. All
  // of them share one ledger account, which is allowed.
  for (const char* name : {"B", "A", "C"})
    ok("create_bank_account", {{"input", {{"organization_id", org_}, {"account_id", bank_ledger_}, {"name", name}}}});
  json list = ok("list_bank_accounts", {{"organizationId", org_}});
  std::vector<std::string> names;
  for (const json& a : list) names.push_back(a["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"BCA Operasional", "B", "A", "C"}));

  // Optional fields absent come back as null; keys are in the record's order.
  json first = list[0];
  EXPECT_TRUE(first["bank_name"].is_null());
  EXPECT_TRUE(first["account_number"].is_null());
  // The raw reply is checked because parsing into nlohmann::json sorts object keys and would hide
  // the order they were written in. The eight characters compared are the opening brackets, the id
  // key and the quote that starts its value.
  EXPECT_EQ(bridge_.call("list_bank_accounts", {{"organizationId", org_}})->body.substr(0, 8), "[{\"id\":\"");

  json full = ok("create_bank_account", {{"input",
                                          {{"organization_id", org_},
                                           {"account_id", account("1-1000")},
                                           {"name", "Kas Kecil"},
                                           {"bank_name", "Mandiri"},
                                           {"account_number", "123-456"}}}});
  EXPECT_EQ(full["bank_name"], "Mandiri");
  EXPECT_EQ(full["account_number"], "123-456");

  // An unknown organization gives an empty list, not an error, while creating a bank account on an
  // unknown ledger account is refused.
  EXPECT_EQ(ok("list_bank_accounts", {{"organizationId", "tidak-ada"}}), json::array());
  EXPECT_EQ(
      err("create_bank_account", {{"input", {{"organization_id", org_}, {"account_id", "tidak-ada"}, {"name", "X"}}}}),
      "Akun tidak-ada tidak ditemukan");
}

TEST_F(BankTest, ImportListReconcileSummaryUnreconcile) {
  // The books say 500000 in and 150000 out. The statement below says 500000 in but 200000 out, so
  // the two sides differ by 50000 and a mix-up between them shows in the summary.
  const std::string deposit = post("2024-03-01", "1-2000", "3-1000", 500000);
  post("2024-03-02", "5-1001", "1-2000", 150000);

  // Debet is money out of the account and Kredit money in, so the rent line is stored as -200000.
  // The blank line in the middle is passed over and does not count as skipped.
  json result = import(
      "Tanggal;Keterangan;Debet;Kredit\n"
      "01/03/2024;Setoran modal;0;500.000\n"
      "\n"
      "02/03/2024;Bayar sewa;200.000;0\n");
  EXPECT_EQ(result["imported_count"], 2);
  EXPECT_EQ(result["skipped_count"], 0);
  ASSERT_EQ(result["transactions"].size(), 2u);
  EXPECT_EQ(result["transactions"][0]["amount"], 500000.0);
  EXPECT_EQ(result["transactions"][1]["amount"], -200000.0);
  // Both lines come from one file and must carry the same batch id.
  EXPECT_EQ(result["transactions"][0]["import_batch_id"], result["transactions"][1]["import_batch_id"]);
  EXPECT_FALSE(result["transactions"][0]["reconciled"]);

  json listed = ok("list_bank_transactions", {{"bankAccountId", bank_}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["date"], "2024-03-02");  // newest first
  // With the newest line first, index 1 is the deposit of 1 March, the line that matches the
  // posted entry.
  const std::string line_in = listed[1]["id"];

  // The whole summary is kept so that it can be compared again after the match is undone.
  json before = summary();
  EXPECT_EQ(before["statement_balance"], 500000.0 - 200000.0);
  EXPECT_EQ(before["book_balance"], 500000.0 - 150000.0);
  // The difference is book minus statement: 350000 - 300000 = 50000. Swapping the operands would
  // turn the sign.
  EXPECT_EQ(before["difference"], (500000.0 - 150000.0) - (500000.0 - 200000.0));
  EXPECT_EQ(before["reconciled_count"], 0);
  EXPECT_EQ(before["outstanding_count"], 2);
  // Outstanding amounts are summed with their signs, so the two lines give 300000 and not 700000.
  EXPECT_EQ(before["outstanding_amount"], 500000.0 - 200000.0);

  EXPECT_TRUE(ok("reconcile_transaction", {{"bankTransactionId", line_in}, {"journalEntryId", deposit}}).is_null());
  // Matching moves one line out of the outstanding figures, leaving -200000, but changes neither
  // balance: both are sums that do not depend on matches.
  json after = summary();
  EXPECT_EQ(after["reconciled_count"], 1);
  EXPECT_EQ(after["outstanding_count"], 1);
  EXPECT_EQ(after["outstanding_amount"], -200000.0);
  EXPECT_EQ(after["statement_balance"], before["statement_balance"]);
  EXPECT_EQ(after["book_balance"], before["book_balance"]);
  EXPECT_TRUE(ok("list_bank_transactions", {{"bankAccountId", bank_}})[1]["reconciled"]);

  // A made-up entry is refused and the old link stays.
  EXPECT_EQ(err("reconcile_transaction", {{"bankTransactionId", line_in}, {"journalEntryId", "tidak-ada"}}),
            "Jurnal tidak ditemukan");
  // The column is read directly, since the reconciled flag alone would not show whether the link
  // now points at another entry.
  EXPECT_EQ(*sql().query_text("SELECT reconciled_journal_entry_id FROM bank_transactions WHERE id = ?1", line_in),
            deposit);

  EXPECT_TRUE(ok("unreconcile_transaction", {{"bankTransactionId", line_in}}).is_null());
  // Undoing the match must restore every figure, so the complete summary is compared with the one
  // taken before.
  EXPECT_EQ(summary(), before);
  // Undoing a match on an unknown transaction succeeds and does nothing, unlike a summary of an
  // unknown bank account, which is refused.
  EXPECT_TRUE(ok("unreconcile_transaction", {{"bankTransactionId", "tidak-ada"}}).is_null());

  EXPECT_EQ(err("get_reconciliation_summary", {{"bankAccountId", "tidak-ada"}}), "Rekening bank tidak ditemukan");
}

TEST_F(BankTest, OnlyStandingEntriesThatMoveTheBankAreOfferedOrAccepted) {
  const std::string deposit = post("2024-03-01", "1-2000", "3-1000", 500000);
  // The half rupiah shows that the movement keeps its fraction. It is exact in binary, so
  // comparing with EXPECT_EQ below is sound.
  const std::string rent = post("2024-03-02", "5-1001", "1-2000", 150000.5);
  post("2024-03-03", "5-1001", "1-1000", 70000);  // cash only: never touches the bank
  const std::string wrong = post("2024-03-04", "1-2000", "4-1000", 90000);
  ok("delete_journal_entry", {{"journalEntryId", wrong}});  // voided, and its reversal posted
  // The reversal's id is not taken from the delete reply; it is found through source_id, which
  // points back at the voided entry.
  const std::string reversal =
      *sql().query_text("SELECT id FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1", wrong);
  import("Tanggal;Keterangan;Debet;Kredit\n01/03/2024;Setoran;0;500.000\n");
  const std::string line = ok("list_bank_transactions", {{"bankAccountId", bank_}})[0]["id"];

  // Five entries are on the books by now: deposit, rent, the cash entry, the voided one and its
  // reversal. Two remain on offer. The amount is not a filter, since the rent is offered for a
  // line of +500000.
  const json offered = ok("list_match_candidates", {{"bankTransactionId", line}});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0]["id"], rent);  // newest first, money out below zero
  EXPECT_EQ(offered[0]["movement"], -150000.5);
  EXPECT_EQ(offered[1]["id"], deposit);
  EXPECT_EQ(offered[1]["movement"], 500000.0);

  // Each of the two entries has its own wording, so the user learns whether the entry was voided
  // or is itself the correction of a voided one.
  const struct {
    std::string entry;
    const char* refusal;
  } refused[] = {
      {wrong, "Jurnal yang sudah dibatalkan tidak dapat dicocokkan dengan transaksi bank."},
      {reversal, "Jurnal koreksi pembatalan tidak dapat dicocokkan dengan transaksi bank."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(err("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", r.entry}}), r.refusal);
    // Checked after each attempt, so a refusal that still stored the link would be caught at the
    // entry that caused it.
    EXPECT_EQ(summary()["reconciled_count"], 0);
  }
  EXPECT_EQ(err("list_match_candidates", {{"bankTransactionId", "tidak-ada"}}), "Transaksi bank tidak ditemukan");
}

// One entry's movement is one line of the statement: once matched it is not
// offered for another line and a second match is refused, so the summary's
// outstanding lines account for the whole difference.
TEST_F(BankTest, AnEntryStandsForOneStatementLine) {
  // The books hold one movement of 15000, while the statement has two lines of that amount on
  // consecutive days. Amount alone therefore cannot tell which line the entry belongs to.
  const std::string deposit = post("2024-03-01", "1-2000", "3-1000", 15000);
  import("Tanggal;Keterangan;Debet;Kredit\n01/03/2024;Setoran;0;15.000\n02/03/2024;Setoran lagi;0;15.000\n");
  const json listed = ok("list_bank_transactions", {{"bankAccountId", bank_}});
  // Newest first puts the line of 2 March at index 0, so the second line is read before the first.
  const std::string second = listed[0]["id"], first = listed[1]["id"];
  // A second bank account on the same ledger account reads the same movement.
  const std::string other =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", bank_ledger_}, {"name", "BCA Cadangan"}}}})["id"];
  import("Tanggal;Keterangan;Debet;Kredit\n01/03/2024;Setoran;0;15.000\n", other);
  const std::string elsewhere = ok("list_bank_transactions", {{"bankAccountId", other}})[0]["id"];

  ok("reconcile_transaction", {{"bankTransactionId", first}, {"journalEntryId", deposit}});
  ok("reconcile_transaction", {{"bankTransactionId", first}, {"journalEntryId", deposit}});  // again: no change
  EXPECT_EQ(ok("list_match_candidates", {{"bankTransactionId", first}}).size(), 1u) << "its own match stays offered";
  // One line is in the same bank account and the other in a different one on the same ledger
  // account. Both are refused, so the rule holds for the entry as a whole and not per bank
  // account. The message quotes the date and description of the line that holds the match.
  for (const std::string& line : {second, elsewhere}) {
    EXPECT_TRUE(ok("list_match_candidates", {{"bankTransactionId", line}}).empty());
    EXPECT_EQ(err("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", deposit}}),
              "Jurnal ini sudah dicocokkan dengan mutasi bank 2024-03-01 \"Setoran\". Satu jurnal hanya untuk satu "
              "mutasi: batalkan kecocokan itu terlebih dahulu.");
  }
  // The statement totals 30000 and the books 15000, a difference of -15000. The one outstanding
  // line of 15000 explains exactly that gap. Had the entry been matched twice, nothing would be
  // outstanding and the gap would have no explanation.
  const json after = summary();
  EXPECT_EQ(after["reconciled_count"], 1);
  EXPECT_EQ(after["outstanding_count"], 1);
  EXPECT_EQ(after["outstanding_amount"], 15000.0);
  EXPECT_EQ(after["difference"], 15000.0 - 2 * 15000.0);

  // Unmatched, the entry is free for the other line.
  ok("unreconcile_transaction", {{"bankTransactionId", first}});
  ok("reconcile_transaction", {{"bankTransactionId", second}, {"journalEntryId", deposit}});
  // Still one link in the whole table: the match moved to the other line rather than being added
  // to the first.
  EXPECT_EQ(count("bank_transactions WHERE reconciled_journal_entry_id IS NOT NULL"), 1);
}

TEST_F(BankTest, SummaryOfAnEmptyAccountAndOfTwoAccountsOnOneLedger) {
  // No lines on either side must give numeric zeros, not the null that SQL SUM yields over no
  // rows.
  json empty = summary();
  for (const char* key : {"statement_balance", "book_balance", "difference", "outstanding_amount"})
    EXPECT_EQ(empty[key], 0.0) << key;
  EXPECT_EQ(empty["reconciled_count"], 0);
  EXPECT_EQ(empty["outstanding_count"], 0);

  std::string second =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", bank_ledger_}, {"name", "BCA 2"}}}})["id"];
  post("2024-03-01", "1-2000", "3-1000", 750000);
  import("01/03/2024;Setoran;0;100.000\n", second);
  // The book balance belongs to the ledger account, so both bank accounts report the full 750000.
  // Statement lines belong to one bank account, so the 100000 appears in the second alone.
  json a = summary();
  json b = ok("get_reconciliation_summary", {{"bankAccountId", second}});
  EXPECT_EQ(a["book_balance"], 750000.0);
  EXPECT_EQ(b["book_balance"], 750000.0);
  EXPECT_EQ(a["statement_balance"], 0.0);
  EXPECT_EQ(b["statement_balance"], 100000.0);
}

// The book balance is the ledger account's posted lines, however they were
// written: a line record that arrives again with the same id (as a sync pull
// writes it, INSERT OR REPLACE) replaces the old line in the balance, never
// adds to it, whether it changes the amount or moves the line to another
// account, before or after a summary was read.
TEST_F(BankTest, BookBalanceFollowsLinesRewrittenUnderTheirOwnIds) {
  const std::string deposit = post("2024-03-01", "1-2000", "3-1000", 750000);
  post("2024-03-02", "5-1000", "1-2000", 50000);
  // The deposit has two lines; the one with a debit is the line on 1-2000, and its id is reused by
  // each rewrite below.
  const std::string line =
      *sql().query_text("SELECT id FROM journal_lines WHERE journal_entry_id = ?1 AND debit_amount > 0", deposit);
  // Through the app's own connection, the one the summaries read through.
  auto replace = [&](const std::string& code, double amount) {
    // The account id is looked up before the lock is taken, so the locked statement does nothing
    // but the write. The lock is a temporary released at the end of that statement, before the
    // next summary is read.
    const std::string account_id = account(code);
    db_->lock()->execute(
        "INSERT OR REPLACE INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES (?1, ?2, ?3, ?4, 0)",
        line, deposit, account_id, amount);
  };
  EXPECT_EQ(summary()["book_balance"], 750000.0 - 50000.0);
  // Were the new line added to the old one, the balance would be 750000 + 300000 - 50000 =
  // 1000000. Replacing gives 250000.
  replace("1-2000", 300000);
  EXPECT_EQ(summary()["book_balance"], 300000.0 - 50000.0);
  // The same record arriving a second time must leave the balance where it was.
  replace("1-2000", 300000);
  EXPECT_EQ(summary()["book_balance"], 300000.0 - 50000.0);
  // The line moves to the cash account, so the bank keeps just the 50000 paid out and its balance
  // falls below zero. A balance that added the new line without taking the old one off its former
  // account would miss this.
  replace("1-1000", 300000);
  EXPECT_EQ(summary()["book_balance"], -50000.0);
}

// One statement file per case: what it imports (date, description, amount, in
// file order) and how many lines it reports as skipped.
struct Expected {
  // In year-month-day form, whichever way the file wrote it.
  std::string date;
  std::string description;
  // Signed: money in is above zero, money out below, whatever column it came from.
  double amount;
};
// The name labels the case in failure output. The lines in imported must be in file order, since
// they are compared with the reply by index.
struct ImportCase {
  const char* name;
  std::string content;
  std::vector<Expected> imported;
  // Blank lines and the header are not counted here; a line with content that yields no
  // transaction is.
  uint64_t skipped;
};

// The cases share one database and one bank account with no reset between them, so the checks go
// by each import's own reply and row ids. A check on the total number of rows would break as soon
// as a case is added.
TEST_F(BankTest, StatementLayoutsDatesAndAmounts) {
  // Four fields are date, description, debit, credit; a fifth is a balance and is ignored. With
  // six fields a reference comes third, and with seven another field follows it. If debit and
  // credit are both empty there, the third field is taken as the amount, so 0998 becomes 998. Dots
  // group digits and a comma starts the decimals: 12.5 reads as 125, and 1.234,5 as 1234.5. Dates
  // are day first unless the year leads. A second heading line is counted as skipped.
  const std::vector<ImportCase> cases = {
      // Layouts by field count.
      {"credit column", "01/03/2024;Setoran;0;1.500.000,00\n", {{"2024-03-01", "Setoran", 1500000}}, 0},
      {"debit column", "01/03/2024;Tarik tunai;200.000;0\n", {{"2024-03-01", "Tarik tunai", -200000}}, 0},
      {"both amounts zero", "01/03/2024;Kosong;0;0\n", {}, 1},
      {"three fields, own sign", "05/03/2024;Biaya admin;-15.000\n", {{"2024-03-05", "Biaya admin", -15000}}, 0},
      {"five fields, balance ignored",
       "01/03/2024;Setoran;0;500.000;9.999.999\n",
       {{"2024-03-01", "Setoran", 500000}},
       0},
      {"six fields", "01/03/2024;Transfer;REF1;100.000;0;8.000.000\n", {{"2024-03-01", "Transfer", -100000}}, 0},
      {"six fields, empty debit and credit", "01/03/2024;Transfer;0998;;;x\n", {{"2024-03-01", "Transfer", 998}}, 0},
      {"seven fields", "01/03/2024;Gaji;REF;CAB;0;2.500.000;9.000.000\n", {{"2024-03-01", "Gaji", 2500000}}, 0},
      {"seven fields, empty amounts", "01/03/2024;Gaji;0998;CAB;;;x\n", {{"2024-03-01", "Gaji", 998}}, 0},
      {"two fields", "01/03/2024;Setoran\n", {}, 1},
      {"empty description", "01/03/2024;;500.000\n", {}, 1},
      {"tab separated", "01/03/2024\tSetoran\t0\t500.000\n", {{"2024-03-01", "Setoran", 500000}}, 0},
      {"comma separated", "01/03/2024,Setoran,0,500000\n", {{"2024-03-01", "Setoran", 500000}}, 0},
      // A tie between semicolons and commas falls to the comma.
      {"delimiter tie", "01/03/2024,Setoran;;;x,0,500\n", {{"2024-03-01", "Setoran;;;x", 500}}, 0},
      // Dates.
      {"year first", "2024-03-05;Setoran;1.000\n", {{"2024-03-05", "Setoran", 1000}}, 0},
      {"short year", "5-3-24;Setoran;1.000\n", {{"2024-03-05", "Setoran", 1000}}, 0},
      {"mixed separators", "05/03-2024;Setoran;1.000\n", {{"2024-03-05", "Setoran", 1000}}, 0},
      {"leap day", "29/02/2024;Setoran;1.000\n", {{"2024-02-29", "Setoran", 1000}}, 0},
      {"day the month lacks", "31/02/2024;Setoran;1.000\n29/02/2023;Setoran;1.000\n", {}, 2},
      {"month 13", "13/13/2024;Setoran;1.000\n", {}, 1},
      {"five-digit year",
       "01/03/20024;Setoran;1.000\n2024-03-01;Setoran;1.000\n",
       {{"2024-03-01", "Setoran", 1000}},
       1},
      {"dotted date", "05.03.2024;Setoran;1.000\n", {}, 1},
      {"date with time", "05/03/2024 10:15;Setoran;1.000\n", {}, 1},
      // Amounts in Indonesian writing.
      {"grouped with decimals", "01/03/2024;Setoran;1.234.567,89\n", {{"2024-03-01", "Setoran", 1234567.89}}, 0},
      {"bracketed negative", "01/03/2024;Koreksi;(1.000)\n", {{"2024-03-01", "Koreksi", -1000}}, 0},
      {"dot always groups", "01/03/2024;Setoran;12.5\n", {{"2024-03-01", "Setoran", 125}}, 0},
      {"comma always decimal", "01/03/2024;Setoran;1.234,5\n", {{"2024-03-01", "Setoran", 1234.5}}, 0},
      // The comma is the decimal point here too: 1.23456 has fractions of a sen, which no bank moves.
      {"fractions of a sen", "01/03/2024;Setoran;1,234.56\n", {}, 1},
      {"currency prefix", "01/03/2024;Setoran;Rp 10.000\n", {}, 1},
      {"spaces inside amount", "01/03/2024;Setoran;1 500 000\n", {{"2024-03-01", "Setoran", 1500000}}, 0},
      {"not a number", "01/03/2024;Setoran;inf\n01/03/2024;Setoran;0x10\n", {}, 2},
      // Headers, blank lines and line endings.
      {"header and blank lines",
       "Tanggal;Keterangan;Debet;Kredit\n\n   \n01/03/2024;Setoran;0;500.000\n\n",
       {{"2024-03-01", "Setoran", 500000}},
       0},
      {"only a header", "Tanggal;Keterangan;Jumlah\n", {}, 0},
      {"preamble is the header",
       "Mutasi rekening 1234567890\nTanggal;Keterangan;Jumlah\n01/03/2024;Setoran;500\n",
       {{"2024-03-01", "Setoran", 500}},
       1},
      {"CRLF",
       "Tanggal;Keterangan;Jumlah\r\n01/03/2024;Setoran;500.000\r\n02/03/2024;Tarik;-100.000\r\n",
       {{"2024-03-01", "Setoran", 500000}, {"2024-03-02", "Tarik", -100000}},
       0},
      {"no final line feed", "01/03/2024;Setoran;500", {{"2024-03-01", "Setoran", 500}}, 0},
      {"BOM before header",
       "\xEF\xBB\xBFTanggal;Keterangan;Debet;Kredit\n01/03/2024;Setoran;0;500.000\n",
       {{"2024-03-01", "Setoran", 500000}},
       0},
      {"BOM before first line",
       "\xEF\xBB\xBF"
       "01/03/2024;Setoran;0;500.000\n",
       {{"2024-03-01", "Setoran", 500000}},
       0},
      // "Update data" contains "date", but the line is a real statement line.
      {"header look-alike first",
       "01/03/2024;Update data;0;10.000\n02/03/2024;Setoran;0;5.000\n",
       {{"2024-03-01", "Update data", 10000}, {"2024-03-02", "Setoran", 5000}},
       0},
      {"header look-alike second",
       "Tanggal;Keterangan;Debet;Kredit\n01/03/2024;Update data;0;10.000\n",
       {{"2024-03-01", "Update data", 10000}},
       0},
      // Quoted fields.
      {"quoted semicolon fields",
       "\"01/03/2024\";\"Setoran\";\"0\";\"500.000\"\n",
       {{"2024-03-01", "Setoran", 500000}},
       0},
      {"quoted comma inside fields",
       "Tanggal,Keterangan,Jumlah\n01/03/2024,\"Transfer, gaji\",\"1.500.000,00\"\n",
       {{"2024-03-01", "Transfer, gaji", 1500000}},
       0},
      {"doubled quote inside quotes",
       "01/03/2024;\"Toko \"\"Maju\"\"\";500\n",
       {{"2024-03-01", "Toko \"Maju", 500}},
       0},
      {"unclosed quote", "01/03/2024;\"Setoran;0;500\n", {{"2024-03-01", "Setoran", 500}}, 0},
      // A line that is not UTF-8 text is left out and counted.
      {"undecodable line", "01/03/2024;Caf\xE9;0;500\n02/03/2024;Setoran;0;700\n", {{"2024-03-02", "Setoran", 700}}, 1},
  };
  for (const ImportCase& c : cases) {
    // The table is long and its checks are shared, so the case name is what tells a failure apart.
    SCOPED_TRACE(c.name);
    json result = import(c.content);
    EXPECT_EQ(result["imported_count"], c.imported.size());
    EXPECT_EQ(result["skipped_count"], c.skipped);
    // Must stop the test on a mismatch: the loop below indexes the reply by the expected count and
    // would read past its end.
    ASSERT_EQ(result["transactions"].size(), c.imported.size());
    for (size_t i = 0; i < c.imported.size(); ++i) {
      const json& t = result["transactions"][i];
      EXPECT_EQ(t["date"], c.imported[i].date);
      EXPECT_EQ(t["description"], c.imported[i].description);
      // Amounts such as 1234567.89 have no exact binary form, so they are compared within a few
      // units in the last place.
      EXPECT_DOUBLE_EQ(t["amount"].get<double>(), c.imported[i].amount);
      // What was returned is what was stored.
      auto st = sql().query("SELECT date, description, amount, bank_account_id FROM bank_transactions WHERE id = ?1",
                            t["id"].get<std::string>());
      // Without a row the column reads below would have nothing to read, so the test ends here if
      // the returned id was not stored.
      ASSERT_TRUE(st.step());
      EXPECT_EQ(st.text(0), c.imported[i].date);
      EXPECT_EQ(st.text(1), c.imported[i].description);
      EXPECT_DOUBLE_EQ(st.real(2), c.imported[i].amount);
      EXPECT_EQ(st.text(3), bank_);
    }
  }
}

TEST_F(BankTest, FilesThatCannotBeReadImportNothing) {
  std::string missing = (dir_.path() / "tidak-ada.csv").string();
  std::string error = err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", missing}});
  // rfind with position 0 tests for a prefix. The text is checked in two pieces, the opening words
  // and the reason, so whatever stands between them is left open.
  EXPECT_EQ(error.rfind("Gagal membuka file: ", 0), 0u) << error;
  EXPECT_NE(error.find("file atau folder tidak ditemukan"), std::string::npos) << error;

  // A directory exists but cannot be read as a statement, and is refused with the same opening
  // words.
  error = err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", dir_.path().string()}});
  EXPECT_EQ(error.rfind("Gagal membuka file: ", 0), 0u) << error;

  // A file with no bytes and one whose lines are all undecodable get the same answer. The second
  // does not report zero imported and two skipped, because no text remains to look at.
  EXPECT_EQ(err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", write_file("")}}), "File kosong");
  EXPECT_EQ(err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", write_file("\xFF\xFE\n\xC3")}}),
            "File kosong");
  EXPECT_EQ(count("bank_transactions"), 0);

  // The bridge refuses a missing path before any file is touched.
  EXPECT_NE(err("import_bank_statement", {{"bankAccountId", bank_}}).find("filePath"), std::string::npos);
}

// Whatever the path names, only a regular file within the cap is read; the
// refusal comes at once (a FIFO with no writer does not block), writes
// nothing and leaves the handle usable for the next import.
TEST_F(BankTest, OnlyARegularFileWithinTheCapIsImported) {
  const std::string fifo = (dir_.path() / "pipa").string();
  // Must succeed, or the case below would be testing a missing file instead of a FIFO.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero_link = (dir_.path() / "nol.csv").string();
  // The link has an ordinary .csv name, so the refusal has to come from what it points at and not
  // from the path.
  std::filesystem::create_symlink("/dev/zero", zero_link);
  const std::string too_big = (dir_.path() / "besar.csv").string();
  {
    // The file opens with a good statement line, so its size is the one reason to refuse it. The
    // stream closes at the end of this statement, before the file is resized.
    std::ofstream(too_big, std::ios::binary) << "01/03/2024;Setoran;0;500.000\n";
    // One byte over the cap, the smallest size that must be refused. resize_file extends the file
    // with zero bytes.
    std::filesystem::resize_file(too_big, commands::bank::kMaxStatementBytes + 1);
  }
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/zero", "Gagal membuka file: bukan file biasa"},
      {zero_link, "Gagal membuka file: bukan file biasa"},
      {fifo, "Gagal membuka file: bukan file biasa"},
      {too_big, "Gagal membuka file: file terlalu besar (lebih dari 16 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", c.path}}), c.error);
  }
  EXPECT_EQ(count("bank_transactions"), 0);
  // A normal import straight after four refusals shows that none of them left the bridge or the
  // database stuck.
  EXPECT_EQ(import("01/03/2024;Setoran;0;500.000\n")["imported_count"], 1);

  // The file commands follow the same rule with their own wording.
  for (const std::string& path : {std::string("/dev/zero"), zero_link, fifo}) {
    EXPECT_EQ(err("read_file_bytes", {{"path", path}}), "Gagal baca file: bukan file biasa") << path;
    EXPECT_EQ(err("read_file_text", {{"path", path}}), "Gagal baca file: bukan file biasa") << path;
  }
  // The file commands have a larger cap, so the same file is grown from just over 16 MiB to one
  // byte over 64 MiB.
  std::filesystem::resize_file(too_big, commands::files::kMaxFileBytes + 1);
  EXPECT_EQ(err("read_file_bytes", {{"path", too_big}}), "Gagal baca file: file terlalu besar (lebih dari 64 MiB)");
}

TEST_F(BankTest, AFailedImportInsertsNothingAndARetryDoesNotDouble) {
  const std::string content = "01/03/2024;Setoran;0;500.000\n02/03/2024;Gagal;0;100\n03/03/2024;Tarik;50.000;0\n";
  // The trigger rejects the second of three lines, when the first has already been inserted. An
  // empty table afterwards therefore proves that the first insert was rolled back. The trigger's
  // own text comes back as the error.
  sql().exec(
      "CREATE TRIGGER refuse_line BEFORE INSERT ON bank_transactions WHEN NEW.description = 'Gagal' "
      "BEGIN SELECT RAISE(ABORT, 'baris ditolak'); END;");
  EXPECT_EQ(err("import_bank_statement", {{"bankAccountId", bank_}, {"filePath", write_file(content)}}),
            "baris ditolak");
  EXPECT_EQ(count("bank_transactions"), 0);

  sql().exec("DROP TRIGGER refuse_line");
  // The total in the table is checked as well as the reply: a row left by the failed attempt would
  // make it four.
  EXPECT_EQ(import(content)["imported_count"], 3);
  EXPECT_EQ(count("bank_transactions"), 3);

  // An unknown bank account fails on its first line and writes nothing; a
  // file with nothing to insert never reaches the database.
  EXPECT_EQ(err("import_bank_statement", {{"bankAccountId", "tidak-ada"}, {"filePath", write_file(content)}}),
            "Rekening bank tidak ditemukan");
  EXPECT_EQ(count("bank_transactions"), 3);
  // The data line has two fields and is skipped, so there is nothing to insert and the unknown
  // bank account goes unnoticed.
  json nothing = import("Tanggal;Keterangan\n01/03/2024;Setoran\n", "tidak-ada");
  EXPECT_EQ(nothing["imported_count"], 0);
  EXPECT_EQ(nothing["skipped_count"], 1);

  // Importing the same file twice doubles its lines under two batches.
  import(content);
  EXPECT_EQ(count("bank_transactions"), 6);
  // Identical lines are not merged; the batch id is what separates the two imports of the same
  // file.
  EXPECT_EQ(*sql().query_integer("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 2);
}

TEST_F(BankTest, TransactionPagesNewestFirst) {
  // 25 lines on 25 different days, written oldest first.
  std::string content;
  // Days are written without a leading zero, as in 5/01/2024, and the number in the description
  // lets the tests below name the line they expect.
  for (int day = 1; day <= 25; ++day)
    content += std::to_string(day) + "/01/2024;Hari " + std::to_string(day) + ";1.000\n";
  import(content);

  auto days = [](const json& list) {
    std::vector<std::string> out;
    for (const json& t : list) out.push_back(t["description"]);
    return out;
  };
  // With no paging arguments the reply is page 1 of 20 lines: days 25 down to 6. The remaining
  // five are on page 2.
  json first = ok("list_bank_transactions", {{"bankAccountId", bank_}});
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first[0]["description"], "Hari 25");
  EXPECT_EQ(first[19]["description"], "Hari 6");
  json second = ok("list_bank_transactions", {{"bankAccountId", bank_}, {"page", 2}, {"pageSize", 20}});
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[4]["description"], "Hari 1");
  // Page 2 of size 5 passes over days 25 to 21 and returns 20 to 16.
  EXPECT_EQ(days(ok("list_bank_transactions", {{"bankAccountId", bank_}, {"page", 2}, {"pageSize", 5}})),
            (std::vector<std::string>{"Hari 20", "Hari 19", "Hari 18", "Hari 17", "Hari 16"}));
  // Page 0 is treated as the first page, while a page size of 0 gives an empty list and not the
  // default size.
  EXPECT_EQ(ok("list_bank_transactions", {{"bankAccountId", bank_}, {"page", 0}}), first);
  EXPECT_EQ(ok("list_bank_transactions", {{"bankAccountId", bank_}, {"pageSize", 0}}), json::array());
  // Multiplying these two for an offset would overflow 64 bits. The reply must be an empty page,
  // not an error or lines from a wrapped offset.
  const int64_t huge = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(ok("list_bank_transactions", {{"bankAccountId", bank_}, {"page", huge}, {"pageSize", huge}}),
            json::array());
  EXPECT_EQ(ok("list_bank_transactions", {{"bankAccountId", "tidak-ada"}}), json::array());

  // Of two lines with the same date, the one imported later comes first.
  import("25/01/2024;Impor kedua;2.000\n");
  // Day 25 of the first import has the same date, so the date alone cannot decide between them.
  EXPECT_EQ(ok("list_bank_transactions", {{"bankAccountId", bank_}})[0]["description"], "Impor kedua");

  // A page must be a JSON integer: a fraction, a numeric string and a boolean are each refused,
  // with the argument named in the error.
  for (const json& bad : {json(1.5), json("2"), json(true)})
    EXPECT_NE(err("list_bank_transactions", {{"bankAccountId", bank_}, {"page", bad}}).find("page"), std::string::npos);
}

}  // namespace
}  // namespace brivel
