// The ledger query layer: every read of the posted lines of an organization
// goes through here, for the screen reports, the CSV and PDF exports, the
// dashboard, the notifications, the assistant, the posting's warnings, the
// bank reconciliation and the annual closing.
//
// Invariants:
// - "The posted lines of an organization" is written once (`posted_entries`):
//   lines of posted entries of the organization, on its own accounts.
// - Two kinds of read. A balance read keeps every posted entry (balance
//   sheet, trial balance, ledgers, cash, receivables, payables, closing). A
//   performance read leaves out the annual closing entry, which moves the
//   year's result to retained earnings and is no revenue or expense of the
//   year it closes (income statement, tax turnover, dashboard results, the
//   cash flow's net income, the assistant's figures).
// - Money is summed in whole sen: each line's amount is rounded to the sen
//   once, in SQL, and the sums are integers, so the order in which rows are
//   read never changes a figure.
// - Two ways to read sums, no more. The day rows, brought up to date first
//   for the dates written since the last read (`refresh_day_sums`: one read
//   of the asked organization's stale dates' lines recounts every kind):
//   the day sums (every date's posted lines summed per account, the closing
//   entry apart), the cash flow's day rows (every date's cash lines
//   classified by the one cash flow rule in here and summed per section and
//   description) and the day totals the posting limit reads. Or, when they
//   cannot be brought up to date (a read-only file), the plain reads over the
//   lines: one grouped statement (`account_sums_from_lines`) and the same rule
//   over the period's cash entries (`cash_movements_from_lines`), both also
//   the tests' references.
//   A read of every date up to a bound (a balance sheet, an account's
//   balance) takes the years before the bound's year from the day sums
//   rolled up per year, which the database keeps equal to the day rows, so
//   it costs one year's day rows however long the books are.
//   Account balances, a ledger's opening balance and the opening cash are
//   the same reads narrowed to one account. A command that needs several
//   windows or both kinds of read asks for them as the parts of one pass
//   (each row carries the mask of the parts that count it), so every part
//   sums the same lines its own read would.
// - Lists of lines (a ledger) read the period's entries through their
//   (organization, date) index and only their lines: never an account's
//   lines of every date.
// - A list statement's failure ends the command with the database's message;
//   a single figure's failure counts as 0 (`figure_or`, `account_sums_or_empty`)
//   so that one broken sum never hides the rest of a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace brivel::commands::report_sql {

enum class Read {
  balance,      // every posted entry
  performance,  // posted entries without the annual closing entry
};

// The condition on `je` (journal_entries) for the entries a read counts, with
// ?1 = the organization.
std::string posted_entries(Read read);

// A window on the entry date (text comparison); an absent bound is open.
struct Window {
  std::optional<std::string> from;    // date >= from
  std::optional<std::string> to;      // date <= to
  std::optional<std::string> before;  // date < before
};

struct AccountSum {
  std::string id;
  std::string code;
  std::string name;
  std::string type;
  // Whole sen summed, in rupiah.
  double debit = 0;   // SUM(debit_amount)
  double credit = 0;  // SUM(credit_amount)
  double net = 0;     // SUM(debit_amount - credit_amount)
};

// The SQL of an amount column rounded to the whole sen, as an integer.
std::string sen_of(std::string_view column);

// Sums of every account of the organization with lines in the window,
// ordered by account code. Throws the database's message on failure.
std::vector<AccountSum> account_sums(db::Connection& conn, const std::string& organization_id, Read read,
                                     const Window& window);
// As above; a failed read gives no accounts.
std::vector<AccountSum> account_sums_or_empty(db::Connection& conn, const std::string& organization_id, Read read,
                                              const Window& window);

// One read of sums asked together with others: which entries it counts and
// over which dates.
struct WindowedRead {
  Read read;
  Window window;
};
// Several reads in one grouped pass over the entries of their windows
// union (each read a part of the pass): the sums of each part, as
// `account_sums` gives them for that read alone. At most 63 parts.
std::vector<std::vector<AccountSum>> account_sums(db::Connection& conn, const std::string& organization_id,
                                                  const std::vector<WindowedRead>& parts);
// As above; a failed read gives no accounts in any part.
std::vector<std::vector<AccountSum>> account_sums_or_empty(db::Connection& conn, const std::string& organization_id,
                                                           const std::vector<WindowedRead>& parts);
// The same sums taken by the plain grouped statement over the lines, never
// the day sums: what `account_sums` falls back on, and the reference it is
// tested against.
std::vector<std::vector<AccountSum>> account_sums_from_lines(db::Connection& conn, const std::string& organization_id,
                                                             const std::vector<WindowedRead>& parts);

// The three reads of the cash-flow exports, parts of one grouped pass over
// the entries up to `end`: the results of [start, end] (a performance read),
// every account's change over [start, end] (a balance read) and the opening
// cash, debits minus credits before `start` of the cash accounts
// (`is_cash_code`). A failed read gives no accounts and no cash.
struct CashFlowSums {
  std::vector<AccountSum> results;
  std::vector<AccountSum> changes;
  double opening_cash = 0;
};
CashFlowSums cash_flow_sums(db::Connection& conn, const std::string& organization_id, const std::string& start,
                            const std::string& end);

bool code_starts(const AccountSum& a, std::string_view prefix);
// Σ over the accounts `pick` keeps of `value`, summed in whole sen.
double total(const std::vector<AccountSum>& sums, const std::function<bool(const AccountSum&)>& pick,
             const std::function<double(const AccountSum&)>& value);
