// Cloud synchronisation, backend side (see sync.hpp for the invariants).
#include "commands/sync/sync.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <sqlite3.h>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "bridge/json_writer.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/documents.hpp"
#include "db/database.hpp"
#include "net/http_client.hpp"
#include "net/url_rules.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/error.hpp"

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

// ---- export -------------------------------------------------------------------------

// How a column travels in `data`.
enum class Kind { Text, OptText, Integer, Real };

struct Column {
  const char* name;
  Kind kind;
};

// One entity type: its table's export query (by organization) and columns in
// the query's order.
//
// Records go out in id order. A restore applies them in that order, in calls
// of thousands, and ids are random: in id order each call fills one stretch
// of every index keyed by id (an entry's, its lines' by entry), where in
// number order each call touched and rewrote nearly every page of them. The
// table is walked through its id index with the organization checked per row
// (`+` keeps the planner off the organization's index, which would hand the
// rows over in number order and need them all sorted).
struct ExportShape {
  const char* entity_type;
  const char* select_by_org;
  std::vector<Column> columns;
};

const std::vector<Column> kEntryColumns = {
    {"id", Kind::Text},           {"organization_id", Kind::Text}, {"entry_number", Kind::Integer},
    {"date", Kind::Text},         {"description", Kind::Text},     {"source_type", Kind::OptText},
    {"source_id", Kind::OptText}, {"is_posted", Kind::Integer},    {"created_at", Kind::Text},
    {"updated_at", Kind::Text}};

const std::vector<Column> kLineColumns = {{"id", Kind::Text},
                                          {"account_id", Kind::Text},
                                          {"debit_amount", Kind::Real},
                                          {"credit_amount", Kind::Real},
                                          {"description", Kind::OptText},
                                          {"account_code", Kind::OptText},
                                          {"account_name", Kind::OptText},
                                          {"account_type", Kind::OptText}};

const std::vector<Column> kDocumentColumns(const char* number_column) {
  return {{"id", Kind::Text},
          {"organization_id", Kind::Text},
          {number_column, Kind::Text},
          {"contact_id", Kind::Text},
          {"date", Kind::Text},
          {"due_date", Kind::Text},
          {"status", Kind::Text},
          {"total_amount", Kind::Real},
          {"journal_entry_id", Kind::OptText},
          {"notes", Kind::OptText},
          {"created_at", Kind::Text},
          {"updated_at", Kind::Text}};
}

const char* const kEntrySelect =
    "SELECT id, organization_id, entry_number, date, description, source_type, source_id, is_posted, "
    "created_at, updated_at FROM journal_entries";
const char* const kLineSelect =
    "SELECT jl.id, jl.account_id, jl.debit_amount, jl.credit_amount, jl.description, a.code, a.name, "
    "a.account_type, jl.rowid FROM journal_lines jl LEFT JOIN accounts a ON a.id = jl.account_id "
    "WHERE jl.journal_entry_id = ?1";
const int kLineRowid = 8;

const std::vector<ExportShape>& export_shapes() {
  static const std::vector<ExportShape> shapes = {
      {"account",
       "SELECT id, organization_id, code, name, account_type, parent_id, is_active, created_at, updated_at "
       "FROM accounts WHERE +organization_id = ?1 ORDER BY id",
       {{"id", Kind::Text},
        {"organization_id", Kind::Text},
        {"code", Kind::Text},
        {"name", Kind::Text},
        {"account_type", Kind::Text},
        {"parent_id", Kind::OptText},
        {"is_active", Kind::Integer},
        {"created_at", Kind::Text},
        {"updated_at", Kind::Text}}},
      {"contact",
       "SELECT id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, updated_at "
       "FROM contacts WHERE +organization_id = ?1 ORDER BY id",
       {{"id", Kind::Text},
        {"organization_id", Kind::Text},
        {"name", Kind::Text},
        {"contact_type", Kind::Text},
        {"email", Kind::OptText},
        {"phone", Kind::OptText},
        {"address", Kind::OptText},
        {"tax_id", Kind::OptText},
        {"created_at", Kind::Text},
        {"updated_at", Kind::Text}}},
      {"product",
       "SELECT id, organization_id, name, sku, unit, average_cost, quantity_on_hand, is_active, created_at, "
       "updated_at FROM products WHERE +organization_id = ?1 ORDER BY id",
       {{"id", Kind::Text},
        {"organization_id", Kind::Text},
        {"name", Kind::Text},
        {"sku", Kind::OptText},
        {"unit", Kind::Text},
        {"average_cost", Kind::Real},
        {"quantity_on_hand", Kind::Real},
        {"is_active", Kind::Integer},
        {"created_at", Kind::Text},
        {"updated_at", Kind::Text}}},
      {"journal_entry",
       "SELECT id, organization_id, entry_number, date, description, source_type, source_id, is_posted, "
       "created_at, updated_at FROM journal_entries WHERE +organization_id = ?1 ORDER BY id",
       kEntryColumns},
      {"bill",
       "SELECT id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
       "journal_entry_id, notes, created_at, updated_at FROM bills WHERE +organization_id = ?1 ORDER BY id",
       kDocumentColumns("bill_number")},
      {"invoice",
       "SELECT id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
       "journal_entry_id, notes, created_at, updated_at FROM invoices WHERE +organization_id = ?1 ORDER BY id",
       kDocumentColumns("invoice_number")},
  };
  return shapes;
}

