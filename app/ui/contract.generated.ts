// The page's command contract, written from the bridge table by `make contract`: do not edit
// it by hand (a backend test fails while it differs from the table, naming the first difference).
// Every command the page may call, with the argument object it sends and the result it gets
// back; the records those carry, with the snake_case keys the backend encodes (an optional
// value is `T | null`, and an argument or input field the bridge accepts absent is `key?:`).

/** One command: the argument object it takes and the result it resolves with. */
export interface Cmd<A, R> {
  args: A;
  result: R;
}

/** The argument object of a command that reads no page argument. */
export type NoArgs = Record<string, never>;

export type Period = 'month' | 'quarter' | 'year';

export type ReportType = 'income_statement' | 'balance_sheet' | 'trial_balance' | 'cash_flow';

export interface Organization {
  id: string;
  name: string;
  business_type: string;
  fiscal_year_start: number;
  currency: string;
  tax_regime: string;
  onboarding_complete: boolean;
  created_at: string;
  updated_at: string;
}

export interface CreateOrganizationInput {
  name: string;
  business_type: string;
  id?: string | null;
}

export interface Account {
  id: string;
  organization_id: string;
  code: string;
  name: string;
  account_type: string;
  parent_id: string | null;
  is_active: boolean;
}

export interface CreateAccountInput {
  organization_id: string;
  code: string;
  name: string;
  account_type: string;
  parent_id?: string | null;
}

export interface JournalLine {
  id: string;
  account_id: string;
  account_name: string | null;
  account_code: string | null;
  debit_amount: number;
  credit_amount: number;
  description: string | null;
}

export interface JournalEntry {
  id: string;
  organization_id: string;
  entry_number: number;
  date: string;
  description: string;
  source_type: string | null;
  source_id: string | null;
  lines: JournalLine[];
  is_voided: boolean;
  warnings: string[];
  created_at: string;
}

export interface CreateJournalLineInput {
  account_id: string;
  debit_amount: number;
  credit_amount: number;
  description?: string | null;
}

export interface CreateJournalEntryInput {
  organization_id: string;
  date: string;
  description: string;
  lines: CreateJournalLineInput[];
}

export interface VoidPreview {
  refusal: string | null;
  also_undone: string[];
}

export interface AdjustmentLine {
  account_code: string;
  account_name: string;
  debit_amount: number;
  credit_amount: number;
  description: string | null;
}

export interface AdjustmentEntry {
  id: string;
  entry_number: number;
  date: string;
  description: string;
  source_type: string;
  total: number;
  lines: AdjustmentLine[];
}

export interface AdjustmentLineInput {
  account_id: string;
  debit_amount: number;
  credit_amount: number;
  description?: string | null;
}

export interface CreateAdjustmentInput {
  organization_id: string;
  date: string;
  description: string;
  lines: AdjustmentLineInput[];
}

export interface ScheduledTransaction {
  id: string;
  organization_id: string;
  description: string;
  account_code: string;
  account_name: string;
  amount: number;
  frequency: string;
  day_of_month: number;
  next_due_date: string;
  is_active: boolean;
  created_at: string;
}

export interface CreateScheduledInput {
  organization_id: string;
  description: string;
  account_code: string;
  amount: number;
  frequency: string;
  day_of_month: number;
  start_date: string;
}

export interface InvoiceLine {
  id: string;
  product_id: string | null;
  product_name: string | null;
  description: string;
  quantity: number;
  unit_price: number;
  amount: number;
}

export interface Invoice {
  id: string;
  organization_id: string;
  invoice_number: string;
  contact_id: string;
  contact_name: string | null;
  date: string;
  due_date: string;
  status: string;
  total_amount: number;
  notes: string | null;
  lines: InvoiceLine[];
  created_at: string;
  warnings: string[];
}

export interface InvoicePage {
  rows: Invoice[];
  total_count: number;
  match_count: number;
  page: number;
  page_size: number;
}

