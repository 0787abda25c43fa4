// The schema on a new file, the upgrade of files written by older layouts,
// and the account back-fill.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sqlite3.h>
#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "db/database.hpp"
#include "db/schema.hpp"
#include "support.hpp"

namespace brivel {
namespace {

std::vector<std::string> columns(db::Connection& conn, const std::string& table) {
  std::vector<std::string> out;
  auto st = conn.query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

int64_t scalar(db::Connection& conn, const std::string& sql) { return conn.query_integer(sql).value_or(-1); }

TEST(Schema, NewFileHasTheWholeSchemaAndPragmas) {
  testing::TempDir dir;
  auto db = db::Database::open(dir.path() / "nested" / "data");
  auto conn = db->lock();
  // The 22 tables of the books, the ledger's day sums and cash flow day rows with their list of stale
  // dates, their roll-ups per year, per date and per organization, the record of the accounts the cash
  // flow counts, the record of the amounts brought to the sen, the products' stock moves, the documents'
  // counts, sync's outbox, its apply guard, the outbox's sequence and how far it was taken, the
  // accounts merged here, the contacts' open figures, the record of the quantities brought to
  // the thousandth, the pulled records that wait for a row they name, and the organizations
  // made here that have not pushed yet; and the lists' three search indexes, each a virtual
  // table over five tables of its own.
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 42 + 3 * 6);
  auto assets = columns(*conn, "fixed_assets");
  ASSERT_EQ(assets.size(), 16u);
  EXPECT_EQ(assets[14], "asset_type");
  EXPECT_EQ(assets[15], "source_bill_id");
  EXPECT_EQ(conn->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(*conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM accounts"), 0);
  // A second run changes nothing.
  db::schema::migrate(*conn);
  EXPECT_EQ(columns(*conn, "fixed_assets").size(), 16u);
}

TEST(Schema, ConstraintsHold) {
  testing::TempDir dir;
  auto db = db::Database::open(dir.path());
  auto conn = db->lock();
  conn->exec(
      "INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('o','T','jasa','t','t');"
      "INSERT INTO accounts (id, organization_id, code, name, account_type, created_at, updated_at) "
      "VALUES ('a','o','1-1000','Kas','asset','t','t');"
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, created_at, updated_at) "
      "VALUES ('e','o',1,'2025-01-01','x','t','t');");
  EXPECT_EQ(
      conn->query_text("SELECT currency || tax_regime || fiscal_year_start || onboarding_complete FROM organizations"),
      "IDRpph_final_0510");
  struct Case {
    const char* sql;
    bool accepted;
  };
  const Case cases[] = {
      {"INSERT INTO accounts (id, organization_id, code, name, account_type, created_at, updated_at) "
       "VALUES ('a2','o','1-1000','Dup','asset','t','t')",
       false},
      {"INSERT INTO accounts (id, organization_id, code, name, account_type, created_at, updated_at) "
       "VALUES ('a3','o','9-9','X','ASSET','t','t')",
       false},
      {"INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES ('l1','e','a',100,0)",
       true},
      {"INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES ('l2','e','a',100,50)",
       false},
      {"INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES ('l3','e','a',-5,0)",
       false},
      {"INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES ('l4','e','a',0,0)",
       true},
      {"INSERT INTO journal_lines (id, journal_entry_id, account_id) VALUES ('l5','missing','a')", false},
      {"INSERT INTO journal_entries (id, organization_id, entry_number, date, description, created_at, updated_at) "
       "VALUES ('e2','o',1,'2025-01-01','x','t','t')",
       false},
      {"DELETE FROM journal_entries WHERE id = 'e'", false},
      {"INSERT INTO audit_log (id, organization_id, timestamp, action, entity_type, description) "
       "VALUES ('x','no-such-org','t','create','journal','d')",
       true},
      {"INSERT INTO tax_payments (id, organization_id, year, month, amount, paid_date, created_at) "
       "VALUES ('t1','o',2025,1,10,'2025-02-01','t')",
       true},
      {"INSERT INTO tax_payments (id, organization_id, year, month, amount, paid_date, created_at) "
       "VALUES ('t2','o',2025,1,10,'2025-02-01','t')",
       false},
      {"INSERT OR REPLACE INTO tax_payments (id, organization_id, year, month, amount, paid_date, created_at) "
       "VALUES ('t3','o',2025,1,20,'2025-02-02','t')",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    bool accepted = true;
    try {
      conn->execute(c.sql);
    } catch (const Error&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted);
  }
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM tax_payments"), 1);
  EXPECT_EQ(conn->query_real("SELECT amount FROM tax_payments"), 20.0);
}

// A file as an older version of the program left it: bills without category,
// products without selling_price and category, fixed_assets with asset_type
// but not source_bill_id, and no payment, depreciation or schedule tables.
void write_old_layout(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  const char* sql = R"(
    CREATE TABLE organizations (id TEXT PRIMARY KEY, name TEXT NOT NULL, business_type TEXT NOT NULL,
      fiscal_year_start INTEGER NOT NULL DEFAULT 1, currency TEXT NOT NULL DEFAULT 'IDR',
      tax_regime TEXT NOT NULL DEFAULT 'pph_final_05', onboarding_complete INTEGER NOT NULL DEFAULT 0,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    CREATE TABLE accounts (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
      code TEXT NOT NULL, name TEXT NOT NULL, account_type TEXT NOT NULL, parent_id TEXT REFERENCES accounts(id),
      is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
      UNIQUE(organization_id, code));
    CREATE TABLE contacts (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL, name TEXT NOT NULL,
      contact_type TEXT NOT NULL, email TEXT, phone TEXT, address TEXT, tax_id TEXT, created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL);
    CREATE TABLE bills (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL, bill_number TEXT NOT NULL,
      contact_id TEXT NOT NULL, date TEXT NOT NULL, due_date TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'unpaid',
      total_amount REAL NOT NULL DEFAULT 0, journal_entry_id TEXT, notes TEXT, created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL);
    CREATE TABLE products (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL, name TEXT NOT NULL, sku TEXT,
      unit TEXT NOT NULL DEFAULT 'pcs', average_cost REAL NOT NULL DEFAULT 0, quantity_on_hand REAL NOT NULL DEFAULT 0,
      is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    CREATE TABLE fixed_assets (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL, name TEXT NOT NULL,
      asset_code TEXT NOT NULL, category TEXT NOT NULL, acquisition_date TEXT NOT NULL, acquisition_cost REAL NOT NULL,
      useful_life_months INTEGER NOT NULL, depreciation_method TEXT NOT NULL DEFAULT 'straight_line',
      salvage_value REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'active', notes TEXT,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL, asset_type TEXT NOT NULL DEFAULT 'fixed');
    INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('org-a','A','dagang','t','t');
    INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('org-b','B','jasa','t','t');
    INSERT INTO accounts (id, organization_id, code, name, account_type, is_active, created_at, updated_at)
      VALUES ('acc-1','org-a','1-4000','Stok Lama','expense',0,'t','t');
    INSERT INTO contacts (id, organization_id, name, contact_type, created_at, updated_at)
      VALUES ('c1','org-a','Toko','supplier','t','t');
    INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, created_at, updated_at)
      VALUES ('b1','org-a','BILL-0001','c1','2024-01-01','2024-01-31','t','t');
    INSERT INTO products (id, organization_id, name, created_at, updated_at) VALUES ('p1','org-a','Kopi','t','t');
    INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost,
      useful_life_months, created_at, updated_at, asset_type)
      VALUES ('fa1','org-a','Laptop','AST-0001','equipment','2024-01-01',12000000,48,'t','t','fixed');
  )";
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_close(raw);
}

TEST(Schema, UpgradesAnOlderFileWithoutLosingRows) {
  testing::TempDir dir;
  write_old_layout(dir.path() / db::kDatabaseFileName);
  auto db = db::Database::open(dir.path());
  auto conn = db->lock();

  // The 22 tables of the books, the ledger's day sums and cash flow day rows with their list of stale
  // dates, their roll-ups per year, per date and per organization, the record of the accounts the cash
  // flow counts, the record of the amounts brought to the sen, the products' stock moves, the documents'
  // counts, sync's outbox, its apply guard, the outbox's sequence and how far it was taken, the
  // accounts merged here, the contacts' open figures, the record of the quantities brought to
  // the thousandth, the pulled records that wait for a row they name, and the organizations
  // made here that have not pushed yet; and the lists' three search indexes, each a virtual
  // table over five tables of its own.
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 42 + 3 * 6);
  const auto bills = columns(*conn, "bills");
  ASSERT_GE(bills.size(), 2u);
  EXPECT_EQ(bills[bills.size() - 2], "category");
  EXPECT_EQ(bills.back(), "original_number");
  EXPECT_EQ(conn->query_text("SELECT category FROM bills WHERE id = 'b1'"), "expense");
  // The documents' kept counts start from the rows the file held.
  EXPECT_EQ(scalar(*conn, "SELECT documents FROM document_counts WHERE organization_id = 'org-a' AND kind = 'bills'"),
            1);
  // A bill of nothing stored unpaid is settled, as one is written now: its supplier has no open document.
  EXPECT_EQ(conn->query_text("SELECT status FROM bills WHERE id = 'b1'"), "paid");
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM contact_open_sums WHERE contact_id = 'c1'"), 0);
  // The upgraded books send only what never travelled before the outbox (the fixed asset):
  // the rest is the cloud's already.
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sync_outbox"), 1);
  EXPECT_EQ(conn->query_text("SELECT entity_type || '/' || entity_id FROM sync_outbox"), "fixed_asset/fa1");
  auto products = columns(*conn, "products");
  ASSERT_GE(products.size(), 3u);
  EXPECT_EQ(products[products.size() - 3], "selling_price");
  EXPECT_EQ(products[products.size() - 2], "category");
  EXPECT_EQ(products.back(), "stock_from_moves");
  EXPECT_EQ(conn->query_integer("SELECT stock_from_moves FROM products WHERE id = 'p1'"), 1);
  EXPECT_EQ(conn->query_real("SELECT selling_price FROM products WHERE id = 'p1'"), 0.0);
  EXPECT_FALSE(conn->query_text("SELECT category FROM products WHERE id = 'p1'").has_value());
  auto assets = columns(*conn, "fixed_assets");
  EXPECT_EQ(assets.back(), "source_bill_id");
  EXPECT_EQ(std::count(assets.begin(), assets.end(), "asset_type"), 1);
  EXPECT_EQ(conn->query_text("SELECT name FROM fixed_assets WHERE id = 'fa1'"), "Laptop");

  // Back-fill: org-a keeps its own 1-4000 as it was and gains the other two;
  // org-b gains all three, sharing one timestamp.
  EXPECT_EQ(conn->query_text("SELECT name || '/' || account_type || '/' || is_active FROM accounts "
                             "WHERE organization_id = 'org-a' AND code = '1-4000'"),
            "Stok Lama/expense/0");
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM accounts WHERE organization_id = 'org-a'"), 3);
  EXPECT_EQ(scalar(*conn,
                   "SELECT COUNT(*) FROM accounts WHERE organization_id = 'org-b' AND account_type = 'asset' "
                   "AND is_active = 1 AND parent_id IS NULL AND code IN ('1-4000','1-6000','1-7000')"),
            3);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(DISTINCT created_at) FROM accounts WHERE organization_id = 'org-b'"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM accounts WHERE id != 'acc-1' AND created_at = updated_at"), 5);

