#include "util/money.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "util/error.hpp"

namespace brivel::money {

namespace {

using u128 = unsigned __int128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A finite double as its shortest decimal text: digits × 10^exponent.
struct Decimal {
  u128 digits = 0;  // at most 17 decimal digits
  int exponent = 0;
  bool negative = false;
};

Decimal decimal_of(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  Decimal out;
  if (ec != std::errc()) return out;
  const char* p = buf;
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  int fraction_digits = 0;
  bool after_point = false;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') {
      after_point = true;
      continue;
    }
    out.digits = out.digits * 10 + static_cast<unsigned>(*p - '0');
    if (after_point) ++fraction_digits;
  }
  int exponent = 0;
  if (p < end) {
    const char* digits = p + 1;
    if (digits < end && *digits == '+') ++digits;  // from_chars takes no plus sign
    std::from_chars(digits, end, exponent);
  }
  out.exponent = exponent - fraction_digits;
  return out;
}

u128 power_of_ten(int n) {
  u128 out = 1;
  for (int i = 0; i < n; ++i) out *= 10;
  return out;
}

// digits × 10^(exponent + 2), rounded half away from zero, with its sign.
int64_t sen_of_decimal(u128 digits, int exponent, bool negative) {
  const int shift = exponent + 2;
  u128 magnitude = 0;
  if (digits == 0) return 0;
  if (shift >= 0) {
    // Past 19 digits no sen count fits 64 bits.
    if (shift > 19) return negative ? -kMax : kMax;
    const u128 scale = power_of_ten(shift);
    if (digits > static_cast<u128>(kMax) / scale) return negative ? -kMax : kMax;
    magnitude = digits * scale;
  } else if (-shift > 38) {
    magnitude = 0;  // below a hundredth of the smallest sen
  } else {
    const u128 scale = power_of_ten(-shift);
    magnitude = digits / scale;
    if ((digits % scale) * 2 >= scale) ++magnitude;
  }
  if (magnitude > static_cast<u128>(kMax)) magnitude = static_cast<u128>(kMax);
  const auto sen = static_cast<int64_t>(magnitude);
  return negative ? -sen : sen;
}

}  // namespace

double rupiah(int64_t sen) { return static_cast<double>(sen) / 100.0; }

int64_t sen_of(double rupiah) {
  if (std::isnan(rupiah)) return 0;
  const double sen = std::round(rupiah * 100.0);
  if (sen >= 9223372036854775807.0) return kMax;
  if (sen <= -9223372036854775807.0) return -kMax;
  return static_cast<int64_t>(sen);
}

bool is_whole_sen(double rupiah) {
  if (!std::isfinite(rupiah) || !(std::fabs(rupiah) < 9e16)) return false;
  return money::rupiah(sen_of(rupiah)) == rupiah;
}

int64_t typed_sen(double rupiah, std::string_view field) {
  if (!(std::isfinite(rupiah) && std::fabs(rupiah) < kLimit)) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.2f", rupiah);
    throw Error(std::string(field) + " tidak valid: " + shown + ". Besarnya harus kurang dari Rp " + kLimitText + ".");
  }
  if (!is_whole_sen(rupiah)) throw Error(std::string(field) + " maksimal dua angka desimal");
  return sen_of(rupiah);
}

int64_t product_sen(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    if (std::isnan(a) || std::isnan(b)) return 0;
    return (a < 0) != (b < 0) ? -kMax : kMax;
  }
  const Decimal x = decimal_of(a), y = decimal_of(b);
  return sen_of_decimal(x.digits * y.digits, x.exponent + y.exponent, x.negative != y.negative);
}

// Below this size every sen has a double of its own, nearer to it than to any shorter
// decimal, so an amount held to the sen reads back as that sen count (2^42 rupiah).
constexpr double kEverySenApart = 4'398'046'511'104.0;

