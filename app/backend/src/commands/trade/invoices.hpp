// Sales invoices: creation with their journal posting, listing, detail and
// payments received.
//
// Invariants: an invoice, its lines, its journal entry (receivable against
// revenue, plus cost of goods sold against inventory when the goods carry a
// cost) and the stock it takes out are written together or not at all; the
// same holds for a payment, its entry and the status it moves. Invoice numbers
// never collide within an organization. Status only moves forward:
// "unpaid" → "partial" → "paid". The steps invoices share with bills
// (numbering, payments, detail, list) are those of commands/documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::invoices {

struct InvoiceLine {
  std::string id;
  std::optional<std::string> product_id;
  std::optional<std::string> product_name;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
  double amount = 0;
};
BRIVEL_RECORD(InvoiceLine, id, product_id, product_name, description, quantity, unit_price, amount)

struct Invoice {
  std::string id;
  std::string organization_id;
  std::string invoice_number;
  std::string contact_id;
  std::optional<std::string> contact_name;
  std::string date;
  std::string due_date;
  std::string status;
  double total_amount = 0;
  std::optional<std::string> notes;
  std::vector<InvoiceLine> lines;
  std::string created_at;
  // What the new invoice left for the user to know: one "Peringatan: stok ..."
  // per product it sold beyond its stock (saved all the same). Empty when read.
  std::vector<std::string> warnings;
};
BRIVEL_RECORD(Invoice, id, organization_id, invoice_number, contact_id, contact_name, date, due_date, status,
              total_amount, notes, lines, created_at, warnings)

struct CreateInvoiceLineInput {
  std::optional<std::string> product_id;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
};
BRIVEL_RECORD(CreateInvoiceLineInput, product_id, description, quantity, unit_price)

struct CreateInvoiceInput {
  std::string organization_id;
  std::string contact_id;
  std::string date;
  std::string due_date;
  std::optional<std::string> notes;
  std::vector<CreateInvoiceLineInput> lines;
};
BRIVEL_RECORD(CreateInvoiceInput, organization_id, contact_id, date, due_date, notes, lines)

struct InvoicePayment {
  std::string id;
  std::string invoice_id;
  double amount = 0;
  std::string date;
  std::string created_at;
};
BRIVEL_RECORD(InvoicePayment, id, invoice_id, amount, date, created_at)

struct InvoiceDetail {
  Invoice invoice;
  std::vector<InvoicePayment> payments;
  double total_paid = 0;
  double remaining = 0;
};
BRIVEL_RECORD(InvoiceDetail, invoice, payments, total_paid, remaining)

struct RecordPaymentInput {
  std::string invoice_id;
  double amount = 0;
  std::string date;
  std::string organization_id;
};
BRIVEL_RECORD(RecordPaymentInput, invoice_id, amount, date, organization_id)

// One page of the organization's invoices, newest first, with the counts
// the list's header and paging show (see documents::ListQuery).
struct InvoicePage {
  std::vector<Invoice> rows;
  int64_t total_count = 0;
  int64_t match_count = 0;
  int64_t page = 1;
  int64_t page_size = 20;
};
BRIVEL_RECORD(InvoicePage, rows, total_count, match_count, page, page_size)
InvoicePage list_invoice_page(db::Database& db, const std::string& organization_id,
                              const std::optional<std::string>& search, std::optional<int64_t> page,
                              std::optional<int64_t> page_size);

// The organization's invoices, newest first, as the JSON array of their
// records (without lines).
codec::JsonText list_invoices(db::Database& db, const std::string& organization_id);
Invoice create_invoice(db::Database& db, const CreateInvoiceInput& input);
InvoiceDetail get_invoice_detail(db::Database& db, const std::string& invoice_id);
std::string record_invoice_payment(db::Database& db, const RecordPaymentInput& input);

}  // namespace brivel::commands::invoices
