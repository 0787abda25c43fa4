/*
 * Converts calendar dates between text, year-month-day fields and day counts, in the Gregorian
 * calendar extended to all years. parse() is where text is checked; the other functions take a
 * Date as given and expect a real one.
 */
#include "util/dates.hpp"

#include <cctype>
#include <cstdio>

namespace brivel::dates {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[(month - 1) % 12];
}

std::optional<Date> parse(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Checked before std::stoi, which would accept a sign or leading spaces.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
  // The month's range is tested first, so days_in_month() gets only a real month.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) return std::nullopt;
  return d;
}

bool is_iso_date(const std::string& text) { return parse(text).has_value(); }

std::string format(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// Howard Hinnant's civil-from-days algorithms.
int64_t to_days(const Date& d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // An era is 400 years, or 146,097 days. Subtracting 399 makes the division round down for
  // negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (d.month + 9) % 12;
  // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31.
  int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date from_days(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term keeps day 146,096 of an era in
  // year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

Date add_months(const Date& d, int months) {
  // Counts months from year 0: 2024-01-31 plus 1 gives 24,289, thus year 2024, month 2, and the
  // day is cut to 29.
  int total = d.year * 12 + (d.month - 1) + months;
  Date r{total / 12, total % 12 + 1, d.day};
  if (r.day > days_in_month(r.year, r.month)) r.day = days_in_month(r.year, r.month);
  return r;
}

std::string month_start(int year, int month) { return format(Date{year, month, 1}); }
std::string month_end(int year, int month) { return format(Date{year, month, days_in_month(year, month)}); }

}  // namespace brivel::dates
