// The page's grant and the shell service's routing: which calls reach a
// handler, which are refused, and that refused calls touch nothing.
#include <gtest/gtest.h>

#include <thread>

#include "app/manifest.hpp"
#include "shell/permissions.hpp"
#include "shell/service.hpp"
#include "shell_fake_platform.hpp"

namespace brivel {
namespace {

using bridge::json;
using shell::Permissions;

// Each origin check in these tests starts from this value, and the fixture's helpers use it as
// their default origin, so a call without an explicit origin counts as coming from the app's own
// page.
const std::string kApp = manifest::kAppOrigin;

// Starts from a combination that is allowed and changes one thing at a time, the window or the
// origin, so a failure shows which half of the check let the call through. check returns nullopt
// for an allowed call and the refusal text otherwise.
TEST(ShellGrant, GrantsTheShellCommandsToTheMainWindowOfTheAppOnly) {
  const Permissions p = Permissions::application();
  const char* granted[] = {"shell:dialog.open",
                           "shell:dialog.save",
                           "shell:dialog.message",
                           "shell:dialog.ask",
                           "shell:opener.open_url",
                           "shell:updater.check",
                           "shell:updater.download_and_install",
                           "shell:process.restart",
                           "shell:app.version"};
  for (const char* c : granted) {
    EXPECT_EQ(p.check(c, "main", kApp), std::nullopt) << c;
    EXPECT_NE(p.check(c, "other", kApp), std::nullopt) << c;
    EXPECT_NE(p.check(c, "main", "https://evil.example"), std::nullopt) << c;
    // A plain http loopback address is a different origin from the app's, so being on the same
    // machine earns no grant.
    EXPECT_NE(p.check(c, "main", "http://127.0.0.1:8765"), std::nullopt) << c;
    // An empty origin has to be refused like a foreign one, not treated as "no restriction".
    EXPECT_NE(p.check(c, "main", ""), std::nullopt) << c;
  }
  // Ties the list above to the grant in both directions: a command added to
  // Permissions::application() fails here until it is listed and so gets the window and origin
  // checks too.
  EXPECT_EQ(p.grants().size(), std::size(granted));
}

TEST(ShellGrant, RefusalsSayWhatWasRefused) {
  const Permissions p = Permissions::application();
  // A command missing from the grant is refused by name even though window and origin are right.
  // Comparing the optional with a string also fails if check returns nullopt, so an accidental
  // grant is caught here as well.
  EXPECT_EQ(p.check("shell:window.set_title", "main", kApp), "Perintah shell:window.set_title tidak diizinkan");
  EXPECT_EQ(p.check("shell:opener.execute", "main", kApp), "Perintah shell:opener.execute tidak diizinkan");
  EXPECT_EQ(p.check("shell:dialog.open", "settings", kApp),
            "Perintah shell:dialog.open ditolak: jendela 'settings' tidak diizinkan");
  // The window is right here, so the text must blame the origin; the case before it has the right
  // origin and must blame the window.
  EXPECT_EQ(p.check("shell:dialog.open", "main", "https://evil.example"),
            "Perintah shell:dialog.open ditolak: halaman dari asal https://evil.example tidak diizinkan");
}

TEST(ShellGrant, HttpScopeIsTheCloudServiceOnly) {
  // The grant list is left empty because http_allowed is judged by the second argument, the URL
  // patterns, alone.
  const Permissions p({}, {"https://api.example.id/**"});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.example.id/sync/push", true},
      {"https://api.example.id", true},
      {"https://api.example.id/", true},
      {"https://API.EXAMPLE.ID/org/me?x=1", true},
      {"https://api.example.id.evil.net/sync/push", false},
      {"https://api.example.id@evil.net/sync/push", false},
      {"https://api.example.id:8443/sync/push", false},
      {"http://api.example.id/sync/push", false},
      {"https://evil.net/https://api.example.id/", false},
      {"api.example.id/sync/push", false},
  };
  for (const Case& c : cases) EXPECT_EQ(p.http_allowed(c.url), c.allowed) << c.url;

