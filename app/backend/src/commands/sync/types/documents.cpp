// Invoices and bills as they travel: a document lands with its lines, its payments are
// only ever added, its status is derived here from what this device holds, it carries its
// contact (which comes back with it where it was removed), and its number follows the
// rule of numbers, the texts of its entries following the number it has here.
//
// Invariant: a document's status is never taken from a record: it is
// documents::status_of what its payments here add up to (void when its entry is voided).
#include <algorithm>

#include "commands/sync/types/types.hpp"
#include "commands/trade/documents.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::sync {

// A number token of a document (the prefix and the digits after it, with any further
// groups of digits after a hyphen, as the sample books number theirs: "INV-2025-001") in
// `text` replaced by `number`; the text unchanged when it holds none.
std::string with_number(const std::string& text, const std::string& prefix, const std::string& number) {
  std::string out;
  size_t at = 0;
  const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  while (true) {
    const size_t found = text.find(prefix, at);
    size_t end = found == std::string::npos ? found : found + prefix.size();
    while (end != std::string::npos && (digit(end) || (text[end] == '-' && digit(end - 1) && digit(end + 1)))) ++end;
    if (found == std::string::npos) {
      out.append(text, at, std::string::npos);
      return out;
    }
    out.append(text, at, found - at);
    if (end == found + prefix.size()) out.append(prefix);
    else out.append(number);
    at = end;
  }
}

