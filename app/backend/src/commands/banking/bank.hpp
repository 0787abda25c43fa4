// Bank accounts, their statement lines, statement import and reconciliation.
//
// Owns `bank_accounts` and `bank_transactions`. Invariants:
// - a statement line's date, description and amount never change once
//   inserted; only its link to a journal entry is set and cleared;
// - a statement import lands whole or not at all (one transaction), so a
//   failed import can be retried without doubling lines;
// - matching a line with an entry posts nothing, so it never moves either
//   the statement balance or the book balance;
// - a line is matched only with a standing entry (never a voided one or a
//   void's reversal) of its own organization's books.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::bank {

struct BankAccount {
  std::string id;
  std::string organization_id;
  std::string account_id;
  std::string name;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
};
BRIVEL_RECORD(BankAccount, id, organization_id, account_id, name, bank_name, account_number)

struct CreateBankAccountInput {
  std::string organization_id;
  std::string account_id;
  std::string name;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
};
BRIVEL_RECORD(CreateBankAccountInput, organization_id, account_id, name, bank_name, account_number)

struct BankTransaction {
  std::string id;
  std::string bank_account_id;
  std::string date;
  std::string description;
  double amount = 0;
  bool reconciled = false;
  std::optional<std::string> import_batch_id;
};
BRIVEL_RECORD(BankTransaction, id, bank_account_id, date, description, amount, reconciled, import_batch_id)

struct ImportResult {
  uint64_t imported_count = 0;
  uint64_t skipped_count = 0;
  std::vector<BankTransaction> transactions;
};
BRIVEL_RECORD(ImportResult, imported_count, skipped_count, transactions)

struct ReconciliationSummary {
  double statement_balance = 0;
  double book_balance = 0;
  double difference = 0;
  int64_t reconciled_count = 0;
  int64_t outstanding_count = 0;
  double outstanding_amount = 0;
};
BRIVEL_RECORD(ReconciliationSummary, statement_balance, book_balance, difference, reconciled_count, outstanding_count,
              outstanding_amount)

std::vector<BankAccount> list_bank_accounts(db::Database& db, const std::string& organization_id);
BankAccount create_bank_account(db::Database& db, const CreateBankAccountInput& input);
std::vector<BankTransaction> list_bank_transactions(db::Database& db, const std::string& bank_account_id,
                                                    std::optional<int64_t> page, std::optional<int64_t> page_size);

// Statement files above this size are refused before anything is read: the
// import answers every line it stored, so the reply grows with the file.
inline constexpr uintmax_t kMaxStatementBytes = 16ull * 1024 * 1024;

ImportResult import_bank_statement(db::Database& db, const std::string& bank_account_id, const std::string& file_path);

// One usable line of a statement file.
struct StatementLine {
  std::string date;
  std::string description;
  double amount = 0;
};
struct ParsedStatement {
  std::vector<StatementLine> lines;
  uint64_t skipped = 0;
  bool empty = true;  // no line at all (an empty file, or only a final line feed)
};
// The statement file's content read into lines; touches nothing else.
ParsedStatement parse_statement(std::string_view content);

// An entry a statement line may be matched with: one that moves the bank
// account's own ledger account, is not voided and is not a void's reversal.
// `movement` is its debits less credits on that account (money in above zero).
struct MatchCandidate {
  std::string id;
  int64_t entry_number = 0;
  std::string date;
  std::string description;
  double movement = 0;
};
BRIVEL_RECORD(MatchCandidate, id, entry_number, date, description, movement)

// The entries offered for one statement line, newest first.
std::vector<MatchCandidate> list_match_candidates(db::Database& db, const std::string& bank_transaction_id);
// Refuses a voided entry and a void's reversal: neither moved any money.
void reconcile_transaction(db::Database& db, const std::string& bank_transaction_id,
                           const std::string& journal_entry_id);
void unreconcile_transaction(db::Database& db, const std::string& bank_transaction_id);
ReconciliationSummary get_reconciliation_summary(db::Database& db, const std::string& bank_account_id);

// Statement amount text to a signed number: "." groups thousands, "," is the
// decimal point, a leading "-" or surrounding brackets make it negative.
// Anything that is not a plain number gives 0.
double parse_amount(std::string_view text);
// Statement date text (day-month-year or year-month-day, "/" or "-") to
// YYYY-MM-DD; nothing when it is not a real calendar date.
std::optional<std::string> normalize_date(std::string_view text);

}  // namespace brivel::commands::bank
