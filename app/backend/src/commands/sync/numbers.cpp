// Numbers: the rule below, for every numbered table of the description alike (an
// entry's whole numbers, a document's of its prefix).
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "commands/sync/apply.hpp"
#include "commands/sync/told.hpp"

namespace brivel::commands::sync {

// One number names one entry (one invoice, one bill) on every device, decided from the
// rows alone. Each row claims the number the device that wrote it gave it (its
// `original_number`; null while that is the number it has). Of the rows claiming one
// number, the one created first (then the smaller id) holds it; every other, in the
// order the rows were created (then by id), takes the first number after its claim that
// no row claims and no row before it took. No number a record carries and no time of
// change enters, so two devices holding the same rows number them alike, whatever their
// clocks and whatever order the records came in. A row stands away from its claim only
// after a clash; such rows are few, and are settled again (with the rows holding their
// claims) by a call that brings a clash or finds one of them out of place.

namespace {

// A row's place in its series.
struct Numbered {
  std::string id, created_at;
  Value claim, number;
};

bool created_before(const std::string& a_created, const std::string& a_id, const std::string& b_created,
                    const std::string& b_id) {
  if (earlier(a_created, b_created)) return true;
  if (earlier(b_created, a_created)) return false;
  return a_id < b_id;
}
bool created_before(const Numbered& a, const Numbered& b) {
  return created_before(a.created_at, a.id, b.created_at, b.id);
}

// Entry numbers are whole numbers; a document's are text.
bool whole_numbers(const SyncedTable& t) {
  return t.travelling[column_at(t.travelling, t.number_column)].kind == Kind::Number;
}

Value number_at_column(const db::Statement& st, const SyncedTable& t, int column) {
  return whole_numbers(t) ? Value(st.integer(column)) : Value(st.text(column));
}

// The row holding `number` here, as a row of its series.
std::optional<Numbered> number_holder(Statements& sql, const SyncedTable& t, const std::string& organization_id,
                                      const Value& number) {
  db::Statement& st = sql.bound(t.number_holder.c_str(), organization_id);
  bind_value(st, 2, number);
  std::optional<Numbered> out;
  if (st.step()) out = Numbered{st.text(0), st.text(1), number_at_column(st, t, 2), number};
  st.reset();
  return out;
}

// A number for the length of the call that no row of the organization holds: below zero
// for an entry, "~" and the row's id for a document.
Value waiting_number(const Call& call, const SyncedTable& t, const std::string& id) {
  if (whole_numbers(t)) return --*call.last_waiting;
  return "~" + id;
}

// The number after `n` in its series: an entry's next, a document's next of its prefix
// (as many digits at least); a document number not of the series is followed by the
// series' first.
Value number_after(const SyncedTable& t, const Value& n) {
  // Past the largest entry number a device gives, the series goes on from its first.
  if (whole_numbers(t)) return std::get<int64_t>(n) < kLargestNumber ? std::get<int64_t>(n) + 1 : int64_t{1};
  const std::string prefix = t.number_prefix;
  const std::string text = text_of(n);
  std::string digits = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : std::string();
  if (digits.empty() || digits.size() > 15 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    digits = "0000";
  char out[32];
  std::snprintf(out, sizeof out, "%0*lld", static_cast<int>(digits.size()), std::stoll(digits) + 1);
  return prefix + out;
}

}  // namespace

std::string number_text(const Value& v) {
  if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  return text_of(v);
}

// Where an arriving row stands in its series until the call settles the numbers. A row
// here keeps the number it has. A new one stands under its claim when no row holds it,
// else under a number of its own for the call, and the call settles its series. The
// claim is the record's, else the number the record carries (a record whose row never
// left its own number, or an older device's); an older device's record of a row here
// leaves the claim it has.
//
// An entry's number is held by one row of its organization in the schema itself (the
// table's unique pair), so a new entry is written under its claim without asking first:
// the row holding the claim, if any, refuses the insert, which writes nothing, and the
// entry is written again under a number of its own. Every entry of a restore is new, and
// the look-up cost each of them about as much as a twentieth of the call. A document's
// number is not held so everywhere, and is asked for.
void land_numbered(Statements& sql, const SyncedTable& t, const Call& call, const std::string& organization_id,
                   const std::string& id, const Incoming& in, bool here, std::vector<Value>& row) {
  const size_t number_at = column_at(t.travelling, t.number_column);
  const size_t claim_at = column_at(t.travelling, kClaimColumn);
  const Value carried = row[number_at];
  if (here) {
    db::Statement& st = sql.bound(t.number_now.c_str(), id);
    if (st.step()) row[number_at] = number_at_column(st, t, 0);
    st.reset();
  }
  if (std::holds_alternative<std::monostate>(row[claim_at]))
    row[claim_at] = here && !in.has_key(kClaimColumn) ? row[number_at] : carried;
  if (here) {
    // The claim a row here had: a record of it written apart (an annual closing both
    // devices made) may name another.
    const std::optional<Numbered> self = number_holder(sql, t, organization_id, row[number_at]);
    if (!self || self->claim != row[claim_at]) call.unsettled->emplace(rank_of(t.entity_type), organization_id);
    run_upsert(sql, t, row);
    return;
  }
  call.arrived->emplace(std::string(t.entity_type) + "/" + id, carried);
  row[number_at] = row[claim_at];
  if (whole_numbers(t)) {
    try {
      run_insert(sql, t, row);
      return;
    } catch (const Error& e) {
      const std::string held =
          std::string("UNIQUE constraint failed: ") + t.table + ".organization_id, " + t.table + "." + t.number_column;
      if (std::string_view(e.what()).find(held) == std::string_view::npos) throw;
    }
  } else if (!number_holder(sql, t, organization_id, row[claim_at])) {
    run_insert(sql, t, row);
    return;
  }
  row[number_at] = waiting_number(call, t, id);
  call.unsettled->emplace(rank_of(t.entity_type), organization_id);
  run_insert(sql, t, row);
}

namespace {

// Settles one series of an organization (see above): the rows standing away from their
// claim and the rows holding the numbers they claim.
void settle_series(Statements& sql, const Call& call, const SyncedTable& t, const std::string& organization_id,
                   std::map<Value, std::vector<Numbered>> claims) {
  for (auto& [claim, rows] : claims)
    if (std::optional<Numbered> holder = number_holder(sql, t, organization_id, claim);
        holder && holder->claim == claim)
      rows.push_back(std::move(*holder));
  // Each claim's first row holds it; the others give way, the first created first.
  std::vector<std::pair<Numbered, Value>> placed;
  std::vector<Numbered> gave_way;
  for (auto& [claim, rows] : claims) {
    std::sort(rows.begin(), rows.end(), [](const Numbered& a, const Numbered& b) { return created_before(a, b); });
    placed.emplace_back(rows.front(), claim);
    gave_way.insert(gave_way.end(), rows.begin() + 1, rows.end());
  }
  std::sort(gave_way.begin(), gave_way.end(),
            [](const Numbered& a, const Numbered& b) { return created_before(a, b); });
  std::set<Value> given;
  const auto claimed = [&](const Value& n) {
    if (claims.count(n) > 0 || given.count(n) > 0) return true;
    const std::optional<Numbered> holder = number_holder(sql, t, organization_id, n);
    return holder && holder->claim == n;
  };
  for (Numbered& r : gave_way) {
    Value n = number_after(t, r.claim);
    while (claimed(n)) n = number_after(t, n);
    given.insert(n);
    placed.emplace_back(std::move(r), std::move(n));
  }

  // Every row that moves stands aside first, so that no two rows hold one number between.
  std::vector<std::pair<Numbered, Value>> moving;
  for (auto& p : placed)
    if (p.first.number != p.second) moving.push_back(std::move(p));
  for (const auto& [r, to] : moving) {
    db::Statement& st = sql.bound(t.set_number.c_str(), r.id);
    bind_value(st, 2, waiting_number(call, t, r.id));
    st.run();
  }
  const std::string type = t.entity_type;
  for (const auto& [r, to] : moving) {
    db::Statement& st = sql.bound(t.set_number.c_str(), r.id);
    bind_value(st, 2, to);
    st.run();
    if (t.rules.renumbered != nullptr) t.rules.renumbered(sql, organization_id, r.id, to);
    // A row new here is listed when it lands under another number than its record's; a
    // row this device knew by a number is told of where it changed, and only here.
    const auto arrived = call.arrived->find(type + "/" + r.id);
    if (arrived != call.arrived->end()) {
      if (arrived->second != to) note_renumbered(call, t.entity_type, r.id);
      continue;
    }
    note_renumbered(call, t.entity_type, r.id);
    tell_renumbered(sql.connection(), organization_id, type, r.id, number_text(r.number), number_text(to),
                    to == r.claim);
  }
}

}  // namespace

// Once every record of the call is in place: the series the call brought a clash to, and
// those where a row stands away from its claim, are settled.
void settle_numbers(Statements& sql, const Call& call) {
  const std::vector<SyncedTable>& tables = synced_tables();
  for (size_t which = 0; which < tables.size(); ++which) {
    const SyncedTable& t = tables[which];
    if (t.number_column == nullptr) continue;
    std::map<std::string, std::map<Value, std::vector<Numbered>>> away;
    {
      db::Statement& st = sql.bound(t.away_from_claim.c_str());
      while (st.step()) {
        Numbered r{st.text(0), st.text(2), number_at_column(st, t, 3), number_at_column(st, t, 4)};
        away[st.text(1)][r.claim].push_back(std::move(r));
      }
      st.reset();
    }
    std::set<std::string> unsettled;
    for (const auto& [w, organization_id] : *call.unsettled)
      if (w == static_cast<int>(which)) unsettled.insert(organization_id);
    // A series with a row away from its claim is settled again whatever the call brought:
    // the numbers given way are then those the rows alone give, not those of the rows
    // this device held when it last settled (a claim since let go would leave a row above
    // the number the other devices give it). Settling placed rows moves nothing.
    for (const auto& [organization_id, claims] : away) unsettled.insert(organization_id);
    for (const std::string& organization_id : unsettled)
      settle_series(sql, call, t, organization_id, away[organization_id]);
  }
}

}  // namespace brivel::commands::sync