export interface CreateInvoiceLineInput {
  product_id?: string | null;
  description: string;
  quantity: number;
  unit_price: number;
}

export interface CreateInvoiceInput {
  organization_id: string;
  contact_id: string;
  date: string;
  due_date: string;
  notes?: string | null;
  lines: CreateInvoiceLineInput[];
}

export interface InvoicePayment {
  id: string;
  invoice_id: string;
  amount: number;
  date: string;
  created_at: string;
}

export interface InvoiceDetail {
  invoice: Invoice;
  payments: InvoicePayment[];
  total_paid: number;
  remaining: number;
}

export interface RecordPaymentInput {
  invoice_id: string;
  amount: number;
  date: string;
  organization_id: string;
}

export interface Bill {
  id: string;
  organization_id: string;
  bill_number: string;
  contact_id: string;
  contact_name: string | null;
  date: string;
  due_date: string;
  status: string;
  total_amount: number;
  category: string | null;
  notes: string | null;
  created_at: string;
}

export interface BillPage {
  rows: Bill[];
  total_count: number;
  match_count: number;
  page: number;
  page_size: number;
}

export interface CreateBillLineInput {
  product_id?: string | null;
  description: string;
  quantity: number;
  unit_price: number;
}

export interface CreateBillInput {
  organization_id: string;
  contact_id: string;
  date: string;
  due_date: string;
  notes?: string | null;
  category?: string | null;
  is_paid?: boolean | null;
  lines: CreateBillLineInput[];
}

export interface BillPayment {
  id: string;
  bill_id: string;
  amount: number;
  date: string;
  notes: string | null;
  created_at: string;
}

export interface BillDetail {
  bill: Bill;
  payments: BillPayment[];
  total_paid: number;
  remaining: number;
}

export interface RecordBillPaymentInput {
  bill_id: string;
  amount: number;
  date: string;
  organization_id: string;
}

export interface Expense {
  id: string;
  organization_id: string;
  date: string;
  account_code: string;
  account_name: string;
  description: string;
  amount: number;
  is_paid: boolean;
  journal_entry_id: string;
  created_at: string;
}

export interface ExpensePage {
  rows: Expense[];
  total_count: number;
  total_amount: number;
  page: number;
  page_size: number;
}

export interface CreateExpenseInput {
  organization_id: string;
  date: string;
  account_code: string;
  description: string;
  amount: number;
  is_paid: boolean;
}

export interface Contact {
  id: string;
  organization_id: string;
  name: string;
  contact_type: string;
  email: string | null;
  phone: string | null;
  address: string | null;
  tax_id: string | null;
  outstanding_receivable: number;
  outstanding_payable: number;
}

export interface CreateContactInput {
  organization_id: string;
  name: string;
  contact_type: string;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  tax_id?: string | null;
}

export interface UpdateContactInput {
  id: string;
  name: string;
  contact_type: string;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  tax_id?: string | null;
}

export interface ImportContactsInput {
  organization_id: string;
  csv_content: string;
}

export interface ImportResult {
  imported: number;
  skipped: number;
  errors: string[];
  ids: string[];
}

export interface Product {
  id: string;
  organization_id: string;
  name: string;
  sku: string | null;
  category: string | null;
  unit: string;
  average_cost: number;
  selling_price: number;
  quantity_on_hand: number;
  is_active: boolean;
  stock_value: number;
}

export interface CreateProductInput {
  organization_id: string;
  name: string;
  sku?: string | null;
  category?: string | null;
  unit: string;
  initial_cost: number;
  selling_price?: number | null;
  initial_quantity: number;
}

export interface UpdateProductInput {
  id: string;
  name: string;
  sku?: string | null;
  category?: string | null;
  unit: string;
  selling_price?: number | null;
  average_cost?: number | null;
}

export interface ProductSummary {
  total_products: number;
  out_of_stock: number;
  low_stock: number;
  total_inventory_value: number;
}

