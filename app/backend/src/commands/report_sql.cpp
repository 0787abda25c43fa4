#include "commands/report_sql.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace brivel::commands::report_sql {

std::string posted_entries(Read read) {
  std::string sql = "je.organization_id = ?1 AND je.is_posted = 1";
  if (read == Read::performance) sql += " AND COALESCE(je.source_type, '') != 'closing'";
  return sql;
}

namespace {

// Above this many entries in a read, merging the entries with the lines in
// entry-id order (two sequential index scans) beats looking up each entry's
// lines; below it the lookups touch less.
constexpr int64_t kMergeAbove = 20'000;

std::string window_sql(const Window& window) {
  std::string sql;
  if (window.from) sql += " AND je.date >= ?2";
  if (window.to) sql += " AND je.date <= ?3";
  if (window.before) sql += " AND je.date < ?4";
  return sql;
}

void bind_window(db::Statement& st, const std::string& organization_id, const Window& window) {
  st.bind(1, organization_id);
  if (window.from) st.bind(2, *window.from);
  if (window.to) st.bind(3, *window.to);
  if (window.before) st.bind(4, *window.before);
}

struct Sums {
  double debit = 0;
  double credit = 0;
  double net = 0;
  bool seen = false;
};

// The statement text of one grouped pass: the entries every part may count
// (the union of the windows, the closing filter when no part wants the closing
// entry) and, per entry, a bit mask of the parts that count it. Parameters
// are numbered in the order they are added; ?1 is the organization.
struct PassSql {
  std::string entries_where;
  std::string mask = "1";
  std::vector<std::string> params;
  size_t where_params = 0;  // the first ones, those `entries_where` uses

  std::string param(const std::string& value) {
    params.push_back(value);
    return "?" + std::to_string(params.size() + 1);
  }
  // Binds the organization and the parameters of the window (`all`: of the
  // mask as well).
  void bind(db::Statement& st, const std::string& organization_id, bool all) const {
    st.bind(1, organization_id);
    const size_t n = all ? params.size() : where_params;
    for (size_t i = 0; i < n; ++i) st.bind(static_cast<int>(i + 2), params[i]);
  }
};

PassSql pass_sql(const std::vector<Part>& parts) {
  PassSql out;
  const bool all_performance =
      std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.read == Read::performance; });
  out.entries_where = posted_entries(all_performance ? Read::performance : Read::balance);
  if (parts.size() == 1) {
    // One part: its own window, exactly as a single read writes it.
    const Window& w = parts.front().window;
    if (w.from) out.entries_where += " AND je.date >= " + out.param(*w.from);
    if (w.to) out.entries_where += " AND je.date <= " + out.param(*w.to);
    if (w.before) out.entries_where += " AND je.date < " + out.param(*w.before);
    out.where_params = out.params.size();
    return out;
  }
  // The union's bounds: the earliest lower bound when every part has one, and
  // the latest upper bound when every part has one (an inclusive bound covers
  // an exclusive one of the same date).
  std::optional<std::string> lower, upper_to, upper_before;
  bool every_lower = true, every_upper = true;
  for (const Part& p : parts) {
    if (p.window.from) lower = lower ? std::min(*lower, *p.window.from) : *p.window.from;
    else every_lower = false;
    if (p.window.to) upper_to = upper_to ? std::max(*upper_to, *p.window.to) : *p.window.to;
    else if (p.window.before)
      upper_before = upper_before ? std::max(*upper_before, *p.window.before) : *p.window.before;
    else every_upper = false;
  }
  if (every_lower && lower) out.entries_where += " AND je.date >= " + out.param(*lower);
  if (every_upper) {
    if (upper_to && (!upper_before || *upper_before <= *upper_to))
      out.entries_where += " AND je.date <= " + out.param(*upper_to);
    else if (upper_before) out.entries_where += " AND je.date < " + out.param(*upper_before);
  }
  out.where_params = out.params.size();
  out.mask.clear();
  for (size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    std::string cond = "1";
    if (p.read == Read::performance && !all_performance) cond += " AND COALESCE(je.source_type, '') != 'closing'";
    if (p.window.from) cond += " AND je.date >= " + out.param(*p.window.from);
    if (p.window.to) cond += " AND je.date <= " + out.param(*p.window.to);
    if (p.window.before) cond += " AND je.date < " + out.param(*p.window.before);
    if (!out.mask.empty()) out.mask += " + ";
    out.mask += "(CASE WHEN " + cond + " THEN " + std::to_string(uint64_t{1} << k) + " ELSE 0 END)";
  }
  return out;
}

