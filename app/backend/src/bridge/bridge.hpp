// The command bridge: one table from command name to typed handler.
//
// A handler is a plain function. Its parameters say what it needs: the shared
// state (`db::Database&`, `ai::AIProviderState&`) comes from the registry, and
// every other parameter is a page argument decoded from the argument object
// under the key given at registration, by the parameter's type (see codec.hpp).
// The bridge adds nothing else: it matches the whole name byte for byte,
// decodes every argument before the handler runs (so a bad argument reads and
// writes nothing), and answers each call exactly once with the encoded result
// or the handler's error text. A handler whose result is large may return it
// already written as JSON text (codec::JsonText); the bridge passes that text
// on untouched, so the reply is held once rather than as a value tree, its
// copy and its text.
// The page's command contract is written from the table (bridge/page_contract.hpp), so
// the page cannot call what the table does not serve.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bridge/codec.hpp"
#include "bridge/shape.hpp"
#include "util/error.hpp"

namespace brivel::db {
class Database;
}
namespace brivel::ai {
struct AIProviderState;
}

namespace brivel::bridge {

using codec::json;
using codec::ojson;

// What the page must send for one entry and what it gets back: the argument keys it
// reads, in order, and whether each may be left out; and the TypeScript of each argument
// and of the result, written on demand (bridge/page_contract.hpp writes the page's
// contract from these).
struct Signature {
  struct Arg {
    std::string key;
    bool optional = false;
  };
  // The TypeScript of each page argument, in order, and of the result.
  using Describe = void (*)(shape::Book& book, std::vector<std::string>& args, std::string& result);

  std::string name;
  bool async = false;
  std::vector<Arg> args;
  size_t order = 0;  // place in the table, in registration order
  Describe describe = nullptr;
};

// The shared-state registry: what start-up registered.
struct State {
  db::Database* db = nullptr;
  ai::AIProviderState* ai = nullptr;
};

// One answer: `ok` with the JSON text of the result, or not `ok` with the
// error as a JSON string.
struct Reply {
  bool ok = false;
  std::string body;
  // The error text itself (empty when ok).
  std::string error_text() const;
  json value() const { return json::parse(body); }
};
using ReplyFn = std::function<void(Reply)>;

// The reply of a failed call. The text may come from anywhere (a parser quoting
// the byte it choked on, the system, a file name): what is not UTF-8 in it is
// mended with U+FFFD, and making the reply never throws for the text's sake, so
// an error handler that answers with it cannot fail in turn.
Reply error_reply(std::string_view text);
// The reply to a call of a command no table serves (the bridge's, or the host's own
// "shell:" ones), in the words every host answers it with.
Reply unknown_command_reply(std::string_view name);
// The reply of a call answered with `value`; text in it that is not UTF-8 is
// mended the same way.
Reply value_reply(const json& value);

namespace detail {

struct CallContext {
  const std::string& command;
  const json& args;
  const State& state;
  const std::vector<std::string>& keys;
  size_t next_key = 0;
};

std::string arg_error(const std::string& command, const codec::DecodeError& e);
const json* find_arg(const CallContext& ctx, const std::string& key);

template <class P>
struct Param {
  using Value = std::remove_cvref_t<P>;
  static constexpr bool is_state = false;
  static Value fetch(CallContext& ctx) {
    const std::string& key = ctx.keys.at(ctx.next_key++);
    const json* value = find_arg(ctx, key);
    if (value == nullptr || value->is_null()) {
      if constexpr (codec::is_optional<Value>::value) {
        return Value{};
      } else {
        throw codec::DecodeError(arg_error(
            ctx.command,
            codec::DecodeError(
                "", value == nullptr ? codec::DecodeError::Problem::Missing : codec::DecodeError::Problem::Null, key)));
      }
    }
    try {
      return codec::decode<Value>(*value, key);
    } catch (const codec::DecodeError& e) {
      throw codec::DecodeError(arg_error(ctx.command, e));
    }
  }
};

template <>
struct Param<db::Database&> {
  using Value = std::reference_wrapper<db::Database>;
  static constexpr bool is_state = true;
  static Value fetch(CallContext& ctx) {
    if (ctx.state.db == nullptr)
      throw codec::DecodeError("state not managed for field `db` on command `" + ctx.command + "`");
    return *ctx.state.db;
  }
};

template <>
struct Param<ai::AIProviderState&> {
  using Value = std::reference_wrapper<ai::AIProviderState>;
  static constexpr bool is_state = true;
  static Value fetch(CallContext& ctx) {
    if (ctx.state.ai == nullptr)
      throw codec::DecodeError("state not managed for field `ai` on command `" + ctx.command + "`");
    return *ctx.state.ai;
  }
};

template <class... P>
constexpr size_t page_arg_count() {
  return (size_t{0} + ... + (Param<P>::is_state ? 0 : 1));
}

// The page arguments in order under their keys, optional or not.
template <class... P>
std::vector<Signature::Arg> page_args(const std::vector<std::string>& keys) {
  std::vector<Signature::Arg> out;
  ((Param<P>::is_state ? void()
                       : out.push_back({keys.at(out.size()), codec::is_optional<typename Param<P>::Value>::value})),
   ...);
  return out;
}

// `Shape` is the result's type as the page sees it: the handler's own, or for a result
// written as JSON text the value that text holds.
template <class Shape, class... P>
void describe(shape::Book& book, std::vector<std::string>& args, std::string& result) {
  (
      [&] {
        if constexpr (!Param<P>::is_state) args.push_back(book.type<typename Param<P>::Value>(shape::Use::Input));
      }(),
      ...);
  result = book.type<Shape>(shape::Use::Output);
}

template <class R>
using ResultShape = std::conditional_t<std::is_void_v<R>, codec::Unit, R>;

}  // namespace detail

class Bridge {
 public:
  explicit Bridge(State state = {}) : state_(state) {}

