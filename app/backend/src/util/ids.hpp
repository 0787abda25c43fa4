// Row ids, lower-case and hyphenated UUIDs: random (version 4) for every new row, or
// derived from a key (version 8) for a row every device must name alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivel::ids {

std::string new_uuid();
// The same key gives the same id on every device.
std::string derived_uuid(std::string_view key);

}  // namespace brivel::ids
