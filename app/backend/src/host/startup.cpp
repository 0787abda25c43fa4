#include "host/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/manifest.hpp"

namespace brivel::app {

void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(kFatalExitStatus);
}

std::filesystem::path app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / manifest::kIdentifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') throw Error("neither XDG_DATA_HOME nor HOME is set");
  return std::filesystem::path(home) / ".local" / "share" / manifest::kIdentifier;
}

std::string already_running_text(const std::filesystem::path& dir) {
  return "Brivel sudah berjalan dengan folder data " + dir.string() + " (proses lain memegang " + kLockFileName +
         "); tutup program itu dahulu";
}

std::string unwritable_text(const std::filesystem::path& dir, const std::string& reason) {
  return "Folder data " + dir.string() + " tidak dapat ditulis oleh pengguna ini (" + reason +
         "); periksa pemilik dan izin folder itu beserta isinya, lalu jalankan Brivel lagi";
}

std::string window_application_id(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(dir, ec);
  if (ec) resolved = dir;
  std::string key = resolved.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  // FNV-1a: stable across runs and builds, which std::hash need not be.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  static const char* kHex = "0123456789abcdef";
  std::string id = std::string(manifest::kIdentifier) + ".folder_";
  for (int shift = 60; shift >= 0; shift -= 4) id += kHex[(hash >> shift) & 0xF];
  return id;
}

namespace {

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The folder (private when we create it) and its lock, taken without waiting.
int lock_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    if (is_permission_error(err)) fatal(unwritable_text(dir, std::strerror(err)));
    fatal(std::string("failed to initialize database: \"") + std::strerror(err) + " (os error " + std::to_string(err) +
          ")\"");
  }
  // An older install's folder may exist but be closed to this user: say so
  // before anything inside it fails with a less telling error.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && is_permission_error(errno))
    fatal(unwritable_text(dir, std::strerror(errno)));
  const std::string path = (dir / kLockFileName).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && is_permission_error(errno)) fatal(unwritable_text(dir, std::strerror(errno)));
  if (fd < 0) fatal("cannot open the lock file " + path + ": " + std::strerror(errno));
  // A lock file of an older install may have been made readable by others.
  ::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) fatal(already_running_text(dir));
    fatal("cannot lock " + path + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

std::unique_ptr<Backend> start_or_exit() {
  auto backend = std::make_unique<Backend>();
  std::filesystem::path dir;
  try {
    dir = app_data_dir();
  } catch (const Error& e) {
    fatal(std::string("failed to get app data dir: ") + e.what());
  }
  backend->lock_fd = lock_data_dir(dir);
  try {
    backend->db = db::Database::open(dir);
  } catch (const Error& e) {
    fatal(std::string("failed to initialize database: \"") + e.what() + "\"");
  }
  backend->ai.provider = ai::choose_provider(std::getenv("VELMOR_API_URL"));
  backend->bridge.state() = bridge::State{backend->db.get(), &backend->ai};
  bridge::register_all_commands(backend->bridge);
  return backend;
}

}  // namespace brivel::app
