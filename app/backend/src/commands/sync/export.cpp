// The books as sync records: the export (whole, or a page at a time), one row's record,
// and what a removal here remembers of the row it took. Everything is written straight
// from the statements the description derives, one row at a time.
//
// Invariant: the export only reads; the paged export walks the same rows in the same order
// as the whole one (types in order, ids ascending within a type).
#include <algorithm>
#include <list>

#include "bridge/json_writer.hpp"
#include "commands/sync/description.hpp"
#include "commands/trade/documents.hpp"
#include "db/sync_outbox.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace brivel::commands::sync {

namespace {

// The keys of a row's `data` in the order it carries them, each with its column (-1 - k
// for the rows of its k-th child table): sorted by name, as the records have always been
// written.
struct DataKey {
  std::string_view name;
  int column;
};
std::vector<DataKey> data_keys(const std::vector<Column>& columns, const std::vector<ChildTable>& children = {}) {
  std::vector<DataKey> keys;
  for (size_t i = 0; i < columns.size(); ++i) keys.push_back({columns[i].name, static_cast<int>(i)});
  for (size_t k = 0; k < children.size(); ++k) keys.push_back({children[k].key, -1 - static_cast<int>(k)});
  std::sort(keys.begin(), keys.end(), [](const DataKey& a, const DataKey& b) { return a.name < b.name; });
  return keys;
}

// A row is left out, rather than sent half-empty, when a column that must hold a value
// does not.
bool complete(const db::Statement& st, const std::vector<Column>& columns) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].kind != Kind::OptText && columns[i].kind != Kind::OptSigned && columns[i].kind != Kind::OptNumber &&
        st.is_null(static_cast<int>(i)))
      return false;
  return true;
}

void write_column(bridge::JsonWriter& w, const db::Statement& st, int c, Kind kind) {
  if (st.is_null(c)) {
    w.null();
    return;
  }
  switch (kind) {
    case Kind::Text:
    case Kind::OptText:
    case Kind::Date:
    case Kind::Time: w.text(st.text_view(c)); break;
    case Kind::Flag:
    case Kind::Number:
    case Kind::OptNumber: w.integer(st.integer(c)); break;
    case Kind::Amount:
    case Kind::Signed:
    case Kind::OptSigned: w.number(st.real(c)); break;
  }
}

// A child row with a time of change of its own (a statement line).
bool own_times(const ChildTable& c) { return c.generic && !c.facts && c.remove_others.empty(); }

}  // namespace

bool keeps_parent(const ChildTable& c) { return own_times(c) || c.users_rows; }

std::vector<std::string> keeping(const ChildTable& c, const std::string& parent, std::vector<std::string> ids) {
  if (!c.users_rows) return ids;
  const std::string own = documents::own_payment_prefix(parent);
  std::erase_if(ids, [&](const std::string& id) { return id.rfind(own, 0) == 0; });
  return ids;
}

std::vector<std::string> ids_in(const json* rows) {
  std::vector<std::string> ids;
  if (rows == nullptr || !rows->is_array()) return ids;
  for (const json& row : *rows)
    if (row.is_object() && row.contains("id") && row["id"].is_string()) ids.push_back(row["id"]);
  return ids;
}

json removal_took(db::Connection& conn, const SyncedTable& t, const std::string& id) {
  json took;
  if (std::none_of(t.children.begin(), t.children.end(), keeps_parent)) return took;
  const std::optional<std::string> text = conn.query_text(
      "SELECT record FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2", std::string(t.entity_type), id);
  const json record = text ? json::parse(*text, nullptr, false) : json();
  if (!record.is_object()) return took;
  if (const auto told = record.find(kTook); told != record.end()) return told->is_object() ? *told : took;
  for (const ChildTable& c : t.children) {
    const auto rows = record.find(c.key);
    if (!keeps_parent(c) || rows == record.end() || !rows->is_array()) continue;
    took[c.key] = keeping(c, id, ids_in(&*rows));
  }
  return took;
}

namespace {

// The time of a row's latest removal remembered here, when it holds one.
const char* const kRemovalTime =
    "SELECT removed_at FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2 AND removed_at <> ''";

// Writes records straight from the statements into the reply's text, one row at a
// time: nothing but the text grows with the books.
class RecordWriter {
 public:
  RecordWriter(db::Connection& conn, std::string& out) : conn_(conn), w_(out), timestamp_(clock::now_rfc3339()) {}

