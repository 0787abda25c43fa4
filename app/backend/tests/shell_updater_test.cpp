// The updater: minisign verification of packages (both signature forms, the
// trusted comment, the key) and the check → download → verify → install flow
// against a local endpoint. Keys are made for each run with `minisign`.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "shell/minisign.hpp"
#include "shell/service.hpp"
#include "shell/updater.hpp"
#include "shell_fake_platform.hpp"
#include "support.hpp"
#include "util/error.hpp"

namespace brivel {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using shell::Updater;
using shell::UpdaterConfig;

// A file that cannot be opened reads as an empty string, not as an error. That is how `sign`
// returns "" when no .minisig was written.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held. The stream is flushed and closed on return, so a `minisign` process
// started next reads all the bytes.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Standard base64 with "=" padding: three bytes at a time, then a tail of one or two. The single
// byte "M" (0x4D) gives v = 0x4D0000, indexes 19 and 16, so "TQ==".
std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap around for an input shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Without the casts a byte such as 0xff could be a negative char, and its sign bits would push
    // `v >> 18` past the end of the alphabet.
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // `i` is now a multiple of three with zero, one or two bytes left. Zero needs no padding and
  // falls through both branches.
  if (i + 1 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// A final newline adds no empty last element. For a .minisig the tests rely on these places: [1]
// the signature, [2] the trusted comment, [3] the global signature.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Undoes `lines`: each line gets its newline back, the last one too, so a changed line can be put
// back into a signature file.
std::string join(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

// A key pair made by minisign, and signing with it.
class KeyPair {
 public:
  KeyPair(const fs::path& dir, const std::string& name) : dir_(dir), name_(name) {
#ifdef BRIVEL_MINISIGN_BIN
    // -W makes a key without a password, so nothing waits at a prompt. The paths stand in single
    // quotes for the shell and must not contain one themselves.
    std::string cmd = std::string(BRIVEL_MINISIGN_BIN) + " -G -W -p '" + pub().string() + "' -s '" + key().string() +
                      "' >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
#endif
  }
  bool ok() const { return ok_; }
  fs::path pub() const { return dir_ / (name_ + ".pub"); }
  fs::path key() const { return dir_ / (name_ + ".key"); }
  std::string pub_file() const { return read_file(pub()); }
  // The form the build setting takes: base64 of the whole .pub file.
  std::string pub_setting() const { return base64(pub_file()); }

  // The .minisig text for `data`; `legacy` makes the "Ed" form.
  std::string sign(const std::string& data, bool legacy = false, const std::string& trusted = "file:brivel") {
    // A new name for each call, so a .minisig left by an earlier call is never read as the answer
    // to this one.
    fs::path file = dir_ / ("payload-" + std::to_string(counter_++));
    write_file(file, data);
#ifdef BRIVEL_MINISIGN_BIN
    std::string cmd = std::string(BRIVEL_MINISIGN_BIN) + " -S " + (legacy ? "-l " : "") + "-s '" + key().string() +
                      "' -m '" + file.string() + "' -t '" + trusted + "' >/dev/null 2>&1";
    // A failed signing gives an empty string, so a test can tell it from a real signature.
    if (std::system(cmd.c_str()) != 0) return {};
#endif
    return read_file(file.string() + ".minisig");
  }

 private:
  fs::path dir_;
  std::string name_;
  bool ok_ = false;
  int counter_ = 0;
};

// Two threads meet here: the test sets the answer and the server's handlers read it, with `mutex_`
// around the shared fields. Call `start_server` before `offer` or `config`, as both build
// addresses from `port_`.
class ShellUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef BRIVEL_MINISIGN_BIN
    GTEST_SKIP() << "minisign is not installed";
#endif
    ours_ = std::make_unique<KeyPair>(dir_.path(), "ours");
    foreign_ = std::make_unique<KeyPair>(dir_.path(), "foreign");
    if (!ours_->ok() || !foreign_->ok()) GTEST_SKIP() << "minisign could not make keys";
  }
  void TearDown() override {
    // TearDown also runs after a skip and for tests that never started a server, so there may be
    // nothing to stop.
    if (server_) {
      // `stop` makes `listen_after_bind` return, which lets the join finish. A thread still
      // joinable when the fixture is destroyed would terminate the whole test program.
      server_->stop();
      thread_.join();
    }
  }

  // A local update endpoint: `answer` for the check, `package` at /pkg.
  void start_server() {
    server_ = std::make_unique<httplib::Server>();
    // Exactly two path segments, the target and the current version. A request of another shape
    // gets no answer from this handler, and its path is not recorded.
    server_->Get(R"(/update/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      checked_paths_.push_back(req.path);
      res.status = answer_status_;
      if (!answer_body_.empty()) res.set_content(answer_body_, "application/json");
    });
    server_->Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(package_, "application/octet-stream");
    });
    // Binding happens here and not in the thread, so the port is known to `base` as soon as this
    // method returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void offer(const std::string& version, const std::string& package, const std::string& signature,
             const json& extra = json::object()) {
    json answer = {{"version", version}, {"url", base() + "/pkg"}, {"signature", signature}};
    // `extra` is merged last: it adds keys such as `date` or `body`, and would replace one of the
    // three above if it had the same name.
    answer.update(extra);
    std::lock_guard<std::mutex> lock(mutex_);
    answer_status_ = 200;
    answer_body_ = answer.dump();
    package_ = package;
  }

  UpdaterConfig config() {
    UpdaterConfig c;
    // The placeholders stay in the text for the updater to fill in; the first check below compares
    // the path that reached the server.
    c.endpoint = base() + "/update/{{target}}/{{current_version}}";
    c.public_key = ours_->pub_setting();
    c.current_version = manifest::kVersion;
    c.install_path = dir_.path() / "app" / "brivel";
    c.check_timeout_seconds = 10;
    c.download_timeout_seconds = 10;
    return c;
  }
  // The "installed program" the updater replaces.
  fs::path install_old_program() {
    fs::create_directories(dir_.path() / "app");
    fs::path exe = dir_.path() / "app" / "brivel";
    write_file(exe, "old program");
    ::chmod(exe.c_str(), 0755);
    return exe;
  }

  testing::TempDir dir_;
  std::unique_ptr<KeyPair> ours_, foreign_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  // Until `offer` is called, the endpoint answers 204 with no body, meaning that there is nothing
  // newer.
  int answer_status_ = 204;
  std::string answer_body_;
  std::string package_;
  std::vector<std::string> checked_paths_;
};

