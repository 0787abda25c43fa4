// The app scheme's lookup: which embedded file a request gets. Whatever the
// path (dot segments, encoded dots, absolute paths, NUL bytes), the answer is
// a file of the table, the host document, or a refusal.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/embedded.hpp"
#include "host/page_files.hpp"
#include "shell/scheme.hpp"

namespace brivel {
namespace {

std::string brotli(const std::string& in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table shaped like the real page build.
class ShellSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/about.html", "<p>about</p>");
    add("/assets/index-abc.css", "body{margin:0}");
    add("/assets/index-abc.js", "console.log(1)");
    add("/docs/index.html", "<p>docs</p>");
    add("/favicon.svg", "<svg/>");
    add("/icons/icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
    add("/index.html", kHost);
    add("/sample-data/toko.json", "{\"a\":1}");
    for (size_t i = 0; i < plain_.size(); ++i)
      files_.push_back(embedded::File{paths_[i].c_str(), reinterpret_cast<const unsigned char*>(packed_[i].data()),
                                      packed_[i].size(), plain_[i].size()});
  }
  void add(const std::string& path, const std::string& bytes) {
    paths_.push_back(path);
    plain_.push_back(bytes);
    packed_.push_back(brotli(bytes));
  }
  std::optional<app::PageFile> get(const std::string& path) {
    return embedded::lookup(files_.data(), files_.size(), path);
  }
  // Through the scheme handler's own path handling, as WebKit hands it over.
  std::optional<app::PageFile> request(const std::string& raw_path) {
    auto path = shell::decode_request_path(raw_path);
    if (!path) return std::nullopt;
    return get(*path);
  }

  static constexpr const char* kHost = "<!doctype html><title>Brivel — Pembukuan Bisnis</title>";
  std::vector<std::string> paths_, plain_, packed_;
  std::vector<embedded::File> files_;
};

TEST_F(ShellSchemeTest, ServesEachFileDecompressedWithItsContentType) {
  struct Case {
    std::string path, body, type;
  } cases[] = {
      {"/index.html", kHost, "text/html"},
      {"/assets/index-abc.css", "body{margin:0}", "text/css"},
      {"/assets/index-abc.js", "console.log(1)", "text/javascript"},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/icons/icon.png", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"/sample-data/toko.json", "{\"a\":1}", "application/json"},
  };
  for (const Case& c : cases) {
    auto file = get(c.path);
    ASSERT_TRUE(file) << c.path;
    EXPECT_EQ(file->bytes, c.body) << c.path;
    EXPECT_EQ(file->content_type, c.type) << c.path;
  }
}

TEST_F(ShellSchemeTest, FallbacksEndAtTheHostDocument) {
  struct Case {
    std::string path, body;
  } cases[] = {
      {"", kHost},                    // empty path: the host document
      {"/", kHost},                   // the root
      {"/about", "<p>about</p>"},     // path + ".html"
      {"/docs", "<p>docs</p>"},       // path + "/index.html"
      {"/settings", kHost},           // a client-side route
      {"/assets/missing.js", kHost},  // unknown file: still the application
      {"index.html", kHost},          // without the leading "/"
  };
  for (const Case& c : cases) {
    auto file = get(c.path);
    ASSERT_TRUE(file) << c.path;
    EXPECT_EQ(file->bytes, c.body) << c.path;
  }
}

TEST_F(ShellSchemeTest, PathsReachingOutsideTheTableGetTheHostDocumentOrARefusal) {
  // Raw request paths as the web view sends them. None may yield anything but
  // a table file: the host document, or nothing (refused).
  struct Case {
    std::string raw;
    bool refused;
  } cases[] = {
      {"/../index.html", false},
      {"/../../../../etc/passwd", false},
      {"/assets/../../etc/passwd", false},
      {"/%2e%2e/%2e%2e/etc/passwd", false},
      {"/%2E%2E%2Fetc%2Fpasswd", false},
      {"//etc/passwd", false},
      {"/etc/passwd", false},
      {"/C:/Windows/win.ini", false},
      {"/index.html%00.png", true},  // an encoded NUL is refused
      {"/assets/%zz.js", true},      // malformed escape
      {"/assets/%2", true},          // truncated escape
  };
  for (const Case& c : cases) {
    auto file = request(c.raw);
    if (c.refused) {
      EXPECT_FALSE(file) << c.raw;
      continue;
    }
    ASSERT_TRUE(file) << c.raw;
    EXPECT_EQ(file->bytes, kHost) << c.raw;
    EXPECT_EQ(file->content_type, "text/html") << c.raw;
  }
  // A NUL that reaches the lookup itself cannot cut a key short.
  auto nul = get(std::string("/assets/index-abc.css\0.png", 26));
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->bytes, kHost);
}

TEST_F(ShellSchemeTest, EncodedNamesAndQueriesFindTheirFile) {
  auto css = request("/assets/index%2Dabc.css?v=2#top");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->content_type, "text/css");
}

TEST_F(ShellSchemeTest, ADamagedEntryIsNotServed) {
  std::string broken = packed_[1].substr(0, packed_[1].size() / 2);
  files_[1].data = reinterpret_cast<const unsigned char*>(broken.data());
  files_[1].size = broken.size();
  EXPECT_FALSE(get("/assets/index-abc.css"));
}

TEST(ShellSchemeHost, OnlyTheAppHostIsServed) {
  auto page = shell::serve_app_request("localhost", "/");
  ASSERT_TRUE(page);
  if (page->content_type.rfind("text/html", 0) == 0) {
    EXPECT_NE(page->bytes.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(page->bytes.find("script-src 'self'"), std::string::npos);
  }
  EXPECT_FALSE(shell::serve_app_request("evil.example", "/"));
  EXPECT_FALSE(shell::serve_app_request("", "/"));
}

TEST(ShellEmbeddedPage, TheProgramAlwaysCarriesAHostDocument) {
  // Whether or not the page was built, "/" and any route give an HTML page.
  auto root = app::find_page_file("/");
  auto route = app::find_page_file("/reports");
  ASSERT_TRUE(root);
  ASSERT_TRUE(route);
  EXPECT_EQ(root->content_type, "text/html");
  EXPECT_EQ(route->bytes, root->bytes);
  EXPECT_NE(root->bytes.find("<html"), std::string::npos);
  if (!embedded::kPageBuilt) {
    EXPECT_NE(root->bytes.find("belum dibangun"), std::string::npos);
  }
}

TEST(ShellEmbeddedPage, WindowIconIsTheBrandMark) {
  const int n = embedded::kWindowIconSize;
  auto px = [&](int x, int y, int c) { return embedded::kWindowIcon[(y * n + x) * 4 + c]; };
  for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}}) EXPECT_EQ(px(x, y, 3), 0);
  // Left of the letter, inside the square: the solid brand colour #2563EB.
  EXPECT_EQ(px(2, n / 2, 0), 0x25);
  EXPECT_EQ(px(2, n / 2, 1), 0x63);
  EXPECT_EQ(px(2, n / 2, 2), 0xEB);
  EXPECT_EQ(px(2, n / 2, 3), 255);
  // On the letter's stem: white.
  int stem_x = 17 * n / 48;
  EXPECT_EQ(px(stem_x, n / 2, 0), 255);
  EXPECT_EQ(px(stem_x, n / 2, 3), 255);
}

}  // namespace
}  // namespace brivel
