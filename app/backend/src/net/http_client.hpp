// The one HTTP client of the program (libcurl): the cloud request and the
// updater both go through it.
//
// Invariants: TLS peers and host names are always verified; plain HTTP is
// used only where app::transport_allowed says so, and redirects, when a
// caller follows them, stay on HTTPS; every request has a connect and a
// total timeout; a body above the caller's cap aborts the transfer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brivel::app {

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  long connect_timeout_seconds = 15;
  long timeout_seconds = 30;
  size_t max_body_bytes = 4 * 1024 * 1024;
  bool follow_redirects = false;
  const char* user_agent = "brivel";
};

struct HttpAnswer {
  long status = 0;  // 0 when no answer came
  std::string body;
  bool too_large = false;  // the body passed max_body_bytes (the transfer stopped)
  std::string error;       // the transport's failure text, empty on success
};

// Never throws for a network failure: the caller words its own errors.
// Throws std::invalid_argument when the URL's transport is not allowed.
HttpAnswer http_get(const HttpGet& request);

}  // namespace brivel::app
