// The headless host as a process: start-up, its token, launch URL, cookie and
// Host checks, the status codes of bridge calls, and hostile clients; in this
// process, a large reply to a caller that stops reading for a while.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "headless/gate.hpp"
#include "headless/server.hpp"
#include "support.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;

struct Process {
  pid_t pid = -1;
  FILE* out = nullptr;
  std::string first_line;
};

// Starts brivel-headless with XDG_DATA_HOME set; captures stdout (and stderr into `err_file`).
Process start_host(const std::filesystem::path& data_home, const std::string& token, const std::string& err_file,
                   bool test_mode = true, int port = 0) {
  const std::string port_text = std::to_string(port);
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    FILE* err = std::fopen(err_file.c_str(), "w");
    if (err) dup2(fileno(err), 2);
    close(fds[0]);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    if (token.empty()) unsetenv("BRIVEL_HEADLESS_TOKEN");
    else setenv("BRIVEL_HEADLESS_TOKEN", token.c_str(), 1);
    unsetenv("VELMOR_API_URL");
    setenv("BRIVEL_HEADLESS_END_WITH", std::to_string(getppid()).c_str(), 1);
    if (test_mode) setenv("BRIVEL_HEADLESS_TEST_MODE", "1", 1);
    else unsetenv("BRIVEL_HEADLESS_TEST_MODE");
    execl(BRIVEL_HEADLESS_BIN, BRIVEL_HEADLESS_BIN, "--port", port_text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  Process p{pid, fdopen(fds[0], "r"), ""};
  char buf[256];
  if (std::fgets(buf, sizeof buf, p.out)) p.first_line = buf;
  return p;
}

// The exit code of `pid` (-1 for a death by signal). A process still running after `limit`
// fails the test and is killed, so a host that wrongly stays up ends the test instead of
// hanging it.
int wait_exit(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid(" << pid << ") failed: " << std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "process " << pid << " still running after " << limit.count() << " ms; killed";
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HeadlessHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = start_host(dir_.path(), "secret-token", (dir_.path() / "stderr").string());
    ASSERT_EQ(host_.first_line.rfind("listening on http://127.0.0.1:", 0), 0u) << host_.first_line;
    port_ = std::stoi(host_.first_line.substr(std::string("listening on http://127.0.0.1:").size()));
  }
  void TearDown() override {
    if (host_.pid > 0) {
      kill(host_.pid, SIGTERM);
      wait_exit(host_.pid);
    }
    if (host_.out) std::fclose(host_.out);
  }
  httplib::Result post(const std::string& path, const std::string& body, const std::string& token = "secret-token",
                       const std::string& host = "") {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    if (!host.empty()) headers.emplace("Host", host);
    return client.Post(path, headers, body, "application/json");
  }

  testing::TempDir dir_;
  Process host_;
  int port_ = 0;
};

TEST_F(HeadlessHost, StatusCodes) {
  struct Case {
    const char* path;
    const char* body;
    const char* token;
    const char* host;
    int status;
    const char* reply;  // exact JSON body, or nullptr to skip
  };
  const Case cases[] = {
      {"/invoke/get_organization", "{}", "secret-token", "", 200, "null"},
      {"/invoke/get_organization", "", "secret-token", "", 200, "null"},
      {"/invoke/get_organization", "{}", "", "", 401, nullptr},
      {"/invoke/get_organization", "{}", "wrong", "", 401, nullptr},
      {"/invoke/get_organization", "{}", "secret-token", "evil.example", 403, nullptr},
      {"/invoke/list_audit_log", "{}", "secret-token", "", 400, nullptr},
      {"/invoke/list_audit_log", "not json", "secret-token", "", 400, nullptr},
      {"/invoke/list_audit_log", R"({"organizationId":"o"})", "secret-token", "", 200, "[]"},
      {"/invoke/no_such_command", "{}", "secret-token", "", 404, R"("Perintah no_such_command tidak dikenal.")"},
      {"/invoke/shell:no.such", "{}", "secret-token", "", 404, R"("Perintah shell:no.such tidak dikenal.")"},
      {"/invoke/Get_organization", "{}", "secret-token", "", 404, nullptr},
      {"/invoke/shell:dialog.ask", R"({"message":"Hapus?"})", "secret-token", "", 200, R"("Yes")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body + " token=" + c.token + " host=" + c.host);
    auto res = post(c.path, c.body, c.token, c.host);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.reply) {
      EXPECT_EQ(res->body, c.reply);
    }
  }
}

