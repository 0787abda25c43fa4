/*
 * Judges URLs, origins and Host headers by their text alone, without resolving a name, and
 * supplies the page's fixed content policy. The checks keep no state between calls.
 * transport_allowed builds on is_loopback_http_url, and http_get uses both, so a change to that
 * pattern also changes which requests may leave without TLS.
 */
#include "net/url_rules.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace brivel::app {

bool url_allowed_for_opener(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = url.substr(0, colon);
  // The lambda takes unsigned char because tolower is undefined for negative values, which
  // non-ASCII bytes can be.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  // Control characters and spaces never belong in a URL handed to another
  // program.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;
  if (scheme == "http" || scheme == "https") return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  if (scheme == "mailto" || scheme == "tel") return url.size() > colon + 1;
  return false;
}

bool is_loopback_http_origin(const std::string& url) {
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    const std::string p = prefix;
    if (url.rfind(p, 0) != 0) continue;
    const std::string port = url.substr(p.size());
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

bool is_loopback_http_url(const std::string& url) {
  static const std::regex loopback(R"(^http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]+)?(/.*)?$)");
  return std::regex_match(url, loopback);
}

bool transport_allowed(const std::string& url) { return url.rfind("https://", 0) == 0 || is_loopback_http_url(url); }

bool is_loopback_host_header(const std::string& host, int port) {
  const std::string with_port = ":" + std::to_string(port);
  return host == "127.0.0.1" + with_port || host == "localhost" + with_port || host == "127.0.0.1" ||
         host == "localhost";
}

}  // namespace brivel::app

namespace brivel::app {

const char* content_security_policy() {
  // base-uri, form-action and frame-ancestors do not fall back to default-src, so each needs its
  // own entry.
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
         "font-src 'self' data:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; "
         "object-src 'none'; base-uri 'none'; form-action 'self'; frame-src 'none'; frame-ancestors 'none'";
}

}  // namespace brivel::app
