// Convergence: two and three devices of one organization (their clocks a second or two
// apart, at times hours) write apart; each pushes what its books' outbox holds, as the page
// does, and they meet through an unruly cloud (it hands back a device's own records or not,
// loses push answers, delays, reorders and doubles what it hands, and hands a pull a page
// at a time in any order). Once every device has pushed
// and pulled twice, every device shows the same books and the same lists and reports (the
// user view), each agreeing with its own ledger, and so does a device restored afterwards.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "commands/sync/sync.hpp"
#include "support.hpp"
#include "user_view.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/ids.hpp"

namespace brivel::testing {
namespace {

std::string money(double v) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << (std::fabs(v) < 0.005 ? 0.0 : v);
  return out.str();
}

struct Cloud;

// The run's one time, so a seed replays alike whatever the machine's load and date: it
// starts at a time drawn from the seed and moves on at each call a device makes, by a step
// drawn from a stream of its own (the same millisecond at times, so stamps tie, up to a few
// seconds); the device reads it plus its own clock's offset. Most runs start at any time
// of a day from May 2026 to April 2027 (after every date the sequences write, across
// month ends and a year end); one in four starts in the last minutes of a month, the
// calendar turning under the devices mid-run, and a year's last day among them.
class Timeline {
 public:
  explicit Timeline(uint32_t seed) : steps_(seed ^ 0x3c6ef372u) {
    using std::chrono::milliseconds;
    const int64_t first = dates::to_days({2026, 5, 1}), span = dates::to_days({2027, 5, 1}) - first;
    int64_t day = first + static_cast<int64_t>(steps_() % static_cast<uint32_t>(span));
    int64_t into_day = steps_() % 86'400'000u;
    if (steps_() % 4 == 0) {
      const dates::Date month = dates::from_days(day);
      day = dates::to_days({month.year, month.month, dates::days_in_month(month.year, month.month)});
      into_day = 86'400'000 - 1 - static_cast<int64_t>(steps_() % 120'000u);
    }
    now_ = clock::TimePoint(std::chrono::duration_cast<clock::TimePoint::duration>(milliseconds(day * 86'400'000) +
                                                                                   milliseconds(into_day)));
    // BRIVEL_SYNC_START replays a seed from another time (its steps as drawn).
    if (const char* start = std::getenv("BRIVEL_SYNC_START"))
      if (const std::optional<clock::TimePoint> at = clock::parse_rfc3339(start)) now_ = *at;
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) std::cerr << "clock starts " << clock::to_rfc3339(now_) << "\n";
  }

  // The clock a device reads at its next call, its own running `apart` from the run's.
  void call(std::chrono::milliseconds apart) {
    if (!held_) now_ += step();
    clock::set_fixed(now_ + (held_ ? std::chrono::milliseconds(0) : apart));
  }
  // From here on time stands still and every device reads the same clock: the lists each
  // shows are compared as read at one moment (a device whose clock runs hours behind may
  // still be in yesterday, and lists what is due today otherwise).
  void hold() {
    held_ = true;
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) std::cerr << "clock held " << clock::to_rfc3339(now_) << "\n";
  }

 private:
  std::chrono::milliseconds step() {
    const uint32_t kind = steps_() % 16;
    if (kind < 2) return std::chrono::milliseconds(0);
    if (kind < 10) return std::chrono::milliseconds(1 + steps_() % 99);
    if (kind < 15) return std::chrono::milliseconds(100 + steps_() % 1900);
    return std::chrono::milliseconds(2000 + steps_() % 3000);
  }

  std::mt19937 steps_;
  clock::TimePoint now_;
  bool held_ = false;
};

// One device: its own books, its clock (apart from the others' by a second or two) and
// its pull mark. What it pushes is what its books' outbox holds, as the page pushes it.
struct Device {
  Device(int number, Timeline& time) : number(number), time(time) {
    time.call(clock_apart);
    db = db::Database::open(dir.path() / "data");
    ai.provider = std::make_unique<ai::stub_provider::StubProvider>();
    bridge.state() = bridge::State{db.get(), &ai};
    bridge::register_all_commands(bridge);
  }

  int number;
  Timeline& time;
  TempDir dir;
  std::unique_ptr<db::Database> db;
  ai::AIProviderState ai;
  bridge::Bridge bridge;
  std::string org;
  std::chrono::milliseconds clock_apart{0};
  size_t pulled = 0;  // the cloud's records up to here were handed to this device

  bridge::Reply raw(const std::string& name, const json& args) {
    time.call(clock_apart);
    auto reply = bridge.call(name, args);
    if (!reply) throw std::logic_error("unknown command " + name);
    return *reply;
  }
  json ok(const std::string& name, const json& args) {
    bridge::Reply r = raw(name, args);
    if (!r.ok) throw std::runtime_error(name + " failed: " + r.error_text() + " args " + args.dump());
    return r.value();
  }

  // A command as the page's `invoke` calls it: nothing is queued by the call.
  std::optional<json> invoke(const std::string& name, const json& args) {
    bridge::Reply r = raw(name, args);
    if (!r.ok) return std::nullopt;
    return r.value();
  }

  // The outbox a page at a time, each page taken by the cloud and acknowledged; without
  // `acknowledge`, the first page only and left in the outbox (a push whose answer was
  // lost: the same changes go again).
  std::vector<json> take_outbox(bool acknowledge = true) {
    time.call(clock_apart);
    return drain_outbox(bridge, org, 7, acknowledge).get<std::vector<json>>();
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
    add_rows("product", 8,
             "SELECT id, name, COALESCE(sku, ''), unit, printf('%.2f', selling_price), is_active, "
             "printf('%.4f', quantity_on_hand), printf('%.2f', average_cost) FROM products WHERE organization_id = ?1 "
             "ORDER BY id");
    add_rows("due", 3,
             "SELECT id, due_date, date FROM invoices WHERE organization_id = ?1 UNION ALL "
             "SELECT id, due_date, date FROM bills WHERE organization_id = ?1 ORDER BY 1");
    add_rows("bank", 4,
             "SELECT b.id, b.name, COALESCE(b.bank_name, ''), a.code FROM bank_accounts b JOIN accounts a ON "
             "a.id = b.account_id WHERE b.organization_id = ?1 ORDER BY b.id");
    add_rows(
        "asset", 6,
        "SELECT id, name, asset_code, acquisition_date, printf('%.2f', acquisition_cost), status FROM fixed_assets "
        "WHERE organization_id = ?1 ORDER BY id");
    add_rows("scheduled", 5,
             "SELECT id, description, account_code, printf('%.2f', amount), next_due_date FROM scheduled_transactions "
             "WHERE organization_id = ?1 ORDER BY id");
    add_rows("document line", 5,
             "SELECT l.id, l.invoice_id, l.description, printf('%.2f', l.quantity), printf('%.2f', l.amount) FROM "
             "invoice_lines l JOIN invoices d ON d.id = l.invoice_id WHERE d.organization_id = ?1 UNION ALL "
             "SELECT l.id, l.bill_id, l.description, printf('%.2f', l.quantity), printf('%.2f', l.amount) FROM "
             "bill_lines l JOIN bills d ON d.id = l.bill_id WHERE d.organization_id = ?1 ORDER BY 1");
    add_rows("move", 8,
             "SELECT id, product_id, date, printf('%.4f', quantity), printf('%.2f', value), "
             "printf('%.4f', unit_cost), created_at, COALESCE(journal_entry_id, '') FROM stock_moves "
             "WHERE organization_id = ?1 ORDER BY id");
    add_rows("period", 5,
             "SELECT period_type, start_date, end_date, status, COALESCE(closing_journal_entry_id, '') "
             "FROM closing_periods WHERE organization_id = ?1 ORDER BY id");
    return out;
  }

  // Every list and report the page shows, as the page reads them.
  std::vector<std::string> view() {
    time.call(clock_apart);
    return user_view(bridge, org, dir.path());
  }

