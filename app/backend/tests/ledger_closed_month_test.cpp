// A closed month accepts no new postings from the user: every user writer is
// refused inside a closed range with a message naming the date, and leaves the
// books untouched; the recurring run and synchronised records still post.
#include <gtest/gtest.h>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

// Each test starts with July 2025 closed and the clock at 5 August. The contact, the stocked
// product and the June documents already exist, so a refusal comes from the date and not from a
// missing record.
class ClosedMonthTest : public LedgerTest {
 protected:
  // The base set-up runs first because the calls below need org_. The contact must exist before
  // the invoice and the bill, since document_input reads customer_.
  void SetUp() override {
    LedgerTest::SetUp();
    set_now("2025-08-05T09:00:00Z");
    // The contact type is "both" because this one id is used on the invoice and on the bill.
    customer_ = ok("create_contact",
                   {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "both"}}}})["id"];
    // The 10 kg at 50,000 are the figures the stock count test works from: counting 7 leaves 3
    // short, worth 150,000.
    kopi_ = ok("create_product", {{"input",
                                   {{"organization_id", org_},
                                    {"name", "Kopi"},
                                    {"unit", "kg"},
                                    {"initial_cost", 50000},
                                    {"initial_quantity", 10}}}})["id"];
    // Documents of June, still open to payment after July closes.
    invoice_ = ok("create_invoice", document_input("2025-06-10"))["id"];
    bill_ = ok("create_bill", document_input("2025-06-11"))["id"];
    // Both ends belong to the closed range: 1 and 31 July are refused below, while 1 August is
    // accepted.
    ok("finalize_closing", {{"organizationId", org_},
                            {"periodStart", "2025-07-01"},
                            {"periodEnd", "2025-07-31"},
                            {"periodType", "monthly"}});
  }

  // Shared by create_invoice and create_bill. The single line comes to 2 x 150,000 = 300,000, so
  // the payments of 100,000 made later do not exceed it.
  json document_input(const std::string& date) {
    return {{"input",
             {{"organization_id", org_},
              {"contact_id", customer_},
              {"date", date},
              {"due_date", "2025-09-30"},
              {"lines", json::array({{{"description", "Jasa"}, {"quantity", 2}, {"unit_price", 150000}}})}}}};
  }

  // The tests compare the whole sentence for equality, so rewording the message in the backend
  // means changing it here too.
  static std::string refusal(const std::string& date) {
    return "Tanggal " + date +
           " berada dalam periode yang sudah ditutup. Transaksi pada periode ini tidak bisa diubah; gunakan tanggal "
           "dalam periode yang masih terbuka.";
  }

  std::string customer_, kopi_, invoice_, bill_;
};

TEST_F(ClosedMonthTest, EveryUserWriterIsRefusedInsideTheClosedMonthAndWritesNothing) {
  struct Case {
    const char* what;
    std::string command;
    // Only the date varies between calls. The same arguments succeed on 1 August, which shows that
    // the refusals in July come from the date and not from another field.
    std::function<json(const std::string&)> args;  // by date
  };
  const std::vector<Case> cases = {
      {"manual entry", "create_journal_entry",
       [&](const std::string& d) {
         return json{{"input",
                      {{"organization_id", org_},
                       {"date", d},
                       {"description", "Setoran"},
                       {"lines", lines({{"1-1000", 100000, 0}, {"3-1000", 0, 100000}})}}}};
       }},
      {"invoice", "create_invoice", [&](const std::string& d) { return document_input(d); }},
      {"bill", "create_bill", [&](const std::string& d) { return document_input(d); }},
      {"invoice payment", "record_invoice_payment",
       [&](const std::string& d) {
         return json{{"input", {{"invoice_id", invoice_}, {"amount", 100000}, {"date", d}, {"organization_id", org_}}}};
       }},
      {"bill payment", "record_bill_payment",
       [&](const std::string& d) {
         return json{{"input", {{"bill_id", bill_}, {"amount", 100000}, {"date", d}, {"organization_id", org_}}}};
       }},
      {"expense", "create_expense",
       [&](const std::string& d) {
         return json{{"input",
                      {{"organization_id", org_},
                       {"date", d},
                       {"account_code", "5-1000"},
                       {"description", "Gaji Juli"},
                       {"amount", 75000},
                       {"is_paid", true}}}};
       }},
  };
  for (const Case& c : cases) {
    // First day, a middle day and last day, so an off-by-one at either end of the range shows up.
    for (const char* date : {"2025-07-01", "2025-07-15", "2025-07-31"}) {
      // Taken anew for each attempt, because the accepted call that ends each case changes the
      // books for the next one.
      const std::string before = snapshot();
      EXPECT_EQ(err(c.command, c.args(date)), refusal(date)) << c.what << " " << date;
      EXPECT_EQ(snapshot(), before) << c.what << " " << date;
    }
    // The first day after the closed month is open.
    ok(c.command, c.args("2025-08-01"));
  }
}

