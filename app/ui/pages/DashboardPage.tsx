// Page "Dashboard": the welcome banner, four figure cards, the six-month chart, the
// assistant's insight, the latest journal activity and the points that need attention.
// It only reads. The period tabs pick which period's revenue, expense and profit the three
// result cards show (the backend's figures for that period, the same as its income statement).
// Invariants: the three loads start together and the loading look ends only
// when all three have settled; a failed load leaves zeros and empty lists, never a broken
// page; answers that arrive after the organization changed or the page closed are dropped.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { ReceiptIcon, ShoppingCartIcon, SparkleIcon, TrendDownIcon, TrendUpIcon, WarningCircleIcon } from '@phosphor-icons/react';
import { getDashboardMetrics, invoke } from '../bridge';
import { useAppStore } from '../store';
import {
  attentionItems,
  changeText,
  derive,
  formatRupiah,
  highlightBackground,
  type DashboardExtra,
  type DashboardMetrics,
  type Insight,
  type Period,
} from './dashboard/dashboardMath';
import { Skeleton } from './dashboard/Skeleton';
import { TrendChart } from './dashboard/TrendChart';

const PERIODS: { id: Period; label: string }[] = [
  { id: 'month', label: 'Bulan Ini' },
  { id: 'quarter', label: '3 Bulan' },
  { id: 'year', label: 'Tahun Ini' },
];

const bannerButton = (alpha: number): CSSProperties => ({
  display: 'inline-flex',
  alignItems: 'center',
  gap: 6,
  background: `rgba(255, 255, 255, ${alpha})`,
  color: '#fff',
  border: '1px solid rgba(255, 255, 255, 0.25)',
  borderRadius: 'var(--radius-sm)',
  padding: '8px 14px',
  fontSize: 14,
  fontWeight: 500,
  cursor: 'pointer',
});

const linkButton: CSSProperties = { background: 'none', border: 'none', color: 'var(--color-primary)', fontSize: 13, cursor: 'pointer', padding: 0 };
const cardHead: CSSProperties = { display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 'var(--space-md)' };
const green = 'var(--color-secondary)';
const red = 'var(--color-danger)';

function ChangeLine({ change, goodWhenUp }: { change: number; goodWhenUp: boolean }) {
  if (change === 0) return null;
  const good = goodWhenUp ? change >= 0 : change <= 0;
  return (
    <div data-testid="change-line" style={{ fontSize: 12, marginTop: 4, color: good ? green : red }}>
      {changeText(change)}
    </div>
  );
}

