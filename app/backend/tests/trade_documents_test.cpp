// Invoices, bills, their payments and expenses: numbering, postings by
// category, the payment tolerance and its refusals, and the expense list.
#include <chrono>
#include <random>

#include "bridge/json_writer.hpp"
#include "commands/trade/invoices.hpp"
#include "trade_support.hpp"
#include "util/clock.hpp"

namespace brivel::testing {
namespace {

using Lines = std::vector<PostedLine>;

class TradeDocumentsTest : public TradeTest {
 protected:
  json service_line(double amount, const std::string& description = "Jasa") {
    return json::array({{{"description", description}, {"quantity", 1}, {"unit_price", amount}}});
  }

  // A document row written by another feature (sample data, synchronisation).
  void insert_invoice_row(const std::string& number, const std::string& contact_id) {
    sql().execute(
        "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
        "total_amount, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '2026-01-01', '2026-01-31', 'paid', 0, "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
        "seed-" + number, org_, number, contact_id);
  }
};

// ---- numbering ----

TEST_F(TradeDocumentsTest, InvoiceNumberSkipsNumbersAlreadyTaken) {
  const std::string customer = contact("Pelanggan", "customer");
  insert_invoice_row("INV-0002", customer);
  // One invoice exists, so the count gives INV-0002, which is taken.
  EXPECT_EQ(invoice(customer, service_line(1000))["invoice_number"], "INV-0003");
  // Two exist now, INV-0003 is taken too.
  EXPECT_EQ(invoice(customer, service_line(1000))["invoice_number"], "INV-0004");
  EXPECT_EQ(invoice(customer, service_line(1000))["invoice_number"], "INV-0005");
  EXPECT_EQ(count("invoices WHERE invoice_number = 'INV-0001'"), 0) << "a gap below the count is not reused";
  expect_books_balanced();
}

TEST_F(TradeDocumentsTest, BillNumberSkipsNumbersAlreadyTaken) {
  const std::string supplier = contact("Pemasok", "supplier");
  const json first = bill(supplier, service_line(1000));
  EXPECT_EQ(first["bill_number"], "BILL-0001");
  sql().execute("UPDATE bills SET bill_number = 'BILL-0002' WHERE id = ?1", first["id"].get<std::string>());
  EXPECT_EQ(bill(supplier, service_line(1000))["bill_number"], "BILL-0003");
}

TEST_F(TradeDocumentsTest, NumbersGrowPastFourDigits) {
  const std::string customer = contact("Pelanggan", "customer");
  sql().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "created_at, updated_at) SELECT 'seed-' || i, ?1, printf('INV-%04d', i), ?2, '2026-01-01', '2026-01-31', "
      "'paid', 0, 'x', 'x' FROM n",
      org_, customer);
  EXPECT_EQ(invoice(customer, service_line(1000))["invoice_number"], "INV-10000");
}

// ---- invoices ----

TEST_F(TradeDocumentsTest, InvoiceStockAndCostEdges) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string free_goods = product("Sampel", 2, 0);
  const std::string priced = product("Barang", 2, 300);
  sql().execute("UPDATE products SET is_active = 0 WHERE id = ?1", priced);

  // No cost, and the cost accounts are not even needed: take them away.
  sql().execute("UPDATE accounts SET code = code || '-x' WHERE code IN ('5-2000', '1-4000')");
  // A line naming a product that does not exist is refused, and nothing moves.
  const json sample_line = {
      {"product_id", free_goods}, {"description", "Sampel"}, {"quantity", 5}, {"unit_price", 100}};
  EXPECT_EQ(
      err("create_invoice",
          {{"input",
            {{"organization_id", org_},
             {"contact_id", customer},
             {"date", "2026-03-10"},
             {"due_date", "2026-04-10"},
             {"lines",
              json::array(
                  {sample_line,
                   {{"product_id", "tidak-ada"}, {"description", "Hilang"}, {"quantity", 1}, {"unit_price", 50}}})}}}}),
      "Produk tidak-ada tidak ditemukan");
  EXPECT_DOUBLE_EQ(product_value(free_goods, "quantity_on_hand"), 2);
  const json inv = invoice(customer, json::array({sample_line}));
  EXPECT_EQ(lines_of(entry_id("invoice", inv["id"])).size(), 2u);
  EXPECT_DOUBLE_EQ(product_value(free_goods, "quantity_on_hand"), 2 - 5);
  sql().execute("UPDATE accounts SET code = substr(code, 1, 6) WHERE code LIKE '%-x'");

  // A deactivated product still sells at its cost; two lines compound.
  const json inv2 = invoice(
      customer, json::array({{{"product_id", priced}, {"description", "a"}, {"quantity", 1}, {"unit_price", 500}},
                             {{"product_id", priced}, {"description", "b"}, {"quantity", 2}, {"unit_price", 500}}}));
  EXPECT_DOUBLE_EQ(product_value(priced, "quantity_on_hand"), 2 - 1 - 2);
  const Lines posted = lines_of(entry_id("invoice", inv2["id"]));
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_DOUBLE_EQ(posted[2].debit, (1 + 2) * 300.0);

  // No lines at all: a zero invoice with two zero lines.
  const json empty = invoice(customer, json::array());
  EXPECT_DOUBLE_EQ(empty["total_amount"], 0);
  EXPECT_EQ(lines_of(entry_id("invoice", empty["id"])),
            (Lines{{"1-3000", 0, 0, "Piutang INV-0003"}, {"4-1000", 0, 0, "Pendapatan INV-0003"}}));
  expect_books_balanced();
}

