// JSON decoding of command arguments and encoding of results, by C++ type.
//
// The bridge never decodes by hand: each parameter and result type has one
// codec here, and record types list their fields once with BRIVEL_RECORD,
// which gives both directions with the field names as snake_case keys.
//
// A field of an input is read one way only, through Fields below, whether a
// record, a hand-written codec or a handler reading an object of open shape
// asks for it.
//
// Decoding is strict where the books need it to be: an integer must be a JSON
// integer in range (2025.5, "2025" and 4294967296 are refused for a 32-bit
// year); text must be a string; a required value may be neither absent nor
// null; unknown keys are ignored. Encoding writes fields in declaration order,
// a non-finite number as null, an optional as its value or null, bytes as an
// array of integers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/json_writer.hpp"

namespace brivel::codec {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Thrown when an argument cannot be decoded; `what()` says where and why.
// It also says so in parts, for a reader that words its own messages (the
// scenario reader): what went wrong, the path of the value, and for a member
// the object and key it was read from.
class DecodeError : public std::runtime_error {
 public:
  enum class Problem { Missing, Null, WrongType, OutOfRange, Invalid, Other };
  // What a value of the wrong type should have been.
  enum class Expected { Nothing, Text, Boolean, Number, Integer, Array, Object };

  explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
  DecodeError(const std::string& what, Problem problem, std::string where, Expected expected = Expected::Nothing)
      : std::runtime_error(what), problem_(problem), expected_(expected), where_(std::move(where)) {}
  // A record's own rule broken: `detail` says which (`what()` is where + ": " + detail).
  static DecodeError invalid(const std::string& where, const std::string& detail) {
    DecodeError e(where + ": " + detail, Problem::Invalid, where);
    e.detail_ = detail;
    return e;
  }

  Problem problem() const { return problem_; }
  Expected expected() const { return expected_; }
  const std::string& where() const { return where_; }
  // The object holding the value and the value's key; the key is empty when
  // the value is an array element or the whole input.
  const std::string& owner() const { return owner_; }
  const std::string& key() const { return key_; }
  const std::string& detail() const { return detail_; }

  DecodeError& member_of(std::string owner, std::string key) {
    owner_ = std::move(owner);
    key_ = std::move(key);
    return *this;
  }

 private:
  Problem problem_ = Problem::Other;
  Expected expected_ = Expected::Nothing;
  std::string where_, owner_, key_, detail_;
};

// The path of member `key` of the value at `where` ("" is the whole input).
inline std::string member_path(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// The result of a command that returns no value: encoded as null.
struct Unit {};

// A result already written as JSON text (see bridge/json_writer.hpp): the
// bridge sends it as it is. Only a command's whole result may take this form.
struct JsonText {
  std::string text;
};

template <class T, class = void>
struct Codec;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
T decode(const json& j, const std::string& where) {
  return Codec<T>::decode(j, where);
}
template <class T>
ojson encode(const T& value) {
  return Codec<T>::encode(value);
}

// Writes a value's JSON text straight into a reply: the text `encode` would
// give, dumped compact, without building the value tree first. A codec with
// no `write` of its own is encoded and its text copied.
template <class T>
void write(bridge::JsonWriter& out, const T& value) {
  if constexpr (requires { Codec<T>::write(out, value); }) {
    Codec<T>::write(out, value);
  } else {
    out.raw(Codec<T>::encode(value).dump(-1, ' ', false, ojson::error_handler_t::replace));
  }
}

// ---- scalars -----------------------------------------------------------------------

template <>
struct Codec<std::string> {
  static std::string decode(const json& j, const std::string& where) {
    if (!j.is_string())
      throw DecodeError(where + ": expected a string, found " + j.type_name(), DecodeError::Problem::WrongType, where,
                        DecodeError::Expected::Text);
    return j.get<std::string>();
  }
  static ojson encode(const std::string& v) { return v; }
  static void write(bridge::JsonWriter& out, const std::string& v) { out.text(v); }
};

template <>
struct Codec<bool> {
  static bool decode(const json& j, const std::string& where) {
    if (!j.is_boolean())
      throw DecodeError(where + ": expected a boolean, found " + j.type_name(), DecodeError::Problem::WrongType, where,
                        DecodeError::Expected::Boolean);
    return j.get<bool>();
  }
  static ojson encode(bool v) { return v; }
  static void write(bridge::JsonWriter& out, bool v) { out.boolean(v); }
};

template <>
struct Codec<double> {
  static double decode(const json& j, const std::string& where) {
    if (!j.is_number())
      throw DecodeError(where + ": expected a number, found " + j.type_name(), DecodeError::Problem::WrongType, where,
                        DecodeError::Expected::Number);
    const double v = j.get<double>();
    // Read JSON holds no such number (the reader refuses it), but a value
    // built in the program might.
    if (!std::isfinite(v)) throw DecodeError(where + ": number out of range", DecodeError::Problem::OutOfRange, where);
    return v;
  }
  static ojson encode(double v) {
    if (!std::isfinite(v)) return nullptr;
    return v;
  }
  // The writer turns a number that is not finite into null as well.
  static void write(bridge::JsonWriter& out, double v) { out.number(v); }
};

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static I decode(const json& j, const std::string& where) {
    if (!j.is_number_integer())
      throw DecodeError(
          where + ": expected an integer, found " +
              (j.is_number_float() ? std::string("a number with a fraction") : std::string(j.type_name())),
          DecodeError::Problem::WrongType, where, DecodeError::Expected::Integer);
    const auto out_of_range = [&] {
      return DecodeError(where + ": integer out of range", DecodeError::Problem::OutOfRange, where);
    };
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) throw out_of_range();
      return static_cast<I>(u);
    }
    int64_t v = j.get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<I>::max()))
      throw out_of_range();
    return static_cast<I>(v);
  }
  static ojson encode(I v) { return v; }
  static void write(bridge::JsonWriter& out, I v) requires(std::is_signed_v<I> || sizeof(I) < sizeof(int64_t)) {
    out.integer(static_cast<int64_t>(v));
  }
};