namespace {

const char* const kDocumentOfEntry =
    "SELECT 'invoice', invoice_number FROM invoices WHERE id = ?1 AND organization_id = ?2 "
    "UNION ALL SELECT 'bill', bill_number FROM bills WHERE id = ?1 AND organization_id = ?2";
// A document's entries (its posting's and its payments') with each of their lines that has
// a text of its own (most have none), in one statement rather than one per entry.
const char* const kTextsOfDocument =
    "SELECT e.id, e.date, e.description, l.id, l.description FROM journal_entries e LEFT JOIN journal_lines l ON "
    "l.journal_entry_id = e.id AND l.description IS NOT NULL WHERE e.source_id = ?1 AND +e.organization_id = ?2 "
    "AND (CASE e.source_type WHEN 'voided' THEN e.voided_source_type ELSE e.source_type END) IN ('invoice', 'bill', "
    "'payment')";
const char* const kSetEntryText = "UPDATE journal_entries SET description = ?2 WHERE id = ?1";
const char* const kSetLineText = "UPDATE journal_lines SET description = ?2 WHERE id = ?1";

// The texts of a document's entries (the posting's and its payments') name the document
// by the number it has here: after a renumbering they follow it, on every device alike.
void follow_document_number(Statements& sql, const std::string& organization_id, const std::string& document_id,
                            const std::string& prefix, const std::string& number) {
  struct Text {
    std::string id, date, text;
    std::vector<std::pair<std::string, std::string>> lines;  // id, text
  };
  std::vector<Text> entries;
  {
    db::Statement& st = sql.bound(kTextsOfDocument, document_id, organization_id);
    while (st.step()) {
      // An entry's rows come together, but nothing in the statement says so: a document has
      // a handful of entries at most.
      auto e = std::find_if(entries.begin(), entries.end(), [&](const Text& t) { return t.id == st.text_view(0); });
      if (e == entries.end()) e = entries.insert(entries.end(), {st.text(0), st.text(1), st.text(2), {}});
      if (!st.is_null(3)) e->lines.emplace_back(st.text(3), st.text(4));
    }
    st.reset();
  }
  for (const Text& e : entries) {
    const std::string text = with_number(e.text, prefix, number);
    if (text != e.text) {
      sql.execute(kSetEntryText, e.id, text);
      sql.mark_day(organization_id, e.date);
    }
    for (const auto& [id, description] : e.lines) {
      const std::string changed = with_number(description, prefix, number);
      if (changed != description) {
        sql.execute(kSetLineText, id, changed);
        sql.mark_day(organization_id, e.date);
      }
    }
  }
}

ChildTable payments_of(const char* table, const char* parent_column) {
  ChildTable c{"payments",
               table,
               parent_column,
               {{"id", Kind::Text},
                {parent_column, Kind::Text, false},
                {"organization_id", Kind::Text, false},
                {"amount", Kind::Amount},
                {"date", Kind::Date},
                {"journal_entry_id", Kind::OptText},
                {"notes", Kind::OptText},
                {"created_at", Kind::Time}},
               {},
               {},
               false,
               {},
               {},
               {},
               {},
               {}};
  c.users_rows = true;
  c.columns = with_schema_columns(new_file_schema(), table, c.columns);
  const std::vector<Column> travelling = travelling_of(c.columns);
  c.select = "SELECT " + join_names(travelling) + ", rowid FROM " + table + " WHERE " + parent_column + " = ?1";
  c.upsert = "INSERT INTO " + std::string(table) + " (" + join_names(travelling) + ", " + parent_column +
             ", organization_id) VALUES (" + placeholders(travelling.size() + 2) + ")";
  c.remove_all = "DELETE FROM " + std::string(table) + " WHERE " + parent_column + " = ?1";
  return c;
}

// An entry's lines, each exported with its account's code, name and type (see

std::vector<Column> document_columns(const char* number_column, bool with_category) {
  std::vector<Column> columns = {{"id", Kind::Text},
                                 {"organization_id", Kind::Text},
                                 {number_column, Kind::Text, true, nullptr, true},
                                 {"contact_id", Kind::Text},
                                 {"date", Kind::Date},
                                 {"due_date", Kind::Date},
                                 {"status", Kind::Text},
                                 {"total_amount", Kind::Amount}};
  if (with_category) columns.push_back({"category", Kind::Text, true, "expense"});
  for (Column c : std::vector<Column>{{"journal_entry_id", Kind::OptText},
                                      {"notes", Kind::OptText},
                                      {"created_at", Kind::Time},
                                      {"updated_at", Kind::Time},
                                      {kClaimColumn, Kind::OptText, true, ""}})
    columns.push_back(c);
  return columns;
}

const char* const kInvoiceLink = "SELECT journal_entry_id, invoice_number, status FROM invoices WHERE id = ?1";
const char* const kBillLink = "SELECT journal_entry_id, bill_number, status FROM bills WHERE id = ?1";
const char* const kInvoicePaymentOf =
    "SELECT invoice_id, organization_id, journal_entry_id IS NULL FROM invoice_payments WHERE id = ?1";
const char* const kBillPaymentOf =
    "SELECT bill_id, organization_id, journal_entry_id IS NULL FROM bill_payments WHERE id = ?1";
const char* const kInvoicePaymentEntryBack =
    "UPDATE invoice_payments SET journal_entry_id = ?2 WHERE id = ?1 AND journal_entry_id IS NULL";
const char* const kBillPaymentEntryBack =
    "UPDATE bill_payments SET journal_entry_id = ?2 WHERE id = ?1 AND journal_entry_id IS NULL";
const char* const kInvoiceMade = "SELECT created_at FROM invoices WHERE id = ?1";
const char* const kBillMade = "SELECT created_at FROM bills WHERE id = ?1";
const char* const kInvoicePaid = "SELECT amount FROM invoice_payments WHERE invoice_id = ?1";
const char* const kBillPaid = "SELECT amount FROM bill_payments WHERE bill_id = ?1";
const char* const kInvoiceStatus = "UPDATE invoices SET status = ?2 WHERE id = ?1 AND status IS NOT ?2";
const char* const kBillStatus = "UPDATE bills SET status = ?2 WHERE id = ?1 AND status IS NOT ?2";
const char* const kInvoiceStatusNow = "SELECT status FROM invoices WHERE id = ?1";
const char* const kBillStatusNow = "SELECT status FROM bills WHERE id = ?1";

// One incoming payment: its row of travelling columns (the payments' description), read
// whole, a column an older device's record leaves out taking its default.
struct IncomingPayment {
  std::string id;
  std::optional<std::string> journal_entry_id;
  std::vector<Value> row;
};

// Payments travel inside their document and are only ever added: two payments made on
// two devices both stand, and the status follows what was paid. A record older than
// the document here still brings its payments.
std::vector<IncomingPayment> read_payments(Statements& sql, const ChildTable& table, bool is_bill,
                                           const std::string& organization_id, const std::string& id,
                                           const Incoming& in) {
  std::vector<IncomingPayment> payments;
  const json* list = in.find("payments");
  if (list == nullptr) return payments;
  // Made again: after the removal its record carries, or after the one remembered here (the
  // device that loaded it again had not heard of it).
  const std::string created = in.opt_text("created_at").value_or("");
  std::optional<std::string> made_again = carried_removal(in);
  // A document made before the removal its record carries is not made again: a user's
  // payment kept it where that record was written (see kept_by_what_names_it).
  if (made_again && !made_after(*made_again, created)) made_again.reset();
  if (!made_again)
    if (const auto removed = sql.text(kRemovalHere, is_bill ? "bill" : "invoice", id);
        removed && made_after(*removed, created))
      made_again = removed;
  // Or made again after a removal this device has not heard of yet: a document's time of
  // creation changes only when it is made again, so a record created after the document here
  // is of one made after a removal of it, and that removal came after the document here was
  // made: an entry here made with it is the one the removal took (judged below).
  if (!made_again)
    if (const auto made_here = sql.text(is_bill ? kBillMade : kInvoiceMade, id);
        made_here && earlier(*made_here, created))
      made_again = made_here;
  // An entry not here, removed here before the document was made: the entry made again is on
  // its way. Only the entries of the document's own payments (the sample's) are made again; a
  // user's payment names an entry of its own, whose removal holds for good, whatever the
  // clocks of the devices that wrote the two say of their times.
  const auto entry_made_again_coming = [&](const std::string& entry) {
    if (sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], entry)) return false;
    const std::optional<std::string> removed = sql.text(kRemovalHere, "journal_entry", entry);
    return removed && made_after(*removed, created);
  };
  if (!list->is_array()) throw Error("Kolom payments harus berupa daftar; tidak diterapkan");
  const std::vector<Column>& columns = table.travelling;
  for (const json& value : *list) {
    const Incoming p(value);
    IncomingPayment one{p.text("id"), p.opt_text("journal_entry_id"), {}};
    const bool own = one.id.rfind(documents::own_payment_prefix(id), 0) == 0;
    std::vector<size_t> absent;
    read_other_columns(p, columns, {}, one.row, absent);
    for (size_t i : absent) one.row[i] = default_of(columns[i]);
    db::Statement& st = sql.bound(is_bill ? kBillPaymentOf : kInvoicePaymentOf, one.id);
    const bool here = st.step();
    const bool elsewhere = here && (st.text(0) != id || st.text(1) != organization_id);
    const bool let_go = here && st.integer(2) != 0;
    st.reset();
    if (elsewhere) throw Error("Pembayaran " + one.id + " milik dokumen lain di perangkat ini; tidak diterapkan");
    // Less than a sen pays nothing, and would leave a document paid by a row of nothing.
    const Value& amount = one.row[column_at(columns, "amount")];
    if (!std::holds_alternative<double>(amount) || money::sen_of(std::get<double>(amount)) <= 0)
      throw Error("Pembayaran " + one.id + " harus lebih dari nol; tidak diterapkan");
    if (one.journal_entry_id) require_not_foreign(sql, Ref::entry, organization_id, *one.journal_entry_id, "Jurnal");
    // A new payment of an entry neither here nor removed here cannot land: refused before
    // the document writes anything, so that nothing needs taking back.
    if (one.journal_entry_id && !here &&
        !sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], *one.journal_entry_id) &&
        sql.integer(kEntryRemoved, *one.journal_entry_id).value_or(0) == 0)
      throw Error(kDanglingText);
    // An own payment naming an entry made again that is on its way waits for it: one here let
    // go of its entry (removed here) waits to name it again (see add_payments), as it does
    // where the entry came first; and where the document's own removal is not heard of here
    // yet, a payment landing now would be let go of it, and no later record of the document
    // need come to name it again. (A document made again after its removal here is judged
    // below.) A user's payment whose entry was removed here went with it (see add_payments).
    if (own && (let_go || !made_again) && one.journal_entry_id && entry_made_again_coming(*one.journal_entry_id))
      throw Error(kDanglingText);
    // A document made again after a removal (the sample loaded again) whose own payment (the
    // sample's, its entry made again under the id removed) names an entry removed here, or
    // here but the one removed, made before it: it waits for the entry made again (which
    // takes the one here away and lets go of what named it), or the payment would land
    // without its entry. A user's payment names an entry of its own, never one removed,
    // whatever the clock of the device that wrote it says of its time, and no entry of its
    // is ever made again: one whose entry a removal took here went with that entry, as it
    // went wherever that removal arrived after it (see add_payments), and waits for nothing.
    // An entry removed here after the document was made again (the books replaced here since)
    // is not the one removed before it, and no entry made again is on its way: the payment
    // lands let go of it, as the removal let go of the payments held here (see add_payments).
    if (own && made_again && one.journal_entry_id) {
      const std::optional<std::string> entry_made =
          sql.text("SELECT created_at FROM journal_entries WHERE id = ?1", *one.journal_entry_id);
      const std::optional<std::string> entry_removed =
          entry_made ? std::nullopt : sql.text(kRemovalHere, "journal_entry", *one.journal_entry_id);
      const bool removed_since = entry_removed && !entry_removed->empty() && earlier(created, *entry_removed);
      if (!removed_since && (entry_made ? !made_after(*made_again, *entry_made)
                                        : sql.integer(kEntryRemoved, *one.journal_entry_id).value_or(0) > 0))
        throw Error(kDanglingText);
    }
    payments.push_back(std::move(one));
  }
  return payments;
}

