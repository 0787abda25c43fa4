// What the bank page computes by itself: the ledger accounts it offers, the question asked
// for a differing amount, and the ranking of journal entries as candidates for one
// statement line. A statement line is compared with what the entry moved on the bank
// account's own ledger account (debits in, credits out), never with the entry's total: an
// entry that also moves cash elsewhere moves the bank by less than its total.
// Invariant: ranking never drops or reorders entries that compare equal; it only moves
// amount matches up and nearer dates up within each group.
import type { BankTransaction, JournalEntry } from '../../contract';
import { formatAmount, senOf } from '../../format';

export interface CandidateLine {
  account_id?: string;
  debit_amount: number;
  credit_amount?: number;
}

/** The part of a journal entry the ranking reads. */
export interface CandidateEntry extends Pick<JournalEntry, 'id' | 'entry_number' | 'date' | 'description'> {
  lines: CandidateLine[];
}

export interface RankedCandidate {
  entry: CandidateEntry;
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

/** The entry's debits less credits on one ledger account, in sen as the books sum the lines. */
export function movementOn(entry: CandidateEntry, ledgerAccountId: string): number {
  return (
    (entry.lines ?? [])
      .filter((l) => l.account_id === ledgerAccountId)
      .reduce((sum, l) => sum + senOf(Number(l.debit_amount) || 0) - senOf(Number(l.credit_amount) || 0), 0) / 100
  );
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
export function rankCandidates(entries: CandidateEntry[], line: Pick<BankTransaction, 'date' | 'amount'>, ledgerAccountId: string): RankedCandidate[] {
  const ranked = entries.map((entry) => {
    const movement = movementOn(entry, ledgerAccountId);
    return { entry, movement, amountMatch: amountMatches(movement, line.amount), distance: dateDistance(entry.date, line.date) };
  });
  return ranked.sort((x, y) => {
    if (x.amountMatch !== y.amountMatch) return x.amountMatch ? -1 : 1;
    if (x.distance === y.distance) return 0;
    return x.distance < y.distance ? -1 : 1;
  });
}

/** The question asked before matching an entry whose movement differs from the line's amount
 * (sizes alone when both go the same way, signed when they do not). */
export function differingAmountMessage(movement: number, lineAmount: number): string {
  const sameWay = movement * lineAmount >= 0;
  const show = (n: number) => formatAmount(sameWay ? Math.abs(n) : n);
  return `Jumlah jurnal (Rp ${show(movement)}) berbeda dengan transaksi bank (Rp ${show(lineAmount)}).\n\nTetap cocokkan?`;
}
