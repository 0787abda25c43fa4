// What the closing page computes by itself: the month's dates, the adjustment form's
// totals and balance, and the texts it builds from them.
// Invariant: dates are year-month-day text with the year as entered and two-digit month
// and day, so they compare as text in calendar order.
import type { ClosingChecklist } from '../../contract';
import { allRead, formatAmount, senOf } from '../../format';

export const MONTH_NAMES = [
  'Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni',
  'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember',
];

export interface AdjustmentRow {
  n: number;
  accountId: string;
  debit: number;
  credit: number;
}

const two = (n: number) => String(n).padStart(2, '0');

export function daysInMonth(year: number, month: number): number {
  if (month === 2) {
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return leap ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

export function periodStart(year: string, month: number): string {
  return `${year}-${two(month)}-01`;
}

export function periodEnd(year: string, month: number): string {
  return `${year}-${two(month)}-${two(daysInMonth(Number(year), month))}`;
}

/** The first day of the following month: what the depreciation run needs to post this month. */
export function nextMonthStart(year: string, month: number): string {
  return month === 12 ? `${Number(year) + 1}-01-01` : `${year}-${two(month + 1)}-01`;
}

export function isClosedChecklist(checklist: ClosingChecklist | null): boolean {
  return !!checklist?.items.some((i) => i.item_type === 'status' && i.description.includes('sudah ditutup'));
}

export function initialRows(): AdjustmentRow[] {
  return [
    { n: 1, accountId: '', debit: 0, credit: 0 },
    { n: 2, accountId: '', debit: 0, credit: 0 },
  ];
}

export function rowTotals(rows: AdjustmentRow[]) {
  // In sen, as the books balance an entry: exactly.
  const debitSen = rows.reduce((s, r) => s + senOf(r.debit || 0), 0);
  const creditSen = rows.reduce((s, r) => s + senOf(r.credit || 0), 0);
  // A field that cannot be read counts as nothing in the totals, and holds the save.
  const read = allRead(...rows.flatMap((r) => [r.debit, r.credit]));
  return { debit: debitSen / 100, credit: creditSen / 100, balanced: read && debitSen === creditSen && debitSen > 0 };
}

/** The rows that reach the backend: those with an account and an amount. */
export function usableLines(rows: AdjustmentRow[]) {
  return rows
    .filter((r) => r.accountId && ((r.debit || 0) > 0 || (r.credit || 0) > 0))
    .map((r) => ({ account_id: r.accountId, debit_amount: r.debit || 0, credit_amount: r.credit || 0, description: null }));
}

/** "≈ Rp {}/bulan": a bill's total spread over the entered months, in whole rupiah. */
export function monthlyEstimate(total: number, life: number): string {
  return `≈ Rp ${formatAmount(life > 0 ? Math.round(total / life) || 0 : 0)}/bulan`;
}

export function adjustmentBadge(sourceType: string): string {
  if (sourceType === 'depreciation') return 'Penyusutan';
  if (sourceType === 'stock_opname') return 'Stock Opname';
  if (sourceType === 'stock_revaluation') return 'Koreksi Harga Beli';
  return 'Manual';
}

export function closeQuestion(monthName: string, year: string): string {
  return `Anda akan menutup periode ${monthName} ${year}.\n\nSetelah ditutup, transaksi pada periode ini tidak bisa diubah lagi.\n\nLanjutkan?`;
}
