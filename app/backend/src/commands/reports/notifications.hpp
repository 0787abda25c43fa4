// The list of things in the books that need the owner's attention today.
//
// Invariant: computed afresh on every call from invoices, bills, closing
// periods, the journal, products and tax paid marks, with "today" taken once
// from the program's clock; nothing is stored or marked as read, so the same
// books on the same day give the same list in the same order.
#pragma once

#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::notifications {

struct AppNotification {
  std::string id;
  std::string notification_type;
  std::string title;
  std::string message;
  std::string severity;
};
BRIVEL_RECORD(AppNotification, id, notification_type, title, message, severity)

std::vector<AppNotification> get_notifications(db::Database& db, const std::string& organization_id);

}  // namespace brivel::commands::notifications
