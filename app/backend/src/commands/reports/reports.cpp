#include "commands/reports/reports.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/core/checks.hpp"
#include "commands/core/deletions.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::reports {

const char* const kMonthNames[12] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                     "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};

namespace {

// The lines hold whole sen: their totals are summed as sen, as the lines were.
double sum_amounts(const std::vector<IncomeStatementLine>& lines) {
  int64_t total = 0;
  for (const auto& l : lines) total += money::sen_of(l.amount);
  return money::rupiah(total);
}
double sum_balances(const std::vector<BalanceSheetLine>& lines) {
  int64_t total = 0;
  for (const auto& l : lines) total += money::sen_of(l.balance);
  return money::rupiah(total);
}

}  // namespace

IncomeStatement generate_income_statement(db::Database& db, const std::string& organization_id,
                                          const std::string& start_date, const std::string& end_date) {
  auto conn = db.lock();
  return income_statement(*conn, organization_id, start_date, end_date);
}

IncomeStatement income_statement(db::Connection& conn, const std::string& organization_id,
                                 const std::string& start_date, const std::string& end_date) {
  IncomeStatement out;
  out.period_start = start_date;
  out.period_end = end_date;
  using namespace report_sql;
  for (const AccountSum& a : account_sums(conn, organization_id, Read::performance, {start_date, end_date, {}})) {
    if ((a.type != "revenue" && a.type != "expense") || a.net == 0) continue;
    // Signed: a refund on a revenue account or a credit to an expense lowers
    // its line, never raises it.
    IncomeStatementLine line{a.code, a.name, a.type == "revenue" ? -a.net : a.net};
    if (a.type == "revenue") out.revenue_lines.push_back(std::move(line));
    else out.expense_lines.push_back(std::move(line));
  }
  out.total_revenue = sum_amounts(out.revenue_lines);
  out.total_expense = sum_amounts(out.expense_lines);
  out.net_profit = money::rupiah(money::sen_of(out.total_revenue) - money::sen_of(out.total_expense));
  return out;
}

BalanceSheet generate_balance_sheet(db::Database& db, const std::string& organization_id,
                                    const std::string& as_of_date) {
  auto conn = db.lock();
  return balance_sheet(*conn, organization_id, as_of_date);
}

BalanceSheet balance_sheet(db::Connection& conn, const std::string& organization_id, const std::string& as_of_date) {
  BalanceSheet out;
  out.as_of_date = as_of_date;
  using namespace report_sql;
  // One pass: the balance of every account up to the date; revenue and
  // expense not yet moved to retained earnings by a closing entry are the
  // current earnings.
  const std::vector<AccountSum> sums = account_sums(conn, organization_id, Read::balance, {{}, as_of_date, {}});
  int64_t earnings_sen = 0;  // whole sen, as the sums were taken
  for (const AccountSum& a : sums) {
    if (a.type == "revenue" || a.type == "expense") {
      earnings_sen -= money::sen_of(a.net);
      continue;
    }
    if (a.net == 0) continue;
    if (a.type == "asset") out.asset_lines.push_back({a.code, a.name, a.net});
    else if (a.type == "liability") out.liability_lines.push_back({a.code, a.name, -a.net});
    else if (a.type == "equity") out.equity_lines.push_back({a.code, a.name, -a.net});
  }
  out.total_assets = sum_balances(out.asset_lines);
  out.total_liabilities = sum_balances(out.liability_lines);
  const double equity = sum_balances(out.equity_lines);
  const double earnings = static_cast<double>(earnings_sen) / 100.0;

  if (std::fabs(earnings) > 0.01)
    out.equity_lines.push_back({"", earnings >= 0 ? "Laba Berjalan" : "Rugi Berjalan", earnings});
  out.total_equity = money::rupiah(money::sen_of(equity) + earnings_sen);
  return out;
}

