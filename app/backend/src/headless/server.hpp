// The headless host: the same page and the same command bridge as the
// desktop window, served over HTTP on 127.0.0.1 for end-to-end tests and for
// machines without a display. It is a test and development tool.
//
// Invariants: it listens on the loopback address only; every bridge call must
// carry the run's bearer token; a Host header that does not name the loopback
// host is refused (no DNS-rebinding); synchronous commands run one at a time,
// exactly as in the window.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"

namespace httplib {
class Server;
}

namespace brivel::headless {

// Stands in for the native dialogs, the URL opener and the updater: answers
// come from queues the tests fill; what the page showed is recorded.
class TestShell {
 public:
  // Handles a "shell:..." command; nullopt when the name is unknown.
  std::optional<bridge::Reply> handle(const std::string& name, const bridge::json& args);
  void add_answers(const bridge::json& answers);
  bridge::json messages() const;
  bridge::json opened_urls() const;

 private:
  mutable std::mutex mutex_;
  std::deque<bridge::json> open_answers_, save_answers_, ask_answers_;
  bridge::json messages_ = bridge::json::array();
  bridge::json opened_urls_ = bridge::json::array();
};

class Server {
 public:
  Server(bridge::Bridge& bridge, std::string token);
  ~Server();

  // Binds 127.0.0.1:port (0 = any free port); returns the bound port.
  int bind(int port);
  // Serves until stop() is called.
  void listen();
  void stop();

  const std::string& token() const { return token_; }

 private:
  bool host_allowed(const std::string& host) const;
  void setup_routes();

  bridge::Bridge& bridge_;
  std::string token_;
  int port_ = 0;
  std::mutex command_mutex_;  // one synchronous command at a time
  TestShell shell_;
  std::unique_ptr<httplib::Server> http_;
};

// A fresh random token for a run.
std::string new_token();

}  // namespace brivel::headless