// Revenue (credits minus debits) and expense (debits minus credits) of sums.
double revenue_of(const std::vector<AccountSum>& sums);
double expense_of(const std::vector<AccountSum>& sums);

// Brings the organization's day sums and cash flow day rows (see the
// schema) up to date: the organization's dates listed stale are counted
// again from their lines, in one transaction; other organizations' stale
// dates wait for their own reads. False when that failed (the file is
// read-only or busy); the reads then sum the lines themselves.
bool refresh_day_sums(db::Connection& conn, const std::string& organization_id);

// The organization's posted debits in sen, and those of its entries that
// may still be voided (neither voided nor a reversal), whose mirrors the
// posting limit keeps room for: read from the rolled-up day totals (a row
// per organization, see the schema) once the stale dates are counted in, or
// summed from the lines when they cannot be. Throws the database's message.
struct BooksTotals {
  int64_t debit_sen = 0;
  int64_t voidable_sen = 0;
};
BooksTotals books_totals(db::Connection& conn, const std::string& organization_id);

// Debits minus credits of one account's posted lines of every date, or of
// those dated before `before`: the account's day sums (or, when they cannot
// be brought up to date, its lines). 0 when a read fails.
double account_balance(db::Connection& conn, const std::string& account_id);
double account_balance_before(db::Connection& conn, const std::string& account_id,
                              const std::optional<std::string>& before);

// The posted entries of the organization dated in [from, to] that have a line
// on `account_id` (every entry when it is empty and `Lines::all`), one at a time in date and number order, each with
// its lines: those on the account (`Lines::on_account`, in the order of the lines' entry index) or all of them
// (`Lines::all`), and its description when asked. The period's entries drive the read through their (organization,
// date) index, each looking up its own lines, so a period costs its own entries whatever the size of the books. Throws
// the database's message on failure.
enum class Lines { on_account, all };
struct EntryLine {
  std::string account_id;
  double debit = 0;
  double credit = 0;
  int64_t sen = 0;  // debit minus credit, each rounded to the whole sen
};
struct EntryOnAccount {
  std::string id;
  std::string date;
  int64_t number = 0;
  std::string description;  // empty unless asked for
  std::vector<EntryLine> lines;
};
void entries_on_account(db::Connection& conn, const std::string& organization_id, const std::string& account_id,
                        const std::string& from, const std::string& to, Lines lines, bool description,
                        const std::function<void(const EntryOnAccount&)>& take);

// Whether the organization's day rows of `date` equal its lines: the date
// is not listed stale. False when that cannot be read.
bool day_is_current(db::Connection& conn, const std::string& organization_id, const std::string& date);

// An entry the posting helper has just written, counted into its date's
// day rows (day sums, cash flow, day totals and so the rolled-up rows) by
// its own lines, and its date taken off the stale list its writing put it
// on: a posting then costs its own lines, however many entries its date
// holds. Only for a date that was current (`day_is_current`) just before
// the entry was written, with nothing else written on that date since; the
// rows then equal what a recount of the date would give. A failure leaves
// the date stale, to be recounted by the next read, and writes nothing.
struct WrittenEntry {
  const std::string& organization_id;
  const std::string& date;
  int64_t number;
  const std::string& description;
  const std::optional<std::string>& source_type;
  const std::vector<EntryLine>& lines;  // debit and credit as stored, `sen` their whole-sen difference
};
void count_in_written_entry(db::Connection& conn, const WrittenEntry& entry);

// The cash flow's movements: the cash each posted entry of the organization
// dated in [from, to] moves in or out of its cash accounts (`is_cash_code`),
// moves between them netted away, classified by its counterpart into a
// section and a description, summed per section and description in whole
// sen, in the order the descriptions first appear (date, entry number). Read from
// the day rows of the cash flow (see the schema), brought up to date with
// the day sums, or, when they cannot be, from the lines. A failure while
// reading ends the list with what was read.
enum class CashSection { operating = 0, investing = 1, financing = 2 };
// Whether an account is cash, by its code: Kas (1-1000), Bank (1-2000) and
// the cash and bank accounts the user adds beside them (1-1xxx, 1-2xxx). The
// dashboard's cash position, the cash flow and its opening and closing cash
// all count these.
bool is_cash_code(std::string_view code);
struct CashMovement {
  CashSection section = CashSection::operating;
  std::string description;
  int64_t sen = 0;
  bool operator==(const CashMovement&) const = default;
};
std::vector<CashMovement> cash_movements(db::Connection& conn, const std::string& organization_id,
                                         const std::string& from, const std::string& to);
// The same movements classified from the period's lines, never the day
// rows: what `cash_movements` falls back on, and the reference it is tested
// against.
std::vector<CashMovement> cash_movements_from_lines(db::Connection& conn, const std::string& organization_id,
                                                    const std::string& from, const std::string& to);

// First column of the first row as a number; `fallback` when the statement
// fails, has no row, or yields NULL.
template <class... A>
double figure_or(db::Connection& conn, double fallback, std::string_view sql, const A&... args) {
  try {
    return conn.query_real(sql, args...).value_or(fallback);
  } catch (const Error&) {
    return fallback;
  }
}

// As above for a count; nullopt when the statement fails.
template <class... A>
std::optional<int64_t> count_or_failure(db::Connection& conn, std::string_view sql, const A&... args) {
  try {
    return conn.query_integer(sql, args...).value_or(0);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// "YYYY-MM-01" of a month, and of the month after it (January of the next
// year after December): the half-open window [start, next) of that month.
std::string month_first_day(int year, int month);
std::string next_month_first_day(int year, int month);

}  // namespace brivel::commands::report_sql
