#include "ai/rule_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstdio>

#include "util/text.hpp"

namespace brivel::ai::rules {

namespace {

// The C.UTF-8 locale carries the Unicode simple case table; it is opened once
// and never freed, and towlower_l on it needs no global locale switch.
locale_t utf8_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Decodes one code point at `i`; returns its byte length, 0 when invalid.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t loc = utf8_locale();
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = decode(text, i, cp);
    if (len == 0) {
      out += text[i];
      ++i;
      continue;
    }
    i += len;
    if (cp < 0x80) {
      out += (cp >= 'A' && cp <= 'Z') ? static_cast<char>(cp + ('a' - 'A')) : static_cast<char>(cp);
    } else if (cp == 0x130) {
      // Capital I with dot above is the one letter whose full lower case is
      // two code points: "i" and a combining dot.
      out += "i\xCC\x87";
    } else {
      brivel::text::append_utf8(
          out, loc != static_cast<locale_t>(0) ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
    }
  }
  return out;
}

namespace {
bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}
}  // namespace

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = decode(text, i, cp);
    if (len == 0) len = 1, cp = 0xFFFD;
    if (is_space(cp)) {
      if (i > start) out.emplace_back(text.substr(start, i - start));
      start = i + len;
    }
    i += len;
  }
  if (text.size() > start) out.emplace_back(text.substr(start));
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace brivel::ai::rules
