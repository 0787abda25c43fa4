// One asset's card: what it is, its figures and its schedule of monthly amounts, with edit
// and delete. Invariant: a schedule row not posted is one held back by a closed period.
import { PencilSimpleIcon, TrashIcon } from '@phosphor-icons/react';
import { isPrepaid } from './assetMath';
import { formatNumber, formatMoney } from '../../format';
import type { AssetWithDepreciation, DepreciationScheduleRow } from '../../contract';

interface Props {
  item: AssetWithDepreciation;
  schedule: DepreciationScheduleRow[];
  onBack: () => void;
  onEdit: (item: AssetWithDepreciation) => void;
  onDelete: (item: AssetWithDepreciation) => void;
}

export function AssetDetail({ item, schedule, onBack, onEdit, onDelete }: Props) {
  const prepaid = isPrepaid(item);
  return (
    <div className="card asset-detail">
      <div className="asset-detail-head">
        <div>
          <div className="card-title">{item.asset.name}</div>
          <div className="text-sm muted">
            {item.asset.asset_code + ' · ' + (prepaid ? 'Sewa/Prepaid (amortisasi)' : 'Aset Tetap (penyusutan)') + ' · Perolehan ' + item.asset.acquisition_date}
          </div>
        </div>
        <button className="btn-secondary" onClick={onBack}>
          ← Kembali
        </button>
      </div>
      <div className="asset-detail-figures">
        <Metric label="Nilai Perolehan" value={formatMoney(item.asset.acquisition_cost)} />
        <Metric label="Masa Manfaat" value={formatNumber(item.asset.useful_life_months) + ' bln'} />
        <Metric label="Per Bulan" value={formatMoney(item.monthly_depreciation)} />
        <Metric label="Nilai Buku" value={formatMoney(item.book_value)} />
      </div>
      <h3 className="asset-schedule-title">{'Jadwal ' + (prepaid ? 'Amortisasi' : 'Penyusutan')}</h3>
      {schedule.length === 0 ? (
        <p className="muted text-sm">Belum ada jadwal tercatat. Klik "Hitung Bulan Ini" untuk membuat jurnal penyusutan/amortisasi.</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Periode</th>
              <th className="text-right">Jumlah</th>
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {schedule.map((row, i) => (
              <tr key={row.period_date + i}>
                <td className="cell-date">{row.period_date}</td>
                <td className="cell-amount mono text-sm">{formatMoney(row.amount)}</td>
                <td className={row.posted ? 'asset-ok' : 'asset-pending'}>{row.posted ? 'Diposting' : 'Ditangguhkan (periode ditutup)'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="asset-actions">
        <button className="btn-secondary" onClick={() => onEdit(item)}>
          <PencilSimpleIcon size={16} />
          {' Edit'}
        </button>
        <button className="btn-secondary asset-delete" onClick={() => onDelete(item)}>
          <TrashIcon size={16} />
          {' Hapus'}
        </button>
      </div>
    </div>
  );
}

/** A figure card; `tone` is an extra class for its value (e.g. the monthly charge in amber). */
export function Metric({ label, value, tone }: { label: string; value: string; tone?: string }) {
  return (
    <div className="metric-card">
      <div className="metric-card-label">{label}</div>
      <div className={tone ? `metric-card-value ${tone}` : 'metric-card-value'}>{value}</div>
    </div>
  );
}
