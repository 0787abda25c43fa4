// The outbox of the books: every write to a table that travels to the other devices
// leaves a row here, in the same transaction, by triggers made from the one list of
// travelling tables below. The page pushes what the outbox holds and acknowledges it;
// nothing depends on a command or the page remembering to queue a change.
//
// Invariants:
// - a row of a travelling table, or of one of its child tables, that is written
//   (inserted, changed, deleted) outside an apply of pulled records, of an organization
//   that has been taken once or came from elsewhere, names its record
//   (entity type, id, organization) in `sync_outbox`; a journal entry that becomes
//   voided names it once more with the action "void";
// - a row has at most one pending change (one not yet taken), its latest, carrying the
//   row's last void or removal; a change taken stays until acknowledged, so a change
//   made after a take is never cleared by that take's acknowledgement;
// - while `sync_applying` holds a row (only ever inside the transaction of an apply
//   of pulled records, which removes it before it commits) nothing is written here:
//   what arrived from elsewhere is not sent back;
// - the list names tables only; which columns travel is the sync description's.
#pragma once

#include <vector>

#include "db/database.hpp"

namespace brivel::db::sync_outbox {

// A table whose rows travel as records of `entity_type`. A child table's rows travel
// inside their parent's record: `parent_column` names the parent row, and
// `parent_table` is where its organization is read.
struct TravellingTable {
  const char* entity_type;
  const char* table;
  const char* parent_column = nullptr;
  const char* parent_table = nullptr;
};

// The condition naming the outbox's rows of the organization bound to ?1, as the outbox's
// index finds them (in its order), and its rows that name none (a child row whose parent
// went with it).
inline constexpr const char* kRowsOfOrganization =
    "substr(organization_id, -8) = substr(?1, -8) AND +organization_id = ?1";
inline constexpr const char* kRowsOfNoOrganization = "substr(organization_id, -8) IS NULL";

// In the order a device applies them: a row is there before the rows that name it.
const std::vector<TravellingTable>& travelling_tables();

// Creates the outbox, the apply guard and the triggers of every travelling table that
// has none yet. Safe to repeat; a file upgraded to it starts with an empty outbox.
void install(Connection& conn);

// Keeps the outbox at one pending change per row, from here on (see kOnePendingChange):
// made by the upgrade step that first brings an outbox to that form.
void keep_one_change_per_row(Connection& conn);

// The books of an organization made here keep no outbox until they are first taken: no
// other device can hold a row of them before that, so the first take queues every row of
// them at once (queue_unsent) and the outbox keeps each change from then on. A user who
// never signs in so keeps no outbox at all. An organization that arrives with the id it
// has elsewhere (a restore, another device) keeps its outbox from the start.
void hold_until_first_take(Connection& conn, const std::string& organization_id);
void queue_unsent(Connection& conn, const std::string& organization_id);
// A change the sync rules make beside the triggers (what an apply decides must travel on:
// a removal, a row derived here), queued as a trigger queues one.
void queue(Connection& conn, const std::string& entity_type, const std::string& entity_id,
           const std::string& organization_id, const std::string& action);

// Outbox triggers are off for the rest of the current transaction.
void begin_applying(Connection& conn);
void end_applying(Connection& conn);

// Every trigger made here: each does nothing while applying, so a long apply may set
// them aside inside its transaction (a statement that fires a trigger, even one whose
// condition fails, copies aside every page it changes) and put them back before it ends
// applying.
std::vector<SchemaObject> triggers(Connection& conn);

}  // namespace brivel::db::sync_outbox