TEST_F(HeadlessHost, CommandsReachTheBooksAndDialogsFollowTheTest) {
  auto created = post("/invoke/create_organization", R"({"input":{"name":"Warung","business_type":"makanan"}})");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  EXPECT_EQ(json::parse(created->body)["name"], "Warung");
  auto again = post("/invoke/get_organization", "{}");
  EXPECT_EQ(json::parse(again->body)["name"], "Warung");

  auto answers = post("/test/dialog-answers", R"({"open":["/tmp/x.csv"],"ask":["No"]})");
  ASSERT_EQ(answers->status, 200);
  EXPECT_EQ(post("/invoke/shell:dialog.open", "{}")->body, R"("/tmp/x.csv")");
  EXPECT_EQ(post("/invoke/shell:dialog.open", "{}")->body, "null");
  EXPECT_EQ(post("/invoke/shell:dialog.ask", R"({"message":"Yakin?"})")->body, R"("No")");
  EXPECT_EQ(post("/test/dialog-answers", "{}", "")->status, 401);
}

TEST(HeadlessStartup, GeneratesAndPrintsATokenWhenNoneIsGiven) {
  testing::TempDir dir;
  Process p = start_host(dir.path(), "", (dir.path() / "stderr").string());
  ASSERT_EQ(p.first_line.rfind("listening on http://127.0.0.1:", 0), 0u);
  char buf[256] = {};
  ASSERT_TRUE(std::fgets(buf, sizeof buf, p.out));
  std::string line = buf;
  EXPECT_EQ(line.rfind("token ", 0), 0u);
  EXPECT_GE(line.size(), 6u + 32u);
  kill(p.pid, SIGTERM);
  wait_exit(p.pid);
  std::fclose(p.out);
}

TEST(HeadlessStartup, TestCloudServiceMustBeOnTheLoopback) {
  for (const char* url : {"https://api.example.com", "http://10.0.0.5:8080", "http://127.0.0.1.example.com"}) {
    SCOPED_TRACE(url);
    testing::TempDir dir;
    const std::string err_file = (dir.path() / "stderr").string();
    setenv("BRIVEL_TEST_CLOUD_URL", url, 1);
    Process p = start_host(dir.path(), "t", err_file);
    unsetenv("BRIVEL_TEST_CLOUD_URL");
    EXPECT_EQ(p.first_line, "");  // never listened
    EXPECT_EQ(wait_exit(p.pid), 2);
    EXPECT_NE(slurp(err_file).find("BRIVEL_TEST_CLOUD_URL"), std::string::npos);
    std::fclose(p.out);
  }
}

TEST(HeadlessStartup, UnusableDatabaseEndsStartUpWith101) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
  };
  const Case cases[] = {
      {"directory in place of the file",
       [](const std::filesystem::path& dir) { std::filesystem::create_directories(dir / "project_velmor.db"); }},
      {"text file in place of the database",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         std::ofstream(dir / "project_velmor.db") << std::string(200, 'x');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    const auto data = home.path() / "id.brivel.pembukuan";
    c.prepare(data);
    const std::string err_file = (home.path() / "stderr").string();
    Process p = start_host(home.path(), "t", err_file);
    EXPECT_EQ(p.first_line, "");  // never listened
    EXPECT_EQ(wait_exit(p.pid), 101);
    std::fclose(p.out);
    // Said in the page's language, naming the file: the window shows it in a dialog too.
    const std::string said = slurp(err_file);
    EXPECT_EQ(said.rfind("Pembukuan di " + (data / "project_velmor.db").string() + " tidak dapat dibuka: ", 0), 0u)
        << said;
  }
}

