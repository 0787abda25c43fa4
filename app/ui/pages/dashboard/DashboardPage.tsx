// Page "Dashboard": the welcome banner, four figure cards, the six-month chart, the
// assistant's insight, the latest journal activity and the points that need attention.
// It only reads. The period tabs pick which period's revenue, expense and profit the three
// result cards show (the backend's figures for that period, the same as its income statement).
// Invariants: the three loads start together and the loading look ends only
// when all three have settled; a failed load leaves zeros and empty lists, never a broken
// page; answers that arrive after the organization changed or the page closed are dropped.
import { useMemo, useState } from 'react';
import { useAppStore } from '../../store';
import './dashboard.css';
import { AttentionCard, CashFlowCard, InsightCard, RecentCard } from './DashboardCards';
import { MetricCards, PeriodTabs, WelcomeBanner } from './DashboardTop';
import { attentionItems, derive } from './dashboardMath';
import type { Period } from '../../contract';
import { useDashboard } from './useDashboard';

export function DashboardPage() {
  const organization = useAppStore((s) => s.organization);
  const navigate = useAppStore((s) => s.navigate);
  const [period, setPeriod] = useState<Period>('month');
  const { metrics, extra, insight, insightFailed, loading, retryInsight } = useDashboard(organization?.id ?? null);
  const skeletonBars = useMemo(() => Array.from({ length: 6 }, () => 40 + Math.random() * 60), []);
  const d = derive(metrics, extra, period);

  return (
    <div>
      <WelcomeBanner name={organization?.name} onSales={() => navigate('sales')} onPurchases={() => navigate('purchases')} />
      <PeriodTabs period={period} onChange={setPeriod} />
      <MetricCards loading={loading} d={d} />
      <div className="dashboard-main-grid">
        <div className="stack-lg">
          <CashFlowCard loading={loading} points={extra ? (extra.monthly_trends ?? []) : null} skeletonBars={skeletonBars} onReports={() => navigate('reports')} />
          <InsightCard loading={loading} failed={insightFailed} insight={insight} onRetry={retryInsight} />
        </div>
        <div className="stack-lg">
          <RecentCard loading={loading} recent={extra?.recent_transactions ?? []} onJournal={() => navigate('journal')} />
          <AttentionCard loading={loading} items={attentionItems(metrics, d)} />
        </div>
      </div>
    </div>
  );
}
