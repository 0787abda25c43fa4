// What the sales and purchases pages share: the default due dates, the status badge of
// invoices and bills, and the arithmetic of a document form's lines.
// Invariant: the on-screen total counts every form line, while only lines with a
// description and a price above 0 are sent; both come from the same line values.
import type { Product } from '../../contract';
import { productSen } from '../../format';

export interface FormLine {
  key: number;
  product_id: string;
  description: string;
  quantity: number;
  unit_price: number;
}

/** What a document form reads of a product. */
export type ProductOption = Pick<Product, 'id' | 'name' | 'selling_price' | 'average_cost'>;

export interface SentLine {
  product_id?: string;
  description: string;
  quantity: number;
  unit_price: number;
}

/** The UTC date of the moment `days` whole days after `now`. */
export function utcDateAfterDays(days: number, now: Date = new Date()): string {
  return new Date(now.getTime() + days * 86_400_000).toISOString().slice(0, 10);
}

/** `days` added to the local calendar date, then read back as a UTC date. */
export function localDateAfterDays(days: number, now: Date = new Date()): string {
  const d = new Date(now.getTime());
  d.setDate(d.getDate() + days);
  return d.toISOString().slice(0, 10);
}

/** Whether the document still takes payments: neither settled nor voided. */
export function isOpen(status: string): boolean {
  return status !== 'paid' && status !== 'void';
}

export function statusBadge(status: string): { label: string; className: string } {
  if (status === 'paid') return { label: 'Lunas', className: 'badge badge-revenue' };
  if (status === 'partial') return { label: 'Sebagian', className: 'badge badge-warning' };
  // A document whose entry was voided: it takes no payment and counts nowhere.
  if (status === 'void') return { label: 'Batal', className: 'badge badge-equity' };
  return { label: 'Belum Dibayar', className: 'badge badge-liability' };
}

export function blankLine(key: number): FormLine {
  return { key, product_id: '', description: '', quantity: 1, unit_price: 0 };
}

/** Quantity × price rounded to the sen, as the backend stores the line. */
export function lineAmount(line: FormLine): number {
  return productSen(line.quantity, line.unit_price) / 100;
}

/** The lines' amounts summed in sen, as the document's total is. */
export function formTotal(lines: FormLine[]): number {
  return lines.reduce((sum, l) => sum + productSen(l.quantity, l.unit_price), 0) / 100;
}

/** The lines a save sends: those with a description and a price above 0, in form order. */
export function sentLines(lines: FormLine[]): SentLine[] {
  return lines
    .filter((l) => l.description !== '' && l.unit_price > 0)
    .map((l) => {
      const out: SentLine = { description: l.description, quantity: l.quantity, unit_price: l.unit_price };
      return l.product_id ? { product_id: l.product_id, ...out } : out;
    });
}

/** A sale's default price: the product's selling price when it has one, else its average cost. */
export function salePriceOf(product: ProductOption): number {
  return product.selling_price > 0 ? product.selling_price : product.average_cost;
}
