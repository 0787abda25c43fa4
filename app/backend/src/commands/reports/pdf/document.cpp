/*
 * Turns a queue of paragraphs, gaps and tables into a PDF held in a string. Document only stores
 * the elements; render opens a cairo surface that writes through append_bytes, and Layout walks
 * the queue once, moving the cursor y_ down the page and opening a new page when the next lines do
 * not fit. Paragraphs and cells alike go through make_text, which cleans the text, has pango wrap
 * it and records where each line lies, so the placing code can cut a text between lines. Lengths
 * are in points, converted from pango units as they are read.
 */
#include "commands/reports/pdf/document.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>

#include "util/error.hpp"

namespace brivel::pdf {

namespace {

// Must equal the default of TextStyle::size, so that a gap of one line is as high as a line of
// default text.
constexpr double kDefaultSize = 12;
// About 2.83 points, kept on all four sides of a cell: a row is its tallest text plus 5.67.
constexpr double kCellPadding = 1 * Document::kMillimetre;
constexpr double kRuleWidth = 0.5;
// Tolerance for comparing positions built from sums of line heights.
constexpr double kSlack = 1e-6;

struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// One wrapped line, in points from the top left of its layout. The pointer is good only while the
// layout lives unchanged.
struct Line {
  PangoLayoutLine* line;  // owned by the layout
  double top;
  double bottom;
  double baseline;
  double x;
};

// One laid-out text: its lines with their positions from the text's top.
struct Text {
  // Must live as long as `lines`, which point into it. Moving a Text keeps them valid, since the
  // layout itself stays where it is.
  std::unique_ptr<PangoLayout, GObjectUnref> layout;
  std::vector<Line> lines;
  double height() const { return lines.empty() ? 0 : lines.back().bottom - lines.front().top; }
  // Height of lines [from, to).
  double span(size_t from, size_t to) const { return to > from ? lines[to - 1].bottom - lines[from].top : 0; }
  // The largest `to` such that lines [from, to) fit in `room`.
  size_t fit(size_t from, double room) const {
    size_t to = from;
    while (to < lines.size() && span(from, to + 1) <= room + kSlack) ++to;
    return to;
  }
};

// Noncharacters (U+FDD0..U+FDEF and the last two code points of every
// plane) are well-formed UTF-8, but cairo refuses a string holding one
// ("input string not valid UTF-8") and the whole export would fail.
bool is_noncharacter(gunichar c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The text as the renderer takes it: bytes that are not UTF-8 and
// noncharacters are each replaced with U+FFFD.
std::string renderable(const std::string& text) {
  std::string valid;
  // Given a length, the check also refuses zero bytes, so they are replaced below like any other
  // bad byte and no later C string ends early.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    valid = text;
  } else {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    valid = fixed;
    g_free(fixed);
  }
  // Every noncharacter is three or four bytes, starting 0xEF or 0xF0..0xF4.
  if (valid.find_first_of("\xEF\xF0\xF1\xF2\xF3\xF4") == std::string::npos) return valid;
  std::string out;
  out.reserve(valid.size());
  for (const char* p = valid.data(); p < valid.data() + valid.size();) {
    // Stepping by the lead byte relies on `valid` being well-formed by now.
    const char* next = g_utf8_next_char(p);
    if (is_noncharacter(g_utf8_get_char(p))) out += "\uFFFD";
    else out.append(p, next);
    p = next;
  }
  return out;
}

// Pango looks for a break inside one unbroken word by trying ever longer
// runs, so its time grows with the square of the word's length. A break
// opportunity (a zero-width space) every kMaxUnbroken characters keeps the
// layout linear; text beyond kMaxTextChars is cut with an ellipsis.
constexpr size_t kMaxUnbroken = 200;
constexpr size_t kMaxTextChars = 16000;

std::string bounded_text(const std::string& valid) {
  std::string out;
  // Room for up to four bytes per kept character, three per inserted zero-width space and three
  // for the ellipsis.
  out.reserve(std::min(valid.size(), kMaxTextChars * 4) + valid.size() / kMaxUnbroken * 3 + 3);
  size_t run = 0, chars = 0;
  for (size_t i = 0; i < valid.size();) {
    const unsigned char c = static_cast<unsigned char>(valid[i]);
    // Length from the lead byte alone, so the input must be valid UTF-8. For 0xE2, the shift by 5
    // gives 7, not 6, and the shift by 4 gives 0xE: three bytes.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    // Tested before a character is added: a text of exactly 16000 characters ends the loop first
    // and stays whole, while one of 16001 keeps 16000 and gains the ellipsis. Inserted breaks are
    // not counted.
    if (chars == kMaxTextChars) {
      out += "\u2026";
      break;
    }
    if (g_unichar_isspace(g_utf8_get_char(valid.data() + i))) {
      run = 0;
    } else if (++run > kMaxUnbroken) {
      // The break goes before the 201st character, which then counts as the first of the next run.
      out += "\u200B";
      run = 1;
    }
    out.append(valid, i, len);
    i += len;
    ++chars;
  }
  return out;
}

// Cairo calls this from C, where an exception must not pass. Running out of memory becomes a write
// error instead, which render finds in the surface's status.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

}  // namespace

Table::Table(std::vector<double> weights) : weights_(std::move(weights)) {}

void Table::row(std::vector<Cell> cells) {
  // place_table finds a cell's borders at edges_[i] and edges_[i + 1], so a row with more cells
  // than columns would read past the end.
  if (cells.size() != weights_.size()) {
    throw Error("Table row has " + std::to_string(cells.size()) + " cells, the table has " +
                std::to_string(weights_.size()) + " columns");
  }
  rows_.push_back(std::move(cells));
}

// Converts the margin to points, 20 mm to about 56.7. Whether it leaves room for content is
// checked only when render builds the Layout.
Document::Document(const FontFamily& family, std::string title, double margin_mm)
    : family_(family), title_(std::move(title)), margin_(margin_mm * kMillimetre) {}

void Document::paragraph(std::string text, TextStyle style) {
  elements_.emplace_back(Paragraph{std::move(text), style});
}
void Document::gap(double lines) { elements_.emplace_back(Gap{lines}); }
void Document::table(Table table) { elements_.emplace_back(std::move(table)); }

// Places the elements page by page onto one cairo context.
class Layout {
 public:
  Layout(const Document& doc, cairo_t* cr, PangoContext* context)
      : doc_(doc),
        cr_(cr),
        context_(context),
        left_(doc.margin_),
        width_(Document::kPageWidth - 2 * doc.margin_),
        top_(doc.margin_),
        bottom_(Document::kPageHeight - doc.margin_),
        y_(doc.margin_) {
    // With 20 mm margins the text box is about 481.9 wide and runs from 56.7 to 785.2 down the
    // page.
    if (width_ <= 0 || bottom_ <= top_) throw Error("The page margins leave no room for content");
    // Measured with the real font, because line height comes from its metrics and not from the
    // size alone.
    line_height_ = make_text("X", TextStyle{false, kDefaultSize}, width_).height();
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, kRuleWidth);
  }

