// What sales invoices and purchase bills share: numbering, the checks and
// the transaction of a new document, the payment that moves its status, its
// detail with payments, and the walk over its list. A `DocumentKind` says
// which tables, accounts and words a kind uses; what only one kind does (the
// bill's category and paid-at-once choice, the invoice's cost of goods, each
// kind's stock effect and creation entry) stays in that kind's module.
//
// Invariants: a document's number never collides within its organization;
// status only moves forward, "unpaid" → "partial" → "paid"; a payment, its
// entry and the status it moves are written together or not at all. Only a
// void moves a status back: a voided payment's document goes back to what
// its remaining payments say, and a voided document reads "void", which
// counts as open nowhere and takes no payment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "db/database.hpp"
#include "db/row_batch.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::documents {

// One side of a payment's two-line entry.
struct PaymentSide {
  const char* code;       // the account's code
  const char* missing;    // the refusal when the organization lacks it
  const char* line_word;  // the line's text, before the document number
};

// Everything in which an invoice and a bill differ along the shared steps.
// Every text is a fixed text of this system, never built from input; the
// statements built from it name only these tables and columns.
struct DocumentKind {
  const char* table;           // "invoices"
  const char* number_column;   // "invoice_number"
  const char* prefix;          // of the document number, "INV-"
  const char* lines_table;     // "invoice_lines"
  const char* payments_table;  // "invoice_payments"
  const char* key_column;      // the document's id in lines and payments, "invoice_id"
  const char* number_search;   // the trigram index of the numbers (db/schema), "invoice_number_search"
  checks::Owned owned;         // what a payment's document id must name
  const char* source_type;     // of the creation entry and the audit row, "invoice"
  const char* audit_word;      // the audit row's text, before the number
  // The record's columns in the order its reader takes them, `d` the
  // document and `c` its contact.
  const char* columns;
  // How documents written at the same moment follow each other in the list,
  // and the same order turned round.
  const char* list_tiebreak;
  const char* list_tiebreak_reversed;
  // The line's column for the average cost its goods left the stock at (a
  // sale's), or none.
  const char* line_cost_column;
  const char* payment_columns;  // a payment record's columns, in its reader's order
  // The payment row's insert: ?1 id, ?2 document, ?3 organization, ?4 amount,
  // ?5 date, ?6 journal entry, ?7 created_at.
  const char* insert_payment;
  const char* not_found;     // the document cannot be read
  const char* already_paid;  // its status is already "paid"
  const char* voided;        // its status is "void"
  // The payment entry's text when the document stays open, before the number.
  const char* partial_word;
  PaymentSide payment_debit;   // looked up first
  PaymentSide payment_credit;  // looked up second
};

// The two kinds, set side by side in documents.cpp.
extern const DocumentKind kInvoice;
extern const DocumentKind kBill;

// How many documents of the kind the organization holds, from the counts the
// database keeps (one row read, whatever the number of documents).
int64_t document_count(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id);

// "{prefix}" + (the organization's document count + 1), at least four digits;
// when another document already holds that number, the next free one.
std::string next_number(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id);

// ---- creation ----

// A line's amount: its quantity times its unit price, on their decimal
// values, rounded half away from zero to the sen.
template <class Line>
int64_t line_sen(const Line& line) {
  return money::product_sen(line.quantity, line.unit_price);
}
template <class Line>
double line_amount(const Line& line) {
  return money::rupiah(line_sen(line));
}

// What the shared steps have settled before the kind writes its document.
struct NewDocument {
  std::string id;
  std::string number;
  double total_amount = 0;
};

// Refuses what no kind may store (bad dates or amounts, a contact or product
// of another organization), then, under the lock and in one transaction,
// numbers the document, lets `write` post and store it and returns what
// `write` gives back once the audit row is in and the whole is committed.
template <class Input, class Write>
auto create(db::Database& db, const DocumentKind& kind, const Input& input, Write&& write) {
  checks::require_document(input.date, input.due_date, input.lines);
  auto conn = db.lock();
  checks::require_owned(*conn, checks::Owned::contact, input.organization_id, input.contact_id);
  checks::OwnedIds products(*conn, checks::Owned::product, input.organization_id);
  for (const auto& line : input.lines)
    if (line.product_id) products.require(*line.product_id);
  db::Transaction tx(*conn);

  NewDocument document;
  document.id = ids::new_uuid();
  document.number = next_number(*conn, kind, input.organization_id);
  // Each line's amount is rounded to the sen where it is computed; the total
  // is their sum, so lines, total and entry agree to the sen.
  int64_t total = 0;
  for (const auto& line : input.lines) total += line_sen(line);
  document.total_amount = money::rupiah(total);
  auto record = write(*conn, std::as_const(document));

  audit::log_audit(*conn, input.organization_id, "create", kind.source_type, document.id,
                   kind.audit_word + document.number);
  tx.commit();
  return record;
}

