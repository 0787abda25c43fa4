/*
 * Turns CSV text into rows of cells, ties known columns to header titles, and reads cells as
 * numbers. An import calls read_rows first, builds Columns from the first row, then calls
 * require_fits on each further row before taking its cells. Splitting never throws: an unclosed
 * quote is only marked on the row, and require_fits refuses it later, so the caller can report it
 * with the row's line. The number reader stands apart and works on a single cell.
 */
#include "commands/trade/csv_import.hpp"

#include <cctype>
#include <cstdlib>

#include "util/error.hpp"
#include "util/text.hpp"

namespace brivel::commands::csv_import {

namespace {

// The line feed is left out because it ends a row; skipping it would join two lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The separator of the header line, counted outside quotes.
char separator_of(std::string_view content) {
  size_t commas = 0, semicolons = 0;
  bool quoted = false;
  for (char c : content) {
    // A doubled quote flips this twice and so changes nothing. A line feed inside quotes does not
    // end the count, since the quoted test comes before it.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

// Lower case letters and digits only: "Harga Beli", "harga_beli" and
// "HARGA-BELI" are one name.
std::string header_key(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Empty is false, which is how "5," and ",5" come to be refused in read_number.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Digits grouped by thousands with dots: "1", "15.000", "1.234.567".
bool grouped_digits(std::string_view s) {
  size_t dot = s.find('.');
  // Without a dot any length will do, so "1500" passes as well as "1.500".
  if (dot == std::string_view::npos) return all_digits(s);
  if (dot == 0 || dot > 3 || !all_digits(s.substr(0, dot))) return false;
  // Each step must start at a dot followed by three digits: "1.234.567" leaves ".234.567", then
  // ".567", then nothing. "12.5" fails at ".5".
  for (s.remove_prefix(dot); !s.empty(); s.remove_prefix(4))
    if (s.size() < 4 || s[0] != '.' || !all_digits(s.substr(1, 3))) return false;
  return true;
}

}  // namespace

std::vector<Row> read_rows(std::string_view content) {
  // Must come first, or a quoted first title would not begin with its quote.
  content = text::strip_bom(content);
  std::vector<Row> rows;
  if (content.empty()) return rows;
  const char separator = separator_of(content);

  size_t line = 1;
  size_t i = 0;
  while (i < content.size()) {
    Row row;
    row.line = line;
    bool row_ended = false;
    // Ends only after a cell with no separator behind it, so "a;b;" gives three cells, the last
    // one empty, even at the end of the text.
    while (!row_ended) {
      std::string cell;
      while (i < content.size() && is_blank(content[i])) ++i;
      // A quote opens a quoted cell only at its start; further in, it is plain text.
      if (i < content.size() && content[i] == '"') {
        ++i;
        for (;;) {
          if (i >= content.size()) {
            row.unclosed_quote = true;
            break;
          }
          const char c = content[i++];
          if (c == '"') {
            // Two quotes in a row stand for one and the cell goes on; a single one closes it.
            if (i < content.size() && content[i] == '"') {
              cell += '"';
              ++i;
              continue;
            }
            break;
          }
          // Line breaks inside a cell must be counted too, or later rows would report too low a
          // line.
          if (c == '\n') ++line;
          cell += c;
        }
        // Text after the closing quote belongs to the cell too ("8" kg).
        std::string rest;
        while (i < content.size() && content[i] != separator && content[i] != '\n') rest += content[i++];
        cell += text::trim(rest);
      } else {
        while (i < content.size() && content[i] != separator && content[i] != '\n') cell += content[i++];
        cell = text::trim(cell);
      }
      row.cells.push_back(std::move(cell));
      if (i < content.size() && content[i] == separator) {
        ++i;
        continue;
      }
      row_ended = true;
      if (i < content.size()) {  // a line feed
        ++i;
        ++line;
      }
    }
    // A line such as ";;" has several cells and is not blank. A blank first line is kept, so it is
    // taken as the header instead of the next line silently moving up.
    const bool blank = row.cells.size() == 1 && row.cells[0].empty() && !row.unclosed_quote;
    if (!blank || rows.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

Columns::Columns(const Row& header, const std::vector<Column>& known)
    : width_(header.cells.size()), index_(known.size()), titles_(known.size()) {
  for (size_t k = 0; k < known.size(); ++k) titles_[k] = known[k].name;
  for (size_t h = 0; h < header.cells.size(); ++h) {
    const std::string key = header_key(header.cells[h]);
    if (key.empty()) continue;
    for (size_t k = 0; k < known.size(); ++k) {
      bool named = false;
      for (const char* name : known[k].header_names) named = named || key == header_key(name);
      if (!named) continue;
      // Two different names of one column clash as well, such as "nama" and "name". The stored
      // title is still the first one here, so the message can show both.
      if (index_[k])
        throw Error("Baris judul memuat kolom " + std::string(known[k].name) + " dua kali: \"" + titles_[k] +
                    "\" dan \"" + header.cells[h] + "\"");
      index_[k] = h;
      titles_[k] = header.cells[h];
    }
  }
  if (!known.empty() && !index_[0]) {
    std::string names;
    for (const Column& c : known) names += std::string(names.empty() ? "" : ", ") + c.header_names.front();
    throw Error("Baris judul (baris 1) tidak memuat kolom \"" + std::string(known[0].header_names.front()) +
                "\". Baris pertama harus berisi nama kolom, misalnya: " + names);
  }
}

// The returned reference points into the row, or to a lasting empty text, so it must not outlive
// the row. The caller must keep k below the number of known columns.
const std::string& Columns::cell(const Row& row, size_t k) const {
  static const std::string empty;
  if (!index_[k] || *index_[k] >= row.cells.size()) return empty;
  return row.cells[*index_[k]];
}

void Columns::require_fits(const Row& row) const {
  // Checked before the width, because an unclosed cell has swallowed the rest of the text and the
  // cell count means little.
  if (row.unclosed_quote) throw Error("tanda kutip (\") tidak ditutup; baris ini dan sesudahnya tidak dapat dibaca");
  size_t used = row.cells.size();
  while (used > width_ && row.cells[used - 1].empty()) --used;
  // Under a header of 5, a row of 7 whose last two cells are empty fits; a row of 4 is refused, as
  // it may have lost a separator anywhere.
  if (used != width_)
    throw Error("berisi " + std::to_string(used) + " kolom, sedangkan baris judul berisi " + std::to_string(width_) +
                " kolom; periksa pemisah dan tanda kutip");
}

double read_number(const std::string& cell, const std::string& title) {
  std::string_view s = cell;
  if (s.empty()) return 0;
  auto refuse = [&]() -> double {
    throw Error("Kolom \"" + title + "\" bukan angka: \"" + cell + "\" (tulis misalnya 15.000 atau 1.500,50)");
  };
  bool negative = false;
  // One sign at most is taken off; a second one, or a sign alone, fails the digit checks below.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::string_view whole = s, decimals;
  // Splits at the first comma, so a second comma, or a dot after it, ends up in the decimals and
  // is refused.
  if (const size_t comma = s.find(','); comma != std::string_view::npos) {
    whole = s.substr(0, comma);
    decimals = s.substr(comma + 1);
    if (!all_digits(decimals) || !grouped_digits(whole)) return refuse();
    // "1,500" is one and a half here but fifteen hundred where commas group
    // thousands (as a spreadsheet shows them): neither is taken on a guess.
    if (decimals.size() == 3 && whole.size() <= 3 && whole.find('.') == std::string_view::npos && whole[0] != '0')
      throw Error("Kolom \"" + title + "\" bermakna ganda: \"" + cell +
                  "\" (tulis 1.500 untuk ribuan atau 1,5 untuk desimal)");
  } else if (!grouped_digits(whole)) {
    // One dot that cannot separate thousands ("12.5", "1500.25") is a
    // decimal point, as spreadsheets write it.
    const size_t dot = s.find('.');
    // A second dot, or no digits on either side of the one dot, is refused: "1.50.5", "12.".
    if (dot == std::string_view::npos || s.find('.', dot + 1) != std::string_view::npos ||
        !all_digits(s.substr(0, dot)) || !all_digits(s.substr(dot + 1)))
      return refuse();
    whole = s.substr(0, dot);
    decimals = s.substr(dot + 1);
  }
  // Rebuilds the number without grouping and with a dot for decimals: "1.500,50" becomes
  // "1500.50".
  std::string plain;
  for (char c : whole)
    if (c != '.') plain += c;
  if (!decimals.empty()) plain += "." + std::string(decimals);
  const double value = std::strtod(plain.c_str(), nullptr);
  return negative ? -value : value;
}

}  // namespace brivel::commands::csv_import
