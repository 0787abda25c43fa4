#include "bridge/page_contract.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace brivel::bridge::page_contract {

namespace {

using shape::quoted;
using shape::Use;

struct Command {
  const Signature* signature;
  std::vector<std::string> arg_types;
  std::string result;
};

const char* const kHeader =
    R"(// The page's command contract, written from the bridge table by `make contract`: do not edit
// it by hand (a backend test fails while it differs from the table, naming the first difference).
// Every command the page may call, with the argument object it sends and the result it gets
// back; the records those carry, with the snake_case keys the backend encodes (an optional
// value is `T | null`, and an argument or input field the bridge accepts absent is `key?:`).

/** One command: the argument object it takes and the result it resolves with. */
export interface Cmd<A, R> {
  args: A;
  result: R;
}

/** The argument object of a command that reads no page argument. */
export type NoArgs = Record<string, never>;
)";

}  // namespace

shape::Book application_book(const Bridge& bridge) {
  shape::Book book;
  for (const Bridge::TypeNotes notes : bridge.type_notes()) notes(book);
  return book;
}

std::string generate(const Bridge& bridge, shape::Book book) {
  std::vector<Signature> signatures = bridge.signatures();
  std::vector<Command> commands;
  for (const Signature& s : signatures) {
    Command c{&s, {}, {}};
    try {
      s.describe(book, c.arg_types, c.result);
    } catch (const std::logic_error& e) {
      throw std::logic_error("`" + s.name + "`: " + e.what());
    }
    for (const auto& arg : s.args)
      if (arg.key == "result") throw std::logic_error("`" + s.name + "` has an argument named `result`");
    commands.push_back(std::move(c));
  }
  if (auto unused = book.unused_overrides(); !unused.empty())
    throw std::logic_error("the override table of bridge/page_contract.cpp describes " + unused.front() +
                           ", which no command reaches: drop or mend the entry");

  std::string out = kHeader;
  for (const auto& [name, text] : book.aliases()) out += "\nexport type " + name + " = " + text + ";\n";
  for (const shape::Record& r : book.records()) {
    out += "\nexport interface " + r.name + " {\n";
    for (const shape::Field& f : r.fields) {
      if (f.optional && r.input && r.output)
        throw std::logic_error(r.name + " is both sent and received and its field `" + f.name +
                               "` is optional: the page cannot say both at once");
      const bool may_be_absent = f.optional && r.input;
      out += "  " + f.name + (may_be_absent ? "?: " : ": ") + f.type + (f.optional ? " | null" : "") + ";\n";
    }
    out += "}\n";
  }

  out += "\nexport interface BackendCommands {\n";
  for (const Command& c : commands) {
    std::string args;
    for (size_t i = 0; i < c.signature->args.size(); ++i) {
      const auto& arg = c.signature->args[i];
      args += (args.empty() ? "{ " : "; ") + arg.key + (arg.optional ? "?: " : ": ") + c.arg_types[i];
    }
    args = args.empty() ? "NoArgs" : args + " }";
    out += "  " + c.signature->name + ": Cmd<" + args + ", " + c.result + ">;\n";
  }
  out += "}\n";

  for (const auto& [name, values] : bridge.lists()) {
    out += "\nexport const " + name + " = [";
    for (size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : ", ") + quoted(values[i]);
    out += "] as const;\n";
  }

  return out;
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The member a line declares: `  name: ...`, `  name?: ...` or `  | 'name'`.
std::string member_of(const std::string& line) {
  size_t at = line.find_first_not_of(" |'");
  if (at == std::string::npos || at == 0) return {};
  size_t end = line.find_first_of(":?'", at);
  return end == std::string::npos ? std::string() : line.substr(at, end - at);
}

// The block a line lies in: the name after `export interface|type|const`.
std::string block_at(const std::vector<std::string>& lines, size_t index) {
  for (size_t i = std::min(index + 1, lines.size()); i-- > 0;) {
    const std::string& line = lines[i];
    if (i < index && line.rfind("}", 0) == 0) return {};
    for (const char* head : {"export interface ", "export type ", "export const "}) {
      if (line.rfind(head, 0) != 0) continue;
      const size_t at = std::string(head).size();
      const size_t end = line.find_first_of(" <=", at);
      return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
  }
  return {};
}

}  // namespace

std::string first_difference(const std::string& committed, const std::string& generated) {
  if (committed == generated) return {};
  const std::vector<std::string> have = lines_of(committed), want = lines_of(generated);
  size_t i = 0;
  while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
  const std::string& line = i < want.size() ? want[i] : have[i < have.size() ? i : have.size() - 1];
  const std::vector<std::string>& from = i < want.size() ? want : have;
  std::string block = block_at(from, i);
  std::string member = member_of(line);
  if (member.empty() && i < have.size()) member = member_of(have[i]);
  std::string where;
  if (block == "BackendCommands") where = member.empty() ? block : block + ": command `" + member + "`";
  else if (!block.empty()) where = member.empty() ? "record " + block : "record " + block + ", field `" + member + "`";
  else where = "the text outside the records and commands";
  const auto show = [](const std::vector<std::string>& lines, size_t at) {
    return at < lines.size() ? "`" + lines[at] + "`" : std::string("nothing (it ends there)");
  };
  return std::string(kPath) + " is out of date at line " + std::to_string(i + 1) + ", " + where +
         ": the bridge table gives " + show(want, i) + ", the file has " + show(have, i) +
         "; regenerate it with `make contract`";
}

}  // namespace brivel::bridge::page_contract
