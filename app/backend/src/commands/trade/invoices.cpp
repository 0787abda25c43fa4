#include "commands/trade/invoices.hpp"

#include <cstdio>

#include "bridge/json_writer.hpp"
#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::invoices {

namespace {

const char* const kInvoiceColumns =
    "SELECT i.id, i.organization_id, i.invoice_number, i.contact_id, c.name, i.date, i.due_date, i.status, "
    "i.total_amount, i.notes, i.created_at FROM invoices i JOIN contacts c ON c.id = i.contact_id ";

Invoice read_invoice(const db::Statement& st) {
  Invoice inv;
  inv.id = st.text(0);
  inv.organization_id = st.text(1);
  inv.invoice_number = st.text(2);
  inv.contact_id = st.text(3);
  inv.contact_name = st.opt_text(4);
  inv.date = st.text(5);
  inv.due_date = st.text(6);
  inv.status = st.text(7);
  inv.total_amount = st.real(8);
  inv.notes = st.opt_text(9);
  inv.created_at = st.text(10);
  return inv;
}

struct SoldProduct {
  std::optional<std::string> name;
  double average_cost = 0;
};

// A product line whose product cannot be read still sells: it simply carries
// no name and no cost.
SoldProduct read_sold_product(db::Connection& conn, const std::string& product_id) {
  SoldProduct out;
  try {
    auto st = conn.query("SELECT average_cost, name FROM products WHERE id = ?1", product_id);
    if (st.step()) {
      out.average_cost = st.real(0);
      auto name = st.opt_text(1);
      if (name && !name->empty()) out.name = name;
    }
  } catch (const Error&) {
  }
  return out;
}

constexpr const char* kNotFound = "Faktur tidak ditemukan";

constexpr PayableDocument kPayableInvoice{"SELECT total_amount, invoice_number, status FROM invoices WHERE id = ?1",
                                          "SELECT COALESCE(SUM(amount), 0) FROM invoice_payments WHERE invoice_id = ?1",
                                          kNotFound, "Faktur sudah lunas, tidak bisa dibayar ulang."};

}  // namespace

std::string next_document_number(db::Connection& conn, const char* count_sql, const char* taken_sql,
                                 const std::string& organization_id, const std::string& prefix) {
  int64_t count = 0;
  try {
    count = conn.query_integer(count_sql, organization_id).value_or(0);
  } catch (const Error&) {
    count = 0;
  }
  for (int64_t n = count + 1;; ++n) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
    std::string number = prefix + digits;
    if (conn.query_integer(taken_sql, organization_id, number).value_or(0) == 0) return number;
  }
}

std::string overpayment_text(double amount, double remaining) {
  return "Jumlah bayar (Rp " + money::whole_rupiah(amount) + ") melebihi sisa tagihan (Rp " +
         money::whole_rupiah(remaining) + ").";
}

PaymentCheck check_payment(db::Connection& conn, const PayableDocument& document, const std::string& document_id,
                           double amount) {
  double total = 0;
  PaymentCheck out;
  std::string status;
  try {
    auto st = conn.query(document.head_sql, document_id);
    if (!st.step()) throw Error(document.not_found);
    total = st.real(0);
    out.number = st.text(1);
    status = st.text(2);
  } catch (const Error&) {
    throw Error(document.not_found);
  }
  if (status == "paid") throw Error(document.already_paid);
  if (amount < 0) throw Error("Jumlah bayar tidak boleh negatif.");

  double already_paid = 0;
  try {
    already_paid = conn.query_real(document.paid_sql, document_id).value_or(0);
  } catch (const Error&) {
    already_paid = 0;
  }
  const double remaining = total - already_paid;
  if (amount > remaining + kPaymentTolerance) throw Error(overpayment_text(amount, remaining));

  out.new_status = already_paid + amount < total - kPaymentTolerance ? "partial" : "paid";
  return out;
}

