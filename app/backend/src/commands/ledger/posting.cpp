#include "commands/ledger/posting.hpp"

#include <cmath>
#include <cstdio>

#include "commands/core/checks.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::posting {

namespace {

const std::string kBooksLimitText = std::string("Jurnal ini membuat total pembukuan melebihi batas Rp ") +
                                    money::kLimitText + "; angka sebesar itu tidak dapat disimpan tepat sampai sen.";

// "1.234.567,89": whole sen with the thousands grouped, as the page shows amounts.
std::string sen_text(int64_t sen) {
  char cents[8];
  std::snprintf(cents, sizeof cents, ",%02lld", static_cast<long long>(sen % 100));
  return money::grouped_magnitude(money::rupiah(sen - sen % 100)) + cents;
}

// The refusal of an entry that leaves no room for its own void, with the
// largest entry that still fits.
std::string no_room_text(int64_t room_sen) {
  return std::string("Jurnal ini membuat total pembukuan melebihi batas Rp ") + money::kLimitText +
         " bila nanti dibatalkan; setiap jurnal menyisakan ruang untuk jurnal pembatalannya, agar angka tetap tepat "
         "sampai sen. Nilai jurnal terbesar yang masih dapat dicatat: Rp " +
         sen_text(room_sen) + ".";
}

}  // namespace

std::string closed_period_text(const std::string& date) {
  return "Tanggal " + date +
         " berada dalam periode yang sudah ditutup. Transaksi pada periode ini tidak bisa diubah; gunakan tanggal "
         "dalam periode yang masih terbuka.";
}

int64_t next_entry_number(db::Connection& conn, const std::string& organization_id) {
  auto highest =
      conn.query_integer("SELECT MAX(entry_number) FROM journal_entries WHERE organization_id = ?1", organization_id);
  if (highest.value_or(0) < kLargestEntryNumber) return highest.value_or(0) + 1;
  return conn
      .query_integer(
          "SELECT MIN(n) FROM (SELECT 1 AS n UNION ALL SELECT entry_number + 1 FROM journal_entries "
          "WHERE organization_id = ?1 AND entry_number >= 1) "
          "WHERE n NOT IN (SELECT entry_number FROM journal_entries WHERE organization_id = ?1)",
          organization_id)
      .value_or(1);
}

int64_t check_lines(const std::vector<Line>& lines) {
  int64_t debit = 0, credit = 0;
  for (const Line& line : lines) {
    if (!std::isfinite(line.debit) || !std::isfinite(line.credit)) throw Error("Nilai baris jurnal tidak valid");
    checks::require_amount(line.debit);
    checks::require_amount(line.credit);
    if (line.debit < 0 || line.credit < 0) throw Error("Nilai baris jurnal tidak boleh negatif");
    if (line.debit > 0 && line.credit > 0)
      throw Error("Satu baris jurnal hanya boleh berisi debit atau kredit, tidak keduanya");
    if (!money::is_whole_sen(line.debit) || !money::is_whole_sen(line.credit))
      throw Error("Nilai baris jurnal maksimal dua angka desimal");
    // Each side stays below the limit, so neither sum can wrap.
    debit += money::sen_of(line.debit);
    credit += money::sen_of(line.credit);
    if (debit >= money::kLimitSen || credit >= money::kLimitSen) throw Error(kBooksLimitText);
  }
  if (debit != credit) throw Error(kUnbalancedText);
  return debit;
}

int64_t books_room_sen(db::Connection& conn, const std::string& organization_id) {
  const commands::report_sql::BooksTotals totals = commands::report_sql::books_totals(conn, organization_id);
  // What the books hold and the mirrors their open entries may still post,
  // and then the entry twice: itself and its own mirror.
  const int64_t committed = totals.debit_sen + totals.voidable_sen;
  return committed >= money::kLimitSen - 1 ? 0 : (money::kLimitSen - 1 - committed) / 2;
}

