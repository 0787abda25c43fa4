// The contacts' open figures are kept by the database as documents and payments are
// written: after any sequence of writes, on the device that made them, on the device they
// were sent to, on a device restored from them and on a file that had no figures before,
// every kept row (and each organization's count of its documents) equals a recount of the
// documents the file holds, and the contacts list shows those figures.
#include <random>

#include "ai/stub_provider.hpp"
#include "support.hpp"

namespace brivel::testing {
namespace {

struct Device {
  Device() {
    ai.provider = std::make_unique<ai::stub_provider::StubProvider>();
    open();
    bridge::register_all_commands(bridge);
  }
  // Opens the books (again), as a start of the program does.
  void open() {
    db.reset();
    db = db::Database::open(dir.path() / "data");
    bridge.state() = bridge::State{db.get(), &ai};
  }
  std::optional<json> call(const std::string& name, const json& args) {
    const std::optional<bridge::Reply> r = bridge.call(name, args);
    if (!r) throw std::logic_error("unknown command " + name);
    if (!r->ok) return std::nullopt;
    return r->value();
  }
  json ok(const std::string& name, const json& args = json::object()) {
    const std::optional<bridge::Reply> r = bridge.call(name, args);
    if (!r || !r->ok) throw std::runtime_error(name + " failed: " + (r ? r->error_text() : "unknown"));
    return r->value();
  }
  std::vector<std::string> rows(const std::string& query, const std::string& parameter = "") {
    auto conn = db->lock();
    std::vector<std::string> out;
    db::Statement st = parameter.empty() ? conn->query(query) : conn->query(query, parameter);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }

  // Every kept row, and the same rows counted from the documents as a list once summed
  // them on every call (real amounts, then to the sen).
  std::vector<std::string> kept() {
    return rows(
        "SELECT organization_id || '|' || contact_id || printf('|%d|%d|%d', receivable_sen, payable_sen, documents) "
        "FROM contact_open_sums ORDER BY 1");
  }
  // Each organization's document counts as kept, and as its documents count.
  std::vector<std::string> kept_counts() {
    return rows("SELECT organization_id || '|' || kind || '|' || documents FROM document_counts ORDER BY 1");
  }
  std::vector<std::string> counted() {
    return rows(
        "SELECT organization_id || '|' || kind || '|' || COUNT(*) FROM (SELECT organization_id, 'invoices' AS kind "
        "FROM invoices UNION ALL SELECT organization_id, 'bills' FROM bills) GROUP BY organization_id, kind ORDER BY 1");
  }
  std::vector<std::string> recounted() {
    return rows(
        "SELECT organization_id || '|' || contact_id || printf('|%d|%d|%d', CAST(ROUND(SUM(r) * 100) AS INTEGER), "
        "CAST(ROUND(SUM(p) * 100) AS INTEGER), COUNT(*)) FROM (SELECT organization_id, contact_id, total_amount - "
        "COALESCE((SELECT SUM(amount) FROM invoice_payments WHERE invoice_id = d.id), 0) AS r, 0 AS p FROM invoices "
        "d WHERE status IN ('unpaid', 'partial') UNION ALL SELECT organization_id, contact_id, 0, total_amount - "
        "COALESCE((SELECT SUM(amount) FROM bill_payments WHERE bill_id = d.id), 0) FROM bills d WHERE status IN "
        "('unpaid', 'partial')) GROUP BY organization_id, contact_id ORDER BY 1");
  }

