#include "commands/banking/assets.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/ledger/report_sql.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/text.hpp"

namespace brivel::commands::assets {

namespace {

const char* const kNotFound = "Aset tidak ditemukan";
const char* const kClosedEntries =
    "Aset ini memiliki jurnal penyusutan pada periode yang sudah ditutup; periode itu tidak dapat diubah, sehingga "
    "aset ini tidak dapat dihapus.";

int32_t to_int32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool is_prepaid(const std::string& asset_type) { return asset_type == "prepaid"; }

// What the asset spreads over its life, in sen: prepaid rent is used up
// entirely, a fixed asset down to its salvage value.
int64_t base_sen(const std::string& asset_type, double cost, double salvage) {
  return is_prepaid(asset_type) ? money::round_sen(cost) : money::round_sen(cost) - money::round_sen(salvage);
}

// The register's total for the asset, in sen.
int64_t depreciated_sen(db::Connection& conn, const std::string& asset_id) {
  return conn
      .query_integer("SELECT COALESCE(SUM(" + commands::report_sql::sen_of("amount") +
                         "), 0) FROM asset_depreciation WHERE asset_id = ?1",
                     asset_id)
      .value_or(0);
}

// A life below a month has no month to charge: the asset would never be
// depreciated.
void require_life(int64_t months) {
  if (months < 1) throw Error("Masa manfaat minimal 1 bulan.");
}

// Salvage above cost would depreciate the asset upwards, a negative charge
// every month.
void require_salvage_within_cost(const std::string& asset_type, double cost, double salvage) {
  if (!is_prepaid(asset_type) && money::round_sen(salvage) > money::round_sen(cost))
    throw Error("Nilai sisa tidak boleh melebihi harga perolehan.");
}

std::string asset_code(int64_t sequence) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "AST-%04lld", static_cast<long long>(sequence));
  return buf;
}

// A year or month part of a date: decimal digits (leading zeros allowed).
std::optional<int64_t> whole_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

struct YearMonth {
  int64_t year;
  int64_t month;
};

// Year and month of a date text; parts that are not numbers take the given
// defaults. Nothing when the text has no month part at all.
std::optional<YearMonth> year_month(const std::string& date, int64_t default_year, int64_t default_month) {
  std::vector<std::string> parts = text::split(date, '-');
  if (parts.size() < 2) return std::nullopt;
  return YearMonth{whole_number(parts[0]).value_or(default_year), whole_number(parts[1]).value_or(default_month)};
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

std::string period_date(int64_t year, int64_t month) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-28", static_cast<long long>(year), static_cast<long long>(month));
  return buf;
}

// The ids every device gives an asset's month, in turn: the first for its
// first posting, the next for each posting again after a void or removal.
std::string month_entry_id(const std::string& organization_id, const std::string& asset_id, const std::string& period,
                           int64_t n) {
  return ids::derived_uuid("depreciation:" + organization_id + ":" + asset_id + ":" + period + ":" + std::to_string(n));
}

// The latest date a voided posting of the month was reversed on, or nothing.
// The month's postings are found by their ids, not their date: a catch-up
// posting sits in a later month than its own. Postings made before the ids
// were derived are found by their own month's date.
std::optional<std::string> month_reversed_on(db::Connection& conn, const std::string& organization_id,
                                             const std::string& asset_id, const std::string& period) {
  std::optional<std::string> latest = conn.query_text(
      "SELECT MAX(r.date) FROM journal_entries v JOIN journal_entries r ON r.source_id = v.id "
      "AND r.source_type = 'reversal' WHERE v.source_id = ?1 AND v.source_type = 'voided' AND v.date = ?2",
      asset_id, period);
  for (int64_t n = 0;; ++n) {
    const std::string id = month_entry_id(organization_id, asset_id, period, n);
    if (!posting::id_taken(conn, id)) break;
    const std::optional<std::string> date = conn.query_text(
        "SELECT MAX(r.date) FROM journal_entries v JOIN journal_entries r ON r.source_id = v.id "
        "AND r.source_type = 'reversal' WHERE v.id = ?1 AND v.source_type = 'voided'",
        id);
    if (date && (!latest || *date > *latest)) latest = date;
  }
  return latest;
}