const char* const kInvoiceTotal = "SELECT total_amount FROM invoices WHERE id = ?1";
const char* const kBillTotal = "SELECT total_amount FROM bills WHERE id = ?1";
const char* const kInvoiceVoided =
    "SELECT COUNT(*) FROM invoices d JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.id = ?1 AND "
    "je.source_type = 'voided'";
const char* const kBillVoided =
    "SELECT COUNT(*) FROM bills d JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.id = ?1 AND "
    "je.source_type = 'voided'";

// The document's status as this device derives it from what it holds, never as another
// device's row says: void when its entry is voided here; else from what its payments here
// add up to, in whole sen as a payment made here judges it; with no payment, paid only when
// it was written paid (`written_paid`: a bill paid in cash as it was written) or asks for
// nothing.
void settle_status(Statements& sql, bool is_bill, const std::string& id, bool written_paid) {
  const char* status = "void";
  if (sql.integer(is_bill ? kBillVoided : kInvoiceVoided, id).value_or(0) == 0) {
    db::Statement& st = sql.bound(is_bill ? kBillPaid : kInvoicePaid, id);
    int64_t paid = 0;
    while (st.step()) paid += money::sen_of(st.real(0));
    st.reset();
    const int64_t total = money::sen_of(sql.real(is_bill ? kBillTotal : kInvoiceTotal, id).value_or(0));
    status = documents::status_of(total, paid, written_paid);
  }
  sql.execute(is_bill ? kBillStatus : kInvoiceStatus, id, std::string(status));
}