std::string read_line(FILE* f) {
  char buf[512] = {};
  if (!std::fgets(buf, sizeof buf, f)) return "";
  std::string line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

int port_of(const Process& p) {
  return std::stoi(p.first_line.substr(std::string("listening on http://127.0.0.1:").size()));
}

// Outside test mode a person opens the printed launch URL once; everything
// else without the cookie or the token gets 401 and a page saying what to open.
TEST(HeadlessAccess, ThePageNeedsTheLaunchUrlOrTheToken) {
  testing::TempDir dir;
  Process p = start_host(dir.path(), "secret-token", (dir.path() / "stderr").string(), /*test_mode=*/false);
  ASSERT_EQ(p.first_line.rfind("listening on http://127.0.0.1:", 0), 0u) << p.first_line;
  const int port = port_of(p);
  const std::string open_line = read_line(p.out);
  const std::string prefix = "open http://127.0.0.1:" + std::to_string(port) + "/launch?secret=";
  ASSERT_EQ(open_line.rfind(prefix, 0), 0u) << open_line;
  const std::string launch = open_line.substr(open_line.find("/launch"));

  httplib::Client client("127.0.0.1", port);
  for (const char* path : {"/", "/index.html", "/assets/app.js"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_NE(res->body.find("launch?secret="), std::string::npos) << res->body;
    EXPECT_EQ(res->body.find("secret-token"), std::string::npos);
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_NE(res->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  }
  EXPECT_EQ(client.Post("/invoke/get_organization", "{}", "application/json")->status, 401);
  EXPECT_EQ(client.Get("/launch?secret=tebakan")->status, 401);

  auto launched = client.Get(launch);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->status, 303);
  EXPECT_EQ(launched->get_header_value("Location"), "/");
  const std::string set_cookie = launched->get_header_value("Set-Cookie");
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos) << set_cookie;
  EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos) << set_cookie;
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  // The printed URL is spent once a browser has used it.
  EXPECT_EQ(client.Get(launch)->status, 401);

  const httplib::Headers with_cookie{{"Cookie", cookie}};
  auto page = client.Get("/", with_cookie);
  ASSERT_TRUE(page);
  EXPECT_NE(page->status, 401);
  if (page->status == 200) {
    EXPECT_NE(page->body.find("brivel-headless-token"), std::string::npos);
    EXPECT_NE(page->body.find("brivel-headless-dialogs"), std::string::npos);
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const httplib::Headers cookie_from_page{{"Cookie", cookie}, {"Origin", origin}};
  EXPECT_EQ(client.Post("/invoke/get_organization", cookie_from_page, "{}", "application/json")->status, 200);
  // Another page on this machine (another port is the same site) gets nothing with the cookie.
  for (const char* other : {"http://127.0.0.1:1", "null", ""}) {
    SCOPED_TRACE(other);
    httplib::Headers h{{"Cookie", cookie}};
    if (*other) h.emplace("Origin", other);
    EXPECT_EQ(client.Post("/invoke/get_organization", h, "{}", "text/plain")->status, 401);
  }
  EXPECT_EQ(client.Get("/", httplib::Headers{{"Cookie", "brivel_session=tebakan"}})->status, 401);
  EXPECT_NE(client.Get("/", httplib::Headers{{"Authorization", "Bearer secret-token"}})->status, 401);

  // No dialog queues outside test mode: the page shows its own dialogs, and
  // may list this machine's folders for its file dialog.
  const httplib::Headers bearer{{"Authorization", "Bearer secret-token"}};
  auto ask = client.Post("/invoke/shell:dialog.ask", bearer, R"({"message":"Hapus?"})", "application/json");
  EXPECT_EQ(ask->status, 400);
  EXPECT_EQ(json::parse(ask->body), "Dialog bawaan tidak tersedia pada host headless");
  EXPECT_EQ(client.Post("/test/dialog-answers", bearer, R"({"ask":["Yes"]})", "application/json")->status, 404);
  EXPECT_EQ(client.Get("/test/messages", bearer)->status, 404);
  std::filesystem::create_directories(dir.path() / "Dokumen");
  auto listed = client.Post("/invoke/shell:fs.list", bearer, json{{"path", dir.path().string() + "/"}}.dump(),
                            "application/json");
  ASSERT_EQ(listed->status, 200) << listed->body;
  json folder = json::parse(listed->body);
  EXPECT_EQ(folder["path"], dir.path().string());
  EXPECT_EQ(folder["parent"], dir.path().parent_path().string());
  ASSERT_GE(folder["entries"].size(), 2u);
  EXPECT_EQ(folder["entries"][0], (json{{"name", "Dokumen"}, {"dir", true}}));
  auto relative = client.Post("/invoke/shell:fs.list", bearer, R"({"path":"relatif"})", "application/json");
  EXPECT_EQ(relative->status, 400);
  EXPECT_EQ(json::parse(relative->body).get<std::string>().rfind("Gagal membuka folder: ", 0), 0u);

  kill(p.pid, SIGTERM);
  wait_exit(p.pid);
  std::fclose(p.out);
}

// Bodies that once crashed the host or answered 500: each is refused with
// the bridge's ordinary 400 text, the host keeps serving and the books are
// unchanged. The stand-in shell checks arguments as the window's shell does.
TEST_F(HeadlessHost, HostileBodiesAreRefusedAndTheBooksKept) {
  ASSERT_EQ(post("/invoke/create_organization", R"({"input":{"name":"Warung","business_type":"makanan"}})")->status,
            200);
  const std::string deep_records = R"({"input":{"organization_id":"o","records":[{"data":)" + std::string(100000, '[') +
                                   std::string(100000, ']') + "}]}}";
  struct Case {
    const char* path;
    std::string body;
    std::string reply;  // the exact error text
  };
  const Case cases[] = {
      {"/invoke/apply_remote_changes", deep_records,
       "Data perintah apply_remote_changes tidak dapat dibaca: argumennya harus berupa objek"},
      {"/invoke/list_audit_log", R"({"organizationId":"o","x":1e400})",
       "Data perintah list_audit_log tidak dapat dibaca: argumennya harus berupa objek"},
      {"/invoke/create_organization", std::string(100000, '{'),
       "Data perintah create_organization tidak dapat dibaca: argumennya harus berupa objek"},
      {"/test/dialog-answers", "{\"ask\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "bukan JSON: JSON bersarang lebih dari 64 tingkat"},
      {"/invoke/shell:opener.open_url", R"({"url":"http://a b"})", "URL tidak diizinkan: http://a b"},
      {"/invoke/shell:dialog.message", R"({"message":"Hai","kind":"bahaya"})",
       "Argumen `kind` untuk shell:dialog.message tidak valid: harus \"info\", \"warning\" atau \"error\""},
      {"/invoke/shell:dialog.ask", R"({"title":"Hapus?"})",
       "Argumen `message` untuk shell:dialog.ask tidak valid: wajib diisi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res) << "the host stopped answering";
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(json::parse(res->body), c.reply);
  }
  EXPECT_EQ(json::parse(post("/invoke/get_organization", "{}")->body)["name"], "Warung");
  httplib::Client client("127.0.0.1", port_);
  EXPECT_EQ(client.Get("/test/opened-urls", httplib::Headers{{"Authorization", "Bearer secret-token"}})->body, "[]");
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the host closes `fd` before `limit`, the client sending `trickle`
// now and then as a slow sender would.
bool closed_by_host(int fd, std::chrono::seconds limit, const char* trickle = "S") {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[512];
  while (std::chrono::steady_clock::now() < deadline) {
    if (*trickle) ::send(fd, trickle, std::strlen(trickle), MSG_NOSIGNAL);
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
  }
  return false;
}

// A hundred clients (more than the host has workers) that send a request one
// byte every two seconds neither stop the host answering a keyed caller nor
// keep their connections: a header not in full within the host's limit is
// cut off.
TEST_F(HeadlessHost, SlowClientsDoNotStarveTheOthers) {
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "P", 1, MSG_NOSIGNAL), 1);
    slow.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (int fd : slow) ::send(fd, "O", 1, MSG_NOSIGNAL);
  for (int i = 0; i < 5; ++i) {
    auto res = post("/invoke/get_organization", "{}");
    ASSERT_TRUE(res) << "the host stopped answering";
    EXPECT_EQ(res->status, 200);
  }

  // Within the header limit (10 s) and a margin, the host closes them.
  int closed = 0;
  for (int fd : slow) {
    closed += closed_by_host(fd, std::chrono::seconds(20)) ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(closed, 100);
}

// Past the connections the host holds at once, newcomers wait their turn
// rather than pushing anyone out: a burst of a thousand keyed requests, sent
// among strangers' silent and half-sent connections that fill the host's
// room, is answered whole, and the strangers are still closed.
TEST_F(HeadlessHost, ABurstOfKeyedRequestsAmongStrangersIsAnsweredWhole) {
  std::vector<int> strangers;
  for (int i = 0; i < 300; ++i) {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    if (i % 3 == 0) ::send(fd, "POST /invoke/get_organization HTTP/1.1\r\n", 41, MSG_NOSIGNAL);
    strangers.push_back(fd);
  }
  const std::string request =
      "POST /invoke/get_organization HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer secret-token\r\n"
      "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  constexpr int kBurst = 1000;
  std::vector<int> keyed;
  for (int i = 0; i < kBurst; ++i) {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0) << "connection " << i;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    keyed.push_back(fd);
  }
  // Each answer read to its end (the host closes after it, as asked).
  std::vector<std::string> answers(kBurst);
  std::vector<bool> done(kBurst, false);
  int open = kBurst;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    std::vector<int> which;
    for (int i = 0; i < kBurst; ++i)
      if (!done[i]) {
        fds.push_back({keyed[i], POLLIN, 0});
        which.push_back(i);
      }
    if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fds[k].fd, buf, sizeof buf, 0);
      if (n > 0) {
        answers[which[k]].append(buf, static_cast<size_t>(n));
        continue;
      }
      done[which[k]] = true;
      --open;
    }
  }
  int answered = 0;
  for (int i = 0; i < kBurst; ++i) {
    answered += answers[i].rfind("HTTP/1.1 200", 0) == 0;
    ::close(keyed[i]);
  }
  EXPECT_EQ(answered, kBurst);

  int closed = 0;
  for (int fd : strangers) {
    closed += closed_by_host(fd, std::chrono::seconds(20), "") ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(closed, 300);
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
}

// A header is held up to a size and a count of lines: endless header lines,
// a few long ones, or more lines than the count in a few hundred bytes, end
// the connection as soon as they pass it (long before the time limit), and
// the host goes on serving.
TEST_F(HeadlessHost, AHeaderOverItsSizeEndsTheConnection) {
  const headless::GateLimits limits;
  struct Case {
    const char* name;
    std::string line;
    size_t bytes;  // sent at once, then a line a second
  };
  const std::string short_line = "X-A: 1\r\n";
  const Case cases[] = {
      {"many short lines", "X-Flood: 1\r\n", 70 * 1024},
      {"long lines", "X-Flood: " + std::string(7000, 'a') + "\r\n", 70 * 1024},
      {"more lines than counted, far under the size", short_line, (limits.header_lines + 20) * short_line.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    const std::string start = "POST /invoke/get_organization HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    std::string flood;
    while (flood.size() < c.bytes) flood += c.line;
    ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
    // Under the time limit (10 s): the size closed it.
    EXPECT_TRUE(closed_by_host(fd, std::chrono::seconds(5), c.line.c_str()));
    ::close(fd);
    EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
  }
}

// Strangers that connect and send nothing are held only up to the bound on
// waiting connections: past it the oldest make room, so what the host keeps
// open (its descriptors, the connections' buffers) stays bounded however many
// come, and a keyed caller is still answered.
TEST_F(HeadlessHost, WaitingStrangersAreBounded) {
  const size_t bound = headless::GateLimits{}.max_waiting, over = 64;
  const std::filesystem::path fds = "/proc/" + std::to_string(host_.pid) + "/fd";
  auto host_descriptors = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fds)) ++n;
    return n;
  };
  const size_t before = host_descriptors();
  std::vector<int> strangers;
  for (size_t i = 0; i < bound + over; ++i) {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    strangers.push_back(fd);
  }
  // A keyed caller connects after them all: once answered, every stranger has been taken in.
  auto res = post("/invoke/get_organization", "{}");
  ASSERT_TRUE(res) << "the host stopped answering";
  EXPECT_EQ(res->status, 200);
  EXPECT_LE(host_descriptors(), before + bound + 2);
  // The strangers over the bound see their connection closed (well within the header time).
  auto closed = [&] {
    size_t n = 0;
    char byte;
    for (int fd : strangers) n += ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(testing::wait_until([&] { return closed() >= over; }, std::chrono::seconds(5))) << closed();
  for (int fd : strangers) ::close(fd);
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
}

