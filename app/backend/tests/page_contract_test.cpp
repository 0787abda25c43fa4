// The page's command contract is written from the bridge table (bridge/page_contract.hpp):
// the committed app/ui/contract.generated.ts must be exactly what the table gives, and a
// difference is named by record and field or by command. The rules of the writing are
// shown on a small table of its own: what may be left out, what may be null, and what the
// writer refuses rather than guess.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/page_contract.hpp"

namespace brivel::contract_fixture {

struct NoteInput {
  std::string organization_id;
  std::string text;
  std::optional<std::string> tag;
};
BRIVEL_RECORD(NoteInput, organization_id, text, tag)

struct Note {
  std::string id;
  int64_t entry_number = 0;
  std::optional<std::string> tag;
};
BRIVEL_RECORD(Note, id, entry_number, tag)

Note create_note(db::Database&, const NoteInput&) { return {}; }
std::vector<Note> list_notes(db::Database&, const std::string&, std::optional<int64_t>) { return {}; }
void archive_notes(db::Database&, const std::string&) {}

// A record whose codec is written by hand: it declares no fields.
struct Opaque {};
void take_opaque(const Opaque&) {}

namespace first {
struct Twin {
  int64_t count = 0;
};
BRIVEL_RECORD(Twin, count)
}  // namespace first
namespace second {
struct Twin {
  std::string label;
};
BRIVEL_RECORD(Twin, label)
}  // namespace second
first::Twin twin(const second::Twin&) { return {}; }

}  // namespace brivel::contract_fixture

template <>
struct brivel::codec::Codec<brivel::contract_fixture::Opaque> {
  static contract_fixture::Opaque decode(const json&, const std::string&) { return {}; }
};

namespace brivel {
namespace {

using namespace contract_fixture;
using bridge::page_contract::first_difference;
using bridge::page_contract::generate;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageContract, TheCommittedContractIsWhatTheBridgeTableGives) {
  const std::string committed = read_file(BRIVEL_UI_CONTRACT);
  ASSERT_FALSE(committed.empty()) << "cannot read " << BRIVEL_UI_CONTRACT;
  bridge::Bridge b;
  bridge::register_all_commands(b);
  const std::string generated = generate(b, bridge::page_contract::application_book(b));
  const std::string difference = first_difference(committed, generated);
  EXPECT_TRUE(difference.empty()) << difference;
}

// The notes table: a write, a read with an optional argument, a command with no result.
bridge::Bridge notes_table() {
  bridge::Bridge b;
  b.add("create_note", &create_note, {"input"});
  b.add("list_notes", &list_notes, {"organizationId", "limit"});
  b.add("archive_notes", &archive_notes, {"organizationId"});
  return b;
}

bool has_line(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(PageContract, WritesWhatMayBeLeftOutAndWhatMayBeNull) {
  const std::string text = generate(notes_table(), {});
  for (const std::string& line : {
           // An input's optional field may be left out; a result's is there, maybe null.
           std::string("export interface NoteInput {"),
           std::string("  tag?: string | null;"),
           std::string("export interface Note {"),
           std::string("  tag: string | null;"),
           // The commands in table order; an optional argument may be left out.
           std::string("  create_note: Cmd<{ input: NoteInput }, Note>;"),
           std::string("  list_notes: Cmd<{ organizationId: string; limit?: number | null }, Note[]>;"),
           std::string("  archive_notes: Cmd<{ organizationId: string }, null>;"),
       })
    EXPECT_TRUE(has_line(text, line)) << "missing: " << line << "\n" << text;
  EXPECT_LT(text.find("export interface NoteInput"), text.find("export interface BackendCommands"));
  // What a write changes travels by the books' own outbox: the contract names no queue.
  EXPECT_EQ(text.find("queue"), std::string::npos) << text;
}

TEST(PageContract, RefusesWhatItCannotWriteDownNamingTheCommandOrType) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a type with a hand-written codec nobody described",
       [] {
         bridge::Bridge b;
         b.add("take_opaque", &take_opaque, {"value"});
         return generate(b, {});
       },
       "`take_opaque`: the page cannot be told the shape of brivel::contract_fixture::Opaque"},
      {"two records of one page name",
       [] {
         bridge::Bridge b;
         b.add("twin", &twin, {"value"});
         return generate(b, {});
       },
       "two records are named Twin on the page: brivel::contract_fixture::second::Twin and "
       "brivel::contract_fixture::first::Twin have different fields"},
      {"a hand-made description no command reaches",
       [] {
         bridge::shape::Book book;
         book.override_for<first::Twin>().name = "Counted";
         return generate(notes_table(), std::move(book));
       },
       "describes brivel::contract_fixture::first::Twin, which no command reaches"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.name << ": written without complaint";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Two C++ records the page cannot tell apart share one interface.
  bridge::shape::Book book;
  book.override_for<second::Twin>().name = "Labelled";
  bridge::Bridge b;
  b.add("twin", &twin, {"value"});
  EXPECT_NE(generate(b, std::move(book)).find("  twin: Cmd<{ value: Labelled }, Twin>;"), std::string::npos);
}

TEST(PageContract, NamesTheFirstDifferenceByRecordAndFieldOrByCommand) {
  const std::string generated =
      "// header\n"
      "export interface Invoice {\n  id: string;\n  discount: number;\n  created_at: string;\n}\n"
      "\nexport interface BackendCommands {\n  list_invoices: Cmd<{ organizationId: string }, Invoice[]>;\n"
      "  void_invoice: Cmd<{ invoiceId: string }, null>;\n}\n";
  const auto without = [&](const std::string& part) {
    std::string text = generated;
    text.erase(text.find(part), part.size());
    return text;
  };
  struct Case {
    const char* name;
    std::string committed;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a field added in C++", without("  discount: number;\n"),
       "line 4, record Invoice, field `discount`: the bridge table gives `  discount: number;`, the file has `  "
       "created_at: string;`"},
      {"a command added to the table", without("  void_invoice: Cmd<{ invoiceId: string }, null>;\n"),
       "BackendCommands: command `void_invoice`"},
      {"a command gone from the table", generated.substr(0, generated.size() - 2) + "  gone: Cmd<NoArgs, null>;\n}\n",
       "BackendCommands: command `gone`: the bridge table gives `}`, the file has `  gone: Cmd<NoArgs, null>;`"},
      {"a file cut short", generated.substr(0, generated.find("\nexport interface BackendCommands")),
       "the file has nothing (it ends there)"},
      // The same length, another type: a comparison by size or by line count would miss it.
      {"a field whose type changed from number to string",
       [&] {
         std::string text = generated;
         text.replace(text.find("discount: number"), 16, "discount: string");
         return text;
       }(),
       "line 4, record Invoice, field `discount`: the bridge table gives `  discount: number;`, the file has `  "
       "discount: string;`"},
      {"a field whose type changed from string to number",
       [&] {
         std::string text = generated;
         text.replace(text.find("created_at: string"), 18, "created_at: number");
         return text;
       }(),
       "line 5, record Invoice, field `created_at`: the bridge table gives `  created_at: string;`, the file has `  "
       "created_at: number;`"},
  };
  for (const Case& c : cases) {
    const std::string said = first_difference(c.committed, generated);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    EXPECT_NE(said.find("make contract"), std::string::npos) << c.name << ": " << said;
  }
  EXPECT_EQ(first_difference(generated, generated), "");
}

}  // namespace
}  // namespace brivel
