// Input checks shared by every command that stores what the user typed.
//
// Invariant: a date that reaches the books is a real calendar date written
// YYYY-MM-DD, an amount (or quantity) is a finite number smaller in size than
// `kAmountLimit` (and not below zero where only a size makes sense), a tax
// month is 1 to 12, and every account, contact, product, document or bank
// account a writer names belongs to the organization it writes for. Each
// writer runs these before its first write, so a refused input leaves the
// books as they were.
#pragma once

#include <string>

#include "db/database.hpp"

namespace brivel::checks {

// A thousand trillion rupiah: far above any real small business's figure, and
// low enough that sums of many such figures stay exact to the sen in a double.
inline constexpr double kAmountLimit = 1e15;

// "Tanggal tidak valid: {date}. Gunakan format YYYY-MM-DD." unless `date` is
// a real calendar date.
void require_date(const std::string& date);

// Refuses a value that is not finite or whose size reaches `kAmountLimit`.
void require_amount(double value);

// As `require_amount`, and refuses a value below zero with "... tidak boleh
// negatif": a count, a cost, a price or a quantity held is never negative.
void require_non_negative(double value);

// Refuses an organization id that names no organization with "Organisasi
// tidak ditemukan." (the database would refuse the write only after it began,
// in its own words).
void require_organization(db::Connection& conn, const std::string& organization_id);

// Refuses a month outside 1..12.
void require_month(long long month);

// What a writer may name by id. Each kind is a table whose rows carry their
// organization.
enum class Owned { account, contact, product, invoice, bill, bank_account, journal_entry };

// Refuses an id that names no row of `kind` in `organization_id` (one of
// another organization, or none at all) with that kind's "... tidak
// ditemukan" message.
void require_owned(db::Connection& conn, Owned kind, const std::string& organization_id, const std::string& id);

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
