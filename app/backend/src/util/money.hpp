// Amount texts that commands write into messages and journal descriptions.
#pragma once

#include <string>

namespace brivel::money {

// Cut toward zero to whole rupiah, plain digits, a leading "-" when negative:
// -50000.75 → "-50000", -0.4 → "0".
std::string whole_rupiah(double amount);

}  // namespace brivel::money
