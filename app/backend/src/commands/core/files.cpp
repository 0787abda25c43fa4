/*
 * Reads a whole regular file into memory under a size cap, then hands it over as a JSON array of
 * byte values or as checked UTF-8 text. Both forms share one reader, which validates the path,
 * opens it, inspects the open descriptor and only then reads. Failures, including running out of
 * memory while building the content, leave as an Error starting with the caller's prefix.
 */
#include "commands/core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "util/error.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace brivel::commands::files {

namespace {

constexpr const char* kReadFailure = "Gagal baca file: ";

[[noreturn]] void fail_os(const std::string& error_prefix, int err) { throw Error(error_prefix + os_error::text(err)); }

[[noreturn]] void fail_too_large(const std::string& error_prefix, uintmax_t max_bytes) {
  // Whole MiB by integer division: a cap of 67108864 bytes shows as 64, and a cap that is not a
  // multiple of 1 MiB is rounded down.
  throw Error(error_prefix + "file terlalu besar (lebih dari " + std::to_string(max_bytes / (1024 * 1024)) + " MiB)");
}

// Closes the descriptor on every way out of the reader, including the throws; a failed open leaves
// -1, which is not closed.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void require_path(const std::string& path, const std::string& error_prefix) {
  if (path.find('\0') != std::string::npos) throw Error(error_prefix + "path tidak valid: berisi karakter NUL");
}

std::string read_whole_file(const std::string& path, const std::string& error_prefix, uintmax_t max_bytes) {
  require_path(path, error_prefix);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer,
  // and nothing else could be served meanwhile.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) fail_os(error_prefix, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) fail_os(error_prefix, errno);
  // Opening a directory read-only succeeds, so it is caught here and given the system's own
  // wording instead of the general refusal below.
  if (S_ISDIR(st.st_mode)) fail_os(error_prefix, EISDIR);
  if (!S_ISREG(st.st_mode)) throw Error(error_prefix + "bukan file biasa");
  // Refuses by the reported size before any memory is reserved for the content.
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) fail_too_large(error_prefix, max_bytes);
  std::string content;
  try {
    content.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(file.fd, buf, sizeof buf);
      if (n < 0) {
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (errno == EINTR) continue;
        fail_os(error_prefix, errno);
      }
      // Zero bytes means end of file; an empty file therefore gives an empty string, not an error.
      if (n == 0) break;
      // The file may grow while it is read; the cap holds for what is read.
      if (content.size() + static_cast<size_t>(n) > max_bytes) fail_too_large(error_prefix, max_bytes);
      content.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    throw Error(error_prefix + "memori tidak cukup untuk membaca file");
  }
  return content;
}

codec::JsonText read_file_bytes(const std::string& path) {
  const std::string content = read_whole_file(path, kReadFailure, kMaxFileBytes);
  codec::JsonText reply;
  try {
    // At most "255," per byte.
    reply.text.reserve(content.size() * 4 + 2);
    reply.text += '[';
    for (size_t i = 0; i < content.size(); ++i) {
      if (i > 0) reply.text += ',';
      // Through unsigned char, because a plain char may be signed and byte 0xFF would otherwise
      // become a huge number.
      unsigned value = static_cast<unsigned char>(content[i]);
      // Digits are written without leading zeros: 205 gives 2, 0, 5, while 42 skips the hundreds
      // and 7 writes only the last digit.
      if (value >= 100) reply.text += static_cast<char>('0' + value / 100);
      if (value >= 10) reply.text += static_cast<char>('0' + value / 10 % 10);
      reply.text += static_cast<char>('0' + value % 10);
    }
    reply.text += ']';
  } catch (const std::bad_alloc&) {
    throw Error(std::string(kReadFailure) + "memori tidak cukup untuk membaca file");
  }
  return reply;
}

std::string read_file_text(const std::string& path) {
  std::string text = read_whole_file(path, kReadFailure, kMaxFileBytes);
  // Invalid bytes refuse the whole file; nothing is replaced or dropped.
  if (!text::is_valid_utf8(text)) throw Error(std::string(kReadFailure) + "isi file bukan teks UTF-8 yang valid");
  return text;
}

}  // namespace brivel::commands::files
