// What the journal page computes by itself for a new entry: the rows of the form, the totals
// and balance, the side hints and where a suggested account goes. Invariant: pure functions
// of the rows; an amount is what its field read (sen included), NaN while the field cannot be
// read, and such a row keeps the entry from balancing.
import type { Account } from '../../contract';
import { allRead, senOf } from '../../format';
import type { AccountSuggestion, CreateJournalLineInput, JournalEntry } from '../../contract';

export const JOURNAL_PAGE_SIZE = 20;

export interface FormRow {
  id: number;
  accountId: string;
  description: string;
  debit: number;
  credit: number;
}

export function emptyRows(): FormRow[] {
  return [
    { id: 1, accountId: '', description: '', debit: 0, credit: 0 },
    { id: 2, accountId: '', description: '', debit: 0, credit: 0 },
  ];
}

export interface Balance {
  totalDebit: number;
  totalCredit: number;
  balanced: boolean;
  empty: boolean;
}

/** Totals over every row, chosen account or not. */
export function balanceOf(rows: FormRow[]): Balance {
  // In sen, as the books balance an entry: exactly.
  const debitSen = rows.reduce((s, r) => s + senOf(r.debit), 0);
  const creditSen = rows.reduce((s, r) => s + senOf(r.credit), 0);
  const totalDebit = debitSen / 100;
  const totalCredit = creditSen / 100;
  return {
    totalDebit,
    totalCredit,
    balanced: allRead(...rows.flatMap((r) => [r.debit, r.credit])) && debitSen === creditSen && totalDebit > 0,
    empty: totalDebit === 0 && totalCredit === 0,
  };
}

/** The hint under a row's amounts when the side looks wrong for the account's type. */
export function sideHints(row: FormRow, account: Account | undefined): { debit?: string; credit?: string } {
  if (!account) return {};
  const code = account.code;
  const hints: { debit?: string; credit?: string } = {};
  if (row.debit > 0 && (code.startsWith('4-') || code.startsWith('3-') || code.startsWith('2-'))) hints.debit = 'Saran: isi di Kredit';
  if (row.credit > 0 && (code.startsWith('1-') || code.startsWith('5-'))) hints.credit = 'Saran: isi di Debit';
  return hints;
}

/** Where a clicked suggestion goes: the index of the row it fills, or -1 when none fits. */
export function suggestionTarget(rows: FormRow[], position: AccountSuggestion['position'] | undefined): number {
  const firstFree = rows.findIndex((r) => !r.accountId);
  if (position === 'debit') {
    const i = rows.findIndex((r) => !r.accountId && r.credit === 0);
    return i >= 0 ? i : firstFree;
  }
  if (position === 'kredit') {
    const i = rows.findIndex((r, n) => n > 0 && !r.accountId && r.debit === 0);
    return i >= 0 ? i : firstFree;
  }
  return firstFree;
}

/** The lines that reach the backend: rows with an account and an amount; a row's note only when it has one. */
export function linesToSend(rows: FormRow[]): CreateJournalLineInput[] {
  return rows
    .filter((r) => r.accountId && (r.debit > 0 || r.credit > 0))
    .map((r) => {
      const line: CreateJournalLineInput = { account_id: r.accountId, debit_amount: r.debit, credit_amount: r.credit };
      if (r.description) line.description = r.description;
      return line;
    });
}

/** The void's question: the entry, what the void also undoes (one line each), then what it writes. */
export function voidQuestion(entry: Pick<JournalEntry, 'entry_number' | 'description'>, alsoUndone: string[]): string {
  const undone = alsoUndone.length > 0 ? alsoUndone.join('\n') + '\n\n' : '';
  return (
    `Batalkan jurnal #${entry.entry_number} "${entry.description}"?\n\n` +
    undone +
    'Jurnal akan ditandai BATAL dan dibuat jurnal koreksi otomatis (reversal).\n\nAudit trail tetap tersimpan.'
  );
}