// Adds the payments this device does not hold yet, then derives the document's status
// (see settle_status).
void add_payments(Statements& sql, const ChildTable& table, bool is_bill, const std::string& organization_id,
                  const std::string& id, const std::vector<IncomingPayment>& payments, bool written_paid) {
  for (const IncomingPayment& p : payments) {
    db::Statement& st = sql.bound(is_bill ? kBillPaymentOf : kInvoicePaymentOf, p.id);
    const bool here = st.step();
    st.reset();
    // A payment whose entry was voided here left its document; a record of the document
    // from before that void does not bring it back.
    const bool voided = p.journal_entry_id && sql.integer(kEntryVoided, *p.journal_entry_id).value_or(0) > 0;
    // One let go of its entry when that was removed here names it again once the entry is
    // back (made again, or kept where the removal arrived), as it does where it never left.
    if (here && !voided && p.journal_entry_id &&
        sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], *p.journal_entry_id))
      sql.execute(is_bill ? kBillPaymentEntryBack : kInvoicePaymentEntryBack, p.id, *p.journal_entry_id);
    if (here || voided) continue;
    // A payment whose entry was removed here (with the sample it belonged to) lands let go
    // of it, as that removal let go of the payments this device held then; a user's payment
    // went with it (see drop_users_payments_of).
    const bool removed = p.journal_entry_id && sql.integer(kEntryRemoved, *p.journal_entry_id).value_or(0) > 0;
    if (removed && p.id.rfind(documents::own_payment_prefix(id), 0) != 0) continue;
    const size_t entry_at = removed ? column_at(table.travelling, "journal_entry_id") : p.row.size();
    db::Statement& insert = sql.bound(table.upsert.c_str());
    for (size_t i = 0; i < p.row.size(); ++i)
      bind_value(insert, static_cast<int>(i + 1), i == entry_at ? Value() : p.row[i]);
    insert.bind(static_cast<int>(p.row.size() + 1), id);
    insert.bind(static_cast<int>(p.row.size() + 2), organization_id);
    insert.run();
  }
  settle_status(sql, is_bill, id, written_paid);
}

