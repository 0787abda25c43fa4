// The arguments of the page's "shell:" commands, read the same way by the
// window's shell and by the headless host's stand-in, so a call refused by
// one is refused by the other with the same text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/platform.hpp"

namespace brivel::app {

using json = nlohmann::json;

// Refusals are thrown as brivel::Error: "Argumen `key` untuk <command> tidak valid: <why>".
class ShellArgs {
 public:
  ShellArgs(const std::string& command, const json& args);

  std::optional<std::string> text(const char* key) const;
  std::string required_text(const char* key) const;
  // A path of this machine: text without an embedded NUL, which would cut
  // the path short for the system and name another file.
  std::optional<std::string> path(const char* key) const;
  bool flag(const char* key) const;
  std::string kind() const;
  std::vector<shell::FileFilter> filters() const;

  shell::MessageOptions message_options() const;
  shell::OpenDialogOptions open_options() const;
  shell::SaveDialogOptions save_options() const;
  // The URL of shell:opener.open_url, checked by the opener's rule.
  std::string url_to_open() const;

 private:
  const json* find(const char* key) const;
  [[noreturn]] void bad(const std::string& key, const std::string& why) const;
  std::string command_;
  const json& args_;
};

}  // namespace brivel::app
