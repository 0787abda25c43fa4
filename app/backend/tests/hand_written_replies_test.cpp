// The replies a handler writes by hand as JSON text (lists and ledgers written
// row by row, the sync export) are held to the page's contract with a strict
// decode: the reply is read against the TypeScript type the contract gives
// the command's result, every record's fields all present and no other key.
// A field the record promises and the hand-written reply forgets, or a key
// it adds, fails here.
#include <fstream>
#include <set>

#include "bridge/page_contract.hpp"
#include "support.hpp"

namespace brivel::testing {
namespace {

// The value `v` read strictly as the contract type `type` (its TypeScript
// text), records and aliases looked up in `book`. Returns the first mismatch,
// with its place, or "" when the value is exactly of the type.
class StrictDecode {
 public:
  explicit StrictDecode(const bridge::shape::Book& book) : book_(book) {}

  std::string check(const json& v, std::string type, const std::string& where) const {
    type = trim(type);
    const std::vector<std::string> alternatives = split_top(type);
    if (alternatives.size() > 1) {
      std::string first;
      for (const std::string& alt : alternatives) {
        const std::string why = check(v, alt, where);
        if (why.empty()) return "";
        if (first.empty()) first = why;
      }
      return where + ": matches none of " + type + " (" + first + ")";
    }
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
      std::string item = type.substr(0, type.size() - 2);
      if (item.front() == '(' && item.back() == ')') item = item.substr(1, item.size() - 2);
      if (!v.is_array()) return where + ": not an array";
      for (size_t i = 0; i < v.size(); ++i)
        if (std::string why = check(v[i], item, where + "[" + std::to_string(i) + "]"); !why.empty()) return why;
      return "";
    }
    if (type == "string") return v.is_string() ? "" : where + ": not a string";
    if (type == "number") return v.is_number() ? "" : where + ": not a number";
    if (type == "boolean") return v.is_boolean() ? "" : where + ": not a boolean";
    if (type == "null") return v.is_null() ? "" : where + ": not null";
    if (type == "unknown") return "";
    if (type.front() == '\'') return v == type.substr(1, type.size() - 2) ? "" : where + ": not " + type;
    for (const auto& [name, text] : book_.aliases())
      if (name == type) return check(v, text, where);
    const bridge::shape::Record* record = book_.find(type);
    if (record == nullptr) return where + ": the contract has no type " + type;
    if (!v.is_object()) return where + ": not an object (" + type + ")";
    std::set<std::string> expected;
    for (const bridge::shape::Field& f : record->fields) {
      expected.insert(f.name);
      if (!v.contains(f.name)) return where + ": " + type + "." + f.name + " is missing";
      const json& value = v.at(f.name);
      if (f.optional && value.is_null()) continue;
      if (std::string why = check(value, f.type, where + "." + f.name); !why.empty()) return why;
    }
    for (const auto& [key, value] : v.items())
      if (expected.count(key) == 0) return where + ": " + type + " has no field " + key;
    return "";
  }

 private:
  static std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
  }
  // `a | b | (c | d)[]` into its alternatives outside brackets.
  static std::vector<std::string> split_top(const std::string& type) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < type.size(); ++i) {
      if (type[i] == '(') ++depth;
      if (type[i] == ')') --depth;
      if (depth == 0 && type[i] == '|') {
        out.push_back(trim(type.substr(start, i - start)));
        start = i + 1;
      }
    }
    out.push_back(trim(type.substr(start)));
    return out;
  }
  const bridge::shape::Book& book_;
};

class HandWrittenReplies : public BooksTest {
 protected:
  // The contract type of a command's result, with the book that names its records.
  std::string result_type(const std::string& command) {
    for (const bridge::Signature& s : bridge_.signatures()) {
      if (s.name != command) continue;
      std::vector<std::string> args;
      std::string result;
      s.describe(book_, args, result);
      return result;
    }
    ADD_FAILURE() << "no command " << command;
    return "";
  }
  // The command's reply, read strictly as its contract type.
  void expect_strict(const std::string& command, const json& args) {
    SCOPED_TRACE(command);
    const std::string type = result_type(command);
    const json reply = ok(command, args);
    EXPECT_EQ(StrictDecode(book_).check(reply, type, command), "") << reply.dump().substr(0, 400);
  }
  bridge::shape::Book book_ = bridge::page_contract::application_book(bridge_);
};

TEST_F(HandWrittenReplies, EveryHandWrittenReplyDecodesStrictlyAsItsContractRecord) {
  const std::string org =
      ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  const std::string customer =
      ok("create_contact",
         {{"input", {{"organization_id", org}, {"name", "Bu Sari"}, {"contact_type", "customer"}}}})["id"];
  const json inv = ok("create_invoice",
                      {{"input",
                        {{"organization_id", org},
                         {"contact_id", customer},
                         {"date", "2026-03-10"},
                         {"due_date", "2026-04-10"},
                         {"notes", nullptr},
                         {"lines", json::array({{{"description", "Jasa"}, {"quantity", 2}, {"unit_price", 1500}}})}}}});
  const std::string entry =
      *sql().query_text("SELECT id FROM journal_entries WHERE source_id = ?1", inv["id"].get<std::string>());
  const std::string receivable =
      *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-3000'", org);
  const std::filesystem::path file = dir_.path() / "bytes.bin";
  std::ofstream(file) << "abc";

  // Every command whose handler writes its reply as JSON text (`add_text` in
  // the bridge tables).
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"list_invoices", {{"organizationId", org}}},
      {"generate_general_ledger",
       {{"organizationId", org}, {"accountId", receivable}, {"startDate", "2026-03-01"}, {"endDate", "2026-03-31"}}},
      {"export_all_for_sync", {{"organizationId", org}}},
      {"get_journal_sync_payload", {{"journalEntryId", entry}}},
      {"get_journal_sync_payload", {{"journalEntryId", "no-such-entry"}}},
      {"read_file_bytes", {{"path", file.string()}}},
  };
  for (const auto& c : cases) expect_strict(c.command, c.args);
}

// The strict decode itself: what it must refuse.
TEST_F(HandWrittenReplies, TheStrictDecodeRefusesAMissingFieldAnExtraKeyAndAWrongType) {
  const std::string type = result_type("generate_general_ledger");
  ASSERT_EQ(type, "GeneralLedger");
  json good = {{"account_code", "1-3000"},
               {"account_name", "Piutang"},
               {"start_date", "a"},
               {"end_date", "b"},
               {"entries", json::array({{{"date", "d"},
                                         {"entry_number", 1},
                                         {"description", "x"},
                                         {"debit_amount", 1},
                                         {"credit_amount", 0},
                                         {"running_balance", 1}}})},
               {"opening_balance", 0},
               {"closing_balance", 1}};
  const StrictDecode strict(book_);
  EXPECT_EQ(strict.check(good, type, "r"), "");
  json missing = good;
  missing["entries"][0].erase("running_balance");
  EXPECT_EQ(strict.check(missing, type, "r"), "r.entries[0]: GeneralLedgerEntry.running_balance is missing");
  json extra = good;
  extra["closing"] = 1;
  EXPECT_EQ(strict.check(extra, type, "r"), "r: GeneralLedger has no field closing");
  json wrong = good;
  wrong["opening_balance"] = "0";
  EXPECT_EQ(strict.check(wrong, type, "r"), "r.opening_balance: not a number");
}

}  // namespace
}  // namespace brivel::testing
