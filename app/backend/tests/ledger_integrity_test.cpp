// Whole-book guarantees of the ledger's writers: deleting an organization
// leaves nothing of it anywhere, and a multi-statement command whose k-th
// write fails (injected by a trigger) leaves the books exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/organization_tables.hpp"
#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

class Integrity : public LedgerTest {
 protected:
  // Gives `org` at least one row in every one of the 21 tables.
  void populate(const std::string& org) {
    json sale = post("2024-05-01", "Penjualan", {{"1-3000", 900000, 0}, {"4-1000", 0, 900000}}, org);
    post("2024-05-02", "Gaji", {{"5-1000", 300000, 0}, {"1-1000", 0, 300000}}, org);
    ok("generate_annual_closing_entry", {{"organizationId", org}, {"fiscalYear", 2024}});
    ok("finalize_closing", {{"organizationId", org},
                            {"periodStart", "2025-01-01"},
                            {"periodEnd", "2025-01-31"},
                            {"periodType", "monthly"}});
    ok("create_scheduled_transaction", {{"input",
                                         {{"organization_id", org},
                                          {"description", "Sewa"},
                                          {"account_code", "5-1001"},
                                          {"amount", 100.0},
                                          {"frequency", "monthly"},
                                          {"day_of_month", 1},
                                          {"start_date", "2025-04-01"}}}});
    const std::string entry = sale["id"];
    const std::string p = org.substr(0, 8) + "-";
    auto run = [&](const std::string& statement) { sql().execute(statement, org, entry, p); };
    // Rows of other features' tables, written as those features would.
    run("INSERT INTO contacts (id, organization_id, name, contact_type, created_at, updated_at) "
        "VALUES (?3 || 'c', ?1, 'Pelanggan', 'customer', 'x', 'x')");
    run("INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, total_amount, "
        "journal_entry_id, created_at, updated_at) VALUES (?3 || 'i', ?1, 'INV-0001', ?3 || 'c', '2024-05-01', "
        "'2024-05-31', 900000, ?2, 'x', 'x')");
    run("INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, amount) "
        "SELECT ?3 || 'il', ?3 || 'i', 'Jasa', 1, 900000, 900000 WHERE ?1 IS NOT NULL AND ?2 IS NOT NULL");
    run("INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, created_at) "
        "VALUES (?3 || 'ip', ?3 || 'i', ?1, 100, '2024-05-10', ?2, 'x')");
    run("INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, journal_entry_id, "
        "created_at, updated_at) VALUES (?3 || 'b', ?1, 'BILL-0001', ?3 || 'c', '2024-05-01', '2024-05-31', ?2, 'x', 'x')");
    run("INSERT INTO bill_lines (id, bill_id, description, quantity, unit_price, amount) "
        "SELECT ?3 || 'bl', ?3 || 'b', 'ATK', 1, 5, 5 WHERE ?1 IS NOT NULL AND ?2 IS NOT NULL");
    run("INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, created_at) "
        "VALUES (?3 || 'bp', ?3 || 'b', ?1, 5, '2024-05-10', ?2, 'x')");
    run("INSERT INTO products (id, organization_id, name, created_at, updated_at) "
        "SELECT ?3 || 'p', ?1, 'Kopi', 'x', 'x' WHERE ?2 IS NOT NULL");
    run("INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, "
        "acquisition_cost, useful_life_months, created_at, updated_at) "
        "SELECT ?3 || 'fa', ?1, 'Laptop', 'AST-0001', 'peralatan', '2024-01-01', 12000000, 48, 'x', 'x' "
        "WHERE ?2 IS NOT NULL");
    run("INSERT INTO asset_depreciation (id, asset_id, journal_entry_id, period_date, amount, created_at) "
        "SELECT ?3 || 'ad', ?3 || 'fa', ?2, '2024-05-31', 250000, 'x' WHERE ?1 IS NOT NULL");
    run("INSERT INTO notifications (id, organization_id, notification_type, title, message, created_at) "
        "SELECT ?3 || 'n', ?1, 'info', 'Judul', 'Pesan', 'x' WHERE ?2 IS NOT NULL");
    run("INSERT INTO bank_accounts (id, organization_id, account_id, name, created_at, updated_at) "
        "SELECT ?3 || 'ba', ?1, id, 'BCA', 'x', 'x' FROM accounts WHERE organization_id = ?1 AND code = '1-2000' "
        "AND ?2 IS NOT NULL");
    run("INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, "
        "reconciled_journal_entry_id, created_at) SELECT ?3 || 'bt', ?3 || 'ba', '2024-05-01', 'Transfer', 900000, "
        "?2, 'x' WHERE ?1 IS NOT NULL");
    run("INSERT INTO tax_payments (id, organization_id, year, month, amount, paid_date, created_at) "
        "SELECT ?3 || 't', ?1, 2024, 5, 4500, '2024-06-10', 'x' WHERE ?2 IS NOT NULL");
  }

