// Dashboard figures and notifications, with "today" pinned so that the rules
// are checked at their day boundaries.
#include <gtest/gtest.h>

#include "report_books.hpp"

namespace brivel::testing {
namespace {

// Builds small ledgers, documents and products, pins the date and compares the dashboard and the
// notifications with figures worked out by hand. A journal line is given as account code, debit
// and credit. The dashboard figures tested here come from journal entries alone, while the
// notifications also read invoices, bills, products, closing periods and tax records. The
// notification rules run together over the same books, so a test of one rule picks its dates or
// closes periods to keep the others silent. The date has to be pinned before the command is
// called, because the rules count from it.
constexpr double M = 1'000'000;

// Keeps the order of the reply, so comparing the result also checks the order in which
// notifications are returned.
std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> out;
  for (const json& n : list) out.push_back(n["id"]);
  return out;
}

// ---- dashboard -----------------------------------------------------------------------

TEST_F(ReportBooks, DashboardMetricsFromAllPostedLines) {
  today_is("2026-03-18");
  // The code is added for this test to show that cash takes in more than the main cash account.
  add_account("1-1100", "Kas Kecil", "asset");
  post("2026-01-05", "Modal", {{"1-1000", 50 * M, 0}, {"3-1000", 0, 50 * M}});
  // Moving money between two cash accounts must leave the cash position unchanged, as must the
  // transfer to petty cash after it.
  post("2026-01-06", "Ke bank", {{"1-2000", 20 * M, 0}, {"1-1000", 0, 20 * M}});
  post("2026-01-07", "Kas kecil", {{"1-1100", 1 * M, 0}, {"1-1000", 0, 1 * M}});
  post("2026-02-10", "Jual Feb", {{"1-3000", 9 * M, 0}, {"4-1000", 0, 9 * M}});
  post("2026-03-01", "Jual Mar", {{"1-3000", 6 * M, 0}, {"4-1000", 0, 6 * M}});
  post("2026-03-02", "Stok", {{"1-4000", 4 * M, 0}, {"2-1000", 0, 4 * M}});
  post("2026-03-03", "Listrik", {{"5-1002", 1.5 * M, 0}, {"1-1000", 0, 1.5 * M}});
  // Dated after the pinned day: it counts in the cash position and in the yearly result, but not
  // in the month or the quarter.
  post("2026-05-20", "Jual Mei", {{"1-1000", 2 * M, 0}, {"4-1000", 0, 2 * M}});
  // Set back to unposted below. If it still counted, it would add 99 million to both cash and
  // March revenue, so a miss cannot go unnoticed.
  const std::string unposted = post("2026-03-04", "x", {{"1-1000", 99 * M, 0}, {"4-1000", 0, 99 * M}});
  sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", unposted);

  json m = ok("get_dashboard_metrics", {{"organizationId", org_}});
  // The capital of 50, less 1.5 for electricity, plus 2 from May gives 50.5 million.
  EXPECT_EQ(m["cash_position"], 50 * M - 1.5 * M + 2 * M);  // bank and petty cash are cash too
  // March only, as the income statement of March reads it: May's sale is not this month's.
  EXPECT_EQ(m["monthly_profit"], 6 * M - 1.5 * M);
  json march = ok("generate_income_statement",
                  {{"organizationId", org_}, {"startDate", "2026-03-01"}, {"endDate", "2026-03-31"}});
  // The dashboard and the income statement are separate commands and must agree for the same
  // month.
  EXPECT_EQ(m["monthly_profit"], march["net_profit"]);
  // The three periods of the page's tabs: this month, the last three months, this year.
  EXPECT_EQ(m["period_results"], (json{{{"period", "month"},
                                        {"start_date", "2026-03-01"},
                                        {"end_date", "2026-03-31"},
                                        {"revenue", 6 * M},
                                        {"expense", 1.5 * M},
                                        {"net_profit", 6 * M - 1.5 * M}},
                                       {{"period", "quarter"},
                                        {"start_date", "2026-01-01"},
                                        {"end_date", "2026-03-31"},
                                        {"revenue", 9 * M + 6 * M},
                                        {"expense", 1.5 * M},
                                        {"net_profit", 9 * M + 6 * M - 1.5 * M}},
                                       {{"period", "year"},
                                        {"start_date", "2026-01-01"},
                                        {"end_date", "2026-12-31"},
                                        {"revenue", 9 * M + 6 * M + 2 * M},
                                        {"expense", 1.5 * M},
                                        {"net_profit", 9 * M + 6 * M + 2 * M - 1.5 * M}}}));
  // No invoice exists in this test, so the figure comes from the balance of the receivables
  // account: 9 million from February and 6 million from March.
  EXPECT_EQ(m["total_receivables"], 9 * M + 6 * M);
  // Read from the ledger too: the stock bought on credit on 2 March.
  EXPECT_EQ(m["total_payables"], 4 * M);
  EXPECT_EQ(m["recent_entries_count"], 9);  // unposted entries are counted
  expect_balanced("2026-12-31");
}

TEST_F(ReportBooks, DashboardTrendStepsThirtyDays) {
  // Posted on the last day of the month, which must still belong to March.
  post("2026-03-31", "Jual", {{"1-1000", 3 * M, 0}, {"4-1000", 0, 3 * M}});
  post("2026-03-05", "Sewa", {{"5-1001", 1 * M, 0}, {"1-1000", 0, 1 * M}});
  post("2025-12-01", "Jual Des", {{"1-1000", 5 * M, 0}, {"4-1000", 0, 5 * M}});
  post("2026-02-14", "Jual Feb", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
  struct Case {
    const char* today;
    std::vector<std::string> labels;
  } cases[] = {
      {"2026-03-31", {"Nov", "Des", "Des", "Jan", "Mar", "Mar"}},
      {"2026-07-15", {"Feb", "Mar", "Apr", "Mei", "Jun", "Jul"}},
  };
  for (const Case& c : cases) {
    today_is(c.today);
    json x = ok("get_dashboard_extra", {{"organizationId", org_}});
    // Stops the test on a wrong length, since the loop below indexes six points.
    ASSERT_EQ(x["monthly_trends"].size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(x["monthly_trends"][i]["month"], c.labels[i]) << c.today << " " << i;
  }
  today_is("2026-03-31");
  json x = ok("get_dashboard_extra", {{"organizationId", org_}});
  // Both December points carry the total of the whole month, not of the 30 days between two steps.
  EXPECT_EQ(x["monthly_trends"][1], x["monthly_trends"][2]);
  EXPECT_EQ(x["monthly_trends"][1]["revenue"], 5 * M);
  // The sale of the 31st and the rent of the 5th land in one point, again because a point stands
  // for its calendar month.
  EXPECT_EQ(x["monthly_trends"][5], (json{{"month", "Mar"}, {"revenue", 3 * M}, {"expense", 1 * M}}));
  // The previous month is taken from the calendar and not from the trend, so February is found
  // although no trend point falls in it.
  EXPECT_EQ(x["prev_month_revenue"], 7 * M);
  EXPECT_EQ(x["prev_month_expense"], 0);

  // January looks back to December of the year before.
  today_is("2026-01-10");
  x = ok("get_dashboard_extra", {{"organizationId", org_}});
  EXPECT_EQ(x["prev_month_revenue"], 5 * M);
  EXPECT_EQ(x["monthly_trends"][5]["month"], "Jan");
}

TEST_F(ReportBooks, DashboardRecentEntriesSkipVoidedOnesOnly) {
  today_is("2026-03-31");
  // Empty books give an empty list of entries, but the trend still has its points, with zero
  // revenue.
  json empty = ok("get_dashboard_extra", {{"organizationId", org_}});
  EXPECT_TRUE(empty["recent_transactions"].empty());
  for (const json& p : empty["monthly_trends"]) EXPECT_EQ(p["revenue"], 0);

  post("2026-03-01", "A", {{"1-1000", 1 * M, 0}, {"3-1000", 0, 1 * M}});
  post("2026-03-02", "B", {{"1-1000", 2 * M, 0}, {"4-1000", 0, 2 * M}});
  const std::string c = post("2026-03-03", "C", {{"5-1000", 3 * M, 0}, {"1-1000", 0, 3 * M}});
  // An entry with four lines, to show that the amount shown is the sum of its debits and not the
  // first line alone.
  post("2026-03-04", "D", {{"1-3000", 4 * M, 0}, {"4-1000", 0, 4 * M}, {"5-2000", 1 * M, 0}, {"1-4000", 0, 1 * M}});
  // Same date as D but posted later, so its higher entry number has to put it first.
  post("2026-03-04", "E", {{"1-2000", 5 * M, 0}, {"1-1000", 0, 5 * M}});
  const std::string sale = post("2026-03-05", "F", {{"1-1000", 6 * M, 0}, {"4-1000", 0, 6 * M}});
  void_entry(sale, "2026-03-06");
  // In SQL a comparison with NULL is neither true nor false, so a filter that merely excludes one
  // source type would drop this entry without notice.
  sql().execute("UPDATE journal_entries SET source_type = NULL WHERE id = ?1", c);

  json x = ok("get_dashboard_extra", {{"organizationId", org_}});
  // Six entries qualify once the voided sale is left out: the reversal, E, D, C, B and A. The list
  // stops at five, so A falls off the end.
  ASSERT_EQ(x["recent_transactions"].size(), 5u);
  // Newest first; same date by entry number descending; the voided sale is
  // gone but its reversal stays and counts as income; C (no source type) is
  // listed like any other entry.
  EXPECT_EQ(x["recent_transactions"][0]["description"], "Pembalikan");
  EXPECT_EQ(x["recent_transactions"][0]["is_income"], true);
  // The reversal carries the full amount of the sale it cancels.
  EXPECT_EQ(x["recent_transactions"][0]["amount"], 6 * M);
  EXPECT_EQ(x["recent_transactions"][1]["description"], "E");
  EXPECT_EQ(x["recent_transactions"][1]["is_income"], false);  // cash moved to the bank
  EXPECT_EQ(x["recent_transactions"][2]["description"], "D");
  // The debits are 4 million on receivables and 1 million on an expense account, 5 million
  // together.
  EXPECT_EQ(x["recent_transactions"][2]["amount"], 4 * M + 1 * M);
  EXPECT_EQ(x["recent_transactions"][3]["description"], "C");
  EXPECT_EQ(x["recent_transactions"][3]["is_income"], false);
  EXPECT_EQ(x["recent_transactions"][4]["description"], "B");

  // A customer paying an invoice brings money in; paying a supplier does not.
  post("2026-03-07", "Pelunasan faktur", {{"1-2000", 4 * M, 0}, {"1-3000", 0, 4 * M}});
  post("2026-03-08", "Bayar pemasok", {{"2-1000", 1 * M, 0}, {"1-1000", 0, 1 * M}});
  x = ok("get_dashboard_extra", {{"organizationId", org_}});
  EXPECT_EQ(x["recent_transactions"][0]["description"], "Bayar pemasok");
  // Paying a debt touches no expense account, but cash leaves, so it is not income.
  EXPECT_EQ(x["recent_transactions"][0]["is_income"], false);
  EXPECT_EQ(x["recent_transactions"][1]["description"], "Pelunasan faktur");
  // No revenue account is touched here: money arriving in the bank against a receivable is enough
  // to count as income.
  EXPECT_EQ(x["recent_transactions"][1]["is_income"], true);
  json m = ok("get_dashboard_metrics", {{"organizationId", org_}});
  // Comes to 3 million. The voided sale and its reversal both stay in the ledger and cancel out,
  // so neither may be skipped alone.
  EXPECT_EQ(m["cash_position"], 1 * M + 2 * M - 3 * M + 6 * M - 6 * M + 4 * M - 1 * M);  // E moves cash to bank
  // Unlike the list of recent entries, the count includes the voided sale: A to F, the reversal
  // and the two later payments make nine.
  EXPECT_EQ(m["recent_entries_count"], 9);
}

// ---- notifications -------------------------------------------------------------------

TEST_F(ReportBooks, OverdueInvoicesFromTheEighthDayAfterDue) {
  const std::string budi = contact("Budi, Toko Sejahtera");
  // The third argument is the due date, from which the days overdue are counted.
  invoice("INV-0001", budi, "2026-03-01", 1'250'000.75, "partial");
  // Two payments: the reminder names what is still owed, not the total.
  for (const auto& [id, paid] : {std::pair{"pay-1", 200'000.5}, std::pair{"pay-2", 50'000.0}})
    sql().execute(
        "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, created_at) "
        "VALUES (?1, 'inv-INV-0001', ?2, ?3, '2026-02-20', 'x')",
        id, org_, paid);
  // Due a month earlier than the first one, but paid, so its age must not matter.
  invoice("INV-0002", budi, "2026-02-01", 500'000, "paid");
  // A due date that cannot be read as a date must neither raise a notice nor make the command fail
  // for the other invoices.
  invoice("INV-0003", budi, "bukan-tanggal", 700'000);
  // Seven days after the due date is still silent; the notice starts on the eighth, 9 March.
  today_is("2026-03-08");
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());
  today_is("2026-03-09");
  json n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 1u);
  // The total of 1,250,000.75 less 200,000.50 and 50,000 leaves 1,000,000.25, written with dots
  // for thousands and a comma for decimals.
  EXPECT_EQ(n[0],
            (json{{"id", "overdue-INV-0001"},
                  {"notification_type", "overdue_invoice"},
                  {"title", "Faktur jatuh tempo"},
                  {"message", "INV-0001 untuk Budi, Toko Sejahtera (sisa Rp 1.000.000,25) jatuh tempo 2026-03-01"},
                  {"severity", "warning"}}));
}

TEST_F(ReportBooks, OverdueAndDueListsStopAtTen) {
  today_is("2026-06-05");
  const std::string c = contact("Sari");
  // Inserted from the latest due date to the earliest, so the expected order cannot come from the
  // order of insertion.
  for (int i = 11; i >= 1; --i) {
    const std::string day = (i < 10 ? "0" : "") + std::to_string(i);
    // Even the latest due date, 11 May, is 25 days past, so all eleven invoices qualify and only
    // the limit can remove one.
    invoice("INV-" + day, c, "2026-05-" + day, 1000);
  }
  json n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 10u);
  EXPECT_EQ(n[0]["id"], "overdue-INV-01");
  // The one left out is INV-11, which has the latest due date: the oldest debts are kept.
  EXPECT_EQ(n[9]["id"], "overdue-INV-10");
}

TEST_F(ReportBooks, BillsDueFromTodayToThreeDaysAhead) {
  today_is("2026-03-05");
  const std::string s = contact("PT Pemasok", "supplier");
  // Already past due on the pinned day, so it lies just outside the window of 5 to 8 March, both
  // days included.
  bill("B-yesterday", s, "2026-03-04", 100);
  bill("B-today", s, "2026-03-05", 200.9);
  // The last day inside the window; the next bill, one day later, must not appear.
  bill("B-three", s, "2026-03-08", 300);
  bill("B-four", s, "2026-03-09", 400);
  bill("B-paid", s, "2026-03-06", 500, "paid");
  json n = ok("get_notifications", {{"organizationId", org_}});
  EXPECT_EQ(ids_of(n), (std::vector<std::string>{"due-B-today", "due-B-three"}));
  // The decimals are not padded: 200.9 is written with one digit after the comma.
  EXPECT_EQ(n[0]["message"], "B-today dari PT Pemasok (sisa Rp 200,9) jatuh tempo 2026-03-05");
  EXPECT_EQ(n[0]["severity"], "info");
  EXPECT_EQ(n[0]["title"], "Pembayaran tagihan segera");
}

TEST_F(ReportBooks, ClosingReminderFromTheEleventh) {
  // The end date given is the first day of the following month, so February is closed as 1
  // February to 1 March.
  auto closed = [&](const std::string& id, const std::string& start, const std::string& end) {
    sql().execute(
        "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status) "
        "VALUES (?1, ?2, 'monthly', ?3, ?4, 'closed')",
        id, org_, start, end);
  };
  // The 10th is the last silent day of the month.
  today_is("2026-03-10");
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());
  today_is("2026-03-11");
  json n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 1u);
  // The notice is about the previous month and names it by its first day. It is also the sole
  // notice: no entry, document or product has been stored.
  EXPECT_EQ(n[0], (json{{"id", "closing-reminder"},
                        {"notification_type", "closing_reminder"},
                        {"title", "Pengingat closing"},
                        {"message", "Closing periode 2026-02-01 belum dilakukan"},
                        {"severity", "warning"}}));
  closed("jan", "2026-01-01", "2026-02-01");
  EXPECT_EQ(ok("get_notifications", {{"organizationId", org_}}).size(), 1u) << "January's closing is not February's";
  // Only a period covering February itself removes the reminder; closing January a moment ago did
  // not.
  closed("feb", "2026-02-01", "2026-03-01");
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());

  // From January the previous month lies in the year before, and neither stored closing covers it.
  today_is("2026-01-20");
  EXPECT_EQ(ok("get_notifications", {{"organizationId", org_}})[0]["message"],
            "Closing periode 2025-12-01 belum dilakukan");
}

