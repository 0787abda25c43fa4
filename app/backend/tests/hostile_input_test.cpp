// Hostile input at the program's edges: bytes that are not UTF-8 (from the
// cloud, the JSON reader, a file name) on their way into a reply; paths with
// an embedded NUL; clients of the headless host without the key, or with a
// key of the right length that is wrong; names the PDF renderer refuses; the
// host's page files; and the data folder's modes and refusals at start.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <brotli/decode.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "commands/sync/sync.hpp"
#include "headless/server.hpp"
#include "host/embedded.hpp"
#include "host/page_files.hpp"
#include "host/startup.hpp"
#include "ledger_fixture.hpp"
#include "support.hpp"
#include "util/text.hpp"

namespace brivel::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

// The headless host in this process, over the books of the test, in test mode.
class InProcessHost : public BooksTest {
 protected:
  static constexpr const char* kToken = "secret-token-0123456789abcdef";
  static constexpr const char* kLaunch = "launch-secret-0123456789abcdef";

  InProcessHost() : server_(bridge_, headless::ServerOptions{kToken, kLaunch, true, 10}) {
    port_ = server_.bind(0);
    thread_ = std::thread([this] { server_.listen(); });
    // Serving once the first request is answered (stop() before that would be lost).
    httplib::Client client("127.0.0.1", port_);
    EXPECT_TRUE(testing::wait_until([&] { return static_cast<bool>(client.Get("/invoke/")); }))
        << "the host never answered";
  }
  ~InProcessHost() override {
    server_.stop();
    thread_.join();
  }

  httplib::Result post(const std::string& path, const std::string& body, const std::string& token = kToken) {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Post(path, headers, body, "application/json");
  }
  httplib::Result get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port_);
    client.set_decompress(false);
    return client.Get(path, headers);
  }

  headless::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A client that declares a body without the key is answered and cut off
// before the host reads any of it: the host cannot be made to hold it.
TEST_F(InProcessHost, ARequestWithoutTheKeyIsRefusedBeforeItsBodyIsRead) {
  const std::string wrong_key = std::string(kToken).substr(1) + "x";
  for (const std::string& auth : {std::string(), "Authorization: Bearer " + wrong_key + "\r\n"}) {
    SCOPED_TRACE(auth.empty() ? "no key" : "wrong key");
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    const std::string head = "POST /invoke/get_organization HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\n" + auth + "Content-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // The whole answer comes at once, before any of the body is sent.
    std::string answer;
    char buffer[4096];
    size_t end = std::string::npos, length = 0;
    while (end == std::string::npos || answer.size() < end + 4 + length) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0) << "no full answer: " << answer;
      answer.append(buffer, static_cast<size_t>(n));
      end = answer.find("\r\n\r\n");
      const size_t at = answer.find("Content-Length: ");
      if (at != std::string::npos && at < end) length = std::stoul(answer.substr(at + 16));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(end + 4), "\"Token tidak valid\"");
    // The answer says the connection ends, so a client does not send its
    // next request on it (nor the rest of this one's body).
    EXPECT_NE(answer.substr(0, end + 2).find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    // What the client then sends ends at what the system buffers: the host
    // closed the connection rather than read on.
    const size_t budget = 64u << 20;
    const std::string chunk(1u << 20, 'x');
    size_t sent = 0;
    while (sent < budget) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    EXPECT_LT(sent, budget);
    ::close(fd);
  }
  // With the key, the host serves as before.
  auto res = post("/invoke/get_organization", "{}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A secret is compared in full: a guess of the right length that differs in
// any one place is refused, wherever that place is.
TEST_F(InProcessHost, AKeyOrCookieOfTheRightLengthButWrongIsRefused) {
  auto variants = [](const std::string& secret) {
    std::vector<std::string> out;
    for (size_t at : {size_t{0}, secret.size() / 2, secret.size() - 1}) {
      std::string v = secret;
      v[at] = v[at] == 'z' ? 'y' : 'z';
      out.push_back(v);
    }
    return out;
  };
  for (const std::string& guess : variants(kToken)) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(post("/invoke/get_organization", "{}", guess)->status, 401);
    EXPECT_EQ(get("/launch?secret=" + guess, {})->status, 401);
  }
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);

  for (const std::string& guess : variants(kLaunch)) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(get("/launch?secret=" + guess, {})->status, 401);
  }
  auto launched = get(std::string("/launch?secret=") + kLaunch, {});
  ASSERT_EQ(launched->status, 303);
  const std::string set_cookie = launched->get_header_value("Set-Cookie");
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  const std::string name = cookie.substr(0, cookie.find('=') + 1);
  const std::string session = cookie.substr(name.size());
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  httplib::Client client("127.0.0.1", port_);
  for (const std::string& guess : variants(session)) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(get("/", {{"Cookie", name + guess}})->status, 401);
    EXPECT_EQ(
        client.Post("/invoke/get_organization", {{"Cookie", name + guess}, {"Origin", origin}}, "{}", "text/plain")
            ->status,
        401);
  }
  EXPECT_EQ(
      client.Post("/invoke/get_organization", {{"Cookie", cookie}, {"Origin", origin}}, "{}", "text/plain")->status,
      200);
}

