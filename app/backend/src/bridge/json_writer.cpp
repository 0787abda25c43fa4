/*
 * Appends compact JSON to a string the caller owns. Every key and value first goes through
 * before_value, which settles the comma from the flags of the open containers, and is then
 * appended directly or by the library's serializer, which writes to the same string.
 */
#include "bridge/json_writer.hpp"

#include <charconv>

namespace brivel::bridge {

namespace {

// True when `s` is UTF-8 the library would copy as it is: well formed
// (no overlong form, no surrogate, nothing past U+10FFFF) and free of the
// quote, the backslash and control characters, which it escapes.
bool copies_verbatim(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++p;
      continue;
    }
    size_t n;
    // E0 and F0 raise the lower bound to shut out overlong forms, ED lowers the upper one to shut
    // out surrogates, and F4 to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The lead byte needs n more bytes: E2 82 at the end of the text has n = 2 but only 2 bytes
    // left, so it is cut short.
    if (static_cast<size_t>(end - p) <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (size_t i = 2; i <= n; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace

JsonWriter::JsonWriter(std::string& out)
    : out_(out), library_(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace) {}

// For [1,2] the first value clears the array's flag and the second finds it cleared, so it adds
// the comma. A value after a key takes none, since key() already placed it.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
}

void JsonWriter::quoted(std::string_view value) {
  if (copies_verbatim(value)) {
    out_ += '"';
    out_.append(value);
    out_ += '"';
  } else {
    library_.dump(nlohmann::json(std::string(value)), false, false, 0);
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  empty_.pop_back();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  empty_.pop_back();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  quoted(name);
  out_ += ':';
  // Set only after before_value has run for the name, so that the flag is left for the member's
  // value.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
  before_value();
  quoted(value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  library_.dump(nlohmann::json(value), false, false, 0);
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
  before_value();
  // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
  // out of room.
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
  before_value();
  // Appended unchecked: an empty text would leave a dangling comma or colon.
  out_.append(json_text);
  return *this;
}

}  // namespace brivel::bridge
