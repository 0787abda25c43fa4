// The headless host's connections, from the listening socket to the HTTP
// library: one thread waits on every connection at once (poll, no timers
// when nothing waits) until its next request's header has arrived in full,
// and only then hands it to a worker that runs that one request.
//
// Invariants: the listening socket is this process's alone (no shared port);
// a header is held only up to `header_bytes` and `header_lines`, and only
// for `header_time`; a connection idle between requests is closed after
// `keep_alive_time`; at most `max_waiting` connections wait for their
// header, and past that newcomers stay in the listening socket's queue: only
// a connection that has sent nothing for `quiet_time` (an idle keep-alive,
// a stranger's empty connection) makes room for them, never one whose
// request has begun to arrive; a worker never waits for a header, so a keyed
// caller is never queued behind strangers; a request let through is
// answered whole as long as its reader takes some of the reply within
// `reply_time`, while an answer to one not let through waits `write_time` at
// most for each part; a connection's bytes are freed when it closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Stream;
class TaskQueue;
}  // namespace httplib

namespace brivel::headless {

struct GateLimits {
  size_t header_bytes = 64 * 1024;
  size_t header_lines = 100;
  std::chrono::milliseconds header_time{10000};
  std::chrono::milliseconds keep_alive_time{5000};
  std::chrono::milliseconds body_time{10000};  // the rest of a request once its header is in
  std::chrono::milliseconds write_time{5000};  // for each part of an answer to a request not let through
  // For each part of a let-through request's reply. A caller with the key may stop reading
  // for seconds (a client growing its buffer for a reply of a gigabyte copies what it holds),
  // and its reply is not cut off for it; a reader gone for good gives the worker back.
  std::chrono::milliseconds reply_time{std::chrono::minutes(10)};
  size_t max_waiting = 256;
  // How long a waiting connection may stay silent before a newcomer may take its place.
  std::chrono::milliseconds quiet_time{1000};
  size_t max_requests = 1000;  // on one connection
  int workers = 64;
};

// How far a request's header has arrived, fed the request's bytes as they
// come. It ends at the first blank line ("\r\n") after the request line, as
// the HTTP library reads it.
class HeaderScan {
 public:
  enum class State { partial, complete, too_large };
  HeaderScan(size_t max_bytes, size_t max_lines) : max_bytes_(max_bytes), max_lines_(max_lines) {}
  // Takes the bytes after those fed before.
  State feed(std::string_view more);
  State state() const { return state_; }
  size_t length() const { return seen_; }  // the header's bytes once complete

 private:
  size_t max_bytes_, max_lines_;
  size_t seen_ = 0, line_length_ = 0, lines_ = 0;
  char last_ = 0;
  State state_ = State::partial;
};

// Binds 127.0.0.1:port exclusively (0: any free port). Returns the socket, or
// -1 with errno set.
int listen_on_loopback(int port);

// Lets the request now running on this worker through: its body is then
// read, and its reply waits for the reader up to `reply_time` per part.
void allow_request_body();

class Gate {
 public:
  // Runs one request whose header is in the stream; false: close the connection.
  using Serve = std::function<bool(httplib::Stream& stream, bool last, bool& closed)>;

  Gate(int listen_fd, GateLimits limits, Serve serve);
  ~Gate();

  // Serves until stop() (which may come first).
  void run();
  void stop();

  struct Connection;

 private:
  void take(std::shared_ptr<Connection> conn);
  void dispatch(std::shared_ptr<Connection> conn);
  void serve_one(const std::shared_ptr<Connection>& conn);
  bool scan(Connection& conn);  // false: over the limits (answered, to be closed)

  int listen_fd_;
  int wake_fd_ = -1;
  GateLimits limits_;
  Serve serve_;
  std::unique_ptr<httplib::TaskQueue> workers_;

  std::mutex mutex_;
  std::atomic<bool> stopping_{false};                  // set under the lock; a reply's wait reads it without
  std::vector<std::shared_ptr<Connection>> returned_;  // back from workers
};

}  // namespace brivel::headless
