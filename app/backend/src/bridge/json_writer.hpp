// JSON text written straight into one growing string, for replies too large to
// build as a value first (a value tree costs several times the text it makes).
//
// Invariant: what is written here is byte for byte what the bridge's encoding
// makes of the same value (compact, fields in the order written, text that is
// not UTF-8 mended with U+FFFD, a non-finite number as null), so a reply the
// bridge passes through as text reads exactly like one it encodes itself.
// The writer puts the commas; keeping objects and arrays balanced is the
// caller's part.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brivel::bridge {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out);

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The next value is this member's.
  JsonWriter& key(std::string_view name);

  JsonWriter& text(std::string_view value);
  JsonWriter& number(double value);
  JsonWriter& integer(int64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A value already written as compact JSON text by the bridge's encoding.
  JsonWriter& raw(std::string_view json_text);

 private:
  void before_value();
  void quoted(std::string_view value);

  std::string& out_;
  // One flag per open object or array: nothing written in it yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
  // The library's own writer, for numbers and for text that needs escaping
  // or mending: the one place those rules live.
  nlohmann::detail::serializer<nlohmann::json> library_;
};

}  // namespace brivel::bridge
