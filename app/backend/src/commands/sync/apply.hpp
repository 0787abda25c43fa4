// Applying records, inside the sync code: what every type shares (a record read strictly,
// its organization, ownership of the rows it names, versions, removals, waiting for a
// parent), offered to the types' own rules (types/) through the description's hooks.
//
// Invariant: every statement of a call runs through one Statements, each text prepared
// once; a record either lands whole or leaves nothing behind (see apply_records).
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "commands/core/checks.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/sync/description.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace brivel::commands::sync {

// The statements of one `apply_remote_changes` call, each prepared once and
// run for every record: a restore runs them hundreds of thousands of times,
// and preparing a statement costs more than running it. A statement is named
// by the address of its fixed text below.
class Statements {
 public:
  explicit Statements(db::Connection& conn) : conn_(conn) {}
  ~Statements();
  Statements(const Statements&) = delete;
  Statements& operator=(const Statements&) = delete;
  db::Connection& connection() { return conn_; }

  // Look-ups (and deletions) that can only find rows of `table`, spared while it holds
  // none: `text` and `integer` answer nothing and `execute` does nothing. A restore goes
  // into a file of its own, with no removal remembered, no period closed and no stock
  // counted, yet every record of it asked. Whether the table is empty is read here, so
  // this is called as the call begins, before it writes: no rollback within the call
  // can then bring back a row it did not write itself. From then on a row written into
  // the table, by any statement or trigger (SQLite's update hook), ends the sparing for
  // the rest of the call. A table without rowids (which the hook does not report) is
  // never spared.
  void spare_while_empty(const char* table, const std::vector<const char*>& statements);
  // The rowids of the rows written into `table` (by any statement or trigger) from now
  // on in this call: `inserted(table)`. A rowid a rollback took back may be among them.
  void watch_inserts(const char* table);
  const std::vector<int64_t>& inserted(const char* table) const;

  using Dates = std::set<std::string, std::less<>>;
  // A (organization, date) whose journal rows this call changes; see
  // TriggersByHand. Marking too many only costs a recount. Every entry of a
  // restore marks its date, most of them one marked already, so the marks
  // are kept by organization: such a mark is a look-up that copies nothing
  // (a set of pairs made the pair, the organization's id copied, each time).
  void mark_day(const std::string& organization_id, const std::string& date) {
    auto org = marked_days_.find(organization_id);
    if (org == marked_days_.end()) org = marked_days_.emplace(organization_id, Dates{}).first;
    org->second.insert(date);  // a date marked already is found before any copy
  }
  // The marked dates by organization.
  const std::map<std::string, Dates, std::less<>>& marked_days() const { return marked_days_; }

  template <class... A>
  db::Statement& bound(const char* sql, const A&... args) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, conn_.prepare(sql)).first;
    it->second.reset();
    it->second.bind_all(args...);
    return it->second;
  }
  template <class... A>
  void execute(const char* sql, const A&... args) {
    if (spared(sql)) return;
    bound(sql, args...).run();
  }
  // The first column of the first row; the statement is done with at once,
  // so no read stays open across the record's savepoint.
  template <class... A>
  std::optional<std::string> text(const char* sql, const A&... args) {
    if (spared(sql)) return std::nullopt;
    db::Statement& st = bound(sql, args...);
    std::optional<std::string> out = st.step() ? st.opt_text(0) : std::nullopt;
    st.reset();
    return out;
  }
  template <class... A>
  std::optional<double> real(const char* sql, const A&... args) {
    db::Statement& st = bound(sql, args...);
    std::optional<double> out = st.step() ? st.opt_real(0) : std::nullopt;
    st.reset();
    return out;
  }
  template <class... A>
  std::optional<int64_t> integer(const char* sql, const A&... args) {
    if (spared(sql)) return std::nullopt;
    db::Statement& st = bound(sql, args...);
    std::optional<int64_t> out = st.step() ? st.opt_integer(0) : std::nullopt;
    st.reset();
    return out;
  }

  // The organization of an account, asked once per call: a restore names the same few
  // accounts on every line. Only an account found is remembered (an account's
  // organization never changes; one missing may be made by a later record).
  std::optional<std::string> account_owner(const std::string& account_id) {
    if (auto it = account_owners_.find(account_id); it != account_owners_.end()) return it->second;
    std::optional<std::string> owner = text("SELECT organization_id FROM accounts WHERE id = ?1", account_id);
    if (owner) account_owners_.emplace(account_id, *owner);
    return owner;
  }
  // A row removed here: no longer an account's owner remembered (ids are one row's).
  void row_removed(const std::string& id) { account_owners_.erase(id); }
  // After a rollback: an account remembered since may be gone with it.
  void forget_accounts() { account_owners_.clear(); }

 private:
  struct Empty {
    std::string table;
    bool empty = true;
  };
  struct Inserts {
    std::string table;
    std::vector<int64_t> rowids;
  };
  bool spared(const char* sql) const {
    for (const auto& [text, at] : spared_)
      if (text == sql) return empty_[at].empty;
    return false;
  }
  static void written(void* self, int op, const char* database, const char* table, long long rowid);

  db::Connection& conn_;
  std::vector<Empty> empty_;                            // the tables watched, empty as the call began
  std::vector<std::pair<const char*, size_t>> spared_;  // a statement's text, its table in empty_
  std::vector<Inserts> inserts_;                        // the tables whose new rows are listed
  std::unordered_map<const char*, db::Statement> cache_;
  std::map<std::string, Dates, std::less<>> marked_days_;
  std::unordered_map<std::string, std::string> account_owners_;
};