  // Starting again inserts nothing more.
  db::schema::migrate(*conn);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM accounts"), 6);
}

// Books written before a document could be voided: their documents' status
// allowed three words. Opened now, 'void' is allowed too; every row, line and
// payment stays, the indexes are there again and the foreign keys are on.
TEST(Schema, DocumentsOfAnOlderFileMayBeVoided) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / db::kDatabaseFileName;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    std::string tables = db::schema::kTables;
    for (size_t at; (at = tables.find("'paid','void'")) != std::string::npos;) tables.replace(at, 13, "'paid'");
    tables +=
        "CREATE INDEX idx_invoices_contact ON invoices(contact_id);"
        "INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('o','A','dagang','t','t');"
        "INSERT INTO contacts (id, organization_id, name, contact_type, created_at, updated_at) "
        "VALUES ('c','o','Toko','both','t','t');"
        "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, created_at, "
        "updated_at) VALUES ('i','o','INV-0001','c','2024-01-01','2024-01-31','partial','t','t');"
        "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, amount) "
        "VALUES ('l','i','Jasa',1,5,5);"
        "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, created_at) "
        "VALUES ('p','i','o',2,'2024-01-05','t');"
        "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, created_at, "
        "updated_at) VALUES ('b','o','BILL-0001','c','2024-01-01','2024-01-31','paid','t','t');";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(raw, tables.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(raw);
  }
  auto db = db::Database::open(dir.path());
  auto conn = db->lock();
  EXPECT_EQ(scalar(*conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(conn->query_text("SELECT status FROM invoices WHERE id = 'i'"), "partial");
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'i'"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = 'i'"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_invoices_contact'"), 1);
  EXPECT_EQ(columns(*conn, "bills")[6], "status");
  conn->execute("UPDATE invoices SET status = 'void' WHERE id = 'i'");
  conn->execute("UPDATE bills SET status = 'void' WHERE id = 'b'");
  EXPECT_THROW(conn->execute("UPDATE bills SET status = 'lost' WHERE id = 'b'"), Error);
  // A line naming no invoice is still refused.
  EXPECT_THROW(conn->execute("INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, amount) "
                             "VALUES ('x','missing','Jasa',1,5,5)"),
               Error);
  // Opened again, nothing is copied twice.
  const std::string sql = *conn->query_text("SELECT sql FROM sqlite_master WHERE name = 'invoices'");
  db::schema::migrate(*conn);
  EXPECT_EQ(conn->query_text("SELECT sql FROM sqlite_master WHERE name = 'invoices'"), sql);
}

TEST(Schema, RefusesAFileThatIsNotADatabaseAndLeavesItUntouched) {
  testing::TempDir dir;
  const auto file = dir.path() / db::kDatabaseFileName;
  {
    std::ofstream out(file);
    out << "this is not a database, just some text that is long enough to fill a header page......";
  }
  const auto before = std::filesystem::file_size(file);
  try {
    db::Database::open(dir.path());
    FAIL() << "opened a text file as a database";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "file is not a database");
  }
  EXPECT_EQ(std::filesystem::file_size(file), before);
}

