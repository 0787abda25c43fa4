// Stock across devices: stock moves travel as facts and each device derives a product's
// quantity and average cost from the moves it holds, so devices that sold, bought,
// counted and voided apart show the same stock once the records met, whatever order they
// arrived in; a product row another device sends never sets stock here.
#include "support.hpp"

namespace brivel::testing {
namespace {

// One device of the organization: its own books and command table.
struct Device {
  TempDir dir;
  std::unique_ptr<db::Database> db = db::Database::open(dir.path() / "data");
  ai::AIProviderState ai;
  bridge::Bridge bridge{bridge::State{db.get(), &ai}};
  std::string org;

  Device() { bridge::register_all_commands(bridge); }

  json ok(const std::string& name, const json& args) {
    auto reply = bridge.call(name, args);
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->error_text() : "unknown");
    return reply && reply->ok ? reply->value() : json();
  }
  // What the device wrote since it last pushed, taken from its outbox as the cloud takes it.
  json take() { return drain_outbox(bridge, org, 50); }
  void apply(const json& records) {
    const json r = ok("apply_remote_changes", {{"input", {{"entities", records}, {"organization_id", org}}}});
    EXPECT_TRUE(r["errors"].empty()) << r.dump();
  }
  std::string id_of(const std::string& query) {
    auto conn = db->lock();
    return conn->query_text(query, org).value_or("");
  }
  double figure(const std::string& query, const std::string& id) {
    auto conn = db->lock();
    return conn->query_real(query, id).value_or(-1);
  }
  double quantity(const std::string& product) {
    return figure("SELECT quantity_on_hand FROM products WHERE id = ?1", product);
  }
  double average(const std::string& product) {
    return figure("SELECT average_cost FROM products WHERE id = ?1", product);
  }
  // The product as its page shows it, and the ledger's inventory beside the value of the
  // moves that posted to it: what two devices must agree on, and each with itself.
  std::string stock(const std::string& product) {
    auto conn = db->lock();
    auto st = conn->query(
        "SELECT name, printf('%.4f', quantity_on_hand), printf('%.2f', average_cost), printf('%.2f', selling_price), "
        "(SELECT COUNT(*) FROM stock_moves m WHERE m.product_id = p.id) FROM products p WHERE id = ?1",
        product);
    if (!st.step()) return "none";
    return st.text(0) + " " + st.text(1) + " @" + st.text(2) + " price " + st.text(3) + " moves " + st.text(4);
  }
  void expect_ledger_agrees() {
    auto conn = db->lock();
    const double inventory =
        conn->query_real(
                "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl "
                "JOIN journal_entries e ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id "
                "WHERE e.organization_id = ?1 AND a.code = '1-4000'",
                org)
            .value_or(0);
    const double moved = conn->query_real(
                                 "SELECT COALESCE(SUM(value), 0) FROM stock_moves WHERE organization_id = ?1 "
                                 "AND journal_entry_id IS NOT NULL",
                                 org)
                             .value_or(0);
    EXPECT_NEAR(inventory, moved, 0.001);
  }

  std::string customer() { return id_of("SELECT id FROM contacts WHERE organization_id = ?1 ORDER BY id LIMIT 1"); }
  // The sale's journal entry.
  std::string sell(const std::string& product, double quantity, const std::string& date = "2026-03-10") {
    const json invoice = ok("create_invoice", {{"input",
                                                {{"organization_id", org},
                                                 {"contact_id", customer()},
                                                 {"date", date},
                                                 {"due_date", "2026-04-10"},
                                                 {"lines", json::array({{{"product_id", product},
                                                                         {"description", "Barang"},
                                                                         {"quantity", quantity},
                                                                         {"unit_price", 5000}}})}}}});
    auto conn = db->lock();
    return conn->query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", invoice["id"].get<std::string>())
        .value_or("");
  }
  json buy(const std::string& product, double quantity, double price, const std::string& date = "2026-03-08") {
    return ok("create_bill", {{"input",
                               {{"organization_id", org},
                                {"contact_id", customer()},
                                {"date", date},
                                {"due_date", "2026-04-10"},
                                {"category", "inventory"},
                                {"is_paid", false},
                                {"lines", json::array({{{"product_id", product},
                                                        {"description", "Barang"},
                                                        {"quantity", quantity},
                                                        {"unit_price", price}}})}}}});
  }
  json count(const std::string& product, double counted) {
    return ok("stock_opname", {{"input",
                                {{"organization_id", org},
                                 {"items", json::array({{{"product_id", product}, {"physical_count", counted}}})}}}});
  }
};

// Two devices of one organization, the second restored from the first, both outboxes
// empty, and a product with 20 units at 1,000 the first made and the second holds.
class SyncStockTest : public ::testing::Test {
 protected:
  SyncStockTest() {
    one.org = one.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
    two.org = one.org;
    two.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", one.org}}}});
    one.ok("create_contact",
           {{"input", {{"organization_id", one.org}, {"name", "Bu Sari"}, {"contact_type", "both"}}}});
    kopi = one.ok("create_product", {{"input",
                                      {{"organization_id", one.org},
                                       {"name", "Kopi"},
                                       {"unit", "pcs"},
                                       {"initial_cost", 1000},
                                       {"selling_price", 5000},
                                       {"initial_quantity", 20}}}})["id"];
    two.apply(one.ok("export_all_for_sync", {{"organizationId", one.org}}));
    one.take();
    two.take();
  }