// The body must read as one JSON string with the strict reader; its text.
std::string strict_text(const std::string& body) {
  try {
    const json value = bridge::read_json(body);
    return value.is_string() ? value.get<std::string>() : "(not a string: " + body + ")";
  } catch (const bridge::JsonInputError& e) {
    ADD_FAILURE() << "not JSON: " << e.what();
    return "";
  }
}

// Bytes that are not UTF-8, wherever they come from, end in an ordinary error
// reply (the offending byte shown as U+FFFD) and the host goes on serving.
TEST_F(InProcessHost, BytesThatAreNotUtf8EndInAnOrdinaryReply) {
  // A cloud answer that quotes the byte in its parse error, on the command's own thread.
  httplib::Server cloud;
  cloud.Get("/org/me", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[{\"id\":\"a\",\"name\":\"\xff\"}]", "application/json");
  });
  const int cloud_port = cloud.bind_to_any_port("127.0.0.1");
  std::thread cloud_thread([&] { cloud.listen_after_bind(); });
  ASSERT_TRUE(testing::wait_until([&] { return cloud.is_running(); })) << "the fake cloud never started";
  commands::sync::set_cloud_base_url_for_tests("http://127.0.0.1:" + std::to_string(cloud_port));
  auto fetched = post("/invoke/fetch_cloud_orgs", R"({"token":"t"})");
  commands::sync::set_cloud_base_url_for_tests(std::nullopt);
  cloud.stop();
  cloud_thread.join();
  ASSERT_TRUE(fetched) << "the host stopped answering";
  EXPECT_EQ(fetched->status, 400);
  const std::string cloud_error = strict_text(fetched->body);
  EXPECT_EQ(cloud_error.rfind("Parse error: ", 0), 0u) << cloud_error;
  EXPECT_NE(cloud_error.find("\xEF\xBF\xBD"), std::string::npos) << cloud_error;

  // The same from the page's side, the command name and a file name.
  fs::create_directories(dir_.path() / "folder");
  write_file(dir_.path() / "folder" / "\xff.csv", "x");
  const struct {
    const char* path;
    std::string body;
    int status;
    const char* error_start;  // nullptr: the reply is a value
  } cases[] = {
      {"/test/dialog-answers", "{\"open\":[\"\xff\"]}", 400, "bukan JSON: "},
      {"/invoke/list_audit_log", "{\"organizationId\":\"\xff\"}", 400,
       "Data perintah list_audit_log tidak dapat dibaca"},
      {"/invoke/%FF", "{}", 404, "Perintah \xEF\xBF\xBD tidak dikenal."},
      {"/invoke/shell:fs.list", json{{"path", (dir_.path() / "folder").string()}}.dump(), 200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res) << "the host stopped answering";
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.error_start != nullptr) {
      EXPECT_EQ(strict_text(res->body).rfind(c.error_start, 0), 0u) << res->body;
    } else {
      const json listed = bridge::read_json(res->body);
      EXPECT_EQ(listed["entries"][0]["name"], "\xEF\xBF\xBD.csv");
    }
  }
  EXPECT_EQ(post("/invoke/get_organization", "{}")->status, 200);
}

