// The report records the backend answers and the page's money and date helpers (the report
// kinds themselves are described in reportKinds.tsx). Invariant: every amount on the reports
// page is written through `formatRp`, and every date goes to the backend as the date input's
// own text (the backend compares dates as text).
import type { TaxEstimationMonth, TrialBalance } from '../../contract';
import { formatMoney } from '../../format';

export type Money = (value: number) => string;

export interface Period {
  startDate: string;
  endDate: string;
}

/** "Rp " and the number in Indonesian notation; a negative value reads "-Rp 1.000". */
export const formatRp: Money = formatMoney;

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * The period the page opens with: the first and the last day of the current local month.
 * Both are real dates, so the date inputs show them and the reports run to the month's end.
 */
export function defaultPeriod(now: Date = new Date()): Period {
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  // Day 0 of the next month is this month's last day.
  const lastDay = new Date(year, month, 0).getDate();
  const ym = `${year}-${pad2(month)}`;
  return { startDate: `${ym}-01`, endDate: `${ym}-${pad2(lastDay)}` };
}

/** Within a hundredth of a rupiah the two sides count as equal. */
export function isBalanced(tb: Pick<TrialBalance, 'total_debit' | 'total_credit'>): boolean {
  return Math.abs(tb.total_debit - tb.total_credit) < 0.01;
}

/** Months the tax table lists: those with revenue, and any month already marked as paid. */
export function listedTaxMonths(months: TaxEstimationMonth[]): TaxEstimationMonth[] {
  return [...months].sort((a, b) => a.month_number - b.month_number).filter((m) => m.gross_revenue > 0 || m.is_paid);
}

/** True when no month of the year has any revenue at all (exactly zero everywhere). */
export function noRevenueThisYear(months: TaxEstimationMonth[]): boolean {
  return months.every((m) => m.gross_revenue === 0);
}
