#include "bridge/bridge.hpp"

#include <algorithm>
#include <thread>

#include "db/database.hpp"
#include "db/plain_text.hpp"
#include "util/text.hpp"

namespace brivel::bridge {

namespace detail {

// Every argument the page's call could not give is refused here, in the
// user's words: what is missing or of the wrong kind, by its path in the
// arguments ("input.lines.0.quantity"), and the command it was for.
std::string arg_error(const std::string& command, const codec::DecodeError& e) {
  using Problem = codec::DecodeError::Problem;
  using Expected = codec::DecodeError::Expected;
  const std::string field = "kolom \"" + e.where() + "\"";
  const std::string of_command = " (perintah " + command + ")";
  switch (e.problem()) {
    case Problem::Missing:
    case Problem::Null: return "Data tidak lengkap: " + field + " wajib diisi" + of_command;
    case Problem::WrongType: {
      const char* kind = "";
      switch (e.expected()) {
        case Expected::Text: kind = "teks"; break;
        case Expected::Boolean: kind = "ya/tidak (true atau false)"; break;
        case Expected::Number: kind = "angka"; break;
        case Expected::Integer: kind = "bilangan bulat"; break;
        case Expected::Array: kind = "daftar"; break;
        case Expected::Object: kind = "objek"; break;
        case Expected::Nothing: kind = "nilai lain"; break;
      }
      return "Data tidak valid: " + field + " harus berupa " + kind + of_command;
    }
    case Problem::OutOfRange: return "Data tidak valid: angka pada " + field + " di luar batas" + of_command;
    case Problem::Invalid: return "Data tidak valid: " + field + " " + e.detail() + of_command;
    case Problem::Other: break;
  }
  return "Data tidak valid: " + field + ": " + e.what() + of_command;
}

const json* find_arg(const CallContext& ctx, const std::string& key) {
  if (!ctx.args.is_object())
    throw codec::DecodeError("Data perintah " + ctx.command + " tidak dapat dibaca: argumennya harus berupa objek");
  auto it = ctx.args.find(key);
  return it == ctx.args.end() ? nullptr : &*it;
}

}  // namespace detail

Reply error_reply(std::string_view text) {
  try {
    return Reply{false, json(text::make_valid_utf8(text)).dump(-1, ' ', false, json::error_handler_t::replace)};
  } catch (...) {
    // Only running out of memory gets here: answer without the text.
    return Reply{false, "\"Memori tidak cukup untuk menjalankan perintah ini\""};
  }
}

Reply unknown_command_reply(std::string_view name) {
  return error_reply("Perintah " + std::string(name) + " tidak dikenal.");
}

Reply value_reply(const json& value) { return Reply{true, value.dump(-1, ' ', false, json::error_handler_t::replace)}; }

std::string Reply::error_text() const {
  if (ok) return {};
  try {
    json j = json::parse(body);
    return j.is_string() ? j.get<std::string>() : body;
  } catch (...) {
    return body;
  }
}

void Bridge::add_entry(const std::string& name, bool async, std::vector<Signature::Arg> args,
                       Signature::Describe describe, Runner run) {
  Signature signature{name, async, std::move(args), entries_.size(), describe};
  if (!entries_.emplace(name, Entry{std::move(signature), std::move(run)}).second)
    throw std::logic_error("command registered twice: " + name);
}

std::vector<std::string> Bridge::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

std::vector<Signature> Bridge::signatures() const {
  std::vector<Signature> out;
  for (const auto& [name, entry] : entries_) out.push_back(entry.signature);
  std::sort(out.begin(), out.end(), [](const Signature& a, const Signature& b) { return a.order < b.order; });
  return out;
}

Reply Bridge::run_entry(const Entry& entry, const json& args) const {
  auto error = [](std::string_view text) { return error_reply(text); };
  if (state_.db != nullptr) state_.db->clear_abandoned_mark();
  try {
    return Reply{true, entry.run(args, state_)};
  } catch (const codec::DecodeError& e) {
    return error(e.what());
  } catch (const Error& e) {
    return error(db::plain_text(e.what()));
  } catch (const std::bad_alloc&) {
    // Running out of memory is an ordinary failure: every writer holds a
    // transaction guard, so what it had begun is rolled back and the books
    // are as they were. The handle stays usable.
    return error("Memori tidak cukup untuk menjalankan perintah ini");
  } catch (const std::exception& e) {
    // A fault, not an answer: whoever held the books' lock left them in an
    // unknown state, so nobody may use them until the program restarts.
    if (state_.db != nullptr) state_.db->poison_if_abandoned();
    return error(db::plain_text(e.what()));
  }
}

bool Bridge::dispatch(const std::string& name, const json& args, ReplyFn reply) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  const Entry& entry = it->second;
  if (!entry.signature.async) {
    reply(run_entry(entry, args));
    return true;
  }
  // The entry table outlives every call (it is fixed for the process), so the
  // task may keep a pointer to its entry.
  std::thread([this, &entry, args, reply = std::move(reply)]() { reply(run_entry(entry, args)); }).detach();
  return true;
}

std::optional<Reply> Bridge::call(const std::string& name, const json& args) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return run_entry(it->second, args);
}

}  // namespace brivel::bridge
