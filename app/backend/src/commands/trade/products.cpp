#include "commands/trade/products.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/csv_import.hpp"
#include "commands/trade/document_voids.hpp"
#include "db/plain_text.hpp"
#include "db/row_batch.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"
#include "util/quantity.hpp"
#include "util/text.hpp"

namespace brivel::commands::products {

namespace {

// The product's columns, then whether it has moves and their values' sum.
const char* const kProductColumns =
    "SELECT id, organization_id, name, sku, category, unit, average_cost, selling_price, quantity_on_hand, "
    "is_active, EXISTS (SELECT 1 FROM stock_moves m WHERE m.product_id = products.id), "
    "(SELECT TOTAL(m.value) FROM stock_moves m WHERE m.product_id = products.id) FROM products ";

// Each product's stock value is the sum of its moves' values, as their entries
// posted them to inventory; a product without moves holds what its row says.
int64_t stock_value_of(const db::Statement& st, int on_hand, int average, int has_moves, int values) {
  return st.integer(has_moves) != 0 ? money::sen_of(st.real(values))
                                    : stock_value_sen(st.real(on_hand), st.real(average));
}

Product read_product(const db::Statement& st) {
  return Product{st.text(0),
                 st.text(1),
                 st.text(2),
                 st.opt_text(3),
                 st.opt_text(4),
                 st.text(5),
                 st.real(6),
                 st.opt_real(7).value_or(0),
                 st.real(8),
                 st.flag(9),
                 money::rupiah(stock_value_of(st, 8, 6, 10, 11))};
}

constexpr const char* kNotFound = "Produk tidak ditemukan";

template <class T, class... A>
T value_or_zero(db::Connection& conn, const char* sql, const A&... args) {
  try {
    if constexpr (std::is_same_v<T, double>) {
      return conn.query_real(sql, args...).value_or(0);
    } else {
      return conn.query_integer(sql, args...).value_or(0);
    }
  } catch (const Error&) {
    return 0;
  }
}

}  // namespace

int64_t stock_value_sen(double on_hand, double average_cost) {
  return money::product_sen(quantity::units(quantity::milli_of(on_hand)), average_cost);
}

double Stock::quantity() const { return quantity::units(milli); }

double Stock::average() const { return static_cast<double>(average_sen) * 10.0 / static_cast<double>(average_milli); }

void Stock::apply(int64_t move_milli, int64_t move_value_sen, double unit_cost) {
  milli += move_milli;
  value_sen += move_value_sen;
  if (milli > 0) {
    // A value below zero with stock held (left by voids) is worth nothing per unit.
    average_sen = std::max<int64_t>(value_sen, 0);
    average_milli = milli;
  } else if (average_sen == 0 && unit_cost > 0) {
    // The cost of a thousand units over as many thousandths as a thousand units hold.
    average_sen = money::product_sen(unit_cost, 1000);
    average_milli = 1'000'000;
  }
}

int64_t Stock::sale_sen(int64_t sold) const { return money::share_sen(average_sen, sold, average_milli); }

int64_t Stock::count_sen(int64_t counted) const {
  return money::share_sen(average_sen, counted, average_milli) - value_sen;
}

int64_t Stock::purchase_sen(int64_t bought, int64_t cost_sen) const {
  if (milli >= 0 || bought <= 0) return cost_sen;
  const int64_t after = milli + bought;
  const int64_t value_after =
      after > 0 ? money::share_sen(cost_sen, after, bought) : money::share_sen(value_sen, after, milli);
  return value_after - value_sen;
}

namespace {

// A stated move (an older device's figure, see stock_stated) whose stored quantity and value
// are not yet the difference its statement makes to the moves written before it.
struct StatedDifference {
  std::string id;
  int64_t milli = 0;
  int64_t value_sen = 0;
};

// The walk of a product's moves in the one order (date, creation time, id). Moves of one
// moment (a void's opposites share their reversal's time) count as one, carrying the
// highest unit cost among them, so the order their ids give them changes no figure.
class Walk {
 public:
  void add(std::string moment, int64_t milli, int64_t value_sen, double unit_cost) {
    if (moment != moment_) flush();
    moment_ = std::move(moment);
    milli_ += milli;
    value_ += value_sen;
    unit_cost_ = std::max(unit_cost_, unit_cost);
    pending_ = true;
  }
  Stock done() {
    flush();
    return stock_;
  }

