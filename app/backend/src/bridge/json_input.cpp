#include "bridge/json_input.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "util/text.hpp"

namespace brivel::bridge {

size_t first_too_deep(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return 0;
}

TextPosition position_in(std::string_view text, size_t byte) {
  const size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
  TextPosition at;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

namespace {

// Thrown from inside the parser's callback; turned into the error outside.
struct RepeatedKey {
  std::string key;
};

// A quicker read of well-formed text, for the bodies of thousands of records a restore
// sends: the general parser goes through its input a character at a time and copies each
// token aside before it makes a value of it, which cost a restore's host more CPU than
// the export of the same books. This one makes the very value the general parser makes
// (integers, unsigned integers and doubles alike, the last of a repeated key kept) and
// gives up on anything else: a byte it does not expect, a number a double cannot hold,
// text that is not UTF-8, text nested deeper than kMaxJsonDepth. The general parser then
// reads the text again and says what is wrong, so what this one accepts is a subset and the
// errors are the general parser's.
class QuickReader {
 public:
  explicit QuickReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // False when the text is not a value this reader is sure of.
  bool read(nlohmann::json& out) {
    if (!value(out)) return false;
    space();
    return at_ == end_;
  }

 private:
  using json = nlohmann::json;
  const char* at_;
  const char* end_;
  size_t depth_ = 0;
  std::string key_;                        // one buffer for every key read
  std::vector<const std::string*> named_;  // the keys read so far of each open object

  void space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool literal(const char* word, size_t length) {
    if (static_cast<size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) return false;
    at_ += length;
    return true;
  }

  // `out` becomes the value read whatever it held, its storage reused where it has the
  // same shape (the previous batch of a restore read into it: the same keys in the same
  // order, strings of about the same length), so that most of what reading a batch
  // allocates is already there.
  bool value(json& out) {
    space();
    if (at_ == end_) return false;
    switch (*at_) {
      case '{': return nested(&QuickReader::object, out);
      case '[': return nested(&QuickReader::array, out);
      case '"': {
        if (!out.is_string()) out = json::string_t();
        json::string_t& text = *out.get_ptr<json::string_t*>();
        text.clear();
        return string(text);
      }
      case 't': out = true; return literal("true", 4);
      case 'f': out = false; return literal("false", 5);
      case 'n': out = nullptr; return literal("null", 4);
      default: return number(out);
    }
  }

  // An object or array one level deeper; text nested beyond kMaxJsonDepth is left to
  // the general path, which refuses it.
  bool nested(bool (QuickReader::*read)(json&), json& out) {
    if (++depth_ > kMaxJsonDepth) return false;
    const bool read_whole = (this->*read)(out);
    --depth_;
    return read_whole;
  }

  bool object(json& out) {
    ++at_;
    if (!out.is_object()) out = json::object();
    json::object_t& members = *out.get_ptr<json::object_t*>();
    space();
    if (at_ < end_ && *at_ == '}') {
      ++at_;
      members.clear();
      return true;
    }
    // Each key the text names is read over the member `out` held under it (the last of a
    // repeated key kept, as the general parser keeps it), and the members it does not name
    // go at the end. Keys mostly come in the order the members are kept in, so the next
    // member is tried before a search.
    const size_t first_named = named_.size();
    auto next = members.begin();
    for (;;) {
      space();
      if (at_ == end_ || *at_ != '"') return false;
      key_.clear();
      if (!string(key_)) return false;
      space();
      if (at_ == end_ || *at_++ != ':') return false;
      json::object_t::iterator member;
      if (next != members.end() && next->first == key_) member = next++;
      else if (member = members.find(key_); member == members.end())
        member = members.try_emplace(members.end(), key_);  // a new key mostly goes last
      if (std::find(named_.begin() + static_cast<std::ptrdiff_t>(first_named), named_.end(), &member->first) ==
          named_.end())
        named_.push_back(&member->first);
      if (!value(member->second)) return false;
      space();
      if (at_ == end_) return false;
      if (*at_ == ',') {
        ++at_;
        continue;
      }
      if (*at_++ != '}') return false;
      if (named_.size() - first_named != members.size()) {
        const auto named = [&](const std::string& key) {
          return std::find(named_.begin() + static_cast<std::ptrdiff_t>(first_named), named_.end(), &key) !=
                 named_.end();
        };
        for (auto m = members.begin(); m != members.end();) m = named(m->first) ? std::next(m) : members.erase(m);
      }
      named_.resize(first_named);
      return true;
    }
  }

  bool array(json& out) {
    ++at_;
    if (!out.is_array()) out = json::array();
    json::array_t& items = *out.get_ptr<json::array_t*>();
    size_t count = 0;
    space();
    if (at_ < end_ && *at_ == ']') {
      ++at_;
      items.clear();
      return true;
    }
    for (;;) {
      if (count == items.size()) items.emplace_back();
      if (!value(items[count++])) return false;
      space();
      if (at_ == end_) return false;
      if (*at_ == ',') {
        ++at_;
        continue;
      }
      if (*at_++ != ']') return false;
      items.resize(count);
      return true;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool four_hex(unsigned& unit) {
    if (end_ - at_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex(*at_++);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  // Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), as
  // the general parser requires; `at_` is on the sequence's first byte.
  bool utf8_sequence() {
    const auto byte = [this](ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return false;
    if (end_ - at_ < length) return false;
    if (byte(1) < low || byte(1) > high) return false;
    for (int i = 2; i < length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    at_ += length;
    return true;
  }

  // `at_` is on the opening quote.
  static bool plain(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20 && c < 0x80; }

  // The end of the plain stretch from `p`: up to the next quote, escape, control character
  // or non-ASCII byte. Eight bytes at a time while eight remain (most of a restore's body is
  // ids and times): a block holding any of them is left to the byte by byte look.
  static const char* plain_stretch(const char* p, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    while (end - p >= 8) {
      uint64_t w = 0;
      std::memcpy(&w, p, 8);
      const uint64_t quote = w ^ (kOnes * '"'), escape = w ^ (kOnes * '\\');
      // A byte of x is zero where (x - 0x01) & ~x has its high bit set, below 0x20 where
      // (x - 0x20) & ~x has, and at 0x80 or above where w itself has.
      const uint64_t marked = ((quote - kOnes) & ~quote) | ((escape - kOnes) & ~escape) | ((w - kOnes * 0x20) & ~w) | w;
      if ((marked & kHighs) != 0) break;
      p += 8;
    }
    while (p < end && plain(static_cast<unsigned char>(*p))) ++p;
    return p;
  }

  bool string(std::string& out) {
    ++at_;
    for (;;) {
      const char* from = at_;
      at_ = plain_stretch(at_, end_);
      out.append(from, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const char* start = at_;
        if (!utf8_sequence()) return false;
        out.append(start, at_);
        continue;
      }
      ++at_;  // the backslash
      if (at_ == end_) return false;
      switch (*at_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned unit = 0;
          if (!four_hex(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned second = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!four_hex(second) || second < 0xDC00 || second > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          }
          brivel::text::append_utf8(out, unit);
          break;
        }
        default: return false;
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, typed as the general parser types it:
  // a whole number as a signed (with a minus) or unsigned integer while it fits, else
  // a double; a double that overflows is the general parser's error to give.
  bool number(json& out) {
    const char* start = at_;
    bool whole = true;
    if (at_ < end_ && *at_ == '-') ++at_;
    if (at_ == end_ || !digit(*at_)) return false;
    if (*at_ == '0') ++at_;
    else
      while (at_ < end_ && digit(*at_)) ++at_;
    if (at_ < end_ && *at_ == '.') {
      whole = false;
      ++at_;
      if (at_ == end_ || !digit(*at_)) return false;
      while (at_ < end_ && digit(*at_)) ++at_;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
      whole = false;
      ++at_;
      if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !digit(*at_)) return false;
      while (at_ < end_ && digit(*at_)) ++at_;
    }
    char token[64];
    const auto length = static_cast<size_t>(at_ - start);
    if (length >= sizeof token) return false;
    std::memcpy(token, start, length);
    token[length] = '\0';
    char* stop = nullptr;
    if (whole) {
      errno = 0;
      if (*start == '-') {
        const long long n = std::strtoll(token, &stop, 10);
        if (errno == 0) {
          out = static_cast<json::number_integer_t>(n);
          return true;
        }
      } else {
        const unsigned long long n = std::strtoull(token, &stop, 10);
        if (errno == 0) {
          out = static_cast<json::number_unsigned_t>(n);
          return true;
        }
      }
    }
    // Whatever the process's locale says of the decimal point (the general parser
    // reads its own way round it); a number past a double's range either way is left
    // to the general parser.
    double d = 0;
    const auto [end, error] = std::from_chars(start, at_, d);
    if (error != std::errc() || end != at_ || !std::isfinite(d)) return false;
    out = d;
    return true;
  }
};

}  // namespace

namespace {

// The general parser's read of `text`, its failures turned into JsonInputError.
nlohmann::json read_generally(std::string_view text, DuplicateKeys duplicates) {
  using json = nlohmann::json;
  if (size_t at = first_too_deep(text))
    throw JsonInputError(JsonInputError::Kind::TooDeep, at,
                         "JSON bersarang lebih dari " + std::to_string(kMaxJsonDepth) + " tingkat");
  std::vector<std::set<std::string>> open_objects;
  json::parser_callback_t watch = nullptr;
  if (duplicates == DuplicateKeys::Refuse) {
    watch = [&open_objects](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case json::parse_event_t::object_end:
          if (!open_objects.empty()) open_objects.pop_back();
          break;
        case json::parse_event_t::key:
          if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
            throw RepeatedKey{parsed.get<std::string>()};
          break;
        default: break;
      }
      return true;
    };
  }
  try {
    return json::parse(text.begin(), text.end(), watch);
  } catch (const RepeatedKey& repeated) {
    throw JsonInputError(JsonInputError::Kind::DuplicateKey, 0, repeated.key);
  } catch (const json::parse_error& e) {
    throw JsonInputError(JsonInputError::Kind::Syntax, e.byte, e.what());
  } catch (const json::out_of_range& e) {
    // "number overflow parsing '1e400'": a number no double holds.
    throw JsonInputError(JsonInputError::Kind::NumberTooLarge, 0, e.what());
  } catch (const json::exception& e) {
    throw JsonInputError(JsonInputError::Kind::Other, 0, e.what());
  }
}

}  // namespace

void read_json_into(std::string_view text, nlohmann::json& value) {
  if (!QuickReader(text).read(value)) value = read_generally(text, DuplicateKeys::LastWins);
}

nlohmann::json read_json(std::string_view text, DuplicateKeys duplicates) {
  nlohmann::json value;
  if (duplicates == DuplicateKeys::LastWins) read_json_into(text, value);
  else value = read_generally(text, duplicates);
  return value;
}

}  // namespace brivel::bridge
