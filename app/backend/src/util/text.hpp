// Small text helpers shared by the commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivel::text {

bool is_valid_utf8(std::string_view s);
// The text with every byte that begins no well-formed UTF-8 character
// replaced by U+FFFD; valid text comes back unchanged.
std::string make_valid_utf8(std::string_view s);
// Appends the code point `code` (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code);
std::string trim(std::string_view s);
std::string to_lower(std::string_view s);
// Splits on `sep`, keeping empty fields.
std::vector<std::string> split(std::string_view s, char sep);
// Removes a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view s);

}  // namespace brivel::text
