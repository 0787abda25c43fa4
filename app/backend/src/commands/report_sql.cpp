#include "commands/report_sql.hpp"

#include <cstdio>
#include <functional>
#include <map>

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
};
using SumsByAccount = std::map<std::string, Sums, std::less<>>;

// Walks `entries` (entry ids, ascending) and `lines` (entry id, account id,
// debit, credit; ascending by entry id) side by side, summing the lines of
// the listed entries per account.
SumsByAccount merge(db::Statement& entries, db::Statement& lines) {
  SumsByAccount out;
  bool entry = entries.step();
  bool line = entry && lines.step();
  while (entry && line) {
    const int order = lines.text_view(0).compare(entries.text_view(0));
    if (order < 0) {
      line = lines.step();
    } else if (order > 0) {
      entry = entries.step();
    } else {
      const std::string_view account = lines.text_view(1);
      auto it = out.find(account);
      if (it == out.end()) it = out.emplace(std::string(account), Sums{}).first;
      const double debit = lines.real(2), credit = lines.real(3);
      it->second.debit += debit;
      it->second.credit += credit;
      it->second.net += debit - credit;
      line = lines.step();
    }
  }
  return out;
}

}  // namespace

std::vector<AccountSum> account_sums(db::Connection& conn, const std::string& organization_id, Read read,
                                     const Window& window) {
  const std::string entries_where = posted_entries(read) + window_sql(window);
  db::Statement count = conn.prepare("SELECT COUNT(*) FROM journal_entries je WHERE " + entries_where);
  bind_window(count, organization_id, window);
  const int64_t entries = count.step() ? count.integer(0) : 0;
  std::vector<AccountSum> out;
  if (entries > kMergeAbove) {
    db::Statement ids = conn.prepare("SELECT je.id FROM journal_entries je WHERE " + entries_where + " ORDER BY je.id");
    bind_window(ids, organization_id, window);
    db::Statement lines = conn.prepare(
        "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_lines ORDER BY journal_entry_id");
    const SumsByAccount sums = merge(ids, lines);
    db::Statement accounts = conn.query(
        "SELECT id, code, name, account_type FROM accounts WHERE organization_id = ?1 ORDER BY code", organization_id);
    while (accounts.step()) {
      auto it = sums.find(accounts.text_view(0));
      if (it == sums.end()) continue;
      out.push_back({accounts.text(0), accounts.text(1), accounts.text(2), accounts.text(3), it->second.debit,
                     it->second.credit, it->second.net});
    }
    return out;
  }
  // The entries of the window are found through their (organization, date)
  // index and their lines through the entry index; both indexes carry every
  // column read, so no table row is visited. Accounts are joined to the
  // per-account sums, not to every line.
  const std::string sql =
      "SELECT a.id, a.code, a.name, a.account_type, s.d, s.c, s.n FROM ("
      "SELECT jl.account_id AS account_id, SUM(jl.debit_amount) AS d, SUM(jl.credit_amount) AS c, "
      "SUM(jl.debit_amount - jl.credit_amount) AS n "
      "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE " +
      entries_where +
      " GROUP BY jl.account_id) s JOIN accounts a ON a.id = s.account_id AND a.organization_id = ?1 "
      "ORDER BY a.code";
  db::Statement st = conn.prepare(sql);
  bind_window(st, organization_id, window);
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.real(4), st.real(5), st.real(6)});
  return out;
}

std::vector<AccountSum> account_sums_or_empty(db::Connection& conn, const std::string& organization_id, Read read,
                                              const Window& window) {
  try {
    return account_sums(conn, organization_id, read, window);
  } catch (const Error&) {
    return {};
  }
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

double account_balance(db::Connection& conn, const std::string& account_id) {
  // "+jl.account_id": the unposted entries drive the second sum, not the
  // account's lines.
  return figure_or(conn, 0.0,
                   "SELECT (SELECT COALESCE(SUM(debit_amount - credit_amount), 0) FROM journal_lines "
                   "WHERE account_id = ?1) - (SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) "
                   "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id "
                   "WHERE je.is_posted = 0 AND +jl.account_id = ?1)",
                   account_id);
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
      const SumsByAccount sums = merge(ids, account_lines);
      const auto it = sums.find(account_id);
      return it == sums.end() ? 0.0 : it->second.debit - it->second.credit;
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

double opening_cash(db::Connection& conn, const std::string& organization_id, const std::string& before) {
  std::vector<std::string> ids;
  try {
    db::Statement st = conn.query(
        "SELECT id FROM accounts WHERE organization_id = ?1 AND (code = '1-1000' OR code = '1-2000')", organization_id);
    while (st.step()) ids.push_back(st.text(0));
  } catch (const Error&) {
    return 0;
  }
  double out = 0;
  for (const std::string& id : ids) out += account_balance_before(conn, id, before);
  return out;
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
