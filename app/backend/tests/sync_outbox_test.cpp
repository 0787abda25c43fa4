// The outbox: every write to a travelling table is recorded by the books themselves, the
// page takes it as records and acknowledges it, and what arrives from elsewhere is not
// sent back. The tables that travel carry their children, and a second device shows
// what the first one wrote.
#include <map>
#include <random>
#include <set>

#include "commands/sync/sync.hpp"
#include "db/sync_outbox.hpp"
#include "trade_support.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"

namespace brivel::testing {
namespace {

namespace sync = commands::sync;

// A second device of the same organization: its own books and command table.
struct OtherDevice {
  TempDir dir;
  std::unique_ptr<db::Database> db = db::Database::open(dir.path() / "data");
  ai::AIProviderState ai;
  bridge::Bridge bridge{bridge::State{db.get(), &ai}};
  explicit OtherDevice(const std::string& org) {
    bridge::register_all_commands(bridge);
    ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org}}}});
  }
  json ok(const std::string& name, const json& args) {
    auto reply = bridge.call(name, args);
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->error_text() : "unknown");
    return reply && reply->ok ? reply->value() : json();
  }
};

class SyncOutboxTest : public TradeTest {
 protected:
  // Every page of the outbox, acknowledged as the cloud takes each.
  json take_all(bridge::Bridge& b, bool acknowledge = true) { return drain_outbox(b, org_, 3, acknowledge); }
  json take_all() { return take_all(bridge_); }

  static std::set<std::string> names(const json& records) {
    std::set<std::string> out;
    for (const json& r : records)
      out.insert(r["entity_type"].get<std::string>() + "/" + r["entity_id"].get<std::string>() + "/" +
                 r["action"].get<std::string>());
    return out;
  }

  std::string account(const std::string& code) {
    return sql()
        .query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code)
        .value_or("");
  }
  // A bank account, an asset with its months to March and a monthly schedule: rows of the
  // tables that travel besides the ledger and the documents. Answers the asset.
  json bank_asset_and_schedule() {
    ok("create_bank_account",
       {{"input", {{"organization_id", org_}, {"account_id", account("1-1000")}, {"name", "BCA"}}}});
    const json asset = coffee_machine();
    ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}});
    ok("create_scheduled_transaction", {{"input",
                                         {{"organization_id", org_},
                                          {"description", "Sewa toko"},
                                          {"account_code", "5-1002"},
                                          {"amount", 1500000},
                                          {"frequency", "monthly"},
                                          {"day_of_month", 5},
                                          {"start_date", "2026-04-05"}}}});
    return asset;
  }
  json coffee_machine() {
    return ok("create_fixed_asset", {{"input",
                                      {{"organization_id", org_},
                                       {"name", "Mesin Kopi"},
                                       {"category", "equipment"},
                                       {"acquisition_date", "2026-01-05"},
                                       {"acquisition_cost", 12000000},
                                       {"useful_life_months", 24}}}});
  }
  std::string manual_entry(double amount) {
    return ok("create_journal_entry",
              {{"input",
                {{"organization_id", org_},
                 {"date", "2026-03-02"},
                 {"description", "Catatan"},
                 {"lines",
                  json::array(
                      {{{"account_id", account("1-1000")}, {"debit_amount", amount}, {"credit_amount", 0}},
                       {{"account_id", account("3-1000")}, {"debit_amount", 0}, {"credit_amount", amount}}})}}}})["id"];
  }
};

