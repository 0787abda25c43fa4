// One full trading cycle through the bridge: stock bought on credit, sold on
// credit, both settled in two payments, with the journal, stock, outstanding
// amounts, movements and month-end checklist checked at every step.
#include "trade_support.hpp"

namespace brivel::testing {
namespace {

using Lines = std::vector<PostedLine>;

class TradeCycleTest : public TradeTest {};

// Returns the first item of the given type, or null when there is none. Looking up a field on that
// null result yields null again, so a missing item fails the comparison instead of throwing.
json checklist_item(const json& checklist, const std::string& type) {
  for (const auto& item : checklist["items"])
    if (item["item_type"] == type) return item;
  return json();
}

TEST_F(TradeCycleTest, BuySellAndSettleKeepsStockCostAndBooksRight) {
  // The figures make the sale of 12 exceed both the opening 5 and the bought 10, so it must draw
  // on stock from both. The steps below also depend on order, since they expect journal numbers 1
  // to 6 in sequence.
  const double opening_qty = 5, opening_cost = 800;
  const double bought_qty = 10, bought_price = 1000;
  const double sold_qty = 12, sale_price = 1500, service_fee = 2000;

  const std::string supplier = contact("PT Sumber Kopi", "supplier");
  const std::string customer = contact("Warung Bu Sri", "customer");
  const std::string kopi = product("Kopi Bubuk", opening_qty, opening_cost, sale_price);

  // ---- the purchase: unpaid inventory bill ----
  const json b = bill(supplier,
                      json::array({{{"product_id", kopi},
                                    {"description", "Kopi bubuk 10 pcs"},
                                    {"quantity", bought_qty},
                                    {"unit_price", bought_price}}}),
                      "inventory");
  EXPECT_EQ(b["bill_number"], "BILL-0001");
  EXPECT_EQ(b["status"], "unpaid");
  EXPECT_EQ(b["category"], "inventory");
  // The reply to a creation leaves the contact name null; the detail call near the end returns it
  // filled in.
  EXPECT_TRUE(b["contact_name"].is_null());
  const double bill_total = bought_qty * bought_price;
  EXPECT_DOUBLE_EQ(b["total_amount"], bill_total);

  // Weighted average of old and new stock: (5 * 800 + 10 * 1000) / 15 = 933.33 and so on. The
  // fraction does not end, hence the tolerance in the check below.
  const double average = (opening_qty * opening_cost + bought_qty * bought_price) / (opening_qty + bought_qty);
  EXPECT_DOUBLE_EQ(product_value(kopi, "quantity_on_hand"), opening_qty + bought_qty);
  EXPECT_NEAR(product_value(kopi, "average_cost"), average, 1e-9);

  const std::string bill_entry = entry_id("bill", b["id"]);
  // The first entry is the bill's, although the product was created before it with opening stock:
  // that stock is not posted to the journal.
  EXPECT_EQ(entry_text(bill_entry, "entry_number"), "1");
  EXPECT_EQ(entry_text(bill_entry, "description"), "Pembelian BILL-0001");
  // Compared as a vector, so the number of lines and their order matter as well as their content.
  EXPECT_EQ(lines_of(bill_entry),
            (Lines{{"1-4000", bill_total, 0, "Persediaan BILL-0001"}, {"2-1000", 0, bill_total, "Utang BILL-0001"}}));

  // ---- the sale: one product line and one service line ----
  const json inv = invoice(
      customer,
      json::array(
          {{{"product_id", kopi}, {"description", "Kopi bubuk"}, {"quantity", sold_qty}, {"unit_price", sale_price}},
           {{"description", "Ongkos antar"}, {"quantity", 1}, {"unit_price", service_fee}}}));
  const double invoice_total = sold_qty * sale_price + 1 * service_fee;
  // Only the product line has a cost: 12 units at the average, 14000 / 15 each, give 11200. The
  // delivery fee adds to the invoice total of 20000 but not to this.
  const double cost_of_goods = sold_qty * average;
  EXPECT_EQ(inv["invoice_number"], "INV-0001");
  EXPECT_EQ(inv["status"], "unpaid");
  EXPECT_DOUBLE_EQ(inv["total_amount"], invoice_total);
  // Fatal on purpose, because indexing past the end of a const array below would be undefined.
  ASSERT_EQ(inv["lines"].size(), 2u);
  EXPECT_EQ(inv["lines"][0]["product_name"], "Kopi Bubuk");
  EXPECT_EQ(inv["lines"][0]["description"], "Kopi bubuk");
  EXPECT_DOUBLE_EQ(inv["lines"][0]["amount"], sold_qty * sale_price);
  // The service line was sent without a product_id, yet the reply must hold the key with a null
  // value.
  EXPECT_TRUE(inv["lines"][1]["product_id"].is_null());
  EXPECT_TRUE(inv["lines"][1]["product_name"].is_null());

  EXPECT_DOUBLE_EQ(product_value(kopi, "quantity_on_hand"), opening_qty + bought_qty - sold_qty);
  EXPECT_NEAR(product_value(kopi, "average_cost"), average, 1e-9) << "a sale never moves the average";

  const std::string sale_entry = entry_id("invoice", inv["id"]);
  EXPECT_EQ(entry_text(sale_entry, "entry_number"), "2");
  EXPECT_EQ(entry_text(sale_entry, "description"), "Faktur INV-0001");
  // Two balanced pairs in one entry: 20000 from receivable to revenue, and 11200 from inventory to
  // cost of goods.
  EXPECT_EQ(lines_of(sale_entry), (Lines{{"1-3000", invoice_total, 0, "Piutang INV-0001"},
                                         {"4-1000", 0, invoice_total, "Pendapatan INV-0001"},
                                         {"5-2000", cost_of_goods, 0, "HPP INV-0001"},
                                         {"1-4000", 0, cost_of_goods, "Keluar persediaan INV-0001"}}));
  // The reply must carry the timestamp that was stored, not a separate reading of the clock.
  EXPECT_EQ(sql().query_text("SELECT created_at FROM invoices WHERE id = ?1", inv["id"].get<std::string>()),
            inv["created_at"].get<std::string>());

  // ---- outstanding amounts and the month's checklist before any payment ----
  auto outstanding = [&](const std::string& id) {
    // Asks the bridge again at each use, so the same lambda shows the amounts after every payment.
    // The pair is receivable first, payable second.
    for (const auto& c : ok("list_contacts", {{"organizationId", org_}}))
      if (c["id"] == id)
        return std::make_pair(c["outstanding_receivable"].get<double>(), c["outstanding_payable"].get<double>());
    // A contact absent from the list gives -1 for both, which none of the expected amounts can
    // equal.
    return std::make_pair(-1.0, -1.0);
  };
  EXPECT_EQ(outstanding(customer), std::make_pair(invoice_total, 0.0));
  EXPECT_EQ(outstanding(supplier), std::make_pair(0.0, bill_total));

  const json march = {{"organizationId", org_}, {"periodStart", "2026-03-01"}, {"periodEnd", "2026-03-31"}};
  json checklist = ok("get_closing_checklist", march);
  EXPECT_EQ(checklist_item(checklist, "invoices")["description"], "1 faktur belum dilunasi");
  EXPECT_EQ(checklist_item(checklist, "bills")["description"], "1 tagihan belum dibayar");
  EXPECT_EQ(checklist_item(checklist, "entries")["description"], "2 transaksi tercatat");
  // True even with an unpaid invoice and an unpaid bill: open documents are reported but do not
  // hold up the month's closing.
  EXPECT_TRUE(checklist["all_resolved"]);

  // ---- the customer pays in two parts ----
  const double first_receipt = 5000.75;
  EXPECT_EQ(pay_invoice(inv["id"], first_receipt), "partial");
  // Both receipts are filed under the invoice's id, so the lookup must follow each payment
  // directly. It yields entry 3 here and entry 4 after the second receipt.
  const std::string receipt1 = entry_id("payment", inv["id"]);
  EXPECT_EQ(entry_text(receipt1, "entry_number"), "3");
  // The odd 75 cents check the Indonesian format, with a dot for thousands and a comma for
  // decimals. The bill's first payment of 4000 checks that whole amounts show no decimals.
  EXPECT_EQ(entry_text(receipt1, "description"), "Terima sebagian INV-0001 (Rp 5.000,75)");
  EXPECT_EQ(lines_of(receipt1), (Lines{{"1-1000", first_receipt, 0, "Kas masuk INV-0001"},
                                       {"1-3000", 0, first_receipt, "Pelunasan piutang INV-0001"}}));
  json detail = ok("get_invoice_detail", {{"invoiceId", inv["id"]}});
  EXPECT_EQ(detail["invoice"]["status"], "partial");
  EXPECT_EQ(detail["invoice"]["contact_name"], "Warung Bu Sri");
  // The invoice inside the detail reply has an empty lines array, unlike the creation reply with
  // its two lines.
  EXPECT_TRUE(detail["invoice"]["lines"].empty());
  EXPECT_DOUBLE_EQ(detail["total_paid"], first_receipt);
  EXPECT_DOUBLE_EQ(detail["remaining"], invoice_total - first_receipt);
  // Exact comparison works because 5000.75 and the remaining 14999.25 are both represented exactly
  // in binary.
  EXPECT_EQ(outstanding(customer).first, invoice_total - first_receipt) << "a partial invoice counts what remains";

  EXPECT_EQ(pay_invoice(inv["id"], invoice_total - first_receipt, "2026-03-25"), "paid");
  const std::string receipt2 = entry_id("payment", inv["id"]);
  EXPECT_EQ(entry_text(receipt2, "entry_number"), "4");
  // The payment that clears the balance gets a different description, without an amount.
  EXPECT_EQ(entry_text(receipt2, "description"), "Pelunasan INV-0001");
  detail = ok("get_invoice_detail", {{"invoiceId", inv["id"]}});
  ASSERT_EQ(detail["payments"].size(), 2u);
  EXPECT_DOUBLE_EQ(detail["payments"][0]["amount"], first_receipt);
  EXPECT_NEAR(detail["remaining"].get<double>(), 0, 1e-6);
  EXPECT_EQ(outstanding(customer).first, 0);

  // ---- the supplier is paid in two parts ----
  const double first_payment = 4000;
  EXPECT_EQ(pay_bill(b["id"], first_payment), "partial");
  const std::string payment1 = entry_id("payment", b["id"]);
  EXPECT_EQ(entry_text(payment1, "entry_number"), "5");
  EXPECT_EQ(entry_text(payment1, "description"), "Bayar sebagian BILL-0001 (Rp 4.000)");
  // The mirror of a receipt: the payable is debited and cash is credited, leaving 6000 of 10000
  // open.
  EXPECT_EQ(lines_of(payment1), (Lines{{"2-1000", first_payment, 0, "Bayar utang BILL-0001"},
                                       {"1-1000", 0, first_payment, "Kas keluar BILL-0001"}}));
  EXPECT_EQ(outstanding(supplier).second, bill_total - first_payment);

  EXPECT_EQ(pay_bill(b["id"], bill_total - first_payment), "paid");
  const std::string payment2 = entry_id("payment", b["id"]);
  EXPECT_EQ(entry_text(payment2, "entry_number"), "6");
  EXPECT_EQ(entry_text(payment2, "description"), "Pelunasan BILL-0001");
  json bill_detail = ok("get_bill_detail", {{"billId", b["id"]}});
  EXPECT_EQ(bill_detail["bill"]["status"], "paid");
  EXPECT_EQ(bill_detail["bill"]["contact_name"], "PT Sumber Kopi");
  EXPECT_DOUBLE_EQ(bill_detail["total_paid"], bill_total);
  EXPECT_EQ(outstanding(supplier).second, 0);

  // ---- what the rest of the system reads back ----
  const json movements = ok("get_product_mutations", {{"productId", kopi}});
  // Only the purchase and the sale count as movements; the opening stock and the four payments do
  // not appear.
  ASSERT_EQ(movements.size(), 2u);
  // The newest movement comes first, and stock going out is negative. Whole objects are compared,
  // so an extra field would fail the check too.
  EXPECT_EQ(movements[0], json({{"date", "2026-03-10"},
                                {"description", "Faktur INV-0001"},
                                {"quantity_change", -sold_qty},
                                {"source_type", "sale"}}));
  EXPECT_EQ(movements[1], json({{"date", "2026-03-05"},
                                {"description", "Pembelian BILL-0001"},
                                {"quantity_change", bought_qty},
                                {"source_type", "purchase"}}));
  // The price on the bill, 1000, not the average cost of about 933.33.
  EXPECT_DOUBLE_EQ(ok("get_last_purchase_price", {{"productId", kopi}}), bought_price);

  checklist = ok("get_closing_checklist", march);
  EXPECT_EQ(checklist_item(checklist, "invoices")["description"], "Semua faktur sudah dilunasi");
  EXPECT_EQ(checklist_item(checklist, "bills")["description"], "Semua tagihan sudah dibayar");
  EXPECT_EQ(checklist_item(checklist, "entries")["description"], "6 transaksi tercatat");
  EXPECT_TRUE(checklist["all_resolved"]);

  // Cash: the receipts in, the payments out; receivable and payable settled.
  auto balance = [&](const std::string& code) {
    // Debits minus credits, so a liability with money owed comes out negative. An account without
    // lines gives 0, while a query without a value gives NAN, which fails every EXPECT_NEAR.
    return sql()
        .query_real(
            "SELECT COALESCE(SUM(jl.debit_amount - jl.credit_amount), 0) FROM journal_lines jl "
            "JOIN accounts a ON a.id = jl.account_id WHERE a.code = ?1",
            code)
        .value_or(NAN);
  };
  EXPECT_NEAR(balance("1-1000"), invoice_total - bill_total, 1e-6);
  EXPECT_NEAR(balance("1-3000"), 0, 1e-6);
  EXPECT_NEAR(balance("2-1000"), 0, 1e-6);
  // This is 10000 - 11200 = -1200, because the opening stock worth 4000 was not posted. Adding it
  // gives 2800, the value of the 3 units left at average cost.
  EXPECT_NEAR(balance("1-4000"), bill_total - cost_of_goods, 1e-6);

  // Creations are audited; payments are not.
  EXPECT_EQ(count("audit_log WHERE entity_type = 'bill' AND description = 'Tagihan BILL-0001'"), 1);
  EXPECT_EQ(count("audit_log WHERE entity_type = 'invoice' AND description = 'Faktur INV-0001'"), 1);
  EXPECT_EQ(count("audit_log WHERE entity_type = 'product' AND description = 'Produk: Kopi Bubuk'"), 1);
  EXPECT_EQ(count("audit_log WHERE entity_type = 'contact'"), 2);
  // The total closes the gap left by the counts above: one bill, one invoice, one product and two
  // contacts make 5, so no payment added a row.
  EXPECT_EQ(count("audit_log"), 5);

  EXPECT_EQ(count("journal_entries"), 6);
  expect_books_balanced();
}

}  // namespace
}  // namespace brivel::testing
