// What the bank page computes by itself: the ledger accounts it offers, the question asked
// for a differing amount, and the ranking of the entries the backend offers for one statement
// line. The backend offers only standing entries (not voided, not reversals) that move the bank
// account's own ledger account, each with that movement (debits in, credits out), never the
// entry's total: an entry that also moves cash elsewhere moves the bank by less than its total.
// Invariant: ranking never drops or reorders entries that compare equal; it only moves
// amount matches up and nearer dates up within each group.
import type { BankTransaction, MatchCandidate } from '../../contract';
import { formatRupiah } from '../../format';

export interface RankedCandidate {
  entry: MatchCandidate;
  /** What the entry moved on the bank's ledger account: debits less credits. */
  movement: number;
  amountMatch: boolean;
  distance: number;
}

export const LINES_PER_PAGE = 20;
export const CANDIDATES_SHOWN = 15;

/** Ledger accounts a bank account may book to: codes beginning "1-1" or "1-2", in the given order. */
export function offeredLedgerAccounts<T extends { code: string }>(accounts: T[]): T[] {
  return accounts.filter((a) => a.code.startsWith('1-1') || a.code.startsWith('1-2'));
}

/** True when the entry moved the bank's ledger account within one rupiah of the line's amount, the same way. */
export function amountMatches(movement: number, lineAmount: number): boolean {
  return Math.abs(movement - lineAmount) < 1;
}

function calendarDay(date: string): number {
  const m = /^(\d{1,6})-(\d{1,2})-(\d{1,2})/.exec(date);
  if (!m) return NaN;
  return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
}

/** Absolute distance between two year-month-day dates; unreadable dates rank last. */
export function dateDistance(a: string, b: string): number {
  const d = Math.abs(calendarDay(a) - calendarDay(b));
  return Number.isNaN(d) ? Number.POSITIVE_INFINITY : d;
}

/** Amount matches first, then nearest date; ties keep the list's order (newest entry first). */
export function rankCandidates(entries: MatchCandidate[], line: Pick<BankTransaction, 'date' | 'amount'>): RankedCandidate[] {
  const ranked = entries.map((entry) => {
    const movement = entry.movement;
    return { entry, movement, amountMatch: amountMatches(movement, line.amount), distance: dateDistance(entry.date, line.date) };
  });
  return ranked.sort((x, y) => {
    if (x.amountMatch !== y.amountMatch) return x.amountMatch ? -1 : 1;
    if (x.distance === y.distance) return 0;
    return x.distance < y.distance ? -1 : 1;
  });
}

/** The question asked before matching an entry whose movement differs from the line's amount;
 * both keep their sign (money out reads "-Rp"), so a match the wrong way round shows as such. */
export function differingAmountMessage(movement: number, lineAmount: number): string {
  return `Jumlah jurnal (${formatRupiah(movement)}) berbeda dengan transaksi bank (${formatRupiah(lineAmount)}).\n\nTetap cocokkan?`;
}
