// Removals: a row removed on another device, as it went there (what goes with it is its
// type's, see TypeRules::removing), a removal remembered here (sync_deletions) keeping the
// records of the row removed out, and the child rows a removal did not take keeping their
// parent on every device.
//
// Invariant: every device ends with the same rows whatever order a removal and the
// records written where it was not yet known arrive in.
#include <algorithm>

#include "commands/sync/apply.hpp"
#include "db/sync_outbox.hpp"

namespace brivel::commands::sync {

const char* const kDeleted = "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
const char* const kRemembered =
    "INSERT OR IGNORE INTO sync_deletions (entity_type, entity_id, organization_id, record) VALUES (?1, ?2, ?3, '{}')";
const char* const kUndelete = "DELETE FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// A month's charge that went here with its asset's removal, which the removal itself knew
// nothing of (a run on a device that had not heard of it): it goes while it stands, and a
// voided version of it lands, with its reversal, as the voided months the removal knew of
// stayed where it was made. Its memory says so; a removal of the charge itself (the
// removing device held it) clears the mark and holds.
#define BRIVEL_GONE_WITH_ASSET "'{\"gone_with_asset\":true}'"
const char* const kRememberedWithAsset =
    "INSERT OR IGNORE INTO sync_deletions (entity_type, entity_id, organization_id, record) VALUES ('journal_entry', "
    "?1, ?2, " BRIVEL_GONE_WITH_ASSET ")";
const char* const kGoneWithAssetHere =
    "SELECT COUNT(*) FROM sync_deletions WHERE entity_type = 'journal_entry' AND entity_id = ?1 AND "
    "record = " BRIVEL_GONE_WITH_ASSET;
const char* const kDeletedRecord = "SELECT record FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// A removal remembered here: its time, "" for one that holds for good (see sync_deletions).
const char* const kRemovalHere =
    "SELECT COALESCE(removed_at, '') FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2";
// Two removals of one id are remembered as the later; one that holds for good stays so.
#define BRIVEL_LATER_REMOVAL                                                                           \
  "removed_at = CASE WHEN sync_deletions.removed_at IS NULL OR excluded.removed_at IS NULL THEN NULL " \
  "ELSE max(sync_deletions.removed_at, excluded.removed_at) END"
// ?4 the removal's time, null for good.
const char* const kRememberRemoval =
    "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES (?1, ?2, ?3, "
    "'{}', ?4) ON CONFLICT (entity_type, entity_id) DO UPDATE SET record = CASE WHEN "
    "sync_deletions.record = " BRIVEL_GONE_WITH_ASSET
    " THEN '{}' ELSE sync_deletions.record END, " BRIVEL_LATER_REMOVAL;
// The same with the row's record, ?4, and the time ?5.
const char* const kRememberRemovedRow =
    "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES (?1, ?2, ?3, ?4, "
    "?5) ON CONFLICT (entity_type, entity_id) DO UPDATE SET organization_id = excluded.organization_id, record = "
    "excluded.record, " BRIVEL_LATER_REMOVAL;
#undef BRIVEL_LATER_REMOVAL
#undef BRIVEL_GONE_WITH_ASSET

namespace {

// A row kept here against a removal made elsewhere, for a statement line the removal did not
// take, stays whole on every device, the lines that removal took among them: the removing
// device, which takes the row back from its records (see brings_what_removal_missed), holds
// only what they carry. So the row goes out again as it is kept, and again when a line the
// removal took, written where the removal was not known, arrives here after. What the
// removal said it took is remembered beside its removals, under the row's type so marked
// (the removal itself is not: the row stands here as before).
std::string kept_against(const SyncedTable& t) { return std::string(t.entity_type) + "/kept"; }

void send_kept_whole(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
                     const std::optional<std::string>& removed_at, const json* took) {
  db::sync_outbox::queue(sql.connection(), t.entity_type, id, organization_id, "update");
  if (took == nullptr || !took->is_object()) return;
  sql.execute(
      "INSERT INTO sync_deletions (entity_type, entity_id, organization_id, record, removed_at) VALUES (?1, ?2, ?3, "
      "json_object('took', json(?4)), ?5) ON CONFLICT (entity_type, entity_id) DO UPDATE SET record = "
      "excluded.record, removed_at = excluded.removed_at",
      kept_against(t), id, organization_id, took->dump(), removed_at);
}

}  // namespace

// A row created after a removal of its id is a row made again (the sample books loaded
// again), not an edit of the row removed: every device judges the two times alike, so
// the row lands everywhere, and wherever a record of the row removed arrives it stays out.
bool made_after(const std::string& removed_at, const std::string& created_at) {
  return !removed_at.empty() && earlier(removed_at, created_at);
}

// The time a deletion's record, or a row made again, carries (see kRemovedAt); none from
// an older device.
std::optional<std::string> carried_removal(const Incoming& in) {
  const std::optional<std::string> at = in.opt_text(kRemovedAt.data());
  if (at && !clock::parse_rfc3339(*at)) throw Error("Waktu penghapusan \"" + *at + "\" tidak sah; tidak diterapkan");
  return at;
}

// What a deletion's record, or a row made again, says its removal took (see kTook); none
// from an older device.
const json* told_took(const Incoming& in) {
  const json* took = in.find(kTook);
  if (took == nullptr || took->is_null()) return nullptr;
  const auto ids = [](const json& list) {
    return list.is_array() && std::all_of(list.begin(), list.end(), [](const json& id) { return id.is_string(); });
  };
  if (!took->is_object() || !std::all_of(took->begin(), took->end(), ids))
    throw Error("Daftar data yang ikut terhapus tidak sah; tidak diterapkan");
  return took;
}

namespace {

// Whether a user's row naming `entry` left the parent before the removal (see kLeftBefore).
bool left_before_removal(const json& took, const std::optional<std::string>& entry) {
  const auto left = took.is_object() ? took.find(kLeftBefore) : took.end();
  return entry && took.is_object() && left != took.end() && left->is_array() &&
         std::find(left->begin(), left->end(), *entry) != left->end();
}

// Among `ids` (rows that can keep the parent, see keeping), one the removal did not take
// (see kTook). A removal that does not say (an older device's) took every statement line
// and none of the user's payments: the sample's removal is refused where a user's payment
// stands, so one paid was made apart from it.
bool missed_by_removal(const json& took, const ChildTable& c, const std::vector<std::string>& ids) {
  const auto taken = took.is_object() ? took.find(c.key) : took.end();
  if (!took.is_object() || taken == took.end() || !taken->is_array()) return c.users_rows && !ids.empty();
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    return std::find(taken->begin(), taken->end(), id) == taken->end();
  });
}

