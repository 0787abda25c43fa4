#include "commands/ledger/journal.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/accounts.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/ledger/report_sql.hpp"
#include "commands/ledger/void_effects.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::journal {

void require_iso_date(const std::string& date) { checks::require_date(date); }

void require_organization(db::Connection& conn, const std::string& organization_id) {
  if (conn.query_integer("SELECT COUNT(*) FROM organizations WHERE id = ?1", organization_id).value_or(0) == 0)
    throw Error("Organisasi tidak ditemukan.");
}

void require_accounts(db::Connection& conn, const std::string& organization_id, std::vector<posting::Line>& lines) {
  for (posting::Line& line : lines) {
    line.account_id = accounts::account_now(conn, organization_id, line.account_id);
    checks::require_owned(conn, checks::Owned::account, organization_id, line.account_id);
  }
}

JournalEntry create_journal_entry(db::Database& db, const CreateJournalEntryInput& input) {
  int64_t debit = 0, credit = 0;  // sen
  std::vector<posting::Line> lines;
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const CreateJournalLineInput& line = input.lines[i];
    const std::string row = " baris " + std::to_string(i + 1);
    debit += checks::require_sen(line.debit_amount, "Jumlah debit" + row);
    credit += checks::require_sen(line.credit_amount, "Jumlah kredit" + row);
    // A zero is stored as 0 whatever its sign, and answered as stored.
    lines.push_back(posting::Line{line.account_id, line.debit_amount == 0 ? 0.0 : line.debit_amount,
                                  line.credit_amount == 0 ? 0.0 : line.credit_amount, line.description});
  }
  if (debit != credit) throw Error(posting::kUnbalancedText);
  if (debit == 0) throw Error("Jurnal harus memiliki nilai");
  // A line the table would refuse is refused here, before the header exists.
  posting::check_lines(lines);
  require_iso_date(input.date);

  auto conn = db.lock();
  require_organization(*conn, input.organization_id);
  require_accounts(*conn, input.organization_id, lines);

  db::Transaction tx(*conn);
  posting::Posted posted = posting::post(
      *conn, posting::Entry{input.organization_id, input.date, input.description, "manual", std::nullopt, lines});

  // Warn (never refuse) when a credited cash-like account now stands below zero.
  std::vector<std::string> warnings;
  for (const posting::Line& line : lines) {
    if (!(line.credit > 0)) continue;
    try {
      auto st =
          conn->query("SELECT code, name FROM accounts WHERE id = ?1 AND account_type = 'asset'", line.account_id);
      if (!st.step()) continue;
      const double balance = report_sql::account_balance(*conn, line.account_id);
      if (balance < 0)
        warnings.push_back("Saldo " + st.text(1) + " (" + st.text(0) +
                           ") menjadi negatif: " + text::rupiah_text(balance));
    } catch (const Error&) {
      // A warning that cannot be computed is simply not given.
    }
  }

  audit::log_audit(*conn, input.organization_id, "create", "journal", posted.id,
                   "Jurnal #" + std::to_string(posted.entry_number) + ": " + input.description);
  tx.commit();

  JournalEntry entry{
      posted.id, input.organization_id, posted.entry_number, input.date, input.description, "manual", std::nullopt, {},
      false,     std::move(warnings),   posted.created_at};
  // The lines as written, in their order, with the ids the posting gave them.
  for (size_t i = 0; i < lines.size(); ++i)
    entry.lines.push_back(JournalLine{posted.line_ids[i], lines[i].account_id, std::nullopt, std::nullopt,
                                      lines[i].debit, lines[i].credit, lines[i].description});
  return entry;
}

int64_t get_next_entry_number(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  return posting::next_entry_number(*conn, organization_id);
}

std::vector<JournalEntry> list_journal_entries(db::Database& db, const std::string& organization_id,
                                               std::optional<int64_t> page, std::optional<int64_t> page_size) {
  const int64_t size = page_size.value_or(20);
  int64_t offset = 0;
  if (page) {
    // Saturate rather than overflow on absurd page numbers: such a page is empty.
    __int128 wide = static_cast<__int128>(size) * (static_cast<__int128>(*page) - 1);
    if (wide > std::numeric_limits<int64_t>::max()) wide = std::numeric_limits<int64_t>::max();
    if (wide < std::numeric_limits<int64_t>::min()) wide = std::numeric_limits<int64_t>::min();
    offset = static_cast<int64_t>(wide);
  }

  auto conn = db.lock();
  std::vector<JournalEntry> entries;
  {
    auto st = conn->query(
        "SELECT id, organization_id, entry_number, date, description, source_type, source_id, created_at "
        "FROM journal_entries WHERE organization_id = ?1 ORDER BY entry_number DESC LIMIT ?2 OFFSET ?3",
        organization_id, size, offset);
    while (st.step()) {
      JournalEntry e;
      e.id = st.text(0);
      e.organization_id = st.text(1);
      e.entry_number = st.integer(2);
      e.date = st.text(3);
      e.description = st.text(4);
      e.source_type = st.opt_text(5);
      e.source_id = st.opt_text(6);
      e.created_at = st.text(7);
      e.is_voided = e.source_type == std::optional<std::string>("voided");
      entries.push_back(std::move(e));
    }
  }
  for (JournalEntry& e : entries) {
    auto st = conn->query(
        "SELECT jl.id, jl.account_id, a.name, a.code, jl.debit_amount, jl.credit_amount, jl.description "
        "FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id WHERE jl.journal_entry_id = ?1 "
        "ORDER BY jl.rowid",  // written order, whichever index finds the lines
        e.id);
    while (st.step())
      e.lines.push_back(
          JournalLine{st.text(0), st.text(1), st.opt_text(2), st.opt_text(3), st.real(4), st.real(5), st.opt_text(6)});
  }
  return entries;
}

