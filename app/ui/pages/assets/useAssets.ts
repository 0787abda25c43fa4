// The assets page's talk with the backend: the register, saving an asset, deleting one after
// the backend's preview and a question (never asked when the delete would be refused), the open asset's schedule and the monthly run for today. Invariants: the list is
// only replaced by a successful (and latest) load; acquisition date, cost and kind are never
// sent on an edit; one save and one run at a time; nothing is queued for sync.
import { useMemo, useState } from 'react';
import { invoke } from '../../bridge';
import type { Organization } from '../../contract';
import { alert, confirmDialog, errorMessage } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { deleteQuestion, formComplete, type AssetFormValues } from './assetMath';
import { todayUtc } from '../../format';
import type { AssetWithDepreciation, DepreciationScheduleRow } from '../../contract';

const noAssets: AssetWithDepreciation[] = [];
const noSchedule: DepreciationScheduleRow[] = [];

export function useAssets(organization: Organization | null) {
  const fetchList = useMemo(() => (organization ? () => invoke('list_fixed_assets', { organizationId: organization.id }) : null), [organization]);
  const { data: assets, loading, reloadAfterWrite: reload } = useLoad(fetchList, noAssets, 'assets');

  // Each opening is a new request, so opening the same asset again asks again.
  const [detail, setDetail] = useState<{ item: AssetWithDepreciation } | null>(null);
  const fetchSchedule = useMemo(() => (detail ? () => invoke('list_asset_depreciation', { assetId: detail.item.asset.id }) : null), [detail]);
  const schedule = useLoad(fetchSchedule, noSchedule, 'the asset schedule');

  const [saving, runSave] = useBusy();
  const [running, runGuarded] = useBusy();
  const [runMessage, setRunMessage] = useState<string | null>(null);

  function openDetail(item: AssetWithDepreciation) {
    setDetail({ item });
    schedule.setData(noSchedule);
  }

  /** `onSaved` runs after the write, before the list is asked again. */
  async function save(form: AssetFormValues, onSaved: () => void) {
    if (!organization || !formComplete(form)) return;
    await runSave(async () => {
      try {
        const prepaid = form.kind === 'prepaid';
        const category = prepaid ? 'rent' : form.category;
        const salvage = prepaid ? 0 : form.salvage;
        if (form.editingId) {
          await invoke('update_fixed_asset', {
            input: { id: form.editingId, name: form.name.trim(), category, useful_life_months: form.life, salvage_value: salvage, notes: null },
          });
        } else {
          await invoke('create_fixed_asset', {
            input: {
              organization_id: organization.id,
              name: form.name.trim(),
              category,
              acquisition_date: form.date,
              acquisition_cost: form.cost,
              useful_life_months: form.life,
              salvage_value: salvage,
              asset_type: form.kind,
            },
          });
        }
        onSaved();
        await reload();
      } catch (e) {
        alert('Gagal menyimpan aset: ' + errorMessage(e));
      }
    });
  }

  async function remove(item: AssetWithDepreciation) {
    // The backend says first what the delete would meet: a refused delete is never asked about.
    let entries: number;
    try {
      const preview = await invoke('preview_delete_fixed_asset', { assetId: item.asset.id });
      if (preview.refusal !== null) {
        alert('Gagal menghapus: ' + preview.refusal);
        return;
      }
      entries = preview.depreciation_entries;
    } catch (e) {
      alert('Gagal menghapus: ' + errorMessage(e));
      return;
    }
    const yes = await confirmDialog(deleteQuestion(item.asset.name, entries), { title: 'Hapus Aset', kind: 'warning' });
    if (!yes) return;
    try {
      await invoke('delete_fixed_asset', { assetId: item.asset.id });
      setDetail(null);
      await reload();
    } catch (e) {
      alert('Gagal menghapus: ' + errorMessage(e));
    }
  }

  async function runMonth() {
    if (!organization) return;
    await runGuarded(async () => {
      setRunMessage(null);
      try {
        setRunMessage(await invoke('run_depreciation', { organizationId: organization.id, upToDate: todayUtc() }));
        await reload();
      } catch (e) {
        setRunMessage('Gagal: ' + errorMessage(e));
      }
    });
  }

  return {
    assets,
    loading,
    detail: detail?.item ?? null,
    schedule: schedule.data,
    openDetail,
    closeDetail: () => setDetail(null),
    saving,
    save,
    remove,
    running,
    runMessage,
    runMonth,
  };
}
