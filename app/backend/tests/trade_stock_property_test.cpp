// Stock value kept as money: over seeded random sequences of purchases, sales
// (past the stock too), counts and voids of each, with fractional quantities
// and several lines of one product on one document, made through the bridge,
// inventory in the ledger equals the sum of the products' stock values to the
// sen after every step, every product's figures are those of its moves, and
// quantity, average, value and each sale's cost are those an independent model
// gives: the stock rules replayed in exact fractions.
// BRIVEL_STOCK_SEQUENCES sets how many sequences of 12 steps run (default 200).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>

#include "trade_support.hpp"
#include "util/clock.hpp"
#include "util/money.hpp"

namespace brivel::testing {
namespace {

// An exact fraction over 128-bit integers, kept in lowest terms with a
// positive denominator.
struct Fraction {
  __int128 n = 0, d = 1;
  Fraction(__int128 num = 0, __int128 den = 1) : n(num), d(den) {
    if (d < 0) n = -n, d = -d;
    __int128 a = n < 0 ? -n : n, b = d;
    while (b != 0) a = std::exchange(b, a % b);
    if (a > 1) n /= a, d /= a;
  }
  // A double with at most three decimals (the inputs the test makes), exactly.
  static Fraction of(double v) { return Fraction(static_cast<__int128>(std::llround(v * 1000)), 1000); }
  friend Fraction operator+(Fraction a, Fraction b) { return Fraction(a.n * b.d + b.n * a.d, a.d * b.d); }
  friend Fraction operator-(Fraction a, Fraction b) { return Fraction(a.n * b.d - b.n * a.d, a.d * b.d); }
  friend Fraction operator*(Fraction a, Fraction b) { return Fraction(a.n * b.n, a.d * b.d); }
  friend Fraction operator/(Fraction a, Fraction b) { return Fraction(a.n * b.d, a.d * b.n); }
  friend bool operator<(Fraction a, Fraction b) { return a.n * b.d < b.n * a.d; }
  friend Fraction max(Fraction a, Fraction b) { return a < b ? b : a; }
  friend bool operator==(Fraction a, Fraction b) { return a.n == b.n && a.d == b.d; }
  // Rounded half away from zero to a whole number.
  int64_t rounded() const {
    const __int128 m = n < 0 ? -n : n;
    const __int128 q = (2 * m + d) / (2 * d);
    return static_cast<int64_t>(n < 0 ? -q : q);
  }
  double to_double() const { return static_cast<double>(n) / static_cast<double>(d); }
};

// One product's stock by the stated rules, quantities in units and values in
// sen: the average is value / quantity while stock is held (never below zero),
// otherwise the last one it had (or the cost the latest goods carried, before
// any stock was held); goods out cost quantity × average; goods in raise the
// value by their cost, except that units bought while stock is short first
// cover the units short, costed again at the purchase's unit cost (those still
// short keep what their sales took); a count sets the value to counted ×
// average. Moves made at one moment (a void's) count as one, at their highest
// unit cost.
struct ModelStock {
  Fraction quantity, value, average;  // units, sen, sen per unit

  // A movement of the stock by `q` units and `v` sen, then the average.
  void move(Fraction q, Fraction v, Fraction unit_cost) {
    quantity = quantity + q;
    value = value + v;
    if (Fraction() < quantity) average = value < Fraction() ? Fraction() : value / quantity;
    else if (average == Fraction() && Fraction() < unit_cost) average = unit_cost;
  }
  int64_t sale(Fraction sold) const { return std::max<int64_t>((sold * average).rounded(), 0); }
  int64_t purchase(Fraction bought, int64_t cost) const {
    if (!(quantity < Fraction())) return cost;
    const Fraction after = quantity + bought;
    const int64_t value_after =
        Fraction() < after ? (Fraction(cost) * after / bought).rounded() : (value * after / quantity).rounded();
    return value_after - static_cast<int64_t>(value.n);
  }
};

// What an entry moved, product by product, as the model has it: a void moves back as much.
struct ModelMove {
  Fraction quantity, value, unit_cost;
};
using EntryMoves = std::map<std::string, ModelMove>;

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

  // After every step: ledger == Σ stock values, the summary and the products
  // listed say the same, and every product's quantity is the sum of its moves' quantities.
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
    int64_t listed = 0;
    for (const json& p : ok("list_products", {{"organizationId", org}}))
      listed += money::sen_of(p["stock_value"].get<double>());
    EXPECT_EQ(listed, shown) << "after " << after;
  }