// A keyed request's body must arrive within the body time: one that trickles
// in a byte a second is cut there, not read for as long as the client likes.
TEST_F(HeadlessHost, ABodyThatTricklesIsCutAtTheBodyTime) {
  const std::string body = "{}";
  const std::string head = "POST /invoke/get_organization HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nAuthorization: Bearer secret-token\r\nContent-Type: application/json\r\n"
                           "Content-Length: " +
                           std::to_string(body.size() + 100) + "\r\n\r\n";
  // The same request with its whole body sent at once is answered.
  {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    const std::string whole = head + body + std::string(100, ' ');
    ASSERT_EQ(::send(fd, whole.data(), whole.size(), MSG_NOSIGNAL), static_cast<ssize_t>(whole.size()));
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char answer[64] = {};
    ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
    EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 200", 0), 0u) << answer;
    ::close(fd);
  }
  const int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  const std::string start = head + body;
  ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
  // The 100 bytes left would take 100 s; the body time (10 s) ends the request well
  // before 20: the host answers it or closes the connection.
  const auto started = std::chrono::steady_clock::now();
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
    ::send(fd, " ", 1, MSG_NOSIGNAL);
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
    ended = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
  EXPECT_TRUE(ended) << "still reading the body after 20 s";
  if (!answer.empty()) EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  ::close(fd);
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
}

