/*
 * Reads a whole file into memory with POSIX calls, as raw bytes or as checked UTF-8 text. Both
 * readers go through one loop with the size cap on, and every failure they detect is thrown as an
 * Error. The descriptor is closed by hand before each of those throws.
 */
#include "commands/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/error.hpp"
#include "util/text.hpp"

namespace brivel::commands::files {

namespace {

constexpr const char* kReadFailure = "Gagal baca file: ";

[[noreturn]] void fail_os(const std::string& error_prefix, int err) {
  throw Error(error_prefix + std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
}

[[noreturn]] void fail_too_large(const std::string& error_prefix) {
  throw Error(error_prefix + "file terlalu besar (lebih dari 64 MiB)");
}

}  // namespace

std::string read_whole_file(const std::string& path, const std::string& error_prefix, bool capped) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_os(error_prefix, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    fail_os(error_prefix, err);
  }
  // Opening a directory read-only succeeds, so it is refused here by hand.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail_os(error_prefix, EISDIR);
  }
  // Refuses early, before reading; st_size is a content length only for regular files.
  if (capped && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    fail_too_large(error_prefix);
  }
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail_os(error_prefix, err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    // Catches pipes and files that grow after fstat. Exactly kMaxFileBytes still passes, and the
    // overshoot is at most one buffer.
    if (capped && content.size() > kMaxFileBytes) {
      ::close(fd);
      fail_too_large(error_prefix);
    }
  }
  ::close(fd);
  return content;
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  const std::string content = read_whole_file(path, kReadFailure, true);
  return std::vector<uint8_t>(content.begin(), content.end());
}

std::string read_file_text(const std::string& path) {
  std::string text = read_whole_file(path, kReadFailure, true);
  if (!text::is_valid_utf8(text)) throw Error("Gagal baca file: stream did not contain valid UTF-8");
  return text;
}

}  // namespace brivel::commands::files