// The keys of a row's `data` in the order it carries them, each with its
// column (-1 for an entry's "lines"): sorted by name, as the records have
// always been written.
struct DataKey {
  std::string_view name;
  int column;
};
std::vector<DataKey> data_keys(const std::vector<Column>& columns, bool with_lines) {
  std::vector<DataKey> keys;
  for (size_t i = 0; i < columns.size(); ++i) keys.push_back({columns[i].name, static_cast<int>(i)});
  if (with_lines) keys.push_back({"lines", -1});
  std::sort(keys.begin(), keys.end(), [](const DataKey& a, const DataKey& b) { return a.name < b.name; });
  return keys;
}

// A row is left out, rather than sent half-empty, when a column that must
// hold a value does not.
bool complete(const db::Statement& st, const std::vector<Column>& columns) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].kind != Kind::OptText && st.is_null(static_cast<int>(i))) return false;
  return true;
}

void write_column(bridge::JsonWriter& w, const db::Statement& st, int c, Kind kind) {
  if (st.is_null(c)) {
    w.null();
    return;
  }
  switch (kind) {
    case Kind::Text:
    case Kind::OptText: w.text(st.text_view(c)); break;
    case Kind::Integer: w.integer(st.integer(c)); break;
    case Kind::Real: w.number(st.real(c)); break;
  }
}

// Writes records straight from the statements into the reply's text, one row
// at a time: nothing but the text grows with the books.
class RecordWriter {
 public:
  RecordWriter(db::Connection& conn, std::string& out)
      : w_(out),
        timestamp_(clock::now_rfc3339()),
        lines_(conn.prepare(kLineSelect)),
        line_keys_(data_keys(kLineColumns, false)),
        line_(line_text_) {}

  bridge::JsonWriter& json() { return w_; }

  // One record of the row `st` is on (complete, see above).
  void record(const char* entity_type, const db::Statement& st, const std::vector<Column>& columns,
              const std::vector<DataKey>& keys) {
    w_.begin_object().key("entity_type").text(entity_type).key("entity_id").text(st.text_view(0));
    w_.key("action").text("create").key("data").begin_object();
    for (const DataKey& k : keys) {
      w_.key(k.name);
      if (k.column < 0) write_lines(std::string(st.text_view(0)));
      else write_column(w_, st, k.column, columns[static_cast<size_t>(k.column)].kind);
    }
    w_.end_object().key("timestamp").text(timestamp_).end_object();
  }

 private:
  // An entry's lines go out in the order they were written (rowid). The
  // lines' index hands an entry's lines over by account, and putting a few
  // lines in order here costs less than a sort inside the statement for
  // every entry.
  void write_lines(const std::string& entry_id) {
    lines_.reset();
    lines_.bind(1, entry_id);
    line_text_.clear();
    line_places_.clear();
    while (lines_.step()) {
      if (!complete(lines_, kLineColumns)) continue;
      const size_t start = line_text_.size();
      line_.begin_object();
      for (const DataKey& k : line_keys_) {
        line_.key(k.name);
        write_column(line_, lines_, k.column, kLineColumns[static_cast<size_t>(k.column)].kind);
      }
      line_.end_object();
      line_places_.push_back({lines_.integer(kLineRowid), start, line_text_.size() - start});
    }
    std::sort(line_places_.begin(), line_places_.end(),
              [](const LinePlace& a, const LinePlace& b) { return a.rowid < b.rowid; });
    w_.begin_array();
    for (const LinePlace& p : line_places_) w_.raw(std::string_view(line_text_).substr(p.start, p.length));
    w_.end_array();
  }

