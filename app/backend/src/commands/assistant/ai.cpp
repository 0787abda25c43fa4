#include "commands/assistant/ai.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/ledger/report_sql.hpp"
#include "commands/reports/reports.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/error.hpp"
#include "util/money.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::ai {

namespace provider = brivel::ai::provider;

namespace {

constexpr const char* kDefaultName = "Usaha";

std::string organization_name(db::Connection& conn, const std::string& org) {
  try {
    if (auto name = conn.query_text("SELECT name FROM organizations WHERE id = ?1", org)) return *name;
  } catch (const Error&) {
  }
  return kDefaultName;
}

// A single figure; a failed query or no row counts as 0.
template <class... A>
double figure(db::Connection& conn, const std::string& sql, const A&... args) {
  try {
    return conn.query_real(sql, args...).value_or(0);
  } catch (const Error&) {
    return 0;
  }
}

template <class... A>
int64_t tally(db::Connection& conn, const std::string& sql, const A&... args) {
  try {
    return conn.query_integer(sql, args...).value_or(0);
  } catch (const Error&) {
    return 0;
  }
}

using namespace brivel::commands::report_sql;

bool is_cash(const AccountSum& a) { return code_starts(a, "1-1") || code_starts(a, "1-2"); }
double debit_side(const AccountSum& a) { return a.debit - a.credit; }
double credit_side(const AccountSum& a) { return a.credit - a.debit; }

// Month-over-month change in percent.
double change(double now, double before) { return (now - before) / before * 100; }

// A sum kept with compensation (as the database's own sums are), so a long
// column of figures adds up to the same total whatever its length.
class Sum {
 public:
  void add(double x) {
    const double t = sum_ + x;
    carry_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + carry_; }

 private:
  double sum_ = 0, carry_ = 0;
};

struct Period {
  int64_t entries = 0;
  int64_t duplicate_groups = 0;
  Sum debit, credit, positive_debit;
  int64_t debit_lines = 0;
  std::vector<std::string> descriptions;          // per entry, in reading order
  std::vector<std::pair<double, size_t>> debits;  // positive debit lines: amount, entry
};

Period read_period(db::Connection& conn, const std::string& org, const std::string& start, const std::string& end) {
  Period out;
  // In date and description order (the entries' text index serves it), so
  // entries of one date with one text come one after another. Entries
  // without lines come once, with empty line columns.
  auto st = conn.query(
      "SELECT je.rowid, je.date, je.description, jl.debit_amount, jl.credit_amount FROM journal_entries je "
      "LEFT JOIN journal_lines jl ON jl.journal_entry_id = je.id "
      "WHERE je.organization_id = ?1 AND je.date >= ?2 AND je.date <= ?3 ORDER BY je.date, je.description, je.id",
      org, start, end);
  int64_t current = 0, in_group = 0;
  bool first = true;
  std::string date, description;
  while (st.step()) {
    const int64_t entry = st.integer(0);
    if (first || entry != current) {
      current = entry;
      ++out.entries;
      const bool same = !first && st.text_view(1) == date && st.text_view(2) == description;
      first = false;
      in_group = same ? in_group + 1 : 1;
      if (in_group == 2) ++out.duplicate_groups;
      if (!same) {
        date.assign(st.text_view(1));
        description.assign(st.text_view(2));
      }
      out.descriptions.push_back(description);
    }
    if (st.is_null(3) && st.is_null(4)) continue;
    const double debit = st.real(3), credit = st.real(4);
    out.debit.add(debit);
    out.credit.add(credit);
    if (debit > 0) {
      out.positive_debit.add(debit);
      ++out.debit_lines;
      out.debits.emplace_back(debit, out.descriptions.size() - 1);
    }
  }
  return out;
}

}  // namespace

AIAdvisorResponse ask_ai_advisor(db::Database& db, brivel::ai::AIProviderState& ai, const std::string& organization_id,
                                 const std::string& question) {
  auto conn = db.lock();
  provider::AdvisorContext ctx;
  ctx.question = question;
  ctx.organization_name = organization_name(*conn, organization_id);
  // Revenue and expense over every date leave the closing entries out; the
  // balances keep them; both come from one grouped pass.
  const std::vector<std::vector<AccountSum>> sums =
      account_sums_or_empty(*conn, organization_id, {{Read::performance, {}}, {Read::balance, {}}});
  const std::vector<AccountSum>& results = sums[0];
  const std::vector<AccountSum>& balances = sums[1];
  ctx.revenue = revenue_of(results);
  ctx.expenses = expense_of(results);
  ctx.cash = total(balances, is_cash, debit_side);
  ctx.receivables = total(
      balances, [](const AccountSum& a) { return code_starts(a, "1-3"); }, debit_side);
  ctx.payables = total(
      balances, [](const AccountSum& a) { return code_starts(a, "2-1"); }, credit_side);
  ctx.transaction_count =
      tally(*conn, "SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1", organization_id);

  provider::AdvisorAnswer answer = ai.provider->ask_advisor(ctx);
  AIAdvisorResponse out;
  out.message = std::move(answer.answer);
  out.data_references = std::move(answer.data_references);
  out.ai_available = true;
  out.provider = ai.provider->provider_name();
  return out;
}

