// Stock value kept as money: over seeded random sequences of purchases, sales
// (past the stock too), counts and voids of each, made through the bridge,
// inventory in the ledger equals the sum of the products' stock values to the
// sen after every step, and every product's figures are those of its moves.
// BRIVEL_STOCK_SEQUENCES sets how many sequences of 12 steps run (default 200).
#include <algorithm>
#include <cstdlib>
#include <random>

#include "trade_support.hpp"
#include "util/money.hpp"

namespace brivel::testing {
namespace {

class StockPropertyTest : public TradeTest {
 protected:
  // The organization's inventory account as the ledger has it, posted lines
  // of voided entries and their reversals included, in sen.
  int64_t ledger_inventory_sen(const std::string& org) {
    int64_t sen = 0;
    auto st = sql().query(
        "SELECT jl.debit_amount, jl.credit_amount FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE a.organization_id = ?1 AND a.code = '1-4000' "
        "AND je.is_posted = 1",
        org);
    while (st.step()) sen += money::sen_of(st.real(0)) - money::sen_of(st.real(1));
    return sen;
  }

  // After every step: ledger == Σ stock values, the summary says the same, and
  // every product's quantity is the sum of its moves' quantities.
  void expect_stock_is_money(const std::string& org, const std::string& after) {
    int64_t values = 0, shown = 0;  // of every product, of the products listed
    auto st = sql().query(
        "SELECT p.name, p.quantity_on_hand, TOTAL(m.quantity), TOTAL(m.value), p.is_active FROM products p "
        "LEFT JOIN stock_moves m ON m.product_id = p.id WHERE p.organization_id = ?1 GROUP BY p.id",
        org);
    while (st.step()) {
      EXPECT_NEAR(st.real(1), st.real(2), 1e-9) << st.text(0) << " after " << after;
      values += money::sen_of(st.real(3));
      shown += st.flag(4) ? money::sen_of(st.real(3)) : 0;
    }
    EXPECT_EQ(ledger_inventory_sen(org), values) << "after " << after;
    const json summary = ok("get_product_summary", {{"organizationId", org}});
    EXPECT_EQ(money::sen_of(summary["total_inventory_value"].get<double>()), shown) << "after " << after;
  }
};

int sequences() {
  const char* text = std::getenv("BRIVEL_STOCK_SEQUENCES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 200;
}

TEST_F(StockPropertyTest, LedgerInventoryEqualsStockValuesAfterEveryStep) {
  const int runs = sequences();
  for (int seed = 0; seed < runs; ++seed) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const std::string org =
        ok("create_organization",
           {{"input", {{"name", "Toko " + std::to_string(seed)}, {"business_type", "retail"}}}})["id"];
    const std::string party = ok(
        "create_contact", {{"input", {{"organization_id", org}, {"name", "Mitra"}, {"contact_type", "both"}}}})["id"];
    std::vector<std::string> goods;
    for (int i = 0; i < 3; ++i)
      goods.push_back(ok("create_product", {{"input",
                                             {{"organization_id", org},
                                              {"name", "Barang " + std::to_string(i)},
                                              {"unit", "pcs"},
                                              {"initial_cost", pick(2) == 0 ? 0.0 : (1 + pick(50000)) / 100.0},
                                              {"initial_quantity", 0}}}})["id"]);
    // Quantities whole or in halves; unit prices with up to three decimals.
    auto quantity = [&] { return (1 + pick(24)) / 2.0; };
    auto price = [&] { return (1000 + pick(2000000)) / 1000.0; };
    auto lines = [&] {
      json out = json::array();
      for (int n = 1 + pick(2); n > 0; --n)
        out.push_back({{"product_id", goods[pick(3)]},
                       {"description", "barang"},
                       {"quantity", quantity()},
                       {"unit_price", price()}});
      return out;
    };
    std::vector<std::string> entries;  // the sequence's entries that can still be voided
    for (int step = 0; step < 12; ++step) {
      std::string what;
      switch (pick(step < 3 ? 2 : 4)) {
        case 0: {
          const json b = ok("create_bill", {{"input",
                                             {{"organization_id", org},
                                              {"contact_id", party},
                                              {"date", "2026-03-05"},
                                              {"due_date", "2026-04-05"},
                                              {"category", "inventory"},
                                              {"lines", lines()}}}});
          entries.push_back(
              sql()
                  .query_text("SELECT journal_entry_id FROM bills WHERE id = ?1", b["id"].get<std::string>())
                  .value_or(""));
          what = "a purchase";
          break;
        }
        case 1: {
          const json i = ok("create_invoice", {{"input",
                                                {{"organization_id", org},
                                                 {"contact_id", party},
                                                 {"date", "2026-03-10"},
                                                 {"due_date", "2026-04-10"},
                                                 {"lines", lines()}}}});
          entries.push_back(
              sql()
                  .query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", i["id"].get<std::string>())
                  .value_or(""));
          what = "a sale";
          break;
        }
        case 2: {
          json items = json::array();
          for (int n = 1 + pick(2); n > 0; --n)
            items.push_back({{"product_id", goods[pick(3)]}, {"physical_count", pick(30) / 2.0}});
          const json counted = ok("stock_opname", {{"input", {{"organization_id", org}, {"items", items}}}});
          if (!counted["journal_entry_id"].is_null()) entries.push_back(counted["journal_entry_id"]);
          what = "a count";
          break;
        }
        default: {
          if (entries.empty()) continue;
          const size_t k = static_cast<size_t>(pick(static_cast<int>(entries.size())));
          const json question = ok("preview_void_journal_entry", {{"journalEntryId", entries[k]}});
          EXPECT_TRUE(question["refusal"].is_null()) << question.dump();
          ok("delete_journal_entry", {{"journalEntryId", entries[k]}});
          what = "a void of " + entry_text(entries[k], "voided_source_type");
          entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
      }
      expect_stock_is_money(org, what + " (seed " + std::to_string(seed) + ", step " + std::to_string(step) + ")");
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::printf("stock sequences: %d\n", runs);
}

// One step of a case: a purchase of `quantity` at `price`, a sale of
// `quantity` (two lines of one product when `price` gives a second quantity),
// a count finding `quantity`, or a void of the step numbered `target`.
struct Step {
  char op;  // 'B'uy, 'S'ell, 'C'ount, 'V'oid
  double quantity = 0;
  double price = 0;
  int target = -1;
};

struct DriftCase {
  const char* name;
  std::vector<Step> steps;
  double quantity;      // the product's at the end
  int64_t value_sen;    // its stock value at the end
  const char* warning;  // what the last void's question warns, if anything
};

TEST_F(StockPropertyTest, CasesThatOnceDriftedApart) {
  const std::string party = contact("Mitra");
  const DriftCase cases[] = {
      // 30.01 in; 10.00 and 10.01 out; the first sale's 10.00 back.
      {"a sale voided at an average of 10.003",
       {{'B', 3, 10.003}, {'S', 1}, {'S', 1}, {'V', 0, 0, 1}},
       2,
       3001 - 1000 - 1001 + 1000,
       nullptr},
      // 3,000 in, the count takes 300, 411.11 in, the count's 300 back.
      {"a count voided after a later purchase",
       {{'B', 10, 300}, {'C', 9}, {'B', 1, 411.11}, {'V', 0, 0, 1}},
       11,
       300000 - 30000 + 41111 + 30000,
       nullptr},
      {"a bill voided after its goods were sold",
       {{'B', 6, 100}, {'S', 6}, {'V', 0, 0, 0}},
       -6,
       -60000,
       "Peringatan: stok Barang menjadi -6 pcs setelah pembatalan ini"},
      // Half a unit below zero is below zero: 2 in, 1.5 out, 1 in, the first 2 back.
      {"a bill voided leaving half a unit short",
       {{'B', 2, 100}, {'S', 1.5}, {'B', 1, 100}, {'V', 0, 0, 0}},
       2 - 1.5 + 1 - 2,
       20000 - 15000 + 10000 - 20000,
       "Peringatan: stok Barang menjadi -0,5 pcs setelah pembatalan ini"},
      // 2 held at 50; 5 sold at 50 each; 4 bought at 50.
      {"overselling, then buying", {{'B', 2, 50}, {'S', 5}, {'B', 4, 50}}, 1, 5000, nullptr},
      // One invoice, two lines of one product: the last units take what is left.
      {"two lines of one product", {{'B', 3, 10.003}, {'S', 1, 2}}, 0, 0, nullptr},
      {"a count to nothing after overselling", {{'B', 1, 7.77}, {'S', 3}, {'C', 0}}, 0, 0, nullptr},
  };
  for (const DriftCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string goods = product("Barang", 0, 0);
    std::vector<std::string> entries;  // by step
    json question;
    for (const Step& s : c.steps) {
      auto line = [&](double quantity, double price) {
        return json{{"product_id", goods}, {"description", "Barang"}, {"quantity", quantity}, {"unit_price", price}};
      };
      if (s.op == 'B') {
        entries.push_back(bill(party, json::array({line(s.quantity, s.price)}), "inventory")["id"]);
        entries.back() = entry_id("bill", entries.back());
      } else if (s.op == 'S') {
        json lines = json::array({line(s.quantity, 1000)});
        if (s.price > 0) lines.push_back(line(s.price, 1000));
        entries.push_back(entry_id("invoice", invoice(party, lines)["id"]));
      } else if (s.op == 'C') {
        entries.push_back(
            ok("stock_opname", {{"input",
                                 {{"organization_id", org_},
                                  {"items", json::array({{{"product_id", goods},
                                                          {"physical_count", s.quantity}}})}}}})["journal_entry_id"]);
      } else {
        question = ok("preview_void_journal_entry", {{"journalEntryId", entries[s.target]}});
        ok("delete_journal_entry", {{"journalEntryId", entries[s.target]}});
        entries.push_back("");
      }
      expect_stock_is_money(org_, std::string(1, s.op) + " step " + std::to_string(entries.size() - 1));
    }
    EXPECT_NEAR(product_value(goods, "quantity_on_hand"), c.quantity, 1e-9);
    EXPECT_EQ(money::sen_of(
                  sql().query_real("SELECT TOTAL(value) FROM stock_moves WHERE product_id = ?1", goods).value_or(-1)),
              c.value_sen);
    const json warned = question.is_null() ? json::array() : question["also_undone"];
    bool found = false;
    for (const json& text : warned) found = found || text.get<std::string>().rfind("Peringatan", 0) == 0;
    if (c.warning) EXPECT_NE(std::find(warned.begin(), warned.end(), c.warning), warned.end()) << warned.dump();
    else EXPECT_FALSE(found) << warned.dump();
    ok("delete_product", {{"productId", goods}});
  }
}

// Books written before stock moves were kept open with the figures they had,
// and a void of one of their documents moves the stock by exactly what the
// document's entry posted; an older expense bill naming a product never put
// stock in, so its void takes none out.
TEST_F(StockPropertyTest, OlderBooksKeepTheirFigures) {
  const std::string party = contact("Mitra");
  const std::string goods = product("Barang", 0, 0);
  auto line = [&](double quantity, double price) {
    return json::array(
        {{{"product_id", goods}, {"description", "Barang"}, {"quantity", quantity}, {"unit_price", price}}});
  };
  bill(party, line(7, 10.003), "inventory");
  const std::string first = entry_id("invoice", invoice(party, line(2, 1000))["id"]);
  invoice(party, line(1, 1000));
  const double quantity = product_value(goods, "quantity_on_hand"), average = product_value(goods, "average_cost");
  const json summary = ok("get_product_summary", {{"organizationId", org_}});

  // As an older file has it: no moves at all.
  sql().exec("DROP TABLE stock_moves;");
  reopen();
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), quantity);
  EXPECT_EQ(product_value(goods, "average_cost"), average);
  EXPECT_EQ(ok("get_product_summary", {{"organizationId", org_}}), summary);
  EXPECT_EQ(count("stock_moves WHERE source_type = 'opening'"), 1);
  expect_stock_is_money(org_, "the upgrade");

  ok("delete_journal_entry", {{"journalEntryId", first}});
  EXPECT_NEAR(product_value(goods, "quantity_on_hand"), quantity + 2, 1e-9);
  expect_stock_is_money(org_, "a void of an older sale");

  const json expense = bill(party, json::array({{{"description", "Ongkos"}, {"quantity", 1}, {"unit_price", 500}}}));
  sql().execute(
      "INSERT INTO bill_lines (id, bill_id, product_id, description, quantity, unit_price, amount) "
      "VALUES ('older-line', ?1, ?2, 'Barang', 4, 125, 500)",
      expense["id"].get<std::string>(), goods);
  ok("delete_journal_entry", {{"journalEntryId", entry_id("bill", expense["id"])}});
  EXPECT_NEAR(product_value(goods, "quantity_on_hand"), quantity + 2, 1e-9);
  expect_stock_is_money(org_, "a void of an older expense bill naming a product");
}

}  // namespace
}  // namespace brivel::testing
