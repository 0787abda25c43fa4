// The month-end checklist: a read-only look at a date range's books before it
// is closed.
//
// Invariant: it never writes and never fails on a query (a count it cannot
// read counts as 0); `all_resolved` is false exactly when the range holds an
// unbalanced posted entry, no entry at all, or an asset or rent purchase
// without its asset record.
#pragma once

#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::closing {

struct ClosingChecklistItem {
  std::string item_type;
  std::string description;
  bool resolved = false;
};
BRIVEL_RECORD(ClosingChecklistItem, item_type, description, resolved)

struct ClosingChecklist {
  std::string period_start;
  std::string period_end;
  std::vector<ClosingChecklistItem> items;
  bool all_resolved = false;
};
BRIVEL_RECORD(ClosingChecklist, period_start, period_end, items, all_resolved)

ClosingChecklist get_closing_checklist(db::Database& db, const std::string& organization_id,
                                       const std::string& period_start, const std::string& period_end);

}  // namespace brivel::commands::closing