export interface StockMutation {
  date: string;
  description: string;
  quantity_change: number;
  source_type: string;
}

export interface ImportProductsInput {
  organization_id: string;
  csv_content: string;
}

export interface StockOpnameItem {
  product_id: string;
  physical_count: number;
}

export interface StockOpnameInput {
  organization_id: string;
  items: StockOpnameItem[];
}

export interface StockOpnameResult {
  adjusted: number;
  unchanged: number;
  journal_entry_id: string | null;
}

export interface ClosingChecklistItem {
  item_type: string;
  description: string;
  resolved: boolean;
}

export interface ClosingChecklist {
  period_start: string;
  period_end: string;
  items: ClosingChecklistItem[];
  all_resolved: boolean;
}

export interface BankAccount {
  id: string;
  organization_id: string;
  account_id: string;
  name: string;
  bank_name: string | null;
  account_number: string | null;
}

export interface CreateBankAccountInput {
  organization_id: string;
  account_id: string;
  name: string;
  bank_name?: string | null;
  account_number?: string | null;
}

export interface BankTransaction {
  id: string;
  bank_account_id: string;
  date: string;
  description: string;
  amount: number;
  reconciled: boolean;
  import_batch_id: string | null;
}

export interface BankImportResult {
  imported_count: number;
  skipped_count: number;
  transactions: BankTransaction[];
}

export interface MatchCandidate {
  id: string;
  entry_number: number;
  date: string;
  description: string;
  movement: number;
}

export interface ReconciliationSummary {
  statement_balance: number;
  book_balance: number;
  difference: number;
  reconciled_count: number;
  outstanding_count: number;
  outstanding_amount: number;
}

export interface FixedAsset {
  id: string;
  organization_id: string;
  name: string;
  asset_code: string;
  category: string;
  acquisition_date: string;
  acquisition_cost: number;
  useful_life_months: number;
  depreciation_method: string;
  salvage_value: number;
  status: string;
  asset_type: string;
  source_bill_id: string | null;
  notes: string | null;
  created_at: string;
}

export interface AssetWithDepreciation {
  asset: FixedAsset;
  total_depreciation: number;
  book_value: number;
  monthly_depreciation: number;
}

export interface CreateAssetInput {
  organization_id: string;
  name: string;
  category: string;
  acquisition_date: string;
  acquisition_cost: number;
  useful_life_months: number;
  depreciation_method?: string | null;
  salvage_value?: number | null;
  asset_type?: string | null;
  source_bill_id?: string | null;
  notes?: string | null;
}

export interface UpdateAssetInput {
  id: string;
  name: string;
  category: string;
  useful_life_months: number;
  salvage_value?: number | null;
  notes?: string | null;
}

export interface AssetDeletePreview {
  refusal: string | null;
  depreciation_entries: number;
}

export interface DepreciationScheduleRow {
  period_date: string;
  amount: number;
  posted: boolean;
}

export interface PendingAmortizationBill {
  bill_id: string;
  bill_number: string;
  date: string;
  category: string;
  total_amount: number;
}

export interface IncomeStatementLine {
  account_code: string;
  account_name: string;
  amount: number;
}

export interface IncomeStatement {
  period_start: string;
  period_end: string;
  revenue_lines: IncomeStatementLine[];
  expense_lines: IncomeStatementLine[];
  total_revenue: number;
  total_expense: number;
  net_profit: number;
}

export interface ExportIncomeStatementInput {
  organization_id: string;
  start_date: string;
  end_date: string;
  file_path: string;
}

export interface BalanceSheetLine {
  account_code: string;
  account_name: string;
  balance: number;
}

export interface BalanceSheet {
  as_of_date: string;
  asset_lines: BalanceSheetLine[];
  liability_lines: BalanceSheetLine[];
  equity_lines: BalanceSheetLine[];
  total_assets: number;
  total_liabilities: number;
  total_equity: number;
}

