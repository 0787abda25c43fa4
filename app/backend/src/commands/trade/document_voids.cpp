#include "commands/trade/document_voids.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "commands/ledger/journal.hpp"
#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"
#include "util/quantity.hpp"

namespace brivel::commands::document_voids {

namespace {

using documents::DocumentKind;

// The document whose creation entry is `entry_id`, if any.
struct Document {
  std::string id;
  std::string number;
  std::string status;
  std::string category;  // bills only
};

std::string word_of(const DocumentKind& kind) { return &kind == &documents::kInvoice ? "Faktur" : "Tagihan"; }

std::optional<Document> document_of(db::Connection& conn, const DocumentKind& kind, const std::string& entry_id) {
  const bool bill = &kind == &documents::kBill;
  auto st = conn.query(std::string("SELECT id, ") + kind.number_column + ", status, " + (bill ? "category" : "''") +
                           " FROM " + kind.table + " WHERE journal_entry_id = ?1",
                       entry_id);
  if (!st.step()) return std::nullopt;
  return Document{st.text(0), st.text(1), st.text(2), st.text(3)};
}

// The payment whose entry is `entry_id`, with its document.
struct Payment {
  std::string id;
  std::string document_id;
  std::string number;
  double amount = 0;
};

std::optional<Payment> payment_of(db::Connection& conn, const DocumentKind& kind, const std::string& entry_id) {
  auto st = conn.query(std::string("SELECT p.id, p.") + kind.key_column + ", d." + kind.number_column +
                           ", p.amount FROM " + kind.payments_table + " p JOIN " + kind.table + " d ON d.id = p." +
                           kind.key_column + " WHERE p.journal_entry_id = ?1",
                       entry_id);
  if (!st.step()) return std::nullopt;
  return Payment{st.text(0), st.text(1), st.text(2), st.real(3)};
}

int64_t total_sen(db::Connection& conn, const DocumentKind& kind, const std::string& document_id) {
  return money::sen_of(
      conn.query_real(std::string("SELECT total_amount FROM ") + kind.table + " WHERE id = ?1", document_id)
          .value_or(0));
}

// What the document's payments add up to, in whole sen, leaving one payment out.
int64_t paid_sen(db::Connection& conn, const DocumentKind& kind, const std::string& document_id,
                 const std::string& except_payment) {
  int64_t paid = 0;
  auto st =
      conn.query(std::string("SELECT id, amount FROM ") + kind.payments_table + " WHERE " + kind.key_column + " = ?1",
                 document_id);
  while (st.step())
    if (st.text(0) != except_payment) paid += money::sen_of(st.real(1));
  return paid;
}

std::string status_from_payments(db::Connection& conn, const DocumentKind& kind, const std::string& document_id) {
  return documents::status_of(total_sen(conn, kind, document_id), paid_sen(conn, kind, document_id, ""));
}

// ---- stock ----

// A stock move the entry made, as stored, or as its record implies for books
// written before moves were kept.
struct EntryMove {
  std::string id;
  std::string organization_id;
  std::string product_id;
  double quantity = 0;
  int64_t value_sen = 0;
  double unit_cost = 0;
  bool counted = false;  // a stock count's
};

// Older books: the entry's product lines (an invoice's at the cost they left
// at, an inventory bill's at their price, a count's at its average), valued so
// that together they are exactly what the entry posted to inventory (the
// rounding left on the last), since that is what its reversal takes back.
std::vector<EntryMove> implied_moves(db::Connection& conn, const std::string& entry_id) {
  std::vector<EntryMove> out;
  auto collect = [&](const char* sql, bool counted) {
    auto st = conn.query(sql, entry_id);
    while (st.step())
      out.push_back(EntryMove{products::line_move_id(st.text(0)), st.text(1), st.text(2), st.real(3),
                              money::product_sen(st.real(3), st.real(4)), st.real(4), counted});
  };
  collect(
      "SELECT il.id, i.organization_id, il.product_id, -il.quantity, COALESCE(il.unit_cost, p.average_cost, 0) "
      "FROM invoice_lines il JOIN invoices i ON i.id = il.invoice_id LEFT JOIN products p ON p.id = il.product_id "
      "WHERE i.journal_entry_id = ?1 AND il.product_id IS NOT NULL ORDER BY il.rowid",
      false);
  collect(
      "SELECT bl.id, b.organization_id, bl.product_id, bl.quantity, bl.unit_price FROM bill_lines bl "
      "JOIN bills b ON b.id = bl.bill_id WHERE b.journal_entry_id = ?1 AND b.category = 'inventory' "
      "AND bl.product_id IS NOT NULL ORDER BY bl.rowid",
      false);
  collect(
      "SELECT s.id, je.organization_id, s.product_id, s.quantity_change, s.average_cost FROM stock_count_lines s "
      "JOIN journal_entries je ON je.id = s.journal_entry_id WHERE s.journal_entry_id = ?1 ORDER BY s.rowid",
      true);
  if (out.empty()) return out;
  int64_t posted = 0, implied = 0;
  auto st = conn.query(
      "SELECT jl.debit_amount, jl.credit_amount FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
      "WHERE jl.journal_entry_id = ?1 AND a.code = '1-4000'",
      entry_id);
  while (st.step()) posted += money::sen_of(st.real(0)) - money::sen_of(st.real(1));
  for (const EntryMove& m : out) implied += m.value_sen;
  out.back().value_sen += posted - implied;
  return out;
}

std::vector<EntryMove> moves_of(db::Connection& conn, const std::string& entry_id) {
  std::vector<EntryMove> out;
  auto st = conn.query(
      "SELECT id, organization_id, product_id, quantity, value, unit_cost, source_type FROM stock_moves "
      "WHERE journal_entry_id = ?1 ORDER BY rowid",
      entry_id);
  while (st.step())
    out.push_back(EntryMove{st.text(0), st.text(1), st.text(2), st.real(3), money::sen_of(st.real(4)), st.real(5),
                            st.text(6) == "stock_opname"});
  return out.empty() ? implied_moves(conn, entry_id) : out;
}

}  // namespace

// The voided entry's moves undone by their exact opposites, dated and timed as
// its reversal and filed with it; each opposite is named after the move it
// undoes, so a void applied twice, or on another device, writes the same ones.
// Without its reversal here yet (an entry that arrived marked, before its void)
// nothing is written: the void writes them when it arrives. An opposite filed with
// the reversal and named after another move goes: one written for a move implied by
// the entry's lines, here or on the device that voided it, before the entry's own
// move arrived (a move from before moves travelled has an id of its own, not its
// line's), so that once the entry's moves are here the stock is undone once.
void reverse_stock(db::Connection& conn, const std::string& entry_id) {
  const std::vector<EntryMove> moves = moves_of(conn, entry_id);
  if (moves.empty()) return;
  std::string reversal_id, date, created_at;
  {
    // The reversal under its own id, else an older device's of another id.
    auto st = conn.query(
        "SELECT id, date, created_at FROM journal_entries WHERE id = ?1 OR (source_type = 'reversal' AND "
        "source_id = ?2) ORDER BY id = ?1 DESC, id LIMIT 1",
        journal::reversal_id_for(entry_id), entry_id);
    if (!st.step()) return;
    reversal_id = st.text(0), date = st.text(1), created_at = st.text(2);
  }
  std::set<std::string> opposites;
  for (const EntryMove& m : moves) {
    const std::string opposite = ids::derived_uuid("stock-void:" + m.id);
    opposites.insert(opposite);
    products::write_move(conn, products::Move{m.organization_id, m.product_id, date, -m.quantity, -m.value_sen,
                                              m.unit_cost, "void", m.id, reversal_id, opposite, created_at});
  }
  std::vector<std::pair<std::string, std::string>> others;  // (id, product)
  {
    auto st = conn.query("SELECT id, product_id FROM stock_moves WHERE journal_entry_id = ?1 AND source_type = 'void'",
                         reversal_id);
    while (st.step())
      if (opposites.count(st.text(0)) == 0) others.emplace_back(st.text(0), st.text(1));
  }
  for (const auto& [id, product] : others) {
    conn.execute("DELETE FROM stock_moves WHERE id = ?1", id);
    products::restate(conn, product);
  }
}

namespace {

// The warnings of a void that leaves a product's stock below zero, one per
// product. A warning, not a refusal: the void is the books' own correction.
void describe_stock(db::Connection& conn, const std::vector<EntryMove>& moves, std::vector<std::string>& out) {
  std::map<std::string, int64_t> taken;  // by product, the thousandths the void takes out of the stock
  std::vector<std::string> order;
  for (const EntryMove& m : moves) {
    if (!taken.count(m.product_id)) order.push_back(m.product_id);
    taken[m.product_id] += quantity::milli_of(m.quantity);
  }
  for (const std::string& product : order) {
    auto st = conn.query("SELECT name, unit, quantity_on_hand FROM products WHERE id = ?1", product);
    if (!st.step()) continue;
    const int64_t left = quantity::milli_of(st.real(2)) - taken[product];
    if (left < 0)
      out.push_back("Peringatan: stok " + st.text(0) + " menjadi " + text::number_text(quantity::units(left), 3) + " " +
                    st.text(1) + " setelah pembatalan ini");
  }
}

void void_document(db::Connection& conn, const DocumentKind& kind, const Document& document) {
  conn.execute(std::string("UPDATE ") + kind.table + " SET status = 'void' WHERE id = ?1", document.id);
}

void remove_payment(db::Connection& conn, const DocumentKind& kind, const Payment& payment) {
  conn.execute(std::string("DELETE FROM ") + kind.payments_table + " WHERE id = ?1", payment.id);
  const std::string status = status_from_payments(conn, kind, payment.document_id);
  conn.execute(std::string("UPDATE ") + kind.table + " SET status = ?1 WHERE id = ?2 AND status != 'void'", status,
               payment.document_id);
}

const char* status_word(const std::string& status) {
  if (status == "paid") return "Lunas";
  if (status == "partial") return "Sebagian";
  return "Belum Dibayar";
}

}  // namespace

void check(db::Connection& conn, const std::string& journal_entry_id, bool received) {
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill}) {
    const std::optional<Document> document = document_of(conn, *kind, journal_entry_id);
    if (!document || document->status == "void") continue;
    std::string payments;
    auto st = conn.query(std::string("SELECT je.entry_number, p.date, p.amount FROM ") + kind->payments_table +
                             " p LEFT JOIN journal_entries je ON je.id = p.journal_entry_id WHERE p." +
                             kind->key_column + " = ?1 ORDER BY p.date, p.created_at",
                         document->id);
    while (st.step()) {
      payments += payments.empty() ? "" : "; ";
      payments += (st.is_null(0) ? std::string("pembayaran") : "jurnal #" + std::to_string(st.integer(0))) +
                  " tanggal " + st.text(1) + " (" + text::rupiah_text(st.real(2)) + ")";
    }
    if (!payments.empty() && !received)
      throw Error(word_of(*kind) + " " + document->number + " sudah memiliki pembayaran: " + payments +
                  ". Batalkan jurnal pembayaran tersebut lebih dulu, lalu batalkan jurnal ini.");
    if (kind == &documents::kBill) {
      auto asset = conn.query("SELECT asset_code, name FROM fixed_assets WHERE source_bill_id = ?1 ORDER BY rowid",
                              document->id);
      if (asset.step())
        throw Error("Tagihan " + document->number + " sudah dicatat sebagai aset " + asset.text(0) + " (" +
                    asset.text(1) + "). Hapus aset tersebut lebih dulu, lalu batalkan jurnal ini.");
    }
  }
}

