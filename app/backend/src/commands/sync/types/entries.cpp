// Journal entries as they travel: an entry lands whole with every one of its lines (a
// line's account found by its code where its id is not this organization's), a void is
// applied as this device's own void, a removal takes the entry's lines and reversals, and
// an annual closing arriving closes its year here. An entry of something removed here (a
// charge of an asset removed, a reversal of an entry removed) stays out.
//
// Invariant: the books stay double-entry: an entry lands with all its lines, balanced to
// the sen, or not at all; a voided entry stays voided.
#include <algorithm>
#include <array>
#include <set>

#include "bridge/json_writer.hpp"
#include "commands/ledger/closing.hpp"
#include "commands/ledger/journal.hpp"
#include "commands/sync/told.hpp"
#include "commands/sync/types/types.hpp"
#include "util/money.hpp"

namespace brivel::commands::sync {

const char* const kEntryRemoved =
    "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = 'journal_entry' AND entity_id = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM journal_entries WHERE id = ?1)";
const char* const kEntryVoided = "SELECT COUNT(*) FROM journal_entries WHERE id = ?1 AND source_type = 'voided'";
const char* const kEntryDate = "SELECT date FROM journal_entries WHERE id = ?1";

// An entry that was voided here, or removed here (with what it belonged to).
bool entry_left(Statements& sql, const std::string& entry_id) {
  return sql.integer(kEntryVoided, entry_id).value_or(0) > 0 || sql.integer(kEntryRemoved, entry_id).value_or(0) > 0;
}

// A statement line matched after the entry it names was removed here names that entry made
// again (the sample loaded again): where the entry made again is not here yet, the match is
// let go and remembered with the removal (the line's time of change), and set again when the
// entry lands, unless the line changed since. The match's time, not the line's, decides: a
// line imported before the removal may be matched to the entry made again.
void remember_match(Statements& sql, const std::string& entry_id, const std::string& line_id,
                    const std::string& line_changed) {
  const std::optional<std::string> removed = sql.text(kRemovalHere, std::string("journal_entry"), entry_id);
  if (!removed || !made_after(*removed, line_changed) || sql.integer(kGoneWithAssetHere, entry_id).value_or(0) > 0)
    return;
  sql.execute(
      "UPDATE sync_deletions SET record = json_set(CASE WHEN json_valid(record) THEN record ELSE '{}' END, "
      "'$.matched.' || json_quote(?2), ?3) WHERE entity_type = 'journal_entry' AND entity_id = ?1",
      entry_id, line_id, line_changed);
}

// A match made before the entry it names was removed here is of the entry removed, which let
// go of it (see remove_entry_here), not of the entry made again under its id since.
bool match_of_entry_removed(Statements& sql, const std::string& entry_id, const std::string& line_changed) {
  const std::optional<std::string> removed = sql.text(kRemovalHere, std::string("journal_entry"), entry_id);
  if (!removed || removed->empty() || made_after(*removed, line_changed)) return false;
  const std::optional<std::string> made = sql.text("SELECT created_at FROM journal_entries WHERE id = ?1", entry_id);
  return made && made_after(*removed, *made);
}

namespace {

// Whether an entry's row is a month's charge of an asset (see kAssetCharge).
bool charge_of_asset(const SyncedTable& t, const std::vector<Value>& row) {
  return is_asset_charge(text_of(row[column_at(t.travelling, "source_type")]),
                         text_of(row[column_at(t.travelling, "voided_source_type")]));
}

ChildTable entry_lines() {
  ChildTable c{"lines",
               "journal_lines",
               "journal_entry_id",
               {{"id", Kind::Text},
                {"journal_entry_id", Kind::Text, false},
                {"account_id", Kind::Text},
                {"debit_amount", Kind::Signed},
                {"credit_amount", Kind::Signed},
                {"description", Kind::OptText}},
               {{"account_code", Kind::OptText}, {"account_name", Kind::OptText}, {"account_type", Kind::OptText}},
               {},
               false,
               {},
               {},
               {},
               {},
               {}};
  c.columns = with_schema_columns(new_file_schema(), c.table, c.columns);
  const std::vector<Column> travelling = travelling_of(c.columns);
  c.select = "SELECT " + join_names(travelling, "jl.") +
             ", a.code, a.name, a.account_type, jl.rowid FROM journal_lines jl LEFT JOIN accounts a ON a.id = "
             "jl.account_id WHERE jl.journal_entry_id = ?1";
  c.upsert = "INSERT INTO journal_lines (" + join_names(travelling) + ", journal_entry_id) VALUES (" +
             placeholders(travelling.size() + 1) + ")";
  std::string kept;
  for (const Column& col : travelling)
    if (col.when_absent != nullptr) kept += (kept.empty() ? "" : ", ") + std::string(col.name);
  if (!kept.empty()) c.kept = "SELECT " + kept + " FROM journal_lines WHERE id = ?1 AND journal_entry_id = ?2";
  return c;
}

// One incoming entry line, read at this one place: its id, account and amounts by the
// line's own rules, and its row of travelling columns (the lines' description) with the
// columns read by those rules left to be filled in as they land. `absent`: the columns an
// older device's record leaves out, which keep the line's value here.
struct IncomingLine {
  std::string id;
  posting::Line line;
  std::vector<Value> row;
  std::vector<size_t> absent;
};

const char* const kAccountByCode = "SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2 LIMIT 1";
// An account made from what a line carries stands in for the account's own record, which
// may come later in the same pull or a later one: it is no version of the account, so it
// takes the time before any change (as the chart does) and every record of the account,
// or of one merged with it, stands over it. Made at this device's clock it would outlast
// an edit made before it elsewhere (the account set aside there), and the account would
// read as the line found it here only.
const char* const kInsertLineAccount =
    "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, '1970-01-01T00:00:00+00:00', '1970-01-01T00:00:00+00:00')";

// The local account a line names: the same id when it is this organization's, else
// this organization's account with the line's code, else one made here from what the
// line carries (see kInsertLineAccount). An account of another organization stops the entry.
std::string resolve_line_account(Statements& sql, const std::string& organization_id, const Incoming& line) {
  const std::string account_id = line.opt_text("account_id").value_or("");
  if (!account_id.empty()) {
    const std::optional<std::string> owner = sql.account_owner(account_id);
    if (owner && *owner != organization_id)
      throw Error("Akun " + account_id + " milik organisasi lain di perangkat ini; jurnal tidak diterapkan");
    if (owner) return account_id;
    // An account merged here into another of its code: the line goes to that one.
    const std::string kept = sql.text(kMergedHere, account_id, organization_id).value_or(account_id);
    if (kept != account_id && sql.account_owner(kept) == std::optional<std::string>(organization_id)) return kept;
  }
  const std::optional<std::string> code = line.opt_text("account_code");
  if (code && !code->empty()) {
    if (auto local = sql.text(kAccountByCode, organization_id, *code)) return *local;
    const std::optional<std::string> name = line.opt_text("account_name");
    const std::optional<std::string> type = line.opt_text("account_type");
    if (!account_id.empty() && name && type) {
      sql.execute(kInsertLineAccount, account_id, organization_id, *code, *name, *type);
      return account_id;
    }
  }
  throw Error("Akun " + (account_id.empty() ? std::string("(kosong)") : account_id) +
              " tidak ada di perangkat ini; jurnal tidak diterapkan");
}

// Every line of an incoming entry, checked as the posting checks its own: the one place
// an arriving entry's lines are read.
std::vector<IncomingLine> read_entry_lines(Statements& sql, const ChildTable& table, const std::string& organization_id,
                                           const Incoming& in) {
  const std::vector<Column>& columns = table.travelling;
  // The books stay double-entry: every line as sent lands, or the entry does not. An
  // entry without lines would stand in the books as a bare header.
  const json* lines = in.find("lines");
  if (lines == nullptr || !lines->is_array() || lines->empty()) throw Error("Jurnal tanpa baris tidak diterapkan");
  std::vector<IncomingLine> out;
  std::vector<posting::Line> check;
  for (const json& value : *lines) {
    if (!value.is_object()) throw Error("Baris jurnal bukan objek; jurnal tidak diterapkan");
    const Incoming line(value);
    std::optional<std::string> id = line.opt_text("id");
    if (!id || id->empty()) throw Error("Baris jurnal tanpa id; jurnal tidak diterapkan");
    // A line id is one row: taking it over from another entry would move that entry's
    // amount here and leave it unbalanced.
    for (const IncomingLine& seen : out)
      if (seen.id == *id) throw Error("Baris jurnal " + *id + " muncul dua kali; jurnal tidak diterapkan");
    IncomingLine l{std::move(*id),
                   {resolve_line_account(sql, organization_id, line), line.amount("debit_amount", true),
                    line.amount("credit_amount", true), line.opt_text("description")},
                   {},
                   {}};
    read_other_columns(line, columns, {"id", "account_id", "debit_amount", "credit_amount", "description"}, l.row,
                       l.absent);
    check.push_back(l.line);
    out.push_back(std::move(l));
  }
  // Lines of older devices come to the sen as this file's own did when it was upgraded.
  money::to_whole_sen_lines(check);
  posting::check_lines(check);
  // An entry that moves nothing is no entry in any device's books.
  if (std::all_of(check.begin(), check.end(),
                  [](const posting::Line& l) { return money::sen_of(l.debit) == 0 && money::sen_of(l.credit) == 0; }))
    throw Error("Jurnal tanpa nilai tidak diterapkan");
  for (size_t i = 0; i < out.size(); ++i) out[i].line = check[i];
  return out;
}

const char* const kEntryState = "SELECT organization_id, date, source_type FROM journal_entries WHERE id = ?1";
const char* const kDeleteEntryLines = "DELETE FROM journal_lines WHERE journal_entry_id = ?1";
const char* const kVoidMark = "[BATAL] ";

// An annual closing entry arriving here closes its year here, as posting it closed the
// year on the device that wrote it (where the row may be older than the record of it
// that travels); a later reopening of the year wins as it would there.
const char* const kCloseYear =
    "INSERT OR IGNORE INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, "
    "closed_at, updated_at, closing_journal_entry_id) VALUES (?1, ?2, 'annual', ?3, ?4, 'closed', ?5, ?5, ?6)";

void close_the_year(Statements& sql, const std::string& organization_id, const std::string& entry_id,
                    const std::vector<Value>& row, const SyncedTable& t) {
  const std::string date = text_of(row[column_at(t.travelling, "date")]);
  const std::string created = text_of(row[column_at(t.travelling, "created_at")]);
  const std::string start = date.substr(0, 4) + "-01-01", end = date.substr(0, 4) + "-12-31";
  sql.execute(kCloseYear, closing::period_id_for(organization_id, "annual", start, end), organization_id, start, end,
              created, entry_id);
}

bool apply_entry(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                 const std::string& id, const Incoming& in, bool here, std::vector<Value>& row) {
  const ChildTable& line_table = child_named(t, "lines");
  std::vector<IncomingLine> lines = read_entry_lines(sql, line_table, organization_id, in);

  // An entry new here (every entry of a restore) has no state to look up: nothing on the
  // way here since the apply found no row writes one.
  std::optional<std::string> old_date, old_source_type;
  if (here) {
    db::Statement& st = sql.bound(kEntryState, id);
    if (st.step()) old_date = st.text(1), old_source_type = st.opt_text(2);
    st.reset();
  }
  // A void is never undone: a record of the entry from before its void (or from a
  // device that has not heard of it) keeps it voided, its text marked as a void marks it.
  const size_t source_at = column_at(t.travelling, "source_type");
  const size_t description_at = column_at(t.travelling, "description");
  if (old_source_type == std::optional<std::string>("voided") && text_of(row[source_at]) != "voided") {
    row[column_at(t.travelling, "voided_source_type")] = row[source_at];
    row[source_at] = std::string("voided");
    const std::string text = text_of(row[description_at]);
    if (text.rfind(kVoidMark, 0) != 0) row[description_at] = kVoidMark + text;
  }
  // An entry of a document here names the document by the number it has here.
  std::optional<std::string> prefix, number;
  const Value& source_id = row[column_at(t.travelling, "source_id")];
  if (std::holds_alternative<std::string>(source_id)) {
    if (auto document = document_number_of(sql, std::get<std::string>(source_id), organization_id)) {
      prefix = std::move(document->first);
      number = std::move(document->second);
    }
  }
  if (prefix && number->rfind('~', 0) == 0) prefix.reset();  // it takes its number at the end of the call
  if (prefix) row[description_at] = with_number(text_of(row[description_at]), *prefix, *number);

  if (old_date) sql.mark_day(organization_id, *old_date);
  sql.mark_day(organization_id, text_of(row[column_at(t.travelling, "date")]));
  land_numbered(sql, t, call, organization_id, id, in, old_date.has_value(), row);
  // A column an older device's record leaves out keeps the line's value here (a new line
  // takes the column's default).
  const std::vector<Column>& line_columns = line_table.travelling;
  for (IncomingLine& l : lines) {
    if (l.absent.empty()) continue;
    db::Statement* here = nullptr;
    if (old_date) {
      db::Statement& st = sql.bound(line_table.kept.c_str(), l.id, id);
      if (st.step()) here = &st;
    }
    int k = 0;
    for (size_t i = 0; i < line_columns.size(); ++i) {
      if (line_columns[i].when_absent == nullptr) continue;
      if (std::find(l.absent.begin(), l.absent.end(), i) != l.absent.end())
        l.row[i] = here != nullptr ? stored_value(*here, k, line_columns[i].kind) : default_of(line_columns[i]);
      ++k;
    }
    if (old_date) sql.bound(line_table.kept.c_str(), l.id, id).reset();
  }
  // The record holds every line of the entry: lines it no longer names go.
  if (old_date) sql.execute(kDeleteEntryLines, id);
  // The entry's own earlier lines are gone by now, so a line id already taken is another
  // entry's (asking first would cost a lookup of every line of a restore); whoever
  // called rolls the entry back.
  const size_t line_account = column_at(line_columns, "account_id"),
               line_debit = column_at(line_columns, "debit_amount"),
               line_credit = column_at(line_columns, "credit_amount"),
               line_description = column_at(line_columns, "description");
  for (IncomingLine& l : lines) {
    std::optional<std::string> description = l.line.description;
    if (prefix && description) description = with_number(*description, *prefix, *number);
    l.row[0] = l.id;
    l.row[line_account] = l.line.account_id;
    l.row[line_debit] = l.line.debit;
    l.row[line_credit] = l.line.credit;
    l.row[line_description] = description ? Value(*description) : Value();
    try {
      db::Statement& st = sql.bound(line_table.upsert.c_str());
      bind_row(st, l.row);
      st.bind_borrowed(static_cast<int>(l.row.size() + 1), id);
      st.run();
    } catch (const Error& e) {
      if (std::string_view(e.what()).find("UNIQUE constraint failed: journal_lines.id") == std::string_view::npos)
        throw;
      throw Error("Baris jurnal " + l.id + " milik jurnal lain di perangkat ini; jurnal tidak diterapkan");
    }
  }
  if (!old_date && text_of(row[source_at]) == "closing") close_the_year(sql, organization_id, id, row, t);
  if (!old_date && text_of(row[source_at]) != "closing" &&
      sql.integer(posting::kClosedPeriodsOfDate, organization_id, text_of(row[column_at(t.travelling, "date")]))
              .value_or(0) > 0)
    tell_closed_arrival(
        sql.connection(), organization_id, text_of(row[column_at(t.travelling, "date")]),
        "jurnal #" + number_text(row[column_at(t.travelling, kClaimColumn)]) + " " + text_of(row[description_at]),
        "journal_entry", id);
  // An older device voided an entry by deleting it and posting a reversal of its own; a
  // deletion that came first was voided here with the reversal every newer device gives.
  // The older device's own reversal is the one of that void: the one made here goes.
  const Value& reversed = row[column_at(t.travelling, "source_id")];
  if (!old_date && text_of(row[source_at]) == "reversal" && std::holds_alternative<std::string>(reversed)) {
    const std::string made_here = journal::reversal_id_for(std::get<std::string>(reversed));
    if (made_here != id) {
      if (const auto date = sql.text(kEntryDate, made_here)) {
        sql.execute(kDeleteEntryLines, made_here);
        sql.execute("DELETE FROM journal_entries WHERE id = ?1", made_here);
        sql.mark_day(organization_id, *date);
      }
    }
  }
  // The entry made again takes back the periods and statement lines that named it before it
  // came (see remember_closing, remember_match). Only an entry this device remembers removing
  // has any: the look-up of its removal spares every other entry (all of a restore's) the scans.
  if (sql.text(kRemovalHere, std::string("journal_entry"), id)) {
    name_closing_made_again(sql, id);
    if (sql.integer(kEntryVoided, id).value_or(0) == 0)
      sql.execute(
          "UPDATE bank_transactions SET reconciled_journal_entry_id = ?1 WHERE reconciled_journal_entry_id IS NULL AND "
          "EXISTS (SELECT 1 FROM sync_deletions d, json_each(CASE WHEN json_valid(d.record) THEN d.record ELSE '{}' "
          "END, '$.matched') m WHERE d.entity_type = 'journal_entry' AND d.entity_id = ?1 AND m.key = "
          "bank_transactions.id AND m.value = bank_transactions.updated_at)",
          id);
  }
  return true;
}

const char* const kOtherReversal =
    "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1 AND id <> ?2";
const char* const kMarkVoided =
    "UPDATE journal_entries SET description = ?2 || description, voided_source_type = source_type, "
    "source_type = 'voided' WHERE id = ?1";
const char* const kHighestRowid = "SELECT COALESCE(MAX(rowid), 0) FROM journal_entries";
const char* const kEntriesSince = "SELECT organization_id, date FROM journal_entries WHERE rowid > ?1";

// A document's posting (see below), and the voided posting a reversal reverses.
const char* const kNamedByDocument =
    "SELECT (SELECT COUNT(*) FROM invoices WHERE journal_entry_id = ?1) + (SELECT COUNT(*) FROM bills WHERE "
    "journal_entry_id = ?1)";
const char* const kReversed = "SELECT source_id FROM journal_entries WHERE id = ?1 AND source_type = 'reversal'";

// The newest record of an entry removed here, kept with its removal (`data` with its time
// of change), to land should a document bring the entry back (see bring_back_entry).
void hold_record(Statements& sql, const std::string& organization_id, const std::string& id, const json& data) {
  sql.execute(
      "UPDATE sync_deletions SET record = json_set(CASE WHEN json_valid(record) THEN record ELSE '{}' END, "
      "'$.held', json(?3)) WHERE entity_type = 'journal_entry' AND entity_id = ?1 AND organization_id = ?2 AND "
      "(NOT json_valid(record) OR COALESCE(json_extract(record, '$.held.updated_at'), '') <= ?4)",
      id, organization_id, data.dump(), data.value("updated_at", std::string()));
}

// The reversal a void carries, of an entry removed here: held with its own removal as the
// entry's record is (a reversal of an entry removed here is removed too), so that a
// document a user's payment kept elsewhere brings back its voided posting with it. A
// month's charge gone with its asset keeps the memory its asset's removal left.
void hold_carried_reversal(Statements& sql, const RemoteEntity& record, const std::string& organization_id) {
  const auto carried = record.data->is_object() ? record.data->find("reversal") : record.data->end();
  if (organization_id.empty() || carried == record.data->end() || !carried->is_object()) return;
  const std::string reversal_id = journal::reversal_id_for(record.entity_id);
  const auto data = carried->find("data");
  if (carried->value("entity_id", std::string()) != reversal_id || data == carried->end() || !data->is_object() ||
      !data->value("updated_at", json()).is_string() ||
      sql.integer(kGoneWithAssetHere, record.entity_id).value_or(0) > 0)
    return;
  sql.execute(kRemembered, std::string("journal_entry"), reversal_id, organization_id);
  hold_record(sql, organization_id, reversal_id, *data);
  // The stock moves the void wrote that came first go too, as the removal took them where
  // the void was made (later ones go on arrival, see move_arriving).
  remove_moves_of_entry(sql, organization_id, reversal_id);
}

namespace {

// The documents the payments posted by entry `id` pay, by type.
std::vector<std::pair<const char*, std::string>> documents_paid_by(Statements& sql, const std::string& id) {
  std::vector<std::pair<const char*, std::string>> paid;
  for (const auto& [type, query] :
       {std::pair{"invoice", "SELECT invoice_id FROM invoice_payments WHERE journal_entry_id = ?1"},
        std::pair{"bill", "SELECT bill_id FROM bill_payments WHERE journal_entry_id = ?1"}}) {
    db::Statement& st = sql.bound(query, id);
    while (st.step()) paid.emplace_back(type, st.text(0));
    st.reset();
  }
  return paid;
}

}  // namespace

// A void made on another device, applied as this device's own void is: the entry kept,
// marked voided, with its one reversal (the same on every device). A void of an entry
// voided here already changes nothing.

void apply_void(Statements& sql, const RemoteEntity& record, const Call& call) {
  std::string organization_id = action_organization(record, call);
  const std::string& id = record.entity_id;
  std::string date;
  std::optional<std::string> source_type;
  {
    db::Statement& st = sql.bound(kEntryState, id);
    if (!st.step()) {
      st.reset();
      // An entry removed here (with the sample books, with its asset) has nothing to void.
      if (sql.integer(kDeleted, std::string("journal_entry"), id).value_or(0) > 0) {
        hold_carried_reversal(sql, record, organization_id);
        return;
      }
      throw Error(kVoidOfEntryNotHere);
    }
    if (!organization_id.empty() && st.text(0) != organization_id) {
      st.reset();
      throw Error("Data ini milik organisasi lain di perangkat ini; tidak diterapkan");
    }
    organization_id = st.text(0);
    date = st.text(1);
    source_type = st.opt_text(2);
    st.reset();
  }
  // A void of the entry removed (its time of change from before the one here was made
  // again, see made_after) is not one of the entry made again since: it went with the
  // removal, as it did where the removal was made.
  if (const std::optional<std::string> removal = sql.text(kRemovalHere, std::string("journal_entry"), id)) {
    const std::optional<std::string> made = sql.text(table_of("journal_entry")->made.c_str(), id);
    const std::optional<std::string> changed =
        record.data->is_object() ? Incoming(*record.data).opt_text("updated_at") : std::nullopt;
    if (made && made_after(*removal, *made) && changed && earlier(*changed, *made)) {
      // The reversal that void wrote went with the removal too, as where the removal
      // arrived after the void (remove_entry_here); the entry made again, voided here,
      // holds a reversal of its own under that id.
      const std::string reversal = journal::reversal_id_for(id);
      if (source_type != std::optional<std::string>("voided")) {
        if (sql.integer("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", reversal).value_or(0) > 0)
          remove_entry_for_good(sql, organization_id, reversal);
        else sql.execute(kRemembered, std::string("journal_entry"), reversal, organization_id);
      }
      return;
    }
  }
  // The reversal as the voiding device wrote it (its number, its time), placed first:
  // the void then finds it here and posts no other. It lands even when the entry came
  // here voided already (a record of its row, sent after the void), without its reversal.
  if (record.data->is_object()) {
    auto it = record.data->find("reversal");
    if (it != record.data->end() && it->is_object()) {
      const json& carried = *it;
      const std::string reversal_id = journal::reversal_id_for(id);
      if (carried.value("entity_id", std::string()) != reversal_id || !carried.contains("data"))
        throw Error("Jurnal koreksi pembatalan ini bukan milik jurnal yang dibatalkan; tidak diterapkan");
      RemoteEntity reversal{"journal_entry", reversal_id, "create", &carried["data"], record.timestamp};
      // The void stands here, so its reversal does, also where a removal took it with the
      // entry that a document brought back since (a user's payment kept it elsewhere).
      sql.execute(kUndelete, std::string("journal_entry"), reversal_id);
      apply_upsert(sql, *table_of("journal_entry"), call, reversal);
    }
  }
  db::Connection& conn = sql.connection();
  // The checks of the journal page's void (the closed period, what the void would take
  // with it); an entry that arrived voided already is not voided again, but the records
  // its void takes with it still follow it here.
  const bool voided = source_type == std::optional<std::string>("voided");
  // A void made on another device wins over a payment made here meanwhile (the payment
  // stays on the void document); an older device's deletion is judged as the page's void.
  if (!voided) {
    journal::check_void(conn, id, record.action == "void", true);
    const std::optional<int64_t> number = sql.integer(table_of("journal_entry")->number_now.c_str(), id);
    tell_closed_arrival(conn, organization_id, date, "pembatalan jurnal #" + std::to_string(number.value_or(0)),
                        "journal_entry", id);
  }
  std::string reversal_date;
  if (record.data->is_object() && record.data->contains("reversal_date")) {
    reversal_date = Incoming(*record.data).date("reversal_date");
  } else {
    reversal_date = journal::reversal_date_for(conn, id);
  }
  // A void from an older device traveled as a deletion, its reversal as an entry of its
  // own under another id: the entry is then only marked, and the void posts no other.
  if (!voided && sql.integer(kOtherReversal, id, journal::reversal_id_for(id)).value_or(0) > 0)
    sql.execute(kMarkVoided, id, kVoidMark);
  const int64_t before = sql.integer(kHighestRowid).value_or(0);
  // The void takes the payment this entry posted off its document: a document that payment
  // kept against a removal goes then, as where the removal arrived after the void (the
  // payment gone, nothing keeps it), whichever came first (see kept_removal_lands).
  const std::vector<std::pair<const char*, std::string>> paid = documents_paid_by(sql, id);
  journal::void_entry(conn, id, reversal_date);
  for (const auto& [type, document] : paid) kept_removal_lands(sql, *table_of(type), document);
  // The void writes with this call's day-sum triggers set aside: the dates it wrote
  // are marked here.
  sql.mark_day(organization_id, date);
  db::Statement& st = sql.bound(kEntriesSince, before);
  while (st.step()) sql.mark_day(st.text(0), st.text(1));
  st.reset();
}

const char* const kReversalsOf = "SELECT id FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1";

// A month's charge of an asset removed here (a run on a device that had not heard of the
// removal) goes as the asset's own charges went (see assets.cpp); voided, it lands as a
// voided month the removal knew of stayed (see kRememberedWithAsset). The reversal of an
// entry removed here goes as the entry went (see remove_entry_here), but for a charge that
// went with its asset: its voided version comes too.
std::optional<Outcome> entry_arriving(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                                      const std::string& id, const std::vector<Value>& row) {
  const std::string source = text_of(row[column_at(t.travelling, "source_type")]);
  const Value& source_of = row[column_at(t.travelling, "source_id")];
  if ((source == "depreciation" || source == "amortization") && std::holds_alternative<std::string>(source_of) &&
      sql.integer(kDeleted, std::string("fixed_asset"), std::get<std::string>(source_of)).value_or(0) > 0) {
    sql.execute(kRememberedWithAsset, id, organization_id);
    return Outcome::stale;
  }
  if (source == "voided" && charge_of_asset(t, row) && sql.integer(kGoneWithAssetHere, id).value_or(0) > 0)
    sql.execute(kUndelete, std::string("journal_entry"), id);
  if (source == "reversal" && std::holds_alternative<std::string>(source_of) &&
      sql.integer(kEntryRemoved, std::get<std::string>(source_of)).value_or(0) > 0 &&
      sql.integer(kGoneWithAssetHere, std::get<std::string>(source_of)).value_or(0) == 0) {
    sql.execute(kRemembered, std::string("journal_entry"), id, organization_id);
    return Outcome::stale;
  }
  // The reversal of a voided posting that a document brought back here (a user's payment
  // kept the document elsewhere), removed here with it: it stands with its posting again.
  if (source == "reversal" && std::holds_alternative<std::string>(source_of) &&
      sql.integer(kEntryVoided, std::get<std::string>(source_of)).value_or(0) > 0 &&
      sql.integer(kNamedByDocument, std::get<std::string>(source_of)).value_or(0) > 0)
    sql.execute(kUndelete, std::string("journal_entry"), id);
  return std::nullopt;
}

// An older device's deletion of a journal entry is its void. This version removes an
// entry only with what it belongs to (sample books removed or replaced, an asset's
// register with the asset), and its record says so: the entry goes here as it went there.
bool entry_deletion(Statements& sql, const RemoteEntity& record, const Call& call) {
  if (record.data->is_object() && record.data->value("removed", false) == true) {
    // Before the entry, after a reversal of it (a void made where the removal was not yet
    // known, on an earlier page): the reversal goes as it goes with the entry here, and as
    // one arriving after the removal stays out (entry_arriving).
    if (!sql.text(kEntryDate, record.entity_id))
      remove_reversals_of(sql, action_organization(record, call), record.entity_id);
    return false;
  }
  apply_void(sql, record, call);
  return true;
}

void entry_removing(Statements& sql, const std::string& organization_id, const std::string& id) {
  remove_entry_here(sql, organization_id, id);
}

// ---- a document's posting where a user's payment kept the document ----
//
// A removal (the books replaced) takes the documents with their postings; a document a
// user's payment made elsewhere keeps stays on every device (see removals.cpp), and its
// posting with it, whatever order the removal and the payment arrive in: where the removal
// arrives, the posting a document still names stays and travels again; where it was made,
// the posting's record is held with its removal and lands when the document comes back.

// A voided posting's reversal stays with it: the document stands void on both.
bool named_by_document(Statements& sql, const Call&, const std::string& id) {
  const std::string posting = sql.text(kReversed, id).value_or(id);
  if (sql.integer(kNamedByDocument, posting).value_or(0) == 0) return false;
  note_written(sql.connection(), "journal_entry", id);
  return true;
}

bool of_document(const SyncedTable& t, const std::vector<Value>& row) {
  const auto document = [](const std::string& source) { return source == "invoice" || source == "bill"; };
  return document(text_of(row[column_at(t.travelling, "source_type")])) ||
         document(text_of(row[column_at(t.travelling, "voided_source_type")]));
}

// The newest record of a document's posting removed here, kept with its removal.
void hold_document_entry(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                         const std::string& id, const json& data, const std::vector<Value>& row) {
  if (!of_document(t, row)) return;
  json with_time = data;
  with_time["updated_at"] = text_of(row[column_at(t.travelling, t.version_column)]);
  hold_record(sql, organization_id, id, with_time);
}

// A renumbered entry's day is counted again (its number is in the day's rows).
void entry_renumbered(Statements& sql, const std::string& organization_id, const std::string& id, const Value&) {
  sql.mark_day(organization_id, sql.text(kEntryDate, id).value_or(""));
}

// A void says which entry and the date of its reversal, as the voiding device wrote it.
codec::JsonText void_record(db::Connection& conn, const std::string& entity_id) {
  auto st = conn.query("SELECT organization_id, updated_at FROM journal_entries WHERE id = ?1", entity_id);
  if (!st.step()) return codec::JsonText{"null"};
  const std::string reversal_id = journal::reversal_id_for(entity_id);
  const std::optional<std::string> reversal_date =
      conn.query_text("SELECT date FROM journal_entries WHERE id = ?1", reversal_id);
  // The reversal travels with its void, numbered as here.
  const codec::JsonText reversal = one_record(conn, *table_of("journal_entry"), reversal_id, "create");
  codec::JsonText reply;
  bridge::JsonWriter w(reply.text);
  w.begin_object().key("entity_type").text("journal_entry").key("entity_id").text(entity_id);
  w.key("action").text("void").key("data").begin_object();
  w.key("organization_id").text(st.text(0));
  if (reversal_date) w.key("reversal_date").text(*reversal_date);
  if (reversal.text != "null") w.key("reversal").raw(reversal.text);
  w.key("updated_at").text(st.text(1));
  w.end_object().key("timestamp").text(clock::now_rfc3339()).end_object();
  return reply;
}

}  // namespace

// An entry removed on another device: its lines go with it, and what names it here lets go
// of it (on the device that removed it nothing did, and those rows' own records follow).
void remove_entry_here(Statements& sql, const std::string& organization_id, const std::string& id,
                       bool with_reversals) {
  sql.mark_day(organization_id, sql.text(kEntryDate, id).value_or(""));
  {
    std::vector<std::pair<std::string, std::string>> lines;
    db::Statement& st =
        sql.bound("SELECT id, updated_at FROM bank_transactions WHERE reconciled_journal_entry_id = ?1", id);
    while (st.step()) lines.emplace_back(st.text(0), st.opt_text(1).value_or(""));
    st.reset();
    for (const auto& [line, changed] : lines) remember_match(sql, id, line, changed);
  }
  {
    std::vector<std::pair<std::string, std::string>> periods;
    db::Statement& st =
        sql.bound("SELECT id, COALESCE(updated_at, '') FROM closing_periods WHERE closing_journal_entry_id = ?1", id);
    while (st.step()) periods.emplace_back(st.text(0), st.text(1));
    st.reset();
    for (const auto& [period, changed] : periods) remember_closing(sql, id, period, changed);
  }
  // A document a user's payment kept against a removal told earlier goes once this removal
  // lets go of that payment's entry (see kept_removal_lands).
  const std::vector<std::pair<const char*, std::string>> paid = documents_paid_by(sql, id);
  static const char* const kLetGo[] = {
      "UPDATE invoices SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE bills SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE invoice_payments SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE bill_payments SET journal_entry_id = NULL WHERE journal_entry_id = ?1",
      "UPDATE closing_periods SET closing_journal_entry_id = NULL WHERE closing_journal_entry_id = ?1",
      "UPDATE bank_transactions SET reconciled_journal_entry_id = NULL WHERE reconciled_journal_entry_id = ?1",
      "DELETE FROM journal_lines WHERE journal_entry_id = ?1",
  };
  drop_users_payments_of(sql, id);
  remove_moves_of_entry(sql, organization_id, id);
  remove_register_month(sql, id);
  for (const char* statement : kLetGo) sql.execute(statement, id);
  for (const auto& [type, document] : paid) kept_removal_lands(sql, *table_of(type), document);
  if (with_reversals) remove_reversals_of(sql, organization_id, id);
}

// An entry's reversals go with it, as a removal takes a reversal where it knew of the void:
// a void made on a device that had not heard of the removal would otherwise leave a
// reversal of nothing in the ledger (and one the void's record brings where it was not).
// Each is held with its removal, with the stock moves the void wrote, as the reversal a
// void's record carries is where the void arrives after the removal (see
// hold_carried_reversal): a document a user's payment kept elsewhere brings its voided
// posting back with them. The void's own record does not come back to the device that made
// it, nor again to one that heard of it before the removal.
void remove_reversals_of(Statements& sql, const std::string& organization_id, const std::string& id) {
  std::vector<std::string> reversals;
  {
    db::Statement& st = sql.bound(kReversalsOf, id);
    while (st.step()) reversals.push_back(st.text(0));
    st.reset();
  }
  for (const std::string& reversal : reversals) {
    const codec::JsonText record = one_record(sql.connection(), *table_of("journal_entry"), reversal, "create");
    sql.execute(kRemembered, std::string("journal_entry"), reversal, organization_id);
    if (record.text != "null") hold_record(sql, organization_id, reversal, json::parse(record.text)["data"]);
    hold_moves_of_entry(sql, reversal);
    remove_entry_for_good(sql, organization_id, reversal);
  }
}

bool bring_back_entry(Statements& sql, const Call& call, const std::string& id) {
  static const char* const kHeldHere =
      "SELECT json_extract(record, '$.held') FROM sync_deletions WHERE entity_type = 'journal_entry' AND "
      "entity_id = ?1 AND json_valid(record) AND NOT EXISTS (SELECT 1 FROM journal_entries WHERE id = ?1)";
  const std::optional<std::string> held = sql.text(kHeldHere, id);
  if (!held) return false;
  const json data = json::parse(*held, nullptr, false);
  if (!data.is_object()) return false;
  const json moves = moves_held_with(sql, id);
  sql.execute(kUndelete, std::string("journal_entry"), id);
  apply_upsert(sql, *table_of("journal_entry"), call, RemoteEntity{"journal_entry", id, "create", &data, ""});
  bring_back_moves(sql, call, moves);
  // A voided posting comes back with its reversal, held as it came (see hold_carried_reversal)
  // or as the removal took it here (see remove_reversals_of). A void is never undone: a
  // record of the posting sent before its sender heard of the void, which this device holds
  // the reversal of, lands voided all the same, as that void's record would void it here.
  const std::string reversal = journal::reversal_id_for(id);
  if (sql.integer(kEntryVoided, id).value_or(0) > 0) {
    bring_back_entry(sql, call, reversal);
  } else if (const std::optional<std::string> reversal_held = sql.text(kHeldHere, reversal)) {
    json carried = json::parse(*reversal_held, nullptr, false);
    if (carried.is_object() && sql.text(kEntryDate, id)) {
      const json reversal_moves = moves_held_with(sql, reversal);
      json void_data = {{"organization_id", data.value("organization_id", std::string())},
                        {"reversal", {{"entity_id", reversal}, {"data", carried}}}};
      if (carried.value("date", json()).is_string()) void_data["reversal_date"] = carried["date"];
      apply_void(sql, RemoteEntity{"journal_entry", id, "void", &void_data, ""}, call);
      bring_back_moves(sql, call, reversal_moves);
    }
  }
  return sql.text("SELECT id FROM journal_entries WHERE id = ?1", id).has_value();
}

void remove_entry_for_good(Statements& sql, const std::string& organization_id, const std::string& id) {
  sql.execute(kRemembered, std::string("journal_entry"), id, organization_id);
  remove_entry_here(sql, organization_id, id);
  sql.execute("DELETE FROM journal_entries WHERE id = ?1", id);
}

// A document whose posting is voided here is void, however the void reached this device:
// a record of the posting sent after its void lands it voided, and where the void's own
// record came while the posting was away (removed with books replaced elsewhere, brought
// back since by a payment) nothing else marks the document.
void entries_arrived(db::Connection& conn, const std::string&, const std::vector<std::string>& ids) {
  // The voided among every entry a call brought (a restore brings them all) found in one
  // statement, where a look-up per entry cost a statement's run each; the documents are
  // touched only for those few.
  std::vector<std::string> voided;
  {
    std::string list;
    bridge::JsonWriter w(list);
    w.begin_array();
    for (const std::string& id : ids) w.text(id);
    w.end_array();
    auto st = conn.query(
        "SELECT DISTINCT j.id FROM json_each(?1) e JOIN journal_entries j ON j.id = e.value "
        "WHERE j.source_type = 'voided'",
        list);
    while (st.step()) voided.push_back(st.text(0));
  }
  for (const std::string& id : voided) {
    for (const char* statement :
         {"UPDATE invoices SET status = 'void' WHERE journal_entry_id = ?1 AND status <> 'void'",
          "UPDATE bills SET status = 'void' WHERE journal_entry_id = ?1 AND status <> 'void'"})
      conn.execute(statement, id);
  }
}

SyncedTable entry_table() {
  SyncedTable t = described("journal_entry", "journal_entries",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"entry_number", Kind::Number, true, nullptr, true},
                             {"date", Kind::Date},
                             {"description", Kind::Text},
                             {"source_type", Kind::OptText},
                             {"source_id", Kind::OptText},
                             {"is_posted", Kind::Flag},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time},
                             // What a voided entry was before its void.
                             {"voided_source_type", Kind::OptText, true, ""},
                             {kClaimColumn, Kind::OptNumber, true, ""}},
                            "entry_number",
                            {entry_lines(), child_of("stock_count_lines", "stock_count_lines", "journal_entry_id")});
  // A month's charge of an asset is never made again under its id once removed (see
  // kAssetCharge): a charge here under a removed id is the one removed.
  t.made += std::string(" AND NOT (") + kAssetCharge + ")";
  t.rules.arriving = &entry_arriving;
  t.rules.never_made_again = &charge_of_asset;
  t.rules.land = &apply_entry;
  t.rules.removing = &entry_removing;
  t.rules.deletion = &entry_deletion;
  t.rules.kept_for = &named_by_document;
  t.rules.held = &hold_document_entry;
  t.rules.apply_void = &apply_void;
  t.rules.void_record = &void_record;
  t.rules.renumbered = &entry_renumbered;
  t.rules.after_apply = &entries_arrived;
  return t;
}

}  // namespace brivel::commands::sync
