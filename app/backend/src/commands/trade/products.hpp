// The product catalogue with perpetual stock and moving average cost, its
// movement history, the stock count and the product import.
//
// Invariants: stock comes in by the moving-average rule and goes out by a
// plain decrease that leaves the average alone; a purchase at a non-negative
// price never leaves a negative average; products are deactivated, never
// removed, so document lines keep pointing at them. A stock count sets its
// quantities and posts its one adjustment entry together or not at all.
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
};
BRIVEL_RECORD(Product, id, organization_id, name, sku, category, unit, average_cost, selling_price, quantity_on_hand,
              is_active)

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
};
BRIVEL_RECORD(UpdateProductInput, id, name, sku, category, unit, selling_price)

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
void update_product(db::Database& db, const UpdateProductInput& input);
void delete_product(db::Database& db, const std::string& product_id);
ProductSummary get_product_summary(db::Database& db, const std::string& organization_id);
std::vector<StockMutation> get_product_mutations(db::Database& db, const std::string& product_id);
double get_last_purchase_price(db::Database& db, const std::string& product_id);
double record_product_sale(db::Database& db, const std::string& product_id, double quantity);
Product record_product_purchase(db::Database& db, const std::string& product_id, double quantity, double cost_per_unit);
contacts::ImportResult import_products_csv(db::Database& db, const ImportProductsInput& input);
StockOpnameResult stock_opname(db::Database& db, const StockOpnameInput& input);

// ---- the goods-in rule, shared with purchase bills ----

// How the moving average treats a receipt that leaves the stock below zero:
// purchase bills keep the formula there, the plain purchase command resets to 0.
enum class BelowZero { keep_formula, reset };

// A product's stock value as the product page shows it and the ledger's
// inventory follows it: on hand × average cost, on their decimal values,
// rounded half away from zero to the sen.
int64_t stock_value_sen(double on_hand, double average_cost);

// The cost of selling `quantity` of `on_hand` units averaging
// `average_cost`: what the stock value loses, so that the inventory the
// ledger keeps equals the stock value to the sen after every sale.
int64_t cost_of_sale_sen(double on_hand, double average_cost, double quantity);

// New average cost after receiving `quantity` at `unit_cost` onto `on_hand`
// units averaging `average_cost`: (stock value + quantity × unit cost, each
// to the sen as posted) / new stock, so the new stock value is the old one
// plus what the receipt posted; 0 when the new stock is exactly 0; and where
// that would be negative (stock was negative before), the unit cost itself,
// so a purchase at a non-negative price never produces a negative cost.
double moving_average(double on_hand, double average_cost, double quantity, double unit_cost, BelowZero below_zero);

// Applies a receipt to the product row (matched by id alone; an unknown id
// changes nothing). Leaves `updated_at` as it was, as the documents do.
void receive_stock(db::Connection& conn, const std::string& product_id, double quantity, double unit_cost);

}  // namespace brivel::commands::products