// A keyed caller's reply, far larger than what the system buffers between
// the two ends, goes whole to a reader that stops reading part-way for much
// longer than an answer to a stranger may wait (a client growing its buffer
// for a reply of a gigabyte stops for seconds); and a reader that never reads
// on does not hold up the host's stop.
TEST(HeadlessReply, AKeyedReplyWaitsForItsReaderAndComesWhole) {
  constexpr size_t kReplyBytes = 32u << 20;
  bridge::Bridge bridge;
  bridge.add(
      "large_reply", +[] { return std::string(kReplyBytes, 'x'); });
  headless::ServerOptions options{"secret-token", "launch-secret", false, 10};
  options.refusal_write_time = std::chrono::milliseconds(100);
  auto server = std::make_unique<headless::Server>(bridge, options);
  const int port = server->bind(0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { server->listen(); });
  // The host stopped and gone (its workers joined), whatever the test ends with.
  auto end_host = [&] {
    if (!serving.joinable()) return;
    server->stop();
    serving.join();
    server.reset();
  };
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } at_end{end_host};

  const std::string request =
      "POST /invoke/large_reply HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer secret-token\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n";
  // Connected with a small receive buffer, so the host soon waits for the reader.
  auto ask = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    return fd;
  };
  std::string answer;
  auto read_some = [&](int fd) {
    char buf[64 * 1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
    return n > 0;
  };

  const int reader = ask();
  EXPECT_TRUE(read_some(reader)) << "no reply began";
  // Ten times the stranger's wait, once the host has filled what the system buffers.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  while (read_some(reader)) {
  }
  ::close(reader);
  const size_t end = answer.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << answer.substr(0, 200);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, end);
  EXPECT_EQ(answer.size() - end - 4, kReplyBytes + 2) << "the reply was cut off";

  const int idle = ask();
  EXPECT_TRUE(read_some(idle)) << "no reply began";
  std::atomic<bool> ended = false;
  std::thread ending([&] {
    end_host();
    ended = true;
  });
  EXPECT_TRUE(testing::wait_until([&] { return ended.load(); })) << "the host's stop waited for the reader";
  ::close(idle);
  ending.join();
}

