// The page's command contract (app/ui/contract.ts, `BackendCommands`) against the
// bridge table: the same command names, for every command the same argument keys, and
// for a record argument the same field names; each optional on the page exactly when the
// bridge accepts it absent or null. The page compiles against the contract, so a rename
// on either side fails here, and the failure says what to change.
//
// The contract is read as text: each member of `BackendCommands` is
// `name: Cmd<{ key: Type; other?: Type }, Result>;` or `name: Cmd<NoArgs, Result>;`, and a
// record argument's type is written inline or is an `export interface` of its own fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"

namespace brivel {
namespace {

struct PageArg {
  std::string key;
  bool optional = false;
  std::string type;
};

struct PageContract {
  std::string source;  // without comments
  std::map<std::string, std::vector<PageArg>> commands;
  std::vector<std::string> problems;  // members that do not follow the one-line form
};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string without_comments(const std::string& src) {
  std::string out;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && src[i] != '\n') ++i;
      out += '\n';
    } else if (src.compare(i, 2, "/*") == 0) {
      size_t end = src.find("*/", i + 2);
      i = end == std::string::npos ? src.size() : end + 1;
    } else {
      out += src[i];
    }
  }
  return out;
}

bool opens(const std::string& s, size_t i) { return s[i] == '{' || s[i] == '(' || s[i] == '[' || s[i] == '<'; }
bool closes(const std::string& s, size_t i) {
  return s[i] == '}' || s[i] == ')' || s[i] == ']' || (s[i] == '>' && (i == 0 || s[i - 1] != '='));
}

// Splits at the separators that are not nested in any bracket.
std::vector<std::string> split_top(const std::string& s, const std::string& separators) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (size_t i = 0; i < s.size(); ++i) {
    if (opens(s, i)) ++depth;
    if (closes(s, i)) --depth;
    if (depth == 0 && separators.find(s[i]) != std::string::npos) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += s[i];
    }
  }
  if (!trim(current).empty()) parts.push_back(trim(current));
  return parts;
}

// The text between the brace after `header` and its matching brace.
std::string body_after(const std::string& src, const std::string& header) {
  size_t at = src.find(header);
  if (at == std::string::npos) return {};
  size_t open = src.find('{', at);
  int depth = 0;
  for (size_t i = open; i < src.size(); ++i) {
    if (src[i] == '{') ++depth;
    if (src[i] == '}' && --depth == 0) return src.substr(open + 1, i - open - 1);
  }
  return {};
}

// The members of an object type's body: `key: Type` or `key?: Type`, split at `;` or `,`.
std::vector<PageArg> members_of(const std::string& body) {
  std::vector<PageArg> out;
  for (const std::string& field : split_top(body, ";,")) {
    size_t colon = field.find(':');
    std::string key = trim(field.substr(0, colon));
    bool optional = !key.empty() && key.back() == '?';
    if (optional) key = trim(key.substr(0, key.size() - 1));
    out.push_back({key, optional, colon == std::string::npos ? "" : trim(field.substr(colon + 1))});
  }
  return out;
}

PageContract read_contract(const std::string& source) {
  PageContract contract;
  contract.source = without_comments(source);
  const std::string body = body_after(contract.source, "export interface BackendCommands");
  for (const std::string& member : split_top(body, ";,")) {
    if (member.empty()) continue;
    size_t colon = member.find(':');
    std::string name = colon == std::string::npos ? member : trim(member.substr(0, colon));
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"')) name = name.substr(1, name.size() - 2);
    std::string type = colon == std::string::npos ? "" : trim(member.substr(colon + 1));
    auto bad = [&](const std::string& why) {
      contract.problems.push_back("`" + name + "` in BackendCommands: " + why + " (write `" + name +
                                  ": Cmd<{ key: Type }, Result>;` or `Cmd<NoArgs, Result>`)");
    };
    if (type.rfind("Cmd<", 0) != 0 || type.back() != '>') {
      bad("not of the form Cmd<Args, Result>");
      continue;
    }
    std::vector<std::string> params = split_top(type.substr(4, type.size() - 5), ",");
    if (params.size() != 2) {
      bad("Cmd takes exactly the argument object and the result");
      continue;
    }
    std::vector<PageArg> args;
    const std::string& arg_type = params[0];
    if (arg_type != "NoArgs") {
      if (arg_type.empty() || arg_type.front() != '{' || arg_type.back() != '}') {
        bad("the argument object must be written inline");
        continue;
      }
      args = members_of(arg_type.substr(1, arg_type.size() - 2));
    }
    if (!contract.commands.emplace(name, args).second) bad("listed twice");
  }
  return contract;
}

