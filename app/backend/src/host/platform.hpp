// What the shell needs of the desktop: native dialogs, the default URL
// handler, restarting, and moving work off and back onto the main loop.
// The GTK window implements it; tests use a fake, so every shell command can
// be checked without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Dialogs answer through `done`, on the main loop; an empty list or
  // nothing means the user cancelled.
  virtual void open_dialog(const OpenDialogOptions& options, std::function<void(std::vector<std::string>)> done) = 0;
  virtual void save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<std::string>)> done) = 0;
  // Shows the box and returns at once.
  virtual void show_message(const MessageOptions& options) = 0;
  // Yes/No question; `done(true)` for Yes.
  virtual void ask(const MessageOptions& options, std::function<void(bool)> done) = 0;
  // Opens a checked URL with the desktop's default application; throws
  // brivel::Error on failure.
  virtual void open_url(const std::string& url) = 0;
  // Replaces the process with a fresh start of the program; returns only by
  // throwing brivel::Error.
  virtual void restart() = 0;

  // Runs `work` on a worker thread.
  virtual void run_in_background(std::function<void()> work) = 0;
  // Runs `fn` on the main loop (safe from any thread).
  virtual void post_to_main(std::function<void()> fn) = 0;
};

}  // namespace brivel::shell
