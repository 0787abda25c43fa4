#include "bridge/json_input.hpp"

#include <algorithm>
#include <set>
#include <vector>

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

TextPosition position_in(std::string_view text, size_t byte) {
  const size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
  TextPosition at;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

namespace {

// Thrown from inside the parser's callback; turned into the error outside.
struct RepeatedKey {
  std::string key;
};

}  // namespace

nlohmann::json read_json(std::string_view text, DuplicateKeys duplicates) {
  using json = nlohmann::json;
  if (size_t at = first_too_deep(text))
    throw JsonInputError(JsonInputError::Kind::TooDeep, at,
                         "JSON bersarang lebih dari " + std::to_string(kMaxJsonDepth) + " tingkat");
  std::vector<std::set<std::string>> open_objects;
  json::parser_callback_t watch = nullptr;
  if (duplicates == DuplicateKeys::Refuse) {
    watch = [&open_objects](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case json::parse_event_t::object_end:
          if (!open_objects.empty()) open_objects.pop_back();
          break;
        case json::parse_event_t::key:
          if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
            throw RepeatedKey{parsed.get<std::string>()};
          break;
        default: break;
      }
      return true;
    };
  }
  try {
    return json::parse(text.begin(), text.end(), watch);
  } catch (const RepeatedKey& repeated) {
    throw JsonInputError(JsonInputError::Kind::DuplicateKey, 0, repeated.key);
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
