// The program's one clock.
//
// Business "today" and the current month come from UTC. Tests (and the
// headless host, through BRIVEL_FAKE_NOW) may pin the clock so that rules that
// depend on the date are checked at their boundaries.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace brivel::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();
// RFC 3339 UTC with "+00:00" and 0, 3, 6 or 9 fraction digits, so that text
// order is time order.
std::string now_rfc3339();
std::string to_rfc3339(TimePoint t);
// Today's UTC date as YYYY-MM-DD.
std::string today();

// Pins the clock (nullopt releases it).
void set_fixed(std::optional<TimePoint> t);
// Moves the clock so that it reads `t` now and keeps running from there.
void shift_to(TimePoint t);
// Parses "YYYY-MM-DDTHH:MM:SS[.f]Z" or "+00:00", or a bare "YYYY-MM-DD" (midnight UTC).
std::optional<TimePoint> parse_rfc3339(const std::string& text);

}  // namespace brivel::clock
