// The page files compiled into the program (generated at build time by
// tools/embed_page.cpp from the Vite output) and the window icon.
//
// Invariant: every entry holds one complete Brotli stream whose plain size is
// `plain_size`; paths are unique, begin with "/" and are sorted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "host/page_files.hpp"

namespace brivel::embedded {

struct File {
  const char* path;
  const unsigned char* data;  // Brotli-compressed
  std::size_t size;
  std::size_t plain_size;
};

extern const File kFiles[];
extern const std::size_t kFileCount;
// False when the build found no page and embedded the stand-in page.
extern const bool kPageBuilt;

// 32 × 32 pixels, RGBA, rows top to bottom.
inline constexpr int kWindowIconSize = 32;
extern const unsigned char kWindowIcon[kWindowIconSize * kWindowIconSize * 4];

// The page lookup over a given table (the program uses the compiled one,
// through app::find_page_file). `files` must be sorted by path.
std::optional<app::PageFile> lookup(const File* files, std::size_t count, const std::string& request_path);

}  // namespace brivel::embedded
