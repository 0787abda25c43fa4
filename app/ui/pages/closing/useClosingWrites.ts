// The closing page's writes: an adjustment entry dated at the month end, the asset or rent
// record of a pending bill, the depreciation run up to the next month's start and the close
// of the month. Invariants: each write runs once at a time (a second click while it runs is
// refused); a write that succeeds reloads the month; a refused one is alerted with its
// reason and leaves the forms as they were; nothing is queued for sync.
import type { Dispatch } from 'react';
import { invoke } from '../../bridge';
import type { Organization, ClosingChecklist, PendingAmortizationBill } from '../../contract';
import { alert, confirmDialog, errorMessage } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import type { AdjustmentEdit, AdjustmentForm, useBillForm } from './useClosingForms';
import { closeQuestion, nextMonthStart, rowTotals, usableLines } from './period';

export interface ClosingWriteContext {
  organization: Organization | null;
  year: string;
  month: number;
  monthName: string;
  start: string;
  end: string;
  checklist: ClosingChecklist | null;
  adjustment: AdjustmentForm;
  editAdjustment: Dispatch<AdjustmentEdit>;
  bill: ReturnType<typeof useBillForm>;
  reload: () => Promise<void>;
  markClosed: () => void;
}

export function useClosingWrites(c: ClosingWriteContext) {
  const [adjustmentSaving, runAdjustment] = useBusy();
  const [assetSaving, runAsset] = useBusy();
  const [depreciating, runDepreciationGuarded] = useBusy();
  const [closing, runClose] = useBusy();

  const saveAdjustment = async () => {
    const description = c.adjustment.description.trim();
    if (!c.organization || !rowTotals(c.adjustment.rows).balanced || description === '') return;
    const lines = usableLines(c.adjustment.rows);
    if (lines.length < 2) {
      alert('Jurnal penyesuaian minimal 2 baris dengan akun dan nilai.');
      return;
    }
    const input = { organization_id: c.organization.id, date: c.end, description, lines };
    await runAdjustment(async () => {
      try {
        await invoke('create_adjustment_entry', { input });
        c.editAdjustment({ kind: 'reset' });
        void c.reload();
      } catch (e) {
        alert('Gagal menyimpan penyesuaian: ' + errorMessage(e));
      }
    });
  };

  const saveBillAsset = async (bill: PendingAmortizationBill) => {
    const { name, life } = c.bill.form;
    if (!c.organization || name.trim() === '' || !(life >= 1)) return;
    const rent = bill.category === 'rent_asset';
    const input = {
      organization_id: c.organization.id,
      name: name.trim(),
      category: rent ? 'rent' : 'equipment',
      acquisition_date: bill.date,
      acquisition_cost: bill.total_amount,
      useful_life_months: life,
      asset_type: rent ? 'prepaid' : 'fixed',
      source_bill_id: bill.bill_id,
    };
    await runAsset(async () => {
      try {
        await invoke('create_fixed_asset', { input });
        c.bill.saved();
        void c.reload();
      } catch (e) {
        alert('Gagal melengkapi info aset: ' + errorMessage(e));
      }
    });
  };

  const runDepreciation = async () => {
    if (!c.organization) return;
    const args = { organizationId: c.organization.id, upToDate: nextMonthStart(c.year, c.month) };
    await runDepreciationGuarded(async () => {
      try {
        alert(await invoke('run_depreciation', args));
        void c.reload();
      } catch (e) {
        alert('Gagal: ' + errorMessage(e));
      }
    });
  };

  const closePeriod = async () => {
    if (!c.organization || !c.checklist?.all_resolved || closing) return;
    const organizationId = c.organization.id;
    const yes = await confirmDialog(closeQuestion(c.monthName, c.year), { title: 'Tutup Periode', kind: 'warning' });
    if (!yes) return;
    await runClose(async () => {
      try {
        await invoke('finalize_closing', { organizationId, periodStart: c.start, periodEnd: c.end, periodType: 'monthly' });
        c.markClosed();
        void c.reload();
      } catch (e) {
        alert('Gagal menutup periode: ' + errorMessage(e));
      }
    });
  };

  return { adjustmentSaving, assetSaving, depreciating, closing, saveAdjustment, saveBillAsset, runDepreciation, closePeriod };
}
