// Recurring transactions: creation checks, the next-date rule, and runs that
// catch up, stop at the cap and post everything or nothing.
#include <gtest/gtest.h>

#include "commands/ledger/scheduled.hpp"
#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

// Shared helpers for the recurring tests. The fixture's clock stands at 2025-03-20 until a test
// calls set_now(), and the number of occurrences due in each test follows from that date.
class Scheduled : public LedgerTest {
 protected:
  json create(const std::string& code, double amount, const std::string& frequency, int day, const std::string& start,
              const std::string& description = "Listrik") {
    return ok("create_scheduled_transaction", {{"input", input(code, amount, frequency, day, start, description)}});
  }
  // Builds the request without sending it, so a test can expect a refusal or damage a field first.
  // create() sends the same object and expects success.
  json input(const std::string& code, double amount, const std::string& frequency, int day, const std::string& start,
             const std::string& description = "Listrik") {
    return {{"organization_id", org_}, {"description", description}, {"account_code", code}, {"amount", amount},
            {"frequency", frequency},  {"day_of_month", day},        {"start_date", start}};
  }
  // Returns the reply text, whose leading number counts the entries posted, not the schedules: one
  // schedule three months behind counts as 3.
  std::string run() { return ok("run_scheduled_transactions", {{"organizationId", org_}}); }
  // Sorted by entry number, so the result shows the order in which the run posted, not merely
  // which dates it covered.
  std::vector<std::string> posted_dates() {
    std::vector<std::string> out;
    auto st = sql().query(
        "SELECT date FROM journal_entries WHERE organization_id = ?1 AND source_type = 'scheduled' "
        "ORDER BY entry_number",
        org_);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }
  // Reads the column directly, which also works for a schedule the list command leaves out. It
  // gives an empty string when the query yields no text.
  std::string next_due(const std::string& id) {
    return sql().query_text("SELECT next_due_date FROM scheduled_transactions WHERE id = ?1", id).value_or("");
  }
};

