// Voiding an entry from the journal takes its record with it: a document and
// its stock, a payment, a stock count, a depreciation month, a bank match.
// Every figure is checked through the bridge before and after, against the
// postings that made it.
#include <algorithm>
#include <map>

#include "commands/ledger/journal.hpp"
#include "trade_support.hpp"
#include "util/clock.hpp"

namespace brivel::testing {
namespace {

// Base classes are constructed first, so TradeTest creates the organization before this fixture
// fixes the clock. The documents, payments and counts that follow run with 2026-04-20 as today.
class TradeVoidTest : public TradeTest {
 protected:
  // Today is in the month after the documents' March: a void's reversal
  // lands in April.
  TradeVoidTest() { clock::set_fixed(clock::parse_rfc3339("2026-04-20T10:00:00Z")); }
  // The fixed time is not held in the fixture object, so without this reset a later test in the
  // same process would still run on 20 April.
  ~TradeVoidTest() override { clock::set_fixed(std::nullopt); }

  // Gives the whole `lines` array with a single line in it. Because the line names a product, the
  // document moves stock as well as money.
  json product_line(const std::string& product_id, double quantity, double price) {
    return json::array(
        {{{"product_id", product_id}, {"description", "Barang"}, {"quantity", quantity}, {"unit_price", price}}});
  }
  // Without a product_id the line touches no stock, and with a quantity of 1 the document's total
  // is exactly `amount`.
  json service_line(double amount) {
    return json::array({{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", amount}}});
  }

  // The answer holds `refusal`, which is null when the void may go ahead, and `also_undone`, the
  // sentences naming what goes with the entry. Tests ask before they void and then check that the
  // void did what was said.
  json preview(const std::string& entry) { return ok("preview_void_journal_entry", {{"journalEntryId", entry}}); }
  // Expects the void to succeed. Tests of a refused void call err with delete_journal_entry
  // instead and compare the message.
  void void_entry(const std::string& entry) { ok("delete_journal_entry", {{"journalEntryId", entry}}); }

  // An account's balance in the balance sheet at `as_of` (0 when not shown).
  double sheet(const std::string& code, const std::string& as_of = "2026-04-30") {
    // The default date is the end of April, so the balance includes both the March postings and a
    // reversal dated 20 April. A March date would leave the reversal out and still show the voided
    // amounts.
    const json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", as_of}});
    for (const char* section : {"asset_lines", "liability_lines", "equity_lines"})
      for (const json& line : bs[section])
        if (line["account_code"] == code) return line["balance"];
    // A zero balance and an account missing from the sheet look the same to the caller, so an
    // expected 0 accepts either.
    return 0;
  }
  double revenue(const std::string& from, const std::string& to) {
    return ok("generate_income_statement",
              {{"organizationId", org_}, {"startDate", from}, {"endDate", to}})["total_revenue"];
  }
  // Both filters are sent as null to list every contact, and the row is picked by id. If the
  // contact is missing, the result is a null JSON value, and a figure read from it equals no
  // number.
  json contact_row(const std::string& id) {
    for (const json& c : ok("list_contacts", {{"organizationId", org_}, {"search", nullptr}, {"contactType", nullptr}}))
      if (c["id"] == id) return c;
    return nullptr;
  }
  // Asks for March, the month the default document dates fall in, and returns the item's wording.
  // An item that is not listed gives an empty string, which matches none of the expected
  // sentences.
  std::string checklist(const std::string& item) {
    const json list = ok("get_closing_checklist",
                         {{"organizationId", org_}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-31"}});
    for (const json& i : list["items"])
      if (i["item_type"] == item) return i["description"];
    return "";
  }
  bool notified(const std::string& id) {
    for (const json& n : ok("get_notifications", {{"organizationId", org_}}))
      if (n["id"] == id) return true;
    return false;
  }
  // `month` counts from 1 as in the calendar while the array counts from 0, so April is
  // tax_month(4) and reads index 3.
  double tax_month(int month) {
    return ok("generate_tax_estimation",
              {{"organizationId", org_}, {"year", 2026}})["months"][month - 1]["gross_revenue"];
  }
};

// Follows one sale of 2 units at 4500 through each place that reports it: balance sheet, contact,
// closing checklist, notifications, stock, income statement and tax estimate. Each is read before
// the void as well, so that the zeros afterwards prove a change.
TEST_F(TradeVoidTest, AnInvoiceVoidedWithItsEntryCountsNowhereAndReturnsItsGoods) {
  const std::string customer = contact("Bu Sari");
  const double cost = 1000, price = 4500, sold = 2;
  const std::string goods = product("Kopi", 10, cost);
  const json inv = invoice(customer, product_line(goods, sold, price));
  const double total = sold * price;
  // The id is kept from before the void, because the same entry is needed again further down for
  // the second, refused void.
  const std::string entry = entry_id("invoice", inv["id"]);

  EXPECT_EQ(sheet("1-3000"), total);
  // A product's opening stock posts no journal entry, so the inventory account starts at 0 and the
  // sale's cost takes it to -2 * 1000 = -2000. The void must bring it back to 0, not to the 10000
  // the shelf is worth.
  EXPECT_EQ(sheet("1-4000"), -sold * cost);
  EXPECT_EQ(contact_row(customer)["outstanding_receivable"], total);
  EXPECT_EQ(checklist("invoices"), "1 faktur belum dilunasi");
  // The invoice fell due on 2026-04-10 and the fixed today is 2026-04-20, so it counts as overdue
  // until it is voided.
  EXPECT_TRUE(notified("overdue-INV-0001"));
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), 10 - sold);

  const json asked = preview(entry);
  EXPECT_TRUE(asked["refusal"].is_null());
  EXPECT_EQ(asked["also_undone"],
            json::array({"Faktur INV-0001 ikut dibatalkan", "Stok barang Faktur INV-0001 dikembalikan ke persediaan"}));

  void_entry(entry);
  const json detail = ok("get_invoice_detail", {{"invoiceId", inv["id"]}});
  EXPECT_EQ(detail["invoice"]["status"], "void");
  EXPECT_EQ(detail["remaining"], 0);
  EXPECT_EQ(ok("list_invoices", {{"organizationId", org_}})[0]["status"], "void");
  EXPECT_EQ(sheet("1-3000"), 0);
  EXPECT_EQ(sheet("1-4000"), 0);
  EXPECT_EQ(contact_row(customer)["outstanding_receivable"], 0);
  EXPECT_EQ(checklist("invoices"), "Semua faktur sudah dilunasi");
  EXPECT_FALSE(notified("overdue-INV-0001"));
  // The 2 units come back at the 1000 they left at: (8 * 1000 + 2 * 1000) / 10 keeps the average
  // at 1000. Returning them at the selling price would raise it.
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), 10);
  EXPECT_EQ(product_value(goods, "average_cost"), cost);

  // The sale's month keeps the sale; the void's month takes it back, the tax
  // turnover as the ledger does.
  EXPECT_EQ(revenue("2026-03-01", "2026-03-31"), total);
  // The reversal is dated in April, so that month shows -9000 while March keeps its 9000. Over the
  // two months together the sale adds up to nothing.
  EXPECT_EQ(revenue("2026-04-01", "2026-04-30"), -total);
  EXPECT_EQ(tax_month(3), total);
  EXPECT_EQ(tax_month(4), -total);

  // The number stays taken, the document takes no payment, and a second void
  // is refused with nothing written.
  EXPECT_EQ(invoice(customer, service_line(500))["invoice_number"], "INV-0002");
  EXPECT_EQ(err("record_invoice_payment", payment_input("invoice_id", inv["id"], 100)),
            "Faktur sudah dibatalkan, tidak bisa dibayar.");
  // Counted just before the refused call, so that an equal count afterwards shows that no second
  // reversal was written.
  const int64_t entries = count("journal_entries");
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", entry}}), "Jurnal ini sudah dibatalkan sebelumnya.");
  EXPECT_EQ(count("journal_entries"), entries);
  expect_books_balanced();
}

// Payments have to be voided before their document. The test first meets the refusal, then takes
// the two payments off one at a time, checking the status after each, and voids the invoice last.
TEST_F(TradeVoidTest, ADocumentWithPaymentsNamesThemAndAPaymentVoidTakesItOff) {
  const std::string customer = contact("Pak Budi");
  const double total = 200000, first = 50000, second = 30000;
  const json inv = invoice(customer, service_line(total));
  pay_invoice(inv["id"], first, "2026-03-12");
  pay_invoice(inv["id"], second, "2026-03-15");
  // Finds a payment by its amount alone, which works because the two payments differ. The optional
  // is dereferenced unchecked, so the payment must still be on record when this is called; each id
  // is looked up before its own void.
  auto payment_entry = [&](double amount) {
    return *sql().query_text("SELECT journal_entry_id FROM invoice_payments WHERE amount = ?1", amount);
  };
  auto number_of = [&](const std::string& id) {
    return std::to_string(*sql().query_integer("SELECT entry_number FROM journal_entries WHERE id = ?1", id));
  };
  const std::string entry = entry_id("invoice", inv["id"]);
  // The refusal lists the payments in date order with their journal numbers. Those numbers are
  // read from the table, so the expected text doesn't depend on how many entries were posted
  // earlier.
  const std::string refusal = "Faktur INV-0001 sudah memiliki pembayaran: jurnal #" + number_of(payment_entry(first)) +
                              " tanggal 2026-03-12 (Rp 50.000); jurnal #" + number_of(payment_entry(second)) +
                              " tanggal 2026-03-15 (Rp 30.000). Batalkan jurnal pembayaran tersebut lebih dulu, lalu "
                              "batalkan jurnal ini.";
  EXPECT_EQ(preview(entry)["refusal"], refusal);
  const int64_t entries = count("journal_entries");
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", entry}}), refusal);
  EXPECT_EQ(count("journal_entries"), entries);

  // A payment voided: the document's paid amount, status and the contact follow.
  EXPECT_EQ(preview(payment_entry(second))["also_undone"],
            json::array({"Pembayaran Rp 30.000 dihapus dari Faktur INV-0001 (status kembali Sebagian)"}));
  // With the 30000 gone, 50000 of 200000 stays paid. The invoice is therefore partial with 150000
  // open, and the contact, the receivable account and the cash account must agree with that.
  void_entry(payment_entry(second));
  json detail = ok("get_invoice_detail", {{"invoiceId", inv["id"]}});
  EXPECT_EQ(detail["invoice"]["status"], "partial");
  EXPECT_EQ(detail["total_paid"], first);
  EXPECT_EQ(detail["remaining"], total - first);
  EXPECT_EQ(contact_row(customer)["outstanding_receivable"], total - first);
  EXPECT_EQ(sheet("1-3000"), total - first);
  EXPECT_EQ(sheet("1-1000"), first);

  // No payment is left after this one, so the status drops from partial to unpaid and cash returns
  // to 0.
  void_entry(payment_entry(first));
  detail = ok("get_invoice_detail", {{"invoiceId", inv["id"]}});
  EXPECT_EQ(detail["invoice"]["status"], "unpaid");
  EXPECT_EQ(detail["payments"].size(), 0u);
  EXPECT_EQ(sheet("1-1000"), 0);

  // With its payments gone the document itself is voided.
  void_entry(entry);
  EXPECT_EQ(ok("get_invoice_detail", {{"invoiceId", inv["id"]}})["invoice"]["status"], "void");
  EXPECT_EQ(sheet("1-3000"), 0);
  EXPECT_EQ(contact_row(customer)["outstanding_receivable"], 0);

  // A settled bill's payment voided opens the bill again for the right payment.
  const json owed = bill(customer, service_line(total));
  // Paying the full total settles the bill. Once that payment is voided, the same amount must be
  // accepted again and answer "paid", which shows that nothing of the first payment still counts.
  pay_bill(owed["id"], total);
  const std::string wrong =
      *sql().query_text("SELECT journal_entry_id FROM bill_payments WHERE bill_id = ?1", owed["id"].get<std::string>());
  void_entry(wrong);
  EXPECT_EQ(ok("get_bill_detail", {{"billId", owed["id"]}})["bill"]["status"], "unpaid");
  EXPECT_EQ(pay_bill(owed["id"], total), "paid");
  expect_books_balanced();
}

// The question before a payment's void names the status its document goes
// back to without that payment, which is the status the void then leaves.
TEST_F(TradeVoidTest, APaymentsVoidQuestionNamesTheStatusItsDocumentGoesBackTo) {
  const std::string party = contact("Bu Sari");
  const double total = 200000;
  // Each case voids its last payment, and what remains decides the status. After 150000 and 50000,
  // voiding the 50000 leaves 150000, so the document is partial; where the voided payment was the
  // sole one, nothing remains and it is unpaid.
  const struct {
    const char* name;
    bool invoice;
    std::vector<double> payments;  // the last is voided
    const char* shown;             // the voided payment
    const char* word;
    const char* status;
  } cases[] = {
      {"an invoice settled by one payment", true, {total}, "Rp 200.000", "Belum Dibayar", "unpaid"},
      {"a bill settled by one payment", false, {total}, "Rp 200.000", "Belum Dibayar", "unpaid"},
      {"an invoice settled by two payments", true, {total - 50000, 50000}, "Rp 50.000", "Sebagian", "partial"},
      {"an invoice part paid once", true, {50000}, "Rp 50.000", "Belum Dibayar", "unpaid"},
  };
  // The cases share one organization, so documents and payments pile up from one round to the
  // next. That is why the queries below filter by the document's id and its number is read from
  // the answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json document = c.invoice ? invoice(party, service_line(total)) : bill(party, service_line(total));
    const std::string id = document["id"];
    for (double amount : c.payments) c.invoice ? pay_invoice(id, amount) : pay_bill(id, amount);
    const std::string payments = c.invoice ? "invoice_payments" : "bill_payments";
    const std::string key = c.invoice ? "invoice_id" : "bill_id";
    // The amount picks the last payment among those of this document. Within a case the amounts
    // must differ, or the query could return the entry of an earlier payment.
    const std::string paid_by = *sql().query_text(
        "SELECT journal_entry_id FROM " + payments + " WHERE " + key + " = ?1 AND amount = ?2", id, c.payments.back());
    const std::string number = c.invoice ? "Faktur " + document["invoice_number"].get<std::string>()
                                         : "Tagihan " + document["bill_number"].get<std::string>();
    EXPECT_EQ(preview(paid_by)["also_undone"], json::array({std::string("Pembayaran ") + c.shown + " dihapus dari " +
                                                            number + " (status kembali " + c.word + ")"}));
    void_entry(paid_by);
    const json detail =
        c.invoice ? ok("get_invoice_detail", {{"invoiceId", id}}) : ok("get_bill_detail", {{"billId", id}});
    EXPECT_EQ(detail[c.invoice ? "invoice" : "bill"]["status"], c.status);
  }
  expect_books_balanced();
}

// Covers three bills: goods still owed, an expense paid at once, and equipment already held in the
// asset register. The first two can be voided, and the last is refused.
TEST_F(TradeVoidTest, BillsVoidedTakeTheirPurchaseBackAtItsCost) {
  const std::string supplier = contact("CV Sumber", "supplier");
  const double on_hand = 10, cost = 1000, bought = 10, price = 1600;
  const std::string goods = product("Gula", on_hand, cost);
  const json stock_bill = bill(supplier, product_line(goods, bought, price), "inventory");
  // 10 units at 1000 and 10 at 1600 are worth 26000 together, an average of 1300.
  EXPECT_EQ(product_value(goods, "average_cost"), (on_hand * cost + bought * price) / (on_hand + bought));
  EXPECT_EQ(contact_row(supplier)["outstanding_payable"], bought * price);

  const std::string entry = entry_id("bill", stock_bill["id"]);
  EXPECT_EQ(preview(entry)["also_undone"], json::array({"Tagihan BILL-0001 ikut dibatalkan",
                                                        "Stok barang Tagihan BILL-0001 dikeluarkan lagi dari "
                                                        "persediaan"}));
  void_entry(entry);
  // The purchase leaves at its own 1600, not at the average: (26000 - 16000) / 10 = 1000, the cost
  // before the bill. Taken out at 1300, the remaining 10 units would have stayed at 1300.
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), on_hand);
  EXPECT_EQ(product_value(goods, "average_cost"), cost);
  EXPECT_EQ(ok("list_bills", {{"organizationId", org_}})[0]["status"], "void");
  EXPECT_EQ(contact_row(supplier)["outstanding_payable"], 0);
  EXPECT_EQ(sheet("2-1000"), 0);
  EXPECT_EQ(sheet("1-4000"), 0);
  EXPECT_EQ(checklist("bills"), "Semua tagihan sudah dibayar");