// A document of hundreds of lines is written many rows to a statement: every
// line lands in order with its own move, the cost a sale line stores is its
// move's, and the outbox still names the document once.
TEST_F(TradeDocumentsTest, LongDocumentsKeepEveryLineAndMove) {
  // Pushed once, so the organization's outbox keeps its changes from here on.
  ok("take_sync_outbox", {{"organizationId", org_}, {"limit", 1}});
  const std::string supplier = contact("Pemasok", "supplier");
  const std::string customer = contact("Pelanggan", "customer");
  const std::string a = product("A", 0, 0), b = product("B", 0, 0);
  const int n = 451;
  json bought = json::array();
  std::vector<std::string> descriptions;
  double a_quantity = 0, a_value = 0, total = 0;
  for (int i = 0; i < n; ++i) {
    const double quantity = i % 3 + 1, price = 100 + i;
    descriptions.push_back("Baris " + std::to_string(i));
    bought.push_back({{"product_id", i % 2 == 0 ? a : b},
                      {"description", descriptions.back()},
                      {"quantity", quantity},
                      {"unit_price", price}});
    total += quantity * price;
    if (i % 2 == 0) a_quantity += quantity, a_value += quantity * price;
  }
  const json purchase = bill(supplier, bought, "inventory");
  EXPECT_DOUBLE_EQ(purchase["total_amount"], total);
  std::vector<std::string> stored;
  auto st = sql().query("SELECT description FROM bill_lines WHERE bill_id = ?1 ORDER BY rowid",
                        purchase["id"].get<std::string>());
  while (st.step()) stored.push_back(st.text(0));
  EXPECT_EQ(stored, descriptions);
  // Each line's move brings in its quantity at its amount.
  const std::string moves_of_lines = "stock_moves m JOIN bill_lines l ON m.source_id = l.id WHERE l.bill_id = '" +
                                     purchase["id"].get<std::string>() + "'";
  EXPECT_EQ(count(moves_of_lines), n);
  EXPECT_EQ(count(moves_of_lines + " AND (m.product_id IS NOT l.product_id OR m.quantity <> l.quantity OR "
                                   "ROUND(m.value, 2) <> ROUND(l.amount, 2))"),
            0);
  EXPECT_DOUBLE_EQ(product_value(a, "quantity_on_hand"), a_quantity);
  EXPECT_NEAR(product_value(a, "average_cost"), a_value / a_quantity, 1e-9);

  // Every unit of A sold, a unit a line.
  json sold = json::array();
  for (int i = 0; i < a_quantity; ++i)
    sold.push_back({{"product_id", a}, {"description", "Jual"}, {"quantity", 1}, {"unit_price", 1000}});
  const std::string inv = invoice(customer, sold)["id"];
  const std::string sale_moves =
      "stock_moves m JOIN invoice_lines l ON m.source_id = l.id WHERE l.invoice_id = '" + inv + "'";
  EXPECT_EQ(count(sale_moves), static_cast<int64_t>(a_quantity));
  EXPECT_EQ(count(sale_moves + " AND (l.unit_cost IS NULL OR l.unit_cost <> m.unit_cost OR m.quantity <> -1)"), 0);
  EXPECT_NEAR(
      *sql().query_real("SELECT unit_cost FROM invoice_lines WHERE invoice_id = ?1 ORDER BY rowid LIMIT 1", inv),
      a_value / a_quantity, 1e-9);
  // All that was held goes out at exactly its value, which the entry posts as cost of goods.
  EXPECT_DOUBLE_EQ(product_value(a, "quantity_on_hand"), 0);
  EXPECT_NEAR(*sql().query_real("SELECT -SUM(m.value) FROM stock_moves m JOIN invoice_lines l ON m.source_id = l.id "
                                "WHERE l.invoice_id = ?1",
                                inv),
              a_value, 0.001);
  const Lines posted = lines_of(entry_id("invoice", inv));
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_NEAR(posted[2].debit, a_value, 0.001);

  EXPECT_EQ(count("sync_outbox WHERE entity_type = 'invoice' AND entity_id = '" + inv + "'"), 1);
  EXPECT_EQ(count("sync_outbox o JOIN stock_moves m ON m.id = o.entity_id JOIN invoice_lines l ON m.source_id = "
                  "l.id WHERE o.entity_type = 'stock_move' AND l.invoice_id = '" +
                  inv + "'"),
            static_cast<int64_t>(a_quantity));
  expect_books_balanced();
}

