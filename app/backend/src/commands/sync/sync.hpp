// Cloud synchronisation, backend side: building sync records from the books,
// applying records pulled from the cloud, and asking the cloud which
// organizations the signed-in user owns.
//
// The sync code's own words:
// - record: one row as it travels ({entity_type, entity_id, action, data, timestamp});
//   its `data` holds the row's travelling columns and its child rows (an entry's
//   lines, a document's payments and lines, a bank account's statement lines, an
//   asset's register). Columns that stay are those only this device needs.
// - description: the one list of synced tables (description.hpp), each with its columns,
//   children and its type's own rules (hooks, in types/); everything else is derived.
// - here: on this device (a row "here" is in this file's books).
// - newer / older: by a row's version column (its `updated_at`, or `created_at` for a
//   table of facts); an older record does not undo a newer row.
// - facts: rows written once and never changed (a stock move, an asset's register
//   month); a record only adds them.
// - removal: a row taken out with what it belongs to (sample books replaced, an asset's
//   register with the asset), remembered in sync_deletions so an older record of it
//   stays out; a journal entry is otherwise never removed but voided.
// - made again: a row created after a removal of its id (the sample books loaded again);
//   it is a new row, not an edit of the one removed.
// - took: what a removal says it took of the child rows that keep a parent (statement
//   lines, a user's payments), sent with it; a child it did not take was written where
//   the removal was not yet known, and keeps its parent on every device ("kept").
// - held: a record of a row removed here, put aside in the call in case a later record
//   (a document carrying its contact) brings the row back.
// - claim: the number a numbered row (an entry, an invoice, a bill) was given by the
//   device that wrote it (`original_number`). Of the rows claiming one number the first
//   created holds it; the others give way ("settle") to the next numbers no row claims.
// - waiting number: a number a row stands under within one call until its series is
//   settled (below zero for an entry, "~" and its id for a document).
// - keeper: of two accounts of one code, the one with the smaller id, into which the
//   other is merged (account_merge.hpp).
// - told: what the user is told of what sync did here (a record landing in a closed
//   period, a number given anew), see told.hpp; also what a record tells another device.
// - outbox: the rows written here since the cloud last took them (outbox.cpp).
// - stale / skipped: a record that changed nothing here (older, removed, or giving way).
// - waits: a pulled record that names a row not here yet (an invoice before its contact,
//   a void before its entry), kept in sync_waiting and applied again with every later
//   call for its organization until that row arrives (apply.cpp).
//
// Invariants:
// - the export commands only read; the paged export walks the same rows in
//   the same order as the whole one (types in order, ids ascending within a
//   type), so its pages put together are the whole export;
// - `apply_remote_changes` writes inside one transaction and each record
//   inside its own savepoint, so a record either lands whole (an entry with
//   every one of its lines) or leaves nothing behind; an entry without lines,
//   or with a line that cannot be applied here, is refused and listed;
// - an applied entry holds exactly the lines its record carries, and a line
//   id stays with the one entry it belongs to: a record naming another
//   entry's line is refused whole;
// - every id a record names (its row, its lines' accounts, a document's contact,
//   entry and payments) is its organization's or new here: a record touching another
//   organization's row is refused whole; values are read strictly (see Incoming);
// - a record older (`updated_at`) than the row it would replace does not undo it, and
//   a voided entry stays voided;
// - one number names one entry (one document) on every device, derived from the rows
//   alone: each row claims the number its writer gave it; of the rows claiming one
//   number the one created first, then the smaller id, holds it, and the others take,
//   in the order they were created, the first numbers after their claims that no row
//   claims. A record's number never overrides a row's here, so neither clocks nor the
//   order records arrive in change the numbers; a row this device knew by a number
//   that changes is told of here;
// - a journal entry is never deleted: a void travels as the action "void" and is
//   applied as this device's own void (an older device's "delete" reads as a void);
// - a document's payments travel inside its record and are only added; its status is
//   derived here from the payments and the void this device holds, never taken from a
//   record;
// - an asset's register months are only added by records (never one whose entry was
//   voided or removed here) and its status is derived from them here; an asset's
//   removal takes its charges here, and a charge of a removed asset stays out;
// - an entry removed (with what it belonged to) takes its reversal with it, and a
//   reversal of an entry removed here stays out: a void made where the removal was not
//   yet known leaves no reversal of nothing anywhere;
// - every column the schema gives a synced table or a child table travels and lands,
//   an entry's lines and a document's payments included;
// - a refusal is said in Indonesian, never in the database's own words;
// - each exported entry line carries its account's code, name and type, so a
//   device whose chart was made apart (a restored organization, an account
//   created by a stock count) resolves the line to its own account of that
//   code, or creates it; table and column names come from the fixed
//   statements below, never from the incoming records;
// - of an organization's accounts holding one code the one with the smaller id
//   keeps it, and the other is merged into it here whichever arrives first, the
//   newer version of the two standing, a later edit of either landing on the keeper
//   (see account_merge.hpp);
// - `fetch_cloud_orgs` never touches the database and talks HTTPS only
//   (plain HTTP exists solely for a loopback test server).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"