// Stores a document's lines (each with its amount `line_amount`, and the
// cost its goods left at where the kind keeps one), a few hundred to a
// statement: a document of thousands of lines would otherwise have the
// database run a statement, and the triggers it fires, once per line.
class LineWriter {
 public:
  // `count`: how many lines the document has; the last one added writes
  // what is still pending.
  LineWriter(db::Connection& conn, const DocumentKind& kind, const std::string& document_id, size_t count)
      : document_id_(document_id),
        keeps_cost_(kind.line_cost_column != nullptr),
        insert_(conn,
                std::string("INSERT INTO ") + kind.lines_table + " (id, " + kind.key_column +
                    ", product_id, description, quantity, unit_price, amount" +
                    (keeps_cost_ ? std::string(", ") + kind.line_cost_column : std::string()) + ")",
                keeps_cost_ ? "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)" : "(?1, ?2, ?3, ?4, ?5, ?6, ?7)", keeps_cost_ ? 8 : 7,
                count) {}
  // Adds the line and returns its new id; `unit_cost` only where the kind
  // keeps one.
  template <class Line>
  std::string insert(const Line& line, std::optional<double> unit_cost = std::nullopt) {
    std::string id = ids::new_uuid();
    if (keeps_cost_)
      insert_.add(id, document_id_, line.product_id, line.description, line.quantity, line.unit_price,
                  line_amount(line), unit_cost);
    else
      insert_.add(id, document_id_, line.product_id, line.description, line.quantity, line.unit_price,
                  line_amount(line));
    return id;
  }

 private:
  const std::string& document_id_;
  bool keeps_cost_;
  db::RowBatch insert_;
};

// ---- payments ----

struct PaymentInput {
  const std::string& document_id;
  double amount;
  const std::string& date;
  const std::string& organization_id;
};

// A payment's row, its entry already posted: `created_at` stamps the row and
// `stamp` the document's change.
struct StoredPayment {
  const std::string& id;
  const std::string& document_id;
  const std::string& organization_id;
  double amount;
  const std::string& date;
  const std::string& journal_entry_id;
  const std::string& created_at;
  const std::string& stamp;
};

// The id prefix of the payments a document was written with (the sample company's:
// `<document id>-payment-1`), which name the document as every device names it; a payment
// a user makes has an id of its own.
inline std::string own_payment_prefix(const std::string& document_id) { return document_id + "-payment-"; }

// A document's status from what it asks and what its payments add up to, in whole sen as
// a payment settles it: "partial" while they add up to less than its total, else "paid";
// with no payment, "paid" when it was written paid (a bill paid in cash as it was
// written) or asks for nothing, else "unpaid". The one rule every writer of a status
// follows (a new document, a payment, a payment's void, a document arriving by sync).
const char* status_of(int64_t total_sen, int64_t paid_sen, bool written_paid = false);

// Stores the payment row and sets the document's status to what its payments
// now add up to, in whole sen ("partial" or "paid"), which it returns. Runs in
// the caller's transaction and refuses nothing: the caller has checked.
std::string store_payment(db::Connection& conn, const DocumentKind& kind, const StoredPayment& payment);

// Records a payment of the document and returns its new status, "partial"
// or "paid". Refuses an unknown document or one of another organization, a
// settled one, a negative amount, one of more than two decimals and more than
// what remains (in whole sen), and then writes nothing.
std::string record_payment(db::Database& db, const DocumentKind& kind, const PaymentInput& input);

// ---- reading ----

// "SELECT {columns} FROM {table} d JOIN contacts c ..." and then `tail`, which
// may name `d` and `c`.
std::string select_sql(const DocumentKind& kind, const std::string& tail);

template <class Record, class Payment>
struct Detail {
  Record document;
  std::vector<Payment> payments;
  double total_paid = 0;
  double remaining = 0;
};

