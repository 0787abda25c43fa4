// The one error type that crosses the command bridge.
//
// A handler that cannot do its work throws `brivel::Error` with the exact text
// the page must show (the system's own Indonesian message, or the database's
// message). The bridge turns it into the call's error reply unchanged. Any
// other exception escaping a handler is a programming fault, not an answer.
#pragma once

#include <stdexcept>
#include <string>

namespace brivel {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace brivel