AIInsightResponse get_ai_insight(db::Database& db, brivel::ai::AIProviderState& ai,
                                 const std::string& organization_id) {
  auto conn = db.lock();
  const std::string name = organization_name(*conn, organization_id);

  const std::string today = clock::today();
  const dates::Date now = dates::parse(today).value_or(dates::Date{});
  // The month as the dashboard's cards and the income statement of the month
  // read it: from its first to its last day, without the closing entry.
  const std::string this_month = dates::month_start(now.year, now.month);
  const std::string month_end = dates::month_end(now.year, now.month);
  const dates::Date before = dates::add_months(dates::Date{now.year, now.month, 1}, -1);
  // This month, the month before and the balances in one grouped pass.
  const std::vector<std::vector<AccountSum>> sums = account_sums_or_empty(
      *conn, organization_id,
      {{Read::performance, {this_month, month_end, {}}},
       {Read::performance,
        {dates::month_start(before.year, before.month), dates::month_end(before.year, before.month), {}}},
       {Read::balance, {}}});
  const std::vector<AccountSum>& month = sums[0];
  const std::vector<AccountSum>& previous = sums[1];
  const std::vector<AccountSum>& balances = sums[2];
  const double revenue = revenue_of(month);
  const double expenses = expense_of(month);
  const double cash = total(balances, is_cash, debit_side);
  const int64_t count =
      tally(*conn, "SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1 AND date >= ?2 AND date <= ?3",
            organization_id, this_month, month_end);
  const int64_t all_count =
      tally(*conn, "SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1", organization_id);
  const double prev_revenue = revenue_of(previous);
  const double prev_expenses = expense_of(previous);
  const double receivables = total(
      balances, [](const AccountSum& a) { return code_starts(a, "1-3"); }, debit_side);
  // "Today" is the backend's UTC date, bound here rather than read from
  // SQLite's own clock so that the whole command sees one date.
  const int64_t overdue = tally(
      *conn,
      "SELECT COUNT(*) FROM invoices WHERE organization_id = ?1 AND status IN ('unpaid', 'partial') AND due_date < ?2",
      organization_id, today);
  // The expense account that grew most this month (the first by code on a tie).
  std::optional<std::pair<std::string, double>> top_expense;
  for (const AccountSum& a : month)
    if (a.type == "expense" && (!top_expense || debit_side(a) > top_expense->second))
      top_expense = std::make_pair(a.name, debit_side(a));
  provider::InsightContext ctx;
  ctx.organization_name = name;
  ctx.period = std::string(reports::kMonthNames[(now.month - 1) % 12]) + " " + std::to_string(now.year);
  if (top_expense) ctx.top_expenses.push_back(*top_expense);
  ctx.revenue = revenue;
  ctx.expenses = expenses;
  ctx.net_profit = revenue - expenses;
  ctx.cash = cash;
  ctx.transaction_count = count;
  ctx.all_transaction_count = all_count;

  provider::InsightResponse insight = ai.provider->generate_insight(ctx);
  std::vector<std::string> highlights = std::move(insight.highlights);

  if (revenue > 0 && prev_revenue > 0) {
    const double c = change(revenue, prev_revenue);
    if (c > 10) highlights.push_back("📈 Pendapatan naik " + text::number_text(c) + "% dari bulan lalu");
    else if (c < -10)
      highlights.push_back("📉 Pendapatan turun " + text::number_text(std::fabs(c)) + "% dari bulan lalu");
  }
  if (expenses > 0 && prev_expenses > 0) {
    const double c = change(expenses, prev_expenses);
    if (c > 20)
      highlights.push_back("⚠️ Beban naik " + text::number_text(c) + "% dari bulan lalu — periksa penyebabnya");
  }
  if (overdue > 0)
    highlights.push_back("📋 " + text::number_text(static_cast<double>(overdue)) +
                         " faktur sudah jatuh tempo — segera tagih");
  if (receivables > cash * 0.7 && receivables > 0)
    highlights.push_back("⚠️ Piutang besar dibanding kas — prioritaskan penagihan");
  if (top_expense) highlights.push_back("💡 Beban terbesar bulan ini: " + top_expense->first);

  AIInsightResponse out;
  out.narrative = std::move(insight.narrative);
  out.highlights = std::move(highlights);
  out.ai_available = true;
  return out;
}

