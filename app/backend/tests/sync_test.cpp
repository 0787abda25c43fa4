// Sync records: export from one set of books, apply into another, and the
// cloud organization list against a loopback server.
#include <httplib.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "commands/sync/sync.hpp"
#include "db/schema.hpp"
#include "trade_support.hpp"
#include "user_view.hpp"
#include "util/clock.hpp"

namespace brivel::testing {
namespace {

namespace sync = commands::sync;
using ordered_json = nlohmann::ordered_json;

// Every synced column of every synced row, sorted by id: two sets of books
// are "the same" for synchronisation when these match.
std::vector<std::string> books_of(db::Connection& conn) {
  static const char* const queries[] = {
      "SELECT 'account', id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
      "updated_at FROM accounts ORDER BY id",
      "SELECT 'contact', id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
      "updated_at FROM contacts ORDER BY id",
      "SELECT 'product', id, organization_id, name, sku, unit, average_cost, quantity_on_hand, is_active, "
      "created_at, updated_at FROM products ORDER BY id",
      "SELECT 'entry', id, organization_id, entry_number, date, description, source_type, source_id, is_posted, "
      "created_at, updated_at FROM journal_entries ORDER BY id",
      "SELECT 'line', id, journal_entry_id, account_id, debit_amount, credit_amount, description FROM "
      "journal_lines ORDER BY id",
      "SELECT 'invoice', id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at FROM invoices ORDER BY id",
      "SELECT 'bill', id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at FROM bills ORDER BY id",
  };
  std::vector<std::string> rows;
  for (const char* q : queries) {
    auto st = conn.query(q);
    while (st.step()) {
      std::string row;
      for (int c = 0; c < 13; ++c) {
        if (c > 0) row += "|";
        row += st.is_null(c) ? std::string("<null>") : st.text(c);
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// The records two devices sent, one's first: what a device that pulls them in that order takes.
json one_then_other(const json& first, const json& then) {
  json all = first;
  all.insert(all.end(), then.begin(), then.end());
  return all;
}

json apply_input(const json& entities) { return {{"input", {{"entities", entities}}}}; }
// As the page pulls: for its organization, which a deletion or a void needs.
json apply_input(const json& entities, const std::string& organization_id) {
  return {{"input", {{"entities", entities}, {"organization_id", organization_id}}}};
}

json record(const std::string& type, const std::string& id, const std::string& action, const json& data) {
  return {{"entity_type", type},
          {"entity_id", id},
          {"action", action},
          {"data", data},
          {"timestamp", "2026-03-01T00:00:00+00:00"}};
}

class SyncTest : public TradeTest {
 protected:
  std::string account(const std::string& code) {
    return sql()
        .query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code)
        .value_or("");
  }
  std::string manual_entry(const std::string& description, const std::string& debit_code,
                           const std::string& credit_code, double amount, const std::string& date = "2026-03-02") {
    return ok("create_journal_entry", {{"input",
                                        {{"organization_id", org_},
                                         {"date", date},
                                         {"description", description},
                                         {"lines", json::array({{{"account_id", account(debit_code)},
                                                                 {"debit_amount", amount},
                                                                 {"credit_amount", 0},
                                                                 {"description", nullptr}},
                                                                {{"account_id", account(credit_code)},
                                                                 {"debit_amount", 0},
                                                                 {"credit_amount", amount},
                                                                 {"description", "lawan"}}})}}}})["id"];
  }
  // Books with every synced entity type: a user account, contacts, a product,
  // manual, voided and document entries, an invoice and a bill with payments.
  void fill_books() {
    ok("create_account", {{"input",
                           {{"organization_id", org_},
                            {"code", "6-1000"},
                            {"name", "Beban Lain"},
                            {"account_type", "expense"},
                            {"parent_id", nullptr}}}});
    const std::string customer = contact("Bu Sari", "customer");
    const std::string supplier = contact("PT Kopi", "supplier");
    const std::string kopi = product("Kopi", 10, 1500, 2500);
    manual_entry("Setoran modal", "1-1000", "3-1000", 5000000);
    const std::string voided = manual_entry("Salah catat", "5-1001", "1-1000", 750);
    ok("delete_journal_entry", {{"journalEntryId", voided}});
    const json inv =
        invoice(customer,
                json::array({{{"product_id", kopi}, {"description", "Kopi"}, {"quantity", 2}, {"unit_price", 2500}}}));
    pay_invoice(inv["id"], 2000);
    const json b =
        bill(supplier,
             json::array({{{"product_id", nullptr}, {"description", "Sewa"}, {"quantity", 1}, {"unit_price", 1500}}}));
    pay_bill(b["id"], 1500);
  }
};

// A second, empty database with the full command table, as on a new device.
struct Device {
  TempDir dir;
  std::unique_ptr<db::Database> db = db::Database::open(dir.path() / "data");
  ai::AIProviderState ai;
  bridge::Bridge bridge{bridge::State{db.get(), &ai}};
  Device() { bridge::register_all_commands(bridge); }
  json ok(const std::string& name, const json& args) {
    auto reply = bridge.call(name, args);
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->error_text() : "unknown");
    return reply && reply->ok ? reply->value() : json();
  }
  std::vector<std::string> books() {
    auto conn = db->lock();
    return books_of(*conn);
  }
};

// Four devices of one organization whose outboxes start empty: what each sends from here
// on is what it wrote since.
struct FourDevices {
  Device one, two, three, four;
  std::string org;

  FourDevices() {
    org = one.ok("create_organization", {{"input", {{"name", "Toko"}, {"business_type", "retail"}}}})["id"];
    for (Device* d : {&two, &three, &four})
      d->ok("create_organization", {{"input", {{"name", "Toko"}, {"business_type", "retail"}, {"id", org}}}});
    for (Device* d : {&one, &two, &three, &four}) sent(*d);
  }
  // What `d` wrote since it last sent, taken off its outbox.
  json sent(Device& d) { return drain_outbox(d.bridge, org); }
  void apply(Device& d, const json& records) {
    EXPECT_EQ(d.ok("apply_remote_changes", apply_input(records, org))["errors"], json::array());
  }
  // An account of code 1-2100 made on `d`, a few milliseconds after what came before, so
  // every device orders the versions as they were written.
  std::string make_account(Device& d, const char* name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return d.ok("create_account", {{"input",
                                    {{"organization_id", org},
                                     {"code", "1-2100"},
                                     {"name", name},
                                     {"account_type", "asset"},
                                     {"parent_id", nullptr}}}})["id"];
  }
  // As a page that edits accounts writes it: the row and its time of change.
  void set_aside(Device& d, const std::string& id) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.db->lock()->execute("UPDATE accounts SET name = 'Kas Cabang', is_active = 0, updated_at = ?1 WHERE id = ?2",
                          clock::now_rfc3339(), id);
  }
};

TEST_F(SyncTest, ExportAppliedToNewDeviceGivesTheSameBooksAndReapplyingChangesNothing) {
  fill_books();
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});
  const auto source = books_of(sql());

  // The new device restores as the organization gate does: the organization
  // under its cloud id with a fresh default chart, then the records.
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  const json first = other.ok("apply_remote_changes", apply_input(exported));
  EXPECT_EQ(first["applied"], exported.size());
  EXPECT_EQ(first["skipped"], 0);
  EXPECT_EQ(first["errors"], json::array());
  EXPECT_EQ(other.books(), source);

  const json again = other.ok("apply_remote_changes", apply_input(exported));
  EXPECT_EQ(again, first);
  EXPECT_EQ(other.books(), source);

  // Applying the books' own export onto themselves is a no-op as well.
  ok("apply_remote_changes", apply_input(exported));
  EXPECT_EQ(books_of(sql()), source);
}

// A restore applies the export in order, in calls of thousands: in id order
// each call fills one stretch of the id-keyed indexes. The types keep their
// order (what a record names comes before it).
TEST_F(SyncTest, TheExportListsEachTypeInIdOrder) {
  fill_books();
  for (int i = 0; i < 6; ++i) manual_entry("Penjualan " + std::to_string(i), "1-1000", "4-1000", 1000 + i);
  std::vector<std::string> types;
  std::map<std::string, std::vector<std::string>> ids;
  for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}})) {
    if (types.empty() || types.back() != r["entity_type"]) types.push_back(r["entity_type"]);
    ids[r["entity_type"]].push_back(r["entity_id"]);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"account", "contact", "product", "journal_entry", "invoice", "bill",
                                             "stock_move"}));
  for (const auto& [type, listed] : ids) {
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted) << type;
  }
  EXPECT_EQ(ids["journal_entry"].size(), count("journal_entries"));
}

// The lines' index holds an entry's lines by account; a record carries them in
// the order they were written, whichever way their accounts' ids sort.
TEST_F(SyncTest, AnEntrysLinesTravelInTheOrderTheyWereWritten) {
  std::vector<std::string> codes = {"1-1000", "4-1000", "5-1001"};
  for (const bool descending : {true, false}) {
    std::sort(codes.begin(), codes.end(), [&](const std::string& a, const std::string& b) {
      return descending ? account(a) > account(b) : account(a) < account(b);
    });
    // The first account takes 300 + 200 on the debit side, the others 300 and 200 on the credit side.
    auto line = [&](const std::string& code, double debit, double credit) {
      return json{{"account_id", account(code)}, {"debit_amount", debit}, {"credit_amount", credit}};
    };
    const json lines = json::array({line(codes[0], 300 + 200, 0), line(codes[1], 0, 300), line(codes[2], 0, 200)});
    const std::string id = ok(
        "create_journal_entry",
        {{"input",
          {{"organization_id", org_}, {"date", "2026-03-02"}, {"description", "Tiga baris"}, {"lines", lines}}}})["id"];
    std::vector<json> sent;
    for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}}))
      if (r["entity_id"] == id) sent.push_back(r);
    sent.push_back(ok("get_journal_sync_payload", {{"journalEntryId", id}}));
    for (const json& r : sent) {
      ASSERT_EQ(r["data"]["lines"].size(), 3u);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r["data"]["lines"][i]["account_code"], codes[i]) << descending << " line " << i;
        EXPECT_EQ(r["data"]["lines"][i]["debit_amount"], lines[i]["debit_amount"]);
      }
    }
    ASSERT_EQ(sent.size(), 2u);
  }
}

// The schema's triggers and the day sums by account code, after a report
// has brought them up to date.
struct DerivedFigures {
  json trial_balance;
  std::vector<std::string> triggers, day_sums, rolled_up;
  bool operator==(const DerivedFigures&) const = default;
};
DerivedFigures derived_figures(bridge::Bridge& b, db::Database& database, const std::string& org) {
  DerivedFigures out;
  auto reply = b.call("generate_trial_balance",
                      {{"organizationId", org}, {"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}});
  EXPECT_TRUE(reply && reply->ok);
  if (reply && reply->ok) out.trial_balance = reply->value();
  auto conn = database.lock();
  for (auto [query, rows] :
       {std::pair{"SELECT name || ':' || sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name", &out.triggers},
        {"SELECT s.date || '|' || s.closing || '|' || a.code || '|' || s.debit_sen || '|' || s.credit_sen "
         "FROM ledger_day_sums s JOIN accounts a ON a.id = s.account_id ORDER BY 1",
         &out.day_sums},
        // The rows summed from the day rows, and the days' totals and cash flow.
        {"SELECT 'year|' || y.year || '|' || y.closing || '|' || a.code || '|' || y.debit_sen || '|' || y.credit_sen "
         "|| '|' || y.days FROM ledger_year_sums y JOIN accounts a ON a.id = y.account_id WHERE y.organization_id = ?1 "
         "UNION ALL SELECT 'books|' || debit_sen || '|' || voidable_sen || '|' || days FROM ledger_books_totals "
         "WHERE organization_id = ?1 UNION ALL SELECT 'day|' || date || '|' || debit_sen || '|' || voidable_sen "
         "FROM ledger_day_totals WHERE organization_id = ?1 UNION ALL SELECT 'cash|' || date || '|' || section || "
         "'|' || description || '|' || first_number || '|' || sen FROM ledger_day_cash_flow "
         "WHERE organization_id = ?1 ORDER BY 1",
         &out.rolled_up}}) {
    auto st = std::string(query).find("?1") == std::string::npos ? conn->query(query) : conn->query(query, org);
    while (st.step()) rows->push_back(st.text(0));
  }
  EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM ledger_days_stale"), 0);
  return out;
}

TEST_F(SyncTest, ARestoreInBatchesGivesTheSourcesReportsAndDaySums) {
  fill_books();
  manual_entry("Penjualan Februari", "1-1000", "4-1000", 12500, "2026-02-14");
  manual_entry("Sewa Januari", "5-1001", "1-1000", 3300, "2026-01-31");
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});
  const DerivedFigures source = derived_figures(bridge_, *db_, org_);
  ASSERT_FALSE(source.day_sums.empty());

  const auto indexes = [](db::Database& db) {
    auto conn = db.lock();
    std::vector<std::string> out;
    auto st = conn->query("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    while (st.step()) out.push_back(st.text(0));
    return out;
  };
  // As the page's gate restores, and as a restore that stopped half way and is finished
  // by the next start; into a file of its own (the report indexes set aside until the last
  // batch) and beside larger books (whose indexes, and so their reports' speed, stay).
  for (const bool finished : {true, false}) {
    for (const bool beside : {false, true}) {
      SCOPED_TRACE(std::string(finished ? "finished" : "ended by the next start") + (beside ? ", beside" : ""));
      Device other;
      if (beside) {
        const std::string big =
            other.ok("create_organization", {{"input", {{"name", "Toko Besar"}, {"business_type", "retail"}}}})["id"];
        {
          auto conn = other.db->lock();
          conn->execute(
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
              "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, is_posted, "
              "created_at, updated_at) SELECT 'besar-' || i, ?1, i, '2025-01-01', 'Entri ' || i, 1, "
              "'2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z' FROM n",
              big);
        }
        // Its day rows read in, as any report of it would.
        other.ok("generate_balance_sheet", {{"organizationId", big}, {"asOfDate", "2025-12-31"}});
      }
      other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
      // A report before the restore has read the (empty) books in already.
      derived_figures(other.bridge, *other.db, org_);
      const std::vector<std::string> before = indexes(*other.db);
      // Only into an organization the gate made here: any other id sets nothing aside.
      const auto refused = other.bridge.call("begin_restore", {{"organizationId", "bukan-di-sini"}});
      ASSERT_TRUE(refused && !refused->ok);
      EXPECT_EQ(refused->error_text(), "Organisasi tidak ditemukan.");
      EXPECT_EQ(indexes(*other.db), before);
      other.ok("begin_restore", {{"organizationId", org_}});
      if (beside) EXPECT_EQ(indexes(*other.db), before);
      else EXPECT_LT(indexes(*other.db).size(), before.size());
      for (size_t from = 0; from < exported.size(); from += 3) {
        json batch = json::array();
        for (size_t i = from; i < std::min(exported.size(), from + 3); ++i) batch.push_back(exported[i]);
        EXPECT_EQ(other.ok("apply_remote_changes", apply_input(batch))["errors"], json::array());
      }
      if (finished) {
        other.ok("finish_restore", json::object());
        // The restored dates are counted by then: the first report reads them as they are.
        EXPECT_EQ(
            other.db->lock()->query_integer("SELECT COUNT(*) FROM ledger_days_stale WHERE organization_id = ?1", org_),
            0);
      } else {
        auto conn = other.db->lock();
        db::schema::migrate(*conn);
      }
      EXPECT_EQ(indexes(*other.db), indexes(*db_));
      EXPECT_EQ(derived_figures(other.bridge, *other.db, org_), source);
    }
  }
}

// A restore goes into a file of its own, and meets in one batch what its own earlier
// records wrote into tables that file began without: a year closed by its closing entry is
// closed for the entries after it (each told as arriving into a closed period), and an
// entry's stock counted by an earlier record goes with a newer record of the entry that
// names none. One batch leaves the books and the notices the same records leave when each
// comes in a call of its own.
TEST_F(SyncTest, ARestoreInOneBatchMeetsWhatItsEarlierRecordsWrote) {
  fill_books();
  manual_entry("Sewa Desember", "5-1001", "1-1000", 500, "2025-12-10");
  const std::string december = manual_entry("Penjualan Desember", "1-1000", "4-1000", 800, "2025-12-20");
  const std::string closing = ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2025}});
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});
  const DerivedFigures source = derived_figures(bridge_, *db_, org_);

  // The closing entry first; the December entry once more before its own record, older and
  // with a product's count.
  json records = json::array();
  std::string product;
  for (const json& r : exported) {
    if (r["entity_type"] == "product") product = r["entity_id"];
    if (r["entity_id"] == closing) records.insert(records.begin(), r);
  }
  for (const json& r : exported) {
    if (r["entity_id"] == closing) continue;
    if (r["entity_id"] == december) {
      json counted = r;
      counted["data"]["updated_at"] = "2000-01-01T00:00:00+00:00";
      counted["data"]["stock_count_lines"] = json::array({{{"id", "hitung-1"},
                                                           {"journal_entry_id", december},
                                                           {"product_id", product},
                                                           {"quantity_change", 1},
                                                           {"average_cost", 1500}}});
      records.push_back(counted);
    }
    records.push_back(r);
  }
  ASSERT_FALSE(product.empty());
  ASSERT_EQ(records.size(), exported.size() + 1);

  struct Restored {
    DerivedFigures figures;
    std::vector<std::string> closed_arrivals;
    int64_t counted = -1;
  };
  const auto restore = [&](size_t batch) {
    Device other;
    other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    other.ok("begin_restore", {{"organizationId", org_}});
    for (size_t from = 0; from < records.size(); from += batch) {
      json part = json::array();
      for (size_t i = from; i < std::min(records.size(), from + batch); ++i) part.push_back(records[i]);
      EXPECT_EQ(other.ok("apply_remote_changes", apply_input(part, org_))["errors"], json::array());
    }
    other.ok("finish_restore", json::object());
    Restored out;
    out.figures = derived_figures(other.bridge, *other.db, org_);
    auto conn = other.db->lock();
    auto st = conn->query(
        "SELECT message FROM notifications WHERE notification_type = 'sync_closed_period' ORDER BY message");
    while (st.step()) out.closed_arrivals.push_back(st.text(0));
    out.counted = conn->query_integer("SELECT COUNT(*) FROM stock_count_lines").value_or(-1);
    return out;
  };
  const Restored whole = restore(records.size());
  const Restored each = restore(1);
  EXPECT_EQ(whole.figures, source);
  EXPECT_EQ(each.figures, source);
  EXPECT_EQ(whole.closed_arrivals, each.closed_arrivals);
  // The two December entries, each told once, as it lands (the one counted by its older record).
  EXPECT_EQ(whole.closed_arrivals.size(), 2u);
  EXPECT_EQ(whole.counted, 0);
  EXPECT_EQ(each.counted, 0);
}

