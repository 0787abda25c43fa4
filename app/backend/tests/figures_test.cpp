// Figures two places of the app must give alike, through the bridge on a real
// database: the year's tax against its months, documents of Rp 0 and
// payments of nothing, and a sample import kept to the organization on screen.
#include <gtest/gtest.h>

#include "report_books.hpp"
#include "trade_support.hpp"
#include "util/money.hpp"

namespace brivel::testing {
namespace {

constexpr double M = 1'000'000;

// The year's tax is the months' taxes as shown, added: twelve months of
// 1,000,001 each owe 5,000.005, shown as 5,000.01, and the year 60,000.12
// (not 0.5% of the year's turnover, 60,000.06).
TEST_F(ReportBooks, YearTaxIsTheSumOfTheMonthsShown) {
  const double revenue = 1 * M + 1;
  for (int m = 1; m <= 12; ++m) {
    const std::string date = "2025-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-15";
    post(date, "Omzet", {{"1-1000", revenue, 0}, {"4-1000", 0, revenue}});
  }
  const json t = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025}});
  int64_t months = 0;
  for (const json& month : t["months"]) {
    EXPECT_EQ(month["tax_amount"], 5000.01) << month;
    months += money::sen_of(month["tax_amount"].get<double>());
  }
  EXPECT_EQ(t["total_tax"], money::rupiah(months));
  EXPECT_EQ(t["total_tax"], 60000.12);
}

// A month's tax is 0.5% of its turnover to the sen, half a sen up, from the
// decimal figures (never from the binary product): a month of 4,900,001 owes
// 24,500.005, shown as 24,500.01 in the estimate and in the reminder alike.
TEST_F(ReportBooks, AMonthsTaxRoundsItsHalfSenUpInTheEstimateAndTheReminder) {
  const double revenue = 4'900'001;
  post("2026-02-10", "Omzet", {{"1-1000", revenue, 0}, {"4-1000", 0, revenue}});
  const int64_t tax_sen = (int64_t{4'900'001} * 100 * 5 + 500) / 1000;
  const json t = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2026}});
  EXPECT_EQ(t["months"][1]["tax_amount"], money::rupiah(tax_sen));
  EXPECT_EQ(t["total_tax"], money::rupiah(tax_sen));
  today_is("2026-03-16");
  std::string reminder;
  for (const json& n : ok("get_notifications", {{"organizationId", org_}}))
    if (n["id"] == "tax-2026-2") reminder = n["message"];
  EXPECT_EQ(reminder, "PPh Final Februari 2026 sebesar Rp 24.500,01 belum disetor. Batas: tanggal 15 bulan ini.");
}

class NothingToPay : public TradeTest {};