// Where a month's charge is posted. In its own month as a rule. A month
// whose entry was voided is posted where the reversal sits (its own month
// when the reversal is dated earlier), so the reversal's month nets to its
// own charge and no month carries two. A month that is closed by then is
// posted as catch-up in the first open month after it among the months the
// run reaches (those before the month of its date, as the months it posts);
// none when all of them are closed.
struct PostedMonth {
  std::string date;
  std::string suffix;  // added to the entry's description
};
std::optional<PostedMonth> month_date(db::Connection& conn, const std::string& organization_id,
                                      const std::string& asset_id, const std::string& period, const YearMonth& until) {
  PostedMonth out{period, {}};
  const std::optional<std::string> reversed = month_reversed_on(conn, organization_id, asset_id, period);
  if (reversed && *reversed > period) {
    out.date = *reversed;
    out.suffix = " (posting ulang " + period.substr(0, 7) + ")";
  }
  if (!posting::is_date_closed(conn, organization_id, out.date)) return out;
  auto from = year_month(out.date, until.year, until.month);
  if (!from) return std::nullopt;
  for (int64_t index = from->month;; ++index) {  // months counted from 0: the one after `from` first
    const int64_t year = from->year + floor_div(index, 12);
    const int64_t month = index - floor_div(index, 12) * 12 + 1;
    if (year > until.year || (year == until.year && month >= until.month)) break;
    const std::string date = period_date(year, month);
    if (posting::is_date_closed(conn, organization_id, date)) continue;
    return PostedMonth{date, " (susulan " + period.substr(0, 7) + ")"};
  }
  return std::nullopt;
}

std::string ensure_account(db::Connection& conn, const std::string& organization_id, const char* code, const char* name,
                           const char* account_type, const std::string& now) {
  if (auto id = posting::find_account_id(conn, organization_id, code)) return *id;
  // Two devices that make it apart make the same row, which sync then holds once.
  std::string id = ids::derived_uuid("run-account:" + organization_id + ":" + code);
  if (conn.query_integer("SELECT COUNT(*) FROM accounts WHERE id = ?1", id).value_or(0) > 0) id = ids::new_uuid();
  conn.execute(
      "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)",
      id, organization_id, code, name, account_type, now, now);
  return id;
}

FixedAsset read_asset(const db::Statement& st) {
  return FixedAsset{st.text(0),      st.text(1),      st.text(2),  st.text(3),
                    st.text(4),      st.text(5),      st.real(6),  to_int32(st.integer(7)),
                    st.text(8),      st.real(9),      st.text(10), st.text(11),
                    st.opt_text(12), st.opt_text(13), st.text(14)};
}

}  // namespace

// ---- register -----------------------------------------------------------------------

std::vector<AssetWithDepreciation> list_fixed_assets(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  std::vector<FixedAsset> assets;
  {
    auto st = conn->query(
        "SELECT id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost, "
        "useful_life_months, depreciation_method, salvage_value, status, asset_type, source_bill_id, notes, "
        "created_at FROM fixed_assets WHERE organization_id = ?1 ORDER BY created_at DESC, rowid DESC",
        organization_id);
    while (st.step()) assets.push_back(read_asset(st));
  }
  std::vector<AssetWithDepreciation> out;
  out.reserve(assets.size());
  for (FixedAsset& asset : assets) {
    int64_t total = 0;  // sen
    try {
      total = depreciated_sen(*conn, asset.id);
    } catch (const Error&) {
    }
    const int64_t base = base_sen(asset.asset_type, asset.acquisition_cost, asset.salvage_value);
    const int64_t monthly = money::divide_sen(base, asset.useful_life_months);
    const double book_value = money::rupiah(money::round_sen(asset.acquisition_cost) - total);
    out.push_back(AssetWithDepreciation{std::move(asset), money::rupiah(total), book_value, money::rupiah(monthly)});
  }
  return out;
}