TEST_F(TradeDocumentsTest, InvoiceListNewestFirstAndUnknownIds) {
  const std::string customer = contact("Pelanggan", "customer");
  invoice(customer, service_line(100));
  invoice(customer, service_line(200));
  const json listed = ok("list_invoices", {{"organizationId", org_}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["invoice_number"], "INV-0002");
  EXPECT_EQ(listed[0]["contact_name"], "Pelanggan");
  EXPECT_TRUE(listed[0]["lines"].empty());

  EXPECT_EQ(err("get_invoice_detail", {{"invoiceId", "tidak-ada"}}), "Faktur tidak ditemukan");
  EXPECT_EQ(err("record_invoice_payment", payment_input("invoice_id", "tidak-ada", 1)), "Faktur tidak ditemukan");
  EXPECT_EQ(err("get_bill_detail", {{"billId", "tidak-ada"}}), "Tagihan tidak ditemukan");
  EXPECT_EQ(err("record_bill_payment", payment_input("bill_id", "tidak-ada", 1)), "Tagihan tidak ditemukan");
  EXPECT_TRUE(ok("list_bills", {{"organizationId", org_}}).empty());
}

// Hundreds of documents, some written in the same instant (a sample or a
// synchronisation writes many at once), paid in part or whole, beside another
// organization's: each list holds exactly its organization's rows, with every
// field as stored, newest first, equal instants in number order (invoices) or
// in the order written (bills).
TEST_F(TradeDocumentsTest, DocumentListsMatchTheirRowsInOrder) {
  const std::string other_org =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  const std::string other_customer =
      ok("create_contact",
         {{"input", {{"organization_id", other_org}, {"name", "Lain"}, {"contact_type", "both"}}}})["id"];
  const std::string customers[] = {contact("Pelanggan A", "customer"), contact("Pelanggan B", "customer")};
  const std::string supplier = contact("Pemasok", "supplier");
  for (int i = 0; i < 240; ++i) {
    // Groups of seven share an instant; the groups are written out of order.
    const int group = (i / 7) * 37 % 41;
    clock::set_fixed(clock::parse_rfc3339("2026-03-01T08:00:00Z").value() + std::chrono::seconds(group));
    const json inv = invoice(customers[i % 2], service_line(1000 + i), "2026-03-" + std::to_string(10 + i % 15));
    if (i % 3 == 1) pay_invoice(inv["id"], 500);
    if (i % 3 == 2) pay_invoice(inv["id"], 1000 + i);
    const json b = bill(supplier, service_line(700 + i), nullptr, i % 4 == 0);
    if (i % 4 == 1) pay_bill(b["id"], 100);
    if (i % 10 == 0)
      ok("create_invoice", {{"input",
                             {{"organization_id", other_org},
                              {"contact_id", other_customer},
                              {"date", "2026-03-10"},
                              {"due_date", "2026-04-10"},
                              {"lines", service_line(5)}}}});
  }
  clock::set_fixed(std::nullopt);

  struct Case {
    const char* command;
    std::string reference;
    std::vector<const char*> fields;
  };
  const Case cases[] = {
      {"list_invoices",
       "SELECT i.id, i.organization_id, i.invoice_number, i.contact_id, c.name, i.date, i.due_date, i.status, "
       "i.total_amount, i.notes, i.created_at FROM invoices i NOT INDEXED JOIN contacts c ON c.id = i.contact_id "
       "WHERE i.organization_id = ?1 ORDER BY i.created_at DESC, i.invoice_number",
       {"id", "organization_id", "invoice_number", "contact_id", "contact_name", "date", "due_date", "status",
        "total_amount", "notes", "created_at"}},
      {"list_bills",
       "SELECT b.id, b.organization_id, b.bill_number, b.contact_id, c.name, b.date, b.due_date, b.status, "
       "b.total_amount, b.category, b.notes, b.created_at FROM bills b NOT INDEXED JOIN contacts c "
       "ON c.id = b.contact_id WHERE b.organization_id = ?1 ORDER BY b.created_at DESC, b.rowid",
       {"id", "organization_id", "bill_number", "contact_id", "contact_name", "date", "due_date", "status",
        "total_amount", "category", "notes", "created_at"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const json listed = ok(c.command, {{"organizationId", org_}});
    json expected = json::array();
    auto st = sql().query(c.reference, org_);
    while (st.step()) {
      json row = json::object();
      for (size_t k = 0; k < c.fields.size(); ++k) {
        const int col = static_cast<int>(k);
        if (st.is_null(col)) row[c.fields[k]] = nullptr;
        else if (std::string(c.fields[k]) == "total_amount") row[c.fields[k]] = st.real(col);
        else row[c.fields[k]] = st.text(col);
      }
      if (std::string(c.command) == "list_invoices") {
        row["lines"] = json::array();
        row["warnings"] = json::array();
      }
      expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 240u);
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(listed[k], expected[k]) << "row " << k;
    if (std::string(c.command) == "list_invoices") {
      // The reply is the text the records' own codec writes, byte for byte:
      // key order and number forms included.
      std::string text;
      bridge::JsonWriter out(text);
      codec::write(out, codec::decode<std::vector<commands::invoices::Invoice>>(expected, "expected"));
      EXPECT_EQ(call(c.command, {{"organizationId", org_}}).body, text);
    }
  }
  EXPECT_GT(count("invoices WHERE status = 'partial'"), 0);
  EXPECT_GT(count("invoices WHERE status = 'paid'"), 0);
  EXPECT_GT(count("bills WHERE status = 'partial'"), 0);
}

// ---- payments ----

struct PaymentCase {
  const char* name;
  double total, first, second;
  const char* expected;  // status, or the refusal text
};

// The list page: one page of rows in the list's order, with the header's
// count of every document and the search's; a search by number or contact
// finds a document on any page; past the last page gives the last.
TEST_F(TradeDocumentsTest, AListPageHoldsOnePageAndTheHeadersCounts) {
  const std::string sari = contact("Bu Sari", "customer");
  const std::string budi = contact("Pak Budi 50%", "customer");
  sql().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
      "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, total_amount, "
      "created_at, updated_at) SELECT 'seed-' || i, ?1, printf('INV-%04d', i), CASE WHEN i = 7 THEN ?3 ELSE ?2 END, "
      "'2026-01-01', '2026-01-31', 'unpaid', i, printf('2026-01-01T00:00:%02d+00:00', i), 'x' FROM n",
      org_, sari, budi);
  const json all = ok("list_invoices", {{"organizationId", org_}});
  auto numbers = [](const json& rows) {
    std::vector<std::string> out;
    for (const json& r : rows) out.push_back(r["invoice_number"]);
    return out;
  };
  auto page = [&](const json& args) {
    json a = args;
    a["organizationId"] = org_;
    return ok("list_invoice_page", a);
  };
  const json second = page({{"page", 2}, {"pageSize", 20}});
  EXPECT_EQ(second["total_count"], 45);
  EXPECT_EQ(second["match_count"], 45);
  EXPECT_EQ(second["page"], 2);
  const json expected_second = json(std::vector<json>(all.begin() + 20, all.begin() + 40));
  EXPECT_EQ(numbers(second["rows"]), numbers(expected_second));
  EXPECT_EQ(page({})["rows"].size(), 20u);
  const json last = page({{"page", 9}});
  EXPECT_EQ(last["page"], 3);
  EXPECT_EQ(numbers(last["rows"]), numbers(json(std::vector<json>(all.begin() + 40, all.end()))));
  struct Case {
    const char* search;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"inv-0007", {"INV-0007"}},  // a number, whatever its case, on the last page of the whole list
      {"  budi ", {"INV-0007"}},   // a contact, around blanks
      {"50%", {"INV-0007"}},       // % is a character, not a pattern
      {"INV-004", {"INV-0045", "INV-0044", "INV-0043", "INV-0042", "INV-0041", "INV-0040"}},
      {"I_V", {}},  // and _ too
      {"tidak ada", {}},
  };
  for (const Case& c : cases) {
    const json found = page({{"search", c.search}});
    EXPECT_EQ(numbers(found["rows"]), c.found) << c.search;
    EXPECT_EQ(found["match_count"], c.found.size()) << c.search;
    EXPECT_EQ(found["total_count"], 45) << c.search;
  }
  // Page after page, the whole list in its order, with documents written at one moment
  // among them: the pages of the list's second half are read from its end.
  sql().execute(
      "UPDATE invoices SET created_at = '2026-01-01T00:00:20+00:00' WHERE id IN ('seed-12', 'seed-30', "
      "'seed-31', 'seed-33', 'seed-44')");
  const json tied = ok("list_invoices", {{"organizationId", org_}});
  std::vector<std::string> paged;
  for (int n = 1; n <= 12; ++n)
    for (const std::string& number : numbers(page({{"page", n}, {"pageSize", 4}})["rows"])) paged.push_back(number);
  EXPECT_EQ(paged, numbers(tied));
  EXPECT_EQ(err("list_invoice_page", {{"organizationId", org_}, {"page", 0}}), "Nomor halaman harus 1 atau lebih.");
  EXPECT_EQ(err("list_bill_page", {{"organizationId", org_}, {"pageSize", 500}}),
            "Jumlah baris per halaman harus antara 1 dan 200.");
  const json bills = ok("list_bill_page", {{"organizationId", org_}});
  EXPECT_EQ(bills["total_count"], 0);
  EXPECT_TRUE(bills["rows"].empty());
}

// A search finds what a plain case-blind substring match of the number or the contact's
// name finds (ASCII letters alike in either case, every other character as it is), on
// invoices and bills alike, whether the text is short of three characters or not, and
// keeps doing so as documents are renumbered or removed and contacts renamed, and in a
// file from before the search's index.
TEST_F(TradeDocumentsTest, ASearchFindsWhatASubstringMatchFinds) {
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  ok("create_contact", {{"input", {{"organization_id", other}, {"name", "Pak Budi Lain"}, {"contact_type", "both"}}}});
  const std::vector<std::string> names = {"Pak Budi",    "BUDI JAYA", "Toko \"Kita\" 50%", "O'Neil_Raya", "Café Ünal",
                                          "Back\\Slash", "Sari",      "Sari Sari Bu"};
  std::vector<std::string> ids;
  for (const std::string& n : names) ids.push_back(contact(n));
  // Each contact holds a few invoices and a bill; the rows go in the other organization too.
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t k = 0; k <= i % 3; ++k) invoice(ids[i], service_line(1000 + static_cast<double>(i)));
  for (const std::string& id : ids) bill(id, service_line(500));
  // A name found on most documents: its pages are met along the list rather than sorted.
  for (int k = 0; k < 12; ++k) invoice(ids[1], service_line(2000 + k));
  sql().execute("UPDATE invoices SET organization_id = ?1 WHERE invoice_number = 'INV-0003'", other);

  auto fold = [](std::string s) {
    for (char& ch : s)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
  };
  auto trim = [](const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
  };
  // What the list holds for the search, in its order, by a walk of the whole list.
  auto expected = [&](const char* list, const char* number_key, const std::string& search) {
    std::vector<std::string> out;
    const std::string text = fold(trim(search));
    for (const json& d : ok(list, {{"organizationId", org_}}))
      if (fold(d[number_key].get<std::string>()).find(text) != std::string::npos ||
          fold(d["contact_name"].get<std::string>()).find(text) != std::string::npos)
        out.push_back(d[number_key]);
    return out;
  };
  auto check = [&](const std::string& step) {
    const std::vector<std::string> searches = {"budi",      "BuDi",     " Budi Jaya ",
                                               "0001",      "inv-000",  "bill-0008",
                                               "Sari Sari", "ari",      "ri",
                                               "s",         "I",        "\"Kita\"",
                                               "50%",       "0%",       "%",
                                               "_",         "'Neil_R",  "neil r",
                                               "Café",      "CAFÉ",     "ünal",
                                               "\\Sl",      "k\\s",     "tidak ada yang cocok",
                                               "Lain",      "INV-0003", "Kasir \"Baru\"",
                                               "inv-00"};
    for (auto [list, page, number_key] : {std::tuple{"list_invoices", "list_invoice_page", "invoice_number"},
                                          std::tuple{"list_bills", "list_bill_page", "bill_number"}}) {
      for (const std::string& search : searches) {
        const std::vector<std::string> want = expected(list, number_key, search);
        std::vector<std::string> got;
        int64_t match_count = -1;
        for (int n = 1; n <= 10; ++n) {
          const json found = ok(page, {{"organizationId", org_}, {"search", search}, {"page", n}, {"pageSize", 4}});
          if (found["page"] != n) break;
          match_count = found["match_count"];
          for (const json& r : found["rows"]) got.push_back(r[number_key]);
        }
        EXPECT_EQ(got, want) << page << " \"" << search << "\" " << step;
        EXPECT_EQ(match_count, static_cast<int64_t>(want.size())) << page << " \"" << search << "\" " << step;
      }
    }
  };
  check("as written");

  ok("update_contact", {{"input", {{"id", ids[0]}, {"name", "Kasir \"Baru\""}, {"contact_type", "both"}}}});
  sql().execute("UPDATE invoices SET invoice_number = 'INV-7777' WHERE invoice_number = 'INV-0001'");
  sql().exec(
      "DELETE FROM bill_lines WHERE bill_id IN (SELECT id FROM bills WHERE bill_number = 'BILL-0002');"
      "DELETE FROM bills WHERE bill_number = 'BILL-0002';");
  check("after a rename, a renumbering and a removal");
  EXPECT_TRUE(ok("list_invoice_page", {{"organizationId", org_}, {"search", "Pak Budi"}})["rows"].empty());

  // A file from before the index gets it, filled from the rows it holds.
  for (const char* index : {"invoice_number_search", "bill_number_search", "contact_name_search"})
    sql().exec(std::string("DROP TABLE ") + index + "; DROP TRIGGER " + index + "_added; DROP TRIGGER " + index +
               "_changed; DROP TRIGGER " + index + "_removed;");
  reopen();
  check("after an upgrade");

  EXPECT_EQ(err("list_invoice_page", {{"organizationId", org_}, {"search", std::string(50'000, 'a')}}),
            "Kata pencarian terlalu panjang: paling banyak 1.000 karakter, yang diberikan 50.000 karakter");
}

// The header's count and the next number come from counts the database keeps: after
// any sequence of writes, by the document path or by rows written elsewhere (a
// restore, a deletion), each organization's count is its rows', and a file from before
// the counts starts from the documents it holds.
TEST_F(TradeDocumentsTest, KeptDocumentCountsFollowEveryWrite) {
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  const std::string sari = contact("Bu Sari", "both");
  const std::string rina = ok(
      "create_contact", {{"input", {{"organization_id", other}, {"name", "Bu Rina"}, {"contact_type", "both"}}}})["id"];
  auto expect_counts = [&](const std::string& step) {
    for (const std::string& org : {org_, other}) {
      for (const char* table : {"invoices", "bills"}) {
        const std::string command = std::string(table) == "invoices" ? "list_invoice_page" : "list_bill_page";
        EXPECT_EQ(ok(command, {{"organizationId", org}, {"pageSize", 1}})["total_count"],
                  count(std::string(table) + " WHERE organization_id = '" + org + "'"))
            << table << " after " << step;
      }
    }
  };
  std::mt19937 random(20261215);
  int seeded = 0;
  for (int step = 0; step < 40; ++step) {
    switch (random() % 5) {
      case 0: invoice(sari, service_line(1000 + step)); break;
      case 1: bill(sari, service_line(2000 + step)); break;
      case 2: {  // a row written by a restore, for either organization
        const bool here = random() % 2 == 0;
        sql().execute(
            "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
            "total_amount, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '2026-01-01', '2026-01-31', 'paid', 0, "
            "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
            "seed-" + std::to_string(++seeded), here ? org_ : other, "R-" + std::to_string(seeded), here ? sari : rina);
        break;
      }
      case 3:  // a restored row removed again
        sql().execute("DELETE FROM invoices WHERE id = (SELECT id FROM invoices WHERE id LIKE 'seed-%' LIMIT 1)");
        break;
      case 4:  // a row moved between organizations by a later record of it
        sql().execute(
            "UPDATE invoices SET organization_id = CASE organization_id WHEN ?1 THEN ?2 ELSE ?1 END, "
            "contact_id = CASE organization_id WHEN ?1 THEN ?4 ELSE ?3 END "
            "WHERE id = (SELECT id FROM invoices WHERE id LIKE 'seed-%' LIMIT 1)",
            org_, other, sari, rina);
        break;
    }
    expect_counts("step " + std::to_string(step));
  }
  // The next number follows the kept count (numbers already taken skipped).
  const int64_t invoices = count("invoices WHERE organization_id = '" + org_ + "'");
  char expected[32];
  std::snprintf(expected, sizeof expected, "INV-%04lld", static_cast<long long>(invoices + 1));
  EXPECT_EQ(invoice(sari, service_line(5000))["invoice_number"], expected);

  // A file from before the counts: they start from its documents.
  sql().exec(
      "DROP TRIGGER document_count_invoices_added; DROP TRIGGER document_count_invoices_removed; "
      "DROP TRIGGER document_count_invoices_moved; DROP TRIGGER document_count_bills_added; "
      "DROP TRIGGER document_count_bills_removed; DROP TRIGGER document_count_bills_moved; "
      "DROP TABLE document_counts;");
  reopen();
  expect_counts("the upgrade");
  ok("delete_organization", {{"organizationId", other}});
  expect_counts("a deleted organization");
  EXPECT_EQ(count("document_counts WHERE organization_id = '" + other + "'"), 0);
}

TEST_F(TradeDocumentsTest, PaymentToleranceTable) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string supplier = contact("Pemasok", "supplier");
  const PaymentCase cases[] = {
      {"exactly the rest", 1000000, 400000, 600000, "paid"},
      // Payments are whole sen and settle to the sen: no tolerance either way.
      {"0.005 above the rest", 1000000, 400000, 600000.005, "Jumlah bayar maksimal dua angka desimal"},
      {"0.009 above the rest", 1000000, 400000, 600000.009, "Jumlah bayar maksimal dua angka desimal"},
      {"0.005 below the rest", 1000000, 400000, 599999.995, "Jumlah bayar maksimal dua angka desimal"},
      {"a sen below the rest", 1000000, 400000, 599999.99, "partial"},
      {"a sen above the rest", 1000000, 400000, 600000.01,
       "Jumlah bayar (Rp 600.000,01) melebihi sisa tagihan (Rp 600.000)."},
      {"still open", 1000000, 400000, 100000, "partial"},
      // A payment of nothing moves no money: refused, the document stays partly paid.
      {"zero", 1000000, 400000, 0, "Jumlah bayar harus lebih dari 0."},
      {"beyond the rest", 1000000, 400000, 700000, "Jumlah bayar (Rp 700.000) melebihi sisa tagihan (Rp 600.000)."},
      {"0.02 above the rest", 1000000, 400000, 600000.02,
       "Jumlah bayar (Rp 600.000,02) melebihi sisa tagihan (Rp 600.000)."},
      {"negative", 1000000, 400000, -5, "Jumlah bayar tidak boleh negatif."},
  };
  for (const PaymentCase& c : cases) {
    for (const std::string side : {"invoice", "bill"}) {
      SCOPED_TRACE(std::string(c.name) + " on a " + side);
      const bool is_invoice = side == "invoice";
      const std::string id = is_invoice ? invoice(customer, service_line(c.total))["id"].get<std::string>()
                                        : bill(supplier, service_line(c.total))["id"].get<std::string>();
      const std::string command = is_invoice ? "record_invoice_payment" : "record_bill_payment";
      const std::string key = is_invoice ? "invoice_id" : "bill_id";
      EXPECT_EQ(ok(command, payment_input(key, id, c.first)), "partial");

      const int64_t entries = count("journal_entries");
      const bool refused = std::string(c.expected) != "paid" && std::string(c.expected) != "partial";
      bridge::Reply reply = call(command, payment_input(key, id, c.second));
      EXPECT_EQ(reply.ok, !refused);
      EXPECT_EQ(reply.ok ? reply.value().get<std::string>() : reply.error_text(), c.expected);
      EXPECT_EQ(count("journal_entries"), entries + (refused ? 0 : 1));

      const json detail =
          is_invoice ? ok("get_invoice_detail", {{"invoiceId", id}}) : ok("get_bill_detail", {{"billId", id}});
      const double paid = c.first + (refused ? 0 : c.second);
      EXPECT_NEAR(detail["total_paid"].get<double>(), paid, 1e-6);
      EXPECT_NEAR(detail["remaining"].get<double>(), c.total - paid, 1e-6);
      EXPECT_EQ(detail[is_invoice ? "invoice" : "bill"]["status"], refused ? "partial" : c.expected);
    }
  }
  expect_books_balanced();
}

TEST_F(TradeDocumentsTest, SettledDocumentsRefuseFurtherPayment) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string supplier = contact("Pemasok", "supplier");
  const json inv = invoice(customer, service_line(250000));
  EXPECT_EQ(pay_invoice(inv["id"], 250000), "paid");
  const json paid_at_once = bill(supplier, service_line(90000), nullptr, true);
  EXPECT_EQ(paid_at_once["status"], "paid");
  EXPECT_EQ(count("bill_payments"), 0);

  const int64_t entries = count("journal_entries");
  EXPECT_EQ(err("record_invoice_payment", payment_input("invoice_id", inv["id"], 1)),
            "Faktur sudah lunas, tidak bisa dibayar ulang.");
  EXPECT_EQ(err("record_bill_payment", payment_input("bill_id", paid_at_once["id"], 1)),
            "Tagihan sudah lunas, tidak bisa dibayar ulang.");
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(count("invoice_payments"), 1);
}

// A document of Rp 0 has nothing to collect: stored paid as the command
// answers, so it is not listed as due and takes no payment.
TEST_F(TradeDocumentsTest, ADocumentOfNothingIsStoredPaid) {
  const std::string customer = contact("Pelanggan", "customer");
  const std::string supplier = contact("Pemasok", "supplier");
  const json inv = invoice(customer, service_line(0));
  const json b = bill(supplier, json::array());
  for (const auto& [table, id, answered] : {std::tuple{"invoices", inv["id"].get<std::string>(), inv["status"]},
                                            std::tuple{"bills", b["id"].get<std::string>(), b["status"]}}) {
    EXPECT_EQ(answered, "paid") << table;
    EXPECT_EQ(*sql().query_text(std::string("SELECT status FROM ") + table + " WHERE id = ?1", id), "paid") << table;
  }
  EXPECT_EQ(err("record_invoice_payment", payment_input("invoice_id", inv["id"], 1)),
            "Faktur sudah lunas, tidak bisa dibayar ulang.");
  EXPECT_EQ(ok("list_contacts", {{"organizationId", org_}, {"search", "Pelanggan"}})[0]["outstanding_receivable"], 0.0);

  // One stored unpaid by an earlier version reads paid once the file is opened again.
  sql().execute("UPDATE invoices SET status = 'unpaid' WHERE id = ?1", inv["id"].get<std::string>());
  reopen();
  EXPECT_EQ(*sql().query_text("SELECT status FROM invoices WHERE id = ?1", inv["id"].get<std::string>()), "paid");
}

TEST_F(TradeDocumentsTest, PaymentsListOldestFirstByDateThenRecording) {
  const std::string supplier = contact("Pemasok", "supplier");
  const json b = bill(supplier, service_line(1000));
  pay_bill(b["id"], 100, "2026-03-20");
  pay_bill(b["id"], 200, "2026-03-10");
  pay_bill(b["id"], 300, "2026-03-20");
  const json detail = ok("get_bill_detail", {{"billId", b["id"]}});
  std::vector<double> amounts;
  for (const auto& p : detail["payments"]) amounts.push_back(p["amount"]);
  EXPECT_EQ(amounts, (std::vector<double>{200, 100, 300}));
  EXPECT_TRUE(detail["payments"][0]["notes"].is_null());
}

// ---- bills by category ----

struct CategoryCase {
  json category;
  bool is_paid;
  Lines expected;
  const char* stored;
  bool moves_stock;
};

TEST_F(TradeDocumentsTest, BillCategoriesTable) {
  const std::string supplier = contact("Pemasok", "supplier");
  const std::string goods = product("Barang", 0, 0);
  const double amount = 2 * 150;
  const CategoryCase cases[] = {
      {nullptr, false, {{"5-2000", amount, 0, "Beban B"}, {"2-1000", 0, amount, "Utang B"}}, "expense", false},
      {"inventory",
       false,
       {{"1-4000", amount, 0, "Persediaan B"}, {"2-1000", 0, amount, "Utang B"}},
       "inventory",
       true},
      {"rent_asset",
       true,
       {{"1-6000", amount, 0, "Aset Hak Guna B"}, {"1-1000", 0, amount, "Kas keluar B"}},
       "rent_asset",
       false},
      {"fixed_asset",
       false,
       {{"1-7000", amount, 0, "Aset Tetap B"}, {"2-1000", 0, amount, "Utang B"}},
       "fixed_asset",
       false},
      {"Inventory", false, {{"5-2000", amount, 0, "Beban B"}, {"2-1000", 0, amount, "Utang B"}}, "Inventory", false},
      {"", true, {{"5-2000", amount, 0, "Beban B"}, {"1-1000", 0, amount, "Kas keluar B"}}, "", false},
  };
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(c.category.dump());
    const double stock_before = product_value(goods, "quantity_on_hand");
    // Goods are bought on inventory bills only; the others buy what no
    // product holds.
    json line = {{"description", "x"}, {"quantity", 2}, {"unit_price", 150}};
    if (c.moves_stock) line["product_id"] = goods;
    const json b = bill(supplier, json::array({line}), c.category, c.is_paid);
    const std::string number = b["bill_number"];
    Lines expected = c.expected;
    for (PostedLine& l : expected) l.description.replace(l.description.size() - 1, 1, number);
    EXPECT_EQ(lines_of(entry_id("bill", b["id"])), expected);
    EXPECT_EQ(b["category"], c.stored);
    EXPECT_EQ(b["status"], c.is_paid ? "paid" : "unpaid");
    EXPECT_DOUBLE_EQ(product_value(goods, "quantity_on_hand"), stock_before + (c.moves_stock ? 2 : 0));
  }
  EXPECT_EQ(ok("get_product_mutations", {{"productId", goods}}).size(), 1u);

  // A product line on another category would buy goods the shelf never
  // counts; a priced line without a product on an inventory bill would debit
  // inventory no product holds. Both are refused, naming the line, and write
  // nothing.
  const int64_t bills = count("bills"), entries = count("journal_entries");
  for (const json& category : {json(nullptr), json("expense"), json("fixed_asset"), json("Inventory")}) {
    SCOPED_TRACE(category.dump());
    EXPECT_EQ(
        err("create_bill",
            {{"input",
              {{"organization_id", org_},
               {"contact_id", supplier},
               {"date", "2026-03-05"},
               {"due_date", "2026-04-05"},
               {"category", category},
               {"lines",
                json::array(
                    {{{"product_id", goods}, {"description", "Kopi"}, {"quantity", 1}, {"unit_price", 150}}})}}}}),
        "Baris \"Kopi\" memilih produk: tagihan berisi produk harus berkategori Persediaan / Barang Dagang agar "
        "stoknya bertambah. Ubah kategori tagihan, atau kosongkan produk pada baris itu.");
  }
  EXPECT_EQ(err("create_bill",
                {{"input",
                  {{"organization_id", org_},
                   {"contact_id", supplier},
                   {"date", "2026-03-05"},
                   {"due_date", "2026-04-05"},
                   {"category", "inventory"},
                   {"lines",
                    json::array({{{"product_id", goods}, {"description", "Kopi"}, {"quantity", 1}, {"unit_price", 150}},
                                 {{"description", "Ongkir"}, {"quantity", 1}, {"unit_price", 20}}})}}}}),
            "Baris \"Ongkir\" belum memilih produk: setiap baris tagihan Persediaan / Barang Dagang harus memilih "
            "produk. Pilih produknya, atau catat biaya itu pada tagihan dengan kategori lain.");
  EXPECT_EQ(count("bills"), bills);
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_DOUBLE_EQ(product_value(goods, "quantity_on_hand"), 2);
  expect_books_balanced();
}

// ---- expenses ----

TEST_F(TradeDocumentsTest, ExpensesPostAndListBack) {
  const json paid = ok("create_expense", {{"input",
                                           {{"organization_id", org_},
                                            {"date", "2026-03-02"},
                                            {"account_code", "5-1002"},
                                            {"description", "Listrik Februari"},
                                            {"amount", 150000},
                                            {"is_paid", true}}}});
  EXPECT_EQ(paid["account_name"], "Beban Listrik");
  EXPECT_EQ(lines_of(paid["journal_entry_id"]),
            (Lines{{"5-1002", 150000, 0, "Listrik Februari"}, {"1-1000", 0, 150000, "Kas keluar: Listrik Februari"}}));
  const json owed = ok("create_expense", {{"input",
                                           {{"organization_id", org_},
                                            {"date", "2026-03-02"},
                                            {"account_code", "5-1000"},
                                            {"description", "Gaji"},
                                            {"amount", 2000000},
                                            {"is_paid", false}}}});
  EXPECT_EQ(lines_of(owed["journal_entry_id"]).back(), (PostedLine{"2-1000", 0, 2000000, "Utang: Gaji"}));
  // Posted on an asset account: written, never listed.
  ok("create_expense", {{"input",
                         {{"organization_id", org_},
                          {"date", "2026-03-03"},
                          {"account_code", "1-2000"},
                          {"description", "Salah akun"},
                          {"amount", 10},
                          {"is_paid", true}}}});
  // An expense entry from elsewhere without a source id still lists.
  const std::string odd = "odd-entry";
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, source_id, "
      "is_posted, created_at, updated_at) VALUES (?1, ?2, 99, '2026-03-01', 'Dari tempat lain', 'expense', NULL, 1, "
      "'x', 'x')",
      odd, org_);
  sql().execute(
      "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount, description) "
      "SELECT 'odd-line', ?1, id, 500, 0, NULL FROM accounts WHERE organization_id = ?2 AND code = '5-1004'",
      odd, org_);

  const json listed = ok("list_expenses", {{"organizationId", org_}});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["id"], owed["id"]) << "same date: higher entry number first";
  EXPECT_EQ(listed[0]["is_paid"], false);
  EXPECT_EQ(listed[1]["id"], paid["id"]);
  EXPECT_EQ(listed[1]["is_paid"], true);
  EXPECT_EQ(listed[1]["created_at"], paid["created_at"]);
  EXPECT_EQ(listed[2]["id"], odd);
  EXPECT_EQ(listed[2]["account_code"], "5-1004");

  EXPECT_EQ(err("create_expense", {{"input",
                                    {{"organization_id", org_},
                                     {"date", "2026-03-02"},
                                     {"account_code", "9-9999"},
                                     {"description", "x"},
                                     {"amount", 1},
                                     {"is_paid", true}}}}),
            "Akun beban (9-9999) tidak ditemukan");
  EXPECT_EQ(count("audit_log WHERE entity_type = 'expense'"), 3);
  EXPECT_EQ(
      count("audit_log WHERE description = 'Biaya: Gaji' AND entity_id = '" + owed["id"].get<std::string>() + "'"), 1);
}

