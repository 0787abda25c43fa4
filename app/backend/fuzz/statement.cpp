// Fuzz target: the bank statement parser on any file content. It must never
// crash, and every line it accepts has a real calendar date (YYYY-MM-DD), a
// description and a finite amount.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "commands/banking/bank.hpp"
#include "util/dates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivel;
  const auto parsed =
      commands::bank::parse_statement(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& line : parsed.lines) {
    if (!dates::parse(line.date) || line.description.empty() || !std::isfinite(line.amount))
      __builtin_trap();
  }
  return 0;
}
