#include "commands/report_sql.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace brivel::commands::report_sql {

std::string posted_entries(Read read) {
  std::string sql = "je.organization_id = ?1 AND je.is_posted = 1";
  if (read == Read::performance) sql += " AND COALESCE(je.source_type, '') != 'closing'";
  return sql;
}

namespace {

// Above this many entries in a read, whole passes over the indexes (merging
// the entries with the lines in entry-id order, or matching them in memory)
// beat looking up each entry's lines; below it the lookups touch less.
constexpr int64_t kMergeAbove = 20'000;

struct Sums {
  double debit = 0;
  double credit = 0;
  double net = 0;
  bool seen = false;
};

// What a grouped pass reads: the posted entries (`je`, joined to their
// lines `jl`) or the day sums (`ds`), which carry the entries' organization,
// date and closing mark per date and account.
struct Source {
  std::string (*rows)(Read);  // the condition on the rows a read counts, ?1 = the organization
  const char* date;           // the date column
  const char* not_closing;    // the condition that leaves out the closing entry
  const char* from;           // the tables read
  const char* sums;           // the account and its debit, credit and net sums
};

std::string day_sum_rows(Read read) {
  std::string sql = "ds.organization_id = ?1";
  if (read == Read::performance) sql += " AND ds.closing = 0";
  return sql;
}

// The entries of a window are found through their (organization, date)
// index and their lines through the entry index; both indexes carry every
// column read, so no table row is visited.
const Source kEntries{posted_entries, "je.date", "COALESCE(je.source_type, '') != 'closing'",
                      "journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id",
                      "jl.account_id, SUM(jl.debit_amount), SUM(jl.credit_amount), "
                      "SUM(jl.debit_amount - jl.credit_amount)"};
// A few rows per date whatever the number of lines.
const Source kDaySums{day_sum_rows, "ds.date", "ds.closing = 0", "ledger_day_sums ds",
                      "ds.account_id, SUM(ds.debit), SUM(ds.credit), SUM(ds.net)"};

// The statement text of one grouped pass: the rows every part may count
// (the union of the windows, the closing filter when no part wants the closing
// entry) and, per row, a bit mask of the parts that count it. Parameters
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

PassSql pass_sql(const std::vector<Part>& parts, const Source& source) {
  PassSql out;
  const bool all_performance =
      std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.read == Read::performance; });
  out.entries_where = source.rows(all_performance ? Read::performance : Read::balance);
  const std::string date = source.date;
  if (parts.size() == 1) {
    // One part: its own window, exactly as a single read writes it.
    const Window& w = parts.front().window;
    if (w.from) out.entries_where += " AND " + date + " >= " + out.param(*w.from);
    if (w.to) out.entries_where += " AND " + date + " <= " + out.param(*w.to);
    if (w.before) out.entries_where += " AND " + date + " < " + out.param(*w.before);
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
  if (every_lower && lower) out.entries_where += " AND " + date + " >= " + out.param(*lower);
  if (every_upper) {
    if (upper_to && (!upper_before || *upper_before <= *upper_to))
      out.entries_where += " AND " + date + " <= " + out.param(*upper_to);
    else if (upper_before) out.entries_where += " AND " + date + " < " + out.param(*upper_before);
  }
  out.where_params = out.params.size();
  out.mask.clear();
  for (size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    std::string cond = "1";
    if (p.read == Read::performance && !all_performance) cond += std::string(" AND ") + source.not_closing;
    if (p.window.from) cond += " AND " + date + " >= " + out.param(*p.window.from);
    if (p.window.to) cond += " AND " + date + " <= " + out.param(*p.window.to);
    if (p.window.before) cond += " AND " + date + " < " + out.param(*p.window.before);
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

// Walks `entries` (entry id first; ascending by id) and `lines` (entry id
// first; ascending by entry id) side by side: `on_line` is called for each
// line of a listed entry, `first` on the entry's first line.
void walk_lines(db::Statement& entries, db::Statement& lines,
                const std::function<void(const db::Statement& entry, const db::Statement& line, bool first)>& on_line) {
  bool entry = entries.step();
  bool line = entry && lines.step();
  bool first = true;
  while (entry && line) {
    const int order = lines.text_view(0).compare(entries.text_view(0));
    if (order < 0) {
      line = lines.step();
    } else if (order > 0) {
      entry = entries.step();
      first = true;
    } else {
      on_line(entries, lines, first);
      first = false;
      line = lines.step();
    }
  }
}

// The lines (entry id, account id, debit, credit) of the listed entries
// summed per account and part; `mask_of` gives the parts that count the
// current entry's row.
SumsByAccount merge(db::Statement& entries, db::Statement& lines, size_t parts,
                    const std::function<uint64_t(const db::Statement&)>& mask_of) {
  SumsByAccount out;
  uint64_t mask = 0;
  walk_lines(entries, lines, [&](const db::Statement& entry, const db::Statement& line, bool first) {
    if (first) mask = mask_of(entry);
    const double debit = line.real(2), credit = line.real(3);
    add(out, parts, line.text_view(1), mask, debit, credit, debit - credit);
  });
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

// Per account, the sums of every part in one grouped statement over
// `source`; the sums are taken per account (and part mask) and the chart is
// joined to them afterwards, not to every row.
SumsByAccount grouped_sums(db::Connection& conn, const std::string& organization_id, const std::vector<Part>& parts,
                           const Source& source) {
  const PassSql pass = pass_sql(parts, source);
  db::Statement st =
      conn.prepare(std::string("SELECT ") + source.sums + ", " + pass.mask + " AS m FROM " + source.from + " WHERE " +
                   pass.entries_where + " GROUP BY 1" + (parts.size() == 1 ? "" : ", m"));
  pass.bind(st, organization_id, true);
  SumsByAccount sums;
  while (st.step())
    add(sums, parts.size(), st.text_view(0), static_cast<uint64_t>(st.integer(4)), st.real(1), st.real(2), st.real(3));
  return sums;
}

// Per account, the sums of every part read from the lines themselves.
SumsByAccount line_sums_of(db::Connection& conn, const std::string& organization_id, const std::vector<Part>& parts) {
  const PassSql pass = pass_sql(parts, kEntries);
  db::Statement count = conn.prepare("SELECT COUNT(*) FROM journal_entries je WHERE " + pass.entries_where);
  pass.bind(count, organization_id, false);
  const int64_t entries = count.step() ? count.integer(0) : 0;
  if (entries <= kMergeAbove) return grouped_sums(conn, organization_id, parts, kEntries);
  // The parts of each entry are told here from its date and source type:
  // over most of the books that is cheaper than in the statement.
  db::Statement ids = conn.prepare("SELECT je.id, je.date, je.source_type FROM journal_entries je WHERE " +
                                   pass.entries_where + " ORDER BY je.id");
  pass.bind(ids, organization_id, false);
  db::Statement lines = conn.prepare(
      "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_lines ORDER BY journal_entry_id");
  if (parts.size() == 1) return merge(ids, lines, 1, every_part);
  return merge(ids, lines, parts.size(), [&](const db::Statement& e) {
    return mask_of_entry(parts, e.text_view(1), !e.is_null(2) && e.text_view(2) == "closing");
  });
}

// Above this many stale dates they are summed again in one pass over the
// organization's posted entries and every line, in entry-id order, rather
// than by looking up each date's entries and each entry's lines.
constexpr int64_t kRecountInOnePassAbove = 64;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextIndex = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

uint32_t index_of(TextIndex& index, std::vector<std::string>& texts, std::string_view text) {
  auto it = index.find(text);
  if (it != index.end()) return it->second;
  texts.emplace_back(text);
  return index.emplace(texts.back(), static_cast<uint32_t>(texts.size() - 1)).first->second;
}

void recount_in_one_pass(db::Connection& conn, const std::string& organization_id) {
  TextIndex stale_dates;
  std::vector<std::string> dates;
  {
    db::Statement st = conn.query("SELECT date FROM ledger_days_stale WHERE organization_id = ?1", organization_id);
    while (st.step()) index_of(stale_dates, dates, st.text_view(0));
  }
  TextIndex account_index;
  std::vector<std::string> accounts;
  struct Total {
    double debit = 0, credit = 0, net = 0;
  };
  // Key: date index, closing mark, account index.
  std::map<std::tuple<uint32_t, bool, uint32_t>, Total> totals;
  {
    db::Statement entries = conn.query(
        "SELECT je.id, je.date, je.source_type FROM journal_entries je "
        "WHERE je.organization_id = ?1 AND je.is_posted = 1 ORDER BY je.id",
        organization_id);
    db::Statement lines = conn.prepare(
        "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM journal_lines ORDER BY journal_entry_id");
    std::optional<uint32_t> date;
    bool closing = false;
    walk_lines(entries, lines, [&](const db::Statement& entry, const db::Statement& line, bool first) {
      if (first) {
        const auto found = stale_dates.find(entry.text_view(1));
        date = found == stale_dates.end() ? std::nullopt : std::optional<uint32_t>(found->second);
        closing = !entry.is_null(2) && entry.text_view(2) == "closing";
      }
      if (!date) return;
      Total& t = totals[{*date, closing, index_of(account_index, accounts, line.text_view(1))}];
      const double debit = line.real(2), credit = line.real(3);
      t.debit += debit;
      t.credit += credit;
      t.net += debit - credit;
    });
  }
  db::Statement insert = conn.prepare(
      "INSERT INTO ledger_day_sums (organization_id, date, closing, account_id, debit, credit, net) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (const auto& [key, t] : totals) {
    const auto& [date, closing, account] = key;
    insert.reset();
    insert.bind_all(organization_id, dates[date], closing, accounts[account], t.debit, t.credit, t.net);
    insert.run();
  }
}

}  // namespace

bool refresh_day_sums(db::Connection& conn, const std::string& organization_id) {
  try {
    const int64_t stale =
        conn.query_integer("SELECT COUNT(*) FROM ledger_days_stale WHERE organization_id = ?1", organization_id)
            .value_or(0);
    if (stale == 0) return true;
    db::Transaction tx(conn);
    conn.execute(
        "DELETE FROM ledger_day_sums WHERE organization_id = ?1 "
        "AND date IN (SELECT date FROM ledger_days_stale WHERE organization_id = ?1)",
        organization_id);
    // A few stale dates: CROSS JOIN and "+je.is_posted" make them drive the
    // read, through the (organization, date) index, not the organization's
    // every entry.
    if (stale > kRecountInOnePassAbove) {
      recount_in_one_pass(conn, organization_id);
    } else {
      conn.execute(
          "INSERT INTO ledger_day_sums (organization_id, date, closing, account_id, debit, credit, net) "
          "SELECT je.organization_id, je.date, COALESCE(je.source_type, '') = 'closing', jl.account_id, "
          "SUM(jl.debit_amount), SUM(jl.credit_amount), SUM(jl.debit_amount - jl.credit_amount) "
          "FROM ledger_days_stale s "
          "CROSS JOIN journal_entries je ON je.organization_id = s.organization_id AND je.date = s.date "
          "AND +je.is_posted = 1 CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id "
          "WHERE s.organization_id = ?1 GROUP BY je.date, 3, jl.account_id",
          organization_id);
    }
    conn.execute("DELETE FROM ledger_days_stale WHERE organization_id = ?1", organization_id);
    tx.commit();
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::vector<std::vector<AccountSum>> account_sums(db::Connection& conn, const std::string& organization_id,
                                                  const std::vector<Part>& parts) {
  if (parts.empty()) return {};
  if (parts.size() > 63) throw Error("Terlalu banyak periode dalam satu bacaan");
  const SumsByAccount sums = refresh_day_sums(conn, organization_id)
                                 ? grouped_sums(conn, organization_id, parts, kDaySums)
                                 : line_sums_of(conn, organization_id, parts);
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
  if (!before) return account_balance(conn, account_id);
  try {
    // The account's day sums of its organization, through their (account,
    // date) index: a row per date with lines on the account.
    const auto organization_id = conn.query_text("SELECT organization_id FROM accounts WHERE id = ?1", account_id);
    if (organization_id && refresh_day_sums(conn, *organization_id))
      return conn
          .query_real(
              "SELECT COALESCE(SUM(net), 0) FROM ledger_day_sums WHERE account_id = ?1 AND date < ?2 "
              "AND organization_id = ?3",
              account_id, *before, *organization_id)
          .value_or(0);
  } catch (const Error&) {
    return 0;
  }
  // "+je.date" keeps the planner from walking the date index over most of
  // the books: the account's lines come from the (account, entry) index.
  return figure_or(conn, 0.0,
                   "SELECT COALESCE(SUM(jl.debit_amount) - SUM(jl.credit_amount), 0) FROM journal_lines jl "
                   "JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1 "
                   "AND je.is_posted = 1 AND +je.date < ?2",
                   account_id, *before);
}

namespace {

// The descriptions of the entries kept, from their rows. Rows written about
// together lie together: when the kept rows fill a good part of their rowid
// range, that range is read in one pass; otherwise each row is looked up.
void read_descriptions(db::Connection& conn, std::vector<EntryOnAccount>& entries, const std::vector<int64_t>& rowids,
                       const std::vector<bool>& kept) {
  std::vector<std::pair<int64_t, size_t>> wanted;  // rowid, entry
  for (size_t i = 0; i < entries.size(); ++i)
    if (kept[i]) wanted.emplace_back(rowids[i], i);
  if (wanted.empty()) return;
  std::sort(wanted.begin(), wanted.end());
  const int64_t first = wanted.front().first, last = wanted.back().first;
  auto set = [&](size_t i, const db::Statement& st) {
    if (!st.is_null(1)) entries[i].description = st.text(1);
  };
  if (last - first < 4 * static_cast<int64_t>(wanted.size())) {
    db::Statement st =
        conn.query("SELECT rowid, description FROM journal_entries WHERE rowid >= ?1 AND rowid <= ?2", first, last);
    auto next = wanted.begin();
    while (next != wanted.end() && st.step()) {
      const int64_t rowid = st.integer(0);
      while (next != wanted.end() && next->first < rowid) ++next;
      if (next != wanted.end() && next->first == rowid) set(next->second, st);
    }
    return;
  }
  db::Statement st = conn.prepare("SELECT rowid, description FROM journal_entries WHERE rowid = ?1");
  for (const auto& [rowid, i] : wanted) {
    st.reset();
    st.bind(1, rowid);
    if (st.step()) set(i, st);
  }
}

// The first eight bytes of a text as a big-endian number (zeros past its
// end): numbers in the order of the texts, as SQLite compares them.
uint64_t id_prefix(std::string_view id) {
  uint64_t out = 0;
  for (size_t i = 0; i < 8; ++i) out = (out << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
  return out;
}

// A long period: the period's entries in date and number order from the
// (organization, date) index without their rows, then the account's lines of
// every date in entry-id order from the (account, entry) index, matched with
// them in memory. The entries kept then visit their other lines in entry-id
// order (the order of the lines' entry index) and their rows for the
// description in rowid order, all in one read transaction.
void large_period_on_account(db::Connection& conn, const std::string& period, const std::string& organization_id,
                             const std::string& account_id, const std::string& from, const std::string& to, Lines lines,
                             bool description, const std::function<void(const EntryOnAccount&)>& take) {
  db::ReadTransaction snapshot(conn);
  std::vector<EntryOnAccount> entries;
  std::vector<int64_t> rowids;
  {
    db::Statement st = conn.query("SELECT je.id, je.date, je.entry_number, je.rowid FROM journal_entries je WHERE " +
                                      period + " ORDER BY je.date, je.entry_number",
                                  organization_id, from, to);
    while (st.step()) {
      entries.push_back({st.text(0), st.text(1), st.integer(2), {}, {}});
      rowids.push_back(st.integer(3));
    }
  }
  // The period's entries in id order, the order the account's lines come in,
  // so the two are matched by walking both once. The first eight bytes of an
  // id, as a number, order ids as their text does and keep most comparisons
  // off the strings.
  struct ById {
    uint64_t prefix;
    size_t entry;
  };
  std::vector<ById> by_id;
  by_id.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) by_id.push_back({id_prefix(entries[i].id), i});
  auto before = [&](const ById& a, uint64_t prefix, std::string_view id) {
    return a.prefix != prefix ? a.prefix < prefix : std::string_view(entries[a.entry].id) < id;
  };
  std::sort(by_id.begin(), by_id.end(),
            [&](const ById& a, const ById& b) { return before(a, b.prefix, entries[b.entry].id); });

  std::vector<bool> kept(entries.size(), false);
  {
    db::Statement entry_lines =
        conn.prepare("SELECT account_id, debit_amount, credit_amount FROM journal_lines WHERE journal_entry_id = ?1");
    db::Statement st = conn.query(
        "SELECT journal_entry_id, debit_amount, credit_amount FROM journal_lines WHERE account_id = ?1 "
        "ORDER BY journal_entry_id",
        account_id);
    auto next = by_id.begin();
    while (next != by_id.end() && st.step()) {
      const std::string_view id = st.text_view(0);
      const uint64_t prefix = id_prefix(id);
      while (next != by_id.end() && before(*next, prefix, id)) ++next;
      if (next == by_id.end() || next->prefix != prefix || entries[next->entry].id != id) continue;
      const size_t found = next->entry;
      EntryOnAccount& entry = entries[found];
      if (lines == Lines::on_account) {
        entry.lines.push_back({account_id, st.real(1), st.real(2)});
      } else if (!kept[found]) {
        entry_lines.reset();
        entry_lines.bind(1, entry.id);
        while (entry_lines.step())
          entry.lines.push_back({entry_lines.text(0), entry_lines.real(1), entry_lines.real(2)});
      }
      kept[found] = true;
    }
  }
  if (description) read_descriptions(conn, entries, rowids, kept);
  for (size_t i = 0; i < entries.size(); ++i)
    if (kept[i]) take(entries[i]);
}

// A short period: its entries in date and number order from the
// (organization, date) index, each probing the line indexes (CROSS JOIN keeps
// the entries outside), in one statement.
void short_period_on_account(db::Connection& conn, const std::string& period, const std::string& organization_id,
                             const std::string& account_id, const std::string& from, const std::string& to, Lines lines,
                             bool description, const std::function<void(const EntryOnAccount&)>& take) {
  const std::string columns =
      std::string("je.id, je.date, je.entry_number, ") + (description ? "je.description" : "NULL");
  const bool all = lines == Lines::all;
  db::Statement st =
      all ? conn.query("SELECT " + columns +
                           ", jl.account_id, jl.debit_amount, jl.credit_amount FROM journal_entries je "
                           "CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE " +
                           period + " ORDER BY je.date, je.entry_number",
                       organization_id, from, to)
          : conn.query("SELECT " + columns +
                           ", ?4, jl.debit_amount, jl.credit_amount FROM journal_entries je "
                           "CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE jl.account_id = ?4 AND " +
                           period + " ORDER BY je.date, je.entry_number",
                       organization_id, from, to, account_id);
  EntryOnAccount entry;
  auto flush = [&] {
    // Every line was read: the entry counts when one of them is on the account.
    if (!entry.lines.empty() && (!all || std::any_of(entry.lines.begin(), entry.lines.end(),
                                                     [&](const EntryLine& l) { return l.account_id == account_id; })))
      take(entry);
  };
  while (st.step()) {
    if (st.text_view(0) != entry.id) {
      flush();
      entry.id = st.text(0);
      entry.date = st.text(1);
      entry.number = st.integer(2);
      entry.description = st.is_null(3) ? std::string() : st.text(3);
      entry.lines.clear();
    }
    entry.lines.push_back({st.text(4), st.real(5), st.real(6)});
  }
  flush();
}

}  // namespace

void entries_on_account(db::Connection& conn, const std::string& organization_id, const std::string& account_id,
                        const std::string& from, const std::string& to, Lines lines, bool description,
                        const std::function<void(const EntryOnAccount&)>& take) {
  const std::string period = posted_entries(Read::balance) + " AND je.date >= ?2 AND je.date <= ?3";
  const int64_t entries =
      conn.query_integer("SELECT COUNT(*) FROM journal_entries je WHERE " + period, organization_id, from, to)
          .value_or(0);
  if (entries > kMergeAbove)
    large_period_on_account(conn, period, organization_id, account_id, from, to, lines, description, take);
  else short_period_on_account(conn, period, organization_id, account_id, from, to, lines, description, take);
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
