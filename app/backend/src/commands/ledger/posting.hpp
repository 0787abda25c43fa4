// The one way journal entries are written.
//
// Every feature that posts (manual entries, voiding, adjustments, closing,
// recurring transactions, invoices, payments, bills, expenses, stock counts,
// depreciation) goes through `post`, which keeps the journal's invariants:
// - the entry number is the organization's highest plus one, read under the
//   caller's database lock immediately before the header is inserted; it never
//   passes `kLargestEntryNumber` (see next_entry_number);
// - the header is written before its lines;
// - every line is a whole number of sen (writers that compute an amount
//   round it where they compute it, see util/money), no line is negative or
//   carries both a debit and a credit, and the entry balances exactly in
//   sen; a refused entry writes nothing;
// - the organization's books stay below `money::kLimit`: all its debits
//   (every report's figure is a sum of some of them), with the mirror every
//   entry not yet voided may still post, stay below it with the entry and its
//   own mirror, so no account's or report's total loses a sen and every
//   accepted entry can be voided (a reversal spends the room kept for it and
//   is never refused by the limit); the check reads one row of totals, so it
//   costs the same on books of any length;
// - an entry on a date whose day rows are up to date is counted into them by
//   its own lines (`report_sql::count_in_written_entry`), so a posting costs
//   the same however many entries share its date;
// - an entry the user makes is never dated inside a closed period: the
//   closed-period test runs here, before the header, for every writer that
//   leaves `Entry::closed_period` at `refuse`.
// Callers hold a `db::Transaction` so that the entry and whatever the
// feature writes with it land together or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::posting {

inline constexpr const char* kUnbalancedText = "Debit dan kredit tidak seimbang";

enum class ClosedPeriod { refuse, own_rule };

// The refusal of an entry dated inside a closed period.
std::string closed_period_text(const std::string& date);

struct Line {
  std::string account_id;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> description;
};

struct Entry {
  std::string organization_id;
  std::string date;
  std::string description;
  std::optional<std::string> source_type;
  std::optional<std::string> source_id;
  std::vector<Line> lines;
  // Entries the user creates are refused in a closed period. Writers that
  // must not lose their entry (the recurring run) or that apply their own
  // closed-period rule before posting (voiding, adjustments, depreciation,
  // the annual closing, sample data) say `own_rule`.
  ClosedPeriod closed_period = ClosedPeriod::refuse;
};

struct Posted {
  std::string id;
  int64_t entry_number = 0;
  std::string created_at;
  std::vector<std::string> line_ids = {};  // in the order of the entry's lines
};

// The largest entry number a device gives. An organization that numbers its entries one
// by one never comes near it; a number past it came from outside and is refused as it
// arrives (see sync), so every number a device gives is one the other devices take.
inline constexpr int64_t kLargestEntryNumber = 999'999'999'999;

// The organization's highest entry number plus one (1 when it has none); when that would
// pass kLargestEntryNumber, the lowest number none of its entries holds.
int64_t next_entry_number(db::Connection& conn, const std::string& organization_id);

// Checks the lines, then writes header and lines. Throws `brivel::Error`
// before writing anything when a line or the balance is wrong.
Posted post(db::Connection& conn, const Entry& entry);

// For a writer whose rows carry ids it chooses itself (the built-in sample
// company's "seed-" rows) and one timestamp for a whole run. `line_ids` has
// one id per line; numbering and checks are those of `post` above.
struct ChosenIds {
  std::string entry_id;
  std::vector<std::string> line_ids;
  std::string created_at;
};
Posted post(db::Connection& conn, const Entry& entry, const ChosenIds& ids);

// Whether an entry id a writer derives is taken: an entry holds it, or an entry of it was
// removed here (with what it belonged to). A removed id stays removed on every device
// (see sync_deletions), so a row written under it again would not travel.
bool id_taken(db::Connection& conn, const std::string& entry_id);

// Line checks alone, for features that want to refuse before other writes.
// Gives the entry's debits in sen.
int64_t check_lines(const std::vector<Line>& lines);

// The largest entry, in debits of sen, that the organization's books still
// have room for together with its own mirror.
int64_t books_room_sen(db::Connection& conn, const std::string& organization_id);

// The id of the organization's account with `code`, or nothing (a failed
// lookup counts as missing).
std::optional<std::string> find_account_id(db::Connection& conn, const std::string& organization_id,
                                           const std::string& code);
// As above, but a missing account stops the command with `missing_text`.
std::string require_account_id(db::Connection& conn, const std::string& organization_id, const std::string& code,
                               const std::string& missing_text);

// The closed-period test: is `date` inside a closed range of the organization?
// A failing query counts as open.
bool is_date_closed(db::Connection& conn, const std::string& organization_id, const std::string& date);
// The query `is_date_closed` runs (?1 the organization, ?2 the date: how many closed
// periods hold it), for a caller that keeps it prepared across many dates.
extern const char* const kClosedPeriodsOfDate;

}  // namespace brivel::posting
