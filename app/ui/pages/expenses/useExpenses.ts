// The data of the expenses page: the list's page with every expense's count and total, and the
// form's values. The backend cuts the page and sums the expenses, so the page never holds more
// than one page of rows. Invariant: the form keeps its values across a cancel; a save clears
// only the description and the amount (the category, date and paid box stay for the next
// expense), and the page on screen is asked again after it.
import { useMemo, useState } from 'react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useAppStore } from '../../store';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { todayUtc } from '../../format';
import type { ExpensePage } from '../../contract';

export const EXPENSE_PAGE_SIZE = 20;

const noExpenses: ExpensePage = { rows: [], total_count: 0, total_amount: 0, page: 1, page_size: EXPENSE_PAGE_SIZE };

export function useExpenseForm() {
  const [date, setDate] = useState(() => todayUtc());
  const [accountCode, setAccountCode] = useState('5-1002');
  const [description, setDescription] = useState('');
  const [amount, setAmount] = useState(0);
  const [paid, setPaid] = useState(true);
  const canSave = description !== '' && amount > 0;
  return {
    values: { date, accountCode, description, amount, paid },
    canSave,
    setDate,
    setAccountCode,
    setDescription,
    setAmount,
    setPaid,
    clear: () => {
      setDescription('');
      setAmount(0);
    },
  };
}

export type ExpenseForm = ReturnType<typeof useExpenseForm>;

export function useExpenses() {
  const organization = useAppStore((s) => s.organization);
  const orgId = organization?.id;
  const [page, setPage] = useState(1);
  const fetch = useMemo(
    () => (orgId ? () => invoke('list_expense_page', { organizationId: orgId, page, pageSize: EXPENSE_PAGE_SIZE }) : null),
    [orgId, page],
  );
  const { data: listed, settled, reloadAfterWrite } = useLoad(fetch, noExpenses, 'expenses');
  const form = useExpenseForm();
  const [saving, runSave] = useBusy();

  /** Records the form's expense; `onStored` runs once it is stored, before the list reloads. */
  const save = async (onStored: () => void) => {
    if (!orgId || !form.canSave) return;
    const { date, accountCode, description, amount, paid } = form.values;
    await runSave(async () => {
      try {
        await invoke('create_expense', {
          input: { organization_id: orgId, date, account_code: accountCode, description, amount, is_paid: paid },
        });
        onStored();
        form.clear();
        await reloadAfterWrite();
      } catch (e) {
        alertFailure(e);
      }
    });
  };

  return {
    expenses: listed.rows,
    totalCount: listed.total_count,
    totalAmount: listed.total_amount,
    // The page the backend gave: the last one when the asked page is past it.
    page: listed.page,
    setPage,
    pending: !settled,
    form,
    saving,
    save,
  };
}