// UTF-8 as RFC 3629 defines it, judged here by its table of well-formed byte
// sequences rather than by the program's own reading of the bits.
bool well_formed_utf8(std::string_view s) {
  struct Row {
    unsigned char first_lo, first_hi, second_lo, second_hi;
    int trailing;  // bytes after the second, each 80..BF
  };
  static constexpr Row kRows[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 0}, {0xE0, 0xE0, 0xA0, 0xBF, 1}, {0xE1, 0xEC, 0x80, 0xBF, 1},
      {0xED, 0xED, 0x80, 0x9F, 1}, {0xEE, 0xEF, 0x80, 0xBF, 1}, {0xF0, 0xF0, 0x90, 0xBF, 2},
      {0xF1, 0xF3, 0x80, 0xBF, 2}, {0xF4, 0xF4, 0x80, 0x8F, 2},
  };
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b <= 0x7F) {
      ++i;
      continue;
    }
    const Row* row = nullptr;
    for (const Row& r : kRows)
      if (b >= r.first_lo && b <= r.first_hi) row = &r;
    if (row == nullptr || i + 1 >= s.size()) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < row->second_lo || second > row->second_hi) return false;
    if (i + 2 + static_cast<size_t>(row->trailing) > s.size()) return false;
    for (int k = 0; k < row->trailing; ++k) {
      const auto t = static_cast<unsigned char>(s[i + 2 + static_cast<size_t>(k)]);
      if (t < 0x80 || t > 0xBF) return false;
    }
    i += 2 + static_cast<size_t>(row->trailing);
  }
  return true;
}

// Overlong forms of every length, surrogates, values past U+10FFFF, cut
// sequences and stray bytes are not UTF-8; the program's check agrees with
// the independent judge on each, and what it mends is UTF-8 by that judge.
TEST(ErrorText, Utf8IsJudgedAsTheStandardDefinesIt) {
  const std::string cases[] = {
      "a\xC0\xAF",    "\xC1\xBF",     "\xE0\x80\xAF",     "\xE0\x9F\xBF",     "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82",         "\x80",
      "\xFF",         "\xE0\xA0\x80", "\xED\x9F\xBF",     "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD",
      "Rp 1.000",     "\xC2\x80",
  };
  for (const std::string& raw : cases) {
    SCOPED_TRACE(::testing::PrintToString(raw));
    EXPECT_EQ(text::is_valid_utf8(raw), well_formed_utf8(raw));
    EXPECT_TRUE(well_formed_utf8(text::make_valid_utf8(raw)));
    EXPECT_TRUE(well_formed_utf8(Error("Gagal: " + raw).what()));
    EXPECT_TRUE(well_formed_utf8(strict_text(bridge::error_reply(raw).body)));
  }
  // The three-byte overlong form of '/' never passes as a character.
  EXPECT_FALSE(text::is_valid_utf8("\xE0\x80\xAF"));
  EXPECT_EQ(text::make_valid_utf8("\xE0\x80\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The error text itself is UTF-8, whoever throws it, and the reply made of
// any text is a JSON string the strict reader takes.
TEST(ErrorText, IsUtf8WhateverItQuotes) {
  for (const std::string& raw : {std::string("\xff"), std::string("a\xc0\xafz"), std::string("ok\xed\xa0\x80")}) {
    SCOPED_TRACE(raw);
    EXPECT_TRUE(text::is_valid_utf8(Error("Gagal: " + raw).what()));
    try {
      bridge::read_json("[\"" + raw + "\"]");
      ADD_FAILURE() << "read";
    } catch (const bridge::JsonInputError& e) {
      EXPECT_TRUE(text::is_valid_utf8(e.what())) << e.what();
    }
    EXPECT_EQ(strict_text(bridge::error_reply(raw).body), text::make_valid_utf8(raw));
  }
}

// The depth limit counts brackets outside strings only, and an escaped quote
// or backslash inside a string does not end it early or late.
TEST(JsonDepth, EscapesInsideStringsDoNotHideDeepBrackets) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const struct {
    std::string text;
    bool too_deep;
  } cases[] = {
      {R"(["\"",)" + deep + "]", true},
      {R"(["\\",)" + deep + "]", true},
      {R"({"a\"b":)" + deep + "}", true},
      {R"(["\\\"",)" + deep + "]", true},
      {"[\"" + std::string(200, '[') + "\"]", false},
      {R"(["\"[[[[", 1])", false},
      {std::string(64, '[') + std::string(64, ']'), false},
      {std::string(65, '[') + std::string(65, ']'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      bridge::read_json(c.text);
      EXPECT_FALSE(c.too_deep);
    } catch (const bridge::JsonInputError& e) {
      EXPECT_TRUE(c.too_deep) << e.what();
      EXPECT_EQ(e.kind(), bridge::JsonInputError::Kind::TooDeep) << e.what();
    }
  }
}

