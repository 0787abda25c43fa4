#include "books_generator.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "bridge/bridge.hpp"
#include "commands/ledger/posting.hpp"
#include "db/database.hpp"
#include "util/dates.hpp"

namespace brivel::bench {

namespace {

// splitmix64: small, fast and the same on every platform and library (the
// standard distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
  // Whole rupiah in [lo, hi), in steps of 500.
  double rupiah(int64_t lo, int64_t hi) { return static_cast<double>(lo + below((hi - lo) / 500) * 500); }

 private:
  uint64_t state_;
};

const char* const kFirstNames[] = {"Budi", "Sari", "Andi", "Dewi", "Rina", "Agus", "Tono", "Wati", "Joko", "Lina"};
const char* const kTrades[] = {"Toko", "CV", "PT", "UD", "Warung"};
const char* const kGoods[] = {"Beras", "Gula", "Kopi", "Teh", "Minyak", "Sabun", "Tepung", "Susu", "Garam", "Kecap"};

}  // namespace

BookSize BookSize::scaled(double factor) const {
  BookSize out = *this;
  auto s = [factor](int64_t v) { return std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(v) * factor)); };
  out.journal_entries = s(journal_entries);
  out.invoices = s(invoices);
  out.bills = s(bills);
  out.products = s(products);
  out.contacts = s(contacts);
  return out;
}

