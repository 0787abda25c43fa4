// Recurring transactions: standing expenses that post themselves when due.
//
// Invariants: a schedule's amount is above zero and its next date is a real
// YYYY-MM-DD date when it is created; a run posts every due occurrence (one
// entry per occurrence, dated on its own due date, debiting the schedule's
// account and crediting cash) and moves each schedule strictly forward, all in
// one transaction: it either posts everything or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"
#include "util/dates.hpp"

namespace brivel::commands::scheduled {

struct ScheduledTransaction {
  std::string id;
  std::string organization_id;
  std::string description;
  std::string account_code;
  std::string account_name;
  double amount = 0;
  std::string frequency;
  int32_t day_of_month = 1;
  std::string next_due_date;
  bool is_active = true;
  std::string created_at;
};
BRIVEL_RECORD(ScheduledTransaction, id, organization_id, description, account_code, account_name, amount, frequency,
              day_of_month, next_due_date, is_active, created_at)

struct CreateScheduledInput {
  std::string organization_id;
  std::string description;
  std::string account_code;
  double amount = 0;
  std::string frequency;
  int32_t day_of_month = 1;
  std::string start_date;
};
BRIVEL_RECORD(CreateScheduledInput, organization_id, description, account_code, amount, frequency, day_of_month,
              start_date)

// Most occurrences one run starts a new pass for.
inline constexpr int32_t kRunCap = 100;

ScheduledTransaction create_scheduled_transaction(db::Database& db, const CreateScheduledInput& input);
std::vector<ScheduledTransaction> list_scheduled_transactions(db::Database& db, const std::string& organization_id);
void delete_scheduled_transaction(db::Database& db, const std::string& scheduled_id);
std::string run_scheduled_transactions(db::Database& db, const std::string& organization_id);

// The occurrence after `current` for a frequency and day of month.
dates::Date next_due(const dates::Date& current, const std::string& frequency, int64_t day_of_month);

}  // namespace brivel::commands::scheduled