  // A path in the pattern has to end at a segment boundary: "/api/sync/push" lies under "/api/",
  // while "/apix/sync" shares the first four characters and is still refused.
  const Permissions under_path({}, {"https://cloud.example/api/**"});
  EXPECT_TRUE(under_path.http_allowed("https://cloud.example/api/sync/push"));
  EXPECT_FALSE(under_path.http_allowed("https://cloud.example/apix/sync"));
  EXPECT_FALSE(under_path.http_allowed("https://cloud.example/other"));
}

TEST(ShellGrant, ApplicationScopeFollowsTheBuildsCloudBaseUrl) {
  const Permissions p = Permissions::application();
  // The URL is built from the manifest's base, so the test holds whichever cloud address the build
  // is configured with, as long as it is not example.org.
  EXPECT_TRUE(p.http_allowed(std::string(manifest::cloud_base_url()) + "/sync/push"));
  EXPECT_FALSE(p.http_allowed("https://example.org/sync/push"));
}

TEST(ShellOpener, WebMailAndPhoneLinksOnly) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://brivel.id", true},
      {"http://example.com/a?b=c", true},
      {"HTTPS://example.com", true},
      {"mailto:halo@brivel.id", true},
      {"tel:+62211234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"ftp://example.com", false},
      {"/usr/bin/xterm", false},
      {"http:evil", false},
      {"https://", false},
      {"https://a.b/ x", false},
      {"https://a.b/\n--x", false},
      {"", false},
      {"app://localhost/", false},
      {"mailto:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::url_allowed_for_opener(c.url), c.allowed) << c.url;
}

// ---- the service ------------------------------------------------------------------------

std::string echo_text(const std::string& text) { return text; }
// Runs as the asynchronous command. The short sleep makes it likely that the work is still going
// when handle returns, so the test has to wait for the reply; the "later:" prefix proves the value
// came through this function.
std::string thread_name(const std::string& text) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return "later:" + text;
}

// Wires a real service and bridge to the fake desktop. service_ is declared after platform_ and
// bridge_, so it is built after them and destroyed before them; keep that order, since it is given
// a reference to one and a pointer to the other.
class ShellServiceTest : public ::testing::Test {
 protected:
  ShellServiceTest() : service_(platform_, Permissions::application(), nullptr) {
    bridge_.add("echo_text", &echo_text, {"text"});
    bridge_.add_async("echo_later", &thread_name, {"text"});
    service_.set_bridge(&bridge_);
  }
  // Calls as the page does; returns the reply delivered before returning
  // (nothing when it comes later).
  std::optional<bridge::Reply> call(const json& message, const std::string& origin = kApp,
                                    const std::string& window = "main") {
    // The callback writes into this local by reference, so use call only for commands that reply
    // before handle returns. A later reply would write to a variable that no longer exists, which
    // is why the asynchronous test calls handle itself.
    std::optional<bridge::Reply> out;
    service_.handle(window, origin, message, [&out, this](bridge::Reply r) {
      out = r;
      reply_thread_ = std::this_thread::get_id();
    });
    return out;
  }
  // Expects success and returns the reply's value. On a refusal or a missing reply it records a
  // failure with the message and returns null, so the test carries on without reading an empty
  // optional.
  json ok(const json& message) {
    auto r = call(message);
    EXPECT_TRUE(r && r->ok) << (r ? r->body : "no reply") << " for " << message.dump();
    return r && r->ok ? r->value() : json();
  }
  // The counterpart of ok: expects a refusal and returns its text, or an empty string after
  // recording a failure.
  std::string err(const json& message, const std::string& origin = kApp, const std::string& window = "main") {
    auto r = call(message, origin, window);
    EXPECT_TRUE(r && !r->ok) << (r ? r->body : "no reply") << " for " << message.dump();
    return r && !r->ok ? r->error_text() : "";
  }

