// Fuzz target: a call body as both hosts read it (the shared JSON reader,
// raw bytes when it is not JSON) and the bridge's decoding of it into every
// kind of page argument. Whatever the body, each call answers once, with a
// result or an error text; nothing throws past the bridge and nothing crashes.
//
// The same bytes also take the paths where outside text ends up in an error:
// the reader's own refusal answered as the hosts answer it, a handler that
// parses text it was given (as the cloud and update answers are parsed) and
// one that refuses with the text itself. Every reply, error or not, must read
// back as JSON with the strict reader: an error text is UTF-8 whatever it quotes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/json_input.hpp"
#include "util/error.hpp"

namespace {

using brivel::bridge::json;

struct Line {
  std::string account_id;
  double debit_amount = 0;
  std::optional<std::string> description;
  std::optional<int64_t> quantity;
};
BRIVEL_RECORD(Line, account_id, debit_amount, description, quantity)

struct Entry {
  std::string organization_id;
  int32_t day_of_month = 0;
  bool posted = false;
  std::vector<Line> lines;
  std::optional<std::vector<std::string>> tags;
};
BRIVEL_RECORD(Entry, organization_id, day_of_month, posted, lines, tags)

std::string text(const std::string& s) { return s; }
std::optional<std::string> maybe_text(const std::optional<std::string>& s) { return s; }
int32_t year(int32_t y) { return y; }
std::optional<int64_t> page(std::optional<int64_t> p) { return p; }
uint32_t count(uint32_t c) { return c; }
double number(double n) { return n; }
Entry record(const Entry& e) { return e; }
json any(const json& j) { return j; }
std::string two(const std::string& a, std::optional<double> b) { return a + std::to_string(b.value_or(0)); }
void none() {}
[[noreturn]] void refuse(const std::string& s) { throw brivel::Error(s); }
json parse(const std::string& s) {
  try {
    return brivel::bridge::read_json(s);
  } catch (const brivel::bridge::JsonInputError& e) {
    throw brivel::Error(std::string("Parse error: ") + e.what());
  }
}

brivel::bridge::Bridge& table() {
  static brivel::bridge::Bridge* b = [] {
    auto* bridge = new brivel::bridge::Bridge();
    bridge->add("text", &text, {"path"});
    bridge->add("maybe_text", &maybe_text, {"search"});
    bridge->add("year", &year, {"year"});
    bridge->add("page", &page, {"page"});
    bridge->add("count", &count, {"limit"});
    bridge->add("number", &number, {"quantity"});
    bridge->add("record", &record, {"input"});
    bridge->add("any", &any, {"input"});
    bridge->add("two", &two, {"a", "b"});
    bridge->add("none", &none);
    bridge->add("refuse", &refuse, {"path"});
    bridge->add("parse", &parse, {"path"});
    return bridge;
  }();
  return *b;
}

void require_json(const std::string& text) {
  try {
    brivel::bridge::read_json(text);
  } catch (const brivel::bridge::JsonInputError&) {
    __builtin_trap();
  }
}

void call_every_command(const json& args) {
  for (const std::string& name : table().names()) {
    int answers = 0;
    table().dispatch(name, args, [&](brivel::bridge::Reply reply) {
      ++answers;
      require_json(reply.body);
    });
    if (answers != 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  json args;
  try {
    args = brivel::bridge::read_json(body);
  } catch (const brivel::bridge::JsonInputError& e) {
    // As the hosts answer a body they could not read.
    require_json(brivel::bridge::error_reply(std::string("bukan JSON: ") + e.what()).body);
    args = json::binary(std::vector<uint8_t>(body.begin(), body.end()));
  }
  call_every_command(args);
  // The bytes as text handed to the handlers, whatever they are.
  call_every_command(json{{"path", body}, {"input", body}});
  return 0;
}
