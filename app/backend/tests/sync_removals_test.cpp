// Writes two devices make apart travel as they were made: a device that removes the
// sample books, replaces its books with a sample scenario or disposes of an asset with its
// register leaves every other device showing what it shows, and its records handed back,
// to it or to the others, make nothing it removed again; statement lines imported and
// matched apart are all kept with their latest match; tax marks two devices made apart for
// one month settle on one. Two devices through the bridge, as the page syncs them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ai/stub_provider.hpp"
#include "support.hpp"
#include "user_view.hpp"
#include "util/clock.hpp"

namespace brivel::testing {
namespace {

struct Device {
  Device() {
    db = db::Database::open(dir.path() / "data");
    ai.provider = std::make_unique<ai::stub_provider::StubProvider>();
    bridge.state() = bridge::State{db.get(), &ai};
    bridge::register_all_commands(bridge);
  }
  json ok(const std::string& name, const json& args) {
    const std::optional<bridge::Reply> r = bridge.call(name, args);
    if (!r || !r->ok) throw std::runtime_error(name + " failed: " + (r ? r->error_text() : "unknown"));
    return r->value();
  }
  int64_t count(const std::string& table_and_condition) {
    auto conn = db->lock();
    return conn->query_integer("SELECT COUNT(*) FROM " + table_and_condition).value_or(-1);
  }

  TempDir dir;
  std::unique_ptr<db::Database> db;
  ai::AIProviderState ai;
  bridge::Bridge bridge;
  std::string org;
};

// March 2026's tax marked paid on `d`, its clock at `at`.
void mark_march_tax(Device& d, double amount, const char* at) {
  clock::set_fixed(clock::parse_rfc3339(at));
  d.ok("mark_tax_paid",
       {{"input",
         {{"organization_id", d.org}, {"year", 2026}, {"month", 3}, {"amount", amount}, {"paid_date", "2026-04-10"}}}});
}

// A user's payment of 1,000 on a sample invoice, made on `d`; the id of its entry.
std::string pay_sample_invoice(Device& d, const std::string& invoice) {
  d.ok("record_invoice_payment",
       {{"input", {{"invoice_id", invoice}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", d.org}}}});
  auto conn = d.db->lock();
  return conn
      ->query_text(
          "SELECT journal_entry_id FROM invoice_payments WHERE invoice_id = ?1 AND id NOT LIKE 'seed-%' "
          "ORDER BY created_at DESC LIMIT 1",
          invoice)
      .value_or("");
}

// Two devices of one organization, in step.
struct Pair {
  Pair() {
    a.org = a.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
    b.org = a.org;
    b.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", a.org}}}});
    send(a, b);
  }
  ~Pair() { clock::set_fixed(std::nullopt); }

  // What `from`'s outbox holds, pushed and applied on `to`; every record also kept, so a
  // device can be handed its own back. The apply errors are returned.
  std::vector<std::string> send(Device& from, Device& to) { return apply(to, push(from)); }
  // What the two devices show apart, every list and report ("" when they agree).
  std::string difference() {
    return view_difference(user_view(a.bridge, a.org, a.dir.path()), "first", user_view(b.bridge, b.org, b.dir.path()),
                           "second");
  }
  // What the first device and a third of the organization show apart.
  std::string difference(Device& third) {
    return view_difference(user_view(a.bridge, a.org, a.dir.path()), "first",
                           user_view(third.bridge, third.org, third.dir.path()), "third");
  }
  // What `from`'s outbox holds, pushed (and kept).
  json push(Device& from) {
    const json records = drain_outbox(from.bridge, from.org);
    for (const json& r : records) sent.push_back(r);
    return records;
  }
  std::vector<std::string> apply(Device& to, const json& records) {
    if (records.empty()) return {};
    const json r = to.ok("apply_remote_changes", {{"input", {{"entities", records}, {"organization_id", to.org}}}});
    return r["errors"].get<std::vector<std::string>>();
  }
  std::string account(Device& d, const std::string& code) {
    auto conn = d.db->lock();
    return conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", d.org, code)
        .value_or("");
  }

  Device a, b;
  json sent = json::array();
};

// A story's fixed clock: `at(n)` sets it n seconds after an hour ahead of now, so that the
// story's times are the devices' own and follow one another as its steps do.
struct StoryClock {
  clock::TimePoint start = clock::now() + std::chrono::hours(1);
  void operator()(int seconds) const { clock::set_fixed(start + std::chrono::seconds(seconds)); }
};

// A statement (its `lines`, as the bank's file writes them) imported on `d` into the bank
// account `bank_id`; the id of its first line.
std::string import_statement(Device& d, const std::string& bank_id, const std::string& lines) {
  const std::filesystem::path file = d.dir.path() / "mutasi.csv";
  std::ofstream(file) << "Tanggal;Keterangan;Debet;Kredit\n" << lines << "\n";
  return d.ok("import_bank_statement",
              {{"bankAccountId", bank_id}, {"filePath", file.string()}})["transactions"][0]["id"];
}

const char* const kScenario = R"({
  "meta": {"name": "Toko Uji", "industry": "dagang", "period_start": "2026-02-01", "period_end": "2026-02-28",
           "description": "Skenario kecil"},
  "contacts": [{"id": "C001", "name": "Warung Uji", "type": "customer", "phone": "0812", "address": "Jl. Uji 1"}],
  "products": [{"id": "P001", "name": "Beras 5kg", "sku": "BRS-5", "unit": "pcs", "price": 78000, "cost": 68000}],
  "journals": [{"id": "J1", "date": "2026-02-01", "description": "Modal awal",
                "lines": [{"account": "1-2000", "debit": 5000000, "credit": 0},
                          {"account": "3-1000", "debit": 0, "credit": 5000000}]}],
  "invoices": [{"id": "I1", "date": "2026-02-10", "due_date": "2026-03-10", "contact_id": "C001", "status": "unpaid",
                "items": [{"product_id": "P001", "qty": 10, "unit_price": 78000}], "total": 780000}],
  "bills": [],
  "bank_transactions": [{"id": "T1", "date": "2026-02-01", "type": "deposit", "amount": 5000000,
                         "description": "Setoran"}]
})";

TEST(SyncRemovals, WhatOneDeviceRemovesOrReplacesIsGoneOnEveryDeviceAndStaysGone) {
  struct Case {
    const char* what;
    std::function<void(Pair&)> before;  // on the first device, then sent to the second
    std::function<void(Pair&)> change;  // on the first device
    const char* gone;                   // rows the second device no longer holds
  };
  const Case cases[] = {
      {"the sample books removed", [](Pair& t) { t.a.ok("seed_sample_data", json::object()); },
       [](Pair& t) { t.a.ok("remove_sample_data", json::object()); },
       "journal_entries WHERE id LIKE 'seed-%' OR id IN (SELECT id FROM invoices WHERE id LIKE 'seed-%')"},
      {"the books replaced by a sample scenario",
       [](Pair& t) {
         t.a.ok(
             "create_journal_entry",
             {{"input",
               {{"organization_id", t.a.org},
                {"date", "2026-01-10"},
                {"description", "Setoran"},
                {"lines",
                 json::array(
                     {{{"account_id", t.account(t.a, "1-1000")}, {"debit_amount", 500000}, {"credit_amount", 0}},
                      {{"account_id", t.account(t.a, "3-1000")}, {"debit_amount", 0}, {"credit_amount", 500000}}})}}}});
         t.a.ok("finalize_closing", {{"organizationId", t.a.org},
                                     {"periodStart", "2026-01-01"},
                                     {"periodEnd", "2026-01-31"},
                                     {"periodType", "monthly"}});
       },
       [](Pair& t) {
         t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
       },
       "journal_entries WHERE description = 'Setoran' OR id IN (SELECT id FROM closing_periods WHERE status = "
       "'closed')"},
      {"an asset disposed of with its register",
       [](Pair& t) {
         t.a.ok("create_fixed_asset", {{"input",
                                        {{"organization_id", t.a.org},
                                         {"name", "Etalase"},
                                         {"category", "equipment"},
                                         {"acquisition_date", "2026-01-05"},
                                         {"acquisition_cost", 1200000},
                                         {"useful_life_months", 12}}}});
         t.a.ok("run_depreciation", {{"organizationId", t.a.org}, {"upToDate", "2026-03-31"}});
       },
       [](Pair& t) {
         const std::string asset = t.a.ok("list_fixed_assets", {{"organizationId", t.a.org}})[0]["asset"]["id"];
         t.a.ok("delete_fixed_asset", {{"assetId", asset}});
       },
       "journal_entries WHERE source_type = 'depreciation' OR id IN (SELECT id FROM fixed_assets)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair t;
    c.before(t);
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    const json before_change = t.sent;
    c.change(t);
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.b.count(c.gone), 0);
    // Every record the first device ever sent, handed back to it: nothing it removed comes back.
    EXPECT_EQ(t.apply(t.a, t.sent), std::vector<std::string>{});
    EXPECT_EQ(t.a.count(c.gone), 0);
    // And to the second, the records from before the change alone (a cloud that hands them
    // again, late): what the removals took there stays gone.
    EXPECT_EQ(t.apply(t.b, before_change), std::vector<std::string>{});
    EXPECT_EQ(t.b.count(c.gone), 0);
    const auto first = user_view(t.a.bridge, t.a.org, t.a.dir.path());
    const auto second = user_view(t.b.bridge, t.b.org, t.b.dir.path());
    EXPECT_EQ(view_difference(first, "first", second, "second"), "");
  }
}

// Sample books loaded on two devices apart end as one set of books: the accounts a
// scenario adds are the same rows, and a payment on a sample invoice names it by its number
// on both devices.
TEST(SyncRemovals, SampleBooksLoadedOnTwoDevicesApartAreOneSetOfBooks) {
  const std::function<void(Device&)> loads[] = {
      [](Device& d) { d.ok("seed_sample_data", json::object()); },
      [](Device& d) {
        d.ok("import_sample_json", {{"organizationId", d.org}, {"jsonContent", kScenario}});
      },
  };
  for (const auto& load : loads) {
    Pair t;
    load(t.a);
    load(t.b);
    const json invoices = t.a.ok("list_invoices", {{"organizationId", t.a.org}});
    ASSERT_FALSE(invoices.empty());
    t.a.ok("record_invoice_payment", {{"input",
                                       {{"invoice_id", invoices[0]["id"]},
                                        {"amount", 1000},
                                        {"date", "2026-03-20"},
                                        {"organization_id", t.a.org}}}});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.difference(), "");
    const std::string number = invoices[0]["invoice_number"];
    for (Device* d : {&t.a, &t.b})
      EXPECT_EQ(d->count("journal_entries WHERE source_type = 'payment' AND description LIKE '%" + number +
                         "%' AND "
                         "description NOT LIKE '%" +
                         number + "-%'"),
                1)
          << number;
  }
}

// The sample company shows the same books on a device that loaded it and on one that
// received it: what its documents were paid derives from the payments they carry. Loaded
// on both apart, a statement line matched on the device that loaded it first (its copy of
// the bank account the older) is matched on both.
TEST(SyncRemovals, TheSampleCompanyIsOneSetOfBooksWhereverItWasLoaded) {
  for (const bool both_load : {false, true}) {
    Pair t;
    clock::set_fixed(clock::parse_rfc3339("2026-03-01T08:00:00+00:00"));
    t.a.ok("seed_sample_data", json::object());
    if (both_load) {
      clock::set_fixed(clock::parse_rfc3339("2026-03-01T09:00:00+00:00"));
      t.b.ok("seed_sample_data", json::object());
    }
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    clock::set_fixed(clock::parse_rfc3339("2026-03-01T10:00:00+00:00"));
    t.a.ok("reconcile_transaction", {{"bankTransactionId", "seed-banktxn-02"}, {"journalEntryId", "seed-je-03"}});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->ok("get_invoice_detail", {{"invoiceId", "seed-inv-01"}})["invoice"]["status"], "partial");
      EXPECT_EQ(d->ok("get_bill_detail", {{"billId", "seed-bill-02"}})["remaining"], 8500000.0 - 5000000.0);
      EXPECT_EQ(d->count("bank_transactions WHERE id = 'seed-banktxn-02' AND reconciled_journal_entry_id IS NOT NULL"),
                1)
          << both_load;
    }
    EXPECT_EQ(t.difference(), "") << both_load;
  }
}

// The sample removed on one device while another counted a sample product: the product
// goes on both, and the count's stock move stays with its entry on both, so each device's
// inventory in the ledger is what its stock moves say.
TEST(SyncRemovals, ASampleProductRemovedElsewhereLeavesTheMovesOfEntriesThatStay) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.a.ok("stock_opname", {{"input",
                           {{"organization_id", t.a.org},
                            {"items", json::array({{{"product_id", "seed-product-05"}, {"physical_count", 10}}})}}}});
  t.b.ok("remove_sample_data", json::object());
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("products"), 0);
    auto conn = d->db->lock();
    const double inventory =
        conn->query_real(
                "SELECT TOTAL(jl.debit_amount - jl.credit_amount) FROM journal_lines jl JOIN accounts a ON a.id = "
                "jl.account_id WHERE a.code = '1-4000'")
            .value_or(0);
    EXPECT_DOUBLE_EQ(inventory, -(120 - 10) * 8000.0);
    EXPECT_DOUBLE_EQ(conn->query_real("SELECT TOTAL(value) FROM stock_moves").value_or(0), inventory);
  }
  EXPECT_EQ(t.difference(), "");
}

// A product of the user's own on device `d` at no cost, nothing in stock: a count of it moves
// no value and posts no entry.
std::string product_at_no_cost(Device& d) {
  return d.ok("create_product", {{"input",
                                  {{"organization_id", d.org},
                                   {"name", "Gula"},
                                   {"unit", "kg"},
                                   {"initial_cost", 0},
                                   {"initial_quantity", 0}}}})["id"];
}

// A stock count on device `d` that finds `found` of `product`.
void count_stock(Device& d, const std::string& product, int found) {
  d.ok(
      "stock_opname",
      {{"input",
        {{"organization_id", d.org}, {"items", json::array({{{"product_id", product}, {"physical_count", found}}})}}}});
}

// A product counted on one device at no cost (a count that moves no value posts no entry)
// while another replaced its books with a scenario, taking the product: the count's move
// goes with the product on both devices, in either order of arrival.
TEST(SyncRemovals, ACountWithoutAnEntryOfAProductRemovedElsewhereGoesWithIt) {
  for (const bool removal_first : {false, true}) {
    Pair t;
    const std::string product = product_at_no_cost(t.a);
    t.send(t.a, t.b);
    count_stock(t.a, product, 20);
    EXPECT_EQ(t.a.count("stock_moves WHERE journal_entry_id IS NULL AND product_id = '" + product + "'"), 1);
    t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    if (removal_first) t.send(t.b, t.a);
    t.send(t.a, t.b);
    t.send(t.b, t.a);
    for (Device* d : {&t.a, &t.b})
      EXPECT_EQ(d->count("stock_moves WHERE product_id = '" + product + "'"), 0) << removal_first;
    EXPECT_EQ(t.difference(), "") << removal_first;
  }
}

