// The headless host: the same page and the same command bridge as the
// desktop window, served over HTTP on 127.0.0.1 for end-to-end tests and for
// machines without a display. It is a test and development tool.
//
// Invariants: it listens on the loopback address only; nothing is served
// (the page included) without the run's bearer token or the session cookie
// that the one-time launch URL sets, and a refused request is answered before
// its body is read, on a connection then closed; a Host header that does not
// name the loopback host is refused (no DNS-rebinding); every answer forbids
// framing; the page's files go out as stored (Brotli) or as a kept plain copy,
// never compressed per request; synchronous commands run one at a time,
// exactly as in the window; the port is this host's alone, and what a client
// without the key can make it hold is bounded (headless/gate.hpp).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "headless/gate.hpp"

namespace httplib {
struct Request;
}  // namespace httplib

namespace brivel::headless {

// Stands in for the window's shell: the same argument checks and URL rule
// (host/shell_args.hpp). In test mode native dialogs are answered from queues
// the tests fill and what the page showed is recorded; outside it the page
// shows its own dialogs and may list folders of this machine to pick a file.
class StandInShell {
 public:
  explicit StandInShell(bool test_mode) : test_mode_(test_mode) {}
  // Handles a "shell:..." command; nullopt when the name is unknown.
  std::optional<bridge::Reply> handle(const std::string& name, const bridge::json& args);
  void add_answers(const bridge::json& answers);
  bridge::json messages() const;
  bridge::json opened_urls() const;

 private:
  bool test_mode_;
  mutable std::mutex mutex_;
  std::deque<bridge::json> open_answers_, save_answers_, ask_answers_;
  bridge::json messages_ = bridge::json::array();
  bridge::json opened_urls_ = bridge::json::array();
};

// One folder of this machine for the page's own file dialog: the folder's
// absolute path, its parent (null at the root) and its entries, folders
// first. An empty `path` means the user's home folder.
bridge::json list_folder(const std::string& path);

struct ServerOptions {
  std::string token;          // the bearer token of the run
  std::string launch_secret;  // the one-time secret of the launch URL
  bool test_mode = false;
  int stall_seconds = 10;  // a request's header, or its body, not in by then is cut off
  // An answer to a request without the key is cut off when its reader takes no part of
  // it for this long; a keyed caller's reply waits far longer (GateLimits::reply_time).
  std::chrono::milliseconds refusal_write_time = GateLimits().write_time;
};

class HttpCore;

class Server {
 public:
  explicit Server(bridge::Bridge& bridge, ServerOptions options);
  ~Server();

  // Binds 127.0.0.1:port (0 = any free port) for this host alone; returns
  // the bound port, or -1 with errno set (EADDRINUSE: another program has it).
  int bind(int port);
  // Serves until stop() is called (a stop before it ends it at once).
  void listen();
  void stop();

  const std::string& token() const { return options_.token; }
  // http://127.0.0.1:PORT/launch?secret=...
  std::string launch_url() const;

 private:
  bool authorized(const httplib::Request& req);
  void setup_routes();

  bridge::Bridge& bridge_;
  ServerOptions options_;
  int port_ = 0;
  int listen_fd_ = -1;
  std::mutex command_mutex_;  // one synchronous command at a time
  // The value of the last call with a large body (a restore's batch), for the next such
  // call to be read into (see bridge::read_json_into), and the text it was read from, for
  // the next such body to arrive in: a restore sends batch after batch of alike records,
  // and reading each into the last one's storage spares allocating and freeing most of
  // it. A body of tens of megabytes allocated afresh comes as new pages from the system,
  // each faulted in as the body arrives (about a twentieth of the host's CPU for a
  // restore). At most one of each is kept, and the next call takes it: a call with a
  // small body (the restore's finish) lets them go.
  struct KeptBody {
    bridge::json value;
    std::string text;
  };
  std::mutex kept_body_mutex_;
  KeptBody kept_body_;
  StandInShell shell_;
  std::unique_ptr<HttpCore> http_;
  std::unique_ptr<Gate> gate_;

  std::mutex session_mutex_;
  bool launch_used_ = false;
  std::set<std::string> sessions_;
};

// A fresh random secret (32 hexadecimal digits).
std::string new_token();

}  // namespace brivel::headless
