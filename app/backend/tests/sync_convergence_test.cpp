// Convergence: two and three devices of one organization write apart, each queueing
// exactly what the page queues (the bridge table's `writes`, as the page's contract
// says), and meet through a cloud that hands back everything since a device's last
// pull, with or without the device's own records. Once every device has pushed and
// pulled twice, every device shows the same books.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "commands/sync/sync.hpp"
#include "support.hpp"

namespace brivel::testing {
namespace {

// The page's journal sweep leaves more new entries than this to a full push.
constexpr int64_t kMaxNewEntries = 50;

std::string money(double v) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << (std::fabs(v) < 0.005 ? 0.0 : v);
  return out.str();
}

// The value at a step's path: `result[.field]` or `argumentKey[.field]`.
json value_at(const std::string& path, const json& args, const json& result) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  json value = parts[0] == "result" ? result : args.value(parts[0], json());
  for (size_t i = 1; i < parts.size(); ++i) value = value.is_object() ? value.value(parts[i], json()) : json();
  return value;
}

struct Cloud;

// One device: its own books and the page's queue, journal mark and pull mark.
struct Device {
  explicit Device(int number) : number(number) {
    db = db::Database::open(dir.path() / "data");
    bridge.state() = bridge::State{db.get(), &ai};
    bridge::register_all_commands(bridge);
    for (const bridge::Signature& s : bridge.signatures())
      if (s.writes) steps[s.name] = s.writes->queue;
  }

  int number;
  TempDir dir;
  std::unique_ptr<db::Database> db;
  ai::AIProviderState ai;
  bridge::Bridge bridge;
  std::map<std::string, std::vector<bridge::SyncStep>> steps;
  std::string org;
  std::vector<json> queue;
  int64_t journal_mark = 0;
  bool full_push_owed = false;
  size_t pulled = 0;  // the cloud's records up to here were handed to this device

  bridge::Reply raw(const std::string& name, const json& args) {
    auto reply = bridge.call(name, args);
    if (!reply) throw std::logic_error("unknown command " + name);
    return *reply;
  }
  json ok(const std::string& name, const json& args) {
    bridge::Reply r = raw(name, args);
    if (!r.ok) throw std::runtime_error(name + " failed: " + r.error_text() + " args " + args.dump());
    return r.value();
  }

  // A command as the page's `invoke` calls it: after success, the queue steps in order.
  std::optional<json> invoke(const std::string& name, const json& args) {
    bridge::Reply r = raw(name, args);
    if (!r.ok) return std::nullopt;
    const json result = r.value();
    auto it = steps.find(name);
    if (it != steps.end())
      for (const bridge::SyncStep& step : it->second) queue_step(step, args, result);
    return result;
  }

  void queue_record(const std::string& type, const std::string& id, const std::string& action) {
    const json record = ok("get_sync_record", {{"entityType", type}, {"entityId", id}, {"action", action}});
    if (!record.is_null()) queue.push_back(record);
  }

  void queue_step(const bridge::SyncStep& step, const json& args, const json& result) {
    using Kind = bridge::SyncStep::Kind;
    switch (step.kind) {
      case Kind::Row: {
        json data = json::object();
        if (!step.fields.empty()) {
          for (const auto& [field, path] : step.fields) data[field] = value_at(path, args, result);
        } else if (!step.data.empty()) {
          data = value_at(step.data, args, result);
        }
        queue.push_back({{"entity_type", step.entity},
                         {"entity_id", value_at(step.id, args, result)},
                         {"action", step.action},
                         {"data", data},
                         {"timestamp", "t"}});
        return;
      }
      case Kind::Record: queue_record(step.entity, value_at(step.id, args, result), step.action); return;
      case Kind::Records:
        for (const json& id : value_at(step.id, args, result)) queue_record(step.entity, id, step.action);
        return;
      case Kind::NewJournals: sweep(); return;
      case Kind::CreatedJournal: {
        const json entry = value_at(step.entry, args, result);
        queue_record("journal_entry", entry["id"], "create");
        const int64_t number = entry["entry_number"];
        if (journal_mark == number - 1) journal_mark = number;
        else if (journal_mark < number - 1) sweep();
        return;
      }
    }
  }