  // Open documents (void ones aside) against the device's own ledger: what invoices still ask is the
  // receivable, what bills still owe is the payable. A payment that stays on a document another
  // device voided is money the document no longer asks for: it stands against the receivable
  // (the payable) as a receipt not applied to anything. Sample books are loaded as they stand
  // (their documents never posted, their entries are the sample's own figures): their documents,
  // their entries and the entries of payments made on their documents are left out of both sides.
  std::string ledger_disagreement() {
    auto conn = db->lock();
    const auto figure = [&](const std::string& q) { return conn->query_real(q, org).value_or(0); };
    const std::string posted = " AND d.journal_entry_id IS NOT NULL";
    const std::string sample_documents =
        "(SELECT id FROM invoices WHERE journal_entry_id IS NULL UNION ALL SELECT id FROM bills WHERE "
        "journal_entry_id IS NULL)";
    const std::string sample_entries =
        "(SELECT id FROM journal_entries WHERE source_type IS NULL OR source_type = 'seed' OR source_id IN " +
        sample_documents + ")";
    const std::string own_lines =
        " AND e.id NOT IN " + sample_entries + " AND COALESCE(e.source_id, '') NOT IN " + sample_entries;
    const double open_invoices =
        figure(
            "SELECT COALESCE(SUM(total_amount - (SELECT COALESCE(SUM(amount), 0) FROM invoice_payments p "
            "WHERE p.invoice_id = d.id)), 0) FROM invoices d WHERE organization_id = ?1 AND status <> 'void'" +
            posted) -
        figure(
            "SELECT COALESCE(SUM(p.amount), 0) FROM invoice_payments p JOIN invoices d ON d.id = p.invoice_id "
            "WHERE d.organization_id = ?1 AND d.status = 'void'" +
            posted);
    const double receivable = figure(
        "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl JOIN journal_entries e "
        "ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE e.organization_id = ?1 "
        "AND a.code = '1-3000'" +
        own_lines);
    const double open_bills =
        figure(
            "SELECT COALESCE(SUM(total_amount - (SELECT COALESCE(SUM(amount), 0) FROM bill_payments p "
            "WHERE p.bill_id = d.id)), 0) FROM bills d WHERE organization_id = ?1 AND status <> 'void'" +
            posted) -
        figure(
            "SELECT COALESCE(SUM(p.amount), 0) FROM bill_payments p JOIN bills d ON d.id = p.bill_id "
            "WHERE d.organization_id = ?1 AND d.status = 'void'" +
            posted);
    const double payable = figure(
        "SELECT COALESCE(SUM(jl.credit_amount - jl.debit_amount), 0) FROM journal_lines jl JOIN journal_entries e "
        "ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE e.organization_id = ?1 "
        "AND a.code = '2-1000'" +
        own_lines);
    // Inventory in the ledger against the stock moves that carry an entry (opening stock
    // posts none), and each product's figures against its own moves.
    const double inventory = figure(
        "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl JOIN journal_entries e "
        "ON e.id = jl.journal_entry_id JOIN accounts a ON a.id = jl.account_id WHERE e.organization_id = ?1 "
        "AND a.code = '1-4000'" +
        own_lines);
    const double moved = figure(
        "SELECT COALESCE(SUM(value), 0) FROM stock_moves WHERE organization_id = ?1 AND journal_entry_id IS NOT NULL "
        "AND journal_entry_id NOT IN " +
        sample_entries);
    const double unstated = figure(
        "SELECT COUNT(*) FROM products p WHERE organization_id = ?1 AND printf('%.4f', quantity_on_hand) <> "
        "printf('%.4f', (SELECT TOTAL(quantity) FROM stock_moves m WHERE m.product_id = p.id))");
    // A reversal stands only beside the entry it reverses: one of an entry no longer here
    // would take back a charge or a sale the books do not hold.
    const double lone_reversals = figure(
        "SELECT COUNT(*) FROM journal_entries r WHERE r.organization_id = ?1 AND r.source_type = 'reversal' AND "
        "r.source_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM journal_entries v WHERE v.id = r.source_id)");
    std::string out;
    if (lone_reversals > 0) out += money(lone_reversals) + " reversals of entries not here; ";
    if (money(inventory) != money(moved)) out += "inventory " + money(inventory) + " vs moves " + money(moved) + "; ";
    if (unstated > 0) out += money(unstated) + " products whose quantity is not their moves'; ";
    if (money(open_invoices) != money(receivable))
      out += "open invoices " + money(open_invoices) + " vs receivable " + money(receivable) + "; ";
    if (money(open_bills) != money(payable))
      out += "open bills " + money(open_bills) + " vs payable " + money(payable) + "; ";
    return out;
  }
};

// The cloud: every pushed record in order, with the device that pushed it. An unruly one
// (`rng` set) hands a device back its own records or not, loses a push's answer (the
// device sends the same changes again), hands a pull only part of what is new (the rest
// comes later), reorders what it hands and hands some records twice, or everything again.
struct Cloud {
  std::vector<std::pair<int, json>> records;
  bool hands_back_own = true;
  std::mt19937* rng = nullptr;
  // Every push answered and every pull handed all that is new (reordered and doubled still).
  bool delivers_all = false;
  // How a pull is handed over, drawn apart from `rng` so the kept seeds make the steps they
  // were kept for: whole in one call, or a page at a time in order, reversed, shuffled or
  // one record a page (nothing says a cloud keeps the order it was pushed in).
  std::mt19937* paging = nullptr;
  std::vector<std::string> errors;

  bool chance(int one_in) { return rng != nullptr && (*rng)() % static_cast<uint32_t>(one_in) == 0; }

  void push(Device& d, bool full = false) {
    const bool answer_lost = !delivers_all && chance(5);
    for (json& r : d.take_outbox(!answer_lost)) records.emplace_back(d.number, std::move(r));
    if (full)
      for (const json& r : d.ok("export_all_for_sync", {{"organizationId", d.org}})) records.emplace_back(d.number, r);
  }

  // Everything since the device's last pull, as an orderly cloud hands it.
  void pull_all(Device& d) {
    std::mt19937* unruly = rng;
    rng = nullptr;
    pull(d);
    rng = unruly;
  }

  // A device restored from what the cloud holds, as the organization gate restores one:
  // the organization under its id, the report indexes set aside, every record applied a
  // page at a time, the indexes made again and the first report read.
  void restore(Device& d, const std::string& org) {
    d.org = org;
    d.ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", org}}}});
    d.ok("begin_restore", {{"organizationId", org}});
    for (size_t from = 0; from < records.size(); from += 500) {
      json page = json::array();
      for (size_t i = from; i < std::min(records.size(), from + 500); ++i) page.push_back(records[i].second);
      const json result = d.ok("apply_remote_changes", {{"input", {{"entities", page}, {"organization_id", org}}}});
      for (const json& e : result["errors"])
        errors.push_back("restored device " + std::to_string(d.number) + ": " + e.get<std::string>());
    }
    d.ok("finish_restore", json::object());
    d.ok("generate_balance_sheet", {{"organizationId", org}, {"asOfDate", clock::today()}});
    d.pulled = records.size();
  }

