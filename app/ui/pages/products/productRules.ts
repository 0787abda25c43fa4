// What the products page decides without the backend: the stock badge, the search match, the
// import summary line, the form's fields and the stock count's rows.
// Invariant: all pure; a count row holds what its field read (NaN while it cannot be read).
import type { ImportResult, Product } from '../../contract';
import { formatNumber } from '../../format';

export const UNITS = ['pcs', 'kg', 'ltr', 'box', 'rim', 'pasang', 'lusin'];

export function stockBadge(quantity: number): { label: string; className: string } {
  if (quantity <= 0) return { label: 'Habis', className: 'badge badge-liability' };
  if (quantity < 5) return { label: 'Rendah', className: 'badge badge-warning' };
  return { label: 'Tersedia', className: 'badge badge-revenue' };
}

export function matchesSearch(p: Product, search: string): boolean {
  const q = search.toLowerCase();
  return [p.name, p.sku, p.category].some((v) => (v ?? '').toLowerCase().includes(q) && (v !== null || q === ''));
}

export function importMessage(r: ImportResult): string {
  let text = `Berhasil import ${formatNumber(r.imported)} produk.`;
  if (r.skipped > 0) text += ` ${formatNumber(r.skipped)} dilewati.`;
  if (r.errors.length > 0) text += ` Error: ${r.errors[0]}`;
  return text;
}

export interface ProductFields {
  name: string;
  sku: string;
  category: string;
  unit: string;
  cost: number;
  price: number;
  quantity: number;
}

export const emptyFields: ProductFields = { name: '', sku: '', category: '', unit: 'pcs', cost: 0, price: 0, quantity: 0 };

/** The form's starting values: empty for a new product, the product's own for an edit. */
export function fieldsOf(p: Product | null): ProductFields {
  if (!p) return emptyFields;
  return { ...emptyFields, name: p.name, sku: p.sku ?? '', category: p.category ?? '', unit: p.unit, price: p.selling_price, cost: p.average_cost };
}

export interface CountRow {
  product_id: string;
  name: string;
  system: number;
  counted: number;
}

export function countRowsOf(products: Product[]): CountRow[] {
  return products.map((p) => ({ product_id: p.id, name: p.name, system: p.quantity_on_hand, counted: p.quantity_on_hand }));
}

/** Counted less recorded; an emptied count reads as 0. */
export function countDifference(row: CountRow): number {
  return row.counted - row.system;
}