// The largest number a record may carry: none past the largest entry number a device
// gives, which lies far below the exact range of a double (a number past that is not the
// number that was sent). Taken, such a number would make this device number its next
// entries past what the others take, and its settled numbers with them.
constexpr int64_t kLargestNumber = posting::kLargestEntryNumber;
static_assert(kLargestNumber < (int64_t{1} << 53) / 2);

// A record's `data`, read strictly: a value of the wrong kind (an amount as text, a
// number with a fraction, a negative total) refuses the whole record, naming the field,
// rather than standing in for a default.
class Incoming {
 public:
  explicit Incoming(const json& data) : d_(data) {
    if (!data.is_object()) throw Error("Isi data bukan objek; tidak diterapkan");
  }

  // The member unless absent or null.
  const json* find(std::string_view key) const {
    auto it = d_.find(key);
    return it == d_.end() || it->is_null() ? nullptr : &*it;
  }
  bool has_key(std::string_view key) const { return d_.find(key) != d_.end(); }

  std::optional<std::string> opt_text(const char* key) const {
    const json* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) throw Error(std::string("Kolom ") + key + " harus berupa teks; tidak diterapkan");
    return v->get<std::string>();
  }
  std::string text(const char* key) const {
    std::optional<std::string> v = opt_text(key);
    if (!v || v->empty()) throw Error(std::string("Kolom ") + key + " wajib diisi; tidak diterapkan");
    return std::move(*v);
  }
  std::string date(const char* key) const {
    std::optional<std::string> v = opt_text(key);
    checks::require_date(v ? *v : std::string());
    return std::move(*v);
  }
  // The member's time when it is non-empty text, else "created_at"'s, else now.
  std::string time(const char* key) const {
    for (const char* k : {key, "created_at"}) {
      const json* v = find(k);
      if (v != nullptr && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    }
    return clock::now_rfc3339();
  }
  int64_t flag(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_number_integer() && v->get<int64_t>() == 0 ? 0 : 1;
  }
  int64_t number(const char* key) const {
    const json* v = find(key);
    // Every numbered record of a restore passes here: the refusal's text is made only for one.
    const auto refused = [key] {
      return Error(std::string("Kolom ") + key + " harus bilangan bulat dari 1 sampai " +
                   std::to_string(kLargestNumber) + "; tidak diterapkan");
    };
    if (v == nullptr || !v->is_number()) throw refused();
    if (v->is_number_float()) {
      const double d = v->get<double>();
      if (!(d >= 1 && d <= static_cast<double>(kLargestNumber)) || d != std::floor(d)) throw refused();
      return static_cast<int64_t>(d);
    }
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(kLargestNumber)) throw refused();
    const int64_t n = v->get<int64_t>();
    if (n < 1 || n > kLargestNumber) throw refused();
    return n;
  }
  // An amount: absent reads as zero; within the app's limit; not below zero unless
  // `either_sign` (a line's sign is judged with its entry's other lines).
  double amount(const char* key, bool either_sign = false) const {
    const json* v = find(key);
    if (v == nullptr) return 0;
    if (!v->is_number()) throw Error(std::string("Kolom ") + key + " harus berupa angka; tidak diterapkan");
    const double d = v->get<double>();
    checks::require_amount(d);
    if (!either_sign && d < 0) throw Error(std::string("Kolom ") + key + " tidak boleh negatif; tidak diterapkan");
    return d;
  }

 private:
  const json& d_;
};

// ---- applying -----------------------------------------------------------------------

// A removal this device sets waiting itself (see removal_waits), with the record it waits as.
struct SetWaiting {
  json data;
  RemoteEntity record;
};

