// What tells an invoice from a bill on the shared document page: the bridge calls, the party's
// role, the default due date, how choosing a product prices a line, the bill-only form fields
// and every word in which the two differ. Invariant: apart from the bill-only fields, which it
// draws only for a kind that asks for them, the document page takes every call, rule and word
// that differs from the kind; each kind hands over its records in the shared shape below.
import type { FormLine, ProductOption } from './documents';

/** One invoice or bill as the document page lists and shows it. */
export interface DocumentRecord {
  id: string;
  number: string;
  contact_name: string | null;
  date: string;
  due_date: string;
  status: string;
  total_amount: number;
  category: string | null;
}

/** What the list asks for: the search text ('' for every document) and the page. */
export interface DocumentListQuery {
  search: string;
  page: number;
  pageSize: number;
}

/**
 * One page of the list as the backend answers it: its rows, every document of the organization,
 * those the search finds, and the page it gave (the last one when the asked page is past it).
 */
export interface DocumentListPage {
  rows: DocumentRecord[];
  totalCount: number;
  matchCount: number;
  page: number;
}

export interface DocumentDetail {
  document: DocumentRecord;
  payments: { id: string; amount: number; date: string }[];
  total_paid: number;
  remaining: number;
}

/** What the form holds when it is saved. */
export interface DocumentFormValues {
  partyId: string;
  date: string;
  dueDate: string;
  category: string;
  paidAtOnce: boolean;
  lines: FormLine[];
}

export interface DocumentWords {
  /** Heading of the list and the word its count is followed by ("faktur", "tagihan"). */
  listTitle: string;
  countNoun: string;
  newButton: string;
  emptyIcon: string;
  emptyTitle: string;
  emptyText: string;
  emptyButton: string;
  numberHeader: string;
  partyHeader: string;
  formTitle: string;
  formSubtitle: string;
  partyLabel: string;
  partyPlaceholder: string;
  saveLabel: string;
  /** "Detail faktur — " before the party's name. */
  detailSubtitle: string;
  totalFigure: string;
  paidFigure: string;
  remainingFigure: string;
  noPayments: string;
  payTitle: string;
  payDateLabel: string;
  payButton: string;
}

export interface DocumentKind {
  /** Prefix of the form's element ids ("sales" gives "sales-customer", "sales-date", …). */
  idPrefix: string;
  /** The name of the party select's id after the prefix ("customer", "supplier"). */
  partyRole: 'customer' | 'supplier';
  /** What a failed load is logged as. */
  loadLabel: string;
  words: DocumentWords;
  listPage: (organizationId: string, query: DocumentListQuery) => Promise<DocumentListPage>;
  detail: (documentId: string) => Promise<DocumentDetail>;
  create: (organizationId: string, form: DocumentFormValues) => Promise<unknown>;
  pay: (documentId: string, amount: number, date: string, organizationId: string) => Promise<unknown>;
  /** The due date a fresh form starts with. */
  defaultDueDate: () => string;
  /**
   * Prices a line for the chosen product ('' when the choice is cleared). `patch` changes
   * that line only, also when called later (a price answer arriving after other edits).
   */
  chooseProduct: (productId: string, products: ProductOption[], patch: (change: Partial<FormLine>) => void) => void;
  /**
   * Bills only: the category select, the paid-at-once box, the check that every priced line
   * is named, and the category on the detail card's date line.
   */
  billFields: boolean;
  /** Invoices only: the lines table keeps fixed column widths. */
  fixedLineWidths: boolean;
  /** Invoices show the party's name in the list a little bolder. */
  emphasiseParty: boolean;
  /** Invoices lay the payment fields out in a row; bills in three equal columns. */
  paymentLayout: 'row' | 'columns';
}
