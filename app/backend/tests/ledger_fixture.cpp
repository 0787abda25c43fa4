/*
 * Drives bookkeeping commands for tests and reads the results back with direct SQL. SetUp creates
 * the organization in org_, which the helpers use whenever their org argument is empty. Posting
 * goes through ok, so the invariant checks run after each command sent that way. The table list
 * read from the schema text feeds both the snapshots and the fault triggers, and fail_each_write
 * combines the two to show that a failed command changed nothing.
 */
#include "ledger_fixture.hpp"

#include <cmath>
#include <regex>
#include <sstream>

#include "db/schema.hpp"
#include "util/clock.hpp"

namespace brivel::testing {

const std::vector<std::string>& LedgerTest::all_tables() {
  // The tables every file of the books has had from the start, as the schema makes them.
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> out;
    // Static because the regex iterator keeps a pointer to the expression, which must outlive the
    // loop. Tables a test creates itself are not in this text, so snapshots and faults pass them
    // over.
    static const std::regex kTable(R"(CREATE TABLE IF NOT EXISTS (\w+))");
    for (std::sregex_iterator it(db::schema::kTables.begin(), db::schema::kTables.end(), kTable), end; it != end; ++it)
      out.push_back((*it)[1].str());
    return out;
  }();
  return tables;
}

void LedgerTest::SetUp() {
  set_now("2025-03-20T10:00:00Z");
  org_ = make_org();
}

// Catches changes made by raw SQL or by calls that bypass ok. The clock is released last.
void LedgerTest::TearDown() {
  expect_invariants();
  clock::set_fixed(std::nullopt);
}

json LedgerTest::ok(const std::string& name, const json& args) {
  // The qualified name reaches the base version; a plain ok here would call itself without end.
  json result = BooksTest::ok(name, args);
  expect_invariants();
  return result;
}

void LedgerTest::set_now(const std::string& rfc3339) { clock::set_fixed(clock::parse_rfc3339(rfc3339)); }

std::string LedgerTest::make_org(const std::string& name) {
  return ok("create_organization", {{"input", {{"name", name}, {"business_type", "dagang"}}}})["id"];
}

// An unknown code records a test failure and yields an empty id, so the test runs on.
std::string LedgerTest::account_id(const std::string& code, const std::string& org) {
  auto id = sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2",
                             org.empty() ? org_ : org, code);
  EXPECT_TRUE(id.has_value()) << "no account " << code;
  return id.value_or("");
}

json LedgerTest::line(const std::string& code, double debit, double credit, const std::string& org) {
  return {{"account_id", account_id(code, org)}, {"debit_amount", debit}, {"credit_amount", credit}};
}

json LedgerTest::lines(const std::vector<L>& ls, const std::string& org) {
  json out = json::array();
  for (const L& l : ls) out.push_back(line(l.code, l.debit, l.credit, org));
  return out;
}

json LedgerTest::post(const std::string& date, const std::string& description, const std::vector<L>& ls,
                      const std::string& org) {
  // Resolved once, so the entry and the account ids of its lines belong to the same organization.
  const std::string o = org.empty() ? org_ : org;
  return ok(
      "create_journal_entry",
      {{"input", {{"organization_id", o}, {"date", date}, {"description", description}, {"lines", lines(ls, o)}}}});
}

// Credits count as negative: a sale of 900000 on 4-1000 gives -900000. An account without posted
// lines gives 0.
double LedgerTest::balance(const std::string& code, const std::string& org) {
  return sql()
      .query_real(
          "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl "
          "JOIN journal_entries je ON je.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id "
          "WHERE a.organization_id = ?1 AND a.code = ?2 AND je.is_posted = 1",
          org.empty() ? org_ : org, code)
      .value_or(0);
}

int64_t LedgerTest::entries(const std::string& org) {
  return sql()
      .query_integer("SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1", org.empty() ? org_ : org)
      .value_or(-1);
}

std::string LedgerTest::snapshot() {
  std::ostringstream out;
  for (const std::string& table : all_tables()) {
    std::string select;
    // quote() turns NULL into text, since one bare NULL would make the whole concatenated row
    // NULL. It also keeps NULL apart from an empty string.
    auto cols = sql().prepare("SELECT name FROM pragma_table_info('" + table + "')");
    while (cols.step()) select += (select.empty() ? "" : " || '|' || ") + std::string("quote(") + cols.text(0) + ")";
    out << "## " << table << "\n";
    auto st = sql().prepare("SELECT " + select + " FROM " + table + " ORDER BY rowid");
    while (st.step()) out << st.text(0) << "\n";
  }
  return out.str();
}