codec::JsonText list_invoices(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  const int64_t count =
      conn->query_integer("SELECT COUNT(*) FROM invoices WHERE organization_id = ?1", organization_id).value_or(0);
  // Invoices written at the same moment come in number order, as they always
  // have; the organization's creation-order index serves this order as it is.
  auto st = conn->query(
      std::string(kInvoiceColumns) + "WHERE i.organization_id = ?1 ORDER BY i.created_at DESC, i.invoice_number",
      organization_id);
  // A long list went mostly to memory: a record per row with its own copies
  // of every text, then a reply grown by doubling. One record is refilled
  // per row (its texts keep their room) and written by the record's own
  // codec into a reply sized once, so the text is the list's, byte for byte.
  codec::JsonText reply;
  reply.text.reserve(static_cast<size_t>(count) * 320 + 2);
  bridge::JsonWriter out(reply.text);
  Invoice inv;
  auto fill = [&](std::string& field, int column) { field.assign(st.text_view(column)); };
  auto fill_optional = [&](std::optional<std::string>& field, int column) {
    if (st.is_null(column)) field.reset();
    else if (field) field->assign(st.text_view(column));
    else field.emplace(st.text_view(column));
  };
  out.begin_array();
  while (st.step()) {
    fill(inv.id, 0);
    fill(inv.organization_id, 1);
    fill(inv.invoice_number, 2);
    fill(inv.contact_id, 3);
    fill_optional(inv.contact_name, 4);
    fill(inv.date, 5);
    fill(inv.due_date, 6);
    fill(inv.status, 7);
    inv.total_amount = st.real(8);
    fill_optional(inv.notes, 9);
    fill(inv.created_at, 10);
    codec::write(out, inv);
  }
  out.end_array();
  return reply;
}

Invoice create_invoice(db::Database& db, const CreateInvoiceInput& input) {
  checks::require_document(input.date, input.due_date, input.lines);

  auto conn = db.lock();
  checks::require_owned(*conn, checks::Owned::contact, input.organization_id, input.contact_id);
  for (const auto& line : input.lines)
    if (line.product_id) checks::require_owned(*conn, checks::Owned::product, input.organization_id, *line.product_id);
  db::Transaction tx(*conn);

  Invoice inv;
  inv.id = ids::new_uuid();
  inv.organization_id = input.organization_id;
  inv.contact_id = input.contact_id;
  inv.date = input.date;
  inv.due_date = input.due_date;
  inv.status = "unpaid";
  inv.notes = input.notes;
  inv.invoice_number =
      next_document_number(*conn, "SELECT COUNT(*) FROM invoices WHERE organization_id = ?1",
                           "SELECT COUNT(*) FROM invoices WHERE organization_id = ?1 AND invoice_number = ?2",
                           input.organization_id, "INV-");
  const std::string& number = inv.invoice_number;

  for (const auto& line : input.lines) inv.total_amount += line.quantity * line.unit_price;

  const std::string receivable = posting::require_account_id(*conn, input.organization_id, "1-3000",
                                                             "Akun Piutang Usaha (1-3000) tidak ditemukan");
  const std::string revenue = posting::require_account_id(*conn, input.organization_id, "4-1000",
                                                          "Akun Pendapatan Usaha (4-1000) tidak ditemukan");

  // Sales never change a product's average cost, so the cost of the goods can
  // be read before any stock moves.
  std::vector<SoldProduct> sold(input.lines.size());
  double cost_of_goods = 0;
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    if (!line.product_id) continue;
    sold[i] = read_sold_product(*conn, *line.product_id);
    if (sold[i].average_cost > 0) cost_of_goods += line.quantity * sold[i].average_cost;
  }

  posting::Entry entry{input.organization_id, input.date, "Faktur " + number, "invoice", inv.id, {}};
  entry.lines.push_back({receivable, inv.total_amount, 0, "Piutang " + number});
  entry.lines.push_back({revenue, 0, inv.total_amount, "Pendapatan " + number});
  if (cost_of_goods > 0.01) {
    const std::string cogs =
        posting::require_account_id(*conn, input.organization_id, "5-2000", "Akun HPP (5-2000) tidak ditemukan");
    const std::string inventory =
        posting::require_account_id(*conn, input.organization_id, "1-4000", "Akun Persediaan (1-4000) tidak ditemukan");
    entry.lines.push_back({cogs, cost_of_goods, 0, "HPP " + number});
    entry.lines.push_back({inventory, 0, cost_of_goods, "Keluar persediaan " + number});
  }
  const posting::Posted posted = posting::post(*conn, entry);
  inv.created_at = posted.created_at;

  conn->execute(
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'unpaid', ?7, ?8, ?9, ?10, "
      "?11)",
      inv.id, inv.organization_id, number, inv.contact_id, inv.date, inv.due_date, inv.total_amount, posted.id,
      inv.notes, inv.created_at, inv.created_at);

  for (size_t i = 0; i < input.lines.size(); ++i) {
    const auto& line = input.lines[i];
    InvoiceLine out{ids::new_uuid(),
                    line.product_id,
                    sold[i].name,
                    line.description,
                    line.quantity,
                    line.unit_price,
                    line.quantity * line.unit_price};
    if (line.product_id) {
      conn->execute("UPDATE products SET quantity_on_hand = quantity_on_hand - ?1 WHERE id = ?2", line.quantity,
                    *line.product_id);
    }
    conn->execute(
        "INSERT INTO invoice_lines (id, invoice_id, product_id, description, quantity, unit_price, amount) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        out.id, inv.id, out.product_id, out.description, out.quantity, out.unit_price, out.amount);
    inv.lines.push_back(std::move(out));
  }

  audit::log_audit(*conn, inv.organization_id, "create", "invoice", inv.id, "Faktur " + number);
  tx.commit();
  return inv;
}