TEST_F(SyncOutboxTest, EveryWriteIsInTheOutboxOnceAsItStandsAndLeavesOnlyWhenAcknowledged) {
  take_all();  // the new organization's own chart
  const std::string customer = contact("Bu Sari", "customer");
  ok("update_contact", {{"input", {{"id", customer}, {"name", "Bu Sari Dewi"}, {"contact_type", "customer"}}}});
  const std::string kopi = product("Kopi", 10, 1500, 2500);
  const json inv = invoice(
      customer, json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 2}, {"unit_price", 2500}}}));
  pay_invoice(inv["id"], 2000);
  const std::string voided = manual_entry(750);
  ok("delete_journal_entry", {{"journalEntryId", voided}});
  ok("finalize_closing",
     {{"organizationId", org_}, {"periodStart", "2026-01-01"}, {"periodEnd", "2026-01-31"}, {"periodType", "monthly"}});

  // Taken without acknowledging: the same changes are there to take again.
  const json first = take_all(bridge_, false);
  const json records = take_all();
  EXPECT_GE(records.size(), first.size());
  const std::set<std::string> sent = names(records);
  const std::string posted =
      sql()
          .query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", inv["id"].get<std::string>())
          .value_or("");
  for (const std::string& expected :
       {"contact/" + customer + "/update", "product/" + kopi + "/update",
        "invoice/" + inv["id"].get<std::string>() + "/update", "journal_entry/" + posted + "/update",
        "journal_entry/" + voided + "/update", "journal_entry/" + voided + "/void"})
    EXPECT_EQ(sent.count(expected), 1u) << expected;
  // Each row once, carrying its latest state: the contact's new name, the invoice's
  // payment and lines; the void with its reversal.
  for (const json& r : records) {
    if (r["entity_id"] == customer) {
      EXPECT_EQ(r["data"]["name"], "Bu Sari Dewi");
    }
    if (r["entity_id"] == inv["id"]) {
      EXPECT_EQ(r["data"]["payments"].size(), 1u);
      ASSERT_EQ(r["data"]["document_lines"].size(), 1u);
      EXPECT_EQ(r["data"]["document_lines"][0]["product_id"], kopi);
    }
    if (r["entity_id"] == voided && r["action"] == "void") {
      EXPECT_TRUE(r["data"].contains("reversal"));
    }
  }
  bool period = false;
  for (const json& r : records) period = period || r["entity_type"] == "closing_period";
  EXPECT_TRUE(period) << "a closed month travels because it writes";

  // Acknowledged: nothing left; a write made after a page was taken stays for the next.
  EXPECT_TRUE(take_all().empty());
  const json page = ok("take_sync_outbox", {{"organizationId", org_}, {"limit", nullptr}});
  EXPECT_TRUE(page["up_to"].is_null());
  contact("Pak Budi");
  const json taken = ok("take_sync_outbox", {{"organizationId", org_}, {"limit", nullptr}});
  contact("Bu Ani");
  // A mark past what was taken clears nothing: the cloud never received what lies beyond it.
  EXPECT_EQ(err("ack_sync_outbox", {{"organizationId", org_}, {"upTo", taken["up_to"].get<int64_t>() + 1000}}),
            "Tanda terima sinkronisasi melewati perubahan yang belum diambil; tidak ada yang dihapus");
  ok("ack_sync_outbox", {{"organizationId", org_}, {"upTo", taken["up_to"]}});
  const json left = take_all();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["data"]["name"], "Bu Ani");

  // A row deleted travels as its deletion.
  const std::string gone = contact("Pak Tono");
  take_all();
  ok("delete_contact", {{"contactId", gone}});
  const json deletion = take_all();
  ASSERT_EQ(deletion.size(), 1u);
  EXPECT_EQ(deletion[0]["action"], "delete");
  EXPECT_EQ(deletion[0]["data"]["organization_id"], org_);
}

// A run of writes to one record (an entry and its lines) leaves one row; a write to
// the same record after a page was taken leaves a row of its own, so acknowledging
// that page does not take the later change with it.
TEST_F(SyncOutboxTest, ARunOfWritesToARecordIsOneRowAndAWriteAfterATakeSurvivesItsAck) {
  take_all();
  const std::string entry = manual_entry(750);
  EXPECT_EQ(sql().query_integer("SELECT COUNT(*) FROM sync_outbox WHERE entity_id = ?1", entry).value_or(-1), 1);

  const std::string customer = contact("Bu Sari", "customer");
  take_all();
  ok("update_contact", {{"input", {{"id", customer}, {"name", "Bu Sari Dewi"}, {"contact_type", "customer"}}}});
  const json taken = ok("take_sync_outbox", {{"organizationId", org_}, {"limit", nullptr}});
  ok("update_contact", {{"input", {{"id", customer}, {"name", "Bu Sari Lestari"}, {"contact_type", "customer"}}}});
  ok("ack_sync_outbox", {{"organizationId", org_}, {"upTo", taken["up_to"]}});
  const json left = take_all();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["data"]["name"], "Bu Sari Lestari");
}

