/*
 * Makes UUID text from 128 bits that are either random or hashed from a key. Random bits come from
 * a generator owned by the calling thread, or from one shared stream while a seed is pinned;
 * laid_out() stamps the version and variant in each case.
 */
#include "util/ids.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

namespace brivel::ids {

namespace {

std::string laid_out(uint64_t hi, uint64_t lo, uint64_t version) {
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | (version << 12);
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

// A pinned stream is one for every thread, so that no two threads draw the same ids.
std::mutex g_pinned_mutex;
std::optional<std::mt19937_64> g_pinned;
// Lets new_uuid() skip the mutex while no stream is pinned.
std::atomic<bool> g_is_pinned{false};

}  // namespace

void pin_stream(std::optional<uint64_t> seed) {
  std::lock_guard<std::mutex> lock(g_pinned_mutex);
  if (seed) g_pinned.emplace(*seed);
  else g_pinned.reset();
  g_is_pinned = seed.has_value();
}

std::string new_uuid() {
  if (g_is_pinned) {
    std::lock_guard<std::mutex> lock(g_pinned_mutex);
    // Tested again under the lock, because the pin may be released after the flag was read.
    if (g_pinned) {
      // Drawn in its own statement because argument evaluation order is unspecified, and a swap of
      // the halves would change replayed ids.
      const uint64_t hi = (*g_pinned)();
      return laid_out(hi, (*g_pinned)(), 4);
    }
  }
  thread_local std::mt19937_64 rng([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  const uint64_t hi = rng();
  return laid_out(hi, rng(), 4);
}

std::string derived_uuid(std::string_view key) {
  // Two FNV-1a hashes of the key.
  auto fnv = [&](uint64_t h) {
    for (unsigned char c : key) {
      h ^= c;
      // Unsigned overflow wraps, as FNV-1a requires. Changing a constant here or a start value
      // below would change the id of every key.
      h *= 1099511628211ULL;
    }
    return h;
  };
  return laid_out(fnv(14695981039346656037ULL), fnv(0x9E3779B97F4A7C15ULL), 8);
}

}  // namespace brivel::ids
