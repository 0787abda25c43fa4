#include "commands/reports/dashboard.hpp"

#include <chrono>
#include <iterator>

#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"

namespace brivel::commands::dashboard {

namespace {

using namespace report_sql;

struct YearMonth {
  int year;
  int month;
};

YearMonth year_month_of(clock::TimePoint t) {
  const std::string text = clock::to_rfc3339(t);  // YYYY-MM-DDT...
  return {std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2))};
}

YearMonth months_before(YearMonth ym, int n) {
  const int index = ym.year * 12 + (ym.month - 1) - n;
  return {index / 12, index % 12 + 1};
}

std::string label_of(int month) { return std::string(kMonthLabels).substr(3 * (month - 1), 3); }

struct Results {
  double revenue = 0;
  double expense = 0;
};

Results results_of(const std::vector<AccountSum>& sums) { return {revenue_of(sums), expense_of(sums)}; }

// Revenue and expense of [start, end] (inclusive), as the income statement of
// that period reads them: a part of the command's one grouped pass.
WindowedRead results_part(const std::string& start, const std::string& end) {
  return {Read::performance, {start, end, {}}};
}

PeriodResult period_result(const char* name, YearMonth first, YearMonth last, const std::vector<AccountSum>& sums) {
  PeriodResult out;
  out.period = name;
  out.start_date = dates::month_start(first.year, first.month);
  out.end_date = dates::month_end(last.year, last.month);
  const Results r = results_of(sums);
  out.revenue = r.revenue;
  out.expense = r.expense;
  out.net_profit = r.revenue - r.expense;
  return out;
}

}  // namespace

DashboardMetrics get_dashboard_metrics(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  DashboardMetrics out;
  const YearMonth now = year_month_of(clock::now());
  struct Period {
    const char* name;
    YearMonth first, last;
  };
  const Period periods[] = {
      {"month", now, now}, {"quarter", months_before(now, 2), now}, {"year", {now.year, 1}, {now.year, 12}}};
  // The balances and the three periods' results in one pass over the entries.
  std::vector<WindowedRead> parts{{Read::balance, {}}};
  for (const Period& p : periods)
    parts.push_back(
        results_part(dates::month_start(p.first.year, p.first.month), dates::month_end(p.last.year, p.last.month)));
  const std::vector<std::vector<AccountSum>> sums = account_sums_or_empty(*conn, organization_id, parts);
  const std::vector<AccountSum>& balances = sums[0];
  const auto debit_side = [](const AccountSum& a) { return a.debit - a.credit; };
  out.cash_position = total(
      balances, [](const AccountSum& a) { return report_sql::is_cash_code(a.code); }, debit_side);
  out.total_receivables = total(
      balances, [](const AccountSum& a) { return code_starts(a, "1-3"); }, debit_side);
  out.total_payables = total(
      balances, [](const AccountSum& a) { return code_starts(a, "2-1"); },
      [](const AccountSum& a) { return a.credit - a.debit; });
  for (size_t i = 0; i < std::size(periods); ++i)
    out.period_results.push_back(period_result(periods[i].name, periods[i].first, periods[i].last, sums[i + 1]));
  out.monthly_profit = out.period_results.front().net_profit;
  out.recent_entries_count =
      count_or_failure(*conn, "SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1", organization_id)
          .value_or(0);
  return out;
}

DashboardExtra get_dashboard_extra(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  DashboardExtra out;
  const clock::TimePoint now = clock::now();
  // Thirty-day steps, not calendar months: two points may share a month and a
  // month may be skipped; the page shows them as they come. Every month read
  // (the trend's and the previous month's) is a part of one grouped pass.
  std::vector<YearMonth> trend;
  for (int n = 5; n >= 0; --n) trend.push_back(year_month_of(now - std::chrono::seconds(int64_t{n} * 2'592'000)));
  const YearMonth prev = months_before(year_month_of(now), 1);
  std::vector<WindowedRead> parts;
  for (const YearMonth& ym : trend)
    parts.push_back(results_part(dates::month_start(ym.year, ym.month), dates::month_end(ym.year, ym.month)));
  parts.push_back(results_part(dates::month_start(prev.year, prev.month), dates::month_end(prev.year, prev.month)));
  const std::vector<std::vector<AccountSum>> sums = account_sums_or_empty(*conn, organization_id, parts);
  for (size_t i = 0; i < trend.size(); ++i) {
    const std::string label = label_of(trend[i].month);
    if (!out.monthly_trends.empty() && out.monthly_trends.back().month == label) {
      out.monthly_trends.push_back(out.monthly_trends.back());  // the same month read again
      continue;
    }
    const Results r = results_of(sums[i]);
    out.monthly_trends.push_back({label, r.revenue, r.expense});
  }
  const Results last = results_of(sums.back());
  out.prev_month_revenue = last.revenue;
  out.prev_month_expense = last.expense;

  // The five newest entries are picked first, through the (organization,
  // date, number) index, and only their lines are read. An entry without a
  // source type is listed; a voided one is not (its reversal is). Money comes
  // in when the entry has a revenue line or raises cash and bank; a customer
  // paying an invoice is income, moving cash to the bank is not. A
  // document's entry shows the document's amount (what the customer owes,
  // not the debit total, which holds the cost of the goods as well).
  db::Statement st = conn->query(
      "SELECT je.id, je.date, je.description, "
      "COALESCE((SELECT i.total_amount FROM invoices i WHERE i.journal_entry_id = je.id), "
      "(SELECT b.total_amount FROM bills b WHERE b.journal_entry_id = je.id), "
      "(SELECT COALESCE(SUM(jl.debit_amount), 0) FROM journal_lines jl WHERE jl.journal_entry_id = je.id)), "
      "(SELECT COUNT(*) FROM journal_lines jl2 JOIN accounts a2 ON a2.id = jl2.account_id "
      "WHERE jl2.journal_entry_id = je.id AND a2.account_type = 'revenue'), "
      "(SELECT COALESCE(SUM(jl3.debit_amount - jl3.credit_amount), 0) FROM journal_lines jl3 "
      "JOIN accounts a3 ON a3.id = jl3.account_id WHERE jl3.journal_entry_id = je.id "
      "AND (a3.code LIKE '1-1%' OR a3.code LIKE '1-2%')) "
      "FROM journal_entries je "
      "WHERE je.organization_id = ?1 AND je.is_posted = 1 AND COALESCE(je.source_type, '') != 'voided' "
      "AND EXISTS (SELECT 1 FROM journal_lines jl4 WHERE jl4.journal_entry_id = je.id) "
      "ORDER BY je.date DESC, je.entry_number DESC "
      "LIMIT 5",
      organization_id);
  while (st.step())
    out.recent_transactions.push_back(
        {st.text(0), st.text(1), st.text(2), st.real(3), st.integer(4) > 0 || st.real(5) > 0.005});
  return out;
}

}  // namespace brivel::commands::dashboard
