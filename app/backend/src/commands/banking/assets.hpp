// The fixed-asset register: fixed assets (straight-line depreciation) and
// prepaid rent (straight-line amortization), their monthly run and deletion.
//
// Owns `fixed_assets` and `asset_depreciation`. Invariants:
// - every month the run posts has exactly one schedule row naming its entry,
//   and a month recorded in a closed period has a row with amount 0 and no
//   entry; the run commits as one transaction, so a month is never posted
//   without its row (which would post it again next time);
// - asset codes "AST-" are unique within an organization;
// - an asset is deleted together with its entries, their lines and its
//   schedule, or not at all, and never when one of its entries lies in a
//   closed period;
// - an asset's status follows its register (`settle_status`) wherever the register
//   changes: a run, a void of a month, an edit of its life, a record arriving.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::assets {

struct FixedAsset {
  std::string id;
  std::string organization_id;
  std::string name;
  std::string asset_code;
  std::string category;
  std::string acquisition_date;
  double acquisition_cost = 0;
  int32_t useful_life_months = 0;
  std::string depreciation_method;
  double salvage_value = 0;
  std::string status;
  std::string asset_type;
  std::optional<std::string> source_bill_id;
  std::optional<std::string> notes;
  std::string created_at;
};
BRIVEL_RECORD(FixedAsset, id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost,
              useful_life_months, depreciation_method, salvage_value, status, asset_type, source_bill_id, notes,
              created_at)

struct AssetWithDepreciation {
  FixedAsset asset;
  double total_depreciation = 0;
  double book_value = 0;
  double monthly_depreciation = 0;
};
BRIVEL_RECORD(AssetWithDepreciation, asset, total_depreciation, book_value, monthly_depreciation)

struct DepreciationScheduleRow {
  std::string period_date;
  double amount = 0;
  bool posted = false;
};
BRIVEL_RECORD(DepreciationScheduleRow, period_date, amount, posted)

struct PendingAmortizationBill {
  std::string bill_id;
  std::string bill_number;
  std::string date;
  std::string category;
  double total_amount = 0;
};
BRIVEL_RECORD(PendingAmortizationBill, bill_id, bill_number, date, category, total_amount)

struct CreateAssetInput {
  std::string organization_id;
  std::string name;
  std::string category;
  std::string acquisition_date;
  double acquisition_cost = 0;
  int32_t useful_life_months = 0;
  std::optional<std::string> depreciation_method;
  std::optional<double> salvage_value;
  std::optional<std::string> asset_type;
  std::optional<std::string> source_bill_id;
  std::optional<std::string> notes;
};
BRIVEL_RECORD(CreateAssetInput, organization_id, name, category, acquisition_date, acquisition_cost, useful_life_months,
              depreciation_method, salvage_value, asset_type, source_bill_id, notes)

struct UpdateAssetInput {
  std::string id;
  std::string name;
  std::string category;
  int32_t useful_life_months = 0;
  std::optional<double> salvage_value;
  std::optional<std::string> notes;
};
BRIVEL_RECORD(UpdateAssetInput, id, name, category, useful_life_months, salvage_value, notes)

std::vector<AssetWithDepreciation> list_fixed_assets(db::Database& db, const std::string& organization_id);
FixedAsset create_fixed_asset(db::Database& db, const CreateAssetInput& input);
void update_fixed_asset(db::Database& db, const UpdateAssetInput& input);
void delete_fixed_asset(db::Database& db, const std::string& asset_id);
// What deleting the asset would meet, read before the question is asked: the
// refusal the delete would give, or how many depreciation and amortization
// entries it would delete with the asset. Reads only.
struct AssetDeletePreview {
  std::optional<std::string> refusal;
  int64_t depreciation_entries = 0;
};
BRIVEL_RECORD(AssetDeletePreview, refusal, depreciation_entries)
AssetDeletePreview preview_delete_fixed_asset(db::Database& db, const std::string& asset_id);
std::vector<DepreciationScheduleRow> list_asset_depreciation(db::Database& db, const std::string& asset_id);
std::string run_depreciation(db::Database& db, const std::string& organization_id, const std::string& up_to_date);
// Sets the asset's status from the register this device holds: fully depreciated once its
// months add up to what it spreads, active before (a disposed asset stays so). Every
// device derives it alike, so it changes no time of change and travels as nothing.
void settle_status(db::Connection& conn, const std::string& asset_id);
std::vector<PendingAmortizationBill> list_bills_needing_amortization(db::Database& db,
                                                                     const std::string& organization_id,
                                                                     const std::string& period_start,
                                                                     const std::string& period_end);

}  // namespace brivel::commands::assets
