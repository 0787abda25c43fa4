// The dashboard's figures: balances, the results of this month, the last
// three months and this year, six monthly points, the latest entries and last
// month's totals.
//
// Invariants: every figure is computed afresh from posted journal lines on
// each call and nothing is written; a figure labelled for a period is that
// period's income statement figure (the closing entry left out); a single sum
// that fails reads as 0, while a failure of the recent-entries list fails the
// whole call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::dashboard {

// Revenue, expense and profit of one calendar period, the dates inclusive.
struct PeriodResult {
  std::string period;  // "month", "quarter" (this month and the two before) or "year"
  std::string start_date;
  std::string end_date;
  double revenue = 0;
  double expense = 0;
  double net_profit = 0;
};
BRIVEL_RECORD(PeriodResult, period, start_date, end_date, revenue, expense, net_profit)

struct DashboardMetrics {
  double cash_position = 0;
  double monthly_profit = 0;  // net profit of this calendar month
  double total_receivables = 0;
  double total_payables = 0;
  int64_t recent_entries_count = 0;
  std::vector<PeriodResult> period_results;  // month, quarter, year
};
BRIVEL_RECORD(DashboardMetrics, cash_position, monthly_profit, total_receivables, total_payables, recent_entries_count,
              period_results)

struct MonthlyTrend {
  std::string month;
  double revenue = 0;
  double expense = 0;
};
BRIVEL_RECORD(MonthlyTrend, month, revenue, expense)

struct RecentTransaction {
  std::string id;
  std::string date;
  std::string description;
  double amount = 0;
  bool is_income = false;
};
BRIVEL_RECORD(RecentTransaction, id, date, description, amount, is_income)

struct DashboardExtra {
  std::vector<MonthlyTrend> monthly_trends;
  std::vector<RecentTransaction> recent_transactions;
  double prev_month_revenue = 0;
  double prev_month_expense = 0;
};
BRIVEL_RECORD(DashboardExtra, monthly_trends, recent_transactions, prev_month_revenue, prev_month_expense)

// Three-letter month labels, one run of twelve: label n starts at 3 × (n − 1).
inline constexpr const char* kMonthLabels = "JanFebMarAprMeiJunJulAguSepOktNovDes";

DashboardMetrics get_dashboard_metrics(db::Database& db, const std::string& organization_id);
DashboardExtra get_dashboard_extra(db::Database& db, const std::string& organization_id);

}  // namespace brivel::commands::dashboard
