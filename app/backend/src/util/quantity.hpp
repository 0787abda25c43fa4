// Quantities of goods as the books hold them: whole thousandths of a unit,
// as money is held in whole sen.
//
// Invariant: every quantity the books store is `milli / 1000.0` for a whole
// number of thousandths below `kLimitMilli` in size, where each thousandth
// has a double of its own (the columns stay REAL, as older devices and the
// sync format send them). What a user types must already be such a quantity
// (`typed_milli`); a stored or arriving one is read to the nearest thousandth
// (`milli_of`). Sums of quantities are taken in thousandths as 64-bit
// integers, so ten times 0.1 is exactly 1.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivel::quantity {

// A trillion units, in thousandths: below it every thousandth has a double.
inline constexpr int64_t kLimitMilli = 1'000'000'000'000'000;

// The units of whole thousandths: the double nearest to milli / 1000.
double units(int64_t milli);

// The nearest whole thousandths of a quantity, read as its shortest decimal
// text and rounded half away from zero. Saturates past the 64-bit range;
// not-a-number reads 0.
int64_t milli_of(double units);

// A quantity a user typed, in thousandths. Refuses, naming `field`, one that
// is not finite, not below `kLimitMilli` in size, or has more than three
// decimals: "{field} maksimal tiga angka desimal".
int64_t typed_milli(double units, std::string_view field);

}  // namespace brivel::quantity