std::string reversal_id_for(const std::string& journal_entry_id) {
  // Every device that voids the entry (or applies another device's void) names
  // the reversal alike, so a void made twice, or on two devices apart, leaves
  // one reversal.
  return ids::derived_uuid("reversal:" + journal_entry_id);
}

std::string reversal_date_for(db::Connection& conn, const std::string& journal_entry_id) {
  // The reversal of an annual closing entry is dated with it, so that both
  // stay inside the year they closed: that year's results come back to its
  // revenue and expense accounts (and can be closed again), and the next
  // year's results are left as they were.
  auto st = conn.query("SELECT date, source_type FROM journal_entries WHERE id = ?1", journal_entry_id);
  if (st.step() && st.opt_text(1) == std::optional<std::string>("closing")) return st.text(0);
  return clock::today();
}

void check_void(db::Connection& conn, const std::string& journal_entry_id, bool received, bool made_elsewhere) {
  std::string organization_id, date;
  std::optional<std::string> source_type;
  try {
    auto st =
        conn.query("SELECT organization_id, date, source_type FROM journal_entries WHERE id = ?1", journal_entry_id);
    if (!st.step()) throw Error("Jurnal tidak ditemukan");
    organization_id = st.text(0);
    date = st.text(1);
    source_type = st.opt_text(2);
  } catch (const Error&) {
    throw Error("Jurnal tidak ditemukan");
  }
  if (source_type == std::optional<std::string>("voided")) throw Error("Jurnal ini sudah dibatalkan sebelumnya.");
  if (source_type == std::optional<std::string>("reversal")) throw Error("Jurnal koreksi tidak dapat dibatalkan lagi.");
  // A void made on another device was judged there, while the period was open there.
  if (!made_elsewhere && posting::is_date_closed(conn, organization_id, date))
    throw Error("Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.");
  void_effects::check(conn, journal_entry_id, received);
}

void void_entry(db::Connection& conn, const std::string& journal_entry_id, const std::string& reversal_date) {
  std::string organization_id, description;
  std::optional<std::string> source_type;
  {
    auto st = conn.query("SELECT organization_id, description, source_type FROM journal_entries WHERE id = ?1",
                         journal_entry_id);
    if (!st.step()) throw Error("Jurnal tidak ditemukan");
    organization_id = st.text(0);
    description = st.text(1);
    source_type = st.opt_text(2);
  }
  if (source_type != std::optional<std::string>("voided")) {
    std::vector<posting::Line> mirror;
    {
      auto st = conn.query(
          "SELECT account_id, debit_amount, credit_amount FROM journal_lines WHERE journal_entry_id = ?1 ORDER BY "
          "rowid",
          journal_entry_id);
      while (st.step()) mirror.push_back(posting::Line{st.text(0), st.real(2), st.real(1), std::string("Reversal")});
    }
    const std::string now = clock::now_rfc3339();
    // The entry's time of change stays: a void is not an edit of its row, and every device
    // marks the entry itself when the void reaches it, so no record of the row needs to
    // win over another's for it (which would make one device's number of the row lose).
    conn.execute(
        "UPDATE journal_entries SET description = ?1, source_type = 'voided', voided_source_type = ?2 WHERE id = ?3",
        "[BATAL] " + description, source_type, journal_entry_id);
    const std::string reversal_id = reversal_id_for(journal_entry_id);
    // The reversal may already be here: it travels as an entry of its own too.
    if (conn.query_integer("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", reversal_id).value_or(0) == 0) {
      posting::Entry reversal{organization_id, reversal_date,    "[KOREKSI] Pembatalan: " + description,
                              "reversal",      journal_entry_id, std::move(mirror)};
      // The reversal mirrors what was posted, line for line: whole sen that
      // balance, as every posted entry's are.
      // Voiding tests the voided entry's date before calling this; the reversal
      // itself is dated as its caller says.
      reversal.closed_period = posting::ClosedPeriod::own_rule;
      posting::ChosenIds ids{reversal_id, {}, now};
      for (size_t i = 0; i < reversal.lines.size(); ++i)
        ids.line_ids.push_back(reversal_id_for(reversal_id + ":" + std::to_string(i)));
      posting::post(conn, reversal, ids);
    }
  }
  // Also when the entry arrived here already marked: its records follow it
  // all the same, and what they already gave back they do not give twice.
  void_effects::undo(conn, journal_entry_id);
}

VoidPreview preview_void_journal_entry(db::Database& db, const std::string& journal_entry_id) {
  auto conn = db.lock();
  VoidPreview out;
  try {
    check_void(*conn, journal_entry_id);
  } catch (const Error& e) {
    out.refusal = e.what();
    return out;
  }
  out.also_undone = void_effects::describe(*conn, journal_entry_id);
  return out;
}

void delete_journal_entry(db::Database& db, const std::string& journal_entry_id) {
  auto conn = db.lock();
  check_void(*conn, journal_entry_id);
  // Marking the entry, posting its mirror and undoing its records are one
  // unit: an entry is never left voided without its complete reversal, nor a
  // document left standing on a voided entry.
  db::Transaction tx(*conn);
  void_entry(*conn, journal_entry_id, reversal_date_for(*conn, journal_entry_id));
  tx.commit();
}

}  // namespace brivel::commands::journal