// A call adds the documents and contacts it brings to the search of the sales and purchase
// lists together as it ends: what a search finds on the device that took them is what a
// case-blind match of the numbers and names it lists finds, after one call that brings them,
// renames a contact, removes an invoice and refuses a record after it wrote (the call then
// goes again record by record, and the refused record's rows leave nothing behind).
TEST_F(SyncTest, ASearchFindsWhatACallBroughtAsAMatchOfTheListFindsIt) {
  const auto lines = [](double amount) {
    return json::array({{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", amount}}});
  };
  const std::vector<std::string> names = {"Pak Budi", "Bu Sari", "Toko Kita", "Budi Jaya"};
  std::vector<std::string> contacts;
  for (const std::string& n : names) contacts.push_back(contact(n));
  std::vector<std::string> invoices;
  for (size_t i = 0; i < 6; ++i) invoices.push_back(invoice(contacts[i % contacts.size()], lines(1000 + i))["id"]);
  for (size_t i = 0; i < 3; ++i) bill(contacts[i], lines(500 + i));
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});

  // The first contact renamed, the last invoice removed (its entry first), and an entry that
  // takes a line id another entry holds, refused once its own row is written.
  json records = exported;
  std::string taken_line;
  for (const json& r : exported) {
    if (r["entity_type"] == "contact" && r["entity_id"] == contacts[0]) {
      json renamed = r;
      renamed["data"]["name"] = "Kasir Baru";
      renamed["data"]["updated_at"] = "2099-01-01T00:00:00+00:00";
      records.push_back(renamed);
    }
    if (r["entity_type"] == "journal_entry" && taken_line.empty()) taken_line = r["data"]["lines"][0]["id"];
  }
  ASSERT_FALSE(taken_line.empty());
  for (const json& r : exported)
    if (r["entity_type"] == "journal_entry" && r["data"]["lines"].size() == 2) {
      json clash = r;
      clash["entity_id"] = clash["data"]["id"] = "entri-bentrok";
      clash["data"]["entry_number"] = 900;
      clash["data"]["lines"][0]["id"] = taken_line;
      clash["data"]["lines"][1]["id"] = "baris-bentrok";
      records.push_back(clash);
      break;
    }
  records.push_back(record("invoice", invoices.back(), "delete", {{"organization_id", org_}}));

  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  const json applied = other.ok("apply_remote_changes", apply_input(records, org_));
  ASSERT_EQ(applied["errors"].size(), 1u) << applied.dump();
  EXPECT_NE(applied["errors"][0].get<std::string>().find("milik jurnal lain"), std::string::npos) << applied.dump();

  const auto fold = [](std::string s) {
    for (char& ch : s)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
  };
  for (auto [list, page, number_key] : {std::tuple{"list_invoices", "list_invoice_page", "invoice_number"},
                                        std::tuple{"list_bills", "list_bill_page", "bill_number"}}) {
    for (const std::string search : {"budi", "Kasir", "Pak Budi", "sari", "INV-000", "bill-0002", "kita", "lain"}) {
      std::vector<std::string> want, got;
      for (const json& d : other.ok(list, {{"organizationId", org_}}))
        if (fold(d[number_key].get<std::string>()).find(fold(search)) != std::string::npos ||
            fold(d["contact_name"].get<std::string>()).find(fold(search)) != std::string::npos)
          want.push_back(d[number_key]);
      const json found = other.ok(page, {{"organizationId", org_}, {"search", search}});
      for (const json& r : found["rows"]) got.push_back(r[number_key]);
      EXPECT_EQ(got, want) << page << " \"" << search << "\"";
    }
  }
  // What the lists hold: the renamed contact's documents under its new name, the removed
  // invoice gone, and the index holds each row of its table once.
  const json invoice_list = other.ok("list_invoices", {{"organizationId", org_}});
  EXPECT_EQ(invoice_list.size(), invoices.size() - 1);
  EXPECT_EQ(other.ok("list_invoice_page", {{"organizationId", org_}, {"search", "Kasir"}})["rows"].size(), 2u);
  auto conn = other.db->lock();
  for (auto [table, index] : {std::pair{"invoices", "invoice_number_search"}, std::pair{"bills", "bill_number_search"},
                              std::pair{"contacts", "contact_name_search"}})
    EXPECT_EQ(conn->query_integer(std::string("SELECT COUNT(*) FROM ") + index),
              conn->query_integer(std::string("SELECT COUNT(*) FROM ") + table))
        << index;
}

// Debit and credit totals by account code: what a trial balance shows.
std::map<std::string, std::pair<double, double>> trial_balance(db::Connection& conn, const std::string& org) {
  std::map<std::string, std::pair<double, double>> out;
  auto st = conn.query(
      "SELECT a.code, SUM(jl.debit_amount), SUM(jl.credit_amount) FROM journal_lines jl "
      "JOIN accounts a ON a.id = jl.account_id JOIN journal_entries je ON je.id = jl.journal_entry_id "
      "WHERE je.organization_id = ?1 GROUP BY a.code",
      org);
  while (st.step()) out[st.text(0)] = {st.real(1), st.real(2)};
  return out;
}

TEST_F(SyncTest, ASecondDeviceRestoringWithoutAFullPushHasTheSameTrialBalance) {
  // What the page queues as it goes: each entry's record, never the default
  // chart, nor the difference account a stock count makes on its own.
  manual_entry("Setoran modal", "1-1000", "3-1000", 1000000);
  const std::string kopi = product("Kopi", 10, 1500);
  ok("stock_opname",
     {{"input", {{"organization_id", org_}, {"items", json::array({{{"product_id", kopi}, {"physical_count", 8}}})}}}});
  json pushed = json::array();
  for (const json& id : ok("list_journal_ids_for_org", {{"organizationId", org_}}))
    pushed.push_back(ok("get_journal_sync_payload", {{"journalEntryId", id}}));

  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  const json applied = other.ok("apply_remote_changes", apply_input(pushed));
  EXPECT_EQ(applied["errors"], json::array());
  EXPECT_EQ(applied["applied"], 2);

  const std::map<std::string, std::pair<double, double>> expected = {{"1-1000", {1000000, 0}},
                                                                     {"3-1000", {0, 1000000}},
                                                                     // Two units short at an average cost of 1,500.
                                                                     {"5-4000", {2 * 1500.0, 0}},
                                                                     {"1-4000", {0, 2 * 1500.0}}};
  EXPECT_EQ(trial_balance(sql(), org_), expected);
  auto conn = other.db->lock();
  EXPECT_EQ(trial_balance(*conn, org_), expected);
  EXPECT_EQ(conn->query_text("SELECT name FROM accounts WHERE organization_id = ?1 AND code = '5-4000'", org_),
            "Selisih Persediaan");
}

json entry_input(const std::string& org, const std::string& description, const std::string& debit_account,
                 const std::string& credit_account, double amount) {
  return {
      {"input",
       {{"organization_id", org},
        {"date", "2026-03-05"},
        {"description", description},
        {"lines", json::array({{{"account_id", debit_account}, {"debit_amount", amount}, {"credit_amount", 0}},
                               {{"account_id", credit_account}, {"debit_amount", 0}, {"credit_amount", amount}}})}}}};
}

TEST_F(SyncTest, TwoDevicesThatPostedApartTakeEachOthersEntriesAndAgree) {
  manual_entry("Setoran modal", "1-1000", "3-1000", 87900000);
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());
  auto other_balance = [&] {
    auto conn = other.db->lock();
    return trial_balance(*conn, org_);
  };
  auto other_number = [&](const std::string& id) {
    auto conn = other.db->lock();
    return conn->query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", id).value_or(-1);
  };
  auto number = [&](const std::string& id) {
    return sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", id).value_or(-1);
  };
  const auto agreed = trial_balance(sql(), org_);
  ASSERT_EQ(other_balance(), agreed);

  // Apart, each device gives its new entry the same next number.
  const std::string sale = manual_entry("Penjualan", "1-1000", "4-1000", 777000);
  const std::string expense = other.ok(
      "create_journal_entry", entry_input(org_, "Beban listrik", account("5-1001"), account("1-1000"), 55000))["id"];
  ASSERT_EQ(number(sale), 2);
  ASSERT_EQ(other_number(expense), 2);

  // Each applies what the other queued: the entry keeps its id, and of two entries
  // holding one number the one written first keeps it on both devices; the other
  // takes the next number and is listed, for its new number to travel.
  const json from_other = other.ok("get_journal_sync_payload", {{"journalEntryId", expense}});
  const json from_here = ok("get_journal_sync_payload", {{"journalEntryId", sale}});
  const json ok_one = {
      {"applied", 1}, {"skipped", 0}, {"errors", json::array()}, {"renumbered", json::array()}, {"waiting", 0}};
  json renumbered_expense = ok_one;
  renumbered_expense["renumbered"] = json::array({{{"entity_type", "journal_entry"}, {"entity_id", expense}}});
  EXPECT_EQ(ok("apply_remote_changes", apply_input(json::array({from_other}))), renumbered_expense);
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({from_here}))), renumbered_expense);

  auto expected = agreed;
  expected["1-1000"].first += 777000;
  expected["4-1000"].second += 777000;
  expected["5-1001"].first += 55000;
  expected["1-1000"].second += 55000;
  EXPECT_EQ(trial_balance(sql(), org_), expected);
  EXPECT_EQ(other_balance(), expected);
  EXPECT_EQ(std::make_pair(number(sale), number(expense)), std::make_pair(2l, 3l));
  EXPECT_EQ(std::make_pair(other_number(sale), other_number(expense)), std::make_pair(2l, 3l));

  // The entries come back (each page queues what it took, and a full push sends
  // everything): nothing is renumbered again and both still agree.
  for (const json& records : {json::array({ok("get_journal_sync_payload", {{"journalEntryId", expense}})}),
                              ok("export_all_for_sync", {{"organizationId", org_}})}) {
    const json r = other.ok("apply_remote_changes", apply_input(records));
    EXPECT_EQ(r["errors"], json::array());
  }
  for (const json& records : {json::array({other.ok("get_journal_sync_payload", {{"journalEntryId", sale}})}),
                              other.ok("export_all_for_sync", {{"organizationId", org_}})}) {
    const json r = ok("apply_remote_changes", apply_input(records));
    EXPECT_EQ(r["errors"], json::array());
  }
  EXPECT_EQ(trial_balance(sql(), org_), expected);
  EXPECT_EQ(other_balance(), expected);
  EXPECT_EQ(std::make_pair(number(sale), number(expense)), std::make_pair(2l, 3l));
  EXPECT_EQ(std::make_pair(other_number(sale), other_number(expense)), std::make_pair(2l, 3l));

  // A number nobody here holds is kept as it comes.
  json later = ok("get_journal_sync_payload", {{"journalEntryId", manual_entry("Sewa", "5-1001", "1-1000", 1)}});
  later["data"]["entry_number"] = 70;
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({later}))), ok_one);
  EXPECT_EQ(other_number(later["entity_id"]), 70);
}

// A device whose chart was made apart (an older device's own default chart, in use) takes a
// full push of another's without a refusal: of two accounts of one code the smaller id keeps
// it, and the lines of the other arrive on it.
TEST_F(SyncTest, AFullPushOfAChartMadeApartRefusesNothing) {
  Device apart;
  apart.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  // Charts made before they had one id on every device: each account under an id of its own.
  apart.db->lock()->exec("UPDATE accounts SET id = lower(hex(randomblob(16)))");
  const auto apart_account = [&](const std::string& code) {
    return apart.db->lock()
        ->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code)
        .value_or("");
  };
  const std::string apart_cash = apart_account("1-1000");
  ASSERT_NE(apart_cash, account("1-1000"));
  apart.ok("create_journal_entry", entry_input(org_, "Beban listrik", apart_account("5-1001"), apart_cash, 55000));
  manual_entry("Setoran modal", "1-1000", "3-1000", 87900000);
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});
  const json r = apart.ok("apply_remote_changes", apply_input(exported, org_));
  EXPECT_EQ(r["errors"], json::array());
  EXPECT_EQ(apart_account("1-1000"), std::min(apart_cash, account("1-1000")));
  auto expected = trial_balance(sql(), org_);
  expected["5-1001"].first += 55000;
  expected["1-1000"].second += 55000;
  EXPECT_EQ(trial_balance(*apart.db->lock(), org_), expected);
}

// Two accounts of one code made apart, one on each device, are one account on every device,
// whatever order their records arrive in: the smaller id keeps the code, with the name of
// the newer of the two (the one made second), and the other's lines, bank accounts and the
// postings a page still holding its id makes afterwards all land on it.
TEST_F(SyncTest, AccountsOfOneCodeMadeApartAreOneAccountOnEveryDevice) {
  struct Made {
    std::string id, name;
    double debit = 0;  // what the device posted to the code
  };
  using Apart = std::function<Made(Device&, const std::string& org)>;
  const auto account_of = [](Device& d, const std::string& org, const std::string& code) {
    return d.db->lock()
        ->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org, code)
        .value_or("");
  };
  const Apart depreciation = [&](Device& d, const std::string& org) {
    d.ok("create_fixed_asset", {{"input",
                                 {{"organization_id", org},
                                  {"name", "Etalase"},
                                  {"category", "equipment"},
                                  {"acquisition_date", "2026-01-05"},
                                  {"acquisition_cost", 1200000},
                                  {"useful_life_months", 12},
                                  {"salvage_value", 0}}}});
    d.ok("run_depreciation", {{"organizationId", org}, {"upToDate", "2026-03-31"}});  // January and February
    return Made{account_of(d, org, "5-3000"), "Beban Penyusutan", 2 * 100000.0};
  };
  const Apart scenario = [&](Device& d, const std::string& org) {
    const json scenario = {
        {"meta",
         {{"name", "Toko Uji"},
          {"industry", "dagang"},
          {"period_start", "2026-02-01"},
          {"period_end", "2026-02-28"},
          {"description", "Skenario kecil"}}},
        {"contacts", json::array()},
        {"products", json::array()},
        {"invoices", json::array()},
        {"bills", json::array()},
        {"bank_transactions", json::array()},
        {"journals",
         json::array(
             {{{"id", "J1"},
               {"date", "2026-02-05"},
               {"description", "Sewa toko"},
               {"lines",
                json::array(
                    {{{"account", "5-3000"}, {"account_name", "Beban Sewa Toko"}, {"debit", 1500000}, {"credit", 0}},
                     {{"account", "1-2000"}, {"debit", 0}, {"credit", 1500000}}})}}})}};
    d.ok("import_sample_json", {{"organizationId", org}, {"jsonContent", scenario.dump()}});
    return Made{account_of(d, org, "5-3000"), "Beban Sewa Toko", 1500000};
  };
  // An account made by hand on each device, with a bank account on it: one of the two is on
  // the account that gives way.
  const auto by_hand = [&](const std::string& name) -> Apart {
    return [&, name](Device& d, const std::string& org) {
      const std::string id = d.ok("create_account", {{"input",
                                                      {{"organization_id", org},
                                                       {"code", "1-2100"},
                                                       {"name", name},
                                                       {"account_type", "asset"},
                                                       {"parent_id", nullptr}}}})["id"];
      d.ok("create_bank_account", {{"input",
                                    {{"organization_id", org},
                                     {"account_id", id},
                                     {"name", name},
                                     {"bank_name", "BCA"},
                                     {"account_number", "123"}}}});
      d.ok("create_journal_entry", entry_input(org, "Setoran", id, account_of(d, org, "3-1000"), 250000));
      return Made{id, name, 250000};
    };
  };
  struct Case {
    const char* what;
    const char* code;
    Apart first, second;
  };
  const Case cases[] = {
      {"a depreciation run and a scenario", "5-3000", depreciation, scenario},
      {"a scenario and a depreciation run", "5-3000", scenario, depreciation},
      {"two accounts made by hand", "1-2100", by_hand("Bank BCA"), by_hand("Rekening BCA")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two devices of one organization, a third and a fourth that take everything the two
    // send, in one order and in the other.
    FourDevices shop;
    auto& [one, two, three, four, org] = shop;

    const Made first = c.first(one, org), second = c.second(two, org);
    ASSERT_FALSE(first.id.empty() || second.id.empty());
    ASSERT_NE(first.id, second.id);
    const Made& keeper = first.id < second.id ? first : second;
    const Made& merged = first.id < second.id ? second : first;
    const json from_one = shop.sent(one), from_two = shop.sent(two);
    shop.apply(two, from_one);
    shop.apply(one, from_two);
    shop.apply(three, one_then_other(from_one, from_two));
    shop.apply(four, one_then_other(from_two, from_one));

    // Each device's page still holds the account it made: a posting to either lands on the
    // one that kept the code, and travels as such.
    for (auto [d, made] : {std::make_pair(&one, &first), std::make_pair(&two, &second)}) {
      const json posted = d->ok("create_journal_entry",
                                entry_input(org, "Sesudah digabung", made->id, account_of(*d, org, "1-1000"), 1000));
      EXPECT_EQ(posted.is_object() ? posted["lines"][0]["account_id"] : json(), keeper.id);
    }
    const json later_one = shop.sent(one), later_two = shop.sent(two);
    shop.apply(two, later_one);
    shop.apply(one, later_two);
    for (Device* d : {&three, &four}) shop.apply(*d, later_one), shop.apply(*d, later_two);

    const auto view = [&](Device& d) {
      const json period = {{"organizationId", org}, {"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}};
      // Bank accounts are listed in the order they reached the device.
      json banks = d.ok("list_bank_accounts", {{"organizationId", org}});
      std::sort(banks.begin(), banks.end(), [](const json& a, const json& b) { return a["id"] < b["id"]; });
      return json{{"accounts", d.ok("list_accounts", {{"organizationId", org}})},
                  {"banks", banks},
                  {"trial balance", d.ok("generate_trial_balance", period)["lines"]},
                  {"income statement", d.ok("generate_income_statement", period)}};
    };
    const json seen = view(one);
    for (Device* d : {&two, &three, &four}) {
      const json shown = view(*d);
      for (const auto& [what, part] : shown.items()) EXPECT_EQ(part, seen[what]) << what;
    }
    for (Device* d : {&one, &two, &three, &four}) {
      auto conn = d->db->lock();
      EXPECT_EQ(conn->query_text("SELECT group_concat(id || ' ' || name) FROM accounts WHERE code = ?1", c.code),
                keeper.id + " " + second.name);
      EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM accounts WHERE id = ?1", merged.id), 0);
      EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM bank_accounts WHERE account_id <> ?1", keeper.id), 0);
    }
    double debit = -1;
    for (const json& line : seen["trial balance"])
      if (line["account_code"] == c.code) debit = line["debit_balance"];
    EXPECT_EQ(debit, first.debit + second.debit + 2 * 1000.0);
  }
}

// An account edited on a device that had not heard the other device's account of its code:
// the edit is a version of the one account both become, and the newer version stands on
// every device whatever order the records arrive in, the merged-away account's edits
// landing on the keeper. The edit is written as a page that edits accounts writes it (the
// row and its time of change), and travels through the outbox as any write does. An edit
// not yet sent when the other's account arrives (two devices syncing side by side, one
// pulling before it pushes) is the newest version all the same, and reaches the others.
TEST_F(SyncTest, AnEditOfAnAccountMadeApartLandsOnTheOneAccountEveryDeviceKeeps) {
  enum class Edited { gives_way, keeps, made_first };
  struct Case {
    const char* what;
    Edited edited;
    bool before_the_other_arrives = false;
  };
  const Case cases[] = {
      {"the account that gives way, edited where the merge was not known", Edited::gives_way},
      {"the account that keeps the code, edited likewise", Edited::keeps},
      // Older than the other account: that one's version stands, whichever part it plays.
      {"an account edited before the other was made", Edited::made_first},
      {"the account that gives way, edited and not yet sent when the other arrives", Edited::gives_way, true},
      {"the account that keeps the code, edited and not yet sent when the other arrives", Edited::keeps, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FourDevices shop;
    auto& [one, two, three, four, org] = shop;
    json from_one = json::array(), from_two = json::array();
    const auto take = [&](Device& d) {
      const json records = shop.sent(d);
      json& all = &d == &one ? from_one : from_two;
      all.insert(all.end(), records.begin(), records.end());
      return records;
    };
    std::string first_id, second_id;
    if (c.edited == Edited::made_first) {
      first_id = shop.make_account(one, "Bank Satu");
      shop.set_aside(one, first_id);
      second_id = shop.make_account(two, "Bank Dua");
    } else {
      first_id = shop.make_account(one, "Bank Satu");
      second_id = shop.make_account(two, "Bank Dua");
      // The editing device is the one whose account plays the edited part: the other hears
      // of that account first and merges, and the editor edits before it hears of the other.
      const bool first_gives_way = second_id < first_id;
      Device& editor = (c.edited == Edited::gives_way) == first_gives_way ? one : two;
      Device& other = &editor == &one ? two : one;
      if (c.before_the_other_arrives) {
        shop.set_aside(editor, &editor == &one ? first_id : second_id);
        shop.apply(editor, take(other));
      } else {
        shop.apply(other, take(editor));
        shop.set_aside(editor, &editor == &one ? first_id : second_id);
      }
    }
    const std::string expected =
        c.edited == Edited::made_first ? std::string(" Bank Dua 1") : std::string(" Kas Cabang 0");
    const std::string keeper = std::min(first_id, second_id);

    const json last_one = take(one), last_two = take(two);
    shop.apply(one, last_two);
    shop.apply(two, last_one);
    shop.apply(three, one_then_other(from_one, from_two));
    shop.apply(four, one_then_other(from_two, from_one));
    // What each sends on afterwards changes nothing.
    shop.apply(one, take(two));
    shop.apply(two, take(one));

    for (Device* d : {&one, &two, &three, &four}) {
      auto conn = d->db->lock();
      EXPECT_EQ(conn->query_text("SELECT group_concat(id || ' ' || name || ' ' || is_active) FROM accounts WHERE "
                                 "organization_id = ?1 AND code = '1-2100'",
                                 org),
                keeper + expected);
    }
  }
}

// Two devices whose clocks run behind the one that made an account each rename it apart:
// each edit's time moves on past the account's, and the two must not meet on one time, or
// each device would take the other's edit as the later and they would end swapped. Every
// device, whatever order the edits reach it in, reads the one whose time is the later.
TEST_F(SyncTest, TwoEditsOfAnAccountOnDevicesWhoseClocksRunBehindEndAsOneVersionEverywhere) {
  struct ClockBack {
    ~ClockBack() { clock::shift_to(std::chrono::system_clock::now()); }
  } clock_back;
  FourDevices shop;
  auto& [one, two, three, four, org] = shop;
  const std::string id = shop.make_account(one, "Bank Satu");
  const json made = shop.sent(one);
  for (Device* d : {&two, &three, &four}) shop.apply(*d, made);
  for (Device* d : {&two, &three, &four}) shop.sent(*d);

  const auto rename = [&](Device& d, const char* name) {
    clock::shift_to(std::chrono::system_clock::now() - std::chrono::seconds(30));
    d.db->lock()->execute("UPDATE accounts SET name = ?1, updated_at = ?2 WHERE id = ?3", name, clock::now_rfc3339(),
                          id);
    clock::shift_to(std::chrono::system_clock::now());
    return shop.sent(d);
  };
  const json from_two = rename(two, "Kas Dua"), from_three = rename(three, "Kas Tiga");
  ASSERT_EQ(from_two.size(), 1u);
  ASSERT_EQ(from_three.size(), 1u);
  const std::string time_two = from_two[0]["data"]["updated_at"], time_three = from_three[0]["data"]["updated_at"];
  const auto later = [](const std::string& t) { return *clock::parse_rfc3339(t); };
  ASSERT_NE(later(time_two), later(time_three)) << time_two << " " << time_three;
  const std::string expected = later(time_two) > later(time_three) ? "Kas Dua" : "Kas Tiga";

  shop.apply(two, from_three);
  shop.apply(three, from_two);
  shop.apply(one, one_then_other(from_two, from_three));
  shop.apply(four, one_then_other(from_three, from_two));
  for (Device* d : {&one, &two, &three, &four})
    EXPECT_EQ(d->db->lock()->query_text("SELECT name FROM accounts WHERE id = ?1", id), expected);
}

// An entry that arrives before the record of the account it names (a pull handed part of
// what is new, the rest later) makes the account here from what its lines carry. That
// account only stands in for the account's own record, which may hold an edit made before
// the entry arrived (the account renamed and set aside), and for the versions of another
// device's account of its code that is merged with it: each of those, when it comes,
// stands over what the lines carried, and the device reads the account as every other.
TEST_F(SyncTest, AnAccountMadeFromAnEntrysLinesGivesWayToTheVersionsThatArriveAfter) {
  const struct {
    const char* what;
    bool other_of_its_code;  // a third device made an account of the code apart and edited it last
  } cases[] = {
      {"the account renamed and set aside where it was made", false},
      {"another device's account of its code, edited last, arriving between the entry and its account", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FourDevices shop;
    auto& [one, two, three, four, org] = shop;

    const std::string made = shop.make_account(two, "Bank BCA");
    const std::string capital =
        two.db->lock()
            ->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '3-1000'", org)
            .value_or("");
    two.ok("create_journal_entry", entry_input(org, "Setoran", made, capital, 250000));
    std::string keeper = made;
    json from_three = json::array();
    if (c.other_of_its_code) {
      const std::string other = shop.make_account(three, "Rekening BCA");
      shop.set_aside(three, other);
      from_three = shop.sent(three);
      keeper = std::min(made, other);
    } else {
      shop.set_aside(two, made);
    }
    json entry = json::array(), accounts = json::array();
    for (const json& r : shop.sent(two)) (r["entity_type"] == "journal_entry" ? entry : accounts).push_back(r);
    ASSERT_EQ(entry.size(), 1u);

    // One takes the entry first, the rest in later pulls; four takes it all at once.
    for (const json& pull : {entry, from_three, accounts}) shop.apply(one, pull);
    shop.apply(four, one_then_other(one_then_other(from_three, accounts), entry));
    shop.apply(two, from_three);
    shop.apply(three, one_then_other(accounts, entry));
    // What each sends on afterwards reaches the others.
    std::vector<json> after;
    for (Device* d : {&one, &two, &three, &four}) after.push_back(shop.sent(*d));
    for (Device* d : {&one, &two, &three, &four})
      for (const json& records : after) shop.apply(*d, records);

    const auto view = [&](Device& d) {
      return json{{"accounts", d.ok("list_accounts", {{"organizationId", org}})},
                  {"trial balance",
                   d.ok("generate_trial_balance",
                        {{"organizationId", org}, {"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}})["lines"]}};
    };
    const json seen = view(four);
    for (Device* d : {&one, &two, &three, &four}) {
      EXPECT_EQ(d->db->lock()->query_text("SELECT group_concat(id || ' ' || name || ' ' || is_active) FROM accounts "
                                          "WHERE organization_id = ?1 AND code = '1-2100'",
                                          org),
                keeper + " Kas Cabang 0");
      EXPECT_EQ(view(*d), seen);
    }
  }
}

TEST_F(SyncTest, InvoicesNumberedApartEndWithOneNumberEachOnBothDevicesAndTheirEntriesFollow) {
  const std::string customer = contact("Bu Sari", "customer");
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());
  auto service = [](double price) {
    return json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", price}}});
  };
  const json here = invoice(customer, service(777000));
  const json there = other.ok("create_invoice", {{"input",
                                                  {{"organization_id", org_},
                                                   {"contact_id", customer},
                                                   {"date", "2026-03-11"},
                                                   {"due_date", "2026-04-11"},
                                                   {"lines", service(55000)}}}});
  ASSERT_EQ(here["invoice_number"], there["invoice_number"]);

  auto numbers = [](db::Connection& conn) {
    std::map<std::string, std::string> out;
    auto st = conn.query("SELECT id, invoice_number FROM invoices");
    while (st.step()) out[st.text(0)] = st.text(1);
    return out;
  };
  const std::string first = here["invoice_number"];
  const std::string second = "INV-0002";
  // The invoice written first keeps the number on both devices. Twice: the second
  // exchange, of rows both devices now hold, renumbers nothing.
  const auto texts = [](db::Connection& conn, const std::string& id) {
    return conn
        .query_text(
            "SELECT e.description || ' / ' || (SELECT group_concat(description, ' / ') FROM (SELECT "
            "description FROM journal_lines WHERE journal_entry_id = e.id ORDER BY rowid)) "
            "FROM journal_entries e WHERE e.source_id = ?1 AND e.source_type = 'invoice'",
            id)
        .value_or("");
  };
  for (int round = 0; round < 2; ++round) {
    const json from_other = other.ok("export_all_for_sync", {{"organizationId", org_}});
    const json from_here = ok("export_all_for_sync", {{"organizationId", org_}});
    EXPECT_EQ(ok("apply_remote_changes", apply_input(from_other))["errors"], json::array());
    EXPECT_EQ(other.ok("apply_remote_changes", apply_input(from_here))["errors"], json::array());
    EXPECT_EQ(numbers(sql()), (std::map<std::string, std::string>{{here["id"], first}, {there["id"], second}}));
    auto conn = other.db->lock();
    EXPECT_EQ(numbers(*conn), (std::map<std::string, std::string>{{here["id"], first}, {there["id"], second}}));
    EXPECT_EQ(trial_balance(*conn, org_), trial_balance(sql(), org_));
    // The texts of the renumbered invoice's entry name its new number, on both devices.
    for (db::Connection* c : {&sql(), conn.operator->()})
      EXPECT_EQ(texts(*c, there["id"]), "Faktur " + second + " / Piutang " + second + " / Pendapatan " + second);
  }
  EXPECT_EQ(trial_balance(sql(), org_).at("4-1000").second, 777000 + 55000);
}

// Three devices, their clocks apart, number entries and invoices apart. Whatever order
// and in whatever calls their records arrive (each alone, backwards, shuffled, doubled),
// every device ends with the same numbers, those the rule gives from the rows alone: of
// the rows claiming one number the first created holds it, every other takes a number
// after its claim. A device is told of a renumbering only of its own rows, once; a
// device that never knew the rows by another number is told nothing.
TEST_F(SyncTest, NumbersSettleFromTheRowsAloneWhateverTheClocksAndTheOrderOfArrival) {
  const std::string customer = contact("Bu Sari", "customer");
  manual_entry("Setoran modal", "1-1000", "3-1000", 5000000);
  const json start = ok("export_all_for_sync", {{"organizationId", org_}});
  struct Writer {
    Device device;
    std::chrono::milliseconds apart;
  };
  std::vector<std::unique_ptr<Writer>> writers;
  for (int apart : {1300, -900}) {
    writers.push_back(std::make_unique<Writer>());
    Writer& w = *writers.back();
    w.apart = std::chrono::milliseconds(apart);
    w.device.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    ASSERT_EQ(w.device.ok("apply_remote_changes", apply_input(start, org_))["errors"], json::array());
  }
  struct ClockBack {
    ~ClockBack() { clock::shift_to(std::chrono::system_clock::now()); }
  } clock_back;
  const auto write = [&](bridge::Bridge& b, std::chrono::milliseconds apart, int k) {
    clock::shift_to(std::chrono::system_clock::now() + apart);
    for (int i = 0; i < 2; ++i) {
      auto reply = b.call("create_expense", {{"input",
                                              {{"organization_id", org_},
                                               {"date", "2026-03-0" + std::to_string(2 + i)},
                                               {"account_code", "5-1003"},
                                               {"description", "Belanja " + std::to_string(k * 10 + i)},
                                               {"amount", 1000 * (k + 1) + i},
                                               {"is_paid", true}}}});
      ASSERT_TRUE(reply && reply->ok) << (reply ? reply->error_text() : "");
    }
    auto reply = b.call("create_invoice", {{"input",
                                            {{"organization_id", org_},
                                             {"contact_id", customer},
                                             {"date", "2026-03-11"},
                                             {"due_date", "2026-04-11"},
                                             {"lines", json::array({{{"product_id", nullptr},
                                                                     {"description", "Jasa"},
                                                                     {"quantity", 1},
                                                                     {"unit_price", 100000 * (k + 1)}}})}}}});
    ASSERT_TRUE(reply && reply->ok) << (reply ? reply->error_text() : "");
  };
  // Each writes in turn, by its own clock: the one behind may stamp its rows first.
  write(bridge_, std::chrono::milliseconds(0), 0);
  for (size_t i = 0; i < writers.size(); ++i)
    write(writers[i]->device.bridge, writers[i]->apart, static_cast<int>(i + 1));
  clock::shift_to(std::chrono::system_clock::now());

  json all = ok("export_all_for_sync", {{"organizationId", org_}});
  for (auto& w : writers)
    for (const json& r : w->device.ok("export_all_for_sync", {{"organizationId", org_}})) all.push_back(r);

  // The numbers of a device's entries and invoices, checked against the rule.
  const auto numbers = [&](db::Connection& conn) {
    std::map<std::string, std::string> out;
    for (const char* q :
         {"SELECT id, created_at, COALESCE(original_number, entry_number), entry_number FROM journal_entries",
          "SELECT id, created_at, COALESCE(original_number, invoice_number), invoice_number FROM invoices"}) {
      struct Row {
        std::string id, created, claim, number;
      };
      std::map<std::string, std::vector<Row>> by_claim;
      std::set<std::string> held;
      auto st = conn.query(q);
      while (st.step()) {
        Row r{st.text(0), st.text(1), st.text(2), st.text(3)};
        EXPECT_TRUE(held.insert(r.number).second) << r.number << " held twice";
        out[r.id] = r.number;
        by_claim[r.claim].push_back(r);
      }
      for (auto& [claim, rows] : by_claim) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return std::tie(a.created, a.id) < std::tie(b.created, b.id); });
        EXPECT_EQ(rows.front().number, claim) << "the first created holds its claim";
        for (size_t i = 1; i < rows.size(); ++i) {
          const bool entry = claim.find('-') == std::string::npos;
          if (entry) EXPECT_GT(std::stoll(rows[i].number), std::stoll(claim));
          else EXPECT_GT(rows[i].number, claim);
        }
      }
    }
    return out;
  };

  // The rows the numbered ones name come first; then the entries, then the invoices
  // (which name their entries), each series in an order of its own.
  json named = json::array();
  std::vector<json> series[2];
  for (const json& r : all) {
    if (r["entity_type"] == "journal_entry") series[0].push_back(r);
    else if (r["entity_type"] == "invoice") series[1].push_back(r);
    else named.push_back(r);
  }
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::vector<json>>> orders;
  orders.push_back({"all at once", {all}});
  std::vector<json> backwards = {named};
  for (const auto& records : series)
    for (auto r = records.rbegin(); r != records.rend(); ++r) backwards.push_back(json::array({*r}));
  orders.push_back({"one at a time, backwards", backwards});
  for (int shuffle = 0; shuffle < 3; ++shuffle) {
    std::vector<json> calls = {named};
    for (const auto& one_series : series) {
      std::vector<json> records = one_series;
      for (int again = 0; again < 3; ++again) records.push_back(one_series[rng() % one_series.size()]);
      std::shuffle(records.begin(), records.end(), rng);
      for (size_t i = 0; i < records.size(); i += 3)
        calls.push_back(json(std::vector<json>(records.begin() + static_cast<long>(i),
                                               records.begin() + static_cast<long>(std::min(i + 3, records.size())))));
    }
    orders.push_back({"shuffled in threes " + std::to_string(shuffle), calls});
  }
  std::optional<std::map<std::string, std::string>> agreed;
  for (const auto& [name, calls] : orders) {
    SCOPED_TRACE(name);
    Device fresh;
    fresh.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    for (const json& call : calls)
      EXPECT_EQ(fresh.ok("apply_remote_changes", apply_input(call, org_))["errors"], json::array());
    auto conn = fresh.db->lock();
    const auto got = numbers(*conn);
    if (!agreed) agreed = got;
    EXPECT_EQ(got, *agreed);
    // Arriving at once, no row was ever known here by another number.
    if (calls.size() == 1)
      EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM notifications WHERE notification_type = 'sync_renumbered'"),
                0);
  }

  // The writers themselves, each pulling everything twice, agree; each is told once of
  // each of its own rows that took another number.
  ASSERT_TRUE(agreed);
  const auto moving = [&](db::Connection& conn) {
    int64_t n = 0;
    for (const auto& [id, number] : *agreed)
      for (const char* q : {"SELECT COUNT(*) FROM journal_entries WHERE id = ?1 AND entry_number <> ?2",
                            "SELECT COUNT(*) FROM invoices WHERE id = ?1 AND invoice_number <> ?2"})
        n += conn.query_integer(q, id, number).value_or(0);
    return n;
  };
  std::vector<std::pair<bridge::Bridge*, db::Database*>> devices = {{&bridge_, nullptr}};
  for (auto& w : writers) devices.push_back({&w->device.bridge, w->device.db.get()});
  int64_t moved = 0;
  for (const auto& [b, database] : devices) {
    const auto told = [&](db::Connection& conn) {
      return std::pair{
          conn.query_integer("SELECT COUNT(*) FROM notifications WHERE notification_type = 'sync_renumbered'"),
          conn.query_integer("SELECT COUNT(*) FROM audit_log WHERE action = 'renumber'")};
    };
    const auto with_conn = [&](auto f) {
      if (database == nullptr) return f(sql());
      auto conn = database->lock();
      return f(*conn);
    };
    const int64_t expected = with_conn(moving);
    moved += expected;
    for (int pull = 0; pull < 2; ++pull) {
      auto reply = b->call("apply_remote_changes", apply_input(all, org_));
      ASSERT_TRUE(reply && reply->ok);
      EXPECT_EQ(reply->value()["errors"], json::array());
    }
    with_conn([&](db::Connection& conn) {
      EXPECT_EQ(numbers(conn), *agreed);
      EXPECT_EQ(told(conn), std::pair(std::optional<int64_t>(expected), std::optional<int64_t>(expected)));
      return 0;
    });
  }
  EXPECT_GE(moved, 6) << "two of three devices gave each number apart";
}

// A row that gave way takes its own number back once the row holding it is deleted, and
// the device that knew it by the other number is told so.
TEST_F(SyncTest, ARowThatGaveWayTakesItsOwnNumberBackOnceTheHolderIsGone) {
  const std::string customer = contact("Bu Sari", "customer");
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(other.ok("apply_remote_changes",
                     apply_input(ok("export_all_for_sync", {{"organizationId", org_}}), org_))["errors"],
            json::array());
  const auto service =
      json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 5000}}});
  const json first = invoice(customer, service);
  const json later = other.ok("create_invoice", {{"input",
                                                  {{"organization_id", org_},
                                                   {"contact_id", customer},
                                                   {"date", "2026-03-11"},
                                                   {"due_date", "2026-04-11"},
                                                   {"lines", service}}}});
  ASSERT_EQ(first["invoice_number"], later["invoice_number"]);
  const json first_records = ok("export_all_for_sync", {{"organizationId", org_}});
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(first_records, org_))["errors"], json::array());
  const auto number_of = [&](const json& doc) {
    auto conn = other.db->lock();
    return conn->query_text("SELECT invoice_number FROM invoices WHERE id = ?1", doc["id"].get<std::string>());
  };
  const std::string own = later["invoice_number"];
  const std::optional<std::string> moved = number_of(later);
  ASSERT_NE(moved, own);
  const json deletion = record("invoice", first["id"], "delete", {{"organization_id", org_}});
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({deletion}), org_))["errors"], json::array());
  EXPECT_EQ(number_of(first), std::nullopt);
  EXPECT_EQ(number_of(later), own);
  auto conn = other.db->lock();
  EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM notifications WHERE message = 'Faktur nomor " + *moved +
                                " untuk Bu Sari sebesar Rp 5.000 kembali bernomor " + own +
                                ": nomor aslinya tidak lagi dipakai data lain.'"),
            1);
}

