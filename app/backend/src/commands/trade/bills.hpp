// Purchase bills: creation with their journal posting, listing, detail and
// payments made.
//
// Invariants: a bill, its lines, its entry (the category's account against
// payables or cash, and for goods that cover stock sold short the cost of
// goods those sales took costed again) and the stock it brings in are written
// together or not at all; so are a payment, its entry and the status it moves. Bill
// numbers never collide within an organization. Only "inventory" bills name
// products, and each of their priced lines names one: every product line
// writes a stock move of exactly what the entry debits to inventory for it (see
// commands/trade/products). The steps bills
// share with invoices (numbering, payments, detail, list) are those of
// commands/documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::bills {

struct Bill {
  std::string id;
  std::string organization_id;
  std::string bill_number;
  std::string contact_id;
  std::optional<std::string> contact_name;
  std::string date;
  std::string due_date;
  std::string status;
  double total_amount = 0;
  std::optional<std::string> category;
  std::optional<std::string> notes;
  std::string created_at;
};
BRIVEL_RECORD(Bill, id, organization_id, bill_number, contact_id, contact_name, date, due_date, status, total_amount,
              category, notes, created_at)

struct CreateBillLineInput {
  std::optional<std::string> product_id;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
};
BRIVEL_RECORD(CreateBillLineInput, product_id, description, quantity, unit_price)

struct CreateBillInput {
  std::string organization_id;
  std::string contact_id;
  std::string date;
  std::string due_date;
  std::optional<std::string> notes;
  std::optional<std::string> category;
  std::optional<bool> is_paid;
  std::vector<CreateBillLineInput> lines;
};
BRIVEL_RECORD(CreateBillInput, organization_id, contact_id, date, due_date, notes, category, is_paid, lines)

struct BillPayment {
  std::string id;
  std::string bill_id;
  double amount = 0;
  std::string date;
  std::optional<std::string> notes;
  std::string created_at;
};
BRIVEL_RECORD(BillPayment, id, bill_id, amount, date, notes, created_at)

struct BillDetail {
  Bill bill;
  std::vector<BillPayment> payments;
  double total_paid = 0;
  double remaining = 0;
};
BRIVEL_RECORD(BillDetail, bill, payments, total_paid, remaining)

struct RecordBillPaymentInput {
  std::string bill_id;
  double amount = 0;
  std::string date;
  std::string organization_id;
};
BRIVEL_RECORD(RecordBillPaymentInput, bill_id, amount, date, organization_id)

// One page of the organization's bills, newest first, with the counts
// the list's header and paging show (see documents::ListQuery).
struct BillPage {
  std::vector<Bill> rows;
  int64_t total_count = 0;
  int64_t match_count = 0;
  int64_t page = 1;
  int64_t page_size = 20;
};
BRIVEL_RECORD(BillPage, rows, total_count, match_count, page, page_size)
BillPage list_bill_page(db::Database& db, const std::string& organization_id, const std::optional<std::string>& search,
                        std::optional<int64_t> page, std::optional<int64_t> page_size);

std::vector<Bill> list_bills(db::Database& db, const std::string& organization_id);
Bill create_bill(db::Database& db, const CreateBillInput& input);
BillDetail get_bill_detail(db::Database& db, const std::string& bill_id);
std::string record_bill_payment(db::Database& db, const RecordBillPaymentInput& input);

}  // namespace brivel::commands::bills
