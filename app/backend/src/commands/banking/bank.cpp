#include "commands/banking/bank.hpp"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "commands/core/checks.hpp"
#include "commands/core/files.hpp"
#include "commands/ledger/accounts.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/error.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/text.hpp"

namespace brivel::commands::bank {

namespace {

const char* const kSelectTransaction =
    "SELECT id, bank_account_id, date, description, amount, reconciled_journal_entry_id, import_batch_id\n";

BankTransaction read_transaction(const db::Statement& st) {
  return BankTransaction{st.text(0), st.text(1), st.text(2), st.text(3), st.real(4), !st.is_null(5), st.opt_text(6)};
}

// ---- reading the statement file ---------------------------------------------------

// Calls `fn` with each line of `content`. Lines end at a line feed (a
// carriage return before it belongs to the line ending); a final line feed
// does not start another line. A byte-order mark some spreadsheet programs
// put in front of the first line is not text.
template <class Fn>
void for_each_line(std::string_view content, Fn&& fn) {
  content = text::strip_bom(content);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    start = next;
  }
}

// Splits a line at `delim`. A field that starts with a double quote runs to
// its closing quote, so a delimiter inside it does not split (a comma-separated
// file writes "1.500.000,00" in quotes precisely because of its decimal
// comma); "" inside quotes is one quote. A line whose quotes do not close is
// split at every delimiter, quotes and all.
std::vector<std::string> split_fields(std::string_view line, char delim) {
  std::vector<std::string> fields;
  std::string cur;
  bool in_quotes = false;
  bool at_field_start = true;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          cur += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        cur += c;
      }
      continue;
    }
    if (c == delim) {
      fields.push_back(std::move(cur));
      cur.clear();
      at_field_start = true;
      continue;
    }
    if (c == '"' && at_field_start) {
      in_quotes = true;
      cur.clear();  // white space before the opening quote is not part of the field
      at_field_start = false;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) at_field_start = false;
    cur += c;
  }
  if (in_quotes) return text::split(line, delim);
  fields.push_back(std::move(cur));
  return fields;
}

// Trimmed, stripped of quote characters at both ends, trimmed again.
std::string clean_field(const std::string& field) {
  std::string t = text::trim(field);
  size_t b = 0, e = t.size();
  while (b < e && t[b] == '"') ++b;
  while (e > b && t[e - 1] == '"') --e;
  return text::trim(std::string_view(t).substr(b, e - b));
}

// Semicolon or tab when it clearly dominates the first five non-blank lines,
// else comma (ties included).
char detect_delimiter(std::string_view content) {
  size_t semicolons = 0, tabs = 0, commas = 0;
  int sampled = 0;
  for_each_line(content, [&](std::string_view line) {
    if (sampled == 5 || !text::is_valid_utf8(line) || text::trim(line).empty()) return;
    ++sampled;
    semicolons += split_fields(line, ';').size() - 1;
    tabs += split_fields(line, '\t').size() - 1;
    commas += split_fields(line, ',').size() - 1;
  });
  if (semicolons > tabs && semicolons > commas) return ';';
  if (tabs > semicolons && tabs > commas) return '\t';
  return ',';
}