// The expenses list a page at a time: every page in the whole list's order (same dates
// by entry number, newest first, the second half's pages read from the end), the count
// and total of every expense of the organization, and the last page for a page past it.
TEST_F(TradeDocumentsTest, ExpensePagesHoldTheWholeListInItsOrder) {
  double total = 0;
  for (int i = 1; i <= 23; ++i) {
    const double amount = 1000 * i + 0.5;
    total += amount;
    ok("create_expense", {{"input",
                           {{"organization_id", org_},
                            {"date", "2026-03-1" + std::to_string(i % 4)},
                            {"account_code", i % 2 ? "5-1002" : "5-1000"},
                            {"description", "Biaya " + std::to_string(i)},
                            {"amount", amount},
                            {"is_paid", i % 3 == 0}}}});
  }
  // Neither an entry of another kind nor one of another organization is an expense here.
  bill(contact("Pemasok", "supplier"), service_line(777));
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Toko Lain"}, {"business_type", "retail"}}}})["id"];
  ok("create_expense", {{"input",
                         {{"organization_id", other},
                          {"date", "2026-03-09"},
                          {"account_code", "5-1002"},
                          {"description", "Lain"},
                          {"amount", 5},
                          {"is_paid", true}}}});

  const json all = ok("list_expenses", {{"organizationId", org_}});
  ASSERT_EQ(all.size(), 23u);
  json paged = json::array();
  for (int n = 1; n <= 6; ++n) {
    const json page = ok("list_expense_page", {{"organizationId", org_}, {"page", n}, {"pageSize", 4}});
    EXPECT_EQ(page["page"], n);
    EXPECT_EQ(page["total_count"], 23);
    EXPECT_DOUBLE_EQ(page["total_amount"].get<double>(), total);
    for (const json& row : page["rows"]) paged.push_back(row);
  }
  EXPECT_EQ(paged, all);
  const json past = ok("list_expense_page", {{"organizationId", org_}, {"page", 99}, {"pageSize", 10}});
  EXPECT_EQ(past["page"], 3);
  EXPECT_EQ(past["rows"], json(std::vector<json>(all.begin() + 20, all.end())));
  EXPECT_EQ(ok("list_expense_page", {{"organizationId", org_}})["rows"].size(), 20u);
  const json none = ok("list_expense_page", {{"organizationId", "tidak-ada"}, {"page", 3}});
  EXPECT_EQ(none["page"], 1);
  EXPECT_EQ(none["total_count"], 0);
  EXPECT_TRUE(none["rows"].empty());
  EXPECT_EQ(err("list_expense_page", {{"organizationId", org_}, {"page", 0}}), "Nomor halaman harus 1 atau lebih.");
  EXPECT_EQ(err("list_expense_page", {{"organizationId", org_}, {"pageSize", 201}}),
            "Jumlah baris per halaman harus antara 1 dan 200.");
}