  void pull(Device& d) {
    // The page lost its pull mark (its storage was cleared): everything the cloud holds
    // comes again, the records of rows deleted since among them.
    if (chance(10)) d.pulled = 0;
    size_t end = records.size();
    if (!delivers_all && chance(4) && end > d.pulled)
      end = d.pulled + (*rng)() % (end - d.pulled);  // the rest comes later
    json batch = json::array();
    for (size_t i = d.pulled; i < end; ++i)
      if (hands_back_own || records[i].first != d.number) batch.push_back(records[i].second);
    if (chance(3) && d.pulled > 0)
      for (int k = 0; k < 3; ++k) batch.push_back(records[(*rng)() % d.pulled].second);  // again
    if (chance(2)) std::shuffle(batch.begin(), batch.end(), *rng);
    d.pulled = end;
    if (batch.empty()) return;
    size_t page = batch.size();
    if (paging != nullptr) {
      const uint32_t how = (*paging)() % 5;
      if (how == 1) std::reverse(batch.begin(), batch.end());
      if (how == 2) std::shuffle(batch.begin(), batch.end(), *paging);
      if (how == 3) page = 1;
      if (how != 0) page = std::min(page, size_t{1} + (*paging)() % 6);
      if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) std::cerr << "paging " << how << " by " << page << "\n";
    }
    json result;
    for (size_t from = 0; from < batch.size(); from += page) {
      json part = json::array();
      for (size_t i = from; i < std::min(batch.size(), from + page); ++i) part.push_back(batch[i]);
      result = d.ok("apply_remote_changes", {{"input", {{"entities", part}, {"organization_id", d.org}}}});
      for (const json& e : result["errors"])
        errors.push_back("device " + std::to_string(d.number) + ": " + e.get<std::string>());
      if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr && page < batch.size())
        std::cerr << "  page " << part[0]["entity_type"] << "/" << part[0]["entity_id"] << " " << part[0]["action"]
                  << ": " << result.dump() << "\n";
    }
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) {
      std::cerr << "pull " << d.number << ": " << batch.size() << " records, " << result.dump() << "\n";
      for (const json& r : batch)
        if (r["entity_type"] == "contact")
          std::cerr << "   contact " << r["action"] << " " << r["entity_id"] << " " << r["data"].value("name", json())
                    << " u=" << r["data"].value("updated_at", json()) << "\n";
        else if (r["entity_type"] == "bank_account")
          std::cerr << "   " << r["entity_type"] << " " << r["action"] << " " << r["entity_id"] << " "
                    << r["data"].dump() << "\n";
        else if (r["entity_type"] == "stock_move" || r["entity_type"] == "product")
          std::cerr << "   " << r["entity_type"] << " " << r["action"] << " " << r["entity_id"] << " "
                    << r["data"].dump().substr(0, 400) << "\n";
        else if (r["entity_type"] == "tax_payment")
          std::cerr << "   tax " << r["action"] << " " << r["entity_id"] << " " << r["data"].dump() << "\n";
        else if (r["entity_type"] == "journal_entry" || r["entity_type"] == "invoice" || r["entity_type"] == "bill")
          std::cerr << "   " << r["action"] << " " << r["entity_id"] << " n="
                    << r["data"].value("entry_number",
                                       r["data"].value("invoice_number", r["data"].value("bill_number", json())))
                    << " u=" << r["data"].value("updated_at", json()) << " c=" << r["data"].value("created_at", json())
                    << "\n";
    }
  }
};

// A sample scenario, as the page imports one in place of the organization's books.
const char* const kSampleScenario = R"({
  "meta": {"name": "Toko Uji", "industry": "dagang", "period_start": "2026-02-01", "period_end": "2026-02-28",
           "description": "Skenario kecil"},
  "contacts": [{"id": "C001", "name": "Warung Uji", "type": "customer", "phone": "0812", "address": "Jl. Uji 1"},
               {"id": "S001", "name": "Pemasok Uji", "type": "supplier", "phone": "021", "address": "Jl. Uji 2"}],
  "products": [{"id": "P001", "name": "Beras 5kg", "sku": "BRS-5", "unit": "pcs", "price": 78000, "cost": 68000,
                "stock": 120}],
  "journals": [{"id": "J1", "date": "2026-02-01", "description": "Modal awal",
                "lines": [{"account": "1-2000", "debit": 5000000, "credit": 0},
                          {"account": "3-1000", "debit": 0, "credit": 5000000}]},
               {"id": "J2", "date": "2026-02-05", "description": "Sewa toko",
                "lines": [{"account": "5-3000", "account_name": "Beban Sewa Toko", "debit": 1500000, "credit": 0},
                          {"account": "1-2000", "debit": 0, "credit": 1500000}]}],
  "invoices": [{"id": "I1", "date": "2026-02-10", "due_date": "2026-03-10", "contact_id": "C001", "status": "paid",
                "items": [{"product_id": "P001", "qty": 10, "unit_price": 78000, "amount": 780000}], "total": 780000}],
  "bills": [{"id": "B1", "date": "2026-02-05", "due_date": "2026-03-05", "contact_id": "S001", "status": "unpaid",
             "items": [{"description": "Sewa", "qty": 1, "price": 1500000, "total": 1500000}]}],
  "bank_transactions": [{"id": "T1", "date": "2026-02-01", "type": "deposit", "amount": 5000000,
                         "description": "Setoran", "reference": "J1"}]
})";

// What the device restored at the end of a sequence is restored from: every record the
// cloud was handed along the way, or only the first device's full push (a cloud emptied
// and filled again by one device).
enum class RestoreFrom { history, full_push };

