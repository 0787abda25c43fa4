// The dashboard's figures derived from the backend's answers, the chart's scale and the
// texts of its change lines and attention points. Invariant: a missing answer counts as zero everywhere, so the page can draw
// its cards whatever failed.
import type { DashboardExtra, DashboardMetrics, MonthlyTrend, Period } from '../../contract';
import { formatNumber, formatPercent, formatRupiah } from '../../format';

export interface Insight {
  narrative?: string | null;
  highlights?: string[] | null;
}

export interface Derived {
  cash: number;
  /** The selected period's profit. */
  profit: number;
  /** This month's profit, whatever the period. */
  monthProfit: number;
  receivables: number;
  payables: number;
  revenueTotal: number;
  expenseTotal: number;
  revenueChange: number;
  expenseChange: number;
}

const change = (total: number, previous: number) => (previous > 0 ? ((total - previous) / previous) * 100 : 0);

/**
 * The cards' figures for the selected period: that period's revenue, expense and profit from the
 * backend (the income statement of the period), never a sum of chart points. Only the month is
 * compared with the month before.
 */
export function derive(metrics: DashboardMetrics | null, extra: DashboardExtra | null, period: Period = 'month'): Derived {
  const result = metrics?.period_results?.find((r) => r.period === period);
  const revenueTotal = result?.revenue ?? 0;
  const expenseTotal = result?.expense ?? 0;
  const monthProfit = metrics?.monthly_profit ?? 0;
  const isMonth = period === 'month';
  return {
    cash: metrics?.cash_position ?? 0,
    profit: result?.net_profit ?? (isMonth ? monthProfit : 0),
    monthProfit,
    receivables: metrics?.total_receivables ?? 0,
    payables: metrics?.total_payables ?? 0,
    revenueTotal,
    expenseTotal,
    revenueChange: isMonth ? change(revenueTotal, extra?.prev_month_revenue ?? 0) : 0,
    expenseChange: isMonth ? change(expenseTotal, extra?.prev_month_expense ?? 0) : 0,
  };
}

/** The chart's scale maximum: the largest revenue or expense of the points, at least 1. */
export function chartMax(points: MonthlyTrend[]): number {
  return points.reduce((m, p) => Math.max(m, p.revenue, p.expense), 1);
}

/** A bar's height in pixels for a 110 px scale; never below 3 px so an empty month still shows. */
export function barHeight(value: number, max: number): number {
  return Math.max((value / max) * 110, 3);
}

/** An axis label: millions as "jt", thousands as "rb", whole numbers otherwise. */
export function axisLabel(value: number): string {
  if (value >= 1_000_000) return formatNumber(Math.round(value / 1_000_000)) + 'jt';
  if (value >= 1_000) return formatNumber(Math.round(value / 1_000)) + 'rb';
  return formatNumber(Math.round(value));
}

/** The change line under a figure card: the arrow, the absolute change and the fixed text. */
export function changeText(change: number): string {
  return `${change >= 0 ? '↑' : '↓'} ${formatPercent(Math.abs(change))} dari bulan lalu`;
}

/** The background of a highlight, chosen by the first marker character it carries. */
export function highlightBackground(text: string): string {
  if (text.includes('\u{1F6A8}') || text.includes('\u{1F4C9}')) return 'var(--color-danger-light)';
  if (text.includes('\u26A0\uFE0F')) return 'var(--color-warning-light)';
  if (text.includes('\u2705') || text.includes('\u{1F4C8}')) return 'var(--color-secondary-light)';
  return 'rgba(255, 255, 255, 0.6)';
}

export interface AttentionItem {
  text: string;
  tone?: 'danger' | 'good';
}

/** The points of the "Perlu Perhatian" card, in their fixed order. */
export function attentionItems(metrics: DashboardMetrics | null, d: Derived): AttentionItem[] {
  // Figures that did not load say nothing about the books: no all-clear without them.
  if (metrics === null) return [{ text: 'Angka belum dapat dimuat, jadi kondisi usaha belum dapat dinilai.', tone: 'danger' }];
  if (metrics.recent_entries_count === 0) return [{ text: 'Mulai catat transaksi untuk melihat notifikasi di sini' }];
  const items: AttentionItem[] = [];
  if (d.receivables > 0) items.push({ text: 'Piutang belum dibayar: ' + formatRupiah(d.receivables) });
  if (d.payables > 0) items.push({ text: 'Utang jatuh tempo: ' + formatRupiah(d.payables) });
  if (d.cash < 0) items.push({ text: 'Kas negatif! Segera evaluasi.', tone: 'danger' });
  if (d.monthProfit < 0) items.push({ text: 'Bulan ini merugi — tekan beban atau tingkatkan pendapatan' });
  if (d.receivables === 0 && d.payables === 0 && d.monthProfit >= 0) items.push({ text: 'Semua dalam kondisi baik', tone: 'good' });
  return items;
}
