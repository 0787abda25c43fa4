// The bridge's decoding and encoding rules, on a table of its own handlers so
// that each argument kind is checked in isolation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/bridge.hpp"
#include "bridge/json_writer.hpp"
#include "db/database.hpp"
#include "support.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;

// The smallest nested record: one required text, one required number and one optional text. It is
// reused in EntryInput and EveryKind.
struct LineInput {
  std::string account_id;
  // The default is for values built in C++. When decoding, a missing debit_amount is refused
  // rather than read as 0.
  double debit_amount = 0;
  std::optional<std::string> description;
};
BRIVEL_RECORD(LineInput, account_id, debit_amount, description)

struct EntryInput {
  std::string organization_id;
  // Decoded as a whole number, so 15.5 is refused and not cut to 15.
  int32_t day_of_month = 0;
  std::vector<LineInput> lines;
};
BRIVEL_RECORD(EntryInput, organization_id, day_of_month, lines)

std::string echo_text(const std::string& s) { return s; }
// Returning json keeps an absent text (null) apart from an empty one (""), which the argument
// table checks.
json echo_optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }
int32_t echo_year(int32_t year) { return year; }
json echo_page(std::optional<int64_t> page) { return page ? json(*page) : json(nullptr); }
double echo_number(double n) { return n; }
EntryInput echo_record(const EntryInput& input) { return input; }
double not_finite() { return std::numeric_limits<double>::quiet_NaN(); }
// Both ends of the byte range and the last value that fits a signed byte, so a conversion through
// signed char would show 255 as -1.
std::vector<uint8_t> some_bytes() { return {0, 127, 255}; }
void nothing() {}
std::optional<std::string> absent() { return std::nullopt; }
// Builds its reply by hand, with a negative number, a fraction, null and an empty object and
// array, so that commas and nesting are exercised together. The begin and end calls must pair up,
// as the text is the reply.
codec::JsonText written() {
  codec::JsonText out;
  bridge::JsonWriter w(out.text);
  w.begin_object().key("a").begin_array().integer(-1).number(0.5).null().begin_object().end_object();
  w.begin_array().end_array().end_array().key("b").text("x").end_object();
  return out;
}
std::string two_args(const std::string& a, int32_t b) { return a + std::to_string(b); }
// Error is the ordinary way for a command to refuse. It stands in contrast to the logic_error
// below, which counts as an abnormal failure.
std::string refuse() { throw Error("Jurnal tidak ditemukan"); }
std::string needs_db(db::Database& db) {
  auto conn = db.lock();
  return "ok";
}
// The exception leaves while conn still holds the lock, which is what marks the database as
// poisoned for later commands.
std::string dies_holding_lock(db::Database& db) {
  auto conn = db.lock();
  throw std::logic_error("index out of range");
}

// Runs out of memory part way through a write, holding the lock and an open
// transaction.
std::string out_of_memory_writing(db::Database& db) {
  // The order of these declarations matters. Locals are destroyed in reverse, so the transaction
  // is rolled back while the lock is still held, and the lock is released afterwards.
  auto conn = db.lock();
  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('half', 'ditulis', 'retail', 'x', 'x')");
  throw std::bad_alloc();
}

// Registers the handlers above on a bridge of its own, over a new database in a temporary
// directory. Members are destroyed in reverse order, so the bridge goes first, then the database
// it points to, then the directory.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = db::Database::open(dir_.path());
    // The bridge gets a plain pointer; db_ keeps ownership.
    bridge_.state().db = db_.get();
    // The list gives the page's key for each argument, in parameter order. A handler that takes
    // the database has no key for it, because that comes from the bridge's state.
    bridge_.add("echo_text", &echo_text, {"path"});
    bridge_.add("echo_optional_text", &echo_optional_text, {"search"});
    bridge_.add("echo_year", &echo_year, {"year"});
    bridge_.add("echo_page", &echo_page, {"page"});
    bridge_.add("echo_number", &echo_number, {"quantity"});
    bridge_.add("echo_record", &echo_record, {"input"});
    bridge_.add("not_finite", &not_finite);
    bridge_.add("some_bytes", &some_bytes);
    bridge_.add("nothing", &nothing);
    bridge_.add("absent", &absent);
    bridge_.add_text<json>("written", &written);
    bridge_.add("two_args", &two_args, {"a", "b"});
    bridge_.add("refuse", &refuse);
    bridge_.add("needs_db", &needs_db);
    bridge_.add("dies_holding_lock", &dies_holding_lock);
    bridge_.add("out_of_memory_writing", &out_of_memory_writing);
  }
  bridge::Reply call(const std::string& name, const json& args) { return *bridge_.call(name, args); }

  testing::TempDir dir_;
  std::unique_ptr<db::Database> db_;
  bridge::Bridge bridge_;
};

