// The day sums the reports read are derived from the lines: after any write
// of an entry or a line, by any statement on any connection, the next report
// must read exactly what the lines say. Each case below writes the books one
// way, then asks the trial balance and the income statement through the
// bridge and compares them, and the whole day-sums table, with sums taken
// straight from the lines.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "commands/ledger/report_sql.hpp"
#include "report_books.hpp"

namespace brivel::testing {
namespace {

constexpr double M = 1'000'000;

class DaySums : public ReportBooks {
 protected:
  DaySums() {
    capital_ = post("2025-01-05", "Setoran modal", {{"1-1000", 100 * M, 0}, {"3-1000", 0, 100 * M}});
    sale_ = post("2025-01-05", "Penjualan tunai", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
    rent_ = post("2025-02-10", "Sewa toko", {{"5-1001", 3 * M, 0}, {"1-1000", 0, 3 * M}});
    post("2025-03-01", "Penjualan Maret", {{"1-1000", 0.1, 0}, {"4-1000", 0, 0.1}});
    // The first report reads every date in.
    trial_balance();
    EXPECT_EQ(count("ledger_days_stale"), 0);
  }

  json trial_balance() {
    return ok("generate_trial_balance",
              {{"organizationId", org_}, {"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}});
  }

  // Every (date, closing, account) sum of the posted lines, as the table must hold it.
  std::vector<std::string> sums_from_lines() {
    return rows(
        "SELECT je.organization_id || '|' || je.date || '|' || (COALESCE(je.source_type, '') = 'closing') || '|' || "
        "jl.account_id || '|' || printf('%d|%d', SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER)), "
        "SUM(CAST(ROUND(jl.credit_amount * 100) AS INTEGER))) "
        "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE je.is_posted = 1 "
        "GROUP BY je.organization_id, je.date, (COALESCE(je.source_type, '') = 'closing'), jl.account_id "
        "ORDER BY 1");
  }
  std::vector<std::string> sums_in_table() {
    return rows(
        "SELECT organization_id || '|' || date || '|' || closing || '|' || account_id || '|' || "
        "printf('%d|%d', debit_sen, credit_sen) FROM ledger_day_sums ORDER BY 1");
  }
  std::vector<std::string> rows(const std::string& query) {
    std::vector<std::string> out;
    db::Statement st = sql().query(query);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }

  // The debit column of the trial balance, and the year's revenue, from the lines.
  double debit_total_from_lines() {
    return sql()
        .query_real(
            "SELECT COALESCE(SUM(CASE WHEN n > 0 THEN n ELSE 0 END), 0) FROM (SELECT SUM(jl.debit_amount - "
            "jl.credit_amount) AS n FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id "
            "WHERE je.organization_id = ?1 AND je.is_posted = 1 GROUP BY jl.account_id)",
            org_)
        .value_or(0);
  }
  double revenue_from_lines() {
    return sql()
        .query_real(
            "SELECT COALESCE(SUM(jl.credit_amount - jl.debit_amount), 0) FROM journal_entries je "
            "JOIN journal_lines jl ON jl.journal_entry_id = je.id JOIN accounts a ON a.id = jl.account_id "
            "WHERE je.organization_id = ?1 AND je.is_posted = 1 AND a.account_type = 'revenue' "
            "AND COALESCE(je.source_type, '') != 'closing' AND je.date >= '2025-01-01' AND je.date <= '2025-12-31'",
            org_)
        .value_or(0);
  }

  void expect_reports_match_lines(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(trial_balance()["total_debit"].get<double>(), debit_total_from_lines(), 1e-6);
    json is = ok("generate_income_statement",
                 {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}});
    EXPECT_NEAR(is["total_revenue"].get<double>(), revenue_from_lines(), 1e-6);
    EXPECT_EQ(sums_in_table(), sums_from_lines());
    EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + org_ + "'"), 0);
    expect_rollups_match_lines();
  }

  // The rolled-up rows of the organization, once its stale dates are counted in, as the lines
  // give them: each year's sums per account, and the books' debits with those of entries that
  // may still be voided.
  void expect_rollups_match_lines() {
    const std::string own = "je.organization_id = '" + org_ + "' AND je.is_posted = 1";
    EXPECT_EQ(rows("SELECT year || '|' || closing || '|' || account_id || printf('|%d|%d', debit_sen, credit_sen) "
                   "FROM ledger_year_sums WHERE organization_id = '" +
                   org_ + "' ORDER BY 1"),
              rows("SELECT substr(je.date, 1, 4) || '|' || (COALESCE(je.source_type, '') = 'closing') || '|' || "
                   "jl.account_id || printf('|%d|%d', SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER)), "
                   "SUM(CAST(ROUND(jl.credit_amount * 100) AS INTEGER))) FROM journal_entries je JOIN journal_lines jl "
                   "ON jl.journal_entry_id = je.id WHERE " +
                   own +
                   " GROUP BY substr(je.date, 1, 4), COALESCE(je.source_type, '') = 'closing', jl.account_id "
                   "ORDER BY 1"));
    EXPECT_EQ(
        rows("SELECT printf('%d|%d', debit_sen, voidable_sen) FROM ledger_books_totals WHERE organization_id = '" +
             org_ + "'"),
        rows("SELECT printf('%d|%d', SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER)), SUM(CASE WHEN "
             "COALESCE(je.source_type, '') NOT IN ('voided', 'reversal') THEN CAST(ROUND(jl.debit_amount * 100) "
             "AS INTEGER) ELSE 0 END)) FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = "
             "je.id WHERE " +
             own + " HAVING COUNT(*) > 0"));
  }

  std::string capital_, sale_, rent_;
};

TEST_F(DaySums, EveryWayOfWritingTheBooksIsReadBackFromTheLines) {
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const std::vector<Case> cases = {
      {"a new entry on a date already read",
       [&] {
         post("2025-01-05", "Jual", {{"1-1000", 5, 0}, {"4-1000", 0, 5}});
       }},
      {"an entry voided with its reversal", [&] { void_entry(rent_, "2025-02-11"); }},
      {"an entry moved to another date",
       [&] { sql().execute("UPDATE journal_entries SET date = '2025-04-01' WHERE id = ?1", sale_); }},
      {"an entry unposted", [&] { sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", capital_); }},
      {"the same entry posted again",
       [&] { sql().execute("UPDATE journal_entries SET is_posted = 1 WHERE id = ?1", capital_); }},
      {"an entry marked as the annual closing",
       [&] { sql().execute("UPDATE journal_entries SET source_type = 'closing' WHERE id = ?1", sale_); }},
      {"a line's amount and account changed",
       [&] {
         sql().execute(
             "UPDATE journal_lines SET debit_amount = debit_amount * 2, account_id = ?2 "
             "WHERE journal_entry_id = ?1 AND debit_amount > 0",
             rent_, account("5-1000"));
         sql().execute(
             "UPDATE journal_lines SET credit_amount = credit_amount * 2 WHERE journal_entry_id = ?1 "
             "AND credit_amount > 0",
             rent_);
       }},
      {"an entry replaced by one of another date, as a sync pull writes it",
       [&] {
         sql().execute(
             "INSERT OR REPLACE INTO journal_entries (id, organization_id, entry_number, date, description, "
             "is_posted, created_at, updated_at) VALUES (?1, ?2, 900, '2025-05-05', 'Dari awan', 1, 'x', 'x')",
             capital_, org_);
       }},
      {"a line replaced under another entry",
       [&] {
         const std::string line =
             *sql().query_text("SELECT id FROM journal_lines WHERE journal_entry_id = ?1 LIMIT 1", rent_);
         sql().execute(
             "INSERT OR REPLACE INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
             "SELECT id, ?2, account_id, debit_amount, credit_amount FROM journal_lines WHERE id = ?1",
             line, sale_);
       }},
      {"an entry deleted with its lines",
       [&] {
         sql().execute("DELETE FROM journal_lines WHERE journal_entry_id = ?1", rent_);
         sql().execute("DELETE FROM journal_entries WHERE id = ?1", rent_);
       }},
      {"entries on a hundred dates at once, summed again in one pass",
       [&] {
         sql().exec("BEGIN");
         sql().execute(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
             "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, "
             "is_posted, created_at, updated_at) SELECT 'bulk-' || i, ?1, 1000 + i, date('2024-01-01', '+' || i || "
             "' days'), 'Impor', CASE WHEN i = 51 THEN 'closing' END, i % 10 != 0, 'x', 'x' FROM n",
             org_);
         for (const auto& [suffix, code, debit] :
              std::vector<std::tuple<std::string, std::string, bool>>{{"a", "1-1000", true}, {"b", "4-1000", false}})
           sql().execute(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
               "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
               "SELECT 'bulk-' || i || ?3, 'bulk-' || i, ?1, CASE WHEN ?2 THEN i * 1.5 ELSE 0 END, "
               "CASE WHEN ?2 THEN 0 ELSE i * 1.5 END FROM n",
               account(code), debit, suffix);
         sql().exec("COMMIT");
       }},
      // Records from another device are written with the apply's own
      // statements, which mark the dates themselves.
      {"records that move an entry to another date, give it new lines and void another",
       [&] {
         // An older device's deletion of an entry is its void: the entry stays and its
         // reversal is posted, dated today.
         const std::string voided = post("2025-06-06", "Salah catat", {{"5-1001", 3 * M, 0}, {"1-1000", 0, 3 * M}});
         json moved = ok("get_journal_sync_payload", {{"journalEntryId", capital_}});
         moved["data"]["date"] = "2025-07-07";
         moved["data"]["lines"][0]["id"] = "line-moved-debit";
         moved["data"]["lines"][0]["debit_amount"] = 60 * M;
         moved["data"]["lines"][1]["credit_amount"] = 60 * M;
         json removed = ok("get_journal_sync_payload", {{"journalEntryId", voided}});
         removed["action"] = "delete";
         json fresh = moved;
         fresh["entity_id"] = fresh["data"]["id"] = "from-the-cloud";
         fresh["data"]["date"] = "2025-08-08";
         fresh["data"]["lines"][0]["id"] = "line-cloud-debit";
         fresh["data"]["lines"][1]["id"] = "line-cloud-credit";
         const json applied =
             ok("apply_remote_changes", {{"input", {{"entities", json::array({moved, removed, fresh})}}}});
         EXPECT_EQ(applied["errors"], json::array());
       }},
      {"records applied one by one after a refusal",
       [&] {
         json moved = ok("get_journal_sync_payload", {{"journalEntryId", capital_}});
         moved["data"]["date"] = "2025-09-09";
         json refused = moved;
         refused["entity_id"] = refused["data"]["id"] = "refused";
         refused["data"]["date"] = "2025-10-10";
         refused["data"]["lines"][0]["account_id"] = "no-such-account";
         refused["data"]["lines"][0].erase("account_code");
         const json applied = ok("apply_remote_changes", {{"input", {{"entities", json::array({refused, moved})}}}});
         EXPECT_EQ(applied["errors"].size(), 1);
         EXPECT_EQ(applied["applied"], 1);
       }},
      {"a write rolled back",
       [&] {
         sql().exec("BEGIN");
         post("2025-06-01", "Batal", {{"1-1000", 9, 0}, {"4-1000", 0, 9}});
         sql().exec("ROLLBACK");
       }},
  };
  for (const Case& c : cases) {
    c.write();
    expect_reports_match_lines(c.what);
  }
}

TEST_F(DaySums, ADeletedOrganizationLeavesNoSums) {
  ok("delete_organization", {{"organizationId", org_}});
  EXPECT_EQ(count("ledger_day_sums"), 0);
  EXPECT_EQ(count("ledger_year_sums"), 0);
  EXPECT_EQ(count("ledger_day_totals"), 0);
  EXPECT_EQ(count("ledger_books_totals"), 0);
  EXPECT_EQ(count("ledger_days_stale"), 0);
}

// A report read inside a write that is then undone: the sums it read in go
// with the write, and the next report still matches the lines.
TEST_F(DaySums, ReadInsideAnUndoneWriteLeavesNothingBehind) {
  {
    auto conn = db_->lock();
    db::Transaction tx(*conn);
    conn->execute("UPDATE journal_lines SET debit_amount = 1 WHERE journal_entry_id = ?1 AND debit_amount > 0", rent_);
    conn->execute("UPDATE journal_lines SET credit_amount = 1 WHERE journal_entry_id = ?1 AND credit_amount > 0",
                  rent_);
    EXPECT_TRUE(commands::report_sql::refresh_day_sums(*conn, org_));
    EXPECT_EQ(conn->query_integer("SELECT debit_sen FROM ledger_day_sums WHERE date = '2025-02-10' AND account_id = ?1",
                                  account("5-1001")),
              100);
  }  // not committed: rolled back
  expect_reports_match_lines("after the rollback");
}

// When the day sums cannot be written (the file is read-only to this
// connection) the reports sum the lines themselves.
TEST_F(DaySums, ReportsReadTheLinesWhenTheSumsCannotBeBroughtUpToDate) {
  const std::string july = post("2025-07-01", "Penjualan Juli", {{"1-1000", 4 * M, 0}, {"4-1000", 0, 4 * M}});
  // Renamed by a plain statement: its date waits for a recount.
  sql().execute("UPDATE journal_entries SET description = 'Penjualan Juli (ubah)' WHERE id = ?1", july);
  {
    auto conn = db_->lock();
    conn->exec("PRAGMA query_only = 1");
  }
  json is = ok("generate_income_statement",
               {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}});
  EXPECT_NEAR(is["total_revenue"].get<double>(), 7 * M + 0.1 + 4 * M, 1e-6);
  json ledger = ok("generate_general_ledger", {{"organizationId", org_},
                                               {"accountId", account("1-1000")},
                                               {"startDate", "2025-07-01"},
                                               {"endDate", "2025-12-31"}});
  EXPECT_NEAR(ledger["opening_balance"].get<double>(), 100 * M + 7 * M - 3 * M + 0.1, 1e-6);
  EXPECT_EQ(count("ledger_days_stale"), 1);
  {
    auto conn = db_->lock();
    conn->exec("PRAGMA query_only = 0");
  }
  expect_reports_match_lines("writable again");
}

// Files from before the day sums, and from when they were real numbers whose
// last digit hung on the order the lines were added in: opening them lists
// every date again, once, and the first report reads them in.
TEST_F(DaySums, BooksFromBeforeTheDaySumsOrWithRealDaySumsAreReadInOnOpening) {
  const std::string drop_triggers =
      "DROP TRIGGER IF EXISTS ledger_days_entry_replaced;"
      "DROP TRIGGER IF EXISTS ledger_days_entry_inserted; DROP TRIGGER IF EXISTS ledger_days_entry_updated;"
      "DROP TRIGGER IF EXISTS ledger_days_entry_deleted; DROP TRIGGER IF EXISTS ledger_days_line_replaced;"
      "DROP TRIGGER IF EXISTS ledger_days_line_inserted; DROP TRIGGER IF EXISTS ledger_days_line_updated;"
      "DROP TRIGGER IF EXISTS ledger_days_line_deleted;";
  struct Case {
    const char* what;
    std::string old_form;
  };
  const std::vector<Case> cases = {
      {"no day sums", drop_triggers + "DROP TABLE ledger_day_sums; DROP TABLE ledger_days_stale;"},
      {"day sums in real numbers, one of them off",
       "DROP TABLE ledger_day_sums; CREATE TABLE ledger_day_sums (organization_id TEXT NOT NULL, date TEXT NOT NULL, "
       "closing INTEGER NOT NULL, account_id TEXT NOT NULL, debit REAL NOT NULL, credit REAL NOT NULL, net REAL NOT "
       "NULL, PRIMARY KEY (organization_id, date, closing, account_id)) WITHOUT ROWID;"
       "CREATE INDEX idx_ledger_day_sums_account ON ledger_day_sums(account_id, date, net);"
       "INSERT INTO ledger_day_sums SELECT organization_id, '2025-01-05', 0, id, 0.30000000000000004, 0, "
       "0.30000000000000004 FROM accounts WHERE code = '1-1000';"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.reset();
    sql().exec(c.old_form);
    reopen();
    EXPECT_EQ(count("ledger_days_stale"), 3);  // 2025-01-05, 2025-02-10, 2025-03-01
    expect_reports_match_lines("after the upgrade");
    // The upgrade runs once: opening again lists nothing.
    reopen();
    EXPECT_EQ(count("ledger_days_stale"), 0);
  }
}

// Amounts whose sum as real numbers depends on the order they are added in
// (0.1 + 0.2 + 0.3 is not 0.3 + 0.2 + 0.1): the same books give the same
// figures whichever entry comes first, every sum the day sums give equals
// the plain statement over the lines, and the figures are whole sen.
TEST_F(DaySums, FiguresAreWholeSenWhateverTheOrderOfTheLines) {
  const std::vector<double> amounts = {0.1, 0.2, 0.3, 1.1, 2.2, 3.3};
  auto reports = [&] {
    const json period = {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}};
    const json after = {{"organizationId", org_}, {"startDate", "2025-04-01"}, {"endDate", "2025-12-31"}};
    json ledger = period, ledger_after = after;
    ledger["accountId"] = ledger_after["accountId"] = account("1-1000");
    return json{{"trial balance", trial_balance()},
                {"income statement", ok("generate_income_statement", period)},
                {"balance sheet", ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-12-31"}})},
                {"ledger", ok("generate_general_ledger", ledger)["closing_balance"]},
                {"ledger after", ok("generate_general_ledger", ledger_after)["opening_balance"]},
                {"cash flow", ok("generate_cash_flow", period)},
                {"cash flow after", ok("generate_cash_flow", after)["opening_cash"]}};
  };
  using commands::report_sql::Read;
  using commands::report_sql::WindowedRead;
  const std::vector<WindowedRead> parts = {{Read::balance, {}},
                                           {Read::performance, {"2025-01-01", "2025-12-31", {}}},
                                           {Read::balance, {{}, {}, "2025-03-03"}},
                                           {Read::balance, {"2025-03-03", "2025-03-03", {}}}};
  auto flat = [](const std::vector<std::vector<commands::report_sql::AccountSum>>& sums) {
    std::vector<std::tuple<size_t, std::string, double, double, double>> out;
    for (size_t k = 0; k < sums.size(); ++k)
      for (const auto& a : sums[k]) out.emplace_back(k, a.code, a.debit, a.credit, a.net);
    return out;
  };
  std::vector<json> seen;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "largest first" : "smallest first");
    sql().exec(
        "DELETE FROM journal_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries WHERE date = "
        "'2025-03-03'); DELETE FROM journal_entries WHERE date = '2025-03-03';");
    for (size_t i = 0; i < amounts.size(); ++i) {
      const double a = amounts[reversed ? amounts.size() - 1 - i : i];
      post("2025-03-03", "Jual", {{"1-1000", a, 0}, {"4-1000", 0, a}});
      post("2025-03-03", "Beli", {{"5-1001", a, 0}, {"1-1000", 0, a}});
    }
    seen.push_back(reports());
    auto conn = db_->lock();
    EXPECT_EQ(flat(commands::report_sql::account_sums(*conn, org_, parts)),
              flat(commands::report_sql::account_sums_from_lines(*conn, org_, parts)));
  }
  EXPECT_EQ(seen[0], seen[1]);
  // The year's sales in sen, added as whole numbers.
  EXPECT_EQ(seen[0]["income statement"]["total_revenue"], (700000000 + 10 + 10 + 20 + 30 + 110 + 220 + 330) / 100.0);
  EXPECT_EQ(seen[0]["cash flow after"], (10000000000 + 700000000 - 300000000 + 10) / 100.0);
}

// Books over 27 years written every way a device writes them (postings,
// voids, an entry deleted as an older device's sync deletes it, an entry
// moved to another date, a rollback) with the rolled-up rows dropped once as
// older files lack them: after each step the balance sheet at any date, an
// account's balance and the posting limit's totals read what the lines say.
TEST_F(DaySums, RolledUpYearsAndTotalsFollowTheLinesOverDecades) {
  std::mt19937 random(20261215);
  const char* const codes[] = {"1-1000", "1-2000", "3-1000", "4-1000", "5-1001"};
  std::uniform_int_distribution<int> pick(0, 4), year(2000, 2026), month(1, 12), day(1, 28), cents(1, 500000000),
      step(0, 9);
  auto date = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year(random), month(random), day(random));
    return std::string(text);
  };
  auto any_entry = [&](const std::string& condition) {
    return sql().query_text(
        "SELECT id FROM journal_entries WHERE organization_id = ?1 AND " + condition + " ORDER BY random() LIMIT 1",
        org_);
  };
  using commands::report_sql::Read;
  for (int i = 0; i < 160; ++i) {
    const int kind = step(random);
    if (kind <= 4) {
      const double amount = cents(random) / 100.0;
      const char* debit = codes[pick(random)];
      const char* credit = codes[pick(random)];
      post(date(), "Acak", {{debit, amount, 0}, {credit, 0, amount}});
    } else if (kind == 5) {
      if (auto id = any_entry("COALESCE(source_type, '') NOT IN ('voided', 'reversal')")) void_entry(*id, date());
    } else if (kind == 6) {
      if (auto id = any_entry("1")) {
        sql().execute("DELETE FROM journal_lines WHERE journal_entry_id = ?1", *id);
        sql().execute("DELETE FROM journal_entries WHERE id = ?1", *id);
      }
    } else if (kind == 7) {
      if (auto id = any_entry("1")) sql().execute("UPDATE journal_entries SET date = ?1 WHERE id = ?2", date(), *id);
    } else if (kind == 8) {
      sql().exec("BEGIN");
      post(date(), "Batal", {{"1-1000", 9, 0}, {"4-1000", 0, 9}});
      ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2026-12-31"}});
      sql().exec("ROLLBACK");
    } else if (i > 80) {
      // Older books: no rolled-up rows and no triggers to keep them.
      db_.reset();
      sql().exec(
          "DROP TRIGGER ledger_rollup_day_sum_added; DROP TRIGGER ledger_rollup_day_total_removed;"
          "DROP TABLE ledger_year_sums; DROP TABLE ledger_books_totals;");
      reopen();
    }
    if (i % 8 != 7) continue;
    SCOPED_TRACE("step " + std::to_string(i));
    const std::string as_of = date();
    {
      auto conn = db_->lock();
      for (const commands::report_sql::Window& w :
           {commands::report_sql::Window{{}, as_of, {}}, commands::report_sql::Window{{}, {}, as_of},
            commands::report_sql::Window{}}) {
        std::vector<std::tuple<std::string, double, double>> read, lines;
        for (const auto& a : commands::report_sql::account_sums(*conn, org_, Read::balance, w))
          read.emplace_back(a.code, a.debit, a.credit);
        const auto from_lines_parts = commands::report_sql::account_sums_from_lines(*conn, org_, {{Read::balance, w}});
        for (const auto& a : from_lines_parts.front()) lines.emplace_back(a.code, a.debit, a.credit);
        EXPECT_EQ(read, lines) << as_of;
      }
      const std::string cash = *conn->query_text(
          "SELECT id FROM accounts WHERE organization_id = ?1 AND code = "
          "'1-1000'",
          org_);
      const double from_lines =
          conn->query_real(
                  "SELECT COALESCE(SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER) - "
                  "CAST(ROUND(jl.credit_amount * 100) AS INTEGER)), 0) / 100.0 FROM journal_entries je "
                  "JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE je.is_posted = 1 "
                  "AND jl.account_id = ?1 AND je.date < ?2",
                  cash, as_of)
              .value_or(0);
      EXPECT_EQ(commands::report_sql::account_balance_before(*conn, cash, as_of), from_lines);
    }
    expect_rollups_match_lines();
  }
  expect_reports_match_lines("after every step");
}

// A posting on a date whose rows are up to date counts itself into them and
// leaves the date current; the day rows, the cash flow's day rows and the
// rolled-up rows are then exactly what counting every date again gives,
// whatever shares the dates: several lines on one account, moves between two
// cash accounts, closing entries, voids and their reversals, lines of nothing.
TEST_F(DaySums, APostingCountsItselfIntoItsDateAsARecountWould) {
  std::mt19937 random(20261216);
  const char* const codes[] = {"1-1000", "1-2000", "1-7000", "2-2000", "3-1000", "4-1000", "5-1001", "5-2000"};
  std::uniform_int_distribution<int> pick(0, 7), day(1, 4), cents(0, 300000), step(0, 9), extra(0, 2);
  auto every_row = [&] {
    std::vector<std::string> out;
    for (const char* query :
         {"SELECT 'sum|' || date || '|' || closing || '|' || account_id || printf('|%d|%d', debit_sen, credit_sen) "
          "FROM ledger_day_sums WHERE organization_id = ?1",
          "SELECT 'flow|' || date || '|' || section || '|' || description || "
          "printf('|%d|%d|%d', first_number, first_rank, sen) FROM ledger_day_cash_flow WHERE organization_id = ?1",
          "SELECT 'day|' || date || printf('|%d|%d', debit_sen, voidable_sen) FROM ledger_day_totals "
          "WHERE organization_id = ?1",
          "SELECT 'year|' || year || '|' || closing || '|' || account_id || "
          "printf('|%d|%d|%d', debit_sen, credit_sen, days) FROM ledger_year_sums WHERE organization_id = ?1",
          "SELECT 'books' || printf('|%d|%d|%d', debit_sen, voidable_sen, days) FROM ledger_books_totals "
          "WHERE organization_id = ?1"}) {
      db::Statement st = sql().query(query, org_);
      while (st.step()) out.push_back(st.text(0));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto stale = [&](const std::string& date) {
    return count("ledger_days_stale WHERE organization_id = '" + org_ + "' AND date = '" + date + "'");
  };
  int counted_in = 0;
  for (int i = 0; i < 150; ++i) {
    const int kind = step(random);
    const std::string date = "2025-03-0" + std::to_string(day(random));
    if (kind <= 6) {
      // One to three debit lines (an amount may be nothing) against one credit line.
      posting::Entry e{org_, date, "Acak " + std::to_string(i), kind == 6 ? "closing" : "manual", std::nullopt, {}};
      int64_t total = 0;
      for (int n = 0; n <= extra(random); ++n) {
        const int64_t sen = cents(random) % 7 == 0 ? 0 : cents(random);
        e.lines.push_back({account(codes[pick(random)]), sen / 100.0, 0, std::nullopt});
        total += sen;
      }
      e.lines.push_back({account(codes[pick(random)]), 0, total / 100.0, std::nullopt});
      e.closed_period = posting::ClosedPeriod::own_rule;
      const bool current = stale(date) == 0;
      {
        auto c = db_->lock();
        posting::post(*c, e);
      }
      if (current) {
        EXPECT_EQ(stale(date), 0) << "step " << i;
        ++counted_in;
      }
    } else if (kind == 7) {
      if (auto id =
              sql().query_text("SELECT id FROM journal_entries WHERE organization_id = ?1 AND "
                               "COALESCE(source_type, '') NOT IN ('voided', 'reversal') ORDER BY random() LIMIT 1",
                               org_))
        void_entry(*id, date);
    } else if (kind == 8) {
      post(date, "Setor ke bank", {{"1-2000", 2.5, 0}, {"1-1000", 0, 2.5}});
    } else {
      trial_balance();
    }
    if (i % 5 != 4) continue;
    SCOPED_TRACE("step " + std::to_string(i));
    {
      auto c = db_->lock();
      ASSERT_TRUE(commands::report_sql::refresh_day_sums(*c, org_));
    }
    const std::vector<std::string> kept = every_row();
    sql().execute(
        "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries "
        "WHERE organization_id = ?1",
        org_);
    {
      auto c = db_->lock();
      ASSERT_TRUE(commands::report_sql::refresh_day_sums(*c, org_));
    }
    EXPECT_EQ(kept, every_row());
  }
  EXPECT_GT(counted_in, 50);
  expect_reports_match_lines("after every step");
}

// A report for one organization recounts its own stale dates only; the
// other's wait for its own reads.
TEST_F(DaySums, OnlyTheOrganizationAskedIsRecounted) {
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  const std::string own = org_;
  // The other's entry written by plain statements, as a sync pull writes it: its date waits
  // for a recount.
  org_ = other;
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, is_posted, created_at, "
      "updated_at) VALUES ('other-capital', ?1, 1, '2025-01-06', 'Modal', 1, 'x', 'x')",
      other);
  for (const auto& [id, code, debit, credit] : std::vector<std::tuple<std::string, std::string, double, double>>{
           {"other-cash", "1-1000", 5, 0}, {"other-equity", "3-1000", 0, 5}})
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES (?1, 'other-capital', ?2, ?3, ?4)",
        id, account(code), debit, credit);
  org_ = own;
  post("2025-01-07", "Jual", {{"1-1000", 5, 0}, {"4-1000", 0, 5}});
  trial_balance();
  EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + own + "'"), 0);
  EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + other + "'"), 1);
  EXPECT_EQ(count("ledger_day_sums WHERE organization_id = '" + other + "'"), 0);
  org_ = other;
  expect_reports_match_lines("the other organization read");
}

}  // namespace
}  // namespace brivel::testing