TrialBalance generate_trial_balance(db::Database& db, const std::string& organization_id, const std::string& start_date,
                                    const std::string& end_date) {
  auto conn = db.lock();
  return trial_balance(*conn, organization_id, start_date, end_date);
}

TrialBalance trial_balance(db::Connection& conn, const std::string& organization_id, const std::string& start_date,
                           const std::string& end_date) {
  TrialBalance out;
  out.period_start = start_date;
  out.period_end = end_date;
  int64_t total_debit = 0, total_credit = 0;  // sen
  for (const report_sql::AccountSum& a :
       report_sql::account_sums(conn, organization_id, report_sql::Read::balance, {start_date, end_date, {}})) {
    if (a.debit == 0 && a.credit == 0) continue;
    const double net = a.net;
    TrialBalanceLine line{a.code, a.name, a.type, net > 0 ? net : 0.0, net < 0 ? -net : 0.0};
    total_debit += money::sen_of(line.debit_balance);
    total_credit += money::sen_of(line.credit_balance);
    out.lines.push_back(std::move(line));
  }
  out.total_debit = money::rupiah(total_debit);
  out.total_credit = money::rupiah(total_credit);
  return out;
}

codec::JsonText generate_general_ledger(db::Database& db, const std::string& organization_id,
                                        const std::string& account_id, const std::string& start_date,
                                        const std::string& end_date) {
  auto conn = db.lock();
  std::string account_code, account_name;
  try {
    db::Statement st = conn->query("SELECT code, name FROM accounts WHERE id = ?1 AND organization_id = ?2", account_id,
                                   organization_id);
    if (!st.step()) throw Error("Akun tidak ditemukan");
    account_code = st.text(0);
    account_name = st.text(1);
  } catch (const Error&) {
    throw Error("Akun tidak ditemukan");
  }
  const double opening_balance = report_sql::account_balance_before(*conn, account_id, start_date);
  // A year of a busy account is tens of thousands of rows: each is written
  // into the reply as it is read, through one row record refilled in place
  // (its texts keep their room), instead of a record per row kept until the
  // end and then a reply grown from them. The keys are GeneralLedger's, in its
  // order, so the text is what encoding that record gives, byte for byte.
  codec::JsonText reply;
  reply.text.reserve(64 * 1024);
  bridge::JsonWriter out(reply.text);
  out.begin_object();
  out.key("account_code").text(account_code);
  out.key("account_name").text(account_name);
  out.key("start_date").text(start_date);
  out.key("end_date").text(end_date);
  out.key("entries").begin_array();
  // The running balance in whole sen, as the opening balance was summed.
  int64_t running = money::sen_of(opening_balance);
  GeneralLedgerEntry row;
  report_sql::entries_on_account(*conn, organization_id, account_id, start_date, end_date,
                                 report_sql::Lines::on_account, true, [&](const report_sql::EntryOnAccount& entry) {
                                   row.date.assign(entry.date);
                                   row.entry_number = entry.number;
                                   row.description.assign(entry.description);
                                   for (const report_sql::EntryLine& l : entry.lines) {
                                     running += l.sen;
                                     row.debit_amount = l.debit;
                                     row.credit_amount = l.credit;
                                     row.running_balance = static_cast<double>(running) / 100.0;
                                     codec::write(out, row);
                                   }
                                 });
  out.end_array();
  out.key("opening_balance").number(opening_balance);
  out.key("closing_balance").number(static_cast<double>(running) / 100.0);
  out.end_object();
  return reply;
}

CashFlowStatement generate_cash_flow(db::Database& db, const std::string& organization_id,
                                     const std::string& start_date, const std::string& end_date) {
  auto conn = db.lock();
  return cash_flow(*conn, organization_id, start_date, end_date);
}