TEST_F(SyncOutboxTest, WhatArrivesFromElsewhereIsNotSentBackButANumberGivenAnewIs) {
  const std::string customer = contact("Bu Sari", "customer");
  const json inv =
      invoice(customer,
              json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 900}}}));
  OtherDevice other(org_);
  take_all(other.bridge);  // its own chart
  const json result = other.ok(
      "apply_remote_changes",
      {{"input", {{"entities", ok("export_all_for_sync", {{"organizationId", org_}})}, {"organization_id", org_}}}});
  EXPECT_TRUE(result["errors"].empty()) << result.dump();
  EXPECT_TRUE(take_all(other.bridge).empty()) << "pulled rows were put in the outbox";

  // Both devices give the next invoice number apart: the later-made one takes another
  // number where the clash is found, and that device sends it.
  const json mine =
      invoice(customer,
              json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 500}}}));
  const json theirs = other.ok(
      "create_invoice",
      {{"input",
        {{"organization_id", org_},
         {"contact_id", customer},
         {"date", "2026-03-11"},
         {"due_date", "2026-04-11"},
         {"lines",
          json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 700}}})}}}});
  ASSERT_EQ(mine["invoice_number"], theirs["invoice_number"]);
  const json theirs_sent = take_all(other.bridge);
  take_all();
  const json applied = ok("apply_remote_changes", {{"input", {{"entities", theirs_sent}, {"organization_id", org_}}}});
  // The invoice and its entry (whose number the other device gave apart too).
  ASSERT_EQ(applied["renumbered"].size(), 2u) << applied.dump();
  std::set<std::string> renumbered;
  for (const json& r : applied["renumbered"])
    renumbered.insert(r["entity_type"].get<std::string>() + "/" + r["entity_id"].get<std::string>() + "/update");
  EXPECT_EQ(names(take_all()), renumbered);
  // Nobody here knew the other device's invoice by the number it arrived with: nothing
  // is told here. The device that gave it that number is told, once, when it learns of
  // the invoice made first: a notification and an audit line each for the invoice and
  // its entry, with the old and the new number, the contact and the amount.
  EXPECT_EQ(count("notifications WHERE notification_type = 'sync_renumbered'"), 0);
  EXPECT_EQ(count("audit_log WHERE action = 'renumber'"), 0);
  const std::string renumbered_to =
      sql()
          .query_text("SELECT invoice_number FROM invoices WHERE id = ?1", theirs["id"].get<std::string>())
          .value_or("");
  ASSERT_NE(renumbered_to, theirs["invoice_number"].get<std::string>());
  const json from_here = ok("export_all_for_sync", {{"organizationId", org_}});
  for (int again = 0; again < 2; ++again) {
    EXPECT_TRUE(
        other.ok("apply_remote_changes", {{"input", {{"entities", from_here}, {"organization_id", org_}}}})["errors"]
            .empty());
    auto conn = other.db->lock();
    EXPECT_EQ(conn->query_text("SELECT invoice_number FROM invoices WHERE id = ?1", theirs["id"].get<std::string>()),
              renumbered_to);
    const auto told = [&](const std::string& where) {
      return conn->query_integer("SELECT COUNT(*) FROM " + where).value_or(-1);
    };
    EXPECT_EQ(told("notifications WHERE notification_type = 'sync_renumbered' AND message = 'Faktur nomor " +
                   theirs["invoice_number"].get<std::string>() + " untuk Bu Sari sebesar Rp 700 kini bernomor " +
                   renumbered_to + ": nomor lamanya sudah dipakai perangkat lain lebih dulu.'"),
              1);
    EXPECT_EQ(told("notifications WHERE notification_type = 'sync_renumbered'"), 2);
    EXPECT_EQ(told("audit_log WHERE action = 'renumber'"), 2);
  }
  // The user reads them on the notifications page, first and closable, until closed; the
  // same arrival applied again does not bring a closed one back.
  const auto notices = [&] {
    std::vector<std::string> out;
    for (const json& n : other.ok("get_notifications", {{"organizationId", org_}}))
      if (n["notification_type"].get<std::string>().rfind("sync_", 0) == 0) out.push_back(n["id"]);
    return out;
  };
  const std::vector<std::string> listed = notices();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(other.ok("get_notifications", {{"organizationId", org_}})[0]["notification_type"], "sync_renumbered");
  other.ok("dismiss_notification", {{"organizationId", "another-org"}, {"notificationId", listed[0]}});
  EXPECT_EQ(notices(), listed);
  other.ok("dismiss_notification", {{"organizationId", org_}, {"notificationId", listed[0]}});
  EXPECT_EQ(notices(), std::vector<std::string>{listed[1]});
  other.ok("apply_remote_changes", {{"input", {{"entities", from_here}, {"organization_id", org_}}}});
  EXPECT_EQ(notices(), std::vector<std::string>{listed[1]});
}

// An apply sets the outbox's triggers aside inside its transaction: every one stands again
// after it, whether the call committed at once, went record by record after a refusal
// that followed a change, or refused everything, and the next local write is sent.
TEST_F(SyncOutboxTest, AnApplyLeavesEveryTriggerAsItFoundItWhateverItsRecordsDid) {
  const auto triggers = [&] {
    std::set<std::string> out;
    auto st = sql().query("SELECT name || ':' || sql FROM sqlite_master WHERE type = 'trigger'");
    while (st.step()) out.insert(st.text(0));
    return out;
  };
  const std::set<std::string> before = triggers();
  const std::string entry = manual_entry(400);
  json record = ok("get_sync_record", {{"entityType", "journal_entry"}, {"entityId", entry}, {"action", "update"}});
  take_all();

  // The same lines under another entry: refused once the entry's row is written.
  json taken_lines = record;
  const std::string copy = ids::new_uuid();
  taken_lines["entity_id"] = copy;
  taken_lines["data"]["id"] = copy;
  taken_lines["data"]["entry_number"] = 900;
  taken_lines["data"].erase("original_number");
  json fresh = record;
  const std::string other = ids::new_uuid();
  fresh["entity_id"] = other;
  fresh["data"]["id"] = other;
  fresh["data"]["entry_number"] = 901;
  fresh["data"].erase("original_number");
  for (json& line : fresh["data"]["lines"]) line["id"] = ids::new_uuid();
  const json missing_org = {{"entity_type", "contact"},
                            {"entity_id", "c-1"},
                            {"action", "delete"},
                            {"data", json::object()},
                            {"timestamp", "t"}};
  const std::vector<std::pair<json, size_t>> batches = {
      {json::array({record}), 0}, {json::array({taken_lines, fresh}), 1}, {json::array({missing_org}), 1}};
  for (const auto& [batch, refused] : batches) {
    const json result = ok("apply_remote_changes", {{"input", {{"entities", batch}}}});
    EXPECT_EQ(result["errors"].size(), refused) << result.dump();
    EXPECT_EQ(triggers(), before) << batch.dump();
    EXPECT_TRUE(take_all().empty()) << "pulled rows were put in the outbox";
  }
  EXPECT_EQ(count("journal_entries WHERE id = '" + other + "'"), 1);
  EXPECT_EQ(count("journal_entries WHERE id = '" + copy + "'"), 0);
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id = '" + entry + "'"), 2);

  const std::string customer = contact("Pak Budi");
  EXPECT_EQ(names(take_all()), std::set<std::string>{"contact/" + customer + "/update"});
}