  // Paid at once: the detail says paid in full, as the status and the ledger
  // do; its void gives the cash back.
  const double rent = 500000;
  // No payment command runs here; the bill itself takes the 500000 out of cash, which goes from 0
  // to -500000. Voiding the bill's one entry therefore has to undo both the expense and the
  // payment.
  const json paid = bill(supplier, service_line(rent), "expense", true);
  const json detail = ok("get_bill_detail", {{"billId", paid["id"]}});
  EXPECT_EQ(detail["bill"]["status"], "paid");
  EXPECT_EQ(detail["total_paid"], rent);
  EXPECT_EQ(detail["remaining"], 0);
  EXPECT_EQ(sheet("1-1000"), -rent);
  void_entry(entry_id("bill", paid["id"]));
  EXPECT_EQ(ok("get_bill_detail", {{"billId", paid["id"]}})["bill"]["status"], "void");
  EXPECT_EQ(sheet("1-1000"), 0);
  // Two bills came before, both voided by now, and the next number is still 3: a void doesn't free
  // a number.
  EXPECT_EQ(bill(supplier, service_line(1))["bill_number"], "BILL-0003");

  // A bill the register already holds as an asset waits for that asset to go.
  const json equipment = bill(supplier, service_line(3000000), "fixed_asset");
  // source_bill_id ties the asset to the bill. That link makes the void below refuse, with a
  // message naming the asset that has to be deleted first.
  ok("create_fixed_asset", {{"input",
                             {{"organization_id", org_},
                              {"name", "Etalase"},
                              {"category", "equipment"},
                              {"acquisition_date", "2026-03-05"},
                              {"acquisition_cost", 3000000},
                              {"useful_life_months", 24},
                              {"source_bill_id", equipment["id"]}}}});
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", entry_id("bill", equipment["id"])}}),
            "Tagihan BILL-0004 sudah dicatat sebagai aset AST-0001 (Etalase). Hapus aset tersebut lebih dulu, lalu "
            "batalkan jurnal ini.");
  expect_books_balanced();
}