GeneratedBooks generate_books(const std::filesystem::path& file, const BookSize& size) {
  auto database = db::Database::open_file(file);
  bridge::Bridge b(bridge::State{database.get(), nullptr});
  bridge::register_all_commands(b);
  auto created =
      b.call("create_organization", {{"input", {{"name", "Toko Besar Sejahtera"}, {"business_type", "retail"}}}});
  if (!created || !created->ok) throw Error("create_organization failed: " + (created ? created->error_text() : ""));
  GeneratedBooks out;
  out.organization_id = created->value()["id"];
  const std::string& org = out.organization_id;

  Rng rng(size.seed);
  auto conn = database->lock();
  // Written as a bulk load: the journal tables' own indexes and day-sum
  // triggers are set aside and put back at the end (an index built over rows
  // already there is a sort; kept up row by row, a random-id index touches a
  // page per row), every date is marked for summing at once, and the rows go
  // in transactions of kChunk entries so that the pages one transaction
  // dirties stay within the page cache. The file is only renamed into place
  // once complete (see the caller), so a cut-short generation is never used.
  constexpr int64_t kChunk = 20'000;
  conn->exec("PRAGMA cache_size=-262144");
  const std::vector<db::SchemaObject> set_aside = db::schema_objects(
      *conn,
      "SELECT type, name, sql FROM sqlite_master WHERE tbl_name IN ('journal_entries', 'journal_lines') "
      "AND sql IS NOT NULL AND type IN ('index', 'trigger') ORDER BY type DESC, name");
  std::optional<db::Transaction> tx(std::in_place, *conn);
  db::drop_schema_objects(*conn, set_aside);
  const std::string stamp = "2026-01-01T00:00:00+00:00";

  std::map<std::string, std::string> account;
  for (const char* code : {"1-1000", "1-2000", "1-3000", "1-4000", "1-5000", "1-7000", "2-1000", "2-2000", "3-1000",
                           "4-1000", "4-2000", "5-1000", "5-1001", "5-1002", "5-1003", "5-1004", "5-1005", "5-2000"})
    account[code] = posting::require_account_id(*conn, org, code, std::string("no account ") + code);

  const int64_t days = dates::to_days({size.first_year + size.years, 1, 1}) - dates::to_days({size.first_year, 1, 1});
  auto random_date = [&] {
    return dates::format(dates::from_days(dates::to_days({size.first_year, 1, 1}) + rng.below(days)));
  };
  auto days_after = [](const std::string& date, int n) {
    return dates::format(dates::from_days(dates::to_days(*dates::parse(date)) + n));
  };
  // A document's time of writing: on its own date, a second apart from every
  // other document of the kind, so that the lists sort as they do on real
  // books (by when each was written) rather than all at one moment.
  auto written_at = [](const std::string& date, int64_t i) {
    char time[40];
    std::snprintf(time, sizeof time, "T%02lld:%02lld:%02lld.%03lld+00:00", static_cast<long long>(i / 3600 % 24),
                  static_cast<long long>(i / 60 % 60), static_cast<long long>(i % 60),
                  static_cast<long long>(i / 86400 % 1000));
    return date + time;
  };
  // As the commands post: a document's entry and its payments' entries carry
  // the document's id as their source id.
  auto post = [&](const std::string& date, const std::string& description, const char* source,
                  std::vector<posting::Line> lines, std::optional<std::string> source_id = std::nullopt) {
    out.journal_lines += static_cast<int64_t>(lines.size());
    if (++out.journal_entries % kChunk == 0) {
      tx->commit();
      tx.emplace(*conn);
    }
    return posting::post(*conn, {org, date, description, source, std::move(source_id), std::move(lines)}).id;
  };
  auto line = [&](const char* code, double debit, double credit) {
    return posting::Line{account.at(code), debit, credit, std::nullopt};
  };

  // Opening capital so that the books start with money.
  post(dates::format({size.first_year, 1, 1}), "Setoran modal awal", "manual",
       {line("1-1000", 500'000'000, 0), line("1-2000", 1'500'000'000, 0), line("3-1000", 0, 2'000'000'000)});

  std::vector<std::string> contacts;
  for (int64_t i = 0; i < size.contacts; ++i) {
    const std::string id = size.id_prefix + "-contact-" + std::to_string(i);
    // Every tenth name carries a comma, as real ones do.
    std::string name = std::string(kTrades[i % 5]) + " " + kFirstNames[rng.below(10)] + " " + std::to_string(i);
    if (i % 10 == 0) name += ", Tbk";
    conn->execute(
        "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        id, org, name, i % 3 == 0 ? "supplier" : (i % 3 == 1 ? "customer" : "both"), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, stamp, stamp);
    contacts.push_back(id);
  }
  struct Product {
    std::string id;
    std::string name;
    double cost;
    double price;
  };
  std::vector<Product> products;
  for (int64_t i = 0; i < size.products; ++i) {
    const double cost = rng.rupiah(5'000, 500'000);
    Product p{size.id_prefix + "-product-" + std::to_string(i), std::string(kGoods[i % 10]) + " " + std::to_string(i),
              cost, cost * 1.3};
    // A few run out of stock, for the notifications.
    const double quantity = i % 50 == 0 ? 0 : static_cast<double>(rng.below(1000));
    conn->execute(
        "INSERT INTO products (id, organization_id, name, sku, category, unit, average_cost, selling_price, "
        "quantity_on_hand, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'pcs', ?6, ?7, ?8, 1, ?9, ?10)",
        p.id, org, p.name, "SKU-" + std::to_string(i), std::string(kGoods[i % 10]), p.cost, p.price, quantity, stamp,
        stamp);
    products.push_back(std::move(p));
  }

  for (int64_t i = 0; i < size.bills; ++i) {
    const std::string date = random_date();
    const Product& p = products[rng.below(static_cast<int64_t>(products.size()))];
    const double quantity = static_cast<double>(10 + rng.below(90));
    const double total = quantity * p.cost;
    const std::string number = "BILL-" + std::to_string(i + 1);
    const std::string id = size.id_prefix + "-bill-" + std::to_string(i);
    const std::string entry =
        post(date, "Pembelian " + number, "bill", {line("1-4000", total, 0), line("2-1000", 0, total)}, id);
    const bool paid = i % 4 != 0;
    conn->execute(
        "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
        "category, journal_entry_id, notes, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'inventory', ?9, NULL, ?10, ?11)",
        id, org, number, contacts[rng.below(static_cast<int64_t>(contacts.size()))], date, days_after(date, 30),
        paid ? "paid" : "unpaid", total, entry, written_at(date, i), written_at(date, i));
    conn->execute(
        "INSERT INTO bill_lines (id, bill_id, product_id, description, quantity, unit_price, amount) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        id + "-1", id, p.id, p.name, quantity, p.cost, total);
    if (paid) {
      const std::string pay_date = days_after(date, static_cast<int>(rng.below(30)));
      const std::string pay_entry =
          post(pay_date, "Pembayaran " + number, "payment",
               {line("2-1000", total, 0), line(rng.below(2) ? "1-1000" : "1-2000", 0, total)}, id);
      conn->execute(
          "INSERT INTO bill_payments (id, bill_id, organization_id, amount, date, journal_entry_id, notes, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)",
          id + "-pay", id, org, total, pay_date, pay_entry, stamp);
    }
  }

  for (int64_t i = 0; i < size.invoices; ++i) {
    const std::string date = random_date();
    const Product& p = products[rng.below(static_cast<int64_t>(products.size()))];
    const double quantity = static_cast<double>(1 + rng.below(20));
    const double total = quantity * p.price;
    const double cost = quantity * p.cost;
    char number[32];
    std::snprintf(number, sizeof number, "INV-%04lld", static_cast<long long>(i + 1));
    const std::string id = size.id_prefix + "-invoice-" + std::to_string(i);
    const std::string entry = post(
        date, std::string("Faktur ") + number, "invoice",
        {line("1-3000", total, 0), line("4-1000", 0, total), line("5-2000", cost, 0), line("1-4000", 0, cost)}, id);
    const int64_t state = i % 5;  // 0 unpaid, 1 partial, else paid
    conn->execute(
        "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
        "journal_entry_id, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10, ?11)",
        id, org, std::string(number), contacts[rng.below(static_cast<int64_t>(contacts.size()))], date,
        days_after(date, 14), state == 0 ? "unpaid" : (state == 1 ? "partial" : "paid"), total, entry,
        written_at(date, i), written_at(date, i));
    conn->execute(
        "INSERT INTO invoice_lines (id, invoice_id, product_id, description, quantity, unit_price, amount) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        id + "-1", id, p.id, p.name, quantity, p.price, total);
    if (state != 0) {
      const double paid = state == 1 ? std::floor(total / 2) : total;
      const std::string pay_date = days_after(date, static_cast<int>(rng.below(20)));
      const std::string pay_entry =
          post(pay_date, std::string("Pelunasan ") + number, "payment",
               {line(rng.below(2) ? "1-1000" : "1-2000", paid, 0), line("1-3000", 0, paid)}, id);
      conn->execute(
          "INSERT INTO invoice_payments (id, invoice_id, organization_id, amount, date, journal_entry_id, notes, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)",
          id + "-pay", id, org, paid, pay_date, pay_entry, stamp);
    }
  }

  // A bank account on the bank ledger account with a statement line for
  // every hundredth entry's worth of days, for the reconciliation summary.
  conn->execute(
      "INSERT INTO bank_accounts (id, organization_id, account_id, name, bank_name, account_number, created_at, "
      "updated_at) VALUES (?4, ?1, ?2, 'Rekening Operasional', 'Bank Contoh', '1234567890', ?3, ?3)",
      org, account.at("1-2000"), stamp, size.id_prefix + "-bank");
  for (int64_t i = 0; i < std::max<int64_t>(1, size.journal_entries / 50); ++i)
    conn->execute(
        "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
        "import_batch_id, created_at) VALUES (?1, ?5, ?2, 'Mutasi', ?3, NULL, 'bench', ?4)",
        size.id_prefix + "-bank-line-" + std::to_string(i), random_date(),
        (rng.below(2) ? 1.0 : -1.0) * rng.rupiah(10'000, 2'000'000), stamp, size.id_prefix + "-bank");

  // Day-to-day entries until the target count: half two-line (expenses paid,
  // cash sales, transfers), half four-line (a cash sale with its cost).
  static const char* const kExpenses[] = {"5-1000", "5-1001", "5-1002", "5-1003", "5-1004", "5-1005"};
  while (out.journal_entries < size.journal_entries) {
    const std::string date = random_date();
    const int64_t kind = rng.below(10);
    const char* cash = rng.below(3) == 0 ? "1-2000" : "1-1000";
    if (kind < 5) {
      const double amount = rng.rupiah(50'000, 5'000'000);
      const double cost = std::floor(amount * 0.7);
      post(date, "Penjualan tunai", "manual",
           {line(cash, amount, 0), line("4-1000", 0, amount), line("5-2000", cost, 0), line("1-4000", 0, cost)});
    } else if (kind < 9) {
      const double amount = rng.rupiah(20'000, 3'000'000);
      post(date, "Beban operasional", "manual", {line(kExpenses[rng.below(6)], amount, 0), line(cash, 0, amount)});
    } else {
      const double amount = rng.rupiah(100'000, 10'000'000);
      post(date, "Pendapatan lain", "manual", {line(cash, amount, 0), line("4-2000", 0, amount)});
    }
  }
  conn->exec("INSERT OR IGNORE INTO ledger_days_stale SELECT DISTINCT organization_id, date FROM journal_entries");
  db::create_schema_objects(*conn, set_aside);
  tx->commit();
  return out;
}

}  // namespace brivel::bench