  // Both push, both pull: each device's records reach the other.
  void meet() {
    const json from_one = one.take(), from_two = two.take();
    two.apply(from_one);
    one.apply(from_two);
  }

  void expect_same() {
    EXPECT_EQ(one.stock(kopi), two.stock(kopi));
    one.expect_ledger_agrees();
    two.expect_ledger_agrees();
  }

  Device one, two;
  std::string kopi;
};

TEST_F(SyncStockTest, SalesBuysAndCountsMadeApartAllCountOnEveryDevice) {
  EXPECT_EQ(two.quantity(kopi), 20);
  EXPECT_EQ(two.average(kopi), 1000);

  one.sell(kopi, 2);
  two.sell(kopi, 3);
  two.buy(kopi, 10, 1600);
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(one.quantity(kopi), 20 - 2 - 3 + 10);

  // A count on one device and a sale and a count on the other, apart: each count takes
  // what it found missing there, and the sale still goes out of what is left (both
  // devices make the count's difference account: one account).
  const double before = two.quantity(kopi);
  one.sell(kopi, 4, "2026-03-12");
  EXPECT_EQ(one.count(kopi, before - 4 - 2)["adjusted"], 1);
  EXPECT_EQ(two.count(kopi, before - 1)["adjusted"], 1);
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(one.quantity(kopi), before - 4 - 2 - 1);

  // The same count made again on a device that knows of all of it finds the stock as
  // they left it.
  EXPECT_EQ(two.count(kopi, before - 7)["adjusted"], 0);
}

// A product edited on one device while the other sold and counted: the edit travels,
// the stock stays as the moves make it, and a count stamps no edit that would make a
// newer rename elsewhere look older.
TEST_F(SyncStockTest, ProductEditsTravelWithoutTouchingStock) {
  one.sell(kopi, 2);
  two.ok("update_product",
         {{"input", {{"id", kopi}, {"name", "Kopi Arabika"}, {"unit", "pcs"}, {"selling_price", 8000}}}});
  one.count(kopi, 15);
  meet();
  expect_same();
  EXPECT_EQ(one.stock(kopi), "Kopi Arabika 15.0000 @1000.00 price 8000.00 moves 3");

  two.ok("delete_product", {{"productId", kopi}});
  meet();
  EXPECT_EQ(one.figure("SELECT is_active FROM products WHERE id = ?1", kopi), 0);
  expect_same();
}

// A purchase price corrected on one device travels as its revaluation move and entry:
// the other device shows the corrected cost, and a sale made there meanwhile leaves both
// devices with the same figures once they met.
TEST_F(SyncStockTest, ACorrectedPurchasePriceTravelsAsARevaluation) {
  auto correct = [&](Device& device, double cost) {
    device.ok("update_product",
              {{"input",
                {{"id", kopi}, {"name", "Kopi"}, {"unit", "pcs"}, {"selling_price", 5000}, {"average_cost", cost}}}});
  };
  correct(one, 1200);
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(two.average(kopi), 1200);
  EXPECT_EQ(two.figure("SELECT COUNT(*) FROM stock_moves WHERE source_type = 'revaluation' AND product_id = ?1", kopi),
            1);

  correct(one, 1500);
  two.sell(kopi, 5);
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(one.quantity(kopi), 20 - 5);
}

// A void applied on every device undoes the stock once, whichever of the sale's moves,
// the void and the void's own moves arrive first.
TEST_F(SyncStockTest, AVoidUndoesTheStockOnceWhateverArrivesFirst) {
  struct Case {
    const char* name;
    bool moves_first;  // the sale's moves reach the other device before the void does
  };
  for (const Case& c : {Case{"moves, then the void", true}, Case{"the void, then the moves", false}}) {
    SCOPED_TRACE(c.name);
    const std::string entry = one.sell(kopi, 3);
    const double held = one.quantity(kopi);
    json sale = one.take(), moves = json::array(), rest = json::array();
    for (const json& r : sale) (r["entity_type"] == "stock_move" ? moves : rest).push_back(r);
    ASSERT_EQ(moves.size(), 1u);
    two.apply(rest);
    if (c.moves_first) two.apply(moves);
    one.ok("delete_journal_entry", {{"journalEntryId", entry}});
    EXPECT_DOUBLE_EQ(one.quantity(kopi), held + 3);
    two.apply(one.take());
    if (!c.moves_first) two.apply(moves);
    meet();
    expect_same();
    EXPECT_DOUBLE_EQ(two.quantity(kopi), held + 3);
    EXPECT_EQ(two.figure("SELECT COUNT(*) FROM stock_moves WHERE source_type = 'void' AND product_id = ?1", kopi),
              one.figure("SELECT COUNT(*) FROM stock_moves WHERE source_type = 'void' AND product_id = ?1", kopi));
  }
  // The void made on the device that had the sale only from the other one.
  const std::string entry = one.sell(kopi, 2);
  meet();
  two.ok("delete_journal_entry", {{"journalEntryId", entry}});
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(one.quantity(kopi), 20);

  // The void made where only the sale's entry had arrived (no invoice, no move): it
  // undoes no stock there; the device that sold undoes it, and the sale's move,
  // arriving after the void, is undone where it lands.
  const std::string late = one.sell(kopi, 4);
  json entry_only = json::array(), others = json::array();
  for (const json& r : one.take()) (r["entity_id"] == late ? entry_only : others).push_back(r);
  two.apply(entry_only);
  two.ok("delete_journal_entry", {{"journalEntryId", late}});
  one.apply(two.take());
  two.apply(others);
  meet();
  expect_same();
  EXPECT_DOUBLE_EQ(two.quantity(kopi), 20);
}

// A sale's move written before moves travelled has an id of its own, not one named after
// its invoice line: the void of its entry, made on either device and arriving before or
// after the move, undoes the stock once on both.
TEST_F(SyncStockTest, AVoidOfAMoveFromBeforeMovesTravelledUndoesTheStockOnce) {
  struct Case {
    const char* name;
    bool voided_where_sold;  // else on the device that holds only the sale's entry and invoice
    bool move_before_void;   // the move reaches the other device before the void does
  };
  const Case cases[] = {{"voided where sold, the move first", true, true},
                        {"voided where sold, the void first", true, false},
                        {"voided where the move had not arrived", false, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double held = one.quantity(kopi);
    const std::string entry = one.sell(kopi, 3);
    {
      auto conn = one.db->lock();
      conn->execute("UPDATE stock_moves SET id = ?2 WHERE journal_entry_id = ?1", entry,
                    "moved-before-upgrade-" + std::to_string(++n));
    }
    json moves = json::array(), rest = json::array();
    for (const json& r : one.take()) (r["entity_type"] == "stock_move" ? moves : rest).push_back(r);
    ASSERT_EQ(moves.size(), 1u);
    two.apply(rest);
    if (c.move_before_void) two.apply(moves);
    Device& voiding = c.voided_where_sold ? one : two;
    Device& other = c.voided_where_sold ? two : one;
    voiding.ok("delete_journal_entry", {{"journalEntryId", entry}});
    other.apply(voiding.take());
    if (!c.move_before_void) two.apply(moves);
    meet();
    expect_same();
    for (Device* d : {&one, &two}) {
      EXPECT_DOUBLE_EQ(d->quantity(kopi), held);
      EXPECT_EQ(d->figure("SELECT COUNT(*) FROM stock_moves WHERE source_type = 'void' AND journal_entry_id IN "
                          "(SELECT id FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1)",
                          entry),
                1);
    }
  }
}

// Two devices that each wrote a move of one id with other figures (each opened a product
// from its own row on upgrading) keep the same one, whichever came first.
TEST_F(SyncStockTest, OneMoveWrittenApartWithOtherFiguresSettlesAlike) {
  const json opening = [&] {
    for (const json& r : one.ok("export_all_for_sync", {{"organizationId", one.org}}))
      if (r["entity_type"] == "stock_move") return r;
    return json();
  }();
  ASSERT_TRUE(opening.is_object());
  json other = opening;
  other["data"]["quantity"] = 23;
  other["data"]["value"] = 23000;
  two.apply(json::array({other}));
  EXPECT_EQ(two.quantity(kopi), 23) << "at one time, the larger figures are kept";
  two.apply(json::array({opening}));
  EXPECT_EQ(two.quantity(kopi), 23);
  one.apply(json::array({other}));
  expect_same();
}

// The previous release keeps no moves and sends none: its product row, new here, opens
// the product's stock with the figures it carries (an opening the same on every device
// that receives it, and sent on); a later row states the stock as it stood there then.
TEST_F(SyncStockTest, AnOlderDevicesProductOpensItsStockFromTheFiguresItCarries) {
  json older = {{"id", "older-gula"},
                {"organization_id", one.org},
                {"name", "Gula"},
                {"sku", nullptr},
                {"unit", "kg"},
                {"average_cost", 12000},
                {"quantity_on_hand", 7},
                {"is_active", 1},
                {"created_at", "2026-02-01T08:00:00+00:00"},
                {"updated_at", "2026-02-01T08:00:00+00:00"}};
  const auto record = [&](const json& data) {
    return json::array({{{"entity_type", "product"},
                         {"entity_id", "older-gula"},
                         {"action", "create"},
                         {"data", data},
                         {"timestamp", "t"}}});
  };
  two.apply(record(older));
  EXPECT_EQ(two.quantity("older-gula"), 7);
  EXPECT_EQ(two.average("older-gula"), 12000);
  two.sell("older-gula", 2);

  older["quantity_on_hand"] = 4;
  older["updated_at"] = "2026-02-02T08:00:00+00:00";
  two.apply(record(older));
  EXPECT_EQ(two.quantity("older-gula"), 4 - 2) << "4 on 2 February, then this device's sale of 10 March";

  // The first device met the later row only; the opening travels and settles both.
  one.apply(record(older));
  meet();
  EXPECT_EQ(one.stock("older-gula"), two.stock("older-gula"));
  EXPECT_EQ(one.quantity("older-gula"), 4 - 2);
  one.expect_ledger_agrees();
  two.expect_ledger_agrees();
}

// What a device of the previous release sends, as its code writes it: the product row after
// each plain purchase, sale and edit (its stock as figures, no `stock_from_moves`, the
// record timed when the page queued it), a stock count's entry alone, and an invoice
// without its lines, with its entry. Its counts and invoice sales reach the product only in
// the row it sends next. ORG stands for the organization.
const char* const kOlderDevice = R"records([
{"entity_type":"product","entity_id":"gula-lama","action":"create","timestamp":"2026-03-01T01:00:00.250Z",
 "data":{"average_cost":1000,"category":null,"created_at":"2026-03-01T01:00:00.120+00:00","id":"gula-lama",
  "is_active":1,"name":"Gula","organization_id":"ORG","quantity_on_hand":20,"selling_price":5000,"sku":null,
  "unit":"kg","updated_at":"2026-03-01T01:00:00.120+00:00"}},
{"entity_type":"product","entity_id":"gula-lama","action":"update","timestamp":"2026-03-02T02:00:00.250Z",
 "data":{"average_cost":1200,"category":null,"created_at":"2026-03-01T01:00:00.120+00:00","id":"gula-lama",
  "is_active":1,"name":"Gula","organization_id":"ORG","quantity_on_hand":30,"selling_price":5000,"sku":null,
  "unit":"kg","updated_at":"2026-03-02T02:00:00.120+00:00"}},
{"entity_type":"product","entity_id":"gula-lama","action":"update","timestamp":"2026-03-03T02:00:00.250Z",
 "data":{"average_cost":1200,"category":null,"created_at":"2026-03-01T01:00:00.120+00:00","id":"gula-lama",
  "is_active":1,"name":"Gula","organization_id":"ORG","quantity_on_hand":27,"selling_price":5000,"sku":null,
  "unit":"kg","updated_at":"2026-03-03T02:00:00.120+00:00"}},
{"entity_type":"journal_entry","entity_id":"opname-lama","action":"create","timestamp":"2026-03-04T02:00:00.300Z",
 "data":{"created_at":"2026-03-04T02:00:00.120+00:00","date":"2026-03-04",
  "description":"Stock Opname - Penyesuaian Persediaan","entry_number":1,"id":"opname-lama","is_posted":1,
  "lines":[{"account_code":"5-4000","account_id":"selisih-lama","account_name":"Selisih Persediaan",
    "account_type":"expense","credit_amount":0,"debit_amount":4800,"description":"Selisih persediaan (stock opname)",
    "id":"opname-lama-1"},
   {"account_code":"1-4000","account_id":"persediaan-lama","account_name":"Persediaan Barang","account_type":"asset",
    "credit_amount":4800,"debit_amount":0,"description":"Penyesuaian persediaan berkurang","id":"opname-lama-2"}],
  "organization_id":"ORG","source_id":null,"source_type":"stock_opname",
  "updated_at":"2026-03-04T02:00:00.120+00:00","voided_source_type":null}},
{"entity_type":"product","entity_id":"gula-lama","action":"update","timestamp":"2026-03-05T02:00:00.250Z",
 "data":{"average_cost":1200,"category":null,"created_at":"2026-03-01T01:00:00.120+00:00","id":"gula-lama",
  "is_active":1,"name":"Gula Pasir","organization_id":"ORG","quantity_on_hand":23,"selling_price":6000,"sku":null,
  "unit":"kg","updated_at":"2026-03-05T02:00:00.120+00:00"}},
{"entity_type":"contact","entity_id":"warung-lama","action":"create","timestamp":"2026-03-06T01:00:00.250Z",
 "data":{"address":null,"contact_type":"customer","created_at":"2026-03-06T01:00:00.120+00:00","email":null,
  "id":"warung-lama","name":"Warung Bu Tini","organization_id":"ORG","phone":null,"tax_id":null,
  "updated_at":"2026-03-06T01:00:00.120+00:00"}},
{"entity_type":"invoice","entity_id":"faktur-lama","action":"create","timestamp":"2026-03-06T02:00:00.250Z",
 "data":{"contact_id":"warung-lama","created_at":"2026-03-06T02:00:00.120+00:00","date":"2026-03-06",
  "due_date":"2026-04-06","id":"faktur-lama","invoice_number":"INV-0001","journal_entry_id":"faktur-lama-jurnal",
  "notes":null,"organization_id":"ORG","payments":[],"status":"unpaid","total_amount":24000,
  "updated_at":"2026-03-06T02:00:00.120+00:00"}},
{"entity_type":"journal_entry","entity_id":"faktur-lama-jurnal","action":"create","timestamp":"2026-03-06T02:00:00.300Z",
 "data":{"created_at":"2026-03-06T02:00:00.120+00:00","date":"2026-03-06","description":"Penjualan INV-0001",
  "entry_number":2,"id":"faktur-lama-jurnal","is_posted":1,
  "lines":[{"account_code":"1-3000","account_id":"piutang-lama","account_name":"Piutang Usaha","account_type":"asset",
    "credit_amount":0,"debit_amount":24000,"description":"Piutang INV-0001","id":"faktur-lama-1"},
   {"account_code":"4-1000","account_id":"pendapatan-lama","account_name":"Pendapatan Penjualan",
    "account_type":"revenue","credit_amount":24000,"debit_amount":0,"description":"Pendapatan INV-0001",
    "id":"faktur-lama-2"},
   {"account_code":"5-2000","account_id":"hpp-lama","account_name":"Harga Pokok Penjualan","account_type":"expense",
    "credit_amount":0,"debit_amount":4800,"description":"HPP INV-0001","id":"faktur-lama-3"},
   {"account_code":"1-4000","account_id":"persediaan-lama","account_name":"Persediaan Barang","account_type":"asset",
    "credit_amount":4800,"debit_amount":0,"description":"Keluar persediaan INV-0001","id":"faktur-lama-4"}],
  "organization_id":"ORG","source_id":"faktur-lama","source_type":"invoice",
  "updated_at":"2026-03-06T02:00:00.120+00:00","voided_source_type":null}},
{"entity_type":"product","entity_id":"gula-lama","action":"update","timestamp":"2026-03-07T02:00:00.250Z",
 "data":{"average_cost":1200,"category":null,"created_at":"2026-03-01T01:00:00.120+00:00","id":"gula-lama",
  "is_active":1,"name":"Gula Pasir","organization_id":"ORG","quantity_on_hand":19,"selling_price":6000,"sku":null,
  "unit":"kg","updated_at":"2026-03-07T02:00:00.120+00:00"}}
])records";

