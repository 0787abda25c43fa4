/*
 * Rewrites a database error message as an Indonesian sentence by searching it for known English
 * phrases. `plain_text` walks a fixed table in order, and the first phrase that matches picks the
 * function that words the reply. That function receives the text after the phrase: for constraint
 * failures this is a condition or a column list, which `check_text` and `columns_of` take apart
 * and `field_label` puts into words. The tables are constant and nothing is kept between calls, so
 * no order of calls is needed.
 */
#include "db/plain_text.hpp"

#include <cctype>
#include <vector>

namespace brivel::db {

namespace {

// A column's name as the page labels it; the name itself follows in
// parentheses, so a developer can still find it.
std::string field_label(std::string_view column) {
  struct Label {
    std::string_view column;
    std::string_view label;
  };
  static constexpr Label kLabels[] = {
      {"account_type", "Jenis akun"},
      {"contact_type", "Jenis kontak"},
      {"period_type", "Jenis periode"},
      {"status", "Status"},
      {"debit_amount", "Debit"},
      {"credit_amount", "Kredit"},
      {"organization_id", "Organisasi"},
      {"code", "Kode"},
      {"name", "Nama"},
      {"account_id", "Akun"},
      {"contact_id", "Kontak"},
      {"product_id", "Produk"},
      {"sku", "SKU"},
      {"asset_code", "Kode aset"},
      {"invoice_number", "Nomor faktur"},
      {"bill_number", "Nomor tagihan"},
      {"entry_number", "Nomor jurnal"},
  };
  // The match is exact and case-sensitive: `sku` gives "SKU (sku)".
  for (const Label& l : kLabels)
    if (l.column == column) return std::string(l.label) + " (" + std::string(column) + ")";
  // A column missing from the table still gets shown, by its bare name, so a new column works
  // before it has a label.
  return std::string(column);
}

// The cast matters: `isalnum` is undefined for a negative `char`, which a byte of UTF-8 text can
// be.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "t.a, t.b" -> the labels of a and b.
std::string columns_of(std::string_view list) {
  std::string out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    // The last column has no comma after it, so it runs to the end; `start` then passes the size
    // and the loop stops.
    if (end == std::string_view::npos) end = list.size();
    std::string_view part = list.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Drops the table's name: "t.sku" becomes "sku", which is the form the label table is keyed
    // by.
    if (const size_t dot = part.rfind('.'); dot != std::string_view::npos) part.remove_prefix(dot + 1);
    // An empty piece is skipped, so a doubled or trailing comma leaves no stray separator in the
    // sentence.
    if (!part.empty()) out += (out.empty() ? "" : ", ") + field_label(part);
    start = end + 1;
  }
  return out;
}

// "contact_type IN ('customer','supplier','both')": the field and its
// allowed choices; any other condition: the fields it names.
std::string check_text(std::string_view condition) {
  // Skips opening brackets, quotes and spaces, so that the first run of name characters is taken
  // as the field.
  size_t i = 0;
  while (i < condition.size() && !is_name_char(condition[i])) ++i;
  size_t end = i;
  while (end < condition.size() && is_name_char(condition[end])) ++end;
  std::string_view first = condition.substr(i, end - i);
  if (first == "NOT") {
    // "NOT (debit_amount > 0 AND credit_amount > 0)"
    return "Debit dan kredit tidak boleh sama-sama diisi pada satu baris";
  }
  const size_t in = condition.find(" IN (");
  if (in != std::string_view::npos && !first.empty()) {
    std::vector<std::string> choices;
    // Quotes are taken in pairs from the IN onwards: `IN ('customer','both')` yields customer,
    // then both. A quote without a partner ends the list and keeps the choices found so far.
    size_t q = condition.find('\'', in);
    while (q != std::string_view::npos) {
      const size_t close = condition.find('\'', q + 1);
      if (close == std::string_view::npos) break;
      choices.emplace_back(condition.substr(q + 1, close - q - 1));
      q = condition.find('\'', close + 1);
    }
    std::string out = field_label(first) + " tidak valid; pilihan yang diizinkan: ";
    for (size_t c = 0; c < choices.size(); ++c) out += (c > 0 ? ", " : "") + choices[c];
    return out;
  }
  // Reached only when the condition has no IN list, so a list of choices takes precedence over the
  // sign rule.
  if (condition.find(">= 0") != std::string_view::npos) return field_label(first) + " tidak boleh negatif";
  // `first` is empty when the condition holds no name character at all; only the general sentence
  // is left then.
  return first.empty() ? "Isi data tidak valid" : field_label(first) + " tidak valid";
}

// `plain` is a bare function pointer, so the lambdas in the table cannot capture anything; all
// they know of the message is `rest`.
struct Phrase {
  std::string_view english;
  std::string (*plain)(std::string_view rest);
};

// Order matters, since the first match wins: the CHECK entry with a colon must stay ahead of the
// one without, or the shorter phrase would match first and the condition would be lost.
const Phrase kPhrases[] = {
    {"FOREIGN KEY constraint failed",
     [](std::string_view) {
       return std::string(
           "Rujukan data tidak cocok: data yang dirujuk (organisasi, akun, kontak, produk atau dokumen) tidak ditemukan, atau data ini masih dirujuk data lain");
     }},
    {"CHECK constraint failed: ", [](std::string_view rest) { return check_text(rest); }},
    {"CHECK constraint failed", [](std::string_view) { return std::string("Isi data tidak valid"); }},
    {"NOT NULL constraint failed: ", [](std::string_view rest) { return columns_of(rest) + " wajib diisi"; }},
    {"UNIQUE constraint failed: ",
     [](std::string_view rest) { return "Sudah ada data dengan " + columns_of(rest) + " yang sama"; }},
    {"database or disk is full",
     [](std::string_view) {
       return std::string("Disk penuh: perubahan tidak disimpan. Kosongkan ruang disk, lalu coba lagi");
     }},
    {"database is locked",
     [](std::string_view) { return std::string("Pembukuan sedang dipakai proses lain; coba lagi sebentar lagi"); }},
    {"attempt to write a readonly database",
     [](std::string_view) { return std::string("File pembukuan hanya dapat dibaca; perubahan tidak disimpan"); }},
    {"disk I/O error", [](std::string_view) { return std::string("Kesalahan baca/tulis disk pada file pembukuan"); }},
    {"database disk image is malformed", [](std::string_view) { return std::string("File pembukuan rusak"); }},
    {"unable to open database file",
     [](std::string_view) {
       return std::string("File pembukuan tidak dapat dibuka (bukan file biasa atau tanpa izin)");
     }},
    {"file is not a database",
     [](std::string_view) { return std::string("File itu bukan file pembukuan Brivel (bukan basis data SQLite)"); }},
    {"string or blob too big", [](std::string_view) { return std::string("Teks atau data terlalu besar"); }},
    {"out of memory",
     [](std::string_view) { return std::string("Memori tidak cukup untuk menjalankan perintah ini"); }},
    {"interrupted", [](std::string_view) { return std::string("Perintah dihentikan"); }},
};

}  // namespace

// For example, "Baris 2: UNIQUE constraint failed: t.sku" keeps "Baris 2: " and becomes "Baris 2:
// Sudah ada data dengan SKU (sku) yang sama".
std::string plain_text(std::string_view message) {
  for (const Phrase& p : kPhrases) {
    const size_t at = message.find(p.english);
    if (at == std::string_view::npos) continue;
    // A phrase inside a word ("uninterrupted") is not the database's.
    if (at > 0 && is_name_char(message[at - 1])) continue;
    // What comes before the phrase is the program's own prefix ("Baris 2: ").
    return std::string(message.substr(0, at)) + p.plain(message.substr(at + p.english.size()));
  }
  return std::string(message);
}

}  // namespace brivel::db