// Per account, the sums of every part.
using SumsByAccount = std::map<std::string, std::vector<Sums>, std::less<>>;

void add(SumsByAccount& out, size_t parts, std::string_view account, uint64_t mask, double debit, double credit,
         double net) {
  auto it = out.find(account);
  if (it == out.end()) it = out.emplace(std::string(account), std::vector<Sums>(parts)).first;
  for (size_t k = 0; k < parts; ++k) {
    if ((mask & (uint64_t{1} << k)) == 0) continue;
    Sums& s = it->second[k];
    s.debit += debit;
    s.credit += credit;
    s.net += net;
    s.seen = true;
  }
}

// Walks `entries` (entry id first; ascending by id) and `lines` (entry id,
// account id, debit, credit; ascending by entry id) side by side, summing the
// lines of the listed entries per account and part; `mask_of` gives the parts
// that count the current entry's row.
SumsByAccount merge(db::Statement& entries, db::Statement& lines, size_t parts,
                    const std::function<uint64_t(const db::Statement&)>& mask_of) {
  SumsByAccount out;
  bool entry = entries.step();
  bool line = entry && lines.step();
  std::optional<uint64_t> mask;
  while (entry && line) {
    const int order = lines.text_view(0).compare(entries.text_view(0));
    if (order < 0) {
      line = lines.step();
    } else if (order > 0) {
      entry = entries.step();
      mask.reset();
    } else {
      if (!mask) mask = mask_of(entries);
      const double debit = lines.real(2), credit = lines.real(3);
      add(out, parts, lines.text_view(1), *mask, debit, credit, debit - credit);
      line = lines.step();
    }
  }
  return out;
}

uint64_t every_part(const db::Statement&) { return 1; }

// The parts that count an entry of `date` (text, compared as SQLite compares
// text) that is or is not the closing entry: the mask of `pass_sql`, for the
// rows of the merge.
uint64_t mask_of_entry(const std::vector<Part>& parts, std::string_view date, bool closing) {
  const bool all_performance =
      std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.read == Read::performance; });
  uint64_t mask = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    if (p.read == Read::performance && !all_performance && closing) continue;
    if (p.window.from && date < *p.window.from) continue;
    if (p.window.to && date > *p.window.to) continue;
    if (p.window.before && date >= *p.window.before) continue;
    mask |= uint64_t{1} << k;
  }
  return mask;
}

}  // namespace

std::vector<std::vector<AccountSum>> account_sums(db::Connection& conn, const std::string& organization_id,
                                                  const std::vector<Part>& parts) {
  if (parts.empty()) return {};
  if (parts.size() > 63) throw Error("Terlalu banyak periode dalam satu bacaan");
  const PassSql pass = pass_sql(parts);
  db::Statement count = conn.prepare("SELECT COUNT(*) FROM journal_entries je WHERE " + pass.entries_where);
  pass.bind(count, organization_id, false);
  const int64_t entries = count.step() ? count.integer(0) : 0;
  SumsByAccount sums;
  if (entries > kMergeAbove) {
    // The parts of each entry are told here from its date and source type:
    // over most of the books that is cheaper than in the statement.
    db::Statement ids = conn.prepare("SELECT je.id, je.date, je.source_type FROM journal_entries je WHERE " +
                                     pass.entries_where + " ORDER BY je.id");
    pass.bind(ids, organization_id, false);
    db::Statement lines = conn.prepare(
        "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_lines ORDER BY journal_entry_id");
    if (parts.size() == 1) {
      sums = merge(ids, lines, 1, every_part);
    } else {
      sums = merge(ids, lines, parts.size(), [&](const db::Statement& e) {
        return mask_of_entry(parts, e.text_view(1), !e.is_null(2) && e.text_view(2) == "closing");
      });
    }
  } else {
    // The entries of the window are found through their (organization, date)
    // index and their lines through the entry index; both indexes carry every
    // column read, so no table row is visited. The sums are taken per account
    // (and part mask) and the chart is joined to them, not to every line.
    const bool one = parts.size() == 1;
    db::Statement st =
        conn.prepare("SELECT jl.account_id, " + pass.mask +
                     " AS m, SUM(jl.debit_amount), SUM(jl.credit_amount), SUM(jl.debit_amount - jl.credit_amount) "
                     "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE " +
                     pass.entries_where + (one ? " GROUP BY jl.account_id" : " GROUP BY jl.account_id, m"));
    pass.bind(st, organization_id, true);
    while (st.step())
      add(sums, parts.size(), st.text_view(0), static_cast<uint64_t>(st.integer(1)), st.real(2), st.real(3),
          st.real(4));
  }
  std::vector<std::vector<AccountSum>> out(parts.size());
  if (sums.empty()) return out;
  db::Statement accounts = conn.query(
      "SELECT id, code, name, account_type FROM accounts WHERE organization_id = ?1 ORDER BY code", organization_id);
  while (accounts.step()) {
    auto it = sums.find(accounts.text_view(0));
    if (it == sums.end()) continue;
    for (size_t k = 0; k < parts.size(); ++k) {
      const Sums& s = it->second[k];
      if (!s.seen) continue;
      out[k].push_back(
          {accounts.text(0), accounts.text(1), accounts.text(2), accounts.text(3), s.debit, s.credit, s.net});
    }
  }
  return out;
}