  bridge::JsonWriter& json() { return w_; }

  // One record of the row `st` is on (complete, see above), of `table`.
  void record(const SyncedTable& table, const db::Statement& st, std::string_view action = "create") {
    Shape& shape = shape_of(table);
    std::optional<std::string> removed = removed_before(table, std::string(st.text_view(0)));
    w_.begin_object().key("entity_type").text(table.entity_type).key("entity_id").text(st.text_view(0));
    w_.key("action").text(action).key("data").begin_object();
    nlohmann::json took;
    if (removed) took = removal_took(conn_, table, std::string(st.text_view(0)));
    for (const DataKey& k : shape.keys) {
      if (removed && kRemovedAt < k.name) {
        w_.key(kRemovedAt).text(*removed);
        removed.reset();
      }
      if (!took.is_null() && kTook < k.name) {
        w_.key(kTook).raw(took.dump());
        took = nullptr;
      }
      w_.key(k.name);
      if (k.column < 0)
        write_children(shape.children[static_cast<size_t>(-1 - k.column)], std::string(st.text_view(0)));
      else write_column(w_, st, k.column, table.travelling[static_cast<size_t>(k.column)].kind);
    }
    if (removed) w_.key(kRemovedAt).text(*removed);
    if (!took.is_null()) w_.key(kTook).raw(took.dump());
    w_.end_object().key("timestamp").text(timestamp_).end_object();
  }

 private:
  struct ChildShape {
    std::vector<Column> columns;  // travelling, then extra
    std::vector<DataKey> keys;
    db::Statement rows;
  };
  struct Shape {
    const SyncedTable* table = nullptr;
    std::vector<DataKey> keys;
    std::vector<ChildShape> children;
  };
  struct Place {
    int64_t rowid;
    size_t start, length;
  };

  Shape& shape_of(const SyncedTable& table) {
    for (Shape& s : shapes_)
      if (s.table == &table) return s;
    Shape s;
    s.table = &table;
    s.keys = data_keys(table.travelling, table.children);
    for (const ChildTable& child : table.children) {
      std::vector<Column> columns = child.travelling;
      for (const Column& c : child.extra) columns.push_back(c);
      std::vector<DataKey> keys = data_keys(columns);
      s.children.push_back({std::move(columns), std::move(keys), conn_.prepare(child.select)});
    }
    shapes_.push_back(std::move(s));
    return shapes_.back();
  }

  std::optional<std::string> removed_before(const SyncedTable& table, const std::string& id) {
    if (!removals_) removals_.emplace(conn_.prepare(kRemovalTime));
    db::Statement& st = *removals_;
    st.reset();
    st.bind(1, std::string(table.entity_type));
    st.bind(2, id);
    std::optional<std::string> at = st.step() ? st.opt_text(0) : std::nullopt;
    st.reset();
    return at;
  }

  // A row's children go out in the order they were written (rowid). The children's
  // index hands an entry's lines over by account, and putting a few rows in order here
  // costs less than a sort inside the statement for every row.
  void write_children(ChildShape& shape, const std::string& parent_id) {
    db::Statement& st = shape.rows;
    const int rowid = static_cast<int>(shape.columns.size());
    st.reset();
    st.bind(1, parent_id);
    text_.clear();
    places_.clear();
    bridge::JsonWriter one(text_);
    while (st.step()) {
      if (!complete(st, shape.columns)) continue;
      const size_t start = text_.size();
      one.begin_object();
      for (const DataKey& k : shape.keys) {
        one.key(k.name);
        write_column(one, st, k.column, shape.columns[static_cast<size_t>(k.column)].kind);
      }
      one.end_object();
      places_.push_back({st.integer(rowid), start, text_.size() - start});
    }
    std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) { return a.rowid < b.rowid; });
    w_.begin_array();
    for (const Place& p : places_) w_.raw(std::string_view(text_).substr(p.start, p.length));
    w_.end_array();
  }

  db::Connection& conn_;
  bridge::JsonWriter w_;
  std::string timestamp_;
  std::list<Shape> shapes_;
  // One row's children, each written whole (a writer writes one object after another
  // without a separator) before they go out in order.
  std::string text_;
  std::vector<Place> places_;
  std::optional<db::Statement> removals_;
};

