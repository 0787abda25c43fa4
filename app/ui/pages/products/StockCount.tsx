// The stock count: every product's recorded stock against the count typed for it, then the
// result of the adjustment. Invariant: the difference shown is the one that will be booked
// (an emptied count reads as 0).
import { useState } from 'react';
import type { StockOpnameResult } from '../../contract';
import { PageHeader } from '../../components/PageHeader';
import { AmountInput } from '../../components/AmountInput';
import { allRead, formatNumber } from '../../format';
import { countDifference, type CountRow } from './productRules';

interface Props {
  initialRows: CountRow[];
  result: StockOpnameResult | null;
  saving: boolean;
  onSave: (rows: CountRow[]) => void;
  onBack: () => void;
}

export function StockCount({ initialRows, result, saving, onSave, onBack }: Props) {
  const [rows, setRows] = useState(initialRows);
  const setCounted = (id: string, counted: number) => setRows((all) => all.map((x) => (x.product_id === id ? { ...x, counted } : x)));
  return (
    <div>
      <PageHeader title="Stock Opname" subtitle="Masukkan jumlah stok fisik. Selisih akan otomatis di-jurnal." />
      {result ? (
        <div className="card">
          <div className="card-title">Hasil Stock Opname</div>
          <p data-testid="opname-result">
            Disesuaikan: <strong>{formatNumber(result.adjusted)}</strong> produk · Tidak berubah: {formatNumber(result.unchanged)} produk
          </p>
          {result.journal_entry_id && <p>Jurnal penyesuaian telah dibuat.</p>}
          <button type="button" className="btn-primary" onClick={onBack}>
            Kembali ke Produk
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Produk</th>
                <th className="text-right">Stok Sistem</th>
                <th>Stok Fisik</th>
                <th className="text-right">Selisih</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => {
                const diff = countDifference(r);
                return (
                  <tr key={r.product_id}>
                    <td>{r.name}</td>
                    <td className="cell-amount">{formatNumber(r.system)}</td>
                    <td>
                      <AmountInput
                        quantity
                        className="form-input amount-input count-input"
                        placeholder="0"
                        aria-label={`Stok fisik ${r.name}`}
                        value={r.counted}
                        onChange={(n) => setCounted(r.product_id, n)}
                      />
                    </td>
                    <td className={`cell-amount mono ${!Number.isFinite(diff) || diff === 0 ? 'qty-same' : diff > 0 ? 'qty-up' : 'qty-down'}`}>
                      {!Number.isFinite(diff) || diff === 0 ? '-' : diff > 0 ? `+${formatNumber(diff)}` : formatNumber(diff)}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <div className="row-end mt-lg">
            <button data-escape type="button" className="btn-secondary" onClick={onBack}>
              Batal
            </button>
            <button type="button" className="btn-primary" disabled={saving || !allRead(...rows.map((r) => r.counted))} onClick={() => onSave(rows)}>
              {saving ? 'Menyimpan...' : 'Simpan Opname'}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