std::string describe(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
  return out.empty() ? "none" : out;
}

// The fields of a record argument's type as the contract writes it: inline, or an
// `export interface Name { ... }` without `extends`. Nothing when neither.
std::optional<std::vector<PageArg>> record_type(const PageContract& page, const std::string& type) {
  if (type.size() >= 2 && type.front() == '{' && type.back() == '}') return members_of(type.substr(1, type.size() - 2));
  const std::string header = "export interface " + type;
  size_t at = page.source.find(header + " {");
  if (at == std::string::npos) return std::nullopt;
  return members_of(body_after(page.source.substr(at), header));
}

// One line per key the two sides disagree on; `what` names the place ("`cmd`" or "`cmd` input").
void compare(const std::string& what, const std::vector<bridge::Signature::Arg>& bridge_side,
             const std::vector<PageArg>& page_side, std::vector<std::string>& out) {
  std::map<std::string, bool> bridge_keys, page_keys;
  std::vector<std::string> all;
  for (const auto& a : bridge_side) bridge_keys[a.key] = a.optional, all.push_back(a.key);
  for (const auto& a : page_side) page_keys[a.key] = a.optional;
  std::vector<std::string> missing, unknown, optionality;
  for (const auto& [key, optional] : bridge_keys) {
    auto p = page_keys.find(key);
    if (p == page_keys.end()) missing.push_back(key);
    else if (p->second != optional)
      optionality.push_back(key + (optional ? " (the bridge accepts it absent: mark it `" + key + "?`)"
                                            : " (the bridge requires it: drop the `?`)"));
  }
  for (const auto& [key, optional] : page_keys)
    if (!bridge_keys.count(key)) unknown.push_back(key);
  if (!missing.empty())
    out.push_back(what + ": the bridge reads " + describe(missing) + ", which app/ui/contract.ts does not declare");
  if (!unknown.empty())
    out.push_back(what + ": app/ui/contract.ts declares " + describe(unknown) +
                  ", which the bridge does not read (it reads " + describe(all) + ")");
  for (const auto& o : optionality) out.push_back(what + ": " + o);
}

