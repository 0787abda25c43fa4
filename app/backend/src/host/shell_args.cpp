/*
 * Checks the JSON arguments of a shell command and turns them into the option structs that a
 * Platform takes. The typed getters fetch a value through `find`, which treats an absent key and a
 * null alike, and refuse a wrong type through `bad`, which throws. The option builders only
 * combine these getters, so the first bad argument stops the call before any dialog options exist.
 */
#include "host/shell_args.hpp"

#include "net/url_rules.hpp"
#include "util/error.hpp"

namespace brivel::app {

// Keeps a reference to `args`, so the caller's JSON must outlive this object. Null is accepted as
// "no arguments"; a required key is then refused when it is read.
ShellArgs::ShellArgs(const std::string& command, const json& args) : command_(command), args_(args) {
  if (!args_.is_null() && !args_.is_object()) bad("args", "bukan objek");
}

std::optional<std::string> ShellArgs::text(const char* key) const {
  const json* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) bad(key, "harus teks");
  return v->get<std::string>();
}

std::string ShellArgs::required_text(const char* key) const {
  auto v = text(key);
  // Only an absent or null value is refused here; an empty string counts as given.
  if (!v) bad(key, "wajib diisi");
  return *v;
}

std::optional<std::string> ShellArgs::path(const char* key) const {
  auto v = text(key);
  if (v && v->find('\0') != std::string::npos) bad(key, "path tidak boleh berisi karakter NUL");
  return v;
}

bool ShellArgs::flag(const char* key) const {
  const json* v = find(key);
  if (v == nullptr) return false;
  // There is no conversion: 1 or "true" is refused, not read as true.
  if (!v->is_boolean()) bad(key, "harus true atau false");
  return v->get<bool>();
}

std::string ShellArgs::kind() const {
  std::string k = text("kind").value_or("info");
  if (k != "info" && k != "warning" && k != "error") bad("kind", "harus \"info\", \"warning\" atau \"error\"");
  return k;
}

std::vector<shell::FileFilter> ShellArgs::filters() const {
  std::vector<shell::FileFilter> out;
  const json* v = find("filters");
  if (v == nullptr) return out;
  if (!v->is_array()) bad("filters", "harus daftar");
  for (const json& f : *v) {
    // The `contains` tests must come first, since operator[] on a const JSON object is undefined
    // for a missing key. An empty `extensions` list passes.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      bad("filters", "setiap filter perlu `name` dan `extensions`");
    shell::FileFilter filter{f["name"].get<std::string>(), {}};
    for (const json& e : f["extensions"]) {
      if (!e.is_string()) bad("filters", "ekstensi harus teks");
      filter.extensions.push_back(e.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

shell::MessageOptions ShellArgs::message_options() const {
  // Braced initialisation runs left to right, so with several bad arguments the message names the
  // first in this order.
  return shell::MessageOptions{required_text("message"), text("title"), kind()};
}

shell::OpenDialogOptions ShellArgs::open_options() const {
  return shell::OpenDialogOptions{text("title"), flag("multiple"), flag("directory"), filters(), path("defaultPath")};
}

shell::SaveDialogOptions ShellArgs::save_options() const {
  return shell::SaveDialogOptions{text("title"), path("defaultPath"), filters()};
}

std::string ShellArgs::url_to_open() const {
  std::string url = required_text("url");
  if (!url_allowed_for_opener(url)) throw Error("URL tidak diizinkan: " + url);
  return url;
}

// The pointer leads into the caller's JSON and is valid only while that stays unchanged.
const json* ShellArgs::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

void ShellArgs::bad(const std::string& key, const std::string& why) const {
  throw Error("Argumen `" + key + "` untuk " + command_ + " tidak valid: " + why);
}

}  // namespace brivel::app
