// Text helpers of the local assistant's rules: Unicode lower-casing for the
// keyword tests (the numbers of the answers are written by util/number_text).
//
// The rules match ASCII keywords inside whatever the user typed, so the
// lower-casing must map every upper-case letter (not only ASCII) and never
// drop or reorder bytes it does not understand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivel::ai::rules {

// Full lower-case mapping of UTF-8 text; bytes that are not valid UTF-8 are
// copied unchanged.
std::string lower(std::string_view text);

// Splits at Unicode white space; no empty words.
std::vector<std::string> words(std::string_view text);

bool contains(std::string_view haystack, std::string_view needle);

}  // namespace brivel::ai::rules
