#include "commands/samples/seed.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "bridge/codec.hpp"
#include "bridge/json_input.hpp"
#include "commands/core/checks.hpp"
#include "commands/core/deletions.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/trade/documents.hpp"
#include "commands/trade/products.hpp"
#include "db/organization_tables.hpp"
#include "util/clock.hpp"
#include "util/dates.hpp"
#include "util/error.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"

namespace brivel::commands::seed {

namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Scenario reader
// ---------------------------------------------------------------------------

[[noreturn]] void refuse(const std::string& what) { throw Error("Gagal parse JSON: " + what); }

std::string place(const std::string& path) { return path.empty() ? "dokumen" : path; }

std::string position_text(std::string_view text, size_t byte) {
  const bridge::TextPosition at = bridge::position_in(text, byte);
  return "baris " + std::to_string(at.line) + ", kolom " + std::to_string(at.column);
}

json read_document_text(const std::string& text) {
  try {
    return bridge::read_json(text, bridge::DuplicateKeys::Refuse);
  } catch (const bridge::JsonInputError& e) {
    const std::string detail = e.what();
    const std::string at = position_text(text, e.byte());
    switch (e.kind()) {
      case bridge::JsonInputError::Kind::DuplicateKey:
        refuse("kunci \"" + detail + "\" muncul dua kali dalam satu objek");
      case bridge::JsonInputError::Kind::TooDeep: refuse("dokumen bersarang terlalu dalam (" + at + ")");
      case bridge::JsonInputError::Kind::Syntax:
        if (detail.find("unexpected end of input") != std::string::npos)
          refuse("dokumen berakhir sebelum JSON selesai (" + at + ")");
        if (detail.find("expected end of input") != std::string::npos)
          refuse("ada teks lain setelah akhir dokumen JSON (" + at + ")");
        if (detail.find("UTF-8") != std::string::npos) refuse("teks bukan UTF-8 yang valid (" + at + ")");
        refuse("sintaks JSON tidak valid (" + at + ")");
      case bridge::JsonInputError::Kind::NumberTooLarge: {
        // A number beyond what a double holds ("number overflow parsing '1e999'").
        const size_t open = detail.find('\''), close = detail.rfind('\'');
        refuse(open != std::string::npos && close > open
                   ? "angka \"" + detail.substr(open + 1, close - open - 1) + "\" terlalu besar"
                   : std::string("angka terlalu besar"));
      }
      case bridge::JsonInputError::Kind::Other: break;
    }
    refuse("dokumen JSON tidak dapat dibaca");
  }
}

// The decoder's account of a value it could not read, in the reader's words.
std::string problem_text(const codec::DecodeError& e) {
  using Problem = codec::DecodeError::Problem;
  using Expected = codec::DecodeError::Expected;
  const std::string key = "kunci \"" + e.key() + "\"";
  switch (e.problem()) {
    case Problem::Missing: return key + " wajib ada pada " + place(e.owner());
    case Problem::Null: return key + " pada " + place(e.owner()) + " tidak boleh null";
    case Problem::WrongType: {
      const char* kind = e.expected() == Expected::Text     ? "teks"
                         : e.expected() == Expected::Number ? "angka"
                         : e.expected() == Expected::Array  ? "array"
                         : e.expected() == Expected::Object ? "objek"
                                                            : nullptr;
      if (kind == nullptr) break;  // the document has no other kind of value
      return (e.key().empty() ? place(e.where()) : key + " pada " + place(e.owner())) + " harus berupa " + kind;
    }
    case Problem::OutOfRange: return "angka pada " + key + " di " + place(e.owner()) + " terlalu besar";
    case Problem::Invalid: return e.where() + " " + e.detail();
    case Problem::Other: break;
  }
  return e.what();
}

}  // namespace

// The document's records: keys are matched exactly, and keys a record does
// not name are never asked for.
BRIVEL_RECORD(SampleMeta, name, industry, period_start, period_end, description)
BRIVEL_RECORD(SampleContact, id, name, type, phone, address)
BRIVEL_RECORD(SampleProduct, id, name, sku, unit, price, cost, stock)
BRIVEL_RECORD(SampleJournalLine, account, account_name, debit, credit)
BRIVEL_RECORD(SampleJournal, id, date, description, lines)
BRIVEL_RECORD(SampleDocument, id, date, due_date, contact_id, status, items, total)
BRIVEL_RECORD(SampleBankTx, id, date, type, amount, description)
BRIVEL_RECORD(SampleData, meta, contacts, products, journals, invoices, bills, bank_transactions)

}  // namespace brivel::commands::seed

