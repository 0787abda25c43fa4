// Closed periods, adjustment entries and the annual closing entry.
//
// Owns the `closing_periods` rows. Invariants: a date is closed exactly when a
// closed row of its organization contains it (`posting::is_date_closed`, the
// one test every feature applies); adjustments never land on a closed date;
// the annual closing entry and the closed year it records are written
// together or not at all, and the entry never carries a negative amount or a
// line with both sides filled, floating-point residue included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::closing {

struct AdjustmentLineInput {
  std::string account_id;
  double debit_amount = 0;
  double credit_amount = 0;
  std::optional<std::string> description;
};
BRIVEL_RECORD(AdjustmentLineInput, account_id, debit_amount, credit_amount, description)

struct CreateAdjustmentInput {
  std::string organization_id;
  std::string date;
  std::string description;
  std::vector<AdjustmentLineInput> lines;
};
BRIVEL_RECORD(CreateAdjustmentInput, organization_id, date, description, lines)

struct AdjustmentLine {
  std::string account_code;
  std::string account_name;
  double debit_amount = 0;
  double credit_amount = 0;
  std::optional<std::string> description;
};
BRIVEL_RECORD(AdjustmentLine, account_code, account_name, debit_amount, credit_amount, description)

struct AdjustmentEntry {
  std::string id;
  int64_t entry_number = 0;
  std::string date;
  std::string description;
  std::string source_type;
  double total = 0;
  std::vector<AdjustmentLine> lines;
};
BRIVEL_RECORD(AdjustmentEntry, id, entry_number, date, description, source_type, total, lines)

// The id of an organization's closing of one period: the same on every device that
// closes it, so that a period closed on two devices apart is one row.
std::string period_id_for(const std::string& organization_id, const std::string& period_type, const std::string& start,
                          const std::string& end);
std::string finalize_closing(db::Database& db, const std::string& organization_id, const std::string& period_start,
                             const std::string& period_end, const std::string& period_type);
std::string unlock_period(db::Database& db, const std::string& organization_id, const std::string& period_start,
                          const std::string& period_end);
bool is_period_closed(db::Database& db, const std::string& organization_id, const std::string& date);

std::string create_adjustment_entry(db::Database& db, const CreateAdjustmentInput& input);
std::vector<AdjustmentEntry> list_adjustment_entries(db::Database& db, const std::string& organization_id,
                                                     const std::string& period_start, const std::string& period_end);

std::string generate_annual_closing_entry(db::Database& db, const std::string& organization_id, int32_t fiscal_year);

}  // namespace brivel::commands::closing
