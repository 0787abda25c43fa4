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

[[noreturn]] void fail_os(int err) {
  throw Error("Gagal baca file: " + std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
}

std::vector<uint8_t> read_all(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_os(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    fail_os(err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail_os(EISDIR);
  }
  if (S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    throw Error("Gagal baca file: file terlalu besar (lebih dari 64 MiB)");
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail_os(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxFileBytes) {
      ::close(fd);
      throw Error("Gagal baca file: file terlalu besar (lebih dari 64 MiB)");
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::vector<uint8_t> read_file_bytes(const std::string& path) { return read_all(path); }

std::string read_file_text(const std::string& path) {
  std::vector<uint8_t> bytes = read_all(path);
  std::string text(bytes.begin(), bytes.end());
  if (!text::is_valid_utf8(text)) throw Error("Gagal baca file: stream did not contain valid UTF-8");
  return text;
}

}  // namespace brivel::commands::files
