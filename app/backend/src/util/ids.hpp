// Row ids, lower-case and hyphenated UUIDs: random (version 4) for every new row, or
// derived from a key (version 8) for a row every device must name alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivel::ids {

std::string new_uuid();
// Draws the random ids from a stream of `seed` from here on (nullopt: from the machine's
// randomness again), so that a run replayed by a test names its rows alike each time.
void pin_stream(std::optional<uint64_t> seed);
// The same key gives the same id on every device.
std::string derived_uuid(std::string_view key);

}  // namespace brivel::ids