// What one call needs beside its statements: the organization the caller pulls for
// (when it says), and the rows this device renumbered, which must travel.
struct Call {
  std::optional<std::string> organization_id;
  std::vector<SyncRef>* renumbered = nullptr;
  // The numbered rows new here in this call ("type/id"), with the number their record
  // carried: a row that lands under another number is listed as renumbered, and told of
  // nowhere (nobody here knew it by the number it had elsewhere).
  std::map<std::string, Value>* arrived = nullptr;
  // The series (its table's place in the description, organization) the call brought a clash to, and the last number
  // below zero an entry waited under (see waiting_number).
  std::set<std::pair<int, std::string>>* unsettled = nullptr;
  int64_t* last_waiting = nullptr;
  // Records of rows deleted here, by type and id, in the call's order: a document that
  // brings its row back later in the call brings these with it.
  std::multimap<std::string, const RemoteEntity*>* held = nullptr;
  // The rows applied of tables with an after-apply step: (table, organization, id).
  std::vector<std::tuple<const SyncedTable*, std::string, std::string>>* applied = nullptr;
  // The documents ("type/id") whose removal made elsewhere came in the call and left them
  // here, kept by a user's payment (see kept_by_what_names_it).
  std::set<std::string>* kept = nullptr;
  // The records that wait after the call (see apply_records), and the removals the call
  // set waiting itself, owned here.
  std::vector<const RemoteEntity*>* waits = nullptr;
  std::deque<SetWaiting>* set_waiting = nullptr;
};

// ---- reading a record (incoming.cpp) ----

void bind_value(db::Statement& st, int index, const Value& v);
// A row's values as ?1, ?2, ...: its texts are read in place, so the row outlives the
// statement's run (each of a restore's rows spares a copy of each text).
void bind_row(db::Statement& st, const std::vector<Value>& row);
Value read_value(const Incoming& in, const Column& c);
std::string text_of(const Value& v);
// Time order of two RFC 3339 times; text order when either does not read as one.
bool earlier(const std::string& a, const std::string& b);
// A column's value as the row here holds it.
Value stored_value(const db::Statement& st, int c, Kind kind);
// The value a column a record leaves out takes in a new row (see Column::when_absent).
Value default_of(const Column& c);
// The columns of a child row besides those its table's own rules read (`own`), read by
// the description: a column the schema adds arrives, and one an older device's record
// leaves out is listed in `absent`.
void read_other_columns(const Incoming& in, const std::vector<Column>& columns,
                        std::initializer_list<std::string_view> own, std::vector<Value>& row,
                        std::vector<size_t>& absent);
// The record's organization: the one its data names, which must be the caller's when
// the caller says.
std::string record_organization(const Incoming& in, const Call& call);
// The organization a deletion or a void is for: the caller's, else the one its data
// names; refused when neither says.
std::string action_organization(const RemoteEntity& record, const Call& call);

extern const char* const kOwnerQueries[];
enum class Ref { account, contact, product, entry, invoice, bill };
// Refuses an id the record names that belongs to another organization here. An id
// not here at all passes: it is new (a row the record brings) or the database refuses
// it as missing.
void require_not_foreign(Statements& sql, Ref kind, const std::string& organization_id, const std::string& id,
                         const char* what);
// Refuses a row that names another organization's row by a column the books name rows
// with (a product, an account, a contact, an entry).
void require_named_rows_here(Statements& sql, const std::vector<Column>& columns, const std::vector<Value>& row,
                             const std::string& organization_id);
// The database's own refusals (SQLite's English texts) said in the system's language.
std::string refusal_text(const std::string& raw, bool removing);

// A refusal of a record that names a row missing here, in the words the database's own
// refusal gets (see refusal_text).
extern const char* const kDanglingText;
// A void of an entry not here yet: like a dangling record, it waits for the entry.
extern const char* const kVoidOfEntryNotHere;

// ---- what the books here say of an entry (entries.cpp) ----

extern const char* const kEntryRemoved;
extern const char* const kEntryVoided;
// An entry that was voided here, or removed here (with what it belonged to).
bool entry_left(Statements& sql, const std::string& entry_id);
// A statement line's match let go of because its entry was removed here, remembered to be
// set again when the entry made again lands (see entries.cpp).
void remember_match(Statements& sql, const std::string& entry_id, const std::string& line_id,
                    const std::string& line_changed);
// Whether a line's match, changed at `line_changed`, names the entry removed here rather than
// the one made again under its id since (see entries.cpp).
bool match_of_entry_removed(Statements& sql, const std::string& entry_id, const std::string& line_changed);

// ---- apply (apply.cpp) ----

