// Sample books through the bridge: the built-in sample company, removal of
// its rows, the reset of all transaction data and the import of scenario
// documents (the three shipped with the page included). Every successful
// command is followed by the journal invariant checks of the ledger fixture;
// every refusal must leave the books exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

// The tests compare the whole reply with this text, so a changed count or word in the command's
// message fails them. The bank account and the three notifications the seed also writes are not
// mentioned in it.
const std::string kSeedDone =
    "Data sampel berhasil dibuat! 5 kontak, 8 produk, 12 jurnal, 2 faktur, 2 tagihan, 5 transaksi bank.";
// Read through ok() further down: seeding twice is answered as a success carrying this text, not
// as an error.
const std::string kSeedExists = "Data sampel sudah ada. Hapus dulu jika ingin seed ulang.";
const std::string kRemoved = "Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.";
const std::string kResetDone = "Semua data transaksi berhasil dihapus. Organisasi dan daftar akun tetap tersimpan.";

// Builds the reply expected from an import. The counts are those of the document, not of the rows
// stored: with no "1-2000" account the reply still reports 2 bank lines although none is written.
std::string summary(int contacts, int products, int journals, int invoices, int bills, int bank) {
  std::ostringstream s;
  s << "Berhasil import data sampel: " << contacts << " kontak, " << products << " produk, " << journals << " jurnal, "
    << invoices << " faktur, " << bills << " tagihan, " << bank << " transaksi bank.";
  return s.str();
}

// Finds the scenario relative to this source file's compiled path, going from app/backend/tests up
// to app and down into ui/public/sample-data, so the source tree must still be in place when the
// tests run. A file that can't be opened records a failure and returns an empty string; the test
// goes on, because a function returning a value can't use the fatal ASSERT form.
std::string scenario_text(const std::string& file) {
  const auto path =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "ui" / "public" / "sample-data" / file;
  // Binary mode hands the importer the file's bytes as they are, without newline translation on
  // platforms that do it.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A small valid scenario: two contacts, one product, two journals (one on a
// code the default chart lacks), an invoice, a bill and two bank lines.
json small_scenario() {
  // Parsed anew on each call, so a test may change its copy freely. The figures agree with each
  // other: the bank lines give 5,000,000 - 1,500,000 = 3,500,000, the same as the journals leave
  // on 1-2000. Some optional parts are left out on purpose of variety: the second journal's bank
  // line has no account_name, the bill has no total, and one bank line has a null reference.
  return json::parse(R"json({
    "meta": {"name": "Toko Uji (1 bulan)", "industry": "dagang", "period_start": "2025-08-01",
             "period_end": "2025-08-31", "description": "Skenario kecil untuk uji"},
    "contacts": [
      {"id": "C001", "name": "Warung Uji", "type": "customer", "phone": "0812", "address": "Jl. Uji 1"},
      {"id": "S001", "name": "Pemasok Uji", "type": "supplier", "phone": "021", "address": "Jl. Uji 2"}
    ],
    "products": [
      {"id": "P001", "name": "Beras 5kg", "sku": "BRS-5", "unit": "pcs", "price": 78000, "cost": 68000, "stock": 120}
    ],
    "journals": [
      {"id": "JRN-2025-08-001", "date": "2025-08-01", "description": "Modal awal",
       "lines": [{"account": "1-2000", "account_name": "Bank", "debit": 5000000, "credit": 0},
                 {"account": "3-1000", "account_name": "Modal Pemilik", "debit": 0, "credit": 5000000}]},
      {"id": "JRN-2025-08-002", "date": "2025-08-05", "description": "Sewa toko",
       "lines": [{"account": "5-3000", "account_name": "Beban Sewa Toko", "debit": 1500000, "credit": 0},
                 {"account": "1-2000", "debit": 0, "credit": 1500000}]}
    ],
    "invoices": [
      {"id": "INV-2025-08-001", "date": "2025-08-10", "due_date": "2025-09-10", "contact_id": "C001",
       "status": "paid", "items": [{"product_id": "P001", "qty": 10, "unit_price": 78000, "amount": 780000}],
       "total": 780000}
    ],
    "bills": [
      {"id": "BIL-2025-08-001", "date": "2025-08-05", "due_date": "2025-09-05", "contact_id": "S001",
       "status": "unpaid", "items": [{"description": "Sewa", "qty": 1, "price": 1500000, "total": 1500000}]}
    ],
    "bank_transactions": [
      {"id": "BT-1", "date": "2025-08-01", "type": "deposit", "amount": 5000000, "description": "Setoran",
       "reference": "JRN-2025-08-001"},
      {"id": "BT-2", "date": "2025-08-05", "type": "payment", "amount": 1500000, "description": "Sewa",
       "reference": null, "contact_id": "S001"}
    ]
  })json");
}

// Adds to the ledger fixture the import calls and the few sums these tests share. The helpers that
// expect success or refusal go through the fixture's ok and err; import alone hands back the raw
// reply.
class Samples : public LedgerTest {
 protected:
  // Into the organization on screen, the fixture's.
  json into(const std::string& text) { return {{"organizationId", org_}, {"jsonContent", text}}; }
  // Returns the reply without judging it, for the fault loop at the end, where a failed import is
  // the expected outcome until the last round.
  bridge::Reply import(const std::string& text) { return call("import_sample_json", into(text)); }
  json import_ok(const json& doc) { return ok("import_sample_json", into(doc.dump())); }
  // Takes text rather than a json value, because many refused inputs are not valid JSON and could
  // not be built as one.
  std::string import_err(const std::string& text) { return err("import_sample_json", into(text)); }

  // Counts rows by their id prefix over the tables the sample writes to, so zero means the sample
  // is gone while rows with other ids may remain. A table the seed starts to fill must be added to
  // this list, or its leftovers go unnoticed. The argument of count is the text after FROM, which
  // is why a WHERE clause can be appended.
  int64_t seed_rows() {
    int64_t n = 0;
    for (const char* t :
         {"notifications", "bank_transactions", "bank_accounts", "bill_payments", "bill_lines", "bills",
          "invoice_payments", "invoice_lines", "invoices", "journal_lines", "journal_entries", "products", "contacts"})
      n += count(std::string(t) + " WHERE id LIKE 'seed-%'");
    return n;
  }
  // Credits minus debits over accounts whose code starts with "4-", so income comes out positive,
  // whereas balance() shows the same income as negative. COALESCE turns the NULL that SUM gives
  // for no rows into 0.
  double revenue() {
    return sql()
        .query_real(
            "SELECT COALESCE(SUM(jl.credit_amount - jl.debit_amount), 0) FROM journal_lines jl "
            "JOIN accounts a ON a.id = jl.account_id WHERE a.code LIKE '4-%'")
        .value_or(0);
  }
  // Bank lines are stored signed, money in positive and money out negative, so their plain sum can
  // be held against the ledger balance of 1-2000.
  double bank_lines_sum() {
    return sql().query_real("SELECT COALESCE(SUM(amount), 0) FROM bank_transactions").value_or(0);
  }
  // A second organization-free database state: the organization removed.
  void drop_organization() { ok("delete_organization", {{"organizationId", org_}}); }
};

