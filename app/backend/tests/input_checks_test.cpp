// Dates and amounts are checked on every writer: a date that is not a real
// YYYY-MM-DD day, an amount that is not finite or reaches the bound, and a tax
// month outside 1..12 are refused before anything is written.
#include <gtest/gtest.h>

#include <fstream>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

std::string bad_date(const std::string& text) {
  return "Tanggal tidak valid: " + text + ". Gunakan format YYYY-MM-DD.";
}
std::string bad_number(const std::string& shown) {
  return "Nilai tidak valid: " + shown +
         ". Angka harus berupa bilangan yang besarnya kurang dari 1.000.000.000.000.000.";
}

class InputChecksTest : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    customer_ = ok("create_contact",
                   {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
    kopi_ = ok("create_product", {{"input",
                                   {{"organization_id", org_},
                                    {"name", "Kopi"},
                                    {"unit", "kg"},
                                    {"initial_cost", 50000},
                                    {"initial_quantity", 10}}}})["id"];
    invoice_ = ok("create_invoice", document(json::object()))["id"];
    bill_ = ok("create_bill", document(json::object()))["id"];
  }

  // A valid invoice or bill input, with `change` laid over it.
  json document(const json& change, const json& line_change = json::object()) {
    json line = {{"description", "Jasa"}, {"quantity", 2}, {"unit_price", 150000}};
    line.update(line_change);
    json input = {{"organization_id", org_},
                  {"contact_id", customer_},
                  {"date", "2025-03-10"},
                  {"due_date", "2025-04-10"},
                  {"lines", json::array({line})}};
    input.update(change);
    return {{"input", input}};
  }
  json payment(const char* key, const std::string& id, const json& change) {
    json input = {{key, id}, {"amount", 1000}, {"date", "2025-03-12"}, {"organization_id", org_}};
    input.update(change);
    return {{"input", input}};
  }
  json expense(const json& change) {
    json input = {{"organization_id", org_}, {"date", "2025-03-11"}, {"account_code", "5-1000"},
                  {"description", "Gaji"},   {"amount", 75000},      {"is_paid", true}};
    input.update(change);
    return {{"input", input}};
  }
  json asset(const json& change) {
    json input = {{"organization_id", org_},      {"name", "Laptop"},
                  {"category", "equipment"},      {"acquisition_date", "2025-01-15"},
                  {"acquisition_cost", 12000000}, {"useful_life_months", 48}};
    input.update(change);
    return {{"input", input}};
  }
  json tax(const json& change) {
    json input = {
        {"organization_id", org_}, {"year", 2025}, {"month", 3}, {"amount", 25000}, {"paid_date", "2025-04-10"}};
    input.update(change);
    return {{"input", input}};
  }
  json entry(const json& change, double amount = 100000) {
    json input = {{"organization_id", org_},
                  {"date", "2025-03-13"},
                  {"description", "Setoran"},
                  {"lines", lines({{"1-1000", amount, 0}, {"3-1000", 0, amount}})}};
    input.update(change);
    return {{"input", input}};
  }

  std::string customer_, kopi_, invoice_, bill_;
};

TEST_F(InputChecksTest, EveryWriterRefusesADateThatIsNotARealDay) {
  const char* const wrong[] = {"kemarin", "24-03-01", "2024-13-45", "", "2025-02-29", "2025-3-01"};
  for (const std::string d : wrong) {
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
    };
    for (const auto& c : cases) {
      const std::string before = snapshot();
      EXPECT_EQ(err(c.command, c.args), bad_date(d)) << c.command << " " << c.args;
      EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
    }
  }
  // Leap days are real days.
  ok("create_expense", expense({{"date", "2024-02-29"}}));
}

TEST_F(InputChecksTest, EveryWriterRefusesAnAmountThatIsNotFiniteOrTooLarge) {
  const double huge = 1e308;
  const double bound = 1e15;
  const struct {
    const char* command;
    json args;
    std::string shown;
  } cases[] = {
      {"create_invoice", document(json::object(), {{"unit_price", huge}}), "1e+308"},
      {"create_invoice", document(json::object(), {{"quantity", huge}}), "1e+308"},
      {"create_invoice", document(json::object(), {{"quantity", 2e10}, {"unit_price", 1e10}}), "2e+20"},
      {"create_bill", document(json::object(), {{"unit_price", bound}}), "1e+15"},
      {"create_bill", document(json::object(), {{"unit_price", -bound}}), "-1e+15"},
      {"record_invoice_payment", payment("invoice_id", invoice_, {{"amount", huge}}), "1e+308"},
      {"record_bill_payment", payment("bill_id", bill_, {{"amount", huge}}), "1e+308"},
      {"create_expense", expense({{"amount", huge}}), "1e+308"},
      {"create_fixed_asset", asset({{"acquisition_cost", huge}}), "1e+308"},
      {"create_fixed_asset", asset({{"salvage_value", huge}}), "1e+308"},
      {"mark_tax_paid", tax({{"amount", huge}}), "1e+308"},
      {"create_journal_entry", entry(json::object(), huge), "1e+308"},
      {"create_adjustment_entry", entry(json::object(), huge), "1e+308"},
      {"create_product",
       {{"input",
         {{"organization_id", org_},
          {"name", "Teh"},
          {"unit", "pak"},
          {"initial_cost", huge},
          {"initial_quantity", 1}}}},
       "1e+308"},
      {"record_product_purchase", {{"productId", kopi_}, {"quantity", 1}, {"costPerUnit", huge}}, "1e+308"},
      {"stock_opname",
       {{"input",
         {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi_}, {"physical_count", huge}}})}}}},
       "1e+308"},
      {"create_scheduled_transaction",
       {{"input",
         {{"organization_id", org_},
          {"description", "Sewa"},
          {"account_code", "5-1000"},
          {"amount", huge},
          {"frequency", "monthly"},
          {"day_of_month", 1},
          {"start_date", "2025-04-01"}}}},
       "1e+308"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), bad_number(c.shown)) << c.command << " " << c.args;
    EXPECT_EQ(snapshot(), before) << c.command << " " << c.args;
  }
  // Just below the bound is a figure the books can hold.
  ok("create_expense", expense({{"amount", bound - 1}}));
  EXPECT_DOUBLE_EQ(balance("5-1000"), bound - 1);
}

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
  EXPECT_EQ(count("tax_payments"), 0);
  ok("mark_tax_paid", tax({{"month", 12}, {"amount", 0}}));
  EXPECT_EQ(count("tax_payments WHERE month = 12"), 1);
}

TEST_F(InputChecksTest, StatementLinesWithAnImpossibleYearOrAmountAreSkipped) {
  const std::string bank =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", account_id("1-2000")}, {"name", "BCA"}}}})["id"];
  const std::string path = (dir_.path() / "mutasi.csv").string();
  std::ofstream(path, std::ios::binary) << "Tanggal;Keterangan;Debit;Kredit\n"
                                           "01/03/2147483647;Tahun mustahil;0;10.000\n"
                                           "02/03/2025;Angka mustahil;0;1e308\n"
                                           "03/03/2025;Setoran;0;10.000\n";
  const json result = ok("import_bank_statement", {{"bankAccountId", bank}, {"filePath", path}});
  EXPECT_EQ(result["imported_count"], 1);
  EXPECT_EQ(result["skipped_count"], 2);
  EXPECT_EQ(count("bank_transactions"), 1);
  EXPECT_EQ(sql().query_real("SELECT amount FROM bank_transactions WHERE date = '2025-03-03'"), 10000.0);
}

}  // namespace
}  // namespace brivel::testing
