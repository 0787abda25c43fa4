// Input checks shared by every command that stores what the user typed.
//
// Invariant: a date that reaches the books is a real calendar date written
// YYYY-MM-DD, an amount (or quantity) is a finite number smaller in size than
// `kAmountLimit`, and a tax month is 1 to 12. Each writer runs these before
// its first write, so a refused input leaves the books as they were.
#pragma once

#include <string>

namespace brivel::checks {

// A thousand trillion rupiah: far above any real small business's figure, and
// low enough that sums of many such figures stay exact to the sen in a double.
inline constexpr double kAmountLimit = 1e15;

// "Tanggal tidak valid: {date}. Gunakan format YYYY-MM-DD." unless `date` is
// a real calendar date.
void require_date(const std::string& date);

// Refuses a value that is not finite or whose size reaches `kAmountLimit`.
void require_amount(double value);

// Refuses a month outside 1..12.
void require_month(long long month);

// The checks of an invoice or bill: both dates, and every line's quantity,
// price and total, and the document's total.
template <typename Lines>
void require_document(const std::string& date, const std::string& due_date, const Lines& lines) {
  require_date(date);
  require_date(due_date);
  double total = 0;
  for (const auto& line : lines) {
    require_amount(line.quantity);
    require_amount(line.unit_price);
    require_amount(line.quantity * line.unit_price);
    total += line.quantity * line.unit_price;
  }
  require_amount(total);
}

}  // namespace brivel::checks
