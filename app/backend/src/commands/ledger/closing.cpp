#include "commands/ledger/closing.hpp"

#include <cmath>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/journal.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::closing {

namespace {

struct Balance {
  std::string account_id;
  double amount = 0;
};

// Year balances of one account type, signed so that the type's normal side is
// positive (credits for revenue, debits for expense), in whole sen as the
// sums are taken.
std::vector<Balance> year_balances(db::Connection& conn, const std::string& organization_id,
                                   const std::string& account_type, const std::string& start, const std::string& end) {
  // A balance read: a closing entry already posted for the year (a reopened
  // year) has emptied the accounts, and what it closed is not closed twice.
  const double sign = account_type == "revenue" ? 1.0 : -1.0;
  std::vector<Balance> out;
  for (const report_sql::AccountSum& a :
       report_sql::account_sums(conn, organization_id, report_sql::Read::balance, {start, end, {}})) {
    if (a.type != account_type || a.net == 0) continue;
    out.push_back(Balance{a.id, sign * -a.net});
  }
  return out;
}

}  // namespace

std::string period_id_for(const std::string& organization_id, const std::string& period_type, const std::string& start,
                          const std::string& end) {
  return ids::derived_uuid("closing:" + organization_id + ":" + period_type + ":" + start + ":" + end);
}

namespace {
// A period closed, or closed again after it was reopened: one row per period,
// `entry` its closing entry (a parameter or NULL).
std::string close_period(const char* entry) {
  return std::string(
             "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, "
             "closed_at, updated_at, closing_journal_entry_id) VALUES (?1, ?2, ?3, ?4, ?5, 'closed', ?6, ?6, ") +
         entry +
         ") ON CONFLICT(id) DO UPDATE SET status = 'closed', closed_at = excluded.closed_at, updated_at = "
         "excluded.updated_at, closing_journal_entry_id = excluded.closing_journal_entry_id";
}
}  // namespace

std::string finalize_closing(db::Database& db, const std::string& organization_id, const std::string& period_start,
                             const std::string& period_end, const std::string& period_type) {
  journal::require_iso_date(period_start);
  journal::require_iso_date(period_end);
  auto conn = db.lock();
  checks::require_organization(*conn, organization_id);
  const std::string now = clock::now_rfc3339();
  const std::string id = period_id_for(organization_id, period_type, period_start, period_end);
  int64_t same = 0;
  try {
    same = conn->query_integer(
                   "SELECT COUNT(*) FROM closing_periods WHERE organization_id = ?1 "
                   "AND start_date = ?2 AND end_date = ?3 AND status = 'closed'",
                   organization_id, period_start, period_end)
               .value_or(0);
  } catch (const Error&) {
    same = 0;
  }
  if (same > 0) throw Error("Periode ini sudah ditutup");
  conn->execute(close_period("NULL"), id, organization_id, period_type, period_start, period_end, now);
  return id;
}

std::string unlock_period(db::Database& db, const std::string& organization_id, const std::string& period_start,
                          const std::string& period_end) {
  auto conn = db.lock();
  // The row stays, open: its reopening travels to the other devices as its closing did.
  int64_t removed = conn->execute(
      "UPDATE closing_periods SET status = 'open', updated_at = ?4 WHERE organization_id = ?1 AND start_date = ?2 "
      "AND end_date = ?3 AND status = 'closed'",
      organization_id, period_start, period_end, clock::now_rfc3339());
  if (removed == 0) throw Error("Periode tidak ditemukan atau sudah terbuka");
  return "Periode berhasil dibuka kembali";
}

bool is_period_closed(db::Database& db, const std::string& organization_id, const std::string& date) {
  auto conn = db.lock();
  return posting::is_date_closed(*conn, organization_id, date);
}

std::string create_adjustment_entry(db::Database& db, const CreateAdjustmentInput& input) {
  if (input.lines.empty()) throw Error("Jurnal penyesuaian harus memiliki nilai");
  int64_t debit = 0, credit = 0;  // sen
  std::vector<posting::Line> lines;
  for (size_t i = 0; i < input.lines.size(); ++i) {
    const AdjustmentLineInput& line = input.lines[i];
    const std::string row = " baris " + std::to_string(i + 1);
    debit += checks::require_sen(line.debit_amount, "Jumlah debit" + row);
    credit += checks::require_sen(line.credit_amount, "Jumlah kredit" + row);
    lines.push_back(posting::Line{line.account_id, line.debit_amount, line.credit_amount, line.description});
  }
  // Adjustments balance exactly, as every other entry does.
  if (debit != credit) throw Error(posting::kUnbalancedText);
  if (debit == 0) throw Error("Jurnal penyesuaian harus memiliki nilai");
  posting::check_lines(lines);
  journal::require_iso_date(input.date);

  auto conn = db.lock();
  if (posting::is_date_closed(*conn, input.organization_id, input.date))
    throw Error(
        "Periode untuk tanggal ini sudah ditutup dan tidak dapat diubah. Gunakan tanggal dalam periode yang masih "
        "terbuka.");
  journal::require_organization(*conn, input.organization_id);
  journal::require_accounts(*conn, input.organization_id, lines);

  db::Transaction tx(*conn);
  posting::Entry entry{input.organization_id, input.date, input.description, "adjustment", std::nullopt, lines};
  entry.closed_period = posting::ClosedPeriod::own_rule;  // refused above with the adjustment's own text
  posting::Posted posted = posting::post(*conn, entry);
  audit::log_audit(*conn, input.organization_id, "create", "adjustment", posted.id,
                   "Jurnal penyesuaian #" + std::to_string(posted.entry_number) + ": " + input.description);
  tx.commit();
  return posted.id;
}

