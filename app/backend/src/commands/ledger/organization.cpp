#include "commands/ledger/organization.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "db/organization_tables.hpp"
#include "db/sync_outbox.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"

namespace brivel::commands::organization {

const DefaultAccount kDefaultChart[20] = {
    {"1-1000", "Kas", "asset"},
    {"1-2000", "Bank", "asset"},
    {"1-3000", "Piutang Usaha", "asset"},
    {"1-4000", "Persediaan", "asset"},
    {"1-5000", "Perlengkapan", "asset"},
    {"1-6000", "Aset Hak Guna", "asset"},
    {"1-7000", "Aset Tetap", "asset"},
    {"2-1000", "Utang Usaha", "liability"},
    {"2-2000", "Utang Bank", "liability"},
    {"3-1000", "Modal Pemilik", "equity"},
    {"3-2000", "Laba Ditahan", "equity"},
    {"4-1000", "Pendapatan Usaha", "revenue"},
    {"4-2000", "Pendapatan Lainnya", "revenue"},
    {"5-1000", "Beban Gaji", "expense"},
    {"5-1001", "Beban Sewa", "expense"},
    {"5-1002", "Beban Listrik", "expense"},
    {"5-1003", "Beban Perlengkapan", "expense"},
    {"5-1004", "Beban Transportasi", "expense"},
    {"5-1005", "Beban Telepon & Internet", "expense"},
    {"5-2000", "Harga Pokok Penjualan", "expense"},
};

namespace {

const char* const kColumns =
    "SELECT id, name, business_type, fiscal_year_start, currency, tax_regime, onboarding_complete, created_at, "
    "updated_at FROM organizations";

Organization read_row(const db::Statement& st) {
  return Organization{st.text(0), st.text(1), st.text(2), static_cast<int32_t>(st.integer(3)), st.text(4), st.text(5),
                      st.flag(6), st.text(7), st.text(8)};
}

bool exists(db::Connection& conn, const std::string& id) {
  try {
    return conn.query_integer("SELECT COUNT(*) FROM organizations WHERE id = ?1", id).value_or(0) > 0;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::optional<Organization> get_organization(db::Database& db) {
  auto conn = db.lock();
  auto st = conn->prepare(std::string(kColumns) + " LIMIT 1");
  try {
    if (st.step()) return read_row(st);
  } catch (const Error&) {
  }
  return std::nullopt;
}

Organization create_organization(db::Database& db, const CreateOrganizationInput& input) {
  auto conn = db.lock();
  const std::string id = input.id.value_or(ids::new_uuid());
  const std::string created = clock::now_rfc3339();

  // A restored organization arrives with its cloud id: asking again is harmless.
  if (exists(*conn, id)) {
    auto st = conn->query(std::string(kColumns) + " WHERE id = ?1", id);
    if (!st.step()) throw Error("Organisasi tidak ditemukan.");
    return read_row(st);
  }

  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO organizations (id, name, business_type, fiscal_year_start, currency, tax_regime, "
      "onboarding_complete, created_at, updated_at) VALUES (?1, ?2, ?3, 1, 'IDR', 'pph_final_05', 0, ?4, ?5)",
      id, input.name, input.business_type, created, created);
  // Made here first, its books go whole with its first push (see db/sync_outbox); one
  // arriving with its id from elsewhere keeps its outbox from the start.
  if (!input.id) db::sync_outbox::hold_until_first_take(*conn, id);
  // Every device that opens the organization (its first, and each one restoring it) makes
  // this chart, row for row alike: ids derived from the organization and the code, and one
  // time for all, before any change a user makes. The chart another device sends is then
  // the one here, and any edit of an account is newer than it.
  const std::string chart_time = "1970-01-01T00:00:00+00:00";
  for (const DefaultAccount& account : kDefaultChart) {
    conn->execute(
        "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)",
        ids::derived_uuid("chart-account:" + id + ":" + account.code), id, account.code, account.name,
        account.account_type, chart_time, chart_time);
  }
  conn->execute("UPDATE organizations SET onboarding_complete = 1, updated_at = ?1 WHERE id = ?2", created, id);
  tx.commit();
  return Organization{id, input.name, input.business_type, 1, "IDR", "pph_final_05", true, created, created};
}

namespace {

// The ledger's own secondary indexes and the day sums' triggers, which
// deleting most of the ledger row by row would update (or fire) once per
// line. The narrowest index that finds a line by its entry stays: the
// database needs it to check, per deleted entry, that no line still points
// at it.
std::vector<db::SchemaObject> ledger_upkeep(db::Connection& conn) {
  std::vector<db::SchemaObject> out;
  std::string kept_line_index;
  {
    auto st = conn.query(
        "SELECT m.name FROM sqlite_master m WHERE m.type = 'index' AND m.tbl_name = 'journal_lines' "
        "AND (SELECT name FROM pragma_index_info(m.name) WHERE seqno = 0) = 'journal_entry_id' "
        "ORDER BY (SELECT COUNT(*) FROM pragma_index_info(m.name)), m.name LIMIT 1");
    if (st.step()) kept_line_index = st.text(0);
  }
  for (db::SchemaObject& o : db::schema_objects(
           conn,
           "SELECT type, name, sql FROM sqlite_master WHERE tbl_name IN ('journal_entries', 'journal_lines') "
           "AND sql IS NOT NULL AND (type = 'index' OR (type = 'trigger' AND name LIKE 'ledger\\_days\\_%' ESCAPE "
           "'\\')) ORDER BY type, name"))
    if (o.name != kept_line_index) out.push_back(std::move(o));
  return out;
}

// A connection setting changed for the transaction that follows and put
// back to what it was after it ends, either way. The database changes
// neither setting used here inside a transaction.
class SettingForCall {
 public:
  SettingForCall(db::Connection& conn, const std::string& pragma, int64_t value, bool active)
      : conn_(conn), pragma_(pragma), active_(active) {
    if (!active_) return;
    previous_ = conn_.query_integer("PRAGMA " + pragma_).value_or(value);
    conn_.exec("PRAGMA " + pragma_ + "=" + std::to_string(value));
  }
  ~SettingForCall() {
    if (!active_) return;
    try {
      conn_.exec("PRAGMA " + pragma_ + "=" + std::to_string(previous_));
    } catch (const std::exception&) {
    }
  }
  SettingForCall(const SettingForCall&) = delete;
  SettingForCall& operator=(const SettingForCall&) = delete;

 private:
  db::Connection& conn_;
  std::string pragma_;
  bool active_;
  int64_t previous_ = 0;
};

// The delete triggers of the organization's tables whose bodies write only into its
// tables (the ledger's marks and rolled-up sums, the contacts' open sums, the document
// counts, what sync remembers of a removal, the outbox): all they would write goes with
// the organization a moment later, so the file ends the same without them, and each
// deleted row neither runs a trigger's program nor makes its statement copy aside every
// page it changes (in case the trigger fails half-way). With none on the two ledger
// tables, the database can also empty them at once (see whole_ledger).
std::vector<db::SchemaObject> delete_triggers(db::Connection& conn, const std::vector<db::OrganizationTable>& tables) {
  std::set<std::string> own;
  for (const db::OrganizationTable& t : tables) own.insert(t.name);
  std::set<std::string> quiet;
  for (const auto& [table, written] : db::delete_trigger_writes(conn))
    if (own.count(table) > 0 &&
        std::all_of(written.begin(), written.end(), [&](const std::string& w) { return own.count(w) > 0; }))
      quiet.insert(table);
  std::vector<db::SchemaObject> out;
  auto st = conn.query(
      "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL "
      "ORDER BY name");
  while (st.step())
    if (quiet.count(st.text(1)) > 0 && db::fires_on_delete(st.text(2)))
      out.push_back(db::SchemaObject{"trigger", st.text(0), st.text(2)});
  return out;
}

// Empties `table` but for the rows `others` names (an SQL condition on it, the
// organization's id bound as ?1), which come back as they were, under the same row
// numbers (the order they were written in).
void keep_others_and_empty(db::Connection& conn, const db::OrganizationTable& table, const std::string& others,
                           const std::string& organization_id) {
  std::string columns = "rowid";
  {
    auto st = conn.query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table.name);
    while (st.step()) columns += ", \"" + st.text(0) + "\"";
  }
  conn.exec("DROP TABLE IF EXISTS temp.kept_rows");
  conn.execute("CREATE TEMP TABLE kept_rows AS SELECT " + columns + " FROM " + table.name + " WHERE " + others,
               organization_id);
  conn.exec("DELETE FROM " + table.name);
  conn.exec("INSERT INTO " + table.name + " (" + columns + ") SELECT * FROM temp.kept_rows ORDER BY 1");
  conn.exec("DROP TABLE temp.kept_rows");
}

}  // namespace

void delete_organization(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  if (!exists(*conn, organization_id)) throw Error("Organisasi tidak ditemukan.");
  // Every table holding its rows, children first (the database refuses to orphan a row),
  // the tables the deletions' triggers write into (what sync remembers, the ledger's
  // marks) after the tables whose deletions write them.
  const std::vector<db::OrganizationTable> tables = db::organization_tables(*conn);
  const int64_t own =
      conn->query_integer("SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1", organization_id)
          .value_or(0);
  const int64_t all = conn->query_integer("SELECT COUNT(*) FROM journal_entries").value_or(0);
  // An organization holding the whole ledger (the usual file: one
  // organization) empties the two ledger tables at once, pages and indexes
  // together, which the database does only for a table with no delete
  // trigger and no foreign key enforced. So the keys are checked once, over
  // the whole file, before the commit instead of per row; a violation rolls
  // everything back, as the per-row check would have.
  const bool whole_ledger = own > 0 && own == all && !conn->in_transaction();
  // An organization holding most of the ledger has its keys checked the same
  // way: the check reads what is left, less than what goes.
  const bool most_of_ledger = own > 0 && own * 2 >= all && !conn->in_transaction();
  const SettingForCall keys_off(*conn, "foreign_keys", 0, most_of_ledger);
  // Deleted books must not stay readable in the file. The database's secure
  // delete zeroes every page it frees, which for a whole ledger rewrites the
  // whole file. When the organization is the file's only one, nothing of it
  // is left afterwards but the empty schema: the pages are freed as they
  // are and the file is then rebuilt from what is left and cut to that size,
  // which takes a fraction of the time and leaves a file of a few hundred
  // kilobytes instead of one of zeroes. With other organizations left the
  // rebuild would cost their whole books (and may renumber their rows), so
  // freed pages are zeroed as before.
  const bool only_organization =
      whole_ledger && conn->query_integer("SELECT COUNT(*) FROM organizations").value_or(0) == 1;
  const SettingForCall zeroing_off(*conn, "secure_delete", 0, only_organization);
  db::Transaction tx(*conn);
  // Its rows leave this device only: the deletion is not sent to its other devices.
  db::sync_outbox::begin_applying(*conn);
  // The delete triggers that only write what goes with the organization are
  // set aside (see delete_triggers), and an organization that holds at least
  // half of the file's journal entries also sets the ledger's indexes aside:
  // they are built again over what is left (the other half at most). All of
  // it inside the transaction, so a failure puts every index and trigger
  // back as it was.
  std::vector<db::SchemaObject> set_aside = delete_triggers(*conn, tables);
  if (!whole_ledger && own > 0 && own * 2 >= all)
    for (db::SchemaObject& o : ledger_upkeep(*conn))
      if (std::none_of(set_aside.begin(), set_aside.end(), [&](const db::SchemaObject& a) { return a.name == o.name; }))
        set_aside.push_back(std::move(o));
  db::drop_schema_objects(*conn, set_aside);
  // The other organizations' entries, and their lines found from them through the lines'
  // entry index (which stays): read as "every line not of this organization's entries", each
  // of the ledger's lines would be looked up among this organization's entries, which cost
  // about as much as all the rest of the deletion.
  std::string other_entries;
  for (const db::OrganizationTable& table : tables)
    if (table.name == "journal_entries") other_entries = "NOT (" + table.rows + ")";
  for (const db::OrganizationTable& table : tables) {
    const bool ledger_table = table.name == "journal_lines" || table.name == "journal_entries";
    if (ledger_table && whole_ledger) conn->exec("DELETE FROM " + table.name);
    // Holding most of the ledger, its rows would go one by one, each taking its keys out
    // of the id indexes in no order: on books larger than the page cache every page of
    // them is written to the log again and again. The other organizations' rows (the
    // smaller part) are copied aside instead, the table is emptied at once, page by page,
    // and they are put back under their own row numbers.
    else if (ledger_table && most_of_ledger)
      keep_others_and_empty(*conn, table,
                            table.name == "journal_entries"
                                ? other_entries
                                : "journal_entry_id IN (SELECT id FROM journal_entries WHERE " + other_entries + ")",
                            organization_id);
    // A child's rows are read through its parent's (see OrganizationTable::rows), which
    // lists every row of the parent first even where the child holds none.
    else if (conn->query_integer("SELECT 1 FROM " + table.name + " LIMIT 1"))
      conn->execute("DELETE FROM " + table.name + " WHERE " + table.rows, organization_id);
  }
  db::create_schema_objects(*conn, set_aside);
  db::sync_outbox::end_applying(*conn);
  if (most_of_ledger && conn->query("PRAGMA foreign_key_check").step())
    throw Error("Organisasi tidak dapat dihapus: data organisasi lain masih merujuk ke pembukuannya");
  // The file owes the erasure from the commit on, so the marker is written
  // first: a process that dies after the commit leaves it for the next start.
  db.owe_erasure(only_organization ? db::Database::Erasure::rebuild : db::Database::Erasure::checkpoint);
  tx.commit();
  db::Database::erasure_step("committed");
  // The log still holds the pages as they were before the delete: the
  // checkpoint copies the pages as they are now into the file and empties
  // the log. The rebuild also goes through the log, so it comes first. The
  // delete itself is done either way: what fails here (a reader holding up
  // the checkpoint) keeps the marker, and the next deletion or start
  // finishes it.
  db.settle_erasure(*conn);
}

}  // namespace brivel::commands::organization
