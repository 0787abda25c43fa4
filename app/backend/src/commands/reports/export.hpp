// Report files written to a path the user chose: the four CSV exports (and,
// alongside them, the PDF export's file writing).
//
// Invariants:
// - the figures are the screen's: each file renders the one result its
//   statement computes (commands/reports/reports), read under one database
//   lock, so one file is one state of the books and says what the screen says;
// - a file is built whole, written to a temporary file beside the target and
//   renamed over it, so a failure never leaves the chosen file empty or half
//   written (and never touches it at all when a query fails);
// - CSV fields follow RFC 4180: a field holding a comma, a double quote or a
//   line break is quoted, so names typed by users or received through
//   synchronisation never shift columns; amounts have two decimals and a zero
//   is always "0.00", never "-0.00";
// - every field is UTF-8 (bytes that are not become U+FFFD, as in the PDF),
//   and a text field a spreadsheet would run as a formula (starting with =,
//   +, -, @, tab or carriage return, and not a plain number) starts with an
//   apostrophe.
//
// (`export` is a C++ keyword; the module's namespace is `export_`.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::export_ {

struct ExportBalanceSheetInput {
  std::string organization_id;
  std::string as_of_date;
  std::string file_path;
};
BRIVEL_RECORD(ExportBalanceSheetInput, organization_id, as_of_date, file_path)

struct ExportIncomeStatementInput {
  std::string organization_id;
  std::string start_date;
  std::string end_date;
  std::string file_path;
};
BRIVEL_RECORD(ExportIncomeStatementInput, organization_id, start_date, end_date, file_path)

struct ExportTrialBalanceInput {
  std::string organization_id;
  std::string start_date;
  std::string end_date;
  std::string file_path;
};
BRIVEL_RECORD(ExportTrialBalanceInput, organization_id, start_date, end_date, file_path)

struct ExportCashFlowInput {
  std::string organization_id;
  std::string start_date;
  std::string end_date;
  std::string file_path;
};
BRIVEL_RECORD(ExportCashFlowInput, organization_id, start_date, end_date, file_path)

std::string export_balance_sheet_csv(db::Database& db, const ExportBalanceSheetInput& input);
std::string export_income_statement_csv(db::Database& db, const ExportIncomeStatementInput& input);
std::string export_trial_balance_csv(db::Database& db, const ExportTrialBalanceInput& input);
std::string export_cash_flow_csv(db::Database& db, const ExportCashFlowInput& input);

// ---- file and field helpers (shared by every report file) -------------------------

// One CSV field: made valid UTF-8, given a leading apostrophe when it would
// read as a formula, then as is, or quoted with inner quotes doubled when it
// holds a comma, a double quote, a carriage return or a line feed.
std::string csv_field(std::string_view text);
// Fields joined by "," and ended by "\n".
std::string csv_line(const std::vector<std::string>& fields);
// "{:.2}": fixed, two correctly rounded decimals, "." as separator, no
// grouping; a value that rounds to zero is "0.00".
std::string csv_amount(double amount);

// Refuses a target that is one of the books' own files or inside the data
// folder (see db::is_books_path), before anything is written.
void refuse_books_target(const std::string& path);

// Replaces the file at `path` with `content` through a temporary file in the
// same folder and a rename, after `refuse_books_target`. On failure the
// temporary file is removed, the target is left as it was, and the error
// names the system's reason in Indonesian.
void write_file_replacing(const std::string& path, std::string_view content);

}  // namespace brivel::commands::export_
