// Cloud synchronisation, backend side (see sync.hpp for the invariants).
#include "commands/sync/sync.hpp"
#include "commands/sync/account_merge.hpp"
#include "commands/sync/told.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <variant>

#include <sqlite3.h>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "bridge/json_writer.hpp"
#include "commands/banking/assets.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/closing.hpp"
#include "commands/ledger/journal.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "db/database.hpp"
#include "db/schema.hpp"
#include "db/sync_outbox.hpp"
#include "net/http_client.hpp"
#include "net/url_rules.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/error.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::codec {

commands::sync::RemoteEntity Codec<commands::sync::RemoteEntity>::decode(const json& j, const std::string& where) {
  const Fields f(j, where);
  commands::sync::RemoteEntity out;
  out.entity_type = f.get<std::string>("entity_type");
  out.entity_id = f.get<std::string>("entity_id");
  out.action = f.get<std::string>("action");
  out.data = &f.any("data");
  out.timestamp = f.get<std::string>("timestamp");
  return out;
}

}  // namespace brivel::codec

namespace brivel::commands::sync {

namespace {

// ---- the synced tables --------------------------------------------------------------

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
// wrote it gave it (see settle_numbers).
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
// read_entry_lines, read_payments); every other child is `generic`: the record holds all
// of the parent's rows of it, which land as sent.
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
};

// After the rows of a table arrived in a call: what this device derives from them
// (a product's stock from its movements), once per organization with the ids applied.
using AfterApply = void (*)(db::Connection& conn, const std::string& organization_id,
                            const std::vector<std::string>& ids);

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
  // A number unique within the organization (see settle_numbers); null for none.
  const char* number_column = nullptr;
  std::vector<ChildTable> children;
  AfterApply after_apply = nullptr;

  // Derived from the above, once.
  std::vector<Column> travelling;
  // The column whose time decides which of two records of a row is the newer.
  const char* version_column = "updated_at";
  std::string select_by_org, select_after, select_one, upsert, here, kept, remove;
  // The row's time of creation here, which a removal is judged against (see sync_deletions);
  // empty for a table without one.
  std::string made;
};

std::string join_names(const std::vector<Column>& columns, const char* prefix = "") {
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
                      const char* number_column = nullptr, std::vector<ChildTable> children = {}) {
  SyncedTable t;
  t.entity_type = entity_type;
  t.table = table;
  t.columns = with_schema_columns(new_file_schema(), table, std::move(columns));
  t.number_column = number_column;
  t.children = std::move(children);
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
  // lands (see apply_account), so no other row is replaced.
  if (std::string_view(t.entity_type) == "account")
    t.upsert = "INSERT OR REPLACE INTO " + std::string(t.table) + " (" + join_names(t.travelling) + ") VALUES (" +
               values + ")";
  else
    t.upsert = "INSERT INTO " + std::string(t.table) + " (" + join_names(t.travelling) + ") VALUES (" + values +
               ") ON CONFLICT(id) DO UPDATE SET " + updates;
  t.here =
      "SELECT organization_id, " + std::string(t.version_column) + " FROM " + std::string(t.table) + " WHERE id = ?1";
  std::string kept;
  for (const Column& c : t.travelling)
    if (c.when_absent != nullptr) kept += (kept.empty() ? "" : ", ") + std::string(c.name);
  if (!kept.empty()) t.kept = "SELECT " + kept + " FROM " + std::string(t.table) + " WHERE id = ?1";
  if (std::any_of(t.travelling.begin(), t.travelling.end(),
                  [](const Column& c) { return std::string_view(c.name) == "created_at"; }))
    t.made = "SELECT created_at FROM " + std::string(t.table) + " WHERE id = ?1";
  return t;
}

// What this device derives from the products and stock moves that arrived: their
// figures, from the moves (commands/trade/products). An opening derived here from an
// older device's row is sent on like a move written here.
void products_arrived(db::Connection& conn, const std::string& organization_id, const std::vector<std::string>& ids) {
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end()))
    if (const std::optional<std::string> opening = products::product_arrived(conn, id))
      conn.execute(
          "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES ('stock_move', ?1, ?2, "
          "'write')",
          *opening, organization_id);
}

// A move no entry posted (an opening, a count that moved no value) of a product removed
// here goes as the removal took such moves here (the product's removal trigger): it was
// written elsewhere before the removal reached that device.
void moves_arrived(db::Connection& conn, const std::string&, const std::vector<std::string>& ids) {
  db::Statement gone = conn.prepare(
      "DELETE FROM stock_moves WHERE id = ?1 AND journal_entry_id IS NULL AND NOT EXISTS (SELECT 1 FROM products p "
      "WHERE p.id = stock_moves.product_id) AND EXISTS (SELECT 1 FROM sync_deletions d WHERE d.entity_type = "
      "'product' AND d.entity_id = stock_moves.product_id)");
  for (const std::string& id : ids) {
    gone.bind(1, id);
    gone.run();
    gone.reset();
  }
  products::moves_arrived(conn, ids);
}

// An asset's status, from the register this device holds.
void assets_arrived(db::Connection& conn, const std::string&, const std::vector<std::string>& ids) {
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end())) assets::settle_status(conn, id);
}

std::string placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
  return out;
}

// A document's payments: added as they arrive, never changed (see read_payments).
ChildTable payments_of(const char* table, const char* parent_column) {
  ChildTable c{"payments",
               table,
               parent_column,
               {{"id", Kind::Text},
                {parent_column, Kind::Text, false},
                {"organization_id", Kind::Text, false},
                {"amount", Kind::Amount},
                {"date", Kind::Date},
                {"journal_entry_id", Kind::OptText},
                {"notes", Kind::OptText},
                {"created_at", Kind::Time}},
               {},
               {},
               false,
               {},
               {},
               {},
               {},
               {}};
  c.columns = with_schema_columns(new_file_schema(), table, c.columns);
  const std::vector<Column> travelling = travelling_of(c.columns);
  c.select = "SELECT " + join_names(travelling) + ", rowid FROM " + table + " WHERE " + parent_column + " = ?1";
  c.upsert = "INSERT INTO " + std::string(table) + " (" + join_names(travelling) + ", " + parent_column +
             ", organization_id) VALUES (" + placeholders(travelling.size() + 2) + ")";
  c.remove_all = "DELETE FROM " + std::string(table) + " WHERE " + parent_column + " = ?1";
  return c;
}

// An entry's lines, each exported with its account's code, name and type (see
// resolve_line_account): the record holds every line of the entry.
ChildTable entry_lines() {
  ChildTable c{"lines",
               "journal_lines",
               "journal_entry_id",
               {{"id", Kind::Text},
                {"journal_entry_id", Kind::Text, false},
                {"account_id", Kind::Text},
                {"debit_amount", Kind::Signed},
                {"credit_amount", Kind::Signed},
                {"description", Kind::OptText}},
               {{"account_code", Kind::OptText}, {"account_name", Kind::OptText}, {"account_type", Kind::OptText}},
               {},
               false,
               {},
               {},
               {},
               {},
               {}};
  c.columns = with_schema_columns(new_file_schema(), c.table, c.columns);
  const std::vector<Column> travelling = travelling_of(c.columns);
  c.select = "SELECT " + join_names(travelling, "jl.") +
             ", a.code, a.name, a.account_type, jl.rowid FROM journal_lines jl LEFT JOIN accounts a ON a.id = "
             "jl.account_id WHERE jl.journal_entry_id = ?1";
  c.upsert = "INSERT INTO journal_lines (" + join_names(travelling) + ", journal_entry_id) VALUES (" +
             placeholders(travelling.size() + 1) + ")";
  std::string kept;
  for (const Column& col : travelling)
    if (col.when_absent != nullptr) kept += (kept.empty() ? "" : ", ") + std::string(col.name);
  if (!kept.empty()) c.kept = "SELECT " + kept + " FROM journal_lines WHERE id = ?1 AND journal_entry_id = ?2";
  return c;
}

// A generic child table (see ChildTable): its columns are the schema's.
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
  c.upsert = "INSERT INTO " + std::string(table) + " (" + join_names(travelling) + ", " + parent_column + ") VALUES (" +
             values + ") ON CONFLICT(id) DO UPDATE SET " + updates;
  // A child row with a time of change of its own (a statement line, matched and unmatched
  // on any device) is a fact of its own: it changes only for a newer version of itself, and
  // a parent's record that does not name it (written where it had not arrived yet) leaves it.
  const bool versioned = std::any_of(travelling.begin(), travelling.end(),
                                     [](const Column& col) { return std::string_view(col.name) == "updated_at"; });
  if (versioned)
    c.upsert += " WHERE excluded.updated_at IS NOT NULL AND (" + std::string(table) +
                ".updated_at IS NULL OR excluded.updated_at >= " + table + ".updated_at)";
  else
    c.remove_others = "DELETE FROM " + std::string(table) + " WHERE " + parent_column +
                      " = ?1 AND id NOT IN (SELECT value FROM json_each(?2))";
  c.remove_all = "DELETE FROM " + std::string(table) + " WHERE " + parent_column + " = ?1";
  c.parent_of = "SELECT " + std::string(parent_column) + " FROM " + table + " WHERE id = ?1";
  return c;
}

std::vector<Column> document_columns(const char* number_column, bool with_category) {
  std::vector<Column> columns = {{"id", Kind::Text},
                                 {"organization_id", Kind::Text},
                                 {number_column, Kind::Text, true, nullptr, true},
                                 {"contact_id", Kind::Text},
                                 {"date", Kind::Date},
                                 {"due_date", Kind::Date},
                                 {"status", Kind::Text},
                                 {"total_amount", Kind::Amount}};
  if (with_category) columns.push_back({"category", Kind::Text, true, "expense"});
  for (Column c : std::vector<Column>{{"journal_entry_id", Kind::OptText},
                                      {"notes", Kind::OptText},
                                      {"created_at", Kind::Time},
                                      {"updated_at", Kind::Time},
                                      {kClaimColumn, Kind::OptText, true, ""}})
    columns.push_back(c);
  return columns;
}

// Set by a test that changed the schema the description is made from.
std::atomic<bool> g_describe_again{false};

// A month's charge of an asset, voided or not. Its id is derived from the asset and the
// month, and a device that knows of its removal posts the month under the next id
// (posting::id_taken): a charge written under a removed id was written where the removal
// was not yet known, before it whatever the two clocks say, so its removal holds on every
// device (the voided month of it with its reversal, as the removing device took it).
const char* const kAssetCharge =
    "(CASE source_type WHEN 'voided' THEN voided_source_type ELSE source_type END) IN ('depreciation', "
    "'amortization')";

const std::vector<SyncedTable>& synced_tables() {
  static const auto describe = [] {
    std::vector<SyncedTable> out;
    out.push_back(described("account", "accounts",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"code", Kind::Text},
                             {"name", Kind::Text},
                             {"account_type", Kind::Text},
                             {"parent_id", Kind::OptText},
                             {"is_active", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time}}));
    out.push_back(described("contact", "contacts",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"name", Kind::Text},
                             {"contact_type", Kind::Text},
                             {"email", Kind::OptText},
                             {"phone", Kind::OptText},
                             {"address", Kind::OptText},
                             {"tax_id", Kind::OptText},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time}}));
    // A product's stock is derived from its moves (see products::product_arrived): the
    // figures a record carries are for older devices, and for a row an older device sent.
    out.push_back(described("product", "products",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"name", Kind::Text},
                             {"sku", Kind::OptText},
                             {"category", Kind::OptText, true, ""},
                             {"unit", Kind::Text},
                             {"average_cost", Kind::Amount, true, nullptr, true},
                             {"selling_price", Kind::Amount, true, "0"},
                             {"quantity_on_hand", Kind::Signed, true, nullptr, true},
                             {"is_active", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time},
                             {"stock_from_moves", Kind::Flag, true, "0"}}));
    out.back().after_apply = &products_arrived;
    out.push_back(described("journal_entry", "journal_entries",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"entry_number", Kind::Number, true, nullptr, true},
                             {"date", Kind::Date},
                             {"description", Kind::Text},
                             {"source_type", Kind::OptText},
                             {"source_id", Kind::OptText},
                             {"is_posted", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time},
                             // What a voided entry was before its void.
                             {"voided_source_type", Kind::OptText, true, ""},
                             {kClaimColumn, Kind::OptNumber, true, ""}},
                            "entry_number",
                            {entry_lines(), child_of("stock_count_lines", "stock_count_lines", "journal_entry_id")}));
    // A month's charge of an asset is never made again under its id once removed (see
    // kAssetCharge): a charge here under a removed id is the one removed.
    out.back().made += std::string(" AND NOT (") + kAssetCharge + ")";
    out.push_back(described(
        "invoice", "invoices", document_columns("invoice_number", false), "invoice_number",
        {payments_of("invoice_payments", "invoice_id"), child_of("document_lines", "invoice_lines", "invoice_id")}));
    out.push_back(
        described("bill", "bills", document_columns("bill_number", true), "bill_number",
                  {payments_of("bill_payments", "bill_id"), child_of("document_lines", "bill_lines", "bill_id")}));
    // A product's stock moves: facts, each written once. Two devices may write one id
    // apart (an opening each from its own row, a void's opposite each derived): the
    // later time wins, then the larger figures, alike on every device; a void's opposite
    // then follows its move (products::moves_arrived).
    {
      SyncedTable moves = described("stock_move", "stock_moves", {{"id", Kind::Text}});
      moves.version_column = "created_at";
      moves.here = "SELECT organization_id, created_at FROM stock_moves WHERE id = ?1";
      moves.upsert +=
          " WHERE (excluded.created_at, excluded.date, excluded.quantity, excluded.value, excluded.unit_cost) > "
          "(stock_moves.created_at, stock_moves.date, stock_moves.quantity, stock_moves.value, stock_moves.unit_cost)";
      moves.after_apply = &moves_arrived;
      out.push_back(std::move(moves));
    }
    // A period closed or reopened: one row per period (its id derived from the period),
    // the latest change winning.
    out.push_back(described("closing_period", "closing_periods",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"period_type", Kind::Text},
                             {"start_date", Kind::Date},
                             {"end_date", Kind::Date},
                             {"status", Kind::Text},
                             {"closed_at", Kind::OptText},
                             {"closing_journal_entry_id", Kind::OptText},
                             {"updated_at", Kind::Time}}));
    // The rest of the books a user's work makes: each row's columns are its schema's.
    out.push_back(described("bank_account", "bank_accounts", {{"id", Kind::Text}}, nullptr,
                            {child_of("statement_lines", "bank_transactions", "bank_account_id")}));
    // An asset's register month by month (see ChildTable::facts): a month leaves it only
    // with its entry's void or removal, which travel as themselves; its status is derived
    // from the register here (assets::settle_status).
    {
      ChildTable register_rows = child_of("register", "asset_depreciation", "asset_id");
      register_rows.facts = true;
      register_rows.remove_others.clear();
      out.push_back(described("fixed_asset", "fixed_assets", {{"id", Kind::Text}}, nullptr, {register_rows}));
      out.back().after_apply = &assets_arrived;
    }
    out.push_back(described("scheduled_transaction", "scheduled_transactions", {{"id", Kind::Text}}));
    out.push_back(described("tax_payment", "tax_payments", {{"id", Kind::Text}}));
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
  for (size_t i = 0; i < columns.size(); ++i)
    if (name == columns[i].name) return i;
  throw std::logic_error("no synced column " + std::string(name));
}

