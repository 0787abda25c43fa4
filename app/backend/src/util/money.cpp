#include "util/money.hpp"

#include <cmath>
#include <cstdio>

namespace brivel::money {

std::string whole_rupiah(double amount) {
  if (!std::isfinite(amount)) return "0";
  double cut = std::trunc(amount);
  if (cut == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", cut);
  return buf;
}

}  // namespace brivel::money
