// The page's files as the program serves them (the window's private scheme and
// the headless host both use this one lookup).
#pragma once

#include <optional>
#include <string>

namespace brivel::app {

struct PageFile {
  std::string content_type;
  std::string bytes;
};

// The file for a request path ("/", "/assets/x.js", a client-side route ...),
// with the fallbacks the page needs; nothing when it cannot be served.
std::optional<PageFile> find_page_file(const std::string& request_path);

}  // namespace brivel::app
