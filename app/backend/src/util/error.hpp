// The one error type that crosses the command bridge.
//
// A handler that cannot do its work throws `brivel::Error` with the exact text
// the page must show (the system's own Indonesian message, or the database's
// message). The bridge turns it into the call's error reply unchanged. Any
// other exception escaping a handler is a programming fault, not an answer.
//
// Invariant: the text is UTF-8. A message may quote what came from outside
// (a file name, a server's answer, the system's wording); bytes that are not
// UTF-8 are mended with U+FFFD here, so no error text can make its reply
// impossible to encode.
#pragma once

#include <stdexcept>
#include <string>

#include "util/text.hpp"

namespace brivel {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text::make_valid_utf8(text)) {}
};

}  // namespace brivel
