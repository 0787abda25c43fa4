/*
 * Supplies the current time from shared state under one mutex, and converts instants to and from
 * RFC 3339 text. now() reads what set_fixed() and shift_to() leave behind, and the text forms of
 * the current time are built on it, so they follow a pinned or shifted clock too. Calendar
 * arithmetic is left to the dates functions.
 */
#include "util/clock.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "util/dates.hpp"

namespace brivel::clock {

namespace {
std::mutex g_mutex;
std::optional<TimePoint> g_fixed;
std::chrono::system_clock::duration g_shift{0};
}  // namespace

TimePoint now() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A fixed time wins over the shift. set_fixed() leaves the shift alone, so releasing the pin
  // returns to the shifted clock.
  return g_fixed ? *g_fixed : std::chrono::system_clock::now() + g_shift;
}

void shift_to(TimePoint t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A pin left in place would hide the new shift from now().
  g_fixed.reset();
  g_shift = t - std::chrono::system_clock::now();
}

void set_fixed(std::optional<TimePoint> t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed = t;
}

std::string to_rfc3339(TimePoint t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1'000'000'000;
  int64_t ns = ns_total % 1'000'000'000;
  // Division truncates toward zero, so an instant before 1970 leaves a negative remainder and must
  // borrow a second: -1 ns becomes second -1 with 999,999,999 ns.
  if (ns < 0) {
    ns += 1'000'000'000;
    secs -= 1;
  }
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  dates::Date d = dates::from_days(days);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, static_cast<int>(rem / 3600),
                static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60));
  std::string out = buf;
  if (ns != 0) {
    char frac[16];
    // Takes the shortest of the three widths that loses nothing: 120,000,000 ns gives ".120",
    // while 1,500 ns gives ".000001500".
    if (ns % 1'000'000 == 0) std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ns / 1'000'000));
    else if (ns % 1000 == 0) std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(ns / 1000));
    else std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(ns));
    out += frac;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return to_rfc3339(now()); }

std::string today() { return to_rfc3339(now()).substr(0, 10); }

std::optional<TimePoint> parse_rfc3339(const std::string& text) {
  // Text shorter than ten characters yields a shorter piece, which dates::parse refuses.
  auto date = dates::parse(text.substr(0, 10));
  if (!date) return std::nullopt;
  int64_t secs = dates::to_days(*date) * 86400;
  int64_t ns = 0;
  if (text.size() > 10) {
    int h = 0, m = 0, s = 0;
    if (text.size() < 19 || (text[10] != 'T' && text[10] != ' ') ||
        std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &h, &m, &s) != 3)
      return std::nullopt;
    secs += h * 3600 + m * 60 + s;
    size_t i = 19;
    if (i < text.size() && text[i] == '.') {
      // The first fraction digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and
      // 50,000,000. After nine digits the scale is 0 and further digits add nothing.
      int64_t scale = 100'000'000;
      for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        ns += (text[i] - '0') * scale;
        scale /= 10;
      }
    }
    std::string zone = text.substr(i);
    // A time without a zone is taken as UTC; offsets other than zero are refused.
    if (zone != "Z" && zone != "+00:00" && zone != "") return std::nullopt;
  }
  return TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(secs) +
                                                                                   std::chrono::nanoseconds(ns)));
}

}  // namespace brivel::clock
