// The one description of the synced tables, inside the sync code: each table with its
// columns (those that travel and those that stay), its child tables, and the rules of its
// own type as hooks (see TypeRules). The export, the apply and the page's order of
// application are all derived from it.
//
// Invariant: the shared machinery (export, reading a record, apply, numbers, removals)
// never names a type; whatever one type does that another does not is a hook or a field
// of its description, set in its own file under types/.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/codec.hpp"
#include "commands/sync/sync.hpp"
#include "db/database.hpp"

namespace brivel::commands::sync {

// How a column travels in `data` and how an arriving value is read (see Incoming):
// - Text: text that must be there; OptText: text or null;
// - Date: a YYYY-MM-DD date; Time: an RFC 3339 time (absent: the row's creation time,
//   else now);
// - Flag: 0 or 1 (any other value reads as 1);
// - Number: an entry number, whole, from 1 to the largest a device gives
//   (posting::kLargestEntryNumber); OptNumber: the same or null;
// - Amount: a number within checks::kAmountLimit and not below zero; Signed: the same,
//   either side of zero; OptSigned: Signed or null.
enum class Kind { Text, OptText, Date, Time, Flag, Number, OptNumber, Amount, Signed, OptSigned };

// The column of a numbered row (an entry, a document) holding the number the device that
// wrote it gave it: its claim (see numbers.cpp).
constexpr const char* kClaimColumn = "original_number";

struct Column {
  const char* name;
  Kind kind;
  // False for a column that stays on the device: the link to the parent row of a
  // child table, which the parent's record says by carrying the child.
  bool travels = true;
  // For a column records from older devices do not carry: when the key is absent the
  // row keeps its value here, and a new row takes this one ("" reads as null).
  const char* when_absent = nullptr;
  // A figure this device derives from the facts it holds (a product's stock): a new row
  // takes the value the record carries, a row here keeps its own.
  bool derived = false;
};

// Rows that belong to one row of a synced table and travel inside its record, under
// `key`: an entry's lines, a document's payments and lines, a bank account's statement
// lines, an asset's register. Every column the schema gives a child table travels and
// lands. An entry's lines and a document's payments keep rules of their own (a line's
// account found by its code, a line id staying with its entry, payments only added: see
// types/entries.cpp, types/documents.cpp); every other child is `generic`: the record
// holds all of the parent's rows of it, which land as sent.
struct ChildTable {
  const char* key;
  const char* table;
  const char* parent_column;
  std::vector<Column> columns;  // every column of the table
  // Exported beside the travelling columns, read from elsewhere (a line's account).
  std::vector<Column> extra;
  // The travelling columns, then `extra`, then the rowid, of one parent's rows.
  std::string select;
  bool generic = false;
  // One row written (its travelling columns, then the parent's id, then for payments the
  // organization's); for generic children the parent's rows a record no longer names
  // removed, and the parent a child id has.
  std::string upsert, remove_others, remove_all, parent_of;
  // An entry's line as it stands here, by id and entry: the columns a record from an older
  // device may leave out (see Column::when_absent).
  std::string kept;
  // Rows written once each (an asset's register: a month posted), so a record only adds
  // them: one written apart, or after the record was, stays, whatever record of the
  // parent arrives last, and even an older record of the parent brings its rows.
  bool facts = false;
  // Rows a user writes into the parent that keep it against a removal that did not take
  // them (a document's payments; statement lines keep theirs by their own times, see
  // keeps_parent).
  bool users_rows = false;
  // A row's time of creation here, by id, for rows with times of their own (a statement
  // line: see LinesAcrossRemoval); none for the others.
  std::string made = {};
  // Whether the schema holds each row to a parent that exists (a foreign key): a parent new
  // here then has no rows yet.
  bool held_by_parent = false;
  // A generic child's row written where no row holds its id (see SyncedTable::insert).
  std::string insert = {};
  // The columns of `columns` that travel, in order (set with the parent's description).
  std::vector<Column> travelling = {};
};

// A column's value as a record carries it and a statement binds it.
using Value = std::variant<std::monostate, std::string, int64_t, double>;

class Statements;
class Incoming;
struct Call;
struct SyncedTable;

enum class Outcome { applied, stale };

// After the rows of a table arrived in a call: what this device derives from them
// (a product's stock from its movements), once per organization with the ids applied.
using AfterApply = void (*)(db::Connection& conn, const std::string& organization_id,
                            const std::vector<std::string>& ids);

// What one type does beyond what every type shares. Each hook is optional; a type
// without any is applied by the shared machinery alone.
struct TypeRules {
  // A record of a row not here, before it lands: an outcome when the record is done with
  // here (it stays out, or lands on another row), none to go on.
  std::optional<Outcome> (*arriving)(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                                     const std::string& id, const std::vector<Value>& row) = nullptr;
  // Whether the record is always of a row removed, never of one made again under its id.
  bool (*never_made_again)(const SyncedTable& t, const std::vector<Value>& row) = nullptr;
  // A record of a row removed here, held back (`data` as it came).
  void (*held)(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
               const json& data, const std::vector<Value>& row) = nullptr;
  // What a record older than the row here still brings (a document's payments).
  void (*older_brings)(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                       const Incoming& in) = nullptr;
  // Lands the row in place of the shared landing (land_row); false when the record gives
  // way and changes nothing. `here`: the row was here before.
  bool (*land)(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
               const std::string& id, const Incoming& in, bool here, std::vector<Value>& row) = nullptr;
  // What goes with the row when a removal made elsewhere takes it here, before the row.
  void (*removing)(Statements& sql, const std::string& organization_id, const std::string& id) = nullptr;
  // The child rows the row was written with (named after it), which give way to a row
  // made again under its id.
  void (*drop_own)(Statements& sql, const std::string& id) = nullptr;
  // The entries of a user's rows that left the row before a removal of it here (see
  // kLeftBefore).
  std::vector<std::string> (*left_before)(db::Connection& conn, const std::string& id) = nullptr;
  // Whether something beside the row's own children keeps it against a removal made
  // elsewhere (a contact named only by documents the removal left).
  bool (*kept_for)(Statements& sql, const Call& call, const std::string& id) = nullptr;
  // A deletion's record of the type: true when the type took it in hand.
  bool (*deletion)(Statements& sql, const RemoteEntity& record, const Call& call) = nullptr;
  // The action "void", for a type that has one.
  void (*apply_void)(Statements& sql, const RemoteEntity& record, const Call& call) = nullptr;
  // The record of a void, as the voiding device writes it.
  codec::JsonText (*void_record)(db::Connection& conn, const std::string& id) = nullptr;
  // What travels beside the row in its `data` (a document's contact).
  void (*carries)(db::Connection& conn, json& data) = nullptr;
  // An older device's part of a row (see whole_row_of_part): true when the type made
  // `whole` of it.
  bool (*older_part)(const RemoteEntity& record, json& whole) = nullptr;
  // A row of a numbered table this call gave another number (see numbers.cpp).
  void (*renumbered)(Statements& sql, const std::string& organization_id, const std::string& id,
                     const Value& number) = nullptr;
  // What a record says beside its row, whether the row landed or the row here is newer
  // (an older device's product row: the stock it stood at there).
  void (*says)(Statements& sql, const std::string& organization_id, const RemoteEntity& record,
               const Incoming& in) = nullptr;
  AfterApply after_apply = nullptr;
};

// One synced table: every column of it (those that travel and those that stay on the
// device), in the order of the table. The tables are listed in the order a device
// applies them, so that a row is there before the rows that name it; the export and
// the page's order of application follow the same list.
//
// Records go out in id order. A restore applies them in that order, in calls of
// thousands, and ids are random: in id order each call fills one stretch of every
// index keyed by id (an entry's, its lines' by entry), where in number order each call
// touched and rewrote nearly every page of them. The table is walked through its id
// index with the organization checked per row (`+` keeps the planner off the
// organization's index, which would hand the rows over in number order and need them
// all sorted).
struct SyncedTable {
  const char* entity_type = nullptr;
  const char* table = nullptr;
  std::vector<Column> columns;
  // A number unique within the organization (see numbers.cpp); null for none. A text
  // number is of a series of `number_prefix` and digits.
  const char* number_column = nullptr;
  const char* number_prefix = nullptr;
  std::vector<ChildTable> children;
  // Written whole again under its id, never updated in place (see described).
  bool written_whole = false;
  // Never removed by a record: a deletion of it, and a removal carried by a row made
  // again, change nothing (a closed period is reopened, never deleted).
  bool never_removed = false;
  // A removal of it carries the row as it stood when removed here (kAsRemoved): an edit
  // the removal replaced in the outbox reaches the devices that keep the row.
  bool tells_as_removed = false;
  TypeRules rules;

