#include "commands/trade/documents.hpp"

#include <algorithm>
#include <cstdio>

#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::documents {

const DocumentKind kInvoice{
    .table = "invoices",
    .number_column = "invoice_number",
    .prefix = "INV-",
    .lines_table = "invoice_lines",
    .payments_table = "invoice_payments",
    .key_column = "invoice_id",
    .number_search = "invoice_number_search",
    .owned = checks::Owned::invoice,
    .source_type = "invoice",
    .audit_word = "Faktur ",
    .columns =
        "d.id, d.organization_id, d.invoice_number, d.contact_id, c.name, d.date, d.due_date, d.status, "
        "d.total_amount, d.notes, d.created_at",
    // Invoices written at the same moment come in number order, as they always
    // have; the organization's creation-order index serves this order as it is.
    .list_tiebreak = "d.invoice_number",
    .list_tiebreak_reversed = "d.invoice_number DESC",
    .line_cost_column = "unit_cost",
    .payment_columns = "id, invoice_id, amount, date, created_at",
    .insert_payment =
        "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    .not_found = "Faktur tidak ditemukan",
    .already_paid = "Faktur sudah lunas, tidak bisa dibayar ulang.",
    .voided = "Faktur sudah dibatalkan, tidak bisa dibayar.",
    .partial_word = "Terima sebagian ",
    .payment_debit = {"1-1000", "Akun Kas tidak ditemukan", "Kas masuk "},
    .payment_credit = {"1-3000", "Akun Piutang tidak ditemukan", "Pelunasan piutang "},
};

const DocumentKind kBill{
    .table = "bills",
    .number_column = "bill_number",
    .prefix = "BILL-",
    .lines_table = "bill_lines",
    .payments_table = "bill_payments",
    .key_column = "bill_id",
    .number_search = "bill_number_search",
    .owned = checks::Owned::bill,
    .source_type = "bill",
    .audit_word = "Tagihan ",
    .columns =
        "d.id, d.organization_id, d.bill_number, d.contact_id, c.name, d.date, d.due_date, d.status, d.total_amount, "
        "d.category, d.notes, d.created_at",
    // Bills written at the same moment come in number order, then by id: an
    // order every device holds alike (the order rows were written in is not: a
    // restored device writes them in the order they arrive).
    .list_tiebreak = "d.bill_number, d.id",
    .list_tiebreak_reversed = "d.bill_number DESC, d.id DESC",
    .line_cost_column = nullptr,
    .payment_columns = "id, bill_id, amount, date, notes, created_at",
    .insert_payment =
        "INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, notes, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)",
    .not_found = "Tagihan tidak ditemukan",
    .already_paid = "Tagihan sudah lunas, tidak bisa dibayar ulang.",
    .voided = "Tagihan sudah dibatalkan, tidak bisa dibayar.",
    .partial_word = "Bayar sebagian ",
    .payment_debit = {"2-1000", "Akun Utang tidak ditemukan", "Bayar utang "},
    .payment_credit = {"1-1000", "Akun Kas tidak ditemukan", "Kas keluar "},
};

namespace {

// The overpayment refusal, with both amounts cut to whole rupiah.
std::string overpayment_text(double amount, double remaining) {
  return "Jumlah bayar (" + text::rupiah_text(amount) + ") melebihi sisa tagihan (" + text::rupiah_text(remaining) +
         ").";
}

struct PaymentCheck {
  std::string number;      // the document number, for entry texts
  std::string new_status;  // "partial" or "paid"
};

// Refuses a payment the document cannot take and otherwise says which status
// the payment moves it to. Writes nothing.
PaymentCheck check_payment(db::Connection& conn, const DocumentKind& kind, const std::string& document_id,
                           double amount) {
  double total = 0;
  PaymentCheck out;
  std::string status;
  try {
    auto st = conn.query(
        std::string("SELECT total_amount, ") + kind.number_column + ", status FROM " + kind.table + " WHERE id = ?1",
        document_id);
    if (!st.step()) throw Error(kind.not_found);
    total = st.real(0);
    out.number = st.text(1);
    status = st.text(2);
  } catch (const Error&) {
    throw Error(kind.not_found);
  }
  if (status == "paid") throw Error(kind.already_paid);
  if (status == "void") throw Error(kind.voided);
  if (amount < 0) throw Error("Jumlah bayar tidak boleh negatif.");
  // A payment of nothing would mark the document partly paid with no money moved.
  if (money::sen_of(amount) == 0) throw Error("Jumlah bayar harus lebih dari 0.");

  // In whole sen: a payment settles the document when it pays what remains to the sen.
  int64_t already_paid = 0;
  try {
    already_paid = conn.query_integer(std::string("SELECT COALESCE(SUM(") + commands::report_sql::sen_of("amount") +
                                          "), 0) FROM " + kind.payments_table + " WHERE " + kind.key_column + " = ?1",
                                      document_id)
                       .value_or(0);
  } catch (const Error&) {
    already_paid = 0;
  }
  const int64_t remaining = money::sen_of(total) - already_paid;
  const int64_t paying = money::sen_of(amount);
  if (paying > remaining) throw Error(overpayment_text(amount, money::rupiah(remaining)));

  out.new_status = status_of(money::sen_of(total), already_paid + paying);
  return out;
}

}  // namespace