// ---------------------------------------------------------------------------
// Built-in sample company
// ---------------------------------------------------------------------------

TEST_F(Samples, SeedWritesTheSampleMonthWithBalancedBooks) {
  EXPECT_EQ(ok("seed_sample_data").get<std::string>(), kSeedDone);

  EXPECT_EQ(count("contacts WHERE id LIKE 'seed-contact-%'"), 5);
  // Sample products are active but have no selling price; the zero is expected, not an omission of
  // the test.
  EXPECT_EQ(count("products WHERE id LIKE 'seed-product-%' AND is_active = 1 AND selling_price = 0"), 8);
  // The source type marks the twelve entries as sample ones, while source_id stays NULL because no
  // document stands behind them. Imported scenario entries differ: both of their columns are NULL.
  EXPECT_EQ(count("journal_entries WHERE source_type = 'seed' AND source_id IS NULL AND is_posted = 1"), 12);
  EXPECT_EQ(count("journal_lines WHERE id = 'seed-je-01-line-0' AND description IS NULL"), 1);
  EXPECT_EQ(count("invoices WHERE id LIKE 'seed-inv-%' AND journal_entry_id IS NULL"), 2);
  EXPECT_EQ(count("bills WHERE id LIKE 'seed-bill-%' AND category = 'expense'"), 2);
  // Quantity times price: 20 * 85,000 = 1,700,000.
  EXPECT_EQ(count("invoice_lines WHERE id = 'seed-inv-01-line-1' AND amount = 20 * 85000"), 1);
  // A NULL batch id tells these lines from those of an imported scenario, which carry
  // 'sample-import'.
  EXPECT_EQ(count("bank_transactions WHERE bank_account_id = 'seed-bank-01' AND import_batch_id IS NULL"), 5);
  EXPECT_EQ(count("notifications WHERE id LIKE 'seed-notif-%' AND is_read = 0"), 3);
  // Both stamps must be this exact text, offset included; a row stamped at a different moment or
  // in another format drops out of the count.
  EXPECT_EQ(count("contacts WHERE id LIKE 'seed-%' AND created_at = '2025-03-20T10:00:00+00:00' "
                  "AND updated_at = created_at"),
            5);

  struct Case {
    const char* code;
    double balance;
  };
  // Balances are debit minus credit, so assets and expenses are positive and liabilities, equity
  // and income negative. Each term is one entry's effect on the account: 1-3000 takes a 5,200,000
  // sale on credit less 3,000,000 received, leaving 2,200,000. Keeping the terms apart shows which
  // entry a wrong balance comes from.
  const Case july[] = {
      {"1-1000", 25000000 - 15000000 + 850000 + 1250000 - 750000 + 2100000},
      {"1-2000", 50000000 - 3500000 - 6000000 + 3000000 - 5000000},
      {"1-3000", 5200000 - 3000000},
      {"1-4000", 15000000 - 520000 - 3100000 + 8500000 - 780000 - 1350000},
      {"2-1000", -8500000 + 5000000},
      {"3-1000", -75000000},
      {"4-1000", -(850000 + 5200000 + 1250000 + 2100000)},
      {"5-2000", 520000 + 3100000 + 780000 + 1350000},
      {"5-1000", 6000000},
      {"5-1001", 3500000},
      {"5-1002", 750000},
  };
  for (const Case& c : july) EXPECT_DOUBLE_EQ(balance(c.code), c.balance) << c.code;
  // The trial balance: debit balances and credit balances both total 87,900,000.
  double debit_balances = 0, credit_balances = 0;
  // The conditional picks which of the two totals is added to, by the sign of the expected
  // balance. This checks the table above against itself: the credit side is 3,500,000 + 75,000,000
  // + 9,400,000 = 87,900,000.
  for (const Case& c : july) (c.balance > 0 ? debit_balances : credit_balances) += std::fabs(c.balance);
  EXPECT_DOUBLE_EQ(debit_balances, 87900000);
  EXPECT_DOUBLE_EQ(credit_balances, 87900000);
  // The sample's five statement lines must add up to what its ledger says is in the bank:
  // 38,500,000.
  EXPECT_DOUBLE_EQ(bank_lines_sum(), balance("1-2000"));

  // Stored document totals are the entries' amounts, not their lines' sums.
  EXPECT_DOUBLE_EQ(*sql().query_real("SELECT total_amount FROM invoices WHERE id = 'seed-inv-01'"), 5200000);
  // The lines give 1,700,000 + 1,350,000 + 880,000 + 760,000 = 4,690,000, which is 510,000 below
  // the stored total of 5,200,000. Recomputing the total from the lines would break its match with
  // the entry.
  EXPECT_DOUBLE_EQ(*sql().query_real("SELECT SUM(amount) FROM invoice_lines WHERE invoice_id = 'seed-inv-01'"),
                   20 * 85000 + 30 * 45000 + 40 * 22000 + 20 * 38000);
}