// Every upgrade writes the format the file now has, a new file and an older layout alike.
// A file a newer release wrote is refused before anything of it is written, with a
// sentence naming both formats, and stays as it was byte for byte.
TEST(Schema, TheBooksCarryTheirFormatAndANewerOneIsRefusedUntouched) {
  testing::TempDir dir;
  const auto fresh = dir.path() / "fresh", older = dir.path() / "older";
  std::filesystem::create_directories(older);
  write_old_layout(older / db::kDatabaseFileName);
  for (const auto& data : {fresh, older}) {
    auto db = db::Database::open(data);
    EXPECT_EQ(scalar(*db->lock(), "PRAGMA user_version"), db::schema::kFormatVersion) << data;
  }
  const auto file = fresh / db::kDatabaseFileName;
  const int64_t newer = db::schema::kFormatVersion + 1;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, ("PRAGMA user_version = " + std::to_string(newer)).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  try {
    db::Database::open(fresh);
    ADD_FAILURE() << "opened books of a newer format";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "File pembukuan ini berformat versi " + std::to_string(newer) +
                                         " dari Brivel yang lebih baru, sedangkan Brivel ini hanya mengenal sampai "
                                         "format versi " +
                                         std::to_string(db::schema::kFormatVersion) +
                                         "; perbarui Brivel untuk membukanya (file tidak diubah)");
  }
  EXPECT_EQ(bytes(), before);
}