// An asset's months charged on one device, their entries handed to another before the asset
// itself (a pull cut short), which then replaced its books with a scenario: the removal took
// the charges it held, not the asset. The months leave the register on both devices, the
// asset standing uncharged on both, and the next run charges them again alike.
TEST(SyncRemovals, AChargeTheBooksReplacedElsewhereTookLeavesTheRegisterOnBoth) {
  Pair t;
  const double cost = 1200000;
  const std::string asset = t.a.ok("create_fixed_asset", {{"input",
                                                           {{"organization_id", t.a.org},
                                                            {"name", "Etalase"},
                                                            {"category", "equipment"},
                                                            {"acquisition_date", "2026-01-05"},
                                                            {"acquisition_cost", cost},
                                                            {"useful_life_months", 12}}}})["id"];
  t.a.ok("run_depreciation", {{"organizationId", t.a.org}, {"upToDate", "2026-03-31"}});
  json entries = json::array(), rest = json::array();
  for (const json& r : t.push(t.a)) (r["entity_type"] == "journal_entry" ? entries : rest).push_back(r);
  EXPECT_EQ(t.apply(t.b, entries), std::vector<std::string>{});
  EXPECT_EQ(t.b.count("journal_entries WHERE source_type = 'depreciation'"), 2);
  t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.apply(t.b, rest), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->ok("list_asset_depreciation", {{"assetId", asset}}), json::array());
    EXPECT_EQ(d->ok("list_fixed_assets", {{"organizationId", d->org}})[0]["book_value"], cost);
  }
  EXPECT_EQ(t.difference(), "");

  t.a.ok("run_depreciation", {{"organizationId", t.a.org}, {"upToDate", "2026-03-31"}});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b})
    EXPECT_EQ(d->ok("list_fixed_assets", {{"organizationId", d->org}})[0]["book_value"], cost - 2 * cost / 12);
  EXPECT_EQ(t.difference(), "");
}

// A sample bill the user paid on one device while another removed the sample: the payment
// keeps the bill on both (where it was paid, it refuses the removal), paid in full on both,
// whichever device's records arrive first.
TEST(SyncRemovals, ASampleBillPaidWhileTheSampleWasRemovedElsewhereStaysOnBoth) {
  for (const bool removal_first : {false, true}) {
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("record_bill_payment", {{"input",
                                    {{"bill_id", "seed-bill-02"},
                                     {"amount", 8500000.0 - 5000000.0},
                                     {"date", "2025-08-01"},
                                     {"organization_id", t.a.org}}}});
    t.b.ok("remove_sample_data", json::object());
    // The removal reaching the device that paid leaves the paid bill there, and refuses
    // nothing: the books already agree.
    if (removal_first) EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      const json bill = d->ok("get_bill_detail", {{"billId", "seed-bill-02"}});
      EXPECT_EQ(bill["bill"]["status"], "paid") << removal_first;
      EXPECT_EQ(bill["remaining"], 0.0) << removal_first;
      EXPECT_EQ(d->count("bills"), 1) << removal_first;
    }
    EXPECT_EQ(t.difference(), "") << removal_first;
  }
}

// A sample document the user paid on the device that then replaced its books with a
// scenario: the replacement took the payment with the document, so the payment keeps it
// nowhere: the document, its contact and the payment are gone on both devices, whether the
// other device held the paid document before the removal came or hears of the removal
// first, and every record handed back late leaves them gone. Paid on the other device,
// apart from the replacement, the payment keeps it on both. Likewise where the sample had
// been removed and loaded again before the payment: the replacement tells what it took
// itself, not what the earlier removal took.
TEST(SyncRemovals, ASamplePaymentTheBooksReplacedTookKeepsItsDocumentNowhere) {
  struct Document {
    const char* command;
    const char* key;
    const char* id;
    const char* payments;
  };
  const Document documents[] = {{"record_invoice_payment", "invoice_id", "seed-inv-02", "invoice_payments"},
                                {"record_bill_payment", "bill_id", "seed-bill-02", "bill_payments"}};
  enum class Order { other_held_it, removal_heard_first, paid_apart };
  for (const Document& doc : documents) {
    for (const Order order : {Order::other_held_it, Order::removal_heard_first, Order::paid_apart})
      for (const bool loaded_again : {false, true}) {
        SCOPED_TRACE(std::string(doc.id) + " " + std::to_string(static_cast<int>(order)) +
                     (loaded_again ? " loaded again" : ""));
        Pair t;
        t.a.ok("seed_sample_data", json::object());
        if (loaded_again) {
          t.a.ok("remove_sample_data", json::object());
          t.a.ok("seed_sample_data", json::object());
        }
        const auto pay = [&](Device& d) {
          d.ok(doc.command,
               {{"input", {{doc.key, doc.id}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", d.org}}}});
        };
        if (order != Order::paid_apart) pay(t.a);
        const json before_change = t.push(t.a);
        if (order != Order::removal_heard_first) EXPECT_EQ(t.apply(t.b, before_change), std::vector<std::string>{});
        if (order == Order::paid_apart) pay(t.b);
        t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        EXPECT_EQ(t.apply(t.b, before_change), std::vector<std::string>{});
        EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
        EXPECT_EQ(t.apply(t.a, t.sent), std::vector<std::string>{});
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        const int64_t kept = order == Order::paid_apart ? 1 : 0;
        for (Device* d : {&t.a, &t.b}) {
          EXPECT_EQ(d->count("invoices WHERE id LIKE 'seed-%'") + d->count("bills WHERE id LIKE 'seed-%'"), kept);
          EXPECT_EQ(d->count(std::string(doc.payments) + " WHERE id NOT LIKE 'seed-%'"), kept);
        }
        EXPECT_EQ(t.difference(), "");
      }
  }
}

// A document the user wrote for a sample contact on the device that then replaced its books:
// the replacement took both. Where the contact's removal arrives first and the document
// after it (it waited for its entry), the document lands, its removal not heard of yet, and
// brings the contact back; the contact goes again with the document's removal, as it goes
// where its removal arrived after the document, whether that removal comes in a later call
// or in the document's own.
TEST(SyncRemovals, AContactADocumentBroughtBackGoesAgainWithTheDocument) {
  for (const bool one_call : {false, true}) {
    SCOPED_TRACE(one_call ? "the document and its removal in one call" : "its removal in a later call");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    const json invoice = t.a.ok(
        "create_invoice",
        {{"input",
          {{"organization_id", t.a.org},
           {"contact_id", "seed-contact-02"},
           {"date", "2026-03-02"},
           {"due_date", "2026-04-30"},
           {"lines",
            json::array(
                {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 5000}}})}}}});
    const std::string invoice_id = invoice.at("id");
    std::string entry_id;
    {
      auto conn = t.a.db->lock();
      entry_id = conn->query_text("SELECT journal_entry_id FROM invoices WHERE id = ?1", invoice_id).value_or("");
    }
    ASSERT_FALSE(entry_id.empty());
    const json written = t.push(t.a);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    const json replaced = t.push(t.a);
    json first = json::array(), document = json::array(), rest = json::array();
    for (const json& r : written)
      (r["entity_id"] == invoice_id || r["entity_id"] == entry_id ? document : first).push_back(r);
    for (const json& r : replaced)
      (r["entity_id"] == "seed-contact-02" && r["action"] == "delete" ? first : rest).push_back(r);
    EXPECT_EQ(t.apply(t.b, first), std::vector<std::string>{});
    EXPECT_EQ(t.b.count("contacts WHERE id = 'seed-contact-02'"), 0);
    if (one_call) {
      for (const json& r : rest) document.push_back(r);
      EXPECT_EQ(t.apply(t.b, document), std::vector<std::string>{});
    } else {
      EXPECT_EQ(t.apply(t.b, document), std::vector<std::string>{});
      EXPECT_EQ(t.b.count("contacts WHERE id = 'seed-contact-02'"), 1);
      EXPECT_EQ(t.apply(t.b, rest), std::vector<std::string>{});
    }
    EXPECT_EQ(t.b.count("contacts WHERE id = 'seed-contact-02'"), 0);
    EXPECT_EQ(t.b.count("invoices WHERE contact_id = 'seed-contact-02'"), 0);
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(t.difference(), "");
  }
}

// A statement imported into the sample's bank account on one device while another removed
// the sample (and at times loaded it again): the lines the user imported keep the account
// on both, with them and the sample's own lines, whichever device's records arrive first;
// every record sent, handed again to both, changes nothing.
TEST(SyncRemovals, AStatementImportedIntoTheSampleAccountWhileTheSampleWasRemovedElsewhereStaysOnBoth) {
  for (const bool loaded_again : {false, true}) {
    for (const bool removal_first : {false, true}) {
      SCOPED_TRACE(std::string(loaded_again ? "loaded again" : "removed") + (removal_first ? ", removal first" : ""));
      Pair t;
      t.a.ok("seed_sample_data", json::object());
      // A sample line matched to a sample entry, which the removal takes: the line stays
      // with the account, unmatched.
      t.a.ok("reconcile_transaction", {{"bankTransactionId", "seed-banktxn-02"}, {"journalEntryId", "seed-je-03"}});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      import_statement(t.a, "seed-bank-01", "05/03/2026;Setoran;0;500.000\n12/03/2026;Biaya;20.000;0");
      t.b.ok("remove_sample_data", json::object());
      if (loaded_again) t.b.ok("seed_sample_data", json::object());
      if (removal_first) EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      const auto statement_on = [&](Device& d) {
        EXPECT_EQ(d.count("bank_accounts WHERE id = 'seed-bank-01'"), 1);
        EXPECT_EQ(d.count("bank_transactions WHERE bank_account_id = 'seed-bank-01' AND id NOT LIKE 'seed-%'"), 2);
        EXPECT_EQ(d.count("bank_transactions WHERE bank_account_id = 'seed-bank-01' AND id LIKE 'seed-%'"), 5);
        EXPECT_EQ(d.count("bank_transactions WHERE reconciled_journal_entry_id IS NOT NULL"), 0);
      };
      statement_on(t.a);
      statement_on(t.b);
      EXPECT_EQ(t.difference(), "");
      EXPECT_EQ(t.apply(t.a, t.sent), std::vector<std::string>{});
      EXPECT_EQ(t.apply(t.b, t.sent), std::vector<std::string>{});
      statement_on(t.a);
      statement_on(t.b);
      EXPECT_EQ(t.difference(), "");
      // The sample loaded again beside the account it kept: the account stays as it is.
      if (!loaded_again) {
        t.b.ok("seed_sample_data", json::object());
        EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
        EXPECT_EQ(t.a.count("contacts WHERE id LIKE 'seed-%'"), 5);
        statement_on(t.a);
        statement_on(t.b);
        EXPECT_EQ(t.difference(), "");
      }
    }
  }
}

// What keeps an account is only a line its removal did not take: lines the removing
// device held go with the account everywhere (the books replaced by a scenario there), and
// a removal that does not tell what it took (an older device's) takes every line, as it
// always did.
TEST(SyncRemovals, StatementLinesTheRemovalTookGoWithTheAccount) {
  for (const bool older_device : {false, true}) {
    SCOPED_TRACE(older_device ? "an older device's removal" : "the books replaced");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    if (older_device) EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    import_statement(t.a, "seed-bank-01", "05/03/2026;Setoran sendiri;0;500.000");
    if (older_device) {
      t.b.ok("remove_sample_data", json::object());
      json removal = t.push(t.b);
      for (json& r : removal) r["data"].erase("took");
      EXPECT_EQ(t.apply(t.a, removal), std::vector<std::string>{});
    } else {
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
      EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      EXPECT_EQ(t.difference(), "");
    }
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("bank_accounts WHERE id = 'seed-bank-01'"), 0);
      EXPECT_EQ(d->count("bank_transactions WHERE description = 'Setoran sendiri'"), 0);
    }
  }
}

