/*
 * Turns a request of the app scheme into an embedded file, or into nothing when the host, the path
 * encoding or the lookup fails. The path is decoded before the lookup, and HTML gets its policy
 * added last.
 */
#include "shell/scheme.hpp"

#include "net/url_rules.hpp"

namespace brivel::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode_request_path(const std::string& raw) {
  std::string path = raw.substr(0, raw.find_first_of("?#"));
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Two digits must follow the percent sign: "%41" becomes 'A', while a path ending in "%4" is
      // refused.
      if (i + 2 >= path.size()) return std::nullopt;
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so a raw NUL and "%00" are both caught.
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<app::PageFile> serve_app_request(const std::string& host, const std::string& raw_path) {
  // The page lives at app://localhost only.
  if (host != "localhost") return std::nullopt;
  auto path = decode_request_path(raw_path);
  if (!path) return std::nullopt;
  auto file = app::find_page_file(*path);
  // A custom scheme's answer carries no headers WebKit reads, so the page's
  // policy travels in the document itself.
  if (file && file->content_type.rfind("text/html", 0) == 0) {
    const std::string meta =
        std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") + app::content_security_policy() + "\">";
    // A policy in a meta element governs only what comes after it, so it goes right behind
    // "<head>" (6 characters), or at the very start when that exact tag is absent.
    const size_t head = file->bytes.find("<head>");
    file->bytes.insert(head == std::string::npos ? 0 : head + 6, meta);
  }
  return file;
}

}  // namespace brivel::shell
