#include "util/money.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace brivel::money {

namespace {

// Sums of amounts held to the sen land a hair off (4899999.999999999 for
// 4,900,000.00): rounding to the sen first keeps the cut from losing a rupiah.
double to_sen(double amount) {
  const double sen = amount * 100.0;
  return std::isfinite(sen) ? std::round(sen) / 100.0 : amount;
}

}  // namespace

std::string whole_rupiah(double amount) {
  if (!std::isfinite(amount)) return "0";
  double cut = std::trunc(to_sen(amount));
  if (cut == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", cut);
  return buf;
}

std::string grouped_magnitude(double amount) {
  const double magnitude = std::fabs(to_sen(amount));
  int64_t whole = 0;
  if (std::isnan(magnitude)) {
    whole = 0;
  } else if (magnitude >= 9223372036854775808.0) {
    whole = std::numeric_limits<int64_t>::max();
  } else {
    whole = static_cast<int64_t>(magnitude);
  }
  const std::string digits = std::to_string(whole);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace brivel::money
