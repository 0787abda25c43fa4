// The cash flow reads a period's day rows (each date's cash lines classified
// and summed per section and description), recounted from the lines with the
// day sums. They are derived data: after any write the cash flow must be, to
// the byte, what the classification of the period's lines gives. Each case
// below writes the books one way (through the commands, a sync apply or a
// plain statement) and compares, over several periods, the reply with the
// reply read from the lines (the day sums' list of stale dates hidden, so
// that they cannot be brought up to date), and the movements of both
// organizations of the file with those classified from the lines.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/ledger/report_sql.hpp"
#include "report_books.hpp"

namespace brivel::testing {
namespace {

constexpr double M = 1'000'000;

struct RawLine {
  std::string account_id;
  double debit;
  double credit;
};

class CashFlowDays : public ReportBooks {
 protected:
  CashFlowDays() {
    add_account("2-3000", "Utang Pajak", "liability");
    other_ = ok("create_organization", {{"input", {{"name", "Toko Tetangga"}, {"business_type", "retail"}}}})["id"];
    // Every section on one date, the financing descriptions in number order.
    capital_ = post("2025-01-03", "Setoran awal", {{"1-1000", 500 * M, 0}, {"3-1000", 0, 500 * M}});
    post("2025-01-03", "Pinjaman bank", {{"1-1000", 200 * M, 0}, {"2-2000", 0, 200 * M}});
    post("2025-01-03", "Beli mesin", {{"1-7000", 120 * M, 0}, {"1-1000", 0, 120 * M}});
    // A move between two cash accounts, Kas to Bank: no flow.
    deposit_ = post("2025-01-03", "Setor ke bank", {{"1-2000", 50 * M, 0}, {"1-1000", 0, 50 * M}});
    post("2025-01-03", "Penjualan tunai", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
    // Two counterparts moving alike: the lower code wins.
    post("2025-01-04", "Sewa dan utang", {{"5-1001", 3 * M, 0}, {"2-1000", 3 * M, 0}, {"1-1000", 0, 6 * M}});
    // Two cash lines in one entry, one in and one out: their net, by the
    // line off cash that moves most the other way.
    post("2025-01-04", "Tukar",
         {{"1-1000", 2 * M, 0}, {"4-1000", 0, 2 * M}, {"5-1000", 1 * M, 0}, {"1-1000", 0, 1 * M}});
    // A refund to a customer (no rule for it: the entry's own description)
    // and one from a supplier.
    refund_ = post("2025-02-10", "Retur penjualan", {{"4-1000", 1.5 * M, 0}, {"1-1000", 0, 1.5 * M}});
    post("2025-02-10", "Pengembalian pemasok", {{"1-1000", 0.75 * M, 0}, {"5-2000", 0, 0.75 * M}});
    post("2025-03-15", "Bayar pajak", {{"2-3000", 0.4 * M, 0}, {"1-1000", 0, 0.4 * M}});
    post("2025-03-15", "Cicilan", {{"2-2000", 10 * M, 0}, {"1-1000", 0, 10 * M}});
    post("2025-03-16", "Prive", {{"3-1000", 5 * M, 0}, {"1-1000", 0, 5 * M}});
    post("2025-03-16", "Jual kecil", {{"1-1000", 0.1, 0}, {"4-1000", 0, 0.1}});
    post("2025-03-16", "Jual kecil", {{"1-1000", 0.2, 0}, {"4-1000", 0, 0.2}});
    rent_ = post("2025-04-01", "Sewa April", {{"5-1001", 2 * M, 0}, {"1-1000", 0, 2 * M}});
    draft_ = post("2025-04-03", "Draf", {{"1-1000", 9 * M, 0}, {"4-1000", 0, 9 * M}});
    sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", draft_);
    post("2025-12-31", "Tutup buku", {{"1-1000", 1 * M, 0}, {"3-2000", 0, 1 * M}}, "closing");
    // A line on the other organization's account, and one on no account at
    // all (no counterpart), as copies of the books from elsewhere may hold.
    raw_entry("raw-foreign", org_, 9001, "2025-05-05", "Titipan",
              {{account("1-1000"), 0, 4 * M}, {account_of(other_, "5-1003"), 4 * M, 0}});
    sql().exec("PRAGMA foreign_keys = OFF");
    raw_entry("raw-orphan", org_, 9002, "2025-05-06", "Tanpa akun",
              {{account("1-1000"), 0, 3 * M}, {"no-such-account", 3 * M, 0}});
    sql().exec("PRAGMA foreign_keys = ON");
    // The other organization's own books.
    const std::string own = org_;
    org_ = other_;
    post("2025-01-03", "Modal tetangga", {{"1-1000", 80 * M, 0}, {"3-1000", 0, 80 * M}});
    post("2025-05-05", "Belanja tetangga", {{"5-2000", 6 * M, 0}, {"1-1000", 0, 6 * M}});
    org_ = own;
  }

  std::string account_of(const std::string& org, const std::string& code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org, code);
  }
  void raw_entry(const std::string& id, const std::string& org, int number, const std::string& date,
                 const std::string& description, const std::vector<RawLine>& lines) {
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, is_posted, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'manual', 1, 'x', 'x')",
        id, org, number, date, description);
    int n = 0;
    for (const RawLine& l : lines)
      sql().execute(
          "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          id + "-" + std::to_string(++n), id, l.account_id, l.debit, l.credit);
  }