FixedAsset create_fixed_asset(db::Database& db, const CreateAssetInput& input) {
  checks::require_date(input.acquisition_date);
  checks::require_non_negative_sen(input.acquisition_cost, "Harga perolehan");
  checks::require_non_negative_sen(input.salvage_value.value_or(0), "Nilai sisa");
  require_life(input.useful_life_months);
  require_salvage_within_cost(input.asset_type.value_or("fixed"), input.acquisition_cost,
                              input.salvage_value.value_or(0));
  auto conn = db.lock();
  checks::require_organization(*conn, input.organization_id);
  if (input.source_bill_id)
    checks::require_owned(*conn, checks::Owned::bill, input.organization_id, *input.source_bill_id);
  FixedAsset asset;
  asset.id = ids::new_uuid();
  asset.created_at = clock::now_rfc3339();

  db::Transaction tx(*conn);
  int64_t sequence = 1;
  try {
    sequence =
        conn->query_integer("SELECT COUNT(*) FROM fixed_assets WHERE organization_id = ?1", input.organization_id)
            .value_or(0) +
        1;
  } catch (const Error&) {
  }
  // The count gives the usual number; after a deletion (or rows that came
  // from elsewhere) it may already be taken, and then the next free one is used.
  while (conn->query_integer("SELECT COUNT(*) FROM fixed_assets WHERE organization_id = ?1 AND asset_code = ?2",
                             input.organization_id, asset_code(sequence))
             .value_or(0) > 0)
    ++sequence;

  asset.organization_id = input.organization_id;
  asset.name = input.name;
  asset.asset_code = asset_code(sequence);
  asset.category = input.category;
  asset.acquisition_date = input.acquisition_date;
  asset.acquisition_cost = input.acquisition_cost;
  asset.useful_life_months = input.useful_life_months;
  asset.depreciation_method = input.depreciation_method.value_or("straight_line");
  asset.asset_type = input.asset_type.value_or("fixed");
  asset.salvage_value = is_prepaid(asset.asset_type) ? 0 : input.salvage_value.value_or(0);
  asset.status = "active";
  asset.source_bill_id = input.source_bill_id;
  asset.notes = input.notes;

  conn->execute(
      "INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, "
      "acquisition_cost, useful_life_months, depreciation_method, salvage_value, status, notes, created_at, "
      "updated_at, asset_type, source_bill_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'active', ?11, ?12, "
      "?13, ?14, ?15)",
      asset.id, asset.organization_id, asset.name, asset.asset_code, asset.category, asset.acquisition_date,
      asset.acquisition_cost, asset.useful_life_months, asset.depreciation_method, asset.salvage_value, asset.notes,
      asset.created_at, asset.created_at, asset.asset_type, asset.source_bill_id);
  audit::log_audit(*conn, asset.organization_id, "create", "fixed_asset", asset.id, "Aset tetap: " + asset.name);
  tx.commit();
  return asset;
}

void settle_status(db::Connection& conn, const std::string& asset_id) {
  auto st = conn.query(
      "SELECT COALESCE(asset_type, 'fixed'), acquisition_cost, salvage_value, useful_life_months, status FROM "
      "fixed_assets WHERE id = ?1",
      asset_id);
  if (!st.step() || st.text(4) == "disposed") return;
  const int64_t base = base_sen(st.text(0), st.real(1), st.real(2));
  const int64_t life = st.integer(3);
  // As the run judges it: an asset of a sen a month or less is never depreciated.
  const bool full = life >= 1 && base > life && depreciated_sen(conn, asset_id) >= base;
  const std::string status = full ? "fully_depreciated" : "active";
  if (status != st.text(4)) conn.execute("UPDATE fixed_assets SET status = ?1 WHERE id = ?2", status, asset_id);
}

void update_fixed_asset(db::Database& db, const UpdateAssetInput& input) {
  checks::require_non_negative_sen(input.salvage_value.value_or(0), "Nilai sisa");
  require_life(input.useful_life_months);
  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();
  auto asset_type = conn->query_text("SELECT COALESCE(asset_type,'fixed') FROM fixed_assets WHERE id = ?1", input.id);
  if (!asset_type) throw Error(kNotFound);
  const double salvage = is_prepaid(*asset_type) ? 0 : input.salvage_value.value_or(0);
  require_salvage_within_cost(
      *asset_type, conn->query_real("SELECT acquisition_cost FROM fixed_assets WHERE id = ?1", input.id).value_or(0),
      salvage);
  conn->execute(
      "UPDATE fixed_assets SET name = ?1, category = ?2, useful_life_months = ?3, salvage_value = ?4, notes = ?5, "
      "updated_at = ?6 WHERE id = ?7",
      input.name, input.category, input.useful_life_months, salvage, input.notes, now, input.id);
  settle_status(*conn, input.id);  // a life or salvage changed may complete the asset, or reopen it
}