export interface ExportBalanceSheetInput {
  organization_id: string;
  as_of_date: string;
  file_path: string;
}

export interface TrialBalanceLine {
  account_code: string;
  account_name: string;
  account_type: string;
  debit_balance: number;
  credit_balance: number;
}

export interface TrialBalance {
  period_start: string;
  period_end: string;
  lines: TrialBalanceLine[];
  total_debit: number;
  total_credit: number;
}

export interface ExportTrialBalanceInput {
  organization_id: string;
  start_date: string;
  end_date: string;
  file_path: string;
}

export interface CashFlowLine {
  description: string;
  amount: number;
}

export interface CashFlowStatement {
  period_start: string;
  period_end: string;
  operating_lines: CashFlowLine[];
  investing_lines: CashFlowLine[];
  financing_lines: CashFlowLine[];
  total_operating: number;
  total_investing: number;
  total_financing: number;
  net_change: number;
  opening_cash: number;
  closing_cash: number;
}

export interface ExportCashFlowInput {
  organization_id: string;
  start_date: string;
  end_date: string;
  file_path: string;
}

export interface GeneralLedgerEntry {
  date: string;
  entry_number: number;
  description: string;
  debit_amount: number;
  credit_amount: number;
  running_balance: number;
}

export interface GeneralLedger {
  account_code: string;
  account_name: string;
  start_date: string;
  end_date: string;
  entries: GeneralLedgerEntry[];
  opening_balance: number;
  closing_balance: number;
}

export interface TaxEstimationMonth {
  month: string;
  month_number: number;
  gross_revenue: number;
  tax_amount: number;
  is_paid: boolean;
  paid_date: string | null;
  billing_code: string | null;
}

export interface TaxEstimation {
  year: number;
  months: TaxEstimationMonth[];
  total_revenue: number;
  total_tax: number;
  ytd_revenue: number;
  threshold: number;
  threshold_percentage: number;
  threshold_warning: string | null;
}

export interface ExportPdfInput {
  organization_id: string;
  report_type: ReportType;
  start_date: string;
  end_date: string;
  file_path: string;
  organization_name: string;
}

export interface MarkTaxPaidInput {
  organization_id: string;
  year: number;
  month: number;
  amount: number;
  paid_date: string;
  billing_code?: string | null;
}

export interface PeriodResult {
  period: Period;
  start_date: string;
  end_date: string;
  revenue: number;
  expense: number;
  net_profit: number;
}

export interface DashboardMetrics {
  cash_position: number;
  monthly_profit: number;
  total_receivables: number;
  total_payables: number;
  recent_entries_count: number;
  period_results: PeriodResult[];
}

export interface MonthlyTrend {
  month: string;
  revenue: number;
  expense: number;
}

export interface RecentTransaction {
  id: string;
  date: string;
  description: string;
  amount: number;
  is_income: boolean;
}

export interface DashboardExtra {
  monthly_trends: MonthlyTrend[];
  recent_transactions: RecentTransaction[];
  prev_month_revenue: number;
  prev_month_expense: number;
}

export interface AppNotification {
  id: string;
  notification_type: string;
  title: string;
  message: string;
  severity: string;
}

export interface AIAdvisorResponse {
  message: string;
  data_references: string[];
  ai_available: boolean;
  provider: string;
}

export interface AIInsightResponse {
  narrative: string;
  highlights: string[];
  ai_available: boolean;
}

export interface AccountSuggestion {
  account_id: string;
  account_code: string;
  account_name: string;
  confidence: number;
  reasoning: string | null;
  position: 'debit' | 'kredit' | null;
}

export interface AISuggestionResponse {
  suggestions: AccountSuggestion[];
  ai_available: boolean;
  provider: string;
}

export interface ValidationAnomaly {
  id: string;
  description: string;
  severity: string;
  recommendation: string;
}