// A row removed here whose record carries a child row the removal did not take (a
// statement line imported, a payment made, on a device that had not heard of it): that
// device keeps the row for it (see kept_by_what_names_it), and this one takes it back, so
}  // namespace

// A row removed here whose record carries a child row the removal did not take (a
// statement line imported, a payment made, on a device that had not heard of it): that
// device keeps the row for it (see kept_by_what_names_it), and this one takes it back, so
// every device holds the row with the child, whatever the order. A payment whose entry
// left here (voided, or removed with what it belonged to) keeps nothing.
bool brings_what_removal_missed(Statements& sql, const SyncedTable& t, const std::string& id, const Incoming& in) {
  if (std::none_of(t.children.begin(), t.children.end(), keeps_parent)) return false;
  const json took = removal_took(sql.connection(), t, id);
  for (const ChildTable& c : t.children) {
    const json* rows = in.find(c.key);
    if (!keeps_parent(c) || rows == nullptr || !rows->is_array()) continue;
    json standing = json::array();
    for (const json& row : *rows) {
      const std::optional<std::string> entry =
          c.users_rows && row.is_object() ? Incoming(row).opt_text("journal_entry_id") : std::nullopt;
      if ((!entry || !entry_left(sql, *entry)) && !left_before_removal(took, entry)) standing.push_back(row);
    }
    if (missed_by_removal(took, c, keeping(c, id, ids_in(&standing)))) return true;
  }
  return false;
}