// A child row the removal took that had not reached the other device yet (a payment, a
// statement line, made where the books were then replaced), while that device held the
// row: the row goes there as it went where it was removed, and the child, arriving after,
// keeps nothing. A list of what it took that is not one is refused, and loses nothing.
TEST(SyncRemovals, AChildTheRemovalTookThatArrivesAfterItKeepsNothing) {
  for (const bool statement : {false, true}) {
    SCOPED_TRACE(statement ? "a statement line" : "a payment");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    if (statement) {
      import_statement(t.a, "seed-bank-01", "05/03/2026;Setoran sendiri;0;500.000");
    } else {
      t.a.ok(
          "record_invoice_payment",
          {{"input",
            {{"invoice_id", "seed-inv-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
    }
    const json child = t.push(t.a);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    const json removal = t.push(t.a);
    const std::string parent = statement ? "seed-bank-01" : "seed-inv-02";
    json unreadable = json::array();
    for (const json& r : removal)
      if (r["entity_id"] == parent && r["data"].contains("took")) {
        unreadable.push_back(r);
        unreadable.back()["data"]["took"] = {{statement ? "statement_lines" : "payments", {1}}};
      }
    ASSERT_EQ(unreadable.size(), 1u);
    const std::vector<std::string> refused = t.apply(t.b, unreadable);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("ikut terhapus tidak sah"), std::string::npos) << refused[0];
    EXPECT_EQ(t.b.count("bank_accounts WHERE id = 'seed-bank-01'") + t.b.count("invoices WHERE id = 'seed-inv-02'"), 2);

    EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, child), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("bank_accounts WHERE id = 'seed-bank-01'"), 0);
      EXPECT_EQ(d->count("bank_transactions WHERE description = 'Setoran sendiri'"), 0);
      EXPECT_EQ(d->count("invoices WHERE id = 'seed-inv-02'"), 0);
      EXPECT_EQ(d->count("invoice_payments WHERE id NOT LIKE 'seed-%'"), 0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A bank account on the first device and a deposit of 500,000 on its ledger account.
struct BankAndDeposit {
  json bank;
  json entry;
};
BankAndDeposit bank_and_deposit(Pair& t) {
  const std::string bank_ledger = t.account(t.a, "1-2000");
  BankAndDeposit made;
  made.bank =
      t.a.ok("create_bank_account",
             {{"input", {{"organization_id", t.a.org}, {"account_id", bank_ledger}, {"name", "Rekening Utama"}}}});
  made.entry =
      t.a.ok("create_journal_entry",
             {{"input",
               {{"organization_id", t.a.org},
                {"date", "2026-03-05"},
                {"description", "Setoran"},
                {"lines",
                 json::array(
                     {{{"account_id", bank_ledger}, {"debit_amount", 500000}, {"credit_amount", 0}},
                      {{"account_id", t.account(t.a, "3-1000")}, {"debit_amount", 0}, {"credit_amount", 500000}}})}}}});
  return made;
}

// Statement lines two devices import apart into one bank account are all kept on both,
// and a line matched on one device stays matched when the other's record of the account,
// written before the match arrived, comes later.
TEST(SyncRemovals, StatementLinesImportedApartAndTheirMatchesTravel) {
  Pair t;
  const auto [bank, entry] = bank_and_deposit(t);
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  import_statement(t.a, bank["id"], "05/03/2026;Setoran;0;500.000");
  const std::string second = import_statement(t.b, bank["id"], "06/03/2026;Setoran kedua;0;250.000");
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  t.a.ok("reconcile_transaction", {{"bankTransactionId", second}, {"journalEntryId", entry["id"]}});
  import_statement(t.b, bank["id"], "07/03/2026;Biaya admin;5.000;0");
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("bank_transactions"), 3);
    EXPECT_EQ(d->count("bank_transactions WHERE reconciled_journal_entry_id IS NOT NULL"), 1);
  }
  EXPECT_EQ(t.difference(), "");
}

// A line matched on one device to an entry the other voided meanwhile ends unmatched on
// both, whichever record arrives first: the void let go of the lines it found, and the
// line's record, written before the match's device heard of the void, lands unmatched.
TEST(SyncRemovals, ALineMatchedToAnEntryVoidedElsewhereEndsUnmatchedOnBoth) {
  for (const bool void_arrives_first : {true, false}) {
    SCOPED_TRACE(void_arrives_first ? "the void arrives first" : "the match arrives first");
    Pair t;
    const auto [bank, entry] = bank_and_deposit(t);
    const std::string line = import_statement(t.a, bank["id"], "05/03/2026;Setoran;0;500.000");
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", entry["id"]}});
    t.b.ok("delete_journal_entry", {{"journalEntryId", entry["id"]}});
    const json matched = t.push(t.a);
    const json voided = t.push(t.b);
    if (void_arrives_first) {
      EXPECT_EQ(t.apply(t.a, voided), std::vector<std::string>{});
      EXPECT_EQ(t.apply(t.b, matched), std::vector<std::string>{});
    } else {
      EXPECT_EQ(t.apply(t.b, matched), std::vector<std::string>{});
      EXPECT_EQ(t.apply(t.a, voided), std::vector<std::string>{});
    }
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("journal_entries WHERE source_type = 'voided'"), 1);
      EXPECT_EQ(d->count("bank_transactions WHERE reconciled_journal_entry_id IS NOT NULL"), 0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

TEST(SyncRemovals, TaxMarksTwoDevicesMadeApartForOneMonthSettleOnTheLaterOne) {
  Pair t;
  Device& a = t.a;
  Device& b = t.b;
  mark_march_tax(b, 200000, "2026-04-10T09:00:02Z");
  mark_march_tax(a, 100000, "2026-04-10T09:00:01Z");
  // Each order of arrival: the later mark stands on both devices, the earlier gives way.
  EXPECT_EQ(t.send(a, b), std::vector<std::string>{});
  EXPECT_EQ(t.send(b, a), std::vector<std::string>{});
  EXPECT_EQ(t.apply(b, t.sent), std::vector<std::string>{});
  for (Device* d : {&a, &b}) {
    EXPECT_EQ(d->count("tax_payments"), 1);
    EXPECT_EQ(d->count("tax_payments WHERE amount = 200000"), 1);
  }
  EXPECT_EQ(t.difference(), "");
}

// A month marked on both devices apart and unmarked on the one whose later mark stood: the
// month ends unmarked on both, the earlier mark, which gave way there unseen, included.
TEST(SyncRemovals, AMonthUnmarkedWhereTheLaterMarkStoodEndsUnmarkedOnBoth) {
  Pair t;
  Device& a = t.a;
  Device& b = t.b;
  mark_march_tax(a, 100000, "2026-04-10T09:00:01Z");
  mark_march_tax(b, 200000, "2026-04-10T09:00:02Z");
  EXPECT_EQ(t.send(a, b), std::vector<std::string>{});
  clock::set_fixed(clock::parse_rfc3339("2026-04-10T09:00:03Z"));
  b.ok("unmark_tax_paid", {{"organizationId", b.org}, {"year", 2026}, {"month", 3}});
  EXPECT_EQ(t.send(b, a), std::vector<std::string>{});
  EXPECT_EQ(t.send(a, b), std::vector<std::string>{});
  for (Device* d : {&a, &b}) EXPECT_EQ(d->count("tax_payments"), 0);
  EXPECT_EQ(t.difference(), "");
}

// A month marked on both devices apart and unmarked on the one whose later mark stood
// before the earlier mark reached it: the later mark still counts, so the month ends
// unmarked on both, whether the other device gets the removal alone (the mark never
// travelled), the mark then its removal, or the removal before the mark.
TEST(SyncRemovals, AMonthUnmarkedBeforeTheEarlierMarkArrivedEndsUnmarkedOnBoth) {
  enum class Handed { removal_only, mark_then_removal, removal_then_mark };
  for (const Handed handed : {Handed::removal_only, Handed::mark_then_removal, Handed::removal_then_mark}) {
    SCOPED_TRACE(static_cast<int>(handed));
    Pair t;
    Device& a = t.a;
    Device& b = t.b;
    mark_march_tax(b, 100000, "2026-04-10T09:00:01Z");
    mark_march_tax(a, 200000, "2026-04-10T09:00:02Z");
    json from_a = handed == Handed::removal_only ? json::array() : t.push(a);
    clock::set_fixed(clock::parse_rfc3339("2026-04-10T09:00:03Z"));
    a.ok("unmark_tax_paid", {{"organizationId", a.org}, {"year", 2026}, {"month", 3}});
    for (const json& r : t.push(a))
      from_a.insert(handed == Handed::removal_then_mark ? from_a.begin() : from_a.end(), r);
    EXPECT_EQ(t.send(b, a), std::vector<std::string>{});
    EXPECT_EQ(t.apply(b, from_a), std::vector<std::string>{});
    EXPECT_EQ(t.send(a, b), std::vector<std::string>{});
    EXPECT_EQ(t.send(b, a), std::vector<std::string>{});
    for (Device* d : {&a, &b}) EXPECT_EQ(d->count("tax_payments"), 0);
    EXPECT_EQ(t.difference(), "");
  }
}

// A month marked again on a device whose clock runs behind the one that made the mark it
// holds: the new mark replaces the old on both devices, in either order of what they send.
TEST(SyncRemovals, AMonthMarkedAgainBehindTheOtherClockReplacesItsMarkOnBoth) {
  for (const bool mark_goes_first : {true, false}) {
    SCOPED_TRACE(mark_goes_first ? "the new mark sent first" : "the old mark's removal sent first");
    Pair t;
    mark_march_tax(t.a, 100000, "2026-04-10T09:00:05Z");
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    mark_march_tax(t.b, 250000, "2026-04-10T09:00:02Z");
    json records = t.push(t.b);
    std::stable_partition(records.begin(), records.end(),
                          [&](const json& r) { return (r["action"] == "delete") != mark_goes_first; });
    EXPECT_EQ(t.apply(t.a, records), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("tax_payments"), 1);
      EXPECT_EQ(d->count("tax_payments WHERE amount = 250000"), 1);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A month unmarked and then marked again on a device whose clock runs behind the one that
// made the mark it took off: the new mark counts as made after the one taken off, so it
// stands on both devices.
TEST(SyncRemovals, AMonthMarkedAgainAfterItsUnmarkingBehindTheOtherClockStaysMarkedOnBoth) {
  Pair t;
  mark_march_tax(t.a, 100000, "2026-04-10T09:00:05Z");
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  clock::set_fixed(clock::parse_rfc3339("2026-04-10T09:00:02Z"));
  t.b.ok("unmark_tax_paid", {{"organizationId", t.b.org}, {"year", 2026}, {"month", 3}});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  mark_march_tax(t.b, 250000, "2026-04-10T09:00:03Z");
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("tax_payments WHERE amount = 250000"), 1);
  EXPECT_EQ(t.difference(), "");
}

// A statement line matched, and matched no more, on a device whose clock runs behind the
// one that wrote the line: each change stands on both devices.
TEST(SyncRemovals, AStatementLineMatchedBehindTheClockThatWroteItIsMatchedOnBoth) {
  const clock::TimePoint start = clock::now() + std::chrono::hours(1);
  Pair t;
  clock::set_fixed(start + std::chrono::seconds(10));
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  const json candidates = t.b.ok("list_match_candidates", {{"bankTransactionId", "seed-banktxn-01"}});
  ASSERT_FALSE(candidates.empty());
  const std::string entry = candidates[0]["id"];
  const std::string matched =
      "bank_transactions WHERE id = 'seed-banktxn-01' AND reconciled_journal_entry_id = '" + entry + "'";
  clock::set_fixed(start);
  t.b.ok("reconcile_transaction", {{"bankTransactionId", "seed-banktxn-01"}, {"journalEntryId", entry}});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count(matched), 1);
  clock::set_fixed(start - std::chrono::seconds(5));
  t.a.ok("unreconcile_transaction", {{"bankTransactionId", "seed-banktxn-01"}});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count(matched), 0);
  EXPECT_EQ(t.difference(), "");
}

// The sample books removed, the removal sent, and the sample loaded again: the rows made
// again under the sample's ids reach every device, whichever device loads them, with the
// clocks apart, and whatever order the records come in; an edit of the removed books made
// on a device that had not heard of the removal stays removed with them, and every record
// of the removed books handed again later brings nothing of them back.
TEST(SyncRemovals, SampleBooksLoadedAgainAfterTheirRemovalReachEveryDevice) {
  // The clocks read from an hour ahead, so that the times are the devices' own.
  const StoryClock at;
  const auto edit_sample_contact = [&](Device& d) {
    d.ok("update_contact", {{"input", {{"id", "seed-contact-01"}, {"name", "Diubah"}, {"contact_type", "both"}}}});
  };
  struct Case {
    const char* what;
    std::function<void(Pair&)> apart;  // after both devices hold the sample
  };
  const Case cases[] = {
      {"loaded again where it was removed",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
         at(20);
         t.a.ok("seed_sample_data", json::object());
         EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
       }},
      {"loaded again on the other device, its clock behind the removing one's",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
         at(-5);
         t.b.ok("seed_sample_data", json::object());
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
       }},
      {"loaded again and a sample invoice paid on the other device, its clock behind the removing one's",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
         at(-5);
         t.b.ok("seed_sample_data", json::object());
         // Loading stamps the sample after the removal; the payment's entry bears the
         // clock's own time, before it.
         at(-4);
         t.b.ok("record_invoice_payment", {{"input",
                                            {{"invoice_id", "seed-inv-02"},
                                             {"amount", 1000},
                                             {"date", "2025-08-01"},
                                             {"organization_id", t.b.org}}}});
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
         for (Device* d : {&t.a, &t.b}) {
           EXPECT_EQ(d->ok("get_invoice_detail", {{"invoiceId", "seed-inv-02"}})["remaining"], 1850000.0 - 1000);
           EXPECT_EQ(d->ok("count_sync_waiting", {{"organizationId", d->org}}), 0);
         }
       }},
      {"removed and loaded again before anything was sent, edited meanwhile on the other device",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         at(20);
         t.a.ok("seed_sample_data", json::object());
         at(30);
         edit_sample_contact(t.b);
         EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
       }},
      {"edited on the other device, which hears of the new sample before the removal",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         const json removal = t.push(t.a);
         at(20);
         t.a.ok("seed_sample_data", json::object());
         const json loading = t.push(t.a);
         at(30);
         edit_sample_contact(t.b);
         EXPECT_EQ(t.apply(t.b, loading), std::vector<std::string>{});
         EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
       }},
      {"a sample entry voided on the other device, which had not heard of the removal",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         const json removal = t.push(t.a);
         at(20);
         t.a.ok("seed_sample_data", json::object());
         const json loading = t.push(t.a);
         at(30);
         t.b.ok("delete_journal_entry", {{"journalEntryId", "seed-je-03"}});
         const json voided = t.push(t.b);
         EXPECT_EQ(t.apply(t.a, voided), std::vector<std::string>{});
         EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
         EXPECT_EQ(t.apply(t.b, loading), std::vector<std::string>{});
         for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("journal_entries WHERE source_type = 'voided'"), 0);
       }},
      {"a sample bill paid on the other device, which had not heard of the removal",
       [&](Pair& t) {
         at(10);
         t.a.ok("remove_sample_data", json::object());
         const json removal = t.push(t.a);
         at(20);
         t.a.ok("seed_sample_data", json::object());
         const json loading = t.push(t.a);
         at(30);
         t.b.ok("record_bill_payment", {{"input",
                                         {{"bill_id", "seed-bill-02"},
                                          {"amount", 8500000.0 - 5000000.0},
                                          {"date", "2025-08-01"},
                                          {"organization_id", t.b.org}}}});
         EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
         EXPECT_EQ(t.apply(t.b, loading), std::vector<std::string>{});
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
         for (Device* d : {&t.a, &t.b})
           EXPECT_EQ(d->ok("get_bill_detail", {{"billId", "seed-bill-02"}})["remaining"], 0.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair t;
    at(0);
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    c.apart(t);
    const auto sample_on = [&](Device& d) {
      EXPECT_EQ(d.count("contacts WHERE id LIKE 'seed-%'"), 5);
      EXPECT_EQ(d.count("journal_entries WHERE id LIKE 'seed-%'"), 12);
      EXPECT_EQ(d.count("bills WHERE id LIKE 'seed-%'") + d.count("invoices WHERE id LIKE 'seed-%'"), 4);
      EXPECT_EQ(d.count("contacts WHERE name = 'Diubah'"), 0);
      // The sample's own payment names the entry that made it, the sample's made again.
      EXPECT_EQ(d.count("bill_payments WHERE journal_entry_id = 'seed-je-11'"), 1);
      EXPECT_EQ(t.difference(), "");
    };
    sample_on(t.a);
    sample_on(t.b);
    // Every record ever sent, the removed books' among them, handed again to both.
    at(40);
    EXPECT_EQ(t.apply(t.a, t.sent), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, t.sent), std::vector<std::string>{});
    sample_on(t.a);
    sample_on(t.b);
  }
}

// The sample loaded on a device that never heard of its removal elsewhere: its rows are made
// after that removal and land on the removing device whatever order they come in, each of
// the sample's payments naming the sample's entry that made it, though the document comes
// before that entry.
TEST(SyncRemovals, TheSampleLoadedWhereItsRemovalWasNotHeardOfKeepsItsPaymentsEntries) {
  const clock::TimePoint start = clock::now() + std::chrono::hours(1);
  Pair t;
  clock::set_fixed(start);
  t.a.ok("seed_sample_data", json::object());
  t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
  clock::set_fixed(start + std::chrono::seconds(10));
  t.b.ok("seed_sample_data", json::object());
  json loading = t.push(t.b);
  std::reverse(loading.begin(), loading.end());
  for (const json& r : loading) EXPECT_EQ(t.apply(t.a, json::array({r})), std::vector<std::string>{});
  EXPECT_EQ(t.a.count("invoice_payments WHERE journal_entry_id = 'seed-je-10'"), 1);
  EXPECT_EQ(t.a.count("bill_payments WHERE journal_entry_id = 'seed-je-11'"), 1);
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.difference(), "");
}

