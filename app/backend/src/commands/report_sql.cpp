#include "commands/report_sql.hpp"

#include <cstdio>

namespace brivel::commands::report_sql {

std::string month_first_day(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02d-01", year, month);
  return buf;
}

std::string next_month_first_day(int year, int month) {
  return month == 12 ? month_first_day(year + 1, 1) : month_first_day(year, month + 1);
}

}  // namespace brivel::commands::report_sql
