// Dates and amounts are checked on every writer: a date that is not a real
// YYYY-MM-DD day, an amount that is not finite or reaches the bound, and a tax
// month outside 1..12 are refused before anything is written.
#include <gtest/gtest.h>

#include <fstream>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

// The refused text is put into the message unchanged, so the expected string for " 2025-03-10"
// keeps its leading space and "2025-3-01" keeps its one-digit month.
std::string bad_date(const std::string& text) {
  return "Tanggal tidak valid: " + text + ". Gunakan format YYYY-MM-DD.";
}
// `shown` is the figure as the reply words it: digits grouped by dots, or a phrase in place of
// digits for a figure like 1e308. The bound in the sentence is 7e13, and "kurang dari" makes it
// exclusive, so 70.000.000.000.000 itself is refused.
std::string bad_number(const std::string& shown) {
  return "Nilai tidak valid: " + shown + ". Angka harus berupa bilangan yang besarnya kurang dari 70.000.000.000.000.";
}

// Gives each test a small set of books and builders for valid command inputs. A builder takes the
// one thing to change, so when a call is refused the changed field is the only suspect. GoogleTest
// makes a fresh object for each TEST_F and runs SetUp on it, so no test sees another's rows.
class InputChecksTest : public LedgerTest {
 protected:
  // The order matters: the base set-up runs first, and the contact must exist before the invoice
  // and the bill, because document() reads customer_.
  void SetUp() override {
    LedgerTest::SetUp();
    // The contact type is "both" because this one contact stands on invoices and on bills alike.
    customer_ = ok("create_contact",
                   {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
    // Opens with 10 kg at 50000, stock that the opname and invoice tests later draw on.
    kopi_ = ok("create_product", {{"input",
                                   {{"organization_id", org_},
                                    {"name", "Kopi"},
                                    {"unit", "kg"},
                                    {"initial_cost", 50000},
                                    {"initial_quantity", 10}}}})["id"];
    // The unchanged document has one line of 2 x 150000 = 300000, so the 1000 that payment()
    // offers by default is far below what its lines come to.
    invoice_ = ok("create_invoice", document(json::object()))["id"];
    bill_ = ok("create_bill", document(json::object()))["id"];
  }

  // A valid invoice or bill input, with `change` laid over it.
  json document(const json& change, const json& line_change = json::object()) {
    // A line has its own change argument because update() replaces whole top-level keys: a "lines"
    // key in `change` would discard this line rather than alter one field of it.
    json line = {{"description", "Jasa"}, {"quantity", 2}, {"unit_price", 150000}};
    line.update(line_change);
    json input = {{"organization_id", org_},
                  {"contact_id", customer_},
                  {"date", "2025-03-10"},
                  {"due_date", "2025-04-10"},
                  {"lines", json::array({line})}};
    // update() overwrites keys that are present and adds those that are not. It runs last so that
    // the caller's value wins over the default.
    input.update(change);
    return {{"input", input}};
  }
  // `key` chooses between "invoice_id" and "bill_id"; the rest of the input is the same for both
  // payment commands. The organization stays org_ whatever id is given, which is how the
  // foreign-document cases get their mismatch.
  json payment(const char* key, const std::string& id, const json& change) {
    json input = {{key, id}, {"amount", 1000}, {"date", "2025-03-12"}, {"organization_id", org_}};
    input.update(change);
    return {{"input", input}};
  }
  // The amount is positive by default, since an expense of zero or less is refused for a reason of
  // its own.
  json expense(const json& change) {
    json input = {{"organization_id", org_}, {"date", "2025-03-11"}, {"account_code", "5-1000"},
                  {"description", "Gaji"},   {"amount", 75000},      {"is_paid", true}};
    input.update(change);
    return {{"input", input}};
  }
  // No salvage value or source bill is set here; tests that need one add it through `change`.
  json asset(const json& change) {
    json input = {{"organization_id", org_},      {"name", "Laptop"},
                  {"category", "equipment"},      {"acquisition_date", "2025-01-15"},
                  {"acquisition_cost", 12000000}, {"useful_life_months", 48}};
    input.update(change);
    return {{"input", input}};
  }
  // The month paid for (3) and the day it was paid (in April) are separate fields, so a test can
  // spoil either one alone.
  json tax(const json& change) {
    json input = {
        {"organization_id", org_}, {"year", 2025}, {"month", 3}, {"amount", 25000}, {"paid_date", "2025-04-10"}};
    input.update(change);
    return {{"input", input}};
  }
  // The same amount goes on the debit and the credit side, so the entry balances at any size. With
  // 1e308 it is therefore the size, not a difference between the sides, that is there to be
  // refused.
  json entry(const json& change, double amount = 100000) {
    json input = {{"organization_id", org_},
                  {"date", "2025-03-13"},
                  {"description", "Setoran"},
                  {"lines", lines({{"1-1000", amount, 0}, {"3-1000", 0, amount}})}};
    input.update(change);
    return {{"input", input}};
  }

  // Ids of the rows made in SetUp, all belonging to org_.
  std::string customer_, kopi_, invoice_, bill_;
};

// Tries 8 bad texts on 11 date fields, 88 refusals in one set of books. Invoices and bills appear
// twice because their date and due date are separate fields that each need the check.
TEST_F(InputChecksTest, EveryWriterRefusesADateThatIsNotARealDay) {
  // 2100 is divisible by 100 but not by 400: no leap year.
  const char* const wrong[] = {"kemarin",    "24-03-01",  "2024-13-45", "",
                               "2025-02-29", "2025-3-01", "2100-02-29", " 2025-03-10"};
  // The texts fail in different ways: some have the wrong shape, such as a two-digit year or a
  // one-digit month, while 2025-02-29 has the right shape and fails only against the calendar.
  for (const std::string d : wrong) {
    // The table is rebuilt for each text because the arguments hold the date. run_depreciation
    // takes its arguments at the top level, with no "input" object around them.
    const struct {
      const char* command;
      json args;
    } cases[] = {
        {"create_invoice", document({{"date", d}})},
        {"create_invoice", document({{"due_date", d}})},
        {"create_bill", document({{"date", d}})},
        {"create_bill", document({{"due_date", d}})},
        {"record_invoice_payment", payment("invoice_id", invoice_, {{"date", d}})},
        {"record_bill_payment", payment("bill_id", bill_, {{"date", d}})},
        {"create_expense", expense({{"date", d}})},
        {"create_fixed_asset", asset({{"acquisition_date", d}})},
        {"mark_tax_paid", tax({{"paid_date", d}})},
        {"create_journal_entry", entry({{"date", d}})},
        {"run_depreciation", {{"organizationId", org_}, {"upToDate", d}}},
    };
    for (const auto& c : cases) {
      // Taken anew before each call, so a failure points at the command that changed the books and
      // not at an earlier one.
      const std::string before = snapshot();
      EXPECT_EQ(err(c.command, c.args), bad_date(d)) << c.command << " " << c.args;
      EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
    }
  }
  // Leap days are real days, 2000's too (divisible by 400).
  ok("create_expense", expense({{"date", "2024-02-29"}}));
  // With 2100-02-29 refused above, this pins both halves of the century rule: 2100 / 400 leaves
  // 100, 2000 / 400 leaves 0.
  ok("create_expense", expense({{"date", "2000-02-29"}}));
}

// Checks the size limit from both sides: figures at or over it are refused without a trace, then
// the largest whole amount that still fits is posted.
TEST_F(InputChecksTest, EveryWriterRefusesAnAmountThatIsNotFiniteOrTooLarge) {
  // Finite in itself, but it overflows to infinity once multiplied: the default quantity of 2
  // times this price is more than a double can hold. Both the infinite product and the bare figure
  // are expected to be worded the same.
  const double huge = 1e308;
  // The first amount that is too large, and exact as a double.
  const double bound = 7e13;
  // The row with 2e10 x 1e10 has two factors below the bound whose product, 2e20, is above it, so
  // checking the fields alone would let it through. The bill rows expect the unit price itself in
  // the message, not the line total of 2 x 7e13, and the negative one shows that the limit is on
  // size whatever the sign.
  const struct {
    const char* command;
    json args;
    std::string shown;
  } cases[] = {
      {"create_invoice", document(json::object(), {{"unit_price", huge}}), "angka terlalu besar"},
      {"create_invoice", document(json::object(), {{"quantity", huge}}), "angka terlalu besar"},
      {"create_invoice", document(json::object(), {{"quantity", 2e10}, {"unit_price", 1e10}}),
       "200.000.000.000.000.000.000"},
      {"create_bill", document(json::object(), {{"unit_price", bound}}), "70.000.000.000.000"},
      {"create_bill", document(json::object(), {{"unit_price", -bound}}), "-70.000.000.000.000"},
      {"record_invoice_payment", payment("invoice_id", invoice_, {{"amount", huge}}), "angka terlalu besar"},
      {"record_bill_payment", payment("bill_id", bill_, {{"amount", huge}}), "angka terlalu besar"},
      {"create_expense", expense({{"amount", huge}}), "angka terlalu besar"},
      {"create_fixed_asset", asset({{"acquisition_cost", huge}}), "angka terlalu besar"},
      {"create_fixed_asset", asset({{"salvage_value", huge}}), "angka terlalu besar"},
      {"mark_tax_paid", tax({{"amount", huge}}), "angka terlalu besar"},
      {"create_journal_entry", entry(json::object(), huge), "angka terlalu besar"},
      {"create_adjustment_entry", entry(json::object(), huge), "angka terlalu besar"},
      {"create_product",
       {{"input",
         {{"organization_id", org_},
          {"name", "Teh"},
          {"unit", "pak"},
          {"initial_cost", huge},
          {"initial_quantity", 1}}}},
       "angka terlalu besar"},
      {"record_product_purchase",
       {{"productId", kopi_}, {"quantity", 1}, {"costPerUnit", huge}},
       "angka terlalu besar"},
      {"stock_opname",
       {{"input",
         {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi_}, {"physical_count", huge}}})}}}},
       "angka terlalu besar"},
      {"create_scheduled_transaction",
       {{"input",
         {{"organization_id", org_},
          {"description", "Sewa"},
          {"account_code", "5-1000"},
          {"amount", huge},
          {"frequency", "monthly"},
          {"day_of_month", 1},
          {"start_date", "2025-04-01"}}}},
       "angka terlalu besar"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), bad_number(c.shown)) << c.command << " " << c.args;
    EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
  }
  // Just below the bound is a figure the books can hold, the books' debits so far included
  // and, for every entry and this one, the room its void would take.
  const int64_t used =
      sql().query_integer("SELECT SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) FROM journal_lines").value_or(0);
  // Debits of entries that could still be voided; each needs as much room again for its reversal.
  // COALESCE is needed because NULL NOT IN (...) is NULL, not true, and entries without a source
  // type would drop out of the sum.
  const int64_t voidable =
      sql()
          .query_integer(
              "SELECT SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER)) FROM journal_lines jl JOIN "
              "journal_entries je ON je.id = jl.journal_entry_id WHERE COALESCE(je.source_type, '') NOT IN "
              "('voided', 'reversal')")
          .value_or(0);
  // The new expense counts twice, as a debit and as room for its own void, hence the / 2; the - 1
  // keeps the total strictly below the bound. The last division rounds down to a whole amount. If
  // used and voidable were both 100000000 hundredths, 7000000000000000 - 1 - 200000000 =
  // 6999999799999999, halved to 3499999899999999, gives 34999998999999.
  const double room = static_cast<double>((static_cast<int64_t>(bound) * 100 - 1 - used - voidable) / 2 / 100);
  ok("create_expense", expense({{"amount", room}}));
  // The balance equals this one expense, so the refused expense of 1e308 left nothing on the
  // account.
  EXPECT_DOUBLE_EQ(balance("5-1000"), room);
}