export function DashboardPage() {
  const organization = useAppStore((s) => s.organization);
  const navigate = useAppStore((s) => s.navigate);
  const [metrics, setMetrics] = useState<DashboardMetrics | null>(null);
  const [extra, setExtra] = useState<DashboardExtra | null>(null);
  const [insight, setInsight] = useState<Insight | null>(null);
  const [insightFailed, setInsightFailed] = useState(false);
  const [loading, setLoading] = useState(true);
  const [period, setPeriod] = useState<Period>('month');
  // The organization whose answers may still be shown; anything else arriving is stale.
  const current = useRef<string | null>(null);
  const skeletonBars = useMemo(() => Array.from({ length: 6 }, () => 40 + Math.random() * 60), []);

  const loadInsight = useCallback(async (orgId: string) => {
    setInsightFailed(false);
    try {
      const got = await invoke('get_ai_insight', { organizationId: orgId });
      if (current.current === orgId) setInsight(got);
    } catch {
      if (current.current === orgId) setInsightFailed(true);
    }
  }, []);

  const orgId = organization?.id ?? null;
  useEffect(() => {
    current.current = orgId;
    if (!orgId) return;
    setLoading(true);
    const metricsLoad = getDashboardMetrics(orgId)
      .then((m) => {
        if (current.current === orgId) setMetrics(m);
      })
      .catch((e) => console.error('Failed to load dashboard metrics:', e));
    const extraLoad = invoke('get_dashboard_extra', { organizationId: orgId })
      .then((x) => {
        if (current.current === orgId) setExtra(x);
      })
      .catch((e) => console.error('Failed to load dashboard extra:', e));
    Promise.allSettled([metricsLoad, loadInsight(orgId), extraLoad]).then(() => {
      if (current.current === orgId) setLoading(false);
    });
    return () => {
      current.current = null;
    };
  }, [orgId, loadInsight]);

  const d = derive(metrics, extra, period);
  const points = extra?.monthly_trends ?? [];
  const hasChartData = points.some((p) => p.revenue > 0 || p.expense > 0);
  const recent = extra?.recent_transactions ?? [];

  return (
    <div>
      <div
        className="welcome-banner"
        style={{
          display: 'flex',
          justifyContent: 'space-between',
          alignItems: 'center',
          background: 'linear-gradient(135deg, var(--color-primary), #1d4ed8)',
          borderRadius: 'var(--radius-lg)',
          padding: '20px 24px',
          color: '#fff',
          marginBottom: 'var(--space-lg)',
        }}
      >
        <div>
          <h1 style={{ fontSize: 20, fontWeight: 700 }}>Selamat datang, {organization?.name}</h1>
          <p style={{ fontSize: 14, opacity: 0.85, marginTop: 4 }}>Berikut ringkasan keuangan usaha Anda bulan ini.</p>
        </div>
        <div className="welcome-banner-actions" style={{ display: 'flex', gap: 'var(--space-sm)' }}>
          <button type="button" style={bannerButton(0.2)} onClick={() => navigate('sales')}>
            <ReceiptIcon size={16} /> Catat Penjualan
          </button>
          <button type="button" style={bannerButton(0.15)} onClick={() => navigate('purchases')}>
            <ShoppingCartIcon size={16} /> Catat Pembelian
          </button>
        </div>
      </div>

      <div style={{ display: 'flex', gap: 'var(--space-sm)', marginBottom: 'var(--space-md)' }}>
        {PERIODS.map((p) => {
          const on = period === p.id;
          return (
            <button
              key={p.id}
              type="button"
              aria-pressed={on}
              onClick={() => setPeriod(p.id)}
              style={{
                borderRadius: 'var(--radius-full)',
                padding: '6px 14px',
                fontSize: 13,
                cursor: 'pointer',
                background: on ? 'var(--color-primary)' : 'var(--color-surface)',
                color: on ? '#fff' : 'var(--color-neutral-700)',
                border: on ? '1px solid var(--color-primary)' : '1px solid var(--color-neutral-200)',
              }}
            >
              {p.label}
            </button>
          );
        })}
      </div>

      <div className="metrics-grid">
        <div className="metric-card" data-testid="metric-revenue">
          <div className="metric-card-label">Total Pendapatan</div>
          {loading ? (
            <Skeleton width="70%" height={28} />
          ) : (
            <>
              <div className="metric-card-value positive" style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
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
              <div className="metric-card-value negative" style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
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
          <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 4 }}>Pendapatan dikurangi pengeluaran</div>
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
          <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 4 }}>Uang tersedia saat ini</div>
        </div>
      </div>

      <div className="dashboard-main-grid" style={{ display: 'grid', gridTemplateColumns: 'minmax(0, 3fr) minmax(0, 2fr)', gap: 'var(--space-lg)' }}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--space-lg)', minWidth: 0 }}>
          <div className="card">
            <div style={cardHead}>
              <h2 className="card-title" style={{ marginBottom: 0 }}>
                Arus Kas
              </h2>
              <button type="button" style={linkButton} onClick={() => navigate('reports')}>
                Lihat laporan →
              </button>
            </div>
            {loading ? (
              <div style={{ display: 'flex', justifyContent: 'space-around', alignItems: 'flex-end', height: 140 }}>
                {skeletonBars.map((h, i) => (
                  <div key={i} style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 6 }}>
                    <Skeleton width={28} height={h} />
                    <Skeleton width={24} height={12} />
                  </div>
                ))}
              </div>
            ) : extra && hasChartData ? (
              <TrendChart points={points} />
            ) : (
              <div
                style={{
                  height: 140,
                  display: 'flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                  background: 'var(--color-neutral-50)',
                  borderRadius: 'var(--radius-sm)',
                  color: 'var(--color-neutral-400)',
                  fontSize: 13,
                }}
              >
                Belum ada data. Buat transaksi untuk melihat grafik.
              </div>
            )}
          </div>

          <div className="card" data-testid="insight-card" style={{ borderColor: 'var(--color-ai)', background: 'var(--color-ai-light)' }}>
            <span className="ai-badge">
              <SparkleIcon size={14} weight="fill" /> AI Insight
            </span>
            <h2 className="card-title">Ringkasan Bulan Ini</h2>
            {loading ? (
              <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
                <Skeleton width="90%" height={14} />
                <Skeleton width="75%" height={14} />
                <Skeleton width="60%" height={14} />
              </div>
            ) : insightFailed ? (
              <div style={{ fontSize: 14, color: 'var(--color-neutral-600)' }}>
                <p>Gagal memuat insight. Pastikan terhubung ke internet.</p>
                <button type="button" className="btn-secondary" style={{ marginTop: 'var(--space-sm)' }} onClick={() => orgId && loadInsight(orgId)}>
                  Coba Lagi
                </button>
              </div>
            ) : (
              <>
                <div className="ai-insight-content">{insight?.narrative || 'Belum ada data untuk dianalisis.'}</div>
                {(insight?.highlights ?? []).map((h, i) => (
                  <div
                    key={i}
                    data-testid="insight-highlight"
                    style={{ background: highlightBackground(h), borderRadius: 'var(--radius-sm)', padding: '8px 12px', fontSize: 13, marginTop: 'var(--space-sm)' }}
                  >
                    {h}
                  </div>
                ))}
              </>
            )}
          </div>
        </div>

        <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--space-lg)', minWidth: 0 }}>
          <div className="card" data-testid="recent-card">
            <div style={cardHead}>
              <h2 className="card-title" style={{ marginBottom: 0 }}>
                Aktivitas Terbaru
              </h2>
              <button type="button" style={linkButton} onClick={() => navigate('journal')}>
                Lihat semua
              </button>
            </div>
            {loading ? (
              <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
                <Skeleton height={32} />
                <Skeleton height={32} />
                <Skeleton height={32} />
              </div>
            ) : recent.length > 0 ? (
              recent.map((t) => (
                <div key={t.id} data-testid="recent-row" style={{ display: 'flex', alignItems: 'center', gap: 'var(--space-sm)', padding: '8px 0', borderBottom: '1px solid var(--color-neutral-100)' }}>
                  <span
                    style={{
                      width: 28,
                      height: 28,
                      flexShrink: 0,
                      display: 'inline-flex',
                      alignItems: 'center',
                      justifyContent: 'center',
                      borderRadius: 'var(--radius-sm)',
                      background: t.is_income ? 'var(--color-secondary-light)' : 'var(--color-neutral-100)',
                    }}
                  >
                    {t.is_income ? '↗' : '↙'}
                  </span>
                  <div style={{ flex: 1, minWidth: 0 }}>
                    <div style={{ fontSize: 13, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{t.description}</div>
                    <div style={{ fontSize: 11, color: 'var(--color-neutral-500)' }}>{t.date}</div>
                  </div>
                  <span data-testid="recent-amount" style={{ fontFamily: 'var(--font-mono)', fontSize: 13, color: t.is_income ? green : red }}>
                    {(t.is_income ? '+' : '-') + formatRupiah(t.amount)}
                  </span>
                </div>
              ))
            ) : (
              <div style={{ fontSize: 13, color: 'var(--color-neutral-500)' }}>Belum ada aktivitas</div>
            )}
          </div>

          <div className="card" data-testid="attention-card">
            <h2 className="card-title" style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
              <WarningCircleIcon size={18} color="var(--color-warning)" /> Perlu Perhatian
            </h2>
            {loading ? (
              <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
                <Skeleton height={16} />
                <Skeleton height={16} />
              </div>
            ) : (
              <ul className="attention-list">
                {attentionItems(metrics, d).map((item) => (
                  <li key={item.text} style={item.tone === 'danger' ? { color: red } : item.tone === 'good' ? { color: green } : undefined}>
                    {item.text}
                  </li>
                ))}
              </ul>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
