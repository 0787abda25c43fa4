#include "bridge/json_input.hpp"

namespace brivel::bridge {

size_t first_too_deep(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return 0;
}

nlohmann::json read_json(std::string_view text, const nlohmann::json::parser_callback_t& callback) {
  using json = nlohmann::json;
  if (size_t at = first_too_deep(text))
    throw JsonInputError(JsonInputError::Kind::TooDeep, at,
                         "JSON bersarang lebih dari " + std::to_string(kMaxJsonDepth) + " tingkat");
  try {
    return json::parse(text.begin(), text.end(), callback);
  } catch (const json::parse_error& e) {
    throw JsonInputError(JsonInputError::Kind::Syntax, e.byte, e.what());
  } catch (const json::out_of_range& e) {
    // "number overflow parsing '1e400'": a number no double holds.
    throw JsonInputError(JsonInputError::Kind::NumberTooLarge, 0, e.what());
  } catch (const json::exception& e) {
    throw JsonInputError(JsonInputError::Kind::Other, 0, e.what());
  }
}

}  // namespace brivel::bridge