// ---- export -------------------------------------------------------------------------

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

bool own_times(const ChildTable& c) { return c.generic && !c.facts && c.remove_others.empty(); }
bool user_payments(const ChildTable& c) { return std::string_view(c.key) == "payments"; }

// Child rows that keep their parent against a removal that did not take them: a bank
// account's statement lines (rows with times of their own), a document's payments.
bool keeps_parent(const ChildTable& c) { return own_times(c) || user_payments(c); }

// Of `ids`, child rows of `parent` that can keep it: a payment the document was written
// with (the sample's, see kBillOwnPayments) goes with it wherever it goes.
std::vector<std::string> keeping(const ChildTable& c, const std::string& parent, std::vector<std::string> ids) {
  if (!user_payments(c)) return ids;
  const std::string own = documents::own_payment_prefix(parent);
  std::erase_if(ids, [&](const std::string& id) { return id.rfind(own, 0) == 0; });
  return ids;
}

// The ids of a record's child rows (see kTook).
std::vector<std::string> ids_in(const json* rows) {
  std::vector<std::string> ids;
  if (rows == nullptr || !rows->is_array()) return ids;
  for (const json& row : *rows)
    if (row.is_object() && row.contains("id") && row["id"].is_string()) ids.push_back(row["id"]);
  return ids;
}

// What the removal of `id` remembered here took (see kTook): as it was told, else from the
// row's record kept when it went here. Null when it says nothing.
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
      std::vector<Column> columns = travelling_of(child.columns);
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

// ---- apply --------------------------------------------------------------------------

// The statements of one `apply_remote_changes` call, each prepared once and
// run for every record: a restore runs them hundreds of thousands of times,
// and preparing a statement costs more than running it. A statement is named
// by the address of its fixed text below.
class Statements {
 public:
  explicit Statements(db::Connection& conn) : conn_(conn) {}
  db::Connection& connection() { return conn_; }

  // A (organization, date) whose journal rows this call changes; see
  // DayMarksByHand. Marking too many only costs a recount.
  void mark_day(const std::string& organization_id, const std::string& date) {
    marked_days_.emplace(organization_id, date);
  }
  const std::set<std::pair<std::string, std::string>>& marked_days() const { return marked_days_; }

  template <class... A>
  db::Statement& bound(const char* sql, const A&... args) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, conn_.prepare(sql)).first;
    it->second.reset();
    it->second.bind_all(args...);
    return it->second;
  }
  template <class... A>
  void execute(const char* sql, const A&... args) {
    bound(sql, args...).run();
  }
  // The first column of the first row; the statement is done with at once,
  // so no read stays open across the record's savepoint.
  template <class... A>
  std::optional<std::string> text(const char* sql, const A&... args) {
    db::Statement& st = bound(sql, args...);
    std::optional<std::string> out = st.step() ? st.opt_text(0) : std::nullopt;
    st.reset();
    return out;
  }
  template <class... A>
  std::optional<double> real(const char* sql, const A&... args) {
    db::Statement& st = bound(sql, args...);
    std::optional<double> out = st.step() ? st.opt_real(0) : std::nullopt;
    st.reset();
    return out;
  }
  template <class... A>
  std::optional<int64_t> integer(const char* sql, const A&... args) {
    db::Statement& st = bound(sql, args...);
    std::optional<int64_t> out = st.step() ? st.opt_integer(0) : std::nullopt;
    st.reset();
    return out;
  }

  // The organization of an account, asked once per call: a restore names the same few
  // accounts on every line. Only an account found is remembered (an account's
  // organization never changes; one missing may be made by a later record).
  std::optional<std::string> account_owner(const std::string& account_id) {
    if (auto it = account_owners_.find(account_id); it != account_owners_.end()) return it->second;
    std::optional<std::string> owner = text("SELECT organization_id FROM accounts WHERE id = ?1", account_id);
    if (owner) account_owners_.emplace(account_id, *owner);
    return owner;
  }
  void account_deleted(const std::string& account_id) { account_owners_.erase(account_id); }
  // After a rollback: an account remembered since may be gone with it.
  void forget_accounts() { account_owners_.clear(); }

 private:
  db::Connection& conn_;
  std::unordered_map<const char*, db::Statement> cache_;
  std::set<std::pair<std::string, std::string>> marked_days_;
  std::unordered_map<std::string, std::string> account_owners_;
};

// The day-sum triggers on the journal tables mark a date stale for every row
// written, and a statement that fires a trigger makes SQLite copy aside each
// page it touches first, in case the statement fails half-way: together most
// of a restore's time. For one `apply_remote_changes` call the triggers are
// dropped inside its transaction and the call marks the dates itself, once
// each, before it puts them back. Only this call's own statements write
// journal rows meanwhile (no foreign key cascades into them), and each of
// those marks the date it leaves and the one it writes. The drop is part of
// the transaction: a rollback brings the triggers back with the rows, and no
// other writer ever sees the books without them. The outbox's triggers, which
// do nothing while the call applies, are set aside with them: each still made
// every write of a synced row a statement that copies its pages aside.
class DayMarksByHand {
 public:
  explicit DayMarksByHand(db::Connection& conn)
      : conn_(conn),
        triggers_(db::schema_objects(conn,
                                     "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' "
                                     "AND name LIKE 'ledger\\_days\\_%' ESCAPE '\\' "
                                     "AND tbl_name IN ('journal_entries', 'journal_lines') ORDER BY name")) {
    std::vector<db::SchemaObject> outbox = db::sync_outbox::triggers(conn_);
    triggers_.insert(triggers_.end(), outbox.begin(), outbox.end());
    db::drop_schema_objects(conn_, triggers_);
  }

  // Writes the marks and puts the triggers back; the caller then commits.
  void finish(const Statements& sql) {
    db::Statement mark =
        conn_.prepare("INSERT OR IGNORE INTO ledger_days_stale (organization_id, date) VALUES (?1, ?2)");
    for (const auto& [organization_id, date] : sql.marked_days()) {
      mark.reset();
      mark.bind_all(organization_id, date);
      mark.run();
    }
    db::create_schema_objects(conn_, triggers_);
  }

 private:
  db::Connection& conn_;
  std::vector<db::SchemaObject> triggers_;
};

// Three connection settings for the length of one call, put back after it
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

// ---- reading a record ---------------------------------------------------------------

// The largest number a record may carry: none past the largest entry number a device
// gives, which lies far below the exact range of a double (a number past that is not the
// number that was sent). Taken, such a number would make this device number its next
// entries past what the others take, and its settled numbers with them.
constexpr int64_t kLargestNumber = posting::kLargestEntryNumber;
static_assert(kLargestNumber < (int64_t{1} << 53) / 2);

// A record's `data`, read strictly: a value of the wrong kind (an amount as text, a
// number with a fraction, a negative total) refuses the whole record, naming the field,
// rather than standing in for a default.
class Incoming {
 public:
  explicit Incoming(const json& data) : d_(data) {
    if (!data.is_object()) throw Error("Isi data bukan objek; tidak diterapkan");
  }

  // The member unless absent or null.
  const json* find(std::string_view key) const {
    auto it = d_.find(key);
    return it == d_.end() || it->is_null() ? nullptr : &*it;
  }
  bool has_key(std::string_view key) const { return d_.find(key) != d_.end(); }

  std::optional<std::string> opt_text(const char* key) const {
    const json* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) throw Error(std::string("Kolom ") + key + " harus berupa teks; tidak diterapkan");
    return v->get<std::string>();
  }
  std::string text(const char* key) const {
    std::optional<std::string> v = opt_text(key);
    if (!v || v->empty()) throw Error(std::string("Kolom ") + key + " wajib diisi; tidak diterapkan");
    return *v;
  }
  std::string date(const char* key) const {
    const std::optional<std::string> v = opt_text(key);
    checks::require_date(v.value_or(""));
    return *v;
  }
  // The member's time when it is non-empty text, else "created_at"'s, else now.
  std::string time(const char* key) const {
    for (const char* k : {key, "created_at"}) {
      const json* v = find(k);
      if (v != nullptr && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    }
    return clock::now_rfc3339();
  }
  int64_t flag(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_number_integer() && v->get<int64_t>() == 0 ? 0 : 1;
  }
  int64_t number(const char* key) const {
    const json* v = find(key);
    const std::string refused = std::string("Kolom ") + key + " harus bilangan bulat dari 1 sampai " +
                                std::to_string(kLargestNumber) + "; tidak diterapkan";
    if (v == nullptr || !v->is_number()) throw Error(refused);
    if (v->is_number_float()) {
      const double d = v->get<double>();
      if (!(d >= 1 && d <= static_cast<double>(kLargestNumber)) || d != std::floor(d)) throw Error(refused);
      return static_cast<int64_t>(d);
    }
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(kLargestNumber)) throw Error(refused);
    const int64_t n = v->get<int64_t>();
    if (n < 1 || n > kLargestNumber) throw Error(refused);
    return n;
  }
  // An amount: absent reads as zero; within the app's limit; not below zero unless
  // `either_sign` (a line's sign is judged with its entry's other lines).
  double amount(const char* key, bool either_sign = false) const {
    const json* v = find(key);
    if (v == nullptr) return 0;
    if (!v->is_number()) throw Error(std::string("Kolom ") + key + " harus berupa angka; tidak diterapkan");
    const double d = v->get<double>();
    checks::require_amount(d);
    if (!either_sign && d < 0) throw Error(std::string("Kolom ") + key + " tidak boleh negatif; tidak diterapkan");
    return d;
  }

 private:
  const json& d_;
};

using Value = std::variant<std::monostate, std::string, int64_t, double>;

void bind_value(db::Statement& st, int index, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) st.bind(index, *s);
  else if (const auto* i = std::get_if<int64_t>(&v)) st.bind(index, *i);
  else if (const auto* d = std::get_if<double>(&v)) st.bind(index, *d);
  else st.bind(index, std::nullopt);
}

bool derived_from_moves(const Incoming& in) {
  const json* v = in.find("stock_from_moves");
  return v != nullptr && v->is_number_integer() && v->get<int64_t>() == 1;
}

Value read_value(const Incoming& in, const Column& c) {
  switch (c.kind) {
    case Kind::Text: return in.text(c.name);
    case Kind::OptText: {
      std::optional<std::string> v = in.opt_text(c.name);
      return v ? Value(std::move(*v)) : Value();
    }
    case Kind::Date: return in.date(c.name);
    case Kind::Time: return in.time(c.name);
    case Kind::Flag: return in.flag(c.name);
    case Kind::Number: return in.number(c.name);
    case Kind::OptNumber: return in.find(c.name) == nullptr ? Value() : Value(in.number(c.name));
    // A figure the row must hold is absent in an older device's record (and reads as
    // zero), never null.
    case Kind::Amount:
    case Kind::Signed:
      if (in.has_key(c.name) && in.find(c.name) == nullptr)
        throw Error(std::string("Kolom ") + c.name + " wajib diisi; tidak diterapkan");
      // A figure derived from facts that travel too (a product whose stock comes from its
      // moves) is derived here again, whatever sign the sender's facts gave it, so it never
      // refuses the row it came with; a row that would open its stock from it is held to it.
      return in.amount(c.name, c.kind == Kind::Signed || (c.derived && derived_from_moves(in)));
    case Kind::OptSigned: return in.find(c.name) == nullptr ? Value() : Value(in.amount(c.name, true));
  }
  return Value();
}

std::string text_of(const Value& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s != nullptr ? *s : std::string();
}

// Time order of two RFC 3339 times; text order when either does not read as one.
bool earlier(const std::string& a, const std::string& b) {
  const auto ta = clock::parse_rfc3339(a), tb = clock::parse_rfc3339(b);
  if (ta && tb) return *ta < *tb;
  return a < b;
}

// ---- applying -----------------------------------------------------------------------

// What one call needs beside its statements: the organization the caller pulls for
// (when it says), and the rows this device renumbered, which must travel.
struct Call {
  std::optional<std::string> organization_id;
  std::vector<SyncRef>* renumbered = nullptr;
  // The numbered rows new here in this call ("type/id"), with the number their record
  // carried: a row that lands under another number is listed as renumbered, and told of
  // nowhere (nobody here knew it by the number it had elsewhere).
  std::map<std::string, Value>* arrived = nullptr;
  // The series (kind, organization) the call brought a clash to, and the last number
  // below zero an entry waited under (see waiting_number).
  std::set<std::pair<int, std::string>>* unsettled = nullptr;
  int64_t* last_waiting = nullptr;
  // Records of rows deleted here, by type and id, in the call's order: a document that
  // brings its row back later in the call brings these with it.
  std::multimap<std::string, const RemoteEntity*>* held = nullptr;
  // The rows applied of tables with an after-apply step: (table, organization, id).
  std::vector<std::tuple<const SyncedTable*, std::string, std::string>>* applied = nullptr;
  // The documents ("type/id") whose removal made elsewhere came in the call and left them
  // here, kept by a user's payment (see kept_by_what_names_it).
  std::set<std::string>* kept = nullptr;
};

void note_renumbered(const Call& call, const char* entity_type, const std::string& id) {
  for (const SyncRef& r : *call.renumbered)
    if (r.entity_type == entity_type && r.entity_id == id) return;
  call.renumbered->push_back({entity_type, id});
}

// The record's organization: the one its data names, which must be the caller's when
// the caller says.
std::string record_organization(const Incoming& in, const Call& call) {
  std::string organization_id = in.text("organization_id");
  if (call.organization_id && *call.organization_id != organization_id)
    throw Error("Data ini untuk organisasi lain; tidak diterapkan");
  return organization_id;
}

const char* const kOwnerQueries[] = {
    "SELECT organization_id FROM accounts WHERE id = ?1", "SELECT organization_id FROM contacts WHERE id = ?1",
    "SELECT organization_id FROM products WHERE id = ?1", "SELECT organization_id FROM journal_entries WHERE id = ?1",
    "SELECT organization_id FROM invoices WHERE id = ?1", "SELECT organization_id FROM bills WHERE id = ?1",
};
enum class Ref { account, contact, product, entry, invoice, bill };

// Refuses an id the record names that belongs to another organization here. An id
// not here at all passes: it is new (a row the record brings) or the database refuses
// it as missing.
void require_not_foreign(Statements& sql, Ref kind, const std::string& organization_id, const std::string& id,
                         const char* what) {
  const std::optional<std::string> owner = sql.text(kOwnerQueries[static_cast<int>(kind)], id);
  if (owner && *owner != organization_id)
    throw Error(std::string(what) + " " + id + " milik organisasi lain di perangkat ini; tidak diterapkan");
}