// The result must be given whenever accepted is true; refused cases leave it null.
struct KindCase {
  const char* command;
  const char* args;
  bool accepted;
  const char* result;  // JSON text of the result when accepted
};

TEST_F(BridgeTest, ArgumentKinds) {
  // The year cases mark the edges of 32 bits: -2147483648 is taken, 2147483648 is one too many,
  // and 4294967296 would become 0 if its upper bits were dropped. Whole numbers are fine where a
  // fraction is allowed, but numeric strings are refused for both. Absent and null mean the same
  // for an optional argument.
  const KindCase cases[] = {
      {"echo_text", R"({"path":"/tmp/a"})", true, R"("/tmp/a")"},
      {"echo_text", R"({"path":5})", false, nullptr},
      {"echo_text", R"({"path":null})", false, nullptr},
      {"echo_text", R"({})", false, nullptr},
      {"echo_text", R"({"path":"x","other":1})", true, R"("x")"},  // unknown keys ignored
      {"echo_optional_text", R"({})", true, "null"},
      {"echo_optional_text", R"({"search":null})", true, "null"},
      {"echo_optional_text", R"({"search":""})", true, R"("")"},
      {"echo_year", R"({"year":2025})", true, "2025"},
      {"echo_year", R"({"year":-2147483648})", true, "-2147483648"},
      {"echo_year", R"({"year":2025.5})", false, nullptr},
      {"echo_year", R"({"year":"2025"})", false, nullptr},
      {"echo_year", R"({"year":4294967296})", false, nullptr},
      {"echo_year", R"({"year":2147483648})", false, nullptr},
      {"echo_page", R"({})", true, "null"},
      {"echo_page", R"({"page":null})", true, "null"},
      {"echo_page", R"({"page":2})", true, "2"},
      {"echo_page", R"({"page":2.5})", false, nullptr},
      {"echo_page", R"({"page":"2"})", false, nullptr},
      {"echo_number", R"({"quantity":3})", true, "3.0"},
      {"echo_number", R"({"quantity":0.25})", true, "0.25"},
      {"echo_number", R"({"quantity":"3"})", false, nullptr},
      {"echo_record",
       R"({"input":{"organization_id":"o","day_of_month":15,"lines":[{"account_id":"a","debit_amount":150000,"extra":true}]}})",
       true,
       R"({"organization_id":"o","day_of_month":15,"lines":[{"account_id":"a","debit_amount":150000.0,"description":null}]})"},
      {"echo_record", R"({"input":{"organization_id":"o","day_of_month":15.5,"lines":[]}})", false, nullptr},
      {"echo_record", R"({"input":{"organization_id":"o","lines":[]}})", false, nullptr},
      {"echo_record", R"({"input":{"organization_id":"o","day_of_month":1,"lines":[{"account_id":"a"}]}})", false,
       nullptr},
      {"echo_record", R"({"input":"text"})", false, nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    bridge::Reply reply = call(c.command, json::parse(c.args));
    EXPECT_EQ(reply.ok, c.accepted) << reply.body;
    // Refused cases have a null result, which cannot be parsed, so the comparison is for accepted
    // ones.
    if (c.accepted && reply.ok) {
      // Both sides are parsed, so key order and the difference between 3 and 3.0 do not count
      // here.
      EXPECT_EQ(json::parse(reply.body), json::parse(c.result));
    }
  }
}

TEST_F(BridgeTest, DecodingErrorNamesCommandAndKeyAndStopsAtFirstFailure) {
  // Both arguments have the wrong kind, yet the error speaks of "a", the first one decoded.
  bridge::Reply reply = call("two_args", json{{"a", 1}, {"b", "x"}});
  ASSERT_FALSE(reply.ok);
  EXPECT_NE(reply.error_text().find("kolom \"a\""), std::string::npos) << reply.error_text();
  EXPECT_NE(reply.error_text().find("two_args"), std::string::npos);

  // The missing key is two levels down, in a record inside a list, and must still be named.
  reply = call("echo_record",
               json::parse(R"({"input":{"organization_id":"o","day_of_month":1,"lines":[{"debit_amount":1}]}})"));
  ASSERT_FALSE(reply.ok);
  EXPECT_NE(reply.error_text().find("account_id"), std::string::npos) << reply.error_text();
}

TEST_F(BridgeTest, ReplyEncoding) {
  EXPECT_EQ(call("not_finite", json::object()).body, "null");
  EXPECT_EQ(call("some_bytes", json::object()).body, "[0,127,255]");
  EXPECT_EQ(call("nothing", json::object()).body, "null");
  EXPECT_EQ(call("absent", json::object()).body, "null");
  // A result written as text is the reply as it stands.
  EXPECT_EQ(call("written", json::object()).body, R"({"a":[-1,0.5,null,{},[]],"b":"x"})");
  bridge::Reply refused = call("refuse", json::object());
  EXPECT_FALSE(refused.ok);
  // The body of a refusal is itself JSON, a quoted string; error_text() gives the message without
  // the quotes.
  EXPECT_EQ(refused.body, R"("Jurnal tidak ditemukan")");
}

TEST_F(BridgeTest, NamesMatchWholeAndExact) {
  // Letter case, spaces at either end, a shortened name and a lengthened one must all fail to
  // match. dispatch then returns false and the callback is not run.
  for (const char* name : {"Echo_text", " echo_text", "echo_text ", "echo_tex", "echo_textx"})
    EXPECT_FALSE(bridge_.dispatch(name, json{{"path", "x"}}, [](bridge::Reply) { FAIL() << "answered"; })) << name;
  bool answered = false;
  EXPECT_TRUE(bridge_.dispatch("echo_text", json{{"path", "x"}}, [&](bridge::Reply) { answered = true; }));
  EXPECT_TRUE(answered);
}

TEST_F(BridgeTest, RawBodyServesOnlyCommandsWithoutPageArguments) {
  // A binary body has no keys to look up. needs_db asks the page for nothing and runs; echo_text
  // needs a path and is refused.
  json raw = json::binary({1, 2, 3});
  EXPECT_TRUE(call("needs_db", raw).ok);
  EXPECT_FALSE(call("echo_text", raw).ok);
}

TEST_F(BridgeTest, MissingStateIsRefusedNamingTheParameter) {
  // A bridge whose state was not given a database. The refusal has to come before the handler
  // runs, since there is nothing to bind its reference to.
  bridge::Bridge bare;
  bare.add("needs_db", &needs_db);
  bridge::Reply reply = *bare.call("needs_db", json::object());
  ASSERT_FALSE(reply.ok);
  EXPECT_NE(reply.error_text().find("`db`"), std::string::npos);
}

TEST_F(BridgeTest, RunningOutOfMemoryIsAnOrdinaryRefusal) {
  bridge::Reply reply = call("out_of_memory_writing", json::object());
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.error_text(), "Memori tidak cukup untuk menjalankan perintah ini");
  // What the command had begun was rolled back, and the books stay usable.
  EXPECT_TRUE(call("needs_db", json::object()).ok);
  // Zero rows means the insert of 'half' went with the transaction, even though the exception was
  // thrown in the middle of the work.
  auto conn = db_->lock();
  EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM organizations"), 0);
}

