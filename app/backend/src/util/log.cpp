/*
 * Hands lines to one shared sink while holding the mutex, so a sink must not call back into these
 * functions.
 */
#include "util/log.hpp"

#include <mutex>

namespace brivel::log {

namespace {
std::mutex g_mutex;
Sink g_sink;
}  // namespace

void set_sink(Sink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void info(const std::string& target, const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) g_sink(target, line);
}

}  // namespace brivel::log