TEST_F(SyncOutboxTest, EveryTableAUsersWorkMakesReachesTheOtherDeviceWithItsChildren) {
  take_all();
  const std::string customer = contact("Bu Sari", "customer");
  const std::string kopi = product("Kopi", 10, 1500, 2500);
  const json inv = invoice(
      customer, json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 2}, {"unit_price", 2500}}}));
  const json asset = bank_asset_and_schedule();

  // A restored device: the whole export, then what the outbox held (which changes nothing more).
  OtherDevice other(org_);
  for (const json& entities : {ok("export_all_for_sync", {{"organizationId", org_}}), take_all()}) {
    const json result =
        other.ok("apply_remote_changes", {{"input", {{"entities", entities}, {"organization_id", org_}}}});
    EXPECT_TRUE(result["errors"].empty()) << result.dump();
  }
  // The lists a user sees, the same on both devices.
  const std::string asset_id = asset["id"];
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, json>>{{"list_bank_accounts", {{"organizationId", org_}}},
                                                 {"list_fixed_assets", {{"organizationId", org_}}},
                                                 {"list_asset_depreciation", {{"assetId", asset_id}}},
                                                 {"list_scheduled_transactions", {{"organizationId", org_}}},
                                                 {"get_invoice_detail", {{"invoiceId", inv["id"]}}}}) {
    const json here = ok(command, args);
    EXPECT_FALSE(here.empty()) << command;
    EXPECT_EQ(other.ok(command, args), here) << command;
  }
  // A column an upgrade step gave a child table (the cost a line left the stock at) arrives.
  const auto cost = [&](db::Connection& conn) {
    return conn.query_real("SELECT unit_cost FROM invoice_lines WHERE invoice_id = ?1", inv["id"].get<std::string>());
  };
  auto conn = other.db->lock();
  EXPECT_EQ(cost(*conn), cost(sql()));
  EXPECT_TRUE(cost(sql()).has_value());
}

// Books from before the outbox: what the page queued and pushed itself (accounts, contacts,
// products, entries, documents) is on the cloud; bank accounts, assets, schedules and tax
// marks never travelled. The upgrade queues those once, so a device restored afterwards
// lists what the upgraded device lists.
TEST_F(SyncOutboxTest, AnUpgradeFromBeforeTheOutboxSendsWhatNeverTravelledOnce) {
  const json asset = bank_asset_and_schedule();
  ok("mark_tax_paid",
     {{"input",
       {{"organization_id", org_}, {"year", 2026}, {"month", 2}, {"amount", 1000}, {"paid_date", "2026-03-16"}}}});
  // What the cloud holds of these books: what the page sent before the outbox.
  json on_the_cloud = json::array();
  for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}}))
    for (const char* type : {"account", "contact", "product", "journal_entry", "invoice", "bill"})
      if (r["entity_type"] == type) on_the_cloud.push_back(r);
  // The file as the release before the outbox left it.
  {
    std::vector<std::string> triggers;
    auto st = sql().query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%sync_applying%'");
    while (st.step()) triggers.push_back(st.text(0));
    for (const std::string& t : triggers) sql().execute("DROP TRIGGER " + t);
    sql().execute("DROP TABLE sync_outbox");
    sql().execute("DROP TABLE sync_applying");
    sql().execute("DROP TABLE sync_outbox_unsent");
  }
  reopen();
  const json queued = take_all();
  std::multiset<std::string> types;
  for (const json& r : queued) types.insert(r["entity_type"]);
  EXPECT_EQ(types, (std::multiset<std::string>{"bank_account", "fixed_asset", "scheduled_transaction", "tax_payment"}));
  reopen();
  EXPECT_EQ(take_all(), json::array());  // once

  OtherDevice other(org_);
  for (const json& entities : {on_the_cloud, queued}) {
    const json result =
        other.ok("apply_remote_changes", {{"input", {{"entities", entities}, {"organization_id", org_}}}});
    EXPECT_TRUE(result["errors"].empty()) << result.dump();
  }
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"list_bank_accounts", {{"organizationId", org_}}},
           {"list_fixed_assets", {{"organizationId", org_}}},
           {"list_asset_depreciation", {{"assetId", asset["id"]}}},
           {"list_scheduled_transactions", {{"organizationId", org_}}},
           {"generate_tax_estimation", {{"organizationId", org_}, {"year", 2026}}}}) {
    const json here = ok(command, args);
    EXPECT_FALSE(here.empty()) << command;
    EXPECT_EQ(other.ok(command, args), here) << command;
  }
}

