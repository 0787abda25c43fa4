#include "commands/reports/notifications.hpp"

#include <cstdio>
#include <optional>

#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::notifications {

namespace {

using namespace report_sql;

const char* const kMonthNames[13] = {"",     "Januari", "Februari",  "Maret",   "April",    "Mei",     "Juni",
                                     "Juli", "Agustus", "September", "Oktober", "November", "Desember"};

// The closing reminder waits until the 11th, the tax reminder until the day
// after the 15th, the deadline it names.
constexpr int kClosingReminderDay = 11;
constexpr int kTaxReminderDay = 16;

// What a document still asks, in whole sen: its total less what its payments
// paid, as the payment form counts it; a reminder names this, not the total.
std::string owed_sen(const char* alias, const char* payments, const char* key) {
  return sen_of(std::string(alias) + ".total_amount") + " - COALESCE((SELECT SUM(" + sen_of("p.amount") + ") FROM " +
         payments + " p WHERE p." + key + " = " + alias + ".id), 0)";
}

std::string owed_text(int64_t sen) { return "sisa " + text::rupiah_text(money::rupiah(sen)); }

// The kinds of stored notice sync writes (commands/sync/told): the only stored rows the
// list shows. The sample company's stored rows are part of its data, not notices.
constexpr const char* kStoredNotices = "('sync_closed_period', 'sync_renumbered')";

}  // namespace

void dismiss_notification(db::Database& db, const std::string& organization_id, const std::string& notification_id) {
  auto conn = db.lock();
  conn->execute(std::string("UPDATE notifications SET is_read = 1 WHERE id = ?1 AND organization_id = ?2 AND "
                            "notification_type IN ") +
                    kStoredNotices,
                notification_id, organization_id);
}