// One seeded sequence of writes, pushes and pulls on `devices` devices.
std::string run_sequence(uint32_t seed, int devices, const std::string& newer_kinds,
                         RestoreFrom restore_from = RestoreFrom::history) {
  // The machine's clock and random ids again for whatever runs next.
  struct ClockBack {
    ~ClockBack() {
      clock::shift_to(std::chrono::system_clock::now());
      ids::pin_stream(std::nullopt);
    }
  } clock_back;
  Timeline time(seed);
  // The rows' ids drawn from the seed too, so that what a step picks by id (and a trace)
  // is the same on every run.
  ids::pin_stream(seed);
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Writes added to the sequences after seeds were kept draw from a stream of their own, so
  // a kept seed still makes the steps it was kept for.
  std::mt19937 added(seed ^ 0x5bd1e995u);
  auto pick_added = [&](int n) { return static_cast<int>(added() % static_cast<uint32_t>(n)); };
  // And those added later still (the cloud's paging, books opened, a sample while a
  // payment travels, clocks hours apart), from one more stream.
  std::mt19937 newer(seed ^ 0x9e3779b9u);
  auto pick_newer = [&](int n) { return static_cast<int>(newer() % static_cast<uint32_t>(n)); };
  // Which of them run is named by letter (see kNewerByDefault).
  const auto newer_on = [&](char kind) { return newer_kinds.find(kind) != std::string::npos; };
  Cloud cloud;
  cloud.hands_back_own = (seed / 2) % 2 == 0;
  std::vector<std::unique_ptr<Device>> d;
  for (int i = 0; i < devices; ++i) d.push_back(std::make_unique<Device>(i + 1, time));

  // The first device makes the organization and pushes its books; the others restore it
  // as the gate does: the organization under its id, then everything the cloud holds.
  d[0]->org = d[0]->ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  cloud.push(*d[0], true);
  for (int i = 1; i < devices; ++i) {
    d[i]->org = d[0]->org;
    d[i]->ok("create_organization",
             {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}, {"id", d[0]->org}}}});
    const bool own = cloud.hands_back_own;
    cloud.hands_back_own = true;
    cloud.pull_all(*d[i]);
    cloud.hands_back_own = own;
  }
  // Device clocks a second or two apart, either way; the cloud unruly from here on.
  const int apart = pick(2) == 0 ? 1300 : -900;
  for (auto& dev : d) dev->clock_apart = std::chrono::milliseconds((dev->number - 1) * apart);
  // At times the last device's clock runs two hours behind the first's.
  if (newer_on('c') && pick_newer(4) == 0) d.back()->clock_apart -= std::chrono::hours(2);
  cloud.rng = &rng;
  if (newer_on('p')) cloud.paging = &newer;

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
  // What is still to pay on a bill or an invoice, as the device holds it.
  const auto remaining_on = [&](Device& dev, bool bill, const std::string& id) {
    auto conn = dev.db->lock();
    return conn
        ->query_real(std::string("SELECT total_amount - (SELECT COALESCE(SUM(amount), 0) FROM ") +
                         (bill ? "bill_payments WHERE bill_id = ?1" : "invoice_payments WHERE invoice_id = ?1") +
                         ") FROM " + (bill ? "bills" : "invoices") + " WHERE id = ?1",
                     id)
        .value_or(0);
  };
  const auto amount = [&] { return 1000.0 * (1 + pick(50)) + (pick(4) == 0 ? 0.5 : 0.0); };
  // Most writes fall in March 2026; some in December 2025, the year a device may close.
  const auto date = [&] {
    return (pick(4) == 0 ? "2025-12-" : "2026-03-") + std::string(pick(2) == 0 ? "0" : "1") +
           std::to_string(1 + pick(9));
  };
  int names = 0;

  // The first device also keeps the books of another organization, which never travel to
  // the others: its entry and document numbers are its own, and nothing that arrives for
  // the shared organization may read or change them.
  {
    Device& first = *d[0];
    const std::string other =
        first.ok("create_organization", {{"input", {{"name", "Toko Sebelah"}, {"business_type", "retail"}}}})["id"];
    const auto other_account = [&](const char* code) {
      auto conn = first.db->lock();
      return conn->query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", other, code)
          .value_or("");
    };
    const json contact = first.ok(
        "create_contact", {{"input", {{"organization_id", other}, {"name", "Tetangga"}, {"contact_type", "both"}}}});
    for (int k = 0; k < 4; ++k)
      first.ok("create_journal_entry", {{"input",
                                         {{"organization_id", other},
                                          {"date", "2026-03-0" + std::to_string(k + 1)},
                                          {"description", "Toko sebelah " + std::to_string(k + 1)},
                                          {"lines", json::array({{{"account_id", other_account("1-1000")},
                                                                  {"debit_amount", 1000 * (k + 1)},
                                                                  {"credit_amount", 0}},
                                                                 {{"account_id", other_account("4-1000")},
                                                                  {"debit_amount", 0},
                                                                  {"credit_amount", 1000 * (k + 1)}}})}}}});
    first.ok("create_invoice",
             {{"input",
               {{"organization_id", other},
                {"contact_id", contact["id"]},
                {"date", "2026-03-02"},
                {"due_date", "2026-04-30"},
                {"lines",
                 json::array(
                     {{{"product_id", nullptr}, {"description", "Jasa"}, {"quantity", 1}, {"unit_price", 5000}}})}}}});
  }

  const int steps = 12 + pick(20);
  for (int s = 0; s < steps; ++s) {
    Device& dev = *d[static_cast<size_t>(pick(devices))];
    const std::string& org = dev.org;
    // Now and then, before its step, the device edits one of the accounts made last (those
    // features add, which two devices may make apart and merge), as a page that edits
    // accounts writes it: a new name, and at times the account set aside or back in use.
    if (pick_added(8) == 0) {
      auto made_last =
          ids(dev, "SELECT id FROM accounts WHERE organization_id = ?1 ORDER BY created_at DESC, id LIMIT 4");
      if (!made_last.empty()) {
        const std::string account = made_last[static_cast<size_t>(pick_added(static_cast<int>(made_last.size())))];
        const int active = pick_added(4) == 0 ? 0 : 1;
        time.call(dev.clock_apart);
        auto conn = dev.db->lock();
        conn->execute("UPDATE accounts SET name = ?1, is_active = ?2, updated_at = ?3 WHERE id = ?4",
                      "Akun ubahan " + std::to_string(dev.number) + "." + std::to_string(s), active,
                      clock::now_rfc3339(), account);
      }
    }
    // Now and then, before its step, writes two devices make apart that meet in the cloud.
    int written_apart = newer_on('o') || newer_on('s') || newer_on('b') ? pick_newer(12) : -1;
    if (written_apart >= 0 && written_apart < 3 && !newer_on("osb"[written_apart])) written_apart = -1;
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr && written_apart >= 0 && written_apart < 3)
      std::cerr << "step " << s << ": device " << dev.number << ", written apart " << written_apart << "\n";
    switch (written_apart) {
      case 0:  // the books opened on every device: each runs its due schedules, as the page
               // does on opening, before it pulls
        for (auto& opened : d) opened->invoke("run_scheduled_transactions", {{"organizationId", opened->org}});
        for (auto& opened : d) cloud.pull(*opened);
        break;
      case 1: {  // a document paid on the next device while this one, not having heard of it,
                 // replaces its books with the scenario, or removes or loads the sample company
        Device& payer = *d[static_cast<size_t>(dev.number % devices)];
        const bool bill = pick_newer(2) == 0;
        auto open = ids(payer, std::string("SELECT id FROM ") + (bill ? "bills" : "invoices") +
                                   " WHERE organization_id = ?1 AND status IN ('unpaid', 'partial') ORDER BY id");
        if (!open.empty() && &payer != &dev) {
          const std::string id = open[static_cast<size_t>(pick_newer(static_cast<int>(open.size())))];
          const double remaining = remaining_on(payer, bill, id);
          if (remaining >= 2)
            payer.invoke(bill ? "record_bill_payment" : "record_invoice_payment",
                         {{"input",
                           {{bill ? "bill_id" : "invoice_id", id},
                            {"amount", std::floor(remaining / 2)},
                            {"date", "2026-03-1" + std::to_string(pick_newer(10))},
                            {"organization_id", org}}}});
        }
        const int what = pick_newer(3);
        if (what == 0) dev.invoke("import_sample_json", {{"organizationId", org}, {"jsonContent", kSampleScenario}});
        else if (what == 1) dev.invoke("remove_sample_data", json::object());
        else dev.invoke("seed_sample_data", json::object());
        break;
      }
      case 2: {  // a statement line matched on this device and, apart, on the next (its clock
                 // at times hours behind), matched to another entry, unmatched, or a statement
                 // imported into its account
        Device& other = *d[static_cast<size_t>(dev.number % devices)];
        auto lines = ids(dev,
                         "SELECT t.id FROM bank_transactions t JOIN bank_accounts b ON b.id = t.bank_account_id "
                         "WHERE b.organization_id = ?1 ORDER BY t.id");
        if (lines.empty()) break;
        const std::string line = lines[static_cast<size_t>(pick_newer(static_cast<int>(lines.size())))];
        const auto match = [&](Device& on) {
          const auto candidates = on.invoke("list_match_candidates", {{"bankTransactionId", line}});
          if (candidates && !candidates->empty())
            on.invoke("reconcile_transaction",
                      {{"bankTransactionId", line},
                       {"journalEntryId",
                        (*candidates)[static_cast<size_t>(pick_newer(static_cast<int>(candidates->size())))]["id"]}});
        };
        match(dev);
        if (&other == &dev) break;
        const int what = pick_newer(3);
        if (what == 0) match(other);
        else if (what == 1) other.invoke("unreconcile_transaction", {{"bankTransactionId", line}});
        else {
          std::string bank;
          {
            auto conn = other.db->lock();
            bank = conn->query_text("SELECT bank_account_id FROM bank_transactions WHERE id = ?1", line).value_or("");
          }
          if (bank.empty()) break;
          const std::filesystem::path file = other.dir.path() / ("mutasi-" + std::to_string(++names) + ".csv");
          std::ofstream(file) << "Tanggal;Keterangan;Debet;Kredit\n07/03/2026;Setoran " << names << ";0;"
                              << 1000 * (1 + pick_newer(50)) << ".000\n";
          other.invoke("import_bank_statement", {{"bankAccountId", bank}, {"filePath", file.string()}});
        }
        break;
      }
      default: break;
    }
    const int step = pick(31);
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr)
      std::cerr << "step " << s << ": device " << dev.number << ", case " << step << "\n";
    switch (step) {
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
        const double remaining = remaining_on(dev, bill, id);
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
      case 14:  // a push; at times the next device pulls it at once, in order, as two devices
                // syncing side by side do
        cloud.push(dev);
        if (pick_added(4) == 0) cloud.pull_all(*d[static_cast<size_t>(dev.number % devices)]);
        break;
      case 15: cloud.pull(dev); break;
      case 16:  // December 2025 closed, or opened again
        if (pick(2) == 0)
          dev.invoke("finalize_closing", {{"organizationId", org},
                                          {"periodStart", "2025-12-01"},
                                          {"periodEnd", "2025-12-31"},
                                          {"periodType", "monthly"}});
        else
          dev.invoke("unlock_period",
                     {{"organizationId", org}, {"periodStart", "2025-12-01"}, {"periodEnd", "2025-12-31"}});
        break;
      case 17:  // a bank account
        dev.invoke("create_bank_account", {{"input",
                                            {{"organization_id", org},
                                             {"account_id", account_id(dev, "1-1000")},
                                             {"name", "Bank " + std::to_string(++names)}}}});
        break;
      case 18:  // a fixed asset
        dev.invoke("create_fixed_asset", {{"input",
                                           {{"organization_id", org},
                                            {"name", "Alat " + std::to_string(++names)},
                                            {"category", "equipment"},
                                            {"acquisition_date", "2026-01-05"},
                                            {"acquisition_cost", amount() * 10},
                                            {"useful_life_months", 12}}}});
        break;
      case 19:  // a scheduled transaction
        dev.invoke("create_scheduled_transaction", {{"input",
                                                     {{"organization_id", org},
                                                      {"description", "Rutin " + std::to_string(++names)},
                                                      {"account_code", "5-1002"},
                                                      {"amount", amount()},
                                                      {"frequency", "monthly"},
                                                      {"day_of_month", 5},
                                                      {"start_date", "2026-04-05"}}}});
        break;
      case 20:    // an invoice selling a product, or
      case 21: {  // an inventory bill buying one
        auto contacts = ids(dev, "SELECT id FROM contacts WHERE organization_id = ?1 ORDER BY id");
        auto products = ids(dev, "SELECT id FROM products WHERE organization_id = ?1 AND is_active = 1 ORDER BY id");
        if (contacts.empty() || products.empty()) break;
        const bool selling = pick(2) == 0;
        const json lines =
            json::array({{{"product_id", products[static_cast<size_t>(pick(static_cast<int>(products.size())))]},
                          {"description", "Barang"},
                          {"quantity", 1 + pick(4)},
                          {"unit_price", amount()}}});
        json input = {{"organization_id", org},
                      {"contact_id", contacts[static_cast<size_t>(pick(static_cast<int>(contacts.size())))]},
                      {"date", date()},
                      {"due_date", "2026-04-30"},
                      {"lines", lines}};
        if (!selling) input["category"] = "inventory", input["is_paid"] = false;
        dev.invoke(selling ? "create_invoice" : "create_bill", {{"input", input}});
        break;
      }
      case 22: {  // a stock count of a product or two
        auto products = ids(dev, "SELECT id FROM products WHERE organization_id = ?1 AND is_active = 1 ORDER BY id");
        if (products.empty()) break;
        json items = json::array();
        for (int k = 0; k < 1 + pick(2); ++k)
          items.push_back({{"product_id", products[static_cast<size_t>(pick(static_cast<int>(products.size())))]},
                           {"physical_count", pick(30)}});
        dev.invoke("stock_opname", {{"input", {{"organization_id", org}, {"items", items}}}});
        break;
      }
      case 23:  // a product with stock from the start
        dev.invoke("create_product", {{"input",
                                       {{"organization_id", org},
                                        {"name", "Stok " + std::to_string(++names)},
                                        {"unit", "pcs"},
                                        {"initial_cost", 500.0 * (1 + pick(40))},
                                        {"selling_price", amount()},
                                        {"initial_quantity", 1 + pick(20)}}}});
        break;
      case 24: {  // the sample company loaded or removed, or a sample scenario in place of the books
        // The sample loaded again: on a device that holds it, after its removal went to the
        // cloud (the user starting the sample over), and on a device that holds nothing of
        // it but its removal: its rows made again under the ids every device remembers as
        // removed.
        const int what = pick(5);
        const bool held = what < 4 && !ids(dev,
                                           "SELECT id FROM contacts WHERE organization_id = ?1 AND id LIKE "
                                           "'seed-%' LIMIT 1")
                                           .empty();
        const bool only_removed =
            what < 4 && !held &&
            !ids(dev,
                 "SELECT entity_id FROM sync_deletions WHERE organization_id = ?1 AND entity_id LIKE 'seed-%' "
                 "LIMIT 1")
                 .empty();
        if (what < 2 && held) {
          dev.invoke("remove_sample_data", json::object());
          for (json& r : dev.take_outbox()) cloud.records.emplace_back(dev.number, std::move(r));
        }
        if (what < 2 || only_removed) dev.invoke("seed_sample_data", json::object());
        else if (what < 4) dev.invoke("remove_sample_data", json::object());
        else dev.invoke("import_sample_json", {{"organizationId", org}, {"jsonContent", kSampleScenario}});
        break;
      }
      case 25: {  // the year before opened again, its closing entry voided or standing
        dev.invoke("unlock_period",
                   {{"organizationId", org}, {"periodStart", "2025-01-01"}, {"periodEnd", "2025-12-31"}});
        auto closings = ids(
            dev, "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_type = 'closing' ORDER BY id");
        if (!closings.empty() && pick(2) == 0)
          dev.invoke("delete_journal_entry",
                     {{"journalEntryId", closings[static_cast<size_t>(pick(static_cast<int>(closings.size())))]}});
        break;
      }
      case 26: {  // a bank statement imported, a line of it matched to an entry or unmatched
        auto banks = ids(dev, "SELECT id FROM bank_accounts WHERE organization_id = ?1 ORDER BY id");
        if (banks.empty()) break;
        const std::string bank = banks[static_cast<size_t>(pick(static_cast<int>(banks.size())))];
        auto lines = ids(dev,
                         "SELECT t.id FROM bank_transactions t JOIN bank_accounts b ON b.id = t.bank_account_id "
                         "WHERE b.organization_id = ?1 ORDER BY t.id");
        const int what = lines.empty() ? 0 : pick(3);
        if (what == 0) {
          const std::filesystem::path file = dev.dir.path() / ("mutasi-" + std::to_string(++names) + ".csv");
          std::ofstream(file) << "Tanggal;Keterangan;Debet;Kredit\n"
                              << (pick(2) == 0 ? "05/03/2026" : "15/12/2025") << ";Setoran " << names << ";0;"
                              << 1000 * (1 + pick(50)) << ".000\n12/03/2026;Biaya " << names << ";"
                              << 1000 * (1 + pick(20)) << ".000;0\n";
          dev.invoke("import_bank_statement", {{"bankAccountId", bank}, {"filePath", file.string()}});
          break;
        }
        const std::string line = lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))];
        if (what == 1) {
          const auto candidates = dev.invoke("list_match_candidates", {{"bankTransactionId", line}});
          if (candidates && !candidates->empty())
            dev.invoke("reconcile_transaction",
                       {{"bankTransactionId", line},
                        {"journalEntryId",
                         (*candidates)[static_cast<size_t>(pick(static_cast<int>(candidates->size())))]["id"]}});
        } else {
          dev.invoke("unreconcile_transaction", {{"bankTransactionId", line}});
        }
        break;
      }
      case 27:  // a month's tax marked paid, or the mark taken back
        if (const int month = 1 + pick(3); pick(3) != 0)
          dev.invoke("mark_tax_paid", {{"input",
                                        {{"organization_id", org},
                                         {"year", 2026},
                                         {"month", month},
                                         {"amount", amount()},
                                         {"paid_date", "2026-04-1" + std::to_string(pick(5))}}}});
        else dev.invoke("unmark_tax_paid", {{"organizationId", org}, {"year", 2026}, {"month", month}});
        break;
      case 28: {  // a fixed asset disposed of, as its page asks first; at times another device
                  // that holds it (handed it first, orderly) charged its months as this one did and
                  // voided a month meanwhile
        auto assets = ids(dev, "SELECT id FROM fixed_assets WHERE organization_id = ?1 ORDER BY id");
        if (assets.empty()) break;
        const std::string asset = assets[static_cast<size_t>(pick(static_cast<int>(assets.size())))];
        if (pick_added(2) == 0) {
          Device& other = *d[static_cast<size_t>(dev.number % devices)];
          cloud.push(dev);
          cloud.pull_all(other);
          const auto of_asset = [&](const char* query) {
            std::vector<std::string> out;
            auto conn = other.db->lock();
            auto st = conn->query(query, other.org, asset);
            while (st.step()) out.push_back(st.text(0));
            return out;
          };
          if (&other != &dev &&
              !of_asset("SELECT id FROM fixed_assets WHERE organization_id = ?1 AND id = ?2").empty()) {
            for (Device* run : {&dev, &other})
              run->invoke("run_depreciation", {{"organizationId", org}, {"upToDate", "2026-03-31"}});
            auto charged = of_asset(
                "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_id = ?2 AND source_type IN "
                "('depreciation', 'amortization') ORDER BY id");
            if (!charged.empty())
              other.invoke(
                  "delete_journal_entry",
                  {{"journalEntryId", charged[static_cast<size_t>(pick_added(static_cast<int>(charged.size())))]}});
          }
        }
        const auto preview = dev.invoke("preview_delete_fixed_asset", {{"assetId", asset}});
        if (preview && (*preview)["refusal"].is_null()) dev.invoke("delete_fixed_asset", {{"assetId", asset}});
        break;
      }
      case 29: {  // the scheduled transactions that are due posted, or one of them stopped
        auto scheduled = ids(dev, "SELECT id FROM scheduled_transactions WHERE organization_id = ?1 ORDER BY id");
        if (scheduled.empty() || pick(4) != 0) dev.invoke("run_scheduled_transactions", {{"organizationId", org}});
        else
          dev.invoke("delete_scheduled_transaction",
                     {{"scheduledId", scheduled[static_cast<size_t>(pick(static_cast<int>(scheduled.size())))]}});
        break;
      }
      case 30: {  // the months' depreciation run up to now, at times a month's charge voided after
        dev.invoke("run_depreciation", {{"organizationId", org}, {"upToDate", "2026-03-31"}});
        auto charges = ids(dev,
                           "SELECT id FROM journal_entries WHERE organization_id = ?1 AND source_type IN "
                           "('depreciation', 'amortization') ORDER BY id");
        if (!charges.empty() && pick_added(2) == 0)
          dev.invoke("delete_journal_entry",
                     {{"journalEntryId", charges[static_cast<size_t>(pick_added(static_cast<int>(charges.size())))]}});
        break;
      }
    }
  }
  // Every device pushes and pulls twice.
  cloud.delivers_all = true;
  int rounds = 2;
  if (const char* r = std::getenv("BRIVEL_SYNC_ROUNDS")) rounds = std::atoi(r);
  for (int round = 0; round < rounds; ++round) {
    if (std::getenv("BRIVEL_SYNC_TRACE") != nullptr) std::cerr << "---- round " << round + 1 << "\n";
    for (auto& dev : d) cloud.push(*dev);
    for (auto& dev : d) cloud.pull(*dev);
  }

  // A device restored from the cloud afterwards, as the gate restores one, is one more
  // device that must show the same books.
  d.push_back(std::make_unique<Device>(devices + 1, time));
  Device& restored = *d.back();
  if (restore_from == RestoreFrom::history) {
    cloud.restore(restored, d[0]->org);
  } else {
    Cloud pushed_whole;
    pushed_whole.push(*d[0], true);
    pushed_whole.restore(restored, d[0]->org);
    cloud.errors.insert(cloud.errors.end(), pushed_whole.errors.begin(), pushed_whole.errors.end());
  }
  time.hold();

  std::ostringstream failure;
  // A deletion of a row another device has put to use is refused, and the row stays on
  // every device; any other refusal is a fault.
  for (const std::string& e : cloud.errors)
    if (e.find("masih dipakai oleh data lain; tidak dihapus") == std::string::npos) failure << "refused: " << e << "\n";

  // An edit of an account is never lost: an account and the one of its code merged into it
  // are one, and of every version of the two the cloud was handed the newest (the smaller
  // id's on a tie) stands on every device. Checked for the codes the sequence edited.
  struct Version {
    clock::TimePoint time;
    std::string id, name;
    int64_t active = 1;
  };
  std::map<std::string, Version> newest;
  std::set<std::string> edited_codes;
  for (const auto& [from, record] : cloud.records) {
    if (record.value("entity_type", "") != "account" || record.value("action", "") == "delete") continue;
    const json& data = record["data"];
    if (!data.is_object() || data.value("organization_id", "") != d[0]->org) continue;
    const std::string code = data.value("code", ""), name = data.value("name", "");
    const std::optional<clock::TimePoint> time = clock::parse_rfc3339(data.value("updated_at", ""));
    if (!time) continue;
    if (name.rfind("Akun ubahan", 0) == 0) edited_codes.insert(code);
    const Version v{*time, record.value("entity_id", ""), name, data.value("is_active", int64_t{1})};
    auto it = newest.find(code);
    if (it == newest.end() || v.time > it->second.time || (v.time == it->second.time && v.id < it->second.id))
      newest[code] = v;
  }
  for (const std::string& code : edited_codes) {
    const Version& v = newest[code];
    for (auto& dev : d) {
      auto conn = dev->db->lock();
      auto st =
          conn->query("SELECT name, is_active FROM accounts WHERE organization_id = ?1 AND code = ?2", dev->org, code);
      if (st.step() && (st.text(0) != v.name || st.integer(1) != v.active))
        failure << "device " << dev->number << ": account " << code << " reads " << st.text(0) << " (" << st.integer(1)
                << "), its newest version " << v.name << " (" << v.active << ")\n";
    }
  }

  const std::vector<std::string> first = d[0]->books();
  const std::vector<std::string> first_view = d[0]->view();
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
    const std::string seen = view_difference(first_view, "1", dev->view(), std::to_string(dev->number),
                                             getenv("BRIVEL_SYNC_ALL_LINES") ? 1000 : 6);
    if (!seen.empty()) failure << "device " << dev->number << " shows other lists and reports than device 1:\n" << seen;
  }
  return failure.str();
}

