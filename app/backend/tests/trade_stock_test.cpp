// Products: the moving average for goods in, goods out at the average, the
// stock count's one adjustment entry, and the catalogue commands. Below zero a
// product keeps its last average and its value goes below zero with it, until
// a purchase covers the units short at its own cost.
#include "trade_support.hpp"
#include "util/clock.hpp"

namespace brivel::testing {
namespace {

using Lines = std::vector<PostedLine>;

class TradeStockTest : public TradeTest {
 protected:
  json opname(const json& items) {
    return ok("stock_opname", {{"input", {{"organization_id", org_}, {"items", items}}}});
  }
};

struct AverageCase {
  const char* name;
  double on_hand, average, bought, price;
  double expected_quantity, expected_average;
};

TEST_F(TradeStockTest, InventoryBillMovingAverageTable) {
  const std::string supplier = contact("Pemasok", "supplier");
  const AverageCase cases[] = {
      {"stock on hand", 5, 800, 10, 1000, 5 + 10, (5 * 800 + 10 * 1000) / 15.0},
      {"the worked example", 10, 1000, 5, 1300, 15, (10 * 1000 + 5 * 1300) / 15.0},
      {"from nothing", 0, 0, 4, 250, 4, 250},
      // No stock held: the last average stays.
      {"back to exactly zero", -5, 100, 5, 50, 0, 100},
      {"still negative", -10, 100, 5, 50, -5, 100},
      // Never held at a cost: the purchase's own price.
      {"still negative, never costed", -10, 0, 5, 50, -5, 50},
      // The 5 sold short went at 200 and came in at 50: they are costed again
      // (the difference goes to cost of goods), and the 5 left hold 50 each.
      {"negative before, positive after", -5, 200, 10, 50, 5, 50},
      {"negative before, formula positive after", -5, 20, 10, 50, 5, 50},
  };
  for (const AverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = product(c.name, c.on_hand, c.average);
    // Dated after the stock it finds: a product's moves count in date order.
    bill(supplier,
         json::array({{{"product_id", p}, {"description", "beli"}, {"quantity", c.bought}, {"unit_price", c.price}}}),
         "inventory", false, clock::today());
    EXPECT_DOUBLE_EQ(product_value(p, "quantity_on_hand"), c.expected_quantity);
    EXPECT_NEAR(product_value(p, "average_cost"), c.expected_average, 1e-9);
  }

  // Two lines of one product compound, one after the other.
  const std::string p = product("dua baris", 0, 0);
  bill(supplier,
       json::array({{{"product_id", p}, {"description", "a"}, {"quantity", 2}, {"unit_price", 100}},
                    {{"product_id", p}, {"description", "b"}, {"quantity", 2}, {"unit_price", 200}}}),
       "inventory");
  EXPECT_NEAR(product_value(p, "average_cost"), (2 * 100 + 2 * 200) / 4.0, 1e-9);

  // A returned quantity lowers the stock, as long as the bill's total stays
  // at zero or above.
  const std::string returned = product("retur", 10, 100), other = product("lain", 0, 0);
  bill(supplier,
       json::array({{{"product_id", returned}, {"description", "retur"}, {"quantity", -4}, {"unit_price", 100}},
                    {{"product_id", other}, {"description", "lain"}, {"quantity", 1}, {"unit_price", 1000}}}),
       "inventory");
  EXPECT_DOUBLE_EQ(product_value(returned, "quantity_on_hand"), 10 - 4);
  EXPECT_NEAR(product_value(returned, "average_cost"), (10 * 100 - 4 * 100) / 6.0, 1e-9);
  expect_books_balanced();
}

TEST_F(TradeStockTest, PurchaseAndSaleCommands) {
  const AverageCase cases[] = {
      {"stock on hand", 10, 1000, 5, 1300, 15, (10 * 1000 + 5 * 1300) / 15.0},
      {"to zero", -5, 100, 5, 50, 0, 100},
      {"still negative", -10, 100, 5, 50, -5, 100},
      {"negative before, positive after", -5, 200, 10, 50, 5, 50},
  };
  for (const AverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = product(c.name, c.on_hand, c.average);
    const json updated =
        ok("record_product_purchase", {{"productId", p}, {"quantity", c.bought}, {"costPerUnit", c.price}});
    EXPECT_DOUBLE_EQ(updated["quantity_on_hand"], c.expected_quantity);
    EXPECT_NEAR(updated["average_cost"].get<double>(), c.expected_average, 1e-9);
    EXPECT_EQ(updated["name"], c.name);
  }

  const std::string p = product("Jual", 2, 300);
  EXPECT_DOUBLE_EQ(ok("record_product_sale", {{"productId", p}, {"quantity", 2.5}}), 2.5 * 300);
  EXPECT_DOUBLE_EQ(product_value(p, "quantity_on_hand"), 2 - 2.5);
  EXPECT_DOUBLE_EQ(product_value(p, "average_cost"), 300);

  EXPECT_EQ(err("record_product_sale", {{"productId", "tidak-ada"}, {"quantity", 1}}), "Produk tidak ditemukan");
  EXPECT_EQ(err("record_product_purchase", {{"productId", "tidak-ada"}, {"quantity", 1}, {"costPerUnit", 1}}),
            "Produk tidak ditemukan");
  // Refused by the bridge: nothing moves.
  err("record_product_sale", {{"productId", p}, {"quantity", "3"}});
  err("record_product_purchase", {{"productId", p}, {"quantity", 1}});
  EXPECT_DOUBLE_EQ(product_value(p, "quantity_on_hand"), 2 - 2.5);
  EXPECT_EQ(count("journal_entries"), 0) << "the two stock commands post nothing";
}

TEST_F(TradeStockTest, StockCountNetsDifferencesIntoOneEntry) {
  clock::set_fixed(clock::parse_rfc3339("2026-03-31T23:30:00+00:00"));
  const std::string a = product("A", 10, 1000);
  const std::string b = product("B", 5, 3000);
  const std::string c = product("C", 4, 700);

  const json result = opname(json::array({{{"product_id", a}, {"physical_count", 8}},
                                          {{"product_id", b}, {"physical_count", 6}},
                                          {{"product_id", c}, {"physical_count", 4}}}));
  clock::set_fixed(std::nullopt);
  EXPECT_EQ(result["adjusted"], 2);
  EXPECT_EQ(result["unchanged"], 1);
  EXPECT_DOUBLE_EQ(product_value(a, "quantity_on_hand"), 8);
  EXPECT_DOUBLE_EQ(product_value(b, "quantity_on_hand"), 6);
  EXPECT_DOUBLE_EQ(product_value(c, "quantity_on_hand"), 4);
  EXPECT_DOUBLE_EQ(product_value(a, "average_cost"), 1000) << "a count never moves the average";

  const double net = (8 - 10) * 1000.0 + (6 - 5) * 3000.0;
  const std::string entry = result["journal_entry_id"];
  EXPECT_EQ(entry_text(entry, "description"), "Stock Opname - Penyesuaian Persediaan");
  EXPECT_EQ(entry_text(entry, "source_type"), "stock_opname");
  EXPECT_EQ(entry_text(entry, "date"), "2026-03-31");
  EXPECT_EQ(lines_of(entry), (Lines{{"1-4000", net, 0, "Penyesuaian persediaan bertambah"},
                                    {"5-4000", 0, net, "Selisih persediaan (stock opname)"}}));
  EXPECT_EQ(count("accounts WHERE code = '5-4000' AND name = 'Selisih Persediaan' AND account_type = 'expense'"), 1);

  // A loss goes the other way and reuses the account.
  const json loss = opname(json::array({{{"product_id", b}, {"physical_count", 2}}}));
  const double lost = (6 - 2) * 3000.0;
  EXPECT_EQ(lines_of(loss["journal_entry_id"]), (Lines{{"5-4000", lost, 0, "Selisih persediaan (stock opname)"},
                                                       {"1-4000", 0, lost, "Penyesuaian persediaan berkurang"}}));
  EXPECT_EQ(count("accounts WHERE code = '5-4000'"), 1);

  // Products without cost change their quantity but post no entry (an entry of
  // nothing does not travel to the other devices); the same product twice
  // compares with what the first item set.
  const std::string free = product("Gratis", 1, 0);
  int64_t entries = count("journal_entries");
  const json zero = opname(
      json::array({{{"product_id", free}, {"physical_count", 3}}, {{"product_id", free}, {"physical_count", 3}}}));
  EXPECT_EQ(zero["adjusted"], 1);
  EXPECT_EQ(zero["unchanged"], 1);
  EXPECT_EQ(zero["journal_entry_id"], nullptr);
  EXPECT_DOUBLE_EQ(product_value(free, "quantity_on_hand"), 3);
  EXPECT_EQ(count("journal_entries"), entries);

  EXPECT_EQ(opname(json::array()), json({{"adjusted", 0}, {"unchanged", 0}, {"journal_entry_id", nullptr}}));
  // A count finer than a thousandth is refused in words, and changes nothing.
  EXPECT_EQ(err("stock_opname",
                {{"input", {{"organization_id", org_}, {"items", {{{"product_id", a}, {"physical_count", 8.0009}}}}}}}),
            "Jumlah fisik maksimal tiga angka desimal");
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(count("audit_log WHERE entity_type NOT IN ('product')"), 0) << "counts write no audit rows";

  // A difference of a fraction of a unit is a difference: 2.3 counted where 2.5 are held
  // posts the 0.2 lost at the average cost.
  const double unit_cost = 4000;
  const std::string rice = product("Beras", 2.5, unit_cost);
  const json fraction = opname(json::array({{{"product_id", rice}, {"physical_count", 2.3}}}));
  EXPECT_EQ(fraction["adjusted"], 1);
  EXPECT_DOUBLE_EQ(product_value(rice, "quantity_on_hand"), 2.3);
  ASSERT_TRUE(fraction["journal_entry_id"].is_string()) << fraction;
  const double short_value = (25 - 23) * unit_cost / 10;
  EXPECT_EQ(lines_of(fraction["journal_entry_id"]),
            (Lines{{"5-4000", short_value, 0, "Selisih persediaan (stock opname)"},
                   {"1-4000", 0, short_value, "Penyesuaian persediaan berkurang"}}));
  expect_books_balanced();
}

TEST_F(TradeStockTest, CatalogueListSummaryAndUpdates) {
  const std::string zebra = product("Zebra", 5, 10);
  const std::string apel = product("apel", 4.999, 100);
  const std::string habis = product("Habis", 0, 50);
  const std::string minus = product("Minus", -2, 10);
  const std::string old = product("Lama", 100, 1);
  ok("delete_product", {{"productId", old}});
  ok("delete_product", {{"productId", "tidak-ada"}});

  std::vector<std::string> names;
  for (const auto& p : ok("list_products", {{"organizationId", org_}})) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Habis", "Minus", "Zebra", "apel"}));

  EXPECT_EQ(ok("get_product_summary", {{"organizationId", org_}}),
            json({{"total_products", 4},
                  {"out_of_stock", 2},
                  {"low_stock", 1},
                  {"total_inventory_value", 5 * 10 + 4.999 * 100 + 0 * 50 + -2 * 10}}));

  // An update without selling price stores 0 and never touches stock or cost.
  EXPECT_TRUE(ok("update_product", {{"input", {{"id", zebra}, {"name", "Zebra Baru"}, {"unit", "box"}}}}).is_null());
  EXPECT_DOUBLE_EQ(product_value(zebra, "selling_price"), 0);
  EXPECT_DOUBLE_EQ(product_value(zebra, "quantity_on_hand"), 5);
  EXPECT_TRUE(ok("update_product", {{"input", {{"id", "tidak-ada"}, {"name", "x"}, {"unit", "x"}}}}).is_null());

  // The last purchase price skips a latest line at 0 and falls back to the
  // average cost; a deactivated product still answers.
  const std::string supplier = contact("Pemasok", "supplier");
  bill(supplier, json::array({{{"product_id", old}, {"description", "x"}, {"quantity", 1}, {"unit_price", 700}}}),
       "inventory", false, "2026-03-01");
  EXPECT_DOUBLE_EQ(ok("get_last_purchase_price", {{"productId", old}}), 700);
  bill(supplier, json::array({{{"product_id", old}, {"description", "x"}, {"quantity", 1}, {"unit_price", 0}}}),
       "inventory", false, "2026-03-02");
  EXPECT_DOUBLE_EQ(ok("get_last_purchase_price", {{"productId", old}}), product_value(old, "average_cost"));
  EXPECT_DOUBLE_EQ(ok("get_last_purchase_price", {{"productId", "tidak-ada"}}), 0);
  EXPECT_EQ(ok("get_product_mutations", {{"productId", old}}).size(), 2u);

  // A voided bill entry drops out of the movements.
  sql().execute("UPDATE journal_entries SET source_type = 'voided' WHERE description = 'Pembelian BILL-0002'");
  EXPECT_EQ(ok("get_product_mutations", {{"productId", old}}).size(), 1u);

  EXPECT_EQ(count("audit_log WHERE entity_type = 'product' AND description = 'Produk: Zebra'"), 1);
}

// A purchase price typed wrongly (1.500 as 15) is corrected on the product's edit: what
// is held is revalued at the corrected price by a move of no quantity with its entry, so
// the average, the product's stock value, the summary and the ledger's Persediaan agree.
TEST_F(TradeStockTest, AWrongPurchasePriceIsCorrectedByARevaluation) {
  const std::string supplier = contact("Pemasok", "supplier"), customer = contact("Pelanggan", "customer");
  const std::string kopi = product("Kopi", 0, 0);
  bill(supplier, json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 10}, {"unit_price", 15}}}),
       "inventory");
  auto edit = [&](const json& cost) {
    return json{
        {"input", {{"id", kopi}, {"name", "Kopi"}, {"unit", "pcs"}, {"selling_price", 2500}, {"average_cost", cost}}}};
  };
  auto ledger_inventory = [&] {
    return sql()
        .query_real(
            "SELECT TOTAL(jl.debit_amount - jl.credit_amount) FROM journal_lines jl JOIN accounts a ON a.id = "
            "jl.account_id WHERE a.organization_id = ?1 AND a.code = '1-4000'",
            org_)
        .value_or(NAN);
  };
  auto expect_agree = [&](double held, double average) {
    EXPECT_DOUBLE_EQ(product_value(kopi, "quantity_on_hand"), held);
    EXPECT_NEAR(product_value(kopi, "average_cost"), average, 1e-9);
    const json listed = ok("list_products", {{"organizationId", org_}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NEAR(listed[0]["stock_value"].get<double>(), held * average, 1e-6);
    EXPECT_NEAR(ok("get_product_summary", {{"organizationId", org_}})["total_inventory_value"].get<double>(),
                held * average, 1e-6);
    EXPECT_NEAR(ledger_inventory(), held * average, 1e-6);
  };
  expect_agree(10, 15);

  const int64_t entries = count("journal_entries");
  EXPECT_TRUE(ok("update_product", edit(1500)).is_null());
  expect_agree(10, 1500);
  EXPECT_DOUBLE_EQ(product_value(kopi, "selling_price"), 2500) << "the rest of the edit lands with it";
  ASSERT_EQ(count("journal_entries"), entries + 1);
  const std::string entry = entry_id("stock_revaluation", kopi);
  EXPECT_EQ(entry_text(entry, "description"), "Koreksi Harga Beli - Kopi");
  const double gained = 10 * 1500.0 - 10 * 15.0;
  EXPECT_EQ(lines_of(entry), (Lines{{"1-4000", gained, 0, "Koreksi harga beli: persediaan bertambah"},
                                    {"5-4000", 0, gained, "Selisih persediaan (koreksi harga beli)"}}));
  EXPECT_EQ(
      count("stock_moves WHERE source_type = 'revaluation' AND quantity = 0 AND journal_entry_id = '" + entry + "'"),
      1);
  EXPECT_EQ(count("audit_log WHERE entity_id = '" + kopi +
                  "' AND description = 'Harga beli Kopi dikoreksi dari Rp 15 menjadi Rp 1.500'"),
            1);

  // Sales go out at the corrected price; a second correction downwards takes value out.
  invoice(customer,
          json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 4}, {"unit_price", 2500}}}),
          "2026-03-12");
  expect_agree(6, 1500);
  ok("update_product", edit(1200));
  expect_agree(6, 1200);
  const double lost = 6 * (1500.0 - 1200.0);
  EXPECT_EQ(lines_of(entry_id("stock_revaluation", kopi)),
            (Lines{{"5-4000", lost, 0, "Selisih persediaan (koreksi harga beli)"},
                   {"1-4000", 0, lost, "Koreksi harga beli: persediaan berkurang"}}));

  // The price it already holds at changes nothing; a refused price changes nothing either,
  // not even the rest of the edit.
  const int64_t now_entries = count("journal_entries");
  ok("update_product", edit(1200));
  const struct {
    json cost;
    const char* refusal;
  } refused[] = {
      {-1, "Harga beli tidak boleh negatif"},
      {1200.005, "Harga beli maksimal dua angka desimal"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.cost.dump());
    json bad = edit(r.cost);
    bad["input"]["name"] = "Kopi Baru";
    EXPECT_EQ(err("update_product", bad), r.refusal);
  }
  EXPECT_EQ(count("journal_entries"), now_entries);
  EXPECT_EQ(count("products WHERE name = 'Kopi Baru'"), 0);
  expect_agree(6, 1200);

  // The correction is voided like any entry: the stock goes back to what it held before.
  ok("delete_journal_entry", {{"journalEntryId", entry_id("stock_revaluation", kopi)}});
  expect_agree(6, 1500);

  // With nothing held there is nothing to revalue: a changed price is refused in words,
  // the price it shows is accepted.
  invoice(customer,
          json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 6}, {"unit_price", 2500}}}),
          "2026-03-13");
  EXPECT_EQ(err("update_product", edit(1000)),
            "Harga beli hanya dapat dikoreksi selama produk masih memiliki stok; pembelian berikutnya menentukan "
            "harga belinya.");
  EXPECT_TRUE(ok("update_product", edit(1500)).is_null());
  EXPECT_DOUBLE_EQ(product_value(kopi, "average_cost"), 1500);
  expect_books_balanced();
}