// One incoming entry line, read at this one place: its id, account and amounts by the
// line's own rules, and its row of travelling columns (the lines' description) with the
// columns read by those rules left to be filled in as they land. `absent`: the columns an
// older device's record leaves out, which keep the line's value here.
struct IncomingLine {
  std::string id;
  posting::Line line;
  std::vector<Value> row;
  std::vector<size_t> absent;
};

const ChildTable& child_named(const SyncedTable& t, std::string_view key) {
  for (const ChildTable& c : t.children)
    if (key == c.key) return c;
  throw std::logic_error("no child table " + std::string(key));
}

// A column's value as the row here holds it.
Value stored_value(const db::Statement& st, int c, Kind kind) {
  if (st.is_null(c)) return Value();
  if (kind == Kind::Flag || kind == Kind::Number) return st.integer(c);
  if (kind == Kind::Amount || kind == Kind::Signed || kind == Kind::OptSigned) return st.real(c);
  return st.text(c);
}

// The value a column a record leaves out takes in a new row (see Column::when_absent).
Value default_of(const Column& c) {
  if (*c.when_absent == '\0') return Value();
  if (c.kind == Kind::Amount || c.kind == Kind::Signed || c.kind == Kind::OptSigned) return std::stod(c.when_absent);
  if (c.kind == Kind::Flag) return static_cast<int64_t>(std::stoll(c.when_absent));
  return std::string(c.when_absent);
}

// The columns of a child row besides those its table's own rules read (`own`), read by
// the description: a column the schema adds arrives, and one an older device's record
// leaves out is listed in `absent`.
void read_other_columns(const Incoming& in, const std::vector<Column>& columns,
                        std::initializer_list<std::string_view> own, std::vector<Value>& row,
                        std::vector<size_t>& absent) {
  row.assign(columns.size(), Value());
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (std::find(own.begin(), own.end(), std::string_view(c.name)) != own.end()) continue;
    if (c.when_absent != nullptr && !in.has_key(c.name)) absent.push_back(i);
    else row[i] = read_value(in, c);
  }
}

// The account an account was merged into here (see accounts::account_now), asked once
// per line of a restore: prepared once for the call.
const char* const kMergedHere =
    "SELECT into_account_id FROM account_merges WHERE account_id = ?1 AND organization_id = ?2";
const char* const kAccountByCode = "SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1";
// An account made from what a line carries stands in for the account's own record, which
// may come later in the same pull or a later one: it is no version of the account, so it
// takes the time before any change (as the chart does) and every record of the account,
// or of one merged with it, stands over it. Made at this device's clock it would outlast
// an edit made before it elsewhere (the account set aside there), and the account would
// read as the line found it here only.
const char* const kInsertLineAccount =
    "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, '1970-01-01T00:00:00+00:00', '1970-01-01T00:00:00+00:00')";

// The local account a line names: the same id when it is this organization's, else
// this organization's account with the line's code, else one made here from what the
// line carries (see kInsertLineAccount). An account of another organization stops the entry.
std::string resolve_line_account(Statements& sql, const std::string& organization_id, const Incoming& line) {
  const std::string account_id = line.opt_text("account_id").value_or("");
  if (!account_id.empty()) {
    const std::optional<std::string> owner = sql.account_owner(account_id);
    if (owner && *owner != organization_id)
      throw Error("Akun " + account_id + " milik organisasi lain di perangkat ini; jurnal tidak diterapkan");
    if (owner) return account_id;
    // An account merged here into another of its code: the line goes to that one.
    const std::string kept = sql.text(kMergedHere, account_id, organization_id).value_or(account_id);
    if (kept != account_id && sql.account_owner(kept) == std::optional<std::string>(organization_id)) return kept;
  }
  const std::optional<std::string> code = line.opt_text("account_code");
  if (code && !code->empty()) {
    if (auto local = sql.text(kAccountByCode, organization_id, *code)) return *local;
    const std::optional<std::string> name = line.opt_text("account_name");
    const std::optional<std::string> type = line.opt_text("account_type");
    if (!account_id.empty() && name && type) {
      sql.execute(kInsertLineAccount, account_id, organization_id, *code, *name, *type);
      return account_id;
    }
  }
  throw Error("Akun " + (account_id.empty() ? std::string("(kosong)") : account_id) +
              " tidak ada di perangkat ini; jurnal tidak diterapkan");
}

// Every line of an incoming entry, checked as the posting checks its own: the one place
// an arriving entry's lines are read.
std::vector<IncomingLine> read_entry_lines(Statements& sql, const ChildTable& table, const std::string& organization_id,
                                           const Incoming& in) {
  const std::vector<Column> columns = travelling_of(table.columns);
  // The books stay double-entry: every line as sent lands, or the entry does not. An
  // entry without lines would stand in the books as a bare header.
  const json* lines = in.find("lines");
  if (lines == nullptr || !lines->is_array() || lines->empty()) throw Error("Jurnal tanpa baris tidak diterapkan");
  std::vector<IncomingLine> out;
  std::vector<posting::Line> check;
  for (const json& value : *lines) {
    if (!value.is_object()) throw Error("Baris jurnal bukan objek; jurnal tidak diterapkan");
    const Incoming line(value);
    std::optional<std::string> id = line.opt_text("id");
    if (!id || id->empty()) throw Error("Baris jurnal tanpa id; jurnal tidak diterapkan");
    // A line id is one row: taking it over from another entry would move that entry's
    // amount here and leave it unbalanced.
    for (const IncomingLine& seen : out)
      if (seen.id == *id) throw Error("Baris jurnal " + *id + " muncul dua kali; jurnal tidak diterapkan");
    IncomingLine l{std::move(*id),
                   {resolve_line_account(sql, organization_id, line), line.amount("debit_amount", true),
                    line.amount("credit_amount", true), line.opt_text("description")},
                   {},
                   {}};
    read_other_columns(line, columns, {"id", "account_id", "debit_amount", "credit_amount", "description"}, l.row,
                       l.absent);
    check.push_back(l.line);
    out.push_back(std::move(l));
  }
  // Lines of older devices come to the sen as this file's own did when it was upgraded.
  money::to_whole_sen_lines(check);
  posting::check_lines(check);
  // An entry that moves nothing is no entry in any device's books.
  if (std::all_of(check.begin(), check.end(),
                  [](const posting::Line& l) { return money::sen_of(l.debit) == 0 && money::sen_of(l.credit) == 0; }))
    throw Error("Jurnal tanpa nilai tidak diterapkan");
  for (size_t i = 0; i < out.size(); ++i) out[i].line = check[i];
  return out;
}

// A number token of a document (the prefix and the digits after it, with any further
// groups of digits after a hyphen, as the sample books number theirs: "INV-2025-001") in
// `text` replaced by `number`; the text unchanged when it holds none.
std::string with_number(const std::string& text, const std::string& prefix, const std::string& number) {
  std::string out;
  size_t at = 0;
  const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  while (true) {
    const size_t found = text.find(prefix, at);
    size_t end = found == std::string::npos ? found : found + prefix.size();
    while (end != std::string::npos && (digit(end) || (text[end] == '-' && digit(end - 1) && digit(end + 1)))) ++end;
    if (found == std::string::npos) {
      out.append(text, at, std::string::npos);
      return out;
    }
    out.append(text, at, found - at);
    if (end == found + prefix.size()) out.append(prefix);
    else out.append(number);
    at = end;
  }
}

const documents::DocumentKind* document_kind_of(std::string_view entity_type) {
  if (entity_type == "invoice") return &documents::kInvoice;
  if (entity_type == "bill") return &documents::kBill;
  return nullptr;
}

const char* const kDocumentOfEntry =
    "SELECT 'invoice', invoice_number FROM invoices WHERE id = ?1 AND organization_id = ?2 "
    "UNION ALL SELECT 'bill', bill_number FROM bills WHERE id = ?1 AND organization_id = ?2";
const char* const kEntriesOfDocument =
    "SELECT id, date, description FROM journal_entries WHERE source_id = ?1 AND +organization_id = ?2 "
    "AND (CASE source_type WHEN 'voided' THEN voided_source_type ELSE source_type END) IN ('invoice', 'bill', "
    "'payment')";
const char* const kLinesOfEntry = "SELECT id, description FROM journal_lines WHERE journal_entry_id = ?1";
const char* const kSetEntryText = "UPDATE journal_entries SET description = ?2 WHERE id = ?1";
const char* const kSetLineText = "UPDATE journal_lines SET description = ?2 WHERE id = ?1";

// The texts of a document's entries (the posting's and its payments') name the document
// by the number it has here: after a renumbering they follow it, on every device alike.
void follow_document_number(Statements& sql, const std::string& organization_id, const std::string& document_id,
                            const std::string& prefix, const std::string& number) {
  struct Text {
    std::string id, date, text;
  };
  std::vector<Text> entries;
  {
    db::Statement& st = sql.bound(kEntriesOfDocument, document_id, organization_id);
    while (st.step()) entries.push_back({st.text(0), st.text(1), st.text(2)});
    st.reset();
  }
  for (const Text& e : entries) {
    const std::string text = with_number(e.text, prefix, number);
    if (text != e.text) {
      sql.execute(kSetEntryText, e.id, text);
      sql.mark_day(organization_id, e.date);
    }
    std::vector<std::pair<std::string, std::string>> lines;
    {
      db::Statement& st = sql.bound(kLinesOfEntry, e.id);
      while (st.step())
        if (!st.is_null(1)) lines.emplace_back(st.text(0), st.text(1));
      st.reset();
    }
    for (const auto& [id, description] : lines) {
      const std::string changed = with_number(description, prefix, number);
      if (changed != description) {
        sql.execute(kSetLineText, id, changed);
        sql.mark_day(organization_id, e.date);
      }
    }
  }
}

// ---- numbers --------------------------------------------------------------------------
//
// One number names one entry (one invoice, one bill) on every device, decided from the
// rows alone. Each row claims the number the device that wrote it gave it (its
// `original_number`; null while that is the number it has). Of the rows claiming one
// number, the one created first (then the smaller id) holds it; every other, in the
// order the rows were created (then by id), takes the first number after its claim that
// no row claims and no row before it took. No number a record carries and no time of
// change enters, so two devices holding the same rows number them alike, whatever their
// clocks and whatever order the records came in. A row stands away from its claim only
// after a clash; such rows are few, and are settled again (with the rows holding their
// claims) by a call that brings a clash or finds one of them out of place.

// A row's place in its series.
struct Numbered {
  std::string id, created_at;
  Value claim, number;
};

bool created_before(const std::string& a_created, const std::string& a_id, const std::string& b_created,
                    const std::string& b_id) {
  if (earlier(a_created, b_created)) return true;
  if (earlier(b_created, a_created)) return false;
  return a_id < b_id;
}
bool created_before(const Numbered& a, const Numbered& b) {
  return created_before(a.created_at, a.id, b.created_at, b.id);
}

int kind_index(std::string_view entity_type) {
  return entity_type == "journal_entry" ? 0 : entity_type == "invoice" ? 1 : 2;
}
const char* const kNumberedTypes[] = {"journal_entry", "invoice", "bill"};

// By kind (entries, invoices, bills): the row holding a number, with its claim; the rows
// of every organization standing away from their claim; a row's number set (its claim
// kept: a row that held its own number claims it from then on).
const char* const kNumberHolder[] = {
    "SELECT id, created_at, COALESCE(original_number, entry_number) FROM journal_entries "
    "WHERE organization_id = ?1 AND entry_number = ?2",
    "SELECT id, created_at, COALESCE(original_number, invoice_number) FROM invoices "
    "WHERE organization_id = ?1 AND invoice_number = ?2",
    "SELECT id, created_at, COALESCE(original_number, bill_number) FROM bills "
    "WHERE organization_id = ?1 AND bill_number = ?2",
};
const char* const kAwayFromClaim[] = {
    "SELECT id, organization_id, created_at, original_number, entry_number FROM journal_entries "
    "INDEXED BY idx_journal_entries_renumbered WHERE original_number IS NOT NULL AND original_number <> entry_number",
    "SELECT id, organization_id, created_at, original_number, invoice_number FROM invoices "
    "INDEXED BY idx_invoices_renumbered WHERE original_number IS NOT NULL AND original_number <> invoice_number",
    "SELECT id, organization_id, created_at, original_number, bill_number FROM bills "
    "INDEXED BY idx_bills_renumbered WHERE original_number IS NOT NULL AND original_number <> bill_number",
};
const char* const kSetNumber[] = {
    "UPDATE journal_entries SET original_number = COALESCE(original_number, entry_number), entry_number = ?2 "
    "WHERE id = ?1",
    "UPDATE invoices SET original_number = COALESCE(original_number, invoice_number), invoice_number = ?2 "
    "WHERE id = ?1",
    "UPDATE bills SET original_number = COALESCE(original_number, bill_number), bill_number = ?2 WHERE id = ?1",
};
const char* const kNumberNow[] = {
    "SELECT entry_number FROM journal_entries WHERE id = ?1",
    "SELECT invoice_number FROM invoices WHERE id = ?1",
    "SELECT bill_number FROM bills WHERE id = ?1",
};
const char* const kEntryDate = "SELECT date FROM journal_entries WHERE id = ?1";

Value number_at_column(const db::Statement& st, int which, int column) {
  return which == 0 ? Value(st.integer(column)) : Value(st.text(column));
}

std::string number_text(const Value& v) {
  if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  return text_of(v);
}

// The row holding `number` here, as a row of its series.
std::optional<Numbered> number_holder(Statements& sql, int which, const std::string& organization_id,
                                      const Value& number) {
  db::Statement& st = sql.bound(kNumberHolder[which], organization_id);
  bind_value(st, 2, number);
  std::optional<Numbered> out;
  if (st.step()) out = Numbered{st.text(0), st.text(1), number_at_column(st, which, 2), number};
  st.reset();
  return out;
}

// A number for the length of the call that no row of the organization holds: below zero
// for an entry, "~" and the row's id for a document.
Value waiting_number(const Call& call, int which, const std::string& id) {
  if (which == 0) return --*call.last_waiting;
  return "~" + id;
}