void run_upsert(Statements& sql, const SyncedTable& t, const std::vector<Value>& row);
// The row written where no row holds its id (see SyncedTable::insert).
void run_insert(Statements& sql, const SyncedTable& t, const std::vector<Value>& row);
// The shared landing of a row: the accounts it names followed where merged, every row it
// names this organization's, then written (inserted where no row held its id: not `here`).
void land_row(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
              std::vector<Value>& row, bool here);
Outcome apply_upsert(Statements& sql, const SyncedTable& t, const Call& call, const RemoteEntity& record);
// A generic child table's rows of one parent, as its record carries them. `parent_new`: no
// row held the parent's id before its record landed.
void apply_children(Statements& sql, const SyncedTable& t, const ChildTable& c, const std::string& organization_id,
                    const std::string& parent_id, const Incoming& in, bool parent_new);
void note_renumbered(const Call& call, const char* entity_type, const std::string& id);

// ---- accounts merged here (types/accounts.cpp) ----

// The account an account was merged into here (see accounts::account_now).
extern const char* const kMergedHere;
// An account a row names (a bank account's, an account's parent) that was merged here is
// named by the account it went into; an account's parent merged into the account itself
// is no parent.
void follow_merged_accounts(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                            const std::string& id, std::vector<Value>& row);

// ---- removals (removals.cpp) ----

extern const char* const kDeleted;
extern const char* const kRemembered;
extern const char* const kUndelete;
extern const char* const kDeletedRecord;
extern const char* const kRemovalHere;
extern const char* const kRememberedWithAsset;
extern const char* const kGoneWithAssetHere;
// A row created after a removal of its id is a row made again (the sample books loaded
// again), not an edit of the row removed.
bool made_after(const std::string& removed_at, const std::string& created_at);
// The time a deletion's record, or a row made again, carries (see kRemovedAt); none from
// an older device.
std::optional<std::string> carried_removal(const Incoming& in);
// What a deletion's record, or a row made again, says its removal took (see kTook); none
// from an older device.
const json* told_took(const Incoming& in);
// A row removed on another device at `removed_at` (none: for good), as it went there.
void remove_as_removed(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                       const std::string& id, const std::optional<std::string>& removed_at, const json* took);
// A removal a user's payment kept here (see remove_as_removed) lands once no such payment
// keeps the row any more: a removal told later took the payment's entry.
void kept_removal_lands(Statements& sql, const SyncedTable& t, const std::string& id);
// A removal told by another device remembered, with what it took when it says.
void remember_told_removal(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                           const std::string& id, const std::optional<std::string>& removed_at, const json* took);
// A row a record brings back while its removal stands here (a contact, with a document
// written where the removal was not known): the removal waits for what names the row.
void removal_waits(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                   const std::string& id);
// A row removed here whose record carries a child row the removal did not take.
bool brings_what_removal_missed(Statements& sql, const SyncedTable& t, const std::string& id, const Incoming& in);
void apply_delete(Statements& sql, const SyncedTable& t, const RemoteEntity& record, const Call& call);
// The statement lines a record of a row brings, judged against a version here created at
// another time (one side of a removal of the row and the other, whether or not the removal
// has arrived here) by which was created later (see removals.cpp).
class LinesAcrossRemoval {
 public:
  // `parent_made`: the time of creation of the row the record carries ("" when it says none).
  LinesAcrossRemoval(Statements& sql, const SyncedTable& t, const ChildTable& c, const std::string& parent_id,
                     std::string parent_made);
  enum class Line { by_its_time, stays_out, replaces };
  // The line `id` arriving, created at `made`; the line here is gone when it `replaces`.
  Line judge(const std::string& id, const std::string& made);
  // Whether the line `id`, landing now, sends the row carrying it again (see
  // send_kept_whole): a line a removal the row was kept against took, not here yet.
  bool sends_row_again(const std::string& id);

 private:
  Statements& sql_;
  const ChildTable& c_;
  std::string removed_at_, parent_made_;
  bool again_ = false;               // the row here was made after the removal
  const char* made_here_ = nullptr;  // the line's time of creation here (see ChildTable::made)
  std::set<std::string> took_;
  std::set<std::string> kept_against_took_;  // see sends_row_again
};

// ---- numbers (numbers.cpp) ----

// Where an arriving row stands in its series until the call settles the numbers, and the
// row written there.
void land_numbered(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                   const std::string& id, const Incoming& in, bool here, std::vector<Value>& row);
// Once every record of the call is in place: the series with a clash are settled.
void settle_numbers(Statements& sql, const Call& call);
std::string number_text(const Value& v);

}  // namespace brivel::commands::sync