// Undoing a count must reverse the difference it made, not restore the old quantity, because stock
// may have moved since. The sale written between the count and its void tells the two apart.
TEST_F(TradeVoidTest, AStockCountVoidPutsTheCountedProductsBack) {
  const double cost_a = 1000, cost_b = 2500;
  const std::string a = product("Teh", 10, cost_a), b = product("Susu", 4, cost_b);
  const json counted = ok("stock_opname", {{"input",
                                            {{"organization_id", org_},
                                             {"items", json::array({{{"product_id", a}, {"physical_count", 7}},
                                                                    {{"product_id", b}, {"physical_count", 6}}})}}}});
  // Teh is 3 short at 1000 and Susu 2 over at 2500, so the count posts -3000 + 5000 = 2000 net to
  // inventory.
  const double change = (7 - 10) * cost_a + (6 - 4) * cost_b;
  EXPECT_EQ(sheet("1-4000"), change);
  // A sale after the count stays standing when the count is voided.
  invoice(contact("Bu Ani"), product_line(a, 2, 3000));

  const std::string entry = counted["journal_entry_id"];
  EXPECT_EQ(preview(entry)["also_undone"], json::array({"Stok 2 produk dikembalikan seperti sebelum stock opname"}));
  void_entry(entry);
  // Teh was counted at 7 and 2 were sold, leaving 5; giving back the 3 the count took makes 8.
  // Putting back the 10 held before the count would lose the sale.
  EXPECT_EQ(product_value(a, "quantity_on_hand"), 10 - 2);
  EXPECT_EQ(product_value(b, "quantity_on_hand"), 4);
  // The count's 2000 is gone, and what stays is the cost of the 2 units sold, -2000.
  EXPECT_EQ(sheet("1-4000"), -2 * cost_a);
  EXPECT_EQ(count("stock_count_lines"), 0);
  expect_books_balanced();
}