  struct LinePlace {
    int64_t rowid;
    size_t start, length;
  };

  bridge::JsonWriter w_;
  std::string timestamp_;
  db::Statement lines_;
  std::vector<DataKey> line_keys_;
  // One entry's lines, each written whole (a line writer writes one object
  // after another without a separator) before they go out in order.
  std::string line_text_;
  bridge::JsonWriter line_;
  std::vector<LinePlace> line_places_;
};

// Room for the whole reply from the start: a string that grows by doubling
// holds its old and its new buffer at once, up to twice the reply. Room that
// is reserved but never written costs address space, not memory, so the
// estimate may be generous: twice the books' file, which holds every row the
// reply carries.
size_t reply_room(db::Connection& conn) {
  const int64_t pages = conn.query_integer("PRAGMA page_count").value_or(0);
  const int64_t page_size = conn.query_integer("PRAGMA page_size").value_or(0);
  return static_cast<size_t>(std::max<int64_t>(pages * page_size * 2, 4096));
}

// ---- apply --------------------------------------------------------------------------

int rank_of(const std::string& entity_type) {
  static const std::vector<std::string> order = {"account", "contact", "product", "journal_entry", "invoice", "bill"};
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == entity_type) return static_cast<int>(i);
  return 9;
}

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
  std::optional<int64_t> integer(const char* sql, const A&... args) {
    db::Statement& st = bound(sql, args...);
    std::optional<int64_t> out = st.step() ? st.opt_integer(0) : std::nullopt;
    st.reset();
    return out;
  }

 private:
  db::Connection& conn_;
  std::unordered_map<const char*, db::Statement> cache_;
  std::set<std::pair<std::string, std::string>> marked_days_;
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
// other writer ever sees the books without them.
class DayMarksByHand {
 public:
  explicit DayMarksByHand(db::Connection& conn)
      : conn_(conn),
        triggers_(db::schema_objects(conn,
                                     "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' "
                                     "AND name LIKE 'ledger\\_days\\_%' ESCAPE '\\' "
                                     "AND tbl_name IN ('journal_entries', 'journal_lines') ORDER BY name")) {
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

// Two connection settings for the length of one call, put back after it
// whatever happens. A restore applies the books in batches of thousands of
// records, and on large books one batch dirties most pages of the ledger's
// random-id indexes (its lines land all over them):
// - a page cache that holds those pages: a smaller one writes them to the
//   log during the transaction, and again at the commit;
// - a longer log before a commit copies it into the file: every copy writes
//   each page the log holds, so fewer copies write a page that several
//   batches dirtied fewer times. The log stays bounded by that length plus
//   one batch.
// Either only ever grows here, never shrinks.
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

// A row's `data` is read leniently (codec::Fields::open): a value of another
// kind counts as absent and takes the column's fallback, and a `data` that is
// not an object has no keys.
using codec::Fields;

std::string text_or_empty(const Fields& d, const char* key) { return d.value_or<std::string>(key, ""); }

// The member's time when it is non-empty text, else "created_at"'s, else now.
std::string time_or_created(const Fields& d, const char* key) {
  for (const char* k : {key, "created_at"}) {
    std::optional<std::string> v = d.lenient<std::string>(k);
    if (v && !v->empty()) return *v;
  }
  return clock::now_rfc3339();
}

void require_date(const std::string& value) {
  if (!dates::is_iso_date(value)) throw Error("Tanggal tidak valid: " + value + ". Gunakan format YYYY-MM-DD.");
}

const char* const kUpsertAccount =
    "INSERT OR REPLACE INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

void upsert_account(Statements& sql, const std::string& id, const Fields& d) {
  sql.execute(kUpsertAccount, id, text_or_empty(d, "organization_id"), text_or_empty(d, "code"),
              text_or_empty(d, "name"), text_or_empty(d, "account_type"), d.lenient<std::string>("parent_id"),
              d.value_or<int64_t>("is_active", 1), time_or_created(d, "created_at"), time_or_created(d, "updated_at"));
}

const char* const kUpsertContact =
    "INSERT OR REPLACE INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

void upsert_contact(Statements& sql, const std::string& id, const Fields& d) {
  sql.execute(kUpsertContact, id, text_or_empty(d, "organization_id"), text_or_empty(d, "name"),
              text_or_empty(d, "contact_type"), d.lenient<std::string>("email"), d.lenient<std::string>("phone"),
              d.lenient<std::string>("address"), d.lenient<std::string>("tax_id"), time_or_created(d, "created_at"),
              time_or_created(d, "updated_at"));
}

const char* const kProductKept = "SELECT category, selling_price FROM products WHERE id = ?1";
const char* const kUpsertProduct =
    "INSERT OR REPLACE INTO products (id, organization_id, name, sku, unit, average_cost, quantity_on_hand, "
    "is_active, created_at, updated_at, category, selling_price) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

void upsert_product(Statements& sql, const std::string& id, const Fields& d) {
  // Records do not carry the category and selling price: a replaced row keeps
  // the ones it had (a new row gets the schema's defaults).
  checks::require_amount(d.value_or("average_cost", 0.0));
  checks::require_amount(d.value_or("quantity_on_hand", 0.0));
  std::optional<std::string> category;
  double selling_price = 0;
  {
    db::Statement& st = sql.bound(kProductKept, id);
    if (st.step()) {
      category = st.opt_text(0);
      selling_price = st.opt_real(1).value_or(0);
    }
    st.reset();
  }
  sql.execute(kUpsertProduct, id, text_or_empty(d, "organization_id"), text_or_empty(d, "name"),
              d.lenient<std::string>("sku"), text_or_empty(d, "unit"), d.value_or("average_cost", 0.0),
              d.value_or("quantity_on_hand", 0.0), d.value_or<int64_t>("is_active", 1),
              time_or_created(d, "created_at"), time_or_created(d, "updated_at"), category, selling_price);
}

const char* const kBillKept =
    "SELECT journal_entry_id, category, bill_number, organization_id FROM bills WHERE id = ?1";
const char* const kInvoiceKept =
    "SELECT journal_entry_id, NULL, invoice_number, organization_id FROM invoices WHERE id = ?1";
const char* const kBillHolder = "SELECT id FROM bills WHERE organization_id = ?1 AND bill_number = ?2";
const char* const kInvoiceHolder = "SELECT id FROM invoices WHERE organization_id = ?1 AND invoice_number = ?2";
const char* const kUpsertBill =
    "INSERT OR REPLACE INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, "
    "total_amount, journal_entry_id, notes, created_at, updated_at, category) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
const char* const kUpsertInvoice =
    "INSERT OR REPLACE INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
    "total_amount, journal_entry_id, notes, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Invoices and bills share one shape. A record built from a command result
// carries no `journal_entry_id` key at all; the row then keeps its link to
// its posting rather than losing it.
void upsert_document(Statements& sql, const std::string& id, const Fields& d, bool is_bill) {
  const std::string date = text_or_empty(d, "date");
  const std::string due_date = text_or_empty(d, "due_date");
  require_date(date);
  require_date(due_date);
  checks::require_amount(d.value_or("total_amount", 0.0));

  const std::string organization_id = text_or_empty(d, "organization_id");
  std::optional<std::string> journal_entry_id = d.lenient<std::string>("journal_entry_id");
  std::string bill_category = "expense";
  std::optional<std::string> own_number;
  {
    db::Statement& st = sql.bound(is_bill ? kBillKept : kInvoiceKept, id);
    if (st.step()) {
      if (d.find("journal_entry_id") == nullptr) journal_entry_id = st.opt_text(0);
      if (is_bill && !st.is_null(1)) bill_category = st.text(1);
      if (st.opt_text(3) == organization_id) own_number = st.opt_text(2);
    }
    st.reset();
  }
  // Documents numbered apart clash as entries do, and take the same rule: the
  // number carried while no other document here holds it, else the one this
  // device gave it, else this device's next number.
  std::string number = text_or_empty(d, is_bill ? "bill_number" : "invoice_number");
  const std::optional<std::string> holder = sql.text(is_bill ? kBillHolder : kInvoiceHolder, organization_id, number);
  if (holder && *holder != id) {
    if (own_number) number = *own_number;
    else
      number =
          documents::next_number(sql.connection(), is_bill ? documents::kBill : documents::kInvoice, organization_id);
  }
  if (is_bill) {
    sql.execute(kUpsertBill, id, organization_id, number, text_or_empty(d, "contact_id"), date, due_date,
                text_or_empty(d, "status"), d.value_or("total_amount", 0.0), journal_entry_id,
                d.lenient<std::string>("notes"), time_or_created(d, "created_at"), time_or_created(d, "updated_at"),
                bill_category);
  } else {
    sql.execute(kUpsertInvoice, id, organization_id, number, text_or_empty(d, "contact_id"), date, due_date,
                text_or_empty(d, "status"), d.value_or("total_amount", 0.0), journal_entry_id,
                d.lenient<std::string>("notes"), time_or_created(d, "created_at"), time_or_created(d, "updated_at"));
  }
}

const char* const kAccountById = "SELECT 1 FROM accounts WHERE id = ?1";
const char* const kAccountByCode = "SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1";
const char* const kInsertLineAccount =
    "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)";

// The local account a line names: the same id, else this organization's
// account with the line's code, else one made here from what the line carries.
// A line that names an account this device can neither find nor make stops
// the entry.
std::string resolve_line_account(Statements& sql, const std::string& organization_id, const Fields& line) {
  const std::string account_id = text_or_empty(line, "account_id");
  if (!account_id.empty() && sql.integer(kAccountById, account_id).has_value()) return account_id;
  const std::optional<std::string> code = line.lenient<std::string>("account_code");
  if (code && !code->empty()) {
    if (auto local = sql.text(kAccountByCode, organization_id, *code)) return *local;
    const std::optional<std::string> name = line.lenient<std::string>("account_name");
    const std::optional<std::string> type = line.lenient<std::string>("account_type");
    if (!account_id.empty() && name && type) {
      const std::string now = clock::now_rfc3339();
      sql.execute(kInsertLineAccount, account_id, organization_id, *code, *name, *type, now, now);
      return account_id;
    }
  }
  throw Error("Akun " + (account_id.empty() ? std::string("(kosong)") : account_id) +
              " tidak ada di perangkat ini; jurnal tidak diterapkan");
}

const char* const kEntryNumberHere = "SELECT entry_number FROM journal_entries WHERE id = ?1 AND organization_id = ?2";
const char* const kEntryHere = "SELECT organization_id, date FROM journal_entries WHERE id = ?1";
const char* const kNumberHolder = "SELECT id FROM journal_entries WHERE organization_id = ?1 AND entry_number = ?2";
const char* const kHighestNumber = "SELECT MAX(entry_number) FROM journal_entries WHERE organization_id = ?1";
const char* const kInsertEntry =
    "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
    "is_posted, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
const char* const kUpdateEntry =
    "UPDATE journal_entries SET organization_id = ?2, entry_number = ?3, date = ?4, description = ?5, "
    "source_type = ?6, source_id = ?7, is_posted = ?8, created_at = ?9, updated_at = ?10 WHERE id = ?1";
const char* const kDeleteEntryLines = "DELETE FROM journal_lines WHERE journal_entry_id = ?1";
const char* const kInsertLine =
    "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount, description) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// The number an incoming entry takes here. Devices that posted while apart
// hand out the same numbers, so a number is a device's label, not the
// entry's identity (its id is): an entry keeps the number it carries while no
// other entry of its organization holds it here; an entry this device already
// has keeps its own number; a new entry whose number is taken gets this
// device's next one, as if it had been posted here.
int64_t number_here(Statements& sql, const std::string& id, const std::string& organization_id, int64_t carried) {
  const std::optional<std::string> holder = sql.text(kNumberHolder, organization_id, carried);
  if (!holder || *holder == id) return carried;
  if (auto own = sql.integer(kEntryNumberHere, id, organization_id)) return *own;
  return sql.integer(kHighestNumber, organization_id).value_or(0) + 1;
}

void upsert_journal_entry(Statements& sql, const std::string& id, const Fields& d) {
  const std::string date = text_or_empty(d, "date");
  require_date(date);
  const std::string organization_id = text_or_empty(d, "organization_id");

  // The books stay double-entry: every line as sent lands, or the entry does
  // not. An entry without lines would stand in the books as a bare header.
  const json* lines = d.find("lines");
  if (lines == nullptr || !lines->is_array() || lines->empty()) throw Error("Jurnal tanpa baris tidak diterapkan");
  std::vector<std::string> line_ids;
  std::vector<posting::Line> incoming;
  for (const json& value : *lines) {
    const Fields line = Fields::open(value);
    std::optional<std::string> line_id = line.lenient<std::string>("id");
    if (!line_id || line_id->empty()) throw Error("Baris jurnal tanpa id; jurnal tidak diterapkan");
    // A line id is one row: taking it over from another entry would move that
    // entry's amount here and leave it unbalanced.
    if (std::find(line_ids.begin(), line_ids.end(), *line_id) != line_ids.end())
      throw Error("Baris jurnal " + *line_id + " muncul dua kali; jurnal tidak diterapkan");
    incoming.push_back({resolve_line_account(sql, organization_id, line), line.value_or("debit_amount", 0.0),
                        line.value_or("credit_amount", 0.0), line.lenient<std::string>("description")});
    line_ids.push_back(std::move(*line_id));
  }
  // Lines of older devices come to the sen as this file's own did when it was upgraded.
  money::to_whole_sen_lines(incoming);
  posting::check_lines(incoming);

  const int64_t number = number_here(sql, id, organization_id, d.value_or<int64_t>("entry_number", 0));
  // An entry already here is updated in place, never deleted and inserted
  // again: the documents and payments that name it keep pointing at it.
  bool here = false;
  {
    db::Statement& st = sql.bound(kEntryHere, id);
    if (st.step()) {
      here = true;
      sql.mark_day(st.text(0), st.text(1));
    }
    st.reset();
  }
  sql.mark_day(organization_id, date);
  sql.execute(here ? kUpdateEntry : kInsertEntry, id, organization_id, number, date, text_or_empty(d, "description"),
              d.lenient<std::string>("source_type"), d.lenient<std::string>("source_id"),
              d.value_or<int64_t>("is_posted", 1), time_or_created(d, "created_at"), time_or_created(d, "updated_at"));
  // The record holds every line of the entry: lines it no longer names go.
  if (here) sql.execute(kDeleteEntryLines, id);
  // The entry's own earlier lines are gone by now, so a line id already taken
  // is another entry's (asking first would cost a lookup of every line of a
  // restore); whoever called rolls the entry back.
  for (size_t i = 0; i < incoming.size(); ++i) {
    const posting::Line& line = incoming[i];
    try {
      sql.execute(kInsertLine, line_ids[i], id, line.account_id, line.debit, line.credit, line.description);
    } catch (const Error& e) {
      if (std::string_view(e.what()).find("UNIQUE constraint failed: journal_lines.id") == std::string_view::npos)
        throw;
      throw Error("Baris jurnal " + line_ids[i] + " milik jurnal lain di perangkat ini; jurnal tidak diterapkan");
    }
  }
}

// Returns false when the entity type is not one this device applies.
bool apply_upsert(Statements& sql, const RemoteEntity& record) {
  const std::string& type = record.entity_type;
  const std::string& id = record.entity_id;
  const Fields d = Fields::open(*record.data);
  if (type == "account") upsert_account(sql, id, d);
  else if (type == "contact") upsert_contact(sql, id, d);
  else if (type == "product") upsert_product(sql, id, d);
  else if (type == "journal_entry") upsert_journal_entry(sql, id, d);
  else if (type == "invoice") upsert_document(sql, id, d, false);
  else if (type == "bill") upsert_document(sql, id, d, true);
  else return false;
  return true;
}

bool apply_delete(Statements& sql, const RemoteEntity& record) {
  const std::string& type = record.entity_type;
  // The statement texts are fixed; only the id is bound.
  const char* text = nullptr;
  if (type == "account") text = "DELETE FROM accounts WHERE id = ?1";
  else if (type == "contact") text = "DELETE FROM contacts WHERE id = ?1";
  else if (type == "product") text = "DELETE FROM products WHERE id = ?1";
  else if (type == "journal_entry") text = "DELETE FROM journal_entries WHERE id = ?1";
  else if (type == "invoice") text = "DELETE FROM invoices WHERE id = ?1";
  else if (type == "bill") text = "DELETE FROM bills WHERE id = ?1";
  else return false;
  if (type == "journal_entry") {
    db::Statement& st = sql.bound(kEntryHere, record.entity_id);
    if (st.step()) sql.mark_day(st.text(0), st.text(1));
    st.reset();
    sql.execute(kDeleteEntryLines, record.entity_id);
  }
  sql.execute(text, record.entity_id);
  return true;
}

// The database's own refusals (SQLite's English texts) said in the system's
// language; the system's own refusals pass unchanged. The refused record is
// named by the caller, so the text says only why.
std::string refusal_text(const std::string& raw, bool removing) {
  const auto has = [&](const char* part) { return raw.find(part) != std::string::npos; };
  if (has("FOREIGN KEY constraint failed"))
    return removing ? "Data ini masih dipakai oleh data lain; tidak dihapus"
                    : "Data ini merujuk data yang tidak ada di perangkat ini, atau menggantikan data yang masih "
                      "dipakai; tidak diterapkan";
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
  for (const ExportShape& shape : export_shapes()) {
    const bool is_entry = std::string_view(shape.entity_type) == "journal_entry";
    const std::vector<DataKey> keys = data_keys(shape.columns, is_entry);
    db::Statement st = conn->query(shape.select_by_org, organization_id);
    while (st.step()) {
      if (complete(st, shape.columns)) records.record(shape.entity_type, st, shape.columns, keys);
    }
  }
  records.json().end_array();
  return reply;
}

codec::JsonText get_journal_sync_payload(db::Database& db, const std::string& journal_entry_id) {
  auto conn = db.lock();
  codec::JsonText reply;
  RecordWriter records(*conn, reply.text);
  std::optional<db::Statement> st;
  try {
    st.emplace(conn->query(std::string(kEntrySelect) + " WHERE id = ?1", journal_entry_id));
    if (!st->step()) st.reset();
  } catch (const Error&) {
    st.reset();
  }
  if (!st || !complete(*st, kEntryColumns)) return codec::JsonText{"null"};
  records.record("journal_entry", *st, kEntryColumns, data_keys(kEntryColumns, true));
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

// Applies the records in order into `result`. With `one_by_one` each record
// runs in its own savepoint and a refusal is listed; without, the first
// refusal stops the pass and answers false, leaving the caller to roll back.
bool apply_records(Statements& sql, const std::vector<const RemoteEntity*>& order, bool one_by_one,
                   ApplyResult& result) {
  db::Connection& conn = sql.connection();
  for (const RemoteEntity* record : order) {
    const bool upsert = record->action == "create" || record->action == "update";
    const bool remove = record->action == "delete";
    if ((!upsert && !remove) || rank_of(record->entity_type) == 9) {
      ++result.skipped;
      continue;
    }
    try {
      if (upsert && record->entity_id.empty()) throw Error("ID data kosong");
      std::optional<db::Transaction> one;
      if (one_by_one) one.emplace(conn);
      if (upsert) apply_upsert(sql, *record);
      else apply_delete(sql, *record);
      if (one) one->commit();
      ++result.applied;
    } catch (const Error& e) {
      if (!one_by_one) return false;
      result.errors.push_back(record->entity_type + "/" + record->entity_id + ": " + refusal_text(e.what(), remove));
    }
  }
  return true;
}

ApplyResult apply_remote_changes(db::Database& db, const ApplyRemoteInput& input) {
  auto conn = db.lock();
  const BatchSettings settings(*conn);

  std::vector<const RemoteEntity*> order;
  order.reserve(input.entities.size());
  for (const RemoteEntity& record : input.entities) order.push_back(&record);
  std::stable_sort(order.begin(), order.end(), [](const RemoteEntity* a, const RemoteEntity* b) {
    return rank_of(a->entity_type) < rank_of(b->entity_type);
  });

  // Most calls refuse nothing, and run as one transaction. A savepoint per
  // record would copy aside every page the record touches, most of a
  // restore's time; so only at the first refusal does the call start again,
  // now with each record in its own savepoint, so that a refused record
  // leaves nothing behind and the others still land.
  for (const bool one_by_one : {false, true}) {
    ApplyResult result;
    db::Transaction tx(*conn);
    DayMarksByHand marks(*conn);
    Statements sql(*conn);
    if (apply_records(sql, order, one_by_one, result)) {
      marks.finish(sql);
      tx.commit();
      return result;
    }
  }
  throw Error("unreachable: the record-by-record pass always completes");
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
