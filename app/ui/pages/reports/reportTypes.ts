// The report records the backend answers, the five report kinds with the commands that
// generate and export them, and the page's money and date helpers. Invariant: every amount
// on the reports page is written through `formatRp`, and every date goes to the backend as
// the date input's own text (the backend compares dates as text).
import type { BalanceSheet, Call, CashFlowStatement, IncomeStatement, TaxEstimation, TaxEstimationMonth, TrialBalance } from '../../contract';
import { formatMoney } from '../../format';

export type ReportKind = 'income' | 'balance' | 'cashflow' | 'trial' | 'tax';
type GenerateCommand = 'generate_income_statement' | 'generate_balance_sheet' | 'generate_cash_flow' | 'generate_trial_balance' | 'generate_tax_estimation';
type CsvExportCommand = 'export_income_statement_csv' | 'export_balance_sheet_csv' | 'export_trial_balance_csv' | 'export_cash_flow_csv';
export type ExportableKind = Exclude<ReportKind, 'tax'>;

export type ReportData =
  | { kind: 'income'; data: IncomeStatement }
  | { kind: 'balance'; data: BalanceSheet }
  | { kind: 'cashflow'; data: CashFlowStatement }
  | { kind: 'trial'; data: TrialBalance }
  | { kind: 'tax'; data: TaxEstimation };

export type Money = (value: number) => string;

export interface Period {
  startDate: string;
  endDate: string;
}

export const EXPORTABLE: readonly ReportKind[] = ['income', 'balance', 'cashflow', 'trial'];

export function isExportable(kind: ReportKind | null): kind is ExportableKind {
  return kind !== null && EXPORTABLE.includes(kind);
}

/** "Rp " and the number in Indonesian notation; a negative value keeps its minus behind "Rp ". */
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

/** The generate command of a report kind and its arguments for the current dates. */
export function generateCall(kind: ReportKind, organizationId: string, period: Period, now: Date = new Date()): Call<GenerateCommand> {
  switch (kind) {
    case 'income':
      return ['generate_income_statement', { organizationId, startDate: period.startDate, endDate: period.endDate }];
    case 'balance':
      return ['generate_balance_sheet', { organizationId, asOfDate: period.endDate }];
    case 'cashflow':
      return ['generate_cash_flow', { organizationId, startDate: period.startDate, endDate: period.endDate }];
    case 'trial':
      return ['generate_trial_balance', { organizationId, startDate: period.startDate, endDate: period.endDate }];
    case 'tax':
      return ['generate_tax_estimation', { organizationId, year: now.getFullYear() }];
  }
}

/** The CSV export command of a report kind with its `input` for the chosen path. */
export function csvExportCall(kind: ExportableKind, organizationId: string, period: Period, filePath: string): Call<CsvExportCommand> {
  const ranged = { organization_id: organizationId, start_date: period.startDate, end_date: period.endDate, file_path: filePath };
  switch (kind) {
    case 'income':
      return ['export_income_statement_csv', { input: ranged }];
    case 'balance':
      return ['export_balance_sheet_csv', { input: { organization_id: organizationId, as_of_date: period.endDate, file_path: filePath } }];
    case 'trial':
      return ['export_trial_balance_csv', { input: ranged }];
    case 'cashflow':
      return ['export_cash_flow_csv', { input: ranged }];
  }
}

export const PDF_REPORT_TYPE: Record<ExportableKind, string> = {
  income: 'income_statement',
  balance: 'balance_sheet',
  cashflow: 'cash_flow',
  trial: 'trial_balance',
};

/** The PDF export's `input`; every report, the balance sheet included, carries both dates. */
export function pdfExportCall(kind: ExportableKind, organizationId: string, organizationName: string, period: Period, filePath: string): Call<'export_report_pdf'> {
  return [
    'export_report_pdf',
    {
      input: {
        organization_id: organizationId,
        report_type: PDF_REPORT_TYPE[kind],
        start_date: period.startDate,
        end_date: period.endDate,
        file_path: filePath,
        organization_name: organizationName,
      },
    },
  ];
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
