// Times every command the pages call through the command bridge (reports,
// dashboard, notifications, assistant, exports, lists, postings), each report
// next to the bare SQL aggregate any implementation of it must at least run
// over the same lines and as the first call after a posting in its period,
// checks the reports' figures against those aggregates, and compares the main
// reports with a plain-text double-entry tool (`ledger`) on the same books
// when it is installed, the two timed in turns. On a copy of the books it
// then times what a user does to them as a whole: re-opening the file and its
// first reports, importing contacts and products, exporting it (whole and in
// the page's pages), deleting the organization, and restoring the export into
// a fresh file in batches, in process (with the restore's peak memory and the
// first reports after it), beside the same ledger rows written by SQLite itself
// (the least a restore with this schema costs), and through the headless host
// (its resident memory after each call).
//
//   brivel_bench [--db FILE] [--scale F] [--runs N] [--limit SECONDS] [--without-indexes] [--only TEXT]
//   brivel_bench --db FILE --scale F --generate-only    (the books alone, for the page benchmark)
//   brivel_bench --ratios [--scale F] [--runs N] [--only documents|outbox|postings|lists|lookups]
//       (a document of 1,000, 2,000 and 4,000 lines; the outbox's rows and file after 10,000
//       writes against the books without it, and the first push against an export; an entry,
//       an invoice and an expense posted beside the previous release, on books never pushed
//       and pushed once; postings, the dashboard, notifications and insight on 30- against
//       3-year books; the sales and contacts lists, their search and last pages at 50,000
//       against 50 invoices, the expenses list at 10x and 100x the entries, the closing
//       checklist on 10x books; as ratios; --only: one of them, lookups being the expenses
//       list and the checklist alone)
//
// The books are generated once per file (fixed seed) and reused afterwards.
// --without-indexes drops the report indexes for this run (the next normal
// open of the file puts them back), to show what they are worth; a statement
// that runs past --limit seconds (default 60) is interrupted and reported.
// --only times just the commands whose "command variant" contains TEXT
// (no postings, export or peer comparison); --only actions times only the
// actions on a copy of the books, --only restore only the restore of a small
// organization beside the books' one against the same into an empty file,
// --only deletion only the organization's deletion beside another (--runs times).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef BRIVEL_HEADLESS_BIN
#include <httplib.h>
#endif

#include "ai/provider.hpp"
#include "ai/stub_provider.hpp"
#include "books_generator.hpp"
#include "bridge/bridge.hpp"
#include "bridge/json_input.hpp"
#include "commands/ledger/report_sql.hpp"
#include "db/database.hpp"
#include "db/schema.hpp"
#include "db/sync_outbox.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"

namespace {

using namespace brivel;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The indexes the schema upgrade adds for the reports.
const char* const kReportIndexes[] = {"idx_journal_lines_entry_sums", "idx_journal_lines_account",
                                      "idx_journal_entries_org_date_described", "idx_journal_entries_source",
                                      "idx_journal_entries_unposted"};

// Books written by an earlier generator (no source ids, no bank account, every
// document written at one moment) are generated again.
void drop_outdated_books(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return;
  bool current = false;
  {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(
              raw,
              "SELECT 1 FROM bank_accounts WHERE id = 'bench-bank' AND NOT EXISTS (SELECT 1 FROM invoices "
              "WHERE created_at = '2026-01-01T00:00:00+00:00')",
              -1, &st, nullptr) == SQLITE_OK)
        current = sqlite3_step(st) == SQLITE_ROW;
      sqlite3_finalize(st);
    }
    sqlite3_close_v2(raw);
  }
  if (current) return;
  std::printf("%s was written by an earlier generator: generating it again\n", file.c_str());
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

Clock::time_point g_deadline = Clock::time_point::max();
double g_limit_seconds = 60;
bool g_interrupted = false;

int past_deadline(void*) {
  if (Clock::now() < g_deadline) return 0;
  g_interrupted = true;
  return 1;
}

// CPU time of the calling thread, in ms: on a machine shared with other
// work the wall time also counts the waits for a core, this does not.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Bytes this process has handed to write() so far (the log and the file
// together): unlike the times, the same for the same work on any machine.
int64_t bytes_written() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return 0;
  char line[128];
  long long value = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "wchar: %lld", &value) == 1) break;
  std::fclose(f);
  return value;
}

struct Timing {
  double wall = 0;  // ms; -1 when a run was cut off by the time limit
  double cpu = 0;   // ms of the thread's CPU time
};

// Medians of `runs` timings (wall and CPU, each its own median); a run cut
// off by the time limit ends the series.
Timing median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> walls, cpus;
  g_interrupted = false;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    g_deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_limit_seconds));
    work();
    cpus.push_back(thread_cpu_ms() - cpu_start);
    walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (g_interrupted) break;
  }
  g_deadline = Clock::time_point::max();  // what runs after the series has no limit
  if (g_interrupted) return {-1, -1};
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

struct Case {
  std::string command;
  std::string variant;
  json args;
  std::string baseline_sql;  // ?1 org, then `baseline_args`; empty: none
  std::vector<std::string> baseline_args;
  // The figure of the reply that must equal `check_sql`'s first column
  // (bound as the baseline), to the cent.
  std::string check_field = {};
  std::string check_sql = {};
};

// The reply's figure at a JSON pointer, or NaN.
double figure_at(const json& reply, const std::string& pointer) {
  try {
    return reply.at(json::json_pointer(pointer)).get<double>();
  } catch (const std::exception&) {
    return std::nan("");
  }
}

// A field of a /proc status file in kB (0 when it cannot be read).
double status_kb(const std::string& status_file, const char* field) {
  std::FILE* f = std::fopen(status_file.c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0) kb = std::atof(line + n + 1);
  std::fclose(f);
  return kb;
}

double process_memory_kb(const char* field) { return status_kb("/proc/self/status", field); }

[[maybe_unused]] double memory_kb_of(pid_t pid, const char* field) {
  return status_kb("/proc/" + std::to_string(pid) + "/status", field);
}

// The fields of a process's /proc stat after its state (the command's name may hold spaces:
// they are counted from its closing parenthesis); empty when it cannot be read.
[[maybe_unused]] std::string process_stat_fields(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return {};
  char text[1024] = {0};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  const char* at = std::strrchr(text, ')');
  if (n == 0 || at == nullptr) return {};
  return at + 2;
}

// The CPU time another process has used so far, all its threads (user and
// system), in ms; 0 when it cannot be read.
[[maybe_unused]] double process_cpu_ms(pid_t pid) {
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(process_stat_fields(pid).c_str(), "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                  &stime) != 2)
    return 0;
  return static_cast<double>(utime + stime) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The page faults a process has taken that the system met without reading the disk
// (a page given to the process afresh among them).
[[maybe_unused]] unsigned long long process_minor_faults(pid_t pid) {
  unsigned long long faults = 0;
  if (std::sscanf(process_stat_fields(pid).c_str(), "%*c %*d %*d %*d %*d %*d %*u %llu", &faults) != 1) return 0;
  return faults;
}

// The machine's load averages over 1, 5 and 15 minutes, as the system says them.
[[maybe_unused]] std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "?";
  char one[16] = {0}, five[16] = {0}, fifteen[16] = {0};
  const int n = std::fscanf(f, "%15s %15s %15s", one, five, fifteen);
  std::fclose(f);
  return n == 3 ? std::string(one) + " " + five + " " + fifteen : "?";
}

// Runs a statement to its last row.
void drain(db::Connection& conn, const std::string& sql, const std::string& org, const std::vector<std::string>& args) {
  db::Statement st = conn.prepare(sql);
  st.bind(1, org);
  for (size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 2), args[i]);
  while (st.step()) {
  }
}

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Removes entries the bench posted (their lines and audit rows with them),
// so the books stay as generated; their dates are summed again by the next read.
void remove_entries(db::Database& database, const std::vector<std::string>& ids) {
  auto conn = database.lock();
  db::Transaction tx(*conn);
  for (const std::string& id : ids) {
    conn->execute("DELETE FROM journal_lines WHERE journal_entry_id = ?1", id);
    conn->execute("DELETE FROM journal_entries WHERE id = ?1", id);
    conn->execute("DELETE FROM audit_log WHERE entity_id = ?1", id);
  }
  tx.commit();
}

// A manual posting that credits cash (so the negative-balance warning runs)
// through the bridge, next to a bare insert of the same rows (the entry and
// its two lines with random ids, through the same indexes, in one
// transaction). Both are removed again so the books stay as generated.
// The posting the bench times: a month's rent paid in cash, as `create_journal_entry` takes it.
json rent_paid_in_cash(db::Database& database, const std::string& org, const std::string& date) {
  std::string cash, rent;
  {
    auto conn = database.lock();
    cash = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
    rent = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '5-1001'", org);
  }
  return {{"input",
           {{"organization_id", org},
            {"date", date},
            {"description", "Sewa (bench)"},
            {"lines",
             {{{"account_id", rent}, {"debit_amount", 1500000}, {"credit_amount", 0}},
              {{"account_id", cash}, {"debit_amount", 0}, {"credit_amount", 1500000}}}}}}};
}

void time_postings(bridge::Bridge& b, db::Database& database, const std::string& org, int runs) {
  std::vector<std::string> made;
  std::vector<double> command_ms, bare_ms, command_cpu, bare_cpu, report_after_ms;
  const json balance_sheet = {{"organizationId", org}, {"asOfDate", "2025-12-31"}};
  const json input = rent_paid_in_cash(database, org, "2025-12-20");
  // The bare insert writes the same lines.
  const std::string rent = input["input"]["lines"][0]["account_id"], cash = input["input"]["lines"][1]["account_id"];
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    double cpu_start = thread_cpu_ms();
    auto reply = b.call("create_journal_entry", input);
    command_cpu.push_back(thread_cpu_ms() - cpu_start);
    command_ms.push_back(elapsed_ms(start));
    if (!reply || !reply->ok) throw Error("create_journal_entry failed: " + (reply ? reply->error_text() : ""));
    made.push_back(reply->value()["id"]);
    // The first report after a write sums the written date again.
    start = Clock::now();
    if (auto after = b.call("generate_balance_sheet", balance_sheet); !after || !after->ok)
      throw Error("generate_balance_sheet failed after a posting");
    report_after_ms.push_back(elapsed_ms(start));

    start = Clock::now();
    cpu_start = thread_cpu_ms();
    {
      auto conn = database.lock();
      db::Transaction tx(*conn);
      const int64_t number =
          conn->query_integer("SELECT MAX(entry_number) FROM journal_entries WHERE organization_id = ?1", org)
              .value_or(0) +
          1;
      // Random ids, as the posting's own: ids in sequence would land next to
      // each other in the indexes and dirty fewer pages than the posting does.
      const std::string id = ids::new_uuid();
      conn->execute(
          "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
          "is_posted, created_at, updated_at) VALUES (?1, ?2, ?3, '2025-12-20', 'Sewa (bench)', 'manual', NULL, 1, "
          "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
          id, org, number);
      conn->execute(
          "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
          "VALUES (?1, ?2, ?3, 1500000, 0)",
          ids::new_uuid(), id, rent);
      conn->execute(
          "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
          "VALUES (?1, ?2, ?3, 0, 1500000)",
          ids::new_uuid(), id, cash);
      tx.commit();
      made.push_back(id);
    }
    bare_cpu.push_back(thread_cpu_ms() - cpu_start);
    bare_ms.push_back(elapsed_ms(start));
  }
  remove_entries(database, made);
  const double command = median_of(command_ms), bare = median_of(bare_ms);
  const double command_c = median_of(command_cpu), bare_c = median_of(bare_cpu);
  std::printf(
      "\nposting (create_journal_entry, credits cash): %.2f ms (cpu %.2f ms); bare insert of the same rows: "
      "%.2f ms (cpu %.2f ms); ratio %.2f (cpu %.2f)\n",
      command, command_c, bare, bare_c, bare > 0 ? command / bare : 0.0, bare_c > 0 ? command_c / bare_c : 0.0);
  std::printf("the balance sheet right after each posting (the posting's date summed again): %.2f ms\n",
              median_of(report_after_ms));
}

// A manual posting in the middle of the benchmark's periods (June 2025,
// crediting cash), as a user's write before they open a report.
json mid_year_posting(db::Database& database, const std::string& org) {
  auto conn = database.lock();
  const std::string cash =
      *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
  const std::string rent =
      *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '5-1001'", org);
  return {{"input",
           {{"organization_id", org},
            {"date", "2025-06-15"},
            {"description", "Sewa (bench, sebelum laporan)"},
            {"lines",
             {{{"account_id", rent}, {"debit_amount", 250000}, {"credit_amount", 0}},
              {{"account_id", cash}, {"debit_amount", 0}, {"credit_amount", 250000}}}}}}};
}

// The first call after a write: each run posts an entry (not timed), times
// `work`, and takes the entry away again (not timed), so every run finds its
// date freshly written.
Timing first_after_posting(bridge::Bridge& b, db::Database& database, const json& posting, int runs,
                           const std::function<void()>& work) {
  std::vector<std::string> made;
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    auto reply = b.call("create_journal_entry", posting);
    if (!reply || !reply->ok) throw Error("create_journal_entry failed: " + (reply ? reply->error_text() : ""));
    made = {reply->value()["id"].get<std::string>()};
    const Timing one = median_ms(1, work);
    remove_entries(database, made);
    if (one.wall < 0) return one;
    walls.push_back(one.wall);
    cpus.push_back(one.cpu);
  }
  return {median_of(walls), median_of(cpus)};
}

// The whole organization for a full push: time, reply size and the memory it
// took above what the process held before.
void time_sync_export(bridge::Bridge& b, const std::string& org) {
  // The high-water mark counts from here (what the earlier parts held is not the export's).
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const double before_kb = process_memory_kb("VmRSS:");
  const auto start = Clock::now();
  auto reply = b.call("export_all_for_sync", {{"organizationId", org}});
  const double ms = elapsed_ms(start);
  const double peak_kb = process_memory_kb("VmHWM:");
  const size_t bytes = reply ? reply->body.size() : 0;
  reply.reset();
  const double after_kb = process_memory_kb("VmRSS:");
  std::printf(
      "export_all_for_sync: %.0f ms, reply %.1f MB, peak memory %.1f MB above the start (high-water mark, "
      "%.2f x the reply), %.1f MB kept afterwards\n",
      ms, static_cast<double>(bytes) / 1e6, (peak_kb - before_kb) / 1e3,
      bytes > 0 ? (peak_kb - before_kb) * 1e3 / static_cast<double>(bytes) : 0.0, (after_kb - before_kb) / 1e3);
}

