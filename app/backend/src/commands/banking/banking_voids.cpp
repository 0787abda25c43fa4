#include "commands/banking/banking_voids.hpp"

#include "commands/banking/assets.hpp"
#include "util/clock.hpp"

namespace brivel::commands::banking_voids {

std::vector<std::string> describe(db::Connection& conn, const std::string& journal_entry_id) {
  std::vector<std::string> out;
  {
    auto st = conn.query(
        "SELECT fa.name, ad.period_date FROM asset_depreciation ad JOIN fixed_assets fa ON fa.id = ad.asset_id "
        "WHERE ad.journal_entry_id = ?1 ORDER BY ad.period_date",
        journal_entry_id);
    // The run posts the month again where this void's reversal sits (today),
    // or in its own month when that is still ahead.
    const std::string today = clock::today();
    while (st.step()) {
      const std::string month = st.text(1).substr(0, 7);
      out.push_back("Penyusutan " + st.text(0) + " bulan " + month + " dibuka lagi di daftar aset; proses penyusutan " +
                    (st.text(1) < today ? "berikutnya memostingnya ulang bertanggal " + today +
                                              ", tanggal koreksi pembatalan ini, bukan di bulan " + month
                                        : "untuk bulan " + month + " memostingnya ulang di bulan itu sendiri"));
    }
  }
  {
    auto st = conn.query(
        "SELECT date, description FROM bank_transactions WHERE reconciled_journal_entry_id = ?1 ORDER BY date, rowid",
        journal_entry_id);
    while (st.step()) out.push_back("Mutasi bank " + st.text(0) + " \"" + st.text(1) + "\" tidak lagi tercocokkan");
  }
  return out;
}

void undo(db::Connection& conn, const std::string& journal_entry_id) {
  // The month leaves the register: the run finds it missing and posts it
  // again, and an asset it had completed is active again (its status derived
  // alike on the devices the void reaches, so its time of change stays).
  std::vector<std::string> assets_of_entry;
  {
    auto st =
        conn.query("SELECT DISTINCT asset_id FROM asset_depreciation WHERE journal_entry_id = ?1", journal_entry_id);
    while (st.step()) assets_of_entry.push_back(st.text(0));
  }
  conn.execute("DELETE FROM asset_depreciation WHERE journal_entry_id = ?1", journal_entry_id);
  for (const std::string& asset_id : assets_of_entry) assets::settle_status(conn, asset_id);

  conn.execute(
      "UPDATE bank_transactions SET reconciled_journal_entry_id = NULL, updated_at = ?2 WHERE "
      "reconciled_journal_entry_id = ?1",
      journal_entry_id, clock::now_rfc3339());
}

}  // namespace brivel::commands::banking_voids