namespace brivel::codec {

// An item's price may come under either of two names, but not both.
template <>
struct Codec<commands::seed::SampleItem> {
  static commands::seed::SampleItem decode(const json& j, const std::string& where);
};

commands::seed::SampleItem Codec<commands::seed::SampleItem>::decode(const json& j, const std::string& where) {
  const Fields f(j, where);
  commands::seed::SampleItem item;
  item.product_id = f.get<std::optional<std::string>>("product_id");
  item.description = f.get<std::optional<std::string>>("description");
  item.qty = f.get<double>("qty");
  const bool has_unit_price = f.has("unit_price");
  if (f.has("price") && has_unit_price)
    throw DecodeError::invalid(where, "memuat \"price\" dan \"unit_price\" sekaligus");
  item.price = f.get<std::optional<double>>(has_unit_price ? "unit_price" : "price");
  item.amount = f.get<std::optional<double>>("amount");
  item.total = f.get<std::optional<double>>("total");
  return item;
}

}  // namespace brivel::codec

namespace brivel::commands::seed {

namespace {

// ---------------------------------------------------------------------------
// Transaction reset
// ---------------------------------------------------------------------------

// The tables a reset empties: every record table of an organization (see
// db::organization_tables, children first) but the organization itself, its chart, the
// records it keeps as settings (schedules, tax marks) and its audit log, and (for a reset
// that keeps the organization's history of closings) its closed periods. What hangs on a
// row that goes goes with it: depreciation rows name journal entries and belong to the
// asset register, so a reset that kept assets whose depreciation entries are gone would
// leave the register disagreeing with the books. Sums, marks and the outbox are no records:
// their triggers keep them.
std::vector<db::OrganizationTable> reset_tables(db::Connection& conn, bool keeps_closed_periods) {
  std::vector<db::OrganizationTable> out;
  for (db::OrganizationTable& table : db::organization_tables(conn)) {
    const std::string& n = table.name;
    const bool kept = n == "organizations" || n == "accounts" || n == "scheduled_transactions" || n == "tax_payments" ||
                      n == "audit_log" || (keeps_closed_periods && n == "closing_periods");
    if (table.record && !kept) out.push_back(std::move(table));
  }
  return out;
}

std::optional<std::string> first_organization(db::Connection& conn) {
  try {
    // The organization the page shows (get_organization's: the first made), not the
    // smallest id an index would hand first when a file holds two.
    return conn.query_text("SELECT id FROM organizations ORDER BY rowid LIMIT 1");
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string account_type_for(const std::string& code) {
  const std::string head = code.substr(0, std::min<size_t>(2, code.size()));
  if (head == "1-") return "asset";
  if (head == "2-") return "liability";
  if (head == "3-") return "equity";
  if (head == "4-") return "revenue";
  return "expense";
}

std::string document_number(const char* prefix, int64_t n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%04lld", prefix, static_cast<long long>(n));
  return buffer;
}

// ---------------------------------------------------------------------------
// The built-in sample company (one month of a grocery shop, July 2025)
// ---------------------------------------------------------------------------

struct SeedContact {
  const char* key;
  const char* name;
  const char* type;
  const char* email;
  const char* phone;
  const char* address;
};
constexpr SeedContact kSeedContacts[] = {
    {"contact-01", "Budi Santoso", "customer", "budi.santoso@example.com", "0812-1100-2201",
     "Jl. Kenanga No. 8, Bekasi"},
    {"contact-02", "Siti Aminah", "customer", "siti.aminah@example.com", "0813-2200-3302",
     "Jl. Flamboyan No. 21, Bekasi"},
    {"contact-03", "PT Cahaya Pangan Sentosa", "customer", "pembelian@cahayapangan.example.com", "021-5550-0103",
     "Jl. Industri Raya No. 5, Cikarang"},
    {"contact-04", "CV Grosir Sumber Makmur", "supplier", "order@sumbermakmur.example.com", "021-5550-0104",
     "Jl. Pasar Induk Blok B2 No. 14, Jakarta Timur"},
    {"contact-05", "UD Sinar Rejeki", "supplier", "sinarrejeki@example.com", "0821-3300-4405",
     "Jl. Raya Bogor Km 21, Depok"},
};
constexpr const char* kSeedCustomerGivenName = "Budi";  // of contact-01

struct SeedProduct {
  const char* key;
  const char* name;
  const char* sku;
  const char* unit;
  double average_cost;
  double quantity;
};
constexpr SeedProduct kSeedProducts[] = {
    {"product-01", "Beras Premium 5kg", "SKU-001", "pcs", 65000, 50},
    {"product-02", "Minyak Goreng 2L", "SKU-002", "pcs", 32000, 80},
    {"product-03", "Gula Pasir 1kg", "SKU-003", "pcs", 15000, 100},
    {"product-04", "Kopi Bubuk 250g", "SKU-004", "pcs", 25000, 40},
    {"product-05", "Sabun Mandi", "SKU-005", "pcs", 8000, 120},
    {"product-06", "Detergen 1kg", "SKU-006", "pcs", 18000, 60},
    {"product-07", "Mie Instan (box)", "SKU-007", "box", 95000, 30},
    {"product-08", "Air Mineral 600ml", "SKU-008", "pcs", 3500, 200},
};

// The accounts the sample entries use, looked up in this order.
constexpr const char* kSeedAccountCodes[] = {"1-1000", "1-2000", "1-3000", "1-4000", "2-1000", "3-1000",
                                             "4-1000", "5-2000", "5-1000", "5-1001", "5-1002"};

struct SeedLine {
  const char* code;
  double debit;
  double credit;
};
struct SeedEntry {
  const char* key;
  const char* date;
  std::string description;
  std::vector<SeedLine> lines;
};

std::vector<SeedEntry> seed_entries() {
  const std::string c01 = kSeedContacts[0].name, c02 = kSeedContacts[1].name, c03 = kSeedContacts[2].name,
                    c04 = kSeedContacts[3].name, c05 = kSeedContacts[4].name;
  return {
      {"je-01",
       "2025-07-01",
       "Modal awal penyetoran pemilik",
       {{"1-1000", 25000000, 0}, {"1-2000", 50000000, 0}, {"3-1000", 0, 75000000}}},
      {"je-02",
       "2025-07-02",
       "Pembelian persediaan awal dari " + c04,
       {{"1-4000", 15000000, 0}, {"1-1000", 0, 15000000}}},
      {"je-03", "2025-07-03", "Bayar sewa toko bulan Juli 2025", {{"5-1001", 3500000, 0}, {"1-2000", 0, 3500000}}},
      {"je-04",
       "2025-07-05",
       "Penjualan tunai ke " + c01,
       {{"1-1000", 850000, 0}, {"4-1000", 0, 850000}, {"5-2000", 520000, 0}, {"1-4000", 0, 520000}}},
      {"je-05",
       "2025-07-08",
       "Penjualan kredit ke " + c03,
       {{"1-3000", 5200000, 0}, {"4-1000", 0, 5200000}, {"5-2000", 3100000, 0}, {"1-4000", 0, 3100000}}},
      {"je-06",
       "2025-07-10",
       "Pembelian barang dagangan dari " + c05 + " (kredit)",
       {{"1-4000", 8500000, 0}, {"2-1000", 0, 8500000}}},
      {"je-07", "2025-07-15", "Bayar gaji 2 karyawan bulan Juli", {{"5-1000", 6000000, 0}, {"1-2000", 0, 6000000}}},
      {"je-08",
       "2025-07-18",
       "Penjualan tunai ke " + c02,
       {{"1-1000", 1250000, 0}, {"4-1000", 0, 1250000}, {"5-2000", 780000, 0}, {"1-4000", 0, 780000}}},
      {"je-09", "2025-07-20", "Bayar tagihan listrik bulan Juli", {{"5-1002", 750000, 0}, {"1-1000", 0, 750000}}},
      {"je-10",
       "2025-07-22",
       "Terima pembayaran piutang dari " + c03,
       {{"1-2000", 3000000, 0}, {"1-3000", 0, 3000000}}},
      {"je-11", "2025-07-25", "Bayar sebagian utang ke " + c05, {{"2-1000", 5000000, 0}, {"1-2000", 0, 5000000}}},
      {"je-12",
       "2025-07-28",
       "Penjualan tunai harian - campuran",
       {{"1-1000", 2100000, 0}, {"4-1000", 0, 2100000}, {"5-2000", 1350000, 0}, {"1-4000", 0, 1350000}}},
  };
}

struct SeedDocLine {
  const char* description;
  double quantity;
  double unit_price;
};
// A payment of a sample document, made by one of the sample's entries.
struct SeedPayment {
  const char* entry;  // the key of the entry that moved the money
  const char* date;
  double amount;
};
struct SeedDocument {
  const char* key;
  const char* number;
  int contact;  // index into kSeedContacts
  const char* date;
  const char* due_date;
  // As written: "paid" only for a bill paid at once by its own entry; what a payment
  // settles is derived from the payment, as on every device that holds it.
  const char* status;
  double total;
  std::string notes;
  std::vector<SeedDocLine> lines;
  std::optional<SeedPayment> payment = std::nullopt;
};

std::vector<SeedDocument> seed_invoices() {
  return {
      {"inv-01",
       "INV-2025-001",
       2,
       "2025-07-08",
       "2025-08-08",
       "unpaid",
       5200000,
       "Pengiriman barang bulanan",
       {{"Beras Premium 5kg x 20", 20, 85000},
        {"Minyak Goreng 2L x 30", 30, 45000},
        {"Gula Pasir 1kg x 40", 40, 22000},
        {"Kopi Bubuk 250g x 20", 20, 38000}},
       SeedPayment{"je-10", "2025-07-22", 3000000}},
      {"inv-02",
       "INV-2025-002",
       0,
       "2025-07-20",
       "2025-08-05",
       "unpaid",
       1850000,
       std::string("Pesanan toko ") + kSeedCustomerGivenName,
       {{"Mie Instan (box) x 10", 10, 120000}, {"Detergen 1kg x 15", 15, 25000}, {"Sabun Mandi x 50", 50, 11000}}},
  };
}

std::vector<SeedDocument> seed_bills() {
  return {
      {"bill-01",
       "BILL-2025-001",
       3,
       "2025-07-02",
       "2025-08-02",
       "paid",
       15000000,
       "Pembelian stok awal",
       {{"Beras Premium 5kg x 50", 50, 65000},
        {"Minyak Goreng 2L x 80", 80, 32000},
        {"Gula Pasir 1kg x 100", 100, 15000},
        {"Kopi Bubuk 250g x 40", 40, 25000}}},
      {"bill-02",
       "BILL-2025-002",
       4,
       "2025-07-10",
       "2025-08-10",
       "unpaid",
       8500000,
       "Restok barang dagangan",
       {{"Sabun Mandi x 200", 200, 8000},
        {"Detergen 1kg x 100", 100, 18000},
        {"Mie Instan (box) x 30", 30, 95000},
        {"Air Mineral 600ml x 200", 200, 3500}},
       SeedPayment{"je-11", "2025-07-25", 5000000}},
  };
}

struct SeedBankLine {
  const char* key;
  const char* date;
  std::string description;
  double amount;
};

std::string seed_id(const std::string& key) { return kSampleIdPrefix + key; }

// The sample's ids are fixed: loaded again after a removal, its rows are made again under
// ids the devices remember as removed, and land on them as rows made after the removal
// (created later than it was removed). Loading stamps them now, or just after the latest
// removal this device has heard of when that reads later (a removing device's clock ahead
// of this one's), so they are always the newer.
std::string time_of_loading(db::Connection& conn, const std::string& org) {
  std::string now = clock::now_rfc3339();
  const std::optional<std::string> removed = conn.query_text(
      "SELECT MAX(removed_at) FROM sync_deletions WHERE organization_id = ?1 AND removed_at <> ''", org);
  if (!removed) return now;
  const std::optional<clock::TimePoint> at = clock::parse_rfc3339(*removed), here = clock::parse_rfc3339(now);
  if (at && here && *here <= *at) now = clock::to_rfc3339(*at + std::chrono::milliseconds(1));
  return now;
}

void write_seed_documents(db::Connection& conn, const std::string& org, const std::string& now, bool invoices) {
  for (const SeedDocument& doc : invoices ? seed_invoices() : seed_bills()) {
    const std::string id = seed_id(doc.key);
    const std::string contact = seed_id(kSeedContacts[doc.contact].key);
    if (invoices) {
      conn.execute(
          "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
          "total_amount, journal_entry_id, notes, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, ?10, ?11)",
          id, org, doc.number, contact, doc.date, doc.due_date, doc.status, doc.total, doc.notes, now, now);
    } else {
      conn.execute(
          "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
          "journal_entry_id, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, ?10, ?11)",
          id, org, doc.number, contact, doc.date, doc.due_date, doc.status, doc.total, doc.notes, now, now);
    }
    for (size_t i = 0; i < doc.lines.size(); ++i) {
      const SeedDocLine& line = doc.lines[i];
      const std::string line_id = id + "-line-" + std::to_string(i + 1);
      const double amount = money::rupiah(money::product_sen(line.quantity, line.unit_price));
      conn.execute(invoices ? "INSERT INTO invoice_lines (id, invoice_id, product_id, description, quantity, "
                              "unit_price, amount) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)"
                            : "INSERT INTO bill_lines (id, bill_id, product_id, description, quantity, unit_price, "
                              "amount) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)",
                   line_id, id, line.description, line.quantity, line.unit_price, amount);
    }
    if (doc.payment) {
      // Stored as the payment commands store one, so the status is derived from it alike
      // everywhere. Its id and time are the sample's own, the same on every device that
      // loads the sample: two such devices hold one payment.
      const SeedPayment& p = *doc.payment;
      documents::store_payment(conn, invoices ? documents::kInvoice : documents::kBill,
                               {documents::own_payment_prefix(id) + "1", id, org, p.amount, p.date, seed_id(p.entry),
                                std::string(p.date) + "T00:00:00+00:00", now});
    }
  }
}

// ---------------------------------------------------------------------------
// Scenario import helpers
// ---------------------------------------------------------------------------

const std::set<std::string> kContactTypes = {"customer", "supplier", "both"};
const std::set<std::string> kDocumentStatuses = {"unpaid", "partial", "paid"};

[[noreturn]] void invalid(const std::string& what) { throw Error("Skenario tidak valid: " + what); }

void check_date(const std::string& date, const std::string& what) {
  if (!dates::is_iso_date(date))
    invalid("tanggal \"" + date + "\" pada " + what + " bukan tanggal yang sah (format YYYY-MM-DD)");
}

void check_documents(const std::vector<SampleDocument>& docs, const std::set<std::string>& contact_keys,
                     const char* kind) {
  for (const SampleDocument& doc : docs) {
    const std::string what = std::string(kind) + " " + doc.id;
    check_date(doc.date, what);
    check_date(doc.due_date, what);
    if (!contact_keys.count(doc.contact_id))
      invalid(what + " menyebut kontak \"" + doc.contact_id + "\" yang tidak ada di skenario");
    if (!kDocumentStatuses.count(doc.status))
      invalid(what + " berstatus \"" + doc.status + "\"; yang diterima: unpaid, partial, paid");
  }
}

// A document line says what it is, as the documents the user writes do: an item
// without words of its own is named by its product, else as an item.
std::string line_description(const SampleItem& item, const std::map<std::string, std::string>& product_names) {
  if (item.description && !item.description->empty()) return *item.description;
  if (item.product_id)
    if (auto it = product_names.find(*item.product_id); it != product_names.end() && !it->second.empty())
      return it->second;
  return "Barang";
}

// Writes the invoices or bills of a scenario with numbers following the
// organization's highest one.
void import_documents(db::Connection& conn, const std::string& org, const std::string& now,
                      const std::vector<SampleDocument>& docs, const std::map<std::string, std::string>& contacts,
                      const std::map<std::string, std::string>& product_names, bool invoices) {
  int64_t counter = 0;
  try {
    counter = conn.query_integer(invoices ? "SELECT COALESCE(MAX(CAST(SUBSTR(invoice_number, 5) AS INTEGER)), 0) "
                                            "FROM invoices WHERE organization_id = ?1"
                                          : "SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) "
                                            "FROM bills WHERE organization_id = ?1",
                                 org)
                  .value_or(0);
  } catch (const Error&) {
    counter = 0;
  }
  const std::string doc_error = invoices ? "Insert invoice: " : "Insert bill: ";
  const std::string line_error = invoices ? "Insert invoice line: " : "Insert bill line: ";
  for (const SampleDocument& doc : docs) {
    ++counter;
    const std::string id = ids::new_uuid();
    auto contact = contacts.find(doc.contact_id);
    const std::string contact_id = contact == contacts.end() ? std::string() : contact->second;
    try {
      if (invoices) {
        conn.execute(
            "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
            "total_amount, journal_entry_id, notes, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, '', ?9, ?10)",
            id, org, document_number("INV-", counter), contact_id, doc.date, doc.due_date, doc.status,
            document_total(doc), now, now);
      } else {
        conn.execute(
            "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
            "journal_entry_id, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, '', ?9, ?10)",
            id, org, document_number("BILL-", counter), contact_id, doc.date, doc.due_date, doc.status,
            document_total(doc), now, now);
      }
    } catch (const Error& e) {
      throw Error(doc_error + e.what());
    }
    for (const SampleItem& item : doc.items) {
      try {
        conn.execute(invoices ? "INSERT INTO invoice_lines (id, invoice_id, product_id, description, quantity, "
                                "unit_price, amount) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)"
                              : "INSERT INTO bill_lines (id, bill_id, product_id, description, quantity, "
                                "unit_price, amount) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)",
                     ids::new_uuid(), id, line_description(item, product_names), item.qty, item.price.value_or(0),
                     item_line_total(item));
      } catch (const Error& e) {
        throw Error(line_error + e.what());
      }
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public helpers
// ---------------------------------------------------------------------------

SampleData parse_sample_data(const std::string& text) {
  const json doc = read_document_text(text);
  try {
    return codec::decode<SampleData>(doc, "");
  } catch (const codec::DecodeError& e) {
    refuse(problem_text(e));
  }
}

void validate_sample_data(const SampleData& data) {
  std::set<std::string> contact_keys;
  for (const SampleContact& c : data.contacts) {
    if (!kContactTypes.count(c.type))
      invalid("kontak " + c.id + " (" + c.name + ") bertipe \"" + c.type +
              "\"; yang diterima: customer, supplier, both");
    contact_keys.insert(c.id);
  }
  for (const SampleJournal& j : data.journals) {
    const std::string what = "jurnal " + j.id;
    check_date(j.date, what);
    std::vector<posting::Line> lines;
    for (const SampleJournalLine& l : j.lines) lines.push_back(posting::Line{l.account, l.debit, l.credit, ""});
    try {
      posting::check_lines(lines);
    } catch (const Error& e) {
      invalid(what + " (" + j.description + "): " + e.what());
    }
  }
  check_documents(data.invoices, contact_keys, "faktur");
  check_documents(data.bills, contact_keys, "tagihan");
  for (const SampleBankTx& tx : data.bank_transactions) check_date(tx.date, "transaksi bank " + tx.id);
}

double item_line_total(const SampleItem& item) {
  if (item.amount) return *item.amount;
  if (item.total) return *item.total;
  return money::rupiah(money::product_sen(item.price.value_or(0), item.qty));
}

double document_total(const SampleDocument& doc) {
  if (doc.total) return *doc.total;
  double sum = 0;
  for (const SampleItem& item : doc.items) sum += item.amount ? *item.amount : item.total.value_or(0);
  return sum;
}

namespace {

// Tells each row `condition` (on ?1) names that holds child rows which could keep it (a
// bank account's statement lines, a paid document's payments) as it stands, before those
// go ahead of it (see deletions::tell): the removal then says which it took, and a device
// that added others meanwhile (a statement imported, a payment made) keeps the row for them.
// A document a payment was voided off is told too, so that a device the void had not
// reached yet does not keep it for that payment. A contact is told as it stands too: a
// document written for it where the removal was not known brings it back as the newer of
// what the document carries and what went here.
#define VOIDED_OFF \
  "SELECT source_id FROM journal_entries WHERE source_type = 'voided' AND voided_source_type = 'payment'"
void tell_rows_going(db::Connection& conn, const std::string& condition, const std::string& bound) {
  struct Parent {
    const char* type;
    const char* table;
    const char* held;
  };
  static const Parent kParents[] = {
      {"bank_account", "bank_accounts", "1 = 1"},
      {"contact", "contacts", "1 = 1"},
      {"invoice", "invoices", "id IN (SELECT invoice_id FROM invoice_payments UNION ALL " VOIDED_OFF ")"},
      {"bill", "bills", "id IN (SELECT bill_id FROM bill_payments UNION ALL " VOIDED_OFF ")"},
  };
  for (const Parent& parent : kParents) {
    std::vector<std::string> going;
    {
      auto st = conn.query(std::string("SELECT id FROM ") + parent.table + " WHERE " + parent.held + " AND (" +
                               condition + ") ORDER BY id",
                           bound);
      while (st.step()) going.push_back(st.text(0));
    }
    for (const std::string& id : going) deletions::tell(conn, parent.type, id);
  }
}
#undef VOIDED_OFF

}  // namespace

void reset_transactions(db::Connection& conn) {
  db::Transaction tx(conn);
  tell_rows_going(conn, "?1 = ?1", "");
  for (const db::OrganizationTable& table : reset_tables(conn, false)) conn.exec("DELETE FROM " + table.name);
  tx.commit();
}

namespace {

// The transaction rows of one organization, children first (the database
// refuses to orphan a row). Runs inside the caller's transaction.
void reset_organization_transactions(db::Connection& conn, const std::string& organization_id) {
  // A period closed for the books replaced is open for the new ones on every device: it
  // is reopened, as the other devices reopen it, not deleted.
  conn.execute(
      "UPDATE closing_periods SET status = 'open', closing_journal_entry_id = NULL, updated_at = ?2 "
      "WHERE organization_id = ?1 AND (status <> 'open' OR closing_journal_entry_id IS NOT NULL)",
      organization_id, clock::now_rfc3339());
  tell_rows_going(conn, "organization_id = ?1", organization_id);
  for (const db::OrganizationTable& table : reset_tables(conn, true))
    conn.execute("DELETE FROM " + table.name + " WHERE " + table.rows, organization_id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

std::string seed_sample_data(db::Database& db) {
  auto conn = db.lock();
  const auto org = first_organization(*conn);
  if (!org) throw Error("Belum ada organisasi. Selesaikan onboarding terlebih dahulu.");
  const std::string now = time_of_loading(*conn, *org);

  int64_t existing = 0;
  try {
    existing = conn->query_integer("SELECT COUNT(*) FROM contacts WHERE id LIKE 'seed-%'").value_or(0);
  } catch (const Error&) {
    existing = 0;
  }
  if (existing > 0) return "Data sampel sudah ada. Hapus dulu jika ingin seed ulang.";

  std::map<std::string, std::string> account;
  for (const char* code : kSeedAccountCodes)
    account[code] = posting::require_account_id(*conn, *org, code, std::string("Akun ") + code + " tidak ditemukan");

  db::Transaction tx(*conn);
  for (const SeedContact& c : kSeedContacts) {
    conn->execute(
        "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9)",
        seed_id(c.key), *org, c.name, c.type, c.email, c.phone, c.address, now, now);
  }
  for (const SeedProduct& p : kSeedProducts) {
    conn->execute(
        "INSERT INTO products (id, organization_id, name, sku, unit, average_cost, quantity_on_hand, is_active, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9)",
        seed_id(p.key), *org, p.name, p.sku, p.unit, p.average_cost, p.quantity, now, now);
    products::open_stock(*conn, seed_id(p.key));
  }
  for (const SeedEntry& e : seed_entries()) {
    posting::Entry entry{*org, e.date, e.description, std::string("seed"), std::nullopt, {}};
    entry.closed_period = posting::ClosedPeriod::own_rule;
    posting::ChosenIds chosen{seed_id(e.key), {}, now};
    for (size_t i = 0; i < e.lines.size(); ++i) {
      entry.lines.push_back(
          posting::Line{account.at(e.lines[i].code), e.lines[i].debit, e.lines[i].credit, std::nullopt});
      chosen.line_ids.push_back(seed_id(e.key) + "-line-" + std::to_string(i));
    }
    posting::post(*conn, entry, chosen);
  }
  write_seed_documents(*conn, *org, now, true);
  write_seed_documents(*conn, *org, now, false);

  // The sample's account may still be here without the rest of the sample: a statement the
  // user imported into it on another device kept it when the sample went (see sync). It
  // stays as it is, its lines with it.
  const std::string bank = seed_id("bank-01");
  conn->execute(
      "INSERT INTO bank_accounts (id, organization_id, account_id, name, bank_name, account_number, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, 'Rekening Utama', 'BCA', '1234567890', ?4, ?5) ON CONFLICT (id) DO NOTHING",
      bank, *org, account.at("1-2000"), now, now);
  const std::string c03 = kSeedContacts[2].name, c05 = kSeedContacts[4].name;
  const SeedBankLine bank_lines[] = {
      {"banktxn-01", "2025-07-01", "Setoran modal awal", 50000000},
      {"banktxn-02", "2025-07-03", "Bayar sewa toko Juli", -3500000},
      {"banktxn-03", "2025-07-15", "Bayar gaji karyawan", -6000000},
      {"banktxn-04", "2025-07-22", "Terima pembayaran " + c03, 3000000},
      {"banktxn-05", "2025-07-25", "Bayar utang " + c05, -5000000},
  };
  for (const SeedBankLine& line : bank_lines) {
    conn->execute(
        "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
        "import_batch_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6, ?6) "
        "ON CONFLICT (id) DO NOTHING",
        seed_id(line.key), bank, line.date, line.description, line.amount, now);
  }

  const std::string notifications[][4] = {
      {"notif-01", "invoice_overdue", "Faktur Jatuh Tempo",
       std::string("Faktur INV-2025-002 untuk ") + kSeedContacts[0].name + " akan jatuh tempo pada 5 Agustus 2025"},
      {"notif-02", "low_stock", "Stok Rendah", "Stok Mie Instan (box) tinggal 30 unit. Pertimbangkan untuk restok."},
      {"notif-03", "bill_reminder", "Pengingat Tagihan",
       "Tagihan BILL-2025-002 dari " + c05 + " jatuh tempo 10 Agustus 2025. Sisa: Rp 3.500.000"},
  };
  for (const auto& n : notifications) {
    conn->execute(
        "INSERT INTO notifications (id, organization_id, notification_type, title, message, reference_type, "
        "reference_id, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, 0, ?6)",
        seed_id(n[0]), *org, n[1], n[2], n[3], now);
  }
  tx.commit();
  return "Data sampel berhasil dibuat! 5 kontak, 8 produk, 12 jurnal, 2 faktur, 2 tagihan, 5 transaksi bank.";
}

std::string remove_sample_data(db::Database& db) {
  auto conn = db.lock();
  const std::string pattern = std::string(kSampleIdPrefix) + "%";
  // A sample product the user's own work sold, bought or counted holds the stock moves
  // of entries that stay: removing it would take those moves with it and leave the
  // ledger's inventory disagreeing with the stock. Refused, as a payment of the user's
  // on a sample document refuses it, and nothing is removed.
  if (const auto used = conn->query_text(
          "SELECT p.name FROM products p WHERE p.id LIKE ?1 AND (EXISTS (SELECT 1 FROM stock_moves m WHERE "
          "m.product_id = p.id AND m.source_type <> 'opening') OR EXISTS (SELECT 1 FROM stock_count_lines l WHERE "
          "l.product_id = p.id) OR EXISTS (SELECT 1 FROM invoice_lines l WHERE l.product_id = p.id AND l.invoice_id "
          "NOT LIKE ?1) OR EXISTS (SELECT 1 FROM bill_lines l WHERE l.product_id = p.id AND l.bill_id NOT LIKE ?1)) "
          "ORDER BY p.id LIMIT 1",
          pattern))
    throw Error("Data sampel tidak dapat dihapus: produk sampel \"" + *used +
                "\" sudah dipakai dalam transaksi Anda sendiri (penjualan, pembelian atau stok opname).");
  db::Transaction tx(*conn);
  // A sample entry voided by the user has a reversal with an id of its own:
  // it goes with the entry it reverses, or it would stand alone in the books.
  const char* reversals = "SELECT id FROM journal_entries WHERE source_type = 'reversal' AND source_id LIKE ?1";
  conn->execute(std::string("DELETE FROM journal_lines WHERE journal_entry_id IN (") + reversals + ")", pattern);
  conn->execute(std::string("DELETE FROM journal_entries WHERE id IN (") + reversals + ")", pattern);
  tell_rows_going(*conn, "id LIKE ?1", pattern);
  for (const db::OrganizationTable& table : reset_tables(*conn, true))
    conn->execute("DELETE FROM " + table.name + " WHERE id LIKE ?1", pattern);
  tx.commit();
  return "Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.";
}

std::string reset_all_data(db::Database& db) {
  auto conn = db.lock();
  int64_t organizations = 0;
  try {
    organizations = conn->query_integer("SELECT COUNT(*) FROM organizations").value_or(0);
  } catch (const Error&) {
    organizations = 0;
  }
  if (organizations <= 0) throw Error("Belum ada organisasi.");
  reset_transactions(*conn);
  return "Semua data transaksi berhasil dihapus. Organisasi dan daftar akun tetap tersimpan.";
}

std::string import_sample_json(db::Database& db, const std::string& organization_id, const std::string& json_content) {
  const SampleData data = parse_sample_data(json_content);
  validate_sample_data(data);

  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();
  checks::require_organization(*conn, organization_id);
  const std::optional<std::string> org = organization_id;

  db::Transaction tx(*conn);
  reset_organization_transactions(*conn, organization_id);

  std::map<std::string, std::string> contacts;
  for (const SampleContact& c : data.contacts) {
    const std::string id = ids::new_uuid();
    try {
      conn->execute(
          "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, '', ?5, ?6, NULL, ?7, ?8)",
          id, *org, c.name, c.type, c.phone, c.address, now, now);
    } catch (const Error& e) {
      throw Error("Insert contact " + c.name + ": " + e.what());
    }
    contacts[c.id] = id;  // a repeated key points to the later contact
  }

  for (const SampleProduct& p : data.products) {
    try {
      const std::string id = ids::new_uuid();
      conn->execute(
          "INSERT INTO products (id, organization_id, name, sku, unit, average_cost, quantity_on_hand, is_active, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9)",
          id, *org, p.name, p.sku, p.unit, p.cost, p.stock.value_or(0), now, now);
      products::open_stock(*conn, id);
    } catch (const Error& e) {
      throw Error("Insert product " + p.name + ": " + e.what());
    }
  }

  for (const SampleJournal& j : data.journals) {
    posting::Entry entry{*org, j.date, j.description, std::nullopt, std::nullopt, {}};
    entry.closed_period = posting::ClosedPeriod::own_rule;  // sample books are loaded whole
    posting::ChosenIds chosen{ids::new_uuid(), {}, now};
    for (const SampleJournalLine& l : j.lines) {
      auto account_id = posting::find_account_id(*conn, *org, l.account);
      if (!account_id) {
        // Derived from the organization and the code: two devices that load a scenario
        // apart add the same account, which sync then holds once.
        account_id = ids::derived_uuid("sample-account:" + *org + ":" + l.account);
        const std::string name = l.account_name && !l.account_name->empty() ? *l.account_name : "Akun " + l.account;
        try {
          conn->execute(
              "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, "
              "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)",
              *account_id, *org, l.account, name, account_type_for(l.account), now, now);
        } catch (const Error& e) {
          throw Error("Gagal buat akun " + l.account + ": " + e.what());
        }
      }
      entry.lines.push_back(posting::Line{*account_id, l.debit, l.credit, std::string()});
      chosen.line_ids.push_back(ids::new_uuid());
    }
    try {
      posting::post(*conn, entry, chosen);
    } catch (const Error& e) {
      throw Error("Insert journal " + j.description + ": " + e.what());
    }
  }

  std::map<std::string, std::string> product_names;
  for (const SampleProduct& p : data.products) product_names.emplace(p.id, p.name);
  import_documents(*conn, *org, now, data.invoices, contacts, product_names, true);
  import_documents(*conn, *org, now, data.bills, contacts, product_names, false);

  if (!data.bank_transactions.empty()) {
    if (auto ledger = posting::find_account_id(*conn, *org, "1-2000")) {
      int64_t existing = 0;
      try {
        existing =
            conn->query_integer("SELECT COUNT(*) FROM bank_accounts WHERE organization_id = ?1", *org).value_or(0);
      } catch (const Error&) {
        existing = 0;
      }
      std::string bank_id;
      if (existing == 0) {
        bank_id = ids::new_uuid();
        try {
          conn->execute(
              "INSERT INTO bank_accounts (id, organization_id, account_id, name, bank_name, account_number, "
              "created_at, updated_at) VALUES (?1, ?2, ?3, 'Rekening Utama', 'BCA', '1234567890', ?4, ?5)",
              bank_id, *org, *ledger, now, now);
        } catch (const Error& e) {
          throw Error(std::string("Insert bank account: ") + e.what());
        }
      } else {
        bank_id =
            conn->query_text("SELECT id FROM bank_accounts WHERE organization_id = ?1 LIMIT 1", *org).value_or("");
      }
      for (const SampleBankTx& line : data.bank_transactions) {
        const double signed_amount = line.type == "credit" || line.type == "deposit" ? line.amount : -line.amount;
        try {
          conn->execute(
              "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, "
              "reconciled_journal_entry_id, import_batch_id, created_at, updated_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, NULL, 'sample-import', ?6, ?6)",
              ids::new_uuid(), bank_id, line.date, line.description, signed_amount, now);
        } catch (const Error& e) {
          // Refused like every other row: a summary that counts a line the
          // books do not hold would report a failure as success.
          throw Error(std::string("Insert bank transaction: ") + e.what());
        }
      }
    }
  }

  tx.commit();
  return "Berhasil import data sampel: " + std::to_string(data.contacts.size()) + " kontak, " +
         std::to_string(data.products.size()) + " produk, " + std::to_string(data.journals.size()) + " jurnal, " +
         std::to_string(data.invoices.size()) + " faktur, " + std::to_string(data.bills.size()) + " tagihan, " +
         std::to_string(data.bank_transactions.size()) + " transaksi bank.";
}

}  // namespace brivel::commands::seed
