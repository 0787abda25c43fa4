#include "commands/report_sql.hpp"

#include <cstdio>

namespace brivel::commands::report_sql {

std::string posted_entries(Read read) {
  std::string sql = "je.organization_id = ?1 AND je.is_posted = 1";
  if (read == Read::performance) sql += " AND COALESCE(je.source_type, '') != 'closing'";
  return sql;
}

std::vector<AccountSum> account_sums(db::Connection& conn, const std::string& organization_id, Read read,
                                     const Window& window) {
  // The entries of the window are found through their (organization, date)
  // index and their lines through the entry index; both indexes carry every
  // column read, so no table row is visited. Accounts are joined to the
  // per-account sums, not to every line.
  std::string sql =
      "SELECT a.id, a.code, a.name, a.account_type, s.d, s.c, s.n FROM ("
      "SELECT jl.account_id AS account_id, SUM(jl.debit_amount) AS d, SUM(jl.credit_amount) AS c, "
      "SUM(jl.debit_amount - jl.credit_amount) AS n "
      "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE " +
      posted_entries(read);
  if (window.from) sql += " AND je.date >= ?2";
  if (window.to) sql += " AND je.date <= ?3";
  if (window.before) sql += " AND je.date < ?4";
  sql += " GROUP BY jl.account_id) s JOIN accounts a ON a.id = s.account_id AND a.organization_id = ?1 "
         "ORDER BY a.code";
  db::Statement st = conn.prepare(sql);
  st.bind(1, organization_id);
  if (window.from) st.bind(2, *window.from);
  if (window.to) st.bind(3, *window.to);
  if (window.before) st.bind(4, *window.before);
  std::vector<AccountSum> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.real(4), st.real(5), st.real(6)});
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
  return total(sums, [](const AccountSum& a) { return a.type == "revenue"; },
               [](const AccountSum& a) { return a.credit - a.debit; });
}

double expense_of(const std::vector<AccountSum>& sums) {
  return total(sums, [](const AccountSum& a) { return a.type == "expense"; },
               [](const AccountSum& a) { return a.debit - a.credit; });
}

double account_balance(db::Connection& conn, const std::string& account_id) {
  return figure_or(conn, 0.0,
                   "SELECT (SELECT COALESCE(SUM(debit_amount - credit_amount), 0) FROM journal_lines "
                   "WHERE account_id = ?1) - (SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) "
                   "FROM journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id "
                   "WHERE je.is_posted = 0 AND jl.account_id = ?1)",
                   account_id);
}

double account_balance_before(db::Connection& conn, const std::string& account_id,
                              const std::optional<std::string>& before) {
  // The account's lines come from the (account, entry) index; "+je.date"
  // keeps the planner from walking the date index over most of the books.
  if (!before) return account_balance(conn, account_id);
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
