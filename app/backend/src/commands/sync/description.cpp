// The one description of the synced tables: the columns of each (those its schema adds
// included), the statements derived from them, and the list in the order a device
// applies them, each type's description and rules coming from its own file (types/).
#include "commands/sync/description.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>

#include "commands/sync/types/types.hpp"
#include "db/schema.hpp"

namespace brivel::commands::sync {

std::string join_names(const std::vector<Column>& columns, const char* prefix) {
  std::string out;
  for (const Column& c : columns) out += (out.empty() ? "" : ", ") + std::string(prefix) + c.name;
  return out;
}

std::vector<Column> travelling_of(const std::vector<Column>& columns) {
  std::vector<Column> out;
  for (const Column& c : columns)
    if (c.travels) out.push_back(c);
  return out;
}

// ---- columns the schema adds ----
//
// A table's columns as the description lists them, then every other column the schema
// gives the table: a field added to a synced table (a column in the schema and its
// upgrade step) travels with no line here, read by what its declaration says, and a
// record from an older device that does not carry it leaves the row's value (a new row
// takes the column's default).

namespace {

struct SchemaColumn {
  std::string name, type;
  bool not_null = false;
  std::optional<std::string> default_value;  // as SQL writes it
};

std::vector<SchemaColumn> schema_columns(db::Connection& conn, const char* table) {
  std::vector<SchemaColumn> out;
  auto st = conn.query("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1) ORDER BY cid", table);
  while (st.step()) out.push_back({st.text(0), st.text(1), st.integer(2) != 0, st.opt_text(3)});
  return out;
}

Kind kind_declared(const SchemaColumn& c) {
  const auto ends_with = [&](std::string_view tail) {
    return c.name.size() >= tail.size() && c.name.compare(c.name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (c.type == "INTEGER" && c.name.rfind("is_", 0) == 0) return Kind::Flag;
  if (c.type == "REAL" || c.type == "INTEGER") return c.not_null ? Kind::Signed : Kind::OptSigned;
  if (!c.not_null) return Kind::OptText;
  if (c.name == "date" || ends_with("_date")) return Kind::Date;
  if (ends_with("_at")) return Kind::Time;
  return Kind::Text;
}

// Names and defaults of columns found in a schema live as long as the program.
const char* kept_text(const std::string& text) {
  static std::mutex guard;
  static std::deque<std::string> texts;
  std::lock_guard<std::mutex> lock(guard);
  for (const std::string& t : texts)
    if (t == text) return t.c_str();
  return texts.emplace_back(text).c_str();
}

}  // namespace

std::vector<Column> with_schema_columns(db::Connection& schema, const char* table, std::vector<Column> columns) {
  for (const SchemaColumn& c : schema_columns(schema, table)) {
    const bool listed = std::any_of(columns.begin(), columns.end(), [&](const Column& l) { return c.name == l.name; });
    if (listed) continue;
    std::string value = c.default_value.value_or("");
    if (value == "NULL") value.clear();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    columns.push_back({kept_text(c.name), kind_declared(c), true, kept_text(value)});
  }
  return columns;
}

// A new file's schema, made once in memory: what a device of this version holds.
db::Connection& new_file_schema() {
  struct InMemory {
    sqlite3* raw = nullptr;
    std::optional<db::Connection> conn;
    InMemory() {
      if (sqlite3_open(":memory:", &raw) != SQLITE_OK) throw std::runtime_error("cannot open an in-memory database");
      conn.emplace(raw);
      db::schema::migrate(*conn);
    }
    ~InMemory() {
      conn.reset();
      sqlite3_close(raw);
    }
  };
  static InMemory schema;
  return *schema.conn;
}

SyncedTable described(const char* entity_type, const char* table, std::vector<Column> columns,
                      const char* number_column, std::vector<ChildTable> children, bool written_whole) {
  SyncedTable t;
  t.entity_type = entity_type;
  t.table = table;
  t.columns = with_schema_columns(new_file_schema(), table, std::move(columns));
  t.number_column = number_column;
  t.children = std::move(children);
  for (ChildTable& c : t.children) c.travelling = travelling_of(c.columns);
  t.written_whole = written_whole;
  t.travelling = travelling_of(t.columns);
  // A table of facts, written once and never changed, has no time of change.
  const bool changes = std::any_of(t.columns.begin(), t.columns.end(),
                                   [](const Column& c) { return std::string_view(c.name) == "updated_at"; });
  if (!changes) t.version_column = "created_at";
  const std::string select = "SELECT " + join_names(t.travelling) + " FROM " + t.table;
  t.select_by_org = select + " WHERE +organization_id = ?1 ORDER BY id";
  // The walk resumed past an id: the same id index, entered after it.
  t.select_after = select + " WHERE +organization_id = ?1 AND id > ?2 ORDER BY id";
  t.select_one = select + " WHERE id = ?1";
  t.remove = "DELETE FROM " + std::string(t.table) + " WHERE id = ?1";
  std::string values, updates;
  for (size_t i = 0; i < t.travelling.size(); ++i) {
    values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    if (std::string_view(t.travelling[i].name) != "id" && !t.travelling[i].derived)
      updates +=
          (updates.empty() ? "" : ", ") + std::string(t.travelling[i].name) + " = excluded." + t.travelling[i].name;
  }
  // An update in place, never a delete and insert: the rows that name this one keep
  // pointing at it. Accounts alone are written whole again under their id (the rows naming
  // one see it back by the end of the statement): the day-sum marks their triggers write
  // must give way to marks already there, which an upsert's own conflict clause would
  // refuse. An account arriving under another id for a code held here is merged before it
  // lands (see types/accounts.cpp), so no other row is replaced.
  const std::string into = std::string(t.table) + " (" + join_names(t.travelling) + ") VALUES (" + values + ")";
  t.insert = (t.written_whole ? "INSERT OR REPLACE INTO " : "INSERT INTO ") + into;
  t.upsert = t.written_whole ? t.insert : t.insert + " ON CONFLICT(id) DO UPDATE SET " + updates;
  t.here =
      "SELECT organization_id, " + std::string(t.version_column) + " FROM " + std::string(t.table) + " WHERE id = ?1";
  std::string kept;
  for (const Column& c : t.travelling)
    if (c.when_absent != nullptr) kept += (kept.empty() ? "" : ", ") + std::string(c.name);
  if (!kept.empty()) t.kept = "SELECT " + kept + " FROM " + std::string(t.table) + " WHERE id = ?1";
  if (std::any_of(t.travelling.begin(), t.travelling.end(),
                  [](const Column& c) { return std::string_view(c.name) == "created_at"; }))
    t.made = "SELECT created_at FROM " + std::string(t.table) + " WHERE id = ?1";
  if (number_column != nullptr) {
    const std::string n = number_column, table_name = t.table, claim = kClaimColumn;
    t.number_holder = "SELECT id, created_at, COALESCE(" + claim + ", " + n + ") FROM " + table_name +
                      " WHERE organization_id = ?1 AND " + n + " = ?2";
    t.away_from_claim = "SELECT id, organization_id, created_at, " + claim + ", " + n + " FROM " + table_name +
                        " INDEXED BY idx_" + table_name + "_renumbered WHERE " + claim + " IS NOT NULL AND " + claim +
                        " <> " + n;
    t.set_number = "UPDATE " + table_name + " SET " + claim + " = COALESCE(" + claim + ", " + n + "), " + n +
                   " = ?2 WHERE id = ?1";
    t.number_now = "SELECT " + n + " FROM " + table_name + " WHERE id = ?1";
  }
  return t;
}

std::string placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
  return out;
}

ChildTable child_of(const char* key, const char* table, const char* parent_column) {
  ChildTable c{
      key, table, parent_column, {{"id", Kind::Text}, {parent_column, Kind::Text, false}}, {}, {}, true, {}, {}, {},
      {},  {}};
  c.columns = with_schema_columns(new_file_schema(), table, c.columns);
  const std::vector<Column> travelling = travelling_of(c.columns);
  c.select = "SELECT " + join_names(travelling) + ", rowid FROM " + table + " WHERE " + parent_column + " = ?1";
  std::string values, updates;
  for (size_t i = 0; i <= travelling.size(); ++i) values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
  for (const Column& col : travelling)
    if (std::string_view(col.name) != "id")
      updates += (updates.empty() ? "" : ", ") + std::string(col.name) + " = excluded." + col.name;
  c.insert = "INSERT INTO " + std::string(table) + " (" + join_names(travelling) + ", " + parent_column + ") VALUES (" +
             values + ")";
  c.upsert = c.insert + " ON CONFLICT(id) DO UPDATE SET " + updates;
  // A child row with a time of change of its own (a statement line, matched and unmatched
  // on any device) is a fact of its own: it changes only for a newer version of itself, and
  // a parent's record that does not name it (written where it had not arrived yet) leaves it.
  const bool versioned = std::any_of(travelling.begin(), travelling.end(),
                                     [](const Column& col) { return std::string_view(col.name) == "updated_at"; });
  if (versioned) c.made = "SELECT created_at FROM " + std::string(table) + " WHERE id = ?1";
  if (versioned)
    c.upsert += " WHERE excluded.updated_at IS NOT NULL AND (" + std::string(table) +
                ".updated_at IS NULL OR excluded.updated_at >= " + table + ".updated_at)";
  else
    c.remove_others = "DELETE FROM " + std::string(table) + " WHERE " + parent_column +
                      " = ?1 AND id NOT IN (SELECT value FROM json_each(?2))";
  c.remove_all = "DELETE FROM " + std::string(table) + " WHERE " + parent_column + " = ?1";
  c.parent_of = "SELECT " + std::string(parent_column) + " FROM " + table + " WHERE id = ?1";
  c.held_by_parent = new_file_schema()
                         .query_integer("SELECT COUNT(*) FROM pragma_foreign_key_list(?1) WHERE \"from\" = ?2",
                                        std::string(table), std::string(parent_column))
                         .value_or(0) > 0;
  return c;
}

namespace {

// Set by a test that changed the schema the description is made from.
std::atomic<bool> g_describe_again{false};

}  // namespace

const std::vector<SyncedTable>& synced_tables() {
  static const auto describe = [] {
    std::vector<SyncedTable> out;
    out.push_back(account_table());
    out.push_back(contact_table());
    out.push_back(product_table());
    out.push_back(entry_table());
    out.push_back(invoice_table());
    out.push_back(bill_table());
    out.push_back(stock_move_table());
    out.push_back(closing_period_table());
    // The rest of the books a user's work makes: each row's columns are its schema's.
    out.push_back(described("bank_account", "bank_accounts", {{"id", Kind::Text}}, nullptr,
                            {child_of("statement_lines", "bank_transactions", "bank_account_id")}));
    out.push_back(fixed_asset_table());
    out.push_back(schedule_table());
    out.push_back(tax_payment_table());
    return out;
  };
  static std::vector<SyncedTable> tables = describe();
  if (g_describe_again.load(std::memory_order_relaxed) && g_describe_again.exchange(false)) tables = describe();
  return tables;
}

const SyncedTable* table_of(std::string_view entity_type) {
  for (const SyncedTable& t : synced_tables())
    if (entity_type == t.entity_type) return &t;
  return nullptr;
}

int rank_of(const std::string& entity_type) {
  const auto& tables = synced_tables();
  for (size_t i = 0; i < tables.size(); ++i)
    if (entity_type == tables[i].entity_type) return static_cast<int>(i);
  return static_cast<int>(tables.size());
}

size_t column_at(const std::vector<Column>& columns, std::string_view name) {
  // Asked several times by every record: a name's first letter rules most columns out
  // before its length is measured.
  for (size_t i = 0; i < columns.size(); ++i)
    if (!name.empty() && columns[i].name[0] == name.front() && name == columns[i].name) return i;
  throw std::logic_error("no synced column " + std::string(name));
}

const ChildTable& child_named(const SyncedTable& t, std::string_view key) {
  for (const ChildTable& c : t.children)
    if (key == c.key) return c;
  throw std::logic_error("no child table " + std::string(key));
}

std::vector<SyncedTableColumns> synced_table_columns(db::Connection& books) {
  std::vector<SyncedTableColumns> out;
  const auto add = [&](const char* table, const std::vector<Column>& columns) {
    SyncedTableColumns t{table, {}, {}};
    for (const Column& c : columns) (c.travels ? t.travelling : t.staying).push_back(c.name);
    out.push_back(std::move(t));
  };
  for (const SyncedTable& t : synced_tables()) {
    add(t.table, with_schema_columns(books, t.table, t.columns));
    for (const ChildTable& c : t.children) add(c.table, with_schema_columns(books, c.table, c.columns));
  }
  return out;
}

std::vector<SyncedTableColumns> synced_table_columns() { return synced_table_columns(new_file_schema()); }

void change_described_schema_for_tests(const std::string& sql) {
  new_file_schema().exec(sql);
  g_describe_again = true;
}

std::vector<std::string> synced_entity_types() {
  std::vector<std::string> out;
  for (const SyncedTable& t : synced_tables()) out.push_back(t.entity_type);
  return out;
}

}  // namespace brivel::commands::sync