TEST_F(HeadlessHost, ASecondHostOnTheSameFolderRefusesToStart) {
  const std::string err_file = (dir_.path() / "stderr-second").string();
  Process second = start_host(dir_.path(), "other", err_file);
  EXPECT_EQ(second.first_line, "");  // never listened
  EXPECT_EQ(wait_exit(second.pid), 101);
  std::fclose(second.out);
  EXPECT_NE(slurp(err_file).find("Brivel sudah berjalan dengan folder data"), std::string::npos) << slurp(err_file);
  // The first one goes on serving.
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
}

// A large body is read into the value of the large call before it (its storage reused):
// a batch of records shaped otherwise (keys in another order, members left out, a record
// refused) lands on a host that just read another batch exactly as on a host that read
// nothing before, with the same reply.
TEST_F(HeadlessHost, ABatchReadIntoTheOneBeforeLandsAsOnAFreshHost) {
  const std::string org = "7d4c1f0e-1b2a-4c3d-9e8f-0a1b2c3d4e5f";
  const std::string create = json{{"input", {{"name", "Warung"}, {"business_type", "makanan"}, {"id", org}}}}.dump();
  const std::string padding(300, 'x');
  const auto batch = [&](const std::string& prefix, bool other_shape) {
    json entities = json::array();
    for (int i = 0; i < 3000; ++i) {
      const std::string id = prefix + std::to_string(i);
      json data = {{"id", id},
                   {"organization_id", org},
                   {"name", "Kontak " + id},
                   {"contact_type", i % 2 ? "customer" : "supplier"},
                   {"created_at", "2025-01-02T00:00:00+00:00"},
                   {"updated_at", "2025-01-02T00:00:00+00:00"}};
      if (!other_shape) data.update({{"email", id + "@contoh.id"}, {"address", "Jl. " + padding}, {"phone", "0812"}});
      else data["notes_of_another_device"] = padding;
      if (other_shape && i == 1500) data["name"] = 7;  // refused: a name is text
      std::string text = data.dump();
      if (other_shape) {
        // The same members, the keys written last to first.
        std::string reversed = "{";
        std::vector<std::pair<std::string, json>> members;
        for (const auto& [key, value] : data.items()) members.emplace_back(key, value);
        for (auto m = members.rbegin(); m != members.rend(); ++m)
          reversed += (reversed.size() > 1 ? "," : "") + json(m->first).dump() + ":" + m->second.dump();
        text = reversed + "}";
      }
      entities.push_back(json{{"entity_type", "contact"},
                              {"entity_id", id},
                              {"action", "create"},
                              {"timestamp", "2025-01-02T00:00:00+00:00"},
                              {"data", json::parse(text)}});
    }
    const std::string body = json{{"input", {{"entities", entities}, {"organization_id", org}}}}.dump();
    EXPECT_GE(body.size(), 1u << 20);
    return body;
  };
  const std::string first = batch("a-", false), second = batch("b-", true);

  testing::TempDir fresh_dir;
  Process fresh = start_host(fresh_dir.path(), "fresh-token", (fresh_dir.path() / "stderr").string());
  const int fresh_port = std::stoi(fresh.first_line.substr(std::string("listening on http://127.0.0.1:").size()));
  const auto post_fresh = [&](const std::string& path, const std::string& body) {
    httplib::Client client("127.0.0.1", fresh_port);
    return client.Post(path, httplib::Headers{{"Authorization", "Bearer fresh-token"}}, body, "application/json");
  };

  ASSERT_EQ(post("/invoke/create_organization", create)->status, 200);
  ASSERT_EQ(post_fresh("/invoke/create_organization", create)->status, 200);
  const json first_reply = json::parse(post("/invoke/apply_remote_changes", first)->body);
  EXPECT_EQ(first_reply["applied"], 3000) << first_reply.dump().substr(0, 300);
  const json reply = json::parse(post("/invoke/apply_remote_changes", second)->body);
  const json fresh_reply = json::parse(post_fresh("/invoke/apply_remote_changes", second)->body);
  EXPECT_EQ(reply, fresh_reply);
  EXPECT_EQ(reply["applied"], 2999) << reply.dump().substr(0, 300);
  ASSERT_EQ(reply["errors"].size(), 1u) << reply.dump().substr(0, 300);
  EXPECT_NE(reply["errors"][0].get<std::string>().find("b-1500"), std::string::npos) << reply["errors"][0];

  const std::string list = json{{"organizationId", org}}.dump();
  json here = json::parse(post("/invoke/list_contacts", list)->body);
  const json there = json::parse(post_fresh("/invoke/list_contacts", list)->body);
  json second_here = json::array();
  for (const json& contact : here)
    if (contact["id"].get<std::string>().rfind("b-", 0) == 0) second_here.push_back(contact);
  ASSERT_EQ(second_here.size(), 2999u);
  EXPECT_EQ(second_here, there);
  EXPECT_EQ(here.size(), 3000u + 2999u);

  kill(fresh.pid, SIGTERM);
  wait_exit(fresh.pid);
  if (fresh.out) std::fclose(fresh.out);
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

// A browser keeps cookies per host name, whatever the port: two hosts (two
// data folders) opened in one browser put their sessions in one jar, and
// each tab must go on working with what that jar sends.
TEST(HeadlessAccess, TwoHostsInOneBrowserKeepTheirOwnSessions) {
  testing::TempDir dir_a;
  testing::TempDir dir_b;
  Process hosts[] = {start_host(dir_a.path(), "token-a", (dir_a.path() / "stderr").string(), false),
                     start_host(dir_b.path(), "token-b", (dir_b.path() / "stderr").string(), false)};
  std::map<std::string, std::string> jar;  // cookie name -> value, as the browser keeps them for 127.0.0.1
  int ports[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(hosts[i].first_line.rfind("listening on http://127.0.0.1:", 0), 0u) << hosts[i].first_line;
    ports[i] = port_of(hosts[i]);
    const std::string open_line = read_line(hosts[i].out);
    httplib::Client client("127.0.0.1", ports[i]);
    auto launched = client.Get(open_line.substr(open_line.find("/launch")));
    ASSERT_TRUE(launched);
    ASSERT_EQ(launched->status, 303);
    const std::string set_cookie = launched->get_header_value("Set-Cookie");
    const std::string pair = set_cookie.substr(0, set_cookie.find(';'));
    EXPECT_NE(pair.find(std::to_string(ports[i])), std::string::npos) << pair;
    jar[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
  }
  std::string cookie_header;
  for (const auto& [name, value] : jar) cookie_header += (cookie_header.empty() ? "" : "; ") + name + "=" + value;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ports[i]);
    httplib::Client client("127.0.0.1", ports[i]);
    const httplib::Headers from_page{{"Cookie", cookie_header},
                                     {"Origin", "http://127.0.0.1:" + std::to_string(ports[i])}};
    EXPECT_NE(client.Get("/", httplib::Headers{{"Cookie", cookie_header}})->status, 401);
    EXPECT_EQ(client.Post("/invoke/get_organization", from_page, "{}", "application/json")->status, 200);
  }
  for (Process& p : hosts) {
    kill(p.pid, SIGTERM);
    wait_exit(p.pid);
    std::fclose(p.out);
  }
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

// A refusal of a taken port offers the first free one above it, for PORT= and for
// --port alike: port + 1 unless another test running beside this one holds it then.
void expect_a_free_port_offered(const std::string& err, int taken) {
  const size_t at = err.find("PORT=");
  ASSERT_NE(at, std::string::npos) << err;
  const int offered = std::atoi(err.c_str() + at + 5);
  EXPECT_GT(offered, taken) << err;
  EXPECT_LE(offered, taken + 20) << err;
  EXPECT_NE(err.find("brivel-headless --port " + std::to_string(offered)), std::string::npos) << err;
}

// A port another program holds: the host says so in Indonesian and names
// PORT=, the setting the scripts read, instead of a bare "cannot listen".
TEST(HeadlessStartup, ATakenPortIsNamedWithTheWayToChooseAnother) {
  testing::TempDir dir;
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const std::string err_file = (dir.path() / "stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* err = std::fopen(err_file.c_str(), "w");
    if (err) dup2(fileno(err), 2);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    setenv("BRIVEL_HEADLESS_TOKEN", "secret-token", 1);
    setenv("BRIVEL_HEADLESS_END_WITH", std::to_string(getppid()).c_str(), 1);
    execl(BRIVEL_HEADLESS_BIN, BRIVEL_HEADLESS_BIN, "--port", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(wait_exit(pid), 1);
  close(holder);
  const std::string err = slurp(err_file);
  EXPECT_NE(err.find("Port " + port + " di 127.0.0.1 tidak dapat dipakai: port itu sudah dipakai program lain"),
            std::string::npos)
      << err;
  expect_a_free_port_offered(err, std::stoi(port));
  EXPECT_EQ(err.find("cannot"), std::string::npos) << err;
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

// Two hosts of one user (two data folders) asked for one port: the second
// refuses to start, naming the port and PORT=, and every call with the first
// one's key reaches the first one.
TEST(HeadlessStartup, ASecondHostOnATakenPortRefusesToStart) {
  testing::TempDir dir_a;
  testing::TempDir dir_b;
  Process first = start_host(dir_a.path(), "token-a", (dir_a.path() / "stderr").string());
  ASSERT_EQ(first.first_line.rfind("listening on http://127.0.0.1:", 0), 0u) << first.first_line;
  const int port = port_of(first);
  const std::string err_file = (dir_b.path() / "stderr").string();
  Process second = start_host(dir_b.path(), "token-b", err_file, true, port);
  EXPECT_EQ(second.first_line, "");  // never listened
  const int second_exit = wait_exit(second.pid);
  std::fclose(second.out);
  EXPECT_EQ(second_exit, 1);
  const std::string err = slurp(err_file);
  EXPECT_NE(err.find("Port " + std::to_string(port) + " di 127.0.0.1 tidak dapat dipakai: port itu sudah dipakai"),
            std::string::npos)
      << err;
  expect_a_free_port_offered(err, port);

  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    httplib::Client client("127.0.0.1", port);  // a new connection each time
    auto res = client.Post("/invoke/get_organization", httplib::Headers{{"Authorization", "Bearer token-a"}}, "{}",
                           "application/json");
    answered += res && res->status == 200 ? 1 : 0;
  }
  EXPECT_EQ(answered, 20);
  kill(first.pid, SIGTERM);
  wait_exit(first.pid);
  std::fclose(first.out);
}

}  // namespace
}  // namespace brivel

namespace brivel::testing {
namespace {

// A start after a restore that never finished makes the report indexes again,
// which reads the whole ledger: the start says so before it begins, on the
// terminal; an ordinary start says nothing.
class SlowStart : public BooksTest {};

TEST_F(SlowStart, AStartThatRebuildsTheReportIndexesSaysSo) {
  ok("create_organization", {{"input", {{"name", "Warung"}, {"business_type", "makanan"}}}});
  ok("seed_sample_data");
  sql().exec("DROP INDEX idx_journal_lines_account");
  db_.reset();
  const auto data = dir_.path() / "id.brivel.pembukuan";
  std::filesystem::rename(dir_.path() / "data", data);
  const char* kNotice = "Pemulihan data sebelumnya tidak selesai: Brivel menyusun ulang indeks laporan.";
  for (const bool rebuilds : {true, false}) {
    SCOPED_TRACE(rebuilds ? "indexes set aside" : "indexes in place");
    const std::string err_file = (dir_.path() / "stderr").string();
    Process p = start_host(dir_.path(), "t", err_file);
    ASSERT_EQ(p.first_line.rfind("listening on http://127.0.0.1:", 0), 0u) << p.first_line;
    kill(p.pid, SIGTERM);
    wait_exit(p.pid);
    std::fclose(p.out);
    EXPECT_EQ(slurp(err_file).find(kNotice) != std::string::npos, rebuilds) << slurp(err_file);
  }
}

}  // namespace
}  // namespace brivel::testing
