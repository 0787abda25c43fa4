// The page's one way into the backend: `invoke` (program commands and "shell:" commands)
// and the call functions of the frequently used commands.
// Invariants: a call queues nothing for sync: every write a command makes to a table that
// travels is recorded by the books themselves in their outbox, in the command's own
// transaction, and the sync client pushes what the outbox holds; a call resolves with the
// command's result or rejects with its error text.
import { send } from './transport';
import type {
  Account,
  ArgsParam,
  Bill,
  BillDetail,
  CommandName,
  Contact,
  CreateAccountInput,
  CreateBillInput,
  CreateContactInput,
  CreateInvoiceInput,
  CreateJournalEntryInput,
  DashboardMetrics,
  Invoice,
  InvoiceDetail,
  JournalEntry,
  Organization,
  Product,
  ProductSummary,
  ResultOf,
  StockMutation,
  StockOpnameInput,
  StockOpnameResult,
  UpdateProductInput,
} from './contract';

/** Calls a backend or shell command; resolves with its result, rejects with its error text. */
export function invoke<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): Promise<ResultOf<K>> {
  return send(cmd, ...rest);
}

// ---- Call functions ----

export function getOrganization(): Promise<Organization | null> {
  return invoke('get_organization', {});
}

export function listAccounts(organizationId: string): Promise<Account[]> {
  return invoke('list_accounts', { organizationId });
}

export function createAccount(input: CreateAccountInput): Promise<Account> {
  return invoke('create_account', { input });
}

export function createJournalEntry(input: CreateJournalEntryInput): Promise<JournalEntry> {
  return invoke('create_journal_entry', { input });
}

export function listJournalEntries(organizationId: string, page?: number | null, pageSize?: number | null): Promise<JournalEntry[]> {
  return invoke('list_journal_entries', { organizationId, page: page || null, pageSize: pageSize || null });
}

export function getDashboardMetrics(organizationId: string): Promise<DashboardMetrics> {
  return invoke('get_dashboard_metrics', { organizationId });
}

export function createContact(input: CreateContactInput): Promise<Contact> {
  return invoke('create_contact', { input });
}

export function listContacts(organizationId: string, search?: string | null, contactType?: string | null): Promise<Contact[]> {
  return invoke('list_contacts', { organizationId, search: search || null, contactType: contactType || null });
}

export function listProducts(organizationId: string): Promise<Product[]> {
  return invoke('list_products', { organizationId });
}

export function getProductSummary(organizationId: string): Promise<ProductSummary> {
  return invoke('get_product_summary', { organizationId });
}

export function getProductMutations(productId: string): Promise<StockMutation[]> {
  return invoke('get_product_mutations', { productId });
}

export function updateProduct(input: UpdateProductInput): Promise<null> {
  return invoke('update_product', { input });
}

export function deleteProduct(productId: string): Promise<null> {
  return invoke('delete_product', { productId });
}

export function stockOpname(input: StockOpnameInput): Promise<StockOpnameResult> {
  return invoke('stock_opname', { input });
}

export function createInvoice(input: CreateInvoiceInput): Promise<Invoice> {
  return invoke('create_invoice', { input });
}

export function listInvoices(organizationId: string): Promise<Invoice[]> {
  return invoke('list_invoices', { organizationId });
}

export function recordInvoicePayment(invoiceId: string, amount: number, date: string, organizationId: string): Promise<string> {
  return invoke('record_invoice_payment', {
    input: { invoice_id: invoiceId, amount, date, organization_id: organizationId },
  });
}

export function getInvoiceDetail(invoiceId: string): Promise<InvoiceDetail> {
  return invoke('get_invoice_detail', { invoiceId });
}

export function createBill(input: CreateBillInput): Promise<Bill> {
  return invoke('create_bill', { input });
}

export function listBills(organizationId: string): Promise<Bill[]> {
  return invoke('list_bills', { organizationId });
}

export function recordBillPayment(billId: string, amount: number, date: string, organizationId: string): Promise<string> {
  return invoke('record_bill_payment', {
    input: { bill_id: billId, amount, date, organization_id: organizationId },
  });
}

export function getBillDetail(billId: string): Promise<BillDetail> {
  return invoke('get_bill_detail', { billId });
}
