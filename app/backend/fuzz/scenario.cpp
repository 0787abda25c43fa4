// Fuzz target: the scenario reader and its checks on any document. A document
// is either read and checked or refused with the reader's error text; nothing
// else may escape, and nothing crashes.
#include <cstdint>
#include <string>

#include "commands/samples/seed.hpp"
#include "util/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto scenario = commands::seed::parse_sample_data(text);
    commands::seed::validate_sample_data(scenario);
  } catch (const Error&) {
    // A refusal is an answer.
  }
  return 0;
}