export interface AIValidationResponse {
  anomalies: ValidationAnomaly[];
  ai_available: boolean;
}

export interface OCRLineItemData {
  description: string;
  quantity: number;
  unit_price: number;
}

export interface OCRResultData {
  date: string | null;
  vendor_name: string | null;
  total_amount: number | null;
  line_items: OCRLineItemData[];
  confidence: number;
  raw_text: string | null;
}

export interface OCRResponse {
  success: boolean;
  ai_available: boolean;
  data: OCRResultData | null;
}

export interface SyncRecord {
  entity_type: string;
  entity_id: string;
  action: string;
  data: unknown;
  timestamp: string;
}

export interface SyncPage {
  records: SyncRecord[];
  next_cursor: string | null;
}

export interface OutboxPage {
  records: SyncRecord[];
  up_to: number | null;
}

export interface ApplyRemoteInput {
  entities: SyncRecord[];
  organization_id?: string | null;
}

export interface SyncRef {
  entity_type: string;
  entity_id: string;
}

export interface ApplyResult {
  applied: number;
  skipped: number;
  errors: string[];
  renumbered: SyncRef[];
  waiting: number;
}

export interface CloudOrg {
  id: string;
  name: string;
  business_type: string;
}

export interface AuditEntry {
  id: string;
  organization_id: string;
  timestamp: string;
  action: string;
  entity_type: string;
  entity_id: string | null;
  description: string;
  user_id: string | null;
}