// Every difference between the bridge table and the page's contract, one line each.
std::vector<std::string> differences(const std::vector<bridge::Signature>& table, const PageContract& page) {
  std::vector<std::string> out = page.problems;
  std::set<std::string> served;
  for (const auto& entry : table) {
    served.insert(entry.name);
    auto it = page.commands.find(entry.name);
    if (it == page.commands.end()) {
      std::string args;
      for (const auto& a : entry.args) args += (args.empty() ? "" : "; ") + a.key + (a.optional ? "?" : "") + ": …";
      out.push_back("`" + entry.name +
                    "` is served by the bridge but missing from BackendCommands in app/ui/contract.ts; add `" +
                    entry.name + ": Cmd<" + (args.empty() ? "NoArgs" : "{ " + args + " }") + ", Result>;`");
      continue;
    }
    compare("`" + entry.name + "`", entry.args, it->second, out);
    for (const auto& arg : entry.args) {
      if (arg.fields.empty()) continue;
      auto declared =
          std::find_if(it->second.begin(), it->second.end(), [&](const PageArg& p) { return p.key == arg.key; });
      if (declared == it->second.end()) continue;  // reported above
      auto fields = record_type(page, declared->type);
      if (!fields) {
        out.push_back("`" + entry.name + "` " + arg.key + ": app/ui/contract.ts types it as `" + declared->type +
                      "`; write its fields inline or as an `export interface` without `extends`");
        continue;
      }
      compare("`" + entry.name + "` " + arg.key, arg.fields, *fields, out);
    }
  }
  for (const auto& [name, args] : page.commands)
    if (!served.count(name))
      out.push_back("`" + name + "` is in BackendCommands in app/ui/contract.ts but the bridge serves no such command");
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<bridge::Signature> application_table() {
  bridge::Bridge b;
  bridge::register_all_commands(b);
  return b.signatures();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

TEST(PageContract, NamesEveryCommandOfTheBridgeWithItsArgumentKeys) {
  const std::string source = read_file(BRIVEL_UI_CONTRACT);
  ASSERT_FALSE(source.empty()) << "cannot read " << BRIVEL_UI_CONTRACT;
  const auto table = application_table();
  const PageContract page = read_contract(source);
  EXPECT_EQ(page.commands.size(), table.size());
  const auto diff = differences(table, page);
  EXPECT_TRUE(diff.empty()) << "the page's command contract and the bridge table differ:" << joined(diff);
}

// The check itself: a contract with a renamed key, a wrong optional mark, a renamed
// record field, a missing and an invented command, a record type it cannot read and a
// member not in the one-line form gets one line for each; what agrees gets none.
TEST(PageContract, ReportsEachKindOfDifferenceByName) {
  using Arg = bridge::Signature::Arg;
  const std::vector<Arg> csv_fields = {{"organization_id", false, {}}, {"csv_content", false, {}}};
  const std::vector<Arg> note_fields = {{"name", false, {}}, {"note", true, {}}};
  const std::vector<bridge::Signature> table = {
      {"list_accounts", false, {{"organizationId", false, {}}}},
      {"list_contacts", false, {{"organizationId", false, {}}, {"search", true, {}}, {"contactType", true, {}}}},
      {"get_organization", false, {}},
      {"seed_sample_data", false, {}},
      {"import_contacts_csv", false, {{"input", false, csv_fields}}},
      {"create_note", false, {{"input", false, note_fields}}},
      {"apply_notes", false, {{"input", false, note_fields}}},
  };
  const std::string source = R"(
    export interface Other { list_accounts: Cmd<{ nope: string }, null>; }
    export interface ImportCsvInput {
      organization_id: string;
      csv: string;
    }
    export interface BackendCommands {
      // a comment with list_bills: Cmd<{ x: string }, null>;
      list_accounts: Cmd<{ orgId: string }, Account[]>;
      list_contacts: Cmd<{ organizationId: string; search: string | null; contactType?: string | null }, Contact[]>;
      get_organization: Cmd<NoArgs, Organization | null>;
      import_contacts_csv: Cmd<{ input: ImportCsvInput }, ImportResult>;
      create_note: Cmd<{ input: { name: string; note?: string | null } }, null>;
      apply_notes: Cmd<{ input: NoteInput }, null>;
      list_bogus: Cmd<{ organizationId: string }, string>;
      broken: ListArgs;
    }
  )";
  const auto diff = differences(table, read_contract(source));
  const std::vector<std::string> expected = {
      "`broken` in BackendCommands: not of the form Cmd<Args, Result> (write `broken: Cmd<{ key: Type }, Result>;` or "
      "`Cmd<NoArgs, Result>`)",
      "`list_accounts`: the bridge reads organizationId, which app/ui/contract.ts does not declare",
      "`list_accounts`: app/ui/contract.ts declares orgId, which the bridge does not read (it reads organizationId)",
      "`list_contacts`: search (the bridge accepts it absent: mark it `search?`)",
      "`seed_sample_data` is served by the bridge but missing from BackendCommands in app/ui/contract.ts; add "
      "`seed_sample_data: Cmd<NoArgs, Result>;`",
      "`import_contacts_csv` input: the bridge reads csv_content, which app/ui/contract.ts does not declare",
      "`import_contacts_csv` input: app/ui/contract.ts declares csv, which the bridge does not read (it reads "
      "organization_id, csv_content)",
      "`apply_notes` input: app/ui/contract.ts types it as `NoteInput`; write its fields inline or as an `export "
      "interface` without `extends`",
      "`list_bogus` is in BackendCommands in app/ui/contract.ts but the bridge serves no such command",
  };
  EXPECT_EQ(diff, expected) << joined(diff);
}

TEST(PageContract, TheBridgeListsOptionalArgumentsAndRecordFields) {
  std::map<std::string, bridge::Signature> by_name;
  for (const auto& s : application_table()) by_name[s.name] = s;
  ASSERT_TRUE(by_name.count("list_contacts"));
  const auto& args = by_name["list_contacts"].args;
  ASSERT_EQ(args.size(), 3u);
  EXPECT_FALSE(args[0].optional);
  EXPECT_TRUE(args[1].optional);
  EXPECT_TRUE(args[2].optional);
  EXPECT_TRUE(by_name["fetch_cloud_orgs"].async);
  EXPECT_TRUE(by_name["get_organization"].args.empty());
  // A record argument lists its fields, optional where the record's member is.
  const auto& input = by_name["create_contact"].args.at(0);
  EXPECT_EQ(input.key, "input");
  std::map<std::string, bool> fields;
  for (const auto& f : input.fields) fields[f.key] = f.optional;
  EXPECT_FALSE(fields.at("name"));
  EXPECT_TRUE(fields.at("email"));
}

}  // namespace
}  // namespace brivel
