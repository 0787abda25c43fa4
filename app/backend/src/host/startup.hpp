// Start-up shared by the desktop window and the headless host: the data
// directory, the database, the assistant provider and the command table.
//
// Every failure here is fatal: the message goes to standard error (and, in
// the window, to a dialog) and the process exits with status 101, before any
// command is served. A data folder or books file of another user, or a link
// in place of a books file, is refused.
//
// Invariant: one process per data folder. The folder's lock file is held for
// the life of the process; a second start on the same folder stops before it
// opens the books. The folder and the files in it are private (0700 and
// 0600), for an install made before that rule as well as a new one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ai/provider.hpp"
#include "bridge/bridge.hpp"
#include "db/database.hpp"

namespace brivel::app {

inline constexpr int kFatalExitStatus = 101;

struct Backend {
  int lock_fd = -1;  // held open (and locked) until the process ends
  std::unique_ptr<db::Database> db;
  ai::AIProviderState ai;
  bridge::Bridge bridge;
};

// $XDG_DATA_HOME (else ~/.local/share) joined with the identifier.
// Throws `brivel::Error` when neither is available.
std::filesystem::path app_data_dir();

inline constexpr const char* kLockFileName = "brivel.lock";
// The message of a start refused because another process holds the folder.
std::string already_running_text(const std::filesystem::path& dir);

// The message of a start refused because the data folder (or a file the
// program keeps in it) cannot be written; `reason` is the system's.
std::string unwritable_text(const std::filesystem::path& dir, const std::string& reason);

// The message of a start refused because the data folder (`folder`) or a
// file of the books is owned by another user (`owner`, a uid).
std::string foreign_owner_text(const std::filesystem::path& path, bool folder, unsigned owner);
// The message of a start refused because a file of the books is a link.
std::string linked_books_text(const std::filesystem::path& path);

// The desktop window's application id for data folder `dir`: one window per
// folder. A second start on the same folder hands over to the running window;
// a start on another folder runs on that folder.
std::string window_application_id(const std::filesystem::path& dir);

// Keeps the process's memory bounded by one call rather than by the number
// of threads that served calls (called first by `start_or_exit`).
void bound_allocator_arenas();

// Opens everything; on failure writes the fatal text and exits with 101.
std::unique_ptr<Backend> start_or_exit();

// Writes `message` to standard error, shows it through the presenter when
// one is set (the window's dialog), and exits with 101.
[[noreturn]] void fatal(const std::string& message);
void set_fatal_presenter(void (*presenter)(const std::string& message));

// A start that will take long (the books' upgrade reads whole tables) says
// so: the sentence goes to standard error and, when a presenter is set (the
// window's), into the window.
void set_start_notice_presenter(void (*presenter)(const std::string& text));

}  // namespace brivel::app
