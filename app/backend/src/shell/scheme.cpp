#include "shell/scheme.hpp"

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
      if (i + 2 >= path.size()) return std::nullopt;
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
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
  return app::find_page_file(*path);
}

}  // namespace brivel::shell
