// What the assets page computes by itself: the form's values and monthly preview, the figure
// cards and the split into fixed assets and prepaid rent. Money reads in whole rupiah through
// the page's one formatter module.
// Invariant: nothing here rounds a stored amount; rounding happens only in the text.
import type { AssetWithDepreciation } from '../../contract';
import { formatNumber, todayUtc } from '../../format';

export type AssetKind = 'fixed' | 'prepaid';

/** What the add/edit form holds; `editingId` is null for a new asset. */
export interface AssetFormValues {
  editingId: string | null;
  kind: AssetKind;
  name: string;
  category: string;
  date: string;
  cost: number;
  life: number;
  salvage: number;
}

export function blankForm(): AssetFormValues {
  return { editingId: null, kind: 'fixed', name: '', category: 'equipment', date: todayUtc(), cost: 0, life: 48, salvage: 0 };
}

export function formOf(item: AssetWithDepreciation): AssetFormValues {
  const a = item.asset;
  return {
    editingId: a.id,
    kind: a.asset_type === 'prepaid' ? 'prepaid' : 'fixed',
    name: a.name,
    category: a.category,
    date: a.acquisition_date,
    cost: a.acquisition_cost,
    life: a.useful_life_months,
    salvage: a.salvage_value,
  };
}

/** A form worth sending: a name, a cost above 0, a readable salvage and a life of at least one month. */
export function formComplete(form: AssetFormValues): boolean {
  return form.name.trim() !== '' && form.cost > 0 && Number.isFinite(form.salvage) && form.life >= 1;
}

export const ASSET_CATEGORIES: { value: string; label: string }[] = [
  { value: 'equipment', label: 'Peralatan' },
  { value: 'vehicle', label: 'Kendaraan' },
  { value: 'building', label: 'Bangunan' },
  { value: 'furniture', label: 'Furnitur' },
  { value: 'other', label: 'Lainnya' },
];

/** The form's monthly amount: cost over life for rent, cost less salvage over life otherwise. */
export function previewMonthly(kind: AssetKind, cost: number, salvage: number, life: number): number {
  if (!(life > 0)) return 0;
  return (kind === 'prepaid' ? cost : cost - salvage) / life;
}

export function isPrepaid(item: AssetWithDepreciation): boolean {
  return item.asset.asset_type === 'prepaid';
}

export function assetTotals(list: AssetWithDepreciation[]) {
  return {
    count: list.length,
    cost: list.reduce((s, a) => s + a.asset.acquisition_cost, 0),
    bookValue: list.reduce((s, a) => s + a.book_value, 0),
    monthly: list.filter((a) => a.asset.status === 'active').reduce((s, a) => s + a.monthly_depreciation, 0),
  };
}

export function statusLabel(status: string): string {
  if (status === 'active') return 'Aktif';
  if (status === 'fully_depreciated') return 'Selesai';
  return status;
}

/** The number a number field holds: what is typed, an emptied or unreadable field as 0. */
export function fieldNumber(text: string): number {
  const n = Number(text);
  return text.trim() === '' || Number.isNaN(n) ? 0 : n;
}

/** The question before deleting an asset: what goes with it, as the backend's preview counted it. */
export function deleteQuestion(name: string, entries: number): string {
  const withIt =
    entries > 0
      ? `${formatNumber(entries)} jurnal penyusutan/amortisasi yang sudah dibuat untuk aset ini ikut dihapus.`
      : 'Belum ada jurnal penyusutan/amortisasi untuk aset ini.';
  return `Hapus "${name}"?\n\n${withIt} Tindakan ini tidak bisa dibatalkan.`;
}