export interface BackendCommands {
  get_organization: Cmd<NoArgs, Organization | null>;
  create_organization: Cmd<{ input: CreateOrganizationInput }, Organization>;
  delete_organization: Cmd<{ organizationId: string }, null>;
  list_accounts: Cmd<{ organizationId: string }, Account[]>;
  create_account: Cmd<{ input: CreateAccountInput }, Account>;
  list_journal_entries: Cmd<{ organizationId: string; page?: number | null; pageSize?: number | null }, JournalEntry[]>;
  create_journal_entry: Cmd<{ input: CreateJournalEntryInput }, JournalEntry>;
  delete_journal_entry: Cmd<{ journalEntryId: string }, null>;
  preview_void_journal_entry: Cmd<{ journalEntryId: string }, VoidPreview>;
  get_next_entry_number: Cmd<{ organizationId: string }, number>;
  list_adjustment_entries: Cmd<{ organizationId: string; periodStart: string; periodEnd: string }, AdjustmentEntry[]>;
  create_adjustment_entry: Cmd<{ input: CreateAdjustmentInput }, string>;
  finalize_closing: Cmd<{ organizationId: string; periodStart: string; periodEnd: string; periodType: string }, string>;
  unlock_period: Cmd<{ organizationId: string; periodStart: string; periodEnd: string }, string>;
  is_period_closed: Cmd<{ organizationId: string; date: string }, boolean>;
  generate_annual_closing_entry: Cmd<{ organizationId: string; fiscalYear: number }, string>;
  list_scheduled_transactions: Cmd<{ organizationId: string }, ScheduledTransaction[]>;
  create_scheduled_transaction: Cmd<{ input: CreateScheduledInput }, ScheduledTransaction>;
  delete_scheduled_transaction: Cmd<{ scheduledId: string }, null>;
  run_scheduled_transactions: Cmd<{ organizationId: string }, string>;
  list_invoices: Cmd<{ organizationId: string }, Invoice[]>;
  list_invoice_page: Cmd<{ organizationId: string; search?: string | null; page?: number | null; pageSize?: number | null }, InvoicePage>;
  create_invoice: Cmd<{ input: CreateInvoiceInput }, Invoice>;
  get_invoice_detail: Cmd<{ invoiceId: string }, InvoiceDetail>;
  record_invoice_payment: Cmd<{ input: RecordPaymentInput }, string>;
  list_bills: Cmd<{ organizationId: string }, Bill[]>;
  list_bill_page: Cmd<{ organizationId: string; search?: string | null; page?: number | null; pageSize?: number | null }, BillPage>;
  create_bill: Cmd<{ input: CreateBillInput }, Bill>;
  get_bill_detail: Cmd<{ billId: string }, BillDetail>;
  record_bill_payment: Cmd<{ input: RecordBillPaymentInput }, string>;
  list_expenses: Cmd<{ organizationId: string }, Expense[]>;
  list_expense_page: Cmd<{ organizationId: string; page?: number | null; pageSize?: number | null }, ExpensePage>;
  create_expense: Cmd<{ input: CreateExpenseInput }, Expense>;
  list_contacts: Cmd<{ organizationId: string; search?: string | null; contactType?: string | null }, Contact[]>;
  create_contact: Cmd<{ input: CreateContactInput }, Contact>;
  update_contact: Cmd<{ input: UpdateContactInput }, null>;
  delete_contact: Cmd<{ contactId: string }, null>;
  import_contacts_csv: Cmd<{ input: ImportContactsInput }, ImportResult>;
  list_products: Cmd<{ organizationId: string }, Product[]>;
  create_product: Cmd<{ input: CreateProductInput }, Product>;
  update_product: Cmd<{ input: UpdateProductInput }, null>;
  delete_product: Cmd<{ productId: string }, null>;
  get_product_summary: Cmd<{ organizationId: string }, ProductSummary>;
  get_product_mutations: Cmd<{ productId: string }, StockMutation[]>;
  get_last_purchase_price: Cmd<{ productId: string }, number>;
  record_product_sale: Cmd<{ productId: string; quantity: number }, number>;
  record_product_purchase: Cmd<{ productId: string; quantity: number; costPerUnit: number }, Product>;
  import_products_csv: Cmd<{ input: ImportProductsInput }, ImportResult>;
  stock_opname: Cmd<{ input: StockOpnameInput }, StockOpnameResult>;
  get_closing_checklist: Cmd<{ organizationId: string; periodStart: string; periodEnd: string }, ClosingChecklist>;
  list_bank_accounts: Cmd<{ organizationId: string }, BankAccount[]>;
  create_bank_account: Cmd<{ input: CreateBankAccountInput }, BankAccount>;
  import_bank_statement: Cmd<{ bankAccountId: string; filePath: string }, BankImportResult>;
  list_bank_transactions: Cmd<{ bankAccountId: string; page?: number | null; pageSize?: number | null }, BankTransaction[]>;
  list_match_candidates: Cmd<{ bankTransactionId: string }, MatchCandidate[]>;
  reconcile_transaction: Cmd<{ bankTransactionId: string; journalEntryId: string }, null>;
  unreconcile_transaction: Cmd<{ bankTransactionId: string }, null>;
  get_reconciliation_summary: Cmd<{ bankAccountId: string }, ReconciliationSummary>;
  list_fixed_assets: Cmd<{ organizationId: string }, AssetWithDepreciation[]>;
  create_fixed_asset: Cmd<{ input: CreateAssetInput }, FixedAsset>;
  update_fixed_asset: Cmd<{ input: UpdateAssetInput }, null>;
  preview_delete_fixed_asset: Cmd<{ assetId: string }, AssetDeletePreview>;
  delete_fixed_asset: Cmd<{ assetId: string }, null>;
  list_asset_depreciation: Cmd<{ assetId: string }, DepreciationScheduleRow[]>;
  run_depreciation: Cmd<{ organizationId: string; upToDate: string }, string>;
  list_bills_needing_amortization: Cmd<{ organizationId: string; periodStart: string; periodEnd: string }, PendingAmortizationBill[]>;
  generate_income_statement: Cmd<{ organizationId: string; startDate: string; endDate: string }, IncomeStatement>;
  export_income_statement_csv: Cmd<{ input: ExportIncomeStatementInput }, string>;
  generate_balance_sheet: Cmd<{ organizationId: string; asOfDate: string }, BalanceSheet>;
  export_balance_sheet_csv: Cmd<{ input: ExportBalanceSheetInput }, string>;
  generate_trial_balance: Cmd<{ organizationId: string; startDate: string; endDate: string }, TrialBalance>;
  export_trial_balance_csv: Cmd<{ input: ExportTrialBalanceInput }, string>;
  generate_cash_flow: Cmd<{ organizationId: string; startDate: string; endDate: string }, CashFlowStatement>;
  export_cash_flow_csv: Cmd<{ input: ExportCashFlowInput }, string>;
  generate_general_ledger: Cmd<{ organizationId: string; accountId: string; startDate: string; endDate: string }, GeneralLedger>;
  generate_tax_estimation: Cmd<{ organizationId: string; year: number }, TaxEstimation>;
  export_report_pdf: Cmd<{ input: ExportPdfInput }, string>;
  mark_tax_paid: Cmd<{ input: MarkTaxPaidInput }, null>;
  unmark_tax_paid: Cmd<{ organizationId: string; year: number; month: number }, null>;
  get_dashboard_metrics: Cmd<{ organizationId: string }, DashboardMetrics>;
  get_dashboard_extra: Cmd<{ organizationId: string }, DashboardExtra>;
  get_notifications: Cmd<{ organizationId: string }, AppNotification[]>;
  dismiss_notification: Cmd<{ organizationId: string; notificationId: string }, null>;
  ask_ai_advisor: Cmd<{ organizationId: string; question: string }, AIAdvisorResponse>;
  get_ai_insight: Cmd<{ organizationId: string }, AIInsightResponse>;
  get_ai_suggestions: Cmd<{ organizationId: string; description: string }, AISuggestionResponse>;
  get_ai_validation: Cmd<{ organizationId: string; periodStart: string; periodEnd: string }, AIValidationResponse>;
  process_document_ocr: Cmd<{ organizationId: string; filePath: string }, OCRResponse>;
  export_all_for_sync: Cmd<{ organizationId: string }, SyncRecord[]>;
  export_sync_page: Cmd<{ organizationId: string; cursor?: string | null; limit?: number | null }, SyncPage>;
  get_journal_sync_payload: Cmd<{ journalEntryId: string }, SyncRecord | null>;
  get_sync_record: Cmd<{ entityType: string; entityId: string; action: string }, SyncRecord | null>;
  take_sync_outbox: Cmd<{ organizationId: string; limit?: number | null }, OutboxPage>;
  ack_sync_outbox: Cmd<{ organizationId: string; upTo: number }, number>;
  list_journal_ids_for_org: Cmd<{ organizationId: string }, string[]>;
  apply_remote_changes: Cmd<{ input: ApplyRemoteInput }, ApplyResult>;
  count_sync_waiting: Cmd<{ organizationId: string }, number>;
  begin_restore: Cmd<{ organizationId: string }, null>;
  finish_restore: Cmd<NoArgs, null>;
  fetch_cloud_orgs: Cmd<{ token: string }, CloudOrg[]>;
  import_sample_json: Cmd<{ organizationId: string; jsonContent: string }, string>;
  remove_sample_data: Cmd<NoArgs, string>;
  reset_all_data: Cmd<NoArgs, string>;
  seed_sample_data: Cmd<NoArgs, string>;
  read_file_bytes: Cmd<{ path: string }, number[]>;
  read_file_text: Cmd<{ path: string }, string>;
  list_audit_log: Cmd<{ organizationId: string; limit?: number | null }, AuditEntry[]>;
}

export const syncedEntityTypes = ['account', 'contact', 'product', 'journal_entry', 'invoice', 'bill', 'stock_move', 'closing_period', 'bank_account', 'fixed_asset', 'scheduled_transaction', 'tax_payment'] as const;
