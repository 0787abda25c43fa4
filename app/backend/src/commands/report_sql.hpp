// Query helpers shared by the report, dashboard and notification commands.
//
// These commands distinguish two kinds of statement: a list statement whose
// failure ends the command with the database's message, and a single figure
// whose failure counts as 0 so that one broken sum never hides the rest of a
// screen. `figure_or` is the second kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace brivel::commands::report_sql {

// First column of the first row as a number; `fallback` when the statement
// fails, has no row, or yields NULL.
template <class... A>
double figure_or(db::Connection& conn, double fallback, std::string_view sql, const A&... args) {
  try {
    return conn.query_real(sql, args...).value_or(fallback);
  } catch (const Error&) {
    return fallback;
  }
}

// As above for a count; nullopt when the statement fails.
template <class... A>
std::optional<int64_t> count_or_failure(db::Connection& conn, std::string_view sql, const A&... args) {
  try {
    return conn.query_integer(sql, args...).value_or(0);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// "YYYY-MM-01" of a month, and of the month after it (January of the next
// year after December): the half-open window [start, next) of that month.
std::string month_first_day(int year, int month);
std::string next_month_first_day(int year, int month);

}  // namespace brivel::commands::report_sql
