#include "headless/gate.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace brivel::headless {

using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kChunk = 16 * 1024;

std::string address_text(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// Waits until `fd` is ready for `events` or `deadline` passes; a closed or
// failed socket counts as ready (the read or write that follows says so).
// With `stopped`, the wait also ends soon after it is set: a reply may wait
// minutes for its reader, and the host's stop must not.
bool wait_for(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* stopped = nullptr) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (stopped != nullptr && stopped->load())) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, stopped != nullptr ? 200 : 60'000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void answer_too_large(int fd) {
  static const char kAnswer[] =
      "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  // Best effort: the connection closes whether or not the client reads it.
  [[maybe_unused]] ssize_t n = ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

HeaderScan::State HeaderScan::feed(std::string_view more) {
  for (char c : more) {
    if (state_ != State::partial) break;
    if (++seen_ > max_bytes_) {
      state_ = State::too_large;
      break;
    }
    if (c != '\n') {
      ++line_length_;
      last_ = c;
      continue;
    }
    const bool blank = line_length_ == 1 && last_ == '\r';
    if (blank && lines_ > 0) state_ = State::complete;
    else if (++lines_ > max_lines_) state_ = State::too_large;
    line_length_ = 0;
    last_ = 0;
  }
  return state_;
}

// A connection between requests, or during one on a worker. Whoever holds
// the last reference closes it.
struct Gate::Connection {
  int fd = -1;
  sockaddr_in remote{}, local{};
  std::string bytes;   // received and not yet given to the HTTP library
  size_t read = 0;     // of `bytes`, given already
  size_t scanned = 0;  // of `bytes`, fed to `scan`
  HeaderScan scan;
  bool started = false;  // a byte of the next request has arrived
  Clock::time_point deadline;
  Clock::time_point quiet_since;  // since when it has sent nothing we hold
  size_t requests = 0;

  Connection(int socket, const GateLimits& limits) : fd(socket), scan(limits.header_bytes, limits.header_lines) {}
  ~Connection() {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  HeaderScan::State feed() {
    const auto state = scan.feed(std::string_view(bytes).substr(scanned));
    scanned = bytes.size();
    return state;
  }
};

namespace {

// One request's view of its connection for the HTTP library: the bytes the
// gate gathered first, then the socket, until the request's deadline. Past
// the header nothing is read until the request has been let through.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Gate::Connection& conn, const GateLimits& limits, const std::atomic<bool>& stopped)
      : conn_(conn),
        header_end_(conn.scan.length()),
        read_deadline_(Clock::now() + limits.body_time),
        limits_(limits),
        stopped_(stopped) {}

  // Set once the request is let through: its body may be read, and its reply waits for the reader.
  bool let_through = false;