// The top-level elements of a JSON array text, as views into it (strings
// and nesting are skipped over), so a large export can be handed on in
// batches without holding all of it parsed at once.
std::vector<std::string_view> array_elements(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  bool in_string = false, escaped = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (depth++ == 1) start = i;
      if (depth == 1) start = i + 1;
    } else if (c == ']' || c == '}') {
      if (--depth == 1) out.push_back(text.substr(start, i + 1 - start));
    } else if (c == ',' && depth == 1) {
      start = i + 1;
    }
  }
  return out;
}

// The same restore as the page drives it in the headless host: a host on a
// data folder of the run's own, the batches posted one call after another,
// and the host's resident memory read after each call. The host serves every
// call on one of its worker threads, so this is where memory kept per thread
// would add up call after call.
// Beside its wall time the host's own CPU for the restore (every thread of the process,
// the reading of each call's text and its JSON included) and for the first balance sheet
// after it, as ratios to the export of the same books. On a shared machine the load
// moves within a minute, and the export with it, so `run_export` (the export in this
// process: its wall and thread CPU ms) is timed right before the restore and again right
// after its first balance sheet, and the ratios are to the mean of the two, with the
// range against either alone and the load average at both ends beside them; the same
// export through the host itself (its CPU read as the restore's) is printed beside them.
void restore_through_host(const std::string& dir, const std::string& org, const std::vector<std::string>& batches,
                          size_t batch_records, const std::function<Timing()>& run_export) {
#ifdef BRIVEL_HEADLESS_BIN
  const std::filesystem::path home = std::filesystem::path(dir) / "host-data";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string token = "bench-" + ids::new_uuid();
  int fds[2];
  if (::pipe(fds) != 0) throw Error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("BRIVEL_HEADLESS_TOKEN", token.c_str(), 1);
    ::unsetenv("VELMOR_API_URL");
    ::execl(BRIVEL_HEADLESS_BIN, BRIVEL_HEADLESS_BIN, "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::FILE* out = ::fdopen(fds[0], "r");
  char line[256] = {0};
  const std::string prefix = "listening on http://127.0.0.1:";
  int port = 0;
  if (std::fgets(line, sizeof line, out) != nullptr && std::string(line).rfind(prefix, 0) == 0)
    port = std::atoi(line + prefix.size());
  auto stop = [&] {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(out);
  };
  if (port <= 0) {
    stop();
    std::printf("restore through the headless host: the host did not start (%s)\n", line);
    return;
  }
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::minutes(10));
  client.set_write_timeout(std::chrono::minutes(10));
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};
  auto post = [&](const std::string& command, const std::string& body) {
    auto res = client.Post("/invoke/" + command, auth, body, "application/json");
    if (!res || res->status != 200)
      throw Error("host " + command + " failed: " + (res ? std::to_string(res->status) + " " + res->body : "no reply"));
  };
  const double started_kb = memory_kb_of(pid, "VmRSS:");
  post("create_organization",
       json{{"input", {{"name", "Toko Besar"}, {"business_type", "retail"}, {"id", org}}}}.dump());
  const double resting_kb = memory_kb_of(pid, "VmRSS:");
  std::vector<double> after_kb, after_anon_kb;
  const std::string load_before = load_average();
  const Timing export_before = run_export();
  const double cpu_start = process_cpu_ms(pid);
  const unsigned long long faults_start = process_minor_faults(pid);
  const auto start = Clock::now();
  post("begin_restore", json{{"organizationId", org}}.dump());
  for (const std::string& batch : batches) {
    post("apply_remote_changes", "{\"input\":{\"organization_id\":\"" + org + "\",\"entities\":" + batch + "}}");
    after_kb.push_back(memory_kb_of(pid, "VmRSS:"));
    after_anon_kb.push_back(memory_kb_of(pid, "RssAnon:"));
  }
  post("finish_restore", "{}");
  const double ms = elapsed_ms(start);
  const double cpu = process_cpu_ms(pid) - cpu_start;
  const unsigned long long faults = process_minor_faults(pid) - faults_start;
  const double peak_kb = memory_kb_of(pid, "VmHWM:");
  const std::string balance_sheet = json{{"organizationId", org}, {"asOfDate", "2025-12-31"}}.dump();
  double report_ms[2] = {0, 0}, report_cpu[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const double before = process_cpu_ms(pid);
    const auto asked = Clock::now();
    post("generate_balance_sheet", balance_sheet);
    report_ms[k] = elapsed_ms(asked);
    report_cpu[k] = process_cpu_ms(pid) - before;
  }
  const Timing export_after = run_export();
  // The host's own export is a figure beside the others: a reply it cannot send whole (at
  // 1,000,000 entries the client got none) is said, and the run goes on.
  Timing host_export;
  std::string host_export_text;
  {
    const double before = process_cpu_ms(pid);
    const auto asked = Clock::now();
    auto res =
        client.Post("/invoke/export_all_for_sync", auth, json{{"organizationId", org}}.dump(), "application/json");
    host_export.wall = elapsed_ms(asked);
    host_export.cpu = process_cpu_ms(pid) - before;
    if (!res || res->status != 200) host_export_text = res ? "status " + std::to_string(res->status) : "no reply";
  }
  stop();
  const double export_ms = (export_before.wall + export_after.wall) / 2;
  const double export_cpu = (export_before.cpu + export_after.cpu) / 2;
  // The file's pages read through the memory map count as resident too; the
  // anonymous part is what the calls' own allocations hold.
  std::string per_call;
  for (size_t i = 0; i < after_kb.size(); ++i)
    per_call += (per_call.empty() ? "" : " ") + std::to_string(std::lround(after_kb[i] / 1e3)) + "/" +
                std::to_string(std::lround(after_anon_kb[i] / 1e3));
  std::printf(
      "restore through the headless host (%zu calls of up to %zu records, %.0f ms): resident %.0f MB at start, %.0f MB "
      "before the first call; peak %.0f MB (%.0f MB above that), %.0f MB after the last call; after each call "
      "(resident/anonymous MB): %s\n",
      batches.size(), batch_records, ms, started_kb / 1e3, resting_kb / 1e3, peak_kb / 1e3,
      (peak_kb - resting_kb) / 1e3, after_kb.empty() ? resting_kb / 1e3 : after_kb.back() / 1e3, per_call.c_str());
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  std::printf(
      "restore through the headless host against the export: %.1f ms (host cpu %.1f ms) and its first balance sheet "
      "%.1f ms (host cpu %.1f ms; the second %.1f ms, cpu %.1f ms); together %.2f x the export's time, host cpu "
      "%.2f x the export's cpu (the restore alone %.2f x and %.2f x); %llu pages faulted in meanwhile; the export "
      "%.1f ms (cpu %.1f ms) before the restore, %.1f ms (cpu %.1f ms) after it (against either alone: time "
      "%.2f-%.2f x, cpu %.2f-%.2f x); load average %s before, %s after\n",
      ms, cpu, report_ms[0], report_cpu[0], report_ms[1], report_cpu[1], ratio(ms + report_ms[0], export_ms),
      ratio(cpu + report_cpu[0], export_cpu), ratio(ms, export_ms), ratio(cpu, export_cpu), faults, export_before.wall,
      export_before.cpu, export_after.wall, export_after.cpu,
      ratio(ms + report_ms[0], std::max(export_before.wall, export_after.wall)),
      ratio(ms + report_ms[0], std::min(export_before.wall, export_after.wall)),
      ratio(cpu + report_cpu[0], std::max(export_before.cpu, export_after.cpu)),
      ratio(cpu + report_cpu[0], std::min(export_before.cpu, export_after.cpu)), load_before.c_str(),
      load_average().c_str());
  if (host_export_text.empty())
    std::printf(
        "the same export through the host: %.1f ms (host cpu %.1f ms); the restore with its first balance sheet "
        "%.2f x its time, %.2f x its cpu\n",
        host_export.wall, host_export.cpu, ratio(ms + report_ms[0], host_export.wall),
        ratio(cpu + report_cpu[0], host_export.cpu));
  else std::printf("the same export through the host: %s after %.1f ms\n", host_export_text.c_str(), host_export.wall);
  std::fflush(stdout);
#else
  (void)dir, (void)org, (void)batches, (void)batch_records, (void)run_export;
  std::printf("restore through the headless host: skipped (the bench was built without brivel-headless)\n");
#endif
}

// Another organization sharing the file, with its own chart and `entries` entries of rent,
// so the ledger is no longer the deleted organization's alone.
void add_other_organization(bridge::Bridge& b, db::Database& database, int64_t entries) {
  const auto ok = [&](const char* command, const json& args) {
    auto reply = b.call(command, args);
    if (!reply || !reply->ok) throw Error(std::string(command) + " failed: " + (reply ? reply->error_text() : ""));
    return reply->value();
  };
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  std::string cash, rent;
  {
    auto conn = database.lock();
    cash = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", other);
    rent = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '5-1001'", other);
  }
  for (int64_t i = 0; i < entries; ++i)
    ok("create_journal_entry", {{"input",
                                 {{"organization_id", other},
                                  {"date", "2025-06-" + std::to_string(10 + i)},
                                  {"description", "Sewa"},
                                  {"lines",
                                   {{{"account_id", rent}, {"debit_amount", 1000 + i}, {"credit_amount", 0}},
                                    {{"account_id", cash}, {"debit_amount", 0}, {"credit_amount", 1000 + i}}}}}}});
}

// The least a restore of these books can cost in SQLite with this schema: the restored
// organization's entries and lines written into a fresh file by SQLite itself, one
// INSERT ... SELECT a table from the restored file (no call, no JSON, no check of a
// record), with their triggers and the report indexes set aside as the restore sets
// them aside, then the report indexes made. Printed against the export, beside the
// restore's own figures, to show how much of the restore is the rows' own writing.
void time_ledger_floor(const std::filesystem::path& restored, const std::filesystem::path& floor,
                       const std::string& org, double export_cpu) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(floor.string() + suffix);
  std::unique_ptr<db::Database> database = db::Database::open_file(floor);
  bridge::Bridge b(bridge::State{database.get(), nullptr});
  bridge::register_all_commands(b);
  auto made = b.call("create_organization",
                     json{{"input", {{"name", "Toko Besar"}, {"business_type", "retail"}, {"id", org}}}});
  if (!made || !made->ok) throw Error("create_organization failed in the floor file");
  auto conn = database->lock();
  const auto columns = [&](const char* table) {
    std::string out;
    auto st = conn->query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", std::string(table));
    while (st.step()) out += (out.empty() ? "\"" : ", \"") + st.text(0) + "\"";
    return out;
  };
  conn->execute("ATTACH DATABASE ?1 AS src", restored.string());
  // The restored organization's own accounts (a user's among them), which its lines name.
  const std::string accounts = columns("accounts");
  conn->execute("INSERT OR IGNORE INTO accounts (" + accounts + ") SELECT " + accounts +
                    " FROM src.accounts WHERE organization_id = ?1",
                org);
  db::drop_schema_objects(*conn,
                          db::schema_objects(*conn,
                                             "SELECT type, name, sql FROM sqlite_master WHERE type = 'trigger' "
                                             "AND tbl_name IN ('journal_entries', 'journal_lines') ORDER BY name"));
  db::schema::set_aside_report_indexes(*conn);
  conn->exec("PRAGMA cache_size=-262144; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=0");
  double cpu[3] = {0, 0, 0};
  const auto timed_cpu = [](const std::function<void()>& work) {
    const double start = thread_cpu_ms();
    work();
    return thread_cpu_ms() - start;
  };
  const std::string entries = columns("journal_entries"), lines = columns("journal_lines");
  cpu[0] = timed_cpu([&] {
    db::Transaction tx(*conn);
    conn->execute("INSERT INTO journal_entries (" + entries + ") SELECT " + entries +
                      " FROM src.journal_entries WHERE organization_id = ?1 ORDER BY rowid",
                  org);
    tx.commit();
  });
  cpu[1] = timed_cpu([&] {
    db::Transaction tx(*conn);
    conn->execute("INSERT INTO journal_lines (" + lines + ") SELECT " + lines +
                      " FROM src.journal_lines WHERE journal_entry_id IN "
                      "(SELECT id FROM src.journal_entries WHERE organization_id = ?1) ORDER BY rowid",
                  org);
    tx.commit();
  });
  conn->exec("PRAGMA cache_size=-2000");
  cpu[2] = timed_cpu([&] { db::schema::make_report_indexes(*conn); });
  conn->exec("DETACH DATABASE src");
  const double total = cpu[0] + cpu[1] + cpu[2];
  std::printf(
      "the same entries and lines written by SQLite itself from the restored file (one INSERT ... SELECT a table, "
      "their triggers and the report indexes set aside, then the indexes made): cpu %.1f ms, %.2f x the export's "
      "cpu (entries %.1f ms, lines %.1f ms, report indexes %.1f ms)\n",
      total, export_cpu > 0 ? total / export_cpu : 0, cpu[0], cpu[1], cpu[2]);
  std::fflush(stdout);
}