  // The page's sweep: the entries numbered above the mark, or a full push when there are
  // too many of them or the journal was renumbered below the mark.
  void sweep() {
    const int64_t highest = ok("get_next_entry_number", {{"organizationId", org}}).get<int64_t>() - 1;
    if (highest == journal_mark) return;
    if (highest < journal_mark || highest - journal_mark > kMaxNewEntries) {
      full_push_owed = true;
      journal_mark = highest;
      return;
    }
    const json newest =
        ok("list_journal_entries", {{"organizationId", org}, {"page", 1}, {"pageSize", highest - journal_mark}});
    std::vector<std::pair<int64_t, std::string>> fresh;
    for (const json& e : newest)
      if (e["entry_number"].get<int64_t>() > journal_mark) fresh.emplace_back(e["entry_number"], e["id"]);
    std::sort(fresh.begin(), fresh.end());
    for (const auto& [number, id] : fresh) queue_record("journal_entry", id, "create");
    journal_mark = highest;
  }

  // What the device's pages show, as text lines to compare between devices.
  std::vector<std::string> books() {
    std::vector<std::string> out;
    const json tb =
        ok("generate_trial_balance", {{"organizationId", org}, {"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}});
    for (const json& l : tb["lines"])
      out.push_back("tb " + l["account_code"].get<std::string>() + " " + money(l["debit_balance"]) + " " +
                    money(l["credit_balance"]));
    auto conn = db->lock();
    auto add_rows = [&](const std::string& prefix, int columns, const std::string& query) {
      auto st = conn->query(query, org);
      while (st.step()) {
        std::string row = prefix;
        for (int c = 0; c < columns; ++c) row += " | " + (st.is_null(c) ? std::string("-") : st.text(c));
        out.push_back(row);
      }
    };
    add_rows("entry", 7,
             "SELECT id, entry_number, date, description, COALESCE(source_type, ''), COALESCE(source_id, ''), "
             "is_posted FROM journal_entries WHERE organization_id = ?1 ORDER BY id");
    add_rows("line", 6,
             "SELECT jl.id, jl.journal_entry_id, a.code, printf('%.2f', jl.debit_amount), "
             "printf('%.2f', jl.credit_amount), COALESCE(jl.description, '') FROM journal_lines jl "
             "JOIN journal_entries e ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id "
             "WHERE e.organization_id = ?1 ORDER BY jl.id");
    add_rows("invoice", 7,
             "SELECT d.id, d.invoice_number, d.status, printf('%.2f', d.total_amount), "
             "printf('%.2f', (SELECT COALESCE(SUM(amount), 0) FROM invoice_payments p WHERE p.invoice_id = d.id)), "
             "d.contact_id, COALESCE(d.journal_entry_id, '') FROM invoices d WHERE organization_id = ?1 ORDER BY id");
    add_rows("bill", 8,
             "SELECT d.id, d.bill_number, d.status, printf('%.2f', d.total_amount), "
             "printf('%.2f', (SELECT COALESCE(SUM(amount), 0) FROM bill_payments p WHERE p.bill_id = d.id)), "
             "d.contact_id, d.category, COALESCE(d.journal_entry_id, '') FROM bills d WHERE organization_id = ?1 "
             "ORDER BY id");
    add_rows("contact", 3, "SELECT id, name, contact_type FROM contacts WHERE organization_id = ?1 ORDER BY id");
    add_rows("product", 4,
             "SELECT id, name, COALESCE(sku, ''), unit FROM products WHERE organization_id = ?1 ORDER BY id");
    return out;
  }

  // Open documents (void ones aside) against the device's own ledger: what invoices still ask is the
  // receivable, what bills still owe is the payable. A payment that stays on a document another
  // device voided is money the document no longer asks for: it stands against the receivable
  // (the payable) as a receipt not applied to anything.
  std::string ledger_disagreement() {
    auto conn = db->lock();
    const auto figure = [&](const std::string& q) { return conn->query_real(q, org).value_or(0); };
    const double open_invoices =
        figure(
            "SELECT COALESCE(SUM(total_amount - (SELECT COALESCE(SUM(amount), 0) FROM invoice_payments p "
            "WHERE p.invoice_id = d.id)), 0) FROM invoices d WHERE organization_id = ?1 AND status <> 'void'") -
        figure(
            "SELECT COALESCE(SUM(p.amount), 0) FROM invoice_payments p JOIN invoices d ON d.id = p.invoice_id "
            "WHERE d.organization_id = ?1 AND d.status = 'void'");
    const double receivable = figure(
        "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl JOIN journal_entries e "
        "ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE e.organization_id = ?1 "
        "AND a.code = '1-3000'");
    const double open_bills =
        figure(
            "SELECT COALESCE(SUM(total_amount - (SELECT COALESCE(SUM(amount), 0) FROM bill_payments p "
            "WHERE p.bill_id = d.id)), 0) FROM bills d WHERE organization_id = ?1 AND status <> 'void'") -
        figure(
            "SELECT COALESCE(SUM(p.amount), 0) FROM bill_payments p JOIN bills d ON d.id = p.bill_id "
            "WHERE d.organization_id = ?1 AND d.status = 'void'");
    const double payable = figure(
        "SELECT COALESCE(SUM(jl.credit_amount - jl.debit_amount), 0) FROM journal_lines jl JOIN journal_entries e "
        "ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE e.organization_id = ?1 "
        "AND a.code = '2-1000'");
    std::string out;
    if (money(open_invoices) != money(receivable))
      out += "open invoices " + money(open_invoices) + " vs receivable " + money(receivable) + "; ";
    if (money(open_bills) != money(payable))
      out += "open bills " + money(open_bills) + " vs payable " + money(payable) + "; ";
    return out;
  }
};

// The cloud: every pushed record in order, with the device that pushed it.
struct Cloud {
  std::vector<std::pair<int, json>> records;
  bool hands_back_own = true;
  std::vector<std::string> errors;

  void push(Device& d) {
    for (json& r : d.queue) records.emplace_back(d.number, std::move(r));
    d.queue.clear();
    if (d.full_push_owed) {
      for (const json& r : d.ok("export_all_for_sync", {{"organizationId", d.org}})) records.emplace_back(d.number, r);
      d.full_push_owed = false;
    }
  }

  void pull(Device& d) {
    json batch = json::array();
    for (size_t i = d.pulled; i < records.size(); ++i)
      if (hands_back_own || records[i].first != d.number) batch.push_back(records[i].second);
    d.pulled = records.size();
    if (batch.empty()) return;
    const json result = d.ok("apply_remote_changes", {{"input", {{"entities", batch}, {"organization_id", d.org}}}});
    for (const json& e : result["errors"])
      errors.push_back("device " + std::to_string(d.number) + ": " + e.get<std::string>());
    for (const json& r : result["renumbered"]) d.queue_record(r["entity_type"], r["entity_id"], "update");
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) {
      std::cerr << "pull " << d.number << ": " << batch.size() << " records, " << result.dump() << "\n";
      for (const json& r : batch)
        if (r["entity_type"] == "contact")
          std::cerr << "   contact " << r["action"] << " " << r["entity_id"] << " " << r["data"].value("name", json())
                    << " u=" << r["data"].value("updated_at", json()) << "\n";
        else if (r["entity_type"] == "journal_entry" || r["entity_type"] == "invoice" || r["entity_type"] == "bill")
          std::cerr << "   " << r["action"] << " " << r["entity_id"] << " n="
                    << r["data"].value("entry_number",
                                       r["data"].value("invoice_number", r["data"].value("bill_number", json())))
                    << " u=" << r["data"].value("updated_at", json()) << " c=" << r["data"].value("created_at", json())
                    << "\n";
    }
  }
};

// One seeded sequence of writes, pushes and pulls on `devices` devices.
std::string run_sequence(uint32_t seed, int devices) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  Cloud cloud;
  cloud.hands_back_own = (seed / 2) % 2 == 0;
  std::vector<std::unique_ptr<Device>> d;
  for (int i = 0; i < devices; ++i) d.push_back(std::make_unique<Device>(i + 1));

  // The first device makes the organization and pushes its books; the others restore it
  // as the gate does: the organization under its id, then everything the cloud holds.
  d[0]->org = d[0]->ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  d[0]->full_push_owed = true;
  cloud.push(*d[0]);
  for (int i = 1; i < devices; ++i) {
    d[i]->org = d[0]->org;
    d[i]->ok("create_organization",
             {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", d[0]->org}}}});
    const bool own = cloud.hands_back_own;
    cloud.hands_back_own = true;
    cloud.pull(*d[i]);
    cloud.hands_back_own = own;
  }
  for (auto& dev : d)
    dev->journal_mark = dev->ok("get_next_entry_number", {{"organizationId", dev->org}}).get<int64_t>() - 1;

  const auto account_id = [&](Device& dev, const std::string& code) {
    auto conn = dev.db->lock();
    return conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", dev.org, code)
        .value_or("");
  };
  const auto ids = [&](Device& dev, const std::string& query) {
    std::vector<std::string> out;
    auto conn = dev.db->lock();
    auto st = conn->query(query, dev.org);
    while (st.step()) out.push_back(st.text(0));
    return out;
  };
  const auto amount = [&] { return 1000.0 * (1 + pick(50)) + (pick(4) == 0 ? 0.5 : 0.0); };
  // Most writes fall in March 2026; some in December 2025, the year a device may close.
  const auto date = [&] {
    return (pick(4) == 0 ? "2025-12-" : "2026-03-") + std::string(pick(2) == 0 ? "0" : "1") +
           std::to_string(1 + pick(9));
  };
  int names = 0;

  const int steps = 12 + pick(20);
  for (int s = 0; s < steps; ++s) {
    Device& dev = *d[static_cast<size_t>(pick(devices))];
    const std::string& org = dev.org;
    switch (pick(16)) {
      case 0:
      case 1: {  // a manual entry
        const char* debit[] = {"1-1000", "5-1001", "5-1002"};
        const char* credit[] = {"4-1000", "3-1000", "1-1000"};
        const int k = pick(3);
        const double a = amount();
        dev.invoke(
            "create_journal_entry",
            {{"input",
              {{"organization_id", org},
               {"date", date()},
               {"description", "Catatan " + std::to_string(++names)},
               {"lines",
                json::array(
                    {{{"account_id", account_id(dev, debit[k])}, {"debit_amount", a}, {"credit_amount", 0}},
                     {{"account_id", account_id(dev, credit[k])}, {"debit_amount", 0}, {"credit_amount", a}}})}}}});
        break;
      }
      case 2: {  // a void of an entry of a manual write, a document, a payment or an expense (of the
                 // year no device closes); one of a document with payments is refused on its device
        auto manual = ids(dev,
                          "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_type IN "
                          "('manual', 'invoice', 'bill', 'payment', 'expense') AND date >= '2026-01-01' ORDER BY id");
        if (!manual.empty())
          dev.invoke("delete_journal_entry",
                     {{"journalEntryId", manual[static_cast<size_t>(pick(static_cast<int>(manual.size())))]}});
        break;
      }
      case 3:
      case 4: {  // an invoice or a bill
        auto contacts = ids(dev, "SELECT id FROM contacts WHERE organization_id = ?1 ORDER BY id");
        if (contacts.empty()) break;
        const std::string contact = contacts[static_cast<size_t>(pick(static_cast<int>(contacts.size())))];
        const json lines = json::array(
            {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1 + pick(3)}, {"unit_price", amount()}}});
        if (pick(2) == 0)
          dev.invoke("create_invoice", {{"input",
                                         {{"organization_id", org},
                                          {"contact_id", contact},
                                          {"date", date()},
                                          {"due_date", "2026-04-30"},
                                          {"lines", lines}}}});
        else
          dev.invoke("create_bill", {{"input",
                                      {{"organization_id", org},
                                       {"contact_id", contact},
                                       {"date", date()},
                                       {"due_date", "2026-04-30"},
                                       {"category", pick(2) == 0 ? json("expense") : json(nullptr)},
                                       {"is_paid", false},
                                       {"lines", lines}}}});
        break;
      }
      case 5:
      case 6: {  // a payment, part or whole of what remains
        const bool bill = pick(2) == 0;
        auto open = ids(dev, std::string("SELECT id FROM ") + (bill ? "bills" : "invoices") +
                                 " WHERE organization_id = ?1 AND status <> 'paid' ORDER BY id");
        if (open.empty()) break;
        const std::string id = open[static_cast<size_t>(pick(static_cast<int>(open.size())))];
        double remaining = 0;
        {
          auto conn = dev.db->lock();
          remaining = conn->query_real(std::string("SELECT total_amount - (SELECT COALESCE(SUM(amount), 0) FROM ") +
                                           (bill ? "bill_payments WHERE bill_id = ?1"
                                                 : "invoice_payments WHERE invoice_id = ?1") +
                                           ") FROM " + (bill ? "bills" : "invoices") + " WHERE id = ?1",
                                       id)
                          .value_or(0);
        }
        const double paid = pick(2) == 0 ? remaining : std::floor(remaining / 2);
        if (paid <= 0) break;
        dev.invoke(
            bill ? "record_bill_payment" : "record_invoice_payment",
            {{"input",
              {{bill ? "bill_id" : "invoice_id", id}, {"amount", paid}, {"date", date()}, {"organization_id", org}}}});
        break;
      }
      case 7:  // an expense
        dev.invoke("create_expense", {{"input",
                                       {{"organization_id", org},
                                        {"date", date()},
                                        {"account_code", "5-1003"},
                                        {"description", "Belanja " + std::to_string(++names)},
                                        {"amount", amount()},
                                        {"is_paid", true}}}});
        break;
      case 8:  // a contact
        dev.invoke(
            "create_contact",
            {{"input",
              {{"organization_id", org}, {"name", "Kontak " + std::to_string(++names)}, {"contact_type", "both"}}}});
        break;
      case 9: {  // a contact edited
        auto contacts = ids(dev, "SELECT id FROM contacts WHERE organization_id = ?1 ORDER BY id");
        if (contacts.empty()) break;
        dev.invoke("update_contact", {{"input",
                                       {{"id", contacts[static_cast<size_t>(pick(static_cast<int>(contacts.size())))]},
                                        {"name", "Ubah " + std::to_string(++names)},
                                        {"contact_type", pick(2) == 0 ? "customer" : "both"}}}});
        break;
      }
      case 10: {  // contacts or products imported
        const std::string n = std::to_string(++names);
        if (pick(2) == 0)
          dev.invoke("import_contacts_csv",
                     {{"input",
                       {{"organization_id", org},
                        {"csv_content", "nama,tipe\nImpor A" + n + ",both\nImpor B" + n + ",supplier\n"}}}});
        else
          dev.invoke("import_products_csv",
                     {{"input",
                       {{"organization_id", org},
                        {"csv_content", "nama,sku,kategori,satuan\nBarang " + n + ",S" + n + ",Umum,pcs\n"}}}});
        break;
      }
      case 11: {  // a product created, edited or deleted
        auto products = ids(dev, "SELECT id FROM products WHERE organization_id = ?1 ORDER BY id");
        const int what = products.empty() ? 0 : pick(3);
        if (what == 0)
          dev.invoke("create_product", {{"input",
                                         {{"organization_id", org},
                                          {"name", "Produk " + std::to_string(++names)},
                                          {"unit", "pcs"},
                                          {"initial_cost", 0},
                                          {"initial_quantity", 0}}}});
        else if (what == 1)
          dev.invoke("update_product",
                     {{"input",
                       {{"id", products[static_cast<size_t>(pick(static_cast<int>(products.size())))]},
                        {"name", "Ganti " + std::to_string(++names)},
                        {"unit", "kg"}}}});
        else
          dev.invoke("delete_product",
                     {{"productId", products[static_cast<size_t>(pick(static_cast<int>(products.size())))]}});
        break;
      }
      case 12: {  // a contact deleted (refused while documents name it)
        auto contacts = ids(dev, "SELECT id FROM contacts WHERE organization_id = ?1 ORDER BY id");
        if (!contacts.empty())
          dev.invoke("delete_contact",
                     {{"contactId", contacts[static_cast<size_t>(pick(static_cast<int>(contacts.size())))]}});
        break;
      }
      case 13:  // the year before closed
        dev.invoke("generate_annual_closing_entry", {{"organizationId", org}, {"fiscalYear", 2025}});
        break;
      case 14: cloud.push(dev); break;
      case 15: cloud.pull(dev); break;
    }
  }
  // Every device pushes and pulls twice.
  int rounds = 2;
  if (const char* r = std::getenv("BRIVEL_SYNC_ROUNDS")) rounds = std::atoi(r);
  for (int round = 0; round < rounds; ++round) {
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) std::cerr << "---- round " << round + 1 << "\n";
    for (auto& dev : d) cloud.push(*dev);
    for (auto& dev : d) cloud.pull(*dev);
  }

