#include "commands/trade/bills.hpp"

#include <map>

#include "commands/ledger/posting.hpp"
#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "util/quantity.hpp"

namespace brivel::commands::bills {

namespace {

// A row of the kind's columns into `bill`, its texts refilled in place.
void read_bill(const db::Statement& st, Bill& bill) {
  using documents::assign;
  assign(bill.id, st, 0);
  assign(bill.organization_id, st, 1);
  assign(bill.bill_number, st, 2);
  assign(bill.contact_id, st, 3);
  assign(bill.contact_name, st, 4);
  assign(bill.date, st, 5);
  assign(bill.due_date, st, 6);
  assign(bill.status, st, 7);
  bill.total_amount = st.real(8);
  assign(bill.category, st, 9);
  assign(bill.notes, st, 10);
  assign(bill.created_at, st, 11);
}

BillPayment read_payment(const db::Statement& st) {
  return BillPayment{st.text(0), st.text(1), st.real(2), st.text(3), st.opt_text(4), st.text(5)};
}

struct Category {
  const char* code;
  const char* line_prefix;
};

// The account a purchase is debited to; anything unrecognised is an expense.
Category debit_for(const std::string& category) {
  if (category == "inventory") return {"1-4000", "Persediaan "};
  if (category == "rent_asset") return {"1-6000", "Aset Hak Guna "};
  if (category == "fixed_asset") return {"1-7000", "Aset Tetap "};
  return {"5-2000", "Beban "};
}

// Inventory in the ledger is the products' stock: a bill debits inventory
// exactly for the goods it brings in. A product line of another category
// would buy goods the shelf never counts (and charge their cost a second time
// when they sell); a priced line without a product on an inventory bill would
// debit inventory for goods no product holds. Both are refused, naming the line.
void require_lines_fit_category(const CreateBillInput& input) {
  const bool inventory = input.category.value_or("expense") == "inventory";
  for (const auto& line : input.lines) {
    if (!inventory && line.product_id)
      throw Error("Baris \"" + line.description +
                  "\" memilih produk: tagihan berisi produk harus berkategori Persediaan / Barang Dagang agar stoknya "
                  "bertambah. Ubah kategori tagihan, atau kosongkan produk pada baris itu.");
    if (inventory && !line.product_id && documents::line_sen(line) != 0)
      throw Error("Baris \"" + line.description +
                  "\" belum memilih produk: setiap baris tagihan Persediaan / Barang Dagang harus memilih produk. "
                  "Pilih produknya, atau catat biaya itu pada tagihan dengan kategori lain.");
  }
}

// The purchase's two-line entry (the category's account against payables,
// or cash when paid at once), the bill, its lines and the stock its product
// lines bring in.
Bill write_bill(db::Connection& conn, const CreateBillInput& input, const documents::NewDocument& document) {
  require_lines_fit_category(input);
  Bill bill;
  bill.id = document.id;
  bill.organization_id = input.organization_id;
  bill.bill_number = document.number;
  bill.contact_id = input.contact_id;
  bill.date = input.date;
  bill.due_date = input.due_date;
  bill.notes = input.notes;
  bill.total_amount = document.total_amount;
  const bool is_paid = input.is_paid.value_or(false);
  // Nothing to pay: a Rp 0 bill is settled as it is written.
  bill.status = documents::status_of(money::sen_of(bill.total_amount), 0, is_paid);
  const std::string category = input.category.value_or("expense");
  bill.category = category;
  const std::string& number = bill.bill_number;

  const Category debit = debit_for(category);
  const std::string debit_account = posting::require_account_id(
      conn, input.organization_id, debit.code, "Akun debit (" + std::string(debit.code) + ") tidak ditemukan");
  const std::string credit_account =
      is_paid ? posting::require_account_id(conn, input.organization_id, "1-1000", "Akun Kas (1-1000) tidak ditemukan")
              : posting::require_account_id(conn, input.organization_id, "2-1000", "Akun Utang Usaha tidak ditemukan");

  // What each product line brings into its product's stock, line after line as
  // the earlier lines left it: its amount, and, where the product was sold
  // short, what covering those units costs them again (see products::Stock).
  std::vector<int64_t> brought(input.lines.size(), 0);
  std::map<std::string, products::Stock> stock;  // by product
  int64_t recosted_sen = 0;                      // inventory's gain beyond the lines' amounts
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    if (!line.product_id) continue;
    auto it = stock.find(*line.product_id);
    if (it == stock.end()) it = stock.emplace(*line.product_id, products::stock_of(conn, *line.product_id)).first;
    const int64_t milli = quantity::milli_of(line.quantity);
    brought[i] = it->second.purchase_sen(milli, documents::line_sen(line));
    it->second.apply(milli, brought[i], line.unit_price);
    recosted_sen += brought[i] - documents::line_sen(line);
  }

