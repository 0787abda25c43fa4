// The product catalogue with perpetual stock and moving average cost, its
// movement history, the stock count and the product import.
//
// Invariants: every change of a product's stock is a row of `stock_moves`,
// and the product's quantity on hand and average cost are derived from its
// moves by one function (`restate`), never changed in place; a move written
// with a journal entry carries exactly what that entry posts to inventory for
// the product, so inventory in the ledger equals the sum of the products'
// stock values to the sen. A wrong purchase price is corrected by a move too (a
// revaluation, with its entry), never by changing a move. Moves are facts that travel to the other devices,
// each device deriving the same figures from the same moves; a move another
// device may derive too (an opening, a void's opposite, a document line's) has
// an id and time every device gives it alike. Products are deactivated, never
// removed, so document lines keep pointing at them. A stock count sets its
// quantities and posts its one adjustment entry together or not at all.
// Quantities are whole thousandths and values whole sen, summed as integers;
// the average cost is an exact ratio of the two and never below zero (see
// `Stock` for the rules every writer of stock follows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "commands/trade/contacts.hpp"
#include "db/database.hpp"

namespace brivel::commands::products {

struct Product {
  std::string id;
  std::string organization_id;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> category;
  std::string unit;
  double average_cost = 0;
  double selling_price = 0;
  double quantity_on_hand = 0;
  bool is_active = true;
  // What the stock is worth in the books: the sum of its moves' values (the
  // product's share of inventory), not on hand × average where those differ.
  double stock_value = 0;
};
BRIVEL_RECORD(Product, id, organization_id, name, sku, category, unit, average_cost, selling_price, quantity_on_hand,
              is_active, stock_value)

struct CreateProductInput {
  std::string organization_id;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> category;
  std::string unit;
  double initial_cost = 0;
  std::optional<double> selling_price;
  double initial_quantity = 0;
};
BRIVEL_RECORD(CreateProductInput, organization_id, name, sku, category, unit, initial_cost, selling_price,
              initial_quantity)

struct UpdateProductInput {
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> category;
  std::string unit;
  std::optional<double> selling_price;
  // A corrected purchase price for the stock held (absent: the cost stays). The
  // stock is not edited: a revaluation move restates what is held at this price,
  // with its entry (see `update_product`).
  std::optional<double> average_cost;
};
BRIVEL_RECORD(UpdateProductInput, id, name, sku, category, unit, selling_price, average_cost)

struct ProductSummary {
  int64_t total_products = 0;
  int64_t out_of_stock = 0;
  int64_t low_stock = 0;
  double total_inventory_value = 0;
};
BRIVEL_RECORD(ProductSummary, total_products, out_of_stock, low_stock, total_inventory_value)

struct StockMutation {
  std::string date;
  std::string description;
  double quantity_change = 0;
  std::string source_type;
};
BRIVEL_RECORD(StockMutation, date, description, quantity_change, source_type)

struct ImportProductsInput {
  std::string organization_id;
  std::string csv_content;
};
BRIVEL_RECORD(ImportProductsInput, organization_id, csv_content)

struct StockOpnameItem {
  std::string product_id;
  double physical_count = 0;
};
BRIVEL_RECORD(StockOpnameItem, product_id, physical_count)

struct StockOpnameInput {
  std::string organization_id;
  std::vector<StockOpnameItem> items;
};
BRIVEL_RECORD(StockOpnameInput, organization_id, items)

struct StockOpnameResult {
  int64_t adjusted = 0;
  int64_t unchanged = 0;
  std::optional<std::string> journal_entry_id;
};
BRIVEL_RECORD(StockOpnameResult, adjusted, unchanged, journal_entry_id)

std::vector<Product> list_products(db::Database& db, const std::string& organization_id);
Product create_product(db::Database& db, const CreateProductInput& input);
// Overwrites the product's name, SKU, category, unit and selling price. With an
// `average_cost` that differs from the held stock's to the sen, the stock held is
// revalued at it (refused while none is held), all in one transaction.
void update_product(db::Database& db, const UpdateProductInput& input);
void delete_product(db::Database& db, const std::string& product_id);
ProductSummary get_product_summary(db::Database& db, const std::string& organization_id);
std::vector<StockMutation> get_product_mutations(db::Database& db, const std::string& product_id);
double get_last_purchase_price(db::Database& db, const std::string& product_id);
double record_product_sale(db::Database& db, const std::string& product_id, double quantity);
Product record_product_purchase(db::Database& db, const std::string& product_id, double quantity, double cost_per_unit);
contacts::ImportResult import_products_csv(db::Database& db, const ImportProductsInput& input);
StockOpnameResult stock_opname(db::Database& db, const StockOpnameInput& input);

// ---- stock moves: the facts, and the figures derived from them ----

// A product's stock as its moves give it, in whole thousandths of a unit and
// whole sen: the sum of their quantities, the sum of their values, and the
// average cost as an exact ratio (`average_sen` for `average_milli`), value /
// quantity while stock is held, otherwise the last average it had (or, before
// any stock was held, the cost the latest move carried). The average is never
// below zero; where the value held is, it reads 0.
//
// The rules every writer of stock follows, exact to the sen:
// - goods in while stock is held (or none is short): the value grows by what
//   they cost, so the average is (value + cost) / (quantity + bought);
// - goods in while stock is short (sold beyond what was held): the units
//   bought first cover the units short, which are costed again at the
//   purchase's unit cost; the rest of the purchase is the stock, at that cost
//   (the units still short, when it covers only part, keep what their sales
//   took for them).
//   What this moves besides the purchase's own cost (`purchase_sen` less the
//   cost) is cost of goods the earlier sales took at the old average;
// - goods out: `sold` × average, to the sen; selling all that is held takes
//   exactly its value; past the stock the units go at the same average;
// - a count finding `counted`: the value becomes `counted` × average, to the sen;
// - a revaluation (a corrected purchase price): no quantity, the value becomes
//   what is held × the corrected cost, to the sen.
struct Stock {
  int64_t milli = 0;
  int64_t value_sen = 0;
  int64_t average_sen = 0;
  int64_t average_milli = 1000;
  double quantity() const;
  double average() const;  // rupiah per unit, as the product row shows it
  // One move more, in the order every device walks a product's moves: date,
  // then creation time, then id.
  void apply(int64_t move_milli, int64_t move_value_sen, double unit_cost);
  // What selling `sold` thousandths takes out of the value: never below zero
  // for goods sold, as the average is not.
  int64_t sale_sen(int64_t sold) const;
  // What a count finding `counted` thousandths adds to the value (negative
  // when it takes).
  int64_t count_sen(int64_t counted) const;
  // What buying `bought` thousandths for `cost_sen` adds to the value: the
  // cost, plus what the units short are costed again by.
  int64_t purchase_sen(int64_t bought, int64_t cost_sen) const;
};

// The product's stock value as a stock value is shown where a product has no
// moves: on hand (to the thousandth) × average cost, to the sen.
int64_t stock_value_sen(double on_hand, double average_cost);

// One movement of one product. `quantity` is whole thousandths (it is stored
// to the nearest one). `value_sen` is what the movement's journal entry posts
// to inventory for this product (none for a movement without an entry:
// opening stock, the plain purchase and sale commands).
struct Move {
  std::string organization_id;
  std::string product_id;
  std::string date;
  double quantity = 0;
  int64_t value_sen = 0;
  double unit_cost = 0;
  std::string source_type;
  std::optional<std::string> source_id = std::nullopt;
  std::optional<std::string> journal_entry_id = std::nullopt;
  std::optional<std::string> id = std::nullopt;  // one every device gives alike, or a new one when absent
  // A move another device may derive alike (a void's opposite) takes a time every device
  // reads alike; absent, it is made now.
  std::optional<std::string> created_at = std::nullopt;
};

// The id of the move a document's product line makes: the same whether the line's own
// move is here or a void here derived it from the line (see document_voids).
std::string line_move_id(const std::string& line_id);

// The product's stock derived from its moves. A product that has none yet
// (made before moves were kept, or written by a path that keeps no moves)
// first gets its opening move from its row, so its figures stay as shown.
Stock stock_of(db::Connection& conn, const std::string& product_id);

// Writes the move (nothing when a move of that id is already there) and
// derives the product's figures again. Inside the caller's transaction.
void write_move(db::Connection& conn, const Move& move);

// Writes the moves as `write_move` does and derives each product's figures
// once, after all of them: a document of many lines of one product reads
// that product's moves once, not once per line.
void write_moves(db::Connection& conn, const std::vector<Move>& moves);

// A product's stock from here on is its moves alone: a row without moves that
// holds figures (written without moves) gets its opening move from them, and the
// row says `stock_from_moves` = 1. Answers the opening's id when one was written.
std::optional<std::string> open_stock(db::Connection& conn, const std::string& product_id);

// The one derivation: the product row's quantity on hand and average cost set
// from its moves. Leaves `updated_at` as it was: derived figures are no edit.
void restate(db::Connection& conn, const std::string& product_id);

// ---- stock from other devices ----
//
// Moves travel as facts; every device derives the same figures from the same moves.
// A product row travels with `stock_from_moves`: 1 where its stock is its moves alone
// (they travel too; the figures it carries are never taken), absent from an older
// device (which keeps no moves and sends none), where the figures it carried become
// the product's opening move when it arrives here without moves.

// A product that arrived: an older device's row gets its opening move from the figures
// it carried (its id returned, to be sent on: another device may have received another
// version of the row) and is marked; then its figures are derived from its moves.
std::optional<std::string> product_arrived(db::Connection& conn, const std::string& product_id);

// An older device keeps no moves: a row it sends states the product's stock as it stood
// there when sent (`at`: quantity and average cost). That statement is a move of its own
// (`stated_quantity`, `stated_value`), named after the product, the time and the figures, so
// the same row states it once on every device; its quantity and value are the difference it
// makes to the moves written before it (by time of creation, whatever their dates: what the
// older device could hold when it sent the row), derived again whenever such a move arrives.
// Answers its id when written: not when held already, nor when the moves here give those
// figures there already.
std::optional<std::string> stock_stated(db::Connection& conn, const std::string& organization_id,
                                        const std::string& product_id, const std::string& at, double quantity,
                                        double average_cost);

// Moves that arrived: a move of an entry voided here is undone as the void undid the
// others; a void's opposite takes exactly the figures of the move it undoes (it may
// have been derived here before that move arrived); each product touched is derived
// again, once.
void moves_arrived(db::Connection& conn, const std::vector<std::string>& move_ids);

}  // namespace brivel::commands::products