// The sample removed on one device while another paid a sample bill, and loaded on a third
// that heard of neither, where a sample invoice is paid: on the removing device the bill the
// payment kept and the sample made again hold the sample's own payments with the sample's
// entries that made them, as the other devices do; the invoice so whatever order the third
// device's records come in.
TEST(SyncRemovals, TheSampleMadeAgainBesideOneAPaymentKeptKeepsItsPaymentsEntries) {
  const StoryClock at;
  const auto pay = [](Device& d, const char* command, const char* key, const char* id) {
    d.ok(command, {{"input", {{key, id}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", d.org}}}});
  };
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "the third device's records reversed" : "in the order they were sent");
    Pair t;
    Device c;
    c.org = t.a.org;
    c.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", c.org}}}});
    at(0);
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    at(5);
    pay(t.a, "record_bill_payment", "bill_id", "seed-bill-02");
    const json paid = t.push(t.a);
    at(10);
    t.b.ok("remove_sample_data", json::object());
    at(20);
    c.ok("seed_sample_data", json::object());
    pay(c, "record_invoice_payment", "invoice_id", "seed-inv-01");
    json loaded = drain_outbox(c.bridge, c.org);
    if (reversed) std::reverse(loaded.begin(), loaded.end());
    EXPECT_EQ(t.apply(t.b, paid), std::vector<std::string>{});
    for (const json& r : loaded) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
    EXPECT_EQ(t.b.count("invoice_payments WHERE journal_entry_id = 'seed-je-10'"), 1);
    if (!reversed) EXPECT_EQ(t.b.count("bill_payments WHERE journal_entry_id = 'seed-je-11'"), 1);
    EXPECT_EQ(t.b.count("invoice_payments WHERE id NOT LIKE 'seed-%'"), 1);
    EXPECT_EQ(t.b.count("bill_payments WHERE id NOT LIKE 'seed-%'"), 1);
  }
}

// The sample removed on one device and loaded on another that had not heard of it: a third
// device that hears of part of the removal between the sample made again and the rest of it
// keeps what was made again waiting for what it names, rather than taking it as written
// before the removal: a document for its payment's entry made again (so the sample's own
// payment names it there too, not let go of it by a removal older than the document), an
// opening move for its product made again.
TEST(SyncRemovals, WhatTheSampleMadeAgainNamesWaitsWhereItsRemovalArrivesInParts) {
  // Each step hands the second device, one record a call, the records of one stream (the
  // removal or the sample made again) that are, or are not, of the case's part.
  struct Step {
    bool of_removal, of_part;
  };
  struct Case {
    const char* name;
    bool (*part)(const json& record);
    std::vector<Step> steps;
    void (*check)(Device& second, Device& loader);
  };
  const std::vector<Case> cases = {
      {"a payment's entry: the sample made again but the entry, the entry's removal, the rest of the removal, the entry",
       [](const json& r) { return r["entity_type"] == "journal_entry" && r["entity_id"] == "seed-je-10"; },
       {{false, false}, {true, true}, {true, false}, {false, true}},
       [](Device& b, Device&) { EXPECT_EQ(b.count("invoice_payments WHERE journal_entry_id = 'seed-je-10'"), 1); }},
      {"the products' moves: the removal but its moves, the moves made again, their removal, the rest made again",
       [](const json& r) { return r["entity_type"] == "stock_move"; },
       {{true, false}, {false, true}, {true, true}, {false, false}},
       [](Device& b, Device& c) {
         EXPECT_GT(c.count("stock_moves"), 0);
         EXPECT_EQ(b.count("stock_moves"), c.count("stock_moves"));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const StoryClock at;
    Pair t;
    Device c;
    c.org = t.a.org;
    c.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", c.org}}}});
    at(0);
    t.a.ok("seed_sample_data", json::object());
    t.push(t.a);
    at(10);
    t.a.ok("remove_sample_data", json::object());
    const json removal = t.push(t.a);
    at(20);
    c.ok("seed_sample_data", json::object());
    const json loaded = drain_outbox(c.bridge, c.org);
    for (const Step& step : k.steps)
      for (const json& r : step.of_removal ? removal : loaded)
        if (k.part(r) == step.of_part) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
    k.check(t.b, c);
    EXPECT_EQ(t.b.ok("count_sync_waiting", {{"organizationId", t.b.org}}), 0);
    EXPECT_EQ(t.apply(t.a, loaded), std::vector<std::string>{});
    EXPECT_EQ(t.difference(), "");
  }
}

// A removal told by an older device carries no time: it holds for good, as it always did.
// The sample loaded again elsewhere stays out of a device that heard of its removal so,
// which tells nothing about it and refuses nothing.
TEST(SyncRemovals, ARemovalWithoutItsTimeHoldsForGood) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.a.ok("remove_sample_data", json::object());
  json removal = t.push(t.a);
  for (json& r : removal) {
    ASSERT_EQ(r["action"], "delete");
    ASSERT_TRUE(r["data"].contains("removed_at")) << r.dump();
    r["data"].erase("removed_at");
  }
  EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
  t.a.ok("seed_sample_data", json::object());
  json loading = t.push(t.a);
  for (json& r : loading) r["data"].erase("removed_at");
  EXPECT_EQ(t.apply(t.b, loading), std::vector<std::string>{});
  EXPECT_EQ(t.b.count("contacts WHERE id LIKE 'seed-%'"), 0);
  EXPECT_EQ(t.b.count("journal_entries WHERE id LIKE 'seed-%'"), 0);
  EXPECT_EQ(t.a.count("journal_entries WHERE id LIKE 'seed-%'"), 12);
}

// The sample loaded again after its removal, and a statement line of it matched to an entry
// of it, before the other device heard of either: the line stays matched there too, whether
// its account's record comes before the entry made again or after, and whether the other
// device already holds the removal (the entry gone) or still the entry removed.
TEST(SyncRemovals, ALineOfTheSampleLoadedAgainKeepsItsMatchToAnEntryMadeAgain) {
  const StoryClock at;
  for (const bool removal_heard : {false, true})
    for (const bool bank_first : {false, true}) {
      SCOPED_TRACE(std::string(removal_heard ? "the removal heard first" : "the entry removed still here") +
                   (bank_first ? ", the account's record first" : ""));
      Pair t;
      at(10);
      t.a.ok("seed_sample_data", json::object());
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      at(20);
      t.a.ok("remove_sample_data", json::object());
      const json removal = t.push(t.a);
      at(30);
      t.a.ok("seed_sample_data", json::object());
      const json candidates = t.a.ok("list_match_candidates", {{"bankTransactionId", "seed-banktxn-04"}});
      ASSERT_FALSE(candidates.empty());
      const std::string entry = candidates[0]["id"];
      at(40);
      t.a.ok("reconcile_transaction", {{"bankTransactionId", "seed-banktxn-04"}, {"journalEntryId", entry}});
      json records = t.push(t.a);
      if (removal_heard) EXPECT_EQ(t.apply(t.b, removal), std::vector<std::string>{});
      else records.insert(records.begin(), removal.begin(), removal.end());
      // The bank account's record ahead of the entries', one record a call.
      if (bank_first)
        std::stable_partition(records.begin(), records.end(),
                              [](const json& r) { return r["entity_type"] == "bank_account"; });
      for (const json& r : records) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
      for (Device* d : {&t.a, &t.b})
        EXPECT_EQ(d->count("bank_transactions WHERE id = 'seed-banktxn-04' AND reconciled_journal_entry_id = '" +
                           entry + "'"),
                  1);
      EXPECT_EQ(t.difference(), "");
    }
}

// The books replaced with a scenario on one device while the other's payment of one of the
// user's own documents travels: the payment keeps the document on both devices, posted
// under its own entry, whichever device's records arrive first, each handed whole or one a
// call in reverse; every record handed again changes nothing. A document the replacing
// device voided first stays void on both, its entry with the reversal that takes it back.
TEST(SyncRemovals, ADocumentPaidWhileTheBooksWereReplacedElsewhereStaysWithItsEntryOnBoth) {
  struct Document {
    const char* create;
    const char* pay;
    const char* key;
    const char* table;
  };
  const Document documents[] = {{"create_invoice", "record_invoice_payment", "invoice_id", "invoices"},
                                {"create_bill", "record_bill_payment", "bill_id", "bills"}};
  for (const Document& doc : documents)
    for (const bool removal_first : {false, true})
      for (const int how : {0, 1, 2, 3}) {
        const bool one_a_call = how % 2 == 1, voided = how >= 2;
        SCOPED_TRACE(std::string(doc.table) + (removal_first ? ", the removal first" : ", the payment first") +
                     (one_a_call ? ", one record a call, reversed" : "") + (voided ? ", voided first" : ""));
        Pair t;
        const json contact = t.a.ok(
            "create_contact", {{"input", {{"organization_id", t.a.org}, {"name", "Mitra"}, {"contact_type", "both"}}}});
        json input = {
            {"organization_id", t.a.org},
            {"contact_id", contact["id"]},
            {"date", "2026-03-02"},
            {"due_date", "2026-04-30"},
            {"lines",
             json::array(
                 {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 2}, {"unit_price", 500000}}})}};
        if (std::string(doc.table) == "bills") input["is_paid"] = false;
        t.a.ok(doc.create, {{"input", input}});
        std::string id, entry;
        {
          auto conn = t.a.db->lock();
          auto st = conn->query(std::string("SELECT id, journal_entry_id FROM ") + doc.table);
          ASSERT_TRUE(st.step());
          id = st.text(0), entry = st.text(1);
        }
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        t.b.ok(doc.pay,
               {{"input", {{doc.key, id}, {"amount", 500000}, {"date", "2026-03-05"}, {"organization_id", t.b.org}}}});
        // The void reaches the cloud before the books are replaced; the other device pulls
        // it with the replacement.
        json void_pushed = json::array();
        if (voided) {
          t.a.ok("delete_journal_entry", {{"journalEntryId", entry}});
          void_pushed = t.push(t.a);
        }
        t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
        const auto send = [&](Device& from, Device& to) {
          json records = t.push(from);
          if (&from == &t.a) records.insert(records.begin(), void_pushed.begin(), void_pushed.end());
          if (&from == &t.a) void_pushed = json::array();
          if (!one_a_call) return t.apply(to, records);
          std::vector<std::string> errors;
          for (auto r = records.rbegin(); r != records.rend(); ++r)
            for (const std::string& e : t.apply(to, json::array({*r}))) errors.push_back(e);
          return errors;
        };
        // The contact the replacement took is still named by the kept document where it is
        // refused: the document's record carries it back.
        const auto refused = [](const std::vector<std::string>& errors) {
          std::vector<std::string> out;
          for (const std::string& e : errors)
            if (e.find("masih dipakai oleh data lain") == std::string::npos) out.push_back(e);
          return out;
        };
        Device& first = removal_first ? t.a : t.b;
        Device& second = removal_first ? t.b : t.a;
        EXPECT_EQ(refused(send(first, second)), std::vector<std::string>{});
        EXPECT_EQ(refused(send(second, first)), std::vector<std::string>{});
        EXPECT_EQ(refused(send(first, second)), std::vector<std::string>{});
        EXPECT_EQ(refused(t.apply(t.a, t.sent)), std::vector<std::string>{});
        EXPECT_EQ(refused(t.apply(t.b, t.sent)), std::vector<std::string>{});
        for (Device* d : {&t.a, &t.b}) {
          const std::string kept = std::string(doc.table) + " WHERE id = '" + id + "'";
          EXPECT_EQ(d->count(kept + (voided ? " AND status = 'void'" : " AND status = 'partial'")), 1);
          EXPECT_EQ(d->count(kept + " AND journal_entry_id IN (SELECT id FROM journal_entries)"), 1);
          EXPECT_EQ(d->count("journal_lines WHERE journal_entry_id = '" + entry + "' AND debit_amount = 2 * 500000"),
                    1);
          EXPECT_EQ(d->count("journal_lines WHERE credit_amount = 2 * 500000 AND journal_entry_id IN (SELECT id FROM "
                             "journal_entries WHERE source_type = 'reversal' AND source_id = '" +
                             entry + "')"),
                    voided ? 1 : 0);
          EXPECT_EQ(d->count("sync_waiting WHERE action <> 'delete'"), 0);
        }
        EXPECT_EQ(t.difference(), "");
      }
}

// A statement line matched on a device whose clock runs two hours behind the one that
// imported it, while the other device, not having heard of the match, imports another
// statement into the account, matches the line to another entry or unmatches it: the
// match made behind stands against the import on both devices, and against another
// match or an unmatching the two devices settle on one, whichever device's records
// arrive first.
TEST(SyncRemovals, AMatchMadeHoursBehindTheOtherClockSettlesOnBoth) {
  enum class Meanwhile { import, match_another, unmatch };
  const clock::TimePoint start = clock::now() + std::chrono::hours(3);
  for (const Meanwhile meanwhile : {Meanwhile::import, Meanwhile::match_another, Meanwhile::unmatch})
    for (const bool behind_first : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(meanwhile)) + (behind_first ? ", behind first" : ", ahead first"));
      Pair t;
      clock::set_fixed(start);
      const auto [bank, entry] = bank_and_deposit(t);
      const json other_entry = t.a.ok(
          "create_journal_entry",
          {{"input",
            {{"organization_id", t.a.org},
             {"date", "2026-03-06"},
             {"description", "Setoran lain"},
             {"lines",
              json::array(
                  {{{"account_id", t.account(t.a, "1-2000")}, {"debit_amount", 500000}, {"credit_amount", 0}},
                   {{"account_id", t.account(t.a, "3-1000")}, {"debit_amount", 0}, {"credit_amount", 500000}}})}}}});
      const std::string line = import_statement(t.a, bank["id"], "05/03/2026;Setoran;0;500.000");
      if (meanwhile == Meanwhile::unmatch)
        t.a.ok("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", other_entry["id"]}});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      // The second device, two hours behind, matches the line some minutes later.
      clock::set_fixed(start - std::chrono::hours(2) + std::chrono::minutes(5));
      t.b.ok("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", entry["id"]}});
      clock::set_fixed(start + std::chrono::minutes(1));
      if (meanwhile == Meanwhile::import) import_statement(t.a, bank["id"], "07/03/2026;Setoran kedua;0;250.000");
      if (meanwhile == Meanwhile::match_another)
        t.a.ok("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", other_entry["id"]}});
      if (meanwhile == Meanwhile::unmatch) t.a.ok("unreconcile_transaction", {{"bankTransactionId", line}});
      clock::set_fixed(start + std::chrono::minutes(10));
      const json from_behind = t.push(t.b);
      const json from_ahead = t.push(t.a);
      EXPECT_EQ(t.apply(behind_first ? t.a : t.b, behind_first ? from_behind : from_ahead), std::vector<std::string>{});
      EXPECT_EQ(t.apply(behind_first ? t.b : t.a, behind_first ? from_ahead : from_behind), std::vector<std::string>{});
      EXPECT_EQ(t.apply(t.a, t.sent), std::vector<std::string>{});
      EXPECT_EQ(t.apply(t.b, t.sent), std::vector<std::string>{});
      const std::string matched = "bank_transactions WHERE id = '" + line + "' AND reconciled_journal_entry_id = '" +
                                  entry["id"].get<std::string>() + "'";
      if (meanwhile == Meanwhile::import)
        for (Device* d : {&t.a, &t.b}) {
          EXPECT_EQ(d->count(matched), 1);
          EXPECT_EQ(d->count("bank_transactions"), 2);
        }
      else EXPECT_EQ(t.a.count(matched), t.b.count(matched));
      EXPECT_EQ(t.difference(), "");
    }
}

// A document's posting that reaches a device voided in its own row (sent again after the
// void by a device that brought it back, or in a restore), ahead of the void's record or
// without it, voids the document there as the void did where it was made.
TEST(SyncRemovals, APostingThatArrivesVoidedVoidsItsDocument) {
  Pair t;
  const json contact = t.a.ok("create_contact",
                              {{"input", {{"organization_id", t.a.org}, {"name", "Mitra"}, {"contact_type", "both"}}}});
  t.a.ok("create_invoice",
         {{"input",
           {{"organization_id", t.a.org},
            {"contact_id", contact["id"]},
            {"date", "2026-03-02"},
            {"due_date", "2026-04-30"},
            {"lines",
             json::array(
                 {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 2}, {"unit_price", 500000}}})}}}});
  std::string id, entry;
  {
    auto conn = t.a.db->lock();
    auto st = conn->query("SELECT id, journal_entry_id FROM invoices");
    ASSERT_TRUE(st.step());
    id = st.text(0), entry = st.text(1);
  }
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.b.ok("record_invoice_payment",
         {{"input", {{"invoice_id", id}, {"amount", 500000}, {"date", "2026-03-05"}, {"organization_id", t.b.org}}}});
  t.a.ok("delete_journal_entry", {{"journalEntryId", entry}});
  // The entries as a's books hold them now, the voided posting and its reversal, without
  // the void's own record.
  json rows = json::array();
  for (const json& r : t.a.ok("export_all_for_sync", {{"organizationId", t.a.org}}))
    if (r.value("entity_type", "") == "journal_entry" && r.value("action", "") != "void") rows.push_back(r);
  EXPECT_EQ(t.apply(t.b, rows), std::vector<std::string>{});
  EXPECT_EQ(t.b.count("invoices WHERE id = '" + id + "' AND status = 'void'"), 1);
  // Whatever comes after, both devices end with the document void and its payment kept on it.
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("invoices WHERE id = '" + id + "' AND status = 'void'"), 1);
    EXPECT_EQ(d->count("invoice_payments WHERE invoice_id = '" + id + "'"), 1);
  }
  EXPECT_EQ(t.difference(), "");
}

// A device of the organization `t` holds, in step with nothing yet.
void join(Device& c, Pair& t) {
  c.org = t.a.org;
  c.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", c.org}}}});
}

// The stock moves a device holds, each with its time: what every device derives stock from.
std::string moves_of(Device& d) {
  auto conn = d.db->lock();
  return conn
      ->query_text("SELECT group_concat(id || ' ' || created_at, ', ') FROM (SELECT * FROM stock_moves ORDER BY id)")
      .value_or("");
}