  posting::Entry entry{input.organization_id,        input.date, "Pembelian " + number,
                       documents::kBill.source_type, bill.id,    {}};
  entry.lines.push_back({debit_account, bill.total_amount, 0, debit.line_prefix + number});
  entry.lines.push_back({credit_account, 0, bill.total_amount, (is_paid ? "Kas keluar " : "Utang ") + number});
  // Goods sold short went out at the average they had then: their cost of goods
  // becomes what this purchase paid for them, and inventory holds the rest at cost.
  if (recosted_sen != 0) {
    const std::string cogs =
        posting::require_account_id(conn, input.organization_id, "5-2000", "Akun HPP (5-2000) tidak ditemukan");
    const double recosted = money::rupiah(recosted_sen > 0 ? recosted_sen : -recosted_sen);
    const std::string text = "Penyesuaian HPP stok minus " + number;
    if (recosted_sen > 0) {
      entry.lines.push_back({debit_account, recosted, 0, text});
      entry.lines.push_back({cogs, 0, recosted, text});
    } else {
      entry.lines.push_back({cogs, recosted, 0, text});
      entry.lines.push_back({debit_account, 0, recosted, text});
    }
  }
  const posting::Posted posted = posting::post(conn, entry);
  bill.created_at = posted.created_at;

  conn.execute(
      "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
      "category, journal_entry_id, notes, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      bill.id, bill.organization_id, number, bill.contact_id, bill.date, bill.due_date, bill.status, bill.total_amount,
      category, posted.id, bill.notes, bill.created_at, bill.created_at);

  std::vector<products::Move> moves;
  documents::LineWriter lines(conn, documents::kBill, bill.id, input.lines.size());
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    const std::string line_id = lines.insert(line);
    // Each product line brings in what the entry debits to inventory for it.
    if (line.product_id)
      moves.push_back(products::Move{input.organization_id, *line.product_id, input.date, line.quantity, brought[i],
                                     line.unit_price, "bill", line_id, posted.id, products::line_move_id(line_id)});
  }
  products::write_moves(conn, moves);
  return bill;
}

}  // namespace

BillPage list_bill_page(db::Database& db, const std::string& organization_id, const std::optional<std::string>& search,
                        std::optional<int64_t> page, std::optional<int64_t> page_size) {
  auto conn = db.lock();
  BillPage out;
  const documents::ListCounts counts =
      documents::for_each_on_page(*conn, documents::kBill, organization_id, {search, page, page_size}, read_bill,
                                  [&](Bill& row) { out.rows.push_back(std::move(row)); });
  out.total_count = counts.total_count;
  out.match_count = counts.match_count;
  out.page = counts.page;
  out.page_size = counts.page_size;
  return out;
}

std::vector<Bill> list_bills(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  std::vector<Bill> out;
  documents::for_each_listed(*conn, documents::kBill, organization_id, read_bill,
                             [&](Bill& bill) { out.push_back(std::move(bill)); });
  return out;
}

Bill create_bill(db::Database& db, const CreateBillInput& input) {
  return documents::create(
      db, documents::kBill, input,
      [&](db::Connection& conn, const documents::NewDocument& document) { return write_bill(conn, input, document); });
}

BillDetail get_bill_detail(db::Database& db, const std::string& bill_id) {
  auto d = documents::read_detail(db, documents::kBill, bill_id, read_bill, read_payment);
  return BillDetail{std::move(d.document), std::move(d.payments), d.total_paid, d.remaining};
}

std::string record_bill_payment(db::Database& db, const RecordBillPaymentInput& input) {
  return documents::record_payment(db, documents::kBill,
                                   {input.bill_id, input.amount, input.date, input.organization_id});
}

}  // namespace brivel::commands::bills
