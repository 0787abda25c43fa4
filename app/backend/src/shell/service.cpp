#include "shell/service.hpp"

#include <algorithm>
#include <cctype>

#include "app/manifest.hpp"
#include "util/error.hpp"

namespace brivel::shell {

namespace {

Reply ok(const json& value) { return Reply{true, value.dump()}; }
Reply failure(const std::string& text) { return Reply{false, json(text).dump()}; }

class ArgReader {
 public:
  ArgReader(const std::string& command, const json& args) : command_(command), args_(args) {
    if (!args_.is_null() && !args_.is_object()) bad("args", "bukan objek");
  }

  std::optional<std::string> text(const char* key) const {
    const json* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) bad(key, "harus teks");
    return v->get<std::string>();
  }
  std::string required_text(const char* key) const {
    auto v = text(key);
    if (!v) bad(key, "wajib diisi");
    return *v;
  }
  bool flag(const char* key) const {
    const json* v = find(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) bad(key, "harus true atau false");
    return v->get<bool>();
  }
  std::string kind() const {
    std::string k = text("kind").value_or("info");
    if (k != "info" && k != "warning" && k != "error") bad("kind", "harus \"info\", \"warning\" atau \"error\"");
    return k;
  }
  std::vector<FileFilter> filters() const {
    std::vector<FileFilter> out;
    const json* v = find("filters");
    if (v == nullptr) return out;
    if (!v->is_array()) bad("filters", "harus daftar");
    for (const json& f : *v) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        bad("filters", "setiap filter perlu `name` dan `extensions`");
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const json& e : f["extensions"]) {
        if (!e.is_string()) bad("filters", "ekstensi harus teks");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return out;
  }

 private:
  const json* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  [[noreturn]] void bad(const std::string& key, const std::string& why) const {
    throw Error("Argumen `" + key + "` untuk " + command_ + " tidak valid: " + why);
  }
  const std::string& command_;
  const json& args_;
};

MessageOptions message_options(const ArgReader& a) {
  return MessageOptions{a.required_text("message"), a.text("title"), a.kind()};
}

}  // namespace

bool url_allowed_for_opener(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  // Control characters and spaces never belong in a URL handed to another
  // program.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;
  if (scheme == "http" || scheme == "https") return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  if (scheme == "mailto" || scheme == "tel") return url.size() > colon + 1;
  return false;
}

ShellService::ShellService(Platform& platform, Permissions permissions, std::unique_ptr<Updater> updater)
    : platform_(platform),
      permissions_(std::move(permissions)),
      updater_(std::move(updater)),
      main_thread_(std::this_thread::get_id()) {}

void ShellService::in_background(std::function<Reply()> work, ReplyFn reply) {
  platform_.run_in_background([this, work = std::move(work), reply = std::move(reply)]() mutable {
    Reply r;
    try {
      r = work();
    } catch (const Error& e) {
      r = failure(e.what());
    } catch (const std::exception& e) {
      r = failure(e.what());
    }
    platform_.post_to_main([reply = std::move(reply), r = std::move(r)]() { reply(r); });
  });
}

void ShellService::handle(const std::string& window, const std::string& origin, const json& message,
                          ReplyFn reply) {
  if (!is_local_origin(origin)) {
    reply(failure("Panggilan ditolak: halaman dari asal " + (origin.empty() ? std::string("(tidak dikenal)") : origin) +
                  " tidak diizinkan"));
    return;
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply(failure("Pesan tidak valid: perlu {cmd, args}"));
    return;
  }
  const std::string name = message["cmd"].get<std::string>();
  const json args = message.contains("args") ? message["args"] : json::object();

  if (name.rfind("shell:", 0) == 0) {
    if (auto refusal = permissions_.check(name, window, origin)) {
      reply(failure(*refusal));
      return;
    }
    try {
      handle_shell(name, args, reply);
    } catch (const Error& e) {
      reply(failure(e.what()));
    }
    return;
  }

  if (bridge_ == nullptr) {
    reply(failure("Aplikasi belum siap"));
    return;
  }
  // The asynchronous command answers from its own thread: bring the answer
  // back to the main loop, where the page's reply object lives.
  auto main_thread = main_thread_;
  Platform& platform = platform_;
  ReplyFn on_main = [reply, main_thread, &platform](Reply r) {
    if (std::this_thread::get_id() == main_thread) {
      reply(std::move(r));
    } else {
      platform.post_to_main([reply, r = std::move(r)]() { reply(r); });
    }
  };
  if (!bridge_->dispatch(name, args, on_main)) reply(failure("command " + name + " not found"));
}

void ShellService::handle_shell(const std::string& name, const json& args, ReplyFn reply) {
  ArgReader a(name, args);
  if (name == "shell:app.version") {
    reply(ok(manifest::kVersion));
  } else if (name == "shell:dialog.message") {
    platform_.show_message(message_options(a));
    reply(ok(nullptr));
  } else if (name == "shell:dialog.ask") {
    platform_.ask(message_options(a), [reply](bool yes) { reply(ok(yes ? "Yes" : "No")); });
  } else if (name == "shell:dialog.open") {
    OpenDialogOptions o{a.text("title"), a.flag("multiple"), a.flag("directory"), a.filters(), a.text("defaultPath")};
    const bool multiple = o.multiple;
    platform_.open_dialog(o, [reply, multiple](std::vector<std::string> paths) {
      if (paths.empty()) return reply(ok(nullptr));
      reply(multiple ? ok(paths) : ok(paths.front()));
    });
  } else if (name == "shell:dialog.save") {
    SaveDialogOptions o{a.text("title"), a.text("defaultPath"), a.filters()};
    platform_.save_dialog(o, [reply](std::optional<std::string> path) {
      reply(path ? ok(*path) : ok(nullptr));
    });
  } else if (name == "shell:opener.open_url") {
    std::string url = a.required_text("url");
    if (!url_allowed_for_opener(url)) throw Error("URL tidak diizinkan: " + url);
    platform_.open_url(url);
    reply(ok(nullptr));
  } else if (name == "shell:updater.check") {
    if (!updater_) throw Error("Pembaruan tidak tersedia");
    in_background(
        [this]() {
          auto update = updater_->check();
          std::lock_guard<std::mutex> lock(pending_mutex_);
          pending_update_ = update;
          if (!update) return ok(nullptr);
          json out{{"version", update->version}};
          out["date"] = update->date ? json(*update->date) : json(nullptr);
          out["body"] = update->body ? json(*update->body) : json(nullptr);
          return ok(out);
        },
        reply);
  } else if (name == "shell:updater.download_and_install") {
    if (!updater_) throw Error("Pembaruan tidak tersedia");
    std::optional<UpdateInfo> update;
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      update = pending_update_;
    }
    if (!update) throw Error("Belum ada pembaruan yang ditemukan; periksa pembaruan dahulu");
    if (installing_.exchange(true)) throw Error("Pembaruan sedang dipasang");
    in_background(
        [this, update = *update]() {
          struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }
          } done{installing_};
          updater_->download_and_install(update);
          return ok(nullptr);
        },
        reply);
  } else if (name == "shell:process.restart") {
    platform_.restart();
    reply(ok(nullptr));
  } else {
    // Granted but not served by this shell: never expected; refuse plainly.
    throw Error("Perintah " + name + " tidak dikenal");
  }
}

}  // namespace brivel::shell
