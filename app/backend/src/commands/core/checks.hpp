// Input checks shared by every command that stores what the user typed.
//
// Invariant: a date that reaches the books is a real calendar date written
// YYYY-MM-DD, an amount (or quantity) is a finite number smaller in size than
// `kAmountLimit` (and not below zero where only a size makes sense), an
// amount that posts as it was typed is a whole number of sen, a quantity of
// goods is a whole number of thousandths, a tax
// month is 1 to 12, and every account, contact, product, document or bank
// account a writer names belongs to the organization it writes for. Each
// writer runs these before its first write, so a refused input leaves the
// books as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "db/database.hpp"
#include "util/money.hpp"

namespace brivel::checks {

// Seventy trillion rupiah: far above any real small business's figure, and
// low enough that every sen below it has a double of its own, so an amount
// typed to the sen is stored to the sen (see util/money). The posting helper
// keeps an organization's books as a whole below it too.
inline constexpr double kAmountLimit = money::kLimit;

// "Tanggal tidak valid: {date}. Gunakan format YYYY-MM-DD." unless `date` is
// a real calendar date.
void require_date(const std::string& date);

// Refuses a value that is not finite or whose size reaches `kAmountLimit`.
void require_amount(double value);

// As `require_amount`, and refuses a value below zero with "{field} tidak
// boleh negatif": a count, a cost, a price or a quantity held is never
// negative.
void require_non_negative(double value, std::string_view field = "Nilai");

// An amount that posts as the user typed it: `require_amount`, then no more
// than two decimals ("{field} maksimal dua angka desimal"). Gives its sen.
int64_t require_sen(double value, std::string_view field);
// As `require_sen`, and not below zero.
int64_t require_non_negative_sen(double value, std::string_view field);

// A quantity of goods as the user typed it: `require_amount`, then no more
// than three decimals ("{field} maksimal tiga angka desimal"). Gives its
// thousandths (see util/quantity).
int64_t require_quantity(double value, std::string_view field);
// As `require_quantity`, and not below zero.
int64_t require_non_negative_quantity(double value, std::string_view field);

// Refuses an organization id that names no organization with "Organisasi
// tidak ditemukan." (the database would refuse the write only after it began,
// in its own words).
void require_organization(db::Connection& conn, const std::string& organization_id);

// Refuses a month outside 1..12.
void require_month(long long month);

// A list's search text is a LIKE pattern, which the database takes only up
// to a length: longer than 1.000 characters is refused in words ("Kata
// pencarian terlalu panjang: ..."), not with the database's English.
void require_search_length(std::string_view search);

// What a writer may name by id. Each kind is a table whose rows carry their
// organization.
enum class Owned { account, contact, product, invoice, bill, bank_account, journal_entry };

// Refuses an id that names no row of `kind` in `organization_id` (one of
// another organization, or none at all) with that kind's "... tidak
// ditemukan" message.
void require_owned(db::Connection& conn, Owned kind, const std::string& organization_id, const std::string& id);

// `require_owned` for many ids of one kind: the statement is made once and an
// id named again is not looked up again (a document's thousands of lines name
// a few products many times over).
class OwnedIds {
 public:
  OwnedIds(db::Connection& conn, Owned kind, const std::string& organization_id);
  void require(const std::string& id);

 private:
  Owned kind_;
  const std::string& organization_id_;
  std::optional<db::Statement> lookup_;  // absent when the statement cannot be made: nothing is found
  std::unordered_set<std::string> found_;
};

// The checks of an invoice or bill: both dates, and every line's quantity,
// price and total (the quantity times the price, to the sen), and the
// document's total.
template <typename Lines>
void require_document(const std::string& date, const std::string& due_date, const Lines& lines) {
  require_date(date);
  require_date(due_date);
  int64_t total = 0;
  for (const auto& line : lines) {
    require_quantity(line.quantity, "Jumlah");
    require_amount(line.unit_price);
    require_amount(line.quantity * line.unit_price);
    total += money::product_sen(line.quantity, line.unit_price);
    require_amount(money::rupiah(total));
  }
}

}  // namespace brivel::checks
