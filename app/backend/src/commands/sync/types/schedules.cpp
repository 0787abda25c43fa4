// Scheduled transactions as they travel. A schedule is stopped for good (no command starts
// one again), while every device that opens the books moves its next date on: a stop made
// on one device stays whatever later run of the schedule another device sends.
//
// Invariant: a schedule stopped on any device is stopped on every device that heard of it,
// whichever record of it arrives first or is the newer.
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

namespace {

const char* const kStoppedHere = "SELECT COUNT(*) FROM scheduled_transactions WHERE id = ?1 AND is_active = 0";

// A newer record of a schedule stopped here (a run on a device that had not heard of the
// stop) lands stopped.
bool land_schedule(Statements& sql, const SyncedTable& t, const Call&, const std::string& organization_id,
                   const std::string& id, const Incoming&, bool here, std::vector<Value>& row) {
  if (here && sql.integer(kStoppedHere, id).value_or(0) > 0) row[column_at(t.travelling, "is_active")] = int64_t{0};
  land_row(sql, t, organization_id, id, row, here);
  return true;
}

// An older record still brings its stop.
void older_brings_stop(Statements& sql, const SyncedTable&, const std::string&, const std::string& id,
                       const Incoming& in) {
  if (in.has_key("is_active") && in.flag("is_active") == 0)
    sql.execute("UPDATE scheduled_transactions SET is_active = 0 WHERE id = ?1", id);
}

}  // namespace

SyncedTable schedule_table() {
  SyncedTable t = described("scheduled_transaction", "scheduled_transactions", {{"id", Kind::Text}});
  t.rules.land = &land_schedule;
  t.rules.older_brings = &older_brings_stop;
  return t;
}

}  // namespace brivel::commands::sync