namespace {

// Whether a child row the removal did not take keeps the row. A user's payment whose entry
// left before the removal (voided there, see kLeftBefore) keeps nothing, as where that
// removal was made a payment whose entry left keeps nothing (see
// brings_what_removal_missed).
bool kept_by_users_rows(Statements& sql, const SyncedTable& t, const std::string& id, const json* took) {
  static const json kSilent;
  const json& told = took != nullptr ? *took : kSilent;
  for (const ChildTable& c : t.children) {
    if (!keeps_parent(c)) continue;
    const int entry_at = c.users_rows ? static_cast<int>(column_at(c.travelling, "journal_entry_id")) : -1;
    std::vector<std::string> here;
    db::Statement& st = sql.bound(c.select.c_str(), id);
    while (st.step())
      if (entry_at < 0 || st.is_null(entry_at) || !left_before_removal(told, st.text(entry_at)))
        here.push_back(st.text(0));
    st.reset();
    if (missed_by_removal(told, c, keeping(c, id, std::move(here)))) return true;
  }
  return false;
}

// A removal made elsewhere (`took`: what it says it took, see kTook) of a row that stays
// here, and on the removing device too once what keeps it arrives there (see
// brings_what_removal_missed): a row holding a child the removal did not take (a
// statement line imported, a user's payment made, where it was not known), and the
// contact named only by such documents, which the removal took with them (their records
// carry it back). The removal is done with, not refused: the books end alike without it.
// A contact a document the removal knew nothing of names is still refused.
bool kept_by_what_names_it(Statements& sql, const SyncedTable& t, const Call& call, const std::string& id,
                           const json* took) {
  if (kept_by_users_rows(sql, t, id, took)) {
    call.kept->insert(std::string(t.entity_type) + "/" + id);
    return true;
  }
  return t.rules.kept_for != nullptr && t.rules.kept_for(sql, call, id);
}

// What a removal told elsewhere said it took stays with its memory here (see
// removal_took): a child row it took that had not come here yet keeps nothing when it comes.
// Two removals of the row are remembered as one that took what both took, whichever
// arrives first: an earlier one told late does not forget what the later one took.
void remember_took(Statements& sql, const SyncedTable& t, const std::string& id, const json* took) {
  if (took == nullptr || !took->is_object()) return;
  json all = *took;
  const json before = removal_took(sql.connection(), t, id);
  if (before.is_object())
    for (const auto& [key, rows] : before.items()) {
      json& list = all[key];
      if (!list.is_array()) list = json::array();
      if (rows.is_array())
        for (const json& row : rows)
          if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
    }
  sql.execute(
      "UPDATE sync_deletions SET record = json_set(record, '$.took', json(?3)) WHERE entity_type = ?1 AND "
      "entity_id = ?2 AND json_valid(record)",
      std::string(t.entity_type), id, all.dump());
}

// The row goes as it went where it was removed at `removed_at`.
void take_row(Statements& sql, const SyncedTable& t, const std::string& owner, const std::string& id,
              const std::optional<std::string>& removed_at, const json* took) {
  remember_removed_row(sql.connection(), t.entity_type, id, removed_at);
  remember_took(sql, t, id, took);
  // What goes with the row as it went where it was removed (an entry's lines, an asset's
  // charges, a document's own payments); the user's payments the removal took there go
  // below (one it did not take kept the row).
  if (t.rules.removing != nullptr) t.rules.removing(sql, owner, id);
  for (const ChildTable& c : t.children)
    if (c.generic || c.users_rows) sql.execute(c.remove_all.c_str(), id);
  sql.execute(t.remove.c_str(), id);
  sql.execute(kUndelete, kept_against(t), id);
  sql.row_removed(id);
}

// Marks a removal set waiting here (see removal_waits) in its waiting record, which stays on
// this device.
constexpr const char* kWaitedHere = "waited_here";

}  // namespace