  testing::FakePlatform platform_;
  bridge::Bridge bridge_;
  shell::ShellService service_;
  std::thread::id reply_thread_;
};

TEST_F(ShellServiceTest, ProgramCommandsGoToTheBridgeOnlyFromTheAppOrigin) {
  EXPECT_EQ(ok({{"cmd", "echo_text"}, {"args", {{"text", "halo"}}}}), "halo");
  // The refusal speaks of the call, not of a named command as Permissions::check does, and it
  // covers echo_text, which is not in the shell grant. The origin therefore guards program
  // commands too.
  EXPECT_EQ(err({{"cmd", "echo_text"}, {"args", {{"text", "halo"}}}}, "https://evil.example"),
            "Panggilan ditolak: halaman dari asal https://evil.example tidak diizinkan");
  EXPECT_EQ(err({{"cmd", "no_such_command"}, {"args", json::object()}}), "Perintah no_such_command tidak dikenal.");
  // A message without cmd and one that is not an object at all get the same answer.
  EXPECT_EQ(err({{"args", json::object()}}), "Pesan tidak valid: perlu {cmd, args}");
  EXPECT_EQ(err(json("echo_text")), "Pesan tidak valid: perlu {cmd, args}");
  // The bridge's own argument rules still apply.
  EXPECT_NE(
      err({{"cmd", "echo_text"}, {"args", json::object()}}).find("Data tidak lengkap: kolom \"text\" wajib diisi"),
      std::string::npos);
}

TEST_F(ShellServiceTest, TheAsynchronousCommandRepliesOnTheMainLoop) {
  std::optional<bridge::Reply> later;
  service_.handle("main", kApp, {{"cmd", "echo_later"}, {"args", {{"text", "y"}}}},
                  [&later](bridge::Reply r) { later = r; });
  // Holds even if the worker has already finished, because the fake desktop queues posted work
  // until pump runs it.
  EXPECT_FALSE(later);
  // Loops because one pump may run work that is not the reply. pump returns 0 after its timeout,
  // so a lost reply ends the loop and fails the next check instead of hanging.
  while (!later && platform_.pump() > 0) {
  }
  ASSERT_TRUE(later);
  EXPECT_EQ(later->value(), "later:y");
}

TEST_F(ShellServiceTest, RefusedShellCallsNeverReachTheDesktop) {
  EXPECT_EQ(err({{"cmd", "shell:opener.open_url"}, {"args", {{"url", "https://brivel.id"}}}}, kApp, "popup"),
            "Perintah shell:opener.open_url ditolak: jendela 'popup' tidak diizinkan");
  EXPECT_EQ(err({{"cmd", "shell:dialog.message"}, {"args", {{"message", "x"}}}}, "https://evil.example"),
            "Panggilan ditolak: halaman dari asal https://evil.example tidak diizinkan");
  EXPECT_EQ(err({{"cmd", "shell:process.kill"}, {"args", json::object()}}),
            "Perintah shell:process.kill tidak diizinkan");
  // This command is granted to this window and origin, so the refusal comes from the check on the
  // URL argument, one step further in than the cases above.
  EXPECT_EQ(err({{"cmd", "shell:opener.open_url"}, {"args", {{"url", "file:///etc/passwd"}}}}),
            "URL tidak diizinkan: file:///etc/passwd");
  EXPECT_TRUE(platform_.opened_urls.empty());
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(platform_.restarts, 0);
}

TEST_F(ShellServiceTest, DialogsAnswerAsThePageExpects) {
  // The fake takes answers from the front, so the calls below must keep this order. The empty list
  // stands for a cancelled dialog, as nullopt does for saving.
  platform_.open_answers = {{"/home/u/a.csv"}, {}, {"/a", "/b"}};
  platform_.save_answers = {std::string("/home/u/neraca.pdf"), std::nullopt};
  platform_.ask_answers = {true, false};

  json filters = json::array({{{"name", "CSV"}, {"extensions", {"csv", "txt"}}}});
  // With multiple false the reply is a single path as text; with multiple true, further down, the
  // same dialog answers with a list.
  EXPECT_EQ(ok({{"cmd", "shell:dialog.open"}, {"args", {{"multiple", false}, {"filters", filters}}}}), "/home/u/a.csv");
  ASSERT_EQ(platform_.open_requests.size(), 1u);
  ASSERT_EQ(platform_.open_requests[0].filters.size(), 1u);
  EXPECT_EQ(platform_.open_requests[0].filters[0].extensions, (std::vector<std::string>{"csv", "txt"}));
  EXPECT_EQ(ok({{"cmd", "shell:dialog.open"}, {"args", json::object()}}), nullptr);  // cancelled
  EXPECT_EQ(ok({{"cmd", "shell:dialog.open"}, {"args", {{"multiple", true}}}}), json({"/a", "/b"}));

  EXPECT_EQ(ok({{"cmd", "shell:dialog.save"}, {"args", {{"defaultPath", "neraca.pdf"}}}}), "/home/u/neraca.pdf");
  EXPECT_EQ(ok({{"cmd", "shell:dialog.save"}, {"args", json::object()}}), nullptr);

  // The page receives the words "Yes" and "No", not a boolean, for the queued true and false.
  EXPECT_EQ(ok({{"cmd", "shell:dialog.ask"}, {"args", {{"message", "Hapus?"}, {"kind", "warning"}}}}), "Yes");
  EXPECT_EQ(ok({{"cmd", "shell:dialog.ask"}, {"args", {{"message", "Hapus?"}}}}), "No");

  EXPECT_EQ(ok({{"cmd", "shell:dialog.message"}, {"args", {{"message", "Tersimpan"}, {"title", "Brivel"}}}}), nullptr);
  // The fake records questions along with messages, so two asks and one message make three: index
  // 0 is the first question and index 2 the plain message.
  ASSERT_EQ(platform_.messages.size(), 3u);
  EXPECT_EQ(platform_.messages[0].kind, "warning");
  EXPECT_EQ(platform_.messages[2].message, "Tersimpan");
  // No kind was sent with this message, so this pins the default.
  EXPECT_EQ(platform_.messages[2].kind, "info");

  EXPECT_EQ(ok({{"cmd", "shell:opener.open_url"}, {"args", {{"url", "mailto:halo@brivel.id"}}}}), nullptr);
  EXPECT_EQ(platform_.opened_urls, (std::vector<std::string>{"mailto:halo@brivel.id"}));
  EXPECT_EQ(ok({{"cmd", "shell:app.version"}, {"args", json::object()}}), manifest::kVersion);
  EXPECT_EQ(ok({{"cmd", "shell:process.restart"}, {"args", json::object()}}), nullptr);
  EXPECT_EQ(platform_.restarts, 1);
}

TEST_F(ShellServiceTest, BadDialogArgumentsAreRefusedWithAClearText) {
  // Each message is granted and breaks one argument rule, so the text must name that argument and
  // command. The texts are compared whole; a change of wording in the service has to be repeated
  // here.
  struct Case {
    json message;
    std::string error;
  } cases[] = {
      {{{"cmd", "shell:dialog.message"}, {"args", json::object()}},
       "Argumen `message` untuk shell:dialog.message tidak valid: wajib diisi"},
      {{{"cmd", "shell:dialog.message"}, {"args", {{"message", 5}}}},
       "Argumen `message` untuk shell:dialog.message tidak valid: harus teks"},
      {{{"cmd", "shell:dialog.ask"}, {"args", {{"message", "x"}, {"kind", "fatal"}}}},
       "Argumen `kind` untuk shell:dialog.ask tidak valid: harus \"info\", \"warning\" atau \"error\""},
      {{{"cmd", "shell:dialog.open"}, {"args", {{"filters", "csv"}}}},
       "Argumen `filters` untuk shell:dialog.open tidak valid: harus daftar"},
      {{{"cmd", "shell:dialog.open"}, {"args", {{"filters", {{{"name", "CSV"}}}}}}},
       "Argumen `filters` untuk shell:dialog.open tidak valid: setiap filter perlu `name` dan `extensions`"},
      {{{"cmd", "shell:dialog.open"}, {"args", {{"multiple", "yes"}}}},
       "Argumen `multiple` untuk shell:dialog.open tidak valid: harus true atau false"},
      {{{"cmd", "shell:dialog.save"}, {"args", json::array()}},
       "Argumen `args` untuk shell:dialog.save tidak valid: bukan objek"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(c.message), c.error) << c.message.dump();
  // Arguments must be validated before the desktop is asked for anything, so no half-valid dialog
  // was recorded.
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.open_requests.empty());
}

// The fixture builds the service with a null third argument, so the command passes the grant and
// must still answer with an error reply.
TEST_F(ShellServiceTest, UpdaterCommandsNeedAnUpdater) {
  EXPECT_EQ(err({{"cmd", "shell:updater.check"}, {"args", json::object()}}), "Pembaruan tidak tersedia");
}

}  // namespace
}  // namespace brivel