  TempDir dir;
  std::unique_ptr<db::Database> db;
  ai::AIProviderState ai;
  bridge::Bridge bridge;
  std::string org;
};

// What `from` has to send, applied on `to`.
void send(Device& from, Device& to) {
  const json records = drain_outbox(from.bridge, from.org);
  if (!records.empty())
    to.ok("apply_remote_changes", {{"input", {{"entities", records}, {"organization_id", to.org}}}});
}

// Writes on two devices of one organization in a seeded random order (documents,
// payments in part and in full, voids of documents and of payments, the sample company
// made and removed, another organization's books deleted, the two devices sending each
// other what they wrote), each compared with a recount on both devices after every step;
// a file whose figures were dropped gets them back when opened; a device restored from
// the books shows the same figures, and the list shows what is kept.
TEST(ContactOpenFigures, KeptFiguresEqualARecountAfterEveryWrite) {
  Device a, b;
  a.org = a.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  b.org = a.org;
  b.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", a.org}}}});
  for (const char* name : {"Sari", "Budi", "Rina", "Joko"})
    a.ok("create_contact", {{"input", {{"organization_id", a.org}, {"name", name}, {"contact_type", "both"}}}});
  send(a, b);
  const std::vector<std::string> contacts = a.rows("SELECT id FROM contacts ORDER BY id");

  std::mt19937 random(20261215);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto one_of = [&](Device& d, const std::string& query) -> std::optional<std::string> {
    const std::vector<std::string> found = d.rows(query, d.org);
    if (found.empty()) return std::nullopt;
    return found[static_cast<size_t>(pick(static_cast<int>(found.size())))];
  };
  auto lines = [&] {
    json out = json::array();
    for (int n = 0; n <= pick(2); ++n)
      out.push_back(
          {{"description", "Jasa"}, {"quantity", 1 + pick(3)}, {"unit_price", (100'000 + pick(50'000'000)) / 100.0}});
    return out;
  };
  std::map<std::string, int> done;
  std::string other;  // a second organization of the first device, deleted later
  for (int step = 0; step < 160; ++step) {
    Device& d = pick(3) == 0 ? b : a;
    const int kind = pick(10);
    std::string what;
    if (step == 30) {
      what = "sample company";
      a.ok("seed_sample_data");
    } else if (step == 45) {
      what = "other organization";
      other = a.ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
      const std::string rina =
          a.ok("create_contact",
               {{"input", {{"organization_id", other}, {"name", "Rina Lain"}, {"contact_type", "both"}}}})["id"];
      for (int n = 0; n < 3; ++n) {
        const json made = a.ok("create_invoice", {{"input",
                                                   {{"organization_id", other},
                                                    {"contact_id", rina},
                                                    {"date", "2026-03-10"},
                                                    {"due_date", "2026-04-10"},
                                                    {"lines", lines()}}}});
        a.ok("record_invoice_payment",
             {{"input",
               {{"invoice_id", made["id"]}, {"amount", 1000}, {"date", "2026-03-11"}, {"organization_id", other}}}});
      }
    } else if (step == 80) {
      what = "organization deleted";
      a.ok("delete_organization", {{"organizationId", other}});
    } else if (step == 100) {
      what = "sample removed";
      a.ok("remove_sample_data");
    } else if (step == 120) {
      // A file from before the figures: they are counted when it is opened.
      what = "upgrade";
      const std::vector<std::string> triggers =
          a.rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'contact_open_sums_%'");
      ASSERT_EQ(triggers.size(), 12u);
      {
        auto conn = a.db->lock();
        for (const std::string& t : triggers) conn->exec("DROP TRIGGER " + t + ";");
        conn->exec("DROP TABLE contact_open_sums;");
      }
      a.open();
    } else if (kind <= 2) {
      what = "invoice";
      d.ok("create_invoice", {{"input",
                               {{"organization_id", d.org},
                                {"contact_id", contacts[static_cast<size_t>(pick(4))]},
                                {"date", "2026-03-10"},
                                {"due_date", "2026-04-10"},
                                {"lines", lines()}}}});
    } else if (kind == 3) {
      what = "bill";
      d.ok("create_bill", {{"input",
                            {{"organization_id", d.org},
                             {"contact_id", contacts[static_cast<size_t>(pick(4))]},
                             {"date", "2026-03-05"},
                             {"due_date", "2026-04-05"},
                             {"is_paid", pick(4) == 0},
                             {"lines", lines()}}}});
    } else if (kind <= 5) {
      const bool invoice = kind == 4;
      const std::string table = invoice ? "invoices" : "bills";
      if (auto id = one_of(d, "SELECT id FROM " + table +
                                  " WHERE organization_id = ?1 AND status IN ('unpaid', 'partial') ORDER BY id")) {
        const json detail =
            d.ok(invoice ? "get_invoice_detail" : "get_bill_detail", {{invoice ? "invoiceId" : "billId", *id}});
        const int64_t remaining = std::llround(detail["remaining"].get<double>() * 100);
        const int64_t sen = pick(2) == 0 ? remaining : 1 + static_cast<int64_t>(random() % remaining);
        if (d.call(invoice ? "record_invoice_payment" : "record_bill_payment",
                   {{"input",
                     {{invoice ? "invoice_id" : "bill_id", *id},
                      {"amount", sen / 100.0},
                      {"date", "2026-03-20"},
                      {"organization_id", d.org}}}}))
          what = sen == remaining ? "paid in full" : "paid in part";
      }
    } else if (kind == 6) {
      // A document voided (one without payments: the others are not voided alone).
      if (auto entry = one_of(d,
                              "SELECT journal_entry_id FROM invoices d WHERE organization_id = ?1 AND status != 'void' "
                              "AND journal_entry_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM invoice_payments p WHERE "
                              "p.invoice_id = d.id) UNION SELECT journal_entry_id FROM bills d WHERE organization_id = "
                              "?1 AND status != 'void' AND journal_entry_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                              "bill_payments p WHERE p.bill_id = d.id) ORDER BY 1"))
        if (d.call("delete_journal_entry", {{"journalEntryId", *entry}})) what = "document voided";
    } else if (kind == 7) {
      if (auto entry = one_of(d,
                              "SELECT journal_entry_id FROM invoice_payments WHERE organization_id = ?1 AND "
                              "journal_entry_id IS NOT NULL UNION SELECT journal_entry_id FROM bill_payments WHERE "
                              "organization_id = ?1 AND journal_entry_id IS NOT NULL ORDER BY 1"))
        if (d.call("delete_journal_entry", {{"journalEntryId", *entry}})) what = "payment voided";
    } else {
      what = "sent";
      send(a, b);
      send(b, a);
    }
    if (what.empty()) continue;
    ++done[what];
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(a.kept(), a.recounted());
    ASSERT_EQ(b.kept(), b.recounted());
    ASSERT_EQ(a.kept_counts(), a.counted());
    ASSERT_EQ(b.kept_counts(), b.counted());
  }
  for (const char* what : {"invoice", "bill", "paid in full", "paid in part", "document voided", "payment voided"})
    EXPECT_GE(done[what], 4) << what;
  EXPECT_GT(a.kept().size(), 2u);

  // A device restored from the first device's books, as the organization gate restores.
  send(b, a);
  Device restored;
  restored.org = a.org;
  restored.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", a.org}}}});
  restored.ok("begin_restore", {{"organizationId", a.org}});
  const json records = a.ok("export_all_for_sync", {{"organizationId", a.org}});
  for (size_t from = 0; from < records.size(); from += 40) {
    json page = json::array();
    for (size_t i = from; i < std::min(records.size(), from + 40); ++i) page.push_back(records[i]);
    restored.ok("apply_remote_changes", {{"input", {{"entities", page}, {"organization_id", a.org}}}});
  }
  restored.ok("finish_restore");
  EXPECT_EQ(restored.kept(), restored.recounted());
  EXPECT_EQ(restored.kept_counts(), restored.counted());
  EXPECT_FALSE(restored.kept_counts().empty());
  EXPECT_EQ(restored.kept(), a.rows("SELECT organization_id || '|' || contact_id || printf('|%d|%d|%d', "
                                    "receivable_sen, payable_sen, documents) FROM contact_open_sums WHERE "
                                    "organization_id = ?1 ORDER BY 1",
                                    a.org));

  // The list shows the kept figures, a contact with nothing open at zero.
  for (const json& c : a.ok("list_contacts", {{"organizationId", a.org}})) {
    const std::vector<std::string> row = a.rows(
        "SELECT printf('%d|%d', COALESCE(SUM(receivable_sen), 0), COALESCE(SUM(payable_sen), 0)) FROM "
        "contact_open_sums WHERE contact_id = ?1",
        c["id"].get<std::string>());
    EXPECT_EQ(std::to_string(std::llround(c["outstanding_receivable"].get<double>() * 100)) + "|" +
                  std::to_string(std::llround(c["outstanding_payable"].get<double>() * 100)),
              row.at(0))
        << c["name"];
  }
}

}  // namespace
}  // namespace brivel::testing