template <>
struct Codec<Unit> {
  static ojson encode(const Unit&) { return nullptr; }
};

template <>
struct Codec<std::vector<uint8_t>> {
  static ojson encode(const std::vector<uint8_t>& bytes) {
    ojson out = ojson::array();
    for (uint8_t b : bytes) out.push_back(b);
    return out;
  }
};

template <>
struct Codec<json> {
  static json decode(const json& j, const std::string&) { return j; }
  static ojson encode(const json& j) { return ojson::parse(j.dump()); }
};

template <>
struct Codec<ojson> {
  static ojson decode(const json& j, const std::string&) { return ojson::parse(j.dump()); }
  static ojson encode(const ojson& j) { return j; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<T> decode(const json& j, const std::string& where) {
    if (j.is_null()) return std::nullopt;
    return Codec<T>::decode(j, where);
  }
  static ojson encode(const std::optional<T>& v) {
    if (!v) return nullptr;
    return Codec<T>::encode(*v);
  }
  static void write(bridge::JsonWriter& out, const std::optional<T>& v) {
    if (!v) out.null();
    else codec::write(out, *v);
  }
};

template <class T>
struct Codec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static std::vector<T> decode(const json& j, const std::string& where) {
    if (!j.is_array())
      throw DecodeError(where + ": expected an array, found " + j.type_name(), DecodeError::Problem::WrongType, where,
                        DecodeError::Expected::Array);
    std::vector<T> out;
    out.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) out.push_back(Codec<T>::decode(j[i], where + "[" + std::to_string(i) + "]"));
    return out;
  }
  static ojson encode(const std::vector<T>& v) {
    ojson out = ojson::array();
    for (const T& item : v) out.push_back(Codec<T>::encode(item));
    return out;
  }
  static void write(bridge::JsonWriter& out, const std::vector<T>& v) {
    out.begin_array();
    for (const T& item : v) codec::write(out, item);
    out.end_array();
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static ojson encode(const std::pair<A, B>& v) {
    ojson out = ojson::array();
    out.push_back(Codec<A>::encode(v.first));
    out.push_back(Codec<B>::encode(v.second));
    return out;
  }
};

// ---- members -----------------------------------------------------------------------

