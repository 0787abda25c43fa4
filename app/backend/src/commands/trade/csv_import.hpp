// Reading an import's CSV text: the cells of each row, the columns found by
// the header's names, and numbers as Indonesians write them.
//
// Invariant: a cell reaches a column only through the header's name for it,
// so a row can never land shifted: a row whose number of cells differs from
// the header's, or a number that reads in no way or in more than one way, is
// refused naming the row and the column, and nothing of it is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivel::commands::csv_import {

struct Row {
  size_t line = 0;  // the text line the row starts on, counted from 1
  std::vector<std::string> cells;
  bool unclosed_quote = false;  // the text ended inside a quoted cell
};

// The text read whole. The first row is the header; a leading byte-order mark
// is dropped. The separator is the header's: a semicolon when it holds more
// semicolons than commas (outside quotes), a comma otherwise. A cell in
// double quotes holds separators, line breaks and doubled quotes ("") as
// text, its white space kept; an unquoted cell is trimmed. Only a line feed
// ends a line (a carriage return before it is dropped). Blank lines give no
// row but keep their number. No row at all when the text is empty.
std::vector<Row> read_rows(std::string_view content);

// A column an import knows: the name used in messages and the header names
// it is known by, compared without case, spaces, "_" or "-".
struct Column {
  const char* name;
  std::vector<const char*> header_names;
};

// Where each known column sits in the header, and the header's own titles.
class Columns {
 public:
  // Refuses a header without the first column of `known` (the one every row
  // needs) or naming a column twice; other header names are left unread.
  Columns(const Row& header, const std::vector<Column>& known);

  // The row's cell for known column `k`; empty when the header has no such column.
  const std::string& cell(const Row& row, size_t k) const;
  // The column as the header titles it (its known name when absent).
  const std::string& title(size_t k) const { return titles_[k]; }
  bool present(size_t k) const { return index_[k].has_value(); }

  // Refuses a row that does not fit the header: another number of cells
  // (empty cells past the header's end aside) or an unclosed quote.
  void require_fits(const Row& row) const;

 private:
  size_t width_ = 0;
  std::vector<std::optional<size_t>> index_;
  std::vector<std::string> titles_;
};

// A cell read as a number the Indonesian way: "15.000" is fifteen thousand,
// "1.500,50" and "1500,5" have decimals; "12.5", whose dot cannot be a
// thousands separator, is twelve and a half. An empty cell is 0. Anything
// else ("5x", "1,500.00", "1e3", "Rp 500"), and "1,500", which reads as 1,5
// or as 1.500 by who wrote it, is refused naming `title`.
double read_number(const std::string& cell, const std::string& title);

}  // namespace brivel::commands::csv_import
