// The page's files as the program serves them (the window's private scheme and
// the headless host both use this one lookup).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brivel::app {

struct PageFile {
  std::string content_type;
  std::string bytes;
};

// The file for a request path ("/", "/assets/x.js", a client-side route ...),
// with the fallbacks the page needs; nothing when it cannot be served.
std::optional<PageFile> find_page_file(const std::string& request_path);

// The same file as the program stores it: one complete Brotli stream, valid
// for the life of the process, for a client that takes Brotli as it is.
struct StoredPageFile {
  std::string content_type;
  std::string_view brotli;
  const void* entry = nullptr;  // the table's entry, the key of the plain copy
};
std::optional<StoredPageFile> find_stored_page_file(const std::string& request_path);

// The decompressed bytes of a stored file, decompressed once and kept for
// the next request; nothing when the stored bytes do not decompress.
std::shared_ptr<const std::string> plain_bytes(const StoredPageFile& file);

}  // namespace brivel::app
