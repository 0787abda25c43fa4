// What the assets page computes by itself: money text rounded to whole rupiah, the form's
// monthly preview, the figure cards and the split into fixed assets and prepaid rent.
// Invariant: nothing here rounds a stored amount; rounding happens only in the text.
import type { AssetWithDepreciation } from '../../contract';
export type { AssetWithDepreciation, DepreciationScheduleRow, FixedAsset } from '../../contract';

export type AssetKind = 'fixed' | 'prepaid';

export const ASSET_CATEGORIES: { value: string; label: string }[] = [
  { value: 'equipment', label: 'Peralatan' },
  { value: 'vehicle', label: 'Kendaraan' },
  { value: 'building', label: 'Bangunan' },
  { value: 'furniture', label: 'Furnitur' },
  { value: 'other', label: 'Lainnya' },
];

const wholeRupiah = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 0 });

/** "Rp 208.333" for 208333.33; a negative amount reads "Rp -1.000". */
export function assetMoney(amount: number): string {
  const rounded = Math.round(amount) || 0; // no "-0"
  return 'Rp ' + wholeRupiah.format(rounded);
}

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

export function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

export function deleteQuestion(name: string): string {
  return `Hapus "${name}"?\n\nSemua jurnal penyusutan/amortisasi yang sudah dibuat untuk aset ini akan dibatalkan (reversal). Tindakan ini tidak bisa dibatalkan.`;
}