TEST(NextDueDate, FrequenciesAndDayClamping) {
  struct Case {
    const char* from;
    const char* frequency;
    int day;
    const char* next;
  };
  // The month moves on even when the wanted day is still ahead: 1 January with day 15 gives 15
  // February. Days above 28 become 28 in long months too, so 28 February with day 31 gives 28
  // March. Days below 1 become 1. Weekly and daily ignore the day and add 7 or 1. A frequency that
  // is not recognised, including "Monthly" with a capital letter, is treated as monthly.
  const Case cases[] = {
      {"2025-01-05", "monthly", 5, "2025-02-05"},  {"2025-12-05", "monthly", 5, "2026-01-05"},
      {"2025-01-31", "monthly", 31, "2025-02-28"}, {"2025-02-28", "monthly", 31, "2025-03-28"},
      {"2025-01-01", "monthly", 15, "2025-02-15"}, {"2025-01-10", "monthly", 0, "2025-02-01"},
      {"2025-01-10", "monthly", -3, "2025-02-01"}, {"2024-02-29", "yearly", 29, "2025-02-28"},
      {"2025-03-28", "weekly", 31, "2025-04-04"},  {"2025-12-31", "daily", 9, "2026-01-01"},
      {"2025-01-05", "Monthly", 5, "2025-02-05"},  {"2025-01-05", "quarterly", 5, "2025-02-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.frequency);
    EXPECT_EQ(dates::format(commands::scheduled::next_due(*dates::parse(c.from), c.frequency, c.day)), c.next);
  }
}

TEST_F(Scheduled, CreateChecksItsInputAndListsWithTheAccountName) {
  json s = create("5-1002", 750000, "monthly", 5, "2025-04-05");
  EXPECT_EQ(s["account_name"], "Beban Listrik");
  // The start date is itself the first due date. The next-date rule applies only after an
  // occurrence has been posted.
  EXPECT_EQ(s["next_due_date"], "2025-04-05");
  EXPECT_EQ(s["is_active"], true);
  EXPECT_EQ(s["day_of_month"], 5);
  json list = ok("list_scheduled_transactions", {{"organizationId", org_}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], s);

  struct Case {
    const char* name;
    json input;
    std::string error;
  };
  // Zero and negative amounts share one message. An empty start date leaves a gap after the colon
  // in its message. 2025 is not a leap year, so 29 February is refused instead of being moved to a
  // neighbouring day.
  const std::vector<Case> refused = {
      {"zero amount", input("5-1002", 0, "monthly", 5, "2025-04-05"), "Jumlah transaksi berulang harus lebih dari 0"},
      {"negative amount", input("5-1002", -1, "monthly", 5, "2025-04-05"),
       "Jumlah transaksi berulang harus lebih dari 0"},
      {"empty start", input("5-1002", 1, "monthly", 5, ""), "Tanggal mulai tidak valid: . Gunakan format YYYY-MM-DD."},
      {"no such day", input("5-1002", 1, "monthly", 5, "2025-02-29"),
       "Tanggal mulai tidak valid: 2025-02-29. Gunakan format YYYY-MM-DD."},
      {"unknown account", input("9-9999", 1, "monthly", 5, "2025-04-05"), "Akun 9-9999 tidak ditemukan"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err("create_scheduled_transaction", {{"input", c.input}}), c.error);
  }
  // input() takes the day as an int, so the fraction has to be put into the JSON afterwards. It
  // must be refused, not cut down to 15.
  json bad_day = input("5-1002", 1, "monthly", 5, "2025-04-05");
  bad_day["day_of_month"] = 15.5;
  EXPECT_FALSE(call("create_scheduled_transaction", {{"input", bad_day}}).ok);
  // One row is left from the create call at the top, so none of the refused requests stored
  // anything.
  EXPECT_EQ(count("scheduled_transactions"), 1);

  // Deleting deactivates; an unknown id is no error.
  EXPECT_TRUE(ok("delete_scheduled_transaction", {{"scheduledId", "no-such-schedule"}}).is_null());
  ok("delete_scheduled_transaction", {{"scheduledId", s["id"]}});
  EXPECT_TRUE(ok("list_scheduled_transactions", {{"organizationId", org_}}).empty());
  // The row stays in the table with is_active = 0 and is merely hidden from the list. The argument
  // of count() is placed after the table name position, so it can carry a condition.
  EXPECT_EQ(count("scheduled_transactions WHERE is_active = 0"), 1);
}

TEST_F(Scheduled, RunCatchesUpMonthByMonth) {
  EXPECT_EQ(run(), "0 transaksi berulang berhasil diproses.");
  EXPECT_EQ(entries(), 0);

  // Due on 5 January, 5 February and 5 March by the fixture's date of 20 March, which makes three
  // postings and leaves 5 April as the next date.
  json s = create("5-1002", 750000, "monthly", 5, "2025-01-05");
  json later = create("5-1001", 2000000, "monthly", 21, "2025-03-21", "Sewa");  // due tomorrow
  EXPECT_EQ(run(), "3 transaksi berulang berhasil diproses.");
  EXPECT_EQ(posted_dates(), (std::vector<std::string>{"2025-01-05", "2025-02-05", "2025-03-05"}));
  EXPECT_EQ(next_due(s["id"]), "2025-04-05");
  EXPECT_EQ(next_due(later["id"]), "2025-03-21");
  EXPECT_EQ(balance("5-1002"), 3 * 750000.0);
  EXPECT_EQ(balance("1-1000"), -3 * 750000.0);
  {
    // Ordering by rowid gives the lines in the order they were written: the expense line with the
    // plain description, then the cash line with "Kas keluar: " in front.
    auto st = sql().query(
        "SELECT je.source_id, je.description, jl.description FROM journal_entries je JOIN journal_lines jl "
        "ON jl.journal_entry_id = je.id WHERE je.entry_number = 1 AND je.organization_id = ?1 ORDER BY jl.rowid",
        org_);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), s["id"]);
    EXPECT_EQ(st.text(1), "Listrik");
    EXPECT_EQ(st.text(2), "Listrik");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(2), "Kas keluar: Listrik");
  }
  // A second run the same day has nothing to do; the next day brings the other one.
  EXPECT_EQ(run(), "0 transaksi berulang berhasil diproses.");
  // An occurrence is due on its own date, not the day after. The electricity schedule waits for 5
  // April, so this run posts one entry.
  set_now("2025-03-21T00:00:00Z");
  EXPECT_EQ(run(), "1 transaksi berulang berhasil diproses.");
  EXPECT_EQ(count("audit_log"), 0);  // recurring postings write no audit row
}

TEST_F(Scheduled, DayClampingAcrossShortMonths) {
  json s = create("5-1000", 100, "monthly", 31, "2025-01-31");
  set_now("2025-05-01T00:00:00Z");
  EXPECT_EQ(run(), "4 transaksi berulang berhasil diproses.");
  // After February the day stays at 28 and does not return to 31, although March has 31 days. The
  // fourth posting is on 28 April, and 28 May is still ahead on 1 May.
  EXPECT_EQ(posted_dates(), (std::vector<std::string>{"2025-01-31", "2025-02-28", "2025-03-28", "2025-04-28"}));
  EXPECT_EQ(next_due(s["id"]), "2025-05-28");
}

TEST_F(Scheduled, CapStopsNewPassesAtOneHundred) {
  // 150 daily occurrences due, the last of them today (2025-03-20).
  const std::string start = dates::format(dates::from_days(dates::to_days(*dates::parse("2025-03-20")) - (150 - 1)));
  create("5-1004", 10000, "daily", 1, start);
  // One daily schedule posts one entry per pass, so the cap is reached after 100 passes. The
  // second run continues from the saved next date and posts the remaining 50.
  EXPECT_EQ(run(), "100 transaksi berulang berhasil diproses.");
  EXPECT_EQ(run(), std::to_string(150 - 100) + " transaksi berulang berhasil diproses.");
  EXPECT_EQ(entries(), 150);
  EXPECT_EQ(posted_dates().front(), start);
  EXPECT_EQ(posted_dates().back(), "2025-03-20");
}

