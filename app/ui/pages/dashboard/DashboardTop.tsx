// The top of the dashboard: the welcome banner with its two shortcuts, the period tabs and
// the four figure cards. Drawn parts only; the page passes the figures and the callbacks.
import { ReceiptIcon, ShoppingCartIcon, TrendDownIcon, TrendUpIcon } from '@phosphor-icons/react';
import { changeText, type Derived } from './dashboardMath';
import { formatRupiah } from '../../format';
import type { Period } from '../../contract';
import { Skeleton } from './Skeleton';

const PERIODS: { id: Period; label: string }[] = [
  { id: 'month', label: 'Bulan Ini' },
  { id: 'quarter', label: '3 Bulan' },
  { id: 'year', label: 'Tahun Ini' },
];

/** The dashboard's heading: a banner rather than the plain page header, with the two shortcuts. */
export function WelcomeBanner({ name, onSales, onPurchases }: { name?: string; onSales: () => void; onPurchases: () => void }) {
  return (
    <div className="welcome-banner">
      <div>
        <h1>Selamat datang, {name}</h1>
        <p>Berikut ringkasan keuangan usaha Anda bulan ini.</p>
      </div>
      <div className="welcome-banner-actions">
        <button type="button" className="welcome-banner-button" onClick={onSales}>
          <ReceiptIcon size={16} /> Catat Penjualan
        </button>
        <button type="button" className="welcome-banner-button quiet" onClick={onPurchases}>
          <ShoppingCartIcon size={16} /> Catat Pembelian
        </button>
      </div>
    </div>
  );
}

export function PeriodTabs({ period, onChange }: { period: Period; onChange: (period: Period) => void }) {
  return (
    <div className="dashboard-tabs">
      {PERIODS.map((p) => (
        <button key={p.id} type="button" className="dashboard-tab" aria-pressed={period === p.id} onClick={() => onChange(p.id)}>
          {p.label}
        </button>
      ))}
    </div>
  );
}

function ChangeLine({ change, goodWhenUp }: { change: number; goodWhenUp: boolean }) {
  if (change === 0) return null;
  const good = goodWhenUp ? change >= 0 : change <= 0;
  return (
    <div data-testid="change-line" className="dashboard-change" style={{ color: good ? 'var(--color-secondary)' : 'var(--color-danger)' }}>
      {changeText(change)}
    </div>
  );
}

export function MetricCards({ loading, d }: { loading: boolean; d: Derived }) {
  return (
    <div className="metrics-grid">
      <div className="metric-card" data-testid="metric-revenue">
        <div className="metric-card-label">Total Pendapatan</div>
        {loading ? (
          <Skeleton width="70%" height={28} />
        ) : (
          <>
            <div className="metric-card-value positive dashboard-trend">
              <TrendUpIcon size={20} /> <span data-testid="metric-value">{formatRupiah(d.revenueTotal)}</span>
            </div>
            <ChangeLine change={d.revenueChange} goodWhenUp />
          </>
        )}
      </div>
      <div className="metric-card" data-testid="metric-expense">
        <div className="metric-card-label">Total Pengeluaran</div>
        {loading ? (
          <Skeleton width="70%" height={28} />
        ) : (
          <>
            <div className="metric-card-value negative dashboard-trend">
              <TrendDownIcon size={20} /> <span data-testid="metric-value">{formatRupiah(d.expenseTotal)}</span>
            </div>
            <ChangeLine change={d.expenseChange} goodWhenUp={false} />
          </>
        )}
      </div>
      <div className="metric-card" data-testid="metric-profit">
        <div className="metric-card-label">Laba Bersih</div>
        {loading ? (
          <Skeleton width="60%" height={28} />
        ) : (
          <div className={`metric-card-value ${d.profit >= 0 ? 'positive' : 'negative'}`} data-testid="metric-value">
            {formatRupiah(d.profit)}
          </div>
        )}
        <div className="dashboard-metric-note">Pendapatan dikurangi pengeluaran</div>
      </div>
      <div className="metric-card" data-testid="metric-cash">
        <div className="metric-card-label">Saldo Kas &amp; Bank</div>
        {loading ? (
          <Skeleton width="65%" height={28} />
        ) : (
          <div className="metric-card-value" data-testid="metric-value">
            {formatRupiah(d.cash)}
          </div>
        )}
        <div className="dashboard-metric-note">Uang tersedia saat ini</div>
      </div>
    </div>
  );
}