// What a count kept for its void (its stock moves) goes with its organization.
TEST_F(TradeVoidTest, AStockCountsRecordGoesWithItsOrganization) {
  // The count finds 4 where 10 are held, so there is a difference and a move is written. Checking
  // for that one move first keeps the zero after the deletion from passing on an empty table.
  const std::string tea = product("Teh", 10, 1000);
  ok("stock_opname",
     {{"input", {{"organization_id", org_}, {"items", json::array({{{"product_id", tea}, {"physical_count", 4}}})}}}});
  EXPECT_EQ(count("stock_moves WHERE source_type = 'stock_opname'"), 1);
  ok("delete_organization", {{"organizationId", org_}});
  EXPECT_EQ(count("stock_moves"), 0);
}

// The register and the ledger each keep the depreciation, and both must drop by one month on the
// void and regain it on the next run.
TEST_F(TradeVoidTest, ADepreciationMonthVoidedIsPostedAgainByTheRun) {
  const double cost = 1200000;
  const int life = 12;
  const json asset = ok("create_fixed_asset", {{"input",
                                                {{"organization_id", org_},
                                                 {"name", "Laptop"},
                                                 {"category", "equipment"},
                                                 {"acquisition_date", "2026-01-05"},
                                                 {"acquisition_cost", cost},
                                                 {"useful_life_months", life}}}});
  ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}});
  const double monthly = cost / life;
  // Reads the total from the asset register, so it can be set against account 1-7001 in the
  // ledger. It returns -1 if the asset is not listed, a value none of the checks expects.
  auto registered = [&] {
    for (const json& a : ok("list_fixed_assets", {{"organizationId", org_}}))
      if (a["asset"]["id"] == asset["id"]) return a["total_depreciation"].get<double>();
    return -1.0;
  };
  // 1200000 over 12 months is 100000 a month. The run to 31 March posts two months, February and
  // March, for an asset bought on 5 January: the month of purchase carries no depreciation.
  EXPECT_EQ(registered(), 2 * monthly);
  EXPECT_EQ(sheet("1-7001"), -2 * monthly);

  const std::string february =
      *sql().query_text("SELECT journal_entry_id FROM asset_depreciation WHERE period_date = '2026-02-28'");
  // The question says where the month is posted again: where the void's reversal sits, today.
  EXPECT_EQ(preview(february)["also_undone"],
            json::array({"Penyusutan Laptop bulan 2026-02 dibuka lagi di daftar aset; proses penyusutan berikutnya "
                         "memostingnya ulang bertanggal " +
                         clock::today() + ", tanggal koreksi pembatalan ini, bukan di bulan 2026-02"}));
  // February is voided while March stays posted, so the gap lies before the newest month. A run
  // that carried on from the last posted month would miss it.
  void_entry(february);
  EXPECT_EQ(registered(), monthly);
  EXPECT_EQ(sheet("1-7001"), -monthly);

  // The run posts the missing month, and only it.
  EXPECT_EQ(ok("run_depreciation", {{"organizationId", org_}, {"upToDate", "2026-03-31"}}),
            "1 jurnal penyusutan berhasil dibuat.");
  EXPECT_EQ(registered(), 2 * monthly);
  EXPECT_EQ(sheet("1-7001"), -2 * monthly);
  // Exactly one row for February shows that the month was posted again without leaving the voided
  // one beside it.
  EXPECT_EQ(count("asset_depreciation WHERE period_date = '2026-02-28'"), 1);
  expect_books_balanced();
}