// The input carries no date, so the count falls on the day of the clock. Moving the clock into
// July is what brings it under the closed month.
TEST_F(ClosedMonthTest, AStockCountOnAClosedDayIsRefusedWhole) {
  set_now("2025-07-20T09:00:00Z");
  const std::string before = snapshot();
  const json count_input = {
      {"input", {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi_}, {"physical_count", 7}}})}}}};
  EXPECT_EQ(err("stock_opname", count_input), refusal("2025-07-20"));
  EXPECT_EQ(snapshot(), before) << "quantities and the difference account stay as they were";

  // The same input is accepted once the clock stands in August, so nothing but the day had stopped
  // it.
  set_now("2025-08-02T09:00:00Z");
  const json counted = ok("stock_opname", count_input);
  EXPECT_EQ(counted["adjusted"], 1);
  // Opening stock is not posted; the count credits 3 kg short at 50,000.
  EXPECT_DOUBLE_EQ(balance("1-4000"), -3 * 50000.0);
}

// With the clock at 5 August, the occurrence of 10 July is already due and that of 10 August is
// not, so one run posts one rent entry of 2,000,000.
TEST_F(ClosedMonthTest, TheRecurringRunAndSynchronisedEntriesStillPost) {
  ok("create_scheduled_transaction", {{"input",
                                       {{"organization_id", org_},
                                        {"description", "Sewa"},
                                        {"account_code", "5-1000"},
                                        {"amount", 2000000},
                                        {"frequency", "monthly"},
                                        {"day_of_month", 10},
                                        {"start_date", "2025-07-10"}}}});
  ok("run_scheduled_transactions", {{"organizationId", org_}});
  // Filtering on the date shows that the entry keeps its due day inside July and is not moved to
  // an open day.
  EXPECT_EQ(count("journal_entries WHERE source_type = 'scheduled' AND date = '2025-07-10'"), 1);

  // The synchronised entry brings its own number, so it takes the one after the highest in use. On
  // an empty table this gives 1.
  const int64_t next_number = sql().query_integer("SELECT MAX(entry_number) FROM journal_entries").value_or(0) + 1;
  // Lines here name accounts by id, not by code as the user commands do, and carry their own ids.
  // Debit and credit are both 40,000.
  const json entry = {
      {"organization_id", org_},
      {"entry_number", next_number},
      {"date", "2025-07-12"},
      {"description", "Dari perangkat lain"},
      {"source_type", "manual"},
      {"is_posted", 1},
      {"lines",
       json::array(
           {{{"id", "sl1"}, {"account_id", account_id("1-1000")}, {"debit_amount", 40000}, {"credit_amount", 0}},
            {{"id", "sl2"}, {"account_id", account_id("4-1000")}, {"debit_amount", 0}, {"credit_amount", 40000}}})}};
  const json applied =
      ok("apply_remote_changes", {{"input",
                                   {{"entities", json::array({{{"entity_type", "journal_entry"},
                                                               {"entity_id", "synced-july"},
                                                               {"action", "create"},
                                                               {"data", entry},
                                                               {"timestamp", "2025-08-05T09:00:00Z"}}})}}}});
  // Problems with single entities are looked for in the reply's errors list, apart from the
  // success of the call itself.
  EXPECT_EQ(applied["errors"], json::array());
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id = 'synced-july'"), 2);
  // Kas: the June bill was unpaid, so only the rent and the synced sale touch it.
  EXPECT_DOUBLE_EQ(balance("1-1000"), -2000000.0 + 40000.0);
}

}  // namespace
}  // namespace brivel::testing
