// The data of the expenses page: the loaded list and the form's values. Invariant: the form
// keeps its values across a cancel; a save clears only the description and the amount (the
// category, date and paid box stay for the next expense), and the list is reloaded after it.
import { useMemo, useState } from 'react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useAppStore } from '../../store';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { todayUtc } from '../../format';
import type { Expense } from '../../contract';

const noExpenses: Expense[] = [];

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
  const fetch = useMemo(() => (orgId ? () => invoke('list_expenses', { organizationId: orgId }) : null), [orgId]);
  const { data: expenses, settled, reloadAfterWrite } = useLoad(fetch, noExpenses, 'expenses');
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

  return { expenses, pending: !settled, form, saving, save };
}
