// Money in whole sen from the moment it is written: amounts typed with more
// than two decimals are refused naming their field, computed amounts are
// rounded half away from zero on their decimal values where they are
// computed, every entry and every trial balance balance exactly in sen,
// registers (depreciation, moving-average stock) equal the ledger to the
// sen, the books stay within the range where a sen is exact, and books
// written before all this are brought to the sen once when the file opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <random>

#include "ledger_fixture.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::testing {
namespace {

// Amounts whose value × 100 falls just below the whole sen in doubles
// (0.29 * 100 == 28.999999999999996): a cut instead of a rounding loses a sen.
const double kTyped[] = {0.29, 0.57, 1.15, 19.99};

int64_t sen(double rupiah) { return money::sen_of(rupiah); }

TEST(MoneyConversions, ComputedAmountsRoundHalfAwayFromZeroOnTheirDecimalValues) {
  const struct {
    double a, b;
    int64_t sen;
  } cases[] = {
      {1, 1.005, 101},  // 1.005 is 1.00499999999999989... in binary
      {3, 0.335, 101},  // 1.005 exactly in decimals
      {-1, 1.005, -101}, {1, 0.125, 13}, {1, -0.125, -13}, {0.29, 1, 29},
      {0.57, 1, 57},     {1.15, 1, 115}, {19.99, 1, 1999}, {7, 1285714.2857142857, 900000000},
      {0.1, 0.2, 2},  // 0.02 exactly
      {1e-30, 1, 0},     {2, 0.0049, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(money::product_sen(c.a, c.b), c.sen) << c.a << " x " << c.b;
  // Past 64 bits of sen the product saturates instead of wrapping.
  EXPECT_EQ(money::product_sen(1e300, 1e300), INT64_MAX);
  EXPECT_EQ(money::product_sen(-1e300, 1e300), -INT64_MAX);
  for (double typed : kTyped) {
    EXPECT_TRUE(money::is_whole_sen(typed)) << typed;
    EXPECT_EQ(money::rupiah(money::sen_of(typed)), typed);
  }
  EXPECT_FALSE(money::is_whole_sen(0.1 + 0.2));
  EXPECT_FALSE(money::is_whole_sen(33.333));
  EXPECT_EQ(money::divide_sen(900000000, 7), 128571429);
  EXPECT_EQ(money::divide_sen(-5, 2), -3);
}

// Rounding an amount to the sen reads an amount held to the sen straight off; it must
// agree with the decimal rounding of the product path for every size up to the limit,
// whole sen or not, on both sides of where sen stop having doubles of their own.
TEST(MoneyConversions, RoundingToTheSenAgreesWithTheDecimalRoundingAtEverySize) {
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<int> digits(0, 15);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 200000; ++i) {
    const auto sen = static_cast<int64_t>(unit(random) * std::pow(10.0, digits(random) + 2));
    const double held = money::rupiah(i % 2 == 0 ? sen : -sen);
    const double computed = held * (1 + (unit(random) - 0.5) * 1e-9);
    const double half = held + 0.005;  // 1.005 lies below the half in binary, not in decimals
    for (double amount : {held, computed, half, std::nextafter(held, 0.0), std::nextafter(held, 1e20)}) {
      if (!(std::fabs(amount) < money::kLimit)) continue;
      ASSERT_EQ(money::round_sen(amount), money::product_sen(amount, 1.0)) << std::setprecision(17) << amount;
    }
  }
}

TEST(MoneyTexts, IndonesianNotationWithTheSenAndNoExponent) {
  const struct {
    double amount;
    const char* rupiah;
  } amounts[] = {
      {234567.89, "Rp 234.567,89"},
      {-228000, "-Rp 228.000"},
      {200000, "Rp 200.000"},
      {12.5, "Rp 12,5"},
      {1.005, "Rp 1,01"},  // half away from zero on the decimal value, as the books round
      {-0.004, "Rp 0"},    // never "-Rp 0"
      {0.29, "Rp 0,29"},
      {4899999.999999999, "Rp 4.900.000"},
      // 2.67499999999999982... in binary: the decimal value's half goes up, never cut.
      {2.675, "Rp 2,68"},
      {-2.675, "-Rp 2,68"},
      {0.285, "Rp 0,29"},
      {69999999999999.99, "Rp 69.999.999.999.999,99"},
      {std::nan(""), "Rp 0"},
  };
  for (const auto& c : amounts) EXPECT_EQ(text::rupiah_text(c.amount), c.rupiah) << c.amount;

  const struct {
    double value;
    int decimals;
    const char* text;
  } numbers[] = {
      {1234, 0, "1.234"},
      {115.23, 1, "115,2"},
      {-38.14, 1, "-38,1"},
      {115.27, 1, "115,3"},  // the nearest, not the digits cut
      {2.9996, 3, "3"},
      {80, 1, "80"},
      {-0.04, 1, "0"},
      {999, 0, "999"},
      {71e12, 2, "71.000.000.000.000"},
      {2e20, 0, "200.000.000.000.000.000.000"},
      {std::numeric_limits<double>::infinity(), 0, "bukan angka"},
  };
  for (const auto& c : numbers) EXPECT_EQ(text::number_text(c.value, c.decimals), c.text) << c.value;
  // Whole rupiah in texts: the sen first, then cut, so a sum a hair under a
  // rupiah (4,900,000.00 added up as 4899999.999999999) is not shown a rupiah low.
  const struct {
    double amount;
    const char* whole;
    const char* grouped;
  } wholes[] = {
      {4899999.999999999, "4900000", "4.900.000"},
      {-4899999.999999999, "-4900000", "4.900.000"},
      {1234567.9, "1234567", "1.234.567"},
      {-50000.75, "-50000", "50.000"},
      {-0.4, "0", "0"},
  };
  for (const auto& c : wholes) {
    EXPECT_EQ(money::whole_rupiah(c.amount), c.whole) << c.amount;
    EXPECT_EQ(money::grouped_magnitude(c.amount), c.grouped) << c.amount;
  }
  // However large, every digit is written out and grouped: 301 digits in 101 groups.
  const std::string huge = text::number_text(-1e300);
  EXPECT_EQ(huge.substr(0, 3), "-1.");
  EXPECT_EQ(huge.size(), 1 + 301 + 100);
  EXPECT_EQ(huge.find('e'), std::string::npos);
}

TEST(MoneyConversions, LinesComeToTheSenWithTheDifferenceOnTheLargestRoundedLine) {
  // Dr 33.333 + 33.333 + 33.334 / Cr 100: 33.33 + 33.33 + 33.33 leaves a sen,
  // taken by the largest of the lines the rounding moved (33.334); the
  // credit of 100, already whole (the cash as paid), keeps its amount.
  std::vector<money::SenLine> lines = {{33.333, 0}, {33.333, 0}, {33.334, 0}, {0, 100}};
  int changed = 0;
  ASSERT_TRUE(money::to_whole_sen(lines, &changed));
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(lines[0].debit, 33.33);
  EXPECT_EQ(lines[2].debit, 33.34);
  EXPECT_EQ(lines[3].credit, 100);
  // Whole sen a sen apart: the largest line takes it, as before.
  std::vector<money::SenLine> apart_by_a_sen = {{100, 0}, {0, 99.99}};
  ASSERT_TRUE(money::to_whole_sen(apart_by_a_sen, &changed));
  EXPECT_EQ(apart_by_a_sen[0].debit, 99.99);
  // A rounded line that cannot take it (it would fall below zero) leaves it to the largest.
  std::vector<money::SenLine> tiny = {{100, 0}, {0, 0.004}, {0, 99.99}};
  ASSERT_TRUE(money::to_whole_sen(tiny, &changed));
  EXPECT_EQ(tiny[0].debit, 99.99);
  EXPECT_EQ(tiny[1].credit, 0);
  // Whole sen that balance stay as they are.
  std::vector<money::SenLine> whole = {{19.99, 0}, {0, 19.99}};
  ASSERT_TRUE(money::to_whole_sen(whole, &changed));
  EXPECT_EQ(changed, 0);
  // Sides a rupiah apart are no rounding.
  std::vector<money::SenLine> apart = {{101, 0}, {0, 100}};
  EXPECT_FALSE(money::to_whole_sen(apart, &changed));
  EXPECT_EQ(apart[0].debit, 101);
}

class MoneyInSen : public LedgerTest {
 protected:
  json trial_balance(const std::string& start, const std::string& end) {
    return ok("generate_trial_balance", {{"organizationId", org_}, {"startDate", start}, {"endDate", end}});
  }
  json balance_sheet(const std::string& as_of) {
    return ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", as_of}});
  }
  json journal(const std::vector<json>& ls, const std::string& date = "2025-03-10") {
    return {{"input", {{"organization_id", org_}, {"date", date}, {"description", "Uji"}, {"lines", json(ls)}}}};
  }
  // Every line whole sen and every entry balanced exactly in sen.
  void expect_whole_sen_books() {
    EXPECT_EQ(count("journal_lines WHERE debit_amount != ROUND(debit_amount, 2) OR credit_amount != "
                    "ROUND(credit_amount, 2)"),
              0);
    EXPECT_EQ(count("(SELECT journal_entry_id FROM journal_lines GROUP BY journal_entry_id HAVING "
                    "SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) != SUM(CAST(ROUND(credit_amount * 100) AS "
                    "INTEGER)))"),
              0);
  }
  std::string pdf_text(const std::string& type, const std::string& start, const std::string& end) {
    const std::string file = (dir_.path() / (type + ".pdf")).string();
    ok("export_report_pdf", {{"input",
                              {{"organization_id", org_},
                               {"report_type", type},
                               {"start_date", start},
                               {"end_date", end},
                               {"file_path", file},
                               {"organization_name", "Toko Maju"}}}});
    std::string out;
    if (FILE* pipe = ::popen(("pdftotext -layout '" + file + "' - 2>&1").c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
      ::pclose(pipe);
    }
    // Each run of spaces as one space, so a row reads as its cells in order.
    std::string text;
    for (char c : out)
      if (!(c == ' ' && !text.empty() && text.back() == ' ')) text += c;
    return text;
  }
};

TEST_F(MoneyInSen, TypedAmountsJustBelowTheSenKeepEverySenInEveryReport) {
  int64_t total = 0;
  int day = 1;
  for (double amount : kTyped) {
    // January: revenue in cash; each amount also opens February's ledger.
    char date[16];
    std::snprintf(date, sizeof date, "2025-01-%02d", day++);
    post(date, "Penjualan", {{"1-1000", amount, 0}, {"4-1000", 0, amount}});
    total += sen(amount);
  }
  const json tb = trial_balance("2025-01-01", "2025-01-31");
  EXPECT_EQ(tb["total_debit"].get<double>(), money::rupiah(total));
  EXPECT_EQ(tb["total_credit"].get<double>(), money::rupiah(total));
  // The balance sheet's current earnings: revenue not yet closed.
  const json sheet = balance_sheet("2025-01-31");
  EXPECT_EQ(sheet["total_assets"].get<double>(), money::rupiah(total));
  EXPECT_EQ(sheet["total_equity"].get<double>(), money::rupiah(total));
  ASSERT_EQ(sheet["equity_lines"].size(), 1u);
  EXPECT_EQ(sheet["equity_lines"][0]["balance"].get<double>(), money::rupiah(total));
  const json income = ok("generate_income_statement",
                         {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-01-31"}});
  EXPECT_EQ(income["total_revenue"].get<double>(), money::rupiah(total));
  EXPECT_EQ(income["net_profit"].get<double>(), money::rupiah(total));
  // February's ledger opens with January's cash, and runs on by the sen.
  post("2025-02-03", "Beli", {{"5-1000", 0.29, 0}, {"1-1000", 0, 0.29}});
  const json ledger = ok("generate_general_ledger", {{"organizationId", org_},
                                                     {"accountId", account_id("1-1000")},
                                                     {"startDate", "2025-02-01"},
                                                     {"endDate", "2025-02-28"}});
  EXPECT_EQ(ledger["opening_balance"].get<double>(), money::rupiah(total));
  EXPECT_EQ(ledger["entries"][0]["running_balance"].get<double>(), money::rupiah(total - 29));
  EXPECT_EQ(ledger["closing_balance"].get<double>(), money::rupiah(total - 29));
  // The PDF prints whole rupiah (22.00 here; a sum a hair below 22, cut, would print 21) and the books balance.
  const std::string pdf = pdf_text("trial_balance", "2025-01-01", "2025-01-31");
  const std::string whole = std::to_string(total / 100);
  EXPECT_NE(pdf.find("TOTAL " + whole + " " + whole), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("Status: SEIMBANG"), std::string::npos) << pdf;
  expect_whole_sen_books();
}

TEST_F(MoneyInSen, ComputedLineTotalsRoundOnTheDecimalValues) {
  const std::string customer = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
  const struct { double quantity, price; } lines[] = {{1, 1.005}, {3, 0.335}, {2, 0.125}};
  json input_lines = json::array();
  int64_t total = 0;
  for (const auto& l : lines) {
    input_lines.push_back({{"description", "Barang"}, {"quantity", l.quantity}, {"unit_price", l.price}});
    total += money::product_sen(l.quantity, l.price);
  }
  EXPECT_EQ(total, 101 + 101 + 25);
  const json invoice = ok("create_invoice", {{"input",
                                              {{"organization_id", org_},
                                               {"contact_id", customer},
                                               {"date", "2025-03-10"},
                                               {"due_date", "2025-04-10"},
                                               {"lines", input_lines}}}});
  EXPECT_EQ(invoice["total_amount"].get<double>(), money::rupiah(total));
  EXPECT_EQ(invoice["lines"][0]["amount"].get<double>(), 1.01);
  EXPECT_EQ(invoice["lines"][1]["amount"].get<double>(), 1.01);
  EXPECT_EQ(sql().query_real("SELECT SUM(amount) FROM invoice_lines"), money::rupiah(total));
  EXPECT_EQ(balance("1-3000"), money::rupiah(total));
  EXPECT_EQ(balance("4-1000"), -money::rupiah(total));
  // Paying what remains to the sen settles it; a sen more is refused.
  EXPECT_EQ(err("record_invoice_payment", {{"input",
                                            {{"invoice_id", invoice["id"]},
                                             {"amount", money::rupiah(total + 1)},
                                             {"date", "2025-03-12"},
                                             {"organization_id", org_}}}}),
            "Jumlah bayar (Rp 2,28) melebihi sisa tagihan (Rp 2,27).");
  EXPECT_EQ(ok("record_invoice_payment", {{"input",
                                           {{"invoice_id", invoice["id"]},
                                            {"amount", money::rupiah(total)},
                                            {"date", "2025-03-12"},
                                            {"organization_id", org_}}}}),
            "paid");
  expect_whole_sen_books();
}

TEST_F(MoneyInSen, TypedAmountsWithMoreThanTwoDecimalsAreRefusedNamingTheirField) {
  const std::string customer = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
  const std::string invoice =
      ok("create_invoice",
         {{"input",
           {{"organization_id", org_},
            {"contact_id", customer},
            {"date", "2025-03-10"},
            {"due_date", "2025-04-10"},
            {"lines", json::array({{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", 1000}}})}}}})["id"];
  const json asset = {{"organization_id", org_},          {"name", "Laptop"},         {"category", "equipment"},
                      {"acquisition_date", "2025-01-15"}, {"acquisition_cost", 1200}, {"useful_life_months", 12}};
  auto with = [](json base, const char* key, double value) {
    base[key] = value;
    return json{{"input", base}};
  };
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      // The adjustment that balanced within a tenth of a sen and left the trial balance a sen out.
      {"create_adjustment_entry",
       journal(
           {line("5-1000", 33.333, 0), line("5-1000", 33.333, 0), line("5-1000", 33.334, 0), line("1-1000", 0, 100)}),
       "Jumlah debit baris 1 maksimal dua angka desimal"},
      {"create_journal_entry", journal({line("5-1000", 0.004, 0), line("5-1000", 0.004, 0), line("1-1000", 0, 0.008)}),
       "Jumlah debit baris 1 maksimal dua angka desimal"},
      {"create_journal_entry", journal({line("5-1000", 10, 0), line("1-1000", 0, 10.001)}),
       "Jumlah kredit baris 2 maksimal dua angka desimal"},
      {"create_expense",
       {{"input",
         {{"organization_id", org_},
          {"date", "2025-03-11"},
          {"account_code", "5-1000"},
          {"description", "Gaji"},
          {"amount", 75000.125},
          {"is_paid", true}}}},
       "Jumlah biaya maksimal dua angka desimal"},
      {"record_invoice_payment",
       {{"input", {{"invoice_id", invoice}, {"amount", 0.005}, {"date", "2025-03-12"}, {"organization_id", org_}}}},
       "Jumlah bayar maksimal dua angka desimal"},
      {"create_fixed_asset", with(asset, "acquisition_cost", 1200.001), "Harga perolehan maksimal dua angka desimal"},
      {"create_fixed_asset", with(asset, "salvage_value", 0.333), "Nilai sisa maksimal dua angka desimal"},
      {"create_scheduled_transaction",
       {{"input",
         {{"organization_id", org_},
          {"description", "Sewa"},
          {"account_code", "5-1000"},
          {"amount", 1500.505},
          {"frequency", "monthly"},
          {"day_of_month", 1},
          {"start_date", "2025-04-01"}}}},
       "Jumlah transaksi berulang maksimal dua angka desimal"},
      {"mark_tax_paid",
       {{"input",
         {{"organization_id", org_}, {"year", 2025}, {"month", 3}, {"amount", 25.125}, {"paid_date", "2025-04-10"}}}},
       "Jumlah pajak maksimal dua angka desimal"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command;
    EXPECT_EQ(snapshot(), before) << c.command;
  }
  // Two decimals are taken as typed.
  ok("create_adjustment_entry",
     journal({line("5-1000", 33.33, 0), line("5-1000", 33.33, 0), line("5-1000", 33.34, 0), line("1-1000", 0, 100)}));
  EXPECT_EQ(trial_balance("2025-03-01", "2025-03-31")["total_debit"],
            trial_balance("2025-03-01", "2025-03-31")["total_credit"]);
  expect_whole_sen_books();
}

TEST_F(MoneyInSen, NegativeAmountsAreRefusedAsNegativeNotAsTooLarge) {
  const std::string product = ok("create_product", {{"input",
                                                     {{"organization_id", org_},
                                                      {"name", "Kopi"},
                                                      {"unit", "kg"},
                                                      {"initial_cost", 500},
                                                      {"initial_quantity", 10}}}})["id"];
  const json asset = ok("create_fixed_asset", {{"input",
                                                {{"organization_id", org_},
                                                 {"name", "Laptop"},
                                                 {"category", "equipment"},
                                                 {"acquisition_date", "2025-01-15"},
                                                 {"acquisition_cost", 1200000},
                                                 {"useful_life_months", 12}}}});
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"create_fixed_asset",
       {{"input",
         {{"organization_id", org_},
          {"name", "Mesin"},
          {"category", "equipment"},
          {"acquisition_date", "2025-01-15"},
          {"acquisition_cost", 1200000},
          {"useful_life_months", 12},
          {"salvage_value", -600000}}}},
       "Nilai sisa tidak boleh negatif"},
      {"update_fixed_asset",
       {{"input",
         {{"id", asset["id"]},
          {"name", "Laptop"},
          {"category", "equipment"},
          {"useful_life_months", 12},
          {"salvage_value", -600000}}}},
       "Nilai sisa tidak boleh negatif"},
      {"record_product_purchase",
       {{"productId", product}, {"quantity", -1}, {"costPerUnit", 500}},
       "Jumlah tidak boleh negatif"},
      {"record_product_purchase",
       {{"productId", product}, {"quantity", 1}, {"costPerUnit", -500}},
       "Harga per unit tidak boleh negatif"},
      {"record_product_sale", {{"productId", product}, {"quantity", -2}}, "Jumlah tidak boleh negatif"},
  };
  for (const auto& c : cases) {
    const std::string before = snapshot();
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command;
    EXPECT_EQ(snapshot(), before) << c.command;
  }
}

TEST_F(MoneyInSen, DepreciationReachesCostLessSalvageExactlyInRegisterAndLedger) {
  const double cost = 10000000, salvage = 1000000;
  const int life = 7;
  const std::string id = ok("create_fixed_asset", {{"input",
                                                    {{"organization_id", org_},
                                                     {"name", "Laptop"},
                                                     {"category", "equipment"},
                                                     {"acquisition_date", "2025-01-15"},
                                                     {"acquisition_cost", cost},
                                                     {"useful_life_months", life},
                                                     {"salvage_value", salvage}}}})["id"];
  // Three months first, the rest in a second run.
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2025-04-30"}});
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2025-12-31"}});
  const int64_t base = sen(cost) - sen(salvage);
  const int64_t monthly = (base + life / 2) / life;  // rounded to the sen
  const json rows = ok("list_asset_depreciation", {{"assetId", id}});
  ASSERT_EQ(rows.size(), static_cast<size_t>(life));
  int64_t register_total = 0;
  for (int i = 0; i < life; ++i) {
    const int64_t expected = i + 1 < life ? monthly : base - (life - 1) * monthly;
    EXPECT_EQ(rows[i]["amount"].get<double>(), money::rupiah(expected)) << "month " << i + 1;
    register_total += sen(rows[i]["amount"].get<double>());
  }
  EXPECT_EQ(register_total, base);
  EXPECT_EQ(balance("1-7001"), -money::rupiah(base));
  const json listed = ok("list_fixed_assets", {{"organizationId", org_}})[0];
  EXPECT_EQ(listed["total_depreciation"].get<double>(), money::rupiah(base));
  EXPECT_EQ(listed["book_value"].get<double>(), salvage);
  EXPECT_EQ(listed["monthly_depreciation"].get<double>(), money::rupiah(monthly));
  EXPECT_EQ(listed["asset"]["status"], "fully_depreciated");
  expect_whole_sen_books();
}

TEST_F(MoneyInSen, MovingAverageCostOfSalesKeepsTheLedgerEqualToTheStockValue) {
  const std::string supplier = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Pak Budi"}, {"contact_type", "both"}}}})["id"];
  const std::string product = ok("create_product", {{"input",
                                                     {{"organization_id", org_},
                                                      {"name", "Beras"},
                                                      {"unit", "kg"},
                                                      {"initial_cost", 0},
                                                      {"initial_quantity", 0}}}})["id"];
  auto document = [&](const char* command, double quantity, double price, const char* category) {
    json input = {
        {"organization_id", org_},
        {"contact_id", supplier},
        {"date", "2025-03-10"},
        {"due_date", "2025-04-10"},
        {"lines",
         json::array(
             {{{"description", "Beras"}, {"product_id", product}, {"quantity", quantity}, {"unit_price", price}}})}};
    if (category) input["category"] = category;
    ok(command, {{"input", input}});
  };
  auto expect_ledger_equals_stock = [&](const std::string& after) {
    const json summary = ok("get_product_summary", {{"organizationId", org_}});
    const json p = ok("list_products", {{"organizationId", org_}})[0];
    EXPECT_EQ(sen(summary["total_inventory_value"].get<double>()), sen(balance("1-4000"))) << after;
    EXPECT_EQ(summary["total_inventory_value"].get<double>(),
              money::rupiah(money::product_sen(p["quantity_on_hand"].get<double>(), p["average_cost"].get<double>())))
        << after;
  };
  // Unit costs keep their precision; what they post is rounded once.
  document("create_bill", 3, 1000, "inventory");
  document("create_bill", 9, 1234.567, "inventory");  // 11,111.103 → 11,111.10
  expect_ledger_equals_stock("two purchases");
  EXPECT_EQ(sen(balance("1-4000")), 3 * 100000 + money::product_sen(9, 1234.567));
  int64_t sold = 0;
  for (double quantity : {1.0, 2.0, 4.0, 0.5, 4.5}) {
    document("create_invoice", quantity, 2000, nullptr);
    expect_ledger_equals_stock("a sale of " + std::to_string(quantity));
    sold += money::product_sen(quantity, 2000);
  }
  // Every unit sold: the inventory is empty and cost of sales took all purchases.
  EXPECT_EQ(sen(balance("1-4000")), 0);
  EXPECT_EQ(sen(balance("5-2000")), 3 * 100000 + money::product_sen(9, 1234.567));
  EXPECT_EQ(sen(balance("4-1000")), -sold);
  expect_whole_sen_books();
}

TEST_F(MoneyInSen, TheBooksStayWhereEverySenIsExactAndEveryEntryCanBeVoided) {
  // A typed sen above about 70 trillion is no longer held exactly.
  EXPECT_EQ(
      err("create_journal_entry",
          journal({line("1-1000", 71000000000000.01, 0), line("3-1000", 0, 71000000000000.01)})),
      "Nilai tidak valid: 71.000.000.000.000. Angka harus berupa bilangan yang besarnya kurang dari 70.000.000.000.000.");
  // An entry keeps room for its own void: 36 trillion and its mirror would pass the limit, so
  // it is refused up front, naming the limit and the largest entry that still fits, in plain
  // digits.
  const std::string before = snapshot();
  const std::string typo =
      err("create_journal_entry", journal({line("1-1000", 36000000000000, 0), line("3-1000", 0, 36000000000000)}));
  EXPECT_NE(typo.find("melebihi batas Rp 70.000.000.000.000"), std::string::npos) << typo;
  EXPECT_NE(typo.find("Rp 34.999.999.999.999,99."), std::string::npos) << typo;
  EXPECT_EQ(typo.find("e+"), std::string::npos) << typo;
  EXPECT_EQ(snapshot(), before);

  const double big = 30000000000000;  // thirty trillion: it and its mirror fit
  const std::string first = ok("create_journal_entry", journal({line("1-1000", big, 0), line("3-1000", 0, big)}))["id"];
  // A second would leave no room for both voids.
  const std::string refused = err("create_journal_entry", journal({line("1-1000", big, 0), line("3-1000", 0, big)}));
  EXPECT_NE(refused.find("melebihi batas Rp 70.000.000.000.000"), std::string::npos) << refused;
  // What still fits with its mirror posts; every accepted entry is then voided, the last one
  // when the books stand one sen below the limit.
  const int64_t rest = (money::kLimitSen - 1 - 2 * sen(big)) / 2;
  const std::string second =
      ok("create_journal_entry",
         journal({line("1-1000", money::rupiah(rest), 0), line("3-1000", 0, money::rupiah(rest))}))["id"];
  EXPECT_NE(err("create_journal_entry", journal({line("1-1000", 0.01, 0), line("3-1000", 0, 0.01)})).find("melebihi"),
            std::string::npos);
  EXPECT_FALSE(ok("preview_void_journal_entry", {{"journalEntryId", first}})["refusal"].is_string());
  ok("delete_journal_entry", {{"journalEntryId", first}});
  ok("delete_journal_entry", {{"journalEntryId", second}});
  // Both undone to the sen, and the books' debits, mirrors included, stay below the limit.
  const json tb = trial_balance("2000-01-01", "2099-12-31");
  EXPECT_EQ(tb["total_debit"], 0);
  EXPECT_EQ(tb["total_credit"], 0);
  EXPECT_EQ(count("journal_entries WHERE source_type = 'reversal'"), 2);
  EXPECT_EQ(sql().query_integer("SELECT SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) FROM journal_lines"),
            2 * sen(big) + 2 * rest);
  EXPECT_LT(2 * sen(big) + 2 * rest, money::kLimitSen);
  // Voided entries and their mirrors hold their room for good: a new entry fits in what is left.
  EXPECT_NE(err("create_journal_entry", journal({line("1-1000", 0.01, 0), line("3-1000", 0, 0.01)})).find("melebihi"),
            std::string::npos);
  expect_whole_sen_books();
}

// Random books: typed amounts with three decimals are refused, computed ones
// rounded; every entry and every trial balance balance exactly in sen, and the
// trial balance equals the lines summed independently, line by line in sen.
TEST_F(MoneyInSen, RandomBooksBalanceExactlyInSen) {
  std::mt19937 random(20261214);
  const std::string customer = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
  const char* const codes[] = {"1-1000", "1-2000", "3-1000", "4-1000", "5-1000", "5-2000"};
  std::uniform_int_distribution<int> pick(0, 5), cents(1, 9999999), thousandths(1, 99999999), kind(0, 3);
  int refused = 0;
  for (int i = 0; i < 120; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
    switch (kind(random)) {
      case 0: {  // to the sen: posts
        const double amount = money::rupiah(cents(random));
        ok("create_journal_entry",
           journal({line(codes[pick(random)], amount, 0), line(codes[pick(random)], 0, amount)}, date));
        break;
      }
      case 1: {  // a thousandth of a rupiah: refused unless it is whole sen
        const int64_t thousandth = thousandths(random);
        const double amount = static_cast<double>(thousandth) / 1000.0;
        const bool whole = thousandth % 10 == 0;
        const bridge::Reply reply =
            call("create_journal_entry",
                 journal({line(codes[pick(random)], amount, 0), line(codes[pick(random)], 0, amount)}, date));
        EXPECT_EQ(reply.ok, whole) << amount;
        if (!whole) ++refused;
        break;
      }
      default: {  // an invoice of quantities × prices with three decimals
        json ls = json::array();
        for (int k = 0; k < 3; ++k)
          ls.push_back({{"description", "Barang"},
                        {"quantity", static_cast<double>(1 + pick(random))},
                        {"unit_price", static_cast<double>(thousandths(random)) / 1000.0}});
        ok("create_invoice", {{"input",
                               {{"organization_id", org_},
                                {"contact_id", customer},
                                {"date", date},
                                {"due_date", date},
                                {"lines", ls}}}});
      }
    }
  }
  EXPECT_GT(refused, 0);
  expect_whole_sen_books();
  const json tb = trial_balance("2025-01-01", "2025-12-31");
  EXPECT_EQ(tb["total_debit"], tb["total_credit"]);
  // The same figures from the lines, each rounded to the sen and summed as integers.
  auto st = sql().query(
      "SELECT a.code, SUM(CAST(ROUND(jl.debit_amount * 100) AS INTEGER) - CAST(ROUND(jl.credit_amount * 100) AS "
      "INTEGER)) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id GROUP BY a.code ORDER BY a.code");
  int64_t debit = 0;
  size_t row = 0;
  while (st.step()) {
    const int64_t net = st.integer(1);
    if (net > 0) debit += net;
    if (net == 0) continue;
    ASSERT_LT(row, tb["lines"].size());
    EXPECT_EQ(tb["lines"][row]["account_code"], st.text(0));
    EXPECT_EQ(
        sen(tb["lines"][row]["debit_balance"].get<double>()) - sen(tb["lines"][row]["credit_balance"].get<double>()),
        net);
    ++row;
  }
  EXPECT_EQ(sen(tb["total_debit"].get<double>()), debit);
}

// A book written before amounts were held to the sen: its rows laid down
// directly as that version wrote them, sub-sen lines, a depreciation run of
// 1,285,714.2857... a month and an annual closing entry from unrounded
// balances. Opening it brings every line to the sen once.
TEST_F(MoneyInSen, OlderBooksAreBroughtToTheSenOnceWhenTheFileOpens) {
  auto entry = [&](const std::string& id, int64_t number, const std::string& date, const char* type,
                   const std::vector<std::tuple<std::string, double, double>>& ls) {
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
        "is_posted, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'lama', ?5, ?6, 1, 'x', 'x')",
        id, org_, number, date, type,
        std::string(type) == "depreciation" ? std::optional<std::string>("fa-old") : std::nullopt);
    int k = 0;
    for (const auto& [code, debit, credit] : ls)
      sql().execute(
          "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES (?1, ?2, "
          "?3, ?4, ?5)",
          id + "-" + std::to_string(k++), id, account_id(code), debit, credit);
  };
  // What the commands make first; the old rows go in after, straight into the tables.
  const std::string contact = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
  ok("create_account",
     {{"input",
       {{"organization_id", org_}, {"code", "1-7001"}, {"name", "Akumulasi Penyusutan"}, {"account_type", "asset"}}}});
  ok("create_account",
     {{"input",
       {{"organization_id", org_}, {"code", "5-3000"}, {"name", "Beban Penyusutan"}, {"account_type", "expense"}}}});
  // An adjustment accepted within a tenth of a sen, and a sale of 3 × 0.335.
  entry("adj", 1, "2024-03-10", "adjustment",
        {{"5-1000", 33.333, 0}, {"5-1000", 33.333, 0}, {"5-1000", 33.334, 0}, {"1-1000", 0, 100}});
  entry("inv", 2, "2024-03-11", "invoice", {{"1-3000", 3 * 0.335, 0}, {"4-1000", 0, 3 * 0.335}});
  sql().execute(
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, created_at, updated_at) VALUES ('doc', ?1, 'INV-0001', ?2, '2024-03-11', '2024-04-11', "
      "'paid', ?3, 'inv', 'x', 'x')",
      org_, contact, 3 * 0.335);
  // Paid in full in three payments of 0.335 into Kas: each alone rounds to 0.34.
  for (int p = 1; p <= 3; ++p) {
    const std::string id = "pay-" + std::to_string(p);
    entry(id, 10 + p, "2024-03-2" + std::to_string(p), "payment", {{"1-1000", 0.335, 0}, {"1-3000", 0, 0.335}});
    sql().execute(
        "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, created_at) "
        "VALUES (?1, 'doc', ?2, 0.335, ?3, ?4, 'x')",
        "row-" + id, org_, "2024-03-2" + std::to_string(p), id);
  }
  // A second sale of 1.005: the year's revenue lines round to 2 × 1.01 while
  // the closing, from the unrounded balance, carries 2.01.
  entry("inv2", 14, "2024-04-11", "manual", {{"1-1000", 3 * 0.335, 0}, {"4-1000", 0, 3 * 0.335}});
  sql().execute(
      "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, amount) VALUES ('doc-1', 'doc', "
      "'x', 3, 0.335, ?1)",
      3 * 0.335);
  // Seven months of a 10,000,000 laptop with 1,000,000 salvage, as the old run posted them.
  const double raw_month = 9000000.0 / 7;
  sql().execute(
      "INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost, "
      "useful_life_months, salvage_value, status, created_at, updated_at) VALUES ('fa-old', ?1, 'Laptop', "
      "'AST-0001', 'equipment', '2024-01-15', 10000000, 7, 1000000, 'fully_depreciated', 'x', 'x')",
      org_);
  for (int m = 1; m <= 7; ++m) {
    const std::string id = "dep-" + std::to_string(m);
    char date[16];
    std::snprintf(date, sizeof date, "2024-%02d-28", m);
    entry(id, 2 + m, date, "depreciation", {{"5-3000", raw_month, 0}, {"1-7001", 0, raw_month}});
    sql().execute(
        "INSERT INTO asset_depreciation (id, asset_id, journal_entry_id, period_date, amount, created_at) VALUES "
        "(?1, 'fa-old', ?2, ?3, ?4, 'x')",
        "row-" + id, id, date, raw_month);
  }
  // The annual closing from unrounded balances: revenue 2 × 1.005, expenses 100 + 7 × raw_month.
  const double expenses = 100 + 7 * raw_month;
  entry("close", 10, "2024-12-31", "closing",
        {{"4-1000", 6 * 0.335, 0},
         {"5-1000", 0, 100},
         {"5-3000", 0, 7 * raw_month},
         {"3-2000", expenses - 6 * 0.335, 0}});
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, closed_at, "
      "closing_journal_entry_id) VALUES ('cp', ?1, 'annual', '2024-01-01', '2024-12-31', 'closed', 'x', 'close')",
      org_);
  // Every line with a fraction of a sen moves; the payments' second entry
  // moves again to its payment (0.34 → 0.33, two lines) and the closing's
  // revenue line to the year's revenue (2.01 → 2.02) with its retained earnings line.
  const int64_t sub_sen = count(
      "journal_lines WHERE debit_amount != ROUND(debit_amount, 2) OR credit_amount != "
      "ROUND(credit_amount, 2)");
  EXPECT_GE(sub_sen, 3 + 2 + 7 * 2 + 2);
  // The file is as that version left it: without the record of this step.
  sql().exec("DROP TABLE amounts_in_sen");
  reopen();

  expect_whole_sen_books();
  EXPECT_EQ(sql().query_integer("SELECT lines_moved FROM amounts_in_sen"), sub_sen + 2 + 2);
  EXPECT_EQ(sql().query_integer("SELECT documents_moved FROM amounts_in_sen"), 1);
  // The adjustment: the cash line keeps the 100 paid; the largest rounded debit takes the sen.
  EXPECT_EQ(sql().query_real("SELECT credit_amount FROM journal_lines WHERE id = 'adj-3'"), 100);
  EXPECT_EQ(sql().query_real("SELECT debit_amount FROM journal_lines WHERE id = 'adj-2'"), 33.34);
  // The paid invoice: payments 0.34, 0.33, 0.34, nothing remaining, and
  // each payment's cash line as the payment; the receivable is empty.
  const json detail = ok("get_invoice_detail", {{"invoiceId", "doc"}});
  EXPECT_EQ(detail["remaining"], 0.0) << detail;
  EXPECT_EQ(detail["total_paid"], 1.01);
  for (const auto& [id, amount] :
       std::vector<std::pair<std::string, double>>{{"pay-1", 0.34}, {"pay-2", 0.33}, {"pay-3", 0.34}}) {
    EXPECT_EQ(sql().query_real("SELECT amount FROM invoice_payments WHERE id = ?1", "row-" + id), amount) << id;
    EXPECT_EQ(sql().query_real("SELECT debit_amount FROM journal_lines WHERE id = ?1", id + "-0"), amount) << id;
  }
  EXPECT_EQ(sen(balance("1-3000")), 0);
  // The closed year shows no earnings: revenue and expenses are empty at its end.
  const json closed = balance_sheet("2024-12-31");
  for (const json& line : closed["equity_lines"]) EXPECT_NE(line["account_name"], "Laba Berjalan") << closed;
  EXPECT_EQ(sen(balance("4-1000")), 0);
  EXPECT_EQ(sen(balance("5-1000")), 0);
  EXPECT_EQ(sen(balance("5-3000")), 0);
  // The document and its entry: 3 × 0.335 = 1.005 → 1.01.
  EXPECT_EQ(sql().query_real("SELECT total_amount FROM invoices WHERE id = 'doc'"), 1.01);
  EXPECT_EQ(sql().query_real("SELECT amount FROM invoice_lines WHERE id = 'doc-1'"), 1.01);
  EXPECT_EQ(sql().query_real("SELECT debit_amount FROM journal_lines WHERE id = 'inv-0'"), 1.01);
  // The register equals the ledger: six months of 1,285,714.29 and the last taking the rest.
  const int64_t base = 900000000;
  const int64_t month = money::round_sen(raw_month);
  EXPECT_EQ(sql().query_real("SELECT amount FROM asset_depreciation WHERE id = 'row-dep-7'"),
            money::rupiah(base - 6 * month));
  EXPECT_EQ(sen(*sql().query_real("SELECT SUM(amount) FROM asset_depreciation")), base);
  EXPECT_EQ(-balance("1-7001"), money::rupiah(base));
  const json listed = ok("list_fixed_assets", {{"organizationId", org_}})[0];
  EXPECT_EQ(listed["book_value"].get<double>(), 1000000);
  // The closed year balances.
  const json year = trial_balance("2024-01-01", "2024-12-31");
  EXPECT_EQ(year["total_debit"], year["total_credit"]);
  EXPECT_GT(sen(year["total_debit"].get<double>()), 0);
  // Once only: opening again changes nothing.
  const std::string after = snapshot();
  reopen();
  EXPECT_EQ(snapshot(), after);
}

// What the upgrade to the sen promises of every older entry and document, in
// books whose only fault is that promise: an entry of whole sen that older
// versions let through a sen apart balances exactly (the largest line gives
// the sen up), and a document whose lines round to a sen less than its total
// adds up to its total again (the largest line takes the sen).
TEST_F(MoneyInSen, OlderBooksASenApartOrOffTheirTotalComeToTheSen) {
  const std::string contact = ok(
      "create_contact", {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, is_posted, "
      "created_at, updated_at) VALUES ('apart', ?1, 1, '2024-03-10', 'lama', 'manual', 1, 'x', 'x')",
      org_);
  sql().execute(
      "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
      "('apart-0', 'apart', ?1, 100.01, 0), ('apart-1', 'apart', ?2, 0, 100)",
      account_id("5-1000"), account_id("1-1000"));
  const double total = 100;
  sql().execute(
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "created_at, updated_at) VALUES ('doc', ?1, 'INV-0001', ?2, '2024-03-11', '2024-04-11', 'unpaid', ?3, 'x', "
      "'x')",
      org_, contact, total);
  const double thirds[] = {33.333, 33.333, 33.334};
  for (int i = 0; i < 3; ++i)
    sql().execute(
        "INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, amount) VALUES (?1, 'doc', "
        "'x', 1, ?2, ?2)",
        "doc-" + std::to_string(i), thirds[i]);
  sql().exec("DROP TABLE amounts_in_sen");
  reopen();

  expect_whole_sen_books();
  EXPECT_EQ(sql().query_real("SELECT debit_amount FROM journal_lines WHERE id = 'apart-0'"), 100);
  EXPECT_EQ(sql().query_real("SELECT credit_amount FROM journal_lines WHERE id = 'apart-1'"), 100);
  EXPECT_EQ(sql().query_real("SELECT total_amount FROM invoices WHERE id = 'doc'"), total);
  EXPECT_EQ(sen(*sql().query_real("SELECT SUM(amount) FROM invoice_lines WHERE invoice_id = 'doc'")), sen(total));
  EXPECT_EQ(sql().query_real("SELECT amount FROM invoice_lines WHERE id = 'doc-0'"), 33.34);
  EXPECT_EQ(sql().query_real("SELECT amount FROM invoice_lines WHERE id = 'doc-2'"), 33.33);
}

}  // namespace
}  // namespace brivel::testing

namespace brivel::testing {
namespace {

// An entry from an older device with lines of fractions of a sen is brought to
// the sen as this file's upgrade brings its own, not refused.
TEST_F(MoneyInSen, EntriesFromOlderDevicesComeToTheSen) {
  const json posted = post("2025-03-10", "Setoran", {{"5-1000", 100, 0}, {"1-1000", 0, 100}});
  json data = ok("get_journal_sync_payload", {{"journalEntryId", posted["id"]}})["data"];
  json debit = data["lines"][0], credit = data["lines"][1];
  data["lines"] = json::array();
  int n = 0;
  for (double amount : {33.333, 33.333, 33.334}) {
    json l = debit;
    l["id"] = "remote-line-" + std::to_string(++n);
    l["debit_amount"] = amount;
    data["lines"].push_back(l);
  }
  credit["id"] = "remote-line-4";
  data["lines"].push_back(credit);
  data["entry_number"] = 2;
  const json reply =
      ok("apply_remote_changes", {{"input",
                                   {{"entities", json::array({{{"entity_type", "journal_entry"},
                                                               {"entity_id", "remote-entry"},
                                                               {"action", "create"},
                                                               {"data", data},
                                                               {"timestamp", "2026-03-01T00:00:00+00:00"}}})}}}});
  EXPECT_EQ(reply["applied"], 1) << reply;
  EXPECT_EQ(
      sen(*sql().query_real("SELECT SUM(debit_amount) FROM journal_lines WHERE journal_entry_id = 'remote-entry'")),
      10000);
  EXPECT_EQ(sql().query_real("SELECT credit_amount FROM journal_lines WHERE id = 'remote-line-4'"), 100);
  EXPECT_EQ(sql().query_real("SELECT debit_amount FROM journal_lines WHERE id = 'remote-line-3'"), 33.34);
  expect_whole_sen_books();
}

}  // namespace
}  // namespace brivel::testing
