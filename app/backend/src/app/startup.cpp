/*
 * Brings the backend up in one fixed order: find the data folder, lock it, open the database, then
 * fill the bridge's state and command table. A failure to find, lock or open the folder ends the
 * process through fatal, so the caller gets a complete Backend or none. The lock comes before the
 * database, so a second process on the same folder stops without opening it.
 */
#include "app/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // An empty or relative XDG_DATA_HOME counts as unset; with HOME=/home/u the result is then
  // /home/u/.local/share/id.brivel.pembukuan.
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

namespace {

// The folder (private when we create it) and its lock, taken without waiting.
int lock_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  // An existing folder is accepted and keeps its mode. Failure to make the parents, ignored above,
  // surfaces here as mkdir's own error.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    fatal(std::string("failed to initialize database: \"") + std::strerror(errno) + " (os error " +
          std::to_string(errno) + ")\"");
  const std::string path = (dir / kLockFileName).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fatal("cannot open the lock file " + path + ": " + std::strerror(errno));
  // The lock lasts while this descriptor stays open, so it is returned, not closed; O_CLOEXEC
  // keeps it out of executed programs.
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
  // These pointers lead into the heap-held Backend, so they survive moving the unique_ptr but not
  // the Backend's destruction.
  backend->bridge.state() = bridge::State{backend->db.get(), &backend->ai};
  bridge::register_all_commands(backend->bridge);
  return backend;
}

}  // namespace brivel::app
