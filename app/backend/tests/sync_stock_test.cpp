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

// Books from before moves travelled: on opening, a product another device sent then (its
// row's figures, no moves) gets its opening move, every product is marked as holding its
// stock in its moves, and every move is queued once for the other devices, no product
// edit with them.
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
  EXPECT_EQ(count("sync_outbox WHERE entity_type = 'stock_move'"), 3);
  EXPECT_EQ(count("sync_outbox"), 3);
  reopen();
  EXPECT_EQ(count("sync_outbox"), 3) << "once";
}

}  // namespace
}  // namespace brivel::testing
