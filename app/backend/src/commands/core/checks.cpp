/*
 * Turns typed input into values a writer can store, or throws an Error with an Indonesian message.
 * Numeric checks are layered: the finite and size test runs first, then the sign test where one
 * applies, then the conversion to whole sen or thousandths, which also receives the field name.
 * Ownership checks go through one prepared count per kind of record, and a query that fails counts
 * as a record not found.
 */
#include "commands/core/checks.hpp"

#include <algorithm>
#include <cmath>

#include "util/dates.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"
#include "util/quantity.hpp"

namespace brivel::checks {

void require_date(const std::string& date) {
  if (!dates::is_iso_date(date)) throw Error("Tanggal tidak valid: " + date + ". Gunakan format YYYY-MM-DD.");
}

namespace {

// Called once the value is known to be out of bounds, so it always throws. 1e20 is still written
// out, while 1e21 and above becomes the phrase; NaN and infinity go to number_text.
[[noreturn]] void refuse_amount(double value) {
  // Shown as the user would write it, never in an exponent form. Only sizes
  // past the limit are refused, where a double no longer holds every sen, so
  // the whole rupiah are shown; a size no one types reads as too large rather
  // than as hundreds of digits.
  const std::string shown =
      std::isfinite(value) && std::fabs(value) >= 1e21 ? "angka terlalu besar" : text::number_text(value);
  throw Error("Nilai tidak valid: " + shown + ". Angka harus berupa bilangan yang besarnya kurang dari " +
              money::kLimitText + ".");
}

}  // namespace

void require_amount(double value) {
  // The whole condition is negated so that NaN, which fails isfinite, is refused along with sizes
  // at or past the limit.
  if (!(std::isfinite(value) && std::fabs(value) < kAmountLimit)) refuse_amount(value);
}

void require_non_negative(double value, std::string_view field) {
  require_amount(value);
  // NaN compares false with zero and would slip past this test, so require_amount has to run
  // first. Negative zero is accepted.
  if (value < 0) throw Error(std::string(field) + " tidak boleh negatif");
}

int64_t require_sen(double value, std::string_view field) {
  // The size check precedes the conversion, so typed_sen only ever gets a finite value below the
  // limit.
  require_amount(value);
  return money::typed_sen(value, field);
}

int64_t require_non_negative_sen(double value, std::string_view field) {
  require_non_negative(value, field);
  return money::typed_sen(value, field);
}

int64_t require_quantity(double value, std::string_view field) {
  require_amount(value);
  return quantity::typed_milli(value, field);
}

int64_t require_non_negative_quantity(double value, std::string_view field) {
  require_non_negative(value, field);
  return quantity::typed_milli(value, field);
}

namespace {

// Fixed table names only: the id and the organization are bound.
const char* table_of(Owned kind) {
  switch (kind) {
    case Owned::account: return "accounts";
    case Owned::contact: return "contacts";
    case Owned::product: return "products";
    case Owned::invoice: return "invoices";
    case Owned::bill: return "bills";
    case Owned::bank_account: return "bank_accounts";
    case Owned::journal_entry: return "journal_entries";
  }
  return "accounts";
}

std::string missing_text(Owned kind, const std::string& id) {
  switch (kind) {
    case Owned::account: return "Akun " + id + " tidak ditemukan";
    case Owned::contact: return "Kontak tidak ditemukan";
    case Owned::product: return "Produk " + id + " tidak ditemukan";
    case Owned::invoice: return "Faktur tidak ditemukan";
    case Owned::bill: return "Tagihan tidak ditemukan";
    case Owned::bank_account: return "Rekening bank tidak ditemukan";
    case Owned::journal_entry: return "Jurnal tidak ditemukan";
  }
  return "Akun " + id + " tidak ditemukan";
}

}  // namespace

// A failed prepare is not reported here: lookup_ stays empty and require then refuses every id.
// The organization id is kept by reference, so the caller's string must outlive this object.
OwnedIds::OwnedIds(db::Connection& conn, Owned kind, const std::string& organization_id)
    : kind_(kind), organization_id_(organization_id) {
  try {
    lookup_.emplace(conn.prepare(std::string("SELECT COUNT(*) FROM ") + table_of(kind) +
                                 " WHERE id = ?1 AND organization_id = ?2"));
  } catch (const Error&) {
  }
}

// Only ids that were found are remembered. An unknown id throws before the insert, so asking for
// it again runs the query again.
void OwnedIds::require(const std::string& id) {
  if (found_.contains(id)) return;
  int64_t found = 0;
  if (lookup_) {
    try {
      // An earlier call may have thrown between step and the closing reset, and a statement must
      // be reset before new values are bound.
      lookup_->reset();
      lookup_->bind_all(id, organization_id_);
      if (lookup_->step()) found = lookup_->integer(0);
      lookup_->reset();  // holds no read open between ids
    } catch (const Error&) {
      found = 0;
    }
  }
  if (found == 0) throw Error(missing_text(kind_, id));
  found_.insert(id);
}

void require_owned(db::Connection& conn, Owned kind, const std::string& organization_id, const std::string& id) {
  // The temporary checker lives only for this statement, so nothing is cached between calls; use
  // OwnedIds directly for many ids.
  OwnedIds(conn, kind, organization_id).require(id);
}

void require_organization(db::Connection& conn, const std::string& organization_id) {
  if (conn.query_integer("SELECT COUNT(*) FROM organizations WHERE id = ?1", organization_id).value_or(0) == 0)
    throw Error("Organisasi tidak ditemukan.");
}

void require_search_length(std::string_view search) {
  constexpr long kMaxSearchCharacters = 1000;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9,
  // and only C3 is counted. Exactly 1000 characters pass and 1001 are refused.
  const auto characters =
      std::count_if(search.begin(), search.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
  if (characters > kMaxSearchCharacters)
    throw Error("Kata pencarian terlalu panjang: paling banyak 1.000 karakter, yang diberikan " +
                money::grouped_magnitude(static_cast<double>(characters)) + " karakter");
}

void require_month(long long month) {
  if (month < 1 || month > 12)
    throw Error("Bulan tidak valid: " + std::to_string(month) + ". Gunakan bulan 1 sampai 12.");
}

}  // namespace brivel::checks