// On device a: a supplier, a product of the user's own with nothing in stock (its selling
// price left out when 0) and an unpaid inventory bill for `quantity` of it at `price`.
// Returns the product's id.
std::string inventory_bill_of_new_product(Pair& t, const std::string& name, int quantity, int price, int selling_price,
                                          const std::string& date) {
  const json contact = t.a.ok(
      "create_contact", {{"input", {{"organization_id", t.a.org}, {"name", "Pemasok"}, {"contact_type", "both"}}}});
  json product = {
      {"organization_id", t.a.org}, {"name", name}, {"unit", "pcs"}, {"initial_cost", price}, {"initial_quantity", 0}};
  if (selling_price != 0) product["selling_price"] = selling_price;
  const std::string id = t.a.ok("create_product", {{"input", product}})["id"];
  t.a.ok("create_bill",
         {{"input",
           {{"organization_id", t.a.org},
            {"contact_id", contact["id"]},
            {"date", date},
            {"due_date", "2026-04-30"},
            {"category", "inventory"},
            {"is_paid", false},
            {"lines",
             json::array(
                 {{{"product_id", id}, {"description", name}, {"quantity", quantity}, {"unit_price", price}}})}}}});
  return id;
}

// The sample removed and loaded again on one device while a third, having heard of neither,
// loads it too, later: a device that held nothing of it hears of the third's opening moves in
// the call that brings the removal, before either loading's products. Those moves are the
// products made again's, not ones the removal took, and every device ends with the later
// loading's, whatever order the rest comes in.
TEST(SyncRemovals, OpeningMovesOfTheSampleLoadedAgainStayWhenTheRemovalComesWithThem) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "the rest reversed" : "the rest in order");
    Pair t;
    Device c;
    join(c, t);
    t.a.ok("seed_sample_data", json::object());
    t.push(t.a);
    t.a.ok("remove_sample_data", json::object());
    const json removal = t.push(t.a);
    t.a.ok("seed_sample_data", json::object());
    const json again = t.push(t.a);
    c.ok("seed_sample_data", json::object());
    const json later = drain_outbox(c.bridge, c.org);
    json first = removal, rest = again;
    for (const json& r : later) (r.value("entity_type", "") == "stock_move" ? first : rest).push_back(r);
    if (reversed) std::reverse(rest.begin(), rest.end());
    EXPECT_EQ(t.apply(t.b, first), std::vector<std::string>{});
    for (const json& r : rest) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.a, later), std::vector<std::string>{});
    EXPECT_EQ(t.b.count("stock_moves"), t.a.count("stock_moves"));
    EXPECT_EQ(moves_of(t.b), moves_of(t.a));
    EXPECT_EQ(moves_of(t.b), moves_of(c));
    EXPECT_EQ(t.difference(), "");
  }
}

// The sample removed and loaded again on one device, its rows made again telling the removal,
// while a third, having heard of neither, loads it later: a device holding the sample as first
// loaded takes the third's opening moves before the rows made again. Those moves were made
// after the removal the rows bring, so it leaves them: every device ends with the later
// loading's.
TEST(SyncRemovals, OpeningMovesMadeAfterTheirProductsRemovalOutlastItWhereTheyCameFirst) {
  Pair t;
  Device c;
  join(c, t);
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.a.ok("remove_sample_data", json::object());
  t.a.ok("seed_sample_data", json::object());
  const json again = t.push(t.a);
  c.ok("seed_sample_data", json::object());
  json moves = json::array(), rest = json::array();
  for (const json& r : drain_outbox(c.bridge, c.org))
    (r.value("entity_type", "") == "stock_move" ? moves : rest).push_back(r);
  for (const json& part : {moves, again, rest}) EXPECT_EQ(t.apply(t.b, part), std::vector<std::string>{});
  EXPECT_EQ(t.apply(t.a, moves), std::vector<std::string>{});
  EXPECT_EQ(t.apply(t.a, rest), std::vector<std::string>{});
  EXPECT_EQ(t.apply(c, t.sent), std::vector<std::string>{});
  EXPECT_EQ(moves_of(t.b), moves_of(t.a));
  EXPECT_EQ(moves_of(c), moves_of(t.a));
  EXPECT_EQ(t.difference(), "");
}