// The older device's records for `org`: the first `count` of them (all by default).
json older_records(const std::string& org, size_t count = 99) {
  std::string text = kOlderDevice;
  for (size_t at = text.find("\"ORG\""); at != std::string::npos; at = text.find("\"ORG\"", at))
    text.replace(at + 1, 3, org);
  json records = json::parse(text), out = json::array();
  for (size_t i = 0; i < records.size() && i < count; ++i) out.push_back(records[i]);
  return out;
}

// A product as the products page lists it: quantity, average cost and stock value.
std::string listed(Device& d, const std::string& product) {
  for (const json& p : d.ok("list_products", {{"organizationId", d.org}}))
    if (p["id"] == product)
      return p["quantity_on_hand"].dump() + " @" + p["average_cost"].dump() + " = " + p["stock_value"].dump();
  return "none";
}

std::string figures(double quantity, double average) {
  return json(quantity).dump() + " @" + json(average).dump() + " = " + json(quantity * average).dump();
}

// The previous release's plain purchase of 10 at 1,600, sale of 3, count to 23 and invoice
// sale of 4 move the stock on this device as the rows it sends say, whatever order and
// grouping they arrive in, twice or once; this device's own sale afterwards (whatever its
// date) goes out of what they left, and the row it sends (which the older device takes as
// its figure) carries that.
TEST_F(SyncStockTest, AnOlderDevicesSalesPurchasesAndCountsMoveTheStockAsItsRowsSay) {
  const double average = (20 * 1000 + 10 * 1600) / 30.0;
  one.apply(older_records(one.org, 5));
  EXPECT_EQ(listed(one, "gula-lama"), figures(20 + 10 - 3 - 4, average)) << "counted to 23";
  one.apply(older_records(one.org));
  EXPECT_EQ(listed(one, "gula-lama"), figures(23 - 4, average));
  one.apply(older_records(one.org));
  EXPECT_EQ(listed(one, "gula-lama"), figures(23 - 4, average)) << "the same records again";

  // Dated before the older device's last rows, written after them: not in their figures.
  one.sell("gula-lama", 2, "2026-03-04");
  EXPECT_EQ(listed(one, "gula-lama"), figures(23 - 4 - 2, average));
  const json sent = one.take();
  bool product_sent = false;
  for (const json& r : sent)
    if (r["entity_type"] == "product" && r["entity_id"] == "gula-lama") {
      product_sent = true;
      EXPECT_EQ(r["data"]["quantity_on_hand"], 23 - 4 - 2) << "what the older device takes";
    }
  EXPECT_TRUE(product_sent);

  // Another device of this release, fed the older device's records in other orders and
  // groupings (repeats included) and this device's, holds the same stock.
  struct Case {
    const char* name;
    std::vector<std::vector<size_t>> calls;  // indexes into the older device's records
  };
  const Case cases[] = {
      {"reversed, one a call", {{8}, {7}, {6}, {5}, {4}, {3}, {2}, {1}, {0}}},
      {"shuffled, repeated, in three calls", {{4, 8, 1}, {0, 6, 4, 3, 7}, {2, 5, 8, 0}}},
      {"the last row alone first", {{8}, {0, 1, 2, 3, 4, 5, 6, 7}}},
  };
  const json all = older_records(one.org);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device other;
    other.org = one.org;
    other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", one.org}}}});
    other.apply(one.ok("export_all_for_sync", {{"organizationId", one.org}}));
    for (const auto& call : c.calls) {
      json records = json::array();
      for (size_t i : call) records.push_back(all[i]);
      other.apply(records);
    }
    EXPECT_EQ(listed(other, "gula-lama"), listed(one, "gula-lama"));
    // What this one derived travels back and changes nothing here.
    one.apply(other.take());
    EXPECT_EQ(listed(one, "gula-lama"), figures(23 - 4 - 2, average));
    EXPECT_EQ(listed(other, "gula-lama"), listed(one, "gula-lama"));
  }
}