  std::ostringstream failure;
  // A deletion of a row another device has put to use is refused, and the row stays on
  // every device; any other refusal is a fault.
  for (const std::string& e : cloud.errors)
    if (e.find("masih dipakai oleh data lain; tidak dihapus") == std::string::npos) failure << "refused: " << e << "\n";
  const std::vector<std::string> first = d[0]->books();
  for (auto& dev : d) {
    const std::string own = dev->ledger_disagreement();
    if (!own.empty()) failure << "device " << dev->number << ": " << own << "\n";
    if (dev->number == 1) continue;
    const std::vector<std::string> books = dev->books();
    if (books != first) {
      std::vector<std::string> only_first, only_this;
      std::set_difference(first.begin(), first.end(), books.begin(), books.end(), std::back_inserter(only_first));
      std::set_difference(books.begin(), books.end(), first.begin(), first.end(), std::back_inserter(only_this));
      failure << "device " << dev->number << " differs from device 1:\n";
      for (size_t i = 0; i < std::min<size_t>(only_first.size(), getenv("BRIVEL_SYNC_ALL_LINES") ? 1000 : 6); ++i)
        failure << "  1: " << only_first[i] << "\n";
      for (size_t i = 0; i < std::min<size_t>(only_this.size(), getenv("BRIVEL_SYNC_ALL_LINES") ? 1000 : 6); ++i)
        failure << "  " << dev->number << ": " << only_this[i] << "\n";
    }
  }
  return failure.str();
}