// A count, a cost, a price or a quantity held is never below zero.
TEST_F(InputChecksTest, NegativeCountsCostsAndPricesAreRefused) {
  // Sets all three checked fields to valid values, so a row makes just one of them negative. The
  // json type is spelled out in the return because a lambda cannot deduce its type from a bare
  // braced list.
  auto product = [&](const json& change) {
    json input = {{"organization_id", org_}, {"name", "Teh"},        {"unit", "pak"},
                  {"initial_cost", 100},     {"selling_price", 150}, {"initial_quantity", 1}};
    input.update(change);
    return json{{"input", input}};
  };
  // Each refusal names the field and says it is negative, not that it is too large.
  const struct {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"stock_opname",
       {{"input",
         {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi_}, {"physical_count", -5}}})}}}},
       "Jumlah fisik tidak boleh negatif"},
      {"create_product", product({{"initial_cost", -5}}), "Harga pokok tidak boleh negatif"},
      {"create_product", product({{"initial_quantity", -5}}), "Stok awal tidak boleh negatif"},
      {"create_product", product({{"selling_price", -5}}), "Harga jual tidak boleh negatif"},
      {"update_product",
       {{"input", {{"id", kopi_}, {"name", "Kopi"}, {"unit", "kg"}, {"selling_price", -5}}}},
       "Harga jual tidak boleh negatif"},
      {"create_fixed_asset", asset({{"acquisition_cost", -5}}), "Harga perolehan tidak boleh negatif"},
      {"create_fixed_asset", asset({{"salvage_value", -5}}), "Nilai sisa tidak boleh negatif"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args;
    EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
  }
  // Zero is a count like any other.
  ok("stock_opname",
     {{"input",
       {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi_}, {"physical_count", 0}}})}}}});
  // The product opened with 10, so reading 0 shows that the count was stored and not treated as
  // absent.
  EXPECT_EQ(sql().query_real("SELECT quantity_on_hand FROM products WHERE id = ?1", kopi_), 0.0);
}

