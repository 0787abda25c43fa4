/*
 * Reads and writes operating expenses using journal entries as their only store. Both listings
 * share one FROM/WHERE text and one column list, so a page's count and total cover the same rows
 * that the full list returns. Creation runs from input checks to account lookup, then a two-line
 * entry and an audit record. That work sits in an inner function that neither opens nor commits a
 * transaction, so it can also run as one step of a larger write.
 */
#include "commands/trade/expenses.hpp"

#include <algorithm>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::expenses {

namespace {

// An expense row: each line of a posted expense entry on an expense account. The entries
// come through the index of posted expense entries (db/schema), never the rest of the
// organization's entries.
const std::string kExpenseRows =
    "FROM journal_entries je INDEXED BY idx_journal_entries_expenses "
    "JOIN journal_lines jl ON jl.journal_entry_id = je.id "
    "JOIN accounts a ON a.id = jl.account_id AND a.account_type = 'expense' "
    "WHERE je.organization_id = ?1 AND je.source_type = 'expense' AND je.is_posted = 1 ";

// The rows' records in the order `tail` gives. An entry that lacks a source id
// (synchronised or hand-made) still lists, under its entry id, rather than spoiling the
// whole list.
std::string expense_sql(const std::string& tail) {
  // The column order is a contract with read_expense, which reads by position. Paid or unpaid is
  // not stored: it is derived from whether the entry credits account 1-1000, the account
  // create_expense_inner credits for a paid expense.
  return "SELECT COALESCE(je.source_id, je.id), je.organization_id, COALESCE(je.date, ''), COALESCE(a.code, ''), "
         "COALESCE(a.name, ''), COALESCE(je.description, ''), COALESCE(jl.debit_amount, 0), je.id, "
         "COALESCE(je.created_at, ''), "
         "CASE WHEN EXISTS (SELECT 1 FROM journal_lines jl2 JOIN accounts a2 ON a2.id = jl2.account_id "
         "WHERE jl2.journal_entry_id = je.id AND a2.code = '1-1000' AND jl2.credit_amount > 0) THEN 1 ELSE 0 END " +
         kExpenseRows + tail;
}

// This order and kOldestFirst must stay exact mirrors, because list_expense_page reads from either
// end. The line id settles ties between lines of one entry, so rows cannot swap between pages.
const char* const kNewestFirst = "ORDER BY je.date DESC, je.entry_number DESC, jl.id DESC";
const char* const kOldestFirst = "ORDER BY je.date ASC, je.entry_number ASC, jl.id ASC";

// The values follow the field order of Expense, not of the SELECT: is_paid comes before
// journal_entry_id, so column 9 is read ahead of 7 and 8.
Expense read_expense(const db::Statement& st) {
  return Expense{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4),
                 st.text(5), st.real(6), st.flag(9), st.text(7), st.text(8)};
}

}  // namespace

ExpensePage list_expense_page(db::Database& db, const std::string& organization_id, std::optional<int64_t> page,
                              std::optional<int64_t> page_size) {
  ExpensePage out;
  out.page_size = page_size.value_or(20);
  if (out.page_size < 1 || out.page_size > 200) throw Error("Jumlah baris per halaman harus antara 1 dan 200.");
  out.page = page.value_or(1);
  if (out.page < 1) throw Error("Nomor halaman harus 1 atau lebih.");
  auto conn = db.lock();
  {
    // The sum is taken in sen, read as an integer and turned into rupiah once. COALESCE covers an
    // organization with no expenses, where SUM gives NULL.
    auto st =
        conn->query("SELECT COUNT(*), COALESCE(SUM(" + report_sql::sen_of("jl.debit_amount") + "), 0) " + kExpenseRows,
                    organization_id);
    if (st.step()) {
      out.total_count = st.integer(0);
      out.total_amount = money::rupiah(st.integer(1));
    }
  }
  // Rounds up: 45 rows at 20 a page give (45 + 19) / 20 = 3 pages. An empty list still has one
  // page, which keeps the offset at 0.
  const int64_t pages = std::max<int64_t>(1, (out.total_count + out.page_size - 1) / out.page_size);
  out.page = std::min(out.page, pages);
  const int64_t offset = (out.page - 1) * out.page_size;
  // A page in the list's second half is read from its end, in the reverse order, and
  // turned back: the last page costs a page of rows too.
  const bool from_end = offset > out.total_count / 2;
  // How many older rows follow this page, which is what the reversed read must skip. With 100
  // rows, page 4 of 20 has offset 60 and skips 20. With 45 rows, page 3 has offset 40 and gives
  // -15, so the limit shrinks to 5; a full 20 would repeat rows of page 2.
  const int64_t after = out.total_count - offset - out.page_size;
  auto st = from_end ? conn->query(expense_sql(std::string(kOldestFirst) + " LIMIT ?2 OFFSET ?3"), organization_id,
                                   after < 0 ? out.page_size + after : out.page_size, std::max<int64_t>(0, after))
                     : conn->query(expense_sql(std::string(kNewestFirst) + " LIMIT ?2 OFFSET ?3"), organization_id,
                                   out.page_size, offset);
  while (st.step()) out.rows.push_back(read_expense(st));
  if (from_end) std::reverse(out.rows.begin(), out.rows.end());
  return out;
}

