// Applying records: the call (one transaction, records in the description's order, the
// careful pass after a refusal), and the shared apply of one row's record: its ownership,
// its version against the row here, a removal it carries or meets, its children, and the
// derivations after. Whatever one type does beyond that is its hook (see TypeRules).
//
// Invariant: no record lands half: a refused record leaves nothing behind, and the call
// commits the rest with the day sums and the numbers settled.
#include <algorithm>

#include <sqlite3.h>

#include "commands/core/checks.hpp"
#include "commands/ledger/report_sql.hpp"
#include "commands/sync/apply.hpp"
#include "db/schema.hpp"
#include "db/sync_outbox.hpp"
#include "util/ids.hpp"

namespace brivel::commands::sync {

namespace {

// Triggers set aside for one `apply_remote_changes` call, whose work the call does
// itself, once, before it puts them back. A statement that fires a trigger makes SQLite
// copy aside each page it touches first, in case the statement fails half-way: on a
// restore, most of its time.
// - The day-sum triggers on the journal tables mark a date stale for every row written;
//   the call marks the dates itself, once each. Only this call's own statements write
//   journal rows meanwhile (no foreign key cascades into them), and each of those marks
//   the date it leaves and the one it writes.
// - The outbox's triggers do nothing while the call applies.
// - The search indexes' triggers that add a new document or contact write it into the
//   index, which then writes out what it holds at the end of every statement (one piece
//   of index per row); the call adds the rows new in it together as it ends (their rowids
//   listed by Statements::watch_inserts; a change or removal still goes by its trigger).
// - With `counted` (an organization whose documents the call brings many of: a
//   restore's), the triggers that keep the documents' counts and the contacts' open
//   figures, each of which runs a statement per document and payment written; the call
//   counts that organization's again as it ends. A call naming its organization writes
//   no other organization's rows.
// The drop is part of the transaction: a rollback brings the triggers back with the rows,
// and no other writer ever sees the books without them.
class TriggersByHand {
 public:
  TriggersByHand(db::Connection& conn, std::optional<std::string> counted)
      : conn_(conn),
        triggers_(db::schema_objects(conn,
                                     "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' "
                                     "AND name LIKE 'ledger\\_days\\_%' ESCAPE '\\' "
                                     "AND tbl_name IN ('journal_entries', 'journal_lines') ORDER BY name")),
        counted_(std::move(counted)) {
    std::vector<db::SchemaObject> outbox = db::sync_outbox::triggers(conn_);
    triggers_.insert(triggers_.end(), outbox.begin(), outbox.end());
    if (counted_) {
      std::vector<db::SchemaObject> figures = db::schema::document_figure_triggers(conn_);
      triggers_.insert(triggers_.end(), figures.begin(), figures.end());
    }
    for (const db::schema::SearchedColumn& c : db::schema::searched_columns()) {
      std::vector<db::SchemaObject> added =
          db::schema_objects(conn_, "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' AND name = '" +
                                        db::schema::search_trigger_added(c) + "'");
      if (added.empty()) continue;
      triggers_.insert(triggers_.end(), added.begin(), added.end());
      searched_.push_back(&c);
    }
    db::drop_schema_objects(conn_, triggers_);
  }

  // Lists the rows new in the call of the tables whose search triggers are set aside.
  void watch(Statements& sql) const {
    for (const db::schema::SearchedColumn* c : searched_) sql.watch_inserts(c->table);
  }

  // Writes the marks and the new rows' search texts and puts the triggers back; the
  // caller then commits.
  void finish(Statements& sql) {
    db::Statement mark =
        conn_.prepare("INSERT OR IGNORE INTO ledger_days_stale (organization_id, date) VALUES (?1, ?2)");
    for (const auto& [organization_id, dates] : sql.marked_days())
      for (const std::string& date : dates) {
        mark.reset();
        mark.bind_all(organization_id, date);
        mark.run();
      }
    for (const db::schema::SearchedColumn* c : searched_) {
      const std::vector<int64_t>& rowids = sql.inserted(c->table);
      if (rowids.empty()) continue;
      db::Statement add = conn_.prepare(db::schema::search_rows_added(*c));
      add.bind_all(json(rowids).dump());
      add.run();
    }
    if (counted_) db::schema::count_document_figures(conn_, *counted_);
    db::create_schema_objects(conn_, triggers_);
  }