  bool is_readable() const override {
    return conn_.read < conn_.bytes.size() || wait_for(conn_.fd, POLLIN, read_deadline_);
  }
  // Each wait restarts with the part that follows, so a reply of any size goes whole to a
  // reader that keeps taking it.
  bool is_writable() const override {
    if (!let_through) return wait_for(conn_.fd, POLLOUT, Clock::now() + limits_.write_time);
    return wait_for(conn_.fd, POLLOUT, Clock::now() + limits_.reply_time, &stopped_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (conn_.read == conn_.bytes.size()) {
      if (!let_through) return -1;
      conn_.bytes.clear();
      conn_.read = 0;
      // Large reads go straight to the caller; small ones (line by line) through the buffer.
      const bool direct = size >= kChunk;
      if (!direct) conn_.bytes.resize(kChunk);
      const ssize_t n = receive(direct ? ptr : conn_.bytes.data(), direct ? size : kChunk);
      if (direct) return n;
      conn_.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
      if (n <= 0) return n;
    }
    size_t n = std::min(size, conn_.bytes.size() - conn_.read);
    if (!let_through && conn_.read + n > header_end_) n = header_end_ - conn_.read;
    if (n == 0) return -1;
    std::memcpy(ptr, conn_.bytes.data() + conn_.read, n);
    conn_.read += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    const ssize_t n = ::send(conn_.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = address_text(conn_.remote);
    port = ntohs(conn_.remote.sin_port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = address_text(conn_.local);
    port = ntohs(conn_.local.sin_port);
  }
  socket_t socket() const override { return conn_.fd; }

 private:
  ssize_t receive(char* into, size_t size) {
    for (;;) {
      if (!wait_for(conn_.fd, POLLIN, read_deadline_)) return -1;
      const ssize_t n = ::recv(conn_.fd, into, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
  }

  Gate::Connection& conn_;
  size_t header_end_;
  Clock::time_point read_deadline_;
  const GateLimits& limits_;
  const std::atomic<bool>& stopped_;
};

thread_local ConnectionStream* t_current = nullptr;

}  // namespace

void allow_request_body() {
  if (t_current != nullptr) t_current->let_through = true;
}

int listen_on_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Only a port left in TIME_WAIT by an earlier run may be taken again; never
  // SO_REUSEPORT, under which a second host would share the port and the
  // kernel would hand our callers to it.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

Gate::Gate(int listen_fd, GateLimits limits, Serve serve)
    : listen_fd_(listen_fd),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      limits_(limits),
      serve_(std::move(serve)),
      workers_(std::make_unique<httplib::ThreadPool>(static_cast<size_t>(limits.workers))) {}

Gate::~Gate() {
  stop();
  workers_->shutdown();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void Gate::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void Gate::dispatch(std::shared_ptr<Connection> conn) {
  workers_->enqueue([this, conn = std::move(conn)] { serve_one(conn); });
}

void Gate::serve_one(const std::shared_ptr<Connection>& conn) {
  for (;;) {
    ConnectionStream stream(*conn, limits_, stopping_);
    const bool last = ++conn->requests >= limits_.max_requests;
    bool closed = false;
    t_current = &stream;
    const bool ok = serve_(stream, last, closed);
    t_current = nullptr;
    if (!ok || closed || last) return;
    // What arrived beyond this request starts the next one.
    conn->bytes.erase(0, conn->read);
    if (conn->bytes.capacity() > 2 * kChunk) conn->bytes.shrink_to_fit();
    conn->read = 0;
    conn->scanned = 0;
    conn->scan = HeaderScan(limits_.header_bytes, limits_.header_lines);
    const auto state = conn->feed();
    if (state == HeaderScan::State::complete) continue;  // pipelined
    if (state == HeaderScan::State::too_large) return answer_too_large(conn->fd);
    conn->started = !conn->bytes.empty();
    conn->quiet_since = Clock::now();
    conn->deadline = conn->quiet_since + (conn->started ? limits_.header_time : limits_.keep_alive_time);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      returned_.push_back(conn);
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    return;
  }
}

void Gate::run() {
  std::vector<std::shared_ptr<Connection>> waiting;  // oldest first
  std::vector<pollfd> fds;
  std::vector<char> chunk(kChunk);
  Clock::time_point accept_paused_until{};
  // Room for one more waiting connection: below the limit, or the oldest
  // connection that has sent nothing for the quiet time closed for it. One
  // whose bytes are in (held here or still in its socket) is never closed
  // for a newcomer: it is read on the next round.
  const auto make_room = [&](Clock::time_point now) {
    if (waiting.size() < limits_.max_waiting) return true;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      Connection& conn = **it;
      if (!conn.bytes.empty() || now - conn.quiet_since < limits_.quiet_time) continue;
      char byte;
      if (::recv(conn.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
      waiting.erase(it);
      return true;
    }
    return false;
  };
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      for (auto& conn : returned_) waiting.push_back(std::move(conn));
      returned_.clear();
    }
    auto now = Clock::now();
    std::erase_if(waiting, [&](const auto& conn) { return conn->deadline <= now; });

    // At the limit, newcomers wait in the listening socket's queue.
    const bool accepting = now >= accept_paused_until && make_room(now);
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    for (const auto& conn : waiting) fds.push_back({conn->fd, POLLIN, 0});
    // Nothing waiting, nothing to time: sleep until something arrives.
    std::optional<Clock::time_point> next;
    for (const auto& conn : waiting) next = next ? std::min(*next, conn->deadline) : conn->deadline;
    if (!accepting) next = next ? std::min(*next, accept_paused_until) : accept_paused_until;
    if (waiting.size() >= limits_.max_waiting)
      for (const auto& conn : waiting)
        if (conn->bytes.empty())
          next = std::min(next.value_or(Clock::time_point::max()), conn->quiet_since + limits_.quiet_time);
    const int timeout = next ? static_cast<int>(std::max<long long>(
                                   0, std::chrono::ceil<std::chrono::milliseconds>(*next - now).count()))
                             : -1;
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    now = Clock::now();
    if (fds[0].revents != 0) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }

    // Header bytes of the waiting connections.
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      Connection& conn = *waiting[i];
      const size_t room = limits_.header_bytes + 1 - std::min(conn.bytes.size(), limits_.header_bytes);
      const ssize_t n = ::recv(conn.fd, chunk.data(), std::min(room, chunk.size()), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        waiting[i].reset();  // closed by the peer
        continue;
      }
      if (!conn.started) {
        conn.started = true;
        conn.deadline = now + limits_.header_time;
      }
      conn.bytes.append(chunk.data(), static_cast<size_t>(n));
      const auto state = conn.feed();
      if (state == HeaderScan::State::complete) dispatch(std::move(waiting[i]));
      if (state == HeaderScan::State::too_large) {
        answer_too_large(conn.fd);
        waiting[i].reset();
      }
    }
    std::erase(waiting, nullptr);

    // New connections: each gets the header time from now.
    if (accepting && (fds[1].revents & POLLIN) != 0) {
      while (make_room(now)) {
        sockaddr_in remote{};
        socklen_t len = sizeof remote;
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&remote), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          // Out of descriptors: accepting rests a moment (requests finishing
          // give theirs back) instead of spinning on the listener; the
          // newcomers wait in its queue meanwhile.
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            accept_paused_until = now + std::chrono::milliseconds(100);
          break;
        }
        auto conn = std::make_shared<Connection>(fd, limits_);
        conn->remote = remote;
        len = sizeof conn->local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&conn->local), &len);
        // Small answers go out at once instead of waiting for the peer's delayed acknowledgement.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        conn->started = true;
        conn->quiet_since = now;
        conn->deadline = now + limits_.header_time;
        waiting.push_back(std::move(conn));
      }
    }
  }
  waiting.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  returned_.clear();
}

}  // namespace brivel::headless
