// The headless host as a process: start-up, its token and Host checks, and
// the status codes of bridge calls.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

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
Process start_host(const std::filesystem::path& data_home, const std::string& token, const std::string& err_file) {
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
    execl(BRIVEL_HEADLESS_BIN, BRIVEL_HEADLESS_BIN, "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  Process p{pid, fdopen(fds[0], "r"), ""};
  char buf[256];
  if (std::fgets(buf, sizeof buf, p.out)) p.first_line = buf;
  return p;
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
      {"/invoke/no_such_command", "{}", "secret-token", "", 404, nullptr},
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
    EXPECT_EQ(slurp(err_file).rfind("failed to initialize database: \"", 0), 0u) << slurp(err_file);
  }
}

}  // namespace
}  // namespace brivel