std::vector<std::vector<AccountSum>> account_sums_or_empty(db::Connection& conn, const std::string& organization_id,
                                                           const std::vector<Part>& parts) {
  try {
    return account_sums(conn, organization_id, parts);
  } catch (const Error&) {
    return std::vector<std::vector<AccountSum>>(parts.size());
  }
}

std::vector<AccountSum> account_sums(db::Connection& conn, const std::string& organization_id, Read read,
                                     const Window& window) {
  return std::move(account_sums(conn, organization_id, std::vector<Part>{{read, window}}).front());
}

std::vector<AccountSum> account_sums_or_empty(db::Connection& conn, const std::string& organization_id, Read read,
                                              const Window& window) {
  try {
    return account_sums(conn, organization_id, read, window);
  } catch (const Error&) {
    return {};
  }
}

CashFlowSums cash_flow_sums(db::Connection& conn, const std::string& organization_id, const std::string& start,
                            const std::string& end) {
  std::vector<std::vector<AccountSum>> sums = account_sums_or_empty(
      conn, organization_id,
      {{Read::performance, {start, end, {}}}, {Read::balance, {start, end, {}}}, {Read::balance, {{}, {}, start}}});
  CashFlowSums out{std::move(sums[0]), std::move(sums[1]), 0};
  for (const AccountSum& a : sums[2])
    if (a.code == "1-1000" || a.code == "1-2000") out.opening_cash += a.debit - a.credit;
  return out;
}

bool code_starts(const AccountSum& a, std::string_view prefix) { return a.code.rfind(prefix, 0) == 0; }

double total(const std::vector<AccountSum>& sums, const std::function<bool(const AccountSum&)>& pick,
             const std::function<double(const AccountSum&)>& value) {
  double out = 0;
  for (const AccountSum& a : sums)
    if (pick(a)) out += value(a);
  return out;
}

double revenue_of(const std::vector<AccountSum>& sums) {
  return total(
      sums, [](const AccountSum& a) { return a.type == "revenue"; },
      [](const AccountSum& a) { return a.credit - a.debit; });
}

double expense_of(const std::vector<AccountSum>& sums) {
  return total(
      sums, [](const AccountSum& a) { return a.type == "expense"; },
      [](const AccountSum& a) { return a.debit - a.credit; });
}