// A sample document partly paid holds the payment its entry made, as a payment the
// user records would: its status, what it shows paid and what remains are derived from
// that payment, the same on every device, and agree with the sample's ledger.
TEST_F(Samples, SeedDocumentsPartlyPaidHoldTheirPayments) {
  ok("seed_sample_data");
  // One row per sample document: the command and key that read it, the entry that paid it in part,
  // and the figures expected back. A null entry means that no payment row is expected.
  struct Case {
    const char* command;
    const char* id_key;
    const char* id;
    const char* entry;
    double total, paid;
    const char* status;
  };
  // The two ways of being settled differ. seed-bill-01 reports its full 15,000,000 as paid
  // although it has no payment row, while the two partial documents get their paid amount from a
  // payment tied to an entry: 8,500,000 - 5,000,000 leaves 3,500,000 on seed-bill-02.
  const Case cases[] = {
      {"get_invoice_detail", "invoiceId", "seed-inv-01", "seed-je-10", 5200000, 3000000, "partial"},
      {"get_invoice_detail", "invoiceId", "seed-inv-02", nullptr, 1850000, 0, "unpaid"},
      {"get_bill_detail", "billId", "seed-bill-01", nullptr, 15000000, 15000000, "paid"},  // paid at once
      {"get_bill_detail", "billId", "seed-bill-02", "seed-je-11", 8500000, 5000000, "partial"},
  };
  for (const Case& c : cases) {
    const json detail = ok(c.command, {{c.id_key, c.id}});
    // The invoice and bill commands nest the document under different keys but name the paid and
    // remaining amounts alike, so one loop can serve both.
    const json& document = detail.contains("invoice") ? detail["invoice"] : detail["bill"];
    EXPECT_EQ(document["status"], c.status) << c.id;
    EXPECT_DOUBLE_EQ(detail["total_paid"].get<double>(), c.paid) << c.id;
    EXPECT_DOUBLE_EQ(detail["remaining"].get<double>(), c.total - c.paid) << c.id;
    // The payment table follows from the document's id: those containing "inv" are invoices, the
    // others here are bills.
    const std::string table = std::string(c.id).find("inv") != std::string::npos ? "invoice_payments" : "bill_payments";
    // Payment ids start with the document's id and a dash, as in seed-inv-01-payment-1, and the
    // row names the entry that made the payment. The table has exactly one such payment for each
    // document with an entry.
    EXPECT_EQ(
        count(table + " WHERE id LIKE '" + c.id + "-%' AND journal_entry_id IS '" + (c.entry ? c.entry : "") + "'"),
        c.entry ? 1 : 0)
        << c.id;
  }
  // What the sample's customer still owes is what its ledger says is receivable.
  EXPECT_DOUBLE_EQ(ok("get_invoice_detail", {{"invoiceId", "seed-inv-01"}})["remaining"].get<double>(),
                   balance("1-3000"));

  // Its removal takes the payments; its payment voided first sends the document back.
  ok("delete_journal_entry", {{"journalEntryId", "seed-je-10"}});
  // Voiding entry seed-je-10 takes its 3,000,000 payment out of the invoice, and with nothing paid
  // the derived status falls from partial to unpaid.
  EXPECT_EQ(ok("get_invoice_detail", {{"invoiceId", "seed-inv-01"}})["invoice"]["status"], "unpaid");
  ok("remove_sample_data");
  // No user payment was recorded in this test, so both tables must be completely empty, not merely
  // free of sample rows.
  EXPECT_EQ(count("invoice_payments") + count("bill_payments"), 0);
  EXPECT_EQ(seed_rows(), 0);
}

// Books that hold the sample as an earlier version wrote it (its partly paid documents
// without their payments, its statement lines without a time of change) are mended when
// opened, as the sample is written now; a sample document the user paid since is left as
// the user's payments say.
TEST_F(Samples, SampleBooksOfAnEarlierVersionGetTheirPaymentsWhenOpened) {
  ok("seed_sample_data");
  // The books as the seed writes them now; the mended books are compared with this text further
  // down.
  const std::string written = snapshot();
  // Puts the books into the older shape by direct SQL: the payments go, both statuses are set to
  // 'partial' by hand, and the bank lines lose their time of change. No command is used, since a
  // command would keep these things in step.
  sql().exec(
      "DELETE FROM invoice_payments; DELETE FROM bill_payments; UPDATE invoices SET status = 'partial' WHERE id = "
      "'seed-inv-01'; UPDATE bills SET status = 'partial' WHERE id = 'seed-bill-02'; UPDATE bank_transactions SET "
      "updated_at = NULL;");
  // Gives seed-bill-02 a payment of the user's own before the books are opened, so the mending
  // meets one document without payments and one that already has some.
  sql().execute(
      "INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, created_at) "
      "VALUES ('own-1', 'seed-bill-02', ?1, 1000, '2025-07-30', NULL, '2025-07-30T00:00:00+00:00')",
      org_);
  // Opening the books is what triggers the mending; no command is called for it.
  reopen();
  // The payment comes back with its fixed id, its amount, its date and the entry it belongs to,
  // not just as some row of the right sum.
  EXPECT_EQ(count("invoice_payments WHERE id = 'seed-inv-01-payment-1' AND amount = 3000000 AND date = '2025-07-22' "
                  "AND journal_entry_id = 'seed-je-10'"),
            1);
  EXPECT_EQ(count("bill_payments"), 1);  // the user's own, kept as it is
  // Both conditions are needed: comparing NULL with <> gives NULL, not true, so lines still
  // without a time of change would not be counted by the second one alone.
  EXPECT_EQ(count("bank_transactions WHERE updated_at IS NULL OR updated_at <> created_at"), 0);
  // With the user's payment gone the bill is in the older shape again, so the next opening must
  // restore the sample's payment and bring the books back to the text saved at the start.
  sql().exec("DELETE FROM bill_payments; UPDATE bills SET status = 'partial' WHERE id = 'seed-bill-02';");
  reopen();
  EXPECT_EQ(snapshot(), written);  // and once mended, as the sample writes it now
  // Opening books that are already mended must change nothing: no second payment and no new time
  // of change.
  reopen();
  EXPECT_EQ(snapshot(), written);
}