// What could never post a figure is refused in words: an expense of nothing
// (an all-zero entry), an asset life with no month to charge, a schedule day
// no month has.
TEST_F(InputChecksTest, NothingToPostOrNoMonthToPostInIsRefused) {
  // A real asset is needed so that the update row fails on its life of 0 months and not on an
  // unknown id.
  const std::string laptop = ok("create_fixed_asset", asset(json::object()))["id"];
  // Builds a monthly schedule in which only the day varies.
  auto schedule = [&](int day) {
    return json{{"input",
                 {{"organization_id", org_},
                  {"description", "Sewa"},
                  {"account_code", "5-1000"},
                  {"amount", 100000},
                  {"frequency", "monthly"},
                  {"day_of_month", day},
                  {"start_date", "2025-04-01"}}}};
  };
  // One sentence for creating and updating alike, and for 0 and -1 alike.
  const std::string life = "Masa manfaat minimal 1 bulan.";
  // The schedule messages repeat the day that was given. An expense of 0 is refused here, whereas
  // a stock count or a tax amount of 0 is accepted elsewhere in these tests.
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"create_expense", expense({{"amount", 0}}), "Jumlah biaya harus lebih dari 0"},
      {"create_expense", expense({{"amount", -5000}}), "Jumlah biaya harus lebih dari 0"},
      {"create_fixed_asset", asset({{"useful_life_months", 0}}), life},
      {"create_fixed_asset", asset({{"useful_life_months", -1}}), life},
      {"update_fixed_asset",
       {{"input", {{"id", laptop}, {"name", "Laptop"}, {"category", "equipment"}, {"useful_life_months", 0}}}},
       life},
      {"create_scheduled_transaction", schedule(0), "Tanggal setiap bulan harus antara 1 dan 31, bukan 0."},
      {"create_scheduled_transaction", schedule(-1), "Tanggal setiap bulan harus antara 1 dan 31, bukan -1."},
      {"create_scheduled_transaction", schedule(32), "Tanggal setiap bulan harus antara 1 dan 31, bukan 32."},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args;
    EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
  }
  // The edges that are months' days and lives are taken.
  ok("create_scheduled_transaction", schedule(1));
  // Day 31 is accepted even though the schedule starts in April, which has 30 days: the range is 1
  // to 31 and does not depend on the starting month.
  ok("create_scheduled_transaction", schedule(31));
  ok("create_fixed_asset", asset({{"useful_life_months", 1}}));
}

