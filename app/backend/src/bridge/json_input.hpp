// The one way JSON text from outside becomes a value: the page's calls on
// both hosts, the scenario files, the cloud's answers and the update check.
//
// Invariant: text nested deeper than kMaxJsonDepth is refused before the
// parser builds anything (the value's copy, dump and destruction recurse, so
// a deep value would overflow the stack later), and every failure of the
// parser, a number beyond a double's range included, leaves here as a
// JsonInputError; nothing else escapes. The error's text is UTF-8 even when
// the parser quotes the offending bytes, so it can go into a reply as it is.
// Well-formed text is read by a quicker reader of its own (a restore's batch
// is tens of megabytes) into the very value the general parser makes; the
// general parser reads whatever that reader is not sure of, so every error
// is still its own. The quicker reader keeps to the depth limit itself.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace brivel::bridge {

// No record of this program nests more than a few levels; the limit only
// has to stop hostile input long before the stack is in danger.
inline constexpr size_t kMaxJsonDepth = 64;

class JsonInputError : public std::runtime_error {
 public:
  enum class Kind { TooDeep, Syntax, NumberTooLarge, DuplicateKey, Other };
  JsonInputError(Kind kind, size_t byte, const std::string& detail)
      : std::runtime_error(text::make_valid_utf8(detail)), kind_(kind), byte_(byte) {}
  Kind kind() const { return kind_; }
  // 1-based position of the offending character, where the parser said.
  size_t byte() const { return byte_; }

 private:
  Kind kind_;
  size_t byte_;
};

// What to do with a key that comes twice in one object.
enum class DuplicateKeys { LastWins, Refuse };

// Throws JsonInputError when `text` is too deep or is not one JSON value, and
// with `Refuse`, when an object names a key twice (the error's text is then
// the key).
nlohmann::json read_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins);

// The same read (duplicates: LastWins) into `value`, whatever it held: on success it is
// what read_json gives, and the storage it held (objects, arrays, strings) is reused
// where the text has the same shape, so a host reading batch after batch of alike
// records into one value allocates little after the first. On failure it throws as
// read_json does and `value` holds something unspecified.
void read_json_into(std::string_view text, nlohmann::json& value);

// Line and column (both from 1) of the character at `byte` (counted from 1,
// as JsonInputError::byte() gives it).
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};
TextPosition position_in(std::string_view text, size_t byte);

// The position (1-based) of the first bracket that opens a level beyond
// `max_depth`, or 0 when the text stays within it. Strings are skipped.
size_t first_too_deep(std::string_view text, size_t max_depth = kMaxJsonDepth);

}  // namespace brivel::bridge