  void run() {
    for (const auto& element : doc_.elements_) {
      if (const auto* p = std::get_if<Document::Paragraph>(&element)) {
        place_paragraph(*p);
      } else if (const auto* g = std::get_if<Document::Gap>(&element)) {
        // A gap stops at the bottom margin and never opens a page; what is left of it is dropped.
        // With 10 points left, a gap of 28 uses those 10 and the next element starts at the top of
        // a new page. Negative gaps count as zero.
        y_ = std::min(y_ + std::max(0.0, g->lines) * line_height_, bottom_);
      } else {
        place_table(std::get<Table>(element));
      }
    }
  }

 private:
  // Wraps `content` to `width` and copies the line positions out of pango. An empty text still has
  // one line, so an empty paragraph or cell takes up a line's height.
  Text make_text(const std::string& content, TextStyle style, double width) {
    Text text;
    text.layout.reset(pango_layout_new(context_));
    PangoLayout* layout = text.layout.get();
    const std::string valid = bounded_text(renderable(content));
    pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
    // An absolute size is in device units, which are points on a PDF surface, so no resolution
    // enters into it.
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    // At least 1, because a narrow column less its padding can come out negative, and pango takes
    // -1 to mean no wrapping at all.
    pango_layout_set_width(layout, std::max(1, static_cast<int>(std::floor(width * PANGO_SCALE))));
    // Breaks between words where it can, and inside a word only when the word is wider than the
    // line.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes over the attribute, so only the list is released here.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
      int y0 = 0;
      int y1 = 0;
      // The ranges of neighbouring lines meet without a gap, which lets span subtract one top from
      // one bottom.
      pango_layout_iter_get_line_yrange(it, &y0, &y1);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      text.lines.push_back(Line{pango_layout_iter_get_line_readonly(it), y0 / double(PANGO_SCALE),
                                y1 / double(PANGO_SCALE), pango_layout_iter_get_baseline(it) / double(PANGO_SCALE),
                                logical.x / double(PANGO_SCALE)});
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return text;
  }