  // The product's figures against the model's: quantity exactly, value to the
  // sen (its moves' and its record's), and the average.
  void expect_model(const std::string& product, const ModelStock& model, const std::string& after) {
    SCOPED_TRACE(after);
    const double quantity = product_value(product, "quantity_on_hand");
    EXPECT_EQ(quantity, model.quantity.to_double());
    EXPECT_EQ(Fraction::of(quantity), model.quantity);
    ASSERT_EQ(model.value.d, 1);
    EXPECT_EQ(
        money::sen_of(
            sql().query_real("SELECT TOTAL(value) FROM stock_moves WHERE product_id = ?1", product).value_or(NAN)),
        static_cast<int64_t>(model.value.n));
    const double average = product_value(product, "average_cost"), expected = model.average.to_double() / 100;
    EXPECT_GE(average, 0);
    EXPECT_NEAR(average, expected, 1e-9 * std::max(1.0, expected));
  }

  // A document's line ids, in the order it was sent.
  std::vector<std::string> line_ids(const char* table, const char* key, const std::string& document) {
    std::vector<std::string> out;
    auto st = sql().query(std::string("SELECT id FROM ") + table + " WHERE " + key + " = ?1 ORDER BY rowid", document);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }

  // What the move of a document's line carries, in sen.
  int64_t line_move_sen(const std::string& line_id) {
    return money::sen_of(sql().query_real("SELECT value FROM stock_moves WHERE source_id = ?1", line_id).value_or(NAN));
  }
};