// A user's actions that change the books, on a copy of them (so the books
// stay as generated): re-opening the file and its first reports, importing
// contacts and products, exporting everything, deleting the organization,
// and restoring the export into a fresh file in batches of 25,000 records
// followed by its first report.
void time_actions(const std::filesystem::path& file, db::Database& books, const std::string& org, double scale,
                  const std::string& dir) {
  const std::filesystem::path copy = std::filesystem::path(dir) / "actions.db";
  const std::filesystem::path fresh = std::filesystem::path(dir) / "restored.db";
  for (const auto& f : {copy, fresh})
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + suffix);
  {
    auto conn = books.lock();
    conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::filesystem::copy_file(file, copy);
  }
  std::printf("\nactions on a copy of the books (%s)\n", copy.c_str());
  const json balance_sheet = {{"organizationId", org}, {"asOfDate", "2025-12-31"}};
  const json cash_flow = {{"organizationId", org}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}};
  auto call = [](bridge::Bridge& b, const char* command, const json& args) {
    auto reply = b.call(command, args);
    if (!reply || !reply->ok)
      throw Error(std::string(command) + " failed: " + (reply ? reply->error_text() : "unknown command"));
    return std::move(*reply);
  };
  // Wall time in ms; the thread's CPU time of the last one in `cpu`.
  double cpu = 0;
  auto timed = [&cpu](const std::function<void()>& work) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    work();
    cpu = thread_cpu_ms() - cpu_start;
    return elapsed_ms(start);
  };

  std::unique_ptr<db::Database> database;
  const double open_ms = timed([&] { database = db::Database::open_file(copy); });
  bridge::Bridge b(bridge::State{database.get(), nullptr});
  bridge::register_all_commands(b);
  const double first_bs = timed([&] { call(b, "generate_balance_sheet", balance_sheet); });
  const double first_cf = timed([&] { call(b, "generate_cash_flow", cash_flow); });
  std::printf(
      "re-opening the file: %.1f ms; then the first balance sheet %.1f ms, the first year's cash flow %.1f ms\n",
      open_ms, first_bs, first_cf);

  const int64_t rows = std::max<int64_t>(1, std::llround(10'000 * scale));
  std::string contacts = "nama,tipe,email,telepon,alamat\n", products = "nama,sku,kategori,satuan,beli,jual,stok\n";
  for (int64_t i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    contacts += "Kontak Impor " + n + "," + (i % 2 ? "pelanggan" : "pemasok") + ",impor" + n + "@contoh.id,0812" + n +
                ",Jl. Impor " + n + "\n";
    products += "Barang Impor " + n + ",IMP-" + n + ",Impor,pcs," + std::to_string(1000 + i % 900) + "," +
                std::to_string(1500 + i % 900) + "," + std::to_string(i % 50) + "\n";
  }
  for (const auto& [command, text] :
       {std::pair{"import_contacts_csv", &contacts}, {"import_products_csv", &products}}) {
    json result;
    const double ms = timed([&] {
      result = call(b, command, {{"input", {{"organization_id", org}, {"csv_content", *text}}}}).value();
    });
    std::printf("%s of %lld rows: %.1f ms (cpu %.1f ms; %lld imported, %zu errors)\n", command,
                static_cast<long long>(rows), ms, cpu, static_cast<long long>(result["imported"].get<int64_t>()),
                result["errors"].size());
  }

  std::string exported;
  const double export_ms = timed([&] { exported = call(b, "export_all_for_sync", {{"organizationId", org}}).body; });
  const double export_cpu = cpu;
  // The same rows as the page's full push walks them, a page per call; each page's text is
  // let go before the next (its cursor read from the text's end, not parsed).
  size_t pages = 0, page_bytes = 0;
  const double paged_ms = timed([&] {
    json cursor = nullptr;
    do {
      const std::string body =
          call(b, "export_sync_page", {{"organizationId", org}, {"cursor", cursor}, {"limit", 5000}}).body;
      ++pages;
      page_bytes = std::max(page_bytes, body.size());
      const size_t at = body.rfind("\"next_cursor\":");
      cursor = json::parse(body.substr(at + 14, body.size() - at - 15));
    } while (!cursor.is_null());
  });
  std::printf(
      "export_sync_page walk of the copy (pages of 5000 records): %.1f ms (cpu %.1f ms; %.2f x the whole export), %zu "
      "pages, the largest %.1f MB\n",
      paged_ms, cpu, export_ms > 0 ? paged_ms / export_ms : 0, pages, static_cast<double>(page_bytes) / 1e6);
  const double delete_ms = timed([&] { call(b, "delete_organization", {{"organizationId", org}}); });
  const double delete_cpu = cpu;
  int64_t left = 0;
  {
    auto conn = database->lock();
    left = conn->query_integer(
                   "SELECT (SELECT COUNT(*) FROM journal_entries) + (SELECT COUNT(*) FROM journal_lines) + "
                   "(SELECT COUNT(*) FROM invoices) + (SELECT COUNT(*) FROM contacts)")
               .value_or(-1);
  }
  std::printf(
      "export_all_for_sync of the copy: %.1f ms (cpu %.1f ms; %.1f MB); delete_organization: %.1f ms (cpu %.1f "
      "ms; %.2f x the export, cpu %.2f x; %lld entries, lines, invoices and contacts left)\n",
      export_ms, export_cpu, static_cast<double>(exported.size()) / 1e6, delete_ms, delete_cpu,
      export_ms > 0 ? delete_ms / export_ms : 0, export_cpu > 0 ? delete_cpu / export_cpu : 0,
      static_cast<long long>(left));

  // The restore as a new device does it: the organization under its id with
  // a fresh chart, then the records in batches.
  std::unique_ptr<db::Database> restored = db::Database::open_file(fresh);
  bridge::Bridge r(bridge::State{restored.get(), nullptr});
  bridge::register_all_commands(r);
  call(r, "create_organization", {{"input", {{"name", "Toko Besar"}, {"business_type", "retail"}, {"id", org}}}});
  const std::vector<std::string_view> records = array_elements(exported);
  constexpr size_t kBatch = 25'000;  // the page's APPLY_BATCH_RECORDS
  // The restore's own high-water mark, above what the process held before it (the export's
  // text among it).
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const double restore_before_kb = process_memory_kb("VmRSS:");
  double restore_ms = 0, restore_cpu = 0;
  int64_t restore_written = 0;
  int64_t applied = 0, errors = 0;
  std::vector<std::string> batches;
  for (size_t from = 0; from < records.size(); from += kBatch) {
    std::string batch = "[";
    for (size_t i = from; i < std::min(records.size(), from + kBatch); ++i) {
      if (i > from) batch += ',';
      batch += records[i];
    }
    batch += ']';
    batches.push_back(std::move(batch));
  }
  // What the host pays before a batch reaches the bridge, which the in-process restore
  // below does not count: each body read into JSON as the host reads it, and let go.
  // Beside it, in turns, the general parser's read of the same bodies.
  double reading_ms = 0, reading_cpu = 0, general_cpu = 0;
  for (const std::string& batch : batches) {
    const std::string body = "{\"input\":{\"entities\":" + batch + "}}";
    reading_ms += timed([&] { (void)bridge::read_json(body); });
    reading_cpu += cpu;
    timed([&] { (void)json::parse(body); });
    general_cpu += cpu;
  }
  std::printf(
      "reading the restore's batches as the host does: %.1f ms (cpu %.1f ms; %.2f x the export's cpu; the general "
      "parser's read of them cpu %.1f ms)\n",
      reading_ms, reading_cpu, export_cpu > 0 ? reading_cpu / export_cpu : 0, general_cpu);
  // As the page's gate: the report indexes set aside for the batches, made once at the end.
  restore_ms += timed([&] { call(r, "begin_restore", {{"organizationId", org}}); });
  restore_cpu += cpu;
  for (const std::string& batch : batches) {
    const json input = {{"input", {{"entities", json::parse(batch)}, {"organization_id", org}}}};
    json result;
    const int64_t written_before = bytes_written();
    restore_ms += timed([&] { result = call(r, "apply_remote_changes", input).value(); });
    restore_cpu += cpu;
    restore_written += bytes_written() - written_before;
    applied += result["applied"].get<int64_t>();
    errors += static_cast<int64_t>(result["errors"].size());
  }
  double finish_ms = 0, finish_cpu = 0;
  {
    const int64_t written_before = bytes_written();
    finish_ms = timed([&] { call(r, "finish_restore", json::object()); });
    finish_cpu = cpu;
    restore_ms += finish_ms;
    restore_cpu += cpu;
    restore_written += bytes_written() - written_before;
  }
  const double restore_peak_kb = process_memory_kb("VmHWM:");
  exported.clear();
  exported.shrink_to_fit();
  const double after_restore = timed([&] { call(r, "generate_balance_sheet", balance_sheet); });
  const double after_restore_cpu = cpu;
  const double second_after = timed([&] { call(r, "generate_balance_sheet", balance_sheet); });
  // One pass over the restored lines, the least a report that reads them all could cost.
  const double pass_ms = timed([&] {
    auto conn = restored->lock();
    drain(*conn, "SELECT COUNT(*), SUM(debit_amount), SUM(credit_amount) FROM journal_lines WHERE ?1 IS NOT NULL", org,
          {});
  });
  const double pass_cpu = cpu;
  std::printf(
      "restore of the export into a fresh file (apply_remote_changes, %zu records in batches of %zu): %.1f ms "
      "(cpu %.1f ms; %.2f x the export, cpu %.2f x; %.0f MB written; peak memory %.1f MB above the start; %lld "
      "applied, %lld errors; finish_restore %.1f ms, cpu %.1f ms); the first balance sheet after it: %.1f ms (cpu %.1f ms; %.2f x one pass over the "
      "lines, %.1f ms), the second %.1f ms; the restore with its first balance sheet %.2f x the export, cpu %.2f x\n",
      records.size(), kBatch, restore_ms, restore_cpu, export_ms > 0 ? restore_ms / export_ms : 0,
      export_cpu > 0 ? restore_cpu / export_cpu : 0, static_cast<double>(restore_written) / 1e6,
      (restore_peak_kb - restore_before_kb) / 1e3, static_cast<long long>(applied), static_cast<long long>(errors),
      finish_ms, finish_cpu, after_restore, after_restore_cpu, pass_cpu > 0 ? after_restore_cpu / pass_cpu : 0, pass_ms,
      second_after, export_ms > 0 ? (restore_ms + after_restore) / export_ms : 0,
      export_cpu > 0 ? (restore_cpu + after_restore_cpu) / export_cpu : 0);
  std::fflush(stdout);
  time_ledger_floor(fresh, std::filesystem::path(dir) / "floor.db", org, export_cpu);

  // The organization's deletion again, now beside other books: a second organization
  // with its own chart and a few entries shares the file, so the ledger is no longer
  // the organization's alone.
  {
    constexpr int64_t other_entries = 20;
    add_other_organization(r, *restored, other_entries);
    const int64_t written_before = bytes_written();
    const double beside_ms = timed([&] { call(r, "delete_organization", {{"organizationId", org}}); });
    const double beside_cpu = cpu;
    const double beside_mb = static_cast<double>(bytes_written() - written_before) / 1e6;
    std::printf(
        "delete_organization beside other books (another organization with %lld entries): %.1f ms (cpu %.1f ms; %.0f MB "
        "written; %.2f x the export, cpu %.2f x)\n",
        static_cast<long long>(other_entries), beside_ms, beside_cpu, beside_mb,
        export_ms > 0 ? beside_ms / export_ms : 0, export_cpu > 0 ? beside_cpu / export_cpu : 0);
    std::fflush(stdout);
  }
  // The books' own export, which only reads them.
  bridge::Bridge source(bridge::State{&books, nullptr});
  bridge::register_all_commands(source);
  restore_through_host(dir, org, batches, kBatch, [&] {
    Timing t;
    t.wall = timed([&] { (void)call(source, "export_all_for_sync", {{"organizationId", org}}); });
    t.cpu = cpu;
    return t;
  });
}

// One step of a restore, summed over its calls: wall and thread CPU time, bytes
// written, and the page cache's counts (pages read from the file, pages written to
// the log, of those written before the commit because the cache was full).
struct Phase {
  double ms = 0, cpu = 0;
  int64_t bytes = 0;
  int read = 0, written = 0, spilled = 0;

  void run(db::Database& database, const std::function<void()>& work) {
    auto counts = [&](int reset, int out[3]) {
      auto conn = database.lock();
      int high = 0;
      const int ops[3] = {SQLITE_DBSTATUS_CACHE_MISS, SQLITE_DBSTATUS_CACHE_WRITE, SQLITE_DBSTATUS_CACHE_SPILL};
      for (int k = 0; k < 3; ++k) sqlite3_db_status(conn->raw(), ops[k], &out[k], &high, reset);
    };
    int unused[3], after[3];
    counts(1, unused);
    const auto at = Clock::now();
    const double cpu_at = thread_cpu_ms();
    const int64_t bytes_at = bytes_written();
    work();
    ms += elapsed_ms(at);
    cpu += thread_cpu_ms() - cpu_at;
    bytes += bytes_written() - bytes_at;
    counts(0, after);
    read += after[0];
    written += after[1];
    spilled += after[2];
  }
  std::string text() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.0f ms (cpu %.0f), %.0f MB, pages read %d, to the log %d (early %d)", ms, cpu,
                  static_cast<double>(bytes) / 1e6, read, written, spilled);
    return buf;
  }
};

// The distinct pages the write-ahead log of `file` holds, counted by the b-tree (table or
// index) each belongs to in the file as it now reads, the `top` largest.
std::string log_pages_by_tree(db::Connection& conn, const std::filesystem::path& file, int top) {
  std::FILE* f = std::fopen((file.string() + "-wal").c_str(), "rb");
  if (f == nullptr) return "-";
  auto big_endian = [](const unsigned char* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  };
  unsigned char header[32];
  std::set<uint32_t> pages;
  if (std::fread(header, 1, sizeof header, f) == sizeof header) {
    const uint32_t page_size = big_endian(header + 8);
    std::vector<unsigned char> frame(24 + static_cast<size_t>(page_size));
    while (page_size > 0 && std::fread(frame.data(), 1, frame.size(), f) == frame.size())
      pages.insert(big_endian(frame.data()));
  }
  std::fclose(f);
  std::map<std::string, int> by_tree;
  try {
    db::Statement st = conn.prepare("SELECT name, pageno FROM dbstat");
    while (st.step())
      if (pages.count(static_cast<uint32_t>(st.integer(1))) != 0) ++by_tree[st.text(0)];
  } catch (const Error&) {
    return std::to_string(pages.size()) + " pages (this SQLite has no dbstat to name their b-trees)";
  }
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [name, count] : by_tree) sorted.emplace_back(count, name);
  std::sort(sorted.rbegin(), sorted.rend());
  std::string out = std::to_string(pages.size()) + " pages";
  for (int i = 0; i < top && i < static_cast<int>(sorted.size()); ++i)
    out += (i == 0 ? ": " : ", ") + sorted[i].second + " " + std::to_string(sorted[i].first);
  return out;
}

