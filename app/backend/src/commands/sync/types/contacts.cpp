// Contacts as they travel: a contact removed here comes back with a document that names
// it (see documents.cpp), as last edited wherever that edit arrived, and a removal that
// left the documents naming it (a user's payment kept them) leaves the contact too.
#include "commands/sync/types/types.hpp"

namespace brivel::commands::sync {

namespace {

// A contact's edit made elsewhere while it is deleted here is kept with its deletion when
// it is the newer: a document that brings the contact back, in a later call, brings it
// back as last edited, wherever the edit arrived before the document.
void keep_newer_deleted(Statements& sql, const std::string& organization_id, const std::string& id, const json& data,
                        const std::string& updated_at) {
  const std::optional<std::string> kept = sql.text(kDeletedRecord, "contact", id);
  if (!kept) return;
  const json as_deleted = json::parse(*kept, nullptr, false);
  const auto text_at = [&](const char* key) {
    const auto it = as_deleted.find(key);
    return it != as_deleted.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const bool known = as_deleted.is_object() && text_at("organization_id") == organization_id;
  if (known && !earlier(text_at("updated_at"), updated_at)) return;
  json with_time = data;
  with_time["updated_at"] = updated_at;
  sql.execute(
      "UPDATE sync_deletions SET record = ?3 WHERE entity_type = 'contact' AND entity_id = ?1 AND "
      "organization_id = ?2",
      id, organization_id, with_time.dump());
}

void held(Statements& sql, const SyncedTable& t, const std::string& organization_id, const std::string& id,
          const json& data, const std::vector<Value>& row) {
  keep_newer_deleted(sql, organization_id, id, data, text_of(row[column_at(t.travelling, t.version_column)]));
}

// A document here that names the contact.
const char* const kDocumentsOfContact =
    "SELECT 'invoice/' || id FROM invoices WHERE contact_id = ?1 UNION ALL SELECT 'bill/' || id FROM bills WHERE "
    "contact_id = ?1";

// A contact named only by documents a removal left here (see kept_by_what_names_it): the
// removal took it with them there, and their records carry it back.
bool kept_for(Statements& sql, const Call& call, const std::string& id) {
  bool named = false, all_kept = true;
  db::Statement& st = sql.bound(kDocumentsOfContact, id);
  while (st.step()) {
    named = true;
    all_kept = all_kept && call.kept->count(st.text(0)) > 0;
  }
  st.reset();
  return named && all_kept;
}

// A contact's removal carries the contact as it stood where it was removed (an edit made
// there just before, which the removal replaced in that device's outbox, went nowhere
// else): a contact here takes it as an edit first, so where documents keep the contact it
// shows that edit; one not here remembers it with the removal, for a document that brings
// the contact back, as the removing device does.
bool deletion(Statements& sql, const RemoteEntity& record, const Call& call) {
  if (!record.data->is_object()) return false;
  const auto as_removed = record.data->find(std::string(kAsRemoved));
  if (as_removed == record.data->end() || !as_removed->is_object()) return false;
  const auto text_at = [&](const char* key) {
    const auto it = as_removed->find(key);
    return it != as_removed->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text_at("id") != record.entity_id) return false;
  const SyncedTable& t = *table_of("contact");
  if (sql.text(t.here.c_str(), record.entity_id)) {
    // The row is here, so the record is not held past this call (see apply_upsert).
    apply_upsert(sql, t, call, RemoteEntity{"contact", record.entity_id, "update", &*as_removed, record.timestamp});
    return false;
  }
  const std::string organization_id = action_organization(record, call);
  const std::string updated_at = text_at("updated_at");
  if (text_at("organization_id") != organization_id || !clock::parse_rfc3339(updated_at)) return false;
  remember_told_removal(sql, t, organization_id, record.entity_id, carried_removal(Incoming(*record.data)), nullptr);
  keep_newer_deleted(sql, organization_id, record.entity_id, *as_removed, updated_at);
  return false;
}

}  // namespace

SyncedTable contact_table() {
  SyncedTable t = described("contact", "contacts",
                            {{"id", Kind::Text},
                             {"organization_id", Kind::Text},
                             {"name", Kind::Text},
                             {"contact_type", Kind::Text},
                             {"email", Kind::OptText},
                             {"phone", Kind::OptText},
                             {"address", Kind::OptText},
                             {"tax_id", Kind::OptText},
                             {"created_at", Kind::Time},
                             {"updated_at", Kind::Time}});
  t.rules.held = &held;
  t.rules.kept_for = &kept_for;
  t.rules.deletion = &deletion;
  t.tells_as_removed = true;
  return t;
}

}  // namespace brivel::commands::sync