Posted post(db::Connection& conn, const Entry& entry) {
  ChosenIds chosen{ids::new_uuid(), {}, clock::now_rfc3339()};
  for (size_t i = 0; i < entry.lines.size(); ++i) chosen.line_ids.push_back(ids::new_uuid());
  return post(conn, entry, chosen);
}

bool id_taken(db::Connection& conn, const std::string& entry_id) {
  return conn.query_integer("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", entry_id).value_or(0) > 0 ||
         conn.query_integer(
                 "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = 'journal_entry' AND entity_id = ?1", entry_id)
                 .value_or(0) > 0;
}

Posted post(db::Connection& conn, const Entry& entry, const ChosenIds& ids) {
  const int64_t debit = check_lines(entry.lines);
  if (ids.line_ids.size() != entry.lines.size()) throw Error("Jumlah id baris jurnal tidak sesuai");
  if (entry.closed_period == ClosedPeriod::refuse && is_date_closed(conn, entry.organization_id, entry.date))
    throw Error(closed_period_text(entry.date));
  // Joined, not a savepoint: a document posts inside its own transaction, and a
  // savepoint's copy of every page the entry touches doubled what it wrote.
  db::Transaction tx(conn, db::Transaction::Nested::join);
  // Every figure a report shows sums some of the books' debits or credits
  // (which are equal): the whole below the limit keeps each one exact. Each
  // entry keeps room for its mirror, so a void is never the entry that
  // crosses it; a reversal only spends room kept for it and is not counted.
  if (entry.source_type != std::optional<std::string>("reversal")) {
    const int64_t room = books_room_sen(conn, entry.organization_id);
    if (debit > room) throw Error(no_room_text(room));
  }
  // The entry counts itself into its date's day rows when they were equal
  // to the lines before it, instead of leaving the date for a recount of
  // every entry on it.
  const bool day_current = commands::report_sql::day_is_current(conn, entry.organization_id, entry.date);
  Posted posted{ids.entry_id, next_entry_number(conn, entry.organization_id), ids.created_at};
  conn.execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
      "is_posted, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9)",
      posted.id, entry.organization_id, posted.entry_number, entry.date, entry.description, entry.source_type,
      entry.source_id, posted.created_at, posted.created_at);
  for (size_t i = 0; i < entry.lines.size(); ++i) {
    const Line& line = entry.lines[i];
    conn.execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount, description) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        ids.line_ids[i], posted.id, line.account_id, line.debit, line.credit, line.description);
  }
  if (day_current) {
    std::vector<commands::report_sql::EntryLine> lines;
    lines.reserve(entry.lines.size());
    for (const Line& line : entry.lines)
      lines.push_back(
          {line.account_id, line.debit, line.credit, money::sen_of(line.debit) - money::sen_of(line.credit)});
    commands::report_sql::count_in_written_entry(
        conn, {entry.organization_id, entry.date, posted.entry_number, entry.description, entry.source_type, lines});
  }
  tx.commit();
  posted.line_ids = ids.line_ids;
  return posted;
}

std::optional<std::string> find_account_id(db::Connection& conn, const std::string& organization_id,
                                           const std::string& code) {
  try {
    return conn.query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1", organization_id,
                           code);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string require_account_id(db::Connection& conn, const std::string& organization_id, const std::string& code,
                               const std::string& missing_text) {
  auto id = find_account_id(conn, organization_id, code);
  if (!id) throw Error(missing_text);
  return *id;
}

const char* const kClosedPeriodsOfDate =
    "SELECT COUNT(*) FROM closing_periods WHERE organization_id = ?1 AND status = 'closed' AND "
    "start_date <= ?2 AND end_date >= ?2";

bool is_date_closed(db::Connection& conn, const std::string& organization_id, const std::string& date) {
  try {
    return conn.query_integer(kClosedPeriodsOfDate, organization_id, date).value_or(0) > 0;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace brivel::posting