// A product's removal takes the moves no entry here posted, except those of an entry on
// its way (neither here nor removed here) and those made after the removal another device
// told (the product made again's): a file whose removal took those too has its trigger
// made again on opening.
TEST(Schema, AProductsRemovalKeepsTheMovesOfAnEntryOnItsWayInAnUpgradedFile) {
  testing::TempDir dir;
  db::Database::open(dir.path())
      ->lock()
      ->exec(
          "DROP TRIGGER stock_moves_of_removed_product; CREATE TRIGGER stock_moves_product_removed AFTER DELETE ON "
          "products BEGIN DELETE FROM stock_moves WHERE product_id = OLD.id AND NOT EXISTS (SELECT 1 FROM "
          "journal_entries e WHERE e.id = stock_moves.journal_entry_id); END;");
  auto db = db::Database::open(dir.path());
  auto conn = db->lock();
  EXPECT_EQ(conn->query_text("SELECT group_concat(name) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
                             "'products' AND name LIKE 'stock_moves%'"),
            "stock_moves_of_removed_product");
  conn->exec(
      "INSERT INTO organizations (id, name, business_type, created_at, updated_at) VALUES ('o', 'Toko', 'retail', "
      "'t', 't');"
      "INSERT INTO products (id, organization_id, name, created_at, updated_at) VALUES ('p', 'o', 'Gula', 't', 't');"
      "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES "
      "('journal_entry', 'je-removed', 'o', '{}', NULL), "
      "('product', 'p', 'o', '{}', '2026-01-03T10:00:00.5+00:00');"
      "INSERT INTO stock_moves (id, organization_id, product_id, date, quantity, value, source_type, "
      "journal_entry_id, created_at, updated_at) VALUES "
      "('opening', 'o', 'p', '2026-01-01', 5, 5000, 'opening', NULL, '2026-01-01T10:00:00+00:00', 't'), "
      "('sale-on-its-way', 'o', 'p', '2026-01-02', -1, -1000, 'invoice', 'je-coming', '2026-01-02T10:00:00+00:00', "
      "'t'), "
      "('sale-removed', 'o', 'p', '2026-01-02', -1, -1000, 'invoice', 'je-removed', '2026-01-02T10:00:00+00:00', "
      "'t'), "
      "('opening-made-again', 'o', 'p', '2026-01-03', 5, 5000, 'opening', NULL, '2026-01-03T10:00:00.512+00:00', "
      "'t');"
      // Removed as another device's removal is applied, at the time it told.
      "INSERT INTO sync_applying (one) VALUES (1); DELETE FROM products WHERE id = 'p';");
  EXPECT_EQ(conn->query_text("SELECT group_concat(id) FROM (SELECT id FROM stock_moves ORDER BY id)"),
            "opening-made-again,sale-on-its-way");
}

