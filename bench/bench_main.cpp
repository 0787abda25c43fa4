// Times every report command through the command bridge, as the page calls
// it, against the bare SQL aggregate any implementation of that report must at
// least run over the same lines, and prints the ratio.
//
//   brivel_bench [--db FILE] [--scale F] [--runs N] [--limit SECONDS] [--without-indexes]
//   brivel_bench --db FILE --scale F --generate-only    (the books alone, for the page benchmark)
//
// The books are generated once per file (fixed seed) and reused afterwards.
// --without-indexes drops the report indexes for this run (the next normal
// open of the file puts them back), to show what they are worth; a statement
// that runs past --limit seconds (default 60) is interrupted and reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "books_generator.hpp"
#include "bridge/bridge.hpp"
#include "db/database.hpp"
#include "util/clock.hpp"

namespace {

using namespace brivel;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The indexes the schema upgrade adds for the reports.
const char* const kReportIndexes[] = {"idx_journal_lines_entry", "idx_journal_entries_date"};

Clock::time_point g_deadline = Clock::time_point::max();
double g_limit_seconds = 60;
bool g_interrupted = false;

int past_deadline(void*) {
  if (Clock::now() < g_deadline) return 0;
  g_interrupted = true;
  return 1;
}

// Median of `runs` timings; a run cut off by the time limit ends the series.
double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  g_interrupted = false;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    g_deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_limit_seconds));
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (g_interrupted) return -1;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Case {
  std::string command;
  std::string variant;
  json args;
  std::string baseline_sql;                 // ?1 org, then `baseline_args`
  std::vector<std::string> baseline_args;
};