// Whether two values are the same down to each number's kind (a signed, unsigned
// or floating number compare equal across kinds, but a command reads them apart).
bool same_value(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same_value(*it, *jt)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// The body of a call is read by a quicker reader where it can; whatever the text, the
// value (or the refusal) is the one the general parser gives.
TEST(JsonReading, TheQuickReadGivesWhatTheGeneralParserGives) {
  const std::string texts[] = {
      R"({"input":{"entities":[{"entity_type":"journal_entry","data":{"lines":[{"debit_amount":1500,"credit_amount":0}]}}]}})",
      R"([0, -0, 7, -7, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809])",
      R"([1.5, -0.0, 1e3, 1E-3, 2.5e+2, 123456789.123456789, 0.1, 1e-400, 1e400, -1e400])",
      R"(["a\"b\\c\/d\b\f\n\r\t", "\u0041\u00e9\u20ac\ud83d\ude00", "\u0000x", "Rp 1.000 — café 😀"])",
      R"({"b":1,"a":2,"b":3,"c":{"z":[],"y":{}}})",
      " \t\r\n{ \"a\" : [ true , false , null ] }\n ",
      "\xEF\xBB\xBF{\"a\":1}",
      // Each of these is refused.
      R"(["\ud83d"])",
      R"(["\ude00"])",
      R"(["\ud83d\u0041"])",
      R"(["\x"])",
      R"(["\u12"])",
      "[\"a\x01\"]",
      "[\"\xff\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[01]",
      "[1.]",
      "[.5]",
      "[-]",
      "[1e]",
      "[+1]",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "[tru]",
      "[nul]",
      "[1] x",
      "",
      "   ",
      "[\"unterminated",
      "{\"a\":1",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::optional<json> general;
    try {
      general = json::parse(text);
    } catch (const json::exception&) {
    }
    try {
      const json read = bridge::read_json(text);
      ASSERT_TRUE(general.has_value()) << "read what the general parser refuses: " << read.dump();
      EXPECT_TRUE(same_value(read, *general)) << read.dump() << " against " << general->dump();
    } catch (const bridge::JsonInputError& e) {
      EXPECT_FALSE(general.has_value()) << e.what();
    }
  }
}

// `text` read into `value` (what a read before left there) gives what the general parser
// gives, or the refusal read_json gives.
void expect_read_into_as_read(const std::string& text, json value) {
  std::optional<bridge::JsonInputError::Kind> general_refusal;
  json general;
  try {
    general = bridge::read_json(text);
  } catch (const bridge::JsonInputError& e) {
    general_refusal = e.kind();
  }
  try {
    bridge::read_json_into(text, value);
    ASSERT_FALSE(general_refusal.has_value()) << "read what read_json refuses: " << value.dump();
    EXPECT_TRUE(same_value(value, general)) << value.dump() << " against " << general.dump();
    EXPECT_TRUE(same_value(value, json::parse(text))) << value.dump();
  } catch (const bridge::JsonInputError& e) {
    ASSERT_TRUE(general_refusal.has_value()) << e.what();
    EXPECT_EQ(e.kind(), *general_refusal) << e.what();
  }
}

// The host reads each large body into the value of the one before (its storage reused):
// whatever that value held, what is read is what the general parser gives, and a refusal
// is the same refusal.
TEST(JsonReading, ReadingIntoAValueHeldGivesWhatTheGeneralParserGives) {
  const std::string texts[] = {
      // A restore's batch as the page sends it: the envelope's keys out of their kept order.
      R"({"input":{"entities":[{"entity_type":"journal_entry","entity_id":"e-1","action":"create","data":)"
      R"({"id":"e-1","date":"2025-01-02","lines":[{"id":"l-1","debit_amount":1500.0,"credit_amount":0.0},)"
      R"({"id":"l-2","debit_amount":0.0,"credit_amount":1500.0,"description":"Penjualan tunai dengan teks panjang"}]},)"
      R"("timestamp":"2025-01-02T00:00:00Z"}]}})",
      R"({"input":{"entities":[{"entity_type":"contact","entity_id":"c-1","action":"delete","data":{}},)"
      R"({"entity_type":"journal_entry","entity_id":"e-2","action":"create","data":{"id":"e-2","lines":[{"id":"l-3"}]}},)"
      R"({"entity_type":"invoice","entity_id":"i-1","action":"create","data":{"lines":null,"total":1e3}}]}})",
      R"({"b":1,"a":2,"b":{"x":[1,"dua",{"t":true}]},"c":"teks yang lebih panjang dari lima belas huruf"})",
      R"({"c":"x","a":[{"k":1},{"k":2,"k":[3]}],"b":null,"a":-0.5})",
      R"([[1,2,3],{"a":"b"},"panjang sekali teks ini lebih dari lima belas",null,18446744073709551615])",
      R"([{"a":{"b":{"c":[]}}},[],{},""])",
      R"({})",
      R"([])",
      R"("a")",
      R"(7)",
      std::string(64, '[') + std::string(64, ']'),
      // Refused whatever was held.
      std::string(65, '[') + std::string(65, ']'),
      R"({"a":1,"b":[1,2,}})",
      R"({"a":"\ud83d"})",
      R"({"a":1e400})",
  };
  for (const std::string& held : texts) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(held.substr(0, 60) + " then " + text.substr(0, 60));
      json value;
      try {
        value = bridge::read_json(held);
      } catch (const bridge::JsonInputError&) {
        value = json{{"left", "from a refused read"}, {"list", {1, 2, 3}}};
      }
      expect_read_into_as_read(text, value);
    }
  }
}