// Whatever a writer names by id must be the organization's own: another
// organization's row, or none at all, is refused before anything is written.
TEST_F(InputChecksTest, IdsOfAnotherOrganizationOrOfNothingAreRefused) {
  // The second organization gets real rows of each kind, so a lookup by id alone would find them.
  // Only a lookup that also compares the organization can refuse them.
  const std::string other = make_org("Toko Lain");
  const std::string their_contact =
      ok("create_contact",
         {{"input", {{"organization_id", other}, {"name", "Pak Budi"}, {"contact_type", "both"}}}})["id"];
  const std::string their_product = ok("create_product", {{"input",
                                                           {{"organization_id", other},
                                                            {"name", "Gula"},
                                                            {"unit", "kg"},
                                                            {"initial_cost", 1000},
                                                            {"initial_quantity", 5}}}})["id"];
  // The contact has to change along with the organization, since customer_ belongs to org_ and
  // would make this document invalid in its own right.
  json their_document = document({{"organization_id", other}, {"contact_id", their_contact}});
  const std::string their_invoice = ok("create_invoice", their_document)["id"];
  const std::string their_bill = ok("create_bill", their_document)["id"];
  // The code 1-1000 exists in both organizations, so the two cash accounts differ by id and not by
  // code.
  const std::string their_cash = account_id("1-1000", other);
  const std::string their_entry =
      post("2025-03-14", "Setoran lain", {{"1-1000", 10, 0}, {"3-1000", 0, 10}}, other)["id"];
  const std::string bank =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", account_id("1-2000")}, {"name", "BCA"}}}})["id"];
  // Inserted directly so that the row has the known id 'bt-1', which the reconcile calls below can
  // name. Its amount of 10 equals that of both journal entries offered to it.
  sql().execute(
      "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, created_at) "
      "VALUES ('bt-1', ?1, '2025-03-14', 'Setoran', 10, 'x')",
      bank);

  auto with_line = [&](const json& change) { return document(json::object(), change); };
  // The first line uses an account of org_ and both sides are 10, so the entry balances and the
  // second line's account is the one thing wrong with it.
  auto adjustment = [&](const std::string& account) {
    return json{{"input",
                 {{"organization_id", org_},
                  {"date", "2025-03-13"},
                  {"description", "Penyesuaian"},
                  {"lines", json::array({line("1-1000", 10, 0),
                                         {{"account_id", account}, {"debit_amount", 0}, {"credit_amount", 10}}})}}}};
  };
  // Where a foreign id and an invented one are both tried, they get the same sentence. Product and
  // account messages carry the id, which matters when an input has several lines; contact,
  // invoice, bill and journal messages do not.
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"create_invoice", document({{"contact_id", their_contact}}), "Kontak tidak ditemukan"},
      {"create_invoice", document({{"contact_id", "tidak-ada"}}), "Kontak tidak ditemukan"},
      {"create_invoice", with_line({{"product_id", their_product}}), "Produk " + their_product + " tidak ditemukan"},
      {"create_invoice", with_line({{"product_id", "tidak-ada"}}), "Produk tidak-ada tidak ditemukan"},
      {"create_bill", document({{"contact_id", their_contact}}), "Kontak tidak ditemukan"},
      {"create_bill", with_line({{"product_id", their_product}}), "Produk " + their_product + " tidak ditemukan"},
      {"record_invoice_payment", payment("invoice_id", their_invoice, json::object()), "Faktur tidak ditemukan"},
      {"record_bill_payment", payment("bill_id", their_bill, json::object()), "Tagihan tidak ditemukan"},
      {"create_adjustment_entry", adjustment(their_cash), "Akun " + their_cash + " tidak ditemukan"},
      {"create_adjustment_entry", adjustment("tidak-ada"), "Akun tidak-ada tidak ditemukan"},
      {"stock_opname",
       {{"input",
         {{"organization_id", org_},
          {"items", json::array({{{"product_id", their_product}, {"physical_count", 1}}})}}}},
       "Produk " + their_product + " tidak ditemukan"},
      {"create_bank_account",
       {{"input", {{"organization_id", org_}, {"account_id", their_cash}, {"name", "BRI"}}}},
       "Akun " + their_cash + " tidak ditemukan"},
      {"create_account",
       {{"input",
         {{"organization_id", org_},
          {"code", "1-1100"},
          {"name", "Kas Kecil"},
          {"account_type", "asset"},
          {"parent_id", their_cash}}}},
       "Akun " + their_cash + " tidak ditemukan"},
      {"create_fixed_asset", asset({{"source_bill_id", their_bill}}), "Tagihan tidak ditemukan"},
      {"reconcile_transaction",
       {{"bankTransactionId", "bt-1"}, {"journalEntryId", their_entry}},
       "Jurnal tidak ditemukan"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args;
    EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
  }
  // The organization's own ids are taken as before.
  ok("create_invoice", with_line({{"product_id", kopi_}, {"quantity", 1}}));
  // The same command and amount that were refused for the other organization's invoice, now with
  // an invoice of org_.
  ok("record_invoice_payment", payment("invoice_id", invoice_, json::object()));
  // Debits 1-2000, the account behind the bank account above, by the 10 that 'bt-1' records.
  const std::string own_entry = post("2025-03-14", "Setoran", {{"1-2000", 10, 0}, {"3-1000", 0, 10}})["id"];
  ok("reconcile_transaction", {{"bankTransactionId", "bt-1"}, {"journalEntryId", own_entry}});
}