// One object of an input, read member by member with the codecs above: the
// one way a field of an input is read. The record codec reads through it; a
// hand-written codec and a handler reading an object whose keys are open (a
// synchronised row's `data`) use it directly.
class Fields {
 public:
  // `value` must be an object.
  Fields(const json& value, std::string where) : value_(&value), where_(std::move(where)) {
    if (!value.is_object())
      throw DecodeError(where_ + ": expected an object, found " + value.type_name(), DecodeError::Problem::WrongType,
                        where_, DecodeError::Expected::Object);
  }
  // An object of open shape: a value that is not an object reads as one
  // without members.
  static Fields open(const json& value) { return Fields(value.is_object() ? value : empty_object()); }

  const std::string& where() const { return where_; }
  // The member, null included; nullptr when absent.
  const json* find(std::string_view key) const {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
  }
  // Present and not null.
  bool has(std::string_view key) const {
    const json* v = find(key);
    return v != nullptr && !v->is_null();
  }

  // The member as T. An optional T is empty when the member is absent or
  // null; any other T must be present and not null.
  template <class T>
  T get(const char* key) const {
    const json* v = find(key);
    if (v == nullptr || v->is_null()) {
      if constexpr (is_optional<T>::value) return T{};
      else throw missing(key, v == nullptr);
    }
    const std::string path = member_path(where_, key);
    try {
      return Codec<T>::decode(*v, path);
    } catch (DecodeError& e) {
      if (e.where() == path && e.key().empty()) e.member_of(where_, key);
      throw;
    }
  }
  // A member that must be there but may hold any value, null included.
  const json& any(const char* key) const {
    const json* v = find(key);
    if (v == nullptr) throw missing(key, true);
    return *v;
  }
  // The member when it is present and reads as T; nothing otherwise. For
  // open shapes, where a value of another kind counts as absent.
  // `value_or` gives `fallback` where this gives nothing.
  template <class T>
  std::optional<T> lenient(const char* key) const {
    const json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    try {
      return Codec<T>::decode(*v, key);
    } catch (const DecodeError&) {
      return std::nullopt;
    }
  }
  template <class T>
  T value_or(const char* key, T fallback) const {
    return lenient<T>(key).value_or(std::move(fallback));
  }

 private:
  explicit Fields(const json& object) : value_(&object) {}
  static const json& empty_object() {
    static const json empty = json::object();
    return empty;
  }
  DecodeError missing(const char* key, bool absent) const {
    const std::string path = member_path(where_, key);
    DecodeError e(path + ": missing field `" + key + "`",
                  absent ? DecodeError::Problem::Missing : DecodeError::Problem::Null, path);
    e.member_of(where_, key);
    return e;
  }

  const json* value_;
  std::string where_;
};

// ---- records -----------------------------------------------------------------------

template <class Record, class Member>
struct Field {
  using Owner = Record;
  const char* name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(const char* name, Member Record::*member) {
  return {name, member};
}

// Records declare `brivel_record_fields(const T*)` and `brivel_record_name(const T*)`
// through BRIVEL_RECORD; both are found by argument-dependent lookup.
template <class T>
concept Record = requires(const T* p) {
  brivel_record_fields(p);
};

template <Record T>
struct Codec<T> {
  static T decode(const json& j, const std::string& where) {
    const Fields fields(j, where);
    T out{};
    std::apply(
        [&](const auto&... f) {
          ((out.*(f.member) = fields.get<std::decay_t<decltype(out.*(f.member))>>(f.name)), ...);
        },
        brivel_record_fields(static_cast<const T*>(nullptr)));
    return out;
  }
  static ojson encode(const T& value) {
    ojson out = ojson::object();
    std::apply(
        [&](const auto&... f) {
          ((out[f.name] = Codec<std::decay_t<decltype(value.*(f.member))>>::encode(value.*(f.member))), ...);
        },
        brivel_record_fields(static_cast<const T*>(nullptr)));
    return out;
  }
  static void write(bridge::JsonWriter& out, const T& value) {
    out.begin_object();
    std::apply([&](const auto&... f) { ((out.key(f.name), codec::write(out, value.*(f.member))), ...); },
               brivel_record_fields(static_cast<const T*>(nullptr)));
    out.end_object();
  }
};

}  // namespace brivel::codec

