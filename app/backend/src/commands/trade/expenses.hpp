// Operating expenses recorded straight to the journal (no bill, no contact).
//
// An expense has no table of its own: it is one posted entry with source type
// "expense" that debits the chosen account and credits cash or payables, and
// the list reads the expenses back from those entries. Invariant: an expense
// entry is written whole or not at all, and every such entry shows in the list.
#pragma once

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

std::vector<Expense> list_expenses(db::Database& db, const std::string& organization_id);
Expense create_expense(db::Database& db, const CreateExpenseInput& input);
// The body of `create_expense`, run on the caller's open transaction.
Expense create_expense_inner(db::Connection& conn, const CreateExpenseInput& input);

}  // namespace brivel::commands::expenses