  // Rows of `org` in `table` (children through their parents), as the schema tells them.
  int64_t rows_of(const std::string& table, const std::string& org) {
    for (const db::OrganizationTable& t : db::organization_tables(sql()))
      if (t.name == table)
        return sql().query_integer("SELECT COUNT(*) FROM " + table + " WHERE " + t.rows, org).value_or(-1);
    ADD_FAILURE() << table << " holds no organization's rows";
    return -1;
  }
};

TEST_F(Integrity, DeletingAnOrganizationLeavesNoRowOfItAnywhere) {
  std::string other = make_org("Tetangga");
  populate(org_);
  populate(other);
  for (const std::string& table : all_tables()) EXPECT_GT(rows_of(table, org_), 0) << table << " not covered";
  // What each organization has yet to send (each pushed once, so its outbox keeps its
  // changes), and the rows it removed that stay removed.
  for (const std::string& org : {org_, other}) {
    ok("take_sync_outbox", {{"organizationId", org}, {"limit", 1}});
    const json gone =
        ok("create_contact", {{"input", {{"organization_id", org}, {"name", "Pindah"}, {"contact_type", "customer"}}}});
    ok("delete_contact", {{"contactId", gone["id"]}});
  }
  std::map<std::string, int64_t> other_rows;
  for (const std::string& table : all_tables()) other_rows[table] = rows_of(table, other);
  for (const char* table : {"sync_outbox", "sync_deletions"}) {
    EXPECT_GT(rows_of(table, org_), 0) << table;
    other_rows[table] = rows_of(table, other);
  }

  EXPECT_TRUE(ok("delete_organization", {{"organizationId", org_}}).is_null());
  for (const db::OrganizationTable& table : db::organization_tables(sql()))
    EXPECT_EQ(rows_of(table.name, org_), 0) << table.name;
  for (const std::string& table : all_tables()) {
    EXPECT_EQ(rows_of(table, org_), 0) << table;
    EXPECT_EQ(rows_of(table, other), other_rows[table]) << table;
  }
  // Its deletion stays on this device: the other organization's outbox gained nothing.
  for (const char* table : {"sync_outbox", "sync_deletions"}) {
    EXPECT_EQ(rows_of(table, org_), 0) << table;
    EXPECT_EQ(rows_of(table, other), other_rows[table]) << table;
  }
  EXPECT_EQ(err("delete_organization", {{"organizationId", org_}}), "Organisasi tidak ditemukan.");
  ok("get_organization");
}

