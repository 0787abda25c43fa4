// The tables that hold an organization's rows, read from the file's own schema: every
// table with an `organization_id` column, and every table whose rows hang on one of
// those through a foreign key (or through the parent column the outbox's list names for
// a child that travels inside its parent's record), however deep. Nothing here names a
// table of the books, so a table added to the schema belongs to its organization (is
// deleted with it, reset with it) without an edit anywhere else.
//
// Invariants:
// - the list is in an order the rows can be deleted in: a row's children before it (the
//   database refuses to orphan a row), every table before `organizations`, and a table
//   whose deletion fires a trigger before the table that trigger writes into (the ledger's
//   marks, the open sums, what sync remembers of a removal), so nothing is written into a
//   table after it was emptied;
// - a child's rows are those of the one parent that owns them (the outbox's parent, else
//   its first required key), never of every row it happens to name: a row of another
//   organization that points at this one's entry is not this organization's.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::db {

struct OrganizationTable {
  std::string name;
  // The organization's rows, as an SQL condition on the table with the organization's id
  // bound as ?1 (e.g. `invoice_id IN (SELECT id FROM invoices WHERE organization_id = ?1)`).
  std::string rows;
  // Rows with an id of their own (what a user or a device wrote), as against figures the
  // triggers or the reports keep from them (sums, marks) and the sync's outbox.
  bool record = false;
};

// Children before parents, `organizations` last (see the invariants above). Throws when
// the schema's links go round in a circle, which no order can delete.
std::vector<OrganizationTable> organization_tables(Connection& conn);

// Whether a trigger (its CREATE statement) fires on a row's deletion.
bool fires_on_delete(const std::string& trigger_sql);

// For each table a delete trigger fires on, the tables its body writes into.
std::map<std::string, std::set<std::string>> delete_trigger_writes(Connection& conn);

}  // namespace brivel::db