TEST_F(Samples, SeedContinuesTheOrganizationsNumbering) {
  // The day is built from "0" and one digit, so this loop can't go past nine rounds without
  // producing invalid dates.
  for (int i = 0; i < 7; ++i)
    post("2025-06-0" + std::to_string(i + 1), "Kas masuk", {{"1-1000", 1000, 0}, {"3-1000", 0, 1000}});
  ok("seed_sample_data");
  for (int i = 1; i <= 12; ++i) {
    // Ids are padded to two digits, seed-je-01 to seed-je-12. The longest needs 10 characters and
    // the terminator, which fits in 16.
    char key[16];
    std::snprintf(key, sizeof key, "seed-je-%02d", i);
    // Seven entries exist already, so the sample takes numbers 8 to 19, in the order of its ids.
    EXPECT_EQ(sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", std::string(key)), 7 + i)
        << key;
  }
}

TEST_F(Samples, SeedOnlyOnceUntilRemoved) {
  ok("seed_sample_data");
  const std::string before = snapshot();
  // The refusal to seed twice is a successful reply, so the proof that nothing was written is the
  // unchanged snapshot after it.
  EXPECT_EQ(ok("seed_sample_data").get<std::string>(), kSeedExists);
  EXPECT_EQ(snapshot(), before);

  EXPECT_EQ(ok("remove_sample_data").get<std::string>(), kRemoved);
  EXPECT_EQ(seed_rows(), 0);
  // The sample uses fixed ids, so a second seed can succeed only if the removal freed all of those
  // it needs. A full twelve entries afterwards shows that it wrote the whole sample again.
  EXPECT_EQ(ok("seed_sample_data").get<std::string>(), kSeedDone);
  EXPECT_EQ(count("journal_entries WHERE source_type = 'seed'"), 12);
}

// A file holding two organizations (one restored beside the other) gets the sample in the
// one the page shows, whichever has the smaller id.
TEST_F(Samples, SeedGoesIntoTheOrganizationThePageShows) {
  ok("create_organization",
     {{"input",
       {{"name", "Toko Sebelah"}, {"business_type", "retail"}, {"id", "00000000-0000-4000-8000-000000000000"}}}});
  // Creating the second organization must not change which one is shown. The check is fatal
  // because the counts that follow mean nothing if another organization is on screen.
  const std::string shown = ok("get_organization")["id"];
  ASSERT_EQ(shown, org_);
  ok("seed_sample_data");
  EXPECT_GT(count("contacts WHERE id LIKE 'seed-%' AND organization_id = '" + shown + "'"), 0);
  // Covers the other half: an entry written into the neighbouring organization would pass the
  // contact check above but is caught here.
  EXPECT_EQ(count("journal_entries WHERE organization_id <> '" + shown + "'"), 0);
}

TEST_F(Samples, SeedRefusesWithoutOrganizationOrAccountAndWritesNothing) {
  // Takes away one account that the sample's entries post to, leaving the rest of the chart. The
  // command must name the missing code and leave behind none of the contacts, products or entries
  // that don't depend on it.
  sql().execute("DELETE FROM accounts WHERE organization_id = ?1 AND code = '5-1002'", org_);
  std::string before = snapshot();
  EXPECT_EQ(err("seed_sample_data"), "Akun 5-1002 tidak ditemukan");
  EXPECT_EQ(snapshot(), before);

  drop_organization();
  // Taken again, because removing the organization changed the books and the first snapshot no
  // longer describes them.
  before = snapshot();
  EXPECT_EQ(err("seed_sample_data"), "Belum ada organisasi. Selesaikan onboarding terlebih dahulu.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Samples, SeedIsAllOrNothing) {
  // The first function prepares the books before a round, here with nothing to do; the second runs
  // the command under test. Rounds let a later write fail each time, so the number returned is the
  // number of writes the command makes.
  const int failures = fail_each_write([] {}, [&] { return call("seed_sample_data"); });
  // 5 contacts, 8 products (each then marked as holding its stock in its moves and
  // restated from its opening move), 12 entries with 33 lines, 2 invoices with 7 lines,
  // 2 bills with 8 lines, 2 payments (each with its document's status), 1 bank account
  // with 5 lines, 3 notifications.
  EXPECT_EQ(failures, 5 + 8 * 3 + 12 + 33 + 2 + 7 + 2 + 8 + 2 * 2 + 1 + 5 + 3);
  // The last round meets no fault and commits, and the five contacts show that it ran once,
  // without leftovers from the failed rounds.
  EXPECT_EQ(count("contacts WHERE id LIKE 'seed-%'"), 5);
}

// ---------------------------------------------------------------------------
// Removal and reset
// ---------------------------------------------------------------------------

TEST_F(Samples, RemoveTakesOnlySampleRows) {
  EXPECT_EQ(ok("remove_sample_data").get<std::string>(), kRemoved);  // nothing to remove: still a success

  post("2025-06-30", "Setoran sendiri", {{"1-1000", 500000, 0}, {"3-1000", 0, 500000}});
  ok("seed_sample_data");
  ok("create_contact",
     {{"input", {{"organization_id", org_}, {"name", "Pelanggan Sendiri"}, {"contact_type", "customer"}}}});
  // Taken after the seed, since the removal must leave the chart as it finds it at that point.
  const int64_t accounts = count("accounts");

  EXPECT_EQ(ok("remove_sample_data").get<std::string>(), kRemoved);
  EXPECT_EQ(seed_rows(), 0);
  // What remains is the contact the user created, which has no sample id.
  EXPECT_EQ(count("contacts"), 1);
  EXPECT_EQ(count("journal_entries WHERE description = 'Setoran sendiri'"), 1);
  EXPECT_EQ(count("journal_entries"), 1);
  EXPECT_EQ(count("accounts"), accounts);
  EXPECT_EQ(count("organizations"), 1);
}

// A sample entry the user voided leaves with its reversal: the company's own
// books are left as they were before the sample.
TEST_F(Samples, RemoveTakesTheReversalsOfVoidedSampleEntries) {
  post("2025-06-30", "Setoran sendiri", {{"1-1000", 500000, 0}, {"3-1000", 0, 500000}});
  ok("seed_sample_data");
  // Looks the sale up by its description. The query must find a row, because the optional it
  // returns is dereferenced without a check.
  const std::string sale =
      *sql().query_text("SELECT id FROM journal_entries WHERE description LIKE 'Penjualan tunai ke Budi Santoso%'");
  ok("delete_journal_entry", {{"journalEntryId", sale}});
  // Fatal, because without a reversal in the books the rest would pass without testing anything.
  // The reversal points to the sale through source_id, the link by which it can be told to belong
  // to the sample.
  ASSERT_EQ(count("journal_entries WHERE source_type = 'reversal' AND source_id = '" + sale + "'"), 1);

  ok("remove_sample_data");
  EXPECT_EQ(count("journal_entries"), 1);
  EXPECT_EQ(count("journal_lines"), 2);
  // Fails if the sale goes but its reversal stays: the reversal's debit on the income account
  // would then leave revenue below zero.
  EXPECT_EQ(revenue(), 0);
  EXPECT_EQ(balance("1-1000"), 500000);
}

TEST_F(Samples, RemoveBlockedByAUsersPaymentChangesNothing) {
  ok("seed_sample_data");
  // The sample leaves 2,200,000 open on this invoice, so a payment of 1,000,000 is accepted and
  // then refers to a sample row.
  ok("record_invoice_payment",
     {{"input",
       {{"invoice_id", "seed-inv-01"}, {"amount", 1000000.0}, {"date", "2025-07-30"}, {"organization_id", org_}}}});
  const std::string before = snapshot();
  // Refused in the page's words (a payment of the user's still refers to a sample invoice).
  const std::string refusal = err("remove_sample_data");
  EXPECT_NE(refusal.find("masih dirujuk data lain"), std::string::npos) << refusal;
  // The database's own constraint text must not reach the user in place of the translated refusal.
  EXPECT_EQ(refusal.find("FOREIGN KEY"), std::string::npos) << refusal;
  EXPECT_EQ(snapshot(), before);  // not even the notifications or bank lines went
}

// A sample product the user's own work moved keeps the sample: removing it would take
// the stock moves of entries that stay, and the ledger's inventory would no longer be
// what the products hold. Refused, naming the product, and nothing changes.
TEST_F(Samples, RemoveBlockedByAUsersWorkOnASampleProductChangesNothing) {
  // Each function is one way for a user to move a sample product. They are run in turn on fresh
  // books, so either must block the removal by itself.
  const std::function<void()> uses[] = {
      [this] {  // counted
        ok("stock_opname", {{"input",
                             {{"organization_id", org_},
                              {"items", json::array({{{"product_id", "seed-product-05"}, {"physical_count", 10}}})}}}});
      },
      [this] {  // sold
        // The invoice also uses a sample contact, yet the refusal expected below is the one about
        // the product, so the product check must be the one that answers.
        ok("create_invoice", {{"input",
                               {{"organization_id", org_},
                                {"contact_id", "seed-contact-01"},
                                {"date", "2025-07-30"},
                                {"due_date", "2025-08-30"},
                                {"lines", json::array({{{"product_id", "seed-product-05"},
                                                        {"description", "Sabun Mandi"},
                                                        {"quantity", 2},
                                                        {"unit_price", 11000}}})}}}});
      },
  };
  for (const auto& use : uses) {
    // Must write the sample again in each round; this works because the round before ended with a
    // reset.
    ok("seed_sample_data");
    use();
    const std::string before = snapshot();
    EXPECT_EQ(err("remove_sample_data"),
              "Data sampel tidak dapat dihapus: produk sampel \"Sabun Mandi\" sudah dipakai dalam transaksi Anda "
              "sendiri (penjualan, pembelian atau stok opname).");
    EXPECT_EQ(snapshot(), before);
    // The sample can't be removed at this point, so the books are cleared by the full reset.
    // Without it the next seed would answer that the sample already exists, and the second use
    // would run on the books of the first.
    ok("reset_all_data");
  }
}

TEST_F(Samples, ResetClearsTransactionDataAndKeepsOrganizationAndChart) {
  ok("seed_sample_data");
  // Settles the second invoice in full, 1,850,000, which adds a payment and an entry with ids that
  // are not the sample's. The reset must clear those as well.
  ok("record_invoice_payment",
     {{"input",
       {{"invoice_id", "seed-inv-02"}, {"amount", 1850000.0}, {"date", "2025-07-30"}, {"organization_id", org_}}}});
  // The payment above is dated inside July and recorded before July is closed. The closing gives
  // the reset a row in closing_periods to clear.
  ok("finalize_closing",
     {{"organizationId", org_}, {"periodStart", "2025-07-01"}, {"periodEnd", "2025-07-31"}, {"periodType", "monthly"}});
  const std::string entry = *sql().query_text("SELECT id FROM journal_entries WHERE id = 'seed-je-07'");
  // Written directly so that a payment refers to a sample entry. The reset has to take such rows
  // before the entry they point to wherever foreign keys are enforced.
  sql().execute(
      "INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, created_at) "
      "VALUES ('bp-1', 'seed-bill-01', ?1, 100, '2025-07-10', ?2, 'x')",
      org_, entry);
  sql().execute(
      "INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, "
      "acquisition_cost, useful_life_months, created_at, updated_at) VALUES ('fa-1', ?1, 'Etalase', "
      "'AST-0001', 'peralatan', '2025-07-01', 4800000, 48, 'x', 'x')",
      org_);
  // Refers to both the asset and a journal entry, so it ties the two tables together and has to go
  // before either.
  sql().execute(
      "INSERT INTO asset_depreciation (id, asset_id, journal_entry_id, period_date, amount, created_at) "
      "VALUES ('ad-1', 'fa-1', ?1, '2025-07-31', 100000, 'x')",
      entry);
  // One of the two kinds of rows the reset is expected to keep besides the organization, the chart
  // and the audit log; the other is the scheduled transaction below.
  sql().execute(
      "INSERT INTO tax_payments (id, organization_id, year, month, amount, paid_date, created_at) "
      "VALUES ('t-1', ?1, 2025, 7, 47000, '2025-08-10', 'x')",
      org_);
  ok("create_scheduled_transaction", {{"input",
                                       {{"organization_id", org_},
                                        {"description", "Sewa"},
                                        {"account_code", "5-1001"},
                                        {"amount", 100.0},
                                        {"frequency", "monthly"},
                                        {"day_of_month", 1},
                                        {"start_date", "2025-09-01"}}}});
  // Counted just before the reset. The audit log must come out with the same number of rows, so
  // the reset neither empties it nor adds to it.
  const int64_t accounts = count("accounts"), audit = count("audit_log");

  EXPECT_EQ(ok("reset_all_data").get<std::string>(), kResetDone);
  // The tables that must be empty afterwards. A new table of transaction data belongs here, and
  // one the reset is meant to keep belongs with the counts that follow.
  for (const char* table :
       {"notifications", "bank_transactions", "bank_accounts", "bill_payments", "bill_lines", "bills",
        "invoice_payments", "invoice_lines", "invoices", "journal_lines", "closing_periods", "asset_depreciation",
        "fixed_assets", "journal_entries", "products", "contacts"})
    EXPECT_EQ(count(table), 0) << table;
  EXPECT_EQ(count("organizations"), 1);
  EXPECT_EQ(count("accounts"), accounts);
  EXPECT_EQ(count("tax_payments"), 1);
  EXPECT_EQ(count("scheduled_transactions"), 1);
  EXPECT_EQ(count("audit_log"), audit);

  // The next entry starts the numbering again.
  EXPECT_EQ(post("2025-08-01", "Setoran", {{"1-1000", 1000, 0}, {"3-1000", 0, 1000}})["entry_number"], 1);
  EXPECT_EQ(ok("reset_all_data").get<std::string>(), kResetDone);  // empty tables: still a success
}

TEST_F(Samples, ResetIsAllOrNothingAndNeedsAnOrganization) {
  // The sample is seeded before the rounds so that the reset has rows to delete and its deletions
  // can fail one after another.
  const int failures = fail_each_write([&] { ok("seed_sample_data"); }, [&] { return call("reset_all_data"); });
  // Guards against an empty test: with no failing write nothing about undoing a half-done reset
  // would have been shown.
  EXPECT_GT(failures, 0);
  EXPECT_EQ(count("journal_entries"), 0);

  drop_organization();
  const std::string before = snapshot();
  // The wording for a missing organization differs between the commands: seeding adds advice to
  // finish onboarding, and the import says that the organization was not found.
  EXPECT_EQ(err("reset_all_data"), "Belum ada organisasi.");
  EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------
// Scenario import: the shipped scenarios
// ---------------------------------------------------------------------------

TEST_F(Samples, ShippedScenariosImportWithTheirCountsAndBalancedBooks) {
  // The expected counts of one shipped file, its income, and the accounts it adds. Changing a
  // shipped scenario means changing its row here.
  struct Case {
    const char* file;
    int contacts, products, journals, invoices, bills, bank;
    double revenue;
    std::vector<std::string> created;  // codes the default chart lacks
  };
  const Case cases[] = {
      {"toko-perdagangan.json", 9, 7, 67, 28, 13, 38, 394200000, {"5-3000", "5-4000", "5-5000"}},
      {"restoran-kuliner.json", 9, 8, 49, 25, 20, 39, 333500000, {"5-3000", "5-4000", "5-5000"}},
      {"jasa-konsultan.json", 9, 6, 49, 37, 21, 60, 409000000, {"5-3000", "5-4000", "5-5000", "5-6000"}},
  };
  // The size of the default chart before any import, the base for the count of added accounts at
  // the end.
  const int64_t chart = count("accounts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Later rounds start from the scenario imported before. The sample then comes on top of it, so
    // the import has both to clear.
    ok("seed_sample_data");  // whatever was there goes
    const json doc = json::parse(scenario_text(c.file));
    EXPECT_EQ(ok("import_sample_json", into(scenario_text(c.file))).get<std::string>(),
              summary(c.contacts, c.products, c.journals, c.invoices, c.bills, c.bank));
    EXPECT_EQ(seed_rows(), 0);
    EXPECT_EQ(count("contacts"), c.contacts);
    EXPECT_EQ(count("products"), c.products);
    EXPECT_EQ(count("journal_entries WHERE source_type IS NULL AND source_id IS NULL"), c.journals);
    // Numbers restart at 1 with every import, so the highest equals the count, 67 for the first
    // file. Continuing from the cleared books would give a higher one.
    EXPECT_EQ(sql().query_integer("SELECT MAX(entry_number) FROM journal_entries"), c.journals);
    EXPECT_EQ(count("invoices WHERE invoice_number = 'INV-0001'"), 1);
    // The numbers are text padded to four digits, so MAX finds the last one correctly. The
    // "INV-00" prefix holds only for counts of two digits, which these files have.
    EXPECT_EQ(sql().query_text("SELECT MAX(invoice_number) FROM invoices"), "INV-00" + std::to_string(c.invoices));
    EXPECT_EQ(sql().query_text("SELECT MAX(bill_number) FROM bills"), "BILL-00" + std::to_string(c.bills));
    EXPECT_EQ(count("bank_accounts WHERE name = 'Rekening Utama'"), 1);
    EXPECT_EQ(count("bank_transactions WHERE import_batch_id = 'sample-import'"), c.bank);
    EXPECT_DOUBLE_EQ(revenue(), c.revenue);
    // The statement lines of a shipped file must agree with its ledger's bank account; the small
    // tolerance allows for rounding in the two sums.
    EXPECT_NEAR(bank_lines_sum(), balance("1-2000"), 0.001);
    // The missing codes all start with 5 and must be created as expense accounts, once each. From
    // the second file on, most are already there from the round before, as an import keeps the
    // accounts.
    for (const std::string& code : c.created)
      EXPECT_EQ(count("accounts WHERE code = '" + code + "' AND account_type = 'expense'"), 1) << code;
    // The chart's own names stay where the chart already has the code.
    EXPECT_EQ(sql().query_text("SELECT name FROM accounts WHERE code = '5-1000'"), "Beban Gaji");

    // Every document total equals its lines (these files keep them so).
    EXPECT_EQ(count("invoices i WHERE ABS(i.total_amount - (SELECT SUM(amount) FROM invoice_lines l "
                    "WHERE l.invoice_id = i.id)) > 0.001"),
              0);
    // The subquery gives NULL for a bill without lines, and such a bill would not be counted here.
    EXPECT_EQ(count("bills b WHERE ABS(b.total_amount - (SELECT SUM(amount) FROM bill_lines l "
                    "WHERE l.bill_id = b.id)) > 0.001"),
              0);
    EXPECT_EQ(doc["meta"]["period_start"], "2025-08-01");
  }
  // Importing again leaves one copy; accounts made by the first run are found by code.
  const int64_t accounts = count("accounts");
  ok("import_sample_json", into(scenario_text("jasa-konsultan.json")));
  EXPECT_EQ(count("accounts"), accounts);
  EXPECT_EQ(count("journal_entries"), 49);
  // Across the three files the distinct new codes are 5-3000, 5-4000, 5-5000 and 5-6000, hence
  // four, although the rows above list ten.
  EXPECT_EQ(accounts, chart + 4);
}

// ---------------------------------------------------------------------------
// Scenario import: reader rules
// ---------------------------------------------------------------------------

TEST_F(Samples, MalformedDocumentsAreRefusedAndChangeNothing) {
  // The import clears the books before it writes, so the refusals are tried on books that hold
  // something. One given after the clearing without undoing it would show in the snapshot.
  ok("seed_sample_data");
  struct Case {
    const char* name;
    std::string text;
    const char* expected;  // the start of the error text
  };
  // Each case changes one thing in a fresh copy of the valid scenario, so the refusal can be put
  // down to that change.
  auto with = [](const std::function<void(json&)>& change) {
    json doc = small_scenario();
    change(doc);
    return doc.dump();
  };
  // A json object holds a key once, so the repeated name is spliced into the finished text
  // instead. The search strings have no space after the colon because dump writes compact text.
  std::string duplicate = small_scenario().dump();
  duplicate.replace(duplicate.find("\"name\":\"Warung Uji\""), 0, "\"name\":\"Lain\",");
  std::string too_large = small_scenario().dump();
  too_large.replace(too_large.find("\"cost\":68000"), 13, "\"cost\":1e999");
  // The expected texts are beginnings, which leaves their endings free. In the deep nesting case,
  // {"meta": fills 8 columns, so column 72 is the 64th bracket and, with the outer object, the
  // 65th level. The reader must stop there instead of descending through all 100,000.
  const Case cases[] = {
      {"empty", "", "Gagal parse JSON: dokumen berakhir sebelum JSON selesai (baris 1, kolom 1)"},
      {"whitespace", " \n\t ", "Gagal parse JSON: dokumen berakhir sebelum JSON selesai (baris 2, kolom"},
      {"truncated", "{\"meta\": {", "Gagal parse JSON: dokumen berakhir sebelum JSON selesai (baris 1, kolom"},
      {"trailing text", small_scenario().dump() + " x", "Gagal parse JSON: ada teks lain setelah akhir dokumen"},
      {"not an object", "[]", "Gagal parse JSON: dokumen harus berupa objek"},
      {"bills missing", with([](json& d) { d.erase("bills"); }),
       "Gagal parse JSON: kunci \"bills\" wajib ada pada dokumen"},
      {"meta incomplete", with([](json& d) { d["meta"].erase("industry"); }),
       "Gagal parse JSON: kunci \"industry\" wajib ada pada meta"},
      {"duplicate key", duplicate, "Gagal parse JSON: kunci \"name\" muncul dua kali"},
      {"price twice", with([](json& d) { d["invoices"][0]["items"][0]["price"] = 1; }),
       "Gagal parse JSON: invoices[0].items[0] memuat \"price\" dan \"unit_price\" sekaligus"},
      {"phone null", with([](json& d) { d["contacts"][1]["phone"] = nullptr; }),
       "Gagal parse JSON: kunci \"phone\" pada contacts[1] tidak boleh null"},
      {"credit missing", with([](json& d) { d["journals"][0]["lines"][0].erase("credit"); }),
       "Gagal parse JSON: kunci \"credit\" wajib ada pada journals[0].lines[0]"},
      {"amount as text", with([](json& d) { d["invoices"][0]["items"][0]["amount"] = "780000"; }),
       "Gagal parse JSON: kunci \"amount\" pada invoices[0].items[0] harus berupa angka"},
      {"number too large", too_large, "Gagal parse JSON: angka \"1e999\" terlalu besar"},
      {"nested 100,000 deep", "{\"meta\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "Gagal parse JSON: dokumen bersarang terlalu dalam (baris 1, kolom 72)"},
      {"items not a list", with([](json& d) { d["bills"][0]["items"] = json::object(); }),
       "Gagal parse JSON: kunci \"items\" pada bills[0] harus berupa array"},
      {"unbalanced journal", with([](json& d) { d["journals"][1]["lines"][1]["credit"] = 1400000; }),
       "Skenario tidak valid: jurnal JRN-2025-08-002 (Sewa toko): Debit dan kredit tidak seimbang"},
      {"negative line", with([](json& d) {
         // Both sides turn negative together, so the journal still balances and the refusal must
         // come from the rule on signs, not from the one on equal totals.
         d["journals"][1]["lines"][0]["debit"] = -1500000;
         d["journals"][1]["lines"][1]["credit"] = -1500000;
       }),
       "Skenario tidak valid: jurnal JRN-2025-08-002 (Sewa toko): Nilai baris jurnal tidak boleh negatif"},
      {"two-sided line", with([](json& d) {
         // Adding 1 to the empty side of both lines keeps the totals equal at 1,500,001, so the
         // rule that a line has only one side is what refuses it.
         d["journals"][1]["lines"][0]["credit"] = 1;
         d["journals"][1]["lines"][1]["debit"] = 1;
       }),
       "Skenario tidak valid: jurnal JRN-2025-08-002 (Sewa toko): Satu baris jurnal hanya boleh"},
      {"unknown contact", with([](json& d) { d["invoices"][0]["contact_id"] = "C999"; }),
       "Skenario tidak valid: faktur INV-2025-08-001 menyebut kontak \"C999\" yang tidak ada di skenario"},
      {"bad status", with([](json& d) { d["bills"][0]["status"] = "lunas"; }),
       "Skenario tidak valid: tagihan BIL-2025-08-001 berstatus \"lunas\""},
      {"bad contact type", with([](json& d) { d["contacts"][0]["type"] = "pelanggan"; }),
       "Skenario tidak valid: kontak C001 (Warung Uji) bertipe \"pelanggan\""},
      {"bad date", with([](json& d) { d["journals"][0]["date"] = "2025-13-01"; }),
       "Skenario tidak valid: tanggal \"2025-13-01\" pada jurnal JRN-2025-08-001"},
      {"bad due date", with([](json& d) { d["bills"][0]["due_date"] = "besok"; }),
       "Skenario tidak valid: tanggal \"besok\" pada tagihan BIL-2025-08-001"},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    const std::string error = import_err(c.text);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The snapshot after it catches a refusal that came too late.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.name << ": " << error;
    EXPECT_EQ(snapshot(), before) << c.name;
  }
}

TEST_F(Samples, OptionalKeysAndExtraKeysFollowTheReaderRules) {
  json doc = small_scenario();
  doc["products"][0]["stock"] = nullptr;  // null counts as absent: nothing on hand
  doc["products"].push_back({{"id", "P002"},
                             {"name", "Gula"},
                             {"sku", "BRS-5"},
                             {"unit", "pcs"},
                             {"price", 1},
                             {"cost", 1}});  // same SKU: both import
  // Keys the reader doesn't know are passed over, nested values included, instead of being
  // refused.
  doc["bank_transactions"][0]["anything"] = {{"nested", json::array({1, 2})}};
  // Items: amount over total, total alone, neither (quantity x price).
  doc["invoices"][0]["items"] = json::array({
      {{"qty", 2}, {"unit_price", 100}, {"amount", 250}, {"total", 999}},
      {{"qty", 3}, {"price", 100}, {"total", 310}},
      {{"qty", 4}, {"unit_price", 100}, {"description", "Tanpa total"}},
  });
  // Without its own total the invoice gets 250 + 310 + 0 = 560. The third item adds nothing to
  // that sum, although its line is stored as 4 * 100 = 400: the computed amount is used for the
  // line but not for the total.
  doc["invoices"][0].erase("total");  // the sum of amount, else total, else 0
  EXPECT_EQ(import_ok(doc).get<std::string>(), summary(2, 2, 2, 1, 1, 2));

  // Covers both forms: the first product's stock is null and the second has no such key.
  EXPECT_EQ(count("products WHERE quantity_on_hand = 0"), 2);
  EXPECT_EQ(count("products WHERE sku = 'BRS-5'"), 2);
  EXPECT_EQ(count("invoice_lines WHERE amount = 250 AND unit_price = 100"), 1);
  EXPECT_EQ(count("invoice_lines WHERE amount = 310 AND unit_price = 100"), 1);
  EXPECT_EQ(count("invoice_lines WHERE amount = 4 * 100 AND description = 'Tanpa total'"), 1);
  // A line without words of its own says what it is, as a line the user writes does.
  EXPECT_EQ(count("invoice_lines WHERE description = 'Barang'"), 2);
  EXPECT_DOUBLE_EQ(*sql().query_real("SELECT total_amount FROM invoices"), 250 + 310 + 0);
  EXPECT_DOUBLE_EQ(*sql().query_real("SELECT total_amount FROM bills"), 1500000);
  EXPECT_EQ(count("contacts WHERE email = '' AND tax_id IS NULL"), 2);
  // Two journals with two lines each. Imported lines get an empty description, where the built-in
  // sample's line checked earlier has NULL.
  EXPECT_EQ(count("journal_lines WHERE description = ''"), 4);

  // The lists must be present but may be empty. Importing such a document still clears the books,
  // so the rows of the import above are gone, and with no bank lines no bank account is created.
  json empty = small_scenario();
  for (const char* key : {"contacts", "products", "journals", "invoices", "bills", "bank_transactions"})
    empty[key] = json::array();
  EXPECT_EQ(import_ok(empty).get<std::string>(), summary(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(count("journal_entries") + count("contacts") + count("bank_accounts"), 0);
}

TEST_F(Samples, MissingAccountsAreCreatedByCodePrefix) {
  struct Case {
    const char* code;
    const char* name;  // empty: no account_name
    const char* type;
    const char* stored_name;
  };
  // The first character decides the type: 1 asset, 2 liability, 3 equity, 4 revenue, and
  // everything else here, letters included, expense. Without a name the account is called "Akun"
  // and its code, so X becomes "Akun X".
  const Case cases[] = {
      {"1-9100", "Deposito", "asset", "Deposito"},
      {"2-9100", "Utang Lain", "liability", "Utang Lain"},
      {"3-9100", "Prive", "equity", "Prive"},
      {"4-9100", "Pendapatan Jasa", "revenue", "Pendapatan Jasa"},
      {"6-1000", "Beban Lain", "expense", "Beban Lain"},
      {"X", "", "expense", "Akun X"},
      {"7-1000", "", "expense", "Akun 7-1000"},
  };
  json doc = small_scenario();
  doc["journals"] = json::array();
  for (const Case& c : cases) {
    json debit = {{"account", c.code}, {"debit", 1000}, {"credit", 0}};
    // An empty name leaves the key out altogether, which is a different input from the empty
    // account_name given for 1-1000 below.
    if (*c.name) debit["account_name"] = c.name;
    // One balanced journal per code: 1,000 debited to the missing account and credited to 1-1000,
    // which the chart has.
    doc["journals"].push_back({{"id", std::string("J-") + c.code},
                               {"date", "2025-08-02"},
                               {"description", c.code},
                               {"lines",
                                {debit,
                                 {{"account", "1-1000"},
                                  {
                                      "account_name",
                                      "",
                                  },
                                  {"debit", 0},
                                  {"credit", 1000}}}}});
  }
  import_ok(doc);
  for (const Case& c : cases)
    EXPECT_EQ(count(std::string("accounts WHERE code = '") + c.code + "' AND account_type = '" + c.type +
                    "' AND name = '" + c.stored_name + "'"),
              1)
        << c.code;
  // The empty name sent along with 1-1000 must not overwrite the name of an account that already
  // exists.
  EXPECT_EQ(sql().query_text("SELECT name FROM accounts WHERE code = '1-1000'"), "Kas");
}

TEST_F(Samples, BankLinesNeedTheBankAccountAndTakeTheirSignFromTheType) {
  json doc = small_scenario();
  // Types are compared with their case: "Deposit" is not "deposit", so the line counts as money
  // going out, -1,000. "credit" below counts as money coming in, +2,000.
  doc["bank_transactions"].push_back(
      {{"id", "BT-3"}, {"date", "2025-08-06"}, {"type", "Deposit"}, {"amount", 1000}, {"description", "Huruf besar"}});
  doc["bank_transactions"].push_back(
      {{"id", "BT-4"}, {"date", "2025-08-07"}, {"type", "credit"}, {"amount", 2000}, {"description", "Kredit"}});
  import_ok(doc);
  // Comes to 3,501,000. Reading "Deposit" as money in would give 3,503,000.
  EXPECT_DOUBLE_EQ(bank_lines_sum(), 5000000 - 1500000 - 1000 + 2000);

  // Without a "1-2000" account (and no journal naming it) the rest still imports.
  json no_bank = small_scenario();
  // The scenario's journals post to 1-2000, and an import creates the accounts its journals name,
  // so leaving them in would bring the bank account back.
  no_bank["journals"] = json::array();
  // Clears the entries and bank rows of the first import before the account they refer to is
  // deleted.
  ok("reset_all_data");
  sql().execute("DELETE FROM accounts WHERE code = '1-2000'");
  // The reply counts the document's two bank lines, though the next check shows that neither they
  // nor a bank account were stored.
  EXPECT_EQ(import_ok(no_bank).get<std::string>(), summary(2, 1, 0, 1, 1, 2));
  EXPECT_EQ(count("bank_accounts") + count("bank_transactions"), 0);
  EXPECT_EQ(count("invoices") + count("bills"), 2);
}

TEST_F(Samples, RepeatedContactKeysPointDocumentsToTheLaterContact) {
  json doc = small_scenario();
  // Repeats the key C001 that the scenario's invoice uses. Both contacts are stored, three in all
  // with the supplier, but the later one takes over the key.
  doc["contacts"].push_back(
      {{"id", "C001"}, {"name", "Warung Kedua"}, {"type", "both"}, {"phone", ""}, {"address", ""}});
  import_ok(doc);
  EXPECT_EQ(count("contacts"), 3);
  // The query returns the contact of the scenario's single invoice; the first one, "Warung Uji",
  // would mean that the earlier contact kept the key.
  EXPECT_EQ(sql().query_text("SELECT c.name FROM invoices i JOIN contacts c ON c.id = i.contact_id"), "Warung Kedua");
}

TEST_F(Samples, ImportFollowsTheNumbersAndNeedsAnOrganization) {
  import_ok(small_scenario());
  EXPECT_EQ(count("journal_entries WHERE entry_number IN (1, 2)"), 2);
  EXPECT_EQ(count("invoices WHERE invoice_number = 'INV-0001'"), 1);
  EXPECT_EQ(count("bills WHERE bill_number = 'BILL-0001'"), 1);
  // The entries carry the time of the import as created_at, not the journals' own dates in August.
  EXPECT_EQ(count("journal_entries WHERE created_at = '2025-03-20T10:00:00+00:00'"), 2);

  drop_organization();
  const std::string before = snapshot();
  EXPECT_EQ(import_err(small_scenario().dump()), "Organisasi tidak ditemukan.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Samples, ImportIsAllOrNothing) {
  ok("seed_sample_data");
  const std::string before = snapshot();
  const std::string text = small_scenario().dump();
  int failures = 0;
  // Round k lets the k-th write fail. The loop ends at the first round that succeeds, when the
  // fault lies beyond the last write; 500 is just a bound so that a command that keeps failing
  // can't loop forever.
  for (int k = 1; k < 500; ++k) {
    install_fault(k);
    bridge::Reply reply = import(text);
    if (reply.ok) break;
    ++failures;
    // The fault's own words must be in the reply. An import refused for another reason would
    // otherwise be counted as an undone write.
    EXPECT_NE(reply.error_text().find("gangguan uji"), std::string::npos) << reply.error_text();
    EXPECT_EQ(snapshot(), before) << "books changed after write " << k << " failed";
  }
  // The fault set for the last round was not reached and is still waiting, so it has to go before
  // anything else writes.
  remove_fault();
  // The seed rows the reset deletes count too, so there are more failing
  // writes than rows the scenario adds.
  EXPECT_GT(failures, 2 + 1 + 2 + 4 + 1 + 1 + 1 + 1 + 1 + 2);
  EXPECT_EQ(count("journal_entries"), 2);
  // Called by hand because import() goes around ok(), so the successful round has not been
  // followed by these checks yet.
  expect_invariants();
}

}  // namespace
}  // namespace brivel::testing