// One device voids an invoice while the other, not yet told, takes a payment on it (the
// payment's record is the newer). The void wins on both devices: the invoice stays void,
// the payment stays on it with its entry, and each device's receivable is the money
// received for nothing the invoice still asks.
TEST_F(SyncTest, AVoidWinsOverAPaymentMadeApartOnBothDevices) {
  const std::string customer = contact("Bu Sari", "customer");
  const double total = 800000, paid = 300000;
  const json inv = invoice(
      customer,
      json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", total}}}));
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());

  const std::string entry =
      sql()
          .query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", inv["id"].get<std::string>())
          .value_or("");
  other.ok("delete_journal_entry", {{"journalEntryId", entry}});
  const json void_record =
      other.ok("get_sync_record", {{"entityType", "journal_entry"}, {"entityId", entry}, {"action", "void"}});
  pay_invoice(inv["id"], paid);
  const json from_here = ok("export_all_for_sync", {{"organizationId", org_}});

  EXPECT_EQ(ok("apply_remote_changes", apply_input(json::array({void_record})))["errors"], json::array());
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(from_here))["errors"], json::array());
  auto conn = other.db->lock();
  for (db::Connection* c : {&sql(), conn.operator->()}) {
    EXPECT_EQ(c->query_text("SELECT status FROM invoices WHERE id = ?1", inv["id"].get<std::string>()), "void");
    EXPECT_EQ(
        c->query_real("SELECT SUM(amount) FROM invoice_payments WHERE invoice_id = ?1", inv["id"].get<std::string>()),
        paid);
    const auto tb = trial_balance(*c, org_);
    EXPECT_EQ(tb.at("1-3000").first - tb.at("1-3000").second, total - total - paid);
    EXPECT_EQ(tb.at("1-1000").first - tb.at("1-1000").second, paid);
  }
  EXPECT_EQ(trial_balance(*conn, org_), trial_balance(sql(), org_));
}

// A document's status is what this device derives from what it holds: void when its
// entry is voided here, else what its payments here add up to; with none, paid only when
// it was written paid or asks for nothing. Whatever status a record says.
TEST_F(SyncTest, ADocumentsStatusIsDerivedFromWhatThisDeviceHolds) {
  const std::string customer = contact("Bu Sari", "customer");
  const json lines =
      json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 900}}});
  const std::string open = invoice(customer, lines)["id"];
  const std::string voided = invoice(customer, lines)["id"];
  ok("delete_journal_entry",
     {{"journalEntryId",
       sql().query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", voided).value_or("")}});
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());

  const auto data_of = [&](const std::string& id) {
    json data = ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", id}, {"action", "update"}})["data"];
    data["updated_at"] = "2099-01-01T00:00:00+00:00";  // newer than the row, wherever it is
    return data;
  };
  int made = 0;
  const auto paying = [&](const std::vector<double>& amounts) {
    json payments = json::array();
    for (double amount : amounts)
      payments.push_back({{"id", "pay-" + std::to_string(made) + "-" + std::to_string(payments.size())},
                          {"amount", amount},
                          {"date", "2026-03-20"},
                          {"journal_entry_id", nullptr},
                          {"notes", nullptr},
                          {"created_at", "2026-03-20T00:00:00+00:00"}});
    return payments;
  };
  const auto fresh = [&](const std::string& status, double total, const std::vector<double>& amounts) {
    json data = data_of(open);
    data["invoice_number"] = "INV-09" + std::to_string(10 + made);
    data["journal_entry_id"] = nullptr;
    data.erase("document_lines");
    data["status"] = status;
    data["total_amount"] = total;
    data["payments"] = paying(amounts);
    return record("invoice", "inv-new-" + std::to_string(made++), "create", data);
  };
  const auto stated = [&](const std::string& id, const std::string& status, const std::vector<double>& amounts) {
    json data = data_of(id);
    data["status"] = status;
    data["payments"] = paying(amounts);
    ++made;
    return record("invoice", id, "update", data);
  };
  struct Case {
    const char* what;
    json record;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"new, says partial, carries no payment", fresh("partial", 900, {}), "unpaid"},
      {"new, says unpaid, carries its whole total", fresh("unpaid", 900, {500, 400}), "paid"},
      {"new, says paid, carries half", fresh("paid", 900, {450}), "partial"},
      {"new, says void, its entry not voided here", fresh("void", 900, {}), "unpaid"},
      {"new, written paid, carries no payment", fresh("paid", 900, {}), "paid"},
      {"new, asks for nothing", fresh("unpaid", 0, {}), "paid"},
      {"here unpaid, says paid with no payment", stated(open, "paid", {}), "unpaid"},
      {"here void, says paid carrying a payment", stated(voided, "paid", {900}), "void"},
  };
  for (const Case& c : cases) {
    const json& r = c.record;
    const json applied = other.ok("apply_remote_changes", apply_input(json::array({r}), org_));
    EXPECT_EQ(applied["errors"], json::array()) << c.what;
    auto conn = other.db->lock();
    EXPECT_EQ(conn->query_text("SELECT status FROM invoices WHERE id = ?1", r["entity_id"].get<std::string>()),
              std::optional<std::string>(c.status))
        << c.what;
  }
}

// The previous release's page voided an entry by deleting it and then posting a reversal of
// its own. Whichever of the two arrives first, and whether they come in one pull or two,
// the entry is voided once with one reversal, the older device's.
TEST_F(SyncTest, AnOlderDevicesVoidIsOneVoidWithOneReversalWhicheverArrivesFirst) {
  const auto older = [](const std::string& id, const std::string& action, const json& data) {
    return json{{"entity_type", "journal_entry"},
                {"entity_id", id},
                {"action", action},
                {"data", data},
                {"timestamp", "2099-03-20T09:00:00.000Z"}};
  };
  const auto its_reversal = [&](const std::string& entry, const std::string& id) {
    return older(
        id, "create",
        {{"organization_id", org_},
         {"entry_number", 90},
         {"date", "2026-03-20"},
         {"description", "[KOREKSI] Pembatalan: Catatan"},
         {"source_type", "reversal"},
         {"source_id", entry},
         {"is_posted", 1},
         {"created_at", "2026-03-20T09:00:00+00:00"},
         {"updated_at", "2026-03-20T09:00:00+00:00"},
         {"lines",
          json::array(
              {{{"id", id + "-1"}, {"account_id", account("3-1000")}, {"debit_amount", 750}, {"credit_amount", 0}},
               {{"id", id + "-2"}, {"account_id", account("1-1000")}, {"debit_amount", 0}, {"credit_amount", 750}}})}});
  };
  struct Case {
    const char* what;
    bool reversal_first;
    bool one_pull;
  };
  int n = 0;
  for (const Case& c :
       {Case{"deletion, then reversal", false, false}, Case{"reversal, then deletion", true, false},
        Case{"both in one pull, deletion first", false, true}, Case{"both in one pull, reversal first", true, true}}) {
    SCOPED_TRACE(c.what);
    const std::string entry = manual_entry("Catatan", "1-1000", "3-1000", 750);
    const std::string reversal_id = "older-reversal-" + std::to_string(n++);
    const json deletion = older(entry, "delete", json::object());
    const json reversal = its_reversal(entry, reversal_id);
    std::vector<json> pulls;
    if (c.one_pull)
      pulls.push_back(c.reversal_first ? json::array({reversal, deletion}) : json::array({deletion, reversal}));
    else if (c.reversal_first) pulls = {json::array({reversal}), json::array({deletion})};
    else pulls = {json::array({deletion}), json::array({reversal})};
    for (const json& pull : pulls) {
      const json r = ok("apply_remote_changes", apply_input(pull, org_));
      EXPECT_EQ(r["errors"], json::array());
    }
    EXPECT_EQ(count("journal_entries WHERE source_type = 'reversal' AND source_id = '" + entry + "'"), 1);
    EXPECT_EQ(count("journal_entries WHERE id = '" + reversal_id + "'"), 1);
    EXPECT_EQ(count("journal_entries WHERE id = '" + entry + "' AND source_type = 'voided'"), 1);
    // The cash the entry put in is out again, once.
    EXPECT_EQ(sql().query_real("SELECT SUM(jl.debit_amount - jl.credit_amount) FROM journal_lines jl JOIN "
                               "journal_entries je ON je.id = jl.journal_entry_id WHERE jl.account_id = ?1 AND "
                               "(je.id = ?2 OR je.source_id = ?2)",
                               account("1-1000"), entry),
              0.0);
  }

  // Its edits and payments, sent as parts of a row without the organization, take the
  // organization the device pulls for; one naming another organization's row is refused.
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  ok("create_contact", {{"input", {{"organization_id", other}, {"name", "Milik B"}, {"contact_type", "both"}}}});
  const std::string their_contact =
      sql().query_text("SELECT id FROM contacts WHERE organization_id = ?1", other).value_or("");
  const json refused =
      ok("apply_remote_changes",
         apply_input(
             json::array({record("contact", their_contact, "update", {{"name", "Diambil"}, {"contact_type", "both"}})}),
             org_));
  ASSERT_EQ(refused["errors"].size(), 1u);
  EXPECT_NE(refused["errors"][0].get<std::string>().find("organisasi lain"), std::string::npos) << refused.dump();
  EXPECT_EQ(sql().query_text("SELECT name FROM contacts WHERE id = ?1", their_contact), "Milik B");
}