// A table added to the books, with its organization's column and a child hanging on it by
// a foreign key (and both naming rows of the ledger), is deleted with its organization with
// no word of it anywhere else: row by row beside another organization, and with the whole
// ledger at once when it is the file's last. The sample reset takes its rows as well, where
// the database would otherwise refuse to delete the entries they name.
TEST_F(Integrity, ATableAddedToTheBooksGoesWithItsOrganization) {
  sql().exec(
      "CREATE TABLE loyalty_cards (id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id), "
      "journal_entry_id TEXT REFERENCES journal_entries(id), name TEXT NOT NULL);"
      "CREATE TABLE loyalty_stamps (id TEXT PRIMARY KEY, card_id TEXT NOT NULL REFERENCES loyalty_cards(id), "
      "journal_entry_id TEXT NOT NULL REFERENCES journal_entries(id));");
  auto add_cards = [&](const std::string& org) {
    const std::string entry = post("2024-05-01", "Penjualan", {{"1-1000", 100, 0}, {"4-1000", 0, 100}}, org)["id"];
    sql().execute("INSERT INTO loyalty_cards VALUES (?2 || '-card', ?1, ?2, 'Kartu')", org, entry);
    sql().execute("INSERT INTO loyalty_stamps VALUES (?2 || '-stamp', ?2 || '-card', ?2)", org, entry);
  };
  auto cards_of = [&](const std::string& org) {
    return rows_of("loyalty_cards", org) + rows_of("loyalty_stamps", org);
  };
  const std::string other = make_org("Tetangga");
  for (const std::string& org : {org_, other}) add_cards(org);
  add_cards(org_);  // org_ holds the larger part of the ledger

  ok("delete_organization", {{"organizationId", other}});
  EXPECT_EQ(cards_of(other), 0);
  EXPECT_EQ(cards_of(org_), 4);
  ok("reset_all_data");
  EXPECT_EQ(count("loyalty_cards"), 0);
  add_cards(org_);
  ok("delete_organization", {{"organizationId", org_}});
  EXPECT_EQ(count("loyalty_cards") + count("loyalty_stamps"), 0);
  EXPECT_EQ(count("journal_entries"), 0);
}

// An organization holding most of the ledger is deleted with the ledger's
// indexes and day-sum triggers set aside and built again; a small one row by
// row. Either way the file keeps its whole schema, and the organizations left
// keep their rows and a working ledger: a later posting reaches their reports.
TEST_F(Integrity, DeletingLargeOrSmallOrganizationsKeepsTheSchemaAndTheOthersLedger) {
  auto schema = [&] {
    std::string out;
    auto st = sql().query("SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY type, name");
    while (st.step()) out += st.text(0) + " " + st.text(1) + " " + st.text(2) + "\n";
    return out;
  };
  auto trial_debit = [&](const std::string& org) {
    return ok("generate_trial_balance",
              {{"organizationId", org}, {"startDate", "2025-02-01"}, {"endDate", "2025-12-31"}})["total_debit"]
        .get<double>();
  };
  const std::string small = make_org("Kecil"), middle = make_org("Sedang");
  for (const std::string& org : {org_, small, middle}) populate(org);
  const std::string bare = make_org("Tanpa Jurnal");  // its chart alone
  auto grow = [&](const std::string& org, int entries) {
    for (int i = 0; i < entries; ++i)
      post("2025-06-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1), "Penjualan",
           {{"1-1000", 1000, 0}, {"4-1000", 0, 1000}}, org);
  };
  grow(org_, 20);   // org_ holds more than the other two together
  grow(middle, 5);  // and, once org_ is gone, middle more than small
  const std::string before = schema();

  struct Step {
    std::string gone;
    std::string kept;
  };
  for (const Step& step : {Step{org_, small}, Step{small, middle}, Step{middle, bare}}) {
    SCOPED_TRACE(step.gone);
    std::map<std::string, int64_t> kept_rows;
    for (const std::string& table : all_tables()) kept_rows[table] = rows_of(table, step.kept);
    const double kept_debit = trial_debit(step.kept);

    ok("delete_organization", {{"organizationId", step.gone}});
    EXPECT_EQ(schema(), before);
    for (const std::string& table : all_tables()) {
      EXPECT_EQ(rows_of(table, step.gone), 0) << table;
      EXPECT_EQ(rows_of(table, step.kept), kept_rows[table]) << table;
    }
    EXPECT_EQ(count("ledger_day_sums WHERE organization_id = '" + step.gone + "'"), 0);
    EXPECT_EQ(count("ledger_days_stale WHERE organization_id = '" + step.gone + "'"), 0);
    EXPECT_DOUBLE_EQ(trial_debit(step.kept), kept_debit);
    post("2025-07-01", "Penjualan sesudah", {{"1-3000", 250, 0}, {"4-1000", 0, 250}}, step.kept);
    EXPECT_DOUBLE_EQ(trial_debit(step.kept), kept_debit + 250);
    expect_invariants();
  }
}