// Seeds that once failed, kept as fixed cases: 5034 and 5037 voided an entry whose row
// reached the other device, voided, before the void and its reversal; 1246 needed a
// third round to settle its numbers; 1047 made one invoice wait twice in one pull; 1636
// and 1870 voided entries whose rows and texts then differed; 1564 brought a voided
// payment's document back as partly paid; 4530 deleted a contact another device kept;
// 1064 and 1196 numbered an entry by the order its renumbered records arrived in, with
// the clocks apart. With the samples, bank lines and the second organization in the
// sequences: 1001 loaded a scenario whose lines had no words; 1043 paid a sample invoice
// whose number its entry then misspelled; 1212 loaded a scenario on two devices, each
// adding its own account; 1286 imported statement lines on two devices into one account;
// 1080 loaded the sample company into the first device's other organization; 1330 and
// 1640 counted stock on two devices apart, each making its own difference account.
// 1034 showed the sample's partly paid documents unpaid where the sample arrived; 1061
// left a sample statement line matched on one device only; 1150 removed the sample after
// a stock count of a sample product, taking the count's stock moves; 1030 closed a year on
// two devices apart while one replaced the books it closed; 1231 handed an asset's record
// from before its depreciation run after the one from after it; 1035, 1089, 1227, 1204,
// 1062 and 1291 made one account code apart, a depreciation run on one device and a
// scenario on another; 12126 and 22672 brought a deleted contact back with a document and
// kept it to themselves; 31981 pushed an asset's register, a page of changes early, before
// the month's entry it named; 32604 and 32620 removed the sample on one device while another
// paid a sample bill; 60720 loaded the sample again after removing it, its removals then
// heading the outbox; 63398 counted a product at no cost on one device while another
// replaced its books, taking the product; 63724 unmarked a month whose earlier mark, made
// on the other device, had given way unseen; 60114 and 60319 loaded the sample again after
// its removal had travelled; 112504 marked a month again behind the clock of the device
// whose mark it replaced; 1112 pulled another device's account of a code before pushing its
// own, newer one. 22672 (kept above) voided a month of an asset on one device, its clock
// ahead, while the other, each having charged the months, disposed of it, leaving the
// depreciation and the numbers of later entries apart; 1140 numbered entries apart in these
// steps; 120712 matched a sample statement line on a device whose clock ran behind the one
// that loaded the sample; 142466 sold a product below nothing on two devices apart, its
// derived average cost then negative on the sender; 140192 took an entry before the record
// of the account it named, set aside where it was made. 141037 posted a month again on a
// device that had not heard of the asset's disposal and voided it on another, the disposing
// device hearing of it standing first. 143066 imported a statement into the sample's bank
// account on one device while another removed the sample and loaded it again; 141596 paid
// a sample invoice on a device that then replaced its books, the payment keeping the
// invoice on the other. 190587 renamed a run's account on two devices apart, both clocks
// behind the one that made it. 202074 matched a statement line to an entry another device
// voided meanwhile. 230960 replaced its books on a device that had removed the sample,
// loaded it again and paid a sample bill, the removal telling the earlier one's list.
// 447218515 (handed a page at a time) voided a month of an asset on one device while another
// disposed of it, the third device taking the void's reversal before the month's removal.
// 1283564652 (with the paging and the matches apart) matched a statement line of the sample
// loaded again before the entry it named, made again too, reached the other device.
// 1280624112 voided an invoice on a device that then replaced its books while another paid
// it, the invoice's entry coming back voided without its reversal.
// 978857192 (paged) replaced its books on a device that had written an invoice for a sample
// contact, the invoice landing elsewhere after the contact's removal and bringing it back.
// 1756726316 (with samples while payments travel) loaded the sample again on a device whose
// clock ran behind the removal it had heard of and paid a sample invoice there; 1756726292
// loaded the sample on a device that had not heard of its removal, a sample document
// reaching the removing device before the entry its own payment names.
// With samples while payments travel and the paging cloud: 531099518 brought a sample contact
// back with a bill on the device that had replaced its books, as the bill carried it rather
// than as the newer version the replacement took; 726653457 let a sample bill's own payment
// go of its entry on the removing device, the bill arriving before the entry made again;
// 172205938 replaced its books with a scenario while a payment travelled (the same cause as
// 2751766036's); 2751766036 removed the sample again on a device that had paid a sample bill, loaded
// the sample again and removed it, the last removal not telling the payment the first took;
// 2777462188 replaced its books on a device that had not heard of the sample made again, the
// bill a later payment kept waiting there for ever for its own payment's entry; 202522285
// (and 1061, kept above) took the opening move of a sample product loaded on a third device,
// heard of in the call that brought the removal.
// 1068117229 (paged, the books opened) loaded the sample on a device that had not heard of its
// removal, a third device hearing of the removal of a sample payment's entry between the
// document made again and that entry. 2200000237 (paged) loaded the sample on a device that had
// not heard of its removal, a third device hearing of the removal of a sample product between
// the opening made again and its own removal.
// 2498624173 and 2207215601 (with samples while payments travel, paged) sold a sample product
// on a device that had not heard of the sample's removal, a third device taking the sale's
// move before its entry and the product's removal between them. 89641013 paid a sample bill on
// a device that then replaced its books and loaded the sample again, its record from before
// the replacement handed back to it after the bill made again. 1785753940 (with samples while
// payments travel, paged) sold a sample product on a device that then replaced its books and
// loaded the sample again, the other device taking the product made again before the sale's
// removal. 2431311667 (the same) loaded the sample on a device that had not heard of its
// removal and loading again elsewhere, a device holding the sample as first loaded taking its
// opening moves before the rows made again that told the removal.
// With samples while payments travel and matches made apart: 2869552398 (paged, the books
// opened) and 2743591580 matched a sample line on a device that had not heard of the sample's
// removal and loading again elsewhere, the line made again giving way to the match of the line
// removed and the removal arriving after it taking that line; 454401403 matched a line of the
// sample loaded again on two devices apart to a sample entry, the devices disagreeing over
// whether the match named the entry made again; 1677239442 matched a
// statement line imported before the sample's removal to a sample entry made again, a device
// that held the entry removed letting go of the match for good; 1533087131 matched a line to a
// sample entry before its removal elsewhere, the match landing on the entry made again where
// the removal came first. 977969033 (with samples while payments travel) loaded the sample on
// a device that had not heard of its replacement elsewhere, its invoice taking a user's payment
// the replacement took from the invoice first loaded; 2808007322 paid a sample invoice again on
// a device whose clock ran behind the one that loaded it, after the replacement, on a device
// behind too, took the first payment. 2958102605 (samples, paged) loaded and removed the
// sample on a device whose removal had not gone yet when a sample bill paid elsewhere brought
// the sample contact back there; the removal, landing with the bill's, never travelled, and the
// devices whose own removal of the contact was older kept it (2876144060 left a sample contact
// so too). 137262998 (samples) edited a scenario contact on a device that then replaced its
// books, the other device's payment keeping the user's invoice for it: the edit reached that
// device only a round after the invoice came back to the first. 302852083 (samples, paged)
// voided an inventory bill on a device that then heard of the books replaced elsewhere before
// the payment made apart that kept the bill: the removal took the void's reversal there, and
// the bill came back void without it. 358911028 (kept above; with samples while payments
// travel, paged) imported a statement into the sample's account on a device that then replaced
// its books and loaded the sample again, while the other device, which had removed and loaded
// the sample before hearing of the statement, imported one of its own: that device kept the
// first statement in the account its own statement kept. 2677086259 (samples, paged) voided a
// payment whose arrival had brought a sample invoice back where the sample was removed: it
// stayed there. 625331057 (with samples while payments travel, paged, three devices) matched a
// sample line on a device that had not heard of the sample's removal elsewhere, while a third
// loaded the sample afresh: the line made again gave way to the later match there, and the
// removal arriving after it took the line for good (1889437967 so too, on three devices).
// 387173569 (with samples while payments travel, paged, three devices) imported a statement
// into the sample's account that reached another device before the books replaced elsewhere
// and the sample loaded again, where a statement of its own kept the account: the line the
// replacement took stayed there in the account made again.
// clang-format off
const uint32_t kFixedSeeds[] = {1,      1010,   1090,   5034,   5037,   1246,   1047,   1636,   1870,   1564,  4530,
                                1064,   1196,   1001,   1043,   1212,   1286,   1080,   1330,   1640,   1034,  1061,
                                1150,   1030,   1231,   1035,   1089,   1227,   1204,   1062,   1291,   12126, 22672,
                                31981,  32604,  32620,  60720,  63398,  63724,  60114,  60319,  112504, 1112,  1140,
                                120712, 142466, 140192, 141037, 143066, 141596, 190587, 202074, 230960,
                                447218515, 1280624112, 1283564652, 978857192, 1756726316, 1756726292,
                                531099518, 726653457, 172205938, 2751766036, 2777462188, 202522285,
                                1068117229, 2200000237, 634179761, 1411363464, 358911028, 2498624173,
                                2207215601, 89641013, 1785753940, 2431311667, 241606974,
                                2200000056, 2259161298, 1199225402, 755106129, 1413337003, 461082723,
                                372834254, 2519391416, 302852083, 2869552398, 2743591580, 454401403,
                                1677239442, 1533087131, 977969033, 2808007322, 2958102605, 137262998,
                                2876144060, 2677086259, 625331057, 1889437967, 387173569};
