// Operating expenses recorded straight to the journal (no bill, no contact).
//
// An expense has no table of its own: it is one posted entry with source type
// "expense" that debits the chosen account and credits cash or payables, and
// the list reads the expenses back from those entries. Invariant: an expense
// entry is written whole or not at all, and every such entry shows in the list.
// The list is read through an index of the posted expense entries alone, so it
// costs what the expenses hold (a page of them for a page), never the rest of
// the books.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::expenses {

struct Expense {
  std::string id;
  std::string organization_id;
  std::string date;
  std::string account_code;
  std::string account_name;
  std::string description;
  double amount = 0;
  bool is_paid = false;
  std::string journal_entry_id;
  std::string created_at;
};
BRIVEL_RECORD(Expense, id, organization_id, date, account_code, account_name, description, amount, is_paid,
              journal_entry_id, created_at)

struct CreateExpenseInput {
  std::string organization_id;
  std::string date;
  std::string account_code;
  std::string description;
  double amount = 0;
  bool is_paid = false;
};
BRIVEL_RECORD(CreateExpenseInput, organization_id, date, account_code, description, amount, is_paid)

// One page of the organization's expenses in the list's order (newest date first, then
// the newest entry), with every expense's count and total amount: `page_size` rows (20
// when not given, at most 200) from page `page` (1 when not given; past the last page,
// the last page).
struct ExpensePage {
  std::vector<Expense> rows;
  int64_t total_count = 0;
  double total_amount = 0;
  int64_t page = 1;
  int64_t page_size = 20;
};
BRIVEL_RECORD(ExpensePage, rows, total_count, total_amount, page, page_size)
ExpensePage list_expense_page(db::Database& db, const std::string& organization_id, std::optional<int64_t> page,
                              std::optional<int64_t> page_size);

// Every expense of the organization, in the list's order.
std::vector<Expense> list_expenses(db::Database& db, const std::string& organization_id);
Expense create_expense(db::Database& db, const CreateExpenseInput& input);
// The body of `create_expense`, run on the caller's open transaction.
Expense create_expense_inner(db::Connection& conn, const CreateExpenseInput& input);

}  // namespace brivel::commands::expenses