// A record is built from its row as it stands when taken, so it goes where its last
// change puts it, after what it names: a cloud that hands another device any first part
// of what was pushed, page by page, hands it no asset register naming an entry it lacks.
TEST_F(SyncOutboxTest, ARecordComesAfterWhatItNamesWhateverPageItsFirstChangeWasIn) {
  OtherDevice other(org_);
  for (const json& r : take_all())
    other.ok("apply_remote_changes", {{"input", {{"entities", json::array({r})}, {"organization_id", org_}}}});
  const json asset = coffee_machine();
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-04-30"}});
  const json records = take_all();
  for (const json& r : records) {
    const json result =
        other.ok("apply_remote_changes", {{"input", {{"entities", json::array({r})}, {"organization_id", org_}}}});
    EXPECT_TRUE(result["errors"].empty()) << result.dump();
  }
  const json args = {{"assetId", asset["id"]}};
  EXPECT_EQ(ok("list_asset_depreciation", args).size(), 3u);
  EXPECT_EQ(other.ok("list_asset_depreciation", args), ok("list_asset_depreciation", args));
}

// The sample removed and loaded again leaves a run of removals at the head of the outbox,
// each of a row written again later: every page still sends something and the outbox empties,
// the rows going as they stand now.
TEST_F(SyncOutboxTest, RemovalsOfRowsWrittenAgainLaterNeverStallThePush) {
  ok("seed_sample_data");
  take_all();
  ok("remove_sample_data");
  ok("seed_sample_data");
  const std::set<std::string> sent = names(take_all());
  for (const char* row : {"invoice/seed-inv-01", "journal_entry/seed-je-01", "product/seed-product-01"}) {
    EXPECT_TRUE(sent.count(row + std::string("/update"))) << row;
    EXPECT_FALSE(sent.count(row + std::string("/delete"))) << row;
  }
  EXPECT_EQ(sql().query_integer("SELECT COUNT(*) FROM sync_outbox").value_or(-1), 0);
}

// A removal is timed by the device's own clock, as its writes are: a device whose clock
// runs behind the machine's (or is set apart) stamps its removal when it was made there, not
// later, and a row made again elsewhere after it is not taken for older than the removal.
TEST_F(SyncOutboxTest, ARemovalIsTimedByTheDevicesOwnClock) {
  struct ClockBack {
    ~ClockBack() { clock::set_fixed(std::nullopt); }
  } clock_back;
  clock::set_fixed(clock::parse_rfc3339("2020-01-02T08:00:00Z"));
  const std::string contact =
      ok("create_contact",
         {{"input", {{"organization_id", org_}, {"name", "Sekali Lewat"}, {"contact_type", "customer"}}}})["id"];
  take_all();
  clock::set_fixed(clock::parse_rfc3339("2020-01-03T09:30:00.250Z"));
  ok("delete_contact", {{"contactId", contact}});
  std::optional<std::string> removed_at;
  for (const json& r : take_all())
    if (r["entity_id"] == contact && r["action"] == "delete") removed_at = r["data"].value("removed_at", "");
  EXPECT_EQ(removed_at, "2020-01-03T09:30:00.250+00:00");
}

TEST_F(SyncOutboxTest, EveryTableOfTheDescriptionAndItsChildrenHasItsTriggers) {
  std::set<std::string> listed;
  for (const auto& t : db::sync_outbox::travelling_tables()) listed.insert(t.table);
  for (const sync::SyncedTableColumns& t : sync::synced_table_columns()) {
    EXPECT_EQ(listed.count(t.table), 1u) << t.table << " travels but writes no outbox row";
    for (const char* event : {"inserted", "updated", "deleted"})
      EXPECT_EQ(count("sqlite_master WHERE type = 'trigger' AND name = 'sync_outbox_" + t.table + "_" + event + "'"), 1)
          << t.table << " " << event;
  }
  EXPECT_EQ(listed.size(), sync::synced_table_columns().size());
}