// Each line is rounded before summing, so binary fractions cannot upset the comparison: debits of
// 0.1 and 0.2 become 10 + 20, equal to a credit of 0.3. An entry without lines passes as 0 = 0.
void LedgerTest::expect_invariants() {
  // Entries balance exactly in whole sen, as the reports read them.
  auto st = sql().prepare(
      "SELECT je.organization_id, je.entry_number, COALESCE(SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER)), 0), "
      "COALESCE(SUM(CAST(ROUND(jl.credit_amount * 100) AS INTEGER)), 0) FROM journal_entries je "
      "LEFT JOIN journal_lines jl ON jl.journal_entry_id = je.id GROUP BY je.id");
  while (st.step()) EXPECT_EQ(st.integer(2), st.integer(3)) << "entry " << st.integer(1) << " does not balance";
  EXPECT_EQ(count("journal_lines WHERE debit_amount < 0 OR credit_amount < 0"), 0) << "negative line";
  EXPECT_EQ(count("journal_lines WHERE debit_amount > 0 AND credit_amount > 0"), 0) << "two-sided line";
  // The three checks work together: 1, 1, 3 fails as a duplicate, 0, 1, 3 by its start, and 1, 2,
  // 4 because the maximum 4 exceeds the count 3.
  auto numbers = sql().prepare(
      "SELECT organization_id, COUNT(*), COUNT(DISTINCT entry_number), MIN(entry_number), MAX(entry_number) "
      "FROM journal_entries GROUP BY organization_id");
  while (numbers.step()) {
    EXPECT_EQ(numbers.integer(1), numbers.integer(2)) << "duplicate entry numbers";
    EXPECT_EQ(numbers.integer(3), 1) << "numbering does not start at 1";
    EXPECT_EQ(numbers.integer(4), numbers.integer(1)) << "gap in entry numbers";
  }
}

void LedgerTest::install_fault(int k) {
  sql().exec("CREATE TABLE IF NOT EXISTS test_fault (n INTEGER NOT NULL, k INTEGER NOT NULL)");
  sql().exec("DELETE FROM test_fault");
  sql().execute("INSERT INTO test_fault (n, k) VALUES (0, ?1)", k);
  // Triggers from an earlier k are kept; resetting the row above is enough to move the fault.
  if (sql()
          .query_integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'test_fault_%'")
          .value_or(0) > 0)
    return;
  for (const std::string& table : all_tables()) {
    for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
      // Fires once per row, so with k = 3 a single statement inserting three rows fails on its
      // third.
      sql().exec("CREATE TRIGGER test_fault_" + table + "_" + op + " BEFORE " + op + " ON " + table +
                 " BEGIN UPDATE test_fault SET n = n + 1; "
                 "SELECT RAISE(ABORT, 'gangguan uji') WHERE (SELECT n = k FROM test_fault); END");
    }
  }
}

void LedgerTest::remove_fault() {
  // Triggers go before the table they update; one left behind would break later writes.
  for (const std::string& table : all_tables())
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
      sql().exec("DROP TRIGGER IF EXISTS test_fault_" + table + "_" + op);
  sql().exec("DROP TABLE IF EXISTS test_fault");
}

// Prepares only once, since each failed run must leave the starting state intact for the next. A
// command with four row writes that each report failure fails for k = 1 to 4, succeeds at 5 and
// returns 4.
int LedgerTest::fail_each_write(const std::function<void()>& prepare, const std::function<bridge::Reply()>& command) {
  prepare();
  const std::string before = snapshot();
  int failures = 0;
  for (int k = 1; k < 1000; ++k) {
    install_fault(k);
    bridge::Reply reply = command();
    if (reply.ok) {
      remove_fault();
      return failures;
    }
    ++failures;
    EXPECT_EQ(reply.error_text(), "gangguan uji") << "write " << k;
    EXPECT_EQ(snapshot(), before) << "books changed after write " << k << " failed";
    expect_invariants();
  }
  remove_fault();
  ADD_FAILURE() << "command never succeeded";
  return failures;
}

}  // namespace brivel::testing