TEST_F(ReportBooks, LowCashAgainstThreeMonthsOfExpenses) {
  // The closing reminder starts on the 11th, so February is closed next to leave low cash as the
  // one rule that can speak.
  today_is("2026-03-11");
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status) "
      "VALUES ('feb', ?1, 'monthly', '2026-02-01', '2026-03-01', 'closed')",
      org_);
  // Negative cash but no expenses in the last three months: no notice.
  post("2025-11-01", "Gaji lama", {{"5-1000", 30 * M, 0}, {"1-1000", 0, 30 * M}});
  // Cash now stands at -1 million, while the salary of 1 November is too old to count among recent
  // expenses.
  post("2025-11-02", "Modal", {{"1-1000", 29 * M, 0}, {"3-1000", 0, 29 * M}});
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());
  // Expenses from 11 December on: 3M a month on average.
  post("2025-12-11", "Gaji", {{"5-1000", 9 * M, 0}, {"3-1000", 0, 9 * M}});
  // Cash is -1M + 1.5M = 0.5M, below 0.2 × 3M = 0.6M.
  post("2026-03-01", "Setor", {{"1-2000", 1.5 * M, 0}, {"3-1000", 0, 1.5 * M}});
  // The window opens on 11 December, so the 9 million of that very day counts and is spread over
  // three months.
  json n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 1u);
  // Cash in the bank is part of the balance: without the deposit there the message would show a
  // negative amount.
  EXPECT_EQ(n[0], (json{{"id", "low-cash"},
                        {"notification_type", "low_cash"},
                        {"title", "Kas menipis"},
                        {"message", "Saldo kas (Rp 500.000) di bawah 20% rata-rata pengeluaran bulanan"},
                        {"severity", "danger"}}));
  // Raises cash to exactly the limit of 600,000, which tests that the comparison is strict.
  post("2026-03-02", "Setor lagi", {{"1-2000", 0.1 * M, 0}, {"3-1000", 0, 0.1 * M}});
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty()) << "0.6M is not below 0.6M";
  // An expense dated after today is no expense of the last three months.
  post("2026-03-12", "Gaji besok", {{"5-1000", 30 * M, 0}, {"3-1000", 0, 30 * M}});
  // If that expense counted, the average would be 39 / 3 = 13 million and the limit 2.6 million,
  // and the notice would come back.
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty()) << "tomorrow's expense is left out";
}