void apply_delete(Statements& sql, const SyncedTable& t, const RemoteEntity& record, const Call& call) {
  // An older device's deletion of a journal entry is its void. This version removes an
  // entry only with what it belongs to (sample books removed or replaced, an asset's
  // register with the asset), and its record says so: the entry goes here as it went there.
  if (t.rules.deletion != nullptr && t.rules.deletion(sql, record, call)) return;
  const std::string organization_id = action_organization(record, call);
  {
    db::Statement& st = sql.bound(t.here.c_str(), record.entity_id);
    const bool foreign = st.step() && !organization_id.empty() && st.text(0) != organization_id;
    st.reset();
    if (foreign) throw Error("Data ini milik organisasi lain di perangkat ini; tidak dihapus");
  }
  // A closed period is reopened, never deleted.
  if (t.never_removed) return;
  const std::optional<std::string> removed_at =
      record.data->is_object() ? carried_removal(Incoming(*record.data)) : std::nullopt;
  remove_as_removed(sql, t, call, organization_id, record.entity_id, removed_at,
                    record.data->is_object() ? told_took(Incoming(*record.data)) : nullptr);
  // A removal that waited here for the rows naming its row travels again once it lands: it
  // may be this device's own, not yet taken when a document brought the row back, which
  // then went out as standing (its outbox change carries the removal only while the row is
  // gone). Else the devices that took the row as it came back, whose removal of it is
  // older, hold it as made again (its time of creation is the one removed here).
  if (record.data->is_object() && record.data->contains(kWaitedHere) && !sql.text(t.here.c_str(), record.entity_id))
    db::sync_outbox::queue(sql.connection(), t.entity_type, record.entity_id, organization_id, "delete");
}

// A row a record brings back while its removal stands here (a contact, with a document
// written where the removal was not known) is kept as the removal arriving after the record
// would have kept it: the removal waits for the rows that name the row, and lands once none
// does (the document removed too, with what it belonged to), whichever order the removal and
// the record came in.
void removal_waits(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                   const std::string& id) {
  const std::optional<std::string> removed_at = sql.text(kRemovalHere, t.entity_type, id);
  if (!removed_at || call.set_waiting == nullptr || !call.organization_id) return;
  json data = {{"organization_id", organization_id}, {kWaitedHere, true}};
  if (!removed_at->empty()) data[std::string(kRemovedAt)] = *removed_at;
  SetWaiting& waiting = call.set_waiting->emplace_back(SetWaiting{std::move(data), {}});
  waiting.record = RemoteEntity{std::string(t.entity_type), id, "delete", &waiting.data, *removed_at};
  call.waits->push_back(&waiting.record);
}

void remember_told_removal(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                           const std::string& id, const std::optional<std::string>& removed_at, const json* took) {
  sql.execute(kRememberRemoval, std::string(t.entity_type), id, organization_id, removed_at);
  remember_took(sql, t, id, took);
}

namespace {

// Statement lines here of the row `id` that a removal made elsewhere at `removed_at` took
// (see kTook), written before it, go as they went there; with `older_than`, only those
// written before that time (the row here's making).
void lines_it_took_go(Statements& sql, const SyncedTable& t, const std::string& id, const std::string& removed_at,
                      const json* took, const std::optional<std::string>& older_than) {
  if (took == nullptr || !took->is_object()) return;
  for (const ChildTable& c : t.children) {
    const auto taken = took->find(c.key);
    if (!keeps_parent(c) || c.users_rows || taken == took->end() || !taken->is_array()) continue;
    const std::string table(c.table);
    for (const json& line : *taken) {
      if (!line.is_string()) continue;
      const std::optional<std::string> line_made = sql.connection().query_text(
          "SELECT created_at FROM " + table + " WHERE id = ?1 AND " + c.parent_column + " = ?2",
          line.get<std::string>(), id);
      if (line_made && !made_after(removed_at, *line_made) && (!older_than || earlier(*line_made, *older_than)))
        sql.connection().execute("DELETE FROM " + table + " WHERE id = ?1", line.get<std::string>());
    }
  }
}

}  // namespace