// A string is read eight plain bytes at a time: wherever an escape, a quote, a control
// character or a non-ASCII byte falls in it (and however near the text's end), the read
// gives what the general parser gives, or the same refusal.
TEST(JsonReading, AStringReadsAlikeWhereverWhatItHoldsFalls) {
  const std::string marks[] = {"\\\"", "\\\\", "\\n", "\\u00e9", "\xc3\xa9", "\xe2\x82\xac", "\x01", "\xff", "\\x"};
  for (const std::string& mark : marks) {
    for (size_t before = 0; before <= 17; ++before) {
      for (const std::string& after : {std::string(), std::string(before % 9, 'b')}) {
        const std::string body = std::string(before, 'a') + mark + after;
        for (const std::string& text : {"{\"k\":\"" + body + "\",\"n\":1}", "\"" + body + "\""}) {
          SCOPED_TRACE(text);
          expect_read_into_as_read(text, json{{"k", "teks yang dipegang sebelumnya"}});
        }
      }
    }
  }
}

// A path with an embedded NUL names another file for the system (the part
// before the NUL): every command and shell function that takes a path refuses
// it, reads nothing and writes nothing.
TEST_F(InProcessHost, APathWithAnEmbeddedNulIsRefusedEverywhere) {
  const std::string org =
      ok("create_organization", {{"input", {{"name", "Warung"}, {"business_type", "makanan"}}}})["id"];
  const fs::path secret = dir_.path() / "secret";
  write_file(secret, "tanggal,keterangan,jumlah\n2025-01-02,rahasia,1000\n");
  const fs::path victim = dir_.path() / "victim";
  write_file(victim, "keep");
  const std::string read_path = secret.string() + std::string(1, '\0') + ".csv";
  const std::string write_path = victim.string() + std::string(1, '\0') + ".csv";
  const json period = {{"organization_id", org}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-31"}};
  auto with_file = [&](json input) {
    input["file_path"] = write_path;
    return input;
  };
  json pdf = with_file(period);
  pdf["report_type"] = "income_statement";
  pdf["organization_name"] = "Warung";
  json balance = with_file({{"organization_id", org}, {"as_of_date", "2025-01-31"}});
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"read_file_bytes", {{"path", read_path}}},
      {"read_file_text", {{"path", read_path}}},
      {"import_bank_statement", {{"bankAccountId", "b"}, {"filePath", read_path}}},
      {"export_balance_sheet_csv", {{"input", balance}}},
      {"export_income_statement_csv", {{"input", with_file(period)}}},
      {"export_trial_balance_csv", {{"input", with_file(period)}}},
      {"export_cash_flow_csv", {{"input", with_file(period)}}},
      {"export_report_pdf", {{"input", pdf}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(err(c.command, c.args).find("berisi karakter NUL"), std::string::npos);
  }
  for (const char* call : {"shell:fs.list", "shell:dialog.open", "shell:dialog.save"}) {
    SCOPED_TRACE(call);
    const json args = std::string(call) == "shell:fs.list" ? json{{"path", dir_.path().string() + '\0' + "x"}}
                                                           : json{{"defaultPath", read_path}};
    auto res = post(std::string("/invoke/") + call, args.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(strict_text(res->body).find("berisi karakter NUL"), std::string::npos) << res->body;
  }
  EXPECT_EQ(slurp(victim), "keep");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names.count(".victim"), 0u);
}

// Every byte value comes back as its number, in order.
TEST_F(BooksTest, ReadFileBytesWritesEveryByteValue) {
  std::string all;
  json expected = json::array();
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    expected.push_back(b);
  }
  write_file(dir_.path() / "all", all + all);
  for (int b = 0; b < 256; ++b) expected.push_back(b);
  const bridge::Reply reply = call("read_file_bytes", {{"path", (dir_.path() / "all").string()}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, expected.dump());
}

// Noncharacters are well-formed UTF-8 that the PDF renderer refuses: each is
// printed as U+FFFD and every report still exports.
class NoncharacterNames : public LedgerTest {};

TEST_F(NoncharacterNames, EveryReportThatPrintsOneStillExports) {
  set_now("2025-03-20T10:00:00Z");
  // The first and last of the U+FDD0..U+FDEF range, and the last two code
  // points of planes 0, 1 and 16.
  const std::string odd =
      "Kas \xEF\xBF\xBF \xEF\xBF\xBE \xEF\xB7\x90 \xEF\xB7\xAF \xF4\x8F\xBF\xBF \xF4\x8F\xBF\xBE \xF0\x9F\xBF\xBF";
  const std::string org = make_org(odd);
  ok("create_account",
     {{"input", {{"organization_id", org}, {"code", "1-1990"}, {"name", odd}, {"account_type", "asset"}}}});
  post("2025-03-02", odd, {{"1-1990", 50000, 0}, {"3-1000", 0, 50000}}, org);
  for (const char* type : {"income_statement", "balance_sheet", "trial_balance", "cash_flow"}) {
    SCOPED_TRACE(type);
    const fs::path file = dir_.path() / (std::string(type) + ".pdf");
    const json input = {{"organization_id", org},   {"report_type", type},        {"start_date", "2025-03-01"},
                        {"end_date", "2025-03-31"}, {"file_path", file.string()}, {"organization_name", odd}};
    EXPECT_EQ(ok("export_report_pdf", {{"input", input}}), file.string());
    EXPECT_EQ(slurp(file).rfind("%PDF-", 0), 0u);
  }
}

// A file of the page goes to a browser as the program stores it (Brotli),
// and to a client without Brotli as the kept plain copy; neither is
// compressed per request.
TEST_F(InProcessHost, PageFilesGoOutAsStored) {
  const embedded::File* script = nullptr;
  for (size_t i = 0; i < embedded::kFileCount && script == nullptr; ++i) {
    const std::string path = embedded::kFiles[i].path;
    if (path.size() > 3 && path.substr(path.size() - 3) == ".js") script = &embedded::kFiles[i];
  }
  if (script == nullptr) GTEST_SKIP() << "the stand-in page has no script";
  const std::string stored(reinterpret_cast<const char*>(script->data), script->size);
  const std::string plain = app::find_page_file(script->path)->bytes;
  const struct {
    const char* accept;
    bool brotli;
  } cases[] = {
      {"br", true}, {"gzip, deflate, br, zstd", true}, {"gzip;q=1.0, BR;q=0.5", true},
      {"*", true},  {"br;q=0, gzip", false},           {"gzip, deflate", false},
      {"", false},
  };
  const httplib::Headers auth{{"Authorization", std::string("Bearer ") + kToken}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    httplib::Headers headers = auth;
    headers.emplace("Accept-Encoding", c.accept);
    auto res = get(script->path, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript");
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
    if (c.brotli) {
      EXPECT_EQ(res->get_header_value("Content-Encoding"), "br");
      EXPECT_TRUE(res->body == stored) << "not the stored bytes";
    } else {
      EXPECT_FALSE(res->has_header("Content-Encoding"));
      EXPECT_TRUE(res->body == plain) << "not the plain file";
    }
  }
  // The page itself still carries the run's token.
  auto page = get("/", auth);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("brivel-headless-token"), std::string::npos);
}

// One window per data folder: the same folder gives the same application id
// (the second start hands over), another folder another id (it runs on its
// own), and every id is one the desktop's application bus takes.
TEST(WindowApplicationId, OnePerDataFolder) {
  const std::string home = "/home/ani/.local/share/id.brivel.pembukuan";
  const std::string a = app::window_application_id(home);
  EXPECT_EQ(a, app::window_application_id(home + "/"));
  EXPECT_EQ(a, app::window_application_id("/home/ani/.local/share/../share/id.brivel.pembukuan"));
  std::set<std::string> ids{a};
  for (const char* other : {"/home/budi/.local/share/id.brivel.pembukuan", "/tmp/lain/id.brivel.pembukuan",
                            "/home/ani/.local/share/id.brivel.pembukuan2", "/"})
    EXPECT_TRUE(ids.insert(app::window_application_id(other)).second) << other;
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id.rfind(std::string(manifest::kIdentifier) + ".", 0), 0u);
    EXPECT_LE(id.size(), 255u);
    for (const std::string& element : text::split(id, '.')) {
      ASSERT_FALSE(element.empty());
      EXPECT_FALSE(element[0] >= '0' && element[0] <= '9');
      for (char ch : element) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-');
    }
  }
}

