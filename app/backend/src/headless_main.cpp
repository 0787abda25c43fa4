// brivel-headless: the app's start-up, then the page and the command bridge
// over loopback HTTP (see headless/server.hpp).
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "commands/sync/sync.hpp"
#include "headless/gate.hpp"
#include "headless/server.hpp"
#include "host/startup.hpp"
#include "util/clock.hpp"
#include "util/os_error.hpp"

namespace {

// The first port after `port` that a host could listen on now, tried the
// way the server takes its own; 0 when none of the next few is free. A
// port suggested without trying may be just as taken.
int next_free_port(int port) {
  for (int candidate = port + 1; candidate <= port + 20 && candidate <= 65535; ++candidate) {
    const int fd = brivel::headless::listen_on_loopback(candidate);
    if (fd < 0) continue;
    ::close(fd);
    return candidate;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  // Test mode: native dialogs are answered from the queues a test fills
  // (POST /test/dialog-answers); otherwise the page shows its own dialogs.
  const char* test_env = std::getenv("BRIVEL_HEADLESS_TEST_MODE");
  bool test_mode = test_env != nullptr && std::strcmp(test_env, "1") == 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--test-mode") == 0) {
      test_mode = true;
    } else {
      std::cerr << "usage: brivel-headless [--port N] [--test-mode]" << std::endl;
      return 2;
    }
  }
  // A test names its own process: the host ends with it, however the test
  // ends (killed at its time limit included), instead of serving on alone.
  if (const char* parent = std::getenv("BRIVEL_HEADLESS_END_WITH"); parent != nullptr && *parent != '\0') {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(::getppid()) != parent) return 0;  // it ended before this line
  }
  // Tests pin "today" so date rules can be checked at their boundaries.
  if (const char* fake = std::getenv("BRIVEL_FAKE_NOW")) {
    auto t = brivel::clock::parse_rfc3339(fake);
    if (!t) {
      std::cerr << "BRIVEL_FAKE_NOW is not an RFC 3339 time: " << fake << std::endl;
      return 2;
    }
    brivel::clock::shift_to(*t);
  }

  // End-to-end tests point the backend's own cloud request at their local fake service;
  // only a loopback http origin is taken, so the token can never leave the machine.
  if (const char* cloud = std::getenv("BRIVEL_TEST_CLOUD_URL"); cloud != nullptr && *cloud != '\0') {
    try {
      brivel::commands::sync::set_cloud_base_url_for_tests(std::string(cloud));
    } catch (const std::invalid_argument&) {
      std::cerr << "BRIVEL_TEST_CLOUD_URL is not a loopback http origin: " << cloud << std::endl;
      return 2;
    }
  }

  auto backend = brivel::app::start_or_exit();

  const char* env_token = std::getenv("BRIVEL_HEADLESS_TOKEN");
  const bool generated = env_token == nullptr || *env_token == '\0';
  std::string token = generated ? brivel::headless::new_token() : std::string(env_token);

  brivel::headless::ServerOptions options;
  options.token = token;
  options.launch_secret = brivel::headless::new_token();
  options.test_mode = test_mode;
  brivel::headless::Server server(backend->bridge, options);
  int bound = server.bind(port);
  if (bound <= 0) {
    const int err = errno;
    // Nearly always another program (often another Brivel) holds the port:
    // the port is never shared, so a second host stops here instead of
    // taking half of the first one's callers. The scripts read PORT=.
    const std::string why = err == EADDRINUSE ? "port itu sudah dipakai program lain (mungkin Brivel yang lain)"
                                              : brivel::os_error::text(err);
    std::cerr << "Port " << port << " di 127.0.0.1 tidak dapat dipakai: " << why;
    if (const int next = next_free_port(port); next > 0)
      std::cerr << ". Jalankan dengan port lain yang saat ini bebas, misalnya PORT=" << next
                << " make run, atau brivel-headless --port " << next << std::endl;
    else
      std::cerr << ". Port " << (port + 1) << " sampai " << (port + 20)
                << " juga sedang dipakai: jalankan dengan port lain, misalnya PORT=N make run" << std::endl;
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << bound << "/" << std::endl;
  if (generated) std::cout << "token " << token << std::endl;
  // The page is served only to a browser that opened this address (once).
  std::cout << "open " << server.launch_url() << std::endl;
  server.listen();
  return 0;
}