CashFlowStatement cash_flow(db::Connection& conn, const std::string& organization_id, const std::string& start_date,
                            const std::string& end_date) {
  CashFlowStatement out;
  out.period_start = start_date;
  out.period_end = end_date;

  // Each section's movements in the order their descriptions first appear,
  // as the query layer sums them.
  struct Movements {
    std::vector<CashFlowLine> lines;
    int64_t total = 0;
    void add(const report_sql::CashMovement& m) {
      total += m.sen;
      lines.push_back({m.description, static_cast<double>(m.sen) / 100.0});
    }
  };
  Movements operating, investing, financing;
  for (const report_sql::CashMovement& m : report_sql::cash_movements(conn, organization_id, start_date, end_date)) {
    switch (m.section) {
      case report_sql::CashSection::operating: operating.add(m); break;
      case report_sql::CashSection::investing: investing.add(m); break;
      case report_sql::CashSection::financing: financing.add(m); break;
    }
  }
  out.operating_lines = std::move(operating.lines);
  out.investing_lines = std::move(investing.lines);
  out.financing_lines = std::move(financing.lines);
  auto rupiah = [](int64_t sen) { return static_cast<double>(sen) / 100.0; };
  out.total_operating = rupiah(operating.total);
  out.total_investing = rupiah(investing.total);
  out.total_financing = rupiah(financing.total);
  const int64_t net_change = operating.total + investing.total + financing.total;
  out.net_change = rupiah(net_change);
  // The opening cash from the day sums before the period, in whole sen too:
  // the cash accounts the dashboard counts, so the closing cash is the
  // dashboard's cash position at the period's end.
  const int64_t opening = money::sen_of(report_sql::total(
      report_sql::account_sums_or_empty(conn, organization_id, report_sql::Read::balance, {{}, {}, start_date}),
      [](const report_sql::AccountSum& a) { return report_sql::is_cash_code(a.code); },
      [](const report_sql::AccountSum& a) { return a.net; }));
  out.opening_cash = rupiah(opening);
  out.closing_cash = rupiah(net_change + opening);
  return out;
}

TaxEstimation generate_tax_estimation(db::Database& db, const std::string& organization_id, int32_t year) {
  auto conn = db.lock();
  TaxEstimation out;
  out.year = year;
  int64_t total_sen = 0;
  // The year's tax is the months' taxes added, each rounded to the sen as
  // shown, so the total is the sum of the column above it.
  int64_t tax_sen = 0;
  // Turnover is a performance read: the closing entry of December is no sale.
  // The twelve months are the parts of one grouped pass over the year.
  std::vector<report_sql::WindowedRead> parts;
  for (int m = 1; m <= 12; ++m)
    parts.push_back({report_sql::Read::performance,
                     {report_sql::month_first_day(year, m), {}, report_sql::next_month_first_day(year, m)}});
  const std::vector<std::vector<report_sql::AccountSum>> sums =
      report_sql::account_sums_or_empty(*conn, organization_id, parts);
  for (int m = 1; m <= 12; ++m) {
    TaxEstimationMonth month;
    month.month = kMonthNames[m - 1];
    month.month_number = m;
    month.gross_revenue = report_sql::revenue_of(sums[m - 1]);
    // The tax is money the program computes: rounded to the sen here.
    const int64_t month_tax = money::product_sen(month.gross_revenue, kFinalTaxRate);
    month.tax_amount = money::rupiah(month_tax);
    tax_sen += month_tax;
    try {
      db::Statement st = conn->query(
          "SELECT paid_date, notes, typeof(paid_date) FROM tax_payments "
          "WHERE organization_id = ?1 AND year = ?2 AND month = ?3",
          organization_id, year, m);
      // A paid date that is not text is no paid mark.
      if (st.step() && st.text(2) == "text") {
        month.is_paid = true;
        month.paid_date = st.text(0);
        month.billing_code = st.opt_text(1);
      }
    } catch (const Error&) {
      month.is_paid = false;
    }
    total_sen += money::sen_of(month.gross_revenue);
    out.months.push_back(std::move(month));
  }
  const double total = money::rupiah(total_sen);
  out.total_revenue = total;
  out.total_tax = money::rupiah(tax_sen);
  out.ytd_revenue = total;
  out.threshold = kTurnoverLimit;
  out.threshold_percentage = (total / kTurnoverLimit) * 100;
  if (total >= kTurnoverLimit) {
    out.threshold_warning =
        "Omzet sudah melebihi Rp 500 juta/tahun! Anda mungkin tidak lagi memenuhi syarat PPh Final 0,5%. "
        "Konsultasikan dengan konsultan pajak.";
  } else if (total >= kTurnoverWarningLevel) {
    char pct[64];
    // printf rounds an exact half to the even neighbour, as the warning wants.
    std::snprintf(pct, sizeof pct, "%.0f", out.threshold_percentage);
    out.threshold_warning =
        std::string("Omzet sudah mencapai ") + pct + "% dari batas Rp 500 juta. Perhatikan batas PPh Final.";
  }
  return out;
}