// ---- the data folder at start (brivel-headless as a process) -------------------------

// How long a started host may take to print its first line or to stop.
constexpr std::chrono::seconds kProcessLimit{30};

struct Started {
  pid_t pid = -1;
  std::string first_line;  // "listening on ..." when it serves
};

// Starts brivel-headless on data home `home`, as user `uid` when given (the
// tests run as root, whom no folder mode stops).
Started start_headless(const fs::path& home, const fs::path& err_file, std::optional<uid_t> uid = std::nullopt) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    FILE* err = std::fopen(err_file.c_str(), "w");
    if (err != nullptr) ::dup2(::fileno(err), 2);
    ::close(fds[0]);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("BRIVEL_HEADLESS_TOKEN", "t", 1);
    // The host ends with this test, however it ends (killed at its time limit too).
    ::setenv("BRIVEL_HEADLESS_END_WITH", std::to_string(::getppid()).c_str(), 1);
    ::unsetenv("VELMOR_API_URL");
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(126);
    ::execl(BRIVEL_HEADLESS_BIN, BRIVEL_HEADLESS_BIN, "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  Started s{pid, ""};
  // The first line, or the end of the output when the host stops; a host
  // that does neither within the limit (hung at start) fails the test and
  // is killed, so no wait here is without an end.
  const auto deadline = std::chrono::steady_clock::now() + kProcessLimit;
  std::string line;
  char c = 0;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ADD_FAILURE() << "brivel-headless printed no line and did not stop within "
                    << std::chrono::duration_cast<std::chrono::seconds>(kProcessLimit).count() << " s; killed";
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line += c;
    if (c == '\n') break;
  }
  s.first_line = line;
  ::close(fds[0]);
  return s;
}