// A row removed on another device at `removed_at` (none: for good), as it went there. The
// statement texts are the description's; only the id is bound.
void remove_as_removed(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                       const std::string& id, const std::optional<std::string>& removed_at, const json* took) {
  const std::optional<std::string> owner = sql.text(t.here.c_str(), id);
  // The deletion came before the row (a cloud hands records in any order): the row, when
  // it comes, stays deleted here as everywhere else. A row made again after the removal
  // stays, and the removal keeps the records of the row removed out.
  const std::optional<std::string> made =
      owner && removed_at && !t.made.empty() ? sql.text(t.made.c_str(), id) : std::nullopt;
  if (!owner || (made && made_after(*removed_at, *made))) {
    remember_told_removal(sql, t, organization_id, id, removed_at, took);
    // Statement lines of the row removed that a record of it brought here before this
    // removal was heard of (they kept it against another removal) go as it took them: the
    // row made again holds only lines written after it.
    if (owner) lines_it_took_go(sql, t, id, *removed_at, took, std::nullopt);
    return;
  }
  if (kept_by_what_names_it(sql, t, call, id, took)) {
    // The row stays whole for what kept it, but for lines older than the row here, which a
    // record of the row removed before brought into the row made again (they kept it against
    // that removal): this removal took them where they were written, and they go as they went
    // there, as the removing device keeps them out of this row's records (see
    // LinesAcrossRemoval).
    if (removed_at && made) lines_it_took_go(sql, t, id, *removed_at, took, made);
    // A document a user's payment keeps remembers the removal, as it does where a row made
    // again carries it (see apply_upsert): should a removal told later take that payment's
    // entry, the document goes then (see kept_removal_lands).
    if (std::any_of(t.children.begin(), t.children.end(), [](const ChildTable& c) { return c.users_rows; }))
      remember_told_removal(sql, t, organization_id, id, removed_at, took);
    else if (call.kept->count(std::string(t.entity_type) + "/" + id) != 0)
      send_kept_whole(sql, t, *owner, id, removed_at, took);
    return;
  }
  take_row(sql, t, *owner, id, removed_at, took);
}

// A statement line of a row removed at some time and made again since (the sample loaded
// again): of two versions of a line, the one created later is of the row made again and the
// other of the row removed, whatever their times of change say. A match made on a device that
// had not heard of the removal is an edit of the line removed, which went with it, as it went
// where the removal was made. So too where no removal has arrived yet (a line's time of
// creation moves only so): kept here by its later match, the line removed would go when the
// removal lands, and the line made again, turned away, would not come again.
// A line the removal took that is older than the row carrying it (`parent_made`) is of a row
// removed before, which a record of it brought into the row made again where this removal
// was not known: it went with this removal where it was written, and stays out, as it goes
// where it was brought (see remove_as_removed).
// The row made again after the removal (the sample loaded again where it was removed) holds
// none of the lines the removal took written before it, whichever came first here: lines a
// record of the row removed brought before (another line, which the removal did not take,
// keeping the row against it) go as the row made again lands, and such a record arriving
// after it brings them nowhere, as on the device that made the row again.
LinesAcrossRemoval::LinesAcrossRemoval(Statements& sql, const SyncedTable& t, const ChildTable& c,
                                       const std::string& parent_id, std::string parent_made)
    : sql_(sql), c_(c), parent_made_(std::move(parent_made)) {
  if (!keeps_parent(c) || c.users_rows || c.made.empty()) return;
  made_here_ = c.made.c_str();
  if (const std::optional<std::string> kept = sql.text(kDeletedRecord, kept_against(t), parent_id)) {
    const json record = json::parse(*kept, nullptr, false);
    const json* lines = record.is_object() && record.contains("took") ? &record["took"] : nullptr;
    if (lines != nullptr && lines->is_object() && lines->contains(c.key) && (*lines)[c.key].is_array())
      for (const json& line : (*lines)[c.key])
        if (line.is_string()) kept_against_took_.insert(line.get<std::string>());
  }
  const std::optional<std::string> removed_at = sql.text(kRemovalHere, t.entity_type, parent_id);
  if (!removed_at || removed_at->empty()) return;
  const json took = removal_took(sql.connection(), t, parent_id);
  const auto lines = took.is_object() ? took.find(c.key) : took.end();
  if (lines == took.end() || !lines->is_array() || lines->empty()) return;
  removed_at_ = *removed_at;
  for (const json& id : *lines)
    if (id.is_string()) took_.insert(id.get<std::string>());
  const std::optional<std::string> row_made = t.made.empty() ? std::nullopt : sql.text(t.made.c_str(), parent_id);
  again_ = row_made && made_after(removed_at_, *row_made);
  if (again_) lines_it_took_go(sql, t, parent_id, removed_at_, &took, std::nullopt);
}