std::vector<DepreciationScheduleRow> list_asset_depreciation(db::Database& db, const std::string& asset_id) {
  auto conn = db.lock();
  auto st = conn->query(
      "SELECT period_date, amount, journal_entry_id FROM asset_depreciation WHERE asset_id = ?1 "
      "ORDER BY period_date, rowid",
      asset_id);
  std::vector<DepreciationScheduleRow> out;
  while (st.step()) out.push_back(DepreciationScheduleRow{st.text(0), st.real(1), !st.is_null(2)});
  return out;
}

std::vector<PendingAmortizationBill> list_bills_needing_amortization(db::Database& db,
                                                                     const std::string& organization_id,
                                                                     const std::string& period_start,
                                                                     const std::string& period_end) {
  auto conn = db.lock();
  auto st = conn->query(
      "SELECT b.id, b.bill_number, b.date, b.category, b.total_amount FROM bills b "
      "WHERE b.organization_id = ?1 AND b.date >= ?2 AND b.date <= ?3 "
      "AND b.category IN ('rent_asset', 'fixed_asset') AND b.status != 'void' "
      "AND NOT EXISTS (SELECT 1 FROM fixed_assets fa WHERE fa.organization_id = b.organization_id "
      "AND fa.source_bill_id = b.id) "
      "ORDER BY b.date, b.bill_number, b.id",  // bills travel between devices: a rowid is this device's own
      organization_id, period_start, period_end);
  std::vector<PendingAmortizationBill> out;
  while (st.step()) {
    bool readable = true;
    for (int column = 0; column < 5; ++column) readable = readable && !st.is_null(column);
    if (!readable) continue;
    out.push_back(PendingAmortizationBill{st.text(0), st.text(1), st.text(2), st.text(3), st.real(4)});
  }
  return out;
}

// ---- monthly run --------------------------------------------------------------------

namespace {

// The ids of an asset's month as every device gives them: two devices that run the same
// month apart post the same entry, lines and register row, which sync then holds once. A
// month posted again after its entry was voided (or removed) takes the month's next id.
posting::ChosenIds month_ids(db::Connection& conn, const std::string& organization_id, const std::string& asset_id,
                             const std::string& period, const std::string& now) {
  std::string entry_id;
  for (int64_t n = 0;; ++n) {
    entry_id = month_entry_id(organization_id, asset_id, period, n);
    if (!posting::id_taken(conn, entry_id)) break;
  }
  return posting::ChosenIds{entry_id, {ids::derived_uuid(entry_id + ":0"), ids::derived_uuid(entry_id + ":1")}, now};
}

// What a run tells: how many entries it made, or that there was nothing to
// make, and the months it left for later because they are closed.
std::string run_text(int64_t posted_count, const std::vector<std::string>& held) {
  std::string out = posted_count > 0 ? std::to_string(posted_count) + " jurnal penyusutan berhasil dibuat."
                                     : std::string("Tidak ada penyusutan yang perlu dibuat saat ini.");
  if (!held.empty()) {
    out += " Belum diposting karena periodenya sudah ditutup:";
    for (size_t i = 0; i < held.size(); ++i) out += (i == 0 ? " " : ", ") + held[i];
    out += ". Bulan itu diposting sebagai susulan oleh proses berikutnya, pada bulan terbuka pertama sesudahnya.";
  }
  return out;
}

}  // namespace