 private:
  db::Connection& conn_;
  std::vector<db::SchemaObject> triggers_;
  std::optional<std::string> counted_;
  std::vector<const db::schema::SearchedColumn*> searched_;
};

// Four connection settings for the length of one call, put back after it
// whatever happens. A restore applies the books in batches of thousands of
// records, and on large books one batch dirties most pages of the ledger's
// random-id indexes (its lines land all over them):
// - a page cache that holds those pages: a smaller one writes them to the
//   log during the transaction, and again at the commit;
// - statement journals in memory: each write copies aside the pages it is the
//   first in its statement to change that were in the file before the call,
//   and beside another organization's books that is a page of theirs for
//   nearly every row (on disk, ten times the bytes the commit writes); each
//   statement's copies are let go when it ends;
// - no memory-mapped reads: a page read through the map is not kept in the page
//   cache, so each of its many reads in a call asks the log first whether it holds
//   a newer copy (a look-up in the log's index); read into the cache, it is read once;
// - a longer log before a commit copies it into the file: every copy writes
//   each page the log holds, so fewer copies write a page that several
//   batches dirtied fewer times. The log stays bounded by that length plus
//   one batch.
// The cache and the log only ever grow here, never shrink.
class BatchSettings {
 public:
  explicit BatchSettings(db::Connection& conn) : conn_(conn) {
    constexpr int64_t kCacheKib = 256 * 1024;
    constexpr int64_t kCheckpointPages = 25'000;
    // A negative size is in KiB.
    const int64_t cache = conn_.query_integer("PRAGMA cache_size").value_or(0);
    if (cache < 0 && cache > -kCacheKib) {
      conn_.exec("PRAGMA cache_size=" + std::to_string(-kCacheKib));
      put_back_.push_back("PRAGMA cache_size=" + std::to_string(cache));
    }
    const int64_t temp_store = conn_.query_integer("PRAGMA temp_store").value_or(0);
    if (temp_store != 2) {
      conn_.exec("PRAGMA temp_store=MEMORY");
      put_back_.push_back("PRAGMA temp_store=" + std::to_string(temp_store));
    }
    const int64_t mapped = conn_.query_integer("PRAGMA mmap_size").value_or(0);
    if (mapped > 0) {
      conn_.exec("PRAGMA mmap_size=0");
      put_back_.push_back("PRAGMA mmap_size=" + std::to_string(mapped));
    }
    const int64_t checkpoint = conn_.query_integer("PRAGMA wal_autocheckpoint").value_or(0);
    if (checkpoint > 0 && checkpoint < kCheckpointPages) {
      conn_.exec("PRAGMA wal_autocheckpoint=" + std::to_string(kCheckpointPages));
      put_back_.push_back("PRAGMA wal_autocheckpoint=" + std::to_string(checkpoint));
    }
  }
  ~BatchSettings() {
    for (const std::string& sql : put_back_) {
      try {
        conn_.exec(sql);
      } catch (const std::exception&) {
      }
    }
  }
  BatchSettings(const BatchSettings&) = delete;
  BatchSettings& operator=(const BatchSettings&) = delete;