// ---- the bridge's view of these records ----

TEST_F(TradeDocumentsTest, BridgeDecodingOfDocumentInputs) {
  const std::string supplier = contact("Pemasok", "supplier");
  // Bills default `is_paid`, `category` and `notes`; expenses require `is_paid`.
  // (A bill of something: one of Rp 0 is paid as written.)
  const json b = ok("create_bill", {{"input",
                                     {{"organization_id", org_},
                                      {"contact_id", supplier},
                                      {"date", "2026-03-01"},
                                      {"due_date", "2026-03-31"},
                                      {"lines", service_line(1000)}}}});
  EXPECT_EQ(b["category"], "expense");
  EXPECT_EQ(b["status"], "unpaid");
  EXPECT_TRUE(b["notes"].is_null());
  const int64_t entries = count("journal_entries");
  err("create_expense", {{"input",
                          {{"organization_id", org_},
                           {"date", "2026-03-02"},
                           {"account_code", "5-1002"},
                           {"description", "x"},
                           {"amount", 1}}}});
  err("create_invoice",
      {{"input",
        {{"organization_id", org_}, {"contact_id", supplier}, {"date", "2026-03-01"}, {"due_date", "2026-03-31"}}}});
  err("create_invoice", {{"input",
                          {{"organization_id", org_},
                           {"contact_id", supplier},
                           {"date", "2026-03-01"},
                           {"due_date", "2026-03-31"},
                           {"lines", json::array({{{"description", "x"}, {"quantity", 1}}})}}}});
  EXPECT_EQ(count("journal_entries"), entries);
}