// The number after `n` in its series: an entry's next, a document's next of its prefix
// (as many digits at least); a document number not of the series is followed by the
// series' first.
Value number_after(int which, const Value& n) {
  // Past the largest entry number a device gives, the series goes on from its first.
  if (which == 0) return std::get<int64_t>(n) < kLargestNumber ? std::get<int64_t>(n) + 1 : int64_t{1};
  const std::string prefix = which == 2 ? documents::kBill.prefix : documents::kInvoice.prefix;
  const std::string text = text_of(n);
  std::string digits = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : std::string();
  if (digits.empty() || digits.size() > 15 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    digits = "0000";
  char out[32];
  std::snprintf(out, sizeof out, "%0*lld", static_cast<int>(digits.size()), std::stoll(digits) + 1);
  return prefix + out;
}

// Where an arriving row stands in its series until the call settles the numbers. A row
// here keeps the number it has. A new one stands under its claim when no row holds it,
// else under a number of its own for the call, and the call settles its series. The
// claim is the record's, else the number the record carries (a record whose row never
// left its own number, or an older device's); an older device's record of a row here
// leaves the claim it has.
void place_number(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                  const std::string& id, const Incoming& in, bool here, std::vector<Value>& row) {
  const int which = kind_index(t.entity_type);
  const size_t number_at = column_at(t.travelling, t.number_column);
  const size_t claim_at = column_at(t.travelling, kClaimColumn);
  const Value carried = row[number_at];
  if (here) {
    db::Statement& st = sql.bound(kNumberNow[which], id);
    if (st.step()) row[number_at] = number_at_column(st, which, 0);
    st.reset();
  }
  if (std::holds_alternative<std::monostate>(row[claim_at]))
    row[claim_at] = here && !in.has_key(kClaimColumn) ? row[number_at] : carried;
  if (here) {
    // The claim a row here had: a record of it written apart (an annual closing both
    // devices made) may name another.
    const std::optional<Numbered> self = number_holder(sql, which, organization_id, row[number_at]);
    if (!self || self->claim != row[claim_at]) call.unsettled->emplace(which, organization_id);
    return;
  }
  call.arrived->emplace(std::string(t.entity_type) + "/" + id, carried);
  row[number_at] = row[claim_at];
  if (number_holder(sql, which, organization_id, row[claim_at])) {
    row[number_at] = waiting_number(call, which, id);
    call.unsettled->emplace(which, organization_id);
  }
}

// Settles one series of an organization (see above): the rows standing away from their
// claim and the rows holding the numbers they claim.
void settle_series(Statements& sql, const Call& call, int which, const std::string& organization_id,
                   std::map<Value, std::vector<Numbered>> claims) {
  for (auto& [claim, rows] : claims)
    if (std::optional<Numbered> holder = number_holder(sql, which, organization_id, claim);
        holder && holder->claim == claim)
      rows.push_back(std::move(*holder));
  // Each claim's first row holds it; the others give way, the first created first.
  std::vector<std::pair<Numbered, Value>> placed;
  std::vector<Numbered> gave_way;
  for (auto& [claim, rows] : claims) {
    std::sort(rows.begin(), rows.end(), [](const Numbered& a, const Numbered& b) { return created_before(a, b); });
    placed.emplace_back(rows.front(), claim);
    gave_way.insert(gave_way.end(), rows.begin() + 1, rows.end());
  }
  std::sort(gave_way.begin(), gave_way.end(),
            [](const Numbered& a, const Numbered& b) { return created_before(a, b); });
  std::set<Value> given;
  const auto claimed = [&](const Value& n) {
    if (claims.count(n) > 0 || given.count(n) > 0) return true;
    const std::optional<Numbered> holder = number_holder(sql, which, organization_id, n);
    return holder && holder->claim == n;
  };
  for (Numbered& r : gave_way) {
    Value n = number_after(which, r.claim);
    while (claimed(n)) n = number_after(which, n);
    given.insert(n);
    placed.emplace_back(std::move(r), std::move(n));
  }

  // Every row that moves stands aside first, so that no two rows hold one number between.
  std::vector<std::pair<Numbered, Value>> moving;
  for (auto& p : placed)
    if (p.first.number != p.second) moving.push_back(std::move(p));
  for (const auto& [r, to] : moving) {
    db::Statement& st = sql.bound(kSetNumber[which], r.id);
    bind_value(st, 2, waiting_number(call, which, r.id));
    st.run();
  }
  const std::string type = kNumberedTypes[which];
  for (const auto& [r, to] : moving) {
    db::Statement& st = sql.bound(kSetNumber[which], r.id);
    bind_value(st, 2, to);
    st.run();
    if (which == 0) {
      sql.mark_day(organization_id, sql.text(kEntryDate, r.id).value_or(""));
    } else {
      const documents::DocumentKind& kind = which == 2 ? documents::kBill : documents::kInvoice;
      follow_document_number(sql, organization_id, r.id, kind.prefix, text_of(to));
    }
    // A row new here is listed when it lands under another number than its record's; a
    // row this device knew by a number is told of where it changed, and only here.
    const auto arrived = call.arrived->find(type + "/" + r.id);
    if (arrived != call.arrived->end()) {
      if (arrived->second != to) note_renumbered(call, kNumberedTypes[which], r.id);
      continue;
    }
    note_renumbered(call, kNumberedTypes[which], r.id);
    tell_renumbered(sql.connection(), organization_id, type, r.id, number_text(r.number), number_text(to),
                    to == r.claim);
  }
}

// Once every record of the call is in place: the series the call brought a clash to, and
// those where a row stands away from its claim, are settled.
void settle_numbers(Statements& sql, const Call& call) {
  for (int which = 0; which < 3; ++which) {
    std::map<std::string, std::map<Value, std::vector<Numbered>>> away;
    {
      db::Statement& st = sql.bound(kAwayFromClaim[which]);
      while (st.step()) {
        Numbered r{st.text(0), st.text(2), number_at_column(st, which, 3), number_at_column(st, which, 4)};
        away[st.text(1)][r.claim].push_back(std::move(r));
      }
      st.reset();
    }
    std::set<std::string> unsettled;
    for (const auto& [w, organization_id] : *call.unsettled)
      if (w == which) unsettled.insert(organization_id);
    // A series with a row away from its claim is settled again whatever the call brought:
    // the numbers given way are then those the rows alone give, not those of the rows
    // this device held when it last settled (a claim since let go would leave a row above
    // the number the other devices give it). Settling placed rows moves nothing.
    for (const auto& [organization_id, claims] : away) unsettled.insert(organization_id);
    for (const std::string& organization_id : unsettled)
      settle_series(sql, call, which, organization_id, away[organization_id]);
  }
}

void run_upsert(Statements& sql, const SyncedTable& t, const std::vector<Value>& row) {
  db::Statement& st = sql.bound(t.upsert.c_str());
  for (size_t i = 0; i < row.size(); ++i) bind_value(st, static_cast<int>(i + 1), row[i]);
  st.run();
}

const char* const kEntryState = "SELECT organization_id, date, source_type FROM journal_entries WHERE id = ?1";
const char* const kDeleteEntryLines = "DELETE FROM journal_lines WHERE journal_entry_id = ?1";
const char* const kVoidMark = "[BATAL] ";

// An annual closing entry arriving here closes its year here, as posting it closed the
// year on the device that wrote it (where the row may be older than the record of it
// that travels); a later reopening of the year wins as it would there.
const char* const kCloseYear =
    "INSERT OR IGNORE INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, "
    "closed_at, updated_at, closing_journal_entry_id) VALUES (?1, ?2, 'annual', ?3, ?4, 'closed', ?5, ?5, ?6)";

void close_the_year(Statements& sql, const std::string& organization_id, const std::string& entry_id,
                    const std::vector<Value>& row, const SyncedTable& t) {
  const std::string date = text_of(row[column_at(t.travelling, "date")]);
  const std::string created = text_of(row[column_at(t.travelling, "created_at")]);
  const std::string start = date.substr(0, 4) + "-01-01", end = date.substr(0, 4) + "-12-31";
  sql.execute(kCloseYear, closing::period_id_for(organization_id, "annual", start, end), organization_id, start, end,
              created, entry_id);
}

void apply_entry(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                 const std::string& id, const Incoming& in, std::vector<Value>& row) {
  const ChildTable& line_table = child_named(t, "lines");
  std::vector<IncomingLine> lines = read_entry_lines(sql, line_table, organization_id, in);

  std::optional<std::string> old_date, old_source_type;
  {
    db::Statement& st = sql.bound(kEntryState, id);
    if (st.step()) old_date = st.text(1), old_source_type = st.opt_text(2);
    st.reset();
  }
  // A void is never undone: a record of the entry from before its void (or from a
  // device that has not heard of it) keeps it voided, its text marked as a void marks it.
  const size_t source_at = column_at(t.travelling, "source_type");
  const size_t description_at = column_at(t.travelling, "description");
  if (old_source_type == std::optional<std::string>("voided") && text_of(row[source_at]) != "voided") {
    row[column_at(t.travelling, "voided_source_type")] = row[source_at];
    row[source_at] = std::string("voided");
    const std::string text = text_of(row[description_at]);
    if (text.rfind(kVoidMark, 0) != 0) row[description_at] = kVoidMark + text;
  }
  // An entry of a document here names the document by the number it has here.
  std::optional<std::string> prefix, number;
  const Value& source_id = row[column_at(t.travelling, "source_id")];
  if (std::holds_alternative<std::string>(source_id)) {
    db::Statement& st = sql.bound(kDocumentOfEntry, std::get<std::string>(source_id), organization_id);
    if (st.step()) {
      prefix = st.text(0) == "invoice" ? documents::kInvoice.prefix : documents::kBill.prefix;
      number = st.text(1);
    }
    st.reset();
  }
  if (prefix && number->rfind('~', 0) == 0) prefix.reset();  // it takes its number at the end of the call
  if (prefix) row[description_at] = with_number(text_of(row[description_at]), *prefix, *number);

  place_number(sql, t, call, organization_id, id, in, old_date.has_value(), row);
  if (old_date) sql.mark_day(organization_id, *old_date);
  sql.mark_day(organization_id, text_of(row[column_at(t.travelling, "date")]));
  run_upsert(sql, t, row);
  // A column an older device's record leaves out keeps the line's value here (a new line
  // takes the column's default).
  const std::vector<Column> line_columns = travelling_of(line_table.columns);
  for (IncomingLine& l : lines) {
    if (l.absent.empty()) continue;
    db::Statement* here = nullptr;
    if (old_date) {
      db::Statement& st = sql.bound(line_table.kept.c_str(), l.id, id);
      if (st.step()) here = &st;
    }
    int k = 0;
    for (size_t i = 0; i < line_columns.size(); ++i) {
      if (line_columns[i].when_absent == nullptr) continue;
      if (std::find(l.absent.begin(), l.absent.end(), i) != l.absent.end())
        l.row[i] = here != nullptr ? stored_value(*here, k, line_columns[i].kind) : default_of(line_columns[i]);
      ++k;
    }
    if (old_date) sql.bound(line_table.kept.c_str(), l.id, id).reset();
  }
  // The record holds every line of the entry: lines it no longer names go.
  if (old_date) sql.execute(kDeleteEntryLines, id);
  // The entry's own earlier lines are gone by now, so a line id already taken is another
  // entry's (asking first would cost a lookup of every line of a restore); whoever
  // called rolls the entry back.
  const size_t line_account = column_at(line_columns, "account_id"),
               line_debit = column_at(line_columns, "debit_amount"),
               line_credit = column_at(line_columns, "credit_amount"),
               line_description = column_at(line_columns, "description");
  for (IncomingLine& l : lines) {
    std::optional<std::string> description = l.line.description;
    if (prefix && description) description = with_number(*description, *prefix, *number);
    l.row[0] = l.id;
    l.row[line_account] = l.line.account_id;
    l.row[line_debit] = l.line.debit;
    l.row[line_credit] = l.line.credit;
    l.row[line_description] = description ? Value(*description) : Value();
    try {
      db::Statement& st = sql.bound(line_table.upsert.c_str());
      for (size_t i = 0; i < l.row.size(); ++i) bind_value(st, static_cast<int>(i + 1), l.row[i]);
      st.bind(static_cast<int>(l.row.size() + 1), id);
      st.run();
    } catch (const Error& e) {
      if (std::string_view(e.what()).find("UNIQUE constraint failed: journal_lines.id") == std::string_view::npos)
        throw;
      throw Error("Baris jurnal " + l.id + " milik jurnal lain di perangkat ini; jurnal tidak diterapkan");
    }
  }
  if (!old_date && text_of(row[source_at]) == "closing") close_the_year(sql, organization_id, id, row, t);
  if (!old_date && text_of(row[source_at]) != "closing" &&
      sql.integer(posting::kClosedPeriodsOfDate, organization_id, text_of(row[column_at(t.travelling, "date")]))
              .value_or(0) > 0)
    tell_closed_arrival(
        sql.connection(), organization_id, text_of(row[column_at(t.travelling, "date")]),
        "jurnal #" + number_text(row[column_at(t.travelling, kClaimColumn)]) + " " + text_of(row[description_at]),
        "journal_entry", id);
  // An older device voided an entry by deleting it and posting a reversal of its own; a
  // deletion that came first was voided here with the reversal every newer device gives.
  // The older device's own reversal is the one of that void: the one made here goes.
  const Value& reversed = row[column_at(t.travelling, "source_id")];
  if (!old_date && text_of(row[source_at]) == "reversal" && std::holds_alternative<std::string>(reversed)) {
    const std::string made_here = journal::reversal_id_for(std::get<std::string>(reversed));
    if (made_here != id) {
      if (const auto date = sql.text(kEntryDate, made_here)) {
        sql.execute(kDeleteEntryLines, made_here);
        sql.execute("DELETE FROM journal_entries WHERE id = ?1", made_here);
        sql.mark_day(organization_id, *date);
      }
    }
  }
}

const char* const kInvoiceLink = "SELECT journal_entry_id, invoice_number, status FROM invoices WHERE id = ?1";
const char* const kBillLink = "SELECT journal_entry_id, bill_number, status FROM bills WHERE id = ?1";
const char* const kInvoicePaymentOf = "SELECT invoice_id, organization_id FROM invoice_payments WHERE id = ?1";
const char* const kBillPaymentOf = "SELECT bill_id, organization_id FROM bill_payments WHERE id = ?1";
const char* const kInvoicePaid = "SELECT amount FROM invoice_payments WHERE invoice_id = ?1";
const char* const kBillPaid = "SELECT amount FROM bill_payments WHERE bill_id = ?1";
const char* const kInvoiceStatus = "UPDATE invoices SET status = ?2 WHERE id = ?1";
const char* const kBillStatus = "UPDATE bills SET status = ?2 WHERE id = ?1";
const char* const kInvoiceStatusNow = "SELECT status FROM invoices WHERE id = ?1";
const char* const kBillStatusNow = "SELECT status FROM bills WHERE id = ?1";

const char* const kEntryRemoved =
    "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = 'journal_entry' AND entity_id = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM journal_entries WHERE id = ?1)";
// A refusal of a record that names a row missing here, in the words the database's own
// refusal gets (see refusal_text).
const char* const kDanglingText =
    "Data ini merujuk data yang tidak ada di perangkat ini, atau menggantikan data yang masih dipakai; tidak "
    "diterapkan";

// One incoming payment: its row of travelling columns (the payments' description), read
// whole, a column an older device's record leaves out taking its default.
struct IncomingPayment {
  std::string id;
  std::optional<std::string> journal_entry_id;
  std::vector<Value> row;
};

// Payments travel inside their document and are only ever added: two payments made on
// two devices both stand, and the status follows what was paid. A record older than
// the document here still brings its payments.
std::vector<IncomingPayment> read_payments(Statements& sql, const ChildTable& table, bool is_bill,
                                           const std::string& organization_id, const std::string& id,
                                           const Incoming& in) {
  std::vector<IncomingPayment> payments;
  const json* list = in.find("payments");
  if (list == nullptr) return payments;
  if (!list->is_array()) throw Error("Kolom payments harus berupa daftar; tidak diterapkan");
  const std::vector<Column> columns = travelling_of(table.columns);
  for (const json& value : *list) {
    const Incoming p(value);
    IncomingPayment one{p.text("id"), p.opt_text("journal_entry_id"), {}};
    std::vector<size_t> absent;
    read_other_columns(p, columns, {}, one.row, absent);
    for (size_t i : absent) one.row[i] = default_of(columns[i]);
    db::Statement& st = sql.bound(is_bill ? kBillPaymentOf : kInvoicePaymentOf, one.id);
    const bool here = st.step();
    const bool elsewhere = here && (st.text(0) != id || st.text(1) != organization_id);
    st.reset();
    if (elsewhere) throw Error("Pembayaran " + one.id + " milik dokumen lain di perangkat ini; tidak diterapkan");
    // Less than a sen pays nothing, and would leave a document paid by a row of nothing.
    const Value& amount = one.row[column_at(columns, "amount")];
    if (!std::holds_alternative<double>(amount) || money::sen_of(std::get<double>(amount)) <= 0)
      throw Error("Pembayaran " + one.id + " harus lebih dari nol; tidak diterapkan");
    if (one.journal_entry_id) require_not_foreign(sql, Ref::entry, organization_id, *one.journal_entry_id, "Jurnal");
    // A new payment of an entry neither here nor removed here cannot land: refused before
    // the document writes anything, so that nothing needs taking back.
    if (one.journal_entry_id && !here &&
        !sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], *one.journal_entry_id) &&
        sql.integer(kEntryRemoved, *one.journal_entry_id).value_or(0) == 0)
      throw Error(kDanglingText);
    payments.push_back(std::move(one));
  }
  return payments;
}