// clang-format on
// The sequences are dealt to shards, so the test runner spreads them over the cores and no
// shard runs near the runner's time limit on a busy machine (a sweep's shard takes about a
// minute at a load of 25 on 8 cores; with 85 kept seeds in 8 shards a shard under the
// sanitizers took 3.5 to over 5 minutes, so they were dealt to 16; with the sample while a
// payment travels among the kept seeds' letters one of 16 took 1.5 minutes at a load of 3, so
// they are dealt to 32).
constexpr uint32_t kShards = 32;
constexpr uint32_t kSweepShards = 24;
// Fresh sequences, new seeds each run: the sweep's many (a release build's work: under the
// sanitizers they would take most of the runner's limit on a busy machine), and a few run
// with the kept seeds, so every build meets some it has never seen.
constexpr int kSweepSequences = 300;
constexpr int kFreshWithKept = 16;

// A sequence that has not ended within its limit loops: the run stops, naming its seed,
// rather than hang until the runner's own limit (a thread cannot be stopped from outside,
// so the process ends, and the runner reports the test failed, with this line).
class Watchdog {
 public:
  static constexpr int64_t kLimitMs = 120'000;
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    finished_ = true;
    thread_.join();
  }
  void start(uint32_t seed) {
    seed_ = seed;
    started_ms_ = now_ms();
  }

 private:
  static int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void watch() {
    while (!finished_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!finished_ && now_ms() - started_ms_ > kLimitMs) {
        std::fprintf(stderr, "seed %u ran past its time limit of %lld s: a loop\n", seed_.load(),
                     static_cast<long long>(kLimitMs / 1000));
        std::abort();
      }
    }
  }

  std::atomic<uint32_t> seed_{0};
  std::atomic<int64_t> started_ms_{now_ms()};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Which sequences a shard runs: the kept seeds and a few fresh ones, or its part of the sweep.
