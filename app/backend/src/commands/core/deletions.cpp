/*
 * Holds one process-wide listener in an atomic pointer and calls it synchronously on the remover's
 * connection; with none registered, telling does nothing.
 */
#include "commands/core/deletions.hpp"

#include <atomic>

namespace brivel::commands::deletions {

namespace {
std::atomic<Listener> g_listener{nullptr};
}

void listen(Listener listener) { g_listener.store(listener); }

void tell(db::Connection& conn, const std::string& entity_type, const std::string& entity_id) {
  // Loaded once, so the pointer tested is the pointer called even if listen replaces it meanwhile.
  if (const Listener listener = g_listener.load()) listener(conn, entity_type, entity_id);
}

}  // namespace brivel::commands::deletions