// A manual entry is matched to a bank line and then voided. The bank line must survive the void
// and merely lose its match, since the money did arrive at the bank.
TEST_F(TradeVoidTest, AReconciledEntryVoidedLeavesItsBankLineOpen) {
  const std::string bank_ledger =
      *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-2000'", org_);
  const std::string bank = ok("create_bank_account", {{"input",
                                                       {{"organization_id", org_},
                                                        {"account_id", bank_ledger},
                                                        {"name", "BCA"},
                                                        {"bank_name", nullptr},
                                                        {"account_number", nullptr}}}})["id"];
  const double amount = 750000;
  // The bank line is written straight to the table with a fixed id, so the reconcile call below
  // can name it.
  sql().execute(
      "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, created_at) "
      "VALUES ('line-1', ?1, '2026-03-03', 'Setoran', ?2, 'x')",
      bank, amount);
  const std::string capital =
      *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '3-1000'", org_);
  // Debits the bank account and credits capital with the same 750000 as the bank line, so the two
  // can be matched.
  const std::string entry = ok(
      "create_journal_entry",
      {{"input",
        {{"organization_id", org_},
         {"date", "2026-03-03"},
         {"description", "Setoran modal"},
         {"lines", json::array({{{"account_id", bank_ledger}, {"debit_amount", amount}, {"credit_amount", 0}},
                                {{"account_id", capital}, {"debit_amount", 0}, {"credit_amount", amount}}})}}}})["id"];
  ok("reconcile_transaction", {{"bankTransactionId", "line-1"}, {"journalEntryId", entry}});
  EXPECT_EQ(ok("get_reconciliation_summary", {{"bankAccountId", bank}})["reconciled_count"], 1);

  EXPECT_EQ(preview(entry)["also_undone"], json::array({"Mutasi bank 2026-03-03 \"Setoran\" tidak lagi tercocokkan"}));
  void_entry(entry);
  // The line is open again: none reconciled, its 750000 outstanding, and a difference of -750000.
  const json summary = ok("get_reconciliation_summary", {{"bankAccountId", bank}});
  EXPECT_EQ(summary["reconciled_count"], 0);
  EXPECT_EQ(summary["outstanding_amount"], amount);
  EXPECT_EQ(summary["difference"], 0 - amount);
  EXPECT_EQ(ok("list_bank_transactions",
               {{"bankAccountId", bank}, {"page", nullptr}, {"pageSize", nullptr}})[0]["reconciled"],
            false);
}

