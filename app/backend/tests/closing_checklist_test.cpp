// The month-end checklist: its fixed items, what blocks a closing and what
// only informs.
#include "trade_support.hpp"

namespace brivel::testing {
namespace {

// Helpers for reading the checklist reply and for writing entries straight into the tables, which
// lets a test store an unbalanced entry or a chosen date.
class ClosingChecklistTest : public TradeTest {
 protected:
  // The default range is March 2026; the dates in the tests below are picked to fall inside it, on
  // its last day or just after it.
  json checklist(const std::string& start = "2026-03-01", const std::string& end = "2026-03-31") {
    return ok("get_closing_checklist", {{"organizationId", org_}, {"periodStart", start}, {"periodEnd", end}});
  }
  // Keeps the reply's order, so a comparison also fixes each item's position, which later tests
  // rely on when they index items by number. The item type is left out and has to be checked
  // separately.
  static std::vector<std::pair<std::string, bool>> items(const json& list) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& i : list["items"]) out.emplace_back(i["description"], i["resolved"]);
    return out;
  }
  // An entry written as another feature would, balanced or not.
  void raw_entry(const std::string& id, const std::string& date, double debit, double credit) {
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, "
        "source_id, is_posted, created_at, updated_at) VALUES (?1, ?2, (SELECT COALESCE(MAX(entry_number), 0) + 1 "
        "FROM journal_entries), ?3, 'x', 'manual', NULL, 1, 'x', 'x')",
        id, org_, date);
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) SELECT ?1 || 'd', "
        "?1, id, ?2, 0 FROM accounts WHERE organization_id = ?3 AND code = '1-1000'",
        id, debit, org_);
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) SELECT ?1 || 'c', "
        "?1, id, 0, ?2 FROM accounts WHERE organization_id = ?3 AND code = '3-1000'",
        id, credit, org_);
  }
};

TEST_F(ClosingChecklistTest, EmptyRangeCannotBeClosed) {
  const json list = checklist();
  EXPECT_EQ(list["period_start"], "2026-03-01");
  EXPECT_EQ(list["period_end"], "2026-03-31");
  // With no entries, the balance, invoice, bill and asset checks hold because there is nothing to
  // fail them; the entries item alone keeps the range from being closed.
  EXPECT_EQ(items(list),
            (std::vector<std::pair<std::string, bool>>{{"Semua jurnal seimbang", true},
                                                       {"Semua faktur sudah dilunasi", true},
                                                       {"Semua tagihan sudah dibayar", true},
                                                       {"Tidak ada transaksi di periode ini", false},
                                                       {"Semua aset/sewa sudah dilengkapi masa manfaat", true}}));
  std::vector<std::string> types;
  for (const auto& i : list["items"]) types.push_back(i["item_type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"balance", "invoices", "bills", "entries", "amortization"}));
  EXPECT_FALSE(list["all_resolved"]);
}

TEST_F(ClosingChecklistTest, BlockingAndInformingItems) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string supplier = contact("Pemasok", "supplier");
  // Three invoices on the last day of the range and one on the day after: a count of 3 shows both
  // that the end date is included and that April is left out.
  for (int i = 0; i < 3; ++i)
    invoice(customer, json::array({{{"description", "x"}, {"quantity", 1}, {"unit_price", 100}}}), "2026-03-31");
  invoice(customer, json::array({{{"description", "x"}, {"quantity", 1}, {"unit_price", 100}}}), "2026-04-01");
  json list = checklist();
  EXPECT_EQ(list["items"][1]["description"], "3 faktur belum dilunasi");
  // Unpaid invoices are reported in the description but stay resolved, so they do not hold back
  // the closing.
  EXPECT_TRUE(list["items"][1]["resolved"]);
  EXPECT_EQ(list["items"][3]["description"], "3 transaksi tercatat") << "the end date is inclusive";
  EXPECT_TRUE(list["all_resolved"]);

  // Sides equal in whole sen are balanced, as the trial balance reads them;
  // a sen apart blocks.
  raw_entry("nearly", "2026-03-15", 100, 100.004);
  EXPECT_EQ(checklist()["items"][0]["description"], "Semua jurnal seimbang");
  raw_entry("off", "2026-03-15", 100, 99.99);
  list = checklist();
  EXPECT_EQ(list["items"][0]["description"], "1 jurnal tidak seimbang");
  EXPECT_FALSE(list["all_resolved"]);
  // Levels both entries so that the balance item no longer blocks and the books check at the end
  // can pass. The condition on the credit keeps the debit lines from getting a credit too.
  sql().execute(
      "UPDATE journal_lines SET credit_amount = 100 WHERE journal_entry_id IN ('off', 'nearly') AND credit_amount > 0");

  // A rent purchase blocks until an asset record names it.
  const json rent =
      bill(supplier, json::array({{{"description", "Sewa ruko"}, {"quantity", 1}, {"unit_price", 12000000}}}),
           "rent_asset", true, "2026-03-02");
  list = checklist();
  EXPECT_EQ(list["items"][4]["description"], "1 pembelian aset/sewa belum dilengkapi masa manfaat");
  EXPECT_FALSE(list["all_resolved"]);
  // The link is source_bill_id, which holds the rent bill's id.
  sql().execute(
      "INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost, "
      "useful_life_months, created_at, updated_at, asset_type, source_bill_id) VALUES ('fa', ?1, 'Sewa', 'AST-0001', "
      "'sewa', '2026-03-02', 12000000, 12, 'x', 'x', 'rent', ?2)",
      org_, rent["id"].get<std::string>());
  list = checklist();
  EXPECT_EQ(list["items"][4]["description"], "Semua aset/sewa sudah dilengkapi masa manfaat");
  EXPECT_EQ(list["items"][2]["description"], "Semua tagihan sudah dibayar") << "paid at once";
  // Resolved even though the three March invoices are still unpaid.
  EXPECT_TRUE(list["all_resolved"]);
  expect_books_balanced();
}

TEST_F(ClosingChecklistTest, ClosedRangeAddsStatusItemOnlyForTheExactRange) {
  // Without an entry in the range the entries item would be unresolved, and the year's
  // all_resolved below would be false.
  raw_entry("e", "2026-03-10", 1, 1);
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, closed_at) "
      "VALUES ('p', ?1, 'annual', '2026-01-01', '2026-12-31', 'closed', 'x')",
      org_);
  EXPECT_EQ(checklist()["items"].size(), 5u) << "a month inside a closed year";
  const json year = checklist("2026-01-01", "2026-12-31");
  // Stops the test here if the sixth item is absent, since the next check reads index 5 of a const
  // array, which is not bounds-checked.
  ASSERT_EQ(year["items"].size(), 6u);
  // The status item comes last, after the five fixed ones, and is itself resolved, so a closed
  // period still reads as all resolved.
  EXPECT_EQ(year["items"][5],
            json({{"item_type", "status"}, {"description", "Periode ini sudah ditutup"}, {"resolved", true}}));
  EXPECT_TRUE(year["all_resolved"]);
}

}  // namespace
}  // namespace brivel::testing
