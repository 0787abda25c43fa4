// The desktop side of the shell on GTK 3: native dialogs parented to the main
// window, the default URL handler, restart by exec, and main-loop hand-off.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "host/platform.hpp"

namespace brivel::shell::gtk {

class GtkPlatform : public Platform {
 public:
  // `executable` is the installed program that a restart starts again (the
  // path, not /proc/self/exe: after an update that names the old file).
  GtkPlatform(std::string executable, std::vector<std::string> argv);
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  void open_dialog(const OpenDialogOptions& options, std::function<void(std::vector<std::string>)> done) override;
  void save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<std::string>)> done) override;
  void show_message(const MessageOptions& options) override;
  void ask(const MessageOptions& options, std::function<void(bool)> done) override;
  void open_url(const std::string& url) override;
  void restart() override;
  void run_in_background(std::function<void()> work) override;
  void post_to_main(std::function<void()> fn) override;

 private:
  GtkWindow* parent_ = nullptr;
  std::string executable_;
  std::vector<std::string> argv_;
};

}  // namespace brivel::shell::gtk
