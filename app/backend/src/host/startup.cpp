#include "host/startup.hpp"

#include <fcntl.h>
#include <malloc.h>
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
#include "db/plain_text.hpp"
#include "db/schema.hpp"
#include "util/os_error.hpp"

namespace brivel::app {

namespace {
void (*g_fatal_presenter)(const std::string&) = nullptr;
void (*g_start_notice_presenter)(const std::string&) = nullptr;

void say_start_notice(const std::string& text) {
  std::cerr << text << std::endl;
  if (g_start_notice_presenter != nullptr) g_start_notice_presenter(text);
}
}  // namespace

void set_fatal_presenter(void (*presenter)(const std::string& message)) { g_fatal_presenter = presenter; }
void set_start_notice_presenter(void (*presenter)(const std::string& text)) { g_start_notice_presenter = presenter; }

void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  // Started from a launcher, nobody reads the terminal: the window shows it too.
  if (g_fatal_presenter != nullptr) {
    auto presenter = g_fatal_presenter;
    g_fatal_presenter = nullptr;  // a failure inside the presenter ends here
    presenter(message);
  }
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

std::string foreign_owner_text(const std::filesystem::path& path, bool folder, unsigned owner) {
  return std::string(folder ? "Folder data " : "File ") + path.string() + " dimiliki pengguna lain (uid " +
         std::to_string(owner) + "), bukan pengguna ini (uid " + std::to_string(::geteuid()) +
         "); Brivel tidak memakai pembukuan yang dapat diganti orang lain. Jadikan milik pengguna ini atau pindahkan, "
         "lalu jalankan Brivel lagi";
}

std::string linked_books_text(const std::filesystem::path& path) {
  return "File " + path.string() +
         " adalah tautan simbolik; Brivel hanya memakai file biasa di folder datanya. Pindahkan file yang dituju ke "
         "tempat tautan itu, lalu jalankan Brivel lagi";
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

// The books are trusted only from a folder and files of this user: anyone
// else who owns them (or could write the folder while it was open to others)
// may have put other books in their place. A link in place of one of the
// files would have the books' modes and writes land wherever it points.
void require_own_books(const std::filesystem::path& dir) {
  const uid_t me = ::geteuid();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && st.st_uid != me) fatal(foreign_owner_text(dir, true, st.st_uid));
  const std::string books = (dir / db::kDatabaseFileName).string();
  for (const std::string& path :
       {books, books + "-wal", books + "-shm", books + "-journal", (dir / kLockFileName).string()}) {
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) fatal(linked_books_text(path));
    if (st.st_uid != me) fatal(foreign_owner_text(path, false, st.st_uid));
  }
}

// The folder (private when we create it) and its lock, taken without waiting.
int lock_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    if (is_permission_error(err)) fatal(unwritable_text(dir, os_error::text(err)));
    fatal("Pembukuan tidak dapat dibuka: folder data " + dir.string() + " tidak dapat dibuat (" + os_error::text(err) +
          ")");
  }
  // An older install's folder may exist but be closed to this user: say so
  // before anything inside it fails with a less telling error.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && is_permission_error(errno))
    fatal(unwritable_text(dir, os_error::text(errno)));
  require_own_books(dir);
  const std::string path = (dir / kLockFileName).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && is_permission_error(errno)) fatal(unwritable_text(dir, os_error::text(errno)));
  if (fd < 0) fatal("File kunci " + path + " tidak dapat dibuka: " + os_error::text(errno));
  // A lock file of an older install may have been made readable by others.
  ::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) fatal(already_running_text(dir));
    fatal("File kunci " + path + " tidak dapat dikunci: " + os_error::text(errno));
  }
  return fd;
}

}  // namespace

void bound_allocator_arenas() {
  // Each call is served on a worker thread, and glibc gives threads their own
  // allocator arenas, each keeping the memory its calls freed: a restore's
  // batches, parsed on one thread after another, would hold a batch's worth
  // per arena. One arena gives the freed memory back to the next call. The
  // calls share the books' lock, so they do not contend for it anyway.
  ::mallopt(M_ARENA_MAX, 1);
}

std::unique_ptr<Backend> start_or_exit() {
  bound_allocator_arenas();
  auto backend = std::make_unique<Backend>();
  std::filesystem::path dir;
  try {
    dir = app_data_dir();
  } catch (const Error& e) {
    fatal(std::string("Folder data tidak dapat ditentukan: XDG_DATA_HOME maupun HOME tidak diatur (") + e.what() + ")");
  }
  backend->lock_fd = lock_data_dir(dir);
  db::schema::set_slow_step_notice(say_start_notice);
  try {
    backend->db = db::Database::open(dir);
    db::schema::set_slow_step_notice(nullptr);
  } catch (const Error& e) {
    fatal("Pembukuan di " + (dir / db::kDatabaseFileName).string() +
          " tidak dapat dibuka: " + db::plain_text(e.what()));
  }
  backend->ai.provider = ai::choose_provider(std::getenv("VELMOR_API_URL"));
  backend->bridge.state() = bridge::State{backend->db.get(), &backend->ai};
  bridge::register_all_commands(backend->bridge);
  return backend;
}

}  // namespace brivel::app
