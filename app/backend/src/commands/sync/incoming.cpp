// Reading a record: its `data` read strictly by the description's kinds, its organization,
// and the rows it names checked to be this organization's or new here; and the database's
// own refusals said in the system's language.
#include <algorithm>

#include <sqlite3.h>

#include "commands/sync/apply.hpp"

namespace brivel::codec {

commands::sync::RemoteEntity Codec<commands::sync::RemoteEntity>::decode(const json& j, const std::string& where) {
  const Fields f(j, where);
  commands::sync::RemoteEntity out;
  out.entity_type = f.get<std::string>("entity_type");
  out.entity_id = f.get<std::string>("entity_id");
  out.action = f.get<std::string>("action");
  out.data = &f.any("data");
  out.timestamp = f.get<std::string>("timestamp");
  return out;
}

}  // namespace brivel::codec

namespace brivel::commands::sync {

void bind_value(db::Statement& st, int index, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) st.bind(index, *s);
  else if (const auto* i = std::get_if<int64_t>(&v)) st.bind(index, *i);
  else if (const auto* d = std::get_if<double>(&v)) st.bind(index, *d);
  else st.bind(index, std::nullopt);
}

void bind_row(db::Statement& st, const std::vector<Value>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    if (const auto* s = std::get_if<std::string>(&row[i])) st.bind_borrowed(index, *s);
    else bind_value(st, index, row[i]);
  }
}

namespace {

bool derived_from_moves(const Incoming& in) {
  const json* v = in.find("stock_from_moves");
  return v != nullptr && v->is_number_integer() && v->get<int64_t>() == 1;
}

}  // namespace

Value read_value(const Incoming& in, const Column& c) {
  switch (c.kind) {
    case Kind::Text: return in.text(c.name);
    case Kind::OptText: {
      std::optional<std::string> v = in.opt_text(c.name);
      return v ? Value(std::move(*v)) : Value();
    }
    case Kind::Date: return in.date(c.name);
    case Kind::Time: return in.time(c.name);
    case Kind::Flag: return in.flag(c.name);
    case Kind::Number: return in.number(c.name);
    case Kind::OptNumber: return in.find(c.name) == nullptr ? Value() : Value(in.number(c.name));
    // A figure the row must hold is absent in an older device's record (and reads as
    // zero), never null.
    case Kind::Amount:
    case Kind::Signed:
      if (in.has_key(c.name) && in.find(c.name) == nullptr)
        throw Error(std::string("Kolom ") + c.name + " wajib diisi; tidak diterapkan");
      // A figure derived from facts that travel too (a product whose stock comes from its
      // moves) is derived here again, whatever sign the sender's facts gave it, so it never
      // refuses the row it came with; a row that would open its stock from it is held to it.
      return in.amount(c.name, c.kind == Kind::Signed || (c.derived && derived_from_moves(in)));
    case Kind::OptSigned: return in.find(c.name) == nullptr ? Value() : Value(in.amount(c.name, true));
  }
  return Value();
}

std::string text_of(const Value& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s != nullptr ? *s : std::string();
}

// Time order of two RFC 3339 times; text order when either does not read as one.
bool earlier(const std::string& a, const std::string& b) {
  const auto ta = clock::parse_rfc3339(a), tb = clock::parse_rfc3339(b);
  if (ta && tb) return *ta < *tb;
  return a < b;
}

void note_renumbered(const Call& call, const char* entity_type, const std::string& id) {
  for (const SyncRef& r : *call.renumbered)
    if (r.entity_type == entity_type && r.entity_id == id) return;
  call.renumbered->push_back({entity_type, id});
}

// The record's organization: the one its data names, which must be the caller's when
// the caller says.
std::string record_organization(const Incoming& in, const Call& call) {
  std::string organization_id = in.text("organization_id");
  if (call.organization_id && *call.organization_id != organization_id)
    throw Error("Data ini untuk organisasi lain; tidak diterapkan");
  return organization_id;
}

const char* const kOwnerQueries[] = {
    "SELECT organization_id FROM accounts WHERE id = ?1", "SELECT organization_id FROM contacts WHERE id = ?1",
    "SELECT organization_id FROM products WHERE id = ?1", "SELECT organization_id FROM journal_entries WHERE id = ?1",
    "SELECT organization_id FROM invoices WHERE id = ?1", "SELECT organization_id FROM bills WHERE id = ?1",
};

void require_not_foreign(Statements& sql, Ref kind, const std::string& organization_id, const std::string& id,
                         const char* what) {
  const std::optional<std::string> owner = sql.text(kOwnerQueries[static_cast<int>(kind)], id);
  if (owner && *owner != organization_id)
    throw Error(std::string(what) + " " + id + " milik organisasi lain di perangkat ini; tidak diterapkan");
}