// A service invoice written on `device` for `customer`, as the records its invoice and its
// entry travel as.
json service_invoice_records(Device& device, const std::string& org, const std::string& customer) {
  const json inv = device.ok(
      "create_invoice",
      {{"input",
        {{"organization_id", org},
         {"contact_id", customer},
         {"date", "2026-03-02"},
         {"due_date", "2026-04-30"},
         {"lines",
          json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 5000}}})}}}});
  const json invoice =
      device.ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", inv["id"]}, {"action", "create"}});
  return json::array({invoice, device.ok("get_sync_record", {{"entityType", "journal_entry"},
                                                             {"entityId", invoice["data"]["journal_entry_id"]},
                                                             {"action", "create"}})});
}

// A contact deleted on one device while another edited it: the deletion ends the same
// on both, and a document written for it on the other device brings it back, with the
// edit, on both.
TEST_F(SyncTest, AContactDeletedOnOneDeviceAndEditedOnTheOtherEndsAlikeOnBoth) {
  for (const bool with_invoice : {false, true}) {
    SCOPED_TRACE(with_invoice ? "an invoice names it" : "only edited");
    const std::string customer = contact(with_invoice ? "Pak Budi" : "Bu Ani", "customer");
    Device other;
    other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})));

    ok("delete_contact", {{"contactId", customer}});
    const json deleted = {{"entity_type", "contact"},
                          {"entity_id", customer},
                          {"action", "delete"},
                          {"data", json::object()},
                          {"timestamp", "t"}};
    other.ok("update_contact", {{"input", {{"id", customer}, {"name", "Diubah"}, {"contact_type", "both"}}}});
    json from_other = json::array();
    if (with_invoice) {
      for (const json& r : service_invoice_records(other, org_, customer)) from_other.push_back(r);
    }
    // The edit is queued after the invoice: it arrives in the same pull, before it.
    from_other.push_back(
        other.ok("get_sync_record", {{"entityType", "contact"}, {"entityId", customer}, {"action", "update"}}));

    const json here = ok("apply_remote_changes", apply_input(from_other));
    const json there = other.ok("apply_remote_changes", apply_input(json::array({deleted}), org_));
    EXPECT_EQ(here["errors"], json::array());
    EXPECT_EQ(there["errors"].size(), with_invoice ? 1u : 0u) << there.dump();
    auto conn = other.db->lock();
    for (db::Connection* c : {&sql(), conn.operator->()})
      EXPECT_EQ(c->query_text("SELECT name FROM contacts WHERE id = ?1", customer),
                with_invoice ? std::optional<std::string>("Diubah") : std::nullopt);
  }
}

// A contact deleted here comes back with a document another device wrote for it, as last
// edited anywhere this device heard of: by its own edit made before the deletion (which
// went nowhere with it), or by a third device's edit that arrived while it was gone. Back
// here it travels again, and the device that wrote the document ends with the same contact.
TEST_F(SyncTest, AContactBroughtBackByADocumentTravelsAgainAsLastEdited) {
  for (const bool edited_here : {true, false}) {
    SCOPED_TRACE(edited_here ? "edited here before the deletion" : "edited on a third device meanwhile");
    const std::string customer = contact("Pak Budi", "customer");
    Device writer, editor;
    for (Device* d : {&writer, &editor}) {
      d->ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
      d->ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})));
    }
    // What this device has yet to send, taken whole and acknowledged.
    const auto sent = [&] { return drain_outbox(bridge_, org_); };
    const json edit = {{"input", {{"id", customer}, {"name", "Pak Budi Santoso"}, {"contact_type", "both"}}}};
    if (edited_here) ok("update_contact", edit);
    ok("delete_contact", {{"contactId", customer}});
    sent();
    if (!edited_here) {
      editor.ok("update_contact", edit);
      const json edited =
          editor.ok("get_sync_record", {{"entityType", "contact"}, {"entityId", customer}, {"action", "update"}});
      EXPECT_EQ(ok("apply_remote_changes", apply_input(json::array({edited}), org_))["skipped"], 1);
    }

    // The writer had heard of neither the edit nor the deletion.
    const json records = service_invoice_records(writer, org_, customer);
    const json& invoice_record = records[0];
    const json& entry_record = records[1];
    EXPECT_EQ(invoice_record["data"]["contact"]["name"], "Pak Budi");
    EXPECT_EQ(ok("apply_remote_changes", apply_input(json::array({invoice_record, entry_record}), org_))["errors"],
              json::array());

    const auto contact_on = [&](db::Connection& c) {
      return c.query_text("SELECT name || '|' || contact_type || '|' || updated_at FROM contacts WHERE id = ?1",
                          customer);
    };
    const std::optional<std::string> here = contact_on(sql());
    ASSERT_TRUE(here.has_value());
    EXPECT_EQ(here->substr(0, here->find('|')), "Pak Budi Santoso");
    const json back = sent();
    ASSERT_EQ(back.size(), 1u) << back.dump();
    EXPECT_EQ(back[0]["entity_id"], customer);
    EXPECT_EQ(writer.ok("apply_remote_changes", apply_input(back, org_))["errors"], json::array());
    EXPECT_EQ(contact_on(*writer.db->lock()), here);
  }
}

// A month closed on one device is closed on the other, and reopened there when it is
// reopened; a year closed by its closing entry is closed wherever the entry goes.
TEST_F(SyncTest, ClosedPeriodsTravelWithTheirLatestChange) {
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})));
  const auto closed_there = [&](const std::string& date) {
    return other.ok("is_period_closed", {{"organizationId", org_}, {"date", date}}).get<bool>();
  };
  const auto record = [&](const std::string& id) {
    return ok("get_sync_record", {{"entityType", "closing_period"}, {"entityId", id}, {"action", "update"}});
  };

  const std::string march = ok("finalize_closing", {{"organizationId", org_},
                                                    {"periodStart", "2026-03-01"},
                                                    {"periodEnd", "2026-03-31"},
                                                    {"periodType", "monthly"}});
  const json closed = record(march);
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({closed})))["errors"], json::array());
  EXPECT_TRUE(closed_there("2026-03-15"));
  EXPECT_FALSE(closed_there("2026-04-01"));

  ok("unlock_period", {{"organizationId", org_}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-31"}});
  // The reopening is newer than the closing, whichever arrives last.
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({record(march), closed})))["errors"],
            json::array());
  EXPECT_FALSE(closed_there("2026-03-15"));

  manual_entry("Sewa Desember", "5-1001", "1-1000", 500, "2025-12-10");
  const std::string closing = ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2025}});
  EXPECT_EQ(other.ok("apply_remote_changes",
                     apply_input(json::array({ok(
                         "get_sync_record",
                         {{"entityType", "journal_entry"}, {"entityId", closing}, {"action", "create"}})})))["errors"],
            json::array());
  EXPECT_TRUE(closed_there("2025-06-30"));
  auto reply = other.bridge.call("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2025}});
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_EQ(reply->error_text(), "Tahun fiskal ini sudah ditutup");
}

// Two devices that run the same months' depreciation apart post one entry per month
// between them: the month's entry, its lines and its register row have the ids every
// device gives them, so the second to arrive is the same row.
TEST_F(SyncTest, DepreciationRunOnTwoDevicesApartIsChargedOnce) {
  ok("create_fixed_asset", {{"input",
                             {{"organization_id", org_},
                              {"name", "Etalase"},
                              {"category", "equipment"},
                              {"acquisition_date", "2026-01-05"},
                              {"acquisition_cost", 1200000},
                              {"useful_life_months", 12},
                              {"salvage_value", 0}}}});
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());
  // What one device has yet to send, taken whole and acknowledged.
  const auto sent = [&](bridge::Bridge& b) { return drain_outbox(b, org_); };
  bridge::Bridge& here = bridge_;
  bridge::Bridge& there = other.bridge;
  sent(here), sent(there);

  // January and February, on each device before it has heard of the other's run.
  EXPECT_EQ(ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}}),
            "2 jurnal penyusutan berhasil dibuat.");
  EXPECT_EQ(other.ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}}),
            "2 jurnal penyusutan berhasil dibuat.");
  const json from_here = sent(here), from_there = sent(there);
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(from_here, org_))["errors"], json::array());
  EXPECT_EQ(ok("apply_remote_changes", apply_input(from_there, org_))["errors"], json::array());

  const auto charged = [&](db::Connection& conn) {
    return std::make_tuple(
        conn.query_integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'depreciation'").value_or(-1),
        conn.query_integer("SELECT COUNT(*) FROM journal_lines jl JOIN journal_entries je ON je.id = "
                           "jl.journal_entry_id WHERE je.source_type = 'depreciation'")
            .value_or(-1),
        conn.query_integer("SELECT COUNT(*) FROM asset_depreciation").value_or(-1),
        conn.query_integer("SELECT COUNT(*) FROM accounts WHERE code = '5-3000'").value_or(-1));
  };
  EXPECT_EQ(charged(sql()), std::make_tuple(int64_t{2}, int64_t{4}, int64_t{2}, int64_t{1}));
  const auto other_balance = [&] {
    auto conn = other.db->lock();
    EXPECT_EQ(charged(*conn), std::make_tuple(int64_t{2}, int64_t{4}, int64_t{2}, int64_t{1}));
    return trial_balance(*conn, org_);
  };
  const auto balance = trial_balance(sql(), org_);
  EXPECT_EQ(balance.at("5-3000"), std::make_pair(2 * 100000.0, 0.0));
  EXPECT_EQ(balance.at("1-7001"), std::make_pair(0.0, 2 * 100000.0));
  EXPECT_EQ(other_balance(), balance);
  // Nothing is left to post on either device.
  EXPECT_EQ(other.ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}}),
            "Tidak ada penyusutan yang perlu dibuat saat ini.");
}

// Two devices of one organization for one case, sending each other what they wrote.
struct DevicePair {
  Device a, b;
  std::string org;
  DevicePair() {
    org = a.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
    b.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org}}}});
  }
  // What a device has yet to send, taken whole and acknowledged.
  json sent(Device& d) { return drain_outbox(d.bridge, org); }
  // Each device applies what the other wrote since, the first device's records first or
  // last; nothing is refused.
  void exchange(bool a_first) {
    const json from_a = sent(a), from_b = sent(b);
    for (int k = 0; k < 2; ++k) {
      const bool to_b = (k == 0) == a_first;
      const json result = (to_b ? b : a).ok("apply_remote_changes", apply_input(to_b ? from_a : from_b, org));
      EXPECT_EQ(result["errors"], json::array()) << (to_b ? "on the second device" : "on the first device");
    }
  }
  std::string account(Device& d, const std::string& code) {
    auto conn = d.db->lock();
    return conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org, code).value_or("");
  }
  std::string expense(Device& d, const std::string& date, double amount) {
    return d.ok(
        "create_journal_entry",
        {{"input",
          {{"organization_id", org},
           {"date", date},
           {"description", "Sewa"},
           {"lines",
            json::array(
                {{{"account_id", account(d, "5-1001")}, {"debit_amount", amount}, {"credit_amount", 0}},
                 {{"account_id", account(d, "1-1000")}, {"debit_amount", 0}, {"credit_amount", amount}}})}}}})["id"];
  }
  // The rows of each query (given the organization; its number of columns beside it), as text.
  // Each account's balance by code (three columns), for rows().
  static constexpr const char* kBalances =
      "SELECT 'balance', a.code, printf('%.2f', SUM(jl.debit_amount - jl.credit_amount)) FROM journal_lines jl "
      "JOIN journal_entries je ON je.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id "
      "WHERE je.organization_id = ?1 GROUP BY a.code ORDER BY a.code";
  static std::vector<std::string> rows(Device& d, const std::string& org,
                                       const std::vector<std::pair<std::string, int>>& queries) {
    auto conn = d.db->lock();
    std::vector<std::string> out;
    for (const auto& [q, columns] : queries) {
      auto st = conn->query(q, org);
      while (st.step()) {
        std::string row;
        for (int c = 0; c < columns; ++c) row += (c ? " | " : "") + (st.is_null(c) ? "-" : st.text(c));
        out.push_back(row);
      }
    }
    return out;
  }
};

// An annual closing met on two devices by a closing made apart, a reopening, a void of it
// and the books it closed replaced by a scenario: whichever device's records arrive
// first, nothing either sent is refused, and both end with the same closed year, entries
// and balances; a year closed again afterwards arrives as it stands.
TEST_F(SyncTest, AnAnnualClosingEndsAlikeOnBothDevicesWhateverArrivesFirst) {
  const char* const kScenario = R"({"meta": {"name": "Toko Uji", "industry": "dagang", "period_start": "2026-02-01",
    "period_end": "2026-02-28", "description": "Skenario kecil"}, "contacts": [], "products": [],
    "journals": [{"id": "J1", "date": "2026-02-01", "description": "Modal awal",
                  "lines": [{"account": "1-2000", "debit": 5000000, "credit": 0},
                            {"account": "3-1000", "debit": 0, "credit": 5000000}]}],
    "invoices": [], "bills": [], "bank_transactions": []})";
  const json year = {{"periodStart", "2025-01-01"}, {"periodEnd", "2025-12-31"}};
  const auto close = [&](DevicePair& p, Device& d) {
    return d.ok("generate_annual_closing_entry", {{"organizationId", p.org}, {"fiscalYear", 2025}}).get<std::string>();
  };
  const auto unlock = [&](DevicePair& p, Device& d) {
    json args = year;
    args["organizationId"] = p.org;
    d.ok("unlock_period", args);
  };
  struct Case {
    const char* name;
    std::function<void(DevicePair&)> apart;  // after both devices hold the year's books
  };
  const Case cases[] = {
      {"the books it closed replaced on the device that closed first, then closed on the other",
       [&](DevicePair& p) {
         close(p, p.b);
         p.b.ok("import_sample_json", {{"organizationId", p.org}, {"jsonContent", kScenario}});
         close(p, p.a);
       }},
      {"closed on both, then voided after a reopening and closed again on one",
       [&](DevicePair& p) {
         close(p, p.b);
         const std::string first = close(p, p.a);
         unlock(p, p.a);
         p.a.ok("delete_journal_entry", {{"journalEntryId", first}});
         EXPECT_NE(close(p, p.a), first);
       }},
      {"closed on both, then opened again on one",
       [&](DevicePair& p) {
         close(p, p.a);
         close(p, p.b);
         unlock(p, p.b);
       }},
  };
  const auto state = [&](DevicePair& p, Device& d) {
    return DevicePair::rows(
        d, p.org,
        {{"SELECT 'period', id, status, closing_journal_entry_id FROM closing_periods WHERE organization_id = ?1 "
          "ORDER BY id",
          4},
         {"SELECT 'entry', id, source_type, voided_source_type, date FROM journal_entries WHERE organization_id = ?1 "
          "ORDER BY id",
          5},
         {DevicePair::kBalances, 3}});
  };
  for (const Case& c : cases) {
    for (const bool a_first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (a_first ? ", the first device's records first" : ", the other's first"));
      DevicePair p;
      p.expense(p.a, "2025-11-10", 400000);
      p.exchange(true);
      c.apart(p);
      p.exchange(a_first);
      EXPECT_EQ(state(p, p.a), state(p, p.b));
      const json closed = {{"organizationId", p.org}, {"date", "2025-06-30"}};
      EXPECT_EQ(p.a.ok("is_period_closed", closed), p.b.ok("is_period_closed", closed));

      // The year closed again on the first device, from new books of the year.
      if (p.a.ok("is_period_closed", closed).get<bool>()) unlock(p, p.a);
      p.expense(p.a, "2025-12-20", 150000);
      const std::string again = close(p, p.a);
      p.exchange(a_first);
      EXPECT_EQ(state(p, p.a), state(p, p.b));
      EXPECT_TRUE(p.b.ok("is_period_closed", closed).get<bool>());
      auto conn = p.b.db->lock();
      EXPECT_EQ(conn->query_text("SELECT closing_journal_entry_id FROM closing_periods WHERE organization_id = ?1 "
                                 "AND period_type = 'annual'",
                                 p.org),
                again);
    }
  }
}

// The arguments of `create_fixed_asset` for a shop's display case bought on 5 January 2026.
json display_case(const std::string& org, double cost, int months) {
  return {{"input",
           {{"organization_id", org},
            {"name", "Etalase"},
            {"category", "equipment"},
            {"acquisition_date", "2026-01-05"},
            {"acquisition_cost", cost},
            {"useful_life_months", months}}}};
}

// An asset's register and status met on two devices by a run on one and an edit made apart
// on the other, a month voided and posted again, and records of the asset arriving late or
// twice: whichever device's records arrive first, both show the same register, totals and
// status, the status being what the register gives.
TEST_F(SyncTest, AnAssetsRegisterAndStatusEndAlikeOnBothDevicesWhateverArrivesFirst) {
  for (const bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "the first device's records first" : "the other's first");
    DevicePair p;
    const std::string asset = p.a.ok("create_fixed_asset", display_case(p.org, 200000, 2))["id"];
    const json as_made = p.sent(p.a);
    EXPECT_EQ(p.b.ok("apply_remote_changes", apply_input(as_made, p.org))["errors"], json::array());
    const auto state = [&](Device& d) {
      std::vector<std::string> out = DevicePair::rows(
          d, p.org,
          {{"SELECT 'asset', id, name, status, updated_at FROM fixed_assets WHERE organization_id = ?1", 5},
           {"SELECT 'month', ad.id, ad.journal_entry_id, ad.period_date, ad.amount FROM asset_depreciation ad "
            "JOIN fixed_assets fa ON fa.id = ad.asset_id WHERE fa.organization_id = ?1 ORDER BY ad.id",
            5}});
      out.push_back(d.ok("list_fixed_assets", {{"organizationId", p.org}}).dump());
      return out;
    };
    const auto status = [&](Device& d) {
      return DevicePair::rows(d, p.org, {{"SELECT status FROM fixed_assets WHERE organization_id = ?1", 1}});
    };

    // Both months charged on the first device; the asset renamed on the other, later.
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
              "2 jurnal penyusutan berhasil dibuat.");
    p.b.ok("update_fixed_asset", {{"input",
                                   {{"id", asset},
                                    {"name", "Etalase Kaca"},
                                    {"category", "equipment"},
                                    {"useful_life_months", 2},
                                    {"salvage_value", 0}}}});
    p.exchange(a_first);
    // The asset as it was made, handed again.
    EXPECT_EQ(p.b.ok("apply_remote_changes", apply_input(as_made, p.org))["errors"], json::array());
    EXPECT_EQ(state(p.a), state(p.b));
    EXPECT_EQ(status(p.b), std::vector<std::string>{"fully_depreciated"});
    EXPECT_EQ(p.b.ok("list_asset_depreciation", {{"assetId", asset}}).size(), 2u);

    // February voided on the first device and posted again by its next run; the record of
    // the asset from before the void arrives after the rest.
    const json before_void =
        p.a.ok("get_sync_record", {{"entityType", "fixed_asset"}, {"entityId", asset}, {"action", "update"}});
    const std::string february = DevicePair::rows(p.a, p.org,
                                                  {{"SELECT id FROM journal_entries WHERE organization_id = ?1 AND "
                                                    "source_type = 'depreciation' AND date = '2026-02-28'",
                                                    1}})
                                     .at(0);
    p.a.ok("delete_journal_entry", {{"journalEntryId", february}});
    EXPECT_EQ(status(p.a), std::vector<std::string>{"active"});
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
              "1 jurnal penyusutan berhasil dibuat.");
    p.exchange(a_first);
    EXPECT_EQ(p.b.ok("apply_remote_changes", apply_input(json::array({before_void}), p.org))["errors"], json::array());
    EXPECT_EQ(state(p.a), state(p.b));
    EXPECT_EQ(status(p.b), std::vector<std::string>{"fully_depreciated"});
    const json months = p.b.ok("list_asset_depreciation", {{"assetId", asset}});
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[1]["period_date"], "2026-02-28");
    EXPECT_EQ(months[1]["amount"].get<double>() + months[0]["amount"].get<double>(), 200000.0);
  }
}

// An asset disposed of on one device while the other charged a later month of it: its
// charges are gone on both, that month's too, whichever device's records arrive first,
// and the books agree.
TEST_F(SyncTest, AnAssetDisposedOfTakesEveryChargeOfItFromBothDevicesEvenOneRunApart) {
  for (const bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "the first device's records first" : "the other's first");
    DevicePair p;
    const std::string asset = p.a.ok("create_fixed_asset", display_case(p.org, 1200000, 12))["id"];
    p.expense(p.a, "2026-01-20", 50000);
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-02-28"}}),
              "1 jurnal penyusutan berhasil dibuat.");
    p.exchange(true);

    p.b.ok("delete_fixed_asset", {{"assetId", asset}});
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
              "1 jurnal penyusutan berhasil dibuat.");
    p.exchange(a_first);
    p.exchange(a_first);  // what each sends back after, which is nothing new
    const auto state = [&](Device& d) {
      return DevicePair::rows(
          d, p.org,
          {{"SELECT 'charge', id FROM journal_entries WHERE organization_id = ?1 AND source_type IN "
            "('depreciation', 'amortization')",
            2},
           {"SELECT 'asset', id FROM fixed_assets WHERE organization_id = ?1", 2},
           {DevicePair::kBalances, 3}});
    };
    EXPECT_EQ(state(p.a), state(p.b));
    EXPECT_EQ(state(p.a), (std::vector<std::string>{"balance | 1-1000 | -50000.00", "balance | 5-1001 | 50000.00"}));
  }
}

