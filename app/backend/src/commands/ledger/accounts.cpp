/*
 * Lists, creates and resolves accounts in the organization's chart. Creation runs its checks and
 * the insert under one lock, and sends a parent id through the merge lookup before storing it.
 */
#include "commands/ledger/accounts.hpp"

#include "commands/core/checks.hpp"

#include "util/clock.hpp"
#include "util/ids.hpp"

namespace brivel::commands::accounts {

// Inactive accounts are left out. Codes sort as text, so "1-10" comes before "1-2".
std::vector<Account> list_accounts(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  auto st = conn->query(
      "SELECT id, organization_id, code, name, account_type, parent_id, is_active FROM accounts "
      "WHERE organization_id = ?1 AND is_active = 1 ORDER BY code",
      organization_id);
  std::vector<Account> out;
  while (st.step())
    out.push_back(Account{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.opt_text(5), st.flag(6)});
  return out;
}

Account create_account(db::Database& db, const CreateAccountInput& input) {
  auto conn = db.lock();
  const std::string id = ids::new_uuid();
  const std::string now = clock::now_rfc3339();
  checks::require_organization(*conn, input.organization_id);
  // A code already used in this organization gets a message the user can act
  // on; the table's other constraints (the five types, existing owner and
  // parent) are the validation, and their message goes back as it is.
  if (conn->query_integer("SELECT COUNT(*) FROM accounts WHERE organization_id = ?1 AND code = ?2",
                          input.organization_id, input.code)
          .value_or(0) > 0)
    throw Error("Kode akun " + input.code + " sudah digunakan. Gunakan kode lain.");
  std::optional<std::string> parent_id = input.parent_id;
  if (parent_id) {
    // Resolved before the ownership check, so a parent that was merged away is checked, stored and
    // returned as the account it became.
    parent_id = account_now(*conn, input.organization_id, *parent_id);
    checks::require_owned(*conn, checks::Owned::account, input.organization_id, *parent_id);
  }
  conn->execute(
      "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8)",
      id, input.organization_id, input.code, input.name, input.account_type, parent_id, now, now);
  // Built from the values just inserted, not read back; a refused insert throws before this point.
  return Account{id, input.organization_id, input.code, input.name, input.account_type, parent_id, true};
}

// An id with no merge row in this organization comes back unchanged, even if no such account
// exists, so a caller still has to check ownership, as create_account does.
std::string account_now(db::Connection& conn, const std::string& organization_id, const std::string& account_id) {
  return conn
      .query_text("SELECT into_account_id FROM account_merges WHERE account_id = ?1 AND organization_id = ?2",
                  account_id, organization_id)
      .value_or(account_id);
}

}  // namespace brivel::commands::accounts