namespace {

// A month's marks taken off, each told before it goes: its removal keeps the mark as it
// was, so a mark of the month made earlier on another device, arriving after, still gives
// way to it here (see sync's tax rules).
void remove_month_marks(db::Connection& conn, const std::string& organization_id, int32_t year, int32_t month) {
  std::vector<std::string> marks;
  {
    auto st = conn.query("SELECT id FROM tax_payments WHERE organization_id = ?1 AND year = ?2 AND month = ?3",
                         organization_id, year, month);
    while (st.step()) marks.push_back(st.text(0));
  }
  for (const std::string& id : marks) {
    deletions::tell(conn, "tax_payment", id);
    conn.execute("DELETE FROM tax_payments WHERE id = ?1", id);
  }
}

}  // namespace

void mark_tax_paid(db::Database& db, const MarkTaxPaidInput& input) {
  checks::require_month(input.month);
  checks::require_amount(input.amount);
  if (input.amount < 0) throw Error("Jumlah pajak tidak boleh negatif.");
  checks::require_sen(input.amount, "Jumlah pajak");
  checks::require_date(input.paid_date);
  auto conn = db.lock();
  checks::require_organization(*conn, input.organization_id);
  // A month marked again replaces its mark. The old mark is deleted as an unmarking deletes
  // it, so its removal is remembered and told (a replacing insert would take it without
  // firing its delete triggers, and other devices would keep it), and the new one counts
  // as made after it even where this clock runs behind the device that made the old one:
  // of two marks of a month, the one made last stands on every device, a mark unmarked
  // here since included (its removal keeps when it was made, see remove_month_marks).
  db::Transaction tx(*conn);
  std::string made = clock::now_rfc3339();
  if (const auto old = conn->query_text(
          "SELECT MAX(made) FROM (SELECT created_at AS made FROM tax_payments WHERE organization_id = ?1 AND year = "
          "?2 AND month = ?3 UNION ALL SELECT json_extract(record, '$.created_at') FROM sync_deletions WHERE "
          "entity_type = 'tax_payment' AND organization_id = ?1 AND json_valid(record) AND json_extract(record, "
          "'$.year') = ?2 AND json_extract(record, '$.month') = ?3)",
          input.organization_id, input.year, input.month)) {
    const auto old_at = clock::parse_rfc3339(*old), now_at = clock::parse_rfc3339(made);
    if (old_at && now_at && *now_at <= *old_at) made = clock::to_rfc3339(*old_at + clock::TimePoint::duration(1));
  }
  remove_month_marks(*conn, input.organization_id, input.year, input.month);
  conn->execute(
      "INSERT INTO tax_payments (id, organization_id, year, month, amount, paid_date, notes, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      ids::new_uuid(), input.organization_id, input.year, input.month, input.amount, input.paid_date,
      input.billing_code, made);
  tx.commit();
}

void unmark_tax_paid(db::Database& db, const std::string& organization_id, int32_t year, int32_t month) {
  auto conn = db.lock();
  db::Transaction tx(*conn);
  remove_month_marks(*conn, organization_id, year, month);
  tx.commit();
}

}  // namespace brivel::commands::reports