  // Derived from the above, once.
  std::vector<Column> travelling;
  // The column whose time decides which of two records of a row is the newer.
  const char* version_column = "updated_at";
  std::string select_by_org, select_after, select_one, upsert, here, kept, remove;
  // The row written where no row holds its id. The upsert's conflict clause makes SQLite
  // copy aside every page the statement touches, in case it fails half-way (its update
  // names other tables); a plain insert checks everything before it writes. A table
  // written whole has the one statement for both.
  std::string insert;
  // The row's time of creation here, which a removal is judged against (see sync_deletions);
  // empty for a table without one.
  std::string made;
  // Of a numbered table: the row holding a number, with its claim; the rows of every
  // organization standing away from their claim; a row's number set (its claim kept); a
  // row's number.
  std::string number_holder, away_from_claim, set_number, number_now;
};

std::string join_names(const std::vector<Column>& columns, const char* prefix = "");
std::vector<Column> travelling_of(const std::vector<Column>& columns);
std::string placeholders(size_t count);
// A table's columns as listed, then every other column `schema` gives it.
std::vector<Column> with_schema_columns(db::Connection& schema, const char* table, std::vector<Column> columns);
// A new file's schema, made once in memory: what a device of this version holds.
db::Connection& new_file_schema();
// A table described: its listed columns with the schema's, and its statements derived.
SyncedTable described(const char* entity_type, const char* table, std::vector<Column> columns,
                      const char* number_column = nullptr, std::vector<ChildTable> children = {},
                      bool written_whole = false);
// A generic child table: its columns are the schema's.
ChildTable child_of(const char* key, const char* table, const char* parent_column);

const std::vector<SyncedTable>& synced_tables();
const SyncedTable* table_of(std::string_view entity_type);
int rank_of(const std::string& entity_type);
size_t column_at(const std::vector<Column>& columns, std::string_view name);
const ChildTable& child_named(const SyncedTable& t, std::string_view key);

// ---- export (export.cpp) ----

// One row's record as the export writes it, with `action`; null when the row is not
// here (or not complete).
codec::JsonText one_record(db::Connection& conn, const SyncedTable& table, const std::string& id,
                           std::string_view action);
// The key under which a removal's time travels: in a deletion's record, and in the record
// of a row made again under the id since (see sync_deletions), so that a device that had
// not heard of the removal takes it before the row.
constexpr std::string_view kRemovedAt = "removed_at";
// The key under which a removal tells the child rows that keep a parent (see
// keeps_parent) it took, by id under each child's key: a row it did not take was written
// where the removal was not yet known, and keeps its parent on every device (see
// missed_by_removal). Told beside the removal's time, in a deletion's record and in the
// record of a row made again.
constexpr std::string_view kTook = "took";
// Under kTook as well: the entries of a user's rows that left the parent before its removal
// (a payment its entry's void took off its document), which the removal took as surely. A
// device the void had not reached yet holds such a row still, and does not keep the parent
// for it.
constexpr std::string_view kLeftBefore = "left_before";
// The key under which a deletion's record carries the row as it stood when removed (see
// SyncedTable::tells_as_removed).
constexpr std::string_view kAsRemoved = "as_removed";
// Child rows that keep their parent against a removal that did not take them: a bank
// account's statement lines (rows with times of their own), a document's payments.
bool keeps_parent(const ChildTable& c);
// Of `ids`, child rows of `parent` that can keep it: a row the parent was written with
// (the sample's payments, see documents::own_payment_prefix) goes with it wherever it goes.
std::vector<std::string> keeping(const ChildTable& c, const std::string& parent, std::vector<std::string> ids);
// The ids of a record's child rows (see kTook).
std::vector<std::string> ids_in(const json* rows);
// What the removal of `id` remembered here took (see kTook): as it was told, else from the
// row's record kept when it went here. Null when it says nothing.
json removal_took(db::Connection& conn, const SyncedTable& t, const std::string& id);
// Remembers a row about to be removed with its record (see sync_deletions), removed at
// `removed_at` ("": by this device, timed by the removal's trigger; none: for good).
void remember_removed_row(db::Connection& conn, const std::string& entity_type, const std::string& entity_id,
                          const std::optional<std::string>& removed_at);
// The statement remembering it (removals.cpp): ?1 type, ?2 id, ?3 organization, ?4 the
// row's record, ?5 the time.
extern const char* const kRememberRemovedRow;

}  // namespace brivel::commands::sync