// The refusal's text, or "" when the signature verifies, so a package wrongly accepted shows up as
// a text mismatch. Exceptions other than `Error` pass through and fail the test.
std::string verify_error(const shell::minisign::PublicKey& key, const std::string& sig, const std::string& data) {
  try {
    shell::minisign::verify(key, sig, data);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST_F(ShellUpdaterTest, GoodSignaturesVerifyInBothForms) {
  const std::string data = "new program \x01\x02\xff";
  for (bool legacy : {false, true}) {
    std::string sig = ours_->sign(data, legacy, "timestamp:1 file:brivel");
    ASSERT_FALSE(sig.empty());
    // The decoded signature line starts with two letters for the form: "Ed" for legacy, "ED" for
    // prehashed. This makes sure that `sign` really produced the form under test.
    ASSERT_EQ(shell::minisign::base64_decode(lines(sig)[1])->substr(0, 2), legacy ? "Ed" : "ED");
    // The key as the build setting (base64 of the .pub file), as the .pub
    // file, and as its key line alone.
    for (const std::string& key_text : {ours_->pub_setting(), ours_->pub_file(), lines(ours_->pub_file())[1]}) {
      auto key = shell::minisign::parse_public_key(key_text);
      EXPECT_EQ(shell::minisign::verify(key, sig, data), "timestamp:1 file:brivel");
      // The signature is also accepted as base64 of the whole .minisig text. In either case
      // `verify` returns the trusted comment without its "trusted comment: " prefix.
      EXPECT_EQ(shell::minisign::verify(key, base64(sig), data), "timestamp:1 file:brivel");
    }
  }
}

TEST_F(ShellUpdaterTest, EveryTamperedPackageIsRefused) {
  const auto key = shell::minisign::parse_public_key(ours_->pub_setting());
  const std::string data = "new program";
  for (bool legacy : {false, true}) {
    const std::string sig = ours_->sign(data, legacy);
    const std::string other_sig = ours_->sign("another program", legacy);
    const std::string foreign_sig = foreign_->sign(data, legacy);

    std::string flipped = data;
    // Flips one bit of the space: 0x20 becomes 0x21, so the data reads "new!program" at the same
    // length.
    flipped[3] ^= 0x01;

    auto ls = lines(sig);
    auto altered_comment = ls;
    altered_comment[2] = "trusted comment: file:brivel version:9.9.9";

    // The foreign signature under our key id: the id check passes, the
    // signature itself must not.
    auto disguised = lines(foreign_sig);
    std::string raw = *shell::minisign::base64_decode(disguised[1]);
    // Bytes 0 and 1 hold the algorithm and the next eight the key id, hence the same offset and
    // length when it is written over the foreign one.
    std::string our_id = shell::minisign::base64_decode(ls[1])->substr(2, 8);
    raw.replace(2, 8, our_id);
    disguised[1] = base64(raw);

    auto unknown_algorithm = ls;
    std::string raw_ours = *shell::minisign::base64_decode(ls[1]);
    // Only the second letter changes, so "Ed" and "ED" both become "EX", which is neither form.
    raw_ours[1] = 'X';
    unknown_algorithm[1] = base64(raw_ours);

    auto borrowed_global = ls;  // global signature of another file
    // Both signatures carry the same trusted comment, "file:brivel". What fails is that the global
    // signature also covers the content signature, and that one belongs to the other file.
    borrowed_global[3] = lines(other_sig)[3];

    struct Case {
      const char* what;
      std::string sig, data, reason;
    } cases[] = {
        {"flipped byte", sig, flipped, "isi paket tidak cocok dengan tanda tangan"},
        {"altered trusted comment", join(altered_comment), data, "komentar tepercaya telah diubah"},
        {"foreign key", foreign_sig, data, "ditandatangani dengan kunci lain"},
        {"foreign signature, our key id", join(disguised), data, "isi paket tidak cocok dengan tanda tangan"},
        {"unknown algorithm", join(unknown_algorithm), data, "algoritma tanda tangan tidak dikenal"},
        {"borrowed global signature", join(borrowed_global), data, "komentar tepercaya telah diubah"},
        {"truncated file", join({ls[0], ls[1]}), data, "format berkas tanda tangan tidak dikenal"},
        {"no signature", "", data, "format berkas tanda tangan tidak dikenal"},
    };
    for (const Case& c : cases)
      EXPECT_EQ(verify_error(key, c.sig, c.data), std::string("Tanda tangan pembaruan tidak valid: ") + c.reason)
          << c.what << (legacy ? " (legacy)" : " (prehashed)");
  }
}

TEST_F(ShellUpdaterTest, ChecksTheEndpointForANewerVersion) {
  start_server();
  Updater updater(config());

  EXPECT_EQ(updater.check(), std::nullopt);  // 204: nothing newer
  ASSERT_EQ(checked_paths_.size(), 1u);
  EXPECT_EQ(checked_paths_[0], "/update/" + Updater::target() + "/" + manifest::kVersion);

  // The versions in this test depend on `manifest::kVersion`: it must be at least 0.2.9 and below
  // 0.3.0. Otherwise the offers here or in the loop below change their meaning.
  offer("0.3.0", "pkg", "sig", {{"date", "2026-12-01T00:00:00Z"}, {"body", "Perbaikan"}});
  auto update = updater.check();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.3.0");
  EXPECT_EQ(update->date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(update->body, "Perbaikan");
  EXPECT_EQ(update->url, base() + "/pkg");

  for (const char* not_newer : {"0.2.9", "0.2.8", "0.2.9-rc.1"}) {
    offer(not_newer, "pkg", "sig");
    EXPECT_EQ(updater.check(), std::nullopt) << not_newer;
  }

  struct Case {
    int status;
    std::string body, error;
  } failures[] = {
      {500, "", "Server pembaruan menjawab 500"},
      {200, "not json", "Jawaban server pembaruan bukan JSON"},
      {200, R"({"version":"0.3.0","signature":"s"})", "Jawaban server pembaruan tidak valid: `url` tidak ada"},
      {200, R"({"version":"0.3.0","url":"u"})", "Jawaban server pembaruan tidak valid: `signature` tidak ada"},
      {200, R"({"version":"tiga","url":"u","signature":"s"})", "Versi tidak valid: tiga"},
      {200, R"([1,2])", "Jawaban server pembaruan tidak valid: bukan objek"},
  };
  for (const Case& c : failures) {
    {
      // The inner block releases the lock before `check` runs. If it were still held, the handler
      // would wait for it and the request could only time out.
      std::lock_guard<std::mutex> lock(mutex_);
      answer_status_ = c.status;
      answer_body_ = c.body;
    }
    try {
      updater.check();
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const Error& e) {
      // Compares the start of the message only, as some errors go on with details, such as those
      // of the JSON parser.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

TEST_F(ShellUpdaterTest, InstallsOnlyAVerifiedPackageAndReplacesAtomically) {
  start_server();
  const fs::path exe = install_old_program();
  Updater updater(config());

  // Tampered in transit: the signature is for other bytes.
  offer("0.3.0", "new program, tampered", ours_->sign("new program"));
  // The check itself succeeds, as it does not verify the signature against the package. The
  // refusal comes from `download_and_install`, which must leave the old program untouched.
  auto bad = updater.check();
  ASSERT_TRUE(bad);
  EXPECT_THROW(updater.download_and_install(*bad), Error);
  EXPECT_EQ(read_file(exe), "old program");

  // Signed with a foreign key.
  offer("0.3.0", "new program", foreign_->sign("new program"));
  EXPECT_THROW(updater.download_and_install(*updater.check()), Error);
  EXPECT_EQ(read_file(exe), "old program");

  offer("0.3.0", "new program", ours_->sign("new program"));
  updater.download_and_install(*updater.check());
  EXPECT_EQ(read_file(exe), "new program");
  // This is 0755, the mode that `install_old_program` gave the file being replaced. A program
  // installed without its execute bits could not be started again.
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                fs::perms::group_exec | fs::perms::others_read |
                                                                fs::perms::others_exec);
  // Nothing but the program is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ShellUpdaterTest, RefusesWhatItCannotTrustOrWrite) {
  start_server();
  auto message = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  };
  UpdaterConfig no_key = config();
  no_key.public_key = "";
  EXPECT_EQ(message([&] { Updater(no_key).check(); }), "Kunci publik pembaruan belum diatur");

  UpdaterConfig bad_key = config();
  bad_key.public_key = "RWQ-not-a-key";
  // Braces are needed: `Updater(bad_key);` would declare a variable named `bad_key` instead of
  // passing the configuration. The constructor alone must refuse this key.
  EXPECT_EQ(message([&] { Updater{bad_key}; }), "Kunci publik pembaruan tidak valid");

  UpdaterConfig plain_http = config();
  plain_http.endpoint = "http://updates.example.com/update/{{target}}/{{current_version}}";
  EXPECT_EQ(message([&] { Updater(plain_http).check(); }),
            "Alamat pembaruan harus memakai HTTPS: http://updates.example.com/update/" + Updater::target() + "/" +
                manifest::kVersion);

  UpdaterConfig nowhere = config();
  nowhere.install_path = dir_.path() / "missing-folder" / "brivel";
  // Calls `install` directly with a good signature, so the missing folder is what makes it fail.
  EXPECT_EQ(message([&] {
              Updater(nowhere).install("new", ours_->sign("new"));
            }).rfind("Pembaruan tidak dapat dipasang: ", 0),
            0u);
}

TEST(ShellVersions, CompareAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"0.2.9", "0.2.9", 0},       {"0.2.10", "0.2.9", 1}, {"0.3.0", "0.2.9", 1},         {"1.0.0", "0.99.99", 1},
      {"0.2.9-rc.1", "0.2.9", -1}, {"v0.3.0", "0.2.9", 1}, {"0.2.9+build.5", "0.2.9", 0},
  };
  for (const Case& c : cases) {
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1. 0.2.10 ranks above 0.2.9
    // because parts compare as numbers, a pre-release ranks below its release, and build metadata
    // is ignored.
    int r = Updater::compare_versions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_THROW(Updater::compare_versions("0.2", "0.2.9"), Error);
}

TEST_F(ShellUpdaterTest, ThePageDrivesTheFlowThroughTheShell) {
  start_server();
  const fs::path exe = install_old_program();
  testing::FakePlatform platform;
  shell::ShellService service(platform, shell::Permissions::application(), std::make_unique<Updater>(config()));
  auto call = [&](const std::string& cmd) {
    std::optional<bridge::Reply> reply;
    service.handle("main", manifest::kAppOrigin, {{"cmd", cmd}, {"args", json::object()}},
                   [&reply](bridge::Reply r) { reply = r; });
    // Runs the platform's queued work until the reply arrives. When `pump` finds nothing more to
    // do the loop ends without a reply, and the caller's assertion fails instead of hanging.
    while (!reply && platform.pump() > 0) {
    }
    return reply;
  };

  // The page sends no address or package, so installing depends on an update that an earlier check
  // found. Without one it is refused.
  auto early = call("shell:updater.download_and_install");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->error_text(), "Belum ada pembaruan yang ditemukan; periksa pembaruan dahulu");

  auto none = call("shell:updater.check");
  ASSERT_TRUE(none && none->ok);
  EXPECT_EQ(none->value(), nullptr);

  offer("0.3.0", "new program", ours_->sign("new program"), {{"body", "Perbaikan kecil"}});
  auto found = call("shell:updater.check");
  ASSERT_TRUE(found && found->ok) << found->body;
  // The whole object is compared: a missing date arrives as null, and the package's URL and
  // signature are not passed to the page.
  EXPECT_EQ(found->value(), (json{{"version", "0.3.0"}, {"date", nullptr}, {"body", "Perbaikan kecil"}}));

  auto installed = call("shell:updater.download_and_install");
  ASSERT_TRUE(installed && installed->ok) << installed->body;
  EXPECT_EQ(read_file(exe), "new program");
}

// An answer with a byte that is not UTF-8 is refused like any other bad
// answer, from the check's own thread: the parser's error quotes the byte and
// the reply carries it mended, as a JSON string the strict reader takes.
TEST_F(ShellUpdaterTest, AnAnswerThatIsNotUtf8IsAnOrdinaryRefusal) {
  start_server();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_status_ = 200;
    // Written by hand and not through `offer`, because the JSON library's `dump` throws on a
    // string that is not UTF-8.
    answer_body_ = "{\"version\":\"\xff\"}";
  }
  testing::FakePlatform platform;
  shell::ShellService service(platform, shell::Permissions::application(), std::make_unique<Updater>(config()));
  std::optional<bridge::Reply> reply;
  service.handle("main", manifest::kAppOrigin, {{"cmd", "shell:updater.check"}, {"args", json::object()}},
                 [&reply](bridge::Reply r) { reply = r; });
  while (!reply && platform.pump() > 0) {
  }
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  const json text = bridge::read_json(reply->body);
  ASSERT_TRUE(text.is_string()) << reply->body;
  EXPECT_EQ(text.get<std::string>().rfind("Jawaban server pembaruan bukan JSON: ", 0), 0u) << reply->body;
}

}  // namespace
}  // namespace brivel
