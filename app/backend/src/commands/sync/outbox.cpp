// The outbox as the page reads it: what this device wrote since the cloud last took it,
// as records built from the rows as they stand now, and its acknowledgement. The rows
// of the outbox are written by the books' own triggers (db/sync_outbox), never here:
// this only reads them and removes what the cloud took.
#include "bridge/json_writer.hpp"
#include "commands/sync/description.hpp"
#include "commands/sync/sync.hpp"
#include "db/database.hpp"
#include "db/sync_outbox.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace brivel::commands::sync {

namespace {

// The page of the outbox's records and, in `up_to`, the last change it takes. It reads
// the outbox in order from its start, as far as the page goes: a row has one pending
// change (db/sync_outbox), so each change read is a record to send, but for a change
// taken before and not acknowledged whose row changed again since, which goes at the
// place of the later one.
codec::JsonText take_page(db::Connection& conn, const std::string& organization_id, int64_t changes,
                          std::optional<int64_t>& up_to) {
  const db::ReadTransaction snapshot(conn);
  const int64_t taken = conn.query_integer("SELECT up_to FROM sync_outbox_taken").value_or(0);
  codec::JsonText reply;
  bridge::JsonWriter w(reply.text);
  w.begin_object().key("records").begin_array();
  {
    db::Statement st = conn.query(std::string("SELECT seq, entity_type, entity_id, action FROM sync_outbox WHERE ") +
                                      db::sync_outbox::kRowsOfOrganization + " ORDER BY seq",
                                  organization_id);
    db::Statement later = conn.prepare(
        "SELECT 1 FROM sync_outbox WHERE substr(entity_id, -8) = substr(?1, -8) AND +entity_id = ?1 AND "
        "entity_type = ?2 AND +seq > ?3 LIMIT 1");
    const std::string now = clock::now_rfc3339();
    for (int64_t read = 0; read < changes && st.step();) {
      const int64_t seq = st.integer(0);
      const std::string type = st.text(1), id = st.text(2), action = st.text(3);
      up_to = seq;
      if (seq <= taken) {
        later.reset();
        later.bind(1, id);
        later.bind(2, type);
        later.bind(3, seq);
        if (later.step()) continue;
      }
      ++read;
      const bool voided = action == "void", deleted = action == "delete";
      codec::JsonText row{"null"};
      try {
        row = sync_record(conn, type, id, "update");
      } catch (const Error&) {
        continue;  // a type this version no longer describes
      }
      if (row.text != "null") {
        w.raw(row.text);
        if (voided) {
          const codec::JsonText void_record = sync_record(conn, type, id, "void");
          if (void_record.text != "null") w.raw(void_record.text);
        }
      } else if (deleted) {
        w.begin_object().key("entity_type").text(type).key("entity_id").text(id).key("action").text("delete");
        w.key("data").begin_object().key("organization_id").text(organization_id);
        // An entry is gone only when what it belonged to went (see apply_delete); an older
        // device's deletion of one, without this, was its void.
        if (type == "journal_entry") w.key("removed").boolean(true);
        // When it was removed: a row made again under the id since lands on every device.
        if (const std::optional<std::string> at = conn.query_text(
                "SELECT removed_at FROM sync_deletions WHERE entity_type = ?1 AND entity_id = ?2 AND removed_at <> ''",
                type, id))
          w.key("removed_at").text(*at);
        // What it took of the rows a device that had not heard of it may have added to.
        if (const std::optional<std::string> took = told_removal_took(conn, type, id)) w.key("took").raw(*took);
        if (const std::optional<std::string> as_removed = told_as_removed(conn, type, id))
          w.key(kAsRemoved).raw(*as_removed);
        w.end_object();
        w.key("timestamp").text(now).end_object();
      }
    }
  }
  w.end_array().key("up_to");
  if (up_to) w.integer(*up_to);
  else w.null();
  w.end_object();
  return reply;
}

}  // namespace

codec::JsonText take_sync_outbox(db::Database& db, const std::string& organization_id, std::optional<int64_t> limit) {
  const int64_t changes = limit.value_or(kOutboxChanges);
  if (changes < 1 || changes > kMaxSyncPageRecords)
    throw Error("Batas perubahan sinkronisasi harus antara 1 dan " + std::to_string(kMaxSyncPageRecords) + ": " +
                std::to_string(changes));
  auto conn = db.lock();
  db::sync_outbox::queue_unsent(*conn, organization_id);
  std::optional<int64_t> up_to;
  codec::JsonText reply = take_page(*conn, organization_id, changes, up_to);
  // Every change up to the page's end may now be acknowledged: a later write of a record
  // the page sent is a pending change of its own (see db/sync_outbox).
  if (up_to) conn->execute("UPDATE sync_outbox_taken SET up_to = MAX(up_to, ?1)", *up_to);
  return reply;
}

int64_t ack_sync_outbox(db::Database& db, const std::string& organization_id, int64_t up_to) {
  auto conn = db.lock();
  db::Transaction tx(*conn);
  // Only what a take handed out may be acknowledged: a mark past it would clear changes the
  // cloud never received.
  if (up_to > conn->query_integer("SELECT up_to FROM sync_outbox_taken").value_or(0))
    throw Error("Tanda terima sinkronisasi melewati perubahan yang belum diambil; tidak ada yang dihapus");
  // A child row whose parent went with it names no organization: it leaves with the rest.
  // A row's void or removal that waits for a later page is carried by the row's later
  // change (db/sync_outbox), so every change up to the mark goes.
  const int64_t removed = conn->execute(std::string("DELETE FROM sync_outbox WHERE ") +
                                            db::sync_outbox::kRowsOfOrganization + " AND seq <= ?2",
                                        organization_id, up_to) +
                          conn->execute(std::string("DELETE FROM sync_outbox WHERE ") +
                                            db::sync_outbox::kRowsOfNoOrganization + " AND seq <= ?1",
                                        up_to);
  tx.commit();
  return removed;
}

}  // namespace brivel::commands::sync