// The older device's invoice travels without its lines, so a void of it moves no stock
// here; the goods come back where the older device voids it, and its next row says so.
// Nothing is counted twice whichever device voids it.
TEST_F(SyncStockTest, AVoidOfAnOlderDevicesInvoiceCountsItsGoodsOnce) {
  const double average = (20 * 1000 + 10 * 1600) / 30.0;
  one.apply(older_records(one.org));
  meet();
  one.ok("delete_journal_entry", {{"journalEntryId", "faktur-lama-jurnal"}});
  meet();
  EXPECT_EQ(two.figure("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND status = 'void'", "faktur-lama"), 1);
  for (Device* d : {&one, &two}) EXPECT_EQ(listed(*d, "gula-lama"), figures(19, average));

  json back = older_records(one.org).back();
  back["timestamp"] = "2026-03-08T02:00:00.250Z";
  back["data"]["quantity_on_hand"] = 19 + 4;
  back["data"]["updated_at"] = "2026-03-08T02:00:00.120+00:00";
  for (Device* d : {&two, &one}) d->apply(json::array({back}));
  meet();
  for (Device* d : {&one, &two}) EXPECT_EQ(listed(*d, "gula-lama"), figures(23, average));
}

// Books from before moves travelled: on opening, a product another device sent then (its
// row's figures, no moves) gets its opening move, every product is marked as holding its
// stock in its moves, and every move is queued once for the other devices, no product
// edit with them; the moves take the columns of stated stock (none is).
class StockUpgradeTest : public BooksTest {};