int64_t round_sen(double amount) {
  // Most amounts are held to the sen already (every line of a restore): their count is
  // read off without spelling the amount out in decimals.
  if (std::fabs(amount) < kEverySenApart && is_whole_sen(amount)) return sen_of(amount);
  return product_sen(amount, 1.0);
}

double round_rupiah(double amount) { return rupiah(round_sen(amount)); }

int64_t divide_sen(int64_t total, int64_t parts) {
  if (parts <= 0) return 0;
  const bool negative = total < 0;
  const u128 magnitude = negative ? static_cast<u128>(-(static_cast<__int128>(total))) : static_cast<u128>(total);
  u128 quotient = magnitude / static_cast<u128>(parts);
  if ((magnitude % static_cast<u128>(parts)) * 2 >= static_cast<u128>(parts)) ++quotient;
  const auto out = static_cast<int64_t>(quotient);
  return negative ? -out : out;
}

int64_t share_sen(int64_t sen, int64_t part, int64_t whole) {
  if (whole == 0) return 0;
  const __int128 numerator = static_cast<__int128>(sen) * part;
  const bool negative = (numerator < 0) != (whole < 0);
  const auto magnitude = static_cast<u128>(numerator < 0 ? -numerator : numerator);
  const auto divisor = static_cast<u128>(whole < 0 ? -static_cast<__int128>(whole) : static_cast<__int128>(whole));
  u128 quotient = magnitude / divisor;
  if ((magnitude % divisor) * 2 >= divisor) ++quotient;
  if (quotient > static_cast<u128>(kMax)) quotient = static_cast<u128>(kMax);
  const auto out = static_cast<int64_t>(quotient);
  return negative ? -out : out;
}

bool to_whole_sen(std::vector<SenLine>& lines, int* changed) {
  if (changed) *changed = 0;
  std::vector<int64_t> debit(lines.size()), credit(lines.size());
  int64_t difference = 0;  // debits minus credits, in sen
  // The line that takes the difference: the largest of those the rounding
  // moved (an amount held as typed, a cash line as paid, stays), or the
  // largest of all when every line was whole already.
  size_t largest = 0, largest_rounded = 0;
  int64_t largest_sen = -1;
  double largest_rounded_size = -1;
  // Amounts past what the books hold are no rounding's business: the caller refuses them.
  for (const SenLine& l : lines)
    if (!(std::fabs(l.debit) < kLimit) || !(std::fabs(l.credit) < kLimit)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    debit[i] = round_sen(lines[i].debit);
    credit[i] = round_sen(lines[i].credit);
    difference += debit[i] - credit[i];
    const int64_t size = std::max(debit[i], credit[i]);
    if (size > largest_sen) {
      largest_sen = size;
      largest = i;
    }
    const double raw_size = std::max(std::fabs(lines[i].debit), std::fabs(lines[i].credit));
    if ((!is_whole_sen(lines[i].debit) || !is_whole_sen(lines[i].credit)) && raw_size > largest_rounded_size) {
      largest_rounded_size = raw_size;
      largest_rounded = i;
    }
  }
  if (difference != 0) {
    if (lines.empty() || std::llabs(difference) > static_cast<int64_t>(lines.size())) return false;
    // A debit line gives up what debits have too much; a credit line takes it.
    auto take = [&](size_t i) {
      const bool on_debit = debit[i] > 0 || credit[i] == 0;
      const int64_t after = on_debit ? debit[i] - difference : credit[i] + difference;
      if (after < 0) return false;
      (on_debit ? debit[i] : credit[i]) = after;
      return true;
    };
    if (!(largest_rounded_size >= 0 && take(largest_rounded)) && !take(largest)) return false;
  }
  int count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double d = rupiah(debit[i]), c = rupiah(credit[i]);
    if (d != lines[i].debit || c != lines[i].credit) ++count;
    lines[i].debit = d;
    lines[i].credit = c;
  }
  if (changed) *changed = count;
  return true;
}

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
