// Accounts of one code made apart: the one rule every device applies alike.
//
// Two features may each make an account for one code apart, under ids of their own (a
// depreciation run on one device, a sample scenario on another; an older device its own
// chart). Of an organization's accounts holding one code, the one with the smaller id
// keeps it; the other is merged into it on every device that holds both: the rows naming
// it (entry lines, bank accounts, accounts under it) name the keeper, the dates of the
// lines that moved are counted again, and it is gone. Ids never change, so the keeper is
// the same on every device whatever order the two accounts arrive in. The two are one
// account: every version of either (its making, an edit made where the merge was not yet
// known) is a version of the keeper, and the newest stands by the rule every record
// follows (its time of change; the keeper's own on a tie), under the keeper's id and code.
//
// Invariants:
// - no organization holds two accounts of one code;
// - a merge is this device's own derivation, never sent: what it moves is not queued as
//   the user's change, and a merged account this device made and had yet to send is not
//   sent at all (every device that holds it merges it alike); but where its version, which
//   no other device holds, stands on the keeper, the keeper is sent with it (a device that
//   pulled the other's account before sending its own would otherwise keep a version to
//   itself);
// - an account merged here is remembered (account_merges, on this device only), and
//   whatever names it later (a record of it, a row, a page still showing it) lands on
//   the account it went into.
#pragma once

#include <string>

#include "db/database.hpp"

namespace brivel::commands::sync {

// Whether the account `id` keeps the code it shares with the account `other`.
bool keeps_code(const std::string& id, const std::string& other);

// Moves every row naming the account `merged` to `keeper` (of one organization and one
// code), marks the dates of the lines that moved for their day sums to be counted again,
// removes `merged` and remembers where it went. `its_version_stands`: the keeper now holds
// `merged`'s own row as it stood here, which goes out as the keeper's when it was yet to
// be sent.
void merge_account(db::Connection& conn, const std::string& organization_id, const std::string& merged,
                   const std::string& keeper, bool its_version_stands);

// Remembers that the account `merged`, which is not here, is `keeper` here: what names
// it lands on `keeper`.
void remember_merge(db::Connection& conn, const std::string& organization_id, const std::string& merged,
                    const std::string& keeper);

}  // namespace brivel::commands::sync