// The organization holding the whole ledger is emptied with the keys checked
// once before the commit: a row of another organization still pointing at one
// of its entries refuses the delete as the per-row check does, leaves the
// books as they were, and the keys stay enforced afterwards.
// An organization holding the whole ledger, or most of it beside another's entry, has
// the keys checked once after its rows went: another organization's row still naming
// one of its entries refuses the deletion and leaves everything as it was.
TEST_F(Integrity, ALedgerDeleteThatWouldOrphanARowChangesNothing) {
  for (const bool beside_entries : {false, true}) {
    SCOPED_TRACE(beside_entries ? "most of the ledger" : "the whole ledger");
    const std::string tag = beside_entries ? "-2" : "-1";
    const std::string org = make_org("Toko" + tag);
    populate(org);
    const std::string other = make_org("Lain" + tag);
    if (beside_entries) post("2024-06-01", "Setoran", {{"1-1000", 1000, 0}, {"3-1000", 0, 1000}}, other);
    const std::string entry =
        sql().query_text("SELECT id FROM journal_entries WHERE organization_id = ?1 LIMIT 1", org).value();
    sql().execute(
        "INSERT INTO bank_accounts (id, organization_id, account_id, name, created_at, updated_at) "
        "SELECT 'ba-lain' || ?2, ?1, id, 'BCA', 'x', 'x' FROM accounts WHERE organization_id = ?1 AND code = '1-2000'",
        other, tag);
    sql().execute(
        "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
        "created_at) VALUES ('bt-lain' || ?2, 'ba-lain' || ?2, '2024-05-01', 'Transfer', 1, ?1, 'x')",
        entry, tag);
    const std::string before = snapshot();
    EXPECT_EQ(err("delete_organization", {{"organizationId", org}}),
              "Organisasi tidak dapat dihapus: data organisasi lain masih merujuk ke pembukuannya");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(db_->lock()->query_integer("PRAGMA foreign_keys"), 1);
    sql().execute("DELETE FROM bank_transactions WHERE id = 'bt-lain' || ?1", tag);
    ok("delete_organization", {{"organizationId", org}});
    EXPECT_EQ(count("journal_entries"), beside_entries ? 1 : 0);
    EXPECT_EQ(db_->lock()->query_integer("PRAGMA foreign_keys"), 1);
  }
}

