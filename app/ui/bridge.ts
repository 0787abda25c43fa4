// The page's one way into the backend: `invoke` (program commands and "shell:" commands)
// and the call functions of the frequently used commands.
// Invariants: what a write queues for sync is the contract's (`commandSync`, written from
// the bridge table), and `invoke` alone queues it, so a call function queues nothing of its
// own; records are queued only after the command has succeeded, in the contract's order, and
// a failed command queues nothing; once the command has succeeded the call resolves with its
// result, whatever becomes of the queueing (the sync client owes a full push for what it
// could not store), so a stored document is never reported as failed and never invites a
// second save; a save queues only the rows it created or changed, never every journal entry
// again, so it costs the same on small and large books.
import { send } from './transport';
import { owePush, queueRowRecord, queueSync, syncCreatedJournal, syncNewJournals } from './syncClient';
import { commandSync } from './contract';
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
  SyncStep,
  UpdateProductInput,
} from './contract';


// ---- Calls, and the sync records a write queues ----

const syncSteps: Partial<Record<CommandName, readonly SyncStep[]>> = commandSync;

// The value at a step's path: `result[.field...]` or `argumentKey[.field...]`.
function valueAt(path: string, args: object, result: unknown): unknown {
  const [head, ...fields] = path.split('.');
  let value: unknown = head === 'result' ? result : (args as Record<string, unknown>)[head];
  for (const field of fields) value = (value as Record<string, unknown>)[field];
  return value;
}

async function queueStep(step: SyncStep, args: object, result: unknown): Promise<void> {
  const at = (path: string) => valueAt(path, args, result);
  switch (step.queue) {
    case 'row': {
      const data = typeof step.data === 'string' ? at(step.data) : Object.fromEntries(Object.entries(step.data).map(([field, path]) => [field, at(path)]));
      queueSync(step.entity, at(step.id) as string, step.action, data);
      return;
    }
    case 'record':
      if (!(await queueRowRecord(step.entity, at(step.id) as string, step.action))) throw new Error('record not queued');
      return;
    case 'records':
      for (const id of at(step.ids) as string[]) {
        if (!(await queueRowRecord(step.entity, id, step.action))) throw new Error('record not queued');
      }
      return;
    case 'new_journals':
      return syncNewJournals(at(step.organization) as string);
    case 'created_journal':
      return syncCreatedJournal(at(step.entry) as { id: string }, at(step.organization) as string);
  }
}

/**
 * Calls a backend or shell command; resolves with its result, rejects with its error text.
 * After a write has succeeded, queues the records the contract lists for it, step by step.
 */
export async function invoke<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): Promise<ResultOf<K>> {
  const result = await send(cmd, ...rest);
  const args: object = rest[0] ?? {};
  for (const step of syncSteps[cmd] ?? []) {
    try {
      await queueStep(step, args, result);
    } catch (e) {
      // Only an answer without the value a step names gets here: that row goes by the full push.
      console.error(`[Sync] ${cmd}: could not queue ${step.queue}:`, e);
      owePush(`${cmd} answered without the values its sync records need`);
    }
  }
  return result;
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
