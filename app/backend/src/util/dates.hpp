// Calendar dates as the books hold them: "YYYY-MM-DD" text, compared as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivel::dates {

struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;
};

bool is_leap(int year);
int days_in_month(int year, int month);
// Strict: exactly YYYY-MM-DD with a real day of a real month.
std::optional<Date> parse(const std::string& text);
bool is_iso_date(const std::string& text);
std::string format(const Date& d);
// Days since 1970-01-01.
int64_t to_days(const Date& d);
Date from_days(int64_t days);
// The same day `months` later, clamped to the end of the target month.
Date add_months(const Date& d, int months);
std::string month_start(int year, int month);
std::string month_end(int year, int month);

}  // namespace brivel::dates