// The exit status of `pid` (-1 for a death by signal), after a SIGTERM when
// `kill_it`. A process still there after the limit fails the test and is
// killed.
int stop_and_wait(pid_t pid, bool kill_it) {
  if (kill_it) ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kProcessLimit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid(" << pid << ") failed: " << std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "process " << pid << " still running after "
                << std::chrono::duration_cast<std::chrono::seconds>(kProcessLimit).count() << " s; killed";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An install made before the books were private (a 0755 folder, 0644 files)
// is made private at the next start.
TEST(DataFolderAtStart, AnExistingInstallIsMadePrivate) {
  TempDir home;
  const fs::path data = home.path() / manifest::kIdentifier;
  Started first = start_headless(home.path(), home.path() / "stderr");
  ASSERT_EQ(first.first_line.rfind("listening on ", 0), 0u) << slurp(home.path() / "stderr");
  stop_and_wait(first.pid, true);  // killed: the write-ahead log and shared memory stay

  const std::vector<fs::path> files = {data / "project_velmor.db", data / "project_velmor.db-wal",
                                       data / "project_velmor.db-shm", data / app::kLockFileName};
  ::chmod(data.c_str(), 0755);
  for (const fs::path& f : files) {
    if (!fs::exists(f)) write_file(f, "");
    ::chmod(f.c_str(), 0644);
  }
  Started again = start_headless(home.path(), home.path() / "stderr");
  ASSERT_EQ(again.first_line.rfind("listening on ", 0), 0u) << slurp(home.path() / "stderr");
  EXPECT_EQ(mode_of(data), 0700u);
  for (const fs::path& f : files) EXPECT_EQ(mode_of(f), 0600u) << f;
  stop_and_wait(again.pid, true);
}

// A data folder this user cannot write stops the start with a message that
// names the folder and says what to check.
TEST(DataFolderAtStart, AFolderThatCannotBeWrittenIsNamedInTheRefusal) {
  TempDir home;
  const fs::path data = home.path() / manifest::kIdentifier;
  fs::create_directories(data);
  std::optional<uid_t> as;
  if (::geteuid() == 0) {
    as = 65534;  // nobody: may pass through the folders, owns none of them
    ::chmod(home.path().c_str(), 0755);
    ::chmod(data.c_str(), 0755);
  } else {
    ::chmod(data.c_str(), 0555);
  }
  const fs::path err_file = home.path() / "stderr";
  Started s = start_headless(home.path(), err_file, as);
  EXPECT_EQ(s.first_line, "");
  EXPECT_EQ(stop_and_wait(s.pid, false), app::kFatalExitStatus);
  ::chmod(data.c_str(), 0700);
  const std::string message = slurp(err_file);
  EXPECT_EQ(message.rfind("Folder data " + data.string() + " tidak dapat ditulis oleh pengguna ini (", 0), 0u)
      << message;
  EXPECT_NE(message.find("periksa pemilik dan izin folder itu"), std::string::npos) << message;
}

// Books files at any mode an older install or a copy left them in, and an
// old rollback journal beside them, are made readable by their owner alone.
TEST(DataFolderAtStart, BooksFilesAtAnyModeAreMadeOwnerOnly) {
  for (const mode_t mode : {0640, 0644, 0660, 0604}) {
    SCOPED_TRACE(mode);
    TempDir home;
    const fs::path data = home.path() / manifest::kIdentifier;
    const fs::path books = data / "project_velmor.db";
    Started first = start_headless(home.path(), home.path() / "stderr");
    ASSERT_EQ(first.first_line.rfind("listening on ", 0), 0u) << slurp(home.path() / "stderr");
    stop_and_wait(first.pid, true);
    ::chmod(books.c_str(), mode);
    // A journal whose first byte is zero is no hot journal: the database
    // leaves it where it is, so its mode shows what the start did to it.
    const fs::path journal = books.string() + "-journal";
    write_file(journal, std::string(512, '\0'));
    ::chmod(journal.c_str(), mode);
    Started again = start_headless(home.path(), home.path() / "stderr");
    ASSERT_EQ(again.first_line.rfind("listening on ", 0), 0u) << slurp(home.path() / "stderr");
    EXPECT_EQ(mode_of(books), 0600u);
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(mode_of(journal), 0600u);
    stop_and_wait(again.pid, true);
  }
}

// The books are not taken from another user: a data folder they own (open
// to everyone, so they could have put any books in it), a books file or its
// log they own, or a link in place of the books file (whose target would be
// used with its own modes, and the log created beside the link) stop the
// start with a message naming the path, before anything is read or changed.
TEST(DataFolderAtStart, BooksOfAnotherUserOrBehindALinkAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& data, const fs::path& home)> prepare;  // returns the named path
    const char* says;
  };
  const Case cases[] = {
      {"folder of another user, open to all",
       [](const fs::path& data, const fs::path&) {
         ::chown(data.c_str(), kOther, kOther);
         ::chmod(data.c_str(), 0777);
         return data;
       },
       "dimiliki pengguna lain (uid 12345)"},
      {"books file of another user",
       [](const fs::path& data, const fs::path&) {
         const fs::path f = data / "project_velmor.db";
         ::chown(f.c_str(), kOther, kOther);
         return f;
       },
       "dimiliki pengguna lain (uid 12345)"},
      {"log of another user",
       [](const fs::path& data, const fs::path&) {
         const fs::path f = data / "project_velmor.db-wal";
         write_file(f, "");
         ::chown(f.c_str(), kOther, kOther);
         return f;
       },
       "dimiliki pengguna lain (uid 12345)"},
      {"books file is a link",
       [](const fs::path& data, const fs::path& home) {
         const fs::path f = data / "project_velmor.db";
         const fs::path elsewhere = home / "elsewhere.db";
         fs::rename(f, elsewhere);
         ::chmod(elsewhere.c_str(), 0644);
         fs::create_symlink(elsewhere, f);
         return f;
       },
       "adalah tautan simbolik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const fs::path data = home.path() / manifest::kIdentifier;
    Started first = start_headless(home.path(), home.path() / "stderr");
    ASSERT_EQ(first.first_line.rfind("listening on ", 0), 0u) << slurp(home.path() / "stderr");
    stop_and_wait(first.pid, true);
    const fs::path named = c.prepare(data, home.path());
    const fs::path err_file = home.path() / "stderr-refused";
    Started s = start_headless(home.path(), err_file);
    EXPECT_EQ(s.first_line, "");
    EXPECT_EQ(stop_and_wait(s.pid, false), app::kFatalExitStatus);
    const std::string message = slurp(err_file);
    EXPECT_NE(message.find(named.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("jalankan Brivel lagi"), std::string::npos) << message;
    // Nothing was changed: the folder's mode, and no log beside a link's target.
    if (std::string(c.name).rfind("folder", 0) == 0) {
      EXPECT_EQ(mode_of(data), 0777u);
    }
    EXPECT_FALSE(fs::exists(home.path() / "elsewhere.db-wal"));
    if (fs::exists(home.path() / "elsewhere.db")) {
      EXPECT_EQ(mode_of(home.path() / "elsewhere.db"), 0644u);
    }
  }
}

}  // namespace
}  // namespace brivel::testing