std::vector<Expense> list_expenses(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  auto st = conn->query(expense_sql(kNewestFirst), organization_id);
  std::vector<Expense> out;
  while (st.step()) out.push_back(read_expense(st));
  return out;
}

namespace {

// An expense of nothing would post an entry whose every line is zero.
void require_expense_amount(double amount) {
  if (checks::require_sen(amount, "Jumlah biaya") <= 0) throw Error("Jumlah biaya harus lebih dari 0");
}

}  // namespace

// Input is checked before the lock is taken, so a refused expense never touches the database. An
// exception from the inner call leaves the transaction uncommitted.
Expense create_expense(db::Database& db, const CreateExpenseInput& input) {
  checks::require_date(input.date);
  require_expense_amount(input.amount);
  auto conn = db.lock();
  db::Transaction tx(*conn);
  Expense expense = create_expense_inner(*conn, input);
  tx.commit();
  return expense;
}

// Repeats the checks because callers may enter here directly. The caller must commit: the entry
// and its audit record are both written on `conn`.
Expense create_expense_inner(db::Connection& conn, const CreateExpenseInput& input) {
  checks::require_date(input.date);
  require_expense_amount(input.amount);
  Expense expense;
  expense.id = ids::new_uuid();
  expense.organization_id = input.organization_id;
  expense.date = input.date;
  expense.account_code = input.account_code;
  expense.description = input.description;
  expense.amount = input.amount;
  expense.is_paid = input.is_paid;

  std::optional<std::string> debit_account;
  try {
    auto st = conn.query("SELECT id, name FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1",
                         input.organization_id, input.account_code);
    if (st.step()) {
      debit_account = st.text(0);
      expense.account_name = st.text(1);
    }
  } catch (const Error&) {
  }
  if (!debit_account) throw Error("Akun beban (" + input.account_code + ") tidak ditemukan");
  // A paid expense of 50,000 debits the chosen account and credits 1-1000; an unpaid one credits
  // 2-1000 instead, which the list then shows as not paid.
  const std::string credit_account =
      input.is_paid
          ? posting::require_account_id(conn, input.organization_id, "1-1000", "Akun Kas (1-1000) tidak ditemukan")
          : posting::require_account_id(conn, input.organization_id, "2-1000",
                                        "Akun Utang Usaha (2-1000) tidak ditemukan");

  // The source type makes the entry match kExpenseRows, and the source id is what the list returns
  // as the expense's id. Changing either breaks the link between the two.
  posting::Entry entry{input.organization_id, input.date, input.description, "expense", expense.id, {}};
  entry.lines.push_back({*debit_account, input.amount, 0, input.description});
  entry.lines.push_back(
      {credit_account, 0, input.amount, (input.is_paid ? "Kas keluar: " : "Utang: ") + input.description});
  const posting::Posted posted = posting::post(conn, entry);
  expense.journal_entry_id = posted.id;
  expense.created_at = posted.created_at;

  audit::log_audit(conn, input.organization_id, "create", "expense", expense.id, "Biaya: " + input.description);
  return expense;
}

}  // namespace brivel::commands::expenses