InvoiceDetail get_invoice_detail(db::Database& db, const std::string& invoice_id) {
  auto conn = db.lock();
  InvoiceDetail detail;
  try {
    auto st = conn->query(std::string(kInvoiceColumns) + "WHERE i.id = ?1", invoice_id);
    if (!st.step()) throw Error(kNotFound);
    detail.invoice = read_invoice(st);
  } catch (const Error&) {
    throw Error(kNotFound);
  }
  auto st = conn->query(
      "SELECT id, invoice_id, amount, date, created_at FROM invoice_payments WHERE invoice_id = ?1 "
      "ORDER BY date ASC, created_at ASC",
      invoice_id);
  while (st.step()) {
    detail.payments.push_back(InvoicePayment{st.text(0), st.text(1), st.real(2), st.text(3), st.text(4)});
    detail.total_paid += detail.payments.back().amount;
  }
  detail.remaining = detail.invoice.total_amount - detail.total_paid;
  return detail;
}

std::string record_invoice_payment(db::Database& db, const RecordPaymentInput& input) {
  checks::require_date(input.date);
  checks::require_amount(input.amount);
  auto conn = db.lock();
  checks::require_owned(*conn, checks::Owned::invoice, input.organization_id, input.invoice_id);

  const PaymentCheck check = check_payment(*conn, kPayableInvoice, input.invoice_id, input.amount);
  const std::string& number = check.number;
  const std::string& new_status = check.new_status;
  const std::string description = new_status == "paid"
                                      ? "Pelunasan " + number
                                      : "Terima sebagian " + number + " (Rp " + money::whole_rupiah(input.amount) + ")";

  // Status, entry and payment row stand or fall together.
  db::Transaction tx(*conn);
  const std::string cash =
      posting::require_account_id(*conn, input.organization_id, "1-1000", "Akun Kas tidak ditemukan");
  const std::string receivable =
      posting::require_account_id(*conn, input.organization_id, "1-3000", "Akun Piutang tidak ditemukan");
  posting::Entry entry{input.organization_id, input.date, description, "payment", input.invoice_id, {}};
  entry.lines.push_back({cash, input.amount, 0, "Kas masuk " + number});
  entry.lines.push_back({receivable, 0, input.amount, "Pelunasan piutang " + number});
  const posting::Posted posted = posting::post(*conn, entry);

  conn->execute("UPDATE invoices SET status = ?1, updated_at = ?2 WHERE id = ?3", new_status, posted.created_at,
                input.invoice_id);
  conn->execute(
      "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      ids::new_uuid(), input.invoice_id, input.organization_id, input.amount, input.date, posted.id, posted.created_at);
  tx.commit();
  return new_status;
}

}  // namespace brivel::commands::invoices