TEST_F(SyncOutboxTest, RecordsThatCannotBeMeantAreRefusedOrSetAsideAndDerivedStockStays) {
  const std::string kopi = product("Kopi", 10, 1500, 2500);
  const std::string customer = contact("Bu Sari");
  const json kopi_record =
      json::parse(ok("get_sync_record", {{"entityType", "product"}, {"entityId", kopi}, {"action", "update"}}).dump());
  // A newer type from a newer device is set aside; a deletion naming no organization
  // (from a caller that does not say either) is refused and deletes nothing.
  const json result = ok("apply_remote_changes", {{"input",
                                                   {{"entities", json::array({{{"entity_type", "gadget"},
                                                                               {"entity_id", "g-1"},
                                                                               {"action", "create"},
                                                                               {"data", {{"organization_id", org_}}},
                                                                               {"timestamp", "t"}},
                                                                              {{"entity_type", "contact"},
                                                                               {"entity_id", customer},
                                                                               {"action", "delete"},
                                                                               {"data", json::object()},
                                                                               {"timestamp", "t"}}})}}}});
  EXPECT_EQ(result["skipped"], 1);
  ASSERT_EQ(result["errors"].size(), 1u);
  EXPECT_NE(result["errors"][0].get<std::string>().find("organisasi"), std::string::npos);
  EXPECT_EQ(count("contacts WHERE id = '" + customer + "'"), 1);

  // A rename made elsewhere, carrying the stock as it stood there, leaves this device's
  // stock as its own sales made it.
  ok("record_product_sale", {{"productId", kopi}, {"quantity", 3}});
  json renamed = kopi_record["data"];
  renamed["name"] = "Kopi Arabika";
  renamed["updated_at"] = "2099-01-01T00:00:00+00:00";
  const json applied = ok("apply_remote_changes", {{"input",
                                                    {{"entities", json::array({{{"entity_type", "product"},
                                                                                {"entity_id", kopi},
                                                                                {"action", "update"},
                                                                                {"data", renamed},
                                                                                {"timestamp", "t"}}})},
                                                     {"organization_id", org_}}}});
  EXPECT_TRUE(applied["errors"].empty()) << applied.dump();
  EXPECT_EQ(sql().query_text("SELECT name FROM products WHERE id = ?1", kopi), "Kopi Arabika");
  EXPECT_EQ(sql().query_real("SELECT quantity_on_hand FROM products WHERE id = ?1", kopi), 10.0 - 3.0);
}

// The previous release's page sent a contact's edit and a payment as parts of a row, and a
// void as a deletion followed by a reversal of its own.
TEST_F(SyncOutboxTest, AnOlderDevicesEditsPaymentsAndVoidMeanWhatTheyMeantThere) {
  const std::string customer = contact("Bu Sari", "customer");
  const std::string inv = invoice(
      customer,
      json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 900}}}))["id"];
  const auto apply = [&](const json& entities) {
    const json r = ok("apply_remote_changes", {{"input", {{"entities", entities}, {"organization_id", org_}}}});
    EXPECT_TRUE(r["errors"].empty()) << r.dump();
  };
  const auto older = [](const std::string& type, const std::string& id, const std::string& action, const json& data) {
    return json{{"entity_type", type},
                {"entity_id", id},
                {"action", action},
                {"data", data},
                {"timestamp", "2099-03-20T09:00:00.000Z"}};
  };
  const json parts =
      json::array({older("contact", customer, "update", {{"name", "Bu Sari Dewi"}, {"contact_type", "customer"}}),
                   older("invoice", inv, "update", {{"payment_amount", 900}, {"payment_date", "2026-03-20"}})});
  for (int again = 0; again < 2; ++again) apply(parts);  // the same records twice: one payment
  EXPECT_EQ(sql().query_text("SELECT name FROM contacts WHERE id = ?1", customer), "Bu Sari Dewi");
  EXPECT_EQ(sql().query_text("SELECT status FROM invoices WHERE id = ?1", inv), "paid");
  EXPECT_EQ(count("invoice_payments WHERE invoice_id = '" + inv + "'"), 1);

  // The deletion arrives first (the usual order), then the older device's own reversal.
  const std::string entry = manual_entry(750);
  apply(json::array({older("journal_entry", entry, "delete", json::object())}));
  const json reversal = {
      {"id", "older-reversal"},
      {"organization_id", org_},
      {"entry_number", 99},
      {"date", "2026-03-20"},
      {"description", "[KOREKSI] Pembatalan: Catatan"},
      {"source_type", "reversal"},
      {"source_id", entry},
      {"is_posted", 1},
      {"created_at", "2026-03-20T09:00:00+00:00"},
      {"updated_at", "2026-03-20T09:00:00+00:00"},
      {"lines",
       json::array(
           {{{"id", "or-1"}, {"account_id", account("3-1000")}, {"debit_amount", 750}, {"credit_amount", 0}},
            {{"id", "or-2"}, {"account_id", account("1-1000")}, {"debit_amount", 0}, {"credit_amount", 750}}})}};
  apply(json::array({older("journal_entry", "older-reversal", "create", reversal)}));
  EXPECT_EQ(count("journal_entries WHERE source_type = 'reversal' AND source_id = '" + entry + "'"), 1);
  EXPECT_EQ(count("journal_entries WHERE id = 'older-reversal'"), 1);
  EXPECT_EQ(count("journal_entries WHERE id = '" + entry + "' AND source_type = 'voided'"), 1);
  // The cash the entry put in is out again, once.
  EXPECT_EQ(sql().query_real("SELECT SUM(debit_amount - credit_amount) FROM journal_lines WHERE account_id = ?1 AND "
                             "journal_entry_id IN (?2, 'older-reversal')",
                             account("1-1000"), entry),
            0.0);
}