std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id) {
  std::vector<std::string> out;
  const std::vector<EntryMove> moves = moves_of(conn, journal_entry_id);
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill}) {
    const bool invoice = kind == &documents::kInvoice;
    if (const auto document = document_of(conn, *kind, journal_entry_id); document && document->status != "void") {
      out.push_back(word_of(*kind) + " " + document->number + " ikut dibatalkan");
      if (!moves.empty())
        out.push_back(std::string("Stok barang ") + word_of(*kind) + " " + document->number +
                      (invoice ? " dikembalikan ke persediaan" : " dikeluarkan lagi dari persediaan"));
    }
    if (const auto payment = payment_of(conn, *kind, journal_entry_id)) {
      // The status the document goes back to once this payment is gone.
      const std::string status = documents::status_of(total_sen(conn, *kind, payment->document_id),
                                                      paid_sen(conn, *kind, payment->document_id, payment->id));
      out.push_back("Pembayaran " + text::rupiah_text(payment->amount) + " dihapus dari " + word_of(*kind) + " " +
                    payment->number + " (status kembali " + status_word(status) + ")");
    }
  }
  int64_t counted = 0;
  for (const EntryMove& m : moves) counted += m.counted ? 1 : 0;
  if (counted > 0)
    out.push_back("Stok " + text::number_text(static_cast<double>(counted)) +
                  " produk dikembalikan seperti sebelum stock opname");
  describe_stock(conn, moves, out);
  return out;
}

void undo(db::Connection& conn, const std::string& journal_entry_id) {
  // A document's status here follows from the void, which every device applies itself:
  // it is not stamped as an edit, or this device's copy of the row would outweigh a
  // newer number another device gave it.
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill})
    if (const auto document = document_of(conn, *kind, journal_entry_id); document && document->status != "void")
      void_document(conn, *kind, *document);
  reverse_stock(conn, journal_entry_id);
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill})
    if (const auto payment = payment_of(conn, *kind, journal_entry_id)) remove_payment(conn, *kind, *payment);
}

}  // namespace brivel::commands::document_voids