TEST_F(ReportBooks, OutOfStockProducts) {
  today_is("2026-03-05");
  // The quotes in the name test that it reaches both the id and the message unchanged.
  product("Gula \"Manis\"", 0);
  product("Kopi", 3);
  // A negative quantity is treated as out of stock, like zero.
  product("Teh", -2);
  // The last argument takes this product out of the check although its stock is zero.
  product("Lama", 0, false);
  // A second product with the same name gets its own notice. The id is built from the name, so the
  // two ids are equal.
  product("Teh", 0);
  json n = ok("get_notifications", {{"organizationId", org_}});
  EXPECT_EQ(ids_of(n), (std::vector<std::string>{"stock-Gula \"Manis\"", "stock-Teh", "stock-Teh"}));
  EXPECT_EQ(n[0]["message"], "Stok \"Gula \"Manis\"\" sudah habis");
  EXPECT_EQ(n[0]["notification_type"], "low_stock");
  EXPECT_EQ(n[0]["severity"], "danger");
}

TEST_F(ReportBooks, TaxReminderFromTheSixteenth) {
  // One closing that spans both years keeps the closing reminder silent on each date used below,
  // leaving the tax notice alone in the list.
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status) "
      "VALUES ('y', ?1, 'annual', '2025-01-01', '2026-12-31', 'closed')",
      org_);
  post("2026-02-03", "Jual", {{"1-3000", 12'345'678, 0}, {"4-1000", 0, 12'345'678}});
  // Revenue of the current month must not enter the tax of the month before.
  post("2026-03-01", "Maret", {{"1-3000", 9 * M, 0}, {"4-1000", 0, 9 * M}});
  // The 15th is the deadline itself, so the reminder waits until the day after.
  today_is("2026-03-15");
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());
  today_is("2026-03-16");
  json n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 1u);
  // The tax is 0.5% of February revenue: 12,345,678 × 0.005 = 61,728.39. The month in the id has
  // no leading zero.
  EXPECT_EQ(
      n[0],
      (json{{"id", "tax-2026-2"},
            {"notification_type", "tax_reminder"},
            {"title", "PPh Final belum disetor"},
            {"message", "PPh Final Februari 2026 sebesar Rp 61.728,39 belum disetor. Batas: tanggal 15 bulan ini."},
            {"severity", "danger"}}));
  // The amount recorded is 61,728, a little less than the amount due, and still silences the
  // notice: a payment on record for that month is what counts, not an exact match.
  ok("mark_tax_paid",
     {{"input",
       {{"organization_id", org_}, {"year", 2026}, {"month", 2}, {"amount", 61728}, {"paid_date", "2026-03-16"}}}});
  EXPECT_TRUE(ok("get_notifications", {{"organizationId", org_}}).empty());

  post("2025-12-05", "Desember", {{"1-3000", 2 * M, 0}, {"4-1000", 0, 2 * M}});
  // In January the month to be taxed is December of the year before, so both the id and the
  // message must carry 2025.
  today_is("2026-01-16");
  n = ok("get_notifications", {{"organizationId", org_}});
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]["id"], "tax-2025-12");
  // The December sale of 2 million gives 10,000, written without decimals when there are none.
  EXPECT_EQ(n[0]["message"], "PPh Final Desember 2025 sebesar Rp 10.000 belum disetor. Batas: tanggal 15 bulan ini.");
}