// A restore's cost beside a large organization: a small organization (books at
// `small_scale`, generated into the run's folder) exported and restored as the page's
// gate does it, into an empty file and into a copy of the large books, in turns; the
// best of each is printed with their ratio, the log copied into the file counted in
// both. Meanwhile the large organization's balance sheet is timed with the restore's
// first batch in, against before it. Each restore's steps are printed with their pages
// (read, written to the log), and for the first restore beside the books the b-trees
// the log's pages belong to: where the bytes go.
void time_restore_beside(const std::filesystem::path& file, db::Database& books, const std::string& org,
                         double small_scale, const std::string& dir) {
  auto call = [](bridge::Bridge& b, const char* command, const json& args) {
    auto reply = b.call(command, args);
    if (!reply || !reply->ok)
      throw Error(std::string(command) + " failed: " + (reply ? reply->error_text() : "unknown command"));
    return std::move(*reply);
  };
  const std::filesystem::path small_file = std::filesystem::path(dir) / "small.db";
  const std::filesystem::path beside = std::filesystem::path(dir) / "beside.db";
  const std::filesystem::path empty = std::filesystem::path(dir) / "empty.db";
  auto remove_file = [](const std::filesystem::path& f) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + suffix);
  };
  remove_file(small_file);
  bench::BookSize small_size = bench::BookSize{}.scaled(small_scale);
  small_size.id_prefix = "beside";
  const bench::GeneratedBooks small = bench::generate_books(small_file, small_size);
  std::string exported;
  {
    std::unique_ptr<db::Database> source = db::Database::open_file(small_file);
    bridge::Bridge s(bridge::State{source.get(), nullptr});
    bridge::register_all_commands(s);
    exported = call(s, "export_all_for_sync", {{"organizationId", small.organization_id}}).body;
  }
  remove_file(small_file);
  const std::vector<std::string_view> records = array_elements(exported);
  constexpr size_t kBatch = 25'000;  // the page's APPLY_BATCH_RECORDS
  std::vector<json> batches;
  for (size_t from = 0; from < records.size(); from += kBatch) {
    std::string batch = "[";
    for (size_t i = from; i < std::min(records.size(), from + kBatch); ++i) {
      if (i > from) batch += ',';
      batch += records[i];
    }
    batch += ']';
    batches.push_back({{"input", {{"entities", json::parse(batch)}, {"organization_id", small.organization_id}}}});
  }
  exported.clear();
  exported.shrink_to_fit();
  const json balance_sheet = {{"organizationId", org}, {"asOfDate", "2025-12-31"}};

  bool trees_shown = false;
  // One restore into `target`: its ms, and the MB it wrote to `written`; with `other` the
  // large organization's balance sheet after the first batch (ms, not counted) to `during`.
  auto restore = [&](const std::filesystem::path& target, bool other, double& during, double& written) {
    std::unique_ptr<db::Database> database = db::Database::open_file(target);
    bridge::Bridge r(bridge::State{database.get(), nullptr});
    bridge::register_all_commands(r);
    call(r, "create_organization",
         {{"input", {{"name", "Toko Kecil"}, {"business_type", "retail"}, {"id", small.organization_id}}}});
    // The log is copied into the file once, at the end, in both restores alike: its cost
    // is part of the restore's, and the pages it holds say where the bytes went.
    {
      auto conn = database->lock();
      conn->exec("PRAGMA wal_autocheckpoint=0");
    }
    const auto start = Clock::now();
    const int64_t written_before = bytes_written();
    double paused = 0;
    Phase begin, apply, finish, copy;
    begin.run(*database, [&] { call(r, "begin_restore", {{"organizationId", small.organization_id}}); });
    for (size_t i = 0; i < batches.size(); ++i) {
      apply.run(*database, [&] {
        const json result = call(r, "apply_remote_changes", batches[i]).value();
        if (!result["errors"].empty()) throw Error("the restore refused " + result["errors"][0].dump());
      });
      if (other && i == 0) {
        const auto report = Clock::now();
        call(r, "generate_balance_sheet", balance_sheet);
        during = elapsed_ms(report);
        paused += during;
      }
    }
    finish.run(*database, [&] { call(r, "finish_restore", json::object()); });
    std::string trees;
    if (other && !trees_shown) {
      const auto pause = Clock::now();
      auto conn = database->lock();
      trees = "; the log's pages by b-tree: " + log_pages_by_tree(*conn, target, 4);
      trees_shown = true;
      paused += elapsed_ms(pause);
    }
    copy.run(*database, [&] {
      auto conn = database->lock();
      conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    std::printf(
        "  %s: begin_restore %s; %zu apply_remote_changes %s; finish_restore %s; the log copied into the file %s%s\n",
        other ? "beside the books" : "into an empty file", begin.text().c_str(), batches.size(), apply.text().c_str(),
        finish.text().c_str(), copy.text().c_str(), trees.c_str());
    written = static_cast<double>(bytes_written() - written_before) / 1e6;
    return elapsed_ms(start) - paused;
  };
  {
    auto conn = books.lock();
    conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  double best_empty = 1e300, best_beside = 1e300, during = 0, before = 1e300, empty_mb = 0, beside_mb = 0;
  for (int run = 0; run < 2; ++run) {
    remove_file(empty);
    double unused = 0;
    best_empty = std::min(best_empty, restore(empty, false, unused, empty_mb));
    remove_file(beside);
    std::filesystem::copy_file(file, beside);
    // On disk before the restore, as the books are: else the restore's first sync of
    // the file writes out the whole copy.
    if (const int fd = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    {
      std::unique_ptr<db::Database> database = db::Database::open_file(beside);
      bridge::Bridge r(bridge::State{database.get(), nullptr});
      bridge::register_all_commands(r);
      for (int i = 0; i < 3; ++i) {
        const auto report = Clock::now();
        call(r, "generate_balance_sheet", balance_sheet);
        before = std::min(before, elapsed_ms(report));
      }
    }
    double now = 0;
    const double ms = restore(beside, true, now, beside_mb);
    if (ms < best_beside) best_beside = ms, during = now;
  }
  remove_file(empty);
  remove_file(beside);
  std::printf(
      "restore of an organization of %lld entries (%zu records in batches of %zu) beside one of the books' size: "
      "%.1f ms (%.0f MB written); into an empty file: %.1f ms (%.0f MB); %.2f x (best of 2 each); the large "
      "organization's balance sheet during it: %.1f ms against %.1f ms before it (%.2f x)\n",
      static_cast<long long>(small.journal_entries), records.size(), kBatch, best_beside, beside_mb, best_empty,
      empty_mb, best_beside / best_empty, during, before, during / before);
  std::fflush(stdout);
}

// Runs a shell command, its output into `out`; wall time in ms, or -1.
double run_timed(const std::string& command, const std::string& out) {
  const auto start = Clock::now();
  const int rc = std::system((command + " > '" + out + "' 2>&1").c_str());
  const double ms = elapsed_ms(start);
  return rc == 0 ? ms : -1;
}

// `ledger` balance output (account TAB amount) summed over the accounts `pick` keeps.
double ledger_sum(const std::string& file, const std::function<double(const std::string&, double)>& pick) {
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr) return std::nan("");
  char line[512];
  double total = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char* tab = std::strchr(line, '\t');
    if (tab == nullptr) continue;
    *tab = '\0';
    total += pick(line, std::atof(tab + 1));
  }
  std::fclose(f);
  return total;
}

// The same books as a plain-text double-entry journal, and the established
// tool's balance reports timed next to the bridge's, with their totals
// compared. Skipped, with a note, when `ledger` is not installed.
void compare_with_ledger(bridge::Bridge& b, db::Database& database, const std::string& org, const std::string& dir,
                         int runs) {
  if (std::system("command -v ledger > /dev/null 2>&1") != 0) {
    std::printf(
        "\npeer comparison skipped: `ledger` is not installed (scripts/bench installs Debian's package "
        "when it can)\n");
    return;
  }
  const std::string journal = dir + "/books.ledger";
  {
    std::FILE* f = std::fopen(journal.c_str(), "w");
    if (f == nullptr) throw Error("cannot write " + journal);
    auto conn = database.lock();
    db::Statement st = conn->query(
        "SELECT je.id, je.date, je.description, a.code, jl.debit_amount - jl.credit_amount FROM journal_entries je "
        "JOIN journal_lines jl ON jl.journal_entry_id = je.id JOIN accounts a ON a.id = jl.account_id "
        "WHERE je.organization_id = ?1 AND je.is_posted = 1 ORDER BY je.date, je.entry_number, jl.rowid",
        org);
    std::string current;
    while (st.step()) {
      if (st.text(0) != current) {
        current = st.text(0);
        std::string description = st.text(2);
        for (char& c : description)
          if (c == '\n' || c == '\r' || c == ';') c = ' ';
        std::fprintf(f, "\n%s %s\n", st.text(1).c_str(), description.c_str());
      }
      std::fprintf(f, "    %s  %.2f\n", st.text(3).c_str(), st.real(4));
    }
    std::fclose(f);
  }
  const std::string base =
      "ledger -f '" + journal + "' --flat --no-total -F '%(account)\\t%(quantity(scrub(display_total)))\\n' bal";
  auto positive = [](const std::string&, double v) { return v > 0 ? v : 0.0; };
  auto assets = [](const std::string& a, double v) { return a.rfind("1-", 0) == 0 ? v : 0.0; };
  auto revenue = [](const std::string& a, double v) { return a.rfind("4-", 0) == 0 ? -v : 0.0; };
  struct Peer {
    const char* name;
    std::string command;
    json args;
    std::string field;
    std::string ledger_args;
    std::function<double(const std::string&, double)> pick;
  };
  const Peer peers[] = {
      {"trial balance, year 2025",
       "generate_trial_balance",
       {{"organizationId", org}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}},
       "/total_debit",
       " -b 2025-01-01 -e 2026-01-01",
       positive},
      {"balance sheet at 2025-12-31",
       "generate_balance_sheet",
       {{"organizationId", org}, {"asOfDate", "2025-12-31"}},
       "/total_assets",
       " -e 2026-01-01",
       assets},
      {"income statement, year 2025",
       "generate_income_statement",
       {{"organizationId", org}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}},
       "/total_revenue",
       " -b 2025-01-01 -e 2026-01-01",
       revenue},
      {"trial balance, all time",
       "generate_trial_balance",
       {{"organizationId", org}, {"startDate", "0000-01-01"}, {"endDate", "9999-12-31"}},
       "/total_debit",
       "",
       positive},
  };
  const int ledger_runs = std::max(1, std::min(runs, 3));
  std::printf("\npeer comparison with `ledger bal` on the same books (%s, min / median ms of %d runs)\n",
              journal.c_str(), ledger_runs);
  std::printf("%-30s %16s %18s %8s  %s\n", "report", "brivel in-process", "ledger bal", "ratio", "totals");
  for (const Peer& p : peers) {
    std::vector<double> ours, theirs;
    json reply;
    const std::string out = dir + "/ledger-out.txt";
    // Interleaved (ours, theirs, ours, theirs …) so that a change in the
    // machine's load during the comparison weighs on both sides alike.
    for (int i = 0; i < std::max(runs, 3); ++i) {
      const auto start = Clock::now();
      auto r = b.call(p.command, p.args);
      ours.push_back(elapsed_ms(start));
      if (r && r->ok) reply = r->value();
      else if (r) std::printf("  %s: %s\n", p.command.c_str(), r->error_text().c_str());
      if (i < ledger_runs) theirs.push_back(run_timed(base + p.ledger_args, out));
    }
    const double shown = figure_at(reply, p.field);
    const double peer = ledger_sum(out, p.pick);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double ratio = median_of(theirs) / median_of(ours);
    char agree[96];
    if (std::fabs(shown - peer) < 0.005) std::snprintf(agree, sizeof agree, "agree (%.2f)", shown);
    else std::snprintf(agree, sizeof agree, "DIFFER: %.2f against %.2f", shown, peer);
    std::printf("%-30s %7.1f / %7.1f %8.0f / %7.0f %7.0fx  %s\n", p.name, ours.front(), median_of(ours), theirs.front(),
                median_of(theirs), ratio, agree);
  }
}

}  // namespace

// ---- costs that must follow what the user looks at, not the books' length or size ----

// Calls a command and fails the run when it fails.
json call_ok(bridge::Bridge& b, const std::string& command, const json& args) {
  auto reply = b.call(command, args);
  if (!reply || !reply->ok) throw Error(command + " failed: " + (reply ? reply->error_text() : ""));
  return reply->value();
}

// Books of the generator at `size`, made in `dir` once, opened with a bridge.
struct SmallBooks {
  std::unique_ptr<db::Database> database;
  std::unique_ptr<bridge::Bridge> bridge;
  std::string org;
  std::unique_ptr<ai::AIProviderState> assistant =
      std::make_unique<ai::AIProviderState>(ai::AIProviderState{std::make_unique<ai::stub_provider::StubProvider>()});
};
SmallBooks open_books(const std::filesystem::path& file, const bench::BookSize& size) {
  const bench::GeneratedBooks made = bench::generate_books(file, size);
  SmallBooks out{db::Database::open_file(file), nullptr, made.organization_id};
  out.bridge = std::make_unique<bridge::Bridge>(bridge::State{out.database.get(), out.assistant.get()});
  bridge::register_all_commands(*out.bridge);
  // The first report reads every date in: a once-only cost, not timed here.
  call_ok(*out.bridge, "generate_trial_balance",
          {{"organizationId", out.org}, {"startDate", "1900-01-01"}, {"endDate", "2999-12-31"}});
  return out;
}

// Median ms of `runs` postings of one rent payment dated `date`, and of the
// balance sheet right after each, and of the trial balance of the posting's
// year (also right after a posting).
struct PostingCosts {
  double posting = 0, balance_sheet = 0, year_trial_balance = 0;
  double posting_cpu = 0;  // the thread's CPU ms, which a core shared with other work does not add to
};
PostingCosts posting_costs(SmallBooks& books, const std::string& date, int runs) {
  const json input = rent_paid_in_cash(*books.database, books.org, date);
  const json sheet = {{"organizationId", books.org}, {"asOfDate", date}};
  const json year = {{"organizationId", books.org},
                     {"startDate", date.substr(0, 4) + "-01-01"},
                     {"endDate", date.substr(0, 4) + "-12-31"}};
  std::vector<double> posting, posting_cpu, balance, trial;
  std::vector<std::string> made;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    const double cpu = thread_cpu_ms();
    made.push_back(call_ok(*books.bridge, "create_journal_entry", input)["id"]);
    posting_cpu.push_back(thread_cpu_ms() - cpu);
    posting.push_back(elapsed_ms(start));
    start = Clock::now();
    call_ok(*books.bridge, "generate_balance_sheet", sheet);
    balance.push_back(elapsed_ms(start));
    made.push_back(call_ok(*books.bridge, "create_journal_entry", input)["id"]);
    start = Clock::now();
    call_ok(*books.bridge, "generate_trial_balance", year);
    trial.push_back(elapsed_ms(start));
  }
  remove_entries(*books.database, made);
  return {median_of(posting), median_of(balance), median_of(trial), median_of(posting_cpu)};
}

