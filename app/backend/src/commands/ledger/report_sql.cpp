#include "commands/ledger/report_sql.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "util/money.hpp"

namespace brivel::commands::report_sql {

namespace {

// Whether an entry is the annual closing entry, in the terms of `je`.
constexpr const char* kClosingEntry = "COALESCE(je.source_type, '') = 'closing'";
// Whether an entry may still be voided, in the terms of `je`: the void of
// one posts its mirror, the same debits again.
constexpr const char* kVoidable = "COALESCE(je.source_type, '') NOT IN ('voided', 'reversal')";

}  // namespace

std::string posted_entries(Read read) {
  std::string sql = "je.organization_id = ?1 AND je.is_posted = 1";
  if (read == Read::performance) sql += std::string(" AND NOT ") + kClosingEntry;
  return sql;
}

std::string sen_of(std::string_view column) { return "CAST(ROUND(" + std::string(column) + " * 100) AS INTEGER)"; }

namespace {

struct Sums {
  int64_t debit = 0;  // sen
  int64_t credit = 0;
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
  std::string sums;           // the account and its debit and credit sums in sen
  const char* account;        // the account column
};

std::string day_sum_rows(Read read) {
  std::string sql = "ds.organization_id = ?1";
  if (read == Read::performance) sql += " AND ds.closing = 0";
  return sql;
}

// The entries of a window are found through their (organization, date)
// index and their lines through the entry index; both indexes carry every
// column read, so no table row is visited.
const Source kLines{posted_entries,
                    "je.date",
                    "NOT COALESCE(je.source_type, '') = 'closing'",
                    "journal_entries je JOIN journal_lines jl ON jl.journal_entry_id = je.id",
                    "jl.account_id, SUM(" + sen_of("jl.debit_amount") + "), SUM(" + sen_of("jl.credit_amount") + ")",
                    "jl.account_id"};
// A few rows per date whatever the number of lines.
const Source kDaySums{day_sum_rows,
                      "ds.date",
                      "ds.closing = 0",
                      "ledger_day_sums ds",
                      "ds.account_id, SUM(ds.debit_sen), SUM(ds.credit_sen)",
                      "ds.account_id"};

std::string year_sum_rows(Read read) {
  std::string sql = "ys.organization_id = ?1";
  if (read == Read::performance) sql += " AND ys.closing = 0";
  return sql;
}

// A few rows per year whatever the number of dates: the day sums rolled up
// (see the schema). Its date column is the year, "YYYY", so a bound on it is
// a bound on the dates: a date is before "2025" exactly when its year is.
const Source kYearSums{year_sum_rows,
                       "ys.year",
                       "ys.closing = 0",
                       "ledger_year_sums ys",
                       "ys.account_id, SUM(ys.debit_sen), SUM(ys.credit_sen)",
                       "ys.account_id"};

// The statement text of one grouped pass: the rows every part may count
// (the union of the windows, the closing filter when no part wants the closing
// entry, the one account when asked) and, per row, a bit mask of the parts
// that count it. Parameters are numbered in the order they are added; ?1 is
// the organization.
struct PassSql {
  std::string where;
  std::string mask = "1";
  std::vector<std::string> params;