const char* const kEntryVoided = "SELECT COUNT(*) FROM journal_entries WHERE id = ?1 AND source_type = 'voided'";
const char* const kInvoiceTotal = "SELECT total_amount FROM invoices WHERE id = ?1";
const char* const kBillTotal = "SELECT total_amount FROM bills WHERE id = ?1";
const char* const kInvoiceVoided =
    "SELECT COUNT(*) FROM invoices d JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.id = ?1 AND "
    "je.source_type = 'voided'";
const char* const kBillVoided =
    "SELECT COUNT(*) FROM bills d JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.id = ?1 AND "
    "je.source_type = 'voided'";

// Adds the payments this device does not hold yet, then sets the document's status as
// this device derives it from what it holds, never as another device's row says: void
// when its entry is voided here; else from what its payments here add up to, in whole
// sen as a payment made here judges it; with no payment, paid only when it was written
// paid (`written_paid`: a bill paid in cash as it was written) or asks for nothing.
void add_payments(Statements& sql, const ChildTable& table, bool is_bill, const std::string& organization_id,
                  const std::string& id, const std::vector<IncomingPayment>& payments, bool written_paid) {
  for (const IncomingPayment& p : payments) {
    db::Statement& st = sql.bound(is_bill ? kBillPaymentOf : kInvoicePaymentOf, p.id);
    const bool here = st.step();
    st.reset();
    // A payment whose entry was voided here left its document; a record of the document
    // from before that void does not bring it back.
    const bool voided = p.journal_entry_id && sql.integer(kEntryVoided, *p.journal_entry_id).value_or(0) > 0;
    if (here || voided) continue;
    // A payment whose entry was removed here (with the sample it belonged to) lands let go
    // of it, as that removal let go of the payments this device held then.
    const bool removed = p.journal_entry_id && sql.integer(kEntryRemoved, *p.journal_entry_id).value_or(0) > 0;
    const size_t entry_at = removed ? column_at(travelling_of(table.columns), "journal_entry_id") : p.row.size();
    db::Statement& insert = sql.bound(table.upsert.c_str());
    for (size_t i = 0; i < p.row.size(); ++i)
      bind_value(insert, static_cast<int>(i + 1), i == entry_at ? Value() : p.row[i]);
    insert.bind(static_cast<int>(p.row.size() + 1), id);
    insert.bind(static_cast<int>(p.row.size() + 2), organization_id);
    insert.run();
  }
  const char* status = "void";
  if (sql.integer(is_bill ? kBillVoided : kInvoiceVoided, id).value_or(0) == 0) {
    db::Statement& st = sql.bound(is_bill ? kBillPaid : kInvoicePaid, id);
    int64_t paid = 0;
    while (st.step()) paid += money::sen_of(st.real(0));
    st.reset();
    const int64_t total = money::sen_of(sql.real(is_bill ? kBillTotal : kInvoiceTotal, id).value_or(0));
    if (paid > 0) status = paid < total ? "partial" : "paid";
    else status = written_paid || total == 0 ? "paid" : "unpaid";
  }
  sql.execute(is_bill ? kBillStatus : kInvoiceStatus, id, std::string(status));
}

enum class Outcome { applied, stale };

const char* const kDeleted = "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
const char* const kRemembered =
    "INSERT OR IGNORE INTO sync_deletions (entity_type, entity_id, organization_id, record) VALUES (?1, ?2, ?3, '{}')";
const char* const kUndelete = "DELETE FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// A month's charge that went here with its asset's removal, which the removal itself knew
// nothing of (a run on a device that had not heard of it): it goes while it stands, and a
// voided version of it lands, with its reversal, as the voided months the removal knew of
// stayed where it was made. Its memory says so; a removal of the charge itself (the
// removing device held it) clears the mark and holds.
#define BRIVEL_GONE_WITH_ASSET "'{\"gone_with_asset\":true}'"
const char* const kRememberedWithAsset =
    "INSERT OR IGNORE INTO sync_deletions (entity_type, entity_id, organization_id, record) VALUES ('journal_entry', "
    "?1, ?2, " BRIVEL_GONE_WITH_ASSET ")";
const char* const kGoneWithAssetHere =
    "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = 'journal_entry' AND entity_id = ?1 AND "
    "record = " BRIVEL_GONE_WITH_ASSET;
const char* const kDeletedRecord = "SELECT record FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// A removal remembered here: its time, "" for one that holds for good (see sync_deletions).
const char* const kRemovalHere =
    "SELECT COALESCE(removed_at, '') FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// Two removals of one id are remembered as the later; one that holds for good stays so.
#define BRIVEL_LATER_REMOVAL                                                                           \
  "removed_at = CASE WHEN sync_deletions.removed_at IS NULL OR excluded.removed_at IS NULL THEN NULL " \
  "ELSE max(sync_deletions.removed_at, excluded.removed_at) END"
// ?4 the removal's time, null for good.
const char* const kRememberRemoval =
    "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES (?1, ?2, ?3, "
    "'{}', ?4) ON CONFLICT (entity_type, entity_id) DO UPDATE SET record = CASE WHEN "
    "sync_deletions.record = " BRIVEL_GONE_WITH_ASSET
    " THEN '{}' ELSE sync_deletions.record END, " BRIVEL_LATER_REMOVAL;
// The same with the row's record, ?4, and the time ?5.
const char* const kRememberRemovedRow =
    "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES (?1, ?2, ?3, ?4, "
    "?5) ON CONFLICT (entity_type, entity_id) DO UPDATE SET organization_id = excluded.organization_id, record = "
    "excluded.record, " BRIVEL_LATER_REMOVAL;
#undef BRIVEL_LATER_REMOVAL
#undef BRIVEL_GONE_WITH_ASSET

// A row created after a removal of its id is a row made again (the sample books loaded
// again), not an edit of the row removed: every device judges the two times alike, so
// the row lands everywhere, and wherever a record of the row removed arrives it stays out.
bool made_after(const std::string& removed_at, const std::string& created_at) {
  return !removed_at.empty() && earlier(removed_at, created_at);
}

// Whether an entry's row is a month's charge of an asset (see kAssetCharge).
bool asset_charge(const SyncedTable& t, const std::vector<Value>& row) {
  if (std::string_view(t.entity_type) != "journal_entry") return false;
  std::string source = text_of(row[column_at(t.travelling, "source_type")]);
  if (source == "voided") source = text_of(row[column_at(t.travelling, "voided_source_type")]);
  return source == "depreciation" || source == "amortization";
}

// The time a deletion's record, or a row made again, carries (see kRemovedAt); none from
// an older device.
std::optional<std::string> carried_removal(const Incoming& in) {
  const std::optional<std::string> at = in.opt_text(kRemovedAt.data());
  if (at && !clock::parse_rfc3339(*at)) throw Error("Waktu penghapusan \"" + *at + "\" tidak sah; tidak diterapkan");
  return at;
}

// What a deletion's record, or a row made again, says its removal took (see kTook); none
// from an older device.
const json* told_took(const Incoming& in) {
  const json* took = in.find(kTook);
  if (took == nullptr || took->is_null()) return nullptr;
  const auto ids = [](const json& list) {
    return list.is_array() && std::all_of(list.begin(), list.end(), [](const json& id) { return id.is_string(); });
  };
  if (!took->is_object() || !std::all_of(took->begin(), took->end(), ids))
    throw Error("Daftar data yang ikut terhapus tidak sah; tidak diterapkan");
  return took;
}

void remove_as_removed(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                       const std::string& id, const std::optional<std::string>& removed_at, const json* took);
// A removal told by another device remembered (see kRememberRemoval), with what it took
// (see kTook) when it says.
void remember_told_removal(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                           const std::string& id, const std::optional<std::string>& removed_at, const json* took);
// The payments a document was written with (named after it, as the sample's are).
void drop_own_payments(Statements& sql, const SyncedTable& t, const std::string& id);
// Remembers a row about to be removed with its record (see sync_deletions), removed at
// `removed_at` ("": by this device, timed by the removal's trigger; none: for good).
void remember_removed_row(db::Connection& conn, const std::string& entity_type, const std::string& entity_id,
                          const std::optional<std::string>& removed_at);
Outcome apply_upsert(Statements& sql, const SyncedTable& t, const Call& call, const RemoteEntity& record);
void remove_entry_here(Statements& sql, const std::string& organization_id, const std::string& id,
                       bool with_reversals = true);
// The same, the entry's row gone with it and its removal remembered for good.
void remove_entry_for_good(Statements& sql, const std::string& organization_id, const std::string& id);

// Refuses a row that names another organization's row by a column the books name rows
// with (a product, an account, a contact, an entry).
void require_named_rows_here(Statements& sql, const std::vector<Column>& columns, const std::vector<Value>& row,
                             const std::string& organization_id) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string_view name = columns[i].name;
    if (!std::holds_alternative<std::string>(row[i])) continue;
    std::optional<Ref> kind;
    if (name == "product_id") kind = Ref::product;
    else if (name == "account_id" || name == "parent_id") kind = Ref::account;
    else if (name == "contact_id") kind = Ref::contact;
    else if (name == "journal_entry_id" || name == "closing_journal_entry_id" || name == "reconciled_journal_entry_id")
      kind = Ref::entry;
    if (kind) require_not_foreign(sql, *kind, organization_id, std::get<std::string>(row[i]), "Data");
  }
}

// An entry that was voided here, or removed here (with what it belonged to).
bool entry_left(Statements& sql, const std::string& entry_id) {
  return sql.integer(kEntryVoided, entry_id).value_or(0) > 0 || sql.integer(kEntryRemoved, entry_id).value_or(0) > 0;
}

// A generic child table's rows of one parent, as its record carries them: each row lands
// with every column it carries, and the parent's rows it no longer names go (rows that
// are facts stay). A record without the key (an older device's) leaves them as they are.
void apply_children(Statements& sql, const ChildTable& c, const std::string& organization_id,
                    const std::string& parent_id, const Incoming& in) {
  if (!in.has_key(c.key)) return;
  const json* list = in.find(c.key);
  static const json kNone = json::array();
  if (list == nullptr) list = &kNone;
  if (!list->is_array()) throw Error(std::string("Kolom ") + c.key + " harus berupa daftar; tidak diterapkan");
  const std::vector<Column> columns = travelling_of(c.columns);
  const size_t entry_at = c.facts ? column_at(columns, "journal_entry_id") : 0;
  const auto match = std::find_if(columns.begin(), columns.end(), [](const Column& col) {
    return std::string_view(col.name) == "reconciled_journal_entry_id";
  });
  json ids = json::array();
  for (const json& value : *list) {
    const Incoming child(value);
    std::vector<Value> row;
    for (const Column& col : columns) row.push_back(read_value(child, col));
    const std::string id = text_of(row[0]);
    if (id.empty()) throw Error(std::string("Baris ") + c.key + " tanpa id; tidak diterapkan");
    if (const auto parent = sql.text(c.parent_of.c_str(), id); parent && *parent != parent_id)
      throw Error("Baris " + id + " milik data lain di perangkat ini; tidak diterapkan");
    // A row whose entry was voided or removed here left with it; a record written before
    // that does not bring it back.
    if (c.facts && std::holds_alternative<std::string>(row[entry_at]) &&
        entry_left(sql, std::get<std::string>(row[entry_at])))
      continue;
    // A line matched to an entry voided or removed here lands unmatched, as the void or the
    // removal left the lines it found here (see remove_entry_here and banking_voids::undo):
    // no device offers a voided entry to match, so such a match was written before it knew.
    if (match != columns.end()) {
      Value& matched = row[static_cast<size_t>(match - columns.begin())];
      if (std::holds_alternative<std::string>(matched) && entry_left(sql, std::get<std::string>(matched)))
        matched = Value();
    }
    require_named_rows_here(sql, columns, row, organization_id);
    db::Statement& st = sql.bound(c.upsert.c_str());
    for (size_t i = 0; i < row.size(); ++i) bind_value(st, static_cast<int>(i + 1), row[i]);
    st.bind(static_cast<int>(row.size() + 1), parent_id);
    st.run();
    ids.push_back(id);
  }
  if (!c.remove_others.empty()) sql.execute(c.remove_others.c_str(), parent_id, ids.dump());
}