int sequences() {
  const char* text = std::getenv("BRIVEL_STOCK_SEQUENCES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 200;
}

TEST_F(StockPropertyTest, LedgerInventoryEqualsStockValuesAfterEveryStep) {
  const int runs = sequences();
  // Every document is dated today, as counts and voids are: the moves are then
  // walked in the order they were made, the order the model replays them in.
  const std::string today = clock::today();
  for (int seed = 0; seed < runs; ++seed) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const std::string org =
        ok("create_organization",
           {{"input", {{"name", "Toko " + std::to_string(seed)}, {"business_type", "retail"}}}})["id"];
    const std::string party = ok(
        "create_contact", {{"input", {{"organization_id", org}, {"name", "Mitra"}, {"contact_type", "both"}}}})["id"];
    std::vector<std::string> goods;
    std::map<std::string, ModelStock> model;
    for (int i = 0; i < 3; ++i) {
      const double cost = pick(2) == 0 ? 0.0 : (1 + pick(50000)) / 100.0;
      goods.push_back(ok("create_product", {{"input",
                                             {{"organization_id", org},
                                              {"name", "Barang " + std::to_string(i)},
                                              {"unit", "pcs"},
                                              {"initial_cost", cost},
                                              {"initial_quantity", 0}}}})["id"]);
      model[goods.back()].move(Fraction(), Fraction(), Fraction::of(cost) * Fraction(100));
    }
    // Quantities in tenths (whose binary sums drift) or thousandths; unit
    // prices with up to three decimals.
    auto quantity = [&] { return pick(2) == 0 ? (1 + pick(60)) / 10.0 : (1 + pick(12000)) / 1000.0; };
    auto price = [&] { return (1000 + pick(2000000)) / 1000.0; };
    // One to three lines; a second line names the first's product half the time.
    auto lines = [&] {
      json out = json::array();
      for (int n = 1 + pick(3); n > 0; --n)
        out.push_back({{"product_id", !out.empty() && pick(2) == 0 ? out[0]["product_id"] : json(goods[pick(3)])},
                       {"description", "barang"},
                       {"quantity", quantity()},
                       {"unit_price", price()}});
      return out;
    };
    std::vector<std::pair<std::string, EntryMoves>> entries;  // those that can still be voided
    for (int step = 0; step < 12; ++step) {
      const std::string where = " (seed " + std::to_string(seed) + ", step " + std::to_string(step) + ")";
      std::string what;
      EntryMoves moved;
      switch (pick(step < 3 ? 2 : 4)) {
        case 0: {
          const json sent = lines();
          const json b = ok("create_bill", {{"input",
                                             {{"organization_id", org},
                                              {"contact_id", party},
                                              {"date", today},
                                              {"due_date", today},
                                              {"category", "inventory"},
                                              {"lines", sent}}}});
          for (size_t k = 0; k < sent.size(); ++k) {
            const std::string product = sent[k]["product_id"];
            const Fraction q = Fraction::of(sent[k]["quantity"]), p = Fraction::of(sent[k]["unit_price"]);
            ModelStock& stock = model[product];
            const int64_t value = stock.purchase(q, (q * p * Fraction(100)).rounded());
            EXPECT_EQ(line_move_sen(line_ids("bill_lines", "bill_id", b["id"])[k]), value)
                << "bill line " << k << where;
            stock.move(q, Fraction(value), p * Fraction(100));
            ModelMove& m = moved[product];
            m = {m.quantity + q, m.value + Fraction(value), max(m.unit_cost, p * Fraction(100))};
          }
          entries.emplace_back(
              sql()
                  .query_text("SELECT journal_entry_id FROM bills WHERE id = ?1", b["id"].get<std::string>())
                  .value_or(""),
              moved);
          what = "a purchase";
          break;
        }
        case 1: {
          const json sent = lines();
          const json i = ok("create_invoice", {{"input",
                                                {{"organization_id", org},
                                                 {"contact_id", party},
                                                 {"date", today},
                                                 {"due_date", today},
                                                 {"lines", sent}}}});
          for (size_t k = 0; k < sent.size(); ++k) {
            const std::string product = sent[k]["product_id"];
            const Fraction q = Fraction::of(sent[k]["quantity"]);
            ModelStock& stock = model[product];
            const int64_t cost = stock.sale(q);
            EXPECT_EQ(line_move_sen(i["lines"][k]["id"]), -cost) << "the cost of sale line " << k << where;
            const Fraction average = stock.average;
            stock.move(Fraction() - q, Fraction(-cost), average);
            ModelMove& m = moved[product];
            m = {m.quantity - q, m.value - Fraction(cost), max(m.unit_cost, average)};
          }
          entries.emplace_back(
              sql()
                  .query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", i["id"].get<std::string>())
                  .value_or(""),
              moved);
          what = "a sale";
          break;
        }
        case 2: {
          json items = json::array();
          for (int n = 1 + pick(2); n > 0; --n) {
            const std::string product = goods[pick(3)];
            const double counted = pick(30000) / 1000.0;
            items.push_back({{"product_id", product}, {"physical_count", counted}});
            ModelStock& stock = model[product];
            const Fraction c = Fraction::of(counted);
            if (c == stock.quantity) continue;
            const Fraction q = c - stock.quantity, v = Fraction((c * stock.average).rounded()) - stock.value;
            const Fraction average = stock.average;
            stock.move(q, v, average);
            ModelMove& m = moved[product];
            m = {m.quantity + q, m.value + v, max(m.unit_cost, average)};
          }
          const json counted = ok("stock_opname", {{"input", {{"organization_id", org}, {"items", items}}}});
          if (!counted["journal_entry_id"].is_null()) entries.emplace_back(counted["journal_entry_id"], moved);
          what = "a count";
          break;
        }
        default: {
          if (entries.empty()) continue;
          const size_t k = static_cast<size_t>(pick(static_cast<int>(entries.size())));
          const json question = ok("preview_void_journal_entry", {{"journalEntryId", entries[k].first}});
          EXPECT_TRUE(question["refusal"].is_null()) << question.dump();
          ok("delete_journal_entry", {{"journalEntryId", entries[k].first}});
          what = "a void of " + entry_text(entries[k].first, "voided_source_type");
          // Its moves undone at once, product by product.
          for (const auto& [product, m] : entries[k].second)
            model[product].move(Fraction() - m.quantity, Fraction() - m.value, m.unit_cost);
          entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
      }
      expect_stock_is_money(org, what + where);
      for (const std::string& product : goods) expect_model(product, model[product], what + where);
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

// Goods sold short are costed again by the purchase that covers them: the
// average never goes below zero, no sale costs less than nothing, the products'
// stock values add up to the total under the list and to the ledger, and once
// every unit bought is sold, cost of goods is exactly what they cost.
TEST_F(StockPropertyTest, OversellingThenBuyingAtOtherPrices) {
  const std::string party = contact("Mitra");
  const std::string cloth = product("Kain", 0, 0), thread = product("Benang", 0, 0);
  auto line = [](const std::string& product, double quantity, double price) {
    return json::array(
        {{{"product_id", product}, {"description", "Barang"}, {"quantity", quantity}, {"unit_price", price}}});
  };
  auto cost_of_goods = [&] {
    return money::sen_of(sql()
                             .query_real("SELECT TOTAL(jl.debit_amount - jl.credit_amount) FROM journal_lines jl "
                                         "JOIN accounts a ON a.id = jl.account_id WHERE a.code = '5-2000' "
                                         "AND a.organization_id = ?1",
                                         org_)
                             .value_or(NAN));
  };
  auto expect_figures = [&](double quantity, double average, double value, const std::string& after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(product_value(cloth, "quantity_on_hand"), quantity);
    EXPECT_NEAR(product_value(cloth, "average_cost"), average, 1e-9);
    int64_t listed = 0;
    for (const json& p : ok("list_products", {{"organizationId", org_}})) {
      if (p["id"] == cloth) {
        EXPECT_EQ(money::sen_of(p["stock_value"].get<double>()), money::sen_of(value));
      }
      listed += money::sen_of(p["stock_value"].get<double>());
    }
    const json summary = ok("get_product_summary", {{"organizationId", org_}});
    EXPECT_EQ(money::sen_of(summary["total_inventory_value"].get<double>()), listed);
    EXPECT_EQ(ledger_inventory_sen(org_), listed);
  };
  bill(party, line(thread, 4, 250), "inventory");
  bill(party, line(cloth, 2, 1000), "inventory");

  // 2 held at 1,000, 5 sold: the 3 short go at 1,000 too; the sale warns as a void does.
  const json oversold = invoice(party, line(cloth, 5, 3000));
  EXPECT_EQ(oversold["warnings"], json::array({"Peringatan: stok Kain menjadi -3 pcs setelah faktur ini"}));
  EXPECT_EQ(invoice(party, line(thread, 1, 500))["warnings"], json::array());
  expect_figures(-3, 1000, -3 * 1000, "the sale past the stock");

  // 1 bought at 100 covers one of the 3: it cost 100, not 1,000; the 2 still short stay at 1,000.
  const json partly = bill(party, line(cloth, 1, 100), "inventory");
  expect_figures(-2, 1000, -2 * 1000, "a purchase covering part of the shortfall");
  const std::vector<PostedLine> recosted = lines_of(entry_id("bill", partly["id"]));
  ASSERT_EQ(recosted.size(), 4u);
  EXPECT_EQ(recosted[3].code, "5-2000");
  EXPECT_EQ(recosted[3].credit, 1000 - 100);
  EXPECT_EQ(recosted[3].description, "Penyesuaian HPP stok minus " + partly["bill_number"].get<std::string>());

  // 4 at 40 cover the 2 short and leave 2 at 40: once -440 here, now 40.
  bill(party, line(cloth, 4, 40), "inventory");
  expect_figures(2, 40, 2 * 40, "a purchase past the shortfall");

  const json sold = invoice(party, line(cloth, 2, 3000));
  EXPECT_EQ(sold["warnings"], json::array());
  expect_figures(0, 40, 0, "selling what is left");
  EXPECT_EQ(cost_of_goods(), money::sen_of(2 * 1000 + 1 * 100 + 4 * 40 + 1 * 250));
  expect_books_balanced();
}

// A quantity is kept to the thousandth: one typed finer is refused in words
// and stores nothing.
TEST_F(StockPropertyTest, AQuantityOfMoreThanThreeDecimalsIsRefused) {
  const std::string party = contact("Mitra");
  const std::string goods = product("Kain", 5, 100);
  auto line = [&](double quantity) {
    return json::array({{{"product_id", goods}, {"description", "Kain"}, {"quantity", quantity}, {"unit_price", 10}}});
  };
  auto document = [&](json lines) {
    return json{{"organization_id", org_},  {"contact_id", party},     {"date", "2026-03-10"},
                {"due_date", "2026-04-10"}, {"category", "inventory"}, {"lines", std::move(lines)}};
  };
  struct Case {
    const char* command;
    json args;
    const char* refusal;
  };
  const Case cases[] = {
      {"create_product",
       {{"input",
         {{"organization_id", org_},
          {"name", "Benang"},
          {"unit", "m"},
          {"initial_cost", 1},
          {"initial_quantity", 1.0005}}}},
       "Stok awal maksimal tiga angka desimal"},
      {"create_invoice", {{"input", document(line(0.0001))}}, "Jumlah maksimal tiga angka desimal"},
      {"create_bill", {{"input", document(line(2.1234))}}, "Jumlah maksimal tiga angka desimal"},
      {"stock_opname",
       {{"input", {{"organization_id", org_}, {"items", {{{"product_id", goods}, {"physical_count", 3.14159}}}}}}},
       "Jumlah fisik maksimal tiga angka desimal"},
      {"record_product_sale", {{"productId", goods}, {"quantity", 0.3333}}, "Jumlah maksimal tiga angka desimal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(err(c.command, c.args), c.refusal);
  }
  EXPECT_EQ(count("products"), 1);
  EXPECT_EQ(count("invoices") + count("bills") + count("journal_entries"), 0);
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), 5);

  // Ten purchases of 0.1 hold exactly 1.
  const std::string ribbon = product("Pita", 0, 0);
  for (int i = 0; i < 10; ++i)
    bill(party,
         json::array({{{"product_id", ribbon}, {"description", "Pita"}, {"quantity", 0.1}, {"unit_price", 1000}}}),
         "inventory");
  EXPECT_EQ(product_value(ribbon, "quantity_on_hand"), 1.0);
  EXPECT_EQ(product_value(ribbon, "average_cost"), 1000.0);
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