LinesAcrossRemoval::Line LinesAcrossRemoval::judge(const std::string& id, const std::string& made) {
  if (made_here_ == nullptr || made.empty()) return Line::by_its_time;
  if (took_.count(id) != 0 && !made_after(removed_at_, made) &&
      (again_ || (!parent_made_.empty() && earlier(made, parent_made_))))
    return Line::stays_out;
  const std::optional<std::string> here = sql_.text(made_here_, id);
  if (!here || here->empty() || (!earlier(made, *here) && !earlier(*here, made))) return Line::by_its_time;
  if (earlier(made, *here)) return Line::stays_out;
  sql_.connection().execute("DELETE FROM " + std::string(c_.table) + " WHERE id = ?1", id);
  return Line::replaces;
}

bool LinesAcrossRemoval::sends_row_again(const std::string& id) {
  return kept_against_took_.count(id) != 0 && !sql_.text(made_here_, id);
}

void kept_removal_lands(Statements& sql, const SyncedTable& t, const std::string& id) {
  const std::optional<std::string> owner = sql.text(t.here.c_str(), id);
  const std::optional<std::string> removed_at = sql.text(kRemovalHere, t.entity_type, id);
  if (!owner || !removed_at || removed_at->empty()) return;
  const std::optional<std::string> made = t.made.empty() ? std::nullopt : sql.text(t.made.c_str(), id);
  if (made && made_after(*removed_at, *made)) return;
  const json took = removal_took(sql.connection(), t, id);
  if (kept_by_users_rows(sql, t, id, &took)) return;
  take_row(sql, t, *owner, id, removed_at, took.is_null() ? nullptr : &took);
}

// A void made here takes a user's payment off its document (see void_effects) before this
// runs, so the documents held against a removal are looked at whole: one that payment kept
// goes now, as it goes wherever the void arrives (see apply_void). A void applied from
// elsewhere lets go of what it held as it lands, with that call's statements.
void held_removals_after_void(db::Connection& conn, const std::string&) {
  if (conn.query_integer("SELECT COUNT(*) FROM sync_applying").value_or(0) > 0) return;
  std::vector<std::pair<std::string, std::string>> held;
  {
    auto st = conn.query(
        "SELECT entity_type, entity_id FROM sync_deletions d WHERE entity_type IN ('invoice', 'bill') AND "
        "COALESCE(removed_at, '') <> '' AND (EXISTS (SELECT 1 FROM invoices WHERE id = d.entity_id) OR "
        "EXISTS (SELECT 1 FROM bills WHERE id = d.entity_id))");
    while (st.step()) held.emplace_back(st.text(0), st.text(1));
  }
  Statements sql(conn);
  for (const auto& [type, id] : held) kept_removal_lands(sql, *table_of(type), id);
}

}  // namespace brivel::commands::sync
