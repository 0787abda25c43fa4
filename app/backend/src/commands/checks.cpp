/*
 * Refuses bad dates, amounts and months by throwing an Error whose Indonesian text repeats the
 * value; returning normally means the input was accepted.
 */
#include "commands/checks.hpp"

#include <cmath>
#include <cstdio>

#include "util/dates.hpp"
#include "util/error.hpp"

namespace brivel::checks {

void require_date(const std::string& date) {
  if (!dates::is_iso_date(date)) throw Error("Tanggal tidak valid: " + date + ". Gunakan format YYYY-MM-DD.");
}

void require_amount(double value) {
  // The limit itself is refused: 999999999999999 passes, 1e15 does not, and NaN or infinity fails
  // the first test.
  if (std::isfinite(value) && std::fabs(value) < kAmountLimit) return;
  char shown[64];
  std::snprintf(shown, sizeof shown, "%g", value);
  throw Error(std::string("Nilai tidak valid: ") + shown +
              ". Angka harus berupa bilangan yang besarnya kurang dari 1.000.000.000.000.000.");
}

void require_month(long long month) {
  if (month < 1 || month > 12)
    throw Error("Bulan tidak valid: " + std::to_string(month) + ". Gunakan bulan 1 sampai 12.");
}

}  // namespace brivel::checks