// A product's stock card: the newest 50 sales and the newest 50 purchases,
// newest date first; of one date, the later written first, and sales before
// purchases. Two sales share each date here, and a purchase the newest one.
TEST_F(TradeStockTest, StockCardListsTheNewestMovementsInAFixedOrder) {
  const std::string kopi = product("Kopi", 1000, 100, 150);
  const std::string customer = contact("Pelanggan", "customer"), supplier = contact("Pemasok", "supplier");
  constexpr int kSales = 53;
  auto date_of_sale = [](int i) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-01-%02d", 1 + i / 2);
    return std::string(date);
  };
  for (int i = 0; i < kSales; ++i)
    invoice(customer,
            json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", i + 1}, {"unit_price", 150}}}),
            date_of_sale(i));
  for (int b = 0; b < 2; ++b)
    bill(supplier,
         json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 1000 + b}, {"unit_price", 90}}}),
         "inventory", false, date_of_sale(kSales - 1));

  std::vector<std::pair<std::string, double>> expected;  // (date, signed quantity)
  for (int i = kSales - 1; i >= kSales - 50; --i) {
    expected.emplace_back(date_of_sale(i), -(i + 1));
    if (i == kSales - 1)  // the purchases of the newest date, after its sale
      for (int b = 1; b >= 0; --b) expected.emplace_back(date_of_sale(i), 1000 + b);
  }
  std::vector<std::pair<std::string, double>> listed;
  for (const json& m : ok("get_product_mutations", {{"productId", kopi}}))
    listed.emplace_back(m["date"].get<std::string>(), m["quantity_change"].get<double>());
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace brivel::testing
