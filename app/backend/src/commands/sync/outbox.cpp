// The outbox as the page reads it: what this device wrote since the cloud last took it,
// as records built from the rows as they stand now, and its acknowledgement. The rows
// of the outbox are written by the books' own triggers (db/sync_outbox), never here:
// this only reads them and removes what the cloud took.
#include <algorithm>

#include "bridge/json_writer.hpp"
#include "commands/sync/sync.hpp"
#include "db/database.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace brivel::commands::sync {

namespace {

// The page of the outbox's records and, in `up_to`, the last change it takes.
codec::JsonText take_page(db::Connection& conn, const std::string& organization_id, int64_t changes,
                          std::optional<int64_t>& up_to) {
  const db::ReadTransaction snapshot(conn);
  // The page ends at the last change of its `changes`-th row, rows taken in the order of
  // their last change: every page then sends at least one row and takes all its changes,
  // even when the oldest changes are voids and removals of rows changed again later
  // (counted by change, such a run filled the page with nothing to send, for good).
  const std::string last_changes =
      "SELECT MAX(seq) AS last FROM sync_outbox WHERE organization_id = ?1 GROUP BY entity_type, entity_id";
  up_to = conn.query_integer("SELECT last FROM (" + last_changes + ") ORDER BY last LIMIT 1 OFFSET ?2", organization_id,
                             changes - 1);
  if (!up_to)
    up_to = conn.query_integer("SELECT MAX(seq) FROM sync_outbox WHERE organization_id = ?1", organization_id);

  codec::JsonText reply;
  bridge::JsonWriter w(reply.text);
  w.begin_object().key("records").begin_array();
  if (up_to) {
    // Each row once, where its last change puts it: a row's record carries every change,
    // so it goes after what those changes name (a month's entry before the asset register
    // row naming it). A row changed again past this page waits for the page of its last
    // change, or a cloud handing a pull part of a push would hand it before them.
    db::Statement st = conn.query(
        "SELECT entity_type, entity_id, MAX(seq) AS last, MAX(action = 'void'), MAX(action = 'delete') "
        "FROM sync_outbox WHERE organization_id = ?1 GROUP BY entity_type, entity_id HAVING last <= ?2 "
        "ORDER BY last",
        organization_id, *up_to);
    const std::string now = clock::now_rfc3339();
    while (st.step()) {
      const std::string type = st.text(0), id = st.text(1);
      const bool voided = st.integer(3) != 0, deleted = st.integer(4) != 0;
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
  std::optional<int64_t> up_to;
  codec::JsonText reply = take_page(*conn, organization_id, changes, up_to);
  // Every row up to the page's end may now be acknowledged: a later write of a record the
  // page sent needs a row of its own (see db/sync_outbox's triggers).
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
  // A row's void or removal stays while the row waits for a later page (see take_sync_outbox).
  const int64_t removed = conn->execute(
      "DELETE FROM sync_outbox WHERE (organization_id = ?1 OR organization_id IS NULL) AND seq <= ?2 AND NOT "
      "(action <> 'write' AND EXISTS (SELECT 1 FROM sync_outbox later WHERE later.entity_type = "
      "sync_outbox.entity_type AND later.entity_id = sync_outbox.entity_id AND later.seq > ?2))",
      organization_id, up_to);
  tx.commit();
  return removed;
}

}  // namespace brivel::commands::sync