struct Shard {
  bool sweep;
  uint32_t index;
};
void PrintTo(const Shard& s, std::ostream* os) { *os << s.index; }

// The fresh seeds, from BRIVEL_SYNC_FIRST_SEED on when it is set (to run a sweep again as
// it was), else from a base drawn for this run, above every kept seed. The kept seeds are
// not run again among them.
std::vector<uint32_t> fresh_seeds(int count) {
  uint32_t first = 0;
  if (const char* s = std::getenv("BRIVEL_SYNC_FIRST_SEED")) {
    first = static_cast<uint32_t>(std::atoll(s));
  } else {
    std::random_device device;
    first = 1'000'000 + device() % 3'000'000'000u;
  }
  const std::set<uint32_t> kept(std::begin(kFixedSeeds), std::end(kFixedSeeds));
  std::vector<uint32_t> out;
  for (uint32_t seed = first; static_cast<int>(out.size()) < count; ++seed)
    if (!kept.count(seed)) out.push_back(seed);
  return out;
}

// The writes and clouds added to the sequences after most seeds were kept, by letter (p: the
// cloud hands every pull a page at a time, in order, reversed, shuffled or one record a page;
// c: a clock hours behind; o: the books opened on every device; s: a sample loaded while a
// payment travels; b: a statement line matched apart). The kept seeds run with none of them,
// as they were kept, and again with all of these, as do fresh seeds (the sweep's half and those
// beside the kept ones); BRIVEL_SYNC_NEWER names the letters instead. One order of a sample's
// statement lines across the books' replacement is still open (docs/sync.md, What sync does
// not settle yet); no fresh sequence met it in several thousand.
constexpr const char* kNewerByDefault = "pcosb";