std::string run_depreciation(db::Database& db, const std::string& organization_id, const std::string& up_to_date) {
  checks::require_date(up_to_date);
  auto conn = db.lock();
  checks::require_organization(*conn, organization_id);
  const std::string now = clock::now_rfc3339();

  struct RunAsset {
    std::string id;
    std::string name;
    std::string acquisition_date;
    double cost;
    int64_t life;
    double salvage;
    std::string asset_type;
  };

  // One transaction for the whole run: a failure part way leaves no month
  // posted without its schedule row, and no half entry.
  db::Transaction tx(*conn);
  std::vector<RunAsset> assets;
  {
    auto st = conn->query(
        "SELECT id, name, asset_code, acquisition_date, acquisition_cost, useful_life_months, salvage_value, "
        "COALESCE(asset_type, 'fixed') FROM fixed_assets WHERE organization_id = ?1 AND status = 'active' "
        "ORDER BY rowid",
        organization_id);
    while (st.step())
      assets.push_back(RunAsset{st.text(0), st.text(1), st.text(3), st.real(4), st.integer(5), st.real(6), st.text(7)});
  }

  const auto rent_expense = posting::find_account_id(*conn, organization_id, "5-1001");
  const auto right_of_use = posting::find_account_id(*conn, organization_id, "1-6000");
  const std::string depreciation_expense =
      ensure_account(*conn, organization_id, "5-3000", "Beban Penyusutan", "expense", now);
  const std::string accumulated =
      ensure_account(*conn, organization_id, "1-7001", "Akumulasi Penyusutan", "asset", now);

  int64_t posted_count = 0;
  std::vector<std::string> held;  // "{asset} {YYYY-MM}" of each month left for a later run
  for (const RunAsset& asset : assets) {
    const bool prepaid = is_prepaid(asset.asset_type);
    // Whole sen a month, rounded; the last month of the life takes what the
    // months before it left of the base, so the register (and the ledger)
    // reaches cost less salvage exactly.
    const int64_t base = base_sen(asset.asset_type, asset.cost, asset.salvage);
    if (asset.life < 1) continue;
    if (base <= asset.life) continue;  // a sen a month or less is no depreciation
    const int64_t monthly = money::divide_sen(base, asset.life);
    if (prepaid && (!rent_expense || !right_of_use)) continue;

    const std::string& debit_account = prepaid ? *rent_expense : depreciation_expense;
    const std::string& credit_account = prepaid ? *right_of_use : accumulated;
    const std::string entry_text = (prepaid ? "Amortisasi " : "Penyusutan ") + asset.name;
    const std::string debit_text = (prepaid ? "Beban sewa " : "Beban penyusutan ") + asset.name;
    const std::string credit_text = (prepaid ? "Amortisasi aset hak guna " : "Akum. penyusutan ") + asset.name;
    const char* source_type = prepaid ? "amortization" : "depreciation";

    // Months already posted, by their period. A month whose entry was
    // voided has left the register and is posted again here; a month an
    // older run gave up because it was closed (a row with no entry) is
    // posted now. A list that cannot be read ends the run rather than
    // posting months twice.
    conn->execute("DELETE FROM asset_depreciation WHERE asset_id = ?1 AND journal_entry_id IS NULL", asset.id);
    std::set<std::string> done;
    {
      auto st = conn->query("SELECT period_date FROM asset_depreciation WHERE asset_id = ?1", asset.id);
      while (st.step()) done.insert(st.text(0));
    }

    auto acquired = year_month(asset.acquisition_date, 2026, 1);
    auto until = year_month(up_to_date, 2026, 12);
    if (!acquired || !until) continue;
    const int64_t elapsed = (until->year - acquired->year) * 12 + (until->month - acquired->month);
    const int64_t months = std::min<int64_t>(asset.life, elapsed);
    if (months < 1 || static_cast<int64_t>(done.size()) >= months) continue;

    int64_t recorded = depreciated_sen(*conn, asset.id);
    for (int64_t k = 0; k < months; ++k) {
      const int64_t index = acquired->month - 1 + k;
      const int64_t year = acquired->year + floor_div(index, 12);
      const int64_t month = index - floor_div(index, 12) * 12 + 1;
      const std::string period = period_date(year, month);
      if (done.count(period) > 0) continue;
      const std::optional<PostedMonth> posted_month = month_date(*conn, organization_id, asset.id, period, *until);
      if (!posted_month) {  // no open month to take it yet: a later run does, and the user is told
        held.push_back(asset.name + " " + period.substr(0, 7));
        continue;
      }
      const bool last = k + 1 == asset.life;
      const double amount = money::rupiah(last ? std::max<int64_t>(0, base - recorded) : monthly);
      recorded += money::sen_of(amount);
      posting::Entry month_entry{
          organization_id,
          posted_month->date,
          entry_text + posted_month->suffix,
          std::string(source_type),
          asset.id,
          {posting::Line{debit_account, amount, 0, debit_text}, posting::Line{credit_account, 0, amount, credit_text}}};
      month_entry.closed_period = posting::ClosedPeriod::own_rule;  // an open month was chosen just above
      const posting::ChosenIds chosen = month_ids(*conn, organization_id, asset.id, period, now);
      posting::Posted entry = posting::post(*conn, month_entry, chosen);
      conn->execute(
          "INSERT INTO asset_depreciation (id, asset_id, journal_entry_id, period_date, amount, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          ids::derived_uuid("register:" + chosen.entry_id), asset.id, entry.id, period, amount, now);
      ++posted_count;
    }

    if (depreciated_sen(*conn, asset.id) >= base)
      conn->execute("UPDATE fixed_assets SET status = 'fully_depreciated', updated_at = ?1 WHERE id = ?2", now,
                    asset.id);
  }
  tx.commit();
  return run_text(posted_count, held);
}

// ---- deletion -----------------------------------------------------------------------

namespace {

// Why the asset cannot be deleted, or nothing: the one rule the delete and
// its preview both read. A guard that cannot be read ends the command:
// deleting entries of a closed month on a guess would change closed books.
std::optional<std::string> delete_refusal(db::Connection& conn, const std::string& asset_id,
                                          const std::string& organization_id) {
  const int64_t closed_entries =
      conn.query_integer(
              "SELECT COUNT(*) FROM journal_entries je WHERE je.source_id = ?1 "
              "AND je.source_type IN ('depreciation','amortization') "
              "AND EXISTS (SELECT 1 FROM closing_periods cp WHERE cp.organization_id = ?2 AND cp.status = 'closed' "
              "AND cp.start_date <= je.date AND cp.end_date >= je.date)",
              asset_id, organization_id)
          .value_or(0);
  if (closed_entries > 0) return kClosedEntries;
  // A bank line matched to one of these entries would point at nothing.
  const int64_t reconciled = conn.query_integer(
                                     "SELECT COUNT(*) FROM bank_transactions bt JOIN journal_entries je "
                                     "ON je.id = bt.reconciled_journal_entry_id WHERE je.source_id = ?1 "
                                     "AND je.source_type IN ('depreciation','amortization')",
                                     asset_id)
                                 .value_or(0);
  if (reconciled > 0)
    return "Aset tidak dapat dihapus karena jurnal penyusutannya sudah direkonsiliasi dengan mutasi bank. Batalkan "
           "rekonsiliasi mutasi tersebut terlebih dahulu.";
  return std::nullopt;
}

std::string organization_of_asset(db::Connection& conn, const std::string& asset_id) {
  std::optional<std::string> organization_id;
  try {
    organization_id = conn.query_text("SELECT organization_id FROM fixed_assets WHERE id = ?1", asset_id);
  } catch (const Error&) {
  }
  if (!organization_id) throw Error(kNotFound);
  return *organization_id;
}

}  // namespace

AssetDeletePreview preview_delete_fixed_asset(db::Database& db, const std::string& asset_id) {
  auto conn = db.lock();
  const std::string organization_id = organization_of_asset(*conn, asset_id);
  AssetDeletePreview out;
  out.refusal = delete_refusal(*conn, asset_id, organization_id);
  out.depreciation_entries = conn->query_integer(
                                     "SELECT COUNT(*) FROM journal_entries WHERE source_id = ?1 AND source_type IN "
                                     "('depreciation','amortization')",
                                     asset_id)
                                 .value_or(0);
  return out;
}

void delete_fixed_asset(db::Database& db, const std::string& asset_id) {
  auto conn = db.lock();
  const std::string organization_id = organization_of_asset(*conn, asset_id);
  if (auto refusal = delete_refusal(*conn, asset_id, organization_id)) throw Error(*refusal);

  {
    db::Transaction tx(*conn);
    conn->execute(
        "DELETE FROM journal_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries WHERE source_id = ?1 "
        "AND source_type IN ('depreciation','amortization'))",
        asset_id);
    conn->execute("DELETE FROM asset_depreciation WHERE asset_id = ?1", asset_id);
    conn->execute("DELETE FROM journal_entries WHERE source_id = ?1 AND source_type IN ('depreciation','amortization')",
                  asset_id);
    conn->execute("DELETE FROM fixed_assets WHERE id = ?1", asset_id);
    tx.commit();
  }
  audit::log_audit(*conn, organization_id, "delete", "fixed_asset", asset_id,
                   "Hapus aset + reversal jurnal penyusutan");
}

}  // namespace brivel::commands::assets