TEST_F(Scheduled, OnePassPostsAllItsRowsEvenBeyondTheCap) {
  // Each of the 150 schedules is due once, on 1 March, with its next date in April. They form a
  // single pass, and since the cap is tested between passes, all of them are posted.
  for (int i = 0; i < 150; ++i) create("5-1004", 1000 + i, "monthly", 1, "2025-03-01", "Ongkos " + std::to_string(i));
  EXPECT_EQ(run(), "150 transaksi berulang berhasil diproses.");
  EXPECT_EQ(entries(), 150);
}

TEST_F(Scheduled, AFailingScheduleUndoesTheWholeRun) {
  create("5-1002", 750000, "monthly", 5, "2025-01-05");
  json gone = create("5-1003", 1000, "monthly", 1, "2025-02-01", "ATK");
  // A schedule stores the account's code, not its id, so changing the code leaves it pointing at
  // no account.
  sql().execute("UPDATE accounts SET code = '5-1093' WHERE organization_id = ?1 AND code = '5-1003'", org_);
  std::string before = snapshot();
  EXPECT_EQ(err("run_scheduled_transactions", {{"organizationId", org_}}), "Akun 5-1003 tidak ditemukan");
  // The first schedule has three occurrences due, and none of them may remain when the other
  // schedule fails.
  EXPECT_EQ(snapshot(), before);
  // The list does not show a schedule whose account is gone.
  EXPECT_EQ(ok("list_scheduled_transactions", {{"organizationId", org_}}).size(), 1u);
  // This schedule has to go before the next step, otherwise its missing account could fail the run
  // instead of the missing cash account.
  ok("delete_scheduled_transaction", {{"scheduledId", gone["id"]}});

  sql().execute("UPDATE accounts SET code = '1-1999' WHERE organization_id = ?1 AND code = '1-1000'", org_);
  before = snapshot();
  EXPECT_EQ(err("run_scheduled_transactions", {{"organizationId", org_}}), "Akun Kas tidak ditemukan");
  EXPECT_EQ(snapshot(), before);
  // Cash gets its code back, because the remaining runs need it to post at all.
  sql().execute("UPDATE accounts SET code = '1-1000' WHERE organization_id = ?1 AND code = '1-1999'", org_);

  // A negative amount stored before amounts were checked fails the run as a whole.
  sql().execute(
      "INSERT INTO scheduled_transactions (id, organization_id, description, account_code, amount, frequency, "
      "day_of_month, next_due_date, is_active, created_at, updated_at) "
      "VALUES ('old-negative', ?1, 'Lama', '5-1000', -5, 'monthly', 1, '2025-03-01', 1, 'x', 'x')",
      org_);
  before = snapshot();
  EXPECT_EQ(err("run_scheduled_transactions", {{"organizationId", org_}}), "Nilai baris jurnal tidak boleh negatif");
  EXPECT_EQ(snapshot(), before);
  ok("delete_scheduled_transaction", {{"scheduledId", "old-negative"}});
  // The three occurrences of the first schedule are still due, which shows that the failed runs
  // did not move its next date forward.
  EXPECT_EQ(run(), "3 transaksi berulang berhasil diproses.");
}

TEST_F(Scheduled, ABadNextDateIsNeverPostedOverAndOver) {
  create("5-1002", 500, "monthly", 5, "2025-03-05");
  // An empty string sorts before today's date as text and would look overdue in every run if it
  // were not parsed. The other two sort after today: one has a month 13, the other is a word.
  for (const char* bad : {"", "2025-13-01", "kemarin"}) {
    sql().execute(
        "INSERT INTO scheduled_transactions (id, organization_id, description, account_code, amount, frequency, "
        "day_of_month, next_due_date, is_active, created_at, updated_at) "
        "VALUES (?1, ?2, 'Rusak', '5-1000', 100, 'monthly', 1, ?1, 1, 'x', 'x')",
        std::string("bad-") + bad, org_);
    // The insert used the id as the due date as well, so the value under test is written here.
    sql().execute("UPDATE scheduled_transactions SET next_due_date = ?1 WHERE id = ?2", std::string(bad),
                  std::string("bad-") + bad);
  }
  // The valid schedule posts its 5 March occurrence. Unlike a missing account, an unreadable date
  // does not fail the run; that row is passed over.
  EXPECT_EQ(run(), "1 transaksi berulang berhasil diproses.");
  EXPECT_EQ(run(), "0 transaksi berulang berhasil diproses.");
  EXPECT_EQ(entries(), 1);
}

}  // namespace
}  // namespace brivel::testing
