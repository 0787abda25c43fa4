// The values a command exchanges with the page, as the page's TypeScript names them.
//
// The page's command contract is written from the bridge table (bridge/page_contract.hpp);
// this is the half that reads C++ types, by the same rules the codecs encode and decode by
// (bridge/codec.hpp): text is `string`, a flag `boolean`, every number `number`, an
// optional `T | null`, a list `T[]`, bytes `number[]`, a pair `[A, B]`, free JSON `unknown`,
// no value `null`, and a record its interface: named after the C++ struct, its fields the
// snake_case keys BRIVEL_RECORD encodes, in order.
// Invariant: a type is described only from its codec's own declaration or from a
// description given for it by hand (a codec written by hand declares no fields); a type
// with neither stops the description by name, so nothing on the page is guessed.
#pragma once

#include <cxxabi.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bridge/codec.hpp"

namespace brivel::bridge::shape {

// `text` as a TypeScript string literal. Throws std::logic_error for a text that is not a
// plain word (letters, digits, `_` and `.`), which the contract cannot be trusted to hold.
inline std::string quoted(const std::string& text) {
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
      throw std::logic_error("`" + text + "` cannot be written in the contract: use letters, digits, `_` and `.`");
  return "'" + text + "'";
}

// Which way a record travels: an input's optional field may be left out (`key?:`), a
// result's is always there, maybe null.
enum class Use { Input, Output };

struct Field {
  std::string name;
  std::string type;  // without the `| null` of an optional
  bool optional = false;
  bool operator==(const Field&) const = default;
};

struct Record {
  std::string name;  // the page's interface name
  std::string cpp;   // the C++ type, for messages
  std::vector<Field> fields;
  bool input = false;
  bool output = false;
};

// What is said by hand of one C++ type: the page's name for it, a narrower TypeScript type
// of some fields (a text that holds one of a few words), or, for a codec written by hand,
// its fields.
struct Override {
  std::string name;
  std::map<std::string, std::string> field_types;
  std::optional<std::vector<Field>> fields;
  std::string cpp;
  bool used = false;
};

// The readable name of a C++ type, for messages.
inline std::string cpp_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

// The records met while describing, in the order first met (a record after the records its
// fields use), and the type names declared by hand.
class Book {
 public:
  // The TypeScript text of T. Throws std::logic_error naming the type when it cannot be
  // described.
  template <class T>
  std::string type(Use use);

  // The hand-made description of T (see Override).
  template <class T>
  Override& override_for() {
    Override& o = overrides_[std::type_index(typeid(T))];
    o.cpp = cpp_name(typeid(T));
    return o;
  }
  // A TypeScript type of its own, declared before the records (`export type name = text;`).
  void alias(std::string name, std::string text) { aliases_.emplace_back(std::move(name), std::move(text)); }

  const std::vector<Record>& records() const { return records_; }
  const std::vector<std::pair<std::string, std::string>>& aliases() const { return aliases_; }
  const Record* find(const std::string& name) const {
    for (const Record& r : records_)
      if (r.name == name) return &r;
    return nullptr;
  }
  // The hand-made descriptions no command reached: each one is stale.
  std::vector<std::string> unused_overrides() const {
    std::vector<std::string> out;
    for (const auto& [type, o] : overrides_)
      if (!o.used) out.push_back(o.cpp);
    return out;
  }

 private:
  template <class T>
  std::string record(Use use) {
    const std::type_index id(typeid(T));
    if (auto it = index_.find(id); it != index_.end()) return mark(it->second, use);
    Record r;
    r.cpp = cpp_name(typeid(T));
    r.name = brivel_record_name(static_cast<const T*>(nullptr));
    std::apply([&](const auto&... f) { (r.fields.push_back(field(f, use)), ...); },
               brivel_record_fields(static_cast<const T*>(nullptr)));
    return enter(id, std::move(r), use);
  }

  template <class F>
  Field field(const F& f, Use use) {
    using Member = std::remove_cvref_t<decltype(std::declval<typename F::Owner&>().*(f.member))>;
    if constexpr (codec::is_optional<Member>::value) return Field{f.name, type<typename Member::value_type>(use), true};
    else return Field{f.name, type<Member>(use), false};
  }

  std::string mark(size_t at, Use use) {
    (use == Use::Input ? records_[at].input : records_[at].output) = true;
    return records_[at].name;
  }

  // Applies the hand-made description, then keeps the record once under its page name:
  // two C++ types may share a name only when the page cannot tell them apart.
  std::string enter(const std::type_index& id, Record r, Use use) {
    if (auto o = overrides_.find(id); o != overrides_.end()) {
      o->second.used = true;
      if (!o->second.name.empty()) r.name = o->second.name;
      if (o->second.fields) r.fields = *o->second.fields;
      for (const auto& [name, text] : o->second.field_types) {
        bool found = false;
        for (Field& f : r.fields)
          if (f.name == name) f.type = text, found = true;
        if (!found) throw std::logic_error("the page type given for " + r.cpp + "." + name + " names no field of it");
      }
    }
    for (size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].name != r.name) continue;
      if (records_[i].fields != r.fields)
        throw std::logic_error("two records are named " + r.name + " on the page: " + records_[i].cpp + " and " +
                               r.cpp + " have different fields; give one of them a page name of its own");
      index_.emplace(id, i);
      return mark(i, use);
    }
    records_.push_back(std::move(r));
    index_.emplace(id, records_.size() - 1);
    return mark(records_.size() - 1, use);
  }

  // A type with a codec written by hand: described by hand or not at all.
  std::string described(const std::type_info& type, Use use) {
    auto o = overrides_.find(std::type_index(type));
    if (o == overrides_.end() || !o->second.fields || o->second.name.empty())
      throw std::logic_error("the page cannot be told the shape of " + cpp_name(type) +
                             ": its codec is written by hand, so give its page name and fields in the override table "
                             "of bridge/page_contract.cpp");
    if (auto it = index_.find(std::type_index(type)); it != index_.end()) return mark(it->second, use);
    return enter(std::type_index(type), Record{o->second.name, cpp_name(type), {}, false, false}, use);
  }

  std::map<std::type_index, size_t> index_;
  std::map<std::type_index, Override> overrides_;
  std::vector<Record> records_;
  std::vector<std::pair<std::string, std::string>> aliases_;
};

template <class T>
std::string Book::type(Use use) {
  if constexpr (codec::is_optional<T>::value) {
    return type<typename T::value_type>(use) + " | null";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
    return "number[]";
  } else if constexpr (is_vector<T>::value) {
    const std::string item = type<typename T::value_type>(use);
    return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
  } else if constexpr (is_pair<T>::value) {
    return "[" + type<typename T::first_type>(use) + ", " + type<typename T::second_type>(use) + "]";
  } else if constexpr (std::is_same_v<T, codec::json> || std::is_same_v<T, codec::ojson>) {
    return "unknown";
  } else if constexpr (std::is_same_v<T, codec::Unit> || std::is_void_v<T>) {
    return "null";
  } else if constexpr (codec::Record<T>) {
    return record<T>(use);
  } else {
    return described(typeid(T), use);
  }
}

}  // namespace brivel::bridge::shape
