// Loading the dashboard: the figures, the extra lists and the assistant's insight of one
// organization, asked together. Invariants: the loading look ends only when all three have
// settled; a failed figure or list load leaves null (the page draws zeros and empty lists);
// answers for an organization no longer shown are dropped, as a whole, by the shared loader.
import { useCallback, useRef } from 'react';
import { getDashboardMetrics, invoke } from '../../bridge';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import type { Insight } from './dashboardMath';
import type { DashboardExtra, DashboardMetrics } from '../../contract';

export interface Board {
  metrics: DashboardMetrics | null;
  extra: DashboardExtra | null;
  insight: Insight | null;
  insightFailed: boolean;
}

const EMPTY: Board = { metrics: null, extra: null, insight: null, insightFailed: false };

async function loadBoard(orgId: string): Promise<Board> {
  const metrics = getDashboardMetrics(orgId).catch((e) => {
    console.error('Failed to load dashboard metrics:', e);
    return null;
  });
  const extra = invoke('get_dashboard_extra', { organizationId: orgId }).catch((e) => {
    console.error('Failed to load dashboard extra:', e);
    return null;
  });
  const insight = invoke('get_ai_insight', { organizationId: orgId }).then(
    (got): Pick<Board, 'insight' | 'insightFailed'> => ({ insight: got, insightFailed: false }),
    () => ({ insight: null, insightFailed: true }),
  );
  const [m, x, i] = await Promise.all([metrics, extra, insight]);
  return { metrics: m, extra: x, ...i };
}

export function useDashboard(orgId: string | null) {
  const fetchBoard = useCallback(() => loadBoard(orgId!), [orgId]);
  const board = useLoad<Board>(orgId ? fetchBoard : null, EMPTY, 'dashboard');
  const { setData } = board;

  // The organization whose insight may still be shown; a retry's late answer for another is dropped.
  const shown = useRef(orgId);
  shown.current = orgId;
  const [, runRetry] = useBusy();

  /** Asks the insight again alone; the figures and lists stay as they are. */
  const retryInsight = useCallback(
    () =>
      runRetry(async () => {
        if (!orgId) return;
        setData((b) => ({ ...b, insightFailed: false }));
        try {
          const got = await invoke('get_ai_insight', { organizationId: orgId });
          if (shown.current === orgId) setData((b) => ({ ...b, insight: got }));
        } catch {
          if (shown.current === orgId) setData((b) => ({ ...b, insightFailed: true }));
        }
      }),
    [orgId, runRetry, setData],
  );

  // Without an organization nothing is asked and the loading look stays.
  return { ...board.data, loading: !orgId || board.loading, retryInsight };
}
