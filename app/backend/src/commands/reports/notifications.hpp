// The list of things in the books that need the owner's attention today.
//
// Invariant: computed afresh on every call from invoices, bills, closing
// periods, the journal, products and tax paid marks, with "today" taken once
// from the program's clock, so the same books on the same day give the same
// list in the same order. The one exception is what sync told the user (a
// record that landed in a month closed here, a number given anew): those are
// facts of a moment that the books cannot show afterwards, so they are stored
// when they happen and listed first, newest first, until the user dismisses
// them (their type begins "sync_", which is how the page knows them).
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

// Closes one stored notice of the organization; an id that names none (closed already,
// or another organization's) changes nothing.
void dismiss_notification(db::Database& db, const std::string& organization_id, const std::string& notification_id);

}  // namespace brivel::commands::notifications
