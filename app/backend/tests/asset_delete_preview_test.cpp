// The page asks the backend before it asks the user about deleting an asset:
// the preview gives exactly the refusal the delete would give (and then the
// delete refuses), or how many entries would go with it (and then it goes).
#include <gtest/gtest.h>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

class AssetDeletePreviewTest : public LedgerTest {
 protected:
  std::string asset(const std::string& name) {
    return ok("create_fixed_asset", {{"input",
                                      {{"organization_id", org_},
                                       {"name", name},
                                       {"category", "equipment"},
                                       {"acquisition_date", "2024-01-05"},
                                       {"acquisition_cost", 1200000},
                                       {"useful_life_months", 12},
                                       {"salvage_value", 0}}}})["id"];
  }
  json preview(const std::string& id) { return ok("preview_delete_fixed_asset", {{"assetId", id}}); }
};

TEST_F(AssetDeletePreviewTest, ThePreviewGivesWhatTheDeleteWillDo) {
  const std::string closed = asset("Etalase");
  const std::string matched = asset("Kulkas");
  const std::string free = asset("Kursi");
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2024-04-01"}});
  const std::string fresh = asset("Rak");  // never run

  // Closed February holds Etalase's entries (and the others'; only Etalase is asked with it closed).
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, closed_at) "
      "VALUES ('cp-feb', ?1, 'monthly', '2024-02-01', '2024-02-29', 'closed', '2024-03-01T00:00:00+00:00')",
      org_);
  const json closed_preview = preview(closed);
  sql().execute("DELETE FROM closing_periods WHERE id = 'cp-feb'");

  // A bank line matched to one of Kulkas's entries.
  const std::string bank =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", account_id("1-2000")}, {"name", "BCA"}}}})["id"];
  sql().execute(
      "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
      "created_at) VALUES ('line-1', ?1, '2024-01-28', 'Debit', -100000, (SELECT id FROM journal_entries WHERE "
      "source_id = ?2 LIMIT 1), 't')",
      bank, matched);

  const struct {
    const char* name;
    json preview;
    std::string id;
    json refusal;
    int64_t entries;
  } cases[] = {
      {"closed month", closed_preview, closed,
       "Aset ini memiliki jurnal penyusutan pada periode yang sudah ditutup; periode itu tidak dapat diubah, sehingga "
       "aset ini tidak dapat dihapus.",
       3},
      {"matched entry", preview(matched), matched,
       "Aset tidak dapat dihapus karena jurnal penyusutannya sudah direkonsiliasi dengan mutasi bank. Batalkan "
       "rekonsiliasi mutasi tersebut terlebih dahulu.",
       3},
      {"three months run", preview(free), free, nullptr, 3},
      {"never run", preview(fresh), fresh, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.preview, (json{{"refusal", c.refusal}, {"depreciation_entries", c.entries}}));
  }
  // The delete does what its preview said (Etalase's month is open again now: it goes).
  EXPECT_EQ(err("delete_fixed_asset", {{"assetId", matched}}), cases[1].refusal);
  for (const std::string& id : {free, fresh}) EXPECT_TRUE(ok("delete_fixed_asset", {{"assetId", id}}).is_null());
  EXPECT_EQ(err("preview_delete_fixed_asset", {{"assetId", free}}), "Aset tidak ditemukan");
}

}  // namespace
}  // namespace brivel::testing