// The postings the books see most, timed in turns on one set of books: a journal entry
// of two lines, an invoice of three service lines and a paid expense. Medians of the
// thread's CPU ms and the wall ms, and the bytes handed to write() per posting (the log
// and the file: the same for the same work on any machine).
struct PostingKinds {
  Timing entry, invoice, expense;
  double entry_kb = 0, invoice_kb = 0, expense_kb = 0;
};
PostingKinds posting_kinds(SmallBooks& books, int runs) {
  std::string customer;
  {
    auto conn = books.database->lock();
    customer = *conn->query_text(
        "SELECT id FROM contacts WHERE organization_id = ?1 AND contact_type = 'customer' LIMIT 1", books.org);
  }
  const std::string date = "2025-06-15";
  const json entry = rent_paid_in_cash(*books.database, books.org, date);
  json lines = json::array();
  for (int i = 0; i < 3; ++i)
    lines.push_back(
        {{"description", "Jasa (bench) " + std::to_string(i)}, {"quantity", 1 + i}, {"unit_price", 250000}});
  const json invoice = {{"input",
                         {{"organization_id", books.org},
                          {"contact_id", customer},
                          {"date", date},
                          {"due_date", date},
                          {"lines", lines}}}};
  const json expense = {{"input",
                         {{"organization_id", books.org},
                          {"date", date},
                          {"account_code", "5-1002"},
                          {"description", "Listrik (bench)"},
                          {"amount", 350000},
                          {"is_paid", true}}}};
  struct Kind {
    const char* command;
    const json* args;
    std::vector<double> cpu, wall, kb;
  };
  Kind kinds[] = {{"create_journal_entry", &entry, {}, {}, {}},
                  {"create_invoice", &invoice, {}, {}, {}},
                  {"create_expense", &expense, {}, {}, {}}};
  for (int i = 0; i < runs; ++i) {
    for (Kind& k : kinds) {
      const int64_t bytes = bytes_written();
      const auto start = Clock::now();
      const double cpu = thread_cpu_ms();
      call_ok(*books.bridge, k.command, *k.args);
      k.cpu.push_back(thread_cpu_ms() - cpu);
      k.wall.push_back(elapsed_ms(start));
      k.kb.push_back(static_cast<double>(bytes_written() - bytes) / 1024);
    }
  }
  auto timing = [](const Kind& k) { return Timing{median_of(k.wall), median_of(k.cpu)}; };
  return {timing(kinds[0]),       timing(kinds[1]),       timing(kinds[2]),
          median_of(kinds[0].kb), median_of(kinds[1].kb), median_of(kinds[2].kb)};
}

// Takes and acknowledges the organization's outbox until it is empty, as the page's first
// push does. False where the books keep no outbox (a release from before it).
bool push_once(SmallBooks& books) {
  for (;;) {
    const auto page = books.bridge->call("take_sync_outbox", {{"organizationId", books.org}, {"limit", nullptr}});
    if (!page || !page->ok) return false;
    if (page->value()["up_to"].is_null()) return true;
    call_ok(*books.bridge, "ack_sync_outbox", {{"organizationId", books.org}, {"upTo", page->value()["up_to"]}});
  }
}

// The previous release's (77511f3) figures for posting_kinds on 3-year books of
// `--scale 0.2` (20,000 entries): this bench's source built against that release
// (Release, `--ratios --scale 0.2 --only postings`; that release keeps no outbox), the
// least of the medians of 11 runs at load average 10-17, each figure on its own; see
// bench/README.md. The bounds: a posting within 1.10x its CPU and 1.15x its time, whether
// the books were ever pushed or not. The bytes are the same on any machine; on a loaded
// one the times are best compared in runs of the two builds in turn.
struct ReleasePosting {
  const char* name;
  double cpu, wall, kb;
};
constexpr ReleasePosting kReleasePostings[] = {
    {"journal entry", 3.950, 5.412, 381.1}, {"invoice", 2.730, 4.353, 281.1}, {"expense", 3.085, 4.524, 329.1}};
constexpr double kReleasePostingScale = 0.2;

void print_postings_beside_release(const std::filesystem::path& dir, double scale, int runs) {
  bench::BookSize size = bench::BookSize{}.scaled(scale);
  size.journal_entries = std::max<int64_t>(1000, static_cast<int64_t>(100'000 * scale));
  SmallBooks books = open_books(dir / "postings.db", size);
  if (scale != kReleasePostingScale)
    std::printf("(the previous release's figures below are of --scale %.2f books)\n", kReleasePostingScale);
  std::printf("a posting on %lld entries' books beside 77511f3 (medians of %d runs; cpu ms / ms / KiB written)\n",
              static_cast<long long>(size.journal_entries), runs);
  for (const bool pushed : {false, true}) {
    if (pushed && !push_once(books)) {
      std::printf("  (these books keep no outbox: pushed once is the same)\n");
      break;
    }
    const PostingKinds now = posting_kinds(books, runs);
    const std::pair<Timing, double> figures[] = {
        {now.entry, now.entry_kb}, {now.invoice, now.invoice_kb}, {now.expense, now.expense_kb}};
    std::printf("  %s:\n", pushed ? "pushed once" : "never pushed");
    for (int k = 0; k < 3; ++k) {
      const ReleasePosting& then = kReleasePostings[k];
      const auto& [timing, kb] = figures[k];
      std::printf(
          "    %-14s now %6.3f / %6.3f / %6.1f   77511f3 %6.3f / %6.3f / %6.1f   now / 77511f3 cpu %.2f, "
          "time %.2f, bytes %.2f\n",
          then.name, timing.cpu, timing.wall, kb, then.cpu, then.wall, then.kb, timing.cpu / then.cpu,
          timing.wall / then.wall, kb / then.kb);
    }
  }
}

// Median CPU ms of what the dashboard opens with (its metrics and extra), the
// notifications and the assistant's insight: each reads the books' balances
// and a few recent periods, so each must cost the same on books of many years
// as on books of few with the same entries. CPU time: on a shared machine the
// wall time of a few milliseconds is mostly the waits for a core.
struct ReadingCosts {
  double metrics = 0, extra = 0, notifications = 0, insight = 0;
};
ReadingCosts reading_costs(SmallBooks& books, int runs) {
  const json org = {{"organizationId", books.org}};
  // "Today" inside the books, as the pages would open them then.
  clock::set_fixed(clock::parse_rfc3339("2025-12-20T09:00:00Z"));
  std::vector<double> metrics, extra, notifications, insight;
  for (int i = 0; i < runs; ++i) {
    for (auto [command, into] :
         {std::pair{"get_dashboard_metrics", &metrics}, std::pair{"get_dashboard_extra", &extra},
          std::pair{"get_notifications", &notifications}, std::pair{"get_ai_insight", &insight}}) {
      const double start = thread_cpu_ms();
      call_ok(*books.bridge, command, org);
      into->push_back(thread_cpu_ms() - start);
    }
  }
  clock::set_fixed(std::nullopt);
  return {median_of(metrics), median_of(extra), median_of(notifications), median_of(insight)};
}

// Median ms of opening the sales list (its first page with the header's
// counts), of saving an invoice followed by that list again, and of the
// contacts list with each contact's open receivable and payable (the contacts
// page; the sales form asks for the customers alone), right after that save,
// on each of `books`, timed in turns (one run on each, then the next), so that
// a change in the machine's load weighs on all alike.
struct ListCosts {
  double open = 0, save = 0, contacts = 0, customers = 0;
  // CPU ms: the sales list searched for a customer's name, a number and a text
  // that matches nothing, and the last page of the sales and purchase lists.
  double by_name = 0, by_number = 0, no_match = 0, last_sales = 0, last_purchases = 0;
};
std::vector<ListCosts> list_costs(std::vector<SmallBooks>& books, int runs) {
  struct Asked {
    json page, invoice, contacts, customers;
  };
  std::vector<Asked> asked;
  for (SmallBooks& b : books) {
    std::string customer;
    {
      auto conn = b.database->lock();
      customer = *conn->query_text("SELECT id FROM contacts WHERE organization_id = ?1 LIMIT 1", b.org);
    }
    asked.push_back({{{"organizationId", b.org}, {"page", 1}, {"pageSize", 20}},
                     {{"input",
                       {{"organization_id", b.org},
                        {"contact_id", customer},
                        {"date", "2025-12-20"},
                        {"due_date", "2026-01-19"},
                        {"lines", {{{"description", "Jasa (bench)"}, {"quantity", 1}, {"unit_price", 1000000}}}}}}},
                     {{"organizationId", b.org}},
                     {{"organizationId", b.org}, {"contactType", "customer"}}});
  }
  std::vector<std::vector<double>> open(books.size()), save(books.size()), contacts(books.size()),
      customers(books.size());
  std::vector<std::vector<double>> searched[3], last_sales(books.size()), last_purchases(books.size());
  for (auto& v : searched) v.resize(books.size());
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < books.size(); ++k) {
      auto start = Clock::now();
      call_ok(*books[k].bridge, "list_invoice_page", asked[k].page);
      open[k].push_back(elapsed_ms(start));
      start = Clock::now();
      call_ok(*books[k].bridge, "create_invoice", asked[k].invoice);
      call_ok(*books[k].bridge, "list_invoice_page", asked[k].page);
      save[k].push_back(elapsed_ms(start));
      start = Clock::now();
      call_ok(*books[k].bridge, "list_contacts", asked[k].contacts);
      contacts[k].push_back(elapsed_ms(start));
      start = Clock::now();
      call_ok(*books[k].bridge, "list_contacts", asked[k].customers);
      customers[k].push_back(elapsed_ms(start));
      const char* texts[] = {"Budi", "0042", "tidak ada yang cocok"};
      for (int t = 0; t < 3; ++t) {
        const double cpu = thread_cpu_ms();
        call_ok(*books[k].bridge, "list_invoice_page",
                {{"organizationId", books[k].org}, {"search", texts[t]}, {"page", 1}, {"pageSize", 20}});
        searched[t][k].push_back(thread_cpu_ms() - cpu);
      }
      for (auto [command, into] :
           {std::pair{"list_invoice_page", &last_sales[k]}, std::pair{"list_bill_page", &last_purchases[k]}}) {
        const double cpu = thread_cpu_ms();
        call_ok(*books[k].bridge, command, {{"organizationId", books[k].org}, {"page", 1'000'000}, {"pageSize", 20}});
        into->push_back(thread_cpu_ms() - cpu);
      }
    }
  }
  std::vector<ListCosts> out;
  for (size_t k = 0; k < books.size(); ++k)
    out.push_back({median_of(open[k]), median_of(save[k]), median_of(contacts[k]), median_of(customers[k]),
                   median_of(searched[0][k]), median_of(searched[1][k]), median_of(searched[2][k]),
                   median_of(last_sales[k]), median_of(last_purchases[k])});
  return out;
}

// Wall and CPU ms of saving one invoice and one bill of `lines` lines each
// (every line a product of the books, in turn, so each product moves
// several times in the one document), the best of `runs`.
struct DocumentCosts {
  Timing invoice, bill;
};
DocumentCosts document_costs(SmallBooks& books, int lines, int runs) {
  std::string customer, supplier;
  std::vector<std::string> products;
  {
    auto conn = books.database->lock();
    customer = *conn->query_text(
        "SELECT id FROM contacts WHERE organization_id = ?1 AND contact_type = 'customer' LIMIT 1", books.org);
    supplier = *conn->query_text(
        "SELECT id FROM contacts WHERE organization_id = ?1 AND contact_type = 'supplier' LIMIT 1", books.org);
    auto st = conn->query("SELECT id FROM products WHERE organization_id = ?1 ORDER BY id LIMIT 50", books.org);
    while (st.step()) products.push_back(st.text(0));
  }
  json sold = json::array(), bought = json::array();
  for (int i = 0; i < lines; ++i) {
    const std::string& product = products[static_cast<size_t>(i) % products.size()];
    sold.push_back({{"product_id", product}, {"description", "Barang (bench)"}, {"quantity", 1}, {"unit_price", 1000}});
    bought.push_back(
        {{"product_id", product}, {"description", "Barang (bench)"}, {"quantity", 2}, {"unit_price", 400}});
  }
  const json invoice = {{"input",
                         {{"organization_id", books.org},
                          {"contact_id", customer},
                          {"date", "2025-12-20"},
                          {"due_date", "2026-01-19"},
                          {"lines", sold}}}};
  const json bill = {{"input",
                      {{"organization_id", books.org},
                       {"contact_id", supplier},
                       {"date", "2025-12-20"},
                       {"due_date", "2026-01-19"},
                       {"category", "inventory"},
                       {"is_paid", false},
                       {"lines", bought}}}};
  auto best = [&](const std::string& command, const json& args) {
    Timing out{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      const double cpu = thread_cpu_ms();
      call_ok(*books.bridge, command, args);
      out.cpu = std::min(out.cpu, thread_cpu_ms() - cpu);
      out.wall = std::min(out.wall, elapsed_ms(start));
    }
    return out;
  };
  DocumentCosts out;
  out.bill = best("create_bill", bill);
  out.invoice = best("create_invoice", invoice);
  return out;
}

// The previous release's (77511f3) thread CPU ms for the same documents: the
// least of five runs (each the best of 3) of this bench's own source built
// against that release (Release, `--ratios --scale 0.05 --only documents`) on
// the same seeded books; see bench/README.md. The bounds: a 2,000-line
// document within 2x of it, and twice the lines at most 2.5x the time.
struct ReleaseDocuments {
  int lines;
  double invoice, bill;
};
constexpr ReleaseDocuments kReleaseDocuments[] = {{1000, 38.5, 31.2}, {2000, 77.1, 62.2}, {4000, 161.1, 131.1}};
constexpr double kReleaseScale = 0.05;

