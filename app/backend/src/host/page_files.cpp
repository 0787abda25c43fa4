// The page's files as the program serves them, from the table compiled into
// the program (host/embedded.hpp).
//
// Invariant: the answer is always a file of the table (or nothing when the
// table has no host document): the request path is only ever a key to look
// up, never a file-system path, so "../", encoded dots, absolute paths or NUL
// bytes can at worst miss and fall back to the host document.
#include "host/page_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "host/embedded.hpp"

namespace brivel::app {

namespace {

// A half-open range of entries: `end` is one past the last, so an empty table has `begin == end`.
// It owns nothing, and the entries must be sorted by path, because the search below relies on that
// order.
struct Table {
  const embedded::File* begin;
  const embedded::File* end;
};

// Binary search by exact path. The comparison goes through string_view, so it orders by characters
// and not by the addresses of the C strings.
const embedded::File* find_key(const Table& t, std::string_view key) {
  const embedded::File* begin = t.begin;
  const embedded::File* end = t.end;
  auto it = std::lower_bound(begin, end, key,
                             [](const embedded::File& f, std::string_view k) { return std::string_view(f.path) < k; });
  // lower_bound gives the first path not less than the key, which need not be equal to it: with
  // only "/about.html" stored, the key "/about" lands on that entry and must still count as a
  // miss.
  if (it == end || std::string_view(it->path) != key) return nullptr;
  return it;
}

std::string content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: in "/v1.2/readme" the dot is at 3 and
  // the slash at 5, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 may be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"png", "image/png"},         {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},     {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},          {"otf", "font/otf"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"}, {"xml", "application/xml"},
  };
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

std::optional<std::string> decompress(const embedded::File& f) {
  std::string out(f.plain_size, '\0');
  // Goes in as the room in `out` and comes back as the number of bytes written. A stream longer
  // than `plain_size` fails in the decoder; a shorter one succeeds there and is caught by the size
  // comparison.
  size_t out_size = out.size();
  auto result = BrotliDecoderDecompress(f.size, f.data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != f.plain_size) return std::nullopt;
  return out;
}

// Tries the exact key first, then looser ones. "/laporan" is looked up as "/laporan",
// "/laporan.html", "/laporan/index.html" and at last "/index.html", so a client-side route gets
// the host document. A missing "/assets/x.js" ends there too. Null means that even "/index.html"
// is absent.
const embedded::File* file_for(const Table& table, const std::string& request_path) {
  auto find = [&table](const std::string& key) { return find_key(table, key); };
  std::string_view rest = request_path;
  if (rest.empty()) rest = "index.html";
  else if (rest.front() == '/') rest.remove_prefix(1);
  // Just one leading slash was dropped and one is put back, so "a.js" and "/a.js" give the same
  // key. The request "/" stays "/" and reaches "/index.html" through the last fallback.
  const std::string key = "/" + std::string(rest);

  const embedded::File* file = find(key);
  if (file == nullptr) file = find(key + ".html");
  if (file == nullptr) file = find(key + "/index.html");
  if (file == nullptr) file = find("/index.html");
  return file;
}

std::optional<PageFile> lookup_in(const Table& table, const std::string& request_path) {
  const embedded::File* file = file_for(table, request_path);
  if (file == nullptr) return std::nullopt;
  auto bytes = decompress(*file);
  if (!bytes) return std::nullopt;
  // The type comes from the path of the file found, not from the request: a route answered with
  // the host document must be sent as text/html whatever its own ending.
  return PageFile{content_type_for(file->path), std::move(*bytes)};
}

}  // namespace

std::optional<PageFile> find_page_file(const std::string& request_path) {
  return lookup_in(Table{embedded::kFiles, embedded::kFiles + embedded::kFileCount}, request_path);
}

// Uses the same fallbacks as find_page_file but decompresses nothing: the view points straight at
// the table's bytes, so corrupt data shows up only when someone unpacks it.
std::optional<StoredPageFile> find_stored_page_file(const std::string& request_path) {
  const embedded::File* file = file_for(Table{embedded::kFiles, embedded::kFiles + embedded::kFileCount}, request_path);
  if (file == nullptr) return std::nullopt;
  return StoredPageFile{content_type_for(file->path),
                        std::string_view(reinterpret_cast<const char*>(file->data), file->size), file};
}

std::shared_ptr<const std::string> plain_bytes(const StoredPageFile& file) {
  // The table is fixed for the process, so a copy once made stays right.
  static std::mutex mutex;
  // Keyed by the entry's address, not the request path, so all routes that fall back to the host
  // document share one copy and the map cannot outgrow the table.
  static std::map<const void*, std::shared_ptr<const std::string>> kept;
  // Held during decompression as well, so two simultaneous first requests for a file unpack it
  // once, while requests for other files wait. A failure is not kept and is tried again on the
  // next call.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = kept.find(file.entry);
  if (it != kept.end()) return it->second;
  // The cast is valid only for an `entry` set by find_stored_page_file; the default null would be
  // dereferenced here.
  auto bytes = decompress(*static_cast<const embedded::File*>(file.entry));
  if (!bytes) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  kept.emplace(file.entry, shared);
  return shared;
}

}  // namespace brivel::app

namespace brivel::embedded {

std::optional<app::PageFile> lookup(const File* files, std::size_t count, const std::string& request_path) {
  return app::lookup_in(app::Table{files, files + count}, request_path);
}

}  // namespace brivel::embedded
