// Amount texts that commands write into messages and journal descriptions.
#pragma once

#include <string>

namespace brivel::money {

// Rounded to the sen, then cut toward zero to whole rupiah, plain digits, a
// leading "-" when negative: -50000.75 → "-50000", -0.4 → "0",
// 4899999.999999999 → "4900000".
std::string whole_rupiah(double amount);

// The size of the amount, rounded to the sen and then cut toward zero to whole
// rupiah, with "." between thousands and no sign: 1234567.9 and -1234567.9 →
// "1.234.567", 4899999.999999999 → "4.900.000". Not-a-number
// reads 0; sizes past the 64-bit range stop at its largest value.
std::string grouped_magnitude(double amount);

}  // namespace brivel::money