void apply_document(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                    const std::string& id, const Incoming& in, std::vector<Value>& row) {
  const bool is_bill = std::string_view(t.entity_type) == "bill";
  const documents::DocumentKind& kind = is_bill ? documents::kBill : documents::kInvoice;
  const std::string contact_id = text_of(row[column_at(t.travelling, "contact_id")]);
  require_not_foreign(sql, Ref::contact, organization_id, contact_id, "Kontak");
  // A posting that is not here cannot be named: refused before anything is written for
  // the document, so that nothing needs taking back.
  if (const Value& link = row[column_at(t.travelling, "journal_entry_id")];
      std::holds_alternative<std::string>(link) &&
      !sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], std::get<std::string>(link)))
    throw Error(kDanglingText);
  // A contact removed here while another device wrote a document for it comes back
  // with the document, which carries it.
  if (const json* contact = in.find("contact");
      contact != nullptr && contact->is_object() && !sql.text(kOwnerQueries[1], contact_id)) {
    if (contact->value("organization_id", std::string()) != organization_id)
      throw Error("Kontak " + contact_id + " milik organisasi lain; tidak diterapkan");
    // The contact as it was deleted here, when that is newer than what the document carries.
    json as_deleted;
    if (const auto kept = sql.text(kDeletedRecord, "contact", contact_id))
      as_deleted = json::parse(*kept, nullptr, false);
    const bool newer = as_deleted.is_object() && as_deleted.value("organization_id", "") == organization_id &&
                       earlier(contact->value("updated_at", ""), as_deleted.value("updated_at", ""));
    const RemoteEntity carried{"contact", contact_id, "create", newer ? &as_deleted : contact, ""};
    sql.execute(kUndelete, "contact", contact_id);
    apply_upsert(sql, *table_of("contact"), call, carried);
    // Edits of the contact that came earlier in this call were held while it was gone.
    const auto [from, to] = call.held->equal_range("contact/" + contact_id);
    for (auto it = from; it != to; ++it) apply_upsert(sql, *table_of("contact"), call, *it->second);
    // Back here, the contact travels again as it landed: the version this device kept
    // while it was gone (its own last edit, which went nowhere with the deletion, or an
    // edit that arrived meanwhile) reaches every device that holds the contact.
    note_written(sql.connection(), "contact", contact_id);
  }
  const size_t link_at = column_at(t.travelling, "journal_entry_id");
  const size_t status_at = column_at(t.travelling, "status");
  std::optional<std::string> old_number, old_status;
  {
    db::Statement& st = sql.bound(is_bill ? kBillLink : kInvoiceLink, id);
    if (st.step()) {
      // A record built from a command's result carries no `journal_entry_id` key: the
      // row keeps its link to its posting rather than losing it.
      if (!in.has_key("journal_entry_id")) row[link_at] = st.is_null(0) ? Value() : Value(st.text(0));
      old_number = st.text(1);
      old_status = st.text(2);
      // The status is this device's to derive (see add_payments), never the record's.
      row[status_at] = *old_status;
    }
    st.reset();
  }
  if (std::holds_alternative<std::string>(row[link_at]))
    require_not_foreign(sql, Ref::entry, organization_id, text_of(row[link_at]), "Jurnal");

  const ChildTable& payment_table = child_named(t, "payments");
  const std::vector<IncomingPayment> payments = read_payments(sql, payment_table, is_bill, organization_id, id, in);
  // Written paid: as the row here was written, or, new here, as its record says while it
  // carries no payment (a payment voided here leaves it unpaid).
  const bool written_paid = old_status ? *old_status == "paid" : text_of(row[status_at]) == "paid" && payments.empty();
  place_number(sql, t, call, organization_id, id, in, old_number.has_value(), row);
  run_upsert(sql, t, row);
  add_payments(sql, payment_table, is_bill, organization_id, id, payments, written_paid);
  const std::string number = text_of(row[column_at(t.travelling, t.number_column)]);
  if (old_number != number && number.rfind('~', 0) != 0)
    follow_document_number(sql, organization_id, id, kind.prefix, number);
}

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

// A tax mark that gave way is removed here as the user's unmarking would remove it: the
// removal is remembered and told, so a device that still holds it (it gave way here,
// unseen, to a mark later unmarked) lets it go too.
void tax_mark_gives_way(Statements& sql, const std::string& organization_id, const std::string& id) {
  sql.execute("DELETE FROM tax_payments WHERE id = ?1", id);
  sql.execute(kRemembered, std::string("tax_payment"), id, organization_id);
  sql.execute(
      "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES ('tax_payment', ?1, ?2, "
      "'delete')",
      id, organization_id);
}

// One tax mark per month of an organization (the table's own rule). Two devices that
// marked a month apart made two rows of it: the one made last (then the greater id) stands
// on every device, and the other gives way wherever it is. False when the arriving row is
// the one that gives way.
bool tax_mark_stands(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                     const std::vector<Value>& row) {
  const std::string made = text_of(row[column_at(t.travelling, "created_at")]);
  db::Statement& st = sql.bound(
      "SELECT id, created_at FROM tax_payments WHERE organization_id = ?1 AND year = ?2 AND month = ?3 AND id <> ?4",
      organization_id);
  bind_value(st, 2, row[column_at(t.travelling, "year")]);
  bind_value(st, 3, row[column_at(t.travelling, "month")]);
  st.bind(4, id);
  std::vector<std::string> others;
  bool stands = true;
  while (st.step()) {
    const std::string other = st.text(0), other_made = st.text(1);
    if (earlier(made, other_made) || (!earlier(other_made, made) && id < other)) stands = false;
    else others.push_back(other);
  }
  st.reset();
  if (!stands) {
    tax_mark_gives_way(sql, organization_id, id);
    return false;
  }
  for (const std::string& other : others) tax_mark_gives_way(sql, organization_id, other);
  return true;
}

// A contact's edit made elsewhere while it is deleted here is kept with its deletion when
// it is the newer: a document that brings the contact back, in a later call, brings it
// back as last edited, wherever the edit arrived before the document.
void keep_newer_deleted(Statements& sql, const std::string& organization_id, const std::string& id, const json& data,
                        const std::string& updated_at) {
  const std::optional<std::string> kept = sql.text(kDeletedRecord, "contact", id);
  if (!kept) return;
  const json as_deleted = json::parse(*kept, nullptr, false);
  const auto text_at = [&](const char* key) {
    const auto it = as_deleted.find(key);
    return it != as_deleted.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const bool known = as_deleted.is_object() && text_at("organization_id") == organization_id;
  if (known && !earlier(text_at("updated_at"), updated_at)) return;
  json with_time = data;
  with_time["updated_at"] = updated_at;
  sql.execute(
      "UPDATE sync_deletions SET record = ?3 WHERE entity_type = 'contact' AND entity_id = ?1 AND "
      "organization_id = ?2",
      id, organization_id, with_time.dump());
}

const char* const kSameCodeElsewhere =
    "SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 AND id <> ?3 LIMIT 1";
const char* const kCodeAside = "UPDATE accounts SET code = '~' || id WHERE id = ?1";

// An account a row names (a bank account's, an account's parent) that was merged here is
// named by the account it went into; an account's parent merged into the account itself
// is no parent.
void follow_merged_accounts(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                            const std::string& id, std::vector<Value>& row) {
  for (size_t i = 0; i < t.travelling.size(); ++i) {
    const std::string_view name = t.travelling[i].name;
    if ((name != "account_id" && name != "parent_id") || !std::holds_alternative<std::string>(row[i])) continue;
    if (const std::optional<std::string> kept = sql.text(kMergedHere, std::get<std::string>(row[i]), organization_id))
      row[i] = *kept == id ? Value() : Value(*kept);
  }
}

const char* const kKeeperVersion = "SELECT code, created_at, updated_at FROM accounts WHERE id = ?1";

// A version of the account `merged` (a record of it, or its row as the merge finds it)
// lands on the account `keeper` it goes into here, as an edit of the keeper would: when it
// is newer than the keeper as it stands, by the rule every record follows, under the
// keeper's id, code and time of making. On a tie the keeper stays, so every device holds
// the newest of all versions of the two, whatever order they came in. True when it landed.
bool land_on_keeper(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                    const std::string& merged, const std::string& keeper, std::vector<Value> row) {
  std::optional<std::string> code, created, updated;
  {
    db::Statement& st = sql.bound(kKeeperVersion, keeper);
    if (st.step()) code = st.text(0), created = st.text(1), updated = st.text(2);
    st.reset();
  }
  if (!code || !earlier(*updated, text_of(row[column_at(t.travelling, t.version_column)]))) return false;
  row[column_at(t.travelling, "id")] = keeper;
  row[column_at(t.travelling, "organization_id")] = organization_id;
  row[column_at(t.travelling, "code")] = *code;
  row[column_at(t.travelling, "created_at")] = *created;
  follow_merged_accounts(sql, t, organization_id, keeper, row);
  Value& parent = row[column_at(t.travelling, "parent_id")];
  if (text_of(parent) == merged || text_of(parent) == keeper) parent = Value();
  if (std::holds_alternative<std::string>(parent))
    require_not_foreign(sql, Ref::account, organization_id, text_of(parent), "Akun");
  require_named_rows_here(sql, t.travelling, row, organization_id);
  run_upsert(sql, t, row);
  return true;
}

// The row of a synced table as it stands here, column by column as a record carries it.
std::vector<Value> row_here(Statements& sql, const SyncedTable& t, const std::string& id) {
  std::vector<Value> row(t.travelling.size());
  db::Statement& st = sql.bound(t.select_one.c_str(), id);
  if (st.step())
    for (size_t i = 0; i < row.size(); ++i) row[i] = stored_value(st, static_cast<int>(i), t.travelling[i].kind);
  st.reset();
  return row;
}

// An account's record, which may share its code with another account here (see
// account_merge.hpp): the one with the smaller id keeps the code and the other is merged
// into it, the newer of the two versions standing (see land_on_keeper). False when the
// record's account is the one that gives way and its version is not the newer: its record
// then changes nothing here, and the account, when it was here, is merged.
bool apply_account(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                   bool here, const std::vector<Value>& row) {
  db::Connection& conn = sql.connection();
  const std::optional<std::string> other =
      sql.text(kSameCodeElsewhere, organization_id, text_of(row[column_at(t.travelling, "code")]), id);
  if (other && !keeps_code(id, *other)) {
    const bool landed = land_on_keeper(sql, t, organization_id, id, *other, row);
    if (here) {
      merge_account(conn, organization_id, id, *other, false);
      sql.account_deleted(id);
    } else {
      remember_merge(conn, organization_id, id, *other);
    }
    return landed;
  }
  // The account giving way lets go of the code for the one keeping it to land, then
  // everything naming it moves over.
  if (other) sql.execute(kCodeAside, *other);
  run_upsert(sql, t, row);
  if (other) {
    const bool landed = land_on_keeper(sql, t, organization_id, *other, id, row_here(sql, t, *other));
    merge_account(conn, organization_id, *other, id, landed);
    sql.account_deleted(*other);
  }
  return true;
}

// Among `ids` (rows that can keep the parent, see keeping), one the removal did not take
// (see kTook). A removal that does not say (an older device's) took every statement line
// and none of the user's payments: the sample's removal is refused where a user's payment
// stands, so one paid was made apart from it.
bool missed_by_removal(const json& took, const ChildTable& c, const std::vector<std::string>& ids) {
  const auto taken = took.is_object() ? took.find(c.key) : took.end();
  if (!took.is_object() || taken == took.end() || !taken->is_array()) return user_payments(c) && !ids.empty();
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    return std::find(taken->begin(), taken->end(), id) == taken->end();
  });
}

// A row removed here whose record carries a child row the removal did not take (a
// statement line imported, a payment made, on a device that had not heard of it): that
// device keeps the row for it (see kept_by_what_names_it), and this one takes it back, so
// every device holds the row with the child, whatever the order. A payment whose entry
// left here (voided, or removed with what it belonged to) keeps nothing.
bool brings_what_removal_missed(Statements& sql, const SyncedTable& t, const std::string& id, const Incoming& in) {
  if (std::none_of(t.children.begin(), t.children.end(), keeps_parent)) return false;
  const json took = removal_took(sql.connection(), t, id);
  for (const ChildTable& c : t.children) {
    const json* rows = in.find(c.key);
    if (!keeps_parent(c) || rows == nullptr || !rows->is_array()) continue;
    json standing = json::array();
    for (const json& row : *rows) {
      const std::optional<std::string> entry =
          user_payments(c) && row.is_object() ? Incoming(row).opt_text("journal_entry_id") : std::nullopt;
      if (!entry || !entry_left(sql, *entry)) standing.push_back(row);
    }
    if (missed_by_removal(took, c, keeping(c, id, ids_in(&standing)))) return true;
  }
  return false;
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
  if (carried && std::string_view(t.table) != "closing_periods") {
    const json* took = told_took(in);
    try {
      db::Transaction removal(sql.connection());
      remove_as_removed(sql, t, call, organization_id, id, carried, took);
      removal.commit();
    } catch (const Error&) {
    }
    // Kept or not, the removal keeps the records of the row removed out from here on.
    remember_told_removal(sql, t, organization_id, id, carried, took);
    if (here_updated && !sql.text(t.here.c_str(), id)) here_updated.reset();
    // A document kept (a user's payment names it) takes the place of the one made again:
    // the payments it was written with went with the removal, and the new one's land.
    std::optional<std::string> made;
    if (here_updated && !t.made.empty()) made = sql.text(t.made.c_str(), id);
    if (made && !made_after(*carried, *made)) drop_own_payments(sql, t, id);
  }
  std::vector<Value> row;
  row.reserve(t.travelling.size());
  for (const Column& c : t.travelling) {
    if (std::string_view(c.name) == "id") row.emplace_back(id);
    else if (c.when_absent != nullptr && !in.has_key(c.name)) row.emplace_back();  // see keep_absent
    else row.push_back(read_value(in, c));
  }
  if (!t.kept.empty()) keep_absent(sql, t, in, id, here_updated.has_value(), row);
  // A month's charge of an asset removed here (a run on a device that had not heard of the
  // removal) goes as the asset's own charges went (see remove_asset_charges); voided, it
  // lands as a voided month the removal knew of stayed (see kRememberedWithAsset).
  if (!here_updated && std::string_view(t.entity_type) == "journal_entry") {
    const std::string source = text_of(row[column_at(t.travelling, "source_type")]);
    const Value& source_of = row[column_at(t.travelling, "source_id")];
    if ((source == "depreciation" || source == "amortization") && std::holds_alternative<std::string>(source_of) &&
        sql.integer(kDeleted, std::string("fixed_asset"), std::get<std::string>(source_of)).value_or(0) > 0) {
      sql.execute(kRememberedWithAsset, id, organization_id);
      return Outcome::stale;
    }
    if (source == "voided" && asset_charge(t, row) && sql.integer(kGoneWithAssetHere, id).value_or(0) > 0)
      sql.execute(kUndelete, std::string("journal_entry"), id);
    // The reversal of an entry removed here goes as the entry went (see remove_entry_here),
    // but for a charge that went with its asset: its voided version comes too.
    if (source == "reversal" && std::holds_alternative<std::string>(source_of) &&
        sql.integer(kEntryRemoved, std::get<std::string>(source_of)).value_or(0) > 0 &&
        sql.integer(kGoneWithAssetHere, std::get<std::string>(source_of)).value_or(0) == 0) {
      sql.execute(kRemembered, std::string("journal_entry"), id, organization_id);
      return Outcome::stale;
    }
  }
  // An account merged here into another of its code stays merged: its record is a version
  // of the account it went into (an edit made where the merge was not yet known).
  if (!here_updated && std::string_view(t.entity_type) == "account") {
    if (const std::optional<std::string> keeper = sql.text(kMergedHere, id, organization_id))
      return land_on_keeper(sql, t, organization_id, id, *keeper, row) ? Outcome::applied : Outcome::stale;
  }
  // A row deleted here stays deleted (see sync_deletions), but for one holding a child row
  // its removal did not take (see brings_what_removal_missed), and a row made again since
  // (see made_after). A record of the row removed stays out even where the row was
  // made again: of it only what a record older than the row brings lands (below).
  std::optional<std::string> removal = sql.text(kRemovalHere, t.entity_type, id);
  if (!here_updated && removal && brings_what_removal_missed(sql, t, id, in)) {
    sql.execute(kUndelete, t.entity_type, id);
    removal.reset();
  }
  // A record without its time of creation (an older device's), and an asset's charge
  // (see kAssetCharge), are of the row removed.
  const bool removed_row =
      removal && !(!t.made.empty() && in.find("created_at") != nullptr &&
                   made_after(*removal, text_of(row[column_at(t.travelling, "created_at")])) && !asset_charge(t, row));
  if (!here_updated && removed_row) {
    call.held->emplace(std::string(t.entity_type) + "/" + id, &record);
    if (t.entity_type == std::string_view("contact"))
      keep_newer_deleted(sql, organization_id, id, *record.data,
                         text_of(row[column_at(t.travelling, t.version_column)]));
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
    if (const bool is_bill = t.entity_type == std::string_view("bill"); is_bill || document_kind_of(t.entity_type)) {
      const ChildTable& payment_table = child_named(t, "payments");
      add_payments(sql, payment_table, is_bill, organization_id, id,
                   read_payments(sql, payment_table, is_bill, organization_id, id, in),
                   sql.text(is_bill ? kBillStatusNow : kInvoiceStatusNow, id) == std::optional<std::string>("paid"));
    }
    // A child row with a time of change of its own (a statement line) is judged by that
    // time alone: a match made on a device whose copy of the parent is older still lands;
    // rows that are facts (an asset's register) are only added, whatever the parent's time.
    bool facts = false;
    for (const ChildTable& c : t.children)
      if (c.facts || (c.generic && c.remove_others.empty())) {
        facts = facts || c.facts;
        apply_children(sql, c, organization_id, id, in);
      }
    if (facts && t.after_apply != nullptr) call.applied->emplace_back(&t, organization_id, id);
    return Outcome::stale;
  }

  const std::string_view type = t.entity_type;
  if (type == "journal_entry") {
    apply_entry(sql, t, call, organization_id, id, in, row);
  } else if (document_kind_of(type) != nullptr) {
    apply_document(sql, t, call, organization_id, id, in, row);
  } else {
    follow_merged_accounts(sql, t, organization_id, id, row);
    if (type == "account" && std::holds_alternative<std::string>(row[column_at(t.travelling, "parent_id")]))
      require_not_foreign(sql, Ref::account, organization_id, text_of(row[column_at(t.travelling, "parent_id")]),
                          "Akun");
    // A period's closing entry that was removed here (the books it closed replaced): the
    // period stands as its record says, without the entry, as it stands on a device where
    // the removal arrived after the period did.
    if (type == "closing_period") {
      Value& closing_entry = row[column_at(t.travelling, "closing_journal_entry_id")];
      if (std::holds_alternative<std::string>(closing_entry) &&
          sql.integer(kEntryRemoved, std::get<std::string>(closing_entry)).value_or(0) > 0)
        closing_entry = Value();
    }
    require_named_rows_here(sql, t.travelling, row, organization_id);
    if (type == "tax_payment" && !tax_mark_stands(sql, t, organization_id, id, row)) return Outcome::stale;
    if (type == "account") {
      if (!apply_account(sql, t, organization_id, id, here_updated.has_value(), row)) return Outcome::stale;
    } else {
      run_upsert(sql, t, row);
    }
  }
  for (const ChildTable& c : t.children)
    if (c.generic) apply_children(sql, c, organization_id, id, in);
  if (t.after_apply != nullptr) call.applied->emplace_back(&t, organization_id, id);
  return Outcome::applied;
}