// A count at no cost (no entry) made on a device whose clock runs ahead, before another device
// replaced its books and took the product: stamped after the replacement, it reads as a count
// of the product made again. The device that replaced
// its books, the one that counted and a third that hears of both afterwards hold the same
// moves, whichever device's records arrive first.
TEST(SyncRemovals, ACountStampedAfterItsProductsRemovalIsKeptAlikeOnEveryDevice) {
  for (const bool removal_first : {false, true}) {
    SCOPED_TRACE(removal_first ? "the removal first" : "the count first");
    const clock::TimePoint start = clock::now() + std::chrono::hours(1);
    clock::set_fixed(start);
    Pair t;
    Device c;
    join(c, t);
    const std::string product = product_at_no_cost(t.a);
    t.send(t.a, t.b);
    clock::set_fixed(start + std::chrono::seconds(10));
    count_stock(t.a, product, 16);
    clock::set_fixed(start + std::chrono::seconds(5));
    t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    if (removal_first) t.send(t.b, t.a);
    t.send(t.a, t.b);
    t.send(t.b, t.a);
    EXPECT_EQ(t.apply(c, t.sent), std::vector<std::string>{});
    EXPECT_EQ(moves_of(t.b), moves_of(t.a));
    EXPECT_EQ(moves_of(c), moves_of(t.a));
    for (Device* d : {&t.a, &t.b, &c}) {
      EXPECT_EQ(d->count("products WHERE id = '" + product + "'"), 0);
      EXPECT_EQ(d->count("sync_waiting"), 0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// An inventory bill for the user's own product, voided on one device while the other, not
// having heard of the void, replaced its books (taking the product, the bill and its
// posting): the void's reversal and the stock move it wrote go on both devices as the
// replacement took them where the void was made, whatever order and grouping the void's
// records come in.
TEST(SyncRemovals, AVoidsStockMoveArrivingAfterTheBooksWereReplacedGoesWithItsReversal) {
  for (const int grouping : {0, 1, 2}) {
    SCOPED_TRACE(grouping == 0 ? "one call" : grouping == 1 ? "one a call" : "one a call, reversed");
    Pair t;
    const std::string product = inventory_bill_of_new_product(t, "Beras", 4, 29000, 0, "2026-03-13");
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    std::string posting;
    {
      auto conn = t.a.db->lock();
      posting = conn->query_text("SELECT journal_entry_id FROM bills").value_or("");
    }
    t.a.ok("delete_journal_entry", {{"journalEntryId", posting}});
    json records = t.push(t.a);
    if (grouping == 2) std::reverse(records.begin(), records.end());
    if (grouping == 0) EXPECT_EQ(t.apply(t.b, records), std::vector<std::string>{});
    else
      for (const json& r : records) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("stock_moves WHERE product_id = '" + product + "'"), 0);
      EXPECT_EQ(d->count("journal_entries WHERE source_type = 'reversal'"), 0);
    }
    EXPECT_EQ(moves_of(t.b), moves_of(t.a));
    EXPECT_EQ(t.difference(), "");
  }
}

// A sample bill paid on the device that then replaced its books (the replacement took the
// payment), loaded the sample again and removed it again: the last removal tells what both
// took, so the payment, arriving before or after it, keeps the bill nowhere.
TEST(SyncRemovals, ARowRemovedAgainTellsWhatEveryRemovalOfItTook) {
  for (const bool removal_first : {false, true}) {
    SCOPED_TRACE(removal_first ? "the removal first" : "the payment first");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("record_bill_payment",
           {{"input",
             {{"bill_id", "seed-bill-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
    const json paid = t.push(t.a);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    t.a.ok("seed_sample_data", json::object());
    t.a.ok("remove_sample_data", json::object());
    const json removed = t.push(t.a);
    EXPECT_EQ(t.apply(t.b, removal_first ? removed : paid), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, removal_first ? paid : removed), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("bills WHERE id = 'seed-bill-02'"), 0);
    EXPECT_EQ(t.difference(), "");
  }
}

// The sample removed and loaded again on one device, which then holds the other device's
// payment of a sample bill and pays it too, while the other device, having heard of neither,
// replaces its books (taking the bill, its own payment and the sample's entries): the later
// payment keeps the bill on both, and the sample's own payment, whose entry the replacement
// took after the bill was made again, lands there let go of it, as the replacement let go of
// it where the bill stayed.
TEST(SyncRemovals, ABillMadeAgainKeptByAPaymentLandsWhereItsOwnPaymentsEntryWasRemovedSince) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  const auto pay = [](Device& d) {
    d.ok("record_bill_payment",
         {{"input",
           {{"bill_id", "seed-bill-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", d.org}}}});
  };
  pay(t.b);
  const json paid_first = t.push(t.b);
  t.a.ok("remove_sample_data", json::object());
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.apply(t.a, paid_first), std::vector<std::string>{});
  pay(t.a);
  t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("bills WHERE id = 'seed-bill-02'"), 1);
    EXPECT_EQ(d->count("sync_waiting WHERE action <> 'delete'"), 0);
  }
  EXPECT_EQ(t.difference(), "");
}

// A sample bill the user paid on one device while another removed the sample, and a third,
// having heard of neither, loads the sample afterwards: on the removing device the paid bill
// comes back with its own payment let go of the entry removed there, and the third device's
// bill arrives before its entry made again. The payment names that entry again once it
// lands, as on every device where the entry came first.
TEST(SyncRemovals, ASamplePaymentLetGoOfItsEntryNamesItAgainWhenTheEntryMadeAgainComesAfterTheBill) {
  Pair t;
  Device c;
  join(c, t);
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.a.ok("record_bill_payment",
         {{"input",
           {{"bill_id", "seed-bill-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
  const json paid = t.push(t.a);
  t.b.ok("remove_sample_data", json::object());
  c.ok("seed_sample_data", json::object());
  json later = drain_outbox(c.bridge, c.org);
  std::reverse(later.begin(), later.end());
  EXPECT_EQ(t.apply(t.b, paid), std::vector<std::string>{});
  for (const json& r : later) EXPECT_EQ(t.apply(t.b, json::array({r})), std::vector<std::string>{});
  EXPECT_EQ(t.b.count("bill_payments WHERE id = 'seed-bill-02-payment-1' AND journal_entry_id = 'seed-je-11'"), 1);
  EXPECT_EQ(t.b.count("bill_payments WHERE journal_entry_id IS NULL"), 0);
}

// The sample removed on one device and loaded on a third that had not heard of it: a device
// holding the sample from before is handed the document made again before either removal,
// then the removal of its own payment's entry, then that entry made again, then the rest.
// Its payment names the entry made again, so voiding that entry says it takes the payment
// off the document, on that device as on the one that loaded it.
TEST(SyncRemovals, ASampleDocumentMadeAgainAheadOfEveryRemovalKeepsItsPaymentsEntry) {
  struct Case {
    const char* document;
    const char* entry;
    const char* payments;
    const char* said;  // what voiding the entry says it also undoes
  };
  for (const Case& k :
       {Case{"seed-inv-01", "seed-je-10", "invoice_payments",
             "Pembayaran Rp 3.000.000 dihapus dari Faktur INV-2025-001 (status kembali Belum Dibayar)"},
        Case{"seed-bill-02", "seed-je-11", "bill_payments",
             "Pembayaran Rp 5.000.000 dihapus dari Tagihan BILL-2025-002 (status kembali Belum Dibayar)"}}) {
    SCOPED_TRACE(k.document);
    const StoryClock at;
    Pair t;
    Device c;
    join(c, t);
    at(0);
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    at(10);
    t.a.ok("remove_sample_data", json::object());
    const json removal = t.push(t.a);
    at(20);
    c.ok("seed_sample_data", json::object());
    const json loaded = drain_outbox(c.bridge, c.org);
    const auto is = [](const char* id) { return [id](const json& r) { return r["entity_id"] == id; }; };
    const auto but = [](std::set<std::string> ids) {
      return [ids](const json& r) { return ids.count(r["entity_id"].get<std::string>()) == 0; };
    };
    const std::vector<std::pair<const json*, std::function<bool(const json&)>>> steps = {
        {&loaded, is(k.document)},
        {&removal, is(k.entry)},
        {&loaded, is(k.entry)},
        {&removal, but({k.entry})},
        {&loaded, but({k.document, k.entry})},
    };
    for (const auto& [records, of_step] : steps) {
      json page = json::array();
      for (const json& r : *records)
        if (of_step(r)) page.push_back(r);
      // A removal of a sample contact the document made again still names is refused here, as
      // anywhere (the contact made again takes its place).
      for (const std::string& e : t.apply(t.b, page)) EXPECT_NE(e.find("masih dipakai oleh data lain"), e.npos) << e;
    }
    EXPECT_EQ(t.b.count(std::string(k.payments) + " WHERE journal_entry_id = '" + k.entry + "'"), 1);
    EXPECT_EQ(t.b.count(std::string(k.payments) + " WHERE journal_entry_id IS NULL"), 0);
    const auto undone = [&](Device& d) {
      return d.ok("preview_void_journal_entry", {{"journalEntryId", k.entry}})["also_undone"];
    };
    EXPECT_EQ(undone(c), json::array({k.said}));
    EXPECT_EQ(undone(t.b), undone(c));
    EXPECT_EQ(t.b.ok("count_sync_waiting", {{"organizationId", t.b.org}}), 0);
  }
}

// A user's payment of a sample invoice, held by both devices, which one then takes with its
// books replaced and loads the sample again: a record of the invoice from before the
// replacement, handed back late (to either device), brings its payment to neither, since
// the replacement took it, and the invoice made again stands unpaid on both.
TEST(SyncRemovals, APaymentTheBooksReplacedTookComesBackWithNoRecordOfTheDocumentMadeAgain) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.a.ok("record_invoice_payment",
         {{"input",
           {{"invoice_id", "seed-inv-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
  const json paid = t.push(t.a);
  EXPECT_EQ(t.apply(t.b, paid), std::vector<std::string>{});
  t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(t.apply(*d, paid), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("invoice_payments WHERE invoice_id = 'seed-inv-02'"), 0);
    EXPECT_EQ(d->count("invoices WHERE id = 'seed-inv-02' AND status = 'unpaid'"), 1);
  }
  EXPECT_EQ(t.difference(), "");
}

// The sample removed and loaded again on one device, a statement imported into its bank
// account, and then the books replaced there: a record of the account made again (which
// carries the first removal and what it took) handed back late, to that device or before or
// after the replacement to the other, brings the account back nowhere, since the later
// removal took the imported lines too.
TEST(SyncRemovals, AnEarlierRemovalToldLateForgetsNothingTheLaterOneTook) {
  for (const bool replaced_first : {false, true}) {
    SCOPED_TRACE(replaced_first ? "the replacement first" : "the account made again first");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("remove_sample_data", json::object());
    t.a.ok("seed_sample_data", json::object());
    import_statement(t.a, "seed-bank-01", "07/03/2026;Setoran toko;0;250.000");
    const json made_again = t.push(t.a);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    const json replaced = t.push(t.a);
    EXPECT_EQ(t.apply(t.a, made_again), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, replaced_first ? replaced : made_again), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, replaced_first ? made_again : replaced), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("bank_accounts WHERE id = 'seed-bank-01'"), 0);
    EXPECT_EQ(t.difference(), "");
  }
}

// A user's payment of a sample invoice made on one device, which the other voids and then
// replaces its books: the void goes nowhere (the replacement took the entry), so the
// removal of the payment's entry says what the void said: where the invoice's removal came
// first and the payment kept the invoice, it goes with the entry's removal; where the
// entry's removal came first, the payment let go of it keeps nothing. The invoice is gone on
// both.
TEST(SyncRemovals, APaymentVoidedBeforeTheBooksWereReplacedKeepsItsDocumentNowhere) {
  for (const bool entry_first : {false, true}) {
    SCOPED_TRACE(entry_first ? "the entry's removal first" : "the invoice's removal first");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    const std::string entry = pay_sample_invoice(t.a, "seed-inv-01");
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.b.ok("delete_journal_entry", {{"journalEntryId", entry}});
    t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    json replaced = t.push(t.b);
    std::stable_partition(replaced.begin(), replaced.end(), [&](const json& r) {
      return (r["entity_type"] == "journal_entry" && r["entity_id"] == entry) == entry_first;
    });
    // One record a call: the invoice's contact's removal waits while the invoice stays.
    for (const json& r : replaced) t.apply(t.a, json::array({r}));
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("invoices WHERE id = 'seed-inv-01'"), 0);
      EXPECT_EQ(d->count("contacts WHERE id = 'seed-contact-03'"), 0);
      EXPECT_EQ(d->count("sync_waiting"), 0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A statement imported into the sample's bank account on one device, which then replaces its
// books, while the other removes the sample and loads it again: the account's record with the
// imported lines, arriving there first, brings them into the account made again (they kept the
// account against the removal that device made), and the replacement arriving after takes them
// from it, as it took them where it was made.
TEST(SyncRemovals, LinesARemovalToldLaterTookLeaveTheAccountMadeAgain) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  const std::string line = import_statement(t.a, "seed-bank-01", "07/03/2026;Setoran toko;0;250.000");
  const json imported = t.push(t.a);
  t.b.ok("remove_sample_data", json::object());
  t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
  const json replaced = t.push(t.a);
  t.b.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
  t.apply(t.b, replaced);  // the sample's contacts' removals wait there for what names them
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("bank_transactions WHERE id = '" + line + "'"), 0);
  EXPECT_EQ(t.difference(), "");
}

// A sample contact renamed on one device, which then writes a bill for it, while the other
// renames it later and then replaces its books: the bill brings the contact back where it
// was removed as the newer of the two, the name the removal took there, as the device that
// wrote the bill holds it.
TEST(SyncRemovals, AContactABillBringsBackIsTheNewerOfWhatTheBillCarriesAndWhatWasRemoved) {
  Pair t;
  t.a.ok("seed_sample_data", json::object());
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  const auto rename = [](Device& d, const char* name) {
    d.ok("update_contact", {{"input", {{"id", "seed-contact-05"}, {"name", name}, {"contact_type", "supplier"}}}});
  };
  rename(t.a, "Nama lama");
  t.a.ok("create_bill",
         {{"input",
           {{"organization_id", t.a.org},
            {"contact_id", "seed-contact-05"},
            {"date", "2026-03-02"},
            {"due_date", "2026-04-30"},
            {"is_paid", false},
            {"lines",
             json::array(
                 {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 50000}}})}}}});
  const json written = t.push(t.a);
  rename(t.b, "Nama baru");
  const json renamed = t.push(t.b);
  t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
  const json replaced = t.push(t.b);
  EXPECT_EQ(t.apply(t.a, renamed), std::vector<std::string>{});
  t.apply(t.a, replaced);  // the contact's removal waits there for the bill that names it
  EXPECT_EQ(t.apply(t.b, written), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("contacts WHERE id = 'seed-contact-05' AND name = 'Nama baru'"), 1);
  EXPECT_EQ(t.difference(), "");
}

// The sample loaded and removed on one device, its removal not yet sent, while another,
// its clock behind, loads the sample and pays a sample bill: the paid bill arriving brings
// the sample contact back on the removing device, as that device removed it, and it is sent
// on so. The paying device then replaces its books (by its clock before that removal): the
// contact the removing device sent is a row made again there, and only the removal made
// where it came back, which waited for the bill and lands with the bill's removal, takes it.
// So that removal travels once it lands, and neither device keeps the contact.
TEST(SyncRemovals, AContactBroughtBackBeforeItsRemovalWasSentGoesOnBothOnceTheDocumentGoes) {
  // The clocks read from an hour ahead, so that the times are the devices' own.
  const clock::TimePoint start = clock::now() + std::chrono::hours(1);
  const auto at = [&](int minutes) { clock::set_fixed(start + std::chrono::minutes(minutes)); };
  Pair t;
  at(60);
  t.b.ok("seed_sample_data", json::object());
  t.b.ok("remove_sample_data", json::object());
  at(0);
  t.a.ok("seed_sample_data", json::object());
  t.a.ok("record_bill_payment",
         {{"input",
           {{"bill_id", "seed-bill-02"}, {"amount", 3500000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.b.count("contacts WHERE id = 'seed-contact-05'"), 1);
  at(30);
  t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) {
    EXPECT_EQ(d->count("contacts WHERE id LIKE 'seed-%'"), 0);
    EXPECT_EQ(d->count("bills WHERE id LIKE 'seed-%'"), 0);
  }
  EXPECT_EQ(t.difference(), "");
}

// A contact edited on the device that then replaced its books, the edit never sent (the
// removal took its place in the outbox), while the other device paid the user's invoice for
// it: the payment keeps the invoice and its contact there, and the removal, arriving, brings
// the edit with it, so the paying device shows the contact as it was last edited at once,
// as the replacing device does once the paid invoice brings the contact back there.
TEST(SyncRemovals, AContactsLastEditTravelsWithTheRemovalThatTookItsPlace) {
  Pair t;
  const std::string contact =
      t.a.ok("create_contact",
             {{"input", {{"organization_id", t.a.org}, {"name", "Warung"}, {"contact_type", "customer"}}}})
          .at("id");
  const std::string invoice =
      t.a.ok("create_invoice",
             {{"input",
               {{"organization_id", t.a.org},
                {"contact_id", contact},
                {"date", "2026-03-02"},
                {"due_date", "2026-04-30"},
                {"lines",
                 json::array(
                     {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 50000}}})}}}})
          .at("id");
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  t.b.ok("update_contact", {{"input", {{"id", contact}, {"name", "Nama baru"}, {"contact_type", "customer"}}}});
  t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
  t.a.ok(
      "record_invoice_payment",
      {{"input", {{"invoice_id", invoice}, {"amount", 20000}, {"date", "2026-03-10"}, {"organization_id", t.a.org}}}});
  EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
  EXPECT_EQ(t.a.count("contacts WHERE id = '" + contact + "' AND name = 'Nama baru'"), 1);
  EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
  for (Device* d : {&t.a, &t.b}) EXPECT_EQ(d->count("contacts WHERE id = '" + contact + "' AND name = 'Nama baru'"), 1);
  EXPECT_EQ(t.difference(), "");
  // What a removal carries is read as strictly as a record of the contact.
  const json bad = {
      {{"entity_type", "contact"},
       {"entity_id", contact},
       {"action", "delete"},
       {"timestamp", "2026-03-11T00:00:00Z"},
       {"data",
        {{"organization_id", t.a.org}, {"as_removed", {{"id", contact}, {"organization_id", t.a.org}, {"name", 5}}}}}}};
  EXPECT_EQ(t.apply(t.a, bad).size(), 1u);
  EXPECT_EQ(t.a.count("contacts WHERE id = '" + contact + "' AND name = 'Nama baru'"), 1);
}

// A sample product sold on one device while another removed the sample: a third device
// handed the sale's stock move before its entry, and the product's removal between them,
// keeps the move for the entry on its way, so it ends with the sale's move as the others do
// and its ledger's inventory is what its moves say.
TEST(SyncRemovals, ASaleMoveThatCameBeforeItsEntryOutlastsItsProductsRemoval) {
  for (const bool removal_first : {false, true}) {
    SCOPED_TRACE(removal_first ? "the removal before the move" : "the removal between the move and its entry");
    Pair t;
    Device c;
    join(c, t);
    t.a.ok("seed_sample_data", json::object());
    const json contact = t.a.ok(
        "create_contact", {{"input", {{"organization_id", t.a.org}, {"name", "Mitra"}, {"contact_type", "customer"}}}});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.apply(c, t.sent), std::vector<std::string>{});
    t.a.ok("create_invoice", {{"input",
                               {{"organization_id", t.a.org},
                                {"contact_id", contact["id"]},
                                {"date", "2026-03-07"},
                                {"due_date", "2026-04-30"},
                                {"lines", json::array({{{"product_id", "seed-product-07"},
                                                        {"description", "Mie Instan (box)"},
                                                        {"quantity", 3},
                                                        {"unit_price", 110000}}})}}}});
    const json sold = t.push(t.a);
    t.b.ok("remove_sample_data", json::object());
    const json removed = t.push(t.b);
    json moves = json::array(), rest = json::array();
    for (const json& r : sold) (r.value("entity_type", "") == "stock_move" ? moves : rest).push_back(r);
    ASSERT_EQ(moves.size(), 1u);
    for (const json& part :
         removal_first ? std::vector<json>{removed, moves, rest} : std::vector<json>{moves, removed, rest})
      EXPECT_EQ(t.apply(c, part), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.a, removed), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, sold), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b, &c}) {
      EXPECT_EQ(d->count("stock_moves WHERE id = '" + moves[0].value("entity_id", "") + "'"), 1);
      auto conn = d->db->lock();
      const double inventory =
          conn->query_real(
                  "SELECT TOTAL(jl.debit_amount - jl.credit_amount) FROM journal_lines jl JOIN accounts a ON a.id = "
                  "jl.account_id WHERE a.code = '1-4000'")
              .value_or(0);
      EXPECT_DOUBLE_EQ(conn->query_real("SELECT TOTAL(value) FROM stock_moves").value_or(0), inventory);
    }
    EXPECT_EQ(moves_of(c), moves_of(t.a));
    EXPECT_EQ(t.difference(), "");
  }
}

// A sample product sold on one device, which then replaced its books and loaded the sample
// again: where the product made again lands with its opening before the sale's removal (its
// entry still there, the sale's move stays a while), the removal of the move takes it out of the
// product's figures too, so the product shows the stock its moves give, as on the device
// that sold it, whether the rest comes in one call or one record a call.
TEST(SyncRemovals, AMoveRemovedElsewhereLeavesItsProductsFigures) {
  for (const bool one_a_call : {false, true}) {
    SCOPED_TRACE(one_a_call ? "one record a call" : "in one call");
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    const json contact = t.a.ok(
        "create_contact", {{"input", {{"organization_id", t.a.org}, {"name", "Mitra"}, {"contact_type", "customer"}}}});
    t.a.ok("create_invoice", {{"input",
                               {{"organization_id", t.a.org},
                                {"contact_id", contact["id"]},
                                {"date", "2026-03-07"},
                                {"due_date", "2026-04-30"},
                                {"lines", json::array({{{"product_id", "seed-product-06"},
                                                        {"description", "Detergen 1kg"},
                                                        {"quantity", 35},
                                                        {"unit_price", 20000}}})}}}});
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    t.a.ok("seed_sample_data", json::object());
    json later = t.push(t.a), first = json::array(), rest = json::array();
    for (const json& r : later)
      (r.value("action", "") != "delete" &&
               (r.value("entity_type", "") == "product" || r.value("entity_type", "") == "stock_move")
           ? first
           : rest)
          .push_back(r);
    EXPECT_EQ(t.apply(t.b, first), std::vector<std::string>{});
    if (one_a_call)
      for (const json& r : rest) t.apply(t.b, json::array({r}));
    else t.apply(t.b, rest);
    for (Device* d : {&t.a, &t.b}) {
      auto conn = d->db->lock();
      EXPECT_EQ(conn->query_real("SELECT quantity_on_hand FROM products WHERE id = 'seed-product-06'"), 60.0);
      EXPECT_EQ(conn->query_real("SELECT TOTAL(quantity) FROM stock_moves WHERE product_id = 'seed-product-06'"), 60.0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A sample bill or invoice the user paid on the device that then replaced its books and
// loaded the sample again: the replacement took the payment, and a record of the document
// from before it, handed back to that device or to another after the document made again,
// brings the payment back on neither.
TEST(SyncRemovals, APaymentTheRemovalTookStaysOffTheDocumentMadeAgain) {
  struct Document {
    const char* command;
    const char* key;
    const char* id;
    const char* payments;
  };
  for (const Document& doc : {Document{"record_invoice_payment", "invoice_id", "seed-inv-02", "invoice_payments"},
                              Document{"record_bill_payment", "bill_id", "seed-bill-02", "bill_payments"}}) {
    SCOPED_TRACE(doc.id);
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok(doc.command,
           {{"input", {{doc.key, doc.id}, {"amount", 1000}, {"date", "2026-03-05"}, {"organization_id", t.a.org}}}});
    const json paid = t.push(t.a);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.a, paid), std::vector<std::string>{});
    EXPECT_EQ(t.apply(t.b, paid), std::vector<std::string>{});
    EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count(std::string(doc.payments) + " WHERE id NOT LIKE 'seed-%'"), 0);
      EXPECT_EQ(d->count("invoices WHERE id LIKE 'seed-%'") + d->count("bills WHERE id LIKE 'seed-%'"), 4);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A user's payment of a sample bill, pulled by the other device, then voided on the paying
// device, which then replaces its books or removes the sample before pushing again: the
// other device never applies that void (the entry's removal, or the bill's, may come first),
// yet the payment had left the bill there, so it keeps the bill on neither device, whatever
// order and grouping the records come in.
TEST(SyncRemovals, AUserPaymentVoidedBeforeTheBooksWentKeepsTheBillNowhere) {
  enum class Grouping { one_call, one_a_call, one_a_call_reversed };
  for (const char* removal : {"import_sample_json", "remove_sample_data"})
    for (const Grouping grouping : {Grouping::one_call, Grouping::one_a_call, Grouping::one_a_call_reversed}) {
      SCOPED_TRACE(std::string(removal) + " " + std::to_string(static_cast<int>(grouping)));
      Pair t;
      t.a.ok("seed_sample_data", json::object());
      t.a.ok("record_bill_payment",
             {{"input",
               {{"bill_id", "seed-bill-02"}, {"amount", 1000}, {"date", "2025-08-01"}, {"organization_id", t.a.org}}}});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      std::string entry;
      {
        auto conn = t.a.db->lock();
        entry = conn->query_text("SELECT journal_entry_id FROM bill_payments WHERE id NOT LIKE 'seed-%'").value_or("");
      }
      t.a.ok("delete_journal_entry", {{"journalEntryId", entry}});
      if (std::string(removal) == "import_sample_json")
        t.a.ok(removal, {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
      else t.a.ok(removal, json::object());
      json records = t.push(t.a);
      if (grouping == Grouping::one_a_call_reversed) std::reverse(records.begin(), records.end());
      if (grouping == Grouping::one_call) {
        EXPECT_EQ(t.apply(t.b, records), std::vector<std::string>{});
      } else {
        // Reversed, a contact's removal comes before the documents naming it: it is refused
        // once and waits for them.
        for (const json& r : records)
          for (const std::string& e : t.apply(t.b, json::array({r})))
            EXPECT_NE(e.find("masih dipakai oleh data lain"), std::string::npos) << e;
      }
      EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      for (Device* d : {&t.a, &t.b}) {
        EXPECT_EQ(d->count("bills WHERE id = 'seed-bill-02'"), 0);
        EXPECT_EQ(d->count("bill_payments WHERE id NOT LIKE 'seed-%'"), 0);
      }
      EXPECT_EQ(t.difference(), "");
    }
}

// An inventory bill for the user's own product, paid on one device while the other, not
// having heard of the payment, replaced its books: the payment keeps the bill with its
// posting on both devices, and the posting keeps what it put into stock, so the ledger's
// inventory and the stock moves agree on both, whatever order and grouping the records
// come in.
TEST(SyncRemovals, AnInventoryBillPaidWhileTheBooksWereReplacedElsewhereKeepsItsStockMoveOnBoth) {
  enum class Grouping { one_call, one_a_call, one_a_call_reversed };
  for (const Grouping grouping : {Grouping::one_call, Grouping::one_a_call, Grouping::one_a_call_reversed}) {
    SCOPED_TRACE(static_cast<int>(grouping));
    Pair t;
    const std::string product = inventory_bill_of_new_product(t, "Gula", 3, 4000, 5000, "2026-03-05");
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    std::string bill;
    {
      auto conn = t.a.db->lock();
      bill = conn->query_text("SELECT id FROM bills").value_or("");
    }
    t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    t.a.ok(
        "record_bill_payment",
        {{"input", {{"bill_id", bill}, {"amount", 3 * 4000}, {"date", "2026-03-06"}, {"organization_id", t.a.org}}}});
    const auto send = [&](Device& from, Device& to) {
      json records = t.push(from);
      if (grouping == Grouping::one_a_call_reversed) std::reverse(records.begin(), records.end());
      if (grouping == Grouping::one_call) return t.apply(to, records);
      std::vector<std::string> errors;
      for (const json& r : records)
        for (const std::string& e : t.apply(to, json::array({r})))
          if (e.find("masih dipakai oleh data lain") == std::string::npos) errors.push_back(e);
      return errors;
    };
    EXPECT_EQ(send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(send(t.a, t.b), std::vector<std::string>{});
    EXPECT_EQ(send(t.b, t.a), std::vector<std::string>{});
    EXPECT_EQ(send(t.a, t.b), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("bills WHERE id = '" + bill + "' AND status = 'paid'"), 1);
      EXPECT_EQ(d->count("stock_moves WHERE quantity = 3 AND value = 3 * 4000 AND journal_entry_id = (SELECT "
                         "journal_entry_id FROM bills WHERE id = '" +
                         bill + "')"),
                1)
          << (d == &t.a ? "the paying device" : "the replacing device");
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A year closed on one device, whose books are then replaced there, while another device,
// its clock ahead and not having heard of either, closes the same year: its closing, under
// the same id, is made after the removal by the clocks and lands everywhere, and the year
// names it on every device, whichever order the removal, the period and the entry arrive in
// (a third device held the first closing). The first device's closing, removed, is named
// nowhere.
TEST(SyncRemovals, AYearClosedAgainApartFromTheBooksReplacedNamesItsClosingOnEveryDevice) {
  const StoryClock at;
  std::vector<int> order = {0, 1, 2};  // the removal, the period, the entry
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    Pair t;
    Device c;
    join(c, t);
    at(0);
    t.a.ok("create_journal_entry",
           {{"input",
             {{"organization_id", t.a.org},
              {"date", "2025-06-10"},
              {"description", "Penjualan tunai"},
              {"lines",
               json::array(
                   {{{"account_id", t.account(t.a, "1-1000")}, {"debit_amount", 500000}, {"credit_amount", 0}},
                    {{"account_id", t.account(t.a, "4-1000")}, {"debit_amount", 0}, {"credit_amount", 500000}}})}}}});
    const json sale = t.push(t.a);
    for (Device* d : {&t.b, &c}) EXPECT_EQ(t.apply(*d, sale), std::vector<std::string>{});
    at(10);
    t.a.ok("generate_annual_closing_entry", {{"organizationId", t.a.org}, {"fiscalYear", 2025}});
    EXPECT_EQ(t.apply(c, t.push(t.a)), std::vector<std::string>{});
    at(20);
    t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
    const json removal = t.push(t.a);
    at(30);
    const std::string closing =
        t.b.ok("generate_annual_closing_entry", {{"organizationId", t.b.org}, {"fiscalYear", 2025}});
    json groups[3] = {removal, json::array(), json::array()};
    for (const json& r : t.push(t.b)) groups[r["entity_type"] == "closing_period" ? 1 : 2].push_back(r);
    ASSERT_FALSE(groups[1].empty());
    for (Device* d : {&t.a, &t.b, &c})
      for (const int g : order) EXPECT_EQ(t.apply(*d, groups[g]), std::vector<std::string>{});
    for (Device* d : {&t.a, &t.b, &c}) {
      EXPECT_EQ(d->count("journal_entries WHERE id = '" + closing + "'"), 1);
      EXPECT_EQ(d->count("closing_periods WHERE period_type = 'annual' AND status = 'closed' AND "
                         "closing_journal_entry_id = '" +
                         closing + "'"),
                1);
    }
    EXPECT_EQ(t.difference(), "");
  } while (std::next_permutation(order.begin(), order.end()));
}

// A document the user paid on one device while the other removed it with the books (a user's
// bill as a scenario replaced them, or the sample's partly paid bill as the sample was
// removed): a device restored afterwards from everything the cloud was handed, in one call,
// holds the document with its payments and its posting as the two devices do. In the
// cloud's history the posting's record sent again and the document's record that carries the
// removal come before the removal itself, and the paying device may have sent the document
// on hearing of its removal while the sample's own posting was still there.
TEST(SyncRemovals, ADeviceRestoredAfterAPaymentKeptADocumentAgainstItsRemovalHoldsItWithItsPosting) {
  enum class Removal { books_replaced, sample_removed_heard_in_parts };
  for (const Removal removal : {Removal::books_replaced, Removal::sample_removed_heard_in_parts}) {
    SCOPED_TRACE(static_cast<int>(removal));
    Pair t;
    std::string bill = "seed-bill-02";
    if (removal == Removal::books_replaced) {
      const json contact = t.a.ok(
          "create_contact", {{"input", {{"organization_id", t.a.org}, {"name", "Pemasok"}, {"contact_type", "both"}}}});
      bill = t.a.ok("create_bill", {{"input",
                                     {{"organization_id", t.a.org},
                                      {"contact_id", contact["id"]},
                                      {"date", "2026-03-05"},
                                      {"due_date", "2026-04-30"},
                                      {"category", "expense"},
                                      {"is_paid", false},
                                      {"lines", json::array({{{"product_id", nullptr},
                                                              {"description", "Jasa"},
                                                              {"quantity", 3},
                                                              {"unit_price", 4000}}})}}}})["id"];
    } else {
      t.a.ok("seed_sample_data", json::object());
    }
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    t.a.ok("record_bill_payment",
           {{"input", {{"bill_id", bill}, {"amount", 2000}, {"date", "2026-03-06"}, {"organization_id", t.a.org}}}});
    if (removal == Removal::books_replaced) {
      t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
    } else {
      // The paying device hears of the bill's removal first and sends the bill it keeps,
      // the sample's posting of its own payment still there, then hears of the rest.
      t.b.ok("remove_sample_data", json::object());
      json bill_first = json::array(), rest = json::array();
      for (const json& r : t.push(t.b)) (r["entity_id"] == bill ? bill_first : rest).push_back(r);
      EXPECT_EQ(t.apply(t.a, bill_first), std::vector<std::string>{});
      const json kept = t.push(t.a);
      for (const std::string& e : t.apply(t.a, rest))
        EXPECT_NE(e.find("masih dipakai oleh data lain"), std::string::npos) << e;
      EXPECT_EQ(t.apply(t.b, kept), std::vector<std::string>{});
    }
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    }
    ASSERT_EQ(t.difference(), "");

    Device restored;
    restored.org = t.a.org;
    restored.ok("create_organization",
                {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", restored.org}}}});
    restored.ok("begin_restore", {{"organizationId", restored.org}});
    const json result =
        restored.ok("apply_remote_changes", {{"input", {{"entities", t.sent}, {"organization_id", restored.org}}}});
    restored.ok("finish_restore", json::object());
    EXPECT_EQ(result["errors"], json::array());
    EXPECT_EQ(result["waiting"], 0);
    for (Device* d : {&t.a, &t.b, &restored})
      EXPECT_EQ(
          d->count("bills b JOIN bill_payments p ON p.bill_id = b.id AND p.amount = 2000 WHERE b.id = '" + bill + "'"),
          1);
    if (removal == Removal::books_replaced)
      EXPECT_EQ(
          restored.count("journal_entries WHERE id = (SELECT journal_entry_id FROM bills WHERE id = '" + bill + "')"),
          1);
    EXPECT_EQ(view_difference(user_view(t.a.bridge, t.a.org, t.a.dir.path()), "first",
                              user_view(restored.bridge, restored.org, restored.dir.path()), "restored"),
              "");
  }
}

// The sample removed and loaded again on one device while the other, not having heard of
// it, imports a statement into the sample's account (which keeps the account) and matches one
// of its sample lines: the line the removal took is gone with its match, and the line made
// again stands unmatched on both, whichever of the removal and the account made again
// arrives first, apart or in one call.
TEST(SyncRemovals, ASampleLineMatchedWhileTheSampleWasLoadedAgainElsewhereIsTheLineMadeAgainOnBoth) {
  enum class Order { removal_first, made_again_first, one_call };
  const StoryClock at;
  for (const Order order : {Order::removal_first, Order::made_again_first, Order::one_call}) {
    SCOPED_TRACE(static_cast<int>(order));
    Pair t;
    at(10);
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    at(20);
    t.b.ok("remove_sample_data", json::object());
    const json removal = t.push(t.b);
    at(30);
    t.b.ok("seed_sample_data", json::object());
    const json made_again = t.push(t.b);
    at(40);
    const std::string imported = import_statement(t.a, "seed-bank-01", "07/03/2026;Setoran toko;0;250.000");
    const json candidates = t.a.ok("list_match_candidates", {{"bankTransactionId", "seed-banktxn-05"}});
    ASSERT_FALSE(candidates.empty());
    t.a.ok("reconcile_transaction",
           {{"bankTransactionId", "seed-banktxn-05"}, {"journalEntryId", candidates[0]["id"]}});
    const json matched = t.push(t.a);
    const bool removal_first = order != Order::made_again_first;
    json from_b = removal_first ? removal : made_again;
    for (const json& r : removal_first ? made_again : removal) from_b.push_back(r);
    if (order == Order::one_call) EXPECT_EQ(t.apply(t.a, from_b), std::vector<std::string>{});
    else
      for (const json& r : from_b) t.apply(t.a, json::array({r}));  // a contact's removal may wait
    EXPECT_EQ(t.apply(t.b, matched), std::vector<std::string>{});
    t.send(t.a, t.b);
    t.send(t.b, t.a);
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("bank_transactions WHERE id = 'seed-banktxn-05' AND reconciled_journal_entry_id IS NULL"), 1);
      EXPECT_EQ(d->count("bank_transactions WHERE id = '" + imported + "'"), 1);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// The sample loaded on one device and removed on a second, while a third that never heard of
// it loads the sample afresh and the first, not having heard of the removal, matches one of
// its sample lines: the matched line is of the sample removed and goes with it, and the line
// the third device made stands unmatched on all three, whether the sample made again reaches
// the first device before the removal (its line then still older there than the match),
// after it, or in one call with it.
TEST(SyncRemovals, ASampleLineMatchedBeforeTheRemovalArrivedGivesWayToTheLineLoadedAfreshElsewhere) {
  enum class Order { made_again_first, removal_first, one_call };
  const StoryClock at;
  for (const Order order : {Order::made_again_first, Order::removal_first, Order::one_call}) {
    SCOPED_TRACE(static_cast<int>(order));
    Pair t;
    Device c;
    join(c, t);
    EXPECT_EQ(t.apply(c, t.sent), std::vector<std::string>{});
    at(10);
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    at(20);
    t.b.ok("remove_sample_data", json::object());
    const json removal = t.push(t.b);
    at(30);
    c.ok("seed_sample_data", json::object());
    const json made_again = t.push(c);
    at(40);
    const json candidates = t.a.ok("list_match_candidates", {{"bankTransactionId", "seed-banktxn-03"}});
    ASSERT_FALSE(candidates.empty());
    t.a.ok("reconcile_transaction",
           {{"bankTransactionId", "seed-banktxn-03"}, {"journalEntryId", candidates[0]["id"]}});
    const json matched = t.push(t.a);
    json to_a = order == Order::removal_first ? removal : made_again;
    for (const json& r : order == Order::removal_first ? made_again : removal) to_a.push_back(r);
    if (order == Order::one_call) EXPECT_EQ(t.apply(t.a, to_a), std::vector<std::string>{});
    else
      for (const json& r : to_a) t.apply(t.a, json::array({r}));  // a contact's removal may wait
    t.apply(t.b, made_again);
    t.apply(c, removal);
    t.apply(t.b, matched);
    t.apply(c, matched);
    for (int round = 0; round < 2; ++round)
      for (Device* from : {&t.a, &t.b, &c}) {
        const json records = t.push(*from);
        for (Device* to : {&t.a, &t.b, &c})
          if (to != from) t.apply(*to, records);
      }
    for (Device* d : {&t.a, &t.b, &c})
      EXPECT_EQ(d->count("bank_transactions WHERE id = 'seed-banktxn-03' AND reconciled_journal_entry_id IS NULL AND "
                         "created_at = (SELECT created_at FROM bank_accounts WHERE id = 'seed-bank-01')"),
                1);
    EXPECT_EQ(t.difference(), "");
    EXPECT_EQ(t.difference(c), "");
  }
}

// A user's statement line matched to a sample entry while the sample is removed and loaded
// again: a match made after the removal names the entry made again and stands on both, one
// made before it (where the removal was not known) went with the entry removed and is gone
// on both, whether the line or the entry made again reaches the other device first and
// whether the removal came there before.
TEST(SyncRemovals, AMatchToASampleEntryIsOfTheEntryMadeAgainOnlyWhenMadeAfterItsRemoval) {
  // A removal is timed by the database's clock (never before the row's own times): the
  // writes before it are stamped an hour back, the match after it an hour ahead.
  const clock::TimePoint start = std::chrono::system_clock::now() - std::chrono::hours(1);
  const auto at = [&](int seconds) { clock::set_fixed(start + std::chrono::seconds(seconds)); };
  for (const bool after_removal : {true, false})
    for (const bool removal_heard : {false, true})
      for (const bool bank_first : {false, true}) {
        SCOPED_TRACE(std::string(after_removal ? "matched after the removal" : "matched before the removal") +
                     (removal_heard ? ", the removal heard first" : "") + (bank_first ? ", the account first" : ""));
        Pair t;
        at(10);
        t.a.ok("seed_sample_data", json::object());
        const std::string bank = t.a.ok(
            "create_bank_account",
            {{"input",
              {{"organization_id", t.a.org}, {"account_id", t.account(t.a, "1-2000")}, {"name", "Bank Toko"}}}})["id"];
        const std::string line = import_statement(t.a, bank, "01/07/2025;Setoran modal;0;50.000.000");
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        const json match = {{"bankTransactionId", line}, {"journalEntryId", "seed-je-01"}};
        if (!after_removal) {
          at(15);
          t.b.ok("reconcile_transaction", match);
        }
        const json matched_apart = t.push(t.b);
        at(20);
        t.a.ok("remove_sample_data", json::object());
        const json removal = t.push(t.a);
        at(30);
        t.a.ok("seed_sample_data", json::object());
        if (after_removal) {
          clock::set_fixed(std::chrono::system_clock::now() + std::chrono::hours(1));
          t.a.ok("reconcile_transaction", match);
        }
        json records = t.push(t.a);
        if (removal_heard) t.apply(t.b, removal);
        else records.insert(records.begin(), removal.begin(), removal.end());
        if (bank_first)
          std::stable_partition(records.begin(), records.end(),
                                [](const json& r) { return r["entity_type"] == "bank_account"; });
        for (const json& r : records) t.apply(t.b, json::array({r}));  // a contact's removal may wait
        EXPECT_EQ(t.apply(t.a, matched_apart), std::vector<std::string>{});
        t.send(t.b, t.a);
        t.send(t.a, t.b);
        for (Device* d : {&t.a, &t.b})
          EXPECT_EQ(d->count("bank_transactions WHERE id = '" + line + "' AND reconciled_journal_entry_id " +
                             (after_removal ? "= 'seed-je-01'" : "IS NULL")),
                    1);
        EXPECT_EQ(t.difference(), "");
      }
}

// A user's payment whose entry the books replaced here took is gone for good with it: no
// entry of a user's payment is ever made again, whatever the clocks say of the two times.
// A sample invoice that still carries such a payment lands here without it, as it stands
// wherever the replacement arrived after the payment, rather than waiting for that entry:
// - made again on a third device that had not heard of the replacement and took the
//   payment from the invoice it first held;
// - paid again, on a device whose clock runs behind the one that loaded the sample, after
//   the replacement (on a device whose clock also runs behind) took its first payment.
TEST(SyncRemovals, AUsersPaymentTheReplacementTookHoldsBackNoInvoiceThatCarriesIt) {
  struct Case {
    const char* what;
    const char* invoice;
    double paid;  // what every device ends holding of it, the sample's own payment included
    std::function<void(Pair&, Device&, const std::function<void(int)>&)> sequence;
  };
  const auto pay = [](Device& d, const char* invoice, double amount) {
    d.ok(
        "record_invoice_payment",
        {{"input", {{"invoice_id", invoice}, {"amount", amount}, {"date", "2026-03-12"}, {"organization_id", d.org}}}});
  };
  const Case cases[] = {
      {"made again elsewhere", "seed-inv-01", 3000000 + 550000,
       [&](Pair& t, Device& c, const std::function<void(int)>& at) {
         at(0);
         t.a.ok("seed_sample_data", json::object());
         at(1);
         pay(t.a, "seed-inv-01", 1100000);
         const json first = t.push(t.a);
         EXPECT_EQ(t.apply(t.b, first), std::vector<std::string>{});
         at(2);
         t.b.ok("import_sample_json", {{"organizationId", t.b.org}, {"jsonContent", kScenario}});
         at(3);
         c.ok("seed_sample_data", json::object());
         EXPECT_EQ(t.apply(c, first), std::vector<std::string>{});
         at(4);
         pay(c, "seed-inv-01", 550000);
       }},
      {"paid again behind the clock that loaded it", "seed-inv-02", 925000,
       [&](Pair& t, Device& c, const std::function<void(int)>& at) {
         at(10);
         c.ok("seed_sample_data", json::object());
         const json loaded = drain_outbox(c.bridge, c.org);
         EXPECT_EQ(t.apply(t.a, loaded), std::vector<std::string>{});
         EXPECT_EQ(t.apply(t.b, loaded), std::vector<std::string>{});
         at(5);
         pay(t.b, "seed-inv-02", 925000);
         EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
         at(8);
         t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
         at(6);
         pay(t.b, "seed-inv-02", 925000);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const clock::TimePoint start = clock::now() + std::chrono::hours(1);
    Pair t;
    Device c;
    join(c, t);
    k.sequence(t, c, [&](int seconds) { clock::set_fixed(start + std::chrono::seconds(seconds)); });
    // Every device hears of all, twice over, the third device's records coming last.
    const json third = drain_outbox(c.bridge, c.org);
    for (int round = 0; round < 2; ++round) {
      t.push(t.a), t.push(t.b);
      json all = t.sent;
      all.insert(all.end(), third.begin(), third.end());
      for (Device* d : {&t.a, &t.b, &c}) EXPECT_EQ(t.apply(*d, all), std::vector<std::string>{});
    }
    const std::string payments = std::string("invoice_payments WHERE invoice_id = '") + k.invoice + "'";
    for (Device* d : {&t.a, &t.b, &c}) {
      EXPECT_EQ(d->count(std::string("invoices WHERE id = '") + k.invoice + "' AND status = 'partial'"), 1);
      EXPECT_EQ(d->count(payments + " AND journal_entry_id IN (SELECT id FROM journal_entries)"), d->count(payments));
      auto conn = d->db->lock();
      EXPECT_EQ(conn->query_real("SELECT TOTAL(amount) FROM " + payments), k.paid);
      EXPECT_EQ(conn->query_integer("SELECT COUNT(*) FROM sync_waiting WHERE action <> 'delete'"), 0);
    }
    EXPECT_EQ(t.difference(), "");
    EXPECT_EQ(t.difference(c), "");
  }
}

// An inventory bill voided on one device while a second, not having heard of the void, pays it
// and a third replaces its books: the voiding device hears of the replacement before the
// payment, so the removal takes the bill with its posting and the void's reversal there, and
// the payment brings the bill back. The voided posting comes back with its reversal and the
// stock the void gave back, so the bill stands void with its payable taken back on every
// device, whichever of the void and the removal the paying device hears of first, and though
// it sends the posting it keeps before it hears of the void.
TEST(SyncRemovals, ABillVoidedWhereTheRemovalArrivedBeforeThePaymentKeepsItsReversalOnEveryDevice) {
  enum class Payer { void_first, removal_first, sends_before_the_void };
  for (const Payer payer : {Payer::void_first, Payer::removal_first, Payer::sends_before_the_void}) {
    SCOPED_TRACE(static_cast<int>(payer));
    Pair t;
    Device c;
    join(c, t);
    inventory_bill_of_new_product(t, "Gula", 4, 29000, 0, "2026-03-13");
    const json written = t.push(t.a);
    EXPECT_EQ(t.apply(t.b, written), std::vector<std::string>{});
    EXPECT_EQ(t.apply(c, written), std::vector<std::string>{});
    std::string bill, posting;
    {
      auto conn = t.a.db->lock();
      auto st = conn->query("SELECT id, journal_entry_id FROM bills");
      ASSERT_TRUE(st.step());
      bill = st.text(0), posting = st.text(1);
    }
    t.a.ok("delete_journal_entry", {{"journalEntryId", posting}});
    t.b.ok("record_bill_payment",
           {{"input", {{"bill_id", bill}, {"amount", 58000}, {"date", "2026-03-13"}, {"organization_id", t.b.org}}}});
    c.ok("import_sample_json", {{"organizationId", c.org}, {"jsonContent", kScenario}});
    const json voided = t.push(t.a), paid = t.push(t.b), replaced = drain_outbox(c.bridge, c.org);
    // A contact the replacement took that the bill keeps is refused where the bill stands:
    // the bill's record carries it back.
    const auto refused = [](const std::vector<std::string>& errors) {
      std::vector<std::string> out;
      for (const std::string& e : errors)
        if (e.find("masih dipakai oleh data lain") == std::string::npos) out.push_back(e);
      return out;
    };
    EXPECT_EQ(refused(t.apply(t.a, replaced)), std::vector<std::string>{});
    EXPECT_EQ(refused(t.apply(t.a, paid)), std::vector<std::string>{});
    EXPECT_EQ(refused(t.apply(t.b, payer == Payer::void_first ? voided : replaced)), std::vector<std::string>{});
    if (payer == Payer::sends_before_the_void) {
      const json kept = t.push(t.b);
      EXPECT_EQ(refused(t.apply(t.a, kept)), std::vector<std::string>{});
      EXPECT_EQ(refused(t.apply(c, kept)), std::vector<std::string>{});
    }
    EXPECT_EQ(refused(t.apply(t.b, payer == Payer::void_first ? replaced : voided)), std::vector<std::string>{});
    EXPECT_EQ(refused(t.apply(c, voided)), std::vector<std::string>{});
    EXPECT_EQ(refused(t.apply(c, paid)), std::vector<std::string>{});
    // Then every device hears of what the others sent since, twice over.
    Device* const devices[] = {&t.a, &t.b, &c};
    for (int round = 0; round < 2; ++round) {
      const json sent[] = {t.push(t.a), t.push(t.b), drain_outbox(c.bridge, c.org)};
      for (int to = 0; to < 3; ++to)
        for (int from = 0; from < 3; ++from)
          if (from != to) EXPECT_EQ(refused(t.apply(*devices[to], sent[from])), std::vector<std::string>{});
    }
    for (Device* d : {&t.a, &t.b, &c}) {
      SCOPED_TRACE(d == &t.a ? "the voiding device" : d == &t.b ? "the paying device" : "the replacing device");
      EXPECT_EQ(
          d->count("bills WHERE id = '" + bill + "' AND status = 'void' AND journal_entry_id = '" + posting + "'"), 1);
      EXPECT_EQ(d->count("bill_payments WHERE bill_id = '" + bill + "' AND amount = 58000"), 1);
      EXPECT_EQ(d->count("journal_lines WHERE debit_amount = 4 * 29000 AND journal_entry_id IN (SELECT id FROM "
                         "journal_entries WHERE source_type = 'reversal' AND source_id = '" +
                         posting + "')"),
                1);
      EXPECT_EQ(d->count("stock_moves WHERE quantity = -4 AND journal_entry_id IN (SELECT id FROM journal_entries "
                         "WHERE source_type = 'reversal' AND source_id = '" +
                         posting + "')"),
                1);
      EXPECT_EQ(d->count("sync_waiting WHERE action <> 'delete'"), 0);
    }
    EXPECT_EQ(t.difference(), "");
    EXPECT_EQ(t.difference(c), "");
  }
}

// A statement the user imported into the sample's account on one device, which then replaced
// its books (taking the statement) and loaded the sample again, while the other device had
// removed and loaded the sample before hearing of the statement and then imported one of its
// own: the other's statement keeps the account there, but the first statement is gone on
// both, as the replacement took it where it was written, whether its record or the
// replacement reaches the other device first (the other sending its account on, holding the
// first statement, before the replacement reached it) and whether the replacement travels on
// its own or with the sample loaded again.
TEST(SyncRemovals, AStatementTheBooksReplacedTookIsGoneWhereAnotherStatementKeepsTheAccountMadeAgain) {
  enum class Order { statement_first, statement_sent_on, replacement_first };
  const StoryClock at;
  for (const Order order : {Order::statement_first, Order::statement_sent_on, Order::replacement_first})
    for (const bool removal_apart : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(order)) + (removal_apart ? ", the removal on its own" : ""));
      const bool statement_first = order != Order::replacement_first;
      Pair t;
      at(10);
      t.a.ok("seed_sample_data", json::object());
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      at(20);
      const std::string taken = import_statement(t.a, "seed-bank-01", "15/12/2025;Setoran 2;0;37.000.000");
      const json imported = t.push(t.a);
      at(30);
      t.b.ok("remove_sample_data", json::object());
      at(40);
      t.b.ok("seed_sample_data", json::object());
      at(50);
      t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
      json replaced = removal_apart ? t.push(t.a) : json::array();
      at(60);
      t.a.ok("seed_sample_data", json::object());
      for (const json& r : t.push(t.a)) replaced.push_back(r);
      at(70);
      const std::string kept = import_statement(t.b, "seed-bank-01", "07/03/2026;Setoran toko;0;250.000");
      if (statement_first) EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
      if (order == Order::statement_sent_on) EXPECT_EQ(t.send(t.b, t.a), std::vector<std::string>{});
      for (const json& r : replaced) t.apply(t.b, json::array({r}));  // a contact's removal may wait
      if (!statement_first) EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
      t.send(t.b, t.a);
      t.send(t.a, t.b);
      for (Device* d : {&t.a, &t.b}) {
        EXPECT_EQ(d->count("bank_transactions WHERE id = '" + taken + "'"), 0);
        EXPECT_EQ(d->count("bank_transactions WHERE id = '" + kept + "' AND bank_account_id = 'seed-bank-01'"), 1);
      }
      EXPECT_EQ(t.difference(), "");
    }
}

// A sample invoice the user paid on one device while the other, not having heard of the
// payment, removed the sample: the payment keeps the invoice, and voiding the payment lets
// the removal land, so the invoice and its contact end gone on both devices, whichever
// device heard of what first: the removing device bringing the invoice back for the payment
// before the void arrives, the paying device keeping it for the payment against the removal
// before it voids the payment itself, or the void reaching the removing device with the
// payment in one call.
TEST(SyncRemovals, ASampleInvoiceKeptByAPaymentGoesOnEveryDeviceOnceThePaymentIsVoided) {
  enum class Order { payment_then_void, removal_then_void_there, payment_and_void_together };
  for (const Order order :
       {Order::payment_then_void, Order::removal_then_void_there, Order::payment_and_void_together}) {
    SCOPED_TRACE(static_cast<int>(order));
    Pair t;
    t.a.ok("seed_sample_data", json::object());
    EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
    const std::string entry = pay_sample_invoice(t.a, "seed-inv-02");
    ASSERT_FALSE(entry.empty());
    t.b.ok("remove_sample_data", json::object());
    const auto void_payment = [&] { t.a.ok("delete_journal_entry", {{"journalEntryId", entry}}); };
    switch (order) {
      case Order::payment_then_void:
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        EXPECT_EQ(t.b.count("invoices WHERE id = 'seed-inv-02'"), 1);
        void_payment();
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        break;
      case Order::removal_then_void_there:
        t.send(t.b, t.a);
        EXPECT_EQ(t.a.count("invoices WHERE id = 'seed-inv-02'"), 1);
        void_payment();
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        break;
      case Order::payment_and_void_together:
        void_payment();
        EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
        break;
    }
    t.send(t.b, t.a);
    t.send(t.a, t.b);
    // Every record handed again to both (a later pull): the contact's removal, which waited
    // on the device that kept the invoice, lands there with it.
    const json sent = t.sent;
    t.apply(t.a, sent);
    t.apply(t.b, sent);
    for (Device* d : {&t.a, &t.b}) {
      EXPECT_EQ(d->count("invoices WHERE id = 'seed-inv-02'"), 0);
      EXPECT_EQ(d->count("contacts WHERE id = 'seed-contact-01'"), 0);
    }
    EXPECT_EQ(t.difference(), "");
  }
}

// A statement imported into the sample's account on one device, which then replaces its books
// (taking that statement), while the other imports a statement of its own, not having heard of
// the replacement: the other's statement keeps the account on both. Where the first device
// loads the sample again, the first statement is gone from the account made again on both;
// where it does not, the account is kept whole against the replacement and the first statement
// stays on both with it. Either way whether the first statement reaches the other device
// before the replacement (before the other's import, so that the other's record carries it
// back, or after) or after the replacement.
TEST(SyncRemovals, AStatementTheBooksReplacedTookFollowsTheAccountAnotherStatementKeeps) {
  enum class Order { statement_carried, statement_first, replacement_first };
  const StoryClock at;
  for (const bool loaded_again : {true, false})
    for (const Order order : {Order::statement_carried, Order::statement_first, Order::replacement_first}) {
      SCOPED_TRACE(std::string(loaded_again ? "loaded again, " : "not loaded again, ") +
                   std::to_string(static_cast<int>(order)));
      Pair t;
      at(10);
      t.a.ok("seed_sample_data", json::object());
      EXPECT_EQ(t.send(t.a, t.b), std::vector<std::string>{});
      at(20);
      const std::string taken = import_statement(t.a, "seed-bank-01", "07/03/2026;Setoran 2;0;44.000.000");
      const json imported = t.push(t.a);
      if (order == Order::statement_carried) EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
      at(30);
      const std::string kept = import_statement(t.b, "seed-bank-01", "05/03/2026;Setoran toko;0;250.000");
      const json own = t.push(t.b);
      at(40);
      t.a.ok("import_sample_json", {{"organizationId", t.a.org}, {"jsonContent", kScenario}});
      if (loaded_again) {
        at(50);
        t.a.ok("seed_sample_data", json::object());
      }
      const json replaced = t.push(t.a);
      if (order == Order::statement_first) EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
      for (const json& r : replaced) t.apply(t.b, json::array({r}));  // a contact's removal may wait
      if (order == Order::replacement_first) {
        if (!loaded_again) t.send(t.b, t.a);  // the kept account goes out before the statement arrives
        EXPECT_EQ(t.apply(t.b, imported), std::vector<std::string>{});
      }
      EXPECT_EQ(t.apply(t.a, own), std::vector<std::string>{});
      t.send(t.b, t.a);
      t.send(t.a, t.b);
      for (Device* d : {&t.a, &t.b}) {
        EXPECT_EQ(d->count("bank_transactions WHERE id = '" + taken + "' AND bank_account_id = 'seed-bank-01'"),
                  loaded_again ? 0 : 1);
        EXPECT_EQ(d->count("bank_transactions WHERE id = '" + taken + "'"), loaded_again ? 0 : 1);
        EXPECT_EQ(d->count("bank_transactions WHERE id = '" + kept + "' AND bank_account_id = 'seed-bank-01'"), 1);
      }
      EXPECT_EQ(t.difference(), "");
    }
}

}  // namespace
}  // namespace brivel::testing
