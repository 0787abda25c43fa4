// A small PDF document builder for the report export.
//
// Owns page layout: A4 portrait pages with uniform margins, left-aligned
// wrapped paragraphs, vertical gaps measured in lines of the default text,
// and framed tables whose columns share the text width by relative weights.
// Invariants: the content is laid out once, in `render`, and the result is
// the whole PDF in memory (the caller decides where it goes, so a failure
// never leaves a half-written file); text is shaped only with the family's
// own faces, never hyphenated; the same content, title and creation time
// give the same bytes.
#pragma once

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "commands/reports/pdf/fonts.hpp"

namespace brivel::pdf {

struct TextStyle {
  bool bold = false;
  double size = 12;  // points
};

struct Cell {
  std::string text;
  TextStyle style;
};

// A table under construction. A row must have one cell per column; the
// builder refuses any other row with its own message.
class Table {
 public:
  explicit Table(std::vector<double> weights);
  void row(std::vector<Cell> cells);
  const std::vector<double>& weights() const { return weights_; }
  const std::vector<std::vector<Cell>>& rows() const { return rows_; }

 private:
  std::vector<double> weights_;
  std::vector<std::vector<Cell>> rows_;
};

class Document {
 public:
  static constexpr double kMillimetre = 72.0 / 25.4;
  static constexpr double kPageWidth = 210 * kMillimetre;
  static constexpr double kPageHeight = 297 * kMillimetre;

  // `family` must outlive the document.
  Document(const FontFamily& family, std::string title, double margin_mm);

  void paragraph(std::string text, TextStyle style = {});
  // Empty space `lines` lines high at the default text size.
  void gap(double lines);
  void table(Table table);

  // Lays the content out and returns the PDF. `created` is the document's
  // creation time in its metadata. Throws brivel::Error with the builder's
  // message (e.g. "Could not fit an element on a new page").
  std::string render(std::chrono::system_clock::time_point created) const;

 private:
  struct Paragraph {
    std::string text;
    TextStyle style;
  };
  struct Gap {
    double lines;
  };
  using Element = std::variant<Paragraph, Gap, Table>;

  const FontFamily& family_;
  std::string title_;
  double margin_;
  std::vector<Element> elements_;

  friend class Layout;
};

}  // namespace brivel::pdf
