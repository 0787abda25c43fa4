#include "commands/trade/invoices.hpp"

#include <map>

#include "bridge/json_writer.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "util/number_text.hpp"
#include "util/quantity.hpp"

namespace brivel::commands::invoices {

namespace {

// A row of the kind's columns into `inv`, its texts refilled in place.
void read_invoice(const db::Statement& st, Invoice& inv) {
  using documents::assign;
  assign(inv.id, st, 0);
  assign(inv.organization_id, st, 1);
  assign(inv.invoice_number, st, 2);
  assign(inv.contact_id, st, 3);
  assign(inv.contact_name, st, 4);
  assign(inv.date, st, 5);
  assign(inv.due_date, st, 6);
  assign(inv.status, st, 7);
  inv.total_amount = st.real(8);
  assign(inv.notes, st, 9);
  assign(inv.created_at, st, 10);
}

InvoicePayment read_payment(const db::Statement& st) {
  return InvoicePayment{st.text(0), st.text(1), st.real(2), st.text(3), st.text(4)};
}

// A product the lines sell, read once however many lines name it.
struct Selling {
  products::Stock stock;  // as the earlier lines left it
  // The product's name and unit; absent when its row cannot be read.
  std::optional<std::pair<std::string, std::string>> row;
  // What a line shows: a product whose name is empty still sells, naming none.
  std::optional<std::string> name() const {
    if (row && !row->first.empty()) return row->first;
    return std::nullopt;
  }
};

Selling selling(db::Connection& conn, const std::string& product_id) {
  Selling out{products::stock_of(conn, product_id), std::nullopt};
  try {
    auto st = conn.query("SELECT name, unit FROM products WHERE id = ?1", product_id);
    if (st.step()) out.row.emplace(st.text(0), st.text(1));
  } catch (const Error&) {
  }
  return out;
}

// What a product line takes out of the stock.
struct Sold {
  std::optional<std::string> name;
  double average = 0;    // the average it left at
  int64_t cost_sen = 0;  // what it takes out of the product's stock value
};

// The sale's entry (receivable against revenue, and cost of goods sold
// against inventory when the goods carry a cost), the invoice, its lines and
// the stock they take out.
Invoice write_invoice(db::Connection& conn, const CreateInvoiceInput& input, const documents::NewDocument& document) {
  Invoice inv;
  inv.id = document.id;
  inv.organization_id = input.organization_id;
  inv.invoice_number = document.number;
  inv.contact_id = input.contact_id;
  inv.date = input.date;
  inv.due_date = input.due_date;
  inv.total_amount = document.total_amount;
  // Nothing to collect: a Rp 0 invoice is settled as it is written.
  inv.status = documents::status_of(money::sen_of(inv.total_amount), 0);
  inv.notes = input.notes;
  const std::string& number = inv.invoice_number;

  const std::string receivable =
      posting::require_account_id(conn, input.organization_id, "1-3000", "Akun Piutang Usaha (1-3000) tidak ditemukan");
  const std::string revenue = posting::require_account_id(conn, input.organization_id, "4-1000",
                                                          "Akun Pendapatan Usaha (4-1000) tidak ditemukan");

  // Each product line takes its goods out at the average the earlier lines
  // left (two lines of one product one after the other); the entry's cost of
  // goods is the sum of what the lines take, so inventory in the ledger moves
  // exactly as the products' stock values do.
  std::vector<Sold> sold(input.lines.size());
  std::map<std::string, Selling> stock;  // by product
  std::vector<std::string> order;        // the products in the order the lines name them
  int64_t cost_sen = 0;
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    if (!line.product_id) continue;
    auto it = stock.find(*line.product_id);
    if (it == stock.end()) {
      it = stock.emplace(*line.product_id, selling(conn, *line.product_id)).first;
      order.push_back(*line.product_id);
    }
    products::Stock& left = it->second.stock;
    const int64_t milli = quantity::milli_of(line.quantity);
    sold[i].name = it->second.name();
    sold[i].average = left.average();
    sold[i].cost_sen = left.sale_sen(milli);
    left.apply(-milli, -sold[i].cost_sen, sold[i].average);
    cost_sen += sold[i].cost_sen;
  }
  // A sale beyond the stock is the user's to know, as a void's is: warned, not refused.
  for (const std::string& product : order) {
    const Selling& left = stock.at(product);
    if (left.stock.milli >= 0 || !left.row) continue;
    inv.warnings.push_back("Peringatan: stok " + left.row->first + " menjadi " +
                           text::number_text(left.stock.quantity(), 3) + " " + left.row->second +
                           " setelah faktur ini");
  }