template <const documents::DocumentKind& kind>
bool apply_document(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                    const std::string& id, const Incoming& in, bool, std::vector<Value>& row) {
  const bool is_bill = &kind == &documents::kBill;
  const std::string contact_id = text_of(row[column_at(t.travelling, "contact_id")]);
  require_not_foreign(sql, Ref::contact, organization_id, contact_id, "Kontak");
  // A posting that is not here cannot be named: refused before anything is written for
  // the document, so that nothing needs taking back. One removed here with the document,
  // which a user's payment kept elsewhere, comes back with it (see bring_back_entry).
  if (const Value& link = row[column_at(t.travelling, "journal_entry_id")];
      std::holds_alternative<std::string>(link) &&
      !sql.text(kOwnerQueries[static_cast<int>(Ref::entry)], std::get<std::string>(link)) &&
      !bring_back_entry(sql, call, std::get<std::string>(link)))
    throw Error(kDanglingText);
  // A contact removed here while another device wrote a document for it comes back
  // with the document, which carries it; its removal waits for the documents that name it.
  if (const json* contact = in.find("contact");
      contact != nullptr && contact->is_object() && !sql.text(kOwnerQueries[1], contact_id)) {
    if (contact->value("organization_id", std::string()) != organization_id)
      throw Error("Kontak " + contact_id + " milik organisasi lain; tidak diterapkan");
    // The contact as it was deleted here, when that is newer than what the document carries.
    json as_deleted;
    if (const auto kept = sql.text(kDeletedRecord, "contact", contact_id))
      as_deleted = json::parse(*kept, nullptr, false);
    const bool newer = as_deleted.is_object() && as_deleted.value("organization_id", "") == organization_id &&
                       earlier(contact->value("updated_at", ""), as_deleted.value("updated_at", ""));
    const RemoteEntity carried{"contact", contact_id, "create", newer ? &as_deleted : contact, ""};
    removal_waits(sql, *table_of("contact"), call, organization_id, contact_id);
    sql.execute(kUndelete, "contact", contact_id);
    apply_upsert(sql, *table_of("contact"), call, carried);
    // Edits of the contact that came earlier in this call were held while it was gone.
    const auto [from, to] = call.held->equal_range("contact/" + contact_id);
    for (auto it = from; it != to; ++it) apply_upsert(sql, *table_of("contact"), call, *it->second);
    // Back here, the contact travels again as it landed: the version this device kept
    // while it was gone (its own last edit, which went nowhere with the deletion, or an
    // edit that arrived meanwhile) reaches every device that holds the contact.
    note_written(sql.connection(), "contact", contact_id);
  }
  const size_t link_at = column_at(t.travelling, "journal_entry_id");
  const size_t status_at = column_at(t.travelling, "status");
  std::optional<std::string> old_number, old_status;
  {
    db::Statement& st = sql.bound(is_bill ? kBillLink : kInvoiceLink, id);
    if (st.step()) {
      // A record built from a command's result carries no `journal_entry_id` key: the
      // row keeps its link to its posting rather than losing it.
      if (!in.has_key("journal_entry_id")) row[link_at] = st.is_null(0) ? Value() : Value(st.text(0));
      old_number = st.text(1);
      old_status = st.text(2);
      // The status is this device's to derive (see add_payments), never the record's.
      row[status_at] = *old_status;
    }
    st.reset();
  }
  if (std::holds_alternative<std::string>(row[link_at]))
    require_not_foreign(sql, Ref::entry, organization_id, text_of(row[link_at]), "Jurnal");

  const ChildTable& payment_table = child_named(t, "payments");
  const std::vector<IncomingPayment> payments = read_payments(sql, payment_table, is_bill, organization_id, id, in);
  // Written paid: as the row here was written, or, new here, as its record says while it
  // carries no payment (a payment voided here leaves it unpaid).
  const bool written_paid = old_status ? *old_status == "paid" : text_of(row[status_at]) == "paid" && payments.empty();
  land_numbered(sql, t, call, organization_id, id, in, old_number.has_value(), row);
  add_payments(sql, payment_table, is_bill, organization_id, id, payments, written_paid);
  const std::string number = text_of(row[column_at(t.travelling, t.number_column)]);
  if (old_number != number && number.rfind('~', 0) != 0)
    follow_document_number(sql, organization_id, id, kind.prefix, number);
  return true;
}

