// The ledger's list of void effects (commands/ledger/void_effects.hpp). Areas register at
// start-up and hosts may build more than one bridge, so the list is guarded and each run
// works on a copy taken under the lock.
#include <mutex>
#include <utility>

#include "commands/ledger/void_effects.hpp"

namespace brivel::commands::void_effects {

namespace {

std::mutex g_mutex;
std::vector<std::pair<std::string, Effect>> g_effects;

std::vector<std::pair<std::string, Effect>> registered() {
  std::lock_guard lock(g_mutex);
  return g_effects;
}

}  // namespace

void add(const std::string& area, Effect effect) {
  std::lock_guard lock(g_mutex);
  for (auto& [name, existing] : g_effects)
    if (name == area) {
      existing = effect;
      return;
    }
  g_effects.emplace_back(area, effect);
}

void check(db::Connection& conn, const std::string& journal_entry_id, bool received) {
  for (const auto& [area, effect] : registered())
    if (effect.check) effect.check(conn, journal_entry_id, received);
}

std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id) {
  std::vector<std::string> out;
  for (const auto& [area, effect] : registered())
    if (effect.describe)
      for (std::string& text : effect.describe(conn, journal_entry_id)) out.push_back(std::move(text));
  return out;
}

void undo(db::Connection& conn, const std::string& journal_entry_id) {
  for (const auto& [area, effect] : registered())
    if (effect.undo) effect.undo(conn, journal_entry_id);
}

}  // namespace brivel::commands::void_effects