class SyncConvergence : public ::testing::TestWithParam<Shard> {};

TEST_P(SyncConvergence, DevicesThatWroteApartShowTheSameBooksAfterTwoRoundsOfPushAndPull) {
  const Shard shard = GetParam();
  // BRIVEL_SYNC_SEED runs that one seed alone (in the first shard of the kept seeds), to
  // replay a failure; BRIVEL_SYNC_SEQUENCES sets the sweep's size (for a long run by hand).
  int sequences = kSweepSequences;
  if (const char* n = std::getenv("BRIVEL_SYNC_SEQUENCES")) sequences = std::max(1, std::atoi(n));
  std::vector<uint32_t> seeds;
  if (const char* one = std::getenv("BRIVEL_SYNC_SEED")) {
    if (!shard.sweep && shard.index == 0) seeds.push_back(static_cast<uint32_t>(std::atoll(one)));
  } else {
    const std::vector<uint32_t> fresh = fresh_seeds(kFreshWithKept + sequences);
    std::vector<uint32_t> all;
    if (shard.sweep) {
      all.assign(fresh.begin() + kFreshWithKept, fresh.end());
    } else {
      all.assign(std::begin(kFixedSeeds), std::end(kFixedSeeds));
      all.insert(all.end(), fresh.begin(), fresh.begin() + kFreshWithKept);
    }
    for (size_t i = shard.index; i < all.size(); i += shard.sweep ? kSweepShards : kShards) seeds.push_back(all[i]);
    // Named before they run, so a run stopped by its watchdog or its runner names them too.
    std::string named;
    for (uint32_t seed : seeds)
      if (std::find(std::begin(kFixedSeeds), std::end(kFixedSeeds), seed) == std::end(kFixedSeeds))
        named += " " + std::to_string(seed);
    std::printf("fresh seeds of this shard (BRIVEL_SYNC_SEED=N replays one):%s\n", named.c_str());
    std::fflush(stdout);
  }
  // Each seed with the letters asked for; else every seed as kept and again with the letters
  // above, and the sweep's fresh seeds half one way and half the other, so that every run meets
  // fresh sequences of both.
  std::vector<std::pair<uint32_t, std::string>> runs;
  const char* asked = std::getenv("BRIVEL_SYNC_NEWER");
  for (uint32_t seed : seeds)
    runs.emplace_back(seed, asked != nullptr ? asked : shard.sweep && (seed >> 3) % 2 == 1 ? kNewerByDefault : "");
  if (asked == nullptr && !shard.sweep)
    for (uint32_t seed : seeds) runs.emplace_back(seed, kNewerByDefault);
  int failures = 0;
  Watchdog watchdog;
  for (const auto& [seed, newer] : runs) {
    watchdog.start(seed);
    const int devices = 2 + static_cast<int>(seed % 2 == 0 ? 0 : 1);
    std::string failure;
    try {
      failure = run_sequence(seed, devices, newer);
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << " (" << devices << " devices, BRIVEL_SYNC_NEWER=" << newer << "):\n"
                    << failure;
      if (++failures >= (std::getenv("BRIVEL_SYNC_ALL") != nullptr ? 1 << 30 : 3)) return;
    }
  }
}

std::vector<Shard> shards(bool sweep) {
  std::vector<Shard> out;
  for (uint32_t i = 0; i < (sweep ? kSweepShards : kShards); ++i) out.push_back({sweep, i});
  return out;
}
std::string shard_name(const ::testing::TestParamInfo<Shard>& info) { return std::to_string(info.param.index); }

// The test runner's build files take the "Sweep/" tests apart (a release build's work).
INSTANTIATE_TEST_SUITE_P(Kept, SyncConvergence, ::testing::ValuesIn(shards(false)), shard_name);
INSTANTIATE_TEST_SUITE_P(Sweep, SyncConvergence, ::testing::ValuesIn(shards(true)), shard_name);

// A device restored from the cloud shows every list and report as the device it was
// restored from: after sequences on one device and on two, from the cloud's whole history
// and from one device's full push.
TEST(SyncRestore, ARestoredDeviceShowsEveryListAndReportAsTheOriginal) {
  struct Case {
    uint32_t seed;
    int devices;
    RestoreFrom from;
  };
  const Case cases[] = {
      {7001, 1, RestoreFrom::history},   {7002, 1, RestoreFrom::full_push}, {7003, 1, RestoreFrom::full_push},
      {7004, 2, RestoreFrom::history},   {7005, 2, RestoreFrom::full_push}, {7006, 2, RestoreFrom::full_push},
      {7007, 1, RestoreFrom::full_push}, {7008, 2, RestoreFrom::full_push},
  };
  Watchdog watchdog;
  for (const Case& c : cases) {
    watchdog.start(c.seed);
    std::string failure;
    try {
      failure = run_sequence(c.seed, c.devices, "", c.from);
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    EXPECT_EQ(failure, "") << "seed " << c.seed << " (" << c.devices << " devices, restored from "
                           << (c.from == RestoreFrom::history ? "the history" : "a full push") << ")";
  }
}

}  // namespace
}  // namespace brivel::testing