bool looks_like_header(const std::string& trimmed) {
  static const std::array<const char*, 9> kHeaderWords = {"tanggal", "date",  "tgl", "keterangan", "description",
                                                          "mutasi",  "saldo", "no.", "nomor"};
  std::string lower = text::to_lower(trimmed);
  for (const char* word : kHeaderWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// A line whose amount no book could hold, or that has more than two
// decimals (no bank moves a fraction of a sen), is skipped like an
// unreadable one.
std::optional<StatementLine> storable(StatementLine line) {
  if (!(std::fabs(line.amount) < checks::kAmountLimit) || !money::is_whole_sen(line.amount)) return std::nullopt;
  return line;
}

// The layouts by field count: 3 fields carry one signed amount; 4 or more
// carry debit and credit columns (their position depends on the count), and
// fall back to the third field as a signed amount when those are both empty.
std::optional<StatementLine> read_statement_line(const std::string& trimmed, char delim) {
  std::vector<std::string> fields = split_fields(trimmed, delim);
  const size_t n = fields.size();
  if (n < 3) return std::nullopt;
  auto date = normalize_date(clean_field(fields[0]));
  std::string description = clean_field(fields[1]);
  if (!date || description.empty()) return std::nullopt;
  if (n >= 4) {
    size_t debit_at = n <= 5 ? 2 : n == 6 ? 3 : 4;
    double debit = parse_amount(clean_field(fields[debit_at]));
    double credit = parse_amount(clean_field(fields[debit_at + 1]));
    if (debit != 0 || credit != 0) {
      if (!money::is_whole_sen(debit) || !money::is_whole_sen(credit)) return std::nullopt;
      return storable(StatementLine{*date, description, money::rupiah(money::sen_of(credit) - money::sen_of(debit))});
    }
  }
  double amount = parse_amount(clean_field(fields[2]));
  if (amount != 0) return storable(StatementLine{*date, description, amount});
  return std::nullopt;
}

// A whole number as a statement date part: digits with an optional leading
// plus sign, within the 32-bit range.
std::optional<int32_t> date_part(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// An optional sign, digits with an optional decimal point, an optional exponent.
bool is_plain_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

int64_t clamp_to_int64(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

// ---- parsing helpers ----------------------------------------------------------------

double parse_amount(std::string_view input) {
  std::string s = text::trim(input);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.erase(0, 1);
  } else if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    negative = true;
    s = s.substr(1, s.size() - 2);
  }
  std::string plain;
  plain.reserve(s.size());
  for (char c : s) {
    if (c == '.' || c == ' ') continue;  // dots group thousands
    plain += c == ',' ? '.' : c;         // the comma is the decimal point
  }
  if (!is_plain_number(plain)) return 0;
  double value = std::strtod(plain.c_str(), nullptr);
  if (!std::isfinite(value)) return 0;
  return negative ? -value : value;
}

std::optional<std::string> normalize_date(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '/' || input[i] == '-') {
      parts.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 3) return std::nullopt;
  const bool year_first = parts[0].size() == 4;
  auto year = date_part(year_first ? parts[0] : parts[2]);
  auto month = date_part(parts[1]);
  auto day = date_part(year_first ? parts[2] : parts[0]);
  if (!year || !month || !day) return std::nullopt;
  int64_t y = *year < 100 ? int64_t{*year} + 2000 : *year;
  // A year of five digits has no place among YYYY-MM-DD dates; like a day
  // the month lacks, the line is skipped.
  if (y > 9999) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // A day the month does not have (31/02) is not a date: such a line is
  // reported as skipped rather than stored under a date no period contains.
  if (*day > dates::days_in_month(static_cast<int>(y), *month)) return std::nullopt;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(y), *month, *day);
  // A year past four digits is not a date the books can hold or order as text.
  if (!dates::is_iso_date(buf)) return std::nullopt;
  return std::string(buf);
}

// ---- bank accounts ------------------------------------------------------------------

std::vector<BankAccount> list_bank_accounts(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  auto st = conn->query(
      "SELECT id, organization_id, account_id, name, bank_name, account_number FROM bank_accounts "
      "WHERE organization_id = ?1 ORDER BY rowid",
      organization_id);
  std::vector<BankAccount> out;
  while (st.step())
    out.push_back(BankAccount{st.text(0), st.text(1), st.text(2), st.text(3), st.opt_text(4), st.opt_text(5)});
  return out;
}