// A document's own payments (see documents::own_payment_prefix): ?1 the document, ?2 the prefix.
const char* const kInvoiceOwnPayments =
    "DELETE FROM invoice_payments WHERE invoice_id = ?1 AND substr(id, 1, length(?2)) = ?2";
const char* const kBillOwnPayments = "DELETE FROM bill_payments WHERE bill_id = ?1 AND substr(id, 1, length(?2)) = ?2";

// A document's status where its record is older than the row here: the payments it
// carries still land (see add_payments), but for those a removal here took (see apply_upsert).
template <const documents::DocumentKind& kind>
void older_brings(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                  const Incoming& in) {
  const bool is_bill = &kind == &documents::kBill;
  const ChildTable& payment_table = child_named(t, "payments");
  add_payments(sql, payment_table, is_bill, organization_id, id,
               read_payments(sql, payment_table, is_bill, organization_id, id, in),
               sql.text(is_bill ? kBillStatusNow : kInvoiceStatusNow, id) == std::optional<std::string>("paid"));
}

// The payments a document was written with (named after it, as the sample's are): they go
// with it, as they went where it was removed.
template <const documents::DocumentKind& kind>
void drop_own_payments(Statements& sql, const std::string& id) {
  sql.execute(&kind == &documents::kBill ? kBillOwnPayments : kInvoiceOwnPayments, id,
              documents::own_payment_prefix(id));
}

// A document removed elsewhere goes with its own payments and its posting, as they went
// there: an entry kept here while the document named it (see entries.cpp) goes with it.
template <const documents::DocumentKind& kind>
void removing(Statements& sql, const std::string& organization_id, const std::string& id) {
  drop_own_payments<kind>(sql, id);
  const std::optional<std::string> entry = sql.text(&kind == &documents::kBill ? kBillLink : kInvoiceLink, id);
  if (entry && !entry->empty()) remove_entry_for_good(sql, organization_id, *entry);
}

template <const documents::DocumentKind& kind>
void renumbered(Statements& sql, const std::string& organization_id, const std::string& id, const Value& number) {
  follow_document_number(sql, organization_id, id, kind.prefix, text_of(number));
}

