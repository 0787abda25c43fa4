// Random version 4 UUIDs, lower-case and hyphenated: every row's id.
#pragma once

#include <string>

namespace brivel::ids {

std::string new_uuid();

}  // namespace brivel::ids