// The organization a deletion or a void is for: the caller's, else the one its data
// names; refused when neither says.
std::string action_organization(const RemoteEntity& record, const Call& call) {
  std::optional<std::string> named;
  if (record.data->is_object()) {
    auto it = record.data->find("organization_id");
    if (it != record.data->end() && it->is_string()) named = it->get<std::string>();
  }
  if (call.organization_id && named && *named != *call.organization_id)
    throw Error("Data ini untuk organisasi lain; tidak diterapkan");
  if (call.organization_id) return *call.organization_id;
  if (named && !named->empty()) return *named;
  // Without one it would act on whichever organization holds the id here.
  throw Error("Data ini tidak menyebut organisasinya; tidak diterapkan");
}

const char* const kOtherReversal =
    "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1 AND id <> ?2";
const char* const kMarkVoided =
    "UPDATE journal_entries SET description = ?2 || description, voided_source_type = source_type, "
    "source_type = 'voided' WHERE id = ?1";
const char* const kHighestRowid = "SELECT COALESCE(MAX(rowid), 0) FROM journal_entries";
const char* const kEntriesSince = "SELECT organization_id, date FROM journal_entries WHERE rowid > ?1";

// A void made on another device, applied as this device's own void is: the entry kept,
// marked voided, with its one reversal (the same on every device). A void of an entry
// voided here already changes nothing.

const char* const kVoidOfEntryNotHere = "Jurnal yang dibatalkan tidak ada di perangkat ini; tidak diterapkan";

void apply_void(Statements& sql, const RemoteEntity& record, const Call& call) {
  std::string organization_id = action_organization(record, call);
  const std::string& id = record.entity_id;
  std::string date;
  std::optional<std::string> source_type;
  {
    db::Statement& st = sql.bound(kEntryState, id);
    if (!st.step()) {
      st.reset();
      // An entry removed here (with the sample books, with its asset) has nothing to void.
      if (sql.integer(kDeleted, std::string("journal_entry"), id).value_or(0) > 0) return;
      throw Error(kVoidOfEntryNotHere);
    }
    if (!organization_id.empty() && st.text(0) != organization_id) {
      st.reset();
      throw Error("Data ini milik organisasi lain di perangkat ini; tidak diterapkan");
    }
    organization_id = st.text(0);
    date = st.text(1);
    source_type = st.opt_text(2);
    st.reset();
  }
  // A void of the entry removed (its time of change from before the one here was made
  // again, see made_after) is not one of the entry made again since: it went with the
  // removal, as it did where the removal was made.
  if (const std::optional<std::string> removal = sql.text(kRemovalHere, std::string("journal_entry"), id)) {
    const std::optional<std::string> made = sql.text(table_of("journal_entry")->made.c_str(), id);
    const std::optional<std::string> changed =
        record.data->is_object() ? Incoming(*record.data).opt_text("updated_at") : std::nullopt;
    if (made && made_after(*removal, *made) && changed && earlier(*changed, *made)) {
      // The reversal that void wrote went with the removal too, as where the removal
      // arrived after the void (remove_entry_here); the entry made again, voided here,
      // holds a reversal of its own under that id.
      const std::string reversal = journal::reversal_id_for(id);
      if (source_type != std::optional<std::string>("voided")) {
        if (sql.integer("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", reversal).value_or(0) > 0)
          remove_entry_for_good(sql, organization_id, reversal);
        else sql.execute(kRemembered, std::string("journal_entry"), reversal, organization_id);
      }
      return;
    }
  }
  // The reversal as the voiding device wrote it (its number, its time), placed first:
  // the void then finds it here and posts no other. It lands even when the entry came
  // here voided already (a record of its row, sent after the void), without its reversal.
  if (record.data->is_object()) {
    auto it = record.data->find("reversal");
    if (it != record.data->end() && it->is_object()) {
      const json& carried = *it;
      const std::string reversal_id = journal::reversal_id_for(id);
      if (carried.value("entity_id", std::string()) != reversal_id || !carried.contains("data"))
        throw Error("Jurnal koreksi pembatalan ini bukan milik jurnal yang dibatalkan; tidak diterapkan");
      RemoteEntity reversal{"journal_entry", reversal_id, "create", &carried["data"], record.timestamp};
      apply_upsert(sql, *table_of("journal_entry"), call, reversal);
    }
  }
  db::Connection& conn = sql.connection();
  // The checks of the journal page's void (the closed period, what the void would take
  // with it); an entry that arrived voided already is not voided again, but the records
  // its void takes with it still follow it here.
  const bool voided = source_type == std::optional<std::string>("voided");
  // A void made on another device wins over a payment made here meanwhile (the payment
  // stays on the void document); an older device's deletion is judged as the page's void.
  if (!voided) {
    journal::check_void(conn, id, record.action == "void", true);
    const std::optional<int64_t> number = sql.integer(kNumberNow[0], id);
    tell_closed_arrival(conn, organization_id, date, "pembatalan jurnal #" + std::to_string(number.value_or(0)),
                        "journal_entry", id);
  }
  std::string reversal_date;
  if (record.data->is_object() && record.data->contains("reversal_date")) {
    reversal_date = Incoming(*record.data).date("reversal_date");
  } else {
    reversal_date = journal::reversal_date_for(conn, id);
  }
  // A void from an older device traveled as a deletion, its reversal as an entry of its
  // own under another id: the entry is then only marked, and the void posts no other.
  if (!voided && sql.integer(kOtherReversal, id, journal::reversal_id_for(id)).value_or(0) > 0)
    sql.execute(kMarkVoided, id, kVoidMark);
  const int64_t before = sql.integer(kHighestRowid).value_or(0);
  journal::void_entry(conn, id, reversal_date);
  // The void writes with this call's day-sum triggers set aside: the dates it wrote
  // are marked here.
  sql.mark_day(organization_id, date);
  db::Statement& st = sql.bound(kEntriesSince, before);
  while (st.step()) sql.mark_day(st.text(0), st.text(1));
  st.reset();
}

const char* const kReversalsOf = "SELECT id FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1";

// An entry removed on another device: its lines go with it, and what names it here lets go
// of it (on the device that removed it nothing did, and those rows' own records follow).
void remove_entry_here(Statements& sql, const std::string& organization_id, const std::string& id,
                       bool with_reversals) {
  sql.mark_day(organization_id, sql.text(kEntryDate, id).value_or(""));
  static const char* const kLetGo[] = {
      "UPDATE invoices SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE bills SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE invoice_payments SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE bill_payments SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE closing_periods SET closing_journal_entry_id = NULL WHERE closing_journal_entry_id = ?1",
      "UPDATE asset_depreciation SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE bank_transactions SET reconciled_journal_entry_id = NULL WHERE reconciled_journal_entry_id = ?1",
      "DELETE FROM journal_lines WHERE journal_entry_id = ?1",
  };
  for (const char* statement : kLetGo) sql.execute(statement, id);
  if (!with_reversals) return;
  // Its reversal goes with it, as a removal takes a reversal where it knew of the void: a
  // void made on a device that had not heard of the removal would otherwise leave a
  // reversal of nothing in the ledger (and one the void's record brings where it was not).
  std::vector<std::string> reversals;
  {
    db::Statement& st = sql.bound(kReversalsOf, id);
    while (st.step()) reversals.push_back(st.text(0));
    st.reset();
  }
  for (const std::string& reversal : reversals) remove_entry_for_good(sql, organization_id, reversal);
}

void remove_entry_for_good(Statements& sql, const std::string& organization_id, const std::string& id) {
  sql.execute(kRemembered, std::string("journal_entry"), id, organization_id);
  remove_entry_here(sql, organization_id, id);
  sql.execute("DELETE FROM journal_entries WHERE id = ?1", id);
}

// A document's own payments (see documents::own_payment_prefix): ?1 the document, ?2 the prefix.
const char* const kInvoiceOwnPayments =
    "DELETE FROM invoice_payments WHERE invoice_id = ?1 AND substr(id, 1, length(?2)) = ?2";
const char* const kBillOwnPayments = "DELETE FROM bill_payments WHERE bill_id = ?1 AND substr(id, 1, length(?2)) = ?2";

// An asset removed on another device takes its months' charges with it, as its removal
// there did: those this device holds that the removing device had not heard of too (a run
// here meanwhile), so the asset's charges are gone on every device. A voided month stays
// with its reversal, as it does on the removing device.
void remove_asset_charges(Statements& sql, const std::string& organization_id, const std::string& asset_id) {
  std::vector<std::string> charges;
  {
    db::Statement& st = sql.bound(
        "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_id = ?2 AND source_type IN "
        "('depreciation', 'amortization')",
        organization_id, asset_id);
    while (st.step()) charges.push_back(st.text(0));
    st.reset();
  }
  // A reversal here of one still standing is a void on its way, which brings the charge back
  // voided (see kRememberedWithAsset): it stays for it.
  for (const std::string& id : charges) {
    sql.execute(kRememberedWithAsset, id, organization_id);
    remove_entry_here(sql, organization_id, id, false);
    sql.execute("DELETE FROM journal_entries WHERE id = ?1", id);
  }
}

void drop_own_payments(Statements& sql, const SyncedTable& t, const std::string& id) {
  if (const documents::DocumentKind* kind = document_kind_of(t.entity_type))
    sql.execute(kind == &documents::kBill ? kBillOwnPayments : kInvoiceOwnPayments, id,
                documents::own_payment_prefix(id));
}

// A document here that names the contact.
const char* const kDocumentsOfContact =
    "SELECT 'invoice/' || id FROM invoices WHERE contact_id = ?1 UNION ALL SELECT 'bill/' || id FROM bills WHERE "
    "contact_id = ?1";

// A removal made elsewhere (`took`: what it says it took, see kTook) of a row that stays
// here, and on the removing device too once what keeps it arrives there (see
// brings_what_removal_missed): a row holding a child the removal did not take (a
// statement line imported, a user's payment made, where it was not known), and the
// contact named only by such documents, which the removal took with them (their records
// carry it back). The removal is done with, not refused: the books end alike without it.
// A contact a document the removal knew nothing of names is still refused.
bool kept_by_what_names_it(Statements& sql, const SyncedTable& t, const Call& call, const std::string& id,
                           const json* took) {
  static const json kSilent;
  for (const ChildTable& c : t.children) {
    if (!keeps_parent(c)) continue;
    std::vector<std::string> here;
    db::Statement& st = sql.bound(c.select.c_str(), id);
    while (st.step()) here.push_back(st.text(0));
    st.reset();
    if (missed_by_removal(took != nullptr ? *took : kSilent, c, keeping(c, id, std::move(here)))) {
      call.kept->insert(std::string(t.entity_type) + "/" + id);
      return true;
    }
  }
  if (t.entity_type != std::string_view("contact")) return false;
  bool named = false, all_kept = true;
  db::Statement& st = sql.bound(kDocumentsOfContact, id);
  while (st.step()) {
    named = true;
    all_kept = all_kept && call.kept->count(st.text(0)) > 0;
  }
  st.reset();
  return named && all_kept;
}

