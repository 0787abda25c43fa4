// Accounts as they travel: of an organization's accounts holding one code the one with the
// smaller id keeps it and the other is merged into it here, whichever arrives first (see
// account_merge.hpp); every version of either lands on the keeper when it is the newer,
// and whatever names a merged account names the keeper.
#include "commands/sync/account_merge.hpp"
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

// The account an account was merged into here (see accounts::account_now), asked once
// per line of a restore: prepared once for the call.
const char* const kMergedHere =
    "SELECT into_account_id FROM account_merges WHERE account_id = ?1 AND organization_id = ?2";

// An account a row names (a bank account's, an account's parent) that was merged here is
// named by the account it went into; an account's parent merged into the account itself
// is no parent.
void follow_merged_accounts(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                            const std::string& id, std::vector<Value>& row) {
  for (size_t i = 0; i < t.travelling.size(); ++i) {
    const std::string_view name = t.travelling[i].name;
    if ((name != "account_id" && name != "parent_id") || !std::holds_alternative<std::string>(row[i])) continue;
    if (const std::optional<std::string> kept = sql.text(kMergedHere, std::get<std::string>(row[i]), organization_id))
      row[i] = *kept == id ? Value() : Value(*kept);
  }
}

namespace {

const char* const kSameCodeElsewhere =
    "SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 AND id <> ?3 LIMIT 1";
const char* const kCodeAside = "UPDATE accounts SET code = '~' || id WHERE id = ?1";

const char* const kKeeperVersion = "SELECT code, created_at, updated_at FROM accounts WHERE id = ?1";

// A version of the account `merged` (a record of it, or its row as the merge finds it)
// lands on the account `keeper` it goes into here, as an edit of the keeper would: when it
// is newer than the keeper as it stands, by the rule every record follows, under the
// keeper's id, code and time of making. On a tie the keeper stays, so every device holds
// the newest of all versions of the two, whatever order they came in. True when it landed.
bool land_on_keeper(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                    const std::string& merged, const std::string& keeper, std::vector<Value> row) {
  std::optional<std::string> code, created, updated;
  {
    db::Statement& st = sql.bound(kKeeperVersion, keeper);
    if (st.step()) code = st.text(0), created = st.text(1), updated = st.text(2);
    st.reset();
  }
  if (!code || !earlier(*updated, text_of(row[column_at(t.travelling, t.version_column)]))) return false;
  row[column_at(t.travelling, "id")] = keeper;
  row[column_at(t.travelling, "organization_id")] = organization_id;
  row[column_at(t.travelling, "code")] = *code;
  row[column_at(t.travelling, "created_at")] = *created;
  follow_merged_accounts(sql, t, organization_id, keeper, row);
  Value& parent = row[column_at(t.travelling, "parent_id")];
  if (text_of(parent) == merged || text_of(parent) == keeper) parent = Value();
  if (std::holds_alternative<std::string>(parent))
    require_not_foreign(sql, Ref::account, organization_id, text_of(parent), "Akun");
  require_named_rows_here(sql, t.travelling, row, organization_id);
  run_upsert(sql, t, row);
  return true;
}

// The row of a synced table as it stands here, column by column as a record carries it.
std::vector<Value> row_here(Statements& sql, const SyncedTable& t, const std::string& id) {
  std::vector<Value> row(t.travelling.size());
  db::Statement& st = sql.bound(t.select_one.c_str(), id);
  if (st.step())
    for (size_t i = 0; i < row.size(); ++i) row[i] = stored_value(st, static_cast<int>(i), t.travelling[i].kind);
  st.reset();
  return row;
}

// An account's record, which may share its code with another account here (see
// account_merge.hpp): the one with the smaller id keeps the code and the other is merged
// into it, the newer of the two versions standing (see land_on_keeper). False when the
// record's account is the one that gives way and its version is not the newer: its record
// then changes nothing here, and the account, when it was here, is merged.
bool apply_account(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                   bool here, const std::vector<Value>& row) {
  db::Connection& conn = sql.connection();
  const std::optional<std::string> other =
      sql.text(kSameCodeElsewhere, organization_id, text_of(row[column_at(t.travelling, "code")]), id);
  if (other && !keeps_code(id, *other)) {
    const bool landed = land_on_keeper(sql, t, organization_id, id, *other, row);
    if (here) {
      merge_account(conn, organization_id, id, *other, false);
      sql.row_removed(id);
    } else {
      remember_merge(conn, organization_id, id, *other);
    }
    return landed;
  }
  // The account giving way lets go of the code for the one keeping it to land, then
  // everything naming it moves over.
  if (other) sql.execute(kCodeAside, *other);
  run_upsert(sql, t, row);
  if (other) {
    const bool landed = land_on_keeper(sql, t, organization_id, *other, id, row_here(sql, t, *other));
    merge_account(conn, organization_id, *other, id, landed);
    sql.row_removed(*other);
  }
  return true;
}

// Among `ids` (rows that can keep the parent, see keeping), one the removal did not take

// An account merged here into another of its code stays merged: its record is a version
// of the account it went into (an edit made where the merge was not yet known).
std::optional<Outcome> account_arriving(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                                        const std::string& id, const std::vector<Value>& row) {
  const std::optional<std::string> keeper = sql.text(kMergedHere, id, organization_id);
  if (!keeper) return std::nullopt;
  return land_on_keeper(sql, t, organization_id, id, *keeper, row) ? Outcome::applied : Outcome::stale;
}

bool land_account(Statements& sql, const SyncedTable& t, const Call&, const std::string& organization_id,
                  const std::string& id, const Incoming&, bool here, std::vector<Value>& row) {
  follow_merged_accounts(sql, t, organization_id, id, row);
  if (std::holds_alternative<std::string>(row[column_at(t.travelling, "parent_id")]))
    require_not_foreign(sql, Ref::account, organization_id, text_of(row[column_at(t.travelling, "parent_id")]), "Akun");
  require_named_rows_here(sql, t.travelling, row, organization_id);
  return apply_account(sql, t, organization_id, id, here, row);
}

}  // namespace

// Written whole again under its id (see described): the day-sum marks its triggers write
// must give way to marks already there.
SyncedTable account_table() {
  SyncedTable t = described("account", "accounts",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"code", Kind::Text},
                             {"name", Kind::Text},
                             {"account_type", Kind::Text},
                             {"parent_id", Kind::OptText},
                             {"is_active", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time}},
                            nullptr, {}, true);
  t.rules.arriving = &account_arriving;
  t.rules.land = &land_account;
  return t;
}

}  // namespace brivel::commands::sync