  // Draws lines [from, to) of `text` with the first line's top at `y`.
  void draw_lines(const Text& text, size_t from, size_t to, double x, double y) {
    // Also guards the index below: a cell whose text ended on an earlier page arrives with `from`
    // equal to its line count.
    if (from >= to) return;
    // Where the layout's own top would lie. If the first line drawn has top 42 and `y` is 56.7,
    // the origin is 14.7.
    const double origin = y - text.lines[from].top;
    for (size_t i = from; i < to; ++i) {
      cairo_move_to(cr_, x + text.lines[i].x, origin + text.lines[i].baseline);
      pango_cairo_show_layout_line(cr_, text.lines[i].line);
    }
  }

  // Separates "try the next page" from "will never fit"; without it the placing loops could open
  // pages forever.
  bool at_page_top() const { return y_ <= top_ + kSlack; }

  void new_page() {
    cairo_show_page(cr_);
    y_ = top_;
  }

  [[noreturn]] static void does_not_fit() { throw Error("Could not fit an element on a new page"); }

  void place_paragraph(const Document::Paragraph& p) {
    const Text text = make_text(p.text, p.style, width_);
    size_t next = 0;
    while (next < text.lines.size()) {
      // Takes as many lines as the rest of the page holds; the loop carries on with the others on
      // the next page.
      const size_t end = text.fit(next, bottom_ - y_);
      if (end == next) {
        if (at_page_top()) does_not_fit();
        new_page();
        continue;
      }
      draw_lines(text, next, end, left_, y_);
      y_ += text.span(next, end);
      next = end;
    }
  }

  // Only adds to the path; draw_row_part strokes the row's rules together.
  void rule(double x0, double y0, double x1, double y1) {
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
  }

  // One stretch of a row on one page: the frame lines and the lines [from, to)
  // of each cell.
  void draw_row_part(const std::vector<Text>& cells, const std::vector<size_t>& from, const std::vector<size_t>& to,
                     double height, bool first_part, bool top_rule, bool bottom_rule) {
    // Only the first part of a row has top padding; a continued part starts right at the page top.
    const double text_top = y_ + (first_part ? kCellPadding : 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      draw_lines(cells[i], from[i], to[i], edges_[i] + kCellPadding, text_top);
    }
    for (double x : edges_) rule(x, y_, x, y_ + height);
    if (top_rule) rule(edges_.front(), y_, edges_.back(), y_);
    if (bottom_rule) rule(edges_.front(), y_ + height, edges_.back(), y_ + height);
    cairo_stroke(cr_);
    y_ += height;
  }

