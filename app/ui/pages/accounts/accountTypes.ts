// The five account types in the order the chart shows them, their Indonesian names and the
// grouping of a list of accounts by type. Invariant: a group keeps the order it was given.
import type { Account } from '../../contract';

export const accountTypes = ['asset', 'liability', 'equity', 'revenue', 'expense'] as const;
export type AccountType = (typeof accountTypes)[number];

export const typeLabels: Record<AccountType, string> = {
  asset: 'Aset',
  liability: 'Liabilitas',
  equity: 'Ekuitas',
  revenue: 'Pendapatan',
  expense: 'Beban',
};

/** The Indonesian name of a stored account type; a type the chart does not know shows as stored. */
export function typeLabel(type: string): string {
  return Object.hasOwn(typeLabels, type) ? typeLabels[type as AccountType] : type;
}

/** The accounts by type, each group in the order given; accounts of another type are left out. */
export function groupAccounts(accounts: Account[]): Record<AccountType, Account[]> {
  const groups: Record<AccountType, Account[]> = { asset: [], liability: [], equity: [], revenue: [], expense: [] };
  for (const a of accounts) {
    if (Object.hasOwn(groups, a.account_type)) groups[a.account_type as AccountType].push(a);
  }
  return groups;
}
