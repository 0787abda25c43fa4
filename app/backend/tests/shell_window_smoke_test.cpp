// Desktop smoke test: the real `brivel` window under Xvfb, driven through
// WebKit's WebDriver. A few checks only: the window's title and size, the
// page renders, a command goes through the real script-message bridge, the
// grant refuses an ungranted shell command, `alert` does not block, and
// local storage survives a restart.
// Skips when there is no window build, no xvfb-run or no WebKitWebDriver
// (a skip counts as failed in a CI run of scripts/test-all).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/manifest.hpp"
#include "support.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;

// The helpers serve the window build only; without it every test skips.
#ifdef BRIVEL_WINDOW_BIN
std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The driver under its own virtual display, in a process group of its own so
// that the display server and the app go with it. A watcher process ends the
// group when this test process ends without doing so itself (killed at its
// time limit): it waits on a pipe only this process writes, and the pipe
// closes however the process ends.
class Driver {
 public:
  Driver(const std::string& xvfb_run, const std::string& driver, int port, const std::string& data_home,
         const std::vector<std::pair<std::string, std::string>>& env = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::string port_arg = "--port=" + std::to_string(port);
      ::execl(xvfb_run.c_str(), xvfb_run.c_str(), "-a", driver.c_str(), port_arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ <= 0) return;
    ::setpgid(pid_, pid_);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    watcher_ = ::fork();
    if (watcher_ == 0) {
      // Only calls safe after a fork of a threaded process.
      ::close(pipe_fds[1]);
      char said = 0;
      ssize_t n;
      while ((n = ::read(pipe_fds[0], &said, 1)) < 0 && errno == EINTR) {
      }
      if (n == 1) ::_exit(0);  // the test ended the group itself
      ::kill(-pid_, SIGTERM);
      const timespec pause{2, 0};
      ::nanosleep(&pause, nullptr);
      ::kill(-pid_, SIGKILL);
      ::_exit(0);
    }
    ::close(pipe_fds[0]);
    watch_fd_ = pipe_fds[1];
  }
  ~Driver() {
    if (pid_ <= 0) return;
    stop_group();
    if (watch_fd_ >= 0) {
      [[maybe_unused]] ssize_t n = ::write(watch_fd_, "x", 1);
      ::close(watch_fd_);
    }
    if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  void stop_group() {
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t pid_ = -1;
  pid_t watcher_ = -1;
  int watch_fd_ = -1;
};

// Why the window cannot be driven here, or nothing when it can.
std::string missing_tool(const std::string& xvfb_run, const std::string& driver_bin) {
  if (xvfb_run.empty()) return "xvfb-run is not installed";
  if (driver_bin.empty()) return "WebKitWebDriver is not installed";
  if (std::system((xvfb_run + " -a true >/dev/null 2>&1").c_str()) != 0) return "no virtual display could be started";
  return {};
}

// Polls the driver's status for up to 60 s (a loaded machine starts a
// virtual display and the driver slowly): false when it never answered.
bool driver_ready(httplib::Client& http) {
  for (int i = 0; i < 300; ++i) {
    auto res = http.Get("/status");
    if (res && res->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// A WebDriver request with a JSON body, its JSON answer (null when none came).
json post_json(httplib::Client& http, const std::string& path, const json& body) {
  auto res = http.Post(path, body.dump(), "application/json");
  EXPECT_TRUE(res) << path;
  return res ? json::parse(res->body) : json();
}

#endif  // BRIVEL_WINDOW_BIN

TEST(ShellWindowSmoke, TheWindowShowsThePageAndServesTheBridge) {
#ifndef BRIVEL_WINDOW_BIN
  GTEST_SKIP() << "the desktop window is not part of this build";
#else
  const std::string xvfb_run = find_in_path("xvfb-run");
  const std::string driver_bin = find_in_path("WebKitWebDriver");
  if (const std::string missing = missing_tool(xvfb_run, driver_bin); !missing.empty()) GTEST_SKIP() << missing;

  testing::TempDir data;
  const int port = free_port();
  Driver driver(xvfb_run, driver_bin, port, data.path().string());
  ASSERT_TRUE(driver.started());

  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(90, 0);
  if (!driver_ready(http)) GTEST_SKIP() << "WebKitWebDriver did not start";

  auto post = [&](const std::string& path, const json& body) { return post_json(http, path, body); };
  auto get = [&](const std::string& path) {
    auto res = http.Get(path);
    EXPECT_TRUE(res) << path;
    return res ? json::parse(res->body) : json();
  };

  json caps = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", BRIVEL_WINDOW_BIN}, {"args", {"--automation"}}}}}}}}};
  json session = post("/session", caps);
  ASSERT_TRUE(session["value"].contains("sessionId")) << session.dump();
  const std::string s = "/session/" + session["value"]["sessionId"].get<std::string>();
  EXPECT_EQ(session["value"]["capabilities"]["browserName"], manifest::kExecutableName);

  // Title and size of the window; it opens on the app scheme's page.
  EXPECT_EQ(get(s + "/title")["value"], manifest::kWindowTitle);
  EXPECT_EQ(get(s + "/url")["value"], std::string(manifest::kAppOrigin) + "/");
  json rect = get(s + "/window/rect")["value"];
  EXPECT_EQ(rect["width"], manifest::kWindowWidth);
  EXPECT_EQ(rect["height"], manifest::kWindowHeight);

  // The page rendered into its root element. The first render is scheduled after the load
  // event that ends the navigation, so give it a moment on a busy machine.
  json page;
  for (int i = 0; i < 50; ++i) {
    page = post(s + "/execute/sync", {{"script",
                                       "const r = document.getElementById('root');"
                                       "return [window.innerWidth, window.innerHeight, r ? r.innerText.length : 0]"},
                                      {"args", json::array()}})["value"];
    if (page.is_array() && page[2].get<int>() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(page[0], manifest::kWindowWidth);
  EXPECT_EQ(page[1], manifest::kWindowHeight);
  EXPECT_GT(page[2].get<int>(), 0);

  // Calls through the real script-message bridge, as the page makes them.
  auto invoke = [&](const std::string& cmd, const json& args) {
    json body = {{"script",
                  "const done = arguments[arguments.length - 1];"
                  "window.webkit.messageHandlers.brivel.postMessage({cmd: arguments[0], args: arguments[1]})"
                  ".then(r => done({ok: r}), e => done({err: String(e && e.message)}));"},
                 {"args", {cmd, args}}};
    return post(s + "/execute/async", body)["value"];
  };
  EXPECT_EQ(invoke("list_audit_log", {{"organizationId", "tidak-ada"}}), (json{{"ok", json::array()}}));
  EXPECT_EQ(invoke("shell:app.version", json::object()), (json{{"ok", manifest::kVersion}}));
  EXPECT_EQ(invoke("shell:window.set_title", {{"title", "x"}}),
            (json{{"err", "Perintah shell:window.set_title tidak diizinkan"}}));
  EXPECT_EQ(invoke("no_such_command", json::object()), (json{{"err", "Perintah no_such_command tidak dikenal."}}));

  // `alert` is the native message box and returns at once: no page prompt
  // is left waiting.
  EXPECT_EQ(
      post(s + "/execute/sync", {{"script", "alert('Tersimpan'); return 'lanjut'"}, {"args", json::array()}})["value"],
      "lanjut");
  EXPECT_EQ(get(s + "/alert/text")["value"]["error"], "no such alert");

  // Local storage lives in the data directory and survives a restart.
  post(s + "/execute/sync", {{"script", "localStorage.setItem('brivel-theme', 'dark')"}, {"args", json::array()}});
  http.Delete(s);
  json again = post("/session", caps);
  ASSERT_TRUE(again["value"].contains("sessionId")) << again.dump();
  const std::string s2 = "/session/" + again["value"]["sessionId"].get<std::string>();
  EXPECT_EQ(post(s2 + "/execute/sync",
                 {{"script", "return localStorage.getItem('brivel-theme')"}, {"args", json::array()}})["value"],
            "dark");
  http.Delete(s2);
#endif
}

// A file the page hands over as a download (a `blob:` link with `download`,
// as the product template is) is written where the save dialog says; a
// cancelled dialog writes nothing; a place among the books' own files is
// refused. The page hears each outcome. The dialog's answers come from a file
// the test writes, as under WebDriver nobody is at the dialog.
TEST(ShellWindowSmoke, APageDownloadIsSavedWhereTheSaveDialogSays) {
#ifndef BRIVEL_WINDOW_BIN
  GTEST_SKIP() << "the desktop window is not part of this build";
#else
  const std::string xvfb_run = find_in_path("xvfb-run");
  const std::string driver_bin = find_in_path("WebKitWebDriver");
  if (const std::string missing = missing_tool(xvfb_run, driver_bin); !missing.empty()) GTEST_SKIP() << missing;

  testing::TempDir data;
  const std::filesystem::path answers = data.path() / "save-answer";
  const int port = free_port();
  Driver driver(xvfb_run, driver_bin, port, data.path().string(),
                {{"BRIVEL_WINDOW_TEST_SAVE_ANSWERS", answers.string()}});
  ASSERT_TRUE(driver.started());
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(90, 0);
  if (!driver_ready(http)) GTEST_SKIP() << "WebKitWebDriver did not start";
  auto post = [&](const std::string& path, const json& body) { return post_json(http, path, body); };
  json caps = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", BRIVEL_WINDOW_BIN}, {"args", {"--automation"}}}}}}}}};
  json session = post("/session", caps);
  ASSERT_TRUE(session["value"].contains("sessionId")) << session.dump();
  const std::string s = "/session/" + session["value"]["sessionId"].get<std::string>();
  // The page makes the file and follows the window's word on it.
  auto download = [&](const std::string& name, const std::string& content) {
    json body = {{"script",
                  "const done = arguments[arguments.length - 1];"
                  "window.addEventListener('brivel-download', (e) => done(e.detail), {once: true});"
                  "const a = document.createElement('a');"
                  "a.href = URL.createObjectURL(new Blob([arguments[1]], {type: 'application/octet-stream'}));"
                  "a.download = arguments[0];"
                  "document.body.appendChild(a); a.click(); a.remove();"},
                 {"args", {name, content}}};
    return post(s + "/execute/async", body)["value"];
  };
  const std::filesystem::path chosen = data.path() / "Dokumen" / "template_produk.xlsx";
  std::filesystem::create_directories(chosen.parent_path());
  const std::string content = "isi template " + std::to_string(port);

  std::ofstream(answers) << chosen.string() << "\n";
  json said = download("template_produk.xlsx", content);
  EXPECT_EQ(said["status"], "saved") << said.dump();
  EXPECT_EQ(said["path"], chosen.string()) << said.dump();
  std::ifstream written(chosen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), content);

  // Cancelled: nothing is written, and the page is told so.
  std::ofstream(answers, std::ios::trunc) << "";
  const auto files_before = std::distance(std::filesystem::directory_iterator(chosen.parent_path()), {});
  said = download("lain.xlsx", content);
  EXPECT_EQ(said["status"], "cancelled") << said.dump();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen.parent_path()), {}), files_before);

  // Into the data folder: refused, in the page's language.
  const std::filesystem::path books_place = data.path() / manifest::kIdentifier / "template_produk.xlsx";
  std::ofstream(answers, std::ios::trunc) << books_place.string() << "\n";
  said = download("template_produk.xlsx", content);
  EXPECT_EQ(said["status"], "failed") << said.dump();
  EXPECT_NE(said["message"].get<std::string>().find("milik pembukuan Brivel"), std::string::npos) << said.dump();
  EXPECT_FALSE(std::filesystem::exists(books_place));
  http.Delete(s);
#endif
}

// Started from a launcher, nobody reads the terminal: a start that fails (here
// a data folder of another user) shows its reason in a dialog as well.
TEST(ShellWindowSmoke, AStartThatFailsShowsItsReasonInADialog) {
#ifndef BRIVEL_WINDOW_BIN
  GTEST_SKIP() << "the desktop window is not part of this build";
#else
  const std::string xvfb_run = find_in_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  if (find_in_path("xwininfo").empty()) GTEST_SKIP() << "xwininfo is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "giving the data folder to another user needs root";
  testing::TempDir home;
  const std::filesystem::path folder = home.path() / manifest::kIdentifier;
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
  const std::filesystem::path err_file = home.path() / "stderr";
  // The window runs in the background; the script looks for the dialog by
  // its title among the display's windows, for at most 60 s, and ends it.
  const std::string script =
      "\"$BRIVEL_BIN\" >\"$ERR_FILE\" 2>&1 & pid=$!; "
      "for i in $(seq 1 600); do "
      "  if xwininfo -root -tree 2>/dev/null | grep -q 'Brivel tidak dapat dimulai'; then "
      "    echo shown; kill $pid; wait $pid 2>/dev/null; exit 0; fi; "
      "  if ! kill -0 $pid 2>/dev/null; then echo ended; exit 1; fi; "
      "  sleep 0.1; "
      "done; kill -9 $pid; echo 'no dialog'; exit 1";
  const std::string command = "env XDG_DATA_HOME='" + home.path().string() +
                              "' BRIVEL_BIN='" BRIVEL_WINDOW_BIN "' ERR_FILE='" + err_file.string() + "' " + xvfb_run +
                              " -a sh -c \"$SCRIPT\"";
  ::setenv("SCRIPT", script.c_str(), 1);
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string said;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out) != nullptr) said += buf;
  ::pclose(out);
  ::unsetenv("SCRIPT");
  EXPECT_EQ(said, "shown\n");
  std::ifstream err(err_file);
  const std::string terminal((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(terminal.find("Folder data " + folder.string() + " dimiliki pengguna lain (uid 12345)"), std::string::npos)
      << terminal;
#endif
}

}  // namespace
}  // namespace brivel