// Rows of the outbox not taken yet that name one record twice (none may).
int64_t pending_twice(db::Connection& conn) {
  return conn
      .query_integer(
          "SELECT COUNT(*) FROM (SELECT 1 FROM sync_outbox WHERE seq > (SELECT up_to FROM sync_outbox_taken) "
          "GROUP BY entity_type, entity_id HAVING COUNT(*) > 1)")
      .value_or(-1);
}

// A row changed many times before it is taken has one pending change, its latest; its
// removal replaces what was pending of it; a void stays with the row's later change.
TEST_F(SyncOutboxTest, ManyChangesOfARowAreOnePendingChange) {
  take_all();
  const std::string customer = contact("Bu Sari", "customer");
  const std::string gone = contact("Pak Tono");
  for (int i = 1; i <= 20; ++i) {
    ok("update_contact",
       {{"input", {{"id", customer}, {"name", "Bu Sari " + std::to_string(i)}, {"contact_type", "customer"}}}});
    ok("update_contact",
       {{"input", {{"id", gone}, {"name", "Pak Tono " + std::to_string(i)}, {"contact_type", "both"}}}});
    manual_entry(100 * i);
  }
  ok("delete_contact", {{"contactId", gone}});
  EXPECT_EQ(count("sync_outbox WHERE entity_id = '" + customer + "'"), 1);
  EXPECT_EQ(count("sync_outbox WHERE entity_id = '" + gone + "'"), 1);
  EXPECT_EQ(count("sync_outbox"), 2 + 20);

  const json records = take_all();
  EXPECT_EQ(records.size(), 2u + 20u);
  EXPECT_EQ(names(records).size(), records.size()) << "a record sent twice";
  for (const json& r : records) {
    if (r["entity_id"] == customer) EXPECT_EQ(r["data"]["name"], "Bu Sari 20");
    if (r["entity_id"] == gone) EXPECT_EQ(r["action"], "delete");
  }

  // A void taken but not acknowledged, then the entry written again: the later change
  // carries the void, so acknowledging the page that took the void loses nothing.
  const std::string entry = manual_entry(750);
  take_all();
  ok("delete_journal_entry", {{"journalEntryId", entry}});
  const json taken = ok("take_sync_outbox", {{"organizationId", org_}, {"limit", nullptr}});
  sql().execute("UPDATE journal_entries SET description = 'Catatan lagi' WHERE id = ?1", entry);
  ok("ack_sync_outbox", {{"organizationId", org_}, {"upTo", taken["up_to"]}});
  EXPECT_EQ(count("sync_outbox WHERE entity_id = '" + entry + "'"), 1);
  EXPECT_EQ(names(take_all()).count("journal_entry/" + entry + "/void"), 1u);
}

// Whatever the writes, the pages taken and whether the cloud received and acknowledged
// each, the cloud ends holding every row of the books exactly as it stands, and no row it
// no longer has: nothing lost, nothing sent twice in a page, never two pending changes of
// one row.
TEST_F(SyncOutboxTest, TheCloudEndsWithTheLatestStateOfEveryRowWhateverThePushesDid) {
  // A document's record carries its contact as it stood then, for a device its contact
  // has not reached yet: the contact's own record is its own row here.
  auto own_row = [](json data) {
    data.erase("contact");
    return data;
  };
  // The books as they stand, each row as its record: what the cloud must end with.
  auto books = [&] {
    std::map<std::string, json> rows;
    for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}})) {
      const std::string type = r["entity_type"], id = r["entity_id"];
      rows[type + "/" + id] =
          own_row(ok("get_sync_record", {{"entityType", type}, {"entityId", id}, {"action", "update"}})["data"]);
    }
    return rows;
  };
  take_all();
  std::map<std::string, json> cloud = books();  // "type/id" -> the record's data
  std::set<std::string> cloud_voided;
  // Each seed goes on from the cloud and the books the one before left.
  for (const unsigned seed : {7u, 1234u, 99991u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<std::string> contacts, entries, invoices;
    std::set<std::string> free_contacts;  // named by no document: may be deleted
    auto push = [&](bool reach, bool acknowledge) {
      const json page = ok("take_sync_outbox", {{"organizationId", org_}, {"limit", 1 + static_cast<int>(below(4))}});
      std::set<std::string> in_page;
      for (const json& r : page["records"]) {
        const std::string key = r["entity_type"].get<std::string>() + "/" + r["entity_id"].get<std::string>();
        EXPECT_TRUE(in_page.insert(key + "/" + r["action"].get<std::string>()).second) << key << " twice in a page";
        if (!reach) continue;
        if (r["action"] == "delete") cloud.erase(key);
        else if (r["action"] == "void") cloud_voided.insert(key);
        else cloud[key] = own_row(r["data"]);
      }
      if (acknowledge && !page["up_to"].is_null())
        ok("ack_sync_outbox", {{"organizationId", org_}, {"upTo", page["up_to"]}});
      return !page["up_to"].is_null();
    };
    for (int step = 0; step < 90; ++step) {
      switch (below(9)) {
        case 0:
          contacts.push_back(contact("Kontak " + std::to_string(step)));
          free_contacts.insert(contacts.back());
          break;
        case 1:
          if (!contacts.empty())
            ok("update_contact", {{"input",
                                   {{"id", contacts[below(contacts.size())]},
                                    {"name", "Ubah " + std::to_string(step)},
                                    {"contact_type", "both"}}}});
          break;
        case 2:
          if (!free_contacts.empty()) {
            const std::string gone = *std::next(free_contacts.begin(), static_cast<long>(below(free_contacts.size())));
            ok("delete_contact", {{"contactId", gone}});
            free_contacts.erase(gone);
            std::erase(contacts, gone);
          }
          break;
        case 3: entries.push_back(manual_entry(static_cast<double>(100 + step))); break;
        case 4:
          if (!entries.empty()) {
            const size_t k = below(entries.size());
            ok("delete_journal_entry", {{"journalEntryId", entries[k]}});
            entries.erase(entries.begin() + static_cast<long>(k));
          }
          break;
        case 5:
          if (!contacts.empty()) {
            const std::string customer = contacts[below(contacts.size())];
            free_contacts.erase(customer);
            invoices.push_back(invoice(customer, json::array({{{"product_id", nullptr},
                                                               {"description", "Jasa"},
                                                               {"quantity", 1},
                                                               {"unit_price", 1000 + step}}}))["id"]);
          }
          break;
        case 6:
          if (!invoices.empty()) pay_invoice(invoices[below(invoices.size())], 10);
          break;
        default: {
          // A push: received and acknowledged, lost on the way, or received with its answer lost.
          const size_t how = below(6);
          push(how != 4, how < 4);
        }
      }
      EXPECT_EQ(pending_twice(sql()), 0) << "step " << step;
    }
    while (push(true, true)) {
    }

    const std::map<std::string, json> now = books();
    EXPECT_EQ(cloud.size(), now.size());
    for (const auto& [key, data] : now) {
      ASSERT_TRUE(cloud.count(key)) << key << " never reached the cloud";
      EXPECT_EQ(cloud[key], data) << key;
    }
    std::set<std::string> voided;
    for (auto st =
             sql().query("SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_type = 'voided'", org_);
         st.step();)
      voided.insert("journal_entry/" + st.text(0));
    EXPECT_EQ(cloud_voided, voided);
  }
}