BankAccount create_bank_account(db::Database& db, const CreateBankAccountInput& input) {
  auto conn = db.lock();
  const std::string account_id = accounts::account_now(*conn, input.organization_id, input.account_id);
  checks::require_owned(*conn, checks::Owned::account, input.organization_id, account_id);
  const std::string id = ids::new_uuid();
  const std::string now = clock::now_rfc3339();
  conn->execute(
      "INSERT INTO bank_accounts (id, organization_id, account_id, name, bank_name, account_number, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      id, input.organization_id, account_id, input.name, input.bank_name, input.account_number, now, now);
  return BankAccount{id, input.organization_id, account_id, input.name, input.bank_name, input.account_number};
}

std::vector<BankTransaction> list_bank_transactions(db::Database& db, const std::string& bank_account_id,
                                                    std::optional<int64_t> page, std::optional<int64_t> page_size) {
  auto conn = db.lock();
  const int64_t size = page_size.value_or(20);
  // Computed wide: any page the bridge accepts gives an offset, never an overflow.
  const int64_t offset = page ? clamp_to_int64((__int128{*page} - 1) * size) : 0;
  auto st = conn->query(std::string(kSelectTransaction) +
                            "FROM bank_transactions WHERE bank_account_id = ?1 "
                            "ORDER BY date DESC, created_at DESC, rowid DESC LIMIT ?2 OFFSET ?3",
                        bank_account_id, size, offset);
  std::vector<BankTransaction> out;
  while (st.step()) out.push_back(read_transaction(st));
  return out;
}

// ---- statement import ---------------------------------------------------------------

ParsedStatement parse_statement(std::string_view content) {
  ParsedStatement out;
  const char delim = detect_delimiter(content);
  bool first_seen = false;
  for_each_line(content, [&](std::string_view raw) {
    // A line that is not UTF-8 text cannot be read; it still counts, so the
    // user learns that part of the file was left out.
    if (!text::is_valid_utf8(raw)) {
      ++out.skipped;
      return;
    }
    out.empty = false;
    std::string line = text::trim(raw);
    if (line.empty()) return;
    std::optional<StatementLine> read = read_statement_line(line, delim);
    if (!first_seen) {
      first_seen = true;
      // Only a first line that is not itself a statement line is a header:
      // "01/03/2024;Update data;0;10.000" contains "date" but is a real line.
      if (!read && looks_like_header(line)) return;
    }
    if (!read) {
      ++out.skipped;
      return;
    }
    out.lines.push_back(std::move(*read));
  });
  return out;
}

ImportResult import_bank_statement(db::Database& db, const std::string& bank_account_id, const std::string& file_path) {
  // The file is read and parsed before the books are locked: a slow or
  // refused file holds up no other command, and a refusal writes nothing.
  ParsedStatement parsed;
  try {
    parsed = parse_statement(files::read_whole_file(file_path, "Gagal membuka file: ", kMaxStatementBytes));
  } catch (const std::bad_alloc&) {
    throw Error("Gagal membuka file: memori tidak cukup untuk membaca file");
  }
  if (parsed.empty) throw Error("File kosong");

  auto conn = db.lock();
  // Lines to add need their account (a file with none never reaches the books).
  if (!parsed.lines.empty() &&
      conn->query_integer("SELECT COUNT(*) FROM bank_accounts WHERE id = ?1", bank_account_id).value_or(0) == 0)
    throw Error("Rekening bank tidak ditemukan");
  const std::string now = clock::now_rfc3339();
  const std::string batch_id = ids::new_uuid();
  ImportResult result;
  result.skipped_count = parsed.skipped;
  result.transactions.reserve(parsed.lines.size());

  db::Transaction tx(*conn);
  auto insert = conn->prepare(
      "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
      "import_batch_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?7)");
  for (StatementLine& line : parsed.lines) {
    BankTransaction t{ids::new_uuid(), bank_account_id, std::move(line.date), std::move(line.description), line.amount,
                      false,           batch_id};
    insert.reset();
    insert.bind_all(t.id, t.bank_account_id, t.date, t.description, t.amount, batch_id, now);
    insert.run();
    result.transactions.push_back(std::move(t));
  }
  tx.commit();
  parsed.lines.clear();
  result.imported_count = result.transactions.size();
  return result;
}

// ---- reconciliation -----------------------------------------------------------------

namespace {

struct LineOwner {
  std::string organization_id;
  std::string ledger_account_id;
};

// The statement lines, other than `line`, of any bank account kept on the
// ledger account `ledger` that stand for the journal entry `entry` (each an
// SQL expression): one entry's movement on the account is one line of the
// statement.
std::string other_lines_matched_to(const char* entry, const char* ledger, const char* line) {
  return std::string(
             "SELECT bt.date, bt.description FROM bank_transactions bt JOIN bank_accounts ba ON ba.id = "
             "bt.bank_account_id WHERE bt.reconciled_journal_entry_id = ") +
         entry + " AND ba.account_id = " + ledger + " AND bt.id != " + line;
}

LineOwner owner_of_line(db::Connection& conn, const std::string& bank_transaction_id) {
  try {
    auto st = conn.query(
        "SELECT ba.organization_id, ba.account_id FROM bank_transactions bt "
        "JOIN bank_accounts ba ON ba.id = bt.bank_account_id WHERE bt.id = ?1",
        bank_transaction_id);
    if (st.step()) return {st.text(0), st.text(1)};
  } catch (const Error&) {
  }
  throw Error("Transaksi bank tidak ditemukan");
}

}  // namespace

std::vector<MatchCandidate> list_match_candidates(db::Database& db, const std::string& bank_transaction_id) {
  auto conn = db.lock();
  const LineOwner owner = owner_of_line(*conn, bank_transaction_id);
  // Summed in whole sen, as the ledger sums the lines; an entry whose lines
  // on the account cancel out moved nothing there and is not offered, nor is
  // one another statement line of the account already stands for.
  auto st = conn->query("SELECT je.id, je.entry_number, je.date, je.description, SUM(" +
                            report_sql::sen_of("jl.debit_amount") + " - " + report_sql::sen_of("jl.credit_amount") +
                            ") AS movement FROM journal_entries je "
                            "JOIN journal_lines jl ON jl.journal_entry_id = je.id "
                            "WHERE je.organization_id = ?1 AND jl.account_id = ?2 AND je.is_posted = 1 "
                            "AND COALESCE(je.source_type, '') NOT IN ('voided', 'reversal') "
                            "AND NOT EXISTS (" +
                            other_lines_matched_to("je.id", "?2", "?3") +
                            ") "
                            "GROUP BY je.id HAVING movement != 0 ORDER BY je.date DESC, je.entry_number DESC",
                        owner.organization_id, owner.ledger_account_id, bank_transaction_id);
  std::vector<MatchCandidate> out;
  while (st.step()) out.push_back({st.text(0), st.integer(1), st.text(2), st.text(3), money::rupiah(st.integer(4))});
  return out;
}

void reconcile_transaction(db::Database& db, const std::string& bank_transaction_id,
                           const std::string& journal_entry_id) {
  auto conn = db.lock();
  const LineOwner owner = owner_of_line(*conn, bank_transaction_id);
  checks::require_owned(*conn, checks::Owned::journal_entry, owner.organization_id, journal_entry_id);
  const std::optional<std::string> source =
      conn->query_text("SELECT source_type FROM journal_entries WHERE id = ?1", journal_entry_id);
  if (source == std::optional<std::string>("voided"))
    throw Error("Jurnal yang sudah dibatalkan tidak dapat dicocokkan dengan transaksi bank.");
  if (source == std::optional<std::string>("reversal"))
    throw Error("Jurnal koreksi pembatalan tidak dapat dicocokkan dengan transaksi bank.");
  {
    auto st = conn->query(other_lines_matched_to("?2", "?1", "?3") + " ORDER BY bt.date, bt.rowid LIMIT 1",
                          owner.ledger_account_id, journal_entry_id, bank_transaction_id);
    if (st.step())
      throw Error("Jurnal ini sudah dicocokkan dengan mutasi bank " + st.text(0) + " \"" + st.text(1) +
                  "\". Satu jurnal hanya untuk satu mutasi: batalkan kecocokan itu terlebih dahulu.");
  }
  conn->execute("UPDATE bank_transactions SET reconciled_journal_entry_id = ?1, updated_at = ?3 WHERE id = ?2",
                journal_entry_id, bank_transaction_id, clock::now_rfc3339());
}

void unreconcile_transaction(db::Database& db, const std::string& bank_transaction_id) {
  auto conn = db.lock();
  conn->execute("UPDATE bank_transactions SET reconciled_journal_entry_id = NULL, updated_at = ?2 WHERE id = ?1",
                bank_transaction_id, clock::now_rfc3339());
}

ReconciliationSummary get_reconciliation_summary(db::Database& db, const std::string& bank_account_id) {
  auto conn = db.lock();
  std::optional<std::string> ledger_account;
  try {
    ledger_account = conn->query_text("SELECT account_id FROM bank_accounts WHERE id = ?1", bank_account_id);
  } catch (const Error&) {
  }
  if (!ledger_account) throw Error("Rekening bank tidak ditemukan");

  // Each figure stands on its own: one that cannot be read shows as 0.
  auto figure = [&](const char* sql, const std::string& arg) {
    try {
      return conn->query_real(sql, arg).value_or(0);
    } catch (const Error&) {
      return 0.0;
    }
  };
  ReconciliationSummary s;
  // Sums in whole sen, as the ledger's.
  s.statement_balance = money::rupiah(money::sen_of(
      figure("SELECT COALESCE(SUM(ROUND(amount * 100)), 0) / 100.0 FROM bank_transactions WHERE bank_account_id = ?1",
             bank_account_id)));
  s.book_balance = report_sql::account_balance(*conn, *ledger_account);
  try {
    s.reconciled_count = conn->query_integer(
                                 "SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 AND "
                                 "reconciled_journal_entry_id IS NOT NULL",
                                 bank_account_id)
                             .value_or(0);
  } catch (const Error&) {
  }
  try {
    auto st = conn->query("SELECT COUNT(*), COALESCE(SUM(" + report_sql::sen_of("amount") +
                              "), 0) FROM bank_transactions WHERE bank_account_id = ?1 AND "
                              "reconciled_journal_entry_id IS NULL",
                          bank_account_id);
    if (st.step()) {
      s.outstanding_count = st.integer(0);
      s.outstanding_amount = money::rupiah(st.integer(1));
    }
  } catch (const Error&) {
    s.outstanding_count = 0;
    s.outstanding_amount = 0;
  }
  s.difference = money::rupiah(money::sen_of(s.book_balance) - money::sen_of(s.statement_balance));
  return s;
}

}  // namespace brivel::commands::bank