// A month of an asset voided on one device while the other disposed of the asset: the
// disposal took the month's charge where it had not heard of the void, so the month goes
// with its reversal on every device (a reversal of nothing would stand in the ledger), and
// so does a month the voiding device posted again; whichever device's records arrive
// first, both devices and one restored from either hold the same books, without a trace
// of the asset's charges. So too where each device charged the months itself (under the
// same ids) and the voiding device's clock runs ahead: its charge is no month made again
// after the disposal, whatever the clocks say.
TEST_F(SyncTest, AMonthVoidedWhileTheAssetWasDisposedOfGoesWithItsReversalEverywhere) {
  struct ClockBack {
    ~ClockBack() { clock::shift_to(std::chrono::system_clock::now()); }
  } clock_back;
  for (const bool ran_apart : {false, true})
    for (const bool posted_again : {false, true})
      for (const bool a_first : {true, false}) {
        SCOPED_TRACE(std::string(a_first ? "the voiding device's records first" : "the disposing device's first") +
                     (posted_again ? ", the month posted again" : "") +
                     (ran_apart ? ", each device charging the months, the voiding one's clock ahead" : ""));
        DevicePair p;
        const auto run = [&](Device& d) {
          return d.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}});
        };
        // The voiding device writes by its own clock: half a minute ahead where they ran apart.
        const auto voiding_clock = [&] {
          clock::shift_to(std::chrono::system_clock::now() + std::chrono::seconds(ran_apart ? 30 : 0));
        };
        const std::string asset = p.a.ok("create_fixed_asset", display_case(p.org, 1200000, 12))["id"];
        p.expense(p.a, "2026-01-20", 50000);
        if (!ran_apart) EXPECT_EQ(run(p.a), "2 jurnal penyusutan berhasil dibuat.");
        p.exchange(true);
        if (ran_apart) {
          voiding_clock();
          EXPECT_EQ(run(p.a), "2 jurnal penyusutan berhasil dibuat.");
          clock::shift_to(std::chrono::system_clock::now());
          EXPECT_EQ(run(p.b), "2 jurnal penyusutan berhasil dibuat.");
        }

        const std::string february = DevicePair::rows(p.a, p.org,
                                                      {{"SELECT id FROM journal_entries WHERE organization_id = ?1 AND "
                                                        "source_type = 'depreciation' AND date = '2026-02-28'",
                                                        1}})
                                         .at(0);
        voiding_clock();
        p.a.ok("delete_journal_entry", {{"journalEntryId", february}});
        if (posted_again) EXPECT_EQ(run(p.a), "1 jurnal penyusutan berhasil dibuat.");
        clock::shift_to(std::chrono::system_clock::now());
        p.b.ok("delete_fixed_asset", {{"assetId", asset}});
        p.exchange(a_first);
        p.exchange(a_first);

        const auto state = [&](Device& d) {
          std::vector<std::string> out = DevicePair::rows(
              d, p.org,
              {{"SELECT 'entry', id, source_type, date FROM journal_entries WHERE organization_id = ?1 ORDER BY id", 4},
               {"SELECT 'asset', id FROM fixed_assets WHERE organization_id = ?1", 2},
               {"SELECT 'month', ad.id FROM asset_depreciation ad WHERE ?1 IS NOT NULL", 2},
               {DevicePair::kBalances, 3}});
          out.push_back(d.ok("list_fixed_assets", {{"organizationId", p.org}}).dump());
          return out;
        };
        const std::string expense =
            DevicePair::rows(p.a, p.org, {{"SELECT id FROM journal_entries WHERE organization_id = ?1", 1}}).at(0);
        EXPECT_EQ(state(p.a),
                  (std::vector<std::string>{"entry | " + expense + " | manual | 2026-01-20",
                                            "balance | 1-1000 | -50000.00", "balance | 5-1001 | 50000.00", "[]"}));
        EXPECT_EQ(state(p.b), state(p.a));
        for (Device* from : {&p.a, &p.b}) {
          Device restored;
          restored.ok("create_organization",
                      {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", p.org}}}});
          EXPECT_EQ(
              restored.ok("apply_remote_changes",
                          apply_input(from->ok("export_all_for_sync", {{"organizationId", p.org}}), p.org))["errors"],
              json::array());
          EXPECT_EQ(state(restored), state(p.a));
        }
      }
}

// A month voided on one device while the other disposed of the asset, heard by a third
// device a record a call in any order: where the void's reversal arrives before the
// disposal's removal of the month (and before the month itself), the removal takes the
// reversal as it would with the month here, so no reversal of nothing stands and the third
// device holds the books the other two hold.
TEST_F(SyncTest, AReversalThatArrivesBeforeItsMonthsRemovalGoesWithIt) {
  DevicePair p;
  const std::string asset = p.a.ok("create_fixed_asset", display_case(p.org, 1200000, 12))["id"];
  p.expense(p.a, "2026-01-20", 50000);
  EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
            "2 jurnal penyusutan berhasil dibuat.");
  const json made = p.sent(p.a);
  EXPECT_EQ(p.b.ok("apply_remote_changes", apply_input(made, p.org))["errors"], json::array());
  const std::string february = DevicePair::rows(p.a, p.org,
                                                {{"SELECT id FROM journal_entries WHERE organization_id = ?1 AND "
                                                  "source_type = 'depreciation' AND date = '2026-02-28'",
                                                  1}})
                                   .at(0);
  p.a.ok("delete_journal_entry", {{"journalEntryId", february}});
  p.b.ok("delete_fixed_asset", {{"assetId", asset}});
  const json from_a = p.sent(p.a), from_b = p.sent(p.b);
  for (const json* from : {&from_a, &from_b})
    EXPECT_EQ((from == &from_a ? p.b : p.a).ok("apply_remote_changes", apply_input(*from, p.org))["errors"],
              json::array());

  const auto state = [&](Device& d) {
    return DevicePair::rows(
        d, p.org,
        {{"SELECT 'entry', id, source_type FROM journal_entries WHERE organization_id = ?1 ORDER BY id", 3},
         {"SELECT 'asset', id FROM fixed_assets WHERE organization_id = ?1", 2},
         {DevicePair::kBalances, 3}});
  };
  ASSERT_EQ(state(p.b), state(p.a));
  std::vector<json> all(made.begin(), made.end());
  all.insert(all.end(), from_a.begin(), from_a.end());
  all.insert(all.end(), from_b.begin(), from_b.end());
  // Reversed (the removal of the month before the void's reversal), and the reversal alone
  // first with the rest reversed (the removal then comes after it and before the month).
  const auto reversal = std::find_if(all.begin(), all.end(), [](const json& r) {
    return r["entity_type"] == "journal_entry" && r["data"].value("source_type", "") == "reversal";
  });
  ASSERT_NE(reversal, all.end());
  std::vector<json> reversal_first(all.rbegin(), all.rend());
  reversal_first.insert(reversal_first.begin(), *reversal);
  for (const auto& [what, order] : {std::pair{"reversed", std::vector<json>(all.rbegin(), all.rend())},
                                    std::pair{"the reversal first", reversal_first}}) {
    SCOPED_TRACE(what);
    Device c;
    c.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", p.org}}}});
    for (const json& r : order)
      EXPECT_EQ(c.ok("apply_remote_changes", apply_input(json::array({r}), p.org))["errors"], json::array());
    EXPECT_EQ(c.ok("count_sync_waiting", {{"organizationId", p.org}}), 0);
    EXPECT_EQ(state(c), state(p.a));
  }
}

// A month posted again (its first charge voided) on a device that had not heard of the
// asset's disposal, then voided on a third device that had not either. The disposing
// device never held that charge: its removal takes it while it stands, and leaves it
// voided with its reversal, as it leaves the voided months it knew of. Whether the
// disposing device hears of the standing charge before its void, or the device that
// posted it hears of the disposal before the void, every device and one restored from
// each hold the same books: the charge voided with its reversal, the months the disposal
// knew of gone.
TEST_F(SyncTest, AMonthPostedAgainAndVoidedApartFromTheAssetsDisposalStandsVoidedEverywhere) {
  for (const bool disposal_first : {true, false}) {
    SCOPED_TRACE(disposal_first ? "the disposing device's records first" : "the disposing device's records last");
    DevicePair p;
    Device c;  // the device that disposes of the asset
    c.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", p.org}}}});
    const auto hand = [&](const json& records, std::initializer_list<Device*> to) {
      for (Device* d : to)
        EXPECT_EQ(d->ok("apply_remote_changes", apply_input(records, p.org))["errors"], json::array());
    };
    const auto charges = [&](Device& d, const char* source_type) {
      return DevicePair::rows(
          d, p.org,
          {{std::string("SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_type = '") + source_type +
                "' ORDER BY date, id",
            1}});
    };
    const std::string asset = p.a.ok("create_fixed_asset", display_case(p.org, 1200000, 12))["id"];
    p.expense(p.a, "2026-01-20", 50000);
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
              "2 jurnal penyusutan berhasil dibuat.");
    hand(p.sent(p.a), {&p.b, &c});

    c.ok("delete_fixed_asset", {{"assetId", asset}});
    p.a.ok("delete_journal_entry", {{"journalEntryId", charges(p.a, "depreciation").at(1)}});
    const std::vector<std::string> standing = charges(p.a, "depreciation");
    EXPECT_EQ(p.a.ok("run_depreciation", {{"organizationId", p.org}, {"upToDate", "2026-03-31"}}),
              "1 jurnal penyusutan berhasil dibuat.");
    std::string again;
    for (const std::string& id : charges(p.a, "depreciation"))
      if (std::find(standing.begin(), standing.end(), id) == standing.end()) again = id;
    ASSERT_FALSE(again.empty());
    hand(p.sent(p.a), {&p.b, &c});  // the disposing device hears of it standing
    p.b.ok("delete_journal_entry", {{"journalEntryId", again}});

    const json from_a = p.sent(p.a), from_b = p.sent(p.b), from_c = p.sent(c);
    for (int round = 0; round < 2; ++round) {
      if (disposal_first) hand(from_c, {&p.a, &p.b});
      hand(from_b, {&p.a, &c});
      hand(from_a, {&p.b, &c});
      if (!disposal_first) hand(from_c, {&p.a, &p.b});
    }

    const auto state = [&](Device& d) {
      std::vector<std::string> out = DevicePair::rows(
          d, p.org,
          {{"SELECT 'entry', id, source_type, COALESCE(source_id, '') FROM journal_entries WHERE organization_id = ?1 "
            "ORDER BY id",
            4},
           {"SELECT 'asset', id FROM fixed_assets WHERE organization_id = ?1", 2},
           {DevicePair::kBalances, 3}});
      out.push_back(d.ok("list_fixed_assets", {{"organizationId", p.org}}).dump());
      return out;
    };
    EXPECT_EQ(charges(p.a, "voided"), std::vector<std::string>{again});
    EXPECT_EQ(DevicePair::rows(p.a, p.org,
                               {{"SELECT source_id FROM journal_entries WHERE organization_id = ?1 AND "
                                 "source_type = 'reversal'",
                                 1}}),
              std::vector<std::string>{again});
    EXPECT_EQ(charges(p.a, "depreciation"), std::vector<std::string>{});
    EXPECT_EQ(state(p.b), state(p.a));
    EXPECT_EQ(state(c), state(p.a));
    for (Device* from : {&p.a, &p.b, &c}) {
      Device restored;
      restored.ok("create_organization",
                  {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", p.org}}}});
      EXPECT_EQ(restored.ok("apply_remote_changes",
                            apply_input(from->ok("export_all_for_sync", {{"organizationId", p.org}}), p.org))["errors"],
                json::array());
      EXPECT_EQ(state(restored), state(p.a));
    }
  }
}

TEST_F(SyncTest, AnEntryHoldsExactlyTheLinesOfItsRecordAndNeverTakesAnotherEntrysLine) {
  const std::string capital = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  const std::string loan = manual_entry("Pinjaman", "1-1000", "2-2000", 400);
  const json loan_data = ok("get_journal_sync_payload", {{"journalEntryId", loan}})["data"];
  const json capital_data = ok("get_journal_sync_payload", {{"journalEntryId", capital}})["data"];
  auto lines_of = [&](const std::string& entry) {
    std::vector<std::string> ids;
    auto st = sql().query("SELECT id FROM journal_lines WHERE journal_entry_id = ?1 ORDER BY id", entry);
    while (st.step()) ids.push_back(st.text(0));
    return ids;
  };

  // Applied again with new line ids and a new amount: the old lines go.
  json renewed = capital_data;
  renewed["lines"][0]["id"] = "new-debit";
  renewed["lines"][1]["id"] = "new-credit";
  renewed["lines"][0]["debit_amount"] = 1500;
  renewed["lines"][1]["credit_amount"] = 1500;
  json r = ok("apply_remote_changes", apply_input(json::array({record("journal_entry", capital, "update", renewed)})));
  EXPECT_EQ(r["errors"], json::array());
  EXPECT_EQ(lines_of(capital), (std::vector<std::string>{"new-credit", "new-debit"}));
  for (const json& old : capital_data["lines"])
    EXPECT_EQ(count("journal_lines WHERE id = '" + old["id"].get<std::string>() + "'"), 0);
  const std::map<std::string, std::pair<double, double>> expected = {
      {"1-1000", {1500 + 400, 0}}, {"3-1000", {0, 1500}}, {"2-2000", {0, 400}}};
  EXPECT_EQ(trial_balance(sql(), org_), expected);

  // A line id that is another entry's, or one id used twice, is refused whole:
  // the other entry keeps its line and every balance stays.
  const std::string loan_line = loan_data["lines"][0]["id"];
  json takes_loan_line = renewed;
  takes_loan_line["lines"][0]["id"] = loan_line;
  json twice = renewed;
  twice["lines"][1]["id"] = "new-debit";
  const struct {
    const char* what;
    json record;
    std::string error;
  } refused[] = {
      {"another entry's line", record("journal_entry", capital, "update", takes_loan_line),
       "journal_entry/" + capital + ": Baris jurnal " + loan_line +
           " milik jurnal lain di perangkat ini; jurnal tidak diterapkan"},
      {"a new entry with another entry's line", record("journal_entry", "fresh", "create", takes_loan_line),
       "journal_entry/fresh: Baris jurnal " + loan_line +
           " milik jurnal lain di perangkat ini; jurnal tidak diterapkan"},
      {"one line id twice", record("journal_entry", capital, "update", twice),
       "journal_entry/" + capital + ": Baris jurnal new-debit muncul dua kali; jurnal tidak diterapkan"},
  };
  const auto before = books_of(sql());
  for (const auto& c : refused) {
    r = ok("apply_remote_changes", apply_input(json::array({c.record})));
    EXPECT_EQ(r["errors"], json::array({c.error})) << c.what;
    EXPECT_EQ(books_of(sql()), before) << c.what;
    EXPECT_EQ(trial_balance(sql(), org_), expected) << c.what;
  }
  EXPECT_EQ(count("journal_entries WHERE id = 'fresh'"), 0);
}

// A document's lines are exactly those its newest record names: one it no longer names goes,
// and a record naming none takes them all, but only that document's.
TEST_F(SyncTest, ADocumentKeepsOnlyTheLinesItsRecordNames) {
  const std::string customer = contact("Bu Sari", "customer");
  const json two_lines =
      json::array({{{"product_id", nullptr}, {"description", "Kopi"}, {"quantity", 1}, {"unit_price", 2500}},
                   {{"product_id", nullptr}, {"description", "Gula"}, {"quantity", 2}, {"unit_price", 1000}}});
  const std::string changed = invoice(customer, two_lines)["id"];
  const std::string other = invoice(customer, two_lines)["id"];
  const auto lines_of = [&](const std::string& id) { return count("invoice_lines WHERE invoice_id = '" + id + "'"); };
  ASSERT_EQ(lines_of(changed), 2);
  json data = ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", changed}, {"action", "update"}})["data"];
  ASSERT_EQ(data["document_lines"].size(), 2u);
  const struct {
    const char* what;
    json lines;
    int64_t left;
  } cases[] = {
      {"the first line alone", json::array({data["document_lines"][0]}), 1},
      {"no line", json::array(), 0},
  };
  int newer = 0;
  for (const auto& c : cases) {
    data["document_lines"] = c.lines;
    data["updated_at"] = "2099-01-0" + std::to_string(++newer) + "T00:00:00+00:00";
    const json r =
        ok("apply_remote_changes", apply_input(json::array({record("invoice", changed, "update", data)}), org_));
    EXPECT_EQ(r["errors"], json::array()) << c.what;
    EXPECT_EQ(lines_of(changed), c.left) << c.what;
    EXPECT_EQ(lines_of(other), 2) << c.what;
  }
}

TEST_F(SyncTest, ExportCarriesEachRowOnceInTypeOrderWithTypedSortedColumns) {
  fill_books();
  const std::string kopi = sql().query_text("SELECT id FROM products").value_or("");
  sql().execute("UPDATE products SET is_active = 0, category = 'Minuman' WHERE id = ?1", kopi);

  const bridge::Reply reply = call("export_all_for_sync", {{"organizationId", org_}});
  ASSERT_TRUE(reply.ok);
  const json records = reply.value();

  std::vector<std::string> types;
  for (const json& r : records) {
    if (types.empty() || types.back() != r["entity_type"]) types.push_back(r["entity_type"]);
    EXPECT_EQ(r["action"], "create");
    EXPECT_EQ(r["entity_id"], r["data"]["id"]);
    EXPECT_EQ(r["timestamp"], records[0]["timestamp"]);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"account", "contact", "product", "journal_entry", "invoice", "bill",
                                             "stock_move"}));
  EXPECT_EQ(records.size(),
            static_cast<size_t>(count("accounts") + count("contacts") + count("products") + count("journal_entries") +
                                count("bills") + count("invoices") + count("stock_moves")));

  // Keys sorted, flags as integers, amounts as JSON numbers, NULL as null.
  EXPECT_NE(reply.body.find(R"({"account_type":"asset","code":"1-1000","created_at":)"), std::string::npos);
  EXPECT_NE(reply.body.find(R"("total_amount":1500.0)"), std::string::npos);
  for (const json& r : records) {
    const json& d = r["data"];
    if (r["entity_type"] == "account") {
      EXPECT_TRUE(d["is_active"].is_number_integer());
    }
    if (r["entity_type"] == "product") {
      EXPECT_EQ(d["is_active"], 0);
      EXPECT_FALSE(d["is_active"].is_boolean());
      // Every column travels: a restored device shows the same product.
      EXPECT_TRUE(d["selling_price"].is_number());
      EXPECT_EQ(d["category"], "Minuman");
    }
    if (r["entity_type"] == "contact") {
      EXPECT_TRUE(d["email"].is_null());
    }
    if (r["entity_type"] == "journal_entry") {
      EXPECT_EQ(d["is_posted"], 1);
      ASSERT_TRUE(d["lines"].is_array());
      EXPECT_GE(d["lines"].size(), 2u);
      for (const json& line : d["lines"]) {
        std::vector<std::string> keys;
        for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"account_code", "account_id", "account_name", "account_type",
                                                  "credit_amount", "debit_amount", "description", "id"}));
      }
    }
  }
}

// Small books written row by row, so that every value is known: the reply is
// compared whole, key order included, with the records the page and the cloud
// peer have always read.
TEST_F(SyncTest, ExportRepliesWithEveryRecordExactlyAsBefore) {
  clock::set_fixed(clock::parse_rfc3339("2026-03-05T08:00:00Z"));
  const std::string t = "2026-01-02T03:04:05+00:00";
  sql().execute(
      "INSERT INTO organizations (id, name, business_type, created_at, updated_at) "
      "VALUES ('o', 'Toko \"Ünïcode\"', 'retail', ?1, ?1)",
      t);
  sql().execute(
      "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
      "updated_at) VALUES ('a1', 'o', '1-1000', 'Kas — Tunai ☕', 'asset', NULL, 1, ?1, ?1), "
      "('a2', 'o', '4-1000', 'Pendapatan \\ \"Jasa\"', 'revenue', 'a1', 0, ?1, ?1)",
      t);
  sql().execute(
      "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
      "updated_at) VALUES ('c1', 'o', 'Bu Sàri 東京', 'both', NULL, '0812', 'Jl. Baris\nDua\tTab' || char(1), "
      "NULL, ?1, ?1)",
      t);
  sql().execute(
      "INSERT INTO products (id, organization_id, name, sku, unit, average_cost, quantity_on_hand, is_active, "
      "created_at, updated_at, category, selling_price) VALUES ('p1', 'o', 'Kopi 🫘', NULL, 'kg', 1234.5678, 0.1, "
      "1, ?1, ?1, 'Minuman', 99), ('p2', 'o', 'Gula', 'G-1', 'pcs', 1e20, 3, 0, ?1, ?1, NULL, 0)",
      t);
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
      "is_posted, created_at, updated_at) VALUES ('e1', 'o', 1, '2026-03-01', 'Jual ½ kg', "
      "'invoice', 'i1', 1, ?1, ?1), ('e2', 'o', 9007199254740993, '2026-03-02', 'Tanpa baris', NULL, NULL, 0, ?1, ?1)",
      t);
  sql().execute(
      "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount, description) "
      "VALUES ('l1', 'e1', 'a1', 617.28, 0, NULL), ('l2', 'e1', 'a2', 0, 617.28, 'Pendapatan “kopi”')");
  sql().execute(
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at) VALUES ('i1', 'o', 'INV-001', 'c1', '2026-03-01', "
      "'2026-03-31', 'partial', 617.28, 'e1', 'Catatan: ✓', ?1, ?1)",
      t);
  sql().execute(
      "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, created_at) "
      "VALUES ('ip1', 'i1', 'o', 100, '2026-03-03', NULL, ?1)",
      t);
  sql().execute(
      "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
      "journal_entry_id, notes, created_at, updated_at) VALUES ('b1', 'o', 'B/7', 'c1', '2026-03-02', "
      "'2026-04-01', 'unpaid', 1500, NULL, NULL, ?1, ?1)",
      t);

  const bridge::Reply reply = call("export_all_for_sync", {{"organizationId", "o"}});
  clock::set_fixed(std::nullopt);
  ASSERT_TRUE(reply.ok) << reply.body;

  const std::string now = "2026-03-05T08:00:00+00:00";
  auto rec = [&](const char* type, const char* id, ordered_json data) {
    return ordered_json{
        {"entity_type", type}, {"entity_id", id}, {"action", "create"}, {"data", data}, {"timestamp", now}};
  };
  const ordered_json expected = ordered_json::array({
      rec("account", "a1",
          {{"account_type", "asset"},
           {"code", "1-1000"},
           {"created_at", t},
           {"id", "a1"},
           {"is_active", 1},
           {"name", "Kas — Tunai ☕"},
           {"organization_id", "o"},
           {"parent_id", nullptr},
           {"updated_at", t}}),
      rec("account", "a2",
          {{"account_type", "revenue"},
           {"code", "4-1000"},
           {"created_at", t},
           {"id", "a2"},
           {"is_active", 0},
           {"name", "Pendapatan \\ \"Jasa\""},
           {"organization_id", "o"},
           {"parent_id", "a1"},
           {"updated_at", t}}),
      rec("contact", "c1",
          {{"address", "Jl. Baris\nDua\tTab\x01"},
           {"contact_type", "both"},
           {"created_at", t},
           {"email", nullptr},
           {"id", "c1"},
           {"name", "Bu Sàri 東京"},
           {"organization_id", "o"},
           {"phone", "0812"},
           {"tax_id", nullptr},
           {"updated_at", t}}),
      rec("product", "p1",
          {{"average_cost", 1234.5678},
           {"category", "Minuman"},
           {"created_at", t},
           {"id", "p1"},
           {"is_active", 1},
           {"name", "Kopi 🫘"},
           {"organization_id", "o"},
           {"quantity_on_hand", 0.1},
           {"selling_price", 99.0},
           {"sku", nullptr},
           {"stock_from_moves", 0},
           {"unit", "kg"},
           {"updated_at", t}}),
      rec("product", "p2",
          {{"average_cost", 1e20},
           {"category", nullptr},
           {"created_at", t},
           {"id", "p2"},
           {"is_active", 0},
           {"name", "Gula"},
           {"organization_id", "o"},
           {"quantity_on_hand", 3.0},
           {"selling_price", 0.0},
           {"sku", "G-1"},
           {"stock_from_moves", 0},
           {"unit", "pcs"},
           {"updated_at", t}}),
      rec("journal_entry", "e1",
          {{"created_at", t},
           {"date", "2026-03-01"},
           {"description", "Jual ½ kg"},
           {"entry_number", 1},
           {"id", "e1"},
           {"is_posted", 1},
           {"lines", ordered_json::array({{{"account_code", "1-1000"},
                                           {"account_id", "a1"},
                                           {"account_name", "Kas — Tunai ☕"},
                                           {"account_type", "asset"},
                                           {"credit_amount", 0.0},
                                           {"debit_amount", 617.28},
                                           {"description", nullptr},
                                           {"id", "l1"}},
                                          {{"account_code", "4-1000"},
                                           {"account_id", "a2"},
                                           {"account_name", "Pendapatan \\ \"Jasa\""},
                                           {"account_type", "revenue"},
                                           {"credit_amount", 617.28},
                                           {"debit_amount", 0.0},
                                           {"description", "Pendapatan “kopi”"},
                                           {"id", "l2"}}})},
           {"organization_id", "o"},
           {"original_number", nullptr},
           {"source_id", "i1"},
           {"source_type", "invoice"},
           {"stock_count_lines", ordered_json::array()},
           {"updated_at", t},
           {"voided_source_type", nullptr}}),
      rec("journal_entry", "e2",
          {{"created_at", t},
           {"date", "2026-03-02"},
           {"description", "Tanpa baris"},
           {"entry_number", int64_t{9007199254740993}},
           {"id", "e2"},
           {"is_posted", 0},
           {"lines", ordered_json::array()},
           {"organization_id", "o"},
           {"original_number", nullptr},
           {"source_id", nullptr},
           {"source_type", nullptr},
           {"stock_count_lines", ordered_json::array()},
           {"updated_at", t},
           {"voided_source_type", nullptr}}),
      rec("invoice", "i1",
          {{"contact_id", "c1"},
           {"created_at", t},
           {"date", "2026-03-01"},
           {"document_lines", ordered_json::array()},
           {"due_date", "2026-03-31"},
           {"id", "i1"},
           {"invoice_number", "INV-001"},
           {"journal_entry_id", "e1"},
           {"notes", "Catatan: ✓"},
           {"organization_id", "o"},
           {"original_number", nullptr},
           {"payments", ordered_json::array({{{"amount", 100.0},
                                              {"created_at", t},
                                              {"date", "2026-03-03"},
                                              {"id", "ip1"},
                                              {"journal_entry_id", nullptr},
                                              {"notes", nullptr}}})},
           {"status", "partial"},
           {"total_amount", 617.28},
           {"updated_at", t}}),
      rec("bill", "b1",
          {{"bill_number", "B/7"},
           {"category", "expense"},
           {"contact_id", "c1"},
           {"created_at", t},
           {"date", "2026-03-02"},
           {"document_lines", ordered_json::array()},
           {"due_date", "2026-04-01"},
           {"id", "b1"},
           {"journal_entry_id", nullptr},
           {"notes", nullptr},
           {"organization_id", "o"},
           {"original_number", nullptr},
           {"payments", ordered_json::array()},
           {"status", "unpaid"},
           {"total_amount", 1500.0},
           {"updated_at", t}}),
  });
  // Parsed in order, so a key out of place fails as surely as a wrong value;
  // and the text itself is the compact form the bridge always sent.
  EXPECT_EQ(ordered_json::parse(reply.body), expected);
  EXPECT_EQ(reply.body, expected.dump());
}