// An outbox written before a row had one pending change (a row named once per run of
// writes) keeps each row's last change after the upgrade, carrying its void and its
// organization, and sends each row once.
TEST_F(SyncOutboxTest, AnOutboxFromBeforeKeepsEachRowsLastChange) {
  take_all();
  const std::string customer = contact("Bu Sari", "customer");
  const std::string entry = manual_entry(750);
  ok("delete_journal_entry", {{"journalEntryId", entry}});
  sql().exec("DROP TRIGGER sync_one_pending_change; DELETE FROM sync_outbox;");
  sql().execute(
      "INSERT INTO sync_outbox (entity_type, entity_id, organization_id, action) VALUES ('contact', ?1, ?3, 'write'), "
      "('journal_entry', ?2, ?3, 'write'), ('contact', ?1, ?3, 'write'), ('journal_entry', ?2, ?3, 'void'), "
      "('contact', ?1, ?3, 'write'), ('journal_entry', ?2, NULL, 'write')",
      customer, entry, org_);
  reopen();
  EXPECT_EQ(count("sync_outbox"), 2);
  EXPECT_EQ(sql().query_text("SELECT action || ' ' || organization_id FROM sync_outbox WHERE entity_id = ?1", entry),
            "void " + org_);
  EXPECT_EQ(names(take_all()),
            (std::set<std::string>{"contact/" + customer + "/update", "journal_entry/" + entry + "/update",
                                   "journal_entry/" + entry + "/void"}));
}

// Books of an organization made here and never pushed keep no outbox: no other device can
// hold a row of them yet, so the first take queues every row (a voided entry with its
// void) and the outbox keeps each change from then on. One arriving with the id it has
// elsewhere (a restore, another device) keeps its outbox from the start.
TEST_F(SyncOutboxTest, BooksNeverPushedKeepNoOutboxAndGoWholeWithTheFirstPush) {
  const std::string customer = contact("Bu Sari", "customer");
  const std::string voided = manual_entry(750);
  ok("delete_journal_entry", {{"journalEntryId", voided}});
  bank_asset_and_schedule();
  EXPECT_EQ(count("sync_outbox"), 0);

  std::set<std::string> books;
  for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}}))
    books.insert(r["entity_type"].get<std::string>() + "/" + r["entity_id"].get<std::string>() + "/update");
  books.insert("journal_entry/" + voided + "/void");
  EXPECT_EQ(names(take_all()), books);

  ok("update_contact", {{"input", {{"id", customer}, {"name", "Bu Sari Dewi"}, {"contact_type", "customer"}}}});
  const json later = take_all();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]["data"]["name"], "Bu Sari Dewi");

  OtherDevice other(ids::new_uuid());
  EXPECT_GT(other.db->lock()->query_integer("SELECT COUNT(*) FROM sync_outbox").value_or(0), 0);
}

}  // namespace
}  // namespace brivel::testing