std::vector<AppNotification> get_notifications(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  std::vector<AppNotification> out;
  // One reading of the clock for every rule, so a call made across midnight
  // never mixes two days.
  const std::string today = clock::today();
  const int year = std::stoi(today.substr(0, 4));
  const int month = std::stoi(today.substr(5, 2));
  const int day = std::stoi(today.substr(8, 2));
  const int prev_year = month == 1 ? year - 1 : year;
  const int prev_month = month == 1 ? 12 : month - 1;

  {
    db::Statement st = conn->query(std::string("SELECT id, notification_type, title, message FROM notifications "
                                               "WHERE organization_id = ?1 AND is_read = 0 AND notification_type IN ") +
                                       kStoredNotices + " ORDER BY created_at DESC, id",
                                   organization_id);
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), "warning"});
  }
  {
    db::Statement st = conn->query("SELECT invoice_number, c.name, " + owed_sen("i", "invoice_payments", "invoice_id") +
                                       ", due_date "
                                       "FROM invoices i JOIN contacts c ON c.id = i.contact_id "
                                       "WHERE i.organization_id = ?1 AND i.status IN ('unpaid', 'partial') "
                                       "AND date(i.due_date, '+7 days') < date(?2) "
                                       "ORDER BY i.due_date, i.invoice_number, i.id LIMIT 10",
                                   organization_id, today);
    while (st.step()) {
      const std::string number = st.text(0);
      out.push_back({"overdue-" + number, "overdue_invoice", "Faktur jatuh tempo",
                     number + " untuk " + st.text(1) + " (" + owed_text(st.integer(2)) + ") jatuh tempo " + st.text(3),
                     "warning"});
    }
  }
  {
    db::Statement st = conn->query("SELECT bill_number, c.name, " + owed_sen("b", "bill_payments", "bill_id") +
                                       ", due_date "
                                       "FROM bills b JOIN contacts c ON c.id = b.contact_id "
                                       "WHERE b.organization_id = ?1 AND b.status IN ('unpaid', 'partial') "
                                       "AND date(b.due_date) BETWEEN date(?2) AND date(?2, '+3 days') "
                                       "ORDER BY b.due_date, b.bill_number, b.id LIMIT 10",
                                   organization_id, today);
    while (st.step()) {
      const std::string number = st.text(0);
      out.push_back({"due-" + number, "upcoming_payment", "Pembayaran tagihan segera",
                     number + " dari " + st.text(1) + " (" + owed_text(st.integer(2)) + ") jatuh tempo " + st.text(3),
                     "info"});
    }
  }
  if (day >= kClosingReminderDay) {
    const std::string period_start = month_first_day(prev_year, prev_month);
    // The 28th lies inside a monthly period of that month however its end is
    // stored, and inside no other month's period.
    const std::string probe = period_start.substr(0, 8) + "28";
    const auto closed = count_or_failure(*conn,
                                         "SELECT COUNT(*) FROM closing_periods WHERE organization_id = ?1 "
                                         "AND start_date <= ?2 AND end_date >= ?2 AND status = 'closed'",
                                         organization_id, probe);
    if (closed.value_or(0) == 0)
      out.push_back({"closing-reminder", "closing_reminder", "Pengingat closing",
                     "Closing periode " + period_start + " belum dilakukan", "warning"});
  }
  // The low-cash rule and the tax reminder read the books in one grouped
  // pass: the all-time cash and bank balance, the expenses from three months
  // back (SQLite's own month arithmetic) up to today, and, when the reminder
  // may be due, the previous month's turnover. Expenses and turnover are
  // performance reads.
  bool tax_due = false;
  if (day >= kTaxReminderDay) {
    const auto marks = count_or_failure(
        *conn, "SELECT COUNT(*) FROM tax_payments WHERE organization_id = ?1 AND year = ?2 AND month = ?3",
        organization_id, prev_year, prev_month);
    tax_due = marks.value_or(0) == 0;
  }
  std::optional<std::string> from;
  try {
    from = conn->query_text("SELECT date(?1, '-3 months')", today);
  } catch (const Error&) {
    from.reset();
  }
  std::vector<WindowedRead> parts{{Read::balance, {}}};
  if (from) parts.push_back({Read::performance, {*from, today, {}}});
  if (tax_due)
    parts.push_back(
        {Read::performance, {month_first_day(prev_year, prev_month), {}, next_month_first_day(prev_year, prev_month)}});
  const std::vector<std::vector<AccountSum>> sums = account_sums_or_empty(*conn, organization_id, parts);
  {
    const double cash = total(
        sums[0], [](const AccountSum& a) { return code_starts(a, "1-1") || code_starts(a, "1-2"); },
        [](const AccountSum& a) { return a.debit - a.credit; });
    const double monthly_expense = from ? expense_of(sums[1]) / 3.0 : 0.0;
    if (monthly_expense > 0 && cash < 0.2 * monthly_expense)
      out.push_back({"low-cash", "low_cash", "Kas menipis",
                     "Saldo kas (" + text::rupiah_text(cash) + ") di bawah 20% rata-rata pengeluaran bulanan",
                     "danger"});
  }
  {
    db::Statement st = conn->query(
        "SELECT name FROM products WHERE organization_id = ?1 AND is_active = 1 AND quantity_on_hand <= 0 "
        "ORDER BY name, id",
        organization_id);
    while (st.step()) {
      const std::string name = st.text(0);
      out.push_back({"stock-" + name, "low_stock", "Stok habis", "Stok \"" + name + "\" sudah habis", "danger"});
    }
  }
  if (tax_due) {
    const double revenue = revenue_of(sums.back());
    if (revenue > 0)
      out.push_back({"tax-" + std::to_string(prev_year) + "-" + std::to_string(prev_month), "tax_reminder",
                     "PPh Final belum disetor",
                     std::string("PPh Final ") + kMonthNames[prev_month] + " " + std::to_string(prev_year) +
                         " sebesar " + text::rupiah_text(revenue * 0.005) +
                         " belum disetor. Batas: tanggal 15 bulan ini.",
                     "danger"});
  }
  return out;
}

}  // namespace brivel::commands::notifications