  json period(const std::string& org, const std::string& from, const std::string& to) {
    return {{"organizationId", org}, {"startDate", from}, {"endDate", to}};
  }
  // The reply read from the lines: without its list of stale dates the
  // query layer cannot bring the day sums up to date.
  json from_lines(const json& args) {
    sql().exec("ALTER TABLE ledger_days_stale RENAME TO ledger_days_stale_hidden");
    json reply = ok("generate_cash_flow", args);
    sql().exec("ALTER TABLE ledger_days_stale_hidden RENAME TO ledger_days_stale");
    return reply;
  }
  static std::vector<std::string> shown(const std::vector<commands::report_sql::CashMovement>& movements) {
    std::vector<std::string> out;
    for (const auto& m : movements)
      out.push_back(std::to_string(static_cast<int>(m.section)) + "|" + m.description + "|" + std::to_string(m.sen));
    return out;
  }

  void expect_day_rows_match_lines(const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<std::pair<std::string, std::string>> periods = {{"2025-01-01", "2025-12-31"},
                                                                      {"2025-01-03", "2025-01-03"},
                                                                      {"2025-01-04", "2025-03-31"},
                                                                      {"2025-05-01", "2025-05-31"},
                                                                      {"2000-01-01", "2099-12-31"}};
    for (const std::string& org : {org_, other_}) {
      for (const auto& [from, to] : periods) {
        const json args = period(org, from, to);
        EXPECT_EQ(ok("generate_cash_flow", args), from_lines(args)) << org << " " << from << " .. " << to;
      }
      EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + org + "'"), 0);
      auto conn = db_->lock();
      EXPECT_EQ(shown(commands::report_sql::cash_movements(*conn, org, "2000-01-01", "2099-12-31")),
                shown(commands::report_sql::cash_movements_from_lines(*conn, org, "2000-01-01", "2099-12-31")));
    }
    // The stored path was read: the organization's cash lines have day rows.
    if (count("accounts WHERE (code LIKE '1-1%' OR code LIKE '1-2%') AND organization_id = '" + org_ + "'") > 0)
      EXPECT_GT(count("ledger_day_cash_flow WHERE organization_id = '" + org_ + "'"), 0);
    else EXPECT_EQ(count("ledger_day_cash_flow WHERE organization_id = '" + org_ + "'"), 0);
  }

  std::string other_, capital_, deposit_, refund_, rent_, draft_;
};