// Runs a statement to its last row.
void drain(db::Connection& conn, const std::string& sql, const std::string& org, const std::vector<std::string>& args) {
  db::Statement st = conn.prepare(sql);
  st.bind(1, org);
  for (size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 2), args[i]);
  while (st.step()) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path file = "build-bench/books.db";
  double scale = 1.0;
  int runs = 5;
  bool without_indexes = false;
  bool generate_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--db" && i + 1 < argc) file = argv[++i];
    else if (a == "--scale" && i + 1 < argc) scale = std::atof(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--limit" && i + 1 < argc) g_limit_seconds = std::atof(argv[++i]);
    else if (a == "--without-indexes") without_indexes = true;
    else if (a == "--generate-only") generate_only = true;
    else {
      std::fprintf(stderr, "usage: %s [--db FILE] [--scale F] [--runs N] [--limit SECONDS] [--without-indexes] [--generate-only]\n",
                   argv[0]);
      return 2;
    }
  }

  try {
    if (!std::filesystem::exists(file)) {
      if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
      const bench::BookSize size = bench::BookSize{}.scaled(scale);
      std::printf("generating %s: %lld entries, %lld invoices, %lld bills, %lld products, %lld contacts (seed %llu)\n",
                  file.c_str(), static_cast<long long>(size.journal_entries), static_cast<long long>(size.invoices),
                  static_cast<long long>(size.bills), static_cast<long long>(size.products),
                  static_cast<long long>(size.contacts), static_cast<unsigned long long>(size.seed));
      std::fflush(stdout);
      const auto start = Clock::now();
      const bench::GeneratedBooks books = bench::generate_books(file, size);
      std::printf("  %lld journal entries, %lld lines in %.1f s\n", static_cast<long long>(books.journal_entries),
                  static_cast<long long>(books.journal_lines),
                  std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (generate_only) return 0;

    auto database = db::Database::open_file(file);
    std::string org;
    {
      auto conn = database->lock();
      sqlite3_progress_handler(conn->raw(), 10000, &past_deadline, nullptr);
      org = conn->query_text("SELECT id FROM organizations LIMIT 1").value_or("");
      if (without_indexes)
        for (const char* index : kReportIndexes) conn->exec(std::string("DROP INDEX IF EXISTS ") + index);
      std::printf("books: %lld journal entries, %lld lines%s\n",
                  static_cast<long long>(conn->query_integer("SELECT COUNT(*) FROM journal_entries").value_or(0)),
                  static_cast<long long>(conn->query_integer("SELECT COUNT(*) FROM journal_lines").value_or(0)),
                  without_indexes ? " (report indexes dropped)" : "");
    }
    bridge::Bridge b(bridge::State{database.get(), nullptr});
    bridge::register_all_commands(b);
    // The dashboard and notifications read "today": pin it inside the books.
    clock::set_fixed(clock::parse_rfc3339("2025-12-20T09:00:00Z"));
    std::string cash_account;
    {
      auto conn = database->lock();
      cash_account = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
    }
    const std::string out_dir = std::filesystem::temp_directory_path() / "brivel-bench-out";
    std::filesystem::create_directories(out_dir);

    // The bare aggregates: the lines a report must read, summed per account
    // (or per whatever the report groups by), with no classification,
    // formatting, encoding or file writing. "+je.date" keeps SQLite from
    // walking the date index where nearly every entry qualifies.
    const std::string lines_in_period =
        "SELECT jl.account_id, SUM(jl.debit_amount), SUM(jl.credit_amount) FROM journal_lines jl "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE je.organization_id = ?1 AND je.date >= ?2 AND je.date <= ?3 AND je.is_posted = 1 GROUP BY jl.account_id";
    const std::string lines_until =
        "SELECT jl.account_id, SUM(jl.debit_amount - jl.credit_amount) FROM journal_lines jl "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE je.organization_id = ?1 AND je.date <= ?2 AND je.is_posted = 1 GROUP BY jl.account_id";
    // Cash before the period and the cash lines in it, in one pass.
    const std::string cash_lines =
        "SELECT SUM(CASE WHEN je.date < ?2 THEN jl.debit_amount - jl.credit_amount END), "
        "SUM(CASE WHEN je.date >= ?2 THEN jl.debit_amount - jl.credit_amount END), COUNT(*) FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE a.organization_id = ?1 AND a.code = '1-1000' AND +je.date <= ?3 AND je.is_posted = 1";
    // Every account's balance before the period and its change within it.
    const std::string opening_and_change =
        "SELECT jl.account_id, SUM(CASE WHEN je.date < ?2 THEN jl.debit_amount - jl.credit_amount END), "
        "SUM(CASE WHEN je.date >= ?2 THEN jl.debit_amount - jl.credit_amount END) FROM journal_lines jl "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE je.organization_id = ?1 AND +je.date <= ?3 AND je.is_posted = 1 GROUP BY jl.account_id";
    const std::string revenue_by_month =
        "SELECT substr(je.date, 1, 7), SUM(jl.credit_amount - jl.debit_amount) FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE a.organization_id = ?1 AND a.account_type = 'revenue' AND je.date >= ?2 AND je.date <= ?3 "
        "AND je.is_posted = 1 GROUP BY 1";
    // Every account's all-time balance and its movement since the month start.
    const std::string all_accounts =
        "SELECT jl.account_id, SUM(jl.debit_amount - jl.credit_amount), "
        "SUM(CASE WHEN je.date >= ?2 THEN jl.credit_amount - jl.debit_amount END) FROM journal_lines jl "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE je.organization_id = ?1 AND je.is_posted = 1 GROUP BY jl.account_id";
    const std::string six_months =
        "SELECT a.account_type, SUM(jl.credit_amount - jl.debit_amount) FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE a.organization_id = ?1 AND a.account_type IN ('revenue', 'expense') AND je.date >= ?2 "
        "AND je.is_posted = 1 GROUP BY 1";
    // Unpaid documents, and the cash balance the low-cash rule needs.
    const std::string open_documents =
        "SELECT (SELECT COUNT(*) FROM invoices WHERE organization_id = ?1 AND status != 'paid'), "
        "(SELECT COUNT(*) FROM bills WHERE organization_id = ?1 AND status != 'paid'), "
        "(SELECT SUM(jl.debit_amount - jl.credit_amount) FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE a.organization_id = ?1 AND (a.code LIKE '1-1%' OR a.code LIKE '1-2%') AND je.is_posted = 1)";
    // The account's balance before the period and its lines in it, in one pass.
    const std::string ledger_lines =
        "SELECT SUM(CASE WHEN je.date < ?2 THEN jl.debit_amount - jl.credit_amount END), "
        "SUM(CASE WHEN je.date >= ?2 THEN 1 END) FROM journal_lines jl "
        "JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE jl.account_id = ?1 AND +je.date <= ?3 AND je.is_posted = 1";

    auto period = [&](const char* start, const char* end) {
      return json{{"organizationId", org}, {"startDate", start}, {"endDate", end}};
    };
    auto file_input = [&](const char* start, const char* end, const char* name) {
      return json{{"input", {{"organization_id", org}, {"start_date", start}, {"end_date", end},
                             {"file_path", out_dir + "/" + name}}}};
    };
    std::vector<Case> cases = {
        {"generate_income_statement", "year", period("2025-01-01", "2025-12-31"), lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"generate_income_statement", "month", period("2025-06-01", "2025-06-30"), lines_in_period,
         {"2025-06-01", "2025-06-30"}},
        {"generate_balance_sheet", "all", {{"organizationId", org}, {"asOfDate", "2025-12-31"}}, lines_until,
         {"2025-12-31"}},
        {"generate_trial_balance", "year", period("2025-01-01", "2025-12-31"), lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"generate_trial_balance", "month", period("2025-06-01", "2025-06-30"), lines_in_period,
         {"2025-06-01", "2025-06-30"}},
        {"generate_general_ledger", "month",
         {{"organizationId", org}, {"accountId", cash_account}, {"startDate", "2025-06-01"}, {"endDate", "2025-06-30"}},
         ledger_lines, {"2025-06-01", "2025-06-30"}},
        {"generate_cash_flow", "year", period("2025-01-01", "2025-12-31"), cash_lines, {"2025-01-01", "2025-12-31"}},
        {"generate_cash_flow", "month", period("2025-06-01", "2025-06-30"), cash_lines, {"2025-06-01", "2025-06-30"}},
        {"generate_tax_estimation", "year", {{"organizationId", org}, {"year", 2025}}, revenue_by_month,
         {"2025-01-01", "2025-12-31"}},
        {"get_dashboard_metrics", "", {{"organizationId", org}}, all_accounts, {"2025-12-01"}},
        {"get_dashboard_extra", "", {{"organizationId", org}}, six_months, {"2025-07-01"}},
        {"get_notifications", "", {{"organizationId", org}}, open_documents, {}},
        {"export_income_statement_csv", "year", file_input("2025-01-01", "2025-12-31", "laba.csv"), lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_balance_sheet_csv", "all",
         {{"input", {{"organization_id", org}, {"as_of_date", "2025-12-31"}, {"file_path", out_dir + "/neraca.csv"}}}},
         lines_until, {"2025-12-31"}},
        {"export_trial_balance_csv", "year", file_input("2025-01-01", "2025-12-31", "trial.csv"), lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_cash_flow_csv", "year", file_input("2025-01-01", "2025-12-31", "kas.csv"), opening_and_change,
         {"2025-01-01", "2025-12-31"}},
    };
    std::printf("\n%-28s %-6s %12s %12s %8s\n", "command", "period", "bridge ms", "bare SQL ms", "ratio");
    for (const Case& c : cases) {
      std::string error;
      const double bridge_ms = median_ms(runs, [&] {
        auto reply = b.call(c.command, c.args);
        if (!reply || !reply->ok) error = reply ? reply->error_text() : "unknown command";
      });
      // The general ledger's bare query is keyed by the account, not the organization.
      const std::string key = c.command == "generate_general_ledger" ? cash_account : org;
      const double bare_ms = median_ms(runs, [&] {
        auto conn = database->lock();
        try {
          drain(*conn, c.baseline_sql, key, c.baseline_args);
        } catch (const Error& e) {
          if (!g_interrupted) throw;
        }
      });
      auto ms = [](double v) {
        char buf[32];
        if (v < 0) std::snprintf(buf, sizeof buf, ">%.0fs", g_limit_seconds);
        else std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
      };
      std::string ratio = "-";
      if (bridge_ms >= 0 && bare_ms > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", bridge_ms / bare_ms);
        ratio = buf;
      }
      if (bridge_ms < 0) error.clear();  // the interruption, already shown as the time
      std::printf("%-28s %-6s %12s %12s %8s%s\n", c.command.c_str(), c.variant.c_str(), ms(bridge_ms).c_str(),
                  ms(bare_ms).c_str(), ratio.c_str(), error.empty() ? "" : ("  ERROR: " + error).c_str());
      std::fflush(stdout);
    }
    clock::set_fixed(std::nullopt);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brivel_bench: %s\n", e.what());
    return 1;
  }
}