// Prints each line count's CPU beside the previous release's and the ratio of
// 4,000 to 2,000 lines (`costs` for 1,000, 2,000 and 4,000 lines).
void print_documents_beside_release(const DocumentCosts (&costs)[3], double scale) {
  if (scale != kReleaseScale)
    std::printf("(the previous release's figures below are of --scale %.2f books)\n", kReleaseScale);
  std::printf("%-34s %18s %18s %18s\n", "cpu ms, invoice / bill", "77511f3", "now", "now / 77511f3");
  for (int k = 0; k < 3; ++k) {
    const ReleaseDocuments& then = kReleaseDocuments[k];
    std::printf("%5d lines %22s %8.1f / %-8.1f %8.1f / %-8.1f %8.2f / %-8.2f\n", then.lines, "", then.invoice,
                then.bill, costs[k].invoice.cpu, costs[k].bill.cpu, costs[k].invoice.cpu / then.invoice,
                costs[k].bill.cpu / then.bill);
  }
  std::printf("4000 / 2000 lines (cpu): invoice %.2f, bill %.2f (77511f3: %.2f, %.2f)\n",
              costs[2].invoice.cpu / costs[1].invoice.cpu, costs[2].bill.cpu / costs[1].bill.cpu,
              kReleaseDocuments[2].invoice / kReleaseDocuments[1].invoice,
              kReleaseDocuments[2].bill / kReleaseDocuments[1].bill);
}

void print_document_ratios(const std::filesystem::path& dir, double scale, int runs) {
  bench::BookSize size = bench::BookSize{}.scaled(std::min(scale, 0.1));
  SmallBooks books = open_books(dir / "documents.db", size);
  std::printf("a document's cost by its lines (best of %d, ms; cpu in brackets)\n", runs);
  const int counts[] = {1000, 2000, 4000};
  DocumentCosts costs[3];
  for (int k = 0; k < 3; ++k) {
    costs[k] = document_costs(books, counts[k], runs);
    std::printf("%5d lines: invoice %.1f (cpu %.1f), bill %.1f (cpu %.1f)\n", counts[k], costs[k].invoice.wall,
                costs[k].invoice.cpu, costs[k].bill.wall, costs[k].bill.cpu);
  }
  for (int k = 1; k < 3; ++k)
    std::printf("%d / %d lines: invoice %.2f (cpu %.2f), bill %.2f (cpu %.2f)\n", counts[k], counts[k - 1],
                costs[k].invoice.wall / costs[k - 1].invoice.wall, costs[k].invoice.cpu / costs[k - 1].invoice.cpu,
                costs[k].bill.wall / costs[k - 1].bill.wall, costs[k].bill.cpu / costs[k - 1].bill.cpu);
  print_documents_beside_release(costs, scale);
}