TEST_F(SyncTest, JournalPayloadAndIdsFollowTheEntriesWhateverTheOrganization) {
  const std::string entry = manual_entry("Setoran modal", "1-1000", "3-1000", 1000);
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, created_at, "
      "updated_at) VALUES ('bare', ?1, 99, '2026-03-03', 'Tanpa baris', 'x', 'x')",
      org_);

  const json payload = ok("get_journal_sync_payload", {{"journalEntryId", entry}});
  EXPECT_EQ(payload["entity_type"], "journal_entry");
  EXPECT_EQ(payload["entity_id"], entry);
  EXPECT_EQ(payload["data"]["organization_id"], org_);
  EXPECT_EQ(payload["data"]["lines"].size(), 2u);
  EXPECT_EQ(ok("get_journal_sync_payload", {{"journalEntryId", "bare"}})["data"]["lines"], json::array());
  EXPECT_TRUE(ok("get_journal_sync_payload", {{"journalEntryId", "no-such-entry"}}).is_null());

  auto ids = ok("list_journal_ids_for_org", {{"organizationId", org_}}).get<std::vector<std::string>>();
  std::vector<std::string> expected = {"bare", entry};
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(ok("list_journal_ids_for_org", {{"organizationId", "no-such-org"}}), json::array());
  EXPECT_EQ(ok("export_all_for_sync", {{"organizationId", "no-such-org"}}), json::array());
}

// A record without the time of its writing: pages are written at different
// moments, the rows they carry are not.
json without_timestamp(json record) {
  record.erase("timestamp");
  return record;
}

TEST_F(SyncTest, PagedExportPutTogetherIsTheWholeExportWhateverThePageSize) {
  fill_books();
  json whole = json::array();
  for (const json& r : ok("export_all_for_sync", {{"organizationId", org_}})) whole.push_back(without_timestamp(r));
  const int64_t n = static_cast<int64_t>(whole.size());
  ASSERT_GT(n, 3);

  // limit, or nullopt for the default; a page that ends exactly on the last
  // record still names an (empty) next page.
  for (const std::optional<int64_t> limit :
       {std::optional<int64_t>(1), std::optional<int64_t>(2), std::optional<int64_t>(n - 1), std::optional<int64_t>(n),
        std::optional<int64_t>(n + 1), std::optional<int64_t>()}) {
    const int64_t size = limit.value_or(sync::kSyncPageRecords);
    SCOPED_TRACE("limit " + std::to_string(size));
    json pieced = json::array();
    json cursor = nullptr;
    int64_t pages = 0;
    do {
      json args = {{"organizationId", org_}, {"cursor", cursor}};
      if (limit) args["limit"] = *limit;
      const json page = ok("export_sync_page", args);
      ++pages;
      ASSERT_LE(static_cast<int64_t>(page["records"].size()), size);
      for (const json& r : page["records"]) pieced.push_back(without_timestamp(r));
      cursor = page["next_cursor"];
      ASSERT_TRUE(cursor.is_null() || page["records"].size() == static_cast<size_t>(size));
    } while (!cursor.is_null() && pages <= n + 1);
    EXPECT_EQ(pieced, whole);
    EXPECT_EQ(pages, n / size + 1);
  }
}

TEST_F(SyncTest, PagedExportResumesAtItsCursorAndRefusesABadOne) {
  fill_books();
  const json whole = ok("export_all_for_sync", {{"organizationId", org_}});
  const auto page = [&](const json& cursor, int64_t limit) {
    return ok("export_sync_page", {{"organizationId", org_}, {"cursor", cursor}, {"limit", limit}});
  };

  // The cursor names the last record sent; asking again with it (a failed
  // push tried again) gives the same page.
  const json first = page(nullptr, 1);
  EXPECT_EQ(first["next_cursor"], "account:" + whole[0]["entity_id"].get<std::string>());
  const json second = page(first["next_cursor"], 3);
  EXPECT_EQ(page(first["next_cursor"], 3)["records"].size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(without_timestamp(second["records"][i]), without_timestamp(whole[1 + i])) << i;

  // A cursor past a type's last id goes on with the next type (in the order of
  // application: bills after invoices, then stock moves).
  std::vector<json> bills;
  for (const json& r : whole)
    if (r["entity_type"] == "bill" || r["entity_type"] == "stock_move") bills.push_back(without_timestamp(r));
  const json after_invoices = page("invoice:~", 50);
  ASSERT_EQ(after_invoices["records"].size(), bills.size());
  for (size_t i = 0; i < bills.size(); ++i) EXPECT_EQ(without_timestamp(after_invoices["records"][i]), bills[i]);
  EXPECT_TRUE(after_invoices["next_cursor"].is_null());

  EXPECT_EQ(ok("export_sync_page", {{"organizationId", "no-such-org"}}),
            json({{"records", json::array()}, {"next_cursor", nullptr}}));

  const struct {
    json cursor;
    int64_t limit;
    const char* error;
  } refused[] = {
      {nullptr, 0, "Batas halaman sinkronisasi"},
      {nullptr, -1, "Batas halaman sinkronisasi"},
      {nullptr, sync::kMaxSyncPageRecords + 1, "Batas halaman sinkronisasi"},
      {"invoices:x", 1, "Kursor sinkronisasi tidak valid"},
      {"account", 1, "Kursor sinkronisasi tidak valid"},
      {"x' OR 1=1 --:a", 1, "Kursor sinkronisasi tidak valid"},
  };
  for (const auto& c : refused) {
    const bridge::Reply reply =
        call("export_sync_page", {{"organizationId", org_}, {"cursor", c.cursor}, {"limit", c.limit}});
    ASSERT_FALSE(reply.ok) << c.cursor << " " << c.limit;
    EXPECT_NE(reply.error_text().find(c.error), std::string::npos) << reply.error_text();
  }
}

TEST_F(SyncTest, RecordsApplyInTypeOrderAndUnknownTypesOrActionsAreSkipped) {
  const std::string cash = account("1-1000");
  const std::string capital = account("3-1000");
  const json entry_data = {{"organization_id", org_},
                           {"entry_number", 40},
                           {"date", "2026-03-04"},
                           {"description", "Dari perangkat lain"},
                           {"source_type", "manual"},
                           {"source_id", nullptr},
                           {"is_posted", 1},
                           {"created_at", "2026-03-04T01:00:00+00:00"},
                           {"updated_at", "2026-03-04T01:00:00+00:00"},
                           {"lines", json::array({{{"id", "l1"},
                                                   {"account_id", "acc-new"},
                                                   {"debit_amount", 300},
                                                   {"credit_amount", 0},
                                                   {"description", nullptr}},
                                                  {{"id", "l2"},
                                                   {"account_id", capital},
                                                   {"debit_amount", 0},
                                                   {"credit_amount", 300},
                                                   {"description", nullptr}}})}};
  const json account_data = {{"organization_id", org_}, {"code", "1-1100"},  {"name", "Kas Kecil"},
                             {"account_type", "asset"}, {"parent_id", cash}, {"is_active", 1}};
  const json customer = {{"organization_id", org_}, {"name", "Pak Budi"}, {"contact_type", "customer"}};
  const json bill_data = {{"organization_id", org_}, {"bill_number", "BILL-0001"}, {"contact_id", "k1"},
                          {"date", "2026-03-04"},    {"due_date", "2026-04-04"},   {"status", "unpaid"},
                          {"total_amount", 300},     {"journal_entry_id", "e1"},   {"notes", nullptr}};
  json renamed = customer;
  renamed["name"] = "Pak Budi Santoso";

  // Dependents first on the wire; the bill also names the contact and entry.
  const json result =
      ok("apply_remote_changes",
         apply_input(json::array(
             {record("bill", "b1", "create", bill_data), record("journal_entry", "e1", "create", entry_data),
              record("payment", "p1", "create", json::object()), record("contact", "k1", "create", customer),
              record("Account", "x1", "create", account_data), record("account", "acc-new", "upsert", account_data),
              record("account", "acc-new", "Create", account_data),
              record("account", "acc-new", "update", account_data), record("contact", "k1", "update", renamed)})));
  EXPECT_EQ(result["errors"], json::array());
  EXPECT_EQ(result["applied"], 5);
  EXPECT_EQ(result["skipped"], 4);
  EXPECT_EQ(sql().query_text("SELECT name FROM contacts WHERE id = 'k1'"), "Pak Budi Santoso");
  EXPECT_EQ(sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = 'e1'"), 40);
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id = 'e1'"), 2);
  EXPECT_EQ(sql().query_text("SELECT journal_entry_id FROM bills WHERE id = 'b1'"), "e1");
  EXPECT_EQ(count("accounts WHERE id = 'x1'"), 0);
  EXPECT_EQ(
      ok("apply_remote_changes", apply_input(json::array())),
      (json{{"applied", 0}, {"skipped", 0}, {"errors", json::array()}, {"renumbered", json::array()}, {"waiting", 0}}));
}

TEST_F(SyncTest, ValuesAreReadByKindWithTheirDefaults) {
  clock::set_fixed(clock::parse_rfc3339("2026-03-05T08:00:00Z"));
  const std::string now = clock::now_rfc3339();
  const json base = {{"organization_id", org_}, {"name", "Gula"}, {"unit", "kg"}, {"sku", "G-1"}};
  struct Case {
    const char* what;
    json extra;
    double cost;
    int64_t active;
    std::string created, updated;
  };
  const std::vector<Case> cases = {
      {"both times missing", json::object(), 0, 1, now, now},
      {"only created_at",
       {{"created_at", "2026-01-01T00:00:00+00:00"}},
       0,
       1,
       "2026-01-01T00:00:00+00:00",
       "2026-01-01T00:00:00+00:00"},
      {"flag as boolean", {{"is_active", false}}, 0, 1, now, now},
      {"flag as 0.0", {{"is_active", 0.0}}, 0, 1, now, now},
      {"flag as integer 0", {{"is_active", 0}}, 0, 0, now, now},
      {"amount as integer", {{"average_cost", 1500}}, 1500, 1, now, now},
  };
  // Each case a row of its own: a record older than the row it would replace leaves it.
  for (const Case& c : cases) {
    json data = base;
    data.update(c.extra);
    const std::string id = std::string("p-") + c.what;
    const json r = ok("apply_remote_changes", apply_input(json::array({record("product", id, "create", data)})));
    EXPECT_EQ(r["errors"], json::array()) << c.what;
    auto st = sql().query("SELECT average_cost, is_active, created_at, updated_at FROM products WHERE id = ?1", id);
    ASSERT_TRUE(st.step()) << c.what;
    EXPECT_EQ(st.real(0), c.cost) << c.what;
    EXPECT_EQ(st.integer(1), c.active) << c.what;
    EXPECT_EQ(st.text(2), c.created) << c.what;
    EXPECT_EQ(st.text(3), c.updated) << c.what;
  }

  // An amount is a number, never text that reads as one: the record is refused whole.
  json as_text = base;
  as_text["average_cost"] = "1500";
  const json refused =
      ok("apply_remote_changes", apply_input(json::array({record("product", "p2", "create", as_text)})));
  ASSERT_EQ(refused["errors"].size(), 1u);
  EXPECT_NE(refused["errors"][0].get<std::string>().find("average_cost"), std::string::npos);
  EXPECT_EQ(count("products WHERE id = 'p2'"), 0);

  json entry = {{"organization_id", org_},
                {"entry_number", 7.0},
                {"date", "2026-03-05"},
                {"description", "x"},
                {"lines", json::array({{{"id", "e7-d"}, {"account_id", account("1-1000")}, {"debit_amount", 5}},
                                       {{"id", "e7-c"}, {"account_id", account("3-1000")}, {"credit_amount", 5}}})}};
  ok("apply_remote_changes", apply_input(json::array({record("journal_entry", "e7", "create", entry)})));
  // A whole number written with a fraction part is that number.
  EXPECT_EQ(sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = 'e7'"), 7);
  clock::set_fixed(std::nullopt);
}

TEST_F(SyncTest, ReplacingARowKeepsWhatRecordsDoNotCarry) {
  const std::string kopi = product("Kopi", 5, 1000, 2500);
  sql().execute("UPDATE products SET category = 'Minuman' WHERE id = ?1", kopi);
  const std::string customer = contact("Bu Sari", "customer");
  const json inv =
      invoice(customer,
              json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 900}}}));
  const std::string link =
      sql()
          .query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", inv["id"].get<std::string>())
          .value_or("");
  ASSERT_FALSE(link.empty());

  // The products page's update and the invoice as the create command
  // returned it (no journal_entry_id key).
  const json product_update = {{"organization_id", org_}, {"name", "Kopi Arabika"}, {"unit", "pcs"},
                               {"category", "Lain"},      {"selling_price", 9999},  {"average_cost", 1000},
                               {"quantity_on_hand", 5}};
  json invoice_result = inv;
  invoice_result["status"] = "paid";
  const json r =
      ok("apply_remote_changes", apply_input(json::array({record("product", kopi, "update", product_update),
                                                          record("invoice", inv["id"], "create", invoice_result)})));
  EXPECT_EQ(r["errors"], json::array());
  // Every column of the row travels: the category and price the record carries land.
  EXPECT_EQ(sql().query_text("SELECT name || '/' || category FROM products WHERE id = ?1", kopi), "Kopi Arabika/Lain");
  EXPECT_EQ(sql().query_real("SELECT selling_price FROM products WHERE id = ?1", kopi), 9999);
  // A record of an older device carries neither: the row keeps what it has.
  json older = product_update;
  older.erase("category");
  older.erase("selling_price");
  older["name"] = "Kopi Robusta";
  EXPECT_EQ(ok("apply_remote_changes", apply_input(json::array({record("product", kopi, "update", older)})))["errors"],
            json::array());
  EXPECT_EQ(sql().query_text("SELECT name || '/' || category FROM products WHERE id = ?1", kopi), "Kopi Robusta/Lain");
  EXPECT_EQ(sql().query_real("SELECT selling_price FROM products WHERE id = ?1", kopi), 9999);
  // The status is derived here from the payments held here (none), not taken from the record.
  EXPECT_EQ(sql().query_text("SELECT status FROM invoices WHERE id = ?1", inv["id"].get<std::string>()), "unpaid");
  EXPECT_EQ(sql().query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", inv["id"].get<std::string>()),
            link);
}

TEST_F(SyncTest, EntryLinesFollowTheRecordOrTheEntryIsRefusedWhole) {
  const std::string entry = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  json data = ok("get_journal_sync_payload", {{"journalEntryId", entry}})["data"];
  auto lines_here = [&] { return count("journal_lines WHERE journal_entry_id = '" + entry + "'"); };

  // An account id unknown here is found again by the code the line carries.
  json other_id = data;
  other_id["lines"][0]["account_id"] = "not-here";
  json r = ok("apply_remote_changes", apply_input(json::array({record("journal_entry", entry, "update", other_id)})));
  EXPECT_EQ(r["applied"], 1);
  EXPECT_EQ(lines_here(), 2);
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id = '" + entry + "' AND account_id = '" + account("1-1000") +
                  "' AND debit_amount = 1000"),
            1);

  // A line this device can neither resolve nor make, a missing line list and
  // an empty one: the entry is refused whole and listed; what stood, stands.
  json unresolvable = other_id;
  unresolvable["lines"][0].erase("account_code");
  json without_lines = data;
  without_lines.erase("lines");
  json no_lines = data;
  no_lines["lines"] = json::array();
  json line_without_id = data;
  line_without_id["lines"][1].erase("id");
  const struct {
    const char* what;
    json data;
    std::string error;
  } refused[] = {
      {"unknown account", unresolvable, "Akun not-here tidak ada di perangkat ini; jurnal tidak diterapkan"},
      {"no line list", without_lines, "Jurnal tanpa baris tidak diterapkan"},
      {"empty line list", no_lines, "Jurnal tanpa baris tidak diterapkan"},
      {"line without id", line_without_id, "Baris jurnal tanpa id; jurnal tidak diterapkan"},
  };
  const auto before = books_of(sql());
  for (const auto& c : refused) {
    json changed = c.data;
    changed["description"] = "Diubah";
    r = ok("apply_remote_changes", apply_input(json::array({record("journal_entry", entry, "update", changed)})));
    EXPECT_EQ(r["applied"], 0) << c.what;
    EXPECT_EQ(r["errors"], json::array({"journal_entry/" + entry + ": " + c.error})) << c.what;
    EXPECT_EQ(books_of(sql()), before) << c.what;
  }
  // A new entry refused the same way leaves no bare header behind.
  r = ok("apply_remote_changes", apply_input(json::array({record("journal_entry", "fresh", "create", no_lines)})));
  EXPECT_EQ(r["errors"].size(), 1u);
  EXPECT_EQ(count("journal_entries WHERE id = 'fresh'"), 0);

  // An older device's deletion of an entry is its void: the entry stays with its
  // lines, marked, and one reversal; a row that is not there counts as applied.
  ok("apply_remote_changes", apply_input(json::array({record("journal_entry", entry, "update", data)})));
  r = ok("apply_remote_changes", apply_input(json::array({record("journal_entry", entry, "delete", json::object()),
                                                          record("contact", "nobody", "delete", nullptr)}),
                                             org_));
  EXPECT_EQ(r["applied"], 2);
  EXPECT_EQ(count("journal_entries WHERE id = '" + entry + "' AND source_type = 'voided'"), 1);
  EXPECT_EQ(lines_here(), 2);
  EXPECT_EQ(count("journal_entries WHERE source_type = 'reversal' AND source_id = '" + entry + "'"), 1);
}

