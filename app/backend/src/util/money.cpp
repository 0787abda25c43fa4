#include "util/money.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace brivel::money {

std::string whole_rupiah(double amount) {
  if (!std::isfinite(amount)) return "0";
  double cut = std::trunc(amount);
  if (cut == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", cut);
  return buf;
}

std::string grouped_magnitude(double amount) {
  const double magnitude = std::fabs(amount);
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
