// One register table (fixed assets or prepaid rent): figures in whole rupiah and the row's
// detail, edit and delete buttons. Invariant: every action goes through the callbacks. Codes
// and figures never break over two lines: in a narrow window the name gives way, and past
// that the table scrolls sideways inside its card.
import { MagnifyingGlassIcon, PencilSimpleIcon, TrashIcon } from '@phosphor-icons/react';
import { statusLabel } from './assetMath';
import { formatMoney } from '../../format';
import type { AssetWithDepreciation } from '../../contract';

interface Props {
  title: string;
  rows: AssetWithDepreciation[];
  onOpen: (item: AssetWithDepreciation) => void;
  onEdit: (item: AssetWithDepreciation) => void;
  onDelete: (item: AssetWithDepreciation) => void;
}

export function AssetTable({ title, rows, onOpen, onEdit, onDelete }: Props) {
  return (
    <div className="card asset-list">
      <div className="card-title">{title}</div>
      <table className="data-table">
        <thead>
          <tr>
            <th>Kode</th>
            <th>Nama</th>
            <th className="text-right">Nilai Perolehan</th>
            <th className="text-right">Per Bulan</th>
            <th className="text-right">Akumulasi</th>
            <th className="text-right">Nilai Buku</th>
            <th>Status</th>
            <th>Aksi</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((item) => (
            <tr key={item.asset.id}>
              <td className="cell-nowrap mono small">{item.asset.asset_code}</td>
              <td>
                <button className="asset-name-link" onClick={() => onOpen(item)}>
                  {item.asset.name}
                </button>
              </td>
              <td className="cell-amount mono text-sm">{formatMoney(item.asset.acquisition_cost)}</td>
              <td className="cell-amount mono text-sm">{formatMoney(item.monthly_depreciation)}</td>
              <td className="cell-amount mono text-sm">{formatMoney(item.total_depreciation)}</td>
              <td className="cell-amount mono text-sm strong">{formatMoney(item.book_value)}</td>
              <td className={item.asset.status === 'active' ? 'cell-nowrap asset-ok' : 'cell-nowrap muted'}>{statusLabel(item.asset.status)}</td>
              <td className="nowrap">
                <button className="btn-icon" title="Detail & jadwal" aria-label="Detail & jadwal" onClick={() => onOpen(item)}>
                  <MagnifyingGlassIcon size={16} />
                </button>
                <button className="btn-icon" title="Edit" aria-label="Edit" onClick={() => onEdit(item)}>
                  <PencilSimpleIcon size={16} />
                </button>
                <button className="btn-icon" title="Hapus" aria-label="Hapus" onClick={() => onDelete(item)}>
                  <TrashIcon size={16} />
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