TEST_F(SyncTest, ARefusedRecordChangesNothingAndTheOthersStillApply) {
  fill_books();
  const std::string entry = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  const json good = ok("get_journal_sync_payload", {{"journalEntryId", entry}})["data"];
  const std::string invoice_entry = sql().query_text("SELECT journal_entry_id FROM invoices").value_or("");
  const std::string customer = sql().query_text("SELECT id FROM contacts WHERE name = 'Bu Sari'").value_or("");

  json both_sides = good;  // the table refuses a line with debit and credit
  both_sides["lines"][0]["credit_amount"] = both_sides["lines"][0]["debit_amount"];
  both_sides["lines"][1]["debit_amount"] = both_sides["lines"][1]["credit_amount"];
  json negative = good;
  negative["lines"][0]["debit_amount"] = -1000;
  negative["lines"][1]["credit_amount"] = -1000;
  json unbalanced = good;
  unbalanced["lines"][0]["debit_amount"] = 1200;
  json bad_date = good;
  bad_date["date"] = "05/03/2026";
  json huge_lines = good;  // balanced, but no book holds such a figure
  huge_lines["lines"][0]["debit_amount"] = 1e300;
  huge_lines["lines"][1]["credit_amount"] = 1e300;
  json bad_type = {{"organization_id", org_}, {"code", "9-9999"}, {"name", "X"}, {"account_type", "aset"}};

  struct Case {
    const char* what;
    json record;
    std::string error;  // a part of the error text
  };
  const std::string kDangling =
      "Data ini merujuk data yang tidak ada di perangkat ini, atau menggantikan data yang masih dipakai; tidak "
      "diterapkan";
  const std::vector<Case> cases = {
      {"line with both amounts", record("journal_entry", entry, "update", both_sides),
       "Satu baris jurnal hanya boleh berisi debit atau kredit, tidak keduanya"},
      {"negative amounts", record("journal_entry", entry, "update", negative),
       "Nilai baris jurnal tidak boleh negatif"},
      {"unbalanced lines", record("journal_entry", entry, "update", unbalanced), "Debit dan kredit tidak seimbang"},
      {"date not ISO", record("journal_entry", entry, "update", bad_date), "Tanggal tidak valid: 05/03/2026"},
      {"line amount past the bound", record("journal_entry", entry, "update", huge_lines),
       "Nilai tidak valid: angka terlalu besar"},
      {"product cost past the bound",
       record("product", "p-huge", "create",
              {{"organization_id", org_}, {"name", "X"}, {"unit", "kg"}, {"average_cost", 1e300}}),
       "Nilai tidak valid: angka terlalu besar"},
      {"unknown account type", record("account", "a9", "create", bad_type), "Isi data tidak sah; tidak diterapkan"},
      // An older device's partial edit arrives (see below); one of a row not here is refused.
      {"partial update of a contact not here",
       record("contact", "c-elsewhere", "update", {{"name", "Baru"}, {"contact_type", "both"}}), "organization_id"},
      {"data not an object", record("contact", "k9", "create", "Bu Sari"), "; tidak diterapkan"},
      {"delete an entry an invoice names", record("journal_entry", invoice_entry, "delete", json::object()),
       // An older device's deletion is a void, refused as the journal page refuses it.
       "sudah memiliki pembayaran"},
      {"delete a contact with documents", record("contact", customer, "delete", json::object()),
       "Data ini masih dipakai oleh data lain; tidak dihapus"},
      {"empty id",
       record("contact", "", "create", {{"organization_id", org_}, {"name", "X"}, {"contact_type", "both"}}),
       "ID data kosong"},
  };
  const auto before = books_of(sql());
  for (const Case& c : cases) {
    const json newcomer = record("contact", "k-new", "create",
                                 {{"organization_id", org_}, {"name", "Pak Andi"}, {"contact_type", "customer"}});
    const json r = ok("apply_remote_changes", apply_input(json::array({c.record, newcomer}), org_));
    ASSERT_EQ(r["errors"].size(), 1u) << c.what;
    const std::string error = r["errors"][0];
    const std::string prefix =
        c.record["entity_type"].get<std::string>() + "/" + c.record["entity_id"].get<std::string>() + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // The database's own English never reaches the user.
    for (const char* raw : {"constraint", "FOREIGN KEY", "failed", "SQL"})
      EXPECT_EQ(error.find(raw), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(r["applied"], 1) << c.what;
    EXPECT_EQ(count("contacts WHERE id = 'k-new'"), 1) << c.what;
    sql().execute("DELETE FROM contacts WHERE id = 'k-new'");
    sql().execute("DELETE FROM sync_deletions WHERE entity_id = 'k-new'");  // the next case makes it anew
    EXPECT_EQ(books_of(sql()), before) << c.what;
  }
  // A record that names a row not here yet is not refused: it changes nothing and waits
  // for that row (see SyncOrder); without an organization to keep it under it is refused.
  const json orphan = record("invoice", "i9", "create",
                             {{"organization_id", org_},
                              {"invoice_number", "INV-0900"},
                              {"contact_id", "nobody"},
                              {"date", "2026-03-02"},
                              {"due_date", "2026-04-02"},
                              {"status", "unpaid"},
                              {"total_amount", 5}});
  const json waits = ok("apply_remote_changes", apply_input(json::array({orphan}), org_));
  EXPECT_EQ(waits["errors"], json::array());
  EXPECT_EQ(waits["waiting"], 1);
  EXPECT_EQ(books_of(sql()), before);
  const json refused = ok("apply_remote_changes", {{"input", {{"entities", json::array({orphan})}}}});
  ASSERT_EQ(refused["errors"].size(), 1u);
  EXPECT_EQ(refused["errors"][0], "invoice/i9: " + kDangling);
}

// Refusals among many records of one call, wherever they fall (first, side by side, last,
// scattered): each is listed and leaves nothing, not even the rows written before it was
// refused, and every other record lands, so the books, their day rows and their reports
// are the source's.
TEST_F(SyncTest, RefusalsAmongManyRecordsOfOneCallLeaveExactlyTheOthers) {
  for (int i = 0; i < 40; ++i) {
    const std::string day = std::to_string(10 + i % 18);
    manual_entry("Penjualan " + std::to_string(i), "1-1000", "4-1000", 1000 + i, "2026-03-" + day);
  }
  const json exported = ok("export_all_for_sync", {{"organizationId", org_}});
  const auto source = books_of(sql());
  const DerivedFigures figures = derived_figures(bridge_, *db_, org_);
  std::vector<json> entries;
  json others = json::array();
  for (const json& r : exported) (r["entity_type"] == "journal_entry" ? entries.push_back(r) : others.push_back(r));
  ASSERT_EQ(entries.size(), 40u);
  const std::string taken_line = entries[0]["data"]["lines"][1]["id"];

  // Refused after writing: the entry and its first line are in when its second line turns
  // out to be another entry's. Refused before writing: its lines do not balance.
  const auto refused = [&](size_t k) {
    json data = entries[k % entries.size()]["data"];
    const std::string id = "ditolak-" + std::to_string(k);
    data["id"] = id;
    data["entry_number"] = 500 + static_cast<int>(k);
    data["lines"][0]["id"] = id + "-1";
    if (k % 2 == 0) data["lines"][1]["id"] = taken_line;
    else data["lines"][1]["id"] = id + "-2", data["lines"][0]["debit_amount"] = 1;
    return record("journal_entry", id, "create", data);
  };
  std::vector<std::pair<std::string, std::set<size_t>>> cases = {
      {"right after the first entry", {1}},
      {"side by side", {7, 8, 9, 10}},
      {"last", {40}},
      {"every other", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
  };
  std::mt19937 rng(11);
  for (int n = 0; n < 3; ++n) {
    std::set<size_t> places;
    for (int k = 0; k < 6; ++k) places.insert(1 + rng() % 40);
    cases.push_back({"scattered, seed " + std::to_string(n), places});
  }
  for (const auto& [what, places] : cases) {
    SCOPED_TRACE(what);
    // Before the entry at each place (a place past the last is after it), one refused record.
    json call = others;
    std::set<std::string> expected;
    for (size_t i = 0; i <= entries.size(); ++i) {
      if (places.count(i) > 0) {
        const json bad = refused(i);
        expected.insert(bad["entity_id"].get<std::string>());
        call.push_back(bad);
      }
      if (i < entries.size()) call.push_back(entries[i]);
    }
    Device other;
    other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    const json r = other.ok("apply_remote_changes", apply_input(call));
    std::set<std::string> listed;
    for (const json& e : r["errors"]) {
      const std::string text = e;
      ASSERT_EQ(text.rfind("journal_entry/ditolak-", 0), 0u) << text;
      listed.insert(text.substr(std::string("journal_entry/").size(), text.find(':') - 14));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(r["applied"], exported.size());
    EXPECT_EQ(other.books(), source);
    EXPECT_EQ(derived_figures(other.bridge, *other.db, org_), figures);
  }
}

// Records from outside are read as hostile: each case names another organization's
// row, or carries a value no device writes, and is refused whole with a reason, while
// the file (both organizations' rows) stays exactly as it was.
TEST_F(SyncTest, HostileRecordsAreRefusedWholeAndChangeNothing) {
  fill_books();
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  const auto id_of = [&](const std::string& query, const std::string& organization_id) {
    return sql().query_text(query, organization_id).value_or("");
  };
  const std::string their_cash = id_of("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", other);
  ok("create_contact", {{"input", {{"organization_id", other}, {"name", "Milik B"}, {"contact_type", "both"}}}});
  const std::string their_contact = id_of("SELECT id FROM contacts WHERE organization_id = ?1", other);
  const std::string their_entry =
      ok("create_journal_entry",
         {{"input",
           {{"organization_id", other},
            {"date", "2026-03-02"},
            {"description", "Modal B"},
            {"lines", json::array({{{"account_id", their_cash}, {"debit_amount", 900}, {"credit_amount", 0}},
                                   {{"account_id", id_of("SELECT id FROM accounts WHERE organization_id = ?1 AND "
                                                         "code = '3-1000'",
                                                         other)},
                                    {"debit_amount", 0},
                                    {"credit_amount", 900}}})}}}})["id"];
  const std::string our_entry = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  const json entry = ok("get_journal_sync_payload", {{"journalEntryId", our_entry}})["data"];
  // A void whose carried reversal is another of our entries, rewritten.
  const std::string unrelated = manual_entry("Modal", "1-1000", "3-1000", 500);
  json rewritten = ok("get_journal_sync_payload", {{"journalEntryId", unrelated}})["data"];
  rewritten["description"] = "Ditimpa";
  const json void_carrying_unrelated = {{"organization_id", org_},
                                        {"reversal", {{"entity_id", unrelated}, {"data", rewritten}}}};
  const std::string our_invoice = id_of("SELECT id FROM invoices WHERE organization_id = ?1", org_);
  const json invoice =
      ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", our_invoice}, {"action", "update"}});
  ASSERT_TRUE(invoice.is_object());
  const json contact_data = {{"organization_id", org_}, {"name", "Pak Andi"}, {"contact_type", "customer"}};
  const json closing = {{"organization_id", org_},
                        {"period_type", "monthly"},
                        {"start_date", "2026-03-01"},
                        {"end_date", "2026-03-31"},
                        {"status", "closed"},
                        {"closed_at", "2026-04-01T00:00:00Z"},
                        {"updated_at", "2026-04-01T00:00:00Z"}};

  const auto changed = [](json data, const std::string& key, const json& value) {
    if (value.is_null()) data.erase(key);
    else data[key] = value;
    return data;
  };
  const auto line_changed = [](json data, const std::string& key, const json& value) {
    data["lines"][0][key] = value;
    data["lines"][1][key == "debit_amount" ? "credit_amount" : key] = value;
    return data;
  };
  json foreign_line = entry;
  foreign_line["lines"][0]["account_id"] = their_cash;
  const json fresh_invoice = changed(invoice["data"], "invoice_number", "INV-9001");
  ASSERT_EQ(fresh_invoice["payments"].size(), 1u);  // the paid invoice's payment, now on a new invoice
  // A new invoice of its own (its lines, no payment, no posting yet) that carries, for a
  // device that removed it, a contact of their organization.
  json carrying = changed(changed(fresh_invoice, "payments", nullptr), "journal_entry_id", nullptr);
  ASSERT_FALSE(carrying["document_lines"].empty());
  for (size_t i = 0; i < carrying["document_lines"].size(); ++i)
    carrying["document_lines"][i]["id"] = "i-new-" + std::to_string(i);
  carrying = changed(changed(carrying, "contact_id", "k-carried"), "contact",
                     {{"id", "k-carried"}, {"organization_id", other}, {"name", "Dibawa"}, {"contact_type", "both"}});

  // An asset of ours as it travels, and a bill of their organization it might name.
  const std::string their_bill = ok(
      "create_bill",
      {{"input",
        {{"organization_id", other},
         {"contact_id", their_contact},
         {"date", "2026-03-05"},
         {"due_date", "2026-04-05"},
         {"category", nullptr},
         {"is_paid", false},
         {"lines",
          json::array(
              {{{"product_id", nullptr}, {"description", "Sewa"}, {"quantity", 1}, {"unit_price", 1200}}})}}}})["id"];
  const std::string our_asset = ok("create_fixed_asset", {{"input",
                                                           {{"organization_id", org_},
                                                            {"name", "Mesin Kopi"},
                                                            {"category", "equipment"},
                                                            {"acquisition_date", "2026-01-05"},
                                                            {"acquisition_cost", 12000000},
                                                            {"useful_life_months", 24}}}})["id"];
  const json asset =
      ok("get_sync_record", {{"entityType", "fixed_asset"}, {"entityId", our_asset}, {"action", "update"}})["data"];
  const json tax_mark = {{"organization_id", org_},
                         {"year", 2026},
                         {"month", 2},
                         {"amount", 1000},
                         {"paid_date", "2026-03-16"},
                         {"created_at", "2026-03-16T00:00:00Z"}};

  struct Case {
    const char* what;
    json record;
    std::string error;  // a part of the reason
    // Without it the record's own organization is taken at its word: what it names
    // must still be that organization's.
    bool caller_names_organization = true;
  };
  const std::vector<Case> cases = {
      {"their contact taken over", record("contact", their_contact, "update", contact_data), "organisasi lain"},
      {"their entry taken over", record("journal_entry", their_entry, "update", entry), "organisasi lain"},
      {"a line on their account", record("journal_entry", "e-new", "create", foreign_line), "organisasi lain"},
      {"an invoice to their contact",
       record("invoice", "i-new", "create", changed(fresh_invoice, "contact_id", their_contact)), "organisasi lain"},
      {"an invoice on their entry",
       record("invoice", "i-new", "create", changed(fresh_invoice, "journal_entry_id", their_entry)),
       "organisasi lain"},
      {"an account under theirs",
       record("account", "a-new", "create",
              {{"organization_id", org_},
               {"code", "1-1999"},
               {"name", "X"},
               {"account_type", "asset"},
               {"parent_id", their_cash}}),
       "organisasi lain"},
      {"a record of their organization",
       record("contact", "k-new", "create", changed(contact_data, "organization_id", other)), "organisasi lain"},
      {"their contact deleted", record("contact", their_contact, "delete", json::object()), "organisasi lain"},
      {"their entry voided", record("journal_entry", their_entry, "void", json::object()), "organisasi lain"},
      {"a payment of another document", record("invoice", "i-new", "create", fresh_invoice), "dokumen lain"},
      {"an invoice carrying a contact of their organization",
       record("invoice", "i-new", "create",
              changed(changed(changed(fresh_invoice, "payments", nullptr), "contact_id", "k-carried"), "contact",
                      {{"id", "k-carried"}, {"organization_id", other}, {"name", "Dibawa"}, {"contact_type", "both"}})),
       "organisasi lain"},
      {"an invoice carrying a contact of their organization, from a caller naming none",
       record("invoice", "i-new", "create", carrying), "Kontak k-carried milik organisasi lain", false},
      {"a void carrying another entry as its reversal",
       record("journal_entry", our_entry, "void", void_carrying_unrelated), "bukan milik jurnal yang dibatalkan"},
      {"entry number past the exact range",
       record("journal_entry", "e-new", "create", changed(entry, "entry_number", int64_t{9223372036854775807})),
       "entry_number"},
      {"entry number just past the exact range",
       record("journal_entry", "e-new", "create", changed(entry, "entry_number", int64_t{1} << 53)), "entry_number"},
      {"negative entry number", record("journal_entry", "e-new", "create", changed(entry, "entry_number", -5)),
       "entry_number"},
      {"entry number 1e300", record("journal_entry", "e-new", "create", changed(entry, "entry_number", 1e300)),
       "entry_number"},
      {"entry number as text", record("journal_entry", "e-new", "create", changed(entry, "entry_number", "12")),
       "entry_number"},
      {"entry number with a fraction", record("journal_entry", "e-new", "create", changed(entry, "entry_number", 7.5)),
       "entry_number"},
      {"line amounts as text", record("journal_entry", "e-new", "create", line_changed(entry, "debit_amount", "1000")),
       "debit_amount"},
      {"entry without description", record("journal_entry", "e-new", "create", changed(entry, "description", nullptr)),
       "description"},
      {"negative total", record("invoice", "i-new", "create", changed(fresh_invoice, "total_amount", -500)),
       "total_amount"},
      {"total past the limit", record("invoice", "i-new", "create", changed(fresh_invoice, "total_amount", 1e300)),
       "Nilai tidak valid"},
      {"total as text", record("invoice", "i-new", "create", changed(fresh_invoice, "total_amount", "500")),
       "total_amount"},
      {"contact without name", record("contact", "k-new", "create", changed(contact_data, "name", nullptr)), "name"},
      {"contact with an empty name", record("contact", "k-new", "create", changed(contact_data, "name", "")),
       "Kolom name wajib diisi"},
      {"entry with an empty description", record("journal_entry", "e-new", "create", changed(entry, "description", "")),
       "Kolom description wajib diisi"},
      // What the commands refuse is refused from a record alike.
      {"an asset made from their bill",
       record("fixed_asset", "fa-new", "create", changed(asset, "source_bill_id", their_bill)), "organisasi lain"},
      {"a negative asset cost", record("fixed_asset", "fa-new", "create", changed(asset, "acquisition_cost", -5000)),
       "acquisition_cost"},
      {"tax month 0", record("tax_payment", "t-new", "create", changed(tax_mark, "month", 0)), "Bulan tidak valid"},
      {"tax month -5", record("tax_payment", "t-new", "create", changed(tax_mark, "month", -5)), "Bulan tidak valid"},
      {"tax month 13", record("tax_payment", "t-new", "create", changed(tax_mark, "month", 13)), "Bulan tidak valid"},
      {"negative product cost",
       record("product", "p-new", "create",
              {{"organization_id", org_}, {"name", "X"}, {"unit", "kg"}, {"average_cost", -1}}),
       "average_cost"},
      {"a year closed by their entry",
       record("closing_period", "c-new", "create", changed(closing, "closing_journal_entry_id", their_entry)),
       "organisasi lain"},
      {"a period closed in an unknown way",
       record("closing_period", "c-new", "create", changed(closing, "status", "dikunci")), "tidak sah"},
  };
  const auto before = books_of(sql());
  const auto payments_before = count("invoice_payments") + count("bill_payments");
  const auto closings_before = count("closing_periods");
  for (const Case& c : cases) {
    const json r = ok("apply_remote_changes", c.caller_names_organization ? apply_input(json::array({c.record}), org_)
                                                                          : apply_input(json::array({c.record})));
    EXPECT_EQ(r["applied"], 0) << c.what;
    ASSERT_EQ(r["errors"].size(), 1u) << c.what << ": " << r.dump();
    const std::string error = r["errors"][0];
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("tidak "), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(books_of(sql()), before) << c.what;
    EXPECT_EQ(count("invoice_payments") + count("bill_payments"), payments_before) << c.what;
    EXPECT_EQ(count("closing_periods"), closings_before) << c.what;
  }
  // A product whose stock comes from its moves carries its average cost for older devices
  // only: whatever sign the sender's moves gave it (stock sold below nothing on two devices
  // apart), the row lands and its figures are this device's own, derived from the moves here.
  const json from_moves = ok("apply_remote_changes", {{"input",
                                                       {{"entities", json::array({record("product", "p-moves", "create",
                                                                                         {{"organization_id", org_},
                                                                                          {"name", "Y"},
                                                                                          {"unit", "kg"},
                                                                                          {"average_cost", -72000},
                                                                                          {"quantity_on_hand", -2},
                                                                                          {"stock_from_moves", 1}})})},
                                                        {"organization_id", org_}}}});
  EXPECT_EQ(from_moves["errors"], json::array()) << from_moves.dump();
  EXPECT_EQ(count("products WHERE id = 'p-moves' AND average_cost = 0 AND quantity_on_hand = 0"), 1);
  // Nothing wrapped: both organizations still post under their next numbers.
  const int64_t next = ok("get_next_entry_number", {{"organizationId", org_}});
  EXPECT_EQ(manual_entry("Sesudahnya", "1-1000", "3-1000", 10).empty(), false);
  EXPECT_EQ(ok("get_next_entry_number", {{"organizationId", org_}}), next + 1);
}

// Records no device writes, each refused with its reason through the apply the page calls,
// leaving the books as they were: a deletion or a void that names no organization (from a
// caller that names none would act on whichever organization holds the id), a total of
// null, a payment of less than a sen, an entry that moves nothing.
TEST_F(SyncTest, RecordsNoDeviceWritesAreRefusedWithTheirReason) {
  fill_books();
  const std::string entry = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  const json entry_data = ok("get_journal_sync_payload", {{"journalEntryId", entry}})["data"];
  const std::string invoice_id = sql().query_text("SELECT id FROM invoices").value_or("");
  const json invoice_data =
      ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", invoice_id}, {"action", "update"}})["data"];
  const std::string customer = sql().query_text("SELECT id FROM contacts WHERE name = 'Bu Sari'").value_or("");

  json null_total = invoice_data;
  null_total["total_amount"] = nullptr;
  json dust = invoice_data;
  dust["payments"].push_back({{"id", "pay-dust"},
                              {"amount", 1e-9},
                              {"date", "2026-03-20"},
                              {"journal_entry_id", nullptr},
                              {"notes", nullptr},
                              {"created_at", "2026-03-20T00:00:00+00:00"}});
  json nothing = entry_data;
  for (json& line : nothing["lines"]) line["debit_amount"] = 0, line["credit_amount"] = 0;
  const auto numbered = [&](const char* key, int64_t number) {
    json far = entry_data;
    far[key] = number;
    return far;
  };
  constexpr int64_t kLargest = 999'999'999'999;  // the largest entry number a device gives

  struct Case {
    const char* what;
    json record;
    bool caller_names_organization;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a deletion naming no organization", record("contact", customer, "delete", json::object()), false,
       "Data ini tidak menyebut organisasinya; tidak diterapkan"},
      {"a void naming no organization", record("journal_entry", entry, "void", json::object()), false,
       "Data ini tidak menyebut organisasinya; tidak diterapkan"},
      {"a total of null", record("invoice", invoice_id, "update", null_total), true,
       "Kolom total_amount wajib diisi; tidak diterapkan"},
      {"a payment of less than a sen", record("invoice", invoice_id, "update", dust), true,
       "Pembayaran pay-dust harus lebih dari nol; tidak diterapkan"},
      {"an entry that moves nothing", record("journal_entry", "e-nothing", "create", nothing), true,
       "Jurnal tanpa nilai tidak diterapkan"},
      {"the largest number a double holds exactly",
       record("journal_entry", "e-far", "create", numbered("entry_number", (int64_t{1} << 53) - 1)), true,
       "Kolom entry_number harus bilangan bulat dari 1 sampai 999999999999; tidak diterapkan"},
      {"one past the largest entry number a device gives",
       record("journal_entry", "e-far", "create", numbered("entry_number", kLargest + 1)), true,
       "Kolom entry_number harus bilangan bulat dari 1 sampai 999999999999; tidak diterapkan"},
      {"a claim past it", record("journal_entry", "e-far", "create", numbered("original_number", kLargest + 1)), true,
       "Kolom original_number harus bilangan bulat dari 1 sampai 999999999999; tidak diterapkan"},
  };
  const auto before = books_of(sql());
  const auto payments = count("invoice_payments");
  for (const Case& c : cases) {
    const json input =
        c.caller_names_organization ? apply_input(json::array({c.record}), org_) : apply_input(json::array({c.record}));
    const json r = ok("apply_remote_changes", input);
    EXPECT_EQ(r["applied"], 0) << c.what;
    EXPECT_EQ(r["errors"], json::array({c.record["entity_type"].get<std::string>() + "/" +
                                        c.record["entity_id"].get<std::string>() + ": " + c.reason}))
        << c.what;
    EXPECT_EQ(books_of(sql()), before) << c.what;
    EXPECT_EQ(count("invoice_payments"), payments) << c.what;
  }

  // Two entries written apart at the largest number are both taken: the one that gives way,
  // and the next entry written here, take numbers the other devices take.
  json top = numbered("entry_number", kLargest), later = top;
  top["created_at"] = "2026-03-02T00:00:00+00:00";
  later["created_at"] = "2026-03-03T00:00:00+00:00";
  for (size_t i = 0; i < 2; ++i) {
    top["lines"][i]["id"] = "top-line-" + std::to_string(i);
    later["lines"][i]["id"] = "later-line-" + std::to_string(i);
  }
  const json r =
      ok("apply_remote_changes", apply_input(json::array({record("journal_entry", "e-top", "create", top),
                                                          record("journal_entry", "e-later", "create", later)}),
                                             org_));
  EXPECT_EQ(r["errors"], json::array());
  const std::string next_here = manual_entry("Sesudahnya", "1-1000", "3-1000", 10);
  Device other;
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  EXPECT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());
  for (const char* id : {"e-top", "e-later"})
    EXPECT_EQ(count(std::string("journal_entries WHERE id = '") + id + "'"), 1);
  EXPECT_EQ(sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = 'e-top'"), kLargest);
  EXPECT_EQ(sql().query_integer("SELECT COUNT(*) FROM journal_entries WHERE entry_number > ?1", kLargest), 0);
  EXPECT_EQ(other.books(), books_of(sql()));
  EXPECT_LE(sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", next_here).value_or(0),
            kLargest);
}

// One description of the synced tables: each column of each synced table (and of the
// tables whose rows travel inside another's record) either travels or is listed as
// staying on the device. A column added to a synced table fails here until its
// description says which.
TEST_F(SyncTest, EveryColumnOfASyncedTableTravelsOrIsListedAsStaying) {
  const auto described = sync::synced_table_columns();
  ASSERT_FALSE(described.empty());
  for (const auto& t : described) {
    std::set<std::string> in_schema, in_description;
    auto st = sql().query("SELECT name FROM pragma_table_info(?1)", t.table);
    while (st.step()) in_schema.insert(st.text(0));
    for (const auto* list : {&t.travelling, &t.staying})
      for (const std::string& c : *list) EXPECT_TRUE(in_description.insert(c).second) << t.table << "." << c;
    EXPECT_EQ(in_description, in_schema) << t.table;
  }
  // The page applies pulled records in the order the description gives.
  EXPECT_EQ(sync::synced_entity_types(),
            (std::vector<std::string>{"account", "contact", "product", "journal_entry", "invoice", "bill", "stock_move",
                                      "closing_period", "bank_account", "fixed_asset", "scheduled_transaction",
                                      "tax_payment"}));
}

// A field added to a synced table by an upgrade step travels with no line in the sync
// description, and a record from an older device, without it, is still read. The same
// holds for the rows that travel inside a record: an entry's lines, a document's payments
// and lines.
TEST_F(SyncTest, AColumnTheSchemaAddsToASyncedTableTravels) {
  const char* const kAdded =
      "ALTER TABLE invoices ADD COLUMN po_number TEXT DEFAULT '';"
      "ALTER TABLE bills ADD COLUMN discount REAL;"
      "ALTER TABLE journal_lines ADD COLUMN memo TEXT;"
      "ALTER TABLE invoice_payments ADD COLUMN channel TEXT NOT NULL DEFAULT 'tunai';"
      "ALTER TABLE invoice_lines ADD COLUMN note TEXT;";
  sql().exec(kAdded);
  std::map<std::string, std::vector<std::string>> travelling;
  for (const auto& t : sync::synced_table_columns(sql())) travelling[t.table] = t.travelling;
  for (const auto& [table, column] : {std::pair<std::string, std::string>{"invoices", "po_number"},
                                      {"bills", "discount"},
                                      {"journal_lines", "memo"},
                                      {"invoice_payments", "channel"},
                                      {"invoice_lines", "note"}}) {
    SCOPED_TRACE(table);
    EXPECT_NE(std::find(travelling[table].begin(), travelling[table].end(), column), travelling[table].end());
  }
  for (const auto& t : sync::synced_table_columns()) {
    if (t.table == "invoices") {
      EXPECT_EQ(std::find(t.travelling.begin(), t.travelling.end(), "po_number"), t.travelling.end());
    }
  }

  // Two devices of a version whose upgrade step adds the columns: what one writes in
  // them arrives on the other.
  sync::change_described_schema_for_tests(kAdded);
  struct Described {
    ~Described() {
      sync::change_described_schema_for_tests(
          "ALTER TABLE invoices DROP COLUMN po_number; ALTER TABLE bills DROP COLUMN discount;"
          "ALTER TABLE journal_lines DROP COLUMN memo; ALTER TABLE invoice_payments DROP COLUMN channel;"
          "ALTER TABLE invoice_lines DROP COLUMN note;");
    }
  } described_back;
  Device other;
  other.db->lock()->exec(kAdded);
  other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  const std::string entry = manual_entry("Setoran", "1-1000", "3-1000", 1000);
  sql().execute("UPDATE journal_lines SET memo = 'setoran tunai' WHERE journal_entry_id = ?1", entry);
  const json inv =
      invoice(contact("Bu Sari", "customer"),
              json::array({{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 900}}}));
  const std::string invoice_id = inv["id"];
  pay_invoice(invoice_id, 400);
  sql().execute("UPDATE invoice_payments SET channel = 'transfer' WHERE invoice_id = ?1", invoice_id);
  sql().execute("UPDATE invoice_lines SET note = 'cepat' WHERE invoice_id = ?1", invoice_id);
  sql().execute("UPDATE invoices SET po_number = 'PO-7' WHERE id = ?1", invoice_id);
  ASSERT_EQ(
      other.ok("apply_remote_changes", apply_input(ok("export_all_for_sync", {{"organizationId", org_}})))["errors"],
      json::array());
  const auto there = [&](const std::string& query, const std::string& id) {
    auto conn = other.db->lock();
    return conn->query_text(query, id).value_or("<none>");
  };
  const char* const kMemos =
      "SELECT group_concat(COALESCE(memo, '-'), ',') FROM (SELECT memo FROM journal_lines WHERE journal_entry_id = ?1 "
      "ORDER BY memo)";
  EXPECT_EQ(there(kMemos, entry), "setoran tunai,setoran tunai");
  EXPECT_EQ(there("SELECT channel FROM invoice_payments WHERE invoice_id = ?1", invoice_id), "transfer");
  EXPECT_EQ(there("SELECT note FROM invoice_lines WHERE invoice_id = ?1", invoice_id), "cepat");
  EXPECT_EQ(there("SELECT po_number FROM invoices WHERE id = ?1", invoice_id), "PO-7");

  // An older device's records carry none of them: the lines keep theirs, and a payment
  // new here takes the column's default.
  json older = ok("get_journal_sync_payload", {{"journalEntryId", entry}});
  older["data"]["description"] = "Setoran modal";
  older["data"]["updated_at"] = "2099-01-01T00:00:00+00:00";
  for (json& line : older["data"]["lines"]) line.erase("memo");
  json older_invoice =
      ok("get_sync_record", {{"entityType", "invoice"}, {"entityId", invoice_id}, {"action", "update"}});
  older_invoice["data"]["payments"][0]["id"] = "pay-older";
  older_invoice["data"]["payments"][0]["journal_entry_id"] = nullptr;
  older_invoice["data"]["payments"][0].erase("channel");
  EXPECT_EQ(other.ok("apply_remote_changes", apply_input(json::array({older, older_invoice}), org_))["errors"],
            json::array());
  EXPECT_EQ(there("SELECT description FROM journal_entries WHERE id = ?1", entry), "Setoran modal");
  EXPECT_EQ(there(kMemos, entry), "setoran tunai,setoran tunai");
  EXPECT_EQ(there("SELECT channel FROM invoice_payments WHERE id = ?1", "pay-older"), "tunai");
}

// An apply widens the page cache and the log for its own length only: the
// commands after it run with the connection as it was, whether the call
// applied everything or refused a record on the way.
TEST_F(SyncTest, AnApplyLeavesTheConnectionsSettingsAsItFoundThem) {
  Device device;  // the settings are the bridge's own connection's
  device.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
  const auto settings = [&] {
    auto conn = device.db->lock();
    return std::pair{conn->query_integer("PRAGMA cache_size"), conn->query_integer("PRAGMA wal_autocheckpoint")};
  };
  const auto before = settings();
  const json contact = record("contact", "k1", "create",
                              {{"organization_id", org_}, {"name", "Pak Andi"}, {"contact_type", "customer"}});
  const json refused = record("journal_entry", "je-x", "create", {{"organization_id", org_}, {"date", "2026-01-05"}});
  for (const json& batch : {json::array({contact}), json::array({refused, contact})}) {
    EXPECT_EQ(device.ok("apply_remote_changes", apply_input(batch))["applied"], 1) << batch.dump();
    EXPECT_EQ(settings(), before) << batch.dump();
  }
}

TEST_F(SyncTest, AListThatBreaksTheRecordFormatIsRefusedWhole) {
  const json good = record("contact", "k1", "create",
                           {{"organization_id", org_}, {"name", "Pak Andi"}, {"contact_type", "customer"}});
  json no_timestamp = good;
  no_timestamp.erase("timestamp");
  json no_data = good;
  no_data.erase("data");
  json numeric_id = good;
  numeric_id["entity_id"] = 5;
  json null_type = good;
  null_type["entity_type"] = nullptr;
  const auto before = books_of(sql());
  for (const json& bad : {no_timestamp, no_data, numeric_id, null_type}) {
    const std::string error = err("apply_remote_changes", apply_input(json::array({good, bad})));
    EXPECT_FALSE(error.empty()) << bad.dump();
    EXPECT_EQ(books_of(sql()), before) << bad.dump();
  }
  EXPECT_FALSE(err("apply_remote_changes", {{"input", {{"entities", "semua"}}}}).empty());
  // `data` may be null: the record is then applied with every key missing.
  json null_data = good;
  null_data["data"] = nullptr;
  const json r = ok("apply_remote_changes", apply_input(json::array({null_data})));
  EXPECT_EQ(r["errors"].size(), 1u);
}

// ---- cloud organization list ---------------------------------------------------------

// Every device runs the due scheduled transactions as the books open, before it pulls: an
// occurrence run on two devices apart is one entry on both, whichever ran first and however
// far the clock moved meanwhile.
TEST(SyncSchedules, AnOccurrenceRunOnTwoDevicesApartIsOneEntryOnBoth) {
  struct ClockBack {
    ~ClockBack() { clock::set_fixed(std::nullopt); }
  } clock_back;
  const auto at = [](const char* time) { clock::set_fixed(clock::parse_rfc3339(time)); };
  at("2025-08-20T08:00:00Z");
  DevicePair p;
  p.a.ok("create_scheduled_transaction", {{"input",
                                           {{"organization_id", p.org},
                                            {"description", "Sewa toko"},
                                            {"account_code", "5-1001"},
                                            {"amount", 1500000},
                                            {"frequency", "monthly"},
                                            {"day_of_month", 1},
                                            {"start_date", "2025-07-01"}}}});
  p.exchange(true);
  const auto run = [&](Device& d) { d.ok("run_scheduled_transactions", {{"organizationId", p.org}}); };
  const auto posted = [&](Device& d) {
    return d.db->lock()
        ->query_integer("SELECT COUNT(*) FROM journal_entries WHERE organization_id = ?1 AND source_type = 'scheduled'",
                        p.org)
        .value_or(-1);
  };
  const auto rent = [&](Device& d) {
    return d.db->lock()
        ->query_real(
            "SELECT SUM(jl.debit_amount) FROM journal_lines jl JOIN journal_entries je ON je.id = "
            "jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE je.organization_id = ?1 AND "
            "a.code = '5-1001'",
            p.org)
        .value_or(-1);
  };
  struct Round {
    const char* time;
    bool a_runs_first;
    int64_t occurrences;  // July onwards, up to the time
  };
  for (const Round& round : {Round{"2025-08-20T08:00:00Z", true, 2}, Round{"2025-12-20T08:00:00Z", false, 6}}) {
    at(round.time);
    run(round.a_runs_first ? p.a : p.b);
    run(round.a_runs_first ? p.b : p.a);
    p.exchange(round.a_runs_first);
    for (Device* d : {&p.a, &p.b}) {
      EXPECT_EQ(posted(*d), round.occurrences) << round.time;
      EXPECT_EQ(rent(*d), round.occurrences * 1500000.0) << round.time;
    }
    EXPECT_EQ(DevicePair::rows(p.a, p.org, {{DevicePair::kBalances, 3}}),
              DevicePair::rows(p.b, p.org, {{DevicePair::kBalances, 3}}));
  }
}

// A schedule stopped on one device while another, not having heard of it, opens the books
// and runs it later: the occurrence it posted stays, one entry on both, and the schedule
// stays stopped on both, whichever device's records arrive first.
TEST(SyncSchedules, AScheduleStoppedOnOneDeviceStaysStoppedWhereTheOtherRanItSince) {
  struct ClockBack {
    ~ClockBack() { clock::set_fixed(std::nullopt); }
  } clock_back;
  const auto at = [](const char* time) { clock::set_fixed(clock::parse_rfc3339(time)); };
  for (const bool stop_arrives_first : {true, false}) {
    SCOPED_TRACE(stop_arrives_first ? "the stop arrives first" : "the run arrives first");
    at("2025-08-20T08:00:00Z");
    DevicePair p;
    const std::string id = p.a.ok("create_scheduled_transaction", {{"input",
                                                                    {{"organization_id", p.org},
                                                                     {"description", "Sewa toko"},
                                                                     {"account_code", "5-1001"},
                                                                     {"amount", 1500000},
                                                                     {"frequency", "monthly"},
                                                                     {"day_of_month", 1},
                                                                     {"start_date", "2025-09-01"}}}})["id"];
    p.exchange(true);
    at("2025-09-02T08:00:00Z");
    p.a.ok("delete_scheduled_transaction", {{"scheduledId", id}});
    at("2025-09-02T09:00:00Z");
    p.b.ok("run_scheduled_transactions", {{"organizationId", p.org}});
    p.exchange(stop_arrives_first);
    at("2025-11-05T08:00:00Z");
    for (Device* d : {&p.a, &p.b}) {
      d->ok("run_scheduled_transactions", {{"organizationId", p.org}});
      EXPECT_EQ(d->ok("list_scheduled_transactions", {{"organizationId", p.org}}), json::array());
      EXPECT_EQ(d->db->lock()
                    ->query_integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'scheduled'")
                    .value_or(-1),
                1);
    }
  }
}

// Whatever order and grouping a cloud hands records back in (reversed, shuffled, one a
// call, with records handed twice), a device ends with the books the records came from: a
// record naming a row not here yet waits for it, across calls, and nothing waits at the end.
TEST_F(SyncTest, SyncOrderAnyOrderAndGroupingGivesTheSameBooks) {
  fill_books();
  ok("create_bank_account",
     {{"input",
       {{"organization_id", org_},
        {"account_id",
         sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", org_).value_or("")},
        {"name", "BCA"}}}});
  ok("create_fixed_asset", {{"input",
                             {{"organization_id", org_},
                              {"name", "Mesin Kopi"},
                              {"category", "equipment"},
                              {"acquisition_date", "2026-01-05"},
                              {"acquisition_cost", 12000000},
                              {"useful_life_months", 24}}}});
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}});
  ok("finalize_closing",
     {{"organizationId", org_}, {"periodStart", "2026-01-01"}, {"periodEnd", "2026-01-31"}, {"periodType", "monthly"}});
  const std::string to_void = manual_entry("Salah input", "5-1001", "1-1000", 900);
  ok("delete_journal_entry", {{"journalEntryId", to_void}});
  // Every record the books' own outbox holds: rows, voids and the changes of each.
  const json records = drain_outbox(bridge_, org_);
  ASSERT_GT(records.size(), 10u);
  const TempDir scratch;
  const std::vector<std::string> source = user_view(bridge_, org_, scratch.path() / "source");

  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<json> order(records.begin(), records.end());
    if (seed == 1) std::reverse(order.begin(), order.end());
    else std::shuffle(order.begin(), order.end(), rng);
    // A record handed twice, once early and once late.
    if (seed % 3 == 0) order.push_back(order[rng() % order.size()]);
    Device other;
    other.ai.provider = std::make_unique<ai::stub_provider::StubProvider>();  // the view asks the assistant too
    other.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org_}}}});
    int64_t waiting = 0;
    for (size_t from = 0; from < order.size();) {
      const size_t size = seed == 2 ? 1 : 1 + rng() % 6;
      json call = json::array();
      for (size_t i = from; i < std::min(order.size(), from + size); ++i) call.push_back(order[i]);
      from += size;
      const json result = other.ok("apply_remote_changes", apply_input(call, org_));
      EXPECT_EQ(result["errors"], json::array());
      waiting = result["waiting"];
    }
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(other.ok("count_sync_waiting", {{"organizationId", org_}}), 0);
    const std::vector<std::string> there = user_view(other.bridge, org_, scratch.path() / std::to_string(seed));
    EXPECT_EQ(view_difference(source, "source", there, "restored"), "");
  }
}

