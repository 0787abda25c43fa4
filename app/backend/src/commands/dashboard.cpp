/*
 * Computes an organization's dashboard figures by summing its journal lines in SQL; nothing is
 * written. One entry point returns single totals (cash, profit, receivables, payables, an entry
 * count), the other the monthly trend, the previous month's totals and the latest entries. Both
 * hold the database lock from their first query to their last. The sums take posted entries only
 * and are signed so that an account group's usual side comes out positive. Months are derived from
 * the clock's RFC 3339 text and turned into date bounds that the queries compare with the entry
 * dates.
 */
#include "commands/dashboard.hpp"

#include <chrono>

#include "commands/report_sql.hpp"
#include "util/clock.hpp"

namespace brivel::commands::dashboard {

namespace {

using report_sql::figure_or;

struct YearMonth {
  int year;
  int month;
};

// Cuts the numbers out by position, so it relies on the four-digit year and two-digit month of RFC
// 3339: "2025-03-09T..." gives 2025 and 3.
YearMonth year_month_of(clock::TimePoint t) {
  const std::string text = clock::to_rfc3339(t);  // YYYY-MM-DDT...
  return {std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2))};
}

// The labels stand back to back, three bytes each with no separator: month 3 starts at byte 6. The
// month must be 1 to 12; a 0 makes the offset negative, which wraps to a huge position and makes
// substr throw.
std::string label_of(int month) { return std::string(kMonthLabels).substr(3 * (month - 1), 3); }

// The range is half-open: start counts, end does not. Passing the first day of the following month
// as end therefore takes in a month's last day whatever its length. Credits of 500 and debits of
// 120 give 380.
double window_revenue(db::Connection& conn, const std::string& org, const std::string& start, const std::string& end) {
  return figure_or(conn, 0.0,
                   "SELECT COALESCE(SUM(jl.credit_amount - jl.debit_amount), 0) FROM journal_lines jl "
                   "JOIN accounts a ON a.id=jl.account_id JOIN journal_entries je ON je.id=jl.journal_entry_id "
                   "WHERE a.organization_id=?1 AND a.account_type='revenue' AND je.date>=?2 AND je.date<?3 "
                   "AND je.is_posted=1",
                   org, start, end);
}

// Same window as window_revenue with the sign turned round, since expenses grow on the debit side.
double window_expense(db::Connection& conn, const std::string& org, const std::string& start, const std::string& end) {
  return figure_or(conn, 0.0,
                   "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl "
                   "JOIN accounts a ON a.id=jl.account_id JOIN journal_entries je ON je.id=jl.journal_entry_id "
                   "WHERE a.organization_id=?1 AND a.account_type='expense' AND je.date>=?2 AND je.date<?3 "
                   "AND je.is_posted=1",
                   org, start, end);
}

}  // namespace

DashboardMetrics get_dashboard_metrics(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  DashboardMetrics out;
  // A balance over all dates, chosen by code prefix and not by account type. The parentheses
  // around the OR matter: AND binds tighter, so without them the 1-2 accounts of every
  // organization would be added. SUM over no rows is NULL, which COALESCE turns into 0.
  out.cash_position = figure_or(*conn, 0.0,
                                "SELECT COALESCE(SUM(jl.debit_amount) - SUM(jl.credit_amount), 0) "
                                "FROM journal_lines jl "
                                "JOIN accounts a ON a.id = jl.account_id "
                                "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                                "WHERE a.organization_id = ?1 "
                                "AND (a.code LIKE '1-1%' OR a.code LIKE '1-2%') "
                                "AND je.is_posted = 1",
                                organization_id);
  const YearMonth now = year_month_of(clock::now());
  const std::string month_start = report_sql::month_first_day(now.year, now.month);
  // No upper bound: entries dated later in the month, or in later months, count.
  const double revenue = figure_or(*conn, 0.0,
                                   "SELECT COALESCE(SUM(jl.credit_amount) - SUM(jl.debit_amount), 0) "
                                   "FROM journal_lines jl "
                                   "JOIN accounts a ON a.id = jl.account_id "
                                   "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                                   "WHERE a.organization_id = ?1 AND a.account_type = 'revenue' "
                                   "AND je.date >= ?2 AND je.is_posted = 1",
                                   organization_id, month_start);
  const double expense = figure_or(*conn, 0.0,
                                   "SELECT COALESCE(SUM(jl.debit_amount) - SUM(jl.credit_amount), 0) "
                                   "FROM journal_lines jl "
                                   "JOIN accounts a ON a.id = jl.account_id "
                                   "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                                   "WHERE a.organization_id = ?1 AND a.account_type = 'expense' "
                                   "AND je.date >= ?2 AND je.is_posted = 1",
                                   organization_id, month_start);
  // Both terms are positive on their normal side, so revenue of 900 against expense of 1000 shows
  // as -100, a loss.
  out.monthly_profit = revenue - expense;
  out.total_receivables = figure_or(*conn, 0.0,
                                    "SELECT COALESCE(SUM(jl.debit_amount) - SUM(jl.credit_amount), 0) "
                                    "FROM journal_lines jl "
                                    "JOIN accounts a ON a.id = jl.account_id "
                                    "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                                    "WHERE a.organization_id = ?1 AND a.code LIKE '1-3%' AND je.is_posted = 1",
                                    organization_id);
  // Credit minus debit, the reverse of the receivables above, so that an amount owed shows as
  // positive.
  out.total_payables = figure_or(*conn, 0.0,
                                 "SELECT COALESCE(SUM(jl.credit_amount) - SUM(jl.debit_amount), 0) "
                                 "FROM journal_lines jl "
                                 "JOIN accounts a ON a.id = jl.account_id "
                                 "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                                 "WHERE a.organization_id = ?1 AND a.code LIKE '2-1%' AND je.is_posted = 1",
                                 organization_id);
  // Unlike the sums above, this counts entries of every date, posted or not.
  out.recent_entries_count =
      report_sql::count_or_failure(*conn, "SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1",
                                   organization_id)
          .value_or(0);
  return out;
}

