// One product: its figures and its stock movements, newest as the backend orders them.
// Invariant: a movement from a purchase reads "Masuk", every other one "Keluar".
import type { Product, StockMutation } from '../../contract';
import { PageHeader } from '../../components/PageHeader';
import { formatMoney, formatNumber } from '../../format';

interface Props {
  product: Product;
  movements: StockMutation[];
  onBack: () => void;
}

export function ProductDetail({ product: p, movements, onBack }: Props) {
  return (
    <div>
      <PageHeader title={p.name} subtitle={<>SKU: {p.sku || '-'} · {p.unit} · Kategori: {p.category || '-'}</>} />
      <div className="card">
        <div className="grid-4">
          <DetailFigure label="Stok" value={`${formatNumber(p.quantity_on_hand)} ${p.unit}`} />
          <DetailFigure label="Harga Beli Rata-rata" value={formatMoney(p.average_cost)} />
          <DetailFigure label="Harga Jual" value={formatMoney(p.selling_price)} />
          <DetailFigure label="Nilai Persediaan" value={formatMoney(p.stock_value)} />
        </div>
      </div>
      <div className="card">
        <div className="card-title">Riwayat Mutasi Stok</div>
        {movements.length === 0 ? (
          <p className="muted">Belum ada mutasi stok.</p>
        ) : (
          <table className="data-table">
            <thead>
              <tr>
                <th>Tanggal</th>
                <th>Keterangan</th>
                <th>Tipe</th>
                <th className="text-right">Perubahan</th>
              </tr>
            </thead>
            <tbody>
              {movements.map((m, i) => (
                <tr key={i} data-testid="mutation-row">
                  <td className="cell-date">{m.date}</td>
                  <td>{m.description}</td>
                  <td>
                    {m.source_type === 'purchase' ? <span className="badge badge-asset">Masuk</span> : <span className="badge badge-liability">Keluar</span>}
                  </td>
                  <td className={`cell-amount mono ${m.quantity_change > 0 ? 'qty-up' : 'qty-down'}`}>
                    {m.quantity_change > 0 ? `+${formatNumber(m.quantity_change)}` : formatNumber(m.quantity_change)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <button type="button" className="btn-secondary" onClick={onBack}>
        ← Kembali
      </button>
    </div>
  );
}

function DetailFigure({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <div className="small muted">{label}</div>
      <div className="detail-figure-value">{value}</div>
    </div>
  );
}