// A document of Rp 0 owes nothing and is settled as it is written; a payment
// of nothing moves no money and is refused, leaving the document as it was.
TEST_F(NothingToPay, ZeroDocumentsArePaidAndZeroPaymentsRefused) {
  const std::string customer = contact("Budi"), supplier = contact("Sumber", "supplier");
  const json free_line = json::array({{{"description", "Bonus"}, {"quantity", 1}, {"unit_price", 0}}});
  const json zero_invoice = invoice(customer, free_line);
  EXPECT_EQ(zero_invoice["status"], "paid");
  EXPECT_EQ(bill(supplier, free_line)["status"], "paid");

  const std::string refused = "Jumlah bayar harus lebih dari 0.";
  const json open_invoice =
      invoice(customer, json::array({{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", 1000}}}));
  const json open_bill = bill(supplier, json::array({{{"description", "Sewa"}, {"quantity", 1}, {"unit_price", 500}}}));
  const int64_t entries = count("journal_entries");
  struct Case {
    const char* command;
    const char* key;
    std::string id;
    double amount;
  } cases[] = {
      {"record_invoice_payment", "invoice_id", open_invoice["id"], 0},
      {"record_invoice_payment", "invoice_id", open_invoice["id"], 0.001},
      {"record_bill_payment", "bill_id", open_bill["id"], 0},
  };
  for (const Case& c : cases) {
    const std::string message = err(c.command, payment_input(c.key, c.id, c.amount));
    // A sub-sen amount is refused by the amount check before it reaches this rule.
    if (c.amount == 0) EXPECT_EQ(message, refused) << c.command;
    else EXPECT_FALSE(message.empty());
  }
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(*sql().query_text("SELECT status FROM invoices WHERE id = ?1", open_invoice["id"].get<std::string>()),
            "unpaid");
  EXPECT_EQ(*sql().query_text("SELECT status FROM bills WHERE id = ?1", open_bill["id"].get<std::string>()), "unpaid");
  EXPECT_EQ(count("invoice_payments") + count("bill_payments"), 0);
}

class SampleImport : public BooksTest {};

// A sample import replaces the books of the organization it names and
// leaves every other organization's books as they were, whichever was made
// first.
TEST_F(SampleImport, TouchesOnlyTheOrganizationOnScreen) {
  const std::string first =
      ok("create_organization", {{"input", {{"name", "Toko Pertama"}, {"business_type", "retail"}}}})["id"];
  const std::string shown =
      ok("create_organization", {{"input", {{"name", "Toko Layar"}, {"business_type", "retail"}}}})["id"];
  auto post = [&](const std::string& org, const std::string& description) {
    const std::string kas =
        *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
    const std::string capital =
        *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '3-1000'", org);
    ok("create_journal_entry",
       {{"input",
         {{"organization_id", org},
          {"date", "2025-03-01"},
          {"description", description},
          {"lines", json::array({{{"account_id", kas}, {"debit_amount", 500}, {"credit_amount", 0}},
                                 {{"account_id", capital}, {"debit_amount", 0}, {"credit_amount", 500}}})}}}});
  };
  post(first, "Modal pertama");
  post(shown, "Modal layar");
  ok("create_contact", {{"input", {{"organization_id", first}, {"name", "Pelanggan Lama"}, {"contact_type", "both"}}}});

  const json sample = {
      {"meta",
       {{"name", "Contoh"},
        {"industry", "jasa"},
        {"period_start", "2025-01-01"},
        {"period_end", "2025-01-31"},
        {"description", "uji"}}},
      {"contacts",
       json::array({{{"id", "C1"}, {"name", "Klien"}, {"type", "customer"}, {"phone", ""}, {"address", ""}}})},
      {"products", json::array()},
      {"journals", json::array({{{"id", "J1"},
                                 {"date", "2025-01-05"},
                                 {"description", "Jasa"},
                                 {"lines", json::array({{{"account", "1-1000"}, {"debit", 700}, {"credit", 0}},
                                                        {{"account", "4-1000"}, {"debit", 0}, {"credit", 700}}})}}})},
      {"invoices", json::array()},
      {"bills", json::array()},
      {"bank_transactions", json::array()}};
  ok("import_sample_json", {{"organizationId", shown}, {"jsonContent", sample.dump()}});

  auto descriptions = [&](const std::string& org) {
    std::vector<std::string> out;
    auto st =
        sql().query("SELECT description FROM journal_entries WHERE organization_id = ?1 ORDER BY entry_number", org);
    while (st.step()) out.push_back(st.text(0));
    return out;
  };
  EXPECT_EQ(descriptions(first), std::vector<std::string>{"Modal pertama"});
  EXPECT_EQ(descriptions(shown), std::vector<std::string>{"Jasa"});
  EXPECT_EQ(count("contacts WHERE organization_id = '" + first + "'"), 1);
  EXPECT_EQ(count("contacts WHERE organization_id = '" + shown + "'"), 1);

  EXPECT_EQ(err("import_sample_json", {{"organizationId", "tidak-ada"}, {"jsonContent", sample.dump()}}),
            "Organisasi tidak ditemukan.");
  EXPECT_EQ(descriptions(first), std::vector<std::string>{"Modal pertama"});
}

}  // namespace
}  // namespace brivel::testing
