/*
 * Routes each page call to the shell's own commands or to the command bridge, and brings the
 * answers back to the main loop. handle() checks the origin, then the message shape, and sends
 * "shell:" names through the permission check to handle_shell(). Update work runs through
 * in_background(). A check stores what it found in pending_update_, and an install reads it from
 * there, so a check must have found an update first; pending_mutex_ guards that value, and
 * installing_ admits one install at a time.
 */
#include "shell/service.hpp"

#include <algorithm>
#include <cctype>

#include "app/manifest.hpp"
#include "host/shell_args.hpp"
#include "util/error.hpp"

namespace brivel::shell {

namespace {

Reply ok(const json& value) { return bridge::value_reply(value); }
Reply failure(const std::string& text) { return bridge::error_reply(text); }

}  // namespace

ShellService::ShellService(Platform& platform, Permissions permissions, std::unique_ptr<Updater> updater)
    : platform_(platform),
      permissions_(std::move(permissions)),
      updater_(std::move(updater)),
      main_thread_(std::this_thread::get_id()) {}

// An exception thrown by the work becomes a failure reply here, because the catch in handle() does
// not cover another thread. The task captures `this`, so the service must outlive it.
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
    // The lambda is mutable so that the reply can be moved out of its capture instead of copied.
    platform_.post_to_main([reply = std::move(reply), r = std::move(r)]() mutable { reply(std::move(r)); });
  });
}

void ShellService::handle(const std::string& window, const std::string& origin, const json& message, ReplyFn reply) {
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
  // A call without args gets an empty object, so a command that needs none can be sent as {cmd}
  // alone.
  const json args = message.contains("args") ? message["args"] : json::object();

  if (name.rfind("shell:", 0) == 0) {
    if (auto refusal = permissions_.check(name, window, origin)) {
      reply(failure(*refusal));
      return;
    }
    try {
      // `reply` is passed as a copy and stays usable in the catch. The errors handle_shell raises
      // itself come before it has replied, so the page does not get two answers from them.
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
  // Captured in place of `this`, so a late answer depends on the platform being alive but not on
  // the service.
  Platform& platform = platform_;
  ReplyFn on_main = [reply, main_thread, &platform](Reply r) {
    if (std::this_thread::get_id() == main_thread) {
      reply(std::move(r));
    } else {
      // Moved, not copied, on the way: a reply may be as large as the books.
      platform.post_to_main([reply, r = std::move(r)]() mutable { reply(std::move(r)); });
    }
  };
  if (!bridge_->dispatch(name, args, on_main)) reply(bridge::unknown_command_reply(name));
}

void ShellService::handle_shell(const std::string& name, const json& args, ReplyFn reply) {
  app::ShellArgs a(name, args);
  if (name == "shell:app.version") {
    reply(ok(manifest::kVersion));
  } else if (name == "shell:dialog.message") {
    platform_.show_message(a.message_options());
    reply(ok(nullptr));
  } else if (name == "shell:dialog.ask") {
    // The page receives the strings "Yes" and "No", not a boolean.
    platform_.ask(a.message_options(), [reply](bool yes) { reply(ok(yes ? "Yes" : "No")); });
  } else if (name == "shell:dialog.open") {
    OpenDialogOptions o = a.open_options();
    // Copied out so that the callback does not refer to the local options, which may be gone when
    // the user answers.
    const bool multiple = o.multiple;
    platform_.open_dialog(o, [reply, multiple](std::vector<std::string> paths) {
      if (paths.empty()) return reply(ok(nullptr));
      // With multiple selection even one path is sent as an array; otherwise it is a plain string.
      // An empty selection has already been answered with null.
      reply(multiple ? ok(paths) : ok(paths.front()));
    });
  } else if (name == "shell:dialog.save") {
    SaveDialogOptions o = a.save_options();
    platform_.save_dialog(o, [reply](std::optional<std::string> path) { reply(path ? ok(*path) : ok(nullptr)); });
  } else if (name == "shell:opener.open_url") {
    platform_.open_url(a.url_to_open());
    reply(ok(nullptr));
  } else if (name == "shell:updater.check") {
    if (!updater_) throw Error("Pembaruan tidak tersedia");
    in_background(
        [this]() {
          auto update = updater_->check();
          // Locked only after check() has returned, so the lock is not held during the lookup. A
          // check that finds nothing clears an earlier find; one that throws leaves it in place.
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
      // Copied under the lock, so a later check cannot change the update being installed.
      update = pending_update_;
    }
    if (!update) throw Error("Belum ada pembaruan yang ditemukan; periksa pembaruan dahulu");
    // exchange returns the previous value, so of two simultaneous calls only one passes. It comes
    // after the other refusals, which therefore cannot leave the flag set.
    if (installing_.exchange(true)) throw Error("Pembaruan sedang dipasang");
    in_background(
        [this, update = *update]() {
          // The destructor clears the flag even when the install throws, so a failed attempt can
          // be repeated.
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
