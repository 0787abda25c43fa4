// The data of the recurring transactions page: the active schedules, the form's values, the
// message of the last run and the writes. Invariant: a refused command leaves the form and
// the run message as they were; each write is followed by a reload whose failure is
// reported like the write's own, while a failed load on opening is only logged.
import { useMemo, useState } from 'react';
import { invoke } from '../../bridge';
import { alertFailure, confirmDialog } from '../../dialogs';
import { useAppStore } from '../../store';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import type { ScheduledTransaction } from '../../contract';

/** The first day of the current month by the local clock, YYYY-MM-01. */
export function firstOfThisMonth(now = new Date()): string {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
}

const noSchedules: ScheduledTransaction[] = [];

export function useScheduleForm() {
  const [description, setDescription] = useState('');
  const [accountCode, setAccountCode] = useState('5-1002');
  const [amount, setAmount] = useState(0);
  const [dayOfMonth, setDayOfMonth] = useState(1);
  const [startDate, setStartDate] = useState(() => firstOfThisMonth());
  return {
    values: { description, accountCode, amount, dayOfMonth, startDate },
    filled: description !== '' && amount > 0,
    setDescription,
    setAccountCode,
    setAmount,
    setDayOfMonth,
    setStartDate,
    clear: () => {
      setDescription('');
      setAmount(0);
    },
  };
}

export type ScheduleForm = ReturnType<typeof useScheduleForm>;

export function useScheduled() {
  const organization = useAppStore((s) => s.organization);
  const orgId = organization?.id;
  const fetch = useMemo(() => (orgId ? () => invoke('list_scheduled_transactions', { organizationId: orgId }) : null), [orgId]);
  const { data: items, settled, reloadAfterWrite } = useLoad(fetch, noSchedules, 'scheduled transactions');
  const form = useScheduleForm();
  const [saving, runSave] = useBusy();
  const [runMessage, setRunMessage] = useState<string | null>(null);

  const reload = async () => {
    try {
      await reloadAfterWrite();
    } catch (e) {
      alertFailure(e);
    }
  };

  /** Stores the form's schedule; `onStored` runs once it is stored, before the list reloads. */
  const save = async (onStored: () => void) => {
    if (!orgId || !form.filled) return;
    const { description, accountCode, amount, dayOfMonth, startDate } = form.values;
    const stored = await runSave(async () => {
      try {
        await invoke('create_scheduled_transaction', {
          input: {
            organization_id: orgId,
            description,
            account_code: accountCode,
            amount,
            frequency: 'monthly',
            day_of_month: dayOfMonth,
            start_date: startDate,
          },
        });
      } catch (e) {
        alertFailure(e);
        return false;
      }
      onStored();
      form.clear();
      return true;
    });
    if (stored) await reload();
  };

  const run = async () => {
    if (!orgId) return;
    try {
      setRunMessage(await invoke('run_scheduled_transactions', { organizationId: orgId }));
    } catch (e) {
      alertFailure(e);
      return;
    }
    await reload();
  };

  const remove = async (item: ScheduledTransaction) => {
    const yes = await confirmDialog(`Hapus jadwal "${item.description}"?`, { title: 'Konfirmasi', kind: 'warning' });
    if (!yes) return;
    try {
      await invoke('delete_scheduled_transaction', { scheduledId: item.id });
    } catch (e) {
      alertFailure(e);
      return;
    }
    await reload();
  };

  return { items, pending: !settled, form, saving, save, runMessage, run, remove };
}