// Seeds that once failed, kept as fixed cases: 5034 and 5037 voided an entry whose row
// reached the other device, voided, before the void and its reversal; 1246 needed a
// third round to settle its numbers; 1047 made one invoice wait twice in one pull; 1636
// and 1870 voided entries whose rows and texts then differed; 1564 brought a voided
// payment's document back as partly paid; 4530 deleted a contact another device kept.
const uint32_t kFixedSeeds[] = {1, 1010, 1090, 5034, 5037, 1246, 1047, 1636, 1870, 1564, 4530};

TEST(SyncConvergence, DevicesThatWroteApartShowTheSameBooksAfterTwoRoundsOfPushAndPull) {
  // BRIVEL_SYNC_SEQUENCES runs more sequences once (for a long run by hand).
  int sequences = 300;
  if (const char* n = std::getenv("BRIVEL_SYNC_SEQUENCES")) sequences = std::max(1, std::atoi(n));
  uint32_t first_seed = 1000;
  if (const char* s = std::getenv("BRIVEL_SYNC_FIRST_SEED")) first_seed = static_cast<uint32_t>(std::atoll(s));
  std::vector<uint32_t> seeds(std::begin(kFixedSeeds), std::end(kFixedSeeds));
  for (int i = 0; i < sequences; ++i) seeds.push_back(first_seed + static_cast<uint32_t>(i));
  int failures = 0;
  for (uint32_t seed : seeds) {
    const int devices = 2 + static_cast<int>(seed % 2 == 0 ? 0 : 1);
    std::string failure;
    try {
      failure = run_sequence(seed, devices);
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << " (" << devices << " devices):\n" << failure;
      if (++failures >= (std::getenv("BRIVEL_SYNC_ALL") != nullptr ? 1 << 30 : 3)) break;
    }
  }
}

}  // namespace
}  // namespace brivel::testing