// The document with its contact's name, its payments oldest first (by date,
// then by when they were recorded), what was paid and what remains.
template <class Record, class Payment>
Detail<Record, Payment> read_detail(db::Database& db, const DocumentKind& kind, const std::string& document_id,
                                    void (*read)(const db::Statement&, Record&),
                                    Payment (*read_payment)(const db::Statement&)) {
  auto conn = db.lock();
  Detail<Record, Payment> detail;
  try {
    auto st = conn->query(select_sql(kind, "WHERE d.id = ?1"), document_id);
    if (!st.step()) throw Error(kind.not_found);
    read(st, detail.document);
  } catch (const Error&) {
    throw Error(kind.not_found);
  }
  auto st = conn->query(std::string("SELECT ") + kind.payment_columns + " FROM " + kind.payments_table + " WHERE " +
                            kind.key_column + " = ?1 ORDER BY date ASC, created_at ASC, id ASC",
                        document_id);
  int64_t paid = 0;  // sen
  while (st.step()) {
    detail.payments.push_back(read_payment(st));
    paid += money::sen_of(detail.payments.back().amount);
  }
  detail.total_paid = money::rupiah(paid);
  // As the status and the ledger say: a document settled by its own entry (a
  // bill paid at once) is paid in full without a payment row, and a voided
  // one has nothing left to pay.
  if (detail.document.status == "paid" && detail.payments.empty()) detail.total_paid = detail.document.total_amount;
  detail.remaining =
      detail.document.status == "void"
          ? 0
          : money::rupiah(money::sen_of(detail.document.total_amount) - money::sen_of(detail.total_paid));
  return detail;
}

// Hands the organization's documents to `each` newest first, one record
// refilled per row by `read`: its texts keep their room from row to row
// unless `each` takes them away.
template <class Record, class Each>
void for_each_listed(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id,
                     void (*read)(const db::Statement&, Record&), Each&& each) {
  auto st = conn.query(
      select_sql(kind, std::string("WHERE d.organization_id = ?1 ORDER BY d.created_at DESC, ") + kind.list_tiebreak),
      organization_id);
  Record record;
  while (st.step()) {
    read(st, record);
    each(record);
  }
}

// ---- a page of the list ----

// Which page of the list is asked for: the documents whose number or
// contact's name holds `search` (none or blank: all of them), `page_size`
// rows (20 when not given, at most 200) from page `page` (1 when not given;
// past the last page, the last page).
struct ListQuery {
  std::optional<std::string> search;
  std::optional<int64_t> page;
  std::optional<int64_t> page_size;
};

// What the list's header and paging show beside the rows: every document of
// the organization, those the search finds, and the page given.
struct ListCounts {
  int64_t total_count = 0;
  int64_t match_count = 0;
  int64_t page = 1;
  int64_t page_size = 20;
};

// The statement of one page's rows and its parameters after the
// organization (the pattern when searching, the row count and offset). The
// total is the kept count, a search counts the rows it finds; the
// page's rows come in the list's order through the same index, so opening
// the list costs a page of rows whatever the number of documents.
struct PageSql {
  ListCounts counts;
  std::string sql;
  std::optional<std::string> pattern;
  // The search as the trigram index reads it (a search of three characters or
  // more), bound after the offset: the rows looked at are those it finds.
  std::optional<std::string> match;
  int64_t limit = 0;
  int64_t offset = 0;
  // A page in the list's second half is read from its end, in the reverse
  // order, and handed on turned back: the last page costs a page of rows too.
  bool from_end = false;
};
PageSql page_sql(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id,
                 const ListQuery& query);

// Hands one page of the organization's documents to `each`, newest first,
// as `for_each_listed` does, and gives the counts.
template <class Record, class Each>
ListCounts for_each_on_page(db::Connection& conn, const DocumentKind& kind, const std::string& organization_id,
                            const ListQuery& query, void (*read)(const db::Statement&, Record&), Each&& each) {
  const PageSql page = page_sql(conn, kind, organization_id, query);
  auto st = page.match     ? conn.query(page.sql, organization_id, *page.pattern, page.limit, page.offset, *page.match)
            : page.pattern ? conn.query(page.sql, organization_id, *page.pattern, page.limit, page.offset)
                           : conn.query(page.sql, organization_id, page.limit, page.offset);
  if (page.from_end) {
    std::vector<Record> rows;
    while (st.step()) read(st, rows.emplace_back());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) each(*it);
    return page.counts;
  }
  Record record;
  while (st.step()) {
    read(st, record);
    each(record);
  }
  return page.counts;
}

// Refills a record's text from a column without a new allocation when its
// room suffices.
inline void assign(std::string& field, const db::Statement& st, int column) { field.assign(st.text_view(column)); }
inline void assign(std::optional<std::string>& field, const db::Statement& st, int column) {
  if (st.is_null(column)) field.reset();
  else if (field) field->assign(st.text_view(column));
  else field.emplace(st.text_view(column));
}

}  // namespace brivel::commands::documents
