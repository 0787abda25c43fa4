#include "util/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "util/money.hpp"

namespace brivel::text {

std::string number_text(double value, int max_decimals) {
  if (!std::isfinite(value)) return "bukan angka";
  max_decimals = std::clamp(max_decimals, 0, 6);
  // Printed in full, so no size ever turns into an exponent (the largest
  // finite double has 309 digits before the point): the shortest text that
  // reads back as the value, or, when that has more decimals than wanted,
  // the nearest with `max_decimals`.
  char buf[400];
  auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  const std::string_view shortest(buf, static_cast<size_t>(written.ptr - buf));
  if (const size_t dot = shortest.find('.');
      dot != std::string_view::npos && shortest.size() - dot - 1 > static_cast<size_t>(max_decimals))
    written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, max_decimals);
  const std::string_view plain(buf, static_cast<size_t>(written.ptr - buf));
  const size_t point = plain.find('.');
  const std::string_view integer = plain.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : plain.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  const bool zero = integer.find_first_not_of('0') == std::string_view::npos && fraction.empty();
  std::string out;
  if (value < 0 && !zero) out += '-';
  for (size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) out += '.';
    out += integer[i];
  }
  if (!fraction.empty()) {
    out += ',';
    out += fraction;
  }
  return out;
}

std::string rupiah_text(double amount) {
  // Brought to the sen first, as the books round; the sen's own double then
  // prints exactly with at most two decimals.
  const int64_t sen = money::round_sen(std::isfinite(amount) ? amount : 0);
  return (sen < 0 ? "-Rp " : "Rp ") + number_text(std::fabs(money::rupiah(sen)), 2);
}

}  // namespace brivel::text
