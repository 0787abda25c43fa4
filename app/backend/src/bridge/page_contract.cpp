#include "bridge/page_contract.hpp"

#include <algorithm>
#include <map>
#include <set>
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

// The TypeScript type at `path` of a command's values (see SyncStep), or a logic_error
// naming the command.
std::string type_at(const shape::Book& book, const Command& c, const std::string& path) {
  const auto fail = [&](const std::string& why) {
    return std::logic_error("`" + c.signature->name + "` queues `" + path + "`, " + why);
  };
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  if (parts.empty()) throw fail("an empty path");
  std::string type;
  if (parts[0] == "result") {
    type = c.result;
  } else {
    for (size_t i = 0; i < c.signature->args.size(); ++i)
      if (c.signature->args[i].key == parts[0]) type = c.arg_types[i];
    if (type.empty()) throw fail("but the command has no argument `" + parts[0] + "` (nor is it `result`)");
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const shape::Record* record = book.find(type);
    if (record == nullptr) throw fail("but `" + type + "` is not a record with fields");
    const shape::Field* field = nullptr;
    for (const auto& f : record->fields)
      if (f.name == parts[i]) field = &f;
    if (field == nullptr) throw fail("but " + record->name + " has no field `" + parts[i] + "`");
    type = field->optional ? field->type + " | null" : field->type;
  }
  return type;
}

void require_type(const shape::Book& book, const Command& c, const std::string& path, const std::string& wanted) {
  const std::string type = type_at(book, c, path);
  if (type != wanted)
    throw std::logic_error("`" + c.signature->name + "` queues `" + path + "` as " + wanted + ", but it is " + type);
}

std::string sync_step(const shape::Book& book, const Command& c, const SyncStep& step) {
  switch (step.kind) {
    case SyncStep::Kind::Row: {
      if (step.action != "create" && step.action != "update" && step.action != "delete")
        throw std::logic_error("`" + c.signature->name + "` queues the action `" + step.action +
                               "`: it is create, update or delete");
      require_type(book, c, step.id, "string");
      std::string data;
      if (step.fields.empty() && step.data.empty()) {
        data = "{}";
      } else if (step.fields.empty()) {
        if (book.find(type_at(book, c, step.data)) == nullptr)
          throw std::logic_error("`" + c.signature->name + "` queues `" + step.data + "` as the whole row, but it is " +
                                 type_at(book, c, step.data));
        data = quoted(step.data);
      } else {
        for (const auto& [name, path] : step.fields) {
          type_at(book, c, path);
          data += (data.empty() ? "{ " : ", ") + name + ": " + quoted(path);
        }
        data += " }";
      }
      return "{ queue: 'row', entity: " + quoted(step.entity) + ", action: " + quoted(step.action) +
             ", id: " + quoted(step.id) + ", data: " + data + " }";
    }
    case SyncStep::Kind::Record:
    case SyncStep::Kind::Records: {
      if (step.action != "create" && step.action != "update" && step.action != "void")
        throw std::logic_error("`" + c.signature->name + "` queues the action `" + step.action +
                               "` of a record: it is create, update or void");
      const bool many = step.kind == SyncStep::Kind::Records;
      require_type(book, c, step.id, many ? "string[]" : "string");
      return std::string("{ queue: '") + (many ? "records" : "record") + "', entity: " + quoted(step.entity) +
             ", action: " + quoted(step.action) + ", " + (many ? "ids" : "id") + ": " + quoted(step.id) + " }";
    }
    case SyncStep::Kind::NewJournals:
      require_type(book, c, step.organization, "string");
      return "{ queue: 'new_journals', organization: " + quoted(step.organization) + " }";
    case SyncStep::Kind::CreatedJournal: {
      require_type(book, c, step.organization, "string");
      require_type(book, c, step.entry + ".id", "string");
      require_type(book, c, step.entry + ".entry_number", "number");
      return "{ queue: 'created_journal', entry: " + quoted(step.entry) +
             ", organization: " + quoted(step.organization) + " }";
    }
  }
  return {};
}

const char* const kHeader =
    R"(// The page's command contract, written from the bridge table by `make contract`: do not edit
// it by hand (a backend test fails while it differs from the table, naming the first difference).
// Every command the page may call, with the argument object it sends and the result it gets
// back; the records those carry, with the snake_case keys the backend encodes (an optional
// value is `T | null`, and an argument or input field the bridge accepts absent is `key?:`);
// and in `commandSync`, every command that writes the books with what the page queues for
// the cloud once it has succeeded (bridge.ts does the queueing).

/** One command: the argument object it takes and the result it resolves with. */
export interface Cmd<A, R> {
  args: A;
  result: R;
}

/** The argument object of a command that reads no page argument. */
export type NoArgs = Record<string, never>;
)";

const char* const kSyncStep =
    R"(
/**
 * One step of what a write queues, after it has succeeded. A value is named by its path:
 * `result` or `result.field` for the command's result, `key.field` for a field of the
 * argument under `key`. `row` queues one row (the record at `data`, or one made of the
 * paths `data` lists); `new_journals` the journal entries numbered above the page's mark;
 * `created_journal` the entry at `entry`, just created; `record` the row `id` as the backend
 * holds it after the write (get_sync_record), every column of it, queued as `action`
 * (a journal entry's `void` is the void itself); `records` the same for each id at `ids`.
 */
export type SyncStep =
  | { queue: 'row'; entity: string; action: 'create' | 'update' | 'delete'; id: string; data: string | { [field: string]: string } }
  | { queue: 'new_journals'; organization: string }
  | { queue: 'created_journal'; entry: string; organization: string }
  | { queue: 'record'; entity: string; action: 'create' | 'update' | 'void'; id: string }
  | { queue: 'records'; entity: string; action: 'create' | 'update' | 'void'; ids: string };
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

  out += kSyncStep;
  out += "\n/** Every command that writes the books, with what the page queues after it, in order. */\n";
  out += "export const commandSync = {\n";
  std::vector<std::string> queued;
  for (const Command& c : commands) {
    if (!c.signature->writes) continue;
    std::string steps;
    for (const SyncStep& step : c.signature->writes->queue)
      steps += (steps.empty() ? "" : ", ") + sync_step(book, c, step);
    out += "  " + c.signature->name + ": [" + steps + "],\n";
    if (!c.signature->writes->queue.empty()) queued.push_back(c.signature->name);
  }
  out += "} as const satisfies { [K in keyof BackendCommands]?: readonly SyncStep[] };\n";
  out += "\n/** The commands that queue something: the page reaches them through bridge.ts's `invoke`. */\n";
  out += "export type QueuedCommand =";
  if (queued.empty()) out += " never";
  for (const std::string& name : queued) out += "\n  | '" + name + "'";
  out += ";\n";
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
  if (block == "BackendCommands" || block == "commandSync" || block == "QueuedCommand")
    where = member.empty() ? block : block + ": command `" + member + "`";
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