std::vector<AdjustmentEntry> list_adjustment_entries(db::Database& db, const std::string& organization_id,
                                                     const std::string& period_start, const std::string& period_end) {
  auto conn = db.lock();
  std::vector<AdjustmentEntry> out;
  {
    auto st = conn->query(
        "SELECT id, entry_number, date, description, COALESCE(source_type,'') FROM journal_entries "
        "WHERE organization_id = ?1 AND date >= ?2 AND date <= ?3 "
        "AND source_type IN ('adjustment','depreciation','stock_opname','stock_revaluation') ORDER BY date, entry_number",
        organization_id, period_start, period_end);
    while (st.step()) {
      AdjustmentEntry e;
      e.id = st.text(0);
      e.entry_number = st.integer(1);
      e.date = st.text(2);
      e.description = st.text(3);
      e.source_type = st.text(4);
      out.push_back(std::move(e));
    }
  }
  for (AdjustmentEntry& e : out) {
    auto st = conn->query(
        "SELECT a.code, a.name, jl.debit_amount, jl.credit_amount, jl.description FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id WHERE jl.journal_entry_id = ?1 ORDER BY jl.debit_amount DESC, jl.rowid",
        e.id);
    while (st.step()) {
      e.lines.push_back(AdjustmentLine{st.text(0), st.text(1), st.real(2), st.real(3), st.opt_text(4)});
      e.total += st.real(2);
    }
  }
  return out;
}

std::string generate_annual_closing_entry(db::Database& db, const std::string& organization_id, int32_t fiscal_year) {
  // The year becomes the text of two dates; only a four-digit year makes
  // dates that compare correctly with the books' own.
  if (fiscal_year < 1000 || fiscal_year > 9999) throw Error("Tahun fiskal tidak valid: " + std::to_string(fiscal_year));
  const std::string year = std::to_string(fiscal_year);
  const std::string start = year + "-01-01";
  const std::string end = year + "-12-31";

  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();
  int64_t closed = 0;
  try {
    closed = conn->query_integer(
                     "SELECT COUNT(*) FROM closing_periods WHERE organization_id = ?1 AND period_type = 'annual' "
                     "AND start_date = ?2 AND end_date = ?3 AND status = 'closed'",
                     organization_id, start, end)
                 .value_or(0);
  } catch (const Error&) {
    closed = 0;
  }
  if (closed > 0) throw Error("Tahun fiskal ini sudah ditutup");

  std::vector<Balance> revenues = year_balances(*conn, organization_id, "revenue", start, end);
  std::vector<Balance> expenses = year_balances(*conn, organization_id, "expense", start, end);
  if (revenues.empty() && expenses.empty()) throw Error("Tidak ada saldo pendapatan/beban untuk ditutup");

  std::optional<std::string> retained;
  try {
    retained = conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code LIKE '3-2%' LIMIT 1",
                                organization_id);
  } catch (const Error&) {
    retained.reset();
  }
  if (!retained) throw Error("Akun Laba Ditahan (3-2xxx) tidak ditemukan");

  // Each balance is closed on the side opposite to where it stands, so an
  // account with an unusual sign (a revenue with more debits) is closed too,
  // without a negative amount.
  // The balances are whole sen, so their net is too and the entry balances
  // exactly.
  std::vector<posting::Line> lines;
  int64_t revenue_total = 0, expense_total = 0;  // sen
  for (const Balance& b : revenues) {
    if (b.amount > 0) lines.push_back(posting::Line{b.account_id, b.amount, 0, std::string("Tutup pendapatan")});
    else lines.push_back(posting::Line{b.account_id, 0, -b.amount, std::string("Tutup pendapatan")});
    revenue_total += money::sen_of(b.amount);
  }
  for (const Balance& b : expenses) {
    if (b.amount > 0) lines.push_back(posting::Line{b.account_id, 0, b.amount, std::string("Tutup beban")});
    else lines.push_back(posting::Line{b.account_id, -b.amount, 0, std::string("Tutup beban")});
    expense_total += money::sen_of(b.amount);
  }
  const double net = money::rupiah(revenue_total - expense_total);
  if (net >= 0) lines.push_back(posting::Line{*retained, 0, net, std::string("Laba bersih ke Laba Ditahan")});
  else lines.push_back(posting::Line{*retained, -net, 0, std::string("Rugi bersih dari Laba Ditahan")});

  db::Transaction tx(*conn);
  posting::Entry entry{organization_id, end, "Jurnal Penutup Tahun " + year, "closing", std::nullopt, std::move(lines)};
  // The year's closing entry is what closes the year; it is posted whatever else is closed.
  entry.closed_period = posting::ClosedPeriod::own_rule;
  // One closing entry per year on every device: two devices that close the year apart
  // write the same row (and lines), which sync then holds once, as it holds the period.
  // A year closed again after its closing was voided takes the next id of the year, and
  // so does one closed after its closing was removed with the books it closed: that id
  // stays removed on every device.
  std::string entry_id;
  for (int64_t n = 0;; ++n) {
    entry_id = ids::derived_uuid("annual-closing:" + organization_id + ":" + year + ":" + std::to_string(n));
    if (!posting::id_taken(*conn, entry_id)) break;
  }
  posting::ChosenIds chosen{entry_id, {}, now};
  for (size_t i = 0; i < entry.lines.size(); ++i)
    chosen.line_ids.push_back(ids::derived_uuid(entry_id + ":" + std::to_string(i)));
  posting::Posted posted = posting::post(*conn, entry, chosen);
  conn->execute(close_period("?7"), period_id_for(organization_id, "annual", start, end), organization_id, "annual",
                start, end, now, posted.id);
  tx.commit();
  return posted.id;
}

}  // namespace brivel::commands::closing
