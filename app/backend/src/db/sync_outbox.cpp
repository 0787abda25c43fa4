// The outbox of the books and its triggers (see sync_outbox.hpp).
#include "db/sync_outbox.hpp"

#include <string>
#include <string_view>

namespace brivel::db::sync_outbox {

const std::vector<TravellingTable>& travelling_tables() {
  static const std::vector<TravellingTable> tables = {
      {"account", "accounts"},
      {"contact", "contacts"},
      {"product", "products"},
      {"journal_entry", "journal_entries"},
      {"journal_entry", "journal_lines", "journal_entry_id", "journal_entries"},
      {"journal_entry", "stock_count_lines", "journal_entry_id", "journal_entries"},
      {"invoice", "invoices"},
      {"invoice", "invoice_payments", "invoice_id", "invoices"},
      {"invoice", "invoice_lines", "invoice_id", "invoices"},
      {"bill", "bills"},
      {"bill", "bill_payments", "bill_id", "bills"},
      {"bill", "bill_lines", "bill_id", "bills"},
      {"stock_move", "stock_moves"},
      {"closing_period", "closing_periods"},
      {"bank_account", "bank_accounts"},
      {"bank_account", "bank_transactions", "bank_account_id", "bank_accounts"},
      {"fixed_asset", "fixed_assets"},
      {"fixed_asset", "asset_depreciation", "asset_id", "fixed_assets"},
      {"scheduled_transaction", "scheduled_transactions"},
      {"tax_payment", "tax_payments"},
  };
  return tables;
}

namespace {

const char* const kTables = R"(
CREATE TABLE IF NOT EXISTS sync_outbox (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    organization_id TEXT,
    action TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_applying (one INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS sync_outbox_unsent (organization_id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_waiting (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    organization_id TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    action TEXT NOT NULL,
    timestamp TEXT NOT NULL,
    data TEXT NOT NULL
);
DELETE FROM sync_applying;
CREATE TABLE IF NOT EXISTS sync_outbox_taken (one INTEGER PRIMARY KEY CHECK (one = 1), up_to INTEGER NOT NULL);
INSERT OR IGNORE INTO sync_outbox_taken SELECT 1, COALESCE(MAX(seq), 0) FROM sync_outbox;
)";

// The outbox's indexes hold the last few characters of an id, not all of it: the ids the
// books give end apart (a uuid, made or derived; a sample row's number), so the few name
// one organization or row but for rare clashes, which the full id in the row settles. (The
// full id is compared as `+column`, or the database would put the id into the indexed
// expression and no longer see the index; a `+seq` keeps it off the outbox's own order.)
// A row of the outbox so costs the file little beside the row it names. The organization's
// index finds a take's page and what an acknowledgement clears, in the outbox's order; the
// row's finds a row's pending change.
#define ORGANIZATION_KEY "substr(organization_id, -8)"
#define ROW_KEY "substr(entity_id, -8)"

// One pending change per row, whoever writes it (the triggers below, or a command that
// names a row itself): a row named again replaces its change not yet taken, at the place
// of the newer one. A change already taken stays until the cloud acknowledges it; the new
// one is past the take, so that acknowledgement leaves it. The newer change carries the
// row's last void or removal, which an acknowledgement of the older one would otherwise
// clear while the row still waits (see take_sync_outbox), and its organization when it
// names none (a child row whose parent went).
const char* const kOnePendingChange = R"(
DROP INDEX IF EXISTS idx_sync_outbox_organization;
CREATE INDEX IF NOT EXISTS idx_sync_outbox_organization_key ON sync_outbox()" ORGANIZATION_KEY R"(, seq);
CREATE INDEX IF NOT EXISTS idx_sync_outbox_row_key ON sync_outbox()" ROW_KEY R"();
CREATE TRIGGER IF NOT EXISTS sync_one_pending_change AFTER INSERT ON sync_outbox BEGIN
  UPDATE sync_outbox SET
    action = CASE WHEN NEW.action <> 'write' THEN NEW.action ELSE COALESCE((SELECT o.action FROM sync_outbox o
      WHERE )" ROW_KEY R"( = substr(NEW.entity_id, -8) AND +o.entity_id = NEW.entity_id
      AND o.entity_type = NEW.entity_type AND +o.seq < NEW.seq AND o.action <> 'write' ORDER BY +o.seq DESC LIMIT 1),
      'write') END,
    organization_id = COALESCE(NEW.organization_id, (SELECT o.organization_id FROM sync_outbox o
      WHERE )" ROW_KEY R"( = substr(NEW.entity_id, -8) AND +o.entity_id = NEW.entity_id
      AND o.entity_type = NEW.entity_type AND o.organization_id IS NOT NULL))
  WHERE seq = NEW.seq AND (NEW.organization_id IS NULL OR (NEW.action = 'write' AND EXISTS (SELECT 1 FROM
    sync_outbox o WHERE )" ROW_KEY R"( = substr(NEW.entity_id, -8) AND +o.entity_id = NEW.entity_id
    AND o.entity_type = NEW.entity_type AND +o.seq < NEW.seq AND o.action <> 'write')));
  DELETE FROM sync_outbox WHERE )" ROW_KEY R"( = substr(NEW.entity_id, -8) AND +entity_id = NEW.entity_id
    AND entity_type = NEW.entity_type AND +seq < NEW.seq AND +seq > (SELECT up_to FROM sync_outbox_taken);
END;
)";

const char* const kNotApplying = " WHEN NOT EXISTS (SELECT 1 FROM sync_applying)";

// The condition that the organization `organization` names has sent something (or came
// from elsewhere): the books of one made here and never pushed keep no outbox, since its
// first take queues all of them (see queue_unsent).
std::string sent(const std::string& organization) {
  return " AND NOT EXISTS (SELECT 1 FROM sync_outbox_unsent WHERE organization_id = " + organization + ")";
}

// One trigger: after `event` on the table, the record of the row `row` (NEW or OLD) names.
// A run of writes to one record (an entry and its lines, a document and its lines) adds
// nothing while the outbox's newest row is that record's pending change (not taken yet)
// and says as much (a write, or the same void or removal); any other write names the
// record anew, at the end, where kOnePendingChange keeps it the record's one pending
// change. The record's place is that of its last change, so what it names goes before it.
std::string trigger(const TravellingTable& t, const char* name, const char* event, const char* row,
                    const char* action) {
  const std::string r(row);
  const std::string id = t.parent_column != nullptr ? r + "." + t.parent_column : r + ".id";
  const std::string organization =
      t.parent_column != nullptr
          ? "(SELECT organization_id FROM " + std::string(t.parent_table) + " WHERE id = " + id + ")"
          : r + ".organization_id";
  const std::string named_last =
      " AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.seq = (SELECT MAX(seq) FROM "
      "sync_outbox) AND o.seq > (SELECT up_to FROM sync_outbox_taken) AND o.entity_id = " +
      id + " AND o.entity_type = '" + t.entity_type + "'" +
      (std::string_view(action) == "write" ? std::string() : " AND o.action = '" + std::string(action) + "'") + ")";
  return "CREATE TRIGGER IF NOT EXISTS sync_outbox_" + std::string(t.table) + "_" + name + " AFTER " + event + " ON " +
         t.table + kNotApplying + named_last + sent(organization) +
         " BEGIN INSERT INTO sync_outbox (entity_type, entity_id, "
         "organization_id, action) VALUES ('" +
         t.entity_type + "', " + id + ", " + organization + ", '" + action + "'); END;\n";
}

}  // namespace

namespace {

// Every row of the travelling table `t` (a parent's: a child travels in it) that meets
// `condition` (none when empty), queued as written, in the order written. A voided entry
// is queued as its void, which carries the entry (see take_sync_outbox).
std::string queue_rows(const TravellingTable& t, const std::string& condition) {
  const std::string action = std::string_view(t.table) == "journal_entries"
                                 ? "CASE WHEN source_type = 'voided' THEN 'void' ELSE 'write' END"
                                 : "'write'";
  return "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) SELECT '" +
         std::string(t.entity_type) + "', id, organization_id, " + action + " FROM " + t.table +
         (condition.empty() ? "" : " WHERE " + condition) + " ORDER BY rowid;\n";
}

// What travelled before the books kept an outbox: the page queued these itself and its
// full push sent them, so a file from then holds nothing of them the cloud lacks.
bool travelled_before_the_outbox(std::string_view entity_type) {
  for (const char* type : {"account", "contact", "product", "journal_entry", "invoice", "bill"})
    if (entity_type == type) return true;
  return false;
}

// A file from before the outbox holds rows of tables that started travelling with it and
// never went anywhere: each is queued once, parents before the rows that name them, so
// the next push sends them and a device restored afterwards lists what this one lists.
// Stock moves are queued by their own step (db/schema: stock_moves_travel).
std::string queue_what_never_travelled() {
  std::string sql;
  for (const TravellingTable& t : travelling_tables()) {
    if (t.parent_column != nullptr || travelled_before_the_outbox(t.entity_type) ||
        std::string_view(t.entity_type) == "stock_move")
      continue;
    sql += queue_rows(t, "");
  }
  return sql;
}

}  // namespace

void install(Connection& conn) {
  const bool first =
      conn.query_integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sync_outbox'")
          .value_or(0) == 0;
  std::string sql = kTables;
  if (first) sql += queue_what_never_travelled();
  // Triggers of files written before the books of an organization never pushed kept no
  // outbox are made again.
  for (const SchemaObject& old : schema_objects(conn,
                                                "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' "
                                                "AND name LIKE 'sync\\_outbox\\_%' ESCAPE '\\' AND sql NOT LIKE "
                                                "'%sync_outbox_unsent%'"))
    sql += "DROP TRIGGER IF EXISTS " + old.name + ";\n";
  for (const TravellingTable& t : travelling_tables()) {
    const bool child = t.parent_column != nullptr;
    sql += trigger(t, "inserted", "INSERT", "NEW", "write");
    sql += trigger(t, "updated", "UPDATE", "NEW", "write");
    // A child row gone changes its parent's record; a row gone is a deletion.
    sql += trigger(t, "deleted", "DELETE", "OLD", child ? "write" : "delete");
  }
  // A row's time of change only moves forward here: a device whose clock runs behind the
  // one that wrote the row last still stamps its edit as the later one, or every other
  // device would take the edit for an older record and keep the row as it was (a child row
  // with a time of its own, a statement line matched, is judged by it alike). A stored
  // time that is no time at all (rows from before times were checked) leaves the new one.
  // The time moved on keeps this device's own clock below the millisecond: two devices that
  // both run behind and edit one row apart would otherwise stamp the very same time, and
  // each would take the other's edit as the later one. Made again on each start, so that a
  // file whose trigger stamped the bare millisecond gets this one.
  for (const TravellingTable& t : travelling_tables()) {
    if (!conn.query_integer("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = 'updated_at'", t.table)
             .value_or(0))
      continue;
    const std::string name = "sync_clock_" + std::string(t.table);
    sql += "DROP TRIGGER IF EXISTS " + name + "; CREATE TRIGGER " + name + " AFTER UPDATE OF updated_at ON " + t.table +
           kNotApplying + " AND NEW.updated_at < OLD.updated_at BEGIN UPDATE " + t.table +
           " SET updated_at = COALESCE(strftime('%Y-%m-%dT%H:%M:%f', OLD.updated_at, '+0.001 seconds') || CASE "
           "WHEN NEW.updated_at GLOB '*.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]+00:00' THEN "
           "substr(NEW.updated_at, -12, 6) WHEN NEW.updated_at GLOB '*.[0-9][0-9][0-9][0-9][0-9][0-9]+00:00' THEN "
           "substr(NEW.updated_at, -9, 3) ELSE '' END || '+00:00', NEW.updated_at) WHERE id = NEW.id; END;\n";
  }
  // A row this device removes stays removed here: its records that come back (this
  // device's own, handed back, or another device's older ones) do not make it again.
  // A deletion told with its record (a contact's) keeps the record. A closed period is
  // reopened, never deleted, on the other devices: its row (its id derived from the
  // period) may be made here again. The removal is timed now by the program's clock (as
  // the commands time what they write), and never before the row's own times (a row
  // written on a device whose clock runs ahead is still removed by it); a later removal of
  // a row made again moves the time on, one that holds for good stays.
  // Made again on each start, so that a file whose triggers remembered no time gets these.
  for (const TravellingTable& t : travelling_tables()) {
    if (t.parent_column != nullptr || std::string_view(t.table) == "closing_periods") continue;
    std::string at = "max(clock_now()";
    for (const char* column : {"created_at", "updated_at"})
      if (conn.query_integer("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2", t.table, column).value_or(0))
        at += ", COALESCE(OLD." + std::string(column) + ", '')";
    at += ")";
    const std::string name = "sync_remember_" + std::string(t.table) + "_deleted";
    sql += "DROP TRIGGER IF EXISTS " + name + "; CREATE TRIGGER " + name + " AFTER DELETE ON " + t.table +
           kNotApplying +
           " BEGIN INSERT OR IGNORE INTO sync_deletions (entity_type, entity_id, organization_id, record, "
           "removed_at) VALUES ('" +
           t.entity_type + "', OLD.id, OLD.organization_id, '{}', " + at +
           "); UPDATE sync_deletions SET removed_at = max(removed_at, " + at + ") WHERE entity_type = '" +
           t.entity_type + "' AND entity_id = OLD.id AND removed_at IS NOT NULL; END;\n";
  }
  // A void is an action of its own: the other devices void the entry as this one did.
  sql +=
      "CREATE TRIGGER IF NOT EXISTS sync_outbox_journal_entries_voided AFTER UPDATE OF source_type ON "
      "journal_entries WHEN NEW.source_type = 'voided' AND OLD.source_type IS NOT 'voided' AND NOT EXISTS "
      "(SELECT 1 FROM sync_applying)" +
      sent("NEW.organization_id") +
      " BEGIN INSERT INTO sync_outbox (entity_type, entity_id, organization_id, "
      "action) VALUES ('journal_entry', NEW.id, NEW.organization_id, 'void'); END;\n";
  conn.exec(sql);
}

void keep_one_change_per_row(Connection& conn) { conn.exec(kOnePendingChange); }

void queue(Connection& conn, const std::string& entity_type, const std::string& entity_id,
           const std::string& organization_id, const std::string& action) {
  // Kept prepared: a sync call queues a row for each product it brings (its opening move).
  conn.cached("INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES (?1, ?2, ?3, ?4)",
              entity_type, entity_id, organization_id, action)
      ->run();
}

void hold_until_first_take(Connection& conn, const std::string& organization_id) {
  conn.execute("INSERT OR IGNORE INTO sync_outbox_unsent (organization_id) VALUES (?1)", organization_id);
}

void queue_unsent(Connection& conn, const std::string& organization_id) {
  if (!conn.query_integer("SELECT 1 FROM sync_outbox_unsent WHERE organization_id = ?1", organization_id)) return;
  Transaction tx(conn);
  conn.execute("DELETE FROM sync_outbox_unsent WHERE organization_id = ?1", organization_id);
  for (const TravellingTable& t : travelling_tables())
    if (t.parent_column == nullptr) {
      db::Statement st = conn.prepare(queue_rows(t, "organization_id = ?1"));
      st.bind(1, organization_id);
      st.run();
    }
  tx.commit();
}

void begin_applying(Connection& conn) { conn.exec("INSERT OR IGNORE INTO sync_applying (one) VALUES (1)"); }

void end_applying(Connection& conn) { conn.exec("DELETE FROM sync_applying"); }

std::vector<SchemaObject> triggers(Connection& conn) {
  return schema_objects(conn,
                        "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' AND (name LIKE "
                        "'sync\\_outbox\\_%' ESCAPE '\\' OR name LIKE 'sync\\_clock\\_%' ESCAPE '\\' OR name LIKE "
                        "'sync\\_remember\\_%' ESCAPE '\\') ORDER BY name");
}

}  // namespace brivel::db::sync_outbox
