// The 22 tables of the books and the upgrade of older files.
//
// `migrate` runs at every start before any command: it creates what is missing,
// adds the columns older layouts lack, and gives every organization the three
// asset accounts the inventory and asset features look up by code. Every step
// is safe to repeat; the one step that changes stored figures (amounts brought
// to the sen) records itself in a table of its own, `amounts_in_sen`, and runs
// only while that is missing.
//
// The file carries the format it was last upgraded to (the database's
// `user_version`): `migrate` writes `kFormatVersion` there, and a file whose
// format is newer than this release's is refused at start before a byte of it
// is written (`refuse_newer_format`), since this release could misread what
// the newer one stores and then write over it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "db/database.hpp"

namespace brivel::db::schema {

// The CREATE TABLE statements in their fixed order (tables named by a
// REFERENCES clause come first).
extern const std::string kTables;

// The format of the books this release writes. Raise it with an upgrade step
// whose rows an older release would misread (a column whose meaning it does not
// know, figures it would recompute otherwise): that release then refuses the file.
inline constexpr int64_t kFormatVersion = 1;

void migrate(Connection& conn);

// Throws, with a sentence naming both formats, when the file's format is newer
// than kFormatVersion. Reads only.
void refuse_newer_format(Connection& conn);

// Told, with a sentence for the user, before a step of `migrate` that reads
// whole tables (a start after an unfinished restore): the hosts print it and
// the window shows it, so a slow start says what it is doing.
void set_slow_step_notice(void (*notice)(const std::string& text));

// A restore's: the ledger's report indexes set aside while it applies the books in
// batches, and made again (from the rows, in one pass) when it is done.
void set_aside_report_indexes(Connection& conn);
void make_report_indexes(Connection& conn);

// The texts the sales and purchase lists search, each kept in a trigram index of its own
// by triggers on its table.
struct SearchedColumn {
  const char* table;   // the source table
  const char* column;  // its searched text
  const char* index;   // the trigram index of it
};
std::span<const SearchedColumn> searched_columns();
// The triggers that keep the documents' derived rows (each organization's document counts
// and its contacts' open figures) as documents and payments are written, for a writer that
// sets them aside; and their work for one organization at once: its rows of both counted
// again from its documents and payments.
std::vector<SchemaObject> document_figure_triggers(Connection& conn);
void count_document_figures(Connection& conn, const std::string& organization_id);

// The name of the trigger that adds a new row of `c.table` to its index.
std::string search_trigger_added(const SearchedColumn& c);
// That trigger's work for many rows at once: the rows of `c.table` whose rowids ?1 lists
// (a JSON array) written into its index.
std::string search_rows_added(const SearchedColumn& c);

}  // namespace brivel::db::schema
