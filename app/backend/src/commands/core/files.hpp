// Reading a whole local file on the page's behalf (the page cannot read the
// user's files itself). No database, no shared state; any path the user chose.
//
// Invariant: only a regular file is read, and never more than the caller's
// cap. The path is opened without blocking (a FIFO or a device answers at
// once) and the opened descriptor is what is checked, so a symlink swapped
// in between cannot lead the read anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/codec.hpp"

namespace brivel::commands::files {

// Files above this size are refused instead of exhausting memory (the JSON
// form of the bytes is three to four times larger still).
inline constexpr uintmax_t kMaxFileBytes = 64ull * 1024 * 1024;

// The whole file at `path`. Every failure is thrown as `error_prefix`
// followed by the reason (for the OS ones the system's error in Indonesian,
// see util/os_error), so each
// caller keeps its own wording: anything but a regular file is refused with
// "bukan file biasa", a file above `max_bytes` with "file terlalu besar
// (lebih dari N MiB)". Running out of memory while reading is a refusal too.
std::string read_whole_file(const std::string& path, const std::string& error_prefix, uintmax_t max_bytes);

// Refuses (as `error_prefix` + "path tidak valid: berisi karakter NUL") a path
// with an embedded NUL: every system call stops reading the path there, so
// "/etc/hostname\0.csv" would name another file than the one given.
void require_path(const std::string& path, const std::string& error_prefix);

// The file's bytes as a JSON array of integers, written straight into the
// reply's text: held as a value, a file at the cap would take a gigabyte.
codec::JsonText read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);

}  // namespace brivel::commands::files