// Room for the whole reply from the start: a string that grows by doubling holds its
// old and its new buffer at once, up to twice the reply. Room that is reserved but
// never written costs address space, not memory, so the estimate may be generous:
// twice the books' file, which holds every row the reply carries.
size_t reply_room(db::Connection& conn) {
  const int64_t pages = conn.query_integer("PRAGMA page_count").value_or(0);
  const int64_t page_size = conn.query_integer("PRAGMA page_size").value_or(0);
  return static_cast<size_t>(std::max<int64_t>(pages * page_size * 2, 4096));
}

}  // namespace

codec::JsonText export_all_for_sync(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  codec::JsonText reply;
  reply.text.reserve(reply_room(*conn));
  RecordWriter records(*conn, reply.text);
  records.json().begin_array();
  for (const SyncedTable& table : synced_tables()) {
    db::Statement st = conn->query(table.select_by_org, organization_id);
    while (st.step()) {
      if (complete(st, table.travelling)) records.record(table, st);
    }
  }
  records.json().end_array();
  return reply;
}

codec::JsonText export_sync_page(db::Database& db, const std::string& organization_id,
                                 const std::optional<std::string>& cursor, std::optional<int64_t> limit) {
  const int64_t page_limit = limit.value_or(kSyncPageRecords);
  if (page_limit < 1 || page_limit > kMaxSyncPageRecords)
    throw Error("Batas halaman sinkronisasi harus antara 1 dan " + std::to_string(kMaxSyncPageRecords) + ": " +
                std::to_string(page_limit));
  const std::vector<SyncedTable>& tables = synced_tables();
  size_t type = 0;
  std::optional<std::string> after;
  if (cursor && !cursor->empty()) {
    const size_t colon = cursor->find(':');
    while (type < tables.size() &&
           (colon == std::string::npos || cursor->compare(0, colon, tables[type].entity_type) != 0))
      ++type;
    if (type == tables.size()) throw Error("Kursor sinkronisasi tidak valid: " + *cursor);
    after = cursor->substr(colon + 1);
  }

  auto conn = db.lock();
  codec::JsonText reply;
  RecordWriter records(*conn, reply.text);
  records.json().begin_object().key("records").begin_array();
  int64_t written = 0;
  std::optional<std::string> next;
  for (; type < tables.size() && !next; ++type, after.reset()) {
    const SyncedTable& table = tables[type];
    db::Statement st = after ? conn->query(table.select_after, organization_id, *after)
                             : conn->query(table.select_by_org, organization_id);
    while (st.step()) {
      if (!complete(st, table.travelling)) continue;
      records.record(table, st);
      if (++written == page_limit) {
        next = std::string(table.entity_type) + ":" + st.text(0);
        break;
      }
    }
  }
  records.json().end_array().key("next_cursor");
  if (next) records.json().text(*next);
  else records.json().null();
  records.json().end_object();
  return reply;
}

// One row's record as the export writes it, with `action`; null when the row is not
// here (or not complete).
codec::JsonText one_record(db::Connection& conn, const SyncedTable& table, const std::string& id,
                           std::string_view action) {
  codec::JsonText reply;
  RecordWriter records(conn, reply.text);
  std::optional<db::Statement> st;
  try {
    st.emplace(conn.query(table.select_one, id));
    if (!st->step()) st.reset();
  } catch (const Error&) {
    st.reset();
  }
  if (!st || !complete(*st, table.travelling)) return codec::JsonText{"null"};
  records.record(table, *st, action);
  return reply;
}

void note_written(db::Connection& conn, const std::string& entity_type, const std::string& entity_id) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) return;
  const std::optional<std::string> organization_id = conn.query_text(table->here, entity_id);
  if (!organization_id) return;
  db::sync_outbox::queue(conn, entity_type, entity_id, *organization_id, "write");
}

codec::JsonText get_journal_sync_payload(db::Database& db, const std::string& journal_entry_id) {
  auto conn = db.lock();
  return one_record(*conn, *table_of("journal_entry"), journal_entry_id, "create");
}