 private:
  db::Connection& conn_;
  std::vector<std::string> put_back_;
};

}  // namespace

Statements::~Statements() {
  if (!empty_.empty() || !inserts_.empty()) sqlite3_update_hook(conn_.raw(), nullptr, nullptr);
}

void Statements::spare_while_empty(const char* table, const std::vector<const char*>& statements) {
  bool empty = false;
  try {
    // Fails to prepare on a table without rowids, which is then never spared.
    db::Statement st = conn_.prepare("SELECT rowid FROM " + std::string(table) + " LIMIT 1");
    empty = !st.step();
  } catch (const Error&) {
    return;
  }
  if (!empty) return;
  sqlite3_update_hook(conn_.raw(), &Statements::written, this);
  empty_.push_back(Empty{table});
  for (const char* text : statements) spared_.emplace_back(text, empty_.size() - 1);
}

void Statements::watch_inserts(const char* table) {
  sqlite3_update_hook(conn_.raw(), &Statements::written, this);
  inserts_.push_back(Inserts{table, {}});
}

const std::vector<int64_t>& Statements::inserted(const char* table) const {
  static const std::vector<int64_t> kNone;
  for (const Inserts& i : inserts_)
    if (i.table == table) return i.rowids;
  return kNone;
}

// Called for every row a statement writes (each of a restore's lines): the name is
// measured once and compared by length first.
void Statements::written(void* self, int op, const char*, const char* table, long long rowid) {
  if (op == SQLITE_DELETE) return;
  auto* sql = static_cast<Statements*>(self);
  const std::string_view name(table);
  for (Empty& e : sql->empty_)
    if (e.empty && e.table == name) e.empty = false;
  if (op == SQLITE_INSERT)
    for (Inserts& i : sql->inserts_)
      if (i.table == name) i.rowids.push_back(rowid);
}

namespace {

void run_row(Statements& sql, const std::string& text, const std::vector<Value>& row) {
  db::Statement& st = sql.bound(text.c_str());
  bind_row(st, row);
  st.run();
}

}  // namespace

void run_upsert(Statements& sql, const SyncedTable& t, const std::vector<Value>& row) { run_row(sql, t.upsert, row); }
void run_insert(Statements& sql, const SyncedTable& t, const std::vector<Value>& row) { run_row(sql, t.insert, row); }

namespace {

// The parent's rows the record does not name go (`kept`: the ids it named that landed). With
// none kept every row of the parent goes by its own statement, without the temporary table
// SQLite builds for the list on every run, once per parent (every entry of a restore).
void remove_rows_not_named(Statements& sql, const ChildTable& c, const std::string& parent_id, const json& kept) {
  if (c.remove_others.empty()) return;
  if (kept.empty() && !c.remove_all.empty()) sql.execute(c.remove_all.c_str(), parent_id);
  else sql.execute(c.remove_others.c_str(), parent_id, kept.dump());
}

}  // namespace

// A generic child table's rows of one parent, as its record carries them: each row lands
// with every column it carries, and the parent's rows it no longer names go (rows that
// are facts stay). A record without the key (an older device's) leaves them as they are.
void apply_children(Statements& sql, const SyncedTable& t, const ChildTable& c, const std::string& organization_id,
                    const std::string& parent_id, const Incoming& in, bool parent_new) {
  if (!in.has_key(c.key)) return;
  const json* list = in.find(c.key);
  static const json kNone = json::array();
  if (list == nullptr) list = &kNone;
  if (!list->is_array()) throw Error(std::string("Kolom ") + c.key + " harus berupa daftar; tidak diterapkan");
  // A parent new here holds no rows the record could leave out, where the schema holds
  // every row to its parent.
  const bool none_here = parent_new && c.held_by_parent;
  // A record naming none (an entry without stock counted, every entry of a restore) sets
  // nothing of the rows' own reading up.
  if (list->empty()) {
    if (!none_here) remove_rows_not_named(sql, c, parent_id, *list);
    return;
  }
  const std::vector<Column>& columns = c.travelling;
  const size_t entry_at = c.facts ? column_at(columns, "journal_entry_id") : 0;
  const auto match = std::find_if(columns.begin(), columns.end(), [](const Column& col) {
    return std::string_view(col.name) == "reconciled_journal_entry_id";
  });
  LinesAcrossRemoval across(sql, t, c, parent_id, in.opt_text("created_at").value_or(""));
  bool send_again = false;
  json ids = json::array();
  for (const json& value : *list) {
    const Incoming child(value);
    std::vector<Value> row;
    for (const Column& col : columns) row.push_back(read_value(child, col));
    const std::string id = text_of(row[0]);
    if (id.empty()) throw Error(std::string("Baris ") + c.key + " tanpa id; tidak diterapkan");
    const std::optional<std::string> parent = sql.text(c.parent_of.c_str(), id);
    if (parent && *parent != parent_id)
      throw Error("Baris " + id + " milik data lain di perangkat ini; tidak diterapkan");
    // A row whose entry was voided or removed here left with it; a record written before
    // that does not bring it back.
    if (c.facts && std::holds_alternative<std::string>(row[entry_at]) &&
        entry_left(sql, std::get<std::string>(row[entry_at])))
      continue;
    if (across.judge(id, child.opt_text("created_at").value_or("")) == LinesAcrossRemoval::Line::stays_out) continue;
    // A line matched to an entry voided or removed here lands unmatched, as the void or the
    // removal left the lines it found here (see remove_entry_here and banking_voids::undo):
    // no device offers a voided entry to match, so such a match was written before it knew.
    // So does one matched before the removal to an entry made again here since.
    if (match != columns.end()) {
      Value& matched = row[static_cast<size_t>(match - columns.begin())];
      const std::string changed = child.opt_text("updated_at").value_or("");
      if (std::holds_alternative<std::string>(matched)) {
        const std::string& entry = std::get<std::string>(matched);
        if (entry_left(sql, entry)) {
          remember_match(sql, entry, id, changed);
          matched = Value();
        } else if (match_of_entry_removed(sql, entry, changed)) {
          matched = Value();
        }
      }
    }
    require_named_rows_here(sql, columns, row, organization_id);
    send_again = across.sends_row_again(id) || send_again;
    // A row no row holds the id of is inserted (see SyncedTable::insert).
    db::Statement& st = sql.bound(parent ? c.upsert.c_str() : c.insert.c_str());
    bind_row(st, row);
    st.bind(static_cast<int>(row.size() + 1), parent_id);
    st.run();
    ids.push_back(id);
  }
  if (send_again) db::sync_outbox::queue(sql.connection(), t.entity_type, parent_id, organization_id, "update");
  if (!none_here) remove_rows_not_named(sql, c, parent_id, ids);
}

namespace {

// The columns a record does not carry (see Column::when_absent): the row's value here,
// else the column's own.
void keep_absent(Statements& sql, const SyncedTable& t, const Incoming& in, const std::string& id, bool here,
                 std::vector<Value>& row) {
  std::optional<db::Statement*> st;
  if (here) {
    db::Statement& found = sql.bound(t.kept.c_str(), id);
    if (found.step()) st = &found;
  }
  int at = 0;
  for (size_t i = 0; i < t.travelling.size(); ++i) {
    const Column& c = t.travelling[i];
    if (c.when_absent == nullptr) continue;
    const int column = at++;
    if (in.has_key(c.name)) continue;
    row[i] = st ? stored_value(**st, column, c.kind) : default_of(c);
  }
  if (here) sql.bound(t.kept.c_str(), id).reset();
}

}  // namespace

void land_row(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
              std::vector<Value>& row, bool here) {
  follow_merged_accounts(sql, t, organization_id, id, row);
  require_named_rows_here(sql, t.travelling, row, organization_id);
  if (here) run_upsert(sql, t, row);
  else run_insert(sql, t, row);
}

Outcome apply_upsert(Statements& sql, const SyncedTable& t, const Call& call, const RemoteEntity& record) {
  const std::string& id = record.entity_id;
  const Incoming in(*record.data);
  const std::string organization_id = record_organization(in, call);
  std::optional<std::string> here_updated;
  {
    db::Statement& st = sql.bound(t.here.c_str(), id);
    if (st.step()) {
      if (st.text(0) != organization_id)
        throw Error("Data ini milik organisasi lain di perangkat ini; tidak diterapkan");
      here_updated = st.text(1);
    }
    st.reset();
  }
  // A row made again after a removal this device may not have heard of: the removal first,
  // as the row removed went where it was removed (a row made here since stays). A row the
  // removal cannot take yet (the sample's documents, removed later in the call, name a
  // sample contact) is the removed one, which the row made again takes the place of.
  const std::optional<std::string> carried = carried_removal(in);
  if (carried && !t.never_removed) {
    const json* took = told_took(in);
    // Kept or not, the removal keeps the records of the row removed out from here on.
    remember_told_removal(sql, t, organization_id, id, carried, took);
    // A document here that this record keeps against its removal (it carries a user's
    // payment made where the removal was not known) stays, as it stays where the record
    // arrived first: taken now, its posting would go with it, and a record of that posting
    // that came earlier (sent again where the removal arrived) would not come again.
    const std::optional<std::string> written =
        here_updated && !t.made.empty() ? sql.text(t.made.c_str(), id) : std::nullopt;
    const bool kept_by_record =
        written && !made_after(*carried, *written) &&
        std::any_of(t.children.begin(), t.children.end(), [](const ChildTable& c) { return c.users_rows; }) &&
        brings_what_removal_missed(sql, t, id, in);
    if (!kept_by_record) {
      try {
        db::Transaction removal(sql.connection());
        remove_as_removed(sql, t, call, organization_id, id, carried, took);
        removal.commit();
      } catch (const Error&) {
      }
    }
    if (here_updated && !sql.text(t.here.c_str(), id)) here_updated.reset();
    // A document kept (a user's payment names it) takes the place of the one made again:
    // the payments it was written with went with the removal, and the new one's land.
    std::optional<std::string> made;
    if (here_updated && !t.made.empty() && t.rules.drop_own != nullptr) made = sql.text(t.made.c_str(), id);
    if (made && !made_after(*carried, *made)) t.rules.drop_own(sql, id);
  }
  std::vector<Value> row;
  row.reserve(t.travelling.size());
  for (const Column& c : t.travelling) {
    if (std::string_view(c.name) == "id") row.emplace_back(id);
    else if (c.when_absent != nullptr && !in.has_key(c.name)) row.emplace_back();  // see keep_absent
    else row.push_back(read_value(in, c));
  }
  if (!t.kept.empty()) keep_absent(sql, t, in, id, here_updated.has_value(), row);
  // What the type says of a row new here before anything (an entry of something removed
  // here staying out, an account merged here landing on the one it went into).
  if (!here_updated && t.rules.arriving != nullptr)
    if (const std::optional<Outcome> done = t.rules.arriving(sql, t, organization_id, id, row)) return *done;
  // A row deleted here stays deleted (see sync_deletions), but for one holding a child row
  // its removal did not take (see brings_what_removal_missed), and a row made again since
  // (see made_after). A record of the row removed stays out even where the row was
  // made again: of it only what a record older than the row brings lands (below).
  std::optional<std::string> removal = sql.text(kRemovalHere, t.entity_type, id);
  // A record without its time of creation (an older device's), and one the type says is
  // never made again (an asset's charge), are of the row removed.
  const auto of_row_removed = [&] {
    return removal && !(!t.made.empty() && in.find("created_at") != nullptr &&
                        made_after(*removal, text_of(row[column_at(t.travelling, "created_at")])) &&
                        !(t.rules.never_made_again != nullptr && t.rules.never_made_again(t, row)));
  };
  // A row made again lands as such, its removal still remembered, whatever children it holds.
  // A document a user's payment brings back keeps its removal remembered, as where the
  // removal arrived after the payment (see remove_as_removed): once that payment's entry
  // leaves (voided, or removed), the removal lands (see kept_removal_lands).
  if (!here_updated && of_row_removed() && brings_what_removal_missed(sql, t, id, in)) {
    if (std::none_of(t.children.begin(), t.children.end(), [](const ChildTable& c) { return c.users_rows; }))
      sql.execute(kUndelete, t.entity_type, id);
    removal.reset();
  }
  const bool removed_row = of_row_removed();
  if (!here_updated && removed_row) {
    call.held->emplace(std::string(t.entity_type) + "/" + id, &record);
    if (t.rules.held != nullptr) t.rules.held(sql, t, organization_id, id, *record.data, row);
    return Outcome::stale;
  }
  // A record older than the row it would replace does not undo it; a document's
  // payments it carries still land.
  // A row here that a removal took (one that holds for good aside), kept only while
  // something here names it, gives way to the row made again whatever their times.
  std::optional<std::string> made_here;
  if (here_updated && !removed_row && !t.made.empty()) made_here = sql.text(t.made.c_str(), id);
  const std::string removed_at = carried ? *carried : removal.value_or("");
  const bool over_removed = made_here && !removed_at.empty() && !made_after(removed_at, *made_here);
  if (here_updated && !over_removed &&
      (earlier(text_of(row[column_at(t.travelling, t.version_column)]), *here_updated) ||
       (removed_row && !removal->empty()))) {
    // A record of the row a removal here took, the row made again since: the child rows it
    // holds went with that removal, as they went where it was made, but for one the removal
    // did not take, which kept the row where it was written with every child held there
    // (as such a record brings the row back where it is not made again).
    std::optional<std::string> made_again;
    if (removed_row && !removal->empty() && !t.made.empty()) made_again = sql.text(t.made.c_str(), id);
    const bool went_with_removal =
        made_again && made_after(*removal, *made_again) && !brings_what_removal_missed(sql, t, id, in);
    if (t.rules.older_brings != nullptr && !went_with_removal) t.rules.older_brings(sql, t, organization_id, id, in);
    if (t.rules.says != nullptr) t.rules.says(sql, organization_id, record, in);
    // A child row with a time of change of its own (a statement line) is judged by that
    // time alone: a match made on a device whose copy of the parent is older still lands;
    // rows that are facts (an asset's register) are only added, whatever the parent's time.
    bool facts = false;
    for (const ChildTable& c : t.children)
      if (!went_with_removal && (c.facts || (c.generic && c.remove_others.empty()))) {
        facts = facts || c.facts;
        apply_children(sql, t, c, organization_id, id, in, false);
      }
    if (facts && t.rules.after_apply != nullptr) call.applied->emplace_back(&t, organization_id, id);
    return Outcome::stale;
  }

  if (t.rules.land == nullptr) land_row(sql, t, organization_id, id, row, here_updated.has_value());
  else if (!t.rules.land(sql, t, call, organization_id, id, in, here_updated.has_value(), row)) return Outcome::stale;
  if (t.rules.says != nullptr) t.rules.says(sql, organization_id, record, in);
  for (const ChildTable& c : t.children)
    if (c.generic) apply_children(sql, t, c, organization_id, id, in, !here_updated);
  if (t.rules.after_apply != nullptr) call.applied->emplace_back(&t, organization_id, id);
  return Outcome::applied;
}

namespace {

// Where a record goes in a call: by its table's place in the order of application, and
// voids after every row, so that the entry a void names is there first; deletions last, in
// the opposite order, so that a row goes after the rows that name it.
int place_of(const RemoteEntity& record) {
  const int rank = rank_of(record.entity_type);
  const int tables = static_cast<int>(synced_tables().size());
  if (record.action == "delete") return 3 * (tables + 1) - rank;
  return record.action == "void" ? rank + tables + 1 : rank;
}

// An older device's page sent some changes as part of a row, without its organization: a
// contact's new name and type, a payment of a document ({payment_amount, payment_date}).
// Such a record of a row this device holds, pulled for the row's organization, means the
// row as it stands here with those changes: returned whole, the payment added to the
// document's (under an id derived from the record, so the same record adds it once).
std::optional<json> whole_row_of_part(Statements& sql, const SyncedTable& t, const Call& call,
                                      const RemoteEntity& record) {
  const json& data = *record.data;
  if (!data.is_object() || data.contains("organization_id") || !call.organization_id) return std::nullopt;
  const std::optional<std::string> owner = sql.text(t.here.c_str(), record.entity_id);
  if (owner && *owner != *call.organization_id)
    throw Error("Data ini milik organisasi lain di perangkat ini; tidak diterapkan");
  if (!owner) return std::nullopt;
  const codec::JsonText now = sync_record(sql.connection(), t.entity_type, record.entity_id, "update");
  if (now.text == "null") return std::nullopt;
  json whole = json::parse(now.text)["data"];
  if (t.rules.older_part != nullptr && t.rules.older_part(record, whole)) return whole;
  for (const auto& [key, value] : data.items())
    if (key != "id") whole[key] = value;
  if (!data.contains("updated_at")) whole["updated_at"] = record.timestamp;
  return whole;
}

// The longest stretch of records the careful pass applies in one savepoint (see
// apply_records).
constexpr size_t kLongestStretch = 4096;

// Applies the records in order into `result`. A record refused before it changed any row
// (most refusals: a check, or the database refusing its first write) is listed and the
// others go on. Without `good` (the first pass), a record refused after a change stops the
// pass and answers its place, leaving the caller to roll back. With `good` (the careful
// pass, after such a refusal at that place), it leaves nothing behind either. A savepoint
// per record would copy aside every page the record touches, most of a restore's time, and
// every rollback to one makes SQLite read the schema again (the call dropped triggers), so
// the careful pass goes in stretches, each in one savepoint: the records before the first
// pass's refusal as one, then stretches that double while nothing is rolled back; a
// refusal after a change rolls back its stretch alone, which goes again up to the refused
// record, and then that record alone.
std::optional<size_t> apply_records(Statements& sql, const std::vector<const RemoteEntity*>& order,
                                    const std::optional<std::string>& organization_id, ApplyResult& result,
                                    std::vector<const RemoteEntity*>& waits, std::deque<SetWaiting>& set_waiting,
                                    std::optional<size_t> good, const std::set<const RemoteEntity*>& waited) {
  db::Connection& conn = sql.connection();
  std::map<std::string, Value> arrived;
  std::set<std::pair<int, std::string>> unsettled;
  int64_t last_waiting = 0;
  std::multimap<std::string, const RemoteEntity*> held;
  std::vector<std::tuple<const SyncedTable*, std::string, std::string>> applied;
  std::set<std::string> kept;
  const Call call{organization_id, &result.renumbered, &arrived, &unsettled, &last_waiting,
                  &held,           &applied,           &kept,    &waits,     &set_waiting};
  // What records from `from` on added to the call's lists, gone with them.
  const auto forget = [&](size_t from, size_t to, size_t renumbered, size_t derived) {
    result.renumbered.resize(renumbered);
    applied.resize(derived);
    const std::set<const RemoteEntity*> gone(order.begin() + static_cast<std::ptrdiff_t>(from),
                                             order.begin() + static_cast<std::ptrdiff_t>(to));
    for (auto it = held.begin(); it != held.end();) it = gone.count(it->second) > 0 ? held.erase(it) : std::next(it);
  };
  const auto list = [&](const RemoteEntity& record, const std::string& raw) {
    const std::string text = refusal_text(raw, record.action == "delete");
    // A record that names a row not here yet waits for it (see waiting_records), unless
    // the call names no organization to keep it under. A removal refused because rows here
    // still name the row waits for them to go (their removals may come on a later page); it
    // is said once, when it arrives.
    const bool still_named = record.action == "delete" && text == refusal_text("FOREIGN KEY constraint failed", true);
    if (organization_id &&
        (still_named || (record.action != "delete" && (text == kDanglingText || text == kVoidOfEntryNotHere)))) {
      waits.push_back(&record);
      if (!still_named || waited.count(&record) > 0) return;
    }
    result.errors.push_back(record.entity_type + "/" + record.entity_id + ": " + text);
  };
  // The record at `at` into `result`. False when it was refused after changing a row, for
  // the caller to roll back (`unlisted` says why); a refusal before any change is listed here.
  std::string unlisted;
  const auto apply_one = [&](size_t at) {
    const RemoteEntity* record = order[at];
    const SyncedTable* table = table_of(record->entity_type);
    const bool upsert = record->action == "create" || record->action == "update";
    const bool remove = record->action == "delete";
    const bool void_ = record->action == "void" && table != nullptr && table->rules.apply_void != nullptr;
    if ((!upsert && !remove && !void_) || table == nullptr) {
      ++result.skipped;
      return true;
    }
    const int64_t changes = sqlite3_total_changes64(conn.raw());
    const size_t renumbered = result.renumbered.size(), derived = applied.size();
    try {
      if (upsert && record->entity_id.empty()) throw Error("ID data kosong");
      Outcome outcome = Outcome::applied;
      if (upsert) {
        if (std::optional<json> whole = whole_row_of_part(sql, *table, call, *record)) {
          const RemoteEntity widened{record->entity_type, record->entity_id, record->action, &*whole,
                                     record->timestamp};
          outcome = apply_upsert(sql, *table, call, widened);
        } else {
          outcome = apply_upsert(sql, *table, call, *record);
        }
      } else if (remove) apply_delete(sql, *table, *record, call);
      else table->rules.apply_void(sql, *record, call);
      if (outcome == Outcome::stale) ++result.skipped;
      else ++result.applied;
      return true;
    } catch (const Error& e) {
      // A statement the database refused took back its own rows; any other change needs
      // a rollback.
      if (sqlite3_total_changes64(conn.raw()) != changes) {
        unlisted = e.what();
        return false;
      }
      forget(at, at + 1, renumbered, derived);
      list(*record, e.what());
      return true;
    }
  };
  if (!good) {
    for (size_t i = 0; i < order.size(); ++i)
      if (!apply_one(i)) return i;
  } else {
    size_t length = *good;
    for (size_t from = 0; from < order.size();) {
      // The stretch [from, to) in a savepoint; `at` is where a refusal stopped it.
      const size_t to = std::min(order.size(), from + std::max<size_t>(length, 1));
      const ApplyResult before{result.applied, result.skipped, {}, {}};
      const size_t errors = result.errors.size(), renumbered = result.renumbered.size(), derived = applied.size(),
                   waiting = waits.size();
      size_t at = from;
      {
        db::Transaction stretch(conn);
        while (at < to && apply_one(at)) ++at;
        if (at == to) stretch.commit();
      }
      if (at == to) {
        length = std::min(2 * (to - from), kLongestStretch);
        from = to;
        continue;
      }
      // Rolled back: what the stretch added to the call's lists goes with it.
      result.applied = before.applied;
      result.skipped = before.skipped;
      result.errors.resize(errors);
      waits.resize(waiting);
      forget(from, at + 1, renumbered, derived);
      sql.forget_accounts();
      if (at > from) {
        // The records before the refused one, again as one stretch.
        length = at - from;
        continue;
      }
      // The stretch held the refused record alone: rolled back, it is listed.
      list(*order[at], unlisted);
      from = at + 1;
      length = 1;
    }
  }
  // A removal the call set waiting goes again once the call's own removals are done: the
  // rows that named its row may have gone with them.
  for (SetWaiting& s : set_waiting) {
    const auto it = std::find(waits.begin(), waits.end(), &s.record);
    if (it == waits.end()) continue;
    try {
      db::Transaction one(conn);
      apply_delete(sql, *table_of(s.record.entity_type), s.record, call);
      one.commit();
      waits.erase(it);
    } catch (const Error&) {
    }
  }
  settle_numbers(sql, call);
  // What this device derives from the rows that arrived, once per table and organization.
  std::map<std::pair<const SyncedTable*, std::string>, std::vector<std::string>> by_table;
  for (const auto& [table, organization, id] : applied) by_table[{table, organization}].push_back(id);
  for (const auto& [key, ids] : by_table) key.first->rules.after_apply(conn, key.second, ids);
  return std::nullopt;
}

}  // namespace

// ---- records that wait --------------------------------------------------------------
//
// A cloud need not hand records back in the order they were pushed, nor a parent on the
// same pull page as the rows naming it. A record refused only because it names a row not
// here yet (an invoice before its contact, a void before its entry) is kept in
// `sync_waiting` under the call's organization and goes again, before the records of
// every later call for that organization, until it lands or is refused for another
// reason. The pull mark may then pass it: nothing arrived is lost to the order.

namespace {

struct Waiting {
  std::vector<json> data;  // owned here: each record points into it
  std::vector<RemoteEntity> records;
};

Waiting waiting_records(db::Connection& conn, const std::optional<std::string>& organization_id) {
  Waiting w;
  if (!organization_id) return w;
  auto st = conn.query(
      "SELECT entity_type, entity_id, action, timestamp, data FROM sync_waiting WHERE organization_id = ?1 ORDER BY seq",
      *organization_id);
  while (st.step()) {
    json data = json::parse(st.text(4), nullptr, false);
    if (data.is_discarded()) continue;
    w.data.push_back(std::move(data));
    w.records.push_back(RemoteEntity{st.text(0), st.text(1), st.text(2), nullptr, st.text(3)});
  }
  for (size_t i = 0; i < w.records.size(); ++i) w.records[i].data = &w.data[i];
  return w;
}

// What waits after the call: the records of `waits`, in the order they came, in place of
// what waited before it.
int64_t keep_waiting(db::Connection& conn, const std::optional<std::string>& organization_id,
                     const std::vector<const RemoteEntity*>& waits) {
  if (!organization_id) return 0;
  conn.execute("DELETE FROM sync_waiting WHERE organization_id = ?1", *organization_id);
  std::set<std::string> kept;
  int64_t missing = 0;  // removals waiting for what names a row miss nothing here
  for (const RemoteEntity* r : waits) {
    const std::string data = r->data->dump();
    // The same record handed twice waits once.
    if (!kept.insert(r->entity_type + "/" + r->entity_id + "/" + r->action + "/" + r->timestamp + "/" + data).second)
      continue;
    conn.execute(
        "INSERT INTO sync_waiting (organization_id, entity_type, entity_id, action, timestamp, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        *organization_id, r->entity_type, r->entity_id, r->action, r->timestamp, data);
    if (r->action != "delete") ++missing;
  }
  return missing;
}

}  // namespace

int64_t count_sync_waiting(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  return conn
      ->query_integer("SELECT COUNT(*) FROM sync_waiting WHERE organization_id = ?1 AND action <> 'delete'",
                      organization_id)
      .value_or(0);
}

namespace {

// The look-ups every record makes of tables a restore's file holds nothing in (see
// Statements::spare_while_empty): a removal remembered of the row, a closed period of an
// entry's date, the child rows a parent no longer names (an entry's stock counted).
void spare_empty_tables(Statements& sql) {
  sql.spare_while_empty("sync_deletions", {kRemovalHere, kDeleted, kEntryRemoved});
  sql.spare_while_empty("closing_periods", {posting::kClosedPeriodsOfDate});
  for (const SyncedTable& t : synced_tables())
    for (const ChildTable& c : t.children) {
      std::vector<const char*> texts;
      for (const std::string* text : {&c.remove_others, &c.remove_all, &c.parent_of})
        if (!text->empty()) texts.push_back(text->c_str());
      if (!texts.empty()) sql.spare_while_empty(c.table, texts);
    }
}

// The organization whose document figures a call counts once as it ends rather than by
// their triggers (see TriggersByHand): the call's own, when it brings documents at least
// an eighth as many as the organization holds (every call of a restore that brings any),
// where counting them all again costs less than the triggers' statements would.
std::optional<std::string> documents_counted_once(db::Connection& conn,
                                                  const std::optional<std::string>& organization_id,
                                                  const std::vector<const RemoteEntity*>& order) {
  if (!organization_id) return std::nullopt;
  const auto documents = static_cast<int64_t>(std::count_if(order.begin(), order.end(), [](const RemoteEntity* r) {
    return r->entity_type == "invoice" || r->entity_type == "bill";
  }));
  if (documents == 0) return std::nullopt;
  const int64_t held =
      conn.query_integer("SELECT COALESCE(SUM(documents), 0) FROM document_counts WHERE organization_id = ?1",
                         *organization_id)
          .value_or(0);
  if (8 * documents < held) return std::nullopt;
  return organization_id;
}

}  // namespace

ApplyResult apply_remote_changes(db::Database& db, const ApplyRemoteInput& input) {
  auto conn = db.lock();
  const BatchSettings settings(*conn);

  // What waited comes first: it was pulled before anything of this call.
  const Waiting waited = waiting_records(*conn, input.organization_id);
  std::vector<const RemoteEntity*> order;
  order.reserve(waited.records.size() + input.entities.size());
  for (const RemoteEntity& record : waited.records) order.push_back(&record);
  const std::set<const RemoteEntity*> from_waiting(order.begin(), order.end());
  for (const RemoteEntity& record : input.entities) order.push_back(&record);
  // Each record's place found once: the sort compares places about n log n times, and
  // finding one compares its type with the tables' names.
  {
    std::vector<std::pair<int, const RemoteEntity*>> placed;
    placed.reserve(order.size());
    for (const RemoteEntity* record : order) placed.emplace_back(place_of(*record), record);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < placed.size(); ++i) order[i] = placed[i].second;
  }

