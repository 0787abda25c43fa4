// Fixed assets as they travel: an asset's register month by month is only added by
// records (never a month whose entry was voided or removed here), its status is derived
// from the register here, and its removal takes its months' charges with it, on every
// device, a charge of a removed asset staying out.
#include <set>

#include "commands/banking/assets.hpp"
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

// A month's charge of an asset, voided or not. Its id is derived from the asset and the
// month, and a device that knows of its removal posts the month under the next id
// (posting::id_taken): a charge written under a removed id was written where the removal
// was not yet known, before it whatever the two clocks say, so its removal holds on every
// device (the voided month of it with its reversal, as the removing device took it).
const char* const kAssetCharge =
    "(CASE source_type WHEN 'voided' THEN voided_source_type ELSE source_type END) IN ('depreciation', "
    "'amortization')";

bool is_asset_charge(const std::string& source_type, const std::string& voided_source_type) {
  const std::string& source = source_type == "voided" ? voided_source_type : source_type;
  return source == "depreciation" || source == "amortization";
}

// A month leaves the register with its entry, removed as voided: the run posts it again
// under the month's next id, as it does on the device that removed it, where a record
// naming the entry brings the month no more (apply_children). Kept without its entry, the
// month would count towards the asset here alone.
void remove_register_month(Statements& sql, const std::string& entry_id) {
  std::vector<std::string> assets_of_entry;
  {
    db::Statement& st =
        sql.bound("SELECT DISTINCT asset_id FROM asset_depreciation WHERE journal_entry_id = ?1", entry_id);
    while (st.step()) assets_of_entry.push_back(st.text(0));
    st.reset();
  }
  if (assets_of_entry.empty()) return;
  sql.execute("DELETE FROM asset_depreciation WHERE journal_entry_id = ?1", entry_id);
  for (const std::string& asset_id : assets_of_entry) assets::settle_status(sql.connection(), asset_id);
}

namespace {

// An asset's status, from the register this device holds.
void assets_arrived(db::Connection& conn, const std::string&, const std::vector<std::string>& ids) {
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end())) assets::settle_status(conn, id);
}

// An asset removed on another device takes its months' charges with it, as its removal
// there did: those this device holds that the removing device had not heard of too (a run
// here meanwhile), so the asset's charges are gone on every device. A voided month stays
// with its reversal, as it does on the removing device.
void remove_asset_charges(Statements& sql, const std::string& organization_id, const std::string& asset_id) {
  std::vector<std::string> charges;
  {
    db::Statement& st = sql.bound(
        "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_id = ?2 AND source_type IN "
        "('depreciation', 'amortization')",
        organization_id, asset_id);
    while (st.step()) charges.push_back(st.text(0));
    st.reset();
  }
  // A reversal here of one still standing is a void on its way, which brings the charge back
  // voided (see kRememberedWithAsset): it stays for it.
  for (const std::string& id : charges) {
    sql.execute(kRememberedWithAsset, id, organization_id);
    remove_entry_here(sql, organization_id, id, false);
    sql.execute("DELETE FROM journal_entries WHERE id = ?1", id);
  }
}

}  // namespace

// An asset's register month by month (see ChildTable::facts): a month leaves it only
// with its entry's void or removal, which travel as themselves; its status is derived
// from the register here (assets::settle_status).
SyncedTable fixed_asset_table() {
  ChildTable register_rows = child_of("register", "asset_depreciation", "asset_id");
  register_rows.facts = true;
  register_rows.remove_others.clear();
  // A cost the asset commands refuse (below zero) is refused from a record alike.
  SyncedTable t = described("fixed_asset", "fixed_assets", {{"id", Kind::Text}, {"acquisition_cost", Kind::Amount}},
                            nullptr, {register_rows});
  t.rules.after_apply = &assets_arrived;
  t.rules.removing = &remove_asset_charges;
  return t;
}

}  // namespace brivel::commands::sync
