// The page's one way into the backend: `invoke` (program commands and "shell:" commands),
// `open` for URLs, and the call functions of the frequently used commands.
// Invariants: a call function queues its sync records only after its command has
// succeeded, and a failed command queues nothing; once the command has succeeded the call
// resolves with its result, whatever becomes of the queueing (the sync client owes a full
// push for what it could not store), so a stored document is never reported as failed and
// never invites a second save; a save queues only the rows it created or changed, never
// every journal entry again, so it costs the same on small and large books.
import { invoke } from './transport';
import { queueSync, syncCreatedJournal, syncNewJournals } from './syncClient';
import type {
  Account,
  Bill,
  BillDetail,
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
  StockMutation,
  StockOpnameInput,
  StockOpnameResult,
  UpdateProductInput,
} from './contract';

export type { Args, Json } from './transport';

// The records and the command map live in the contract; this re-export serves the pages
// that take their records from the bridge module.
export type * from './contract';

// ---- Call functions ----

export function getOrganization(): Promise<Organization | null> {
  return invoke('get_organization', {});
}

export function listAccounts(organizationId: string): Promise<Account[]> {
  return invoke('list_accounts', { organizationId });
}

export async function createAccount(input: CreateAccountInput): Promise<Account> {
  const result = await invoke('create_account', { input });
  queueSync('account', result.id, 'create', result);
  return result;
}

export async function createJournalEntry(input: CreateJournalEntryInput): Promise<JournalEntry> {
  const result = await invoke('create_journal_entry', { input });
  await syncCreatedJournal(result, input.organization_id);
  return result;
}

export function listJournalEntries(organizationId: string, page?: number | null, pageSize?: number | null): Promise<JournalEntry[]> {
  return invoke('list_journal_entries', { organizationId, page: page || null, pageSize: pageSize || null });
}

export function getDashboardMetrics(organizationId: string): Promise<DashboardMetrics> {
  return invoke('get_dashboard_metrics', { organizationId });
}

export async function createContact(input: CreateContactInput): Promise<Contact> {
  const result = await invoke('create_contact', { input });
  queueSync('contact', result.id, 'create', result);
  return result;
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

export async function createInvoice(input: CreateInvoiceInput): Promise<Invoice> {
  const result = await invoke('create_invoice', { input });
  queueSync('invoice', result.id, 'create', result);
  await syncNewJournals(input.organization_id);
  return result;
}

export function listInvoices(organizationId: string): Promise<Invoice[]> {
  return invoke('list_invoices', { organizationId });
}

export async function recordInvoicePayment(invoiceId: string, amount: number, date: string, organizationId: string): Promise<string> {
  const status = await invoke('record_invoice_payment', {
    input: { invoice_id: invoiceId, amount, date, organization_id: organizationId },
  });
  queueSync('invoice', invoiceId, 'update', { payment_amount: amount, payment_date: date });
  await syncNewJournals(organizationId);
  return status;
}

export function getInvoiceDetail(invoiceId: string): Promise<InvoiceDetail> {
  return invoke('get_invoice_detail', { invoiceId });
}

export async function createBill(input: CreateBillInput): Promise<Bill> {
  const result = await invoke('create_bill', { input });
  queueSync('bill', result.id, 'create', result);
  await syncNewJournals(input.organization_id);
  return result;
}

export function listBills(organizationId: string): Promise<Bill[]> {
  return invoke('list_bills', { organizationId });
}

export async function recordBillPayment(billId: string, amount: number, date: string, organizationId: string): Promise<string> {
  const status = await invoke('record_bill_payment', {
    input: { bill_id: billId, amount, date, organization_id: organizationId },
  });
  queueSync('bill', billId, 'update', { payment_amount: amount, payment_date: date });
  await syncNewJournals(organizationId);
  return status;
}

export function getBillDetail(billId: string): Promise<BillDetail> {
  return invoke('get_bill_detail', { billId });
}
