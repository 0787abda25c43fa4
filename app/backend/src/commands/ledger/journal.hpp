// Manual journal entries, the journal listing, entry numbers and voiding.
//
// Invariants: every entry written here goes through `posting::post`, so it
// balances, its lines are one-sided and non-negative, and its number is the
// organization's highest plus one; a command that is refused or fails part way
// leaves the books exactly as they were (one transaction per command). Entries
// are never removed: voiding marks the entry and posts its mirror image,
// dated today, or with the entry when it is an annual closing entry (so both
// stay in the year they closed). A void takes the entry's record with it (see
// commands/ledger/void_effects): the document, payment, stock count,
// depreciation month or bank match never goes on showing what the ledger no
// longer does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.hpp"
#include "commands/ledger/posting.hpp"
#include "db/database.hpp"

namespace brivel::commands::journal {

struct JournalLine {
  std::string id;
  std::string account_id;
  std::optional<std::string> account_name;
  std::optional<std::string> account_code;
  double debit_amount = 0;
  double credit_amount = 0;
  std::optional<std::string> description;
};
BRIVEL_RECORD(JournalLine, id, account_id, account_name, account_code, debit_amount, credit_amount, description)

struct JournalEntry {
  std::string id;
  std::string organization_id;
  int64_t entry_number = 0;
  std::string date;
  std::string description;
  std::optional<std::string> source_type;
  std::optional<std::string> source_id;
  std::vector<JournalLine> lines;
  bool is_voided = false;
  std::vector<std::string> warnings;
  std::string created_at;
};
BRIVEL_RECORD(JournalEntry, id, organization_id, entry_number, date, description, source_type, source_id, lines,
              is_voided, warnings, created_at)

struct CreateJournalLineInput {
  std::string account_id;
  double debit_amount = 0;
  double credit_amount = 0;
  std::optional<std::string> description;
};
BRIVEL_RECORD(CreateJournalLineInput, account_id, debit_amount, credit_amount, description)

struct CreateJournalEntryInput {
  std::string organization_id;
  std::string date;
  std::string description;
  std::vector<CreateJournalLineInput> lines;
};
BRIVEL_RECORD(CreateJournalEntryInput, organization_id, date, description, lines)

JournalEntry create_journal_entry(db::Database& db, const CreateJournalEntryInput& input);
int64_t get_next_entry_number(db::Database& db, const std::string& organization_id);
std::vector<JournalEntry> list_journal_entries(db::Database& db, const std::string& organization_id,
                                               std::optional<int64_t> page, std::optional<int64_t> page_size);
void delete_journal_entry(db::Database& db, const std::string& journal_entry_id);

// What voiding the entry would do, asked before the page's question: the
// refusal the void would meet, or the texts of what it also undoes.
struct VoidPreview {
  std::optional<std::string> refusal;
  std::vector<std::string> also_undone;
};
BRIVEL_RECORD(VoidPreview, refusal, also_undone)
VoidPreview preview_void_journal_entry(db::Database& db, const std::string& journal_entry_id);

// Every refusal a void meets, for the page's void and for a void arriving
// from another device: an unknown entry, one already voided, a reversal, an
// entry dated in a closed period, and what the entry's records
// refuse (a document with payments, named; see void_effects::check). Reads only.
// `received`: a void another device made, which a payment made here while apart does not
// stop (see void_effects::check). `made_elsewhere`: a void or an older device's deletion
// judged on its device while the period was open there, applied whatever is closed here.
void check_void(db::Connection& conn, const std::string& journal_entry_id, bool received = false,
                bool made_elsewhere = false);

// What a void writes, inside the caller's transaction and after the caller's
// own checks (the page's void, or another device's void applied here): marks
// the entry voided and posts its mirror image as the reversal named
// `reversal_id_for(entry)`, dated `reversal_date`, unless that reversal is
// already here, keeping its source type in `voided_source_type`; then undoes
// what the entry's records hold of it (void_effects::undo). Voiding an entry
// already voided posts nothing and gives back nothing twice.
void void_entry(db::Connection& conn, const std::string& journal_entry_id, const std::string& reversal_date);
// The id of an entry's reversal: derived from the entry's id, the same on every device.
std::string reversal_id_for(const std::string& journal_entry_id);
// Today, or the entry's own date for an annual closing entry.
std::string reversal_date_for(db::Connection& conn, const std::string& journal_entry_id);

// Checks shared by the ledger's writers of user-typed entries: the date is a
// real YYYY-MM-DD date, the organization exists, every line's account is one
// of the organization's (a line on an account merged here into another of its
// code goes to that one, see accounts::account_now).
void require_iso_date(const std::string& date);
void require_organization(db::Connection& conn, const std::string& organization_id);
void require_accounts(db::Connection& conn, const std::string& organization_id, std::vector<posting::Line>& lines);

}  // namespace brivel::commands::journal