  const std::optional<std::string> counted = documents_counted_once(*conn, input.organization_id, order);

  // Most calls refuse nothing, and run as one transaction without a savepoint; only at
  // the first refusal does the call start again, carefully (see apply_records).
  std::optional<size_t> refused;
  for (;;) {
    ApplyResult result;
    db::Transaction tx(*conn);
    // What arrives was written elsewhere and is not sent back; a number this call gave
    // anew is this device's change, and travels.
    db::sync_outbox::begin_applying(*conn);
    TriggersByHand by_hand(*conn, counted);
    Statements sql(*conn);
    spare_empty_tables(sql);
    by_hand.watch(sql);
    std::vector<const RemoteEntity*> waits;
    std::deque<SetWaiting> set_waiting;
    refused = apply_records(sql, order, input.organization_id, result, waits, set_waiting, refused, from_waiting);
    if (!refused) {
      // Most calls (every batch of a restore) neither found nor leave anything waiting: they
      // write nothing here.
      if (!waited.records.empty() || !waits.empty()) result.waiting = keep_waiting(*conn, input.organization_id, waits);
      db::sync_outbox::end_applying(*conn);
      for (const SyncRef& row : result.renumbered) note_written(*conn, row.entity_type, row.entity_id);
      by_hand.finish(sql);
      tx.commit();
      return result;
    }
  }
}

// Making the report indexes again reads every organization's entries and lines, so
// they are set aside only while the rest of the file is small enough for that to cost
// about what the restore's own rows do (and for its reports to stay quick without
// them). Beside larger books they stay in place: the batches' ids arrive in order, so
// each call fills the restored organization's own stretches of them and leaves every
// other organization's pages, and their reports, as they were.
constexpr int64_t kSetAsideBeside = 20'000;

void begin_restore(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  // A restore goes into an organization the gate made here first; any other id is a mistake
  // that would set the report indexes aside for nothing.
  checks::require_organization(*conn, organization_id);
  const int64_t others =
      conn->query_integer("SELECT COUNT(*) FROM (SELECT 1 FROM journal_entries WHERE organization_id <> ?1 LIMIT ?2)",
                          organization_id, kSetAsideBeside)
          .value_or(0);
  if (others < kSetAsideBeside) db::schema::set_aside_report_indexes(*conn);
}

namespace {

// The triggers that move a rolled-up row (a year's sums, the books' totals) with each
// day row written: every trigger named ledger_rollup_ (see db/schema.cpp), so one added
// there is set aside here too.
constexpr const char* kRollupTriggers =
    "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'ledger\\_rollup\\_%' "
    "ESCAPE '\\' ORDER BY name";

// The day rows of every date a restore wrote, counted here once rather than by the first
// report after it: the recount a report runs, but with the rolled-up rows set aside and
// summed again from the day rows in one grouped statement per organization, since the
// recount writes a day row for each date and account of the books and each would move
// its rolled-up row in a statement of its own. A rolled-up row is the sum of the day rows
// beneath it, so both ways leave the same rows; the drop is part of the transaction.
void count_restored_days(db::Connection& conn) {
  std::vector<std::string> organizations;
  {
    auto st = conn.query("SELECT DISTINCT organization_id FROM ledger_days_stale");
    while (st.step()) organizations.push_back(st.text(0));
  }
  if (organizations.empty()) return;
  db::Transaction tx(conn);
  const std::vector<db::SchemaObject> triggers = db::schema_objects(conn, kRollupTriggers);
  db::drop_schema_objects(conn, triggers);
  for (const std::string& organization_id : organizations) {
    // A recount that fails leaves its dates listed, for the next report to count.
    report_sql::refresh_day_sums(conn, organization_id);
    conn.execute("DELETE FROM ledger_year_sums WHERE organization_id = ?1", organization_id);
    conn.execute(
        "INSERT INTO ledger_year_sums SELECT organization_id, substr(date, 1, 4), closing, account_id, "
        "SUM(debit_sen), SUM(credit_sen), COUNT(*) FROM ledger_day_sums WHERE organization_id = ?1 "
        "GROUP BY 1, 2, 3, 4",
        organization_id);
    conn.execute("DELETE FROM ledger_books_totals WHERE organization_id = ?1", organization_id);
    conn.execute(
        "INSERT INTO ledger_books_totals SELECT organization_id, SUM(debit_sen), SUM(voidable_sen), COUNT(*) "
        "FROM ledger_day_totals WHERE organization_id = ?1 GROUP BY organization_id",
        organization_id);
  }
  db::create_schema_objects(conn, triggers);
  tx.commit();
}

// The page cache SQLite's sorter is given while the report indexes are made. The sorter
// sorts runs of rows as large as the connection's cache and merges them: with the
// connection's own cache (64 MiB) making the indexes took about twice the CPU it takes
// with SQLite's default of 2 MiB, measured on 100,000 entries.
class SortCache {
 public:
  explicit SortCache(db::Connection& conn) : conn_(conn) {
    cache_ = conn_.query_integer("PRAGMA cache_size").value_or(0);
    conn_.exec("PRAGMA cache_size=-2000");
  }
  ~SortCache() {
    try {
      conn_.exec("PRAGMA cache_size=" + std::to_string(cache_));
    } catch (const std::exception&) {
    }
  }
  SortCache(const SortCache&) = delete;
  SortCache& operator=(const SortCache&) = delete;

 private:
  db::Connection& conn_;
  int64_t cache_ = 0;
};

}  // namespace

void finish_restore(db::Database& db) {
  auto conn = db.lock();
  {
    const SortCache sorting(*conn);
    db::schema::make_report_indexes(*conn);
  }
  count_restored_days(*conn);
}

}  // namespace brivel::commands::sync
