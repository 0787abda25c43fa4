// Money as the books hold it, and the amount texts that commands write into
// messages and journal descriptions.
//
// Invariant: every amount the books store is `sen / 100.0` for a whole number
// of sen, within `kLimitSen`, where each sen has a double of its own (the
// columns stay REAL rupiah, as older devices and the sync format send them).
// What a user types must already be such an amount (`typed_sen`); what the
// program computes is rounded once, half away from zero, on the exact decimal
// value of the numbers it is computed from (`product_sen`, `round_sen`), so
// 1 × 1.005 gives 1.01 and 3 × 0.335 gives 1.01, whatever the nearest binary
// doubles would. Sums are taken in sen as 64-bit integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivel::money {

// Seventy trillion rupiah, in sen. Below 2^46 rupiah (about 70.37 trillion)
// the doubles are closer together than a sen, so every sen is held exactly.
inline constexpr int64_t kLimitSen = 7'000'000'000'000'000;
inline constexpr double kLimit = 70'000'000'000'000.0;
// The limit as the messages show it.
inline constexpr const char* kLimitText = "70.000.000.000.000";

// The rupiah amount of whole sen: the double nearest to sen / 100.
double rupiah(int64_t sen);

// The sen of an amount already held as whole sen, or of the nearest sen when
// it is not (a sum of such amounts read as a double). Saturates past the
// 64-bit range; not-a-number reads 0.
int64_t sen_of(double rupiah);

// Whether `rupiah` is exactly the double of a whole number of sen.
bool is_whole_sen(double rupiah);

// An amount a user typed, in sen. Refuses, naming `field`, one that is not
// finite, not below `kLimit` in size, or has more than two decimals:
// "{field} maksimal dua angka desimal".
int64_t typed_sen(double rupiah, std::string_view field);

// a × b, each read as its shortest decimal text, rounded half away from zero
// to the sen. Saturates past the 64-bit range; not-a-number reads 0.
int64_t product_sen(double a, double b);
// As product_sen(amount, 1): a computed amount brought to the sen.
int64_t round_sen(double amount);
// `round_sen` as rupiah.
double round_rupiah(double amount);

// The whole sen of `total` divided by `parts`, rounded half away from zero.
int64_t divide_sen(int64_t total, int64_t parts);

// `sen` × `part` / `whole` exactly, rounded half away from zero to the sen:
// the share of a value that a part of a quantity carries (`whole` not 0).
// Saturates past the 64-bit range.
int64_t share_sen(int64_t sen, int64_t part, int64_t whole);

// A journal entry's lines brought to the whole sen: each line rounded, and
// what that rounding moved between debits and credits put on the largest of
// the lines that were not whole sen (the first of equals; the entry's
// largest line when all were), so the entry balances exactly and a line
// already whole (a cash line as paid) keeps its amount. Lines
// that already hold whole sen and balance are left as they are. Gives the
// number of lines it changed; refuses (false, nothing changed) lines whose
// sides are further apart than rounding could explain (more than one sen
// per line) or whose largest line would fall below zero. Shared by
// everything that brings older lines to the sen: the file's upgrade and
// entries arriving from older devices.
struct SenLine {
  double debit = 0;
  double credit = 0;
};
bool to_whole_sen(std::vector<SenLine>& lines, int* changed = nullptr);
// The same over any line type with `debit` and `credit` members.
template <class Line>
bool to_whole_sen_lines(std::vector<Line>& lines, int* changed = nullptr) {
  std::vector<SenLine> sen;
  sen.reserve(lines.size());
  for (const Line& l : lines) sen.push_back({l.debit, l.credit});
  if (!to_whole_sen(sen, changed)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].debit = sen[i].debit;
    lines[i].credit = sen[i].credit;
  }
  return true;
}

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