TEST_F(BridgeTest, AbnormalFailureHoldingTheLockPoisonsTheDatabase) {
  // An ordinary refusal does not poison.
  EXPECT_FALSE(call("refuse", json::object()).ok);
  EXPECT_TRUE(call("needs_db", json::object()).ok);

  EXPECT_FALSE(call("dies_holding_lock", json::object()).ok);
  // The earlier exception is over, but the refusal persists: the next command that takes the lock
  // is turned away, although it did nothing wrong itself.
  bridge::Reply after = call("needs_db", json::object());
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.error_text(), "poisoned lock: another task failed inside");
  // Commands that do not use the database keep working.
  EXPECT_TRUE(call("echo_text", json{{"path", "x"}}).ok);
}

// Text written straight into a reply must read exactly as the encoder would
// have written the same value: the quick path for plain text must not let
// through anything the encoder escapes or mends.
TEST(JsonWriter, WritesWhatTheEncoderWrites) {
  // Covers plain text, characters that need escaping, control characters, multi-byte text and
  // malformed UTF-8, alone and in the middle of a text. A literal is split where a following "b"
  // would be read as part of the hex escape. The text with a zero byte gives its length, or it
  // would end there. Entries must be distinct, as they also serve as object keys below.
  const std::string texts[] = {
      "",
      "Kas",
      "say \"hi\"",
      "a\\b",
      "\n\t\r\b\f",
      std::string("\x00\x01\x1f", 3),
      "\x1f",
      "a\x1f"
      "b",
      "\x7f\x1f",
      "\x7f",
      "é",
      "東京",
      "🫘",
      "\xff",
      "\xc0\xaf",
      "\xe0\x80\xaf",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "\xf5\x80\x80\x80",
      "\xe2\x82",
      "a\xe2\x82"
      "b",
      "\xc2",
      "\x80",
      "ok\xedok",
      "\xef\xbf\xbd",
      "\xf0\x9f\x98",
  };
  const double numbers[] = {0.0,    -0.0,         1500.0,
                            617.28, 0.1,          1e20,
                            1e-7,   1234.5678,    1.7976931348623157e308,
                            5e-324, 1e16,         1e15,
                            -2.5,   std::nan(""), std::numeric_limits<double>::infinity()};
  // The writer puts keys down in call order, so the expected value needs the ordered kind of json;
  // the plain one would sort them.
  nlohmann::ordered_json expected = nlohmann::ordered_json::array();
  std::string written;
  bridge::JsonWriter w(written);
  w.begin_array();
  for (const std::string& t : texts) {
    expected.push_back(t);
    w.text(t);
  }
  for (double n : numbers) {
    // JSON has no form for NaN or infinity, and the writer must put null in their place.
    expected.push_back(std::isfinite(n) ? nlohmann::ordered_json(n) : nlohmann::ordered_json(nullptr));
    w.number(n);
  }
  w.begin_object();
  // Keys need the same escaping and mending as values, so every text is used as a key too, with
  // its length in bytes as the value.
  for (const std::string& t : texts) w.key(t).integer(static_cast<int64_t>(t.size()));
  w.end_object().end_array();
  nlohmann::ordered_json keyed = nlohmann::ordered_json::object();
  for (const std::string& t : texts) keyed[t] = static_cast<int64_t>(t.size());
  expected.push_back(keyed);
  // Compact output, with non-ASCII text left as it is and malformed UTF-8 replaced. The default
  // error handler would throw on the malformed texts instead.
  EXPECT_EQ(written, expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Every reply is written straight to text; it must read as the encoded
// value dumped, kind by kind, nested, and with text and numbers that need care.
struct EveryKind {
  // One field for each kind a reply can hold in this test. A kind newly supported by the codec
  // needs a field here and in the record list to be covered.
  std::string text;
  bool flag = false;
  double number = 0;
  int32_t small = 0;
  uint64_t large = 0;
  std::optional<std::string> maybe;
  std::optional<double> maybe_number;
  std::vector<LineInput> lines;
  std::vector<uint8_t> bytes;
  json free_form;
  std::pair<std::string, int64_t> pair;
};
BRIVEL_RECORD(EveryKind, text, flag, number, small, large, maybe, maybe_number, lines, bytes, free_form, pair)

TEST(JsonWriter, RepliesAreWrittenAsTheirEncodingDumps) {
  // First the defaults, then a value with all fields filled, then one with NaN and infinity. The
  // large number is the highest 64-bit unsigned value, which would turn negative if written as
  // signed. Malformed text appears both in a nested record and in the pair.
  const std::vector<EveryKind> values = {
      {},
      {"Kas \"besar\"\n",
       true,
       617.28,
       -5,
       18'446'744'073'709'551'615u,
       "ada",
       0.1,
       {{"a-1", 1500, std::nullopt}, {"a-\xff", -0.0, "catatan"}},
       {0, 255},
       json{{"z", 1}, {"a", {1, 2}}},
       {"\xc0", -9}},
      {"", false, std::nan(""), 0, 0, std::nullopt, std::numeric_limits<double>::infinity(), {}, {}, nullptr, {}},
  };
  for (const EveryKind& v : values) {
    std::string written;
    bridge::JsonWriter w(written);
    // Two copies in a list, so the separator between records and the state the writer is left in
    // after the first one are checked as well.
    codec::write(w, std::vector<EveryKind>{v, v});
    EXPECT_EQ(
        written,
        codec::encode(std::vector<EveryKind>{v, v}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace brivel