TEST_F(CashFlowDays, EveryWayOfWritingTheBooksIsReadBackAsTheLinesClassifyIt) {
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const std::vector<Case> cases = {
      {"the books as posted", [] {}},
      {"a cash entry posted on a date already read",
       [&] {
         post("2025-01-03", "Setor ke bank", {{"1-2000", 1 * M, 0}, {"1-1000", 0, 1 * M}});
       }},
      {"an entry voided through the journal",
       [&] {
         ok("delete_journal_entry", {{"journalEntryId", rent_}});
       }},
      {"an unposted entry posted",
       [&] { sql().execute("UPDATE journal_entries SET is_posted = 1 WHERE id = ?1", draft_); }},
      {"the description a cash line falls back on changed",
       [&] { sql().execute("UPDATE journal_entries SET description = 'Retur tunai' WHERE id = ?1", refund_); }},
      {"an entry renumbered after the others of its date",
       [&] { sql().execute("UPDATE journal_entries SET entry_number = 5000 WHERE id = ?1", capital_); }},
      {"a counterpart's code changed",
       [&] { sql().execute("UPDATE accounts SET code = '1-7100' WHERE id = ?1", account("5-1001")); }},
      {"another organization's account under a line changed its code",
       [&] { sql().execute("UPDATE accounts SET code = '2-2900' WHERE id = ?1", account_of(other_, "5-1003")); }},
      {"an account made for the line that named none",
       [&] {
         sql().execute(
             "INSERT INTO accounts (id, organization_id, code, name, account_type, is_active, created_at, updated_at) "
             "VALUES ('no-such-account', ?1, '3-1500', 'Modal Tambahan', 'equity', 1, 'x', 'x')",
             org_);
       }},
      {"an account replaced by a record from another device with another code",
       [&] {
         const json applied =
             ok("apply_remote_changes", {{"input",
                                          {{"entities", json::array({{{"entity_type", "account"},
                                                                      {"entity_id", account("4-1000")},
                                                                      {"action", "update"},
                                                                      {"timestamp", "2026-03-01T00:00:00+00:00"},
                                                                      {"data",
                                                                       {{"id", account("4-1000")},
                                                                        {"organization_id", org_},
                                                                        {"code", "2-2500"},
                                                                        {"name", "Pinjaman Pemilik"},
                                                                        {"account_type", "liability"},
                                                                        {"is_active", 1},
                                                                        {"created_at", "x"},
                                                                        {"updated_at", "y"}}}}})}}}});
         EXPECT_EQ(applied["errors"], json::array());
       }},
      {"an entry moved to another date by a record from another device",
       [&] {
         json moved = ok("get_journal_sync_payload", {{"journalEntryId", deposit_}});
         moved["data"]["date"] = "2025-02-10";
         const json applied = ok("apply_remote_changes", {{"input", {{"entities", json::array({moved})}}}});
         EXPECT_EQ(applied["errors"], json::array());
       }},
      {"the cash account's code given to the bank",
       [&] {
         sql().execute("UPDATE accounts SET code = '1-1900' WHERE id = ?1", account("1-1000"));
         sql().execute("UPDATE accounts SET code = '1-1000' WHERE id = ?1", account("1-2000"));
       }},
      {"an account deleted under its lines",
       [&] {
         sql().exec("PRAGMA foreign_keys = OFF");
         sql().execute("DELETE FROM accounts WHERE id = ?1", account("3-1000"));
         sql().exec("PRAGMA foreign_keys = ON");
       }},
      {"a cash account of the user's own beside Kas and Bank",
       [&] { sql().execute("UPDATE accounts SET code = '1-1100' WHERE id = ?1", account("1-1000")); }},
      {"the organization without a cash account",
       [&] {
         sql().execute(
             "UPDATE accounts SET code = '1-9' || substr(code, 4) WHERE organization_id = ?1 "
             "AND (code LIKE '1-1%' OR code LIKE '1-2%')",
             org_);
       }},
  };
  for (const Case& c : cases) {
    c.write();
    expect_day_rows_match_lines(c.what);
  }
}

