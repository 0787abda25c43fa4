// The shell's command service: every call from the page arrives here with the
// calling window's label and the calling page's origin, and leaves with
// exactly one reply.
//
// Invariants: calls from any origin but the app's own are refused; "shell:"
// commands run only when the grant allows them; the program's commands go
// to the command bridge unchanged (synchronous ones answer before `handle`
// returns, the asynchronous one answers later on the main loop); replies are
// always delivered on the main loop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/bridge.hpp"
#include "host/platform.hpp"
#include "net/url_rules.hpp"
#include "shell/permissions.hpp"
#include "shell/updater.hpp"

namespace brivel::shell {

using bridge::json;
using bridge::Reply;
using bridge::ReplyFn;

// The URL opener's rule (one rule for both hosts).
using app::url_allowed_for_opener;

class ShellService {
 public:
  // Construct on the main thread: replies from other threads are posted back
  // to it.
  ShellService(Platform& platform, Permissions permissions, std::unique_ptr<Updater> updater);

  // Commands are served once setup has handed over the bridge.
  void set_bridge(bridge::Bridge* bridge) { bridge_ = bridge; }

  // `message` is the page's {cmd, args} object.
  void handle(const std::string& window, const std::string& origin, const json& message, ReplyFn reply);

  const Permissions& permissions() const { return permissions_; }

 private:
  void handle_shell(const std::string& name, const json& args, ReplyFn reply);
  // Runs `work` off the main loop and replies on it.
  void in_background(std::function<Reply()> work, ReplyFn reply);

  Platform& platform_;
  Permissions permissions_;
  std::unique_ptr<Updater> updater_;
  bridge::Bridge* bridge_ = nullptr;
  std::thread::id main_thread_;

  std::mutex pending_mutex_;
  std::optional<UpdateInfo> pending_update_;
  std::atomic<bool> installing_{false};
};

}  // namespace brivel::shell