// The expenses list and the month's closing checklist, which must follow what they show:
// the expenses list's first and last page and the whole list of 60 expenses on books of 1x,
// 10x and 100x the entries (and the list of an organization with none, before they are
// written), and the checklist of one month on books of 10x the entries over 10x the years
// (the month holds alike) and over the same years (the month holds 10x). CPU ms, medians.
void print_lookup_ratios(const std::filesystem::path& dir, double scale, int runs) {
  const int64_t base = std::max<int64_t>(1000, static_cast<int64_t>(10'000 * scale));
  struct Lookup {
    int64_t entries = 0;
    double none = 0, first = 0, last = 0, whole = 0;
  };
  auto cpu_of = [&](SmallBooks& books, const char* command, const json& args) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
      const double start = thread_cpu_ms();
      call_ok(*books.bridge, command, args);
      v.push_back(thread_cpu_ms() - start);
    }
    return median_of(v);
  };
  std::printf("the expenses list and the closing checklist (cpu ms, medians of %d runs)\n", runs);
  Lookup lookups[3];
  for (int k = 0; k < 3; ++k) {
    bench::BookSize size = bench::BookSize{}.scaled(scale);
    size.journal_entries = base * (k == 0 ? 1 : k == 1 ? 10 : 100);
    size.invoices = std::min<int64_t>(size.invoices, size.journal_entries / 10);
    size.bills = std::min<int64_t>(size.bills, size.journal_entries / 20);
    SmallBooks books = open_books(dir / ("expenses" + std::to_string(k) + ".db"), size);
    const json org = {{"organizationId", books.org}};
    Lookup& l = lookups[k];
    l.entries = size.journal_entries;
    l.none = cpu_of(books, "list_expenses", org);
    for (int i = 0; i < 60; ++i)
      call_ok(*books.bridge, "create_expense",
              {{"input",
                {{"organization_id", books.org},
                 {"date", "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)},
                 {"account_code", "5-1002"},
                 {"description", "Listrik (bench) " + std::to_string(i)},
                 {"amount", 1000 + i},
                 {"is_paid", i % 2 == 0}}}});
    l.first = cpu_of(books, "list_expense_page", {{"organizationId", books.org}, {"page", 1}, {"pageSize", 20}});
    l.last = cpu_of(books, "list_expense_page", {{"organizationId", books.org}, {"page", 1'000'000}, {"pageSize", 20}});
    l.whole = cpu_of(books, "list_expenses", org);
    std::printf("%8lld entries: list_expenses with none %.3f, with 60 %.3f; list_expense_page first %.3f, last %.3f\n",
                static_cast<long long>(l.entries), l.none, l.whole, l.first, l.last);
  }
  for (int k = 1; k < 3; ++k)
    std::printf("%lld / %lld entries: list_expenses with none %.2f, with 60 %.2f; page first %.2f, last %.2f\n",
                static_cast<long long>(lookups[k].entries), static_cast<long long>(lookups[0].entries),
                lookups[k].none / lookups[0].none, lookups[k].whole / lookups[0].whole,
                lookups[k].first / lookups[0].first, lookups[k].last / lookups[0].last);

  // 3 years of `base` entries, then 10x the entries over 30 years and over the same 3.
  const json month = {{"periodStart", "2025-06-01"}, {"periodEnd", "2025-06-30"}};
  double checklist[3] = {};
  const char* names[3] = {"3 years", "10x over 30 years", "10x over 3 years"};
  for (int k = 0; k < 3; ++k) {
    bench::BookSize size = bench::BookSize{}.scaled(scale);
    size.journal_entries = base * (k == 0 ? 1 : 10);
    size.years = k == 1 ? 30 : 3;
    size.first_year = 2026 - size.years;
    size.invoices = std::min<int64_t>(size.invoices, size.journal_entries / 10);
    size.bills = std::min<int64_t>(size.bills, size.journal_entries / 20);
    SmallBooks books = open_books(dir / ("checklist" + std::to_string(k) + ".db"), size);
    json args = month;
    args["organizationId"] = books.org;
    checklist[k] = cpu_of(books, "get_closing_checklist", args);
    std::printf("closing checklist of 2025-06, %lld entries, %s: %.3f\n", static_cast<long long>(size.journal_entries),
                names[k], checklist[k]);
  }
  std::printf("closing checklist: 10x books over 10x years / 1x %.2f; 10x books over the same years / 1x %.2f\n",
              checklist[1] / checklist[0], checklist[2] / checklist[0]);
}

// ---- the outbox beside the books ----

// Bytes of `file` written compactly, with or without its outbox, as another file.
double compact_mb(const std::filesystem::path& file, const std::filesystem::path& to, bool empty_outbox) {
  std::filesystem::remove(to);
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  const std::string sql =
      std::string(empty_outbox ? "DELETE FROM sync_outbox; " : "") + "VACUUM INTO '" + to.string() + "';";
  const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(raw);
  if (rc != SQLITE_OK) throw Error("cannot write a compact copy of " + file.string());
  return static_cast<double>(std::filesystem::file_size(to)) / 1e6;
}

// How the books written by write_books keep an outbox.
enum class Outbox {
  never_pushed,  // an organization made here and never pushed: none until its first push
  pushed,        // pushed once (and offline since): every change from then on
  none,          // the outbox's triggers dropped, as books that keep none
};

// `writes` commands as the pages call them, into a new file: entries, new contacts, edits
// of a few contacts again and again, invoices and their payments. Answers the ms taken.
double write_books(const std::filesystem::path& file, int64_t writes, Outbox outbox) {
  auto database = db::Database::open_file(file);
  ai::AIProviderState assistant{std::make_unique<ai::stub_provider::StubProvider>()};
  bridge::Bridge b(bridge::State{database.get(), &assistant});
  bridge::register_all_commands(b);
  const std::string org =
      call_ok(b, "create_organization", {{"input", {{"name", "Toko Outbox"}, {"business_type", "retail"}}}})["id"];
  std::string cash, capital;
  {
    auto conn = database->lock();
    cash = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
    capital = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '3-1000'", org);
    if (outbox == Outbox::none) {
      std::vector<db::SchemaObject> outbox_triggers = db::sync_outbox::triggers(*conn);
      std::erase_if(outbox_triggers, [](const db::SchemaObject& t) { return !t.name.starts_with("sync_outbox_"); });
      db::drop_schema_objects(*conn, outbox_triggers);
      conn->exec("DROP TRIGGER sync_one_pending_change; DELETE FROM sync_outbox;");
    }
  }
  if (outbox == Outbox::pushed) {
    const json page = call_ok(b, "take_sync_outbox", {{"organizationId", org}, {"limit", nullptr}});
    call_ok(b, "ack_sync_outbox", {{"organizationId", org}, {"upTo", page["up_to"]}});
  }
  std::vector<std::string> contacts;
  std::string last_invoice;
  const auto start = Clock::now();
  for (int64_t i = 0; i < writes; ++i) {
    const std::string date = "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
    switch (i % 10) {
      case 6:
        contacts.push_back(call_ok(b, "create_contact",
                                   {{"input",
                                     {{"organization_id", org},
                                      {"name", "Pelanggan " + std::to_string(i)},
                                      {"contact_type", "customer"}}}})["id"]);
        break;
      case 7:
        call_ok(b, "update_contact",
                {{"input",
                  {{"id", contacts[static_cast<size_t>(i / 10) % std::min<size_t>(contacts.size(), 5)]},
                   {"name", "Pelanggan tetap " + std::to_string(i)},
                   {"contact_type", "customer"}}}});
        break;
      case 8:
        last_invoice = call_ok(b, "create_invoice",
                               {{"input",
                                 {{"organization_id", org},
                                  {"contact_id", contacts.back()},
                                  {"date", date},
                                  {"due_date", date},
                                  {"lines",
                                   {{{"product_id", nullptr},
                                     {"description", "Jasa"},
                                     {"quantity", 1},
                                     {"unit_price", 1000 + i}}}}}}})["id"];
        break;
      case 9:
        call_ok(b, "record_invoice_payment",
                {{"input",
                  {{"invoice_id", last_invoice}, {"amount", 1000 + i - 1}, {"date", date}, {"organization_id", org}}}});
        break;
      default:
        call_ok(b, "create_journal_entry",
                {{"input",
                  {{"organization_id", org},
                   {"date", date},
                   {"description", "Setoran " + std::to_string(i)},
                   {"lines",
                    {{{"account_id", cash}, {"debit_amount", 1000 + i}, {"credit_amount", 0}},
                     {{"account_id", capital}, {"debit_amount", 0}, {"credit_amount", 1000 + i}}}}}}});
    }
  }
  const double ms = elapsed_ms(start);
  database->lock()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return ms;
}

double file_mb(const std::filesystem::path& file) {
  return static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

// Rows of a file's outbox.
int64_t outbox_rows(const std::filesystem::path& file) {
  int64_t rows = 0;
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sync_outbox", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close_v2(raw);
  return rows;
}

// What the outbox costs a user who never signs in, one who pushed once and stays offline,
// and what the first sign-in's push costs. After `writes` commands (see write_books), the
// outbox's rows and the file beside the same books with the outbox emptied and the file
// written compactly, and beside a file of the same writes that kept no outbox (which keeps
// the books' own slack, as the user's file does); and on generated books of an
// organization never pushed, the page's first push (a page taken and acknowledged until
// none is left) against one export of the same books.
void print_outbox_ratios(const std::filesystem::path& dir, double scale, int runs) {
  const int64_t writes = std::max<int64_t>(1000, static_cast<int64_t>(10'000 * scale));
  const std::filesystem::path bare = dir / "outbox-none.db";
  const double bare_ms = write_books(bare, writes, Outbox::none);
  std::printf("%lld writes through the commands into books keeping no outbox: %.2f MB (%.0f ms)\n",
              static_cast<long long>(writes), file_mb(bare), bare_ms);
  for (const Outbox kind : {Outbox::never_pushed, Outbox::pushed}) {
    const std::filesystem::path file = dir / "outbox-writes.db";
    std::filesystem::remove(file);
    const double ms = write_books(file, writes, kind);
    const int64_t rows = outbox_rows(file);
    const double without_mb = compact_mb(file, dir / "outbox-without.db", true);
    std::printf(
        "  %s: %lld outbox rows; the file %.2f MB (%.0f ms), / the same emptied and compacted %.3f, / the books "
        "keeping none %.3f\n",
        kind == Outbox::pushed ? "pushed once before them" : "never pushed", static_cast<long long>(rows),
        file_mb(file), ms, file_mb(file) / without_mb, file_mb(file) / file_mb(bare));
  }

  bench::BookSize size = bench::BookSize{}.scaled(scale);
  SmallBooks books = open_books(dir / "outbox-push.db", size);
  // As the books of an organization made here and never pushed.
  auto never_pushed = [&] {
    auto conn = books.database->lock();
    conn->exec("DELETE FROM sync_outbox");
    db::sync_outbox::hold_until_first_take(*conn, books.org);
  };
  std::vector<double> export_ms, push_ms;
  int64_t records = 0, pages = 0;
  for (int run = 0; run < std::max(1, std::min(runs, 3)); ++run) {
    auto start = Clock::now();
    call_ok(*books.bridge, "export_all_for_sync", {{"organizationId", books.org}});
    export_ms.push_back(elapsed_ms(start));
    never_pushed();
    start = Clock::now();
    records = pages = 0;
    for (;;) {
      const json page = call_ok(*books.bridge, "take_sync_outbox", {{"organizationId", books.org}, {"limit", nullptr}});
      if (page["up_to"].is_null()) break;
      records += static_cast<int64_t>(page["records"].size());
      ++pages;
      call_ok(*books.bridge, "ack_sync_outbox", {{"organizationId", books.org}, {"upTo", page["up_to"]}});
    }
    push_ms.push_back(elapsed_ms(start));
  }
  std::printf(
      "first push of %lld entries' books: %lld records in %lld pages taken and acknowledged %.0f ms, "
      "export_all_for_sync %.0f ms: push / export %.2f (medians)\n",
      static_cast<long long>(size.journal_entries), static_cast<long long>(records), static_cast<long long>(pages),
      median_of(push_ms), median_of(export_ms), median_of(push_ms) / median_of(export_ms));
}

// Prints each cost beside the same cost on books where it must be the same:
// postings and the balance sheet on 30-year against 3-year books of one size,
// the balance sheet against the year's trial balance, the list at 50,000
// against 50 invoices (each scaled by `scale`).
void print_ratios(const std::filesystem::path& dir, double scale, int runs, const std::string& only) {
  const int64_t entries = std::max<int64_t>(1000, static_cast<int64_t>(100'000 * scale));
  if (only.empty() || only == "documents") print_document_ratios(dir, scale, std::max(1, std::min(runs, 3)));
  if (only == "documents") return;
  if (only.empty() || only == "outbox") print_outbox_ratios(dir, scale, runs);
  if (only == "outbox") return;
  std::printf("costs that follow what is looked at (%lld entries; medians of %d runs, ms)\n",
              static_cast<long long>(entries), runs);
  PostingCosts by_years[2];
  ReadingCosts reads[2];
  if (only.empty() || only == "postings") print_postings_beside_release(dir, scale, runs);
  for (int k = 0; k < 2 && (only.empty() || only == "postings"); ++k) {
    bench::BookSize size = bench::BookSize{}.scaled(scale);
    size.journal_entries = entries;
    size.years = k == 0 ? 3 : 30;
    size.first_year = 2026 - size.years;
    SmallBooks books = open_books(dir / (k == 0 ? "years3.db" : "years30.db"), size);
    by_years[k] = posting_costs(books, "2025-06-15", runs);
    reads[k] = reading_costs(books, runs);
    std::printf(
        "%2d-year books: posting %.2f (cpu %.2f), balance sheet right after it %.2f, the year's trial balance %.2f "
        "(balance sheet / trial balance %.2f)\n",
        size.years, by_years[k].posting, by_years[k].posting_cpu, by_years[k].balance_sheet,
        by_years[k].year_trial_balance, by_years[k].balance_sheet / by_years[k].year_trial_balance);
    std::printf("%2d-year books (cpu): dashboard metrics %.2f, extra %.2f, notifications %.2f, insight %.2f\n",
                size.years, reads[k].metrics, reads[k].extra, reads[k].notifications, reads[k].insight);
  }
  if (only.empty() || only == "postings")
    std::printf("30-year / 3-year books: posting %.2f, balance sheet after posting %.2f\n",
                by_years[1].posting / by_years[0].posting, by_years[1].balance_sheet / by_years[0].balance_sheet);
  if (only.empty() || only == "postings")
    std::printf("30-year / 3-year books (cpu): dashboard metrics %.2f, extra %.2f, notifications %.2f, insight %.2f\n",
                reads[1].metrics / reads[0].metrics, reads[1].extra / reads[0].extra,
                reads[1].notifications / reads[0].notifications, reads[1].insight / reads[0].insight);
  if (only.empty() || only == "lists" || only == "lookups") print_lookup_ratios(dir, scale, runs);
  if (!only.empty() && only != "lists") return;
  const int64_t counts[2] = {50, std::max<int64_t>(50, static_cast<int64_t>(50'000 * scale))};
  std::vector<SmallBooks> books;
  for (int k = 0; k < 2; ++k) {
    bench::BookSize size = bench::BookSize{}.scaled(scale);
    size.invoices = counts[k];
    size.journal_entries = std::max<int64_t>(2 * counts[k] + 2 * size.bills + 1000, 1000);
    books.push_back(open_books(dir / ("invoices" + std::to_string(counts[k]) + ".db"), size));
  }
  const std::vector<ListCosts> lists = list_costs(books, runs);
  for (int k = 0; k < 2; ++k) {
    std::printf(
        "%lld invoices: sales list opened %.2f, an invoice saved and the list again %.2f, contacts listed %.2f, "
        "customers listed %.2f\n",
        static_cast<long long>(counts[k]), lists[k].open, lists[k].save, lists[k].contacts, lists[k].customers);
  }
  for (int k = 0; k < 2; ++k)
    std::printf(
        "%lld invoices (cpu): searched for a name %.2f, a number %.2f, nothing %.2f; last page of sales %.2f, of "
        "purchases %.2f\n",
        static_cast<long long>(counts[k]), lists[k].by_name, lists[k].by_number, lists[k].no_match, lists[k].last_sales,
        lists[k].last_purchases);
  std::printf(
      "%lld / 50 invoices (cpu): search for a name %.2f, a number %.2f, nothing %.2f; last page of sales %.2f, of "
      "purchases %.2f\n",
      static_cast<long long>(counts[1]), lists[1].by_name / lists[0].by_name, lists[1].by_number / lists[0].by_number,
      lists[1].no_match / lists[0].no_match, lists[1].last_sales / lists[0].last_sales,
      lists[1].last_purchases / lists[0].last_purchases);
  std::printf("%lld / 50 invoices: list opened %.2f, save %.2f, contacts %.2f, customers %.2f\n",
              static_cast<long long>(counts[1]), lists[1].open / lists[0].open, lists[1].save / lists[0].save,
              lists[1].contacts / lists[0].contacts, lists[1].customers / lists[0].customers);
}

// `--only deletion`: the organization's deletion beside another organization (20 entries
// of its own), as the actions time it: in the books restored from their export into a fresh
// file (what a restore keeps per record is deleted too), made once and copied for each run,
// against the export of the same copy timed right before the deletion (on a shared machine
// the load moves from minute to minute; the first export after opening is not counted).
void time_deletion_beside(db::Database& books, const std::string& org, int runs, const std::string& dir) {
  const std::filesystem::path restored = std::filesystem::path(dir) / "deletion-restored.db";
  const std::filesystem::path copy = std::filesystem::path(dir) / "deletion.db";
  auto remove_file = [](const std::filesystem::path& f) {
    for (const char* suffix : {"", "-wal", "-shm", "-erase"}) std::filesystem::remove(f.string() + suffix);
  };
  remove_file(restored);
  {
    bridge::Bridge source(bridge::State{&books, nullptr});
    bridge::register_all_commands(source);
    const std::string exported = source.call("export_all_for_sync", {{"organizationId", org}})->body;
    const std::vector<std::string_view> records = array_elements(exported);
    auto database = db::Database::open_file(restored);
    bridge::Bridge b(bridge::State{database.get(), nullptr});
    bridge::register_all_commands(b);
    call_ok(b, "create_organization", {{"input", {{"name", "Toko Besar"}, {"business_type", "retail"}, {"id", org}}}});
    call_ok(b, "begin_restore", {{"organizationId", org}});
    constexpr size_t kBatch = 25'000;
    for (size_t from = 0; from < records.size(); from += kBatch) {
      json batch = json::array();
      for (size_t i = from; i < std::min(records.size(), from + kBatch); ++i) batch.push_back(json::parse(records[i]));
      call_ok(b, "apply_remote_changes", {{"input", {{"entities", std::move(batch)}, {"organization_id", org}}}});
    }
    call_ok(b, "finish_restore", json::object());
    add_other_organization(b, *database, 20);
    database->lock()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::printf(
      "\ndelete_organization beside another organization (20 entries), in the restored books, against the books' "
      "own export (as the actions) and the restored copy's\n");
  bridge::Bridge source(bridge::State{&books, nullptr});
  bridge::register_all_commands(source);
  std::vector<double> wall_ratios, cpu_ratios, copy_wall_ratios, copy_cpu_ratios;
  auto timed = [](const std::function<void()>& work) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    work();
    return Timing{elapsed_ms(start), thread_cpu_ms() - cpu_start};
  };
  for (int run = 0; run < runs; ++run) {
    remove_file(copy);
    std::filesystem::copy_file(restored, copy);
    auto database = db::Database::open_file(copy);
    bridge::Bridge b(bridge::State{database.get(), nullptr});
    bridge::register_all_commands(b);
    call_ok(b, "export_all_for_sync", {{"organizationId", org}});
    const Timing own = timed([&] { call_ok(b, "export_all_for_sync", {{"organizationId", org}}); });
    const Timing books_export = timed([&] { call_ok(source, "export_all_for_sync", {{"organizationId", org}}); });
    const int64_t written_before = bytes_written();
    const Timing deleted = timed([&] { call_ok(b, "delete_organization", {{"organizationId", org}}); });
    const double written_mb = static_cast<double>(bytes_written() - written_before) / 1e6;
    wall_ratios.push_back(deleted.wall / books_export.wall);
    cpu_ratios.push_back(deleted.cpu / books_export.cpu);
    copy_wall_ratios.push_back(deleted.wall / own.wall);
    copy_cpu_ratios.push_back(deleted.cpu / own.cpu);
    std::printf(
        "run %d: the books' export %.1f ms (cpu %.1f ms), the copy's %.1f ms (cpu %.1f ms); delete_organization %.1f "
        "ms (cpu %.1f ms; %.0f MB written): %.2f x the books' export, cpu %.2f x (the copy's: %.2f x, cpu %.2f x); "
        "load average %s\n",
        run + 1, books_export.wall, books_export.cpu, own.wall, own.cpu, deleted.wall, deleted.cpu, written_mb,
        wall_ratios.back(), cpu_ratios.back(), copy_wall_ratios.back(), copy_cpu_ratios.back(), load_average().c_str());
    std::fflush(stdout);
  }
  const auto range = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f-%.2f x (median %.2f)", v.front(), v.back(), v[v.size() / 2]);
    return std::string(text);
  };
  std::printf(
      "delete_organization beside another: %s the books' export, cpu %s; against the restored copy's export %s, cpu "
      "%s\n",
      range(wall_ratios).c_str(), range(cpu_ratios).c_str(), range(copy_wall_ratios).c_str(),
      range(copy_cpu_ratios).c_str());
  remove_file(copy);
  remove_file(restored);
}

int main(int argc, char** argv) {
  std::filesystem::path file = "build-bench/books.db";
  double scale = 1.0;
  int runs = 5;
  bool without_indexes = false;
  bool generate_only = false;
  bool ratios = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--db" && i + 1 < argc) file = argv[++i];
    else if (a == "--scale" && i + 1 < argc) scale = std::atof(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--limit" && i + 1 < argc) g_limit_seconds = std::atof(argv[++i]);
    else if (a == "--without-indexes") without_indexes = true;
    else if (a == "--generate-only") generate_only = true;
    else if (a == "--ratios") ratios = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(
          stderr,
          "usage: %s [--db FILE] [--scale F] [--runs N] [--limit SECONDS] [--without-indexes] [--generate-only] "
          "[--only TEXT] [--ratios]\n",
          argv[0]);
      return 2;
    }
  }

  try {
    if (ratios) {
      // Books of their own in a folder of this run, removed at the end.
      std::string dir = (std::filesystem::temp_directory_path() / "brivel-ratios-XXXXXX").string();
      if (mkdtemp(dir.data()) == nullptr) throw Error("cannot create a temporary folder");
      try {
        print_ratios(dir, scale, runs, only);
      } catch (...) {
        std::filesystem::remove_all(dir);
        throw;
      }
      std::filesystem::remove_all(dir);
      return 0;
    }
    drop_outdated_books(file);
    if (!std::filesystem::exists(file)) {
      if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
      const bench::BookSize size = bench::BookSize{}.scaled(scale);
      std::printf("generating %s: %lld entries, %lld invoices, %lld bills, %lld products, %lld contacts (seed %llu)\n",
                  file.c_str(), static_cast<long long>(size.journal_entries), static_cast<long long>(size.invoices),
                  static_cast<long long>(size.bills), static_cast<long long>(size.products),
                  static_cast<long long>(size.contacts), static_cast<unsigned long long>(size.seed));
      std::fflush(stdout);
      const auto start = Clock::now();
      // Written under another name and renamed once complete and closed, so
      // that books cut short are generated again rather than measured.
      const std::filesystem::path part = file.string() + ".part";
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(part.string() + suffix);
      const bench::GeneratedBooks books = bench::generate_books(part, size);
      std::filesystem::rename(part, file);
      std::printf("  %lld journal entries, %lld lines in %.1f s\n", static_cast<long long>(books.journal_entries),
                  static_cast<long long>(books.journal_lines),
                  std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (generate_only) return 0;

    // Start-up as the app does it: open the file (schema and upgrade steps
    // included), build the command table, answer the page's first command.
    const auto startup_begin = Clock::now();
    const double startup_cpu_begin = thread_cpu_ms();
    auto database = db::Database::open_file(file);
    double startup_ms = 0, startup_cpu_ms = 0;
    {
      bridge::Bridge first(bridge::State{database.get(), nullptr});
      bridge::register_all_commands(first);
      auto reply = first.call("get_organization", json::object());
      if (!reply || !reply->ok) throw Error("get_organization failed");
      startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - startup_begin).count();
      startup_cpu_ms = thread_cpu_ms() - startup_cpu_begin;
    }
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
      // Books written since the day sums were last read (all of them, the
      // first time) have their dates summed again by the first report; that
      // once-only cost is timed here, apart from the commands.
      const int64_t stale =
          conn->query_integer("SELECT COUNT(*) FROM ledger_days_stale WHERE organization_id = ?1", org).value_or(0);
      const auto refresh_begin = Clock::now();
      if (!commands::report_sql::refresh_day_sums(*conn, org)) throw Error("the day sums could not be refreshed");
      std::printf("day sums of %lld dates summed from their lines in %.1f ms (once, after those dates were written)\n",
                  static_cast<long long>(stale), elapsed_ms(refresh_begin));
    }
    std::printf("start-up to the first answered command: %.1f ms (cpu %.1f ms)\n", startup_ms, startup_cpu_ms);
    ai::AIProviderState assistant{std::make_unique<ai::stub_provider::StubProvider>()};
    bridge::Bridge b(bridge::State{database.get(), &assistant});
    bridge::register_all_commands(b);
    // The dashboard and notifications read "today": pin it inside the books.
    clock::set_fixed(clock::parse_rfc3339("2025-12-20T09:00:00Z"));
    std::string cash_account;
    {
      auto conn = database->lock();
      cash_account = *conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org);
    }
    // A folder of this run's own (runs side by side must not share the copy
    // the actions write), removed at the end.
    std::string out_dir = (std::filesystem::temp_directory_path() / "brivel-bench-XXXXXX").string();
    if (mkdtemp(out_dir.data()) == nullptr) throw Error("cannot create a temporary folder");
    struct RemoveAtEnd {
      std::string dir;
      ~RemoveAtEnd() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    } remove_at_end{out_dir};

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
    // The cash flow's cash, as the dashboard chooses it: Kas, Bank and every cash or bank
    // account of the user's own (codes 1-1… and 1-2…).
    const std::string kCashAccounts = "(a.code LIKE '1-1%' OR a.code LIKE '1-2%')";
    // Cash before the period and the cash lines in it, in one pass.
    const std::string cash_lines =
        "SELECT SUM(CASE WHEN je.date < ?2 THEN jl.debit_amount - jl.credit_amount END), "
        "SUM(CASE WHEN je.date >= ?2 THEN jl.debit_amount - jl.credit_amount END), COUNT(*) FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "WHERE a.organization_id = ?1 AND " +
        kCashAccounts + " AND +je.date <= ?3 AND je.is_posted = 1";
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
      return json{
          {"input",
           {{"organization_id", org}, {"start_date", start}, {"end_date", end}, {"file_path", out_dir + "/" + name}}}};
    };
    // The figures each report must show, summed straight from the lines.
    const std::string posted_in_period =
        "FROM journal_lines jl JOIN journal_entries je ON je.id = jl.journal_entry_id "
        "JOIN accounts a ON a.id = jl.account_id WHERE je.organization_id = ?1 AND je.is_posted = 1 ";
    const std::string check_debit_balances =
        "SELECT SUM(CASE WHEN n > 0 THEN n ELSE 0 END) FROM (SELECT SUM(jl.debit_amount - jl.credit_amount) AS n " +
        posted_in_period + "AND je.date >= ?2 AND je.date <= ?3 GROUP BY jl.account_id)";
    const std::string check_revenue = "SELECT SUM(jl.credit_amount - jl.debit_amount) " + posted_in_period +
                                      "AND a.account_type = 'revenue' AND COALESCE(je.source_type, '') != 'closing' "
                                      "AND je.date >= ?2 AND je.date <= ?3";
    // The trend's last point is the month of the pinned "today".
    const std::string check_december_revenue = "SELECT SUM(jl.credit_amount - jl.debit_amount) " + posted_in_period +
                                               "AND a.account_type = 'revenue' AND COALESCE(je.source_type, '') != "
                                               "'closing' AND je.date >= '2025-12-01' AND je.date <= '2025-12-31'";
    const std::string check_assets = "SELECT SUM(jl.debit_amount - jl.credit_amount) " + posted_in_period +
                                     "AND a.account_type = 'asset' AND je.date <= ?2";
    const std::string check_cash_until = "SELECT SUM(jl.debit_amount - jl.credit_amount) " + posted_in_period + "AND " +
                                         kCashAccounts + " AND je.date <= ?3";
    const std::string check_cash_and_bank = "SELECT SUM(jl.debit_amount - jl.credit_amount) " + posted_in_period +
                                            "AND (a.code LIKE '1-1%' OR a.code LIKE '1-2%')";
    const std::string check_account_until =
        "SELECT SUM(jl.debit_amount - jl.credit_amount) FROM journal_lines jl JOIN journal_entries je "
        "ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1 AND je.is_posted = 1 AND je.date <= ?3";
    auto pdf_input = [&](const char* type, const char* start, const char* end) {
      return json{{"input",
                   {{"organization_id", org},
                    {"report_type", type},
                    {"start_date", start},
                    {"end_date", end},
                    {"file_path", out_dir + "/" + type + ".pdf"},
                    {"organization_name", "Toko Besar"}}}};
    };
    const json by_org = {{"organizationId", org}};
    std::vector<Case> cases = {
        {"generate_income_statement",
         "year",
         period("2025-01-01", "2025-12-31"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"},
         "/total_revenue",
         check_revenue},
        {"generate_income_statement",
         "month",
         period("2025-06-01", "2025-06-30"),
         lines_in_period,
         {"2025-06-01", "2025-06-30"}},
        {"generate_balance_sheet",
         "all",
         {{"organizationId", org}, {"asOfDate", "2025-12-31"}},
         lines_until,
         {"2025-12-31"},
         "/total_assets",
         check_assets},
        {"generate_trial_balance",
         "year",
         period("2025-01-01", "2025-12-31"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"},
         "/total_debit",
         check_debit_balances},
        {"generate_trial_balance",
         "all",
         period("2000-01-01", "2099-12-31"),
         lines_in_period,
         {"2000-01-01", "2099-12-31"},
         "/total_debit",
         check_debit_balances},
        {"generate_trial_balance",
         "month",
         period("2025-06-01", "2025-06-30"),
         lines_in_period,
         {"2025-06-01", "2025-06-30"}},
        {"generate_general_ledger",
         "month",
         {{"organizationId", org}, {"accountId", cash_account}, {"startDate", "2025-06-01"}, {"endDate", "2025-06-30"}},
         ledger_lines,
         {"2025-06-01", "2025-06-30"},
         "/closing_balance",
         check_account_until},
        {"generate_general_ledger",
         "year",
         {{"organizationId", org}, {"accountId", cash_account}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}},
         ledger_lines,
         {"2025-01-01", "2025-12-31"},
         "/closing_balance",
         check_account_until},
        {"generate_cash_flow",
         "year",
         period("2025-01-01", "2025-12-31"),
         cash_lines,
         {"2025-01-01", "2025-12-31"},
         "/closing_cash",
         check_cash_until},
        {"generate_cash_flow", "month", period("2025-06-01", "2025-06-30"), cash_lines, {"2025-06-01", "2025-06-30"}},
        {"generate_tax_estimation",
         "year",
         {{"organizationId", org}, {"year", 2025}},
         revenue_by_month,
         {"2025-01-01", "2025-12-31"},
         "/total_revenue",
         check_revenue},
        {"get_dashboard_metrics",
         "",
         {{"organizationId", org}},
         all_accounts,
         {"2025-12-01"},
         "/cash_position",
         check_cash_and_bank},
        {"get_dashboard_extra",
         "",
         {{"organizationId", org}},
         six_months,
         {"2025-07-01"},
         "/monthly_trends/5/revenue",
         check_december_revenue},
        {"get_notifications", "", {{"organizationId", org}}, open_documents, {}},
        {"export_income_statement_csv",
         "year",
         file_input("2025-01-01", "2025-12-31", "laba.csv"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_balance_sheet_csv",
         "all",
         {{"input", {{"organization_id", org}, {"as_of_date", "2025-12-31"}, {"file_path", out_dir + "/neraca.csv"}}}},
         lines_until,
         {"2025-12-31"}},
        {"export_trial_balance_csv",
         "year",
         file_input("2025-01-01", "2025-12-31", "trial.csv"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_cash_flow_csv",
         "year",
         file_input("2025-01-01", "2025-12-31", "kas.csv"),
         opening_and_change,
         {"2025-01-01", "2025-12-31"}},
        {"export_report_pdf",
         "is-yr",
         pdf_input("income_statement", "2025-01-01", "2025-12-31"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_report_pdf",
         "bs",
         pdf_input("balance_sheet", "2025-01-01", "2025-12-31"),
         lines_until,
         {"2025-12-31"}},
        {"export_report_pdf",
         "tb-yr",
         pdf_input("trial_balance", "2025-01-01", "2025-12-31"),
         lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        {"export_report_pdf",
         "cf-yr",
         pdf_input("cash_flow", "2025-01-01", "2025-12-31"),
         opening_and_change,
         {"2025-01-01", "2025-12-31"}},
        {"get_ai_insight", "", by_org, all_accounts, {"2025-12-01"}},
        {"ask_ai_advisor",
         "",
         {{"organizationId", org}, {"question", "Halo, apa kabar?"}},
         all_accounts,
         {"2025-12-01"}},
        {"get_ai_validation",
         "year",
         {{"organizationId", org}, {"periodStart", "2025-01-01"}, {"periodEnd", "2025-12-31"}},
         lines_in_period,
         {"2025-01-01", "2025-12-31"}},
        // The pages' lists and reads, timed without a bare aggregate.
        {"list_accounts", "", by_org, "", {}},
        {"list_contacts", "", by_org, "", {}},
        {"list_products", "", by_org, "", {}},
        {"get_product_summary", "", by_org, "", {}},
        {"get_product_mutations", "", {{"productId", "bench-product-7"}}, "", {}},
        // The sales and purchases lists against a plain read of their rows.
        {"list_invoices",
         "",
         by_org,
         "SELECT i.id, i.organization_id, i.invoice_number, i.contact_id, c.name, i.date, i.due_date, i.status, "
         "i.total_amount, i.notes, i.created_at FROM invoices i JOIN contacts c ON c.id = i.contact_id "
         "WHERE i.organization_id = ?1 ORDER BY i.created_at DESC, i.invoice_number",
         {}},
        {"list_bills",
         "",
         by_org,
         "SELECT b.id, b.organization_id, b.bill_number, b.contact_id, c.name, b.date, b.due_date, b.status, "
         "b.total_amount, b.category, b.notes, b.created_at FROM bills b JOIN contacts c ON c.id = b.contact_id "
         "WHERE b.organization_id = ?1 ORDER BY b.created_at DESC, b.rowid",
         {}},
        {"list_expenses", "", by_org, "", {}},
        {"list_journal_entries", "page1", {{"organizationId", org}, {"page", 1}, {"pageSize", 50}}, "", {}},
        {"list_bank_accounts", "", by_org, "", {}},
        {"list_bank_transactions", "page1", {{"bankAccountId", "bench-bank"}, {"page", 1}, {"pageSize", 50}}, "", {}},
        {"get_reconciliation_summary", "", {{"bankAccountId", "bench-bank"}}, "", {}},
        {"get_closing_checklist",
         "month",
         {{"organizationId", org}, {"periodStart", "2025-11-01"}, {"periodEnd", "2025-11-30"}},
         "",
         {}},
        {"list_audit_log", "", {{"organizationId", org}, {"limit", 100}}, "", {}},
    };
    int checked = 0, mismatches = 0;
    double slowest_ms = 0, slowest_cpu_ms = 0;
    std::string slowest_cpu;
    std::string slowest;
    // Wall and thread CPU time (ms, medians); the ratio is the CPU times'.
    // "after write": the same command as the first call after a posting
    // dated in its period (each run posts anew; reports only).
    const json posting = mid_year_posting(*database, org);
    std::printf("\n%-28s %-6s %10s %10s %10s %10s %8s %12s\n", "command", "period", "bridge ms", "cpu ms", "bare ms",
                "bare cpu", "ratio", "after write");
    for (const Case& c : cases) {
      if (!only.empty() && (c.command + " " + c.variant).find(only) == std::string::npos) continue;
      std::string error;
      const Timing bridge = median_ms(runs, [&] {
        auto reply = b.call(c.command, c.args);
        if (!reply || !reply->ok) error = reply ? reply->error_text() : "unknown command";
      });
      const double bridge_ms = bridge.wall;
      // The general ledger's bare query is keyed by the account, not the organization.
      const std::string key = c.command == "generate_general_ledger" ? cash_account : org;
      const Timing bare = c.baseline_sql.empty() ? Timing{} : median_ms(runs, [&] {
        auto conn = database->lock();
        try {
          drain(*conn, c.baseline_sql, key, c.baseline_args);
        } catch (const Error& e) {
          if (!g_interrupted) throw;
        }
      });
      const double bare_ms = bare.wall;
      const Timing after_write = c.baseline_sql.empty() || !error.empty() || bridge_ms < 0
                                     ? Timing{}
                                     : first_after_posting(b, *database, posting, runs, [&] {
                                         auto reply = b.call(c.command, c.args);
                                         if (!reply || !reply->ok)
                                           error = reply ? reply->error_text() : "unknown command";
                                       });
      std::string check;
      if (!c.check_sql.empty() && error.empty() && bridge_ms >= 0) {
        auto reply = b.call(c.command, c.args);
        const double shown = figure_at(reply->value(), c.check_field);
        double expected = 0;
        {
          auto conn = database->lock();
          db::Statement st = conn->prepare(c.check_sql);
          st.bind(1, key);
          // A check may use fewer of the dates than the bare aggregate.
          for (size_t i = 0; i < c.baseline_args.size(); ++i) {
            try {
              st.bind(static_cast<int>(i + 2), c.baseline_args[i]);
            } catch (const Error&) {
            }
          }
          if (st.step() && !st.is_null(0)) expected = st.real(0);
        }
        ++checked;
        if (std::fabs(shown - expected) < 0.005) {
          check = "  figure ok";
        } else {
          ++mismatches;
          char buf[160];
          std::snprintf(buf, sizeof buf, "  FIGURE MISMATCH %s: %.2f, lines say %.2f", c.check_field.c_str(), shown,
                        expected);
          check = buf;
        }
      }
      if (bridge_ms > slowest_ms) {
        slowest_ms = bridge_ms;
        slowest = c.command + " " + c.variant;
      }
      if (bridge.cpu > slowest_cpu_ms) {
        slowest_cpu_ms = bridge.cpu;
        slowest_cpu = c.command + " " + c.variant;
      }
      auto ms = [](double v) {
        char buf[32];
        if (v < 0) std::snprintf(buf, sizeof buf, ">%.0fs", g_limit_seconds);
        else std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
      };
      std::string ratio = "-";
      if (bridge.cpu >= 0 && bare.cpu > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", bridge.cpu / bare.cpu);
        ratio = buf;
      }
      if (bridge_ms < 0) error.clear();  // the interruption, already shown as the time
      const bool no_bare = c.baseline_sql.empty();
      std::printf("%-28s %-6s %10s %10s %10s %10s %8s %12s%s%s\n", c.command.c_str(), c.variant.c_str(),
                  ms(bridge_ms).c_str(), ms(bridge.cpu).c_str(), no_bare ? "-" : ms(bare_ms).c_str(),
                  no_bare ? "-" : ms(bare.cpu).c_str(), ratio.c_str(), no_bare ? "-" : ms(after_write.wall).c_str(),
                  check.c_str(), error.empty() ? "" : ("  ERROR: " + error).c_str());
      std::fflush(stdout);
    }
    std::printf(
        "\nslowest command: %s, %.2f ms; most CPU: %s, %.2f ms; figures checked against the lines: %d, "
        "mismatches: %d\n",
        slowest.c_str(), slowest_ms, slowest_cpu.c_str(), slowest_cpu_ms, checked, mismatches);
    if (only.empty()) {
      time_postings(b, *database, org, runs * 4);
      time_sync_export(b, org);
      compare_with_ledger(b, *database, org, out_dir, runs);
    }
    if (only.empty() || only == "actions") time_actions(file, *database, org, scale, out_dir);
    if (only.empty() || only == "restore") time_restore_beside(file, *database, org, 0.1, out_dir);
    if (only == "deletion") time_deletion_beside(*database, org, runs, out_dir);
    clock::set_fixed(std::nullopt);
    return mismatches == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brivel_bench: %s\n", e.what());
    return 1;
  }
}