// Today is in April, which is still open, but the invoice's entry is dated 10 March. The entry's
// own month decides, so the void is refused although its reversal would land in an open month.
TEST_F(TradeVoidTest, AClosedMonthRefusesEveryPartOfAVoid) {
  const std::string customer = contact("Bu Sari");
  const json inv = invoice(customer, service_line(100000));
  ok("finalize_closing",
     {{"organizationId", org_}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-31"}, {"periodType", "monthly"}});
  const std::string entry = entry_id("invoice", inv["id"]);
  EXPECT_EQ(preview(entry)["refusal"], "Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.");
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", entry}}),
            "Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.");
  // The refusal must leave both sides alone: the invoice stays unpaid, and no entry is marked
  // voided or written as a reversal.
  EXPECT_EQ(ok("get_invoice_detail", {{"invoiceId", inv["id"]}})["invoice"]["status"], "unpaid");
  EXPECT_EQ(count("journal_entries WHERE source_type IN ('voided', 'reversal')"), 0);
}

// The dashboard shows a sale at what the customer owes, not at the entry's
// debit total (which holds the cost of the goods too); a bill at its amount;
// a payment and a manual entry at their debit total as before.
TEST_F(TradeVoidTest, RecentActivityShowsADocumentAtItsAmount) {
  // 3 units at 4000 are 12000 for the customer. The entry also debits their cost of 3 * 1500 =
  // 4500, so its debit total of 16500 would be the wrong figure to show.
  const double cost = 1500, price = 4000, sold = 3;
  const std::string goods = product("Kopi", 10, cost);
  const std::string customer = contact("Bu Sari");
  const json inv = invoice(customer, product_line(goods, sold, price));
  const json owed = bill(customer, service_line(250000));
  pay_invoice(inv["id"], 5000, "2026-03-25");
  // Keyed by description, so the comparison doesn't depend on the order in which the dashboard
  // lists the entries. It also fails if an extra entry with another description appears.
  std::map<std::string, double> shown;
  const json extra = ok("get_dashboard_extra", {{"organizationId", org_}});
  for (const json& t : extra["recent_transactions"]) shown[t["description"]] = t["amount"];
  EXPECT_EQ(shown, (std::map<std::string, double>{{"Faktur INV-0001", sold * price},
                                                  {"Pembelian BILL-0001", 250000},
                                                  {"Terima sebagian INV-0001 (Rp 5.000)", 5000}}));
}

// A void applied twice (as another device's void arriving after the voided
// entry's own record did) gives nothing back twice.
TEST_F(TradeVoidTest, ApplyingAVoidAgainChangesNothing) {
  const std::string goods = product("Kopi", 10, 1000);
  const json inv = invoice(contact("Bu Sari"), product_line(goods, 3, 5000));
  const std::string entry = entry_id("invoice", inv["id"]);
  void_entry(entry);
  // Taken after the first void, so the 3 units are already back. Applied again in full, the second
  // void would lift the stock from 10 to 13.
  const double on_hand = product_value(goods, "quantity_on_hand");
  const int64_t entries = count("journal_entries");
  {
    // Calls the journal function directly, because delete_journal_entry refuses an entry that is
    // already voided. The inner block ends the transaction and lets go of the connection before
    // the checks read.
    auto conn = db_->lock();
    db::Transaction tx(*conn);
    commands::journal::void_entry(*conn, entry, "2026-04-20");
    tx.commit();
  }
  EXPECT_EQ(product_value(goods, "quantity_on_hand"), on_hand);
  EXPECT_EQ(count("journal_entries"), entries);
  // The entry must still remember that it came from an invoice. A second void that recorded the
  // current source type again would overwrite that with the voided mark.
  EXPECT_EQ(sql().query_text("SELECT voided_source_type FROM journal_entries WHERE id = ?1", entry), "invoice");
}

}  // namespace
}  // namespace brivel::testing