 private:
  void flush() {
    if (pending_) stock_.apply(milli_, value_, unit_cost_);
    milli_ = value_ = 0;
    unit_cost_ = 0;
    pending_ = false;
  }
  Stock stock_;
  std::string moment_;
  int64_t milli_ = 0, value_ = 0;
  double unit_cost_ = 0;
  bool pending_ = false;
};

Stock derive(db::Connection& conn, const std::string& product_id, std::vector<StatedDifference>* unsettled = nullptr) {
  // The product's stated moves (few; most products have none) by id, from their own small
  // index, so that the walk stays on the moves' covering index.
  struct Stated {
    int64_t milli = 0, value_sen = 0;
  };
  std::map<std::string, Stated> stated;
  {
    auto st = conn.cached(
        "SELECT id, stated_quantity, stated_value FROM stock_moves WHERE product_id = ?1 AND stated_quantity IS NOT "
        "NULL",
        product_id);
    while (st->step())
      stated.emplace(st->text(0), Stated{quantity::milli_of(st->real(1)), money::sen_of(st->opt_real(2).value_or(0))});
  }
  auto cached = conn.cached(
      "SELECT quantity, value, unit_cost, date, created_at, id FROM stock_moves WHERE product_id = ?1 "
      "ORDER BY date, created_at, id",
      product_id);
  db::Statement& st = *cached;
  // Each quantity is read to the thousandth: a move from an older device may carry a
  // binary fraction.
  Walk walk;
  if (stated.empty()) {
    while (st.step())
      walk.add(st.text(3) + ' ' + st.text(4), quantity::milli_of(st.real(0)), money::sen_of(st.real(1)), st.real(2));
    return walk.done();
  }
  struct Row {
    std::string date, created_at, id;
    int64_t milli = 0, value_sen = 0;
    double unit_cost = 0;
    const Stated* stated = nullptr;
  };
  std::vector<Row> rows;
  while (st.step()) {
    auto it = stated.find(std::string(st.text_view(5)));
    rows.push_back({st.text(3), st.text(4), st.text(5), quantity::milli_of(st.real(0)), money::sen_of(st.real(1)),
                    st.real(2), it == stated.end() ? nullptr : &it->second});
  }
  // A stated stock is what the product stood at on the older device when it sent its row:
  // what had been written before then (by creation time, whatever the moves' dates; the
  // other moves of its moment too) is in it, what was written after goes on from it. Its
  // difference is derived from those moves, so every device holding the same moves derives
  // the same one, whatever order they arrived in, and a sale written later but dated
  // earlier still counts.
  std::vector<Row*> written(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) written[i] = &rows[i];
  std::sort(written.begin(), written.end(), [](const Row* a, const Row* b) {
    const bool a_stated = a->stated != nullptr, b_stated = b->stated != nullptr;
    return std::tie(a->created_at, a_stated, a->id) < std::tie(b->created_at, b_stated, b->id);
  });
  int64_t milli = 0, value = 0;
  for (Row* r : written) {
    if (r->stated != nullptr) {
      const int64_t to_milli = r->stated->milli - milli, to_sen = r->stated->value_sen - value;
      if (unsettled != nullptr && (to_milli != r->milli || to_sen != r->value_sen))
        unsettled->push_back({r->id, to_milli, to_sen});
      r->milli = to_milli;
      r->value_sen = to_sen;
    }
    milli += r->milli;
    value += r->value_sen;
  }
  for (const Row& r : rows) walk.add(r.date + ' ' + r.created_at, r.milli, r.value_sen, r.unit_cost);
  return walk.done();
}

// A product without moves whose row may still open its stock (`stock_from_moves`
// = 0: written without moves, or sent by an older device) holds what its row
// says: that becomes its opening move, named after the product and timed at its
// creation, so every device names and orders it alike. Answers the move's id when
// one was written.
std::optional<std::string> ensure_opening(db::Connection& conn, const std::string& product_id) {
  if (conn.cached("SELECT 1 FROM stock_moves WHERE product_id = ?1 LIMIT 1", product_id)->step()) return std::nullopt;
  std::string organization_id, created_at;
  double on_hand = 0, average = 0;
  {
    auto st = conn.cached(
        "SELECT organization_id, quantity_on_hand, average_cost, created_at FROM products WHERE id = ?1 "
        "AND stock_from_moves = 0",
        product_id);
    if (!st->step()) return std::nullopt;
    on_hand = quantity::units(quantity::milli_of(st->real(1)));
    average = st->real(2);
    if (on_hand == 0 && average == 0) return std::nullopt;
    organization_id = st->text(0);
    created_at = st->text(3);
  }
  const std::string id = ids::derived_uuid("stock-opening:" + product_id);
  conn.cached(
          "INSERT OR IGNORE INTO stock_moves (id, organization_id, product_id, date, quantity, value, unit_cost, "
          "source_type, source_id, journal_entry_id, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'opening', NULL, NULL, ?8, ?8)",
          id, organization_id, product_id, created_at.substr(0, 10), on_hand,
          money::rupiah(stock_value_sen(on_hand, average)), average, created_at)
      ->run();
  return id;
}

}  // namespace

Stock stock_of(db::Connection& conn, const std::string& product_id) {
  ensure_opening(conn, product_id);
  return derive(conn, product_id);
}

std::optional<std::string> open_stock(db::Connection& conn, const std::string& product_id) {
  const std::optional<std::string> opening = ensure_opening(conn, product_id);
  conn.cached("UPDATE products SET stock_from_moves = 1 WHERE id = ?1 AND stock_from_moves = 0", product_id)->run();
  restate(conn, product_id);
  return opening;
}

std::string line_move_id(const std::string& line_id) { return ids::derived_uuid("stock-implied:" + line_id); }

void write_move(db::Connection& conn, const Move& move) { write_moves(conn, {move}); }

void write_moves(db::Connection& conn, const std::vector<Move>& moves) {
  if (moves.empty()) return;
  // Only a product without moves may need its opening one: before its first here.
  std::set<std::string> moved;
  for (const Move& move : moves)
    if (moved.insert(move.product_id).second) ensure_opening(conn, move.product_id);
  db::RowBatch insert(conn,
                      "INSERT OR IGNORE INTO stock_moves (id, organization_id, product_id, date, quantity, value, "
                      "unit_cost, source_type, source_id, journal_entry_id, created_at, updated_at)",
                      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)", 11, moves.size());
  for (const Move& move : moves)
    insert.add(move.id ? *move.id : ids::new_uuid(), move.organization_id, move.product_id, move.date,
               quantity::units(quantity::milli_of(move.quantity)), money::rupiah(move.value_sen), move.unit_cost,
               move.source_type, move.source_id, move.journal_entry_id, move.created_at.value_or(clock::now_rfc3339()));
  for (const std::string& product : moved) restate(conn, product);
}

void restate(db::Connection& conn, const std::string& product_id) {
  std::vector<StatedDifference> unsettled;
  const Stock stock = derive(conn, product_id, &unsettled);
  // A stated move holds the difference it makes, so sums of moves (a product's stock
  // value, the ledger's check) read it as any other.
  for (const StatedDifference& d : unsettled)
    conn.cached("UPDATE stock_moves SET quantity = ?2, value = ?3 WHERE id = ?1", d.id, quantity::units(d.milli),
                money::rupiah(d.value_sen))
        ->run();
  conn.cached("UPDATE products SET quantity_on_hand = ?1, average_cost = ?2 WHERE id = ?3", stock.quantity(),
              stock.average(), product_id)
      ->run();
}

std::vector<Product> list_products(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  auto st = conn->query(std::string(kProductColumns) + "WHERE organization_id = ?1 AND is_active = 1 ORDER BY name, id",
                        organization_id);
  std::vector<Product> out;
  while (st.step()) out.push_back(read_product(st));
  return out;
}

Product create_product(db::Database& db, const CreateProductInput& input) {
  checks::require_non_negative(input.initial_cost, "Harga pokok");
  checks::require_non_negative(input.selling_price.value_or(0), "Harga jual");
  checks::require_non_negative_quantity(input.initial_quantity, "Stok awal");
  auto conn = db.lock();
  checks::require_organization(*conn, input.organization_id);
  const std::string id = ids::new_uuid();
  const std::string now = clock::now_rfc3339();
  const double selling_price = input.selling_price.value_or(0);
  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO products (id, organization_id, name, sku, category, unit, average_cost, selling_price, "
      "quantity_on_hand, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, ?11)",
      id, input.organization_id, input.name, input.sku, input.category, input.unit, input.initial_cost, selling_price,
      input.initial_quantity, now, now);
  // The opening stock is the product's first move (it posts no entry).
  open_stock(*conn, id);
  audit::log_audit(*conn, input.organization_id, "create", "product", id, "Produk: " + input.name);
  auto st = conn->query(std::string(kProductColumns) + "WHERE id = ?1", id);
  if (!st.step()) throw Error(kNotFound);
  Product created = read_product(st);
  tx.commit();
  return created;
}

namespace {

// The account a stock difference posts against: the organization's 5-4000, made when
// it has none yet. Named after the organization: two devices that each make it while
// apart make one account, not two that refuse each other.
std::string stock_difference_account(db::Connection& conn, const std::string& organization_id, const std::string& now) {
  if (auto found = posting::find_account_id(conn, organization_id, "5-4000")) return *found;
  const std::string id = ids::derived_uuid("stock-difference-account:" + organization_id);
  conn.execute(
      "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
      "updated_at) VALUES (?1, ?2, '5-4000', 'Selisih Persediaan', 'expense', NULL, 1, ?3, ?4)",
      id, organization_id, now, now);
  return id;
}

constexpr const char* kRevaluedWithoutStock =
    "Harga beli hanya dapat dikoreksi selama produk masih memiliki stok; pembelian berikutnya menentukan harga "
    "belinya.";

// A purchase price typed wrongly, corrected: what is held is restated at `cost` by a
// move of no quantity (moves are facts that travel, never edited), posted to inventory
// against the stock difference account as a count is, and noted in the audit log. A
// cost the stock already holds at, to the sen, changes nothing. Inside the caller's
// transaction.
void revalue(db::Connection& conn, const std::string& product_id, double cost) {
  auto st = conn.query("SELECT organization_id, name FROM products WHERE id = ?1", product_id);
  if (!st.step()) return;
  const std::string organization_id = st.text(0), name = st.text(1);
  const Stock stock = stock_of(conn, product_id);
  if (stock.milli <= 0) {
    if (money::sen_of(cost) != money::sen_of(stock.average())) throw Error(kRevaluedWithoutStock);
    return;
  }
  const int64_t value = stock_value_sen(stock.quantity(), cost) - stock.value_sen;
  if (value == 0) return;

  const std::string now = clock::now_rfc3339();
  const std::string today = now.substr(0, 10);
  const std::string inventory =
      posting::require_account_id(conn, organization_id, "1-4000", "Akun Persediaan (1-4000) tidak ditemukan");
  const std::string difference = stock_difference_account(conn, organization_id, now);
  const double amount = money::rupiah(value > 0 ? value : -value);
  posting::Entry entry{organization_id, today, "Koreksi Harga Beli - " + name, "stock_revaluation", product_id, {}};
  if (value > 0) {
    entry.lines.push_back({inventory, amount, 0, "Koreksi harga beli: persediaan bertambah"});
    entry.lines.push_back({difference, 0, amount, "Selisih persediaan (koreksi harga beli)"});
  } else {
    entry.lines.push_back({difference, amount, 0, "Selisih persediaan (koreksi harga beli)"});
    entry.lines.push_back({inventory, 0, amount, "Koreksi harga beli: persediaan berkurang"});
  }
  const std::string entry_id = posting::post(conn, entry).id;
  write_move(conn, Move{organization_id, product_id, today, 0, value, cost, "revaluation", product_id, entry_id});
  audit::log_audit(conn, organization_id, "update", "product", product_id,
                   "Harga beli " + name + " dikoreksi dari " + text::rupiah_text(stock.average()) + " menjadi " +
                       text::rupiah_text(cost));
}

}  // namespace

void update_product(db::Database& db, const UpdateProductInput& input) {
  checks::require_non_negative(input.selling_price.value_or(0), "Harga jual");
  if (input.average_cost) checks::require_non_negative_sen(*input.average_cost, "Harga beli");
  auto conn = db.lock();
  db::Transaction tx(*conn);
  conn->execute(
      "UPDATE products SET name = ?1, sku = ?2, category = ?3, unit = ?4, selling_price = ?5, updated_at = ?6 "
      "WHERE id = ?7",
      input.name, input.sku, input.category, input.unit, input.selling_price.value_or(0), clock::now_rfc3339(),
      input.id);
  if (input.average_cost) revalue(*conn, input.id, *input.average_cost);
  tx.commit();
}

void delete_product(db::Database& db, const std::string& product_id) {
  auto conn = db.lock();
  conn->execute("UPDATE products SET is_active = 0, updated_at = ?1 WHERE id = ?2", clock::now_rfc3339(), product_id);
}

ProductSummary get_product_summary(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  ProductSummary s;
  s.total_products = value_or_zero<int64_t>(
      *conn, "SELECT COUNT(*) FROM products WHERE organization_id = ?1 AND is_active = 1", organization_id);
  s.out_of_stock = value_or_zero<int64_t>(
      *conn, "SELECT COUNT(*) FROM products WHERE organization_id = ?1 AND is_active = 1 AND quantity_on_hand <= 0",
      organization_id);
  s.low_stock = value_or_zero<int64_t>(*conn,
                                       "SELECT COUNT(*) FROM products WHERE organization_id = ?1 AND is_active = 1 "
                                       "AND quantity_on_hand > 0 AND quantity_on_hand < 5",
                                       organization_id);
  // The sum of the stock values the products' records show.
  int64_t value = 0;
  try {
    auto st =
        conn->query(std::string(kProductColumns) + "WHERE organization_id = ?1 AND is_active = 1", organization_id);
    while (st.step()) value += stock_value_of(st, 8, 6, 10, 11);
  } catch (const Error&) {
    value = 0;
  }
  s.total_inventory_value = money::rupiah(value);
  return s;
}

std::vector<StockMutation> get_product_mutations(db::Database& db, const std::string& product_id) {
  auto conn = db.lock();
  std::vector<StockMutation> out;
  // The product's lines are found through their product index; the newest
  // 50 of each kind, entries of one date newest written first.
  auto collect = [&](const char* sql, double sign, const char* source_type) {
    auto st = conn->query(sql, product_id);
    while (true) {
      try {
        if (!st.step()) break;
        out.push_back(StockMutation{st.text(0), st.text(1), sign * st.real(2), source_type});
      } catch (const Error&) {
        break;
      }
    }
  };
  collect(
      "SELECT je.date, je.description, il.quantity FROM invoice_lines il JOIN invoices i ON i.id = il.invoice_id "
      "JOIN journal_entries je ON je.source_id = i.id AND je.source_type = 'invoice' WHERE il.product_id = ?1 "
      "ORDER BY je.date DESC, je.entry_number DESC LIMIT 50",
      -1, "sale");
  collect(
      "SELECT je.date, je.description, bl.quantity FROM bill_lines bl JOIN bills b ON b.id = bl.bill_id "
      "JOIN journal_entries je ON je.source_id = b.id AND je.source_type = 'bill' WHERE bl.product_id = ?1 "
      "ORDER BY je.date DESC, je.entry_number DESC LIMIT 50",
      1, "purchase");
  std::stable_sort(out.begin(), out.end(),
                   [](const StockMutation& a, const StockMutation& b) { return a.date > b.date; });
  return out;
}

double get_last_purchase_price(db::Database& db, const std::string& product_id) {
  auto conn = db.lock();
  const double latest = value_or_zero<double>(*conn,
                                              "SELECT bl.unit_price FROM bill_lines bl JOIN bills b ON b.id = "
                                              "bl.bill_id WHERE bl.product_id = ?1 ORDER BY b.date DESC, "
                                              "b.created_at DESC, b.id DESC LIMIT 1",
                                              product_id);
  if (latest > 0) return latest;
  return value_or_zero<double>(*conn, "SELECT average_cost FROM products WHERE id = ?1", product_id);
}

namespace {

// The organization of a product the plain purchase and sale commands name.
std::string organization_of(db::Connection& conn, const std::string& product_id) {
  try {
    if (auto org = conn.query_text("SELECT organization_id FROM products WHERE id = ?1", product_id)) return *org;
  } catch (const Error&) {
  }
  throw Error(kNotFound);
}

}  // namespace

double record_product_sale(db::Database& db, const std::string& product_id, double sold) {
  const int64_t milli = checks::require_non_negative_quantity(sold, "Jumlah");
  auto conn = db.lock();
  const std::string organization_id = organization_of(*conn, product_id);
  db::Transaction tx(*conn);
  const Stock stock = stock_of(*conn, product_id);
  const int64_t cost = stock.sale_sen(milli);
  write_move(*conn, Move{organization_id, product_id, clock::today(), -sold, -cost, stock.average(), "sale"});
  tx.commit();
  return money::rupiah(cost);
}

Product record_product_purchase(db::Database& db, const std::string& product_id, double bought, double cost_per_unit) {
  const int64_t milli = checks::require_non_negative_quantity(bought, "Jumlah");
  checks::require_non_negative(cost_per_unit, "Harga per unit");
  auto conn = db.lock();
  const std::string organization_id = organization_of(*conn, product_id);
  db::Transaction tx(*conn);
  const int64_t value = stock_of(*conn, product_id).purchase_sen(milli, money::product_sen(bought, cost_per_unit));
  write_move(*conn, Move{organization_id, product_id, clock::today(), bought, value, cost_per_unit, "purchase"});
  auto st = conn->query(std::string(kProductColumns) + "WHERE id = ?1", product_id);
  if (!st.step()) throw Error(kNotFound);
  Product out = read_product(st);
  tx.commit();
  return out;
}

namespace {

// The columns of the product import, the name first (the one every row
// needs); the page's template writes the first header name of each.
enum ProductColumn : size_t { kName, kSku, kCategory, kUnit, kCost, kPrice, kStock };
const std::vector<csv_import::Column> kProductImportColumns = {
    {"nama", {"nama", "nama produk", "nama barang", "produk", "name"}},
    {"sku", {"sku", "kode", "kode produk", "kode barang"}},
    {"kategori", {"kategori", "category"}},
    {"satuan", {"satuan", "unit"}},
    {"harga_beli", {"harga_beli", "harga pokok", "hpp", "cost"}},
    {"harga_jual", {"harga_jual", "price"}},
    {"stok_awal", {"stok_awal", "stok", "stock", "jumlah", "qty"}},
};

std::optional<std::string> non_empty(const std::string& cell) {
  if (cell.empty()) return std::nullopt;
  return cell;
}

}  // namespace

contacts::ImportResult import_products_csv(db::Database& db, const ImportProductsInput& input) {
  const std::vector<csv_import::Row> rows = csv_import::read_rows(input.csv_content);
  if (rows.empty()) throw Error(contacts::kEmptyCsvText);
  contacts::ImportResult result;
  if (rows.size() == 1) return result;
  const csv_import::Columns columns(rows[0], kProductImportColumns);
  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();

  // All rows land in one transaction (one commit, not one per row); each row
  // has its own savepoint, so a bad row costs only itself and is reported by
  // its line number.
  db::Transaction tx(*conn);
  for (size_t r = 1; r < rows.size(); ++r) {
    const csv_import::Row& row = rows[r];
    try {
      columns.require_fits(row);
      const std::string& name = columns.cell(row, kName);
      if (name.empty()) {
        ++result.skipped;
        continue;
      }
      const std::string& unit = columns.cell(row, kUnit);
      double figures[3] = {};
      for (size_t k : {kCost, kPrice, kStock}) {
        const std::string field = "Kolom \"" + columns.title(k) + "\"";
        double& figure = figures[k - kCost];
        figure = csv_import::read_number(columns.cell(row, k), columns.title(k));
        checks::require_non_negative(figure, field);
      }
      const std::string id = ids::new_uuid();
      db::Transaction one(*conn);
      conn->execute(
          "INSERT INTO products (id, organization_id, name, sku, category, unit, average_cost, selling_price, "
          "quantity_on_hand, is_active, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, ?11)",
          id, input.organization_id, name, non_empty(columns.cell(row, kSku)), non_empty(columns.cell(row, kCategory)),
          unit.empty() ? std::string("pcs") : unit, figures[0], figures[1], figures[2], now, now);
      open_stock(*conn, id);
      one.commit();
      ++result.imported;
      result.ids.push_back(id);
    } catch (const Error& e) {
      result.errors.push_back("Baris " + std::to_string(row.line) + ": " + db::plain_text(e.what()));
    }
  }
  tx.commit();
  return result;
}

StockOpnameResult stock_opname(db::Database& db, const StockOpnameInput& input) {
  for (const StockOpnameItem& item : input.items)
    checks::require_non_negative_quantity(item.physical_count, "Jumlah fisik");
  auto conn = db.lock();
  for (const StockOpnameItem& item : input.items)
    checks::require_owned(*conn, checks::Owned::product, input.organization_id, item.product_id);
  const std::string now = clock::now_rfc3339();
  const std::string today = now.substr(0, 10);

  // Quantities, the difference account and the entry land together: a count
  // that fails part way changes no stock and uses no entry number.
  db::Transaction tx(*conn);
  StockOpnameResult result;
  int64_t net_sen = 0;  // what the counted stock values gain, product by product to the sen
  // Each counted product's move, written once the entry that posts their sum is.
  std::vector<Move> moves;
  for (const StockOpnameItem& item : input.items) {
    // A product named twice is counted once more from what the first count left.
    Stock stock = stock_of(*conn, item.product_id);
    for (const Move& m : moves)
      if (m.product_id == item.product_id) stock.apply(quantity::milli_of(m.quantity), m.value_sen, m.unit_cost);
    const int64_t counted = quantity::milli_of(item.physical_count);
    if (counted != stock.milli) {
      const int64_t value = stock.count_sen(counted);
      moves.push_back(Move{input.organization_id, item.product_id, today, quantity::units(counted - stock.milli), value,
                           stock.average(), "stock_opname"});
      net_sen += value;
      ++result.adjusted;
    }
  }
  result.unchanged = static_cast<int64_t>(input.items.size()) - result.adjusted;
  if (result.adjusted == 0) {
    tx.commit();
    return result;
  }
  // Differences that carry no value (goods without a cost, or gains and losses that
  // cancel to the sen) post no entry: an entry of nothing is refused by every other
  // device. The quantities still change, by moves without an entry.
  if (net_sen == 0) {
    for (const Move& m : moves) write_move(*conn, m);
    tx.commit();
    return result;
  }

  const std::string inventory =
      posting::require_account_id(*conn, input.organization_id, "1-4000", "Akun Persediaan (1-4000) tidak ditemukan");
  const std::string difference_account = stock_difference_account(*conn, input.organization_id, now);

  posting::Entry entry{input.organization_id, today,        "Stock Opname - Penyesuaian Persediaan",
                       "stock_opname",        std::nullopt, {}};
  const double net_value = money::rupiah(net_sen);
  if (net_value < 0) {
    entry.lines.push_back({difference_account, -net_value, 0, "Selisih persediaan (stock opname)"});
    entry.lines.push_back({inventory, 0, -net_value, "Penyesuaian persediaan berkurang"});
  } else {
    entry.lines.push_back({inventory, net_value, 0, "Penyesuaian persediaan bertambah"});
    entry.lines.push_back({difference_account, 0, net_value, "Selisih persediaan (stock opname)"});
  }
  result.journal_entry_id = posting::post(*conn, entry).id;
  // The counted products are not stamped as edited: their figures follow from the
  // moves, and a stamp would make another device's newer rename look older.
  for (Move& m : moves) {
    m.journal_entry_id = result.journal_entry_id;
    write_move(*conn, m);
  }
  tx.commit();
  return result;
}

std::optional<std::string> product_arrived(db::Connection& conn, const std::string& product_id) {
  const bool opens = conn.cached("SELECT 1 FROM products WHERE id = ?1 AND stock_from_moves = 0", product_id)->step();
  open_stock(conn, product_id);
  if (!opens) return std::nullopt;
  const std::string opening = ids::derived_uuid("stock-opening:" + product_id);
  if (!conn.cached("SELECT 1 FROM stock_moves WHERE id = ?1", opening)->step()) return std::nullopt;
  return opening;
}

std::optional<std::string> stock_stated(db::Connection& conn, const std::string& organization_id,
                                        const std::string& product_id, const std::string& at, double quantity,
                                        double average_cost) {
  ensure_opening(conn, product_id);
  const double on_hand = quantity::units(quantity::milli_of(quantity));
  const int64_t value = stock_value_sen(on_hand, average_cost);
  const std::string id = ids::derived_uuid("stock-stated:" + product_id + ":" + at + ":" +
                                           std::to_string(quantity::milli_of(on_hand)) + ":" + std::to_string(value));
  if (conn.query_integer("SELECT 1 FROM stock_moves WHERE id = ?1", id)) return std::nullopt;
  conn.execute(
      "INSERT INTO stock_moves (id, organization_id, product_id, date, quantity, value, unit_cost, source_type, "
      "source_id, journal_entry_id, created_at, updated_at, stated_quantity, stated_value) "
      "VALUES (?1, ?2, ?3, ?4, 0, 0, ?5, 'stated', NULL, NULL, ?6, ?6, ?7, ?8)",
      id, organization_id, product_id, at.substr(0, 10), average_cost, at, on_hand, money::rupiah(value));
  std::vector<StatedDifference> unsettled;
  derive(conn, product_id, &unsettled);
  // A statement of what the moves here give already says nothing new: it is not kept (a
  // device that found it new keeps it and sends it, so every device ends holding it).
  if (std::none_of(unsettled.begin(), unsettled.end(), [&](const StatedDifference& d) { return d.id == id; })) {
    conn.execute("DELETE FROM stock_moves WHERE id = ?1", id);
    return std::nullopt;
  }
  restate(conn, product_id);
  return id;
}

void moves_arrived(db::Connection& conn, const std::vector<std::string>& move_ids) {
  std::set<std::string> products, voided;
  // The move's entry when voided, or, for a void's opposite, the entry its reversal voids.
  {
    auto st = conn.cached(
        "SELECT m.product_id, m.journal_entry_id, e.source_type, v.id FROM stock_moves m "
        "LEFT JOIN journal_entries e ON e.id = m.journal_entry_id "
        "LEFT JOIN journal_entries v ON m.source_type = 'void' AND e.source_type = 'reversal' AND v.id = e.source_id "
        "AND v.source_type = 'voided' WHERE m.id = ?1");
    for (const std::string& id : move_ids) {
      st->reset();
      st->bind_all(id);
      if (!st->step()) continue;
      products.insert(st->text(0));
      if (!st->is_null(1) && st->opt_text(2) == std::optional<std::string>("voided")) voided.insert(st->text(1));
      if (!st->is_null(3)) voided.insert(st->text(3));
    }
  }  // no read left open while the moves below are written
  // Each opposite is named after its move: those the void wrote already stay as they are,
  // and one that arrived named after another move of its entry goes (see reverse_stock).
  for (const std::string& entry : voided) document_voids::reverse_stock(conn, entry);
  for (const std::string& product : products) {
    ensure_opening(conn, product);
    conn.cached(
            "UPDATE stock_moves AS v SET quantity = -s.quantity, value = -s.value, unit_cost = s.unit_cost "
            "FROM stock_moves AS s WHERE v.product_id = ?1 AND v.source_type = 'void' AND s.id = v.source_id "
            "AND (v.quantity <> -s.quantity OR v.value <> -s.value OR v.unit_cost <> s.unit_cost)",
            product)
        ->run();
    restate(conn, product);
  }
}

}  // namespace brivel::commands::products
