// Sync: the books exported as sync records, records pulled from the cloud
// applied to them, and the question which cloud organizations the signed-in
// user owns (this area's one network request, through net/).

#include "commands/core/deletions.hpp"
#include "commands/ledger/void_effects.hpp"
#include "commands/sync/sync.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

namespace {
// A record as the cloud sends it and as the export writes it: its codec is written by
// hand because `data` must be present but may be null.
void describe_types(bridge::shape::Book& book) {
  auto& remote = book.override_for<sync::RemoteEntity>();
  remote.name = "SyncRecord";
  remote.fields = std::vector<bridge::shape::Field>{{"entity_type", "string", false},
                                                    {"entity_id", "string", false},
                                                    {"action", "string", false},
                                                    {"data", "unknown", false},
                                                    {"timestamp", "string", false}};
}
}  // namespace

void register_sync_commands(bridge::Bridge& b) {
  b.add_type_notes(&describe_types);
  // A row another area removes is remembered, so an older record of it does not bring it back.
  deletions::listen(&sync::remember_deletion);
  // Registered after trade's, so the voided payment is off its document when this runs.
  void_effects::add("sync", {.undo = &sync::held_removals_after_void});

  b.add_text<std::vector<sync::RemoteEntity>>("export_all_for_sync", &sync::export_all_for_sync, {"organizationId"});
  b.add_text<sync::SyncPage>("export_sync_page", &sync::export_sync_page, {"organizationId", "cursor", "limit"});
  b.add_text<std::optional<sync::RemoteEntity>>("get_journal_sync_payload", &sync::get_journal_sync_payload,
                                                {"journalEntryId"});
  b.add_text<std::optional<sync::RemoteEntity>>("get_sync_record", &sync::get_sync_record,
                                                {"entityType", "entityId", "action"});
  // The page applies pulled records in calls, in the order the backend applies them.
  b.add_list("syncedEntityTypes", sync::synced_entity_types());
  // What this device wrote, for the page to push, and the cloud's receipt of it.
  b.add_text<sync::OutboxPage>("take_sync_outbox", &sync::take_sync_outbox, {"organizationId", "limit"});
  b.add("ack_sync_outbox", &sync::ack_sync_outbox, {"organizationId", "upTo"});
  b.add("list_journal_ids_for_org", &sync::list_journal_ids_for_org, {"organizationId"});
  b.add("apply_remote_changes", &sync::apply_remote_changes, {"input"});
  b.add("count_sync_waiting", &sync::count_sync_waiting, {"organizationId"});
  b.add("begin_restore", &sync::begin_restore, {"organizationId"});
  b.add("finish_restore", &sync::finish_restore);
  // Waits on the network, so it runs off the event-loop thread; it never
  // touches the database.
  b.add_async("fetch_cloud_orgs", &sync::fetch_cloud_orgs, {"token"});
}

}  // namespace brivel::commands