DashboardExtra get_dashboard_extra(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  DashboardExtra out;
  // Read once, so the trend and the previous month are measured from the same instant even if a
  // month ends while the queries run.
  const clock::TimePoint now = clock::now();
  // Thirty-day steps, not calendar months: two points may share a month and a
  // month may be skipped; the page shows them as they come.
  for (int n = 5; n >= 0; --n) {
    // n runs from 5 down to 0, so the points go in oldest first, from 150 days ago to now. On 31
    // May 2025 they fall in January, January, March, April, May and May: February is skipped.
    const YearMonth ym = year_month_of(now - std::chrono::seconds(int64_t{n} * 2'592'000));
    const std::string start = report_sql::month_first_day(ym.year, ym.month);
    const std::string end = report_sql::next_month_first_day(ym.year, ym.month);
    out.monthly_trends.push_back({label_of(ym.month), window_revenue(*conn, organization_id, start, end),
                                  window_expense(*conn, organization_id, start, end)});
  }
  const YearMonth current = year_month_of(now);
  // A true calendar step, unlike the trend's: January 2025 goes back to December 2024, and 31 May
  // to April.
  const YearMonth prev = current.month == 1 ? YearMonth{current.year - 1, 12} : YearMonth{current.year, current.month - 1};
  const std::string prev_start = report_sql::month_first_day(prev.year, prev.month);
  const std::string prev_end = report_sql::next_month_first_day(prev.year, prev.month);
  out.prev_month_revenue = window_revenue(*conn, organization_id, prev_start, prev_end);
  out.prev_month_expense = window_expense(*conn, organization_id, prev_start, prev_end);

  // The join yields one row per line and GROUP BY folds them into one per entry, whose total is
  // its debit side. Revenue lines are counted in a subquery of their own, so the count neither
  // filters nor multiplies the rows being summed. The entry number settles the order within a
  // date.
  db::Statement st = conn->query(
      "SELECT je.id, je.date, je.description, COALESCE(SUM(jl.debit_amount), 0) as total, "
      "(SELECT COUNT(*) FROM journal_lines jl2 JOIN accounts a2 ON a2.id=jl2.account_id "
      "WHERE jl2.journal_entry_id=je.id AND a2.account_type='revenue') as has_revenue "
      "FROM journal_entries je "
      "JOIN journal_lines jl ON jl.journal_entry_id = je.id "
      "WHERE je.organization_id = ?1 AND je.is_posted = 1 AND je.source_type != 'voided' "
      "GROUP BY je.id "
      "ORDER BY je.date DESC, je.entry_number DESC "
      "LIMIT 5",
      organization_id);
  while (st.step())
    out.recent_transactions.push_back({st.text(0), st.text(1), st.text(2), st.real(3), st.integer(4) > 0});
  return out;
}

}  // namespace brivel::commands::dashboard
