#include "util/quantity.hpp"

#include <cmath>
#include <string>

#include "util/error.hpp"
#include "util/money.hpp"

namespace brivel::quantity {

double units(int64_t milli) { return static_cast<double>(milli) / 1000.0; }

// A thousandth of a unit is ten hundredths: the sen rounding of ten times the
// quantity is its thousandths, on the same exact decimal reading.
int64_t milli_of(double units) { return money::product_sen(units, 10.0); }

int64_t typed_milli(double value, std::string_view field) {
  const int64_t milli = milli_of(value);
  if (!std::isfinite(value) || milli >= kLimitMilli || milli <= -kLimitMilli)
    throw Error(std::string(field) + " tidak valid: besarnya harus kurang dari 1.000.000.000.000.");
  if (units(milli) != value) throw Error(std::string(field) + " maksimal tiga angka desimal");
  return milli;
}

}  // namespace brivel::quantity