int64_t document_count(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id) {
  return conn
      .query_integer("SELECT documents FROM document_counts WHERE organization_id = ?1 AND kind = ?2", organization_id,
                     kind.table)
      .value_or(0);
}

std::string next_number(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id) {
  const int64_t count = document_count(conn, kind, organization_id);
  const std::string taken_sql = std::string("SELECT COUNT(*) FROM ") + kind.table + " WHERE organization_id = ?1 AND " +
                                kind.number_column + " = ?2";
  for (int64_t n = count + 1;; ++n) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
    std::string number = kind.prefix + std::string(digits);
    if (conn.query_integer(taken_sql, organization_id, number).value_or(0) == 0) return number;
  }
}

std::string select_sql(const DocumentKind& kind, const std::string& tail) {
  return std::string("SELECT ") + kind.columns + " FROM " + kind.table + " d JOIN contacts c ON c.id = d.contact_id " +
         tail;
}

namespace {

// UTF-8 characters, as the trigram index counts them.
size_t characters(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// A search of three characters or more (?2 matched as LIKE does, ?5 as the trigram
// indexes read it): the trigram indexes find the candidates, each then matched as the plain
// scan matches it (the index folds case more widely than LIKE does).

// The contacts whose name holds the search, each checked once for all of its documents.
std::string named_contacts() {
  return "SELECT k.id FROM contacts k WHERE k.rowid IN (SELECT rowid FROM contact_name_search WHERE "
         "contact_name_search MATCH ?5) AND k.name LIKE ?2 ESCAPE '\\'";
}

// The rowids of the documents whose number holds the search.
std::string numbered_rows(const DocumentKind& kind) {
  const std::string table = kind.table, index = kind.number_search;
  return "SELECT x.rowid FROM " + index + " s JOIN " + table + " x ON x.rowid = s.rowid WHERE " + index +
         " MATCH ?5 AND x." + kind.number_column + " LIKE ?2 ESCAPE '\\'";
}

// The documents found by number or by their contact's name, read from what was found:
// the organization is checked on those rows, not walked (its index unused).
std::string found_rows(const DocumentKind& kind) {
  return "WHERE d.rowid IN (" + numbered_rows(kind) + " UNION ALL SELECT x.rowid FROM " + kind.table +
         " x WHERE x.contact_id IN (" + named_contacts() + ")) AND +d.organization_id = ?1";
}

// The same documents met along the organization's list in its order, each checked
// against what was found (the found sets built once; `+` keeps the planner on the list's
// own index): a page of a search that finds many stops once it has its rows instead of
// reading and sorting every one found.
std::string walked_rows(const DocumentKind& kind) {
  return "WHERE d.organization_id = ?1 AND (+d.contact_id IN (" + named_contacts() + ") OR +d.rowid IN (" +
         numbered_rows(kind) + "))";
}

// How many documents a search finds: those of the contacts named, through the documents'
// contact index (the organization checked on each, `+` keeping the planner off its index),
// and those found by number alone; no set of everything found, nor each joined to its contact.
std::string found_count(const DocumentKind& kind) {
  const std::string table = kind.table;
  return "SELECT (SELECT COUNT(*) FROM " + table + " x WHERE x.contact_id IN (" + named_contacts() +
         ") AND +x.organization_id = ?1) + (SELECT COUNT(*) FROM " + table +
         " d JOIN contacts c ON c.id = d.contact_id WHERE d.rowid IN (" + numbered_rows(kind) +
         ") AND +d.organization_id = ?1 AND d.contact_id NOT IN (" + named_contacts() + "))";
}

}  // namespace

PageSql page_sql(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id,
                 const ListQuery& query) {
  PageSql out;
  out.counts.page_size = query.page_size.value_or(20);
  if (out.counts.page_size < 1 || out.counts.page_size > 200)
    throw Error("Jumlah baris per halaman harus antara 1 dan 200.");
  out.counts.page = query.page.value_or(1);
  if (out.counts.page < 1) throw Error("Nomor halaman harus 1 atau lebih.");
  std::string search = query.search.value_or("");
  checks::require_search_length(search);
  const size_t first = search.find_first_not_of(" \t\r\n");
  search =
      first == std::string::npos ? std::string() : search.substr(first, search.find_last_not_of(" \t\r\n") - first + 1);
  std::string where = "WHERE d.organization_id = ?1";
  if (!search.empty()) {
    // The typed text is matched as it is: its own % and _ are escaped.
    std::string pattern = "%";
    for (char ch : search) {
      if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
      pattern += ch;
    }
    out.pattern = pattern + "%";
    const std::string matches =
        std::string(" AND (d.") + kind.number_column + " LIKE ?2 ESCAPE '\\' OR c.name LIKE ?2 ESCAPE '\\')";
    if (characters(search) < 3) {
      // Shorter than a trigram: the index knows no such text, so the organization's
      // documents are read as they always were.
      where += matches;
    } else {
      // The rows found by number or by their contact's name; the organization is
      // checked on those rows, not walked (its index unused).
      std::string phrase = "\"";
      for (char ch : search) phrase += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      out.match = phrase + "\"";
    }
  }
  out.counts.total_count = document_count(conn, kind, organization_id);
  if (out.match) {
    auto st = conn.query(found_count(kind), organization_id, *out.pattern, std::nullopt, std::nullopt, *out.match);
    out.counts.match_count = st.step() ? st.integer(0) : 0;
  } else {
    out.counts.match_count = out.pattern ? conn.query_integer(std::string("SELECT COUNT(*) FROM ") + kind.table +
                                                                  " d JOIN contacts c ON c.id = d.contact_id " + where,
                                                              organization_id, *out.pattern)
                                               .value_or(0)
                                         : out.counts.total_count;
  }
  const int64_t pages =
      std::max<int64_t>(1, (out.counts.match_count + out.counts.page_size - 1) / out.counts.page_size);
  out.counts.page = std::min(out.counts.page, pages);
  out.limit = out.counts.page_size;
  out.offset = (out.counts.page - 1) * out.counts.page_size;
  std::string order = std::string(" ORDER BY d.created_at DESC, ") + kind.list_tiebreak;
  if (out.offset > out.counts.match_count / 2) {
    // The rows after this page, counted from the list's end, are skipped instead.
    out.from_end = true;
    const int64_t after = out.counts.match_count - out.offset - out.counts.page_size;
    out.limit = after < 0 ? out.counts.page_size + after : out.counts.page_size;
    out.offset = std::max<int64_t>(0, after);
    order = std::string(" ORDER BY d.created_at ASC, ") + kind.list_tiebreak_reversed;
  }
  if (out.match) {
    // Along the list a page's rows are met among about total / found documents each;
    // read from what was found, every one found is read and sorted. The cheaper is taken.
    const int64_t found = out.counts.match_count;
    const bool walk = found > 0 && (out.offset + out.limit) * out.counts.total_count < found * found;
    where = walk ? walked_rows(kind) : found_rows(kind);
  }
  out.sql = select_sql(kind, where + order + (out.pattern ? " LIMIT ?3 OFFSET ?4" : " LIMIT ?2 OFFSET ?3"));
  return out;
}

std::string record_payment(db::Database& db, const DocumentKind& kind, const PaymentInput& input) {
  checks::require_date(input.date);
  checks::require_sen(input.amount, "Jumlah bayar");
  auto conn = db.lock();
  checks::require_owned(*conn, kind.owned, input.organization_id, input.document_id);

  const PaymentCheck check = check_payment(*conn, kind, input.document_id, input.amount);
  const std::string& number = check.number;
  const std::string& new_status = check.new_status;
  const std::string description = new_status == "paid"
                                      ? "Pelunasan " + number
                                      : kind.partial_word + number + " (" + text::rupiah_text(input.amount) + ")";

  // Status, entry and payment row stand or fall together.
  db::Transaction tx(*conn);
  const std::string debit =
      posting::require_account_id(*conn, input.organization_id, kind.payment_debit.code, kind.payment_debit.missing);
  const std::string credit =
      posting::require_account_id(*conn, input.organization_id, kind.payment_credit.code, kind.payment_credit.missing);
  posting::Entry entry{input.organization_id, input.date, description, "payment", input.document_id, {}};
  entry.lines.push_back({debit, input.amount, 0, kind.payment_debit.line_word + number});
  entry.lines.push_back({credit, 0, input.amount, kind.payment_credit.line_word + number});
  const posting::Posted posted = posting::post(*conn, entry);

  const std::string status = store_payment(*conn, kind,
                                           {ids::new_uuid(), input.document_id, input.organization_id, input.amount,
                                            input.date, posted.id, posted.created_at, posted.created_at});
  tx.commit();
  return status;
}

const char* status_of(int64_t total_sen, int64_t paid_sen, bool written_paid) {
  if (paid_sen > 0) return paid_sen < total_sen ? "partial" : "paid";
  return written_paid || total_sen == 0 ? "paid" : "unpaid";
}

std::string store_payment(db::Connection& conn, const DocumentKind& kind, const StoredPayment& payment) {
  conn.execute(kind.insert_payment, payment.id, payment.document_id, payment.organization_id, payment.amount,
               payment.date, payment.journal_entry_id, payment.created_at);
  const int64_t paid =
      conn.query_integer(std::string("SELECT COALESCE(SUM(") + commands::report_sql::sen_of("amount") + "), 0) FROM " +
                             kind.payments_table + " WHERE " + kind.key_column + " = ?1",
                         payment.document_id)
          .value_or(0);
  const int64_t total = money::sen_of(
      conn.query_real(std::string("SELECT total_amount FROM ") + kind.table + " WHERE id = ?1", payment.document_id)
          .value_or(0));
  const std::string status = status_of(total, paid);
  conn.execute(std::string("UPDATE ") + kind.table + " SET status = ?1, updated_at = ?2 WHERE id = ?3", status,
               payment.stamp, payment.document_id);
  return status;
}

}  // namespace brivel::commands::documents