TEST(Schema, NewDataDirectoryIsPrivate) {
  testing::TempDir dir;
  auto data = dir.path() / "brivel";
  db::Database::open(data);
  auto perms = std::filesystem::status(data).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST(Schema, TheBooksAndTheirLogFilesAreReadableByTheOwnerOnly) {
  testing::TempDir dir;
  auto data = dir.path() / "brivel";
  const mode_t old_mask = ::umask(0022);  // the usual mask would leave them readable by all
  {
    auto db = db::Database::open(data);
    auto conn = db->lock();
    db::Transaction tx(*conn);
    conn->execute(
        "INSERT INTO organizations (id, name, business_type, created_at, updated_at) "
        "VALUES ('o', 'Toko', 'retail', 'x', 'x')");
    tx.commit();
    for (const char* name : {"project_velmor.db", "project_velmor.db-wal", "project_velmor.db-shm"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(std::filesystem::exists(data / name));
      EXPECT_EQ(std::filesystem::status(data / name).permissions() &
                    (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                std::filesystem::perms::none);
    }
  }
  ::umask(old_mask);
}

// Two processes on one file: a write transaction that reads first waits for
// the other writer (the busy timeout) instead of failing with "database is
// locked" when it comes to write.
TEST(Schema, AWriteTransactionWaitsForAnotherWriter) {
  testing::TempDir dir;
  auto data = dir.path() / "brivel";
  auto ours = db::Database::open(data);
  auto theirs = db::Database::open_file(data / "project_velmor.db");
  std::atomic<bool> holding{false};
  std::thread other([&] {
    auto conn = theirs->lock();
    db::Transaction tx(*conn);
    conn->execute(
        "INSERT INTO organizations (id, name, business_type, created_at, updated_at) "
        "VALUES ('a', 'Lain', 'retail', 'x', 'x')");
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tx.commit();
  });
  ASSERT_TRUE(testing::wait_until([&] { return holding.load(); })) << "the other writer never began";
  {
    auto conn = ours->lock();
    db::Transaction tx(*conn);
    const int64_t before = conn->query_integer("SELECT COUNT(*) FROM organizations").value_or(-1);
    conn->execute(
        "INSERT INTO organizations (id, name, business_type, created_at, updated_at) "
        "VALUES ('b', 'Kami', 'retail', 'x', 'x')");
    tx.commit();
    EXPECT_EQ(before, 1);  // began after the other writer's commit
  }
  other.join();
  auto conn = ours->lock();
  EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM organizations"), 2);
}

// Books written while quantities were binary fractions: the upgrade brings
// every stored quantity to the thousandth once, derives the products' figures
// again from their moves (an average left below zero goes), and queues nothing
// for the other devices.
class QuantityUpgrade : public testing::BooksTest {};
using testing::json;

TEST_F(QuantityUpgrade, StoredQuantitiesComeToTheThousandthAndFiguresFollow) {
  const std::string org = ok("create_organization", {{"input", {{"name", "Toko"}, {"business_type", "retail"}}}})["id"];
  const std::string party =
      ok("create_contact", {{"input", {{"organization_id", org}, {"name", "Mitra"}, {"contact_type", "both"}}}})["id"];
  const std::string cloth = ok("create_product", {{"input",
                                                   {{"organization_id", org},
                                                    {"name", "Kain"},
                                                    {"unit", "m"},
                                                    {"initial_cost", 0},
                                                    {"initial_quantity", 0}}}})["id"];
  const json line = {{"product_id", cloth}, {"description", "Kain"}, {"quantity", 0.1}, {"unit_price", 1000}};
  for (int i = 0; i < 3; ++i)
    ok("create_bill", {{"input",
                        {{"organization_id", org},
                         {"contact_id", party},
                         {"date", "2026-03-05"},
                         {"due_date", "2026-04-05"},
                         {"category", "inventory"},
                         {"lines", json::array({line})}}}});
  // As the older derivation left them.
  sql().exec(
      "UPDATE stock_moves SET quantity = 0.1 + 1e-12 WHERE rowid = (SELECT MIN(rowid) FROM stock_moves);"
      "UPDATE products SET quantity_on_hand = 0.1 + 0.2, average_cost = -440;"
      "UPDATE bill_lines SET quantity = 0.1 + 0.2 WHERE rowid = (SELECT MIN(rowid) FROM bill_lines);"
      "DROP TABLE quantities_in_thousandths;");
  const int64_t queued = scalar(sql(), "SELECT COUNT(*) FROM sync_outbox");
  reopen();

  EXPECT_EQ(scalar(sql(), "SELECT COUNT(*) FROM stock_moves WHERE quantity <> 0.1"), 0);
  EXPECT_EQ(sql().query_real("SELECT quantity_on_hand FROM products WHERE id = ?1", cloth), 0.3);
  EXPECT_NEAR(sql().query_real("SELECT average_cost FROM products WHERE id = ?1", cloth).value_or(NAN), 3 * 100 / 0.3,
              1e-9);
  EXPECT_EQ(sql().query_real("SELECT quantity FROM bill_lines ORDER BY rowid LIMIT 1"), 0.3);
  EXPECT_EQ(scalar(sql(), "SELECT rows_moved FROM quantities_in_thousandths"), 3);
  EXPECT_EQ(scalar(sql(), "SELECT COUNT(*) FROM sync_outbox"), queued);

  // Once: what is stored after it stays as it is.
  sql().exec("UPDATE products SET quantity_on_hand = 0.1 + 0.2;");
  reopen();
  EXPECT_EQ(sql().query_real("SELECT quantity_on_hand FROM products WHERE id = ?1", cloth), 0.1 + 0.2);
}

}  // namespace
}  // namespace brivel
