// The dashboard's two columns of cards: the six-month chart, the assistant's insight, the
// latest journal activity and the points that need attention. Drawn parts only: each card
// shows its placeholder while the page loads and then what it is given.
import { SparkleIcon, WarningCircleIcon } from '@phosphor-icons/react';
import { highlightBackground, type AttentionItem, type Insight } from './dashboardMath';
import { formatRupiah } from '../../format';
import type { MonthlyTrend, RecentTransaction } from '../../contract';
import { Skeleton } from './Skeleton';
import { TrendChart } from './TrendChart';

export function CashFlowCard({ loading, points, skeletonBars, onReports }: { loading: boolean; points: MonthlyTrend[] | null; skeletonBars: number[]; onReports: () => void }) {
  const hasData = (points ?? []).some((p) => p.revenue > 0 || p.expense > 0);
  return (
    <div className="card">
      <div className="dashboard-card-head">
        <h2 className="card-title">Arus Kas</h2>
        <button type="button" className="dashboard-link" onClick={onReports}>
          Lihat laporan →
        </button>
      </div>
      {loading ? (
        <div className="dashboard-chart-skeleton">
          {skeletonBars.map((h, i) => (
            <div key={i}>
              <Skeleton width={28} height={h} />
              <Skeleton width={24} height={12} />
            </div>
          ))}
        </div>
      ) : points && hasData ? (
        <TrendChart points={points} />
      ) : (
        <div className="dashboard-chart-empty">Belum ada data. Buat transaksi untuk melihat grafik.</div>
      )}
    </div>
  );
}

export function InsightCard({ loading, failed, insight, onRetry }: { loading: boolean; failed: boolean; insight: Insight | null; onRetry: () => void }) {
  return (
    <div className="card dashboard-insight" data-testid="insight-card">
      <span className="ai-badge">
        <SparkleIcon size={14} weight="fill" /> AI Insight
      </span>
      <h2 className="card-title">Ringkasan Bulan Ini</h2>
      {loading ? (
        <div className="dashboard-skeleton-stack">
          <Skeleton width="90%" height={14} />
          <Skeleton width="75%" height={14} />
          <Skeleton width="60%" height={14} />
        </div>
      ) : failed ? (
        <div className="dashboard-insight-failed">
          <p>Gagal memuat insight. Pastikan terhubung ke internet.</p>
          <button type="button" className="btn-secondary mt-sm" onClick={onRetry}>
            Coba Lagi
          </button>
        </div>
      ) : (
        <>
          <div className="ai-insight-content">{insight?.narrative || 'Belum ada data untuk dianalisis.'}</div>
          {(insight?.highlights ?? []).map((h, i) => (
            <div key={i} data-testid="insight-highlight" className="dashboard-highlight" style={{ background: highlightBackground(h) }}>
              {h}
            </div>
          ))}
        </>
      )}
    </div>
  );
}

export function RecentCard({ loading, recent, onJournal }: { loading: boolean; recent: RecentTransaction[]; onJournal: () => void }) {
  return (
    <div className="card" data-testid="recent-card">
      <div className="dashboard-card-head">
        <h2 className="card-title">Aktivitas Terbaru</h2>
        <button type="button" className="dashboard-link" onClick={onJournal}>
          Lihat semua
        </button>
      </div>
      {loading ? (
        <div className="dashboard-skeleton-stack roomy">
          <Skeleton height={32} />
          <Skeleton height={32} />
          <Skeleton height={32} />
        </div>
      ) : recent.length > 0 ? (
        recent.map((t) => (
          <div key={t.id} data-testid="recent-row" className="dashboard-recent-row">
            <span className={t.is_income ? 'dashboard-recent-icon income' : 'dashboard-recent-icon'}>{t.is_income ? '↗' : '↙'}</span>
            <div className="grow">
              <div className="dashboard-recent-desc">{t.description}</div>
              <div className="dashboard-recent-date">{t.date}</div>
            </div>
            <span data-testid="recent-amount" className={t.is_income ? 'dashboard-recent-amount income' : 'dashboard-recent-amount'}>
              {(t.is_income ? '+' : '-') + formatRupiah(t.amount)}
            </span>
          </div>
        ))
      ) : (
        <div className="text-sm muted">Belum ada aktivitas</div>
      )}
    </div>
  );
}

export function AttentionCard({ loading, items }: { loading: boolean; items: AttentionItem[] }) {
  return (
    <div className="card" data-testid="attention-card">
      <h2 className="card-title dashboard-attention-title">
        <WarningCircleIcon size={18} color="var(--color-warning)" /> Perlu Perhatian
      </h2>
      {loading ? (
        <div className="dashboard-skeleton-stack">
          <Skeleton height={16} />
          <Skeleton height={16} />
        </div>
      ) : (
        <ul className="attention-list">
          {items.map((item) => (
            <li key={item.text} className={item.tone ? `tone-${item.tone}` : undefined}>
              {item.text}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