TEST_F(ReportBooks, NotificationsComeInRuleOrder) {
  // The 20th is past both the 11th and the 16th, so the closing and tax reminders apply together.
  today_is("2026-03-20");
  const std::string c = contact("Ani");
  // Nineteen days past due, while the bill after it falls due tomorrow, inside its window of three
  // days.
  invoice("INV-9", c, "2026-03-01", 10);
  bill("BILL-9", c, "2026-03-21", 20);
  product("Habis", 0);
  post("2026-02-10", "Jual", {{"1-1000", 1000, 0}, {"4-1000", 0, 1000}});
  // Leaves cash at -2,000. The average monthly expense is 1,000, so the limit is 200 and the low
  // cash notice is due; February's sale of 1,000 calls for the tax notice.
  post("2026-03-10", "Beban", {{"5-1000", 3000, 0}, {"1-1000", 0, 3000}});
  // Each of the six rules gives exactly one notice, so the list shows the order of the rules and
  // nothing else. It does not follow severity: the info notice on the bill comes before the low
  // cash notice marked as danger.
  EXPECT_EQ(ids_of(ok("get_notifications", {{"organizationId", org_}})),
            (std::vector<std::string>{"overdue-INV-9", "due-BILL-9", "closing-reminder", "low-cash", "stock-Habis",
                                      "tax-2026-2"}));
}

}  // namespace
}  // namespace brivel::testing