// Covers the month on both sides of its range and a negative amount, then the highest month
// together with an amount of zero.
TEST_F(InputChecksTest, ATaxMarkNeedsAMonthOfTheYearAndAnAmountNotBelowZero) {
  const struct {
    json change;
    std::string error;
  } cases[] = {
      {{{"month", 13}}, "Bulan tidak valid: 13. Gunakan bulan 1 sampai 12."},
      {{{"month", 0}}, "Bulan tidak valid: 0. Gunakan bulan 1 sampai 12."},
      {{{"amount", -5}}, "Jumlah pajak tidak boleh negatif."},
  };
  for (const auto& c : cases) EXPECT_EQ(err("mark_tax_paid", tax(c.change)), c.error) << c.change;
  // One count after the loop stands in for snapshots: SetUp marks no tax as paid, so any row here
  // would come from a refused call.
  EXPECT_EQ(count("tax_payments"), 0);
  ok("mark_tax_paid", tax({{"month", 12}, {"amount", 0}}));
  // The argument is placed after the table name as SQL, so a WHERE clause can ride along with it.
  EXPECT_EQ(count("tax_payments WHERE month = 12"), 1);
}

// Unlike the commands that refuse a whole input, the import succeeds and leaves out the bad rows,
// so one broken line does not cost the user the rest of the statement.
TEST_F(InputChecksTest, StatementLinesWithAnImpossibleYearOrAmountAreSkipped) {
  const std::string bank =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", account_id("1-2000")}, {"name", "BCA"}}}})["id"];
  const std::string path = (dir_.path() / "mutasi.csv").string();
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the import opens it. The first bad row has a year equal to the largest 32-bit
  // signed integer, the second an amount that parses as a finite number but is far over the bound.
  std::ofstream(path, std::ios::binary) << "Tanggal;Keterangan;Debit;Kredit\n"
                                           "01/03/2147483647;Tahun mustahil;0;10.000\n"
                                           "02/03/2025;Angka mustahil;0;1e308\n"
                                           "03/03/2025;Setoran;0;10.000\n";
  const json result = ok("import_bank_statement", {{"bankAccountId", bank}, {"filePath", path}});
  EXPECT_EQ(result["imported_count"], 1);
  // 1 imported + 2 skipped = 3 data rows; the header is in neither count.
  EXPECT_EQ(result["skipped_count"], 2);
  EXPECT_EQ(count("bank_transactions"), 1);
  // The dot in "10.000" groups thousands, so the amount is ten thousand and not ten. A credit is
  // stored as a positive amount.
  EXPECT_EQ(sql().query_real("SELECT amount FROM bank_transactions WHERE date = '2025-03-03'"), 10000.0);
}