// A document carries its contact as it stands: a device that removed the contact
// meanwhile takes it back with the document that names it.
void carries_contact(db::Connection& conn, json& data) {
  const codec::JsonText contact =
      one_record(conn, *table_of("contact"), data.value("contact_id", std::string()), "create");
  if (contact.text != "null") data["contact"] = json::parse(contact.text)["data"];
}

// An older device's payment of a document, sent as part of the row ({payment_amount,
// payment_date}): added to the document's (under an id derived from the record, so the
// same record adds it once).
bool older_payment(const RemoteEntity& record, json& whole) {
  const json& data = *record.data;
  if (!data.contains("payment_amount")) return false;
  json payment = {
      {"id", ids::derived_uuid("older-payment:" + record.entity_id + ":" + data.dump() + ":" + record.timestamp)},
      {"amount", data["payment_amount"]},
      {"date", data.value("payment_date", json())},
      {"journal_entry_id", nullptr},
      {"notes", data.value("notes", json())},
      {"created_at", record.timestamp}};
  whole["payments"].push_back(std::move(payment));
  return true;
}

// The entries of the user's payments a void took off the document (see kLeftBefore).
std::vector<std::string> payments_voided_off(db::Connection& conn, const std::string& id) {
  std::vector<std::string> entries;
  auto st = conn.query(
      "SELECT id FROM journal_entries WHERE source_id = ?1 AND source_type = 'voided' AND voided_source_type = "
      "'payment' ORDER BY id",
      id);
  while (st.step()) entries.push_back(st.text(0));
  return entries;
}

template <const documents::DocumentKind& kind>
SyncedTable document_table(const char* entity_type, bool with_category) {
  SyncedTable t =
      described(entity_type, kind.table, document_columns(kind.number_column, with_category), kind.number_column,
                {payments_of(kind.payments_table, kind.key_column),
                 child_of("document_lines", kind.lines_table, kind.key_column)});
  t.number_prefix = kind.prefix;
  t.rules.older_brings = &older_brings<kind>;
  t.rules.land = &apply_document<kind>;
  t.rules.removing = &removing<kind>;
  t.rules.drop_own = &drop_own_payments<kind>;
  t.rules.carries = &carries_contact;
  t.rules.left_before = &payments_voided_off;
  t.rules.older_part = &older_payment;
  t.rules.renumbered = &renumbered<kind>;
  return t;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> document_number_of(Statements& sql, const std::string& source_id,
                                                                      const std::string& organization_id) {
  std::optional<std::pair<std::string, std::string>> out;
  db::Statement& st = sql.bound(kDocumentOfEntry, source_id, organization_id);
  if (st.step())
    out.emplace(st.text(0) == "invoice" ? documents::kInvoice.prefix : documents::kBill.prefix, st.text(1));
  st.reset();
  return out;
}

void drop_users_payments_of(Statements& sql, const std::string& entry_id) {
  for (const bool is_bill : {false, true}) {
    std::vector<std::pair<std::string, std::string>> going;
    {
      db::Statement& st = sql.bound(is_bill ? "SELECT id, bill_id FROM bill_payments WHERE journal_entry_id = ?1"
                                            : "SELECT id, invoice_id FROM invoice_payments WHERE journal_entry_id = ?1",
                                    entry_id);
      while (st.step())
        if (st.text(0).rfind(documents::own_payment_prefix(st.text(1)), 0) != 0)
          going.emplace_back(st.text(0), st.text(1));
      st.reset();
    }
    for (const auto& [payment, document] : going) {
      sql.execute(is_bill ? "DELETE FROM bill_payments WHERE id = ?1" : "DELETE FROM invoice_payments WHERE id = ?1",
                  payment);
      settle_status(sql, is_bill, document, false);
    }
  }
}

SyncedTable invoice_table() { return document_table<documents::kInvoice>("invoice", false); }
SyncedTable bill_table() { return document_table<documents::kBill>("bill", true); }

}  // namespace brivel::commands::sync
