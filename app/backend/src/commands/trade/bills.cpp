#include "commands/trade/bills.hpp"

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/invoices.hpp"
#include "commands/trade/products.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::bills {

namespace {

const char* const kBillColumns =
    "SELECT b.id, b.organization_id, b.bill_number, b.contact_id, c.name, b.date, b.due_date, b.status, "
    "b.total_amount, b.category, b.notes, b.created_at FROM bills b JOIN contacts c ON c.id = b.contact_id ";

Bill read_bill(const db::Statement& st) {
  return Bill{st.text(0), st.text(1), st.text(2), st.text(3),     st.opt_text(4),  st.text(5),
              st.text(6), st.text(7), st.real(8), st.opt_text(9), st.opt_text(10), st.text(11)};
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

constexpr const char* kNotFound = "Tagihan tidak ditemukan";

constexpr invoices::PayableDocument kPayableBill{
    "SELECT total_amount, bill_number, status FROM bills WHERE id = ?1",
    "SELECT COALESCE(SUM(amount), 0) FROM bill_payments WHERE bill_id = ?1", kNotFound,
    "Tagihan sudah lunas, tidak bisa dibayar ulang."};

}  // namespace

std::vector<Bill> list_bills(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  // Bills written at the same moment come in the order they were written, as
  // they always have; the organization's creation-order index serves this
  // order as it is.
  auto st = conn->query(std::string(kBillColumns) + "WHERE b.organization_id = ?1 ORDER BY b.created_at DESC, b.rowid",
                        organization_id);
  std::vector<Bill> out;
  while (st.step()) out.push_back(read_bill(st));
  return out;
}

Bill create_bill(db::Database& db, const CreateBillInput& input) {
  auto conn = db.lock();
  db::Transaction tx(*conn);
  Bill bill = create_bill_inner(*conn, input);
  tx.commit();
  return bill;
}

Bill create_bill_inner(db::Connection& conn, const CreateBillInput& input) {
  checks::require_document(input.date, input.due_date, input.lines);
  checks::require_owned(conn, checks::Owned::contact, input.organization_id, input.contact_id);
  for (const auto& line : input.lines)
    if (line.product_id) checks::require_owned(conn, checks::Owned::product, input.organization_id, *line.product_id);
  Bill bill;
  bill.id = ids::new_uuid();
  bill.organization_id = input.organization_id;
  bill.contact_id = input.contact_id;
  bill.date = input.date;
  bill.due_date = input.due_date;
  bill.notes = input.notes;
  const bool is_paid = input.is_paid.value_or(false);
  bill.status = is_paid ? "paid" : "unpaid";
  const std::string category = input.category.value_or("expense");
  bill.category = category;
  bill.bill_number = invoices::next_document_number(
      conn, "SELECT COUNT(*) FROM bills WHERE organization_id = ?1",
      "SELECT COUNT(*) FROM bills WHERE organization_id = ?1 AND bill_number = ?2", input.organization_id, "BILL-");
  const std::string& number = bill.bill_number;

  for (const auto& line : input.lines) bill.total_amount += line.quantity * line.unit_price;

  const Category debit = debit_for(category);
  const std::string debit_account = posting::require_account_id(
      conn, input.organization_id, debit.code, "Akun debit (" + std::string(debit.code) + ") tidak ditemukan");
  const std::string credit_account =
      is_paid ? posting::require_account_id(conn, input.organization_id, "1-1000", "Akun Kas (1-1000) tidak ditemukan")
              : posting::require_account_id(conn, input.organization_id, "2-1000", "Akun Utang Usaha tidak ditemukan");

  posting::Entry entry{input.organization_id, input.date, "Pembelian " + number, "bill", bill.id, {}};
  entry.lines.push_back({debit_account, bill.total_amount, 0, debit.line_prefix + number});
  entry.lines.push_back({credit_account, 0, bill.total_amount, (is_paid ? "Kas keluar " : "Utang ") + number});
  const posting::Posted posted = posting::post(conn, entry);
  bill.created_at = posted.created_at;

  conn.execute(
      "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
      "category, journal_entry_id, notes, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      bill.id, bill.organization_id, number, bill.contact_id, bill.date, bill.due_date, bill.status, bill.total_amount,
      category, posted.id, bill.notes, bill.created_at, bill.created_at);

  for (const auto& line : input.lines) {
    conn.execute(
        "INSERT INTO bill_lines (id, bill_id, product_id, description, quantity, unit_price, amount) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        ids::new_uuid(), bill.id, line.product_id, line.description, line.quantity, line.unit_price,
        line.quantity * line.unit_price);
    // Applied line by line, so two lines of one product compound.
    if (category == "inventory" && line.product_id)
      products::receive_stock(conn, *line.product_id, line.quantity, line.unit_price);
  }

  audit::log_audit(conn, bill.organization_id, "create", "bill", bill.id, "Tagihan " + number);
  return bill;
}

BillDetail get_bill_detail(db::Database& db, const std::string& bill_id) {
  auto conn = db.lock();
  BillDetail detail;
  try {
    auto st = conn->query(std::string(kBillColumns) + "WHERE b.id = ?1", bill_id);
    if (!st.step()) throw Error(kNotFound);
    detail.bill = read_bill(st);
  } catch (const Error&) {
    throw Error(kNotFound);
  }
  auto st = conn->query(
      "SELECT id, bill_id, amount, date, notes, created_at FROM bill_payments WHERE bill_id = ?1 "
      "ORDER BY date ASC, created_at ASC",
      bill_id);
  while (st.step()) {
    detail.payments.push_back(BillPayment{st.text(0), st.text(1), st.real(2), st.text(3), st.opt_text(4), st.text(5)});
    detail.total_paid += detail.payments.back().amount;
  }
  detail.remaining = detail.bill.total_amount - detail.total_paid;
  return detail;
}

std::string record_bill_payment(db::Database& db, const RecordBillPaymentInput& input) {
  checks::require_date(input.date);
  checks::require_amount(input.amount);
  auto conn = db.lock();
  checks::require_owned(*conn, checks::Owned::bill, input.organization_id, input.bill_id);

  const invoices::PaymentCheck check = invoices::check_payment(*conn, kPayableBill, input.bill_id, input.amount);
  const std::string& number = check.number;
  const std::string& new_status = check.new_status;
  const std::string description = new_status == "paid"
                                      ? "Pelunasan " + number
                                      : "Bayar sebagian " + number + " (Rp " + money::whole_rupiah(input.amount) + ")";

  // Status, entry and payment row stand or fall together.
  db::Transaction tx(*conn);
  const std::string payable =
      posting::require_account_id(*conn, input.organization_id, "2-1000", "Akun Utang tidak ditemukan");
  const std::string cash =
      posting::require_account_id(*conn, input.organization_id, "1-1000", "Akun Kas tidak ditemukan");
  posting::Entry entry{input.organization_id, input.date, description, "payment", input.bill_id, {}};
  entry.lines.push_back({payable, input.amount, 0, "Bayar utang " + number});
  entry.lines.push_back({cash, 0, input.amount, "Kas keluar " + number});
  const posting::Posted posted = posting::post(*conn, entry);

  conn->execute("UPDATE bills SET status = ?1, updated_at = ?2 WHERE id = ?3", new_status, posted.created_at,
                input.bill_id);
  conn->execute(
      "INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, notes, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)",
      ids::new_uuid(), input.bill_id, input.organization_id, input.amount, input.date, posted.id, posted.created_at);
  tx.commit();
  return new_status;
}

}  // namespace brivel::commands::bills
