// All or nothing: when a trade command cannot finish (an account it needs is
// gone, a product is unknown, the database refuses a row), it leaves no
// document, no line, no stock change, no status change, no audit row and no
// used entry or document number behind. Once the cause is mended, the same call
// succeeds with the very numbers the failed one would have taken.
#include "trade_support.hpp"

namespace brivel::testing {
namespace {

// One row of the failure table. A row sets missing_code or refused_write but not both; when both
// are null, the cause lies in the arguments, and the command name picks a variant carrying an
// unknown id.
struct AtomicCase {
  const char* name;
  const char* missing_code;   // account removed before the call (nullptr: none)
  const char* refused_write;  // "INSERT ON t" / "UPDATE ON t" the database refuses (nullptr: none)
  // Either a real bridge command or a test-only variant ending in _unknown_contact or
  // _unknown_product, which bridge_name maps back to the real one.
  const char* command;
  // Compared as the whole message, not a fragment. For a refused write it is the text raised by
  // the trigger.
  const char* expected_error;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes of the struct, mostly pointer values.
void PrintTo(const AtomicCase& c, std::ostream* os) { *os << c.name; }

class TradeAtomicTest : public TradeTest, public ::testing::WithParamInterface<AtomicCase> {
 protected:
  // The invoice and the bill made here take the first number of their series, which is why the
  // test later expects INV-0002 and BILL-0002. They are also the open documents that the payment
  // cases pay.
  void SetUp() override {
    supplier_ = contact("Pemasok", "supplier");
    customer_ = contact("Pelanggan", "customer");
    goods_ = product("Barang", 20, 500);
    other_ = product("Barang Lain", 4, 250);
    // A settled history the failing call must not disturb.
    open_invoice_ =
        invoice(customer_, json::array({{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", 1000000}}}))["id"];
    open_bill_ = bill(supplier_, json::array({{{"description", "Sewa alat"}, {"quantity", 1}, {"unit_price", 300000}}}),
                      "rent_asset")["id"];
  }

  // Everything a trade command may write, in one comparable text.
  std::string snapshot() {
    std::string out;
    // Row counts reveal added or deleted rows, such as a document saved without its lines. They
    // miss changes inside existing rows, so the two queries below add stock, cost, status and
    // timestamps.
    for (const char* table : {"journal_entries", "journal_lines", "invoices", "invoice_lines", "invoice_payments",
                              "bills", "bill_lines", "bill_payments", "audit_log", "accounts", "products"})
      out += std::string(table) + "=" + std::to_string(count(table)) + ";";
    out += sql()
               .query_text(
                   "SELECT group_concat(name || ':' || quantity_on_hand || ':' || average_cost || ':' || "
                   "updated_at, '|') FROM (SELECT * FROM products ORDER BY name)")
               .value_or("");
    // The ORDER BY applies to the whole union, so invoices and bills are listed by id and two
    // snapshots of unchanged data give the same text.
    out += sql()
               .query_text(
                   "SELECT group_concat(status || ':' || updated_at, '|') FROM (SELECT id, status, updated_at FROM "
                   "invoices UNION ALL SELECT id, status, updated_at FROM bills ORDER BY id)")
               .value_or("");
    return out;
  }

  // Builds the arguments from the ids stored by SetUp and changes nothing, so the failing call and
  // the retry get equal input for the same command.
  json args_for(const std::string& command) {
    if (command == "create_invoice")
      return {{"input",
               {{"organization_id", org_},
                {"contact_id", customer_},
                {"date", "2026-03-12"},
                {"due_date", "2026-04-12"},
                {"lines",
                 json::array(
                     {{{"product_id", goods_}, {"description", "Barang"}, {"quantity", 3}, {"unit_price", 900}}})}}}};
    // Starts from the valid invoice and swaps just the contact id, so nothing else in the input
    // can explain the failure.
    if (command == "create_invoice_unknown_contact") {
      json a = args_for("create_invoice");
      a["input"]["contact_id"] = "tidak-ada";
      return a;
    }
    // Buying 10 at 700 on top of 20 at 500 would move the average cost to 17000 / 30, about
    // 566.67. A leaked stock update would therefore show in both quantity and cost.
    if (command == "create_bill")
      return {{"input",
               {{"organization_id", org_},
                {"contact_id", supplier_},
                {"date", "2026-03-12"},
                {"due_date", "2026-04-12"},
                {"category", "inventory"},
                {"lines",
                 json::array(
                     {{{"product_id", goods_}, {"description", "Barang"}, {"quantity", 10}, {"unit_price", 700}}})}}}};
    // With is_paid false the expense needs the payables account 2-1000, which one of the cases
    // hides.
    if (command == "create_expense")
      return {{"input",
               {{"organization_id", org_},
                {"date", "2026-03-12"},
                {"account_code", "5-1002"},
                {"description", "Listrik Maret"},
                {"amount", 150000},
                {"is_paid", false}}}};
    // 400000 of the 1000000 invoice is a partial payment, while 300000 on the next line settles
    // its bill in full, so both kinds of status change are tried.
    if (command == "record_invoice_payment") return payment_input("invoice_id", open_invoice_, 400000);
    if (command == "record_bill_payment") return payment_input("bill_id", open_bill_, 300000);
    // The counts differ from stock in opposite directions: 20 becomes 18 for the first product and
    // 4 becomes 5 for the second.
    if (command == "stock_opname")
      return {{"input",
               {{"organization_id", org_},
                {"items", json::array({{{"product_id", goods_}, {"physical_count", 18}},
                                       {{"product_id", other_}, {"physical_count", 5}}})}}}};
    // The valid item comes first on purpose: a command that saved items one at a time would
    // already have set the first product to 18 when it met the unknown one.
    if (command == "stock_opname_unknown_product")
      return {{"input",
               {{"organization_id", org_},
                {"items", json::array({{{"product_id", goods_}, {"physical_count", 18}},
                                       {{"product_id", "tidak-ada"}, {"physical_count", 1}}})}}}};
    // ADD_FAILURE records the failure and carries on, so it can be used in a function that returns
    // a value. A command added to the table needs a branch above.
    ADD_FAILURE() << "no arguments for " << command;
    return {};
  }

  // A new variant name needs an entry here, a branch in args_for and a repair step before the
  // retry in the test.
  static std::string bridge_name(const std::string& command) {
    if (command == "create_invoice_unknown_contact") return "create_invoice";
    if (command == "stock_opname_unknown_product") return "stock_opname";
    return command;
  }

  std::string supplier_, customer_, goods_, other_, open_invoice_, open_bill_;
};

TEST_P(TradeAtomicTest, FailedCallLeavesNothingBehind) {
  const AtomicCase& c = GetParam();
  const std::string command = c.command;

  // Take the account out of reach by moving its code; lines already posted
  // on it stay valid.
  const std::string hidden = c.missing_code ? std::string(c.missing_code) + "-hilang" : "";
  if (c.missing_code) {
    // Exactly one row must change. If the code matched no account, nothing would be hidden and the
    // case would not test its cause.
    ASSERT_EQ(sql().execute("UPDATE accounts SET code = ?1 WHERE organization_id = ?2 AND code = ?3", hidden, org_,
                            std::string(c.missing_code)),
              1);
  }
  // A write refused deep inside the command, after earlier writes succeeded.
  if (c.refused_write) {
    // ABORT undoes just the refused statement and leaves an open transaction open, so earlier
    // writes of the command disappear only if the command itself rolls back.
    sql().exec("CREATE TRIGGER refuse_write BEFORE " + std::string(c.refused_write) +
               " BEGIN SELECT RAISE(ABORT, 'ditolak'); END;");
  }
  const int64_t entries_before = max_entry_number();
  // Taken after the sabotage, so the failing call is the only thing between the two snapshots.
  const std::string before = snapshot();

  EXPECT_EQ(err(bridge_name(command), args_for(command)), c.expected_error);
  EXPECT_EQ(snapshot(), before);
  // Comparing account counts cannot tell whether this account existed beforehand; this check also
  // shows that neither the setup nor the failed call left it behind.
  EXPECT_EQ(count("accounts WHERE code = '5-4000'"), 0);

  // Mend the cause and call again: the numbers the failure would have taken
  // are still free.
  if (c.refused_write) sql().exec("DROP TRIGGER refuse_write;");
  if (c.missing_code)
    sql().execute("UPDATE accounts SET code = ?1 WHERE organization_id = ?2 AND code = ?3", std::string(c.missing_code),
                  org_, hidden);
  json args = args_for(command);
  // For the two variants the cause sits in the input, so the repair is a valid id. Index 1 below
  // is the unknown item's position in args_for.
  if (command == "create_invoice_unknown_contact") args["input"]["contact_id"] = customer_;
  if (command == "stock_opname_unknown_product") args["input"]["items"][1]["product_id"] = other_;
  const json result = ok(bridge_name(command), args);
  // A successful command posts one journal entry. If the highest number was 2, the retry must get
  // 3; a 4 would mean the failed call had used one up.
  EXPECT_EQ(max_entry_number(), entries_before + 1);
  // Replies without this field skip the check.
  if (result.is_object() && result.contains("invoice_number")) {
    EXPECT_EQ(result["invoice_number"], "INV-0002");
  }
  if (result.is_object() && result.contains("bill_number")) {
    EXPECT_EQ(result["bill_number"], "BILL-0002");
  }
  expect_books_balanced();
}

// The name field becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeAtomicTest,
    ::testing::Values(
        AtomicCase{"InvoiceWithoutRevenue", "4-1000", nullptr, "create_invoice",
                   "Akun Pendapatan Usaha (4-1000) tidak ditemukan"},
        AtomicCase{"InvoiceWithoutCostOfGoods", "5-2000", nullptr, "create_invoice",
                   "Akun HPP (5-2000) tidak ditemukan"},
        AtomicCase{"InvoiceUnknownContact", nullptr, nullptr, "create_invoice_unknown_contact",
                   "Kontak tidak ditemukan"},
        AtomicCase{"InventoryBillWithoutInventory", "1-4000", nullptr, "create_bill",
                   "Akun debit (1-4000) tidak ditemukan"},
        AtomicCase{"UnpaidBillWithoutPayables", "2-1000", nullptr, "create_bill", "Akun Utang Usaha tidak ditemukan"},
        AtomicCase{"UnpaidExpenseWithoutPayables", "2-1000", nullptr, "create_expense",
                   "Akun Utang Usaha (2-1000) tidak ditemukan"},
        AtomicCase{"InvoicePaymentWithoutCash", "1-1000", nullptr, "record_invoice_payment",
                   "Akun Kas tidak ditemukan"},
        AtomicCase{"BillPaymentWithoutCash", "1-1000", nullptr, "record_bill_payment", "Akun Kas tidak ditemukan"},
        AtomicCase{"StockCountWithoutInventory", "1-4000", nullptr, "stock_opname",
                   "Akun Persediaan (1-4000) tidak ditemukan"},
        AtomicCase{"StockCountUnknownProduct", nullptr, nullptr, "stock_opname_unknown_product",
                   "Produk tidak-ada tidak ditemukan"},
        AtomicCase{"InvoiceLineRefused", nullptr, "INSERT ON invoice_lines", "create_invoice", "ditolak"},
        AtomicCase{"InventoryStockUpdateRefused", nullptr, "UPDATE ON products", "create_bill", "ditolak"},
        AtomicCase{"ExpenseLineRefused", nullptr, "INSERT ON journal_lines", "create_expense", "ditolak"},
        AtomicCase{"InvoicePaymentRowRefused", nullptr, "INSERT ON invoice_payments", "record_invoice_payment",
                   "ditolak"},
        AtomicCase{"BillPaymentRowRefused", nullptr, "INSERT ON bill_payments", "record_bill_payment", "ditolak"},
        AtomicCase{"StockCountLinesRefused", nullptr, "INSERT ON journal_lines", "stock_opname", "ditolak"}),
    [](const ::testing::TestParamInfo<AtomicCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivel::testing