// ---- voiding from the journal ----

// The journal's void never leaves a document's entry voided under a document
// that still shows it: a document with payments is refused (its payments
// named, to be voided first), and a payment's entry goes with the payment.
TEST_F(TradeDocumentsTest, EntriesOfDocumentsWithPaymentsAreNotVoidedAlone) {
  const std::string customer = contact("Bu Sari");
  const json inv = invoice(customer, service_line(1000000));
  pay_invoice(inv["id"], 1000000);
  const json owed = bill(customer, service_line(250000));
  pay_bill(owed["id"], 100000);
  auto number = [&](const std::string& source) {
    return std::to_string(
        *sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", entry_id("payment", source)));
  };
  const struct {
    std::string entry;
    std::string message;
  } cases[] = {
      {entry_id("invoice", inv["id"]),
       "Faktur INV-0001 sudah memiliki pembayaran: jurnal #" + number(inv["id"]) +
           " tanggal 2026-03-20 (Rp 1.000.000). Batalkan jurnal pembayaran tersebut lebih dulu, lalu batalkan jurnal "
           "ini."},
      {entry_id("bill", owed["id"]),
       "Tagihan BILL-0001 sudah memiliki pembayaran: jurnal #" + number(owed["id"]) +
           " tanggal 2026-03-21 (Rp 100.000). Batalkan jurnal pembayaran tersebut lebih dulu, lalu batalkan jurnal "
           "ini."},
  };
  const int64_t entries = count("journal_entries");
  for (const auto& c : cases) {
    ASSERT_FALSE(c.entry.empty());
    EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", c.entry}}), c.message);
  }
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(count("journal_entries WHERE source_type IN ('voided', 'reversal')"), 0);
  EXPECT_EQ(ok("get_invoice_detail", {{"invoiceId", inv["id"]}})["invoice"]["status"], "paid");
  EXPECT_EQ(ok("get_bill_detail", {{"billId", owed["id"]}})["remaining"], 250000 - 100000);

  // A payment's entry is voided with its payment: the bill owes it all again.
  ok("delete_journal_entry", {{"journalEntryId", entry_id("payment", owed["id"])}});
  EXPECT_EQ(ok("get_bill_detail", {{"billId", owed["id"]}})["remaining"], 250000);
  EXPECT_EQ(ok("get_bill_detail", {{"billId", owed["id"]}})["bill"]["status"], "unpaid");

  // A manual entry is voided as before.
  auto account = [&](const char* code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code);
  };
  const std::string manual = ok(
      "create_journal_entry",
      {{"input",
        {{"organization_id", org_},
         {"date", "2026-03-22"},
         {"description", "Setoran"},
         {"lines",
          json::array({{{"account_id", account("1-1000")}, {"debit_amount", 5000}, {"credit_amount", 0}},
                       {{"account_id", account("3-1000")}, {"debit_amount", 0}, {"credit_amount", 5000}}})}}}})["id"];
  EXPECT_TRUE(ok("delete_journal_entry", {{"journalEntryId", manual}}).is_null());
}

}  // namespace
}  // namespace brivel::testing
