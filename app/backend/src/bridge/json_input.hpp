// The one way JSON text from outside becomes a value: the page's calls on
// both hosts, the scenario files, the cloud's answers and the update check.
//
// Invariant: text nested deeper than kMaxJsonDepth is refused before the
// parser builds anything (the value's copy, dump and destruction recurse, so
// a deep value would overflow the stack later), and every failure of the
// parser, a number beyond a double's range included, leaves here as a
// JsonInputError; nothing else escapes.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brivel::bridge {

// No record of this program nests more than a few levels; the limit only
// has to stop hostile input long before the stack is in danger.
inline constexpr size_t kMaxJsonDepth = 64;

class JsonInputError : public std::runtime_error {
 public:
  enum class Kind { TooDeep, Syntax, NumberTooLarge, Other };
  JsonInputError(Kind kind, size_t byte, const std::string& detail)
      : std::runtime_error(detail), kind_(kind), byte_(byte) {}
  Kind kind() const { return kind_; }
  // 1-based position of the offending character, where the parser said.
  size_t byte() const { return byte_; }

 private:
  Kind kind_;
  size_t byte_;
};

// Throws JsonInputError when `text` is too deep or is not one JSON value.
// `callback` (optional) sees the parser's events, as in nlohmann::json::parse;
// what it throws passes through unchanged.
nlohmann::json read_json(std::string_view text, const nlohmann::json::parser_callback_t& callback = nullptr);

// The position (1-based) of the first bracket that opens a level beyond
// `max_depth`, or 0 when the text stays within it. Strings are skipped.
size_t first_too_deep(std::string_view text, size_t max_depth = kMaxJsonDepth);

}  // namespace brivel::bridge
