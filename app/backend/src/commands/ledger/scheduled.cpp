#include "commands/ledger/scheduled.hpp"

#include <cmath>
#include <optional>

#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::scheduled {

dates::Date next_due(const dates::Date& current, const std::string& frequency, int64_t day_of_month) {
  if (frequency == "weekly") return dates::from_days(dates::to_days(current) + 7);
  if (frequency == "daily") return dates::from_days(dates::to_days(current) + 1);
  // Days 29 to 31 do not exist in every month: monthly and yearly schedules
  // keep to 1..28 so that every occurrence falls on the same day.
  const int day = static_cast<int>(day_of_month < 1 ? 1 : (day_of_month > 28 ? 28 : day_of_month));
  if (frequency == "yearly") return dates::Date{current.year + 1, current.month, day};
  dates::Date next = dates::add_months(dates::Date{current.year, current.month, 1}, 1);
  next.day = day;
  return next;
}

ScheduledTransaction create_scheduled_transaction(db::Database& db, const CreateScheduledInput& input) {
  // A schedule that could never post (or could post only a negative line)
  // would make every later run fail; refuse it while the user is still here.
  if (!(std::isfinite(input.amount) && input.amount > 0)) throw Error("Jumlah transaksi berulang harus lebih dari 0");
  checks::require_sen(input.amount, "Jumlah transaksi berulang");
  // Days 29 to 31 post on the 28th, so every month has them; a day no month
  // has is a typing slip.
  if (input.day_of_month < 1 || input.day_of_month > 31)
    throw Error("Tanggal setiap bulan harus antara 1 dan 31, bukan " + std::to_string(input.day_of_month) + ".");
  if (!dates::is_iso_date(input.start_date))
    throw Error("Tanggal mulai tidak valid: " + input.start_date + ". Gunakan format YYYY-MM-DD.");

  auto conn = db.lock();
  const std::string id = ids::new_uuid();
  const std::string now = clock::now_rfc3339();
  std::optional<std::string> account_name;
  try {
    account_name = conn->query_text("SELECT name FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1",
                                    input.organization_id, input.account_code);
  } catch (const Error&) {
    account_name.reset();
  }
  if (!account_name) throw Error("Akun " + input.account_code + " tidak ditemukan");

  conn->execute(
      "INSERT INTO scheduled_transactions (id, organization_id, description, account_code, amount, frequency, "
      "day_of_month, next_due_date, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10)",
      id, input.organization_id, input.description, input.account_code, input.amount, input.frequency,
      input.day_of_month, input.start_date, now, now);
  return ScheduledTransaction{
      id,           input.organization_id, input.description,  input.account_code, *account_name,
      input.amount, input.frequency,       input.day_of_month, input.start_date,   true,
      now};
}

std::vector<ScheduledTransaction> list_scheduled_transactions(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  auto st = conn->query(
      "SELECT s.id, s.organization_id, s.description, s.account_code, a.name, s.amount, s.frequency, "
      "s.day_of_month, s.next_due_date, s.is_active, s.created_at FROM scheduled_transactions s "
      "JOIN accounts a ON a.code = s.account_code AND a.organization_id = s.organization_id "
      "WHERE s.organization_id = ?1 AND s.is_active = 1 ORDER BY s.next_due_date",
      organization_id);
  std::vector<ScheduledTransaction> out;
  while (st.step())
    out.push_back(ScheduledTransaction{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.real(5),
                                       st.text(6), static_cast<int32_t>(st.integer(7)), st.text(8), st.flag(9),
                                       st.text(10)});
  return out;
}

void delete_scheduled_transaction(db::Database& db, const std::string& scheduled_id) {
  auto conn = db.lock();
  conn->execute("UPDATE scheduled_transactions SET is_active = 0, updated_at = ?1 WHERE id = ?2", clock::now_rfc3339(),
                scheduled_id);
}

namespace {

struct Due {
  std::string id;
  std::string description;
  std::string account_code;
  double amount = 0;
  std::string frequency;
  int64_t day_of_month = 1;
  std::string next_due_date;
};

// The entry of one occurrence has the same id on every device: two devices that run a
// schedule apart (each opening the books before it pulls) post one entry, which sync then
// holds once. An id this device already holds or removed means the occurrence was posted,
// here or elsewhere, and voided or removed since: it is not posted again.
posting::ChosenIds occurrence_ids(const std::string& organization_id, const std::string& schedule_id,
                                  const std::string& date, const std::string& now) {
  const std::string entry_id = ids::derived_uuid("scheduled:" + organization_id + ":" + schedule_id + ":" + date);
  return posting::ChosenIds{entry_id, {ids::derived_uuid(entry_id + ":0"), ids::derived_uuid(entry_id + ":1")}, now};
}

}  // namespace

std::string run_scheduled_transactions(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();
  const std::string today = now.substr(0, 10);

  db::Transaction tx(*conn);
  int32_t count = 0;
  while (count < kRunCap) {
    std::vector<Due> pass;
    {
      auto st = conn->query(
          "SELECT id, description, account_code, amount, frequency, day_of_month, next_due_date "
          "FROM scheduled_transactions WHERE organization_id = ?1 AND is_active = 1 AND next_due_date <= ?2",
          organization_id, today);
      while (st.step())
        pass.push_back(Due{st.text(0), st.text(1), st.text(2), st.real(3), st.text(4), st.integer(5), st.text(6)});
    }
    int32_t moved_in_pass = 0;
    for (const Due& due : pass) {
      // A next date that is not a real date cannot be moved forward: posting
      // it would post the same occurrence on every pass. Such a schedule
      // (written before dates were checked, or arriving from elsewhere) waits.
      auto current = dates::parse(due.next_due_date);
      if (!current) continue;
      const std::string account_id = posting::require_account_id(*conn, organization_id, due.account_code,
                                                                 "Akun " + due.account_code + " tidak ditemukan");
      const std::string cash_id =
          posting::require_account_id(*conn, organization_id, "1-1000", "Akun Kas tidak ditemukan");
      // A schedule written before amounts were typed to the sen posts its amount to the sen.
      const double amount = money::round_rupiah(due.amount);
      posting::Entry entry{organization_id,
                           due.next_due_date,
                           due.description,
                           "scheduled",
                           due.id,
                           {posting::Line{account_id, amount, 0, due.description},
                            posting::Line{cash_id, 0, amount, "Kas keluar: " + due.description}}};
      // An occurrence that fell due is a fact the books must hold, closed month or not.
      entry.closed_period = posting::ClosedPeriod::own_rule;
      const posting::ChosenIds chosen = occurrence_ids(organization_id, due.id, due.next_due_date, now);
      const bool posted_before = posting::id_taken(*conn, chosen.entry_id);
      if (!posted_before) posting::post(*conn, entry, chosen);
      const std::string next = dates::format(next_due(*current, due.frequency, due.day_of_month));
      conn->execute("UPDATE scheduled_transactions SET next_due_date = ?1, updated_at = ?2 WHERE id = ?3", next, now,
                    due.id);
      if (!posted_before) ++count;
      ++moved_in_pass;
    }
    if (moved_in_pass == 0) break;
  }
  tx.commit();
  return text::number_text(static_cast<double>(count)) + " transaksi berulang berhasil diproses.";
}

}  // namespace brivel::commands::scheduled
