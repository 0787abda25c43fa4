// What the closing page's two forms hold while they are open: the adjustment entry (its
// description and rows) and the asset or rent details of one pending bill.
// Invariants: the adjustment form keeps at least two rows, and a row holds an amount on one
// side only (a positive amount typed on one side clears the other); both forms live as long
// as the page, so a reload of the month never loses what was typed.
import { useReducer, useState } from 'react';
import { initialRows, type AdjustmentRow } from './period';
import type { PendingAmortizationBill } from '../../contract';

export interface AdjustmentForm {
  open: boolean;
  description: string;
  rows: AdjustmentRow[];
}

export type AdjustmentEdit =
  | { kind: 'show' }
  | { kind: 'reset' }
  | { kind: 'describe'; text: string }
  | { kind: 'account'; n: number; accountId: string }
  | { kind: 'debit'; n: number; amount: number }
  | { kind: 'credit'; n: number; amount: number }
  | { kind: 'add-row' }
  | { kind: 'remove-row'; n: number };

function patchRow(rows: AdjustmentRow[], n: number, patch: Partial<AdjustmentRow>): AdjustmentRow[] {
  return rows.map((r) => (r.n === n ? { ...r, ...patch } : r));
}

export function editAdjustment(form: AdjustmentForm, edit: AdjustmentEdit): AdjustmentForm {
  switch (edit.kind) {
    case 'show':
      return { ...form, open: true };
    case 'reset':
      return { open: false, description: '', rows: initialRows() };
    case 'describe':
      return { ...form, description: edit.text };
    case 'account':
      return { ...form, rows: patchRow(form.rows, edit.n, { accountId: edit.accountId }) };
    case 'debit':
      return { ...form, rows: patchRow(form.rows, edit.n, edit.amount > 0 ? { debit: edit.amount, credit: 0 } : { debit: edit.amount }) };
    case 'credit':
      return { ...form, rows: patchRow(form.rows, edit.n, edit.amount > 0 ? { credit: edit.amount, debit: 0 } : { credit: edit.amount }) };
    case 'add-row': {
      const n = Math.max(0, ...form.rows.map((r) => r.n)) + 1;
      return { ...form, rows: [...form.rows, { n, accountId: '', debit: 0, credit: 0 }] };
    }
    case 'remove-row':
      return form.rows.length > 2 ? { ...form, rows: form.rows.filter((r) => r.n !== edit.n) } : form;
  }
}

export function useAdjustmentForm() {
  return useReducer(editAdjustment, undefined, () => ({ open: false, description: '', rows: initialRows() }));
}

export interface BillForm {
  /** The bill whose details are open, or null. */
  billId: string | null;
  name: string;
  life: number;
}

/** A rent bill starts as "Sewa" over 12 months, an asset bill as "Aset" over 48. */
export function useBillForm() {
  const [form, setForm] = useState<BillForm>({ billId: null, name: '', life: 12 });
  return {
    form,
    open: (bill: PendingAmortizationBill) => {
      const rent = bill.category === 'rent_asset';
      setForm({ billId: bill.bill_id, name: rent ? 'Sewa' : 'Aset', life: rent ? 12 : 48 });
    },
    close: () => setForm((f) => ({ ...f, billId: null })),
    saved: () => setForm((f) => ({ ...f, billId: null, name: '' })),
    setName: (name: string) => setForm((f) => ({ ...f, name })),
    setLife: (life: number) => setForm((f) => ({ ...f, life })),
  };
}