namespace {

// The connection's own running totals of the accounts already read: a
// temporary table (never part of the file) kept current by temporary triggers
// on every write of a line through this connection, rolled back with the
// transaction that wrote the line, and emptied when another connection has
// written the file since it was last read.
void open_line_totals(db::Connection& conn) {
  if (conn.query_integer("SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'account_line_totals_update'")
          .value_or(0) == 0)
    conn.exec(
        "CREATE TEMP TABLE IF NOT EXISTS account_line_totals (account_id TEXT PRIMARY KEY, net REAL NOT NULL);"
        "CREATE TEMP TABLE IF NOT EXISTS account_line_totals_seen (data_version INTEGER NOT NULL);"
        "CREATE TEMP TRIGGER IF NOT EXISTS account_line_totals_insert AFTER INSERT ON main.journal_lines BEGIN "
        "UPDATE account_line_totals SET net = net + (NEW.debit_amount - NEW.credit_amount) "
        "WHERE account_id = NEW.account_id; END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS account_line_totals_delete AFTER DELETE ON main.journal_lines BEGIN "
        "UPDATE account_line_totals SET net = net - (OLD.debit_amount - OLD.credit_amount) "
        "WHERE account_id = OLD.account_id; END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS account_line_totals_update "
        "AFTER UPDATE OF account_id, debit_amount, credit_amount ON main.journal_lines BEGIN "
        "UPDATE account_line_totals SET net = net - (OLD.debit_amount - OLD.credit_amount) "
        "WHERE account_id = OLD.account_id; "
        "UPDATE account_line_totals SET net = net + (NEW.debit_amount - NEW.credit_amount) "
        "WHERE account_id = NEW.account_id; END;");
  const int64_t version = conn.query_integer("PRAGMA data_version").value_or(0);
  const auto seen = conn.query_integer("SELECT data_version FROM account_line_totals_seen");
  if (seen == version) return;
  conn.exec("DELETE FROM account_line_totals; DELETE FROM account_line_totals_seen;");
  conn.execute("INSERT INTO account_line_totals_seen (data_version) VALUES (?1)", version);
}

// Debits minus credits of every line of the account, posted or not.
double line_total(db::Connection& conn, const std::string& account_id) {
  open_line_totals(conn);
  if (auto net = conn.query_real("SELECT net FROM account_line_totals WHERE account_id = ?1", account_id)) return *net;
  const double net = conn.query_real(
                             "SELECT COALESCE(SUM(debit_amount - credit_amount), 0) FROM journal_lines "
                             "WHERE account_id = ?1",
                             account_id)
                         .value_or(0);
  conn.execute("INSERT INTO account_line_totals (account_id, net) VALUES (?1, ?2)", account_id, net);
  return net;
}

}  // namespace

double account_balance(db::Connection& conn, const std::string& account_id) {
  try {
    const double all = line_total(conn, account_id);
    // "+jl.account_id": the unposted entries drive the sum, not the account's lines.
    const double unposted = conn.query_real(
                                    "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) "
                                    "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id "
                                    "WHERE je.is_posted = 0 AND +jl.account_id = ?1",
                                    account_id)
                                .value_or(0);
    return all - unposted;
  } catch (const Error&) {
    return 0;
  }
}

double account_balance_before(db::Connection& conn, const std::string& account_id,
                              const std::optional<std::string>& before) {
  // The account's lines come from the (account, entry) index; "+je.date"
  // keeps the planner from walking the date index over most of the books.
  if (!before) return account_balance(conn, account_id);
  // A busy account (cash, sales) is read by merging its lines, in entry-id
  // order from the (account, entry) index, with the organization's entries.
  try {
    const int64_t lines =
        conn.query_integer("SELECT COUNT(*) FROM journal_lines WHERE account_id = ?1", account_id).value_or(0);
    const auto organization_id = conn.query_text("SELECT organization_id FROM accounts WHERE id = ?1", account_id);
    if (organization_id && lines > kMergeAbove) {
      const Window window{{}, {}, *before};
      db::Statement ids = conn.prepare("SELECT je.id FROM journal_entries je WHERE " + posted_entries(Read::balance) +
                                       window_sql(window) + " ORDER BY je.id");
      bind_window(ids, *organization_id, window);
      db::Statement account_lines = conn.query(
          "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_lines WHERE account_id = ?1 "
          "ORDER BY journal_entry_id",
          account_id);
      const SumsByAccount sums = merge(ids, account_lines, 1, every_part);
      const auto it = sums.find(account_id);
      return it == sums.end() ? 0.0 : it->second.front().debit - it->second.front().credit;
    }
  } catch (const Error&) {
    return 0;
  }
  std::string sql =
      "SELECT COALESCE(SUM(jl.debit_amount) - SUM(jl.credit_amount), 0) FROM journal_lines jl "
      "JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1 AND je.is_posted = 1";
  if (before) sql += " AND +je.date < ?2";
  return before ? figure_or(conn, 0.0, sql, account_id, *before) : figure_or(conn, 0.0, sql, account_id);
}

std::string month_first_day(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02d-01", year, month);
  return buf;
}

std::string next_month_first_day(int year, int month) {
  return month == 12 ? month_first_day(year + 1, 1) : month_first_day(year, month + 1);
}

}  // namespace brivel::commands::report_sql