TEST_F(StockUpgradeTest, BooksFromBeforeMovesTravelledSendEveryMoveOnce) {
  const std::string org =
      ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  const std::string kopi = ok("create_product", {{"input",
                                                  {{"organization_id", org},
                                                   {"name", "Kopi"},
                                                   {"unit", "pcs"},
                                                   {"initial_cost", 100},
                                                   {"initial_quantity", 5}}}})["id"];
  ok("record_product_sale", {{"productId", kopi}, {"quantity", 1}});
  sql().exec(
      "DROP INDEX idx_stock_moves_stated; ALTER TABLE stock_moves DROP COLUMN stated_quantity; "
      "ALTER TABLE stock_moves DROP COLUMN stated_value; "
      "ALTER TABLE products DROP COLUMN stock_from_moves; DELETE FROM sync_outbox; "
      "INSERT INTO products (id, organization_id, name, unit, average_cost, quantity_on_hand, created_at, updated_at) "
      "SELECT 'gula', id, 'Gula', 'kg', 50, 3, '2026-01-05T08:00:00+00:00', '2026-01-05T08:00:00+00:00' "
      "FROM organizations; DELETE FROM sync_outbox;");
  reopen();

  EXPECT_EQ(count("products WHERE stock_from_moves = 1"), 2);
  EXPECT_EQ(count("stock_moves WHERE product_id = 'gula' AND source_type = 'opening' AND quantity = 3 AND "
                  "value = 150 AND date = '2026-01-05'"),
            1);
  EXPECT_EQ(sql().query_real("SELECT quantity_on_hand FROM products WHERE id = ?1", kopi), 4);
  EXPECT_EQ(count("stock_moves"), 3);
  EXPECT_EQ(count("stock_moves WHERE stated_quantity IS NULL AND stated_value IS NULL"), 3) << "none stated";
  EXPECT_EQ(count("sync_outbox WHERE entity_type = 'stock_move'"), 3);
  EXPECT_EQ(count("sync_outbox"), 3);
  reopen();
  EXPECT_EQ(count("sync_outbox"), 3) << "once";
}

}  // namespace
}  // namespace brivel::testing