  void place_table(const Table& table) {
    const auto& weights = table.weights();
    if (weights.empty()) throw Error("A table needs at least one column");
    double total = 0;
    for (double w : weights) {
      // Written as !(w > 0) so that NaN is refused too.
      if (!(w > 0) || !std::isfinite(w)) throw Error("Table column weights must be positive");
      total += w;
    }
    edges_.assign(1, left_);
    // Weights 1 and 3 over 481.9 points from 56.7 give borders at 56.7, 177.2 and 538.6.
    for (double w : weights) edges_.push_back(edges_.back() + width_ * w / total);

    bool segment_start = true;  // the next row opens the table on this page
    for (const auto& row : table.rows()) {
      std::vector<Text> cells;
      double content = 0;
      for (size_t i = 0; i < row.size(); ++i) {
        cells.push_back(make_text(row[i].text, row[i].style, edges_[i + 1] - edges_[i] - 2 * kCellPadding));
        content = std::max(content, cells.back().height());
      }
      const double height = content + 2 * kCellPadding;
      std::vector<size_t> from(cells.size(), 0);
      std::vector<size_t> to(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) to[i] = cells[i].lines.size();

      // A row that would fit on an empty page moves there whole. With 100 points left, a row of
      // 150 moves, while one of 900 stays and is split from here on.
      if (height > bottom_ - y_ + kSlack && height <= bottom_ - top_ && !at_page_top()) {
        new_page();
        // The rule above this row stayed on the previous page, so the row must draw its own.
        segment_start = true;
      }
      if (height <= bottom_ - y_ + kSlack) {
        draw_row_part(cells, from, to, height, true, segment_start, true);
        segment_start = false;
        continue;
      }
      split_row(cells, segment_start);
      segment_start = false;
    }
  }

  // A row taller than a page: its lines run on over as many pages as needed;
  // the frame stays open at each break.
  void split_row(const std::vector<Text>& cells, bool top_rule) {
    std::vector<size_t> from(cells.size(), 0);
    bool first = true;
    for (;;) {
      // Bottom padding is left out, as only the last part needs it.
      const double room = bottom_ - y_ - (first ? kCellPadding : 0);
      double rest = 0;
      for (size_t i = 0; i < cells.size(); ++i) rest = std::max(rest, cells[i].span(from[i], cells[i].lines.size()));
      std::vector<size_t> to(cells.size());
      // When the text fits but its bottom padding does not, the lines go on this page and the next
      // gets only the padding and closing rule.
      if (rest + kCellPadding <= room + kSlack) {
        for (size_t i = 0; i < cells.size(); ++i) to[i] = cells[i].lines.size();
        draw_row_part(cells, from, to, (first ? kCellPadding : 0) + rest + kCellPadding, first, top_rule, true);
        return;
      }
      bool progress = false;
      for (size_t i = 0; i < cells.size(); ++i) {
        // Each cell is cut at its own line ends, so cells may stop at different heights. On a full
        // page of 728.5 points, 72 lines of 14 split into 51 and 21.
        to[i] = cells[i].fit(from[i], room);
        progress = progress || to[i] > from[i];
      }
      if (!progress) {
        if (at_page_top()) does_not_fit();
        new_page();
        continue;
      }
      // The side rules run to the bottom margin, with no closing rule.
      draw_row_part(cells, from, to, bottom_ - y_, first, top_rule, false);
      from = to;
      first = false;
      top_rule = false;
      new_page();
    }
  }

  const Document& doc_;
  cairo_t* cr_;
  PangoContext* context_;
  double left_;
  double width_;
  double top_;
  double bottom_;
  // Top of the free space on the current page; each placing step moves it down.
  double y_;
  double line_height_ = 0;
  // Column borders of the current table, one more than its columns; refilled by place_table.
  std::vector<double> edges_;
};

std::string Document::render(std::chrono::system_clock::time_point created) const {
  // Declared before the surface so that it outlives it: destroying an unfinished surface, as after
  // a throw, still writes here.
  std::string out;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_pdf_surface_create_for_stream(append_bytes, &out, kPageWidth, kPageHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw Error(cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, renderable(title_).c_str());
  const std::time_t t = std::chrono::system_clock::to_time_t(created);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, stamp);

  {
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    std::unique_ptr<PangoContext, GObjectUnref> context(pango_font_map_create_context(family_.font_map()));
    // Unhinted metrics and unrounded positions: the layout is the same on
    // every machine and at every zoom.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context.get(), 72.0);
    pango_context_set_round_glyph_positions(context.get(), FALSE);

    Layout(*this, cr.get(), context.get()).run();
    // Cairo keeps its first error and the drawing calls return none, so one check after the layout
    // covers them.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw Error(cairo_status_to_string(cairo_status(cr.get())));
  }
  // Writes out what is still pending, so the string is complete, and late write errors are
  // visible, only after this call.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw Error(cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return out;
}

}  // namespace brivel::pdf