  std::string param(const std::string& value) {
    params.push_back(value);
    return "?" + std::to_string(params.size() + 1);
  }
  void bind(db::Statement& st, const std::string& organization_id) const {
    st.bind(1, organization_id);
    for (size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 2), params[i]);
  }
};

PassSql pass_sql(const std::vector<WindowedRead>& parts, const Source& source,
                 const std::optional<std::string>& account) {
  PassSql out;
  const bool all_performance =
      std::all_of(parts.begin(), parts.end(), [](const WindowedRead& p) { return p.read == Read::performance; });
  out.where = source.rows(all_performance ? Read::performance : Read::balance);
  if (account) out.where += std::string(" AND ") + source.account + " = " + out.param(*account);
  const std::string date = source.date;
  if (parts.size() == 1) {
    // One part: its own window, exactly as a single read writes it.
    const Window& w = parts.front().window;
    if (w.from) out.where += " AND " + date + " >= " + out.param(*w.from);
    if (w.to) out.where += " AND " + date + " <= " + out.param(*w.to);
    if (w.before) out.where += " AND " + date + " < " + out.param(*w.before);
    return out;
  }
  // The union's bounds: the earliest lower bound when every part has one, and
  // the latest upper bound when every part has one (an inclusive bound covers
  // an exclusive one of the same date).
  std::optional<std::string> lower, upper_to, upper_before;
  bool every_lower = true, every_upper = true;
  for (const WindowedRead& p : parts) {
    if (p.window.from) lower = lower ? std::min(*lower, *p.window.from) : *p.window.from;
    else every_lower = false;
    if (p.window.to) upper_to = upper_to ? std::max(*upper_to, *p.window.to) : *p.window.to;
    else if (p.window.before)
      upper_before = upper_before ? std::max(*upper_before, *p.window.before) : *p.window.before;
    else every_upper = false;
  }
  if (every_lower && lower) out.where += " AND " + date + " >= " + out.param(*lower);
  if (every_upper) {
    if (upper_to && (!upper_before || *upper_before <= *upper_to))
      out.where += " AND " + date + " <= " + out.param(*upper_to);
    else if (upper_before) out.where += " AND " + date + " < " + out.param(*upper_before);
  }
  out.mask.clear();
  for (size_t k = 0; k < parts.size(); ++k) {
    const WindowedRead& p = parts[k];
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

// Per account, the sums of every part in one grouped statement over
// `source` (one account's only, when asked); the sums are taken per account
// (and part mask) and the chart is joined to them afterwards, not to every
// row.
SumsByAccount grouped_sums(db::Connection& conn, const std::string& organization_id,
                           const std::vector<WindowedRead>& parts, const Source& source,
                           const std::optional<std::string>& account = std::nullopt) {
  const PassSql pass = pass_sql(parts, source, account);
  db::Statement st = conn.prepare("SELECT " + source.sums + ", " + pass.mask + " AS m FROM " + source.from + " WHERE " +
                                  pass.where + " GROUP BY 1" + (parts.size() == 1 ? "" : ", m"));
  pass.bind(st, organization_id);
  SumsByAccount sums;
  while (st.step()) {
    auto it = sums.find(st.text_view(0));
    if (it == sums.end()) it = sums.emplace(st.text(0), std::vector<Sums>(parts.size())).first;
    const auto mask = static_cast<uint64_t>(st.integer(3));
    for (size_t k = 0; k < parts.size(); ++k) {
      if ((mask & (uint64_t{1} << k)) == 0) continue;
      Sums& s = it->second[k];
      s.debit += st.integer(1);
      s.credit += st.integer(2);
      s.seen = true;
    }
  }
  return sums;
}

// The sums of one part that counts every date up to a bound (or every
// date), from the day sums brought up to date: the years before the bound's
// year from their rolled-up rows, the bound's own year from its day rows, so
// a balance at any date reads what one year's trial balance reads plus a row
// per earlier year and account. Nothing when the part has a lower bound or a
// bound too short to name a year: those read the day sums alone.
std::optional<SumsByAccount> cumulative_sums(db::Connection& conn, const std::string& organization_id,
                                             const WindowedRead& part, const std::optional<std::string>& account) {
  const Window& w = part.window;
  if (w.from || (w.to && w.before)) return std::nullopt;
  const std::optional<std::string>& bound = w.to ? w.to : w.before;
  if (bound && bound->size() < 4) return std::nullopt;
  // Every date before the year "YYYY" is before the bound, which begins with it.
  const std::optional<std::string> year = bound ? std::optional(bound->substr(0, 4)) : std::nullopt;
  SumsByAccount sums = grouped_sums(conn, organization_id, {{part.read, {{}, {}, year}}}, kYearSums, account);
  if (!year) return sums;
  const SumsByAccount days =
      grouped_sums(conn, organization_id, {{part.read, {year, w.to, w.before}}}, kDaySums, account);
  for (const auto& [id, day] : days) {
    auto it = sums.find(id);
    if (it == sums.end()) {
      sums.emplace(id, day);
      continue;
    }
    Sums& into = it->second.front();
    into.debit += day.front().debit;
    into.credit += day.front().credit;
    into.seen = into.seen || day.front().seen;
  }
  return sums;
}

// The sums joined to the organization's chart, in code order.
std::vector<std::vector<AccountSum>> with_chart(db::Connection& conn, const std::string& organization_id,
                                                const SumsByAccount& sums, size_t parts) {
  std::vector<std::vector<AccountSum>> out(parts);
  if (sums.empty()) return out;
  db::Statement accounts = conn.query(
      "SELECT id, code, name, account_type FROM accounts WHERE organization_id = ?1 ORDER BY code", organization_id);
  while (accounts.step()) {
    auto it = sums.find(accounts.text_view(0));
    if (it == sums.end()) continue;
    for (size_t k = 0; k < parts; ++k) {
      const Sums& s = it->second[k];
      if (!s.seen) continue;
      out[k].push_back({accounts.text(0), accounts.text(1), accounts.text(2), accounts.text(3), s.debit / 100.0,
                        s.credit / 100.0, static_cast<double>(s.debit - s.credit) / 100.0});
    }
  }
  return out;
}

void check_parts(const std::vector<WindowedRead>& parts) {
  if (parts.size() > 63) throw Error("Terlalu banyak periode dalam satu bacaan");
}

// ---- The cash flow's rule: which section and description a cash line counts under.

// Whether an account row is cash by its code, as the dashboard counts its
// cash position (`is_cash_code`).
const std::string kCashCode = "(code LIKE '1-1%' OR code LIKE '1-2%')";
// The organization's cash accounts, ?1 = the organization.
const std::string kCashAccounts = "SELECT id FROM accounts WHERE organization_id = ?1 AND " + kCashCode;
// An account's code and whether it is cash of the organization, ?1 = the
// account, ?2 = the organization.
const std::string kAccountCash = "SELECT code, organization_id = ?2 AND " + kCashCode + " FROM accounts WHERE id = ?1";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

using CashAccounts = std::set<std::string, std::less<>>;
CashAccounts cash_accounts(db::Connection& conn, const std::string& organization_id) {
  CashAccounts out;
  db::Statement st = conn.query(kCashAccounts, organization_id);
  while (st.step()) out.insert(st.text(0));
  return out;
}

struct Classified {
  CashSection section;
  std::string description;
};

// The section and description of cash moving `amount` (in when positive)
// against an account coded `code` (empty: no counterpart); the entry's own
// description is the last resort.
Classified classify(int64_t amount, const std::string& code, const std::string& entry_description) {
  const bool in = amount >= 0;
  if (starts_with(code, "1-6") || starts_with(code, "1-7"))
    return {CashSection::investing, in ? "Penjualan aset tetap" : "Pembelian aset tetap"};
  if (starts_with(code, "3-")) return {CashSection::financing, in ? "Setoran modal" : "Penarikan modal / dividen"};
  if (starts_with(code, "2-2")) return {CashSection::financing, in ? "Penerimaan pinjaman" : "Pembayaran pinjaman"};
  if (in) {
    if (starts_with(code, "1-3") || starts_with(code, "4-"))
      return {CashSection::operating, "Penerimaan dari pelanggan"};
    return {CashSection::operating, "Penerimaan operasional lain"};
  }
  if (starts_with(code, "2-1") || starts_with(code, "1-4") || starts_with(code, "5-2"))
    return {CashSection::operating, "Pembayaran kepada pemasok"};
  if (starts_with(code, "5-") || starts_with(code, "6-"))
    return {CashSection::operating, "Pembayaran beban operasional"};
  if (starts_with(code, "2-3")) return {CashSection::operating, "Pembayaran pajak"};
  if (!entry_description.empty()) return {CashSection::operating, entry_description};
  return {CashSection::operating, "Pembayaran operasional lain"};
}

// Every account of the file by id: a line's counterpart is known by its code.
using Codes = std::map<std::string, std::string, std::less<>>;
Codes every_code(db::Connection& conn) {
  Codes codes;
  db::Statement st = conn.query("SELECT id, code FROM accounts");
  while (st.step()) codes.emplace(st.text(0), st.text(1));
  return codes;
}

// The cash one entry (read with all its lines) moves in or out, classified
// by its counterpart. The entry's cash lines are netted first: what moves
// between two cash accounts (Bank to Kas) is no flow, and an entry that only
// moves cash between them has none. The net is classified by the line off
// the cash accounts that moves the most the other way (ties: account code;
// lines on no account of the chart are no candidates), so an entry is
// classified the same way on every run and on every copy of the books.
// Both sources of the cash flow (the lines, and the day rows recounted from
// them) classify through here.
void classify_entry_cash(const EntryOnAccount& entry, const CashAccounts& cash, const Codes& codes,
                         const std::function<void(Classified&&, int64_t sen)>& take) {
  int64_t net = 0;
  for (const EntryLine& l : entry.lines)
    if (cash.contains(l.account_id)) net += l.sen;
  if (net == 0) return;
  const std::string* best_code = nullptr;
  double best = 0;
  for (const EntryLine& other : entry.lines) {
    if (cash.contains(other.account_id)) continue;
    const auto code = codes.find(other.account_id);
    if (code == codes.end()) continue;
    const double moved = net > 0 ? other.credit - other.debit : other.debit - other.credit;
    if (best_code == nullptr || moved > best || (moved == best && code->second < *best_code)) {
      best = moved;
      best_code = &code->second;
    }
  }
  take(classify(net, best_code ? *best_code : std::string(), entry.description), net);
}

// Movements summed per section and description in whole sen, in the order
// the descriptions first appear.
struct MovementSums {
  std::vector<CashMovement> list;
  std::map<std::pair<CashSection, std::string>, size_t, std::less<>> index;
  void add(CashSection section, std::string description, int64_t sen) {
    auto [it, fresh] = index.try_emplace({section, description}, list.size());
    if (fresh) list.push_back({section, std::move(description), 0});
    list[it->second].sen += sen;
  }
};

// The organization's stale dates counted again from their lines, in one
// read for the three kinds of day rows: the dates through the stale list, their
// posted entries through the (organization, date) index, each entry's lines
// through the entry index (no table row visited), so the cost is the stale
// dates' own lines, never another organization's. Each line is added to its
// date's day sums; the lines of an entry with a cash line are classified
// into its date's cash flow rows, each (section, description) keeping where
// it first appears that day (entry number, cash line rank); the date's totals
// row adds every posted debit, and apart the debits of entries a void may
// still mirror (neither voided nor a reversal themselves), which the posting
// limit keeps room for. The sums are taken per date in memory: no sort of the
// lines, and the lines are read once for all three (a second grouped read of
// the same join for the totals cost about a third of a restore's recount).
void recount_stale_days(db::Connection& conn, const std::string& organization_id) {
  for (const char* table : {"ledger_day_sums", "ledger_day_cash_flow", "ledger_day_totals"})
    conn.execute(std::string("DELETE FROM ") + table +
                     " WHERE organization_id = ?1 "
                     "AND date IN (SELECT date FROM ledger_days_stale WHERE organization_id = ?1)",
                 organization_id);
  // A failed read fails the recount, and the reads then take the lines.
  const CashAccounts cash = cash_accounts(conn, organization_id);
  const Codes codes = cash.empty() ? Codes{} : every_code(conn);
  db::Statement insert_sums = conn.prepare(
      "INSERT INTO ledger_day_sums (organization_id, date, closing, account_id, debit_sen, credit_sen) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  db::Statement insert_flow = conn.prepare(
      "INSERT INTO ledger_day_cash_flow (organization_id, date, section, description, first_number, first_rank, sen) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  db::Statement insert_totals = conn.prepare(
      "INSERT INTO ledger_day_totals (organization_id, date, debit_sen, voidable_sen) VALUES (?1, ?2, ?3, ?4)");

  struct Sen {
    int64_t debit = 0;
    int64_t credit = 0;
  };
  struct FlowRow {
    int64_t first_number;
    int first_rank;
    int64_t sen;
  };
  // The current date's rows: sums per account (apart for the closing entry)
  // and cash flow per section and description.
  std::map<std::string, Sen, std::less<>> sums[2];
  std::map<std::pair<CashSection, std::string>, FlowRow> flow;
  struct Totals {
    int64_t debit = 0;
    int64_t voidable = 0;
  } totals;              // the date's posted debits, and of those the voidable ones
  EntryOnAccount entry;  // the current entry, its lines kept when a cash flow is counted
  bool entry_has_cash = false;
  auto finish_entry = [&] {
    if (entry_has_cash)
      classify_entry_cash(entry, cash, codes, [&](Classified&& c, int64_t sen) {
        auto [it, fresh] = flow.try_emplace({c.section, std::move(c.description)}, FlowRow{entry.number, 0, 0});
        FlowRow& row = it->second;
        if (entry.number < row.first_number) row.first_number = entry.number;
        row.sen += sen;
      });
    entry.lines.clear();
    entry_has_cash = false;
  };
  std::string date;
  auto finish_date = [&] {
    finish_entry();
    for (int closing = 0; closing < 2; ++closing) {
      for (const auto& [account, sen] : sums[closing]) {
        insert_sums.reset();
        insert_sums.bind_all(organization_id, date, closing, account, sen.debit, sen.credit);
        insert_sums.run();
      }
      sums[closing].clear();
    }
    for (const auto& [key, row] : flow) {
      insert_flow.reset();
      insert_flow.bind_all(organization_id, date, static_cast<int64_t>(key.first), key.second, row.first_number,
                           row.first_rank, row.sen);
      insert_flow.run();
    }
    flow.clear();
    insert_totals.reset();
    insert_totals.bind_all(organization_id, date, totals.debit, totals.voidable);
    insert_totals.run();
    totals = Totals{};
  };
  db::Statement st = conn.query(std::string("SELECT je.id, je.date, je.entry_number, je.description, ") +
                                    kClosingEntry + ", jl.account_id, jl.debit_amount, jl.credit_amount, " +
                                    sen_of("jl.debit_amount") + ", " + sen_of("jl.credit_amount") + ", " + kVoidable +
                                    " FROM ledger_days_stale s CROSS JOIN journal_entries je "
                                    "ON je.organization_id = s.organization_id AND je.date = s.date "
                                    "CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id "
                                    "WHERE s.organization_id = ?1 AND je.is_posted = 1",
                                organization_id);
  while (st.step()) {
    if (st.text_view(1) != date) {
      if (!date.empty()) finish_date();
      date = st.text(1);
    }
    if (st.text_view(0) != entry.id) {
      finish_entry();
      entry.id = st.text(0);
      entry.date = date;
      entry.number = st.integer(2);
      entry.description = st.text(3);
    }
    const std::string_view account = st.text_view(5);
    const int64_t debit = st.integer(8), credit = st.integer(9);
    auto& by_account = sums[st.integer(4) != 0 ? 1 : 0];
    auto it = by_account.find(account);
    if (it == by_account.end()) it = by_account.emplace(std::string(account), Sen{}).first;
    it->second.debit += debit;
    it->second.credit += credit;
    totals.debit += debit;
    if (st.integer(10) != 0) totals.voidable += debit;
    if (!cash.empty()) {
      if (cash.contains(account)) entry_has_cash = true;
      entry.lines.push_back({std::string(account), st.real(6), st.real(7), debit - credit});
    }
  }
  if (!date.empty()) finish_date();
}

}  // namespace

bool refresh_day_sums(db::Connection& conn, const std::string& organization_id) {
  try {
    const int64_t stale =
        conn.query_integer("SELECT COUNT(*) FROM ledger_days_stale WHERE organization_id = ?1", organization_id)
            .value_or(0);
    if (stale == 0) return true;
    db::Transaction tx(conn);
    recount_stale_days(conn, organization_id);
    conn.execute("DELETE FROM ledger_days_stale WHERE organization_id = ?1", organization_id);
    tx.commit();
    return true;
  } catch (const Error&) {
    return false;
  }
}

bool day_is_current(db::Connection& conn, const std::string& organization_id, const std::string& date) {
  try {
    return !conn.query_integer("SELECT 1 FROM ledger_days_stale WHERE organization_id = ?1 AND date = ?2",
                               organization_id, date);
  } catch (const Error&) {
    return false;
  }
}

// The rows a recount of the date gives are sums over its entries (whole sen
// added as integers, the first entry number of a cash flow description its
// smallest), so adding one entry's share to them gives the same rows as
// counting the date again with it; the rolled-up rows follow through their
// triggers as they do for a recount.
void count_in_written_entry(db::Connection& conn, const WrittenEntry& entry) {
  try {
    db::Transaction tx(conn);
    const std::string type = entry.source_type.value_or("");
    const int64_t closing = type == "closing" ? 1 : 0;
    const bool voidable = type != "voided" && type != "reversal";

    struct Sen {
      int64_t debit = 0;
      int64_t credit = 0;
    };
    std::map<std::string, Sen, std::less<>> sums;
    int64_t debit_sen = 0;
    for (const EntryLine& line : entry.lines) {
      Sen& sum = sums[line.account_id];
      sum.debit += money::sen_of(line.debit);
      sum.credit += money::sen_of(line.credit);
      debit_sen += money::sen_of(line.debit);
    }
    db::Statement add_sum = conn.prepare(
        "INSERT INTO ledger_day_sums (organization_id, date, closing, account_id, debit_sen, credit_sen) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (organization_id, date, closing, account_id) DO UPDATE SET "
        "debit_sen = debit_sen + excluded.debit_sen, credit_sen = credit_sen + excluded.credit_sen");
    for (const auto& [account, sum] : sums) {
      add_sum.reset();
      add_sum.bind_all(entry.organization_id, entry.date, closing, account, sum.debit, sum.credit);
      add_sum.run();
    }
    // A date's totals row stands for its lines: an entry without lines adds none.
    if (!entry.lines.empty())
      conn.execute(
          "INSERT INTO ledger_day_totals (organization_id, date, debit_sen, voidable_sen) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT (organization_id, date) DO UPDATE SET debit_sen = debit_sen + excluded.debit_sen, "
          "voidable_sen = voidable_sen + excluded.voidable_sen",
          entry.organization_id, entry.date, debit_sen, voidable ? debit_sen : int64_t{0});

    // The cash flow by the same rule as a recount, told only the entry's own
    // accounts: which of them are the organization's cash, and their codes.
    CashAccounts cash;
    Codes codes;
    db::Statement account = conn.prepare(kAccountCash);
    for (const auto& [id, sum] : sums) {
      account.reset();
      account.bind_all(id, entry.organization_id);
      if (!account.step()) continue;
      codes.emplace(id, account.text(0));
      if (account.integer(1) != 0) cash.insert(id);
    }
    if (!cash.empty()) {
      EntryOnAccount written{"", entry.date, entry.number, entry.description, entry.lines};
      classify_entry_cash(written, cash, codes, [&](Classified&& c, int64_t sen) {
        conn.execute(
            "INSERT INTO ledger_day_cash_flow (organization_id, date, section, description, first_number, "
            "first_rank, sen) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6) ON CONFLICT (organization_id, date, section, "
            "description) DO UPDATE SET sen = sen + excluded.sen, first_number = MIN(first_number, "
            "excluded.first_number)",
            entry.organization_id, entry.date, static_cast<int64_t>(c.section), c.description, entry.number, sen);
      });
    }
    conn.execute("DELETE FROM ledger_days_stale WHERE organization_id = ?1 AND date = ?2", entry.organization_id,
                 entry.date);
    tx.commit();
  } catch (const Error&) {
    // The date stays listed: the next read recounts it.
  }
}

std::vector<std::vector<AccountSum>> account_sums(db::Connection& conn, const std::string& organization_id,
                                                  const std::vector<WindowedRead>& parts) {
  if (parts.empty()) return {};
  check_parts(parts);
  if (!refresh_day_sums(conn, organization_id)) return account_sums_from_lines(conn, organization_id, parts);
  // A part counting every date up to a bound (a balance) reads the rolled-up
  // years; the others share one grouped pass over the day sums of their own
  // dates. Taken together in that pass, a balance would make it read every
  // date of the books.
  SumsByAccount sums;
  auto merge = [&](const SumsByAccount& from, const std::vector<size_t>& into) {
    for (const auto& [id, of_parts] : from) {
      auto it = sums.find(id);
      if (it == sums.end()) it = sums.emplace(id, std::vector<Sums>(parts.size())).first;
      for (size_t k = 0; k < into.size(); ++k) it->second[into[k]] = of_parts[k];
    }
  };
  std::vector<WindowedRead> dated;
  std::vector<size_t> dated_at;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (auto cumulative = cumulative_sums(conn, organization_id, parts[k], std::nullopt)) {
      merge(*cumulative, {k});
      continue;
    }
    dated.push_back(parts[k]);
    dated_at.push_back(k);
  }
  if (!dated.empty()) merge(grouped_sums(conn, organization_id, dated, kDaySums), dated_at);
  return with_chart(conn, organization_id, sums, parts.size());
}

std::vector<std::vector<AccountSum>> account_sums_from_lines(db::Connection& conn, const std::string& organization_id,
                                                             const std::vector<WindowedRead>& parts) {
  if (parts.empty()) return {};
  check_parts(parts);
  return with_chart(conn, organization_id, grouped_sums(conn, organization_id, parts, kLines), parts.size());
}

std::vector<std::vector<AccountSum>> account_sums_or_empty(db::Connection& conn, const std::string& organization_id,
                                                           const std::vector<WindowedRead>& parts) {
  try {
    return account_sums(conn, organization_id, parts);
  } catch (const Error&) {
    return std::vector<std::vector<AccountSum>>(parts.size());
  }
}

std::vector<AccountSum> account_sums(db::Connection& conn, const std::string& organization_id, Read read,
                                     const Window& window) {
  return std::move(account_sums(conn, organization_id, std::vector<WindowedRead>{{read, window}}).front());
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
  int64_t opening = 0;
  for (const AccountSum& a : sums[2])
    if (is_cash_code(a.code)) opening += money::sen_of(a.net);
  out.opening_cash = money::rupiah(opening);
  return out;
}

bool code_starts(const AccountSum& a, std::string_view prefix) { return a.code.rfind(prefix, 0) == 0; }

double total(const std::vector<AccountSum>& sums, const std::function<bool(const AccountSum&)>& pick,
             const std::function<double(const AccountSum&)>& value) {
  // In whole sen, as the sums were taken: no total depends on the order of
  // the accounts or loses a sen.
  int64_t out = 0;
  for (const AccountSum& a : sums)
    if (pick(a)) out += money::sen_of(value(a));
  return money::rupiah(out);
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

double account_balance_before(db::Connection& conn, const std::string& account_id,
                              const std::optional<std::string>& before) {
  try {
    const auto organization_id = conn.query_text("SELECT organization_id FROM accounts WHERE id = ?1", account_id);
    if (!organization_id) return 0;
    const std::vector<WindowedRead> part = {{Read::balance, {{}, {}, before}}};
    // The day sums of one account are found through their (account, date)
    // index: a row per date with lines on the account.
    std::optional<SumsByAccount> cumulative;
    if (!refresh_day_sums(conn, *organization_id))
      cumulative = grouped_sums(conn, *organization_id, part, kLines, account_id);
    else if (!(cumulative = cumulative_sums(conn, *organization_id, part.front(), account_id)))
      cumulative = grouped_sums(conn, *organization_id, part, kDaySums, account_id);
    const SumsByAccount sums = std::move(*cumulative);
    const auto it = sums.find(account_id);
    if (it == sums.end()) return 0;
    return static_cast<double>(it->second.front().debit - it->second.front().credit) / 100.0;
  } catch (const Error&) {
    return 0;
  }
}

double account_balance(db::Connection& conn, const std::string& account_id) {
  return account_balance_before(conn, account_id, std::nullopt);
}

void entries_on_account(db::Connection& conn, const std::string& organization_id, const std::string& account_id,
                        const std::string& from, const std::string& to, Lines lines, bool description,
                        const std::function<void(const EntryOnAccount&)>& take) {
  // CROSS JOIN keeps the period's entries outside, in date and number order
  // from their (organization, date) index; each looks up its own lines.
  const std::string columns =
      std::string("je.id, je.date, je.entry_number, ") + (description ? "je.description" : "NULL");
  const std::string amounts = ", jl.debit_amount, jl.credit_amount, " + sen_of("jl.debit_amount") + " - " +
                              sen_of("jl.credit_amount") + " FROM journal_entries je ";
  const std::string period =
      posted_entries(Read::balance) + " AND je.date >= ?2 AND je.date <= ?3 ORDER BY je.date, je.entry_number";
  const bool all = lines == Lines::all;
  db::Statement st =
      all ? conn.query("SELECT " + columns + ", jl.account_id" + amounts +
                           "CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id WHERE " + period,
                       organization_id, from, to)
          : conn.query("SELECT " + columns + ", ?4" + amounts +
                           "CROSS JOIN journal_lines jl ON jl.journal_entry_id = je.id AND jl.account_id = ?4 WHERE " +
                           period,
                       organization_id, from, to, account_id);
  EntryOnAccount entry;
  auto flush = [&] {
    // Every line was read: the entry counts when one of them is on the account.
    if (!entry.lines.empty() && (!all || account_id.empty() ||
                                 std::any_of(entry.lines.begin(), entry.lines.end(),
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
    entry.lines.push_back({st.text(4), st.real(5), st.real(6), st.integer(7)});
  }
  flush();
}

bool is_cash_code(std::string_view code) { return starts_with(code, "1-1") || starts_with(code, "1-2"); }

std::vector<CashMovement> cash_movements_from_lines(db::Connection& conn, const std::string& organization_id,
                                                    const std::string& from, const std::string& to) {
  MovementSums sums;
  try {
    const CashAccounts cash = cash_accounts(conn, organization_id);
    if (cash.empty()) return {};
    const Codes codes = every_code(conn);
    entries_on_account(conn, organization_id, {}, from, to, Lines::all, true, [&](const EntryOnAccount& entry) {
      classify_entry_cash(entry, cash, codes,
                          [&](Classified&& c, int64_t sen) { sums.add(c.section, std::move(c.description), sen); });
    });
  } catch (const Error&) {
    // A stepping failure ends the list; the movements are those read.
  }
  return std::move(sums.list);
}

std::vector<CashMovement> cash_movements(db::Connection& conn, const std::string& organization_id,
                                         const std::string& from, const std::string& to) {
  if (!refresh_day_sums(conn, organization_id)) return cash_movements_from_lines(conn, organization_id, from, to);
  MovementSums sums;
  try {
    // The period's day rows through their (organization, date) key; a day's
    // few rows sorted by where they first appear.
    db::Statement st = conn.query(
        "SELECT section, description, sen FROM ledger_day_cash_flow WHERE organization_id = ?1 "
        "AND date >= ?2 AND date <= ?3 ORDER BY date, first_number, first_rank",
        organization_id, from, to);
    while (st.step()) sums.add(static_cast<CashSection>(st.integer(0)), st.text(1), st.integer(2));
  } catch (const Error&) {
    // As above.
  }
  return std::move(sums.list);
}

BooksTotals books_totals(db::Connection& conn, const std::string& organization_id) {
  if (refresh_day_sums(conn, organization_id)) {
    db::Statement st = conn.query("SELECT debit_sen, voidable_sen FROM ledger_books_totals WHERE organization_id = ?1",
                                  organization_id);
    if (!st.step()) return {};
    return {st.integer(0), st.integer(1)};
  }
  db::Statement st = conn.query("SELECT COALESCE(SUM(" + sen_of("jl.debit_amount") + "), 0), COALESCE(SUM(CASE WHEN " +
                                    kVoidable + " THEN " + sen_of("jl.debit_amount") +
                                    " ELSE 0 END), 0) FROM journal_entries je JOIN journal_lines jl "
                                    "ON jl.journal_entry_id = je.id WHERE " +
                                    posted_entries(Read::balance),
                                organization_id);
  if (!st.step()) return {};
  return {st.integer(0), st.integer(1)};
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