void remember_removed_row(db::Connection& conn, const std::string& entity_type, const std::string& entity_id,
                          const std::optional<std::string>& removed_at) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) return;
  const codec::JsonText record = one_record(conn, *table, entity_id, "create");
  if (record.text == "null") return;
  json data = json::parse(record.text)["data"];
  // A row made again after an earlier removal carries that removal's time and what it took:
  // this removal took the rows the record holds, and says so itself (see removal_took).
  data.erase(std::string(kRemovedAt));
  data.erase(std::string(kTook));
  // Removed again (loaded again after an earlier removal here): the removal remembered is the
  // later, and it tells what both took, so a user's payment the earlier one took keeps the
  // row nowhere (see removal_took).
  json took = removal_took(conn, *table, entity_id);
  const std::vector<std::string> left =
      table->rules.left_before != nullptr ? table->rules.left_before(conn, entity_id) : std::vector<std::string>();
  if (!left.empty() && !took.is_object()) took = json::object();
  if (took.is_object()) {
    json& before = took[std::string(kLeftBefore)];
    if (!before.is_array()) before = json::array();
    for (const std::string& entry : left)
      if (std::find(before.begin(), before.end(), entry) == before.end()) before.push_back(entry);
    if (before.empty()) took.erase(std::string(kLeftBefore));
    for (const ChildTable& c : table->children) {
      if (!keeps_parent(c)) continue;
      json& list = took[c.key];
      if (!list.is_array()) list = json::array();
      const auto rows = data.find(c.key);
      for (const std::string& id : keeping(c, entity_id, ids_in(rows == data.end() ? nullptr : &*rows)))
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    data[std::string(kTook)] = took;
  }
  conn.execute(kRememberRemovedRow, entity_type, entity_id, data.value("organization_id", std::string()), data.dump(),
               removed_at);
}

// Timed by the removal's own trigger, which follows (see sync_outbox). The record kept
// holds the child rows the removal takes (see kTook).
void remember_deletion(db::Connection& conn, const std::string& entity_type, const std::string& entity_id) {
  remember_removed_row(conn, entity_type, entity_id, std::string());
}

std::optional<std::string> told_removal_took(db::Connection& conn, const std::string& entity_type,
                                             const std::string& entity_id) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) return std::nullopt;
  const json took = removal_took(conn, *table, entity_id);
  if (took.is_null()) return std::nullopt;
  return took.dump();
}

std::optional<std::string> told_as_removed(db::Connection& conn, const std::string& entity_type,
                                           const std::string& entity_id) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr || !table->tells_as_removed) return std::nullopt;
  const std::optional<std::string> kept = conn.query_text(
      "SELECT record FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2", entity_type, entity_id);
  json row = kept ? json::parse(*kept, nullptr, false) : json();
  if (!row.is_object() || !row.contains(table->version_column)) return std::nullopt;
  row.erase(std::string(kRemovedAt));
  row.erase(std::string(kTook));
  return row.dump();
}

codec::JsonText get_sync_record(db::Database& db, const std::string& entity_type, const std::string& entity_id,
                                const std::string& action) {
  auto conn = db.lock();
  return sync_record(*conn, entity_type, entity_id, action);
}

codec::JsonText sync_record(db::Connection& conn, const std::string& entity_type, const std::string& entity_id,
                            const std::string& action) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) throw Error("Jenis data tidak dikenal: " + entity_type);
  if (action != "void") {
    codec::JsonText record = one_record(conn, *table, entity_id, action);
    if (table->rules.carries == nullptr || record.text == "null") return record;
    json parsed = json::parse(record.text);
    table->rules.carries(conn, parsed["data"]);
    return codec::JsonText{parsed.dump()};
  }
  if (table->rules.void_record == nullptr) throw Error("Hanya jurnal yang dapat dibatalkan");
  return table->rules.void_record(conn, entity_id);
}

std::vector<std::string> list_journal_ids_for_org(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  std::vector<std::string> ids;
  db::Statement st = conn->query("SELECT id FROM journal_entries WHERE organization_id = ?1", organization_id);
  while (st.step()) {
    if (!st.is_null(0)) ids.push_back(st.text(0));
  }
  return ids;
}

}  // namespace brivel::commands::sync