// One incoming entry line, read at this one place: its id, account and amounts by the
// line's own rules, and its row of travelling columns (the lines' description) with the

// A column's value as the row here holds it.
Value stored_value(const db::Statement& st, int c, Kind kind) {
  if (st.is_null(c)) return Value();
  if (kind == Kind::Flag || kind == Kind::Number) return st.integer(c);
  if (kind == Kind::Amount || kind == Kind::Signed || kind == Kind::OptSigned) return st.real(c);
  return st.text(c);
}

// The value a column a record leaves out takes in a new row (see Column::when_absent).
Value default_of(const Column& c) {
  if (*c.when_absent == '\0') return Value();
  if (c.kind == Kind::Amount || c.kind == Kind::Signed || c.kind == Kind::OptSigned) return std::stod(c.when_absent);
  if (c.kind == Kind::Flag) return static_cast<int64_t>(std::stoll(c.when_absent));
  return std::string(c.when_absent);
}

// The columns of a child row besides those its table's own rules read (`own`), read by
// the description: a column the schema adds arrives, and one an older device's record
// leaves out is listed in `absent`.
void read_other_columns(const Incoming& in, const std::vector<Column>& columns,
                        std::initializer_list<std::string_view> own, std::vector<Value>& row,
                        std::vector<size_t>& absent) {
  row.assign(columns.size(), Value());
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (std::find(own.begin(), own.end(), std::string_view(c.name)) != own.end()) continue;
    if (c.when_absent != nullptr && !in.has_key(c.name)) absent.push_back(i);
    else row[i] = read_value(in, c);
  }
}

void require_named_rows_here(Statements& sql, const std::vector<Column>& columns, const std::vector<Value>& row,
                             const std::string& organization_id) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string_view name = columns[i].name;
    if (!std::holds_alternative<std::string>(row[i])) continue;
    std::optional<Ref> kind;
    if (name == "product_id") kind = Ref::product;
    else if (name == "account_id" || name == "parent_id") kind = Ref::account;
    else if (name == "contact_id") kind = Ref::contact;
    else if (name == "source_bill_id") kind = Ref::bill;
    else if (name == "journal_entry_id" || name == "closing_journal_entry_id" || name == "reconciled_journal_entry_id")
      kind = Ref::entry;
    if (kind) require_not_foreign(sql, *kind, organization_id, std::get<std::string>(row[i]), "Data");
  }
}

// The organization a deletion or a void is for: the caller's, else the one its data
// names; refused when neither says.
std::string action_organization(const RemoteEntity& record, const Call& call) {
  std::optional<std::string> named;
  if (record.data->is_object()) {
    auto it = record.data->find("organization_id");
    if (it != record.data->end() && it->is_string()) named = it->get<std::string>();
  }
  if (call.organization_id && named && *named != *call.organization_id)
    throw Error("Data ini untuk organisasi lain; tidak diterapkan");
  if (call.organization_id) return *call.organization_id;
  if (named && !named->empty()) return *named;
  // Without one it would act on whichever organization holds the id here.
  throw Error("Data ini tidak menyebut organisasinya; tidak diterapkan");
}

// A refusal of a record that names a row missing here, in the words the database's own
// refusal gets (see refusal_text).
const char* const kDanglingText =
    "Data ini merujuk data yang tidak ada di perangkat ini, atau menggantikan data yang masih dipakai; tidak "
    "diterapkan";
const char* const kVoidOfEntryNotHere = "Jurnal yang dibatalkan tidak ada di perangkat ini; tidak diterapkan";

// The database's own refusals (SQLite's English texts) said in the system's
// language; the system's own refusals pass unchanged. The refused record is
// named by the caller, so the text says only why.
std::string refusal_text(const std::string& raw, bool removing) {
  const auto has = [&](const char* part) { return raw.find(part) != std::string::npos; };
  if (has("FOREIGN KEY constraint failed"))
    return removing ? "Data ini masih dipakai oleh data lain; tidak dihapus" : kDanglingText;
  if (has("UNIQUE constraint failed"))
    return "Nomor atau kode data ini sudah dipakai data lain di perangkat ini; tidak diterapkan";
  if (has("NOT NULL constraint failed")) return "Data tidak lengkap; tidak diterapkan";
  if (has("CHECK constraint failed")) return "Isi data tidak sah; tidak diterapkan";
  const char* const other = "Data tidak dapat disimpan di perangkat ini; tidak diterapkan";
  if (has("constraint failed")) return other;
  for (int code = SQLITE_ERROR; code <= SQLITE_NOTADB; ++code)
    if (raw.rfind(sqlite3_errstr(code), 0) == 0) return other;
  return raw;
}

}  // namespace brivel::commands::sync