// An organization id that names no organization is refused in the page's
// words before anything is written, by each writer that stores rows under it
// (the database would refuse only part way, in its own English).
TEST_F(InputChecksTest, AnUnknownOrganizationIsNamedBeforeAnythingIsWritten) {
  const std::string none = "tidak-ada";
  // The statement itself is valid, so the import row can fail only on its bank account.
  const std::string statement = (dir_.path() / "mutasi.csv").string();
  std::ofstream(statement, std::ios::binary) << "Tanggal;Keterangan;Debit;Kredit\n03/03/2025;Setoran;0;10.000\n";
  // The import names a bank account rather than an organization, so its refusal speaks of the
  // account. The other rows are valid apart from the organization id.
  const struct {
    const char* command;
    json args;
    const char* refusal;
  } cases[] = {
      {"create_account",
       {{"input", {{"organization_id", none}, {"code", "9-9000"}, {"name", "Kas Kecil"}, {"account_type", "asset"}}}},
       "Organisasi tidak ditemukan."},
      {"create_contact",
       {{"input", {{"organization_id", none}, {"name", "Bu Ani"}, {"contact_type", "customer"}}}},
       "Organisasi tidak ditemukan."},
      {"create_product",
       {{"input",
         {{"organization_id", none},
          {"name", "Teh"},
          {"unit", "pak"},
          {"initial_cost", 100},
          {"initial_quantity", 1}}}},
       "Organisasi tidak ditemukan."},
      {"create_fixed_asset", asset({{"organization_id", none}}), "Organisasi tidak ditemukan."},
      {"finalize_closing",
       {{"organizationId", none},
        {"periodStart", "2025-01-01"},
        {"periodEnd", "2025-01-31"},
        {"periodType", "monthly"}},
       "Organisasi tidak ditemukan."},
      {"run_depreciation", {{"organizationId", none}, {"upToDate", "2025-12-31"}}, "Organisasi tidak ditemukan."},
      {"mark_tax_paid", tax({{"organization_id", none}}), "Organisasi tidak ditemukan."},
      {"import_bank_statement", {{"bankAccountId", none}, {"filePath", statement}}, "Rekening bank tidak ditemukan"},
  };
  for (const auto& c : cases) {
    // Adds the command's name to any failure in this pass of the loop, for both expectations at
    // once.
    SCOPED_TRACE(c.command);
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.refusal);
    EXPECT_EQ(snapshot(), before);
  }
}

// A full disk is said in the page's words, and the books keep what they had.
TEST_F(InputChecksTest, AFullDiskIsSaidPlainly) {
  {
    // The block ends the hold on the connection before the snapshot and the command below, which
    // need the database themselves.
    auto conn = db_->lock();
    const int64_t pages = conn->query_integer("PRAGMA page_count").value_or(0);
    // Capping the file at its present size makes SQLite report a full database as soon as a write
    // needs a new page, with no need to fill a real disk. Pages already free inside the file can
    // still be reused.
    conn->exec("PRAGMA max_page_count = " + std::to_string(pages));
  }
  const std::string before = snapshot();
  // The name is 200000 bytes long so that the row cannot fit in the space left on existing pages:
  // with 4096-byte pages it needs about 49 of them. A short name might be stored without the file
  // growing, and nothing would fail.
  const std::string reply =
      err("create_contact",
          {{"input", {{"organization_id", org_}, {"name", std::string(200000, 'x')}, {"contact_type", "customer"}}}});
  EXPECT_EQ(reply, "Disk penuh: perubahan tidak disimpan. Kosongkan ruang disk, lalu coba lagi");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace brivel::testing