// ---- BRIVEL_RECORD(Type, field, field, ...) ------------------------------------------
// Declares the record's JSON fields, in order, and its name (the page's interface name). Use it at namespace scope
// right after the struct, in the struct's own namespace.
#define BRIVEL_PP_CAT(a, b) BRIVEL_PP_CAT_I(a, b)
#define BRIVEL_PP_CAT_I(a, b) a##b
#define BRIVEL_PP_NARGS(...)                                                                                         \
  BRIVEL_PP_NARGS_I(__VA_ARGS__, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, \
                    19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
#define BRIVEL_PP_NARGS_I(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
                          _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38,  \
                          _39, _40, N, ...)                                                                          \
  N
#define BRIVEL_F(T, f) ::brivel::codec::field(#f, &T::f)
#define BRIVEL_FE_1(T, a) BRIVEL_F(T, a)
#define BRIVEL_FE_2(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_1(T, __VA_ARGS__)
#define BRIVEL_FE_3(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_2(T, __VA_ARGS__)
#define BRIVEL_FE_4(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_3(T, __VA_ARGS__)
#define BRIVEL_FE_5(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_4(T, __VA_ARGS__)
#define BRIVEL_FE_6(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_5(T, __VA_ARGS__)
#define BRIVEL_FE_7(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_6(T, __VA_ARGS__)
#define BRIVEL_FE_8(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_7(T, __VA_ARGS__)
#define BRIVEL_FE_9(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_8(T, __VA_ARGS__)
#define BRIVEL_FE_10(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_9(T, __VA_ARGS__)
#define BRIVEL_FE_11(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_10(T, __VA_ARGS__)
#define BRIVEL_FE_12(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_11(T, __VA_ARGS__)
#define BRIVEL_FE_13(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_12(T, __VA_ARGS__)
#define BRIVEL_FE_14(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_13(T, __VA_ARGS__)
#define BRIVEL_FE_15(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_14(T, __VA_ARGS__)
#define BRIVEL_FE_16(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_15(T, __VA_ARGS__)
#define BRIVEL_FE_17(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_16(T, __VA_ARGS__)
#define BRIVEL_FE_18(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_17(T, __VA_ARGS__)
#define BRIVEL_FE_19(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_18(T, __VA_ARGS__)
#define BRIVEL_FE_20(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_19(T, __VA_ARGS__)
#define BRIVEL_FE_21(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_20(T, __VA_ARGS__)
#define BRIVEL_FE_22(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_21(T, __VA_ARGS__)
#define BRIVEL_FE_23(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_22(T, __VA_ARGS__)
#define BRIVEL_FE_24(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_23(T, __VA_ARGS__)
#define BRIVEL_FE_25(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_24(T, __VA_ARGS__)
#define BRIVEL_FE_26(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_25(T, __VA_ARGS__)
#define BRIVEL_FE_27(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_26(T, __VA_ARGS__)
#define BRIVEL_FE_28(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_27(T, __VA_ARGS__)
#define BRIVEL_FE_29(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_28(T, __VA_ARGS__)
#define BRIVEL_FE_30(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_29(T, __VA_ARGS__)
#define BRIVEL_FE_31(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_30(T, __VA_ARGS__)
#define BRIVEL_FE_32(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_31(T, __VA_ARGS__)
#define BRIVEL_FE_33(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_32(T, __VA_ARGS__)
#define BRIVEL_FE_34(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_33(T, __VA_ARGS__)
#define BRIVEL_FE_35(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_34(T, __VA_ARGS__)
#define BRIVEL_FE_36(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_35(T, __VA_ARGS__)
#define BRIVEL_FE_37(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_36(T, __VA_ARGS__)
#define BRIVEL_FE_38(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_37(T, __VA_ARGS__)
#define BRIVEL_FE_39(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_38(T, __VA_ARGS__)
#define BRIVEL_FE_40(T, a, ...) BRIVEL_F(T, a), BRIVEL_FE_39(T, __VA_ARGS__)

#define BRIVEL_RECORD(Type, ...)                                                                        \
  [[maybe_unused]] inline constexpr auto brivel_record_fields(const Type*) {                            \
    return std::make_tuple(BRIVEL_PP_CAT(BRIVEL_FE_, BRIVEL_PP_NARGS(__VA_ARGS__))(Type, __VA_ARGS__)); \
  }                                                                                                     \
  [[maybe_unused]] inline constexpr const char* brivel_record_name(const Type*) { return #Type; }