void apply_delete(Statements& sql, const SyncedTable& t, const RemoteEntity& record, const Call& call) {
  // An older device's deletion of a journal entry is its void. This version removes an
  // entry only with what it belongs to (sample books removed or replaced, an asset's
  // register with the asset), and its record says so: the entry goes here as it went there.
  const bool entry = std::string_view(t.entity_type) == "journal_entry";
  if (entry && !(record.data->is_object() && record.data->value("removed", false) == true))
    return apply_void(sql, record, call);
  const std::string organization_id = action_organization(record, call);
  {
    db::Statement& st = sql.bound(t.here.c_str(), record.entity_id);
    const bool foreign = st.step() && !organization_id.empty() && st.text(0) != organization_id;
    st.reset();
    if (foreign) throw Error("Data ini milik organisasi lain di perangkat ini; tidak dihapus");
  }
  // A closed period is reopened, never deleted.
  if (t.entity_type == std::string_view("closing_period")) return;
  const std::optional<std::string> removed_at =
      record.data->is_object() ? carried_removal(Incoming(*record.data)) : std::nullopt;
  remove_as_removed(sql, t, call, organization_id, record.entity_id, removed_at,
                    record.data->is_object() ? told_took(Incoming(*record.data)) : nullptr);
}

// What a removal told elsewhere said it took stays with its memory here (see
// removal_took): a child row it took that had not come here yet keeps nothing when it comes.
void remember_took(Statements& sql, const SyncedTable& t, const std::string& id, const json* took) {
  if (took == nullptr || !took->is_object()) return;
  sql.execute(
      "UPDATE sync_deletions SET record = json_set(record, '$.took', json(?3)) WHERE entity_type = ?1 AND "
      "entity_id = ?2 AND json_valid(record)",
      std::string(t.entity_type), id, took->dump());
}

void remember_told_removal(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                           const std::string& id, const std::optional<std::string>& removed_at, const json* took) {
  sql.execute(kRememberRemoval, std::string(t.entity_type), id, organization_id, removed_at);
  remember_took(sql, t, id, took);
}

// A row removed on another device at `removed_at` (none: for good), as it went there. The
// statement texts are the description's; only the id is bound.
void remove_as_removed(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                       const std::string& id, const std::optional<std::string>& removed_at, const json* took) {
  const std::optional<std::string> owner = sql.text(t.here.c_str(), id);
  // The deletion came before the row (a cloud hands records in any order): the row, when
  // it comes, stays deleted here as everywhere else. A row made again after the removal
  // stays, and the removal keeps the records of the row removed out.
  const std::optional<std::string> made =
      owner && removed_at && !t.made.empty() ? sql.text(t.made.c_str(), id) : std::nullopt;
  if (!owner || (made && made_after(*removed_at, *made))) {
    remember_told_removal(sql, t, organization_id, id, removed_at, took);
    return;
  }
  if (kept_by_what_names_it(sql, t, call, id, took)) return;
  remember_removed_row(sql.connection(), t.entity_type, id, removed_at);
  remember_took(sql, t, id, took);
  if (std::string_view(t.entity_type) == "journal_entry") remove_entry_here(sql, *owner, id);
  // The payments a document was written with go with it, as they went where it was
  // removed, and the user's the removal took there (one it did not take kept it above).
  drop_own_payments(sql, t, id);
  if (t.entity_type == std::string_view("fixed_asset")) remove_asset_charges(sql, *owner, id);
  for (const ChildTable& c : t.children)
    if (c.generic || user_payments(c)) sql.execute(c.remove_all.c_str(), id);
  sql.execute(t.remove.c_str(), id);
  if (t.entity_type == std::string_view("account")) sql.account_deleted(id);
}

// The database's own refusals (SQLite's English texts) said in the system's
// language; the system's own refusals pass unchanged. The refused record is
// named by the caller, so the text says only why.
std::string refusal_text(const std::string& raw, bool removing) {
  const auto has = [&](const char* part) { return raw.find(part) != std::string::npos; };
  if (has("FOREIGN KEY constraint failed"))
    return removing ? "Data ini masih dipakai oleh data lain; tidak dihapus" : kDanglingText;
  if (has("UNIQUE constraint failed"))
    return "Nomor atau kode data ini sudah dipakai data lain di perangkat ini; tidak diterapkan";
  if (has("NOT NULL constraint failed")) return "Data tidak lengkap; tidak diterapkan";
  if (has("CHECK constraint failed")) return "Isi data tidak sah; tidak diterapkan";
  const char* const other = "Data tidak dapat disimpan di perangkat ini; tidak diterapkan";
  if (has("constraint failed")) return other;
  for (int code = SQLITE_ERROR; code <= SQLITE_NOTADB; ++code)
    if (raw.rfind(sqlite3_errstr(code), 0) == 0) return other;
  return raw;
}

// ---- cloud organizations ------------------------------------------------------------

std::mutex g_base_url_mutex;
std::optional<std::string> g_test_base_url;

const char* reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// An answer this large is not an organization list.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;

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

namespace {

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

}  // namespace

void note_written(db::Connection& conn, const std::string& entity_type, const std::string& entity_id) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) return;
  const std::optional<std::string> organization_id = conn.query_text(table->here, entity_id);
  if (!organization_id) return;
  conn.execute("INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES (?1, ?2, ?3, 'write')",
               entity_type, entity_id, *organization_id);
}

codec::JsonText get_journal_sync_payload(db::Database& db, const std::string& journal_entry_id) {
  auto conn = db.lock();
  return one_record(*conn, *table_of("journal_entry"), journal_entry_id, "create");
}

namespace {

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
  conn.execute(kRememberRemovedRow, entity_type, entity_id, data.value("organization_id", std::string()), data.dump(),
               removed_at);
}

}  // namespace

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

codec::JsonText get_sync_record(db::Database& db, const std::string& entity_type, const std::string& entity_id,
                                const std::string& action) {
  auto conn = db.lock();
  return sync_record(*conn, entity_type, entity_id, action);
}

codec::JsonText sync_record(db::Connection& conn_ref, const std::string& entity_type, const std::string& entity_id,
                            const std::string& action) {
  const SyncedTable* table = table_of(entity_type);
  if (table == nullptr) throw Error("Jenis data tidak dikenal: " + entity_type);
  db::Connection* conn = &conn_ref;
  if (action != "void" && document_kind_of(entity_type) != nullptr) {
    // A document carries its contact as it stands: a device that removed the contact
    // meanwhile takes it back with the document that names it.
    codec::JsonText record = one_record(*conn, *table, entity_id, action);
    if (record.text == "null") return record;
    json parsed = json::parse(record.text);
    const codec::JsonText contact =
        one_record(*conn, *table_of("contact"), parsed["data"].value("contact_id", std::string()), "create");
    if (contact.text != "null") parsed["data"]["contact"] = json::parse(contact.text)["data"];
    return codec::JsonText{parsed.dump()};
  }
  if (action != "void") return one_record(*conn, *table, entity_id, action);
  // A void says which entry and the date of its reversal, as the voiding device wrote it.
  if (entity_type != "journal_entry") throw Error("Hanya jurnal yang dapat dibatalkan");
  auto st = conn->query("SELECT organization_id, updated_at FROM journal_entries WHERE id = ?1", entity_id);
  if (!st.step()) return codec::JsonText{"null"};
  const std::string reversal_id = journal::reversal_id_for(entity_id);
  const std::optional<std::string> reversal_date =
      conn->query_text("SELECT date FROM journal_entries WHERE id = ?1", reversal_id);
  // The reversal travels with its void, numbered as here.
  const codec::JsonText reversal = one_record(*conn, *table_of("journal_entry"), reversal_id, "create");
  codec::JsonText reply;
  bridge::JsonWriter w(reply.text);
  w.begin_object().key("entity_type").text("journal_entry").key("entity_id").text(entity_id);
  w.key("action").text("void").key("data").begin_object();
  w.key("organization_id").text(st.text(0));
  if (reversal_date) w.key("reversal_date").text(*reversal_date);
  if (reversal.text != "null") w.key("reversal").raw(reversal.text);
  w.key("updated_at").text(st.text(1));
  w.end_object().key("timestamp").text(clock::now_rfc3339()).end_object();
  return reply;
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
  if (document_kind_of(t.entity_type) != nullptr && data.contains("payment_amount")) {
    json payment = {
        {"id", ids::derived_uuid("older-payment:" + record.entity_id + ":" + data.dump() + ":" + record.timestamp)},
        {"amount", data["payment_amount"]},
        {"date", data.value("payment_date", json())},
        {"journal_entry_id", nullptr},
        {"notes", data.value("notes", json())},
        {"created_at", record.timestamp}};
    whole["payments"].push_back(std::move(payment));
    return whole;
  }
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
                                    std::vector<const RemoteEntity*>& waits, std::optional<size_t> good) {
  db::Connection& conn = sql.connection();
  std::map<std::string, Value> arrived;
  std::set<std::pair<int, std::string>> unsettled;
  int64_t last_waiting = 0;
  std::multimap<std::string, const RemoteEntity*> held;
  std::vector<std::tuple<const SyncedTable*, std::string, std::string>> applied;
  std::set<std::string> kept;
  const Call call{organization_id, &result.renumbered, &arrived, &unsettled, &last_waiting, &held, &applied, &kept};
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
    // the call names no organization to keep it under.
    if (organization_id && record.action != "delete" && (text == kDanglingText || text == kVoidOfEntryNotHere))
      waits.push_back(&record);
    else result.errors.push_back(record.entity_type + "/" + record.entity_id + ": " + text);
  };
  // The record at `at` into `result`. False when it was refused after changing a row, for
  // the caller to roll back (`unlisted` says why); a refusal before any change is listed here.
  std::string unlisted;
  const auto apply_one = [&](size_t at) {
    const RemoteEntity* record = order[at];
    const SyncedTable* table = table_of(record->entity_type);
    const bool upsert = record->action == "create" || record->action == "update";
    const bool remove = record->action == "delete";
    const bool void_ =
        record->action == "void" && table != nullptr && table->entity_type == std::string_view("journal_entry");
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
      else apply_void(sql, *record, call);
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
  settle_numbers(sql, call);
  // What this device derives from the rows that arrived, once per table and organization.
  std::map<std::pair<const SyncedTable*, std::string>, std::vector<std::string>> by_table;
  for (const auto& [table, organization, id] : applied) by_table[{table, organization}].push_back(id);
  for (const auto& [key, ids] : by_table) key.first->after_apply(conn, key.second, ids);
  return std::nullopt;
}

}  // namespace

// ---- records that wait ------------------------------------------------------------------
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
  for (const RemoteEntity* r : waits) {
    const std::string data = r->data->dump();
    // The same record handed twice waits once.
    if (!kept.insert(r->entity_type + "/" + r->entity_id + "/" + r->action + "/" + r->timestamp + "/" + data).second)
      continue;
    conn.execute(
        "INSERT INTO sync_waiting (organization_id, entity_type, entity_id, action, timestamp, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        *organization_id, r->entity_type, r->entity_id, r->action, r->timestamp, data);
  }
  return static_cast<int64_t>(kept.size());
}

}  // namespace

int64_t count_sync_waiting(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  return conn->query_integer("SELECT COUNT(*) FROM sync_waiting WHERE organization_id = ?1", organization_id)
      .value_or(0);
}

ApplyResult apply_remote_changes(db::Database& db, const ApplyRemoteInput& input) {
  auto conn = db.lock();
  const BatchSettings settings(*conn);

  // What waited comes first: it was pulled before anything of this call.
  const Waiting waited = waiting_records(*conn, input.organization_id);
  std::vector<const RemoteEntity*> order;
  order.reserve(waited.records.size() + input.entities.size());
  for (const RemoteEntity& record : waited.records) order.push_back(&record);
  for (const RemoteEntity& record : input.entities) order.push_back(&record);
  std::stable_sort(order.begin(), order.end(),
                   [](const RemoteEntity* a, const RemoteEntity* b) { return place_of(*a) < place_of(*b); });

  // Most calls refuse nothing, and run as one transaction without a savepoint; only at
  // the first refusal does the call start again, carefully (see apply_records).
  std::optional<size_t> refused;
  for (;;) {
    ApplyResult result;
    db::Transaction tx(*conn);
    // What arrives was written elsewhere and is not sent back; a number this call gave
    // anew is this device's change, and travels.
    db::sync_outbox::begin_applying(*conn);
    DayMarksByHand marks(*conn);
    Statements sql(*conn);
    std::vector<const RemoteEntity*> waits;
    refused = apply_records(sql, order, input.organization_id, result, waits, refused);
    if (!refused) {
      result.waiting = keep_waiting(*conn, input.organization_id, waits);
      db::sync_outbox::end_applying(*conn);
      for (const SyncRef& row : result.renumbered) note_written(*conn, row.entity_type, row.entity_id);
      marks.finish(sql);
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
  const int64_t others =
      conn->query_integer("SELECT COUNT(*) FROM (SELECT 1 FROM journal_entries WHERE organization_id <> ?1 LIMIT ?2)",
                          organization_id, kSetAsideBeside)
          .value_or(0);
  if (others < kSetAsideBeside) db::schema::set_aside_report_indexes(*conn);
}

void finish_restore(db::Database& db) {
  auto conn = db.lock();
  db::schema::make_report_indexes(*conn);
}

void set_cloud_base_url_for_tests(std::optional<std::string> base_url) {
  if (base_url && !app::is_loopback_http_origin(*base_url))
    throw std::invalid_argument("test base URL must be http://127.0.0.1:PORT or http://localhost:PORT");
  std::lock_guard<std::mutex> lock(g_base_url_mutex);
  g_test_base_url = std::move(base_url);
}

std::vector<CloudOrg> fetch_cloud_orgs(const std::string& token) {
  std::string base;
  bool loopback_test = false;
  {
    std::lock_guard<std::mutex> lock(g_base_url_mutex);
    if (g_test_base_url) {
      base = *g_test_base_url;
      loopback_test = true;
    } else {
      base = manifest::cloud_base_url();
    }
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/org/me";

  // A token with line breaks or other control characters would smuggle extra
  // request headers.
  for (unsigned char c : token)
    if (c < 0x20 || c == 0x7f) throw Error("Network error: the token contains control characters");

  app::HttpGet request;
  request.url = url;
  request.headers = {"Authorization: Bearer " + token};
  request.max_body_bytes = kMaxBodyBytes;
  // HTTPS with verification; plain HTTP only for the loopback test server.
  if (!loopback_test && url.rfind("https://", 0) != 0)
    throw Error("Network error: the cloud service must be reached over HTTPS");
  app::HttpAnswer answer;
  try {
    answer = app::http_get(request);
  } catch (const std::invalid_argument&) {
    throw Error("Network error: the cloud service must be reached over HTTPS");
  }
  const long status = answer.status;
  const bool failed = !answer.error.empty();
  if (failed && status == 0 && !answer.too_large) throw Error("Network error: " + answer.error);
  if (status < 200 || status > 299) {
    const char* phrase = reason_phrase(status);
    throw Error("Server returned " + std::to_string(status) + (phrase != nullptr ? std::string(" ") + phrase : ""));
  }
  if (answer.too_large)
    throw Error("Parse error: the answer is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
  if (failed) throw Error("Parse error: " + answer.error);
  try {
    return codec::decode<std::vector<CloudOrg>>(bridge::read_json(answer.body), "body");
  } catch (const bridge::JsonInputError& e) {
    throw Error(std::string("Parse error: ") + e.what());
  } catch (const codec::DecodeError& e) {
    throw Error(std::string("Parse error: ") + e.what());
  }
}

}  // namespace brivel::commands::sync