// The day rows keep the order in which the descriptions first appear, and
// their sums, whatever the number of entries behind them: the year's
// operating lines, as the books above give them.
TEST_F(CashFlowDays, DayRowsGiveTheDescriptionsInTheOrderTheyFirstAppear) {
  const json cf = ok("generate_cash_flow", period(org_, "2025-01-01", "2025-12-31"));
  EXPECT_GT(count("ledger_day_cash_flow WHERE organization_id = '" + org_ + "'"), 0);
  std::vector<std::string> operating;
  for (const json& l : cf["operating_lines"]) operating.push_back(l["description"]);
  // The move to the bank is no flow; the two-line exchange counts its net
  // receipt against the revenue.
  EXPECT_EQ(operating, (std::vector<std::string>{"Penerimaan dari pelanggan", "Pembayaran kepada pemasok",
                                                 "Retur penjualan", "Penerimaan operasional lain", "Pembayaran pajak",
                                                 "Pembayaran beban operasional", "Tanpa akun"}));
  EXPECT_EQ(cf["operating_lines"][0]["amount"], (700000000 + 100000000 + 10 + 20) / 100.0);
  EXPECT_EQ(cf["total_financing"], (500 + 200 - 10 - 5 + 1) * M);
  EXPECT_EQ(cf["total_investing"], -120 * M);
}

// When the day rows cannot be brought up to date (the file is read-only to
// this connection) the cash flow classifies the lines itself, and gives what
// the day rows give once they can be.
TEST_F(CashFlowDays, ReadOnlyBooksClassifyTheLines) {
  ok("generate_cash_flow", period(org_, "2025-01-01", "2025-12-31"));
  const std::string added = post("2025-06-01", "Modal tambahan", {{"1-1000", 25 * M, 0}, {"3-1000", 0, 25 * M}});
  // Renamed by a plain statement: its date waits for a recount.
  sql().execute("UPDATE journal_entries SET description = 'Modal tambahan (ubah)' WHERE id = ?1", added);
  {
    auto conn = db_->lock();
    conn->exec("PRAGMA query_only = 1");
  }
  const json read_only = ok("generate_cash_flow", period(org_, "2025-01-01", "2025-12-31"));
  EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + org_ + "'"), 1);
  EXPECT_EQ(read_only["total_financing"], (500 + 200 - 10 - 5 + 1 + 25) * M);
  {
    auto conn = db_->lock();
    conn->exec("PRAGMA query_only = 0");
  }
  EXPECT_EQ(ok("generate_cash_flow", period(org_, "2025-01-01", "2025-12-31")), read_only);
  expect_day_rows_match_lines("writable again");
}

// A file from before the cash flow's day rows, its day sums up to date:
// opening it lists every date again, once, and the first report reads the
// day rows in.
TEST_F(CashFlowDays, BooksFromBeforeTheDayRowsAreReadInOnOpening) {
  ok("generate_trial_balance", period(org_, "2000-01-01", "2099-12-31"));
  ok("generate_trial_balance", period(other_, "2000-01-01", "2099-12-31"));
  ASSERT_EQ(count("ledger_days_stale"), 0);
  db_.reset();
  sql().exec(
      "DROP TABLE ledger_day_cash_flow; DROP TRIGGER ledger_days_entry_described;"
      "DROP TRIGGER ledger_days_account_inserted; DROP TRIGGER ledger_days_account_updated;"
      "DROP TRIGGER ledger_days_account_deleted;");
  reopen();
  EXPECT_EQ(count("ledger_days_stale"),
            *sql().query_integer("SELECT COUNT(*) FROM (SELECT DISTINCT organization_id, date FROM journal_entries)"));
  expect_day_rows_match_lines("after the upgrade");
  reopen();
  EXPECT_EQ(count("ledger_days_stale"), 0);
}

TEST_F(CashFlowDays, ADeletedOrganizationLeavesNoDayRows) {
  expect_day_rows_match_lines("before");
  ASSERT_GT(count("ledger_day_cash_flow WHERE organization_id = '" + other_ + "'"), 0);
  ok("delete_organization", {{"organizationId", org_}});
  EXPECT_EQ(count("ledger_day_cash_flow WHERE organization_id = '" + org_ + "'"), 0);
  EXPECT_GT(count("ledger_day_cash_flow WHERE organization_id = '" + other_ + "'"), 0);
}

}  // namespace
}  // namespace brivel::testing