AISuggestionResponse get_ai_suggestions(db::Database& db, brivel::ai::AIProviderState& ai,
                                        const std::string& organization_id, const std::string& description) {
  auto conn = db.lock();
  provider::SuggestionContext ctx;
  ctx.description = description;
  // Unlike the figures, a failure here ends the command: suggesting from a
  // partial chart would look like an answer.
  auto st =
      conn->query("SELECT id, code, name, account_type FROM accounts WHERE organization_id = ?1 AND is_active = 1",
                  organization_id);
  while (st.step()) ctx.accounts.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});

  AISuggestionResponse out;
  out.suggestions = ai.provider->suggest_accounts(ctx);
  out.ai_available = true;
  out.provider = ai.provider->provider_name();
  return out;
}

AIValidationResponse get_ai_validation(db::Database& db, brivel::ai::AIProviderState& ai,
                                       const std::string& organization_id, const std::string& period_start,
                                       const std::string& period_end) {
  auto conn = db.lock();
  const std::string& org = organization_id;

  provider::ValidationContext ctx;
  ctx.period_start = period_start;
  ctx.period_end = period_end;
  db::ReadTransaction snapshot(*conn);
  // One pass over the period's entries, posted or not, and their lines: the
  // entries' number, the groups of equal date and description that hold more
  // than one (duplicates), the debits and credits, and the debit lines with
  // their entries, so the large ones need no second pass. A failed read
  // counts as no entries.
  int64_t duplicates = 0;
  try {
    Period period = read_period(*conn, org, period_start, period_end);
    ctx.entry_count = period.entries;
    duplicates = period.duplicate_groups;
    ctx.total_debit = period.debit.value();
    ctx.total_credit = period.credit.value();
    // A debit line above ten times the period's average debit is "large";
    // an entry with two such lines is listed twice.
    if (period.debit_lines > 0) {
      const double threshold = 10 * (period.positive_debit.value() / static_cast<double>(period.debit_lines));
      for (const auto& [amount, entry] : period.debits)
        if (amount > threshold) ctx.large_transactions.push_back(period.descriptions[entry]);
    }
  } catch (const Error&) {
    ctx = provider::ValidationContext{};
    ctx.period_start = period_start;
    ctx.period_end = period_end;
    duplicates = 0;
  }

  std::vector<provider::ValidationAnomalyData> anomalies = ai.provider->validate_entries(ctx);

  if (duplicates >= 1)
    anomalies.push_back({"duplicates",
                         text::number_text(static_cast<double>(duplicates)) +
                             " jurnal duplikat terdeteksi (tanggal dan keterangan sama)",
                         "warning", "Periksa apakah ada jurnal yang tidak sengaja diinput dua kali."});
  const int64_t unreconciled = tally(*conn,
                                     "SELECT COUNT(*) FROM bank_transactions bt"
                                     " JOIN bank_accounts ba ON ba.id = bt.bank_account_id"
                                     " WHERE ba.organization_id = ?1 AND bt.date >= ?2 AND bt.date <= ?3"
                                     " AND bt.reconciled_journal_entry_id IS NULL",
                                     org, period_start, period_end);
  if (unreconciled >= 1)
    anomalies.push_back({"unreconciled",
                         text::number_text(static_cast<double>(unreconciled)) + " transaksi bank belum direkonsiliasi",
                         "info", "Buka halaman Bank untuk mencocokkan transaksi sebelum tutup buku."});
  // Overdue by the period's end, whatever the invoice's own date.
  const int64_t overdue = tally(
      *conn,
      "SELECT COUNT(*) FROM invoices WHERE organization_id = ?1 AND status IN ('unpaid', 'partial') AND due_date < ?2",
      org, period_end);
  if (overdue >= 1)
    anomalies.push_back(
        {"overdue-invoices",
         text::number_text(static_cast<double>(overdue)) + " faktur sudah jatuh tempo tapi belum dilunasi", "warning",
         "Tindak lanjuti penagihan piutang sebelum menutup periode."});

  AIValidationResponse out;
  out.anomalies = std::move(anomalies);
  out.ai_available = true;
  return out;
}

OCRResponse process_document_ocr(brivel::ai::AIProviderState& ai, const std::string&, const std::string& file_path) {
  provider::OCRContext ctx{file_path, "image/jpeg"};
  OCRResponse out;
  out.data = ai.provider->extract_document(ctx);
  out.success = out.data.has_value();
  out.ai_available = out.data.has_value();
  return out;
}

}  // namespace brivel::commands::ai
