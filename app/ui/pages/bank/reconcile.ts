// What the bank page computes by itself: the ledger accounts it offers, the question asked
// for a differing amount, and the ranking of journal entries as candidates for one
// statement line.
// Invariant: ranking never drops or reorders entries that compare equal; it only moves
// amount matches up and nearer dates up within each group.
import type { BankTransaction, JournalEntry } from '../../contract';
import { formatAmount, senOf } from '../../format';

export interface CandidateLine {
  debit_amount: number;
  credit_amount?: number;
}

/** The part of a journal entry the ranking reads. */
export interface CandidateEntry extends Pick<JournalEntry, 'id' | 'entry_number' | 'date' | 'description'> {
  lines: CandidateLine[];
}

export interface RankedCandidate {
  entry: CandidateEntry;
  totalDebit: number;
  amountMatch: boolean;
  distance: number;
}

export const LINES_PER_PAGE = 20;
export const CANDIDATES_SHOWN = 15;

/** Ledger accounts a bank account may book to: codes beginning "1-1" or "1-2", in the given order. */
export function offeredLedgerAccounts<T extends { code: string }>(accounts: T[]): T[] {
  return accounts.filter((a) => a.code.startsWith('1-1') || a.code.startsWith('1-2'));
}

export function totalDebit(entry: CandidateEntry): number {
  // In sen, as the books sum the lines.
  return (entry.lines ?? []).reduce((sum, l) => sum + senOf(Number(l.debit_amount) || 0), 0) / 100;
}

/** True when the entry's debit total is within one rupiah of the line's absolute amount. */
export function amountMatches(debit: number, lineAmount: number): boolean {
  return Math.abs(debit - Math.abs(lineAmount)) < 1;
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
export function rankCandidates(entries: CandidateEntry[], line: Pick<BankTransaction, 'date' | 'amount'>): RankedCandidate[] {
  const ranked = entries.map((entry) => {
    const debit = totalDebit(entry);
    return { entry, totalDebit: debit, amountMatch: amountMatches(debit, line.amount), distance: dateDistance(entry.date, line.date) };
  });
  return ranked.sort((x, y) => {
    if (x.amountMatch !== y.amountMatch) return x.amountMatch ? -1 : 1;
    if (x.distance === y.distance) return 0;
    return x.distance < y.distance ? -1 : 1;
  });
}

/** The question asked before matching an entry whose amount differs from the line's. */
export function differingAmountMessage(debit: number, lineAmount: number): string {
  return `Jumlah jurnal (Rp ${formatAmount(debit)}) berbeda dengan transaksi bank (Rp ${formatAmount(Math.abs(lineAmount))}).\n\nTetap cocokkan?`;
}
