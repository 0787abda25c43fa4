// The chart of accounts of an organization: listing the active accounts, adding
// one, and naming the account an id stands for now.
//
// Invariant: an account code is unique within its organization and its type is
// one of the five account types; the database's constraints keep both, so a
// refused account writes nothing. An id of an account merged into another of its
// code (see commands/sync/account_merge) stands for that other account.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::accounts {

struct Account {
  std::string id;
  std::string organization_id;
  std::string code;
  std::string name;
  std::string account_type;
  std::optional<std::string> parent_id;
  bool is_active = true;
};
BRIVEL_RECORD(Account, id, organization_id, code, name, account_type, parent_id, is_active)

struct CreateAccountInput {
  std::string organization_id;
  std::string code;
  std::string name;
  std::string account_type;
  std::optional<std::string> parent_id;
};
BRIVEL_RECORD(CreateAccountInput, organization_id, code, name, account_type, parent_id)

std::vector<Account> list_accounts(db::Database& db, const std::string& organization_id);
Account create_account(db::Database& db, const CreateAccountInput& input);

// The account `account_id` stands for in the organization now: itself, or the account it
// was merged into here (a page still showing the merged one posts to the one it became).
std::string account_now(db::Connection& conn, const std::string& organization_id, const std::string& account_id);

}  // namespace brivel::commands::accounts
