// Trade: contacts, products and their stock, sales invoices, purchase bills,
// expenses, and the month-end closing checklist. Each document that moves
// money posts its journal entry through ledger/posting.

#include "commands/ledger/void_effects.hpp"
#include "commands/tables.hpp"
#include "commands/trade/bills.hpp"
#include "commands/trade/closing_checklist.hpp"
#include "commands/trade/contacts.hpp"
#include "commands/trade/document_voids.hpp"
#include "commands/trade/expenses.hpp"
#include "commands/trade/invoices.hpp"
#include "commands/trade/products.hpp"

namespace brivel::commands {

void register_trade_commands(bridge::Bridge& b) {
  // What a void of an invoice's, a bill's, a payment's or a stock count's entry also undoes.
  void_effects::add("trade", {&document_voids::check, &document_voids::describe, &document_voids::undo});

  b.add_text<std::vector<invoices::Invoice>>("list_invoices", &invoices::list_invoices, {"organizationId"});
  b.add("list_invoice_page", &invoices::list_invoice_page, {"organizationId", "search", "page", "pageSize"});
  b.add("create_invoice", &invoices::create_invoice, {"input"});
  b.add("get_invoice_detail", &invoices::get_invoice_detail, {"invoiceId"});
  b.add("record_invoice_payment", &invoices::record_invoice_payment, {"input"});

  b.add("list_bills", &bills::list_bills, {"organizationId"});
  b.add("list_bill_page", &bills::list_bill_page, {"organizationId", "search", "page", "pageSize"});
  b.add("create_bill", &bills::create_bill, {"input"});
  b.add("get_bill_detail", &bills::get_bill_detail, {"billId"});
  b.add("record_bill_payment", &bills::record_bill_payment, {"input"});

  b.add("list_expenses", &expenses::list_expenses, {"organizationId"});
  b.add("list_expense_page", &expenses::list_expense_page, {"organizationId", "page", "pageSize"});
  b.add("create_expense", &expenses::create_expense, {"input"});

  b.add("list_contacts", &contacts::list_contacts, {"organizationId", "search", "contactType"});
  b.add("create_contact", &contacts::create_contact, {"input"});
  b.add("update_contact", &contacts::update_contact, {"input"});
  b.add("delete_contact", &contacts::delete_contact, {"contactId"});
  b.add("import_contacts_csv", &contacts::import_contacts_csv, {"input"});

  b.add("list_products", &products::list_products, {"organizationId"});
  b.add("create_product", &products::create_product, {"input"});
  b.add("update_product", &products::update_product, {"input"});
  // A product is never removed, only set inactive (documents name it): that row travels.
  b.add("delete_product", &products::delete_product, {"productId"});
  b.add("get_product_summary", &products::get_product_summary, {"organizationId"});
  b.add("get_product_mutations", &products::get_product_mutations, {"productId"});
  b.add("get_last_purchase_price", &products::get_last_purchase_price, {"productId"});
  b.add("record_product_sale", &products::record_product_sale, {"productId", "quantity"});
  b.add("record_product_purchase", &products::record_product_purchase, {"productId", "quantity", "costPerUnit"});
  b.add("import_products_csv", &products::import_products_csv, {"input"});
  b.add("stock_opname", &products::stock_opname, {"input"});

  // The checklist reads bills and invoices; it lives with the trade commands.
  b.add("get_closing_checklist", &closing::get_closing_checklist, {"organizationId", "periodStart", "periodEnd"});
}

}  // namespace brivel::commands