  posting::Entry entry{input.organization_id,           input.date, "Faktur " + number,
                       documents::kInvoice.source_type, inv.id,     {}};
  entry.lines.push_back({receivable, inv.total_amount, 0, "Piutang " + number});
  entry.lines.push_back({revenue, 0, inv.total_amount, "Pendapatan " + number});
  // Every sen of cost is posted. The average is never below zero, so goods sold
  // cost nothing less than nothing; only goods taken back (a line of a negative
  // quantity) give cost back.
  if (cost_sen != 0) {
    const std::string cogs =
        posting::require_account_id(conn, input.organization_id, "5-2000", "Akun HPP (5-2000) tidak ditemukan");
    const std::string inventory =
        posting::require_account_id(conn, input.organization_id, "1-4000", "Akun Persediaan (1-4000) tidak ditemukan");
    const double cost_of_goods = money::rupiah(cost_sen < 0 ? -cost_sen : cost_sen);
    if (cost_sen > 0) {
      entry.lines.push_back({cogs, cost_of_goods, 0, "HPP " + number});
      entry.lines.push_back({inventory, 0, cost_of_goods, "Keluar persediaan " + number});
    } else {
      entry.lines.push_back({inventory, cost_of_goods, 0, "Keluar persediaan " + number});
      entry.lines.push_back({cogs, 0, cost_of_goods, "HPP " + number});
    }
  }
  const posting::Posted posted = posting::post(conn, entry);
  inv.created_at = posted.created_at;

  conn.execute(
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
      "?12)",
      inv.id, inv.organization_id, number, inv.contact_id, inv.date, inv.due_date, inv.status, inv.total_amount,
      posted.id, inv.notes, inv.created_at, inv.created_at);

  std::vector<products::Move> moves;
  documents::LineWriter lines(conn, documents::kInvoice, inv.id, input.lines.size());
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    const std::string line_id =
        lines.insert(line, line.product_id ? std::optional<double>(sold[i].average) : std::nullopt);
    if (line.product_id) {
      moves.push_back(products::Move{input.organization_id, *line.product_id, input.date, -line.quantity,
                                     -sold[i].cost_sen, sold[i].average, "invoice", line_id, posted.id,
                                     products::line_move_id(line_id)});
    }
    inv.lines.push_back(InvoiceLine{line_id, line.product_id, sold[i].name, line.description, line.quantity,
                                    line.unit_price, documents::line_amount(line)});
  }
  products::write_moves(conn, moves);
  return inv;
}

}  // namespace

InvoicePage list_invoice_page(db::Database& db, const std::string& organization_id,
                              const std::optional<std::string>& search, std::optional<int64_t> page,
                              std::optional<int64_t> page_size) {
  auto conn = db.lock();
  InvoicePage out;
  const documents::ListCounts counts =
      documents::for_each_on_page(*conn, documents::kInvoice, organization_id, {search, page, page_size}, read_invoice,
                                  [&](Invoice& row) { out.rows.push_back(std::move(row)); });
  out.total_count = counts.total_count;
  out.match_count = counts.match_count;
  out.page = counts.page;
  out.page_size = counts.page_size;
  return out;
}

codec::JsonText list_invoices(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  const int64_t count =
      conn->query_integer("SELECT COUNT(*) FROM invoices WHERE organization_id = ?1", organization_id).value_or(0);
  // A long list went mostly to memory: a record per row with its own copies
  // of every text, then a reply grown by doubling. One record is refilled
  // per row (its texts keep their room) and written by the record's own
  // codec into a reply sized once, so the text is the list's, byte for byte.
  codec::JsonText reply;
  reply.text.reserve(static_cast<size_t>(count) * 320 + 2);
  bridge::JsonWriter out(reply.text);
  out.begin_array();
  documents::for_each_listed(*conn, documents::kInvoice, organization_id, read_invoice,
                             [&](const Invoice& inv) { codec::write(out, inv); });
  out.end_array();
  return reply;
}

Invoice create_invoice(db::Database& db, const CreateInvoiceInput& input) {
  return documents::create(db, documents::kInvoice, input,
                           [&](db::Connection& conn, const documents::NewDocument& document) {
                             return write_invoice(conn, input, document);
                           });
}

InvoiceDetail get_invoice_detail(db::Database& db, const std::string& invoice_id) {
  auto d = documents::read_detail(db, documents::kInvoice, invoice_id, read_invoice, read_payment);
  return InvoiceDetail{std::move(d.document), std::move(d.payments), d.total_paid, d.remaining};
}

std::string record_invoice_payment(db::Database& db, const RecordPaymentInput& input) {
  return documents::record_payment(db, documents::kInvoice,
                                   {input.invoice_id, input.amount, input.date, input.organization_id});
}

}  // namespace brivel::commands::invoices