class CloudOrgsTest : public BooksTest {
 protected:
  CloudOrgsTest() {
    server_.Get("/org/me", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string auth = req.get_header_value("Authorization");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_auth_.push_back(auth);
      }
      if (auth == "Bearer good") {
        res.set_content(R"([{"business_type":"retail","id":"o1","name":"Toko Maju","owner":"x"},
                            {"id":"o2","name":"Warung","business_type":"fnb"}])",
                        "application/json");
      } else if (auth == "Bearer" || auth == "Bearer none") {
        res.set_content("[]", "application/json");
      } else if (auth == "Bearer boom") {
        res.status = 500;
        res.set_content("{}", "application/json");
      } else if (auth == "Bearer garbled") {
        res.set_content("<html>", "text/html");
      } else if (auth == "Bearer partial") {
        res.set_content(R"([{"id":"o1","name":"Toko Maju"}])", "application/json");
      } else {
        res.status = 401;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    EXPECT_TRUE(testing::wait_until([&] { return server_.is_running(); })) << "the fake cloud never started";
    sync::set_cloud_base_url_for_tests("http://127.0.0.1:" + std::to_string(port_));
  }
  ~CloudOrgsTest() override {
    sync::set_cloud_base_url_for_tests(std::nullopt);
    server_.stop();
    thread_.join();
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> seen_auth_;
};

TEST_F(CloudOrgsTest, AnswersOfTheServiceBecomeTheListOrOneOfThreeErrors) {
  EXPECT_EQ(ok("fetch_cloud_orgs", {{"token", "good"}}),
            json::parse(R"([{"id":"o1","name":"Toko Maju","business_type":"retail"},
                            {"id":"o2","name":"Warung","business_type":"fnb"}])"));
  EXPECT_EQ(ok("fetch_cloud_orgs", {{"token", "none"}}), json::array());
  EXPECT_EQ(ok("fetch_cloud_orgs", {{"token", ""}}), json::array());
  // Sent as "Bearer " and nothing after it (the server trims the blank, as
  // HTTP allows).
  EXPECT_EQ(seen_auth_.back(), "Bearer");

  const struct {
    const char* token;
    std::string error;  // the whole text, or its start when `prefix_only`
    bool prefix_only;
  } failures[] = {
      {"expired", "Server returned 401 Unauthorized", false},
      {"boom", "Server returned 500 Internal Server Error", false},
      {"garbled", "Parse error: ", true},
      {"partial", "Parse error: ", true},
  };
  for (const auto& f : failures) {
    const std::string error = err("fetch_cloud_orgs", {{"token", f.token}});
    if (f.prefix_only) {
      EXPECT_EQ(error.rfind(f.error, 0), 0u) << f.token << ": " << error;
      EXPECT_GT(error.size(), f.error.size()) << f.token;
    } else {
      EXPECT_EQ(error, f.error);
    }
  }
  EXPECT_NE(err("fetch_cloud_orgs", {{"token", "partial"}}).find("business_type"), std::string::npos);
  // A token cannot add request headers.
  EXPECT_EQ(err("fetch_cloud_orgs", {{"token", "good\r\nX-Evil: 1"}}).rfind("Network error: ", 0), 0u);
  EXPECT_FALSE(err("fetch_cloud_orgs", json::object()).empty());
}

TEST_F(CloudOrgsTest, RunsOffTheCallingThreadAndReportsAnUnreachableService) {
  std::promise<bridge::Reply> answered;
  ASSERT_TRUE(bridge_.dispatch("fetch_cloud_orgs", {{"token", "good"}},
                               [&](bridge::Reply r) { answered.set_value(std::move(r)); }));
  // The database stays free for other commands meanwhile.
  ok("get_organization");
  const bridge::Reply reply = answered.get_future().get();
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value().size(), 2u);

  server_.stop();
  thread_.join();
  thread_ = std::thread([] {});
  const std::string error = err("fetch_cloud_orgs", {{"token", "good"}});
  EXPECT_EQ(error.rfind("Network error: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("Network error: ").size());
}

TEST(CloudBaseUrl, OnlyALoopbackServerMayStandInForTheService) {
  for (const char* url : {"https://api.example.com", "http://10.0.0.5:8080", "http://127.0.0.1.evil.com:80",
                          "http://localhost:80/x", "file:///etc/passwd"}) {
    EXPECT_THROW(sync::set_cloud_base_url_for_tests(std::string(url)), std::invalid_argument) << url;
  }
  EXPECT_NO_THROW(sync::set_cloud_base_url_for_tests(std::string("http://localhost:8080")));
  sync::set_cloud_base_url_for_tests(std::nullopt);
}

}  // namespace
}  // namespace brivel::testing