  // Registers `name` → `handler`; `keys` are the page-argument keys of the
  // handler's non-state parameters, in order.
  template <class R, class... P, size_t N>
  void add(const std::string& name, R (*handler)(P...), const char* const (&keys)[N]) {
    static_assert(N == detail::page_arg_count<P...>(), "one key per page argument");
    static_assert(!std::is_same_v<R, codec::JsonText>, "a result written as JSON text: register it with add_text");
    std::vector<std::string> k(keys, keys + N);
    add_entry(name, false, detail::page_args<P...>(k), &detail::describe<detail::ResultShape<R>, P...>,
              wrap(name, handler, k));
  }
  template <class R, class... P>
  void add(const std::string& name, R (*handler)(P...)) {
    static_assert(detail::page_arg_count<P...>() == 0, "this handler takes page arguments: give their keys");
    static_assert(!std::is_same_v<R, codec::JsonText>, "a result written as JSON text: register it with add_text");
    add_entry(name, false, {}, &detail::describe<detail::ResultShape<R>, P...>, wrap(name, handler, {}));
  }
  // A handler that answers with JSON text it wrote itself; `Shape` is the type of the
  // value that text holds, as the page reads it.
  template <class Shape, class... P, size_t N>
  void add_text(const std::string& name, codec::JsonText (*handler)(P...), const char* const (&keys)[N]) {
    static_assert(N == detail::page_arg_count<P...>(), "one key per page argument");
    std::vector<std::string> k(keys, keys + N);
    add_entry(name, false, detail::page_args<P...>(k), &detail::describe<Shape, P...>, wrap(name, handler, k));
  }
  template <class Shape, class... P>
  void add_text(const std::string& name, codec::JsonText (*handler)(P...)) {
    static_assert(detail::page_arg_count<P...>() == 0, "this handler takes page arguments: give their keys");
    add_entry(name, false, {}, &detail::describe<Shape, P...>, wrap(name, handler, {}));
  }
  // The one kind of entry that runs off the calling thread; it must not use
  // the database.
  template <class R, class... P, size_t N>
  void add_async(const std::string& name, R (*handler)(P...), const char* const (&keys)[N]) {
    static_assert(N == detail::page_arg_count<P...>(), "one key per page argument");
    std::vector<std::string> k(keys, keys + N);
    add_entry(name, true, detail::page_args<P...>(k), &detail::describe<detail::ResultShape<R>, P...>,
              wrap(name, handler, k));
  }

  // Serves one call. False when the name is unknown (nothing answered).
  // Synchronous entries have answered before this returns; an asynchronous
  // one answers later, from another thread.
  bool dispatch(const std::string& name, const json& args, ReplyFn reply);

  // Blocking form for tests and tools; an unknown name gives nullopt.
  std::optional<Reply> call(const std::string& name, const json& args = json::object());

  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  std::vector<std::string> names() const;
  // Every entry's signature, in registration order.
  std::vector<Signature> signatures() const;
  State& state() { return state_; }

  // A list of names the page reads as it is, written into its contract as a constant
  // (the order in which synced rows are applied, from the one description of them).
  void add_list(const std::string& name, std::vector<std::string> values) {
    lists_.emplace_back(name, std::move(values));
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>>& lists() const { return lists_; }

  // What an area says by hand of its own types for the page's contract (the name the
  // page knows a record by, the few words a text field may hold), registered with its
  // commands; page_contract::application_book gathers them in registration order. Kept
  // narrow: each note says something the codecs cannot, and a stale one (its type no
  // longer reached by any command) stops the contract's writer.
  using TypeNotes = void (*)(shape::Book& book);
  void add_type_notes(TypeNotes notes) { type_notes_.push_back(notes); }
  const std::vector<TypeNotes>& type_notes() const { return type_notes_; }

 private:
  // A call's result as the JSON text of the reply.
  using Runner = std::function<std::string(const json& args, const State& state)>;
  struct Entry {
    Signature signature;
    Runner run;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> lists_;
  std::vector<TypeNotes> type_notes_;

  template <class R, class... P>
  static Runner wrap(std::string name, R (*handler)(P...), std::vector<std::string> keys) {
    return
        [name = std::move(name), handler, keys = std::move(keys)](const json& args, const State& state) -> std::string {
          [[maybe_unused]] detail::CallContext ctx{name, args, state, keys};
          // Braced initialisation evaluates left to right: arguments are decoded
          // in the handler's order and the first failure stops the call.
          std::tuple<typename detail::Param<P>::Value...> values{detail::Param<P>::fetch(ctx)...};
          if constexpr (std::is_void_v<R>) {
            std::apply(handler, values);
            return "null";
          } else if constexpr (std::is_same_v<R, codec::JsonText>) {
            return std::apply(handler, values).text;
          } else {
            std::string text;
            bridge::JsonWriter out(text);
            codec::write(out, std::apply(handler, values));
            return text;
          }
        };
  }

  void add_entry(const std::string& name, bool async, std::vector<Signature::Arg> args, Signature::Describe describe,
                 Runner run);
  Reply run_entry(const Entry& entry, const json& args) const;

  State state_;
  std::map<std::string, Entry> entries_;
};

// The application's full table.
void register_all_commands(Bridge& bridge);

}  // namespace brivel::bridge