namespace brivel::db {
class Connection;
class Database;
}  // namespace brivel::db

namespace brivel::commands::sync {

using codec::json;

// A record as it arrives from the cloud. All five keys are required; `data`
// may be any JSON value, null included (see the codec below). `data` points
// into the call's arguments, which the bridge keeps for as long as the
// handler runs: a restore's records are most of a call's arguments, and a
// copy of them cost a fifth of its time.
struct RemoteEntity {
  std::string entity_type;
  std::string entity_id;
  std::string action;
  const json* data = nullptr;
  std::string timestamp;
};

// The records of one call, and the organization the caller pulls them for: every
// record must then be that organization's (a deletion or a void names no organization
// of its own, and without it is refused).
struct ApplyRemoteInput {
  std::vector<RemoteEntity> entities;
  std::optional<std::string> organization_id;
};

// A row named by its type and id.
struct SyncRef {
  std::string entity_type;
  std::string entity_id;
};
BRIVEL_RECORD(SyncRef, entity_type, entity_id)

// `skipped`: records of a type or action this device does not apply, records older than
// the row they would replace, and records of an account that gave its code to another. `renumbered`: rows this call
// gave another number than they had here or their record carried (a number two devices gave apart); their records
// travel again, for older devices, which take a record's number as it comes.
struct ApplyResult {
  int64_t applied = 0;
  int64_t skipped = 0;
  std::vector<std::string> errors;
  std::vector<SyncRef> renumbered;
  // Records of the organization kept here after the call until a row they name arrives.
  int64_t waiting = 0;
};
BRIVEL_RECORD(ApplyResult, applied, skipped, errors, renumbered, waiting)

struct CloudOrg {
  std::string id;
  std::string name;
  std::string business_type;
};
BRIVEL_RECORD(CloudOrg, id, name, business_type)

// Both answer with records written straight as JSON text: an array of every
// row of the organization (its whole text at once: for the bench and the
// tests; the page walks `export_sync_page`), and one entry's record or null. A record is
// {entity_type, entity_id, action: "create", data, timestamp}; `data` holds
// the row's columns under keys in name order, an entry's with its "lines".
codec::JsonText export_all_for_sync(db::Database& db, const std::string& organization_id);

// One page of the export: at most `limit` records after `cursor`, and the
// cursor of the next page (null once the last record has been sent; a page
// that ends exactly on the last record still names a next page, which is
// empty). A cursor is the last sent record's type and id, "journal_entry:ID":
// a row written meanwhile behind it goes with the queue, not with this walk.
// No cursor (or an empty one) starts at the first record; `limit` defaults
// to kSyncPageRecords and may be at most kMaxSyncPageRecords.
struct SyncPage {
  std::vector<RemoteEntity> records;
  std::optional<std::string> next_cursor;
};
BRIVEL_RECORD(SyncPage, records, next_cursor)
inline constexpr int64_t kSyncPageRecords = 5'000;
inline constexpr int64_t kMaxSyncPageRecords = 50'000;
codec::JsonText export_sync_page(db::Database& db, const std::string& organization_id,
                                 const std::optional<std::string>& cursor, std::optional<int64_t> limit);
codec::JsonText get_journal_sync_payload(db::Database& db, const std::string& journal_entry_id);
// One row's record as it stands, with `action` ("create" or "update"); or, for
// `action` "void" of a journal entry, the void as the voiding device wrote it
// ({organization_id, reversal_date, updated_at}). Null when the row is not here.
codec::JsonText get_sync_record(db::Database& db, const std::string& entity_type, const std::string& entity_id,
                                const std::string& action);
// The same for a caller that holds the connection.
codec::JsonText sync_record(db::Connection& conn, const std::string& entity_type, const std::string& entity_id,
                            const std::string& action);
// Puts a row of a synced table in the outbox, as a write of this device's own does.
void note_written(db::Connection& conn, const std::string& entity_type, const std::string& entity_id);

// The outbox as records, oldest change first: every row written here since the last
// acknowledgement, each once, as it stands now (a row gone as its deletion, a voided
// entry with its void as well), of the changes up to `up_to`; null `up_to` when the
// outbox holds nothing of the organization. At most `limit` changes (default
// kOutboxChanges) are taken at once.
struct OutboxPage {
  std::vector<RemoteEntity> records;
  std::optional<int64_t> up_to;
};
BRIVEL_RECORD(OutboxPage, records, up_to)
inline constexpr int64_t kOutboxChanges = 2'000;
codec::JsonText take_sync_outbox(db::Database& db, const std::string& organization_id, std::optional<int64_t> limit);
// The cloud took the records of a page: its changes up to `up_to` leave the outbox (those
// written since stay). Answers how many changes left.
int64_t ack_sync_outbox(db::Database& db, const std::string& organization_id, int64_t up_to);
// Before a row of a synced table is deleted here: remembers it (see sync_deletions), so
// that a record of it written elsewhere before the deletion does not bring it back.
void remember_deletion(db::Connection& conn, const std::string& entity_type, const std::string& entity_id);
// After a void made here: a document a user's payment kept against a removal made
// elsewhere goes once that payment is voided (see kept_removal_lands).
void held_removals_after_void(db::Connection& conn, const std::string& journal_entry_id);
// What a removal of the row here took of the child rows that keep a parent (a bank
// account's statement lines, a document's user payments), as its deletion's record tells
// it under "took"; none when the removal says nothing of them.
std::optional<std::string> told_removal_took(db::Connection& conn, const std::string& entity_type,
                                             const std::string& entity_id);
// The row as it stood when removed here, for a type whose removal tells it (see
// SyncedTable::tells_as_removed); none when this device did not hold it then.
std::optional<std::string> told_as_removed(db::Connection& conn, const std::string& entity_type,
                                           const std::string& entity_id);
std::vector<std::string> list_journal_ids_for_org(db::Database& db, const std::string& organization_id);
ApplyResult apply_remote_changes(db::Database& db, const ApplyRemoteInput& input);

// How many pulled records of the organization wait here for a row they name (see
// apply_remote_changes): the sync card says so while any do.
int64_t count_sync_waiting(db::Database& db, const std::string& organization_id);
// A restore's first and last steps. Into a file that holds little else, the ledger's
// report indexes are set aside while the books arrive in batches (each batch would
// otherwise rewrite most of the restored organization's pages of them) and made once at
// the end; beside larger books they stay, so making them never costs what the other
// organizations hold, and their reports keep their speed. Reports in
// between are correct either way; a restore that never finishes has them made again by
// the next start.
void begin_restore(db::Database& db, const std::string& organization_id);
void finish_restore(db::Database& db);
std::vector<CloudOrg> fetch_cloud_orgs(const std::string& token);

// The one description of the synced tables, as names: each table (child tables, an
// entry's lines and a document's payments, included) with its columns that travel and
// those that stay on the device; and the entity types in the order a device applies them.
struct SyncedTableColumns {
  std::string table;
  std::vector<std::string> travelling;
  std::vector<std::string> staying;
};
std::vector<SyncedTableColumns> synced_table_columns();
// The same for a device whose file has `books`' columns: a column its schema adds to a
// synced table travels, with no line in the description.
std::vector<SyncedTableColumns> synced_table_columns(db::Connection& books);
std::vector<std::string> synced_entity_types();

// Tests only: runs `sql` (a column added to a synced table, or dropped again) on the
// schema of a new file, which the sync description is made from, and describes the synced
// tables again, as a device of a version whose upgrade step adds the column would.
void change_described_schema_for_tests(const std::string& sql);

// Tests only: points `fetch_cloud_orgs` at a loopback test server
// ("http://127.0.0.1:PORT" or "http://localhost:PORT"); nullopt restores the
// built-in base URL. Any other URL is refused with std::invalid_argument, so
// this can never send the token anywhere but the local machine.
void set_cloud_base_url_for_tests(std::optional<std::string> base_url);

}  // namespace brivel::commands::sync

namespace brivel::codec {

// `data` must be present but may be null, which the generic record codec
// (null counts as missing) cannot express.
template <>
struct Codec<commands::sync::RemoteEntity> {
  static commands::sync::RemoteEntity decode(const json& j, const std::string& where);
};

}  // namespace brivel::codec

namespace brivel::commands::sync {
BRIVEL_RECORD(ApplyRemoteInput, entities, organization_id)
}  // namespace brivel::commands::sync
