// The numbers a person reads in a command's texts (messages, refusals,
// notifications, journal descriptions, the assistant's answers), written in
// Indonesian notation: "." between thousands, "," before decimals, and the
// sign before "Rp". Every generated text takes its numbers from here; the
// page's format.ts reads the same way.
//
// Invariant: the texts are pure functions of the value; they never show an
// exponent, never "-0" and never "-Rp 0".
#pragma once

#include <string>

namespace brivel::text {

// At most `max_decimals` decimals (trailing zeros dropped), the nearest
// value: 1234 → "1.234", 115.23 (1) → "115,2", -38.14 (1) → "-38,1". A value
// with no more decimals than that is shown as typed (71000000000000.01 (2) →
// "71.000.000.000.000,01"); a non-finite one reads "bukan angka".
std::string number_text(double value, int max_decimals = 0);

// An amount rounded to the sen as the books round (half away from zero on
// its decimal value), the sen kept when there are any: 234567.89 →
// "Rp 234.567,89", -228000 → "-Rp 228.000", 12.5 → "Rp 12,5".
std::string rupiah_text(double amount);

}  // namespace brivel::text
