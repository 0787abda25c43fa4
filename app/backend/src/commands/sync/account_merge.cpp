// Accounts of one code made apart (see account_merge.hpp).
#include "commands/sync/account_merge.hpp"

namespace brivel::commands::sync {

bool keeps_code(const std::string& id, const std::string& other) { return id < other; }

void remember_merge(db::Connection& conn, const std::string& organization_id, const std::string& merged,
                    const std::string& keeper) {
  // Accounts merged into `merged` before follow it, so that one look-up finds the keeper.
  conn.execute("UPDATE account_merges SET into_account_id = ?2 WHERE into_account_id = ?1", merged, keeper);
  conn.execute(
      "INSERT OR REPLACE INTO account_merges (account_id, organization_id, into_account_id) VALUES (?1, ?2, ?3)",
      merged, organization_id, keeper);
}

void merge_account(db::Connection& conn, const std::string& organization_id, const std::string& merged,
                   const std::string& keeper, bool its_version_stands) {
  // Marked before the lines move: afterwards nothing tells which dates they are on. The
  // ledger's own triggers may be set aside while pulled records apply, so the dates are
  // marked here in either case.
  conn.execute(
      "INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT je.organization_id, je.date FROM journal_lines jl "
      "JOIN journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1",
      merged);
  conn.execute("UPDATE journal_lines SET account_id = ?2 WHERE account_id = ?1", merged, keeper);
  conn.execute("UPDATE bank_accounts SET account_id = ?2 WHERE account_id = ?1", merged, keeper);
  // An account under the merged one is under the keeper; the keeper itself is under none
  // rather than under itself.
  conn.execute("UPDATE accounts SET parent_id = CASE WHEN id = ?2 THEN NULL ELSE ?2 END WHERE parent_id = ?1", merged,
               keeper);
  conn.execute("DELETE FROM accounts WHERE id = ?1", merged);
  if (its_version_stands)
    conn.execute(
        "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) SELECT 'account', ?2, ?3, 'write' "
        "WHERE EXISTS (SELECT 1 FROM sync_outbox WHERE organization_id = ?3 AND entity_type = 'account' AND "
        "entity_id = ?1)",
        merged, keeper, organization_id);
  conn.execute("DELETE FROM sync_outbox WHERE organization_id = ?2 AND entity_type = 'account' AND entity_id = ?1",
               merged, organization_id);
  remember_merge(conn, organization_id, merged, keeper);
}

}  // namespace brivel::commands::sync