// Deleted books must not stay readable in the file: neither the file nor its
// log may still hold a word of them, whether the organization was the file's
// only one (its pages are dropped from a rebuilt file) or shared the file
// with another (its freed pages are zeroed), and the other keeps its books.
TEST_F(Integrity, ADeletedOrganizationLeavesNoneOfItsWordsInTheFile) {
  const std::filesystem::path file = dir_.path() / "data" / db::kDatabaseFileName;
  auto file_holds = [&](const std::string& word) {
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
      std::ifstream in(file.string() + suffix, std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes.find(word) != std::string::npos;
  };
  auto write_books = [&](const std::string& org, const std::string& word) {
    populate(org);
    // Enough entries that the ledger fills pages of its own, some of them
    // already copied from the log into the file.
    for (int i = 0; i < 300; ++i) {
      post("2025-06-01", word + " " + std::to_string(i), {{"1-1000", 1000, 0}, {"4-1000", 0, 1000}}, org);
      if (i == 150) sql().exec("PRAGMA wal_checkpoint(FULL)");
    }
    ok("create_contact",
       {{"input", {{"organization_id", org}, {"name", word + " pelanggan"}, {"contact_type", "customer"}}}});
  };
  // First org_, the file's only organization; then one of two made after it.
  struct Case {
    const char* name;
    bool shares_the_file;
  };
  for (const Case& shape : {Case{"the file's only organization", false}, Case{"beside another", true}}) {
    SCOPED_TRACE(shape.name);
    struct {
      std::string gone, kept;
    } c;
    if (shape.shares_the_file) c = {make_org("Dihapus"), make_org("Tetap")};
    else c = {org_, ""};
    if (c.kept.empty()) ASSERT_EQ(count("organizations"), 1);
    else post("2025-06-02", "Penjualan tetap", {{"1-3000", 700, 0}, {"4-1000", 0, 700}}, c.kept);
    const std::string word = "RAHASIA-" + c.gone.substr(0, 8);
    write_books(c.gone, word);
    ASSERT_TRUE(file_holds(word));
    ok("delete_organization", {{"organizationId", c.gone}});
    EXPECT_FALSE(file_holds(word));
    EXPECT_EQ(count("journal_entries WHERE organization_id = '" + c.gone + "'"), 0);
    if (!c.kept.empty()) {
      EXPECT_EQ(count("journal_entries WHERE organization_id = '" + c.kept + "'"), 1);
      EXPECT_TRUE(file_holds("Penjualan tetap"));
    }
    expect_invariants();
  }
}

// A deletion cut short at any step (the process killed between its commit
// and its rebuild, between the rebuild and the checkpoint, or before the
// marker is cleared) is finished at the next start: no word of the deleted
// books is left in the file or its log. Cut short before its commit, it
// never happened. The deletion runs in a child process that dies at the step.
TEST_F(Integrity, AnInterruptedDeletionIsFinishedAtTheNextStart) {
  const std::filesystem::path data = dir_.path() / "data";
  const std::filesystem::path file = data / db::kDatabaseFileName;
  auto file_holds = [&](const std::string& word) {
    std::string bytes;
    for (const char* suffix : {"", "-wal", "-journal"}) {
      std::ifstream in(file.string() + suffix, std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes.find(word) != std::string::npos;
  };
  static const char* dying_step = nullptr;
  struct Case {
    const char* step;
    bool shares_the_file;
  };
  const Case cases[] = {
      {"marked", false},       {"committed", false}, {"rebuilt", false},
      {"checkpointed", false}, {"committed", true},  {"checkpointed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.shares_the_file ? ", beside another" : ", the only organization"));
    const std::string gone = make_org("Dihapus");
    std::string kept;
    if (c.shares_the_file) {
      kept = make_org("Tetap");
      post("2025-06-02", "Penjualan tetap", {{"1-3000", 700, 0}, {"4-1000", 0, 700}}, kept);
    }
    // The only organization: every other one goes first (an earlier case's).
    if (!c.shares_the_file) {
      std::vector<std::string> others;
      auto st = sql().query("SELECT id FROM organizations WHERE id <> ?1", gone);
      while (st.step()) others.push_back(st.text(0));
      for (const std::string& o : others) ok("delete_organization", {{"organizationId", o}});
      ASSERT_EQ(count("organizations"), 1);
    }
    const std::string word = "RAHASIA-" + gone.substr(0, 8);
    for (int i = 0; i < 200; ++i) {
      post("2025-06-01", word + " " + std::to_string(i), {{"1-1000", 1000, 0}, {"4-1000", 0, 1000}}, gone);
      if (i == 100) sql().exec("PRAGMA wal_checkpoint(FULL)");
    }
    ASSERT_TRUE(file_holds(word));

    db_.reset();
    dying_step = c.step;
    const pid_t pid = fork();
    if (pid == 0) {
      // Ends with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      db::Database::erasure_step_for_tests = [](const char* step) {
        if (std::string_view(step) == dying_step) _exit(0);
      };
      auto books = db::Database::open(data);
      bridge::Bridge b(bridge::State{books.get(), nullptr});
      bridge::register_all_commands(b);
      b.call("delete_organization", {{"organizationId", gone}});
      _exit(3);  // the step never came
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the deleting process did not stop at its step within 60 s";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;

    reopen();
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-erase"));
    if (std::string_view(c.step) == "marked") {
      // Killed before its commit: the books are all there.
      EXPECT_EQ(count("journal_entries WHERE organization_id = '" + gone + "'"), 200);
      ok("delete_organization", {{"organizationId", gone}});
    } else {
      EXPECT_EQ(count("organizations WHERE id = '" + gone + "'"), 0);
    }
    EXPECT_FALSE(file_holds(word));
    if (!kept.empty()) {
      EXPECT_EQ(count("journal_entries WHERE organization_id = '" + kept + "'"), 1);
      EXPECT_TRUE(file_holds("Penjualan tetap"));
    }
  }
}

TEST_F(Integrity, UnknownOrganizationDeletesNothing) {
  populate(org_);
  const std::string before = snapshot();
  EXPECT_EQ(err("delete_organization", {{"organizationId", "no-such-org"}}), "Organisasi tidak ditemukan.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Integrity, AFailedWriteLeavesTheBooksAsTheyWere) {
  std::string entry_id;
  auto input = [&](const std::string& org, const std::vector<L>& ls) {
    return json{{"organization_id", org}, {"date", "2025-03-10"}, {"description", "Uji"}, {"lines", lines(ls, org)}};
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<bridge::Reply()> command;
    int writes_that_can_fail;  // writes before the command's last one, the audit row excepted
  };
  std::string target;
  const std::vector<Case> cases = {
      {"create_organization", [] {},
       [&] {
         return call("create_organization", {{"input", {{"name", "Baru"}, {"business_type", "jasa"}}}});
       },
       1 + 20 + 1},
      {"create_journal_entry", [] {},
       [&] {
         return call("create_journal_entry",
                     {{"input", input(org_, {{"5-1000", 300, 0}, {"1-1000", 0, 100}, {"1-2000", 0, 200}})}});
       },
       1 + 3},
      {"delete_journal_entry",
       [&] {
         entry_id = post("2025-03-01", "Beli ATK", {{"1-5000", 100, 0}, {"1-1000", 0, 60}, {"1-2000", 0, 40}})["id"];
       },
       [&] {
         return call("delete_journal_entry", {{"journalEntryId", entry_id}});
       },
       1 + 1 + 3},
      {"create_adjustment_entry", [] {},
       [&] {
         return call("create_adjustment_entry", {{"input", input(org_, {{"5-1001", 50, 0}, {"2-1000", 0, 50}})}});
       },
       1 + 2},
      {"generate_annual_closing_entry",
       [&] {
         post("2023-04-01", "Jasa", {{"1-2000", 700, 0}, {"4-1000", 0, 700}});
         post("2023-04-02", "Gaji", {{"5-1000", 200, 0}, {"1-2000", 0, 200}});
       },
       [&] {
         return call("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2023}});
       },
       1 + 3 + 1},
      {"run_scheduled_transactions",
       [&] {
         ok("create_scheduled_transaction", {{"input",
                                              {{"organization_id", org_},
                                               {"description", "Listrik"},
                                               {"account_code", "5-1002"},
                                               {"amount", 750000.0},
                                               {"frequency", "monthly"},
                                               {"day_of_month", 5},
                                               {"start_date", "2025-01-05"}}}});
       },
       [&] {
         return call("run_scheduled_transactions", {{"organizationId", org_}});
       },
       3 * (1 + 2 + 1)},
      {"delete_organization",
       [&] {
         target = make_org("Dihapus");
         populate(target);
       },
       [&] {
         return call("delete_organization", {{"organizationId", target}});
       },
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int failures = fail_each_write(c.prepare, c.command);
    EXPECT_GE(failures, c.writes_that_can_fail);
  }
}

}  // namespace
}  // namespace brivel::testing
