// The financial statements and the final income tax estimate.
//
// Owns the screen reports (income statement, balance sheet, trial balance,
// general ledger, cash flow), the tax estimate and the tax paid marks.
// Invariants: reports read only lines of posted entries (`is_posted` = 1),
// compare dates as text with inclusive period bounds, round nothing and write
// nothing; the balance sheet always balances (assets = liabilities + equity,
// the equity total carrying the not yet closed earnings); the same books give
// the same cash flow statement, line for line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::reports {

struct IncomeStatementLine {
  std::string account_code;
  std::string account_name;
  double amount = 0;
};
BRIVEL_RECORD(IncomeStatementLine, account_code, account_name, amount)

struct IncomeStatement {
  std::string period_start;
  std::string period_end;
  std::vector<IncomeStatementLine> revenue_lines;
  std::vector<IncomeStatementLine> expense_lines;
  double total_revenue = 0;
  double total_expense = 0;
  double net_profit = 0;
};
BRIVEL_RECORD(IncomeStatement, period_start, period_end, revenue_lines, expense_lines, total_revenue, total_expense,
              net_profit)

struct BalanceSheetLine {
  std::string account_code;
  std::string account_name;
  double balance = 0;
};
BRIVEL_RECORD(BalanceSheetLine, account_code, account_name, balance)

struct BalanceSheet {
  std::string as_of_date;
  std::vector<BalanceSheetLine> asset_lines;
  std::vector<BalanceSheetLine> liability_lines;
  std::vector<BalanceSheetLine> equity_lines;
  double total_assets = 0;
  double total_liabilities = 0;
  double total_equity = 0;
};
BRIVEL_RECORD(BalanceSheet, as_of_date, asset_lines, liability_lines, equity_lines, total_assets, total_liabilities,
              total_equity)

struct TrialBalanceLine {
  std::string account_code;
  std::string account_name;
  std::string account_type;
  double debit_balance = 0;
  double credit_balance = 0;
};
BRIVEL_RECORD(TrialBalanceLine, account_code, account_name, account_type, debit_balance, credit_balance)

struct TrialBalance {
  std::string period_start;
  std::string period_end;
  std::vector<TrialBalanceLine> lines;
  double total_debit = 0;
  double total_credit = 0;
};
BRIVEL_RECORD(TrialBalance, period_start, period_end, lines, total_debit, total_credit)

struct GeneralLedgerEntry {
  std::string date;
  int64_t entry_number = 0;
  std::string description;
  double debit_amount = 0;
  double credit_amount = 0;
  double running_balance = 0;
};
BRIVEL_RECORD(GeneralLedgerEntry, date, entry_number, description, debit_amount, credit_amount, running_balance)

// The general ledger's reply is written as text (generate_general_ledger),
// key by key in this order: a field added here is added there too.
struct GeneralLedger {
  std::string account_code;
  std::string account_name;
  std::string start_date;
  std::string end_date;
  std::vector<GeneralLedgerEntry> entries;
  double opening_balance = 0;
  double closing_balance = 0;
};
BRIVEL_RECORD(GeneralLedger, account_code, account_name, start_date, end_date, entries, opening_balance,
              closing_balance)

struct CashFlowLine {
  std::string description;
  double amount = 0;
};
BRIVEL_RECORD(CashFlowLine, description, amount)

struct CashFlowStatement {
  std::string period_start;
  std::string period_end;
  std::vector<CashFlowLine> operating_lines;
  std::vector<CashFlowLine> investing_lines;
  std::vector<CashFlowLine> financing_lines;
  double total_operating = 0;
  double total_investing = 0;
  double total_financing = 0;
  double net_change = 0;
  double opening_cash = 0;
  double closing_cash = 0;
};
BRIVEL_RECORD(CashFlowStatement, period_start, period_end, operating_lines, investing_lines, financing_lines,
              total_operating, total_investing, total_financing, net_change, opening_cash, closing_cash)

struct TaxEstimationMonth {
  std::string month;
  int32_t month_number = 0;
  double gross_revenue = 0;
  double tax_amount = 0;
  bool is_paid = false;
  std::optional<std::string> paid_date;
  std::optional<std::string> billing_code;
};
BRIVEL_RECORD(TaxEstimationMonth, month, month_number, gross_revenue, tax_amount, is_paid, paid_date, billing_code)

struct TaxEstimation {
  int32_t year = 0;
  std::vector<TaxEstimationMonth> months;
  double total_revenue = 0;
  double total_tax = 0;
  double ytd_revenue = 0;
  double threshold = 0;
  double threshold_percentage = 0;
  std::optional<std::string> threshold_warning;
};
BRIVEL_RECORD(TaxEstimation, year, months, total_revenue, total_tax, ytd_revenue, threshold, threshold_percentage,
              threshold_warning)

struct MarkTaxPaidInput {
  std::string organization_id;
  int32_t year = 0;
  int32_t month = 0;
  double amount = 0;
  std::string paid_date;
  std::optional<std::string> billing_code;
};
BRIVEL_RECORD(MarkTaxPaidInput, organization_id, year, month, amount, paid_date, billing_code)

inline constexpr double kFinalTaxRate = 0.005;
inline constexpr double kTurnoverLimit = 500'000'000.0;
inline constexpr double kTurnoverWarningLevel = 400'000'000.0;
// Indonesian month names, January first.
extern const char* const kMonthNames[12];

// Each statement is computed here once, from an open connection, and the
// screen (the commands below), the CSV files and the PDF bodies all show that
// one result: the three cannot disagree. The caller holds the lock.
IncomeStatement income_statement(db::Connection& conn, const std::string& organization_id,
                                 const std::string& start_date, const std::string& end_date);
BalanceSheet balance_sheet(db::Connection& conn, const std::string& organization_id, const std::string& as_of_date);
TrialBalance trial_balance(db::Connection& conn, const std::string& organization_id, const std::string& start_date,
                           const std::string& end_date);
// The cash flow of the cash account (code 1-1000) by the direct method: its
// lines classified by counterpart, opening cash its balance before the
// period, closing cash its balance at the period's end (the balance sheet's
// Kas line at that date).
CashFlowStatement cash_flow(db::Connection& conn, const std::string& organization_id, const std::string& start_date,
                            const std::string& end_date);

IncomeStatement generate_income_statement(db::Database& db, const std::string& organization_id,
                                          const std::string& start_date, const std::string& end_date);
BalanceSheet generate_balance_sheet(db::Database& db, const std::string& organization_id,
                                    const std::string& as_of_date);
TrialBalance generate_trial_balance(db::Database& db, const std::string& organization_id, const std::string& start_date,
                                    const std::string& end_date);
// The GeneralLedger of the account over the period, as the reply's JSON text.
codec::JsonText generate_general_ledger(db::Database& db, const std::string& organization_id,
                                        const std::string& account_id, const std::string& start_date,
                                        const std::string& end_date);
CashFlowStatement generate_cash_flow(db::Database& db, const std::string& organization_id,
                                     const std::string& start_date, const std::string& end_date);

TaxEstimation generate_tax_estimation(db::Database& db, const std::string& organization_id, int32_t year);
void mark_tax_paid(db::Database& db, const MarkTaxPaidInput& input);
void unmark_tax_paid(db::Database& db, const std::string& organization_id, int32_t year, int32_t month);

}  // namespace brivel::commands::reports
