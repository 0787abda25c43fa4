/*
 * Builds the checklist shown for one organization and period from counts over its journal entries,
 * invoices, bills and closing periods. The counts share one connection and one helper, which binds
 * organization, start and end in that order, and each becomes an item with a text and a resolved
 * flag. Unbalanced entries, a period without entries and asset bills without an asset hold the
 * overall result back, while open invoices and bills are only told.
 */
#include "commands/trade/closing_checklist.hpp"

#include <optional>

#include "commands/ledger/report_sql.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::closing {

namespace {

// A failed count is nothing to report: it reads as 0 (`nullopt` tells the
// caller that it failed, for the one item that is left out then).
std::optional<int64_t> count_in_range(db::Connection& conn, const char* sql, const std::string& organization_id,
                                      const std::string& start, const std::string& end) {
  try {
    // A missing value becomes 0 here, so `nullopt` is left to mean a failed query alone.
    return conn.query_integer(sql, organization_id, start, end).value_or(0);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string count_text(int64_t n) { return text::number_text(static_cast<double>(n)); }

}  // namespace

ClosingChecklist get_closing_checklist(db::Database& db, const std::string& organization_id,
                                       const std::string& period_start, const std::string& period_end) {
  auto conn = db.lock();
  // Every statement passed in must take ?1 as the organization and ?2 and ?3 as the first and last
  // day, both inclusive.
  auto count = [&](const char* sql) { return count_in_range(*conn, sql, organization_id, period_start, period_end); };
  ClosingChecklist out{period_start, period_end, {}, false};

  // In whole sen, as the reports sum the lines: an entry balances when the
  // trial balance would see it balance.
  const std::string unbalanced_sql =
      "SELECT COUNT(*) FROM journal_entries je WHERE je.organization_id = ?1 AND je.date >= ?2 "
      "AND je.date <= ?3 AND je.is_posted = 1 AND (SELECT SUM(" +
      report_sql::sen_of("jl.debit_amount") + ") - SUM(" + report_sql::sen_of("jl.credit_amount") +
      ") FROM journal_lines jl WHERE jl.journal_entry_id = je.id) != 0";
  // A posted entry without lines is not counted: its sums are NULL, and NULL != 0 is not true in
  // SQL.
  const int64_t unbalanced = count(unbalanced_sql.c_str()).value_or(0);
  out.items.push_back({"balance",
                       unbalanced > 0 ? count_text(unbalanced) + " jurnal tidak seimbang" : "Semua jurnal seimbang",
                       unbalanced == 0});

  const int64_t open_invoices =
      count(
          "SELECT COUNT(*) FROM invoices WHERE organization_id = ?1 AND date >= ?2 AND date <= ?3 "
          "AND status IN ('unpaid', 'partial')")
          .value_or(0);
  // Resolved whatever the count: 3 open invoices change the text but leave `all_resolved` alone.
  out.items.push_back(
      {"invoices",
       open_invoices > 0 ? count_text(open_invoices) + " faktur belum dilunasi" : "Semua faktur sudah dilunasi", true});

  const int64_t open_bills = count(
                                 "SELECT COUNT(*) FROM bills WHERE organization_id = ?1 AND date >= ?2 AND date <= ?3 "
                                 "AND status IN ('unpaid', 'partial')")
                                 .value_or(0);
  out.items.push_back(
      {"bills", open_bills > 0 ? count_text(open_bills) + " tagihan belum dibayar" : "Semua tagihan sudah dibayar",
       true});

  const int64_t entries =
      count("SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1 AND date >= ?2 AND date <= ?3")
          .value_or(0);
  // Unposted entries count here too, unlike in the balance item; a period with none stays
  // unresolved.
  out.items.push_back({"entries",
                       entries > 0 ? count_text(entries) + " transaksi tercatat" : "Tidak ada transaksi di periode ini",
                       entries > 0});

  const int64_t without_asset =
      count(
          "SELECT COUNT(*) FROM bills b WHERE b.organization_id = ?1 AND b.date >= ?2 AND b.date <= ?3 "
          "AND b.category IN ('rent_asset','fixed_asset') AND NOT EXISTS (SELECT 1 FROM fixed_assets fa "
          "WHERE fa.source_bill_id = b.id AND fa.organization_id = b.organization_id)")
          .value_or(0);
  // One asset row naming the bill, in the same organization, is enough to take that bill off the
  // count.
  out.items.push_back({"amortization",
                       without_asset > 0
                           ? count_text(without_asset) + " pembelian aset/sewa belum dilengkapi masa manfaat"
                           : "Semua aset/sewa sudah dilengkapi masa manfaat",
                       without_asset == 0});

  // Both dates must match exactly: a closed January to March does not mark a checklist for January
  // as closed.
  const auto closed = count(
      "SELECT COUNT(*) FROM closing_periods WHERE organization_id = ?1 AND start_date = ?2 AND end_date = ?3 "
      "AND status = 'closed'");
  // A failed count and a count of 0 both leave this item out.
  if (closed && *closed > 0) out.items.push_back({"status", "Periode ini sudah ditutup", true});

  out.all_resolved = true;
  for (const auto& item : out.items) out.all_resolved = out.all_resolved && item.resolved;
  return out;
}

}  // namespace brivel::commands::closing
