#include "commands/ledger/void_effects.hpp"

#include <optional>

#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::void_effects {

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

bool has_product_lines(db::Connection& conn, const DocumentKind& kind, const std::string& document_id) {
  return conn.query_integer(std::string("SELECT COUNT(*) FROM ") + kind.lines_table + " WHERE " + kind.key_column +
                                " = ?1 AND product_id IS NOT NULL",
                            document_id)
             .value_or(0) > 0;
}

// A document's status from what its payments add up to, in whole sen as a
// payment settles it: nothing paid, part of it, or all of it.
std::string status_for(int64_t total_sen, int64_t paid_sen) {
  if (paid_sen <= 0) return "unpaid";
  return paid_sen < total_sen ? "partial" : "paid";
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
  return status_for(total_sen(conn, kind, document_id), paid_sen(conn, kind, document_id, ""));
}

void void_invoice(db::Connection& conn, const Document& invoice) {
  conn.execute("UPDATE invoices SET status = 'void' WHERE id = ?1", invoice.id);
  // The goods come back at the cost they left at, so the product's value and
  // average cost are what they were before the sale (lines from before the
  // cost was kept come back at the average of the moment, leaving it as is).
  auto st = conn.query(
      "SELECT product_id, quantity, unit_cost FROM invoice_lines WHERE invoice_id = ?1 AND product_id IS NOT NULL "
      "ORDER BY rowid DESC",
      invoice.id);
  while (st.step()) {
    const std::string product = st.text(0);
    const double quantity = st.real(1);
    if (st.is_null(2))
      conn.execute("UPDATE products SET quantity_on_hand = quantity_on_hand + ?1 WHERE id = ?2", quantity, product);
    else products::receive_stock(conn, product, quantity, st.real(2));
  }
}

void void_bill(db::Connection& conn, const Document& bill) {
  conn.execute("UPDATE bills SET status = 'void' WHERE id = ?1", bill.id);
  if (bill.category != "inventory") return;
  // Last line first: the receipts are taken back in the reverse of the order
  // they compounded in.
  auto st = conn.query(
      "SELECT product_id, quantity, unit_price FROM bill_lines WHERE bill_id = ?1 AND product_id IS NOT NULL "
      "ORDER BY rowid DESC",
      bill.id);
  while (st.step()) products::take_back_receipt(conn, st.text(0), st.real(1), st.real(2));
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
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill}) {
    const bool invoice = kind == &documents::kInvoice;
    if (const auto document = document_of(conn, *kind, journal_entry_id); document && document->status != "void") {
      out.push_back(word_of(*kind) + " " + document->number + " ikut dibatalkan");
      if ((invoice || document->category == "inventory") && has_product_lines(conn, *kind, document->id))
        out.push_back(std::string("Stok barang ") + word_of(*kind) + " " + document->number +
                      (invoice ? " dikembalikan ke persediaan" : " dikeluarkan lagi dari persediaan"));
    }
    if (const auto payment = payment_of(conn, *kind, journal_entry_id)) {
      // The status the document goes back to once this payment is gone.
      const std::string status = status_for(total_sen(conn, *kind, payment->document_id),
                                            paid_sen(conn, *kind, payment->document_id, payment->id));
      out.push_back("Pembayaran " + text::rupiah_text(payment->amount) + " dihapus dari " + word_of(*kind) + " " +
                    payment->number + " (status kembali " + status_word(status) + ")");
    }
  }
  const int64_t counted =
      conn.query_integer("SELECT COUNT(*) FROM stock_count_lines WHERE journal_entry_id = ?1", journal_entry_id)
          .value_or(0);
  if (counted > 0)
    out.push_back("Stok " + text::number_text(static_cast<double>(counted)) +
                  " produk dikembalikan seperti sebelum stock opname");
  {
    auto st = conn.query(
        "SELECT fa.name, ad.period_date FROM asset_depreciation ad JOIN fixed_assets fa ON fa.id = ad.asset_id "
        "WHERE ad.journal_entry_id = ?1 ORDER BY ad.period_date",
        journal_entry_id);
    while (st.step())
      out.push_back("Penyusutan " + st.text(0) + " bulan " + st.text(1).substr(0, 7) +
                    " dibuka lagi di daftar aset dan diposting ulang pada proses penyusutan berikutnya");
  }
  {
    auto st = conn.query(
        "SELECT date, description FROM bank_transactions WHERE reconciled_journal_entry_id = ?1 ORDER BY date, rowid",
        journal_entry_id);
    while (st.step()) out.push_back("Mutasi bank " + st.text(0) + " \"" + st.text(1) + "\" tidak lagi tercocokkan");
  }
  return out;
}

void undo(db::Connection& conn, const std::string& journal_entry_id) {
  // A document's status here follows from the void, which every device applies itself:
  // it is not stamped as an edit, or this device's copy of the row would outweigh a
  // newer number another device gave it.
  const std::string now = clock::now_rfc3339();
  if (const auto invoice = document_of(conn, documents::kInvoice, journal_entry_id);
      invoice && invoice->status != "void")
    void_invoice(conn, *invoice);
  if (const auto bill = document_of(conn, documents::kBill, journal_entry_id); bill && bill->status != "void")
    void_bill(conn, *bill);
  for (const DocumentKind* kind : {&documents::kInvoice, &documents::kBill})
    if (const auto payment = payment_of(conn, *kind, journal_entry_id)) remove_payment(conn, *kind, *payment);

  // A count set quantities; taking back what it added or removed leaves later
  // movements of the products standing.
  conn.execute(
      "UPDATE products SET quantity_on_hand = quantity_on_hand - (SELECT COALESCE(SUM(quantity_change), 0) FROM "
      "stock_count_lines s WHERE s.journal_entry_id = ?1 AND s.product_id = products.id), updated_at = ?2 "
      "WHERE id IN (SELECT product_id FROM stock_count_lines WHERE journal_entry_id = ?1)",
      journal_entry_id, now);
  conn.execute("DELETE FROM stock_count_lines WHERE journal_entry_id = ?1", journal_entry_id);

  // The month leaves the register: the run finds it missing and posts it
  // again, and an asset it had completed is active again.
  conn.execute(
      "UPDATE fixed_assets SET status = 'active', updated_at = ?2 WHERE status = 'fully_depreciated' AND id IN "
      "(SELECT asset_id FROM asset_depreciation WHERE journal_entry_id = ?1)",
      journal_entry_id, now);
  conn.execute("DELETE FROM asset_depreciation WHERE journal_entry_id = ?1", journal_entry_id);

  conn.execute("UPDATE bank_transactions SET reconciled_journal_entry_id = NULL WHERE reconciled_journal_entry_id = ?1",
               journal_entry_id);
}

}  // namespace brivel::commands::void_effects
