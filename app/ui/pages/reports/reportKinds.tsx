// The reports page's one table of report kinds. Each record says everything the page knows
// of one report: its card, the command that generates it with the arguments it takes from
// the page's dates, the view that draws the answer, and the formats it can be saved in. The
// page and the picker read only this table, so a new report is its view and one record here.
// Invariant: a view is only ever handed the answer of its own record's command (the page
// pairs them by the record's kind).
import { ArrowsDownUpIcon, ReceiptIcon, ScalesIcon, TableIcon, TrendUpIcon, type Icon } from '@phosphor-icons/react';
import type { ComponentType } from 'react';
import type { ArgsOf, Call, CommandName, ReportType, ResultOf } from '../../contract';
import type { Money, Period } from './reportTypes';
import { BalanceSheetView, CashFlowView, IncomeStatementView, TrialBalanceView } from './StatementViews';
import { TaxEstimationView } from './TaxEstimationView';

export type ExportFormat = 'csv' | 'pdf';
export const EXPORT_FORMATS: readonly ExportFormat[] = ['csv', 'pdf'];

/** What an export is made of: the report's organization, the dates as they are now, the chosen file. */
export interface ExportTarget {
  organizationId: string;
  organizationName: string;
  period: Period;
  filePath: string;
}

interface ViewProps<Data> {
  data: Data;
  formatRp: Money;
}

interface ReportDef<C extends CommandName> {
  /** The card's test id and the export's suggested file name. */
  kind: string;
  card: { icon: Icon; color: string; title: string; subtitle: string };
  /** The command that generates the report, and its arguments for the page's dates. */
  command: C;
  args: (organizationId: string, period: Period, now: Date) => ArgsOf<C>;
  View: ComponentType<ViewProps<ResultOf<C>>>;
  /** The export command of each format the report is saved in; none for a report without export. */
  exports: Partial<Record<ExportFormat, (target: ExportTarget) => Call>>;
}

/** A record as the page holds it, in one list with the others. */
export type ReportEntry = Omit<ReportDef<CommandName>, 'View'> & { View: ComponentType<ViewProps<unknown>> };

function report<C extends CommandName>(def: ReportDef<C>): ReportEntry {
  // The page hands a view only its own command's answer, so its data type may be forgotten here.
  return { ...def, View: def.View as ComponentType<ViewProps<unknown>> };
}

const range = (organizationId: string, { startDate, endDate }: Period) => ({ organizationId, startDate, endDate });
const rangeInput = ({ organizationId, period, filePath }: ExportTarget) => ({
  input: { organization_id: organizationId, start_date: period.startDate, end_date: period.endDate, file_path: filePath },
});
/** The PDF export of one report type; every report, the balance sheet included, carries both dates. */
const pdf =
  (reportType: ReportType) =>
  ({ organizationId, organizationName, period, filePath }: ExportTarget): Call<'export_report_pdf'> => [
    'export_report_pdf',
    {
      input: {
        organization_id: organizationId,
        report_type: reportType,
        start_date: period.startDate,
        end_date: period.endDate,
        file_path: filePath,
        organization_name: organizationName,
      },
    },
  ];

export const REPORTS: readonly ReportEntry[] = [
  report({
    kind: 'income',
    card: { icon: TrendUpIcon, color: 'var(--color-primary)', title: 'Laba Rugi', subtitle: 'Pendapatan & beban' },
    command: 'generate_income_statement',
    args: range,
    View: IncomeStatementView,
    exports: { csv: (t) => ['export_income_statement_csv', rangeInput(t)], pdf: pdf('income_statement') },
  }),
  report({
    kind: 'balance',
    card: { icon: ScalesIcon, color: 'var(--color-secondary)', title: 'Neraca', subtitle: 'Aset, Liabilitas, Ekuitas' },
    // A balance sheet is taken at one date: the end of the period.
    command: 'generate_balance_sheet',
    args: (organizationId, period) => ({ organizationId, asOfDate: period.endDate }),
    View: BalanceSheetView,
    exports: {
      csv: ({ organizationId, period, filePath }) => ['export_balance_sheet_csv', { input: { organization_id: organizationId, as_of_date: period.endDate, file_path: filePath } }],
      pdf: pdf('balance_sheet'),
    },
  }),
  report({
    kind: 'cashflow',
    card: { icon: ArrowsDownUpIcon, color: 'var(--color-primary)', title: 'Arus Kas', subtitle: 'Operasional, Investasi, Pendanaan' },
    command: 'generate_cash_flow',
    args: range,
    View: CashFlowView,
    exports: { csv: (t) => ['export_cash_flow_csv', rangeInput(t)], pdf: pdf('cash_flow') },
  }),
  report({
    kind: 'trial',
    card: { icon: TableIcon, color: 'var(--color-ai)', title: 'Neraca Saldo', subtitle: 'Semua akun debit/kredit' },
    command: 'generate_trial_balance',
    args: range,
    View: TrialBalanceView,
    exports: { csv: (t) => ['export_trial_balance_csv', rangeInput(t)], pdf: pdf('trial_balance') },
  }),
  report({
    kind: 'tax',
    card: { icon: ReceiptIcon, color: 'var(--color-warning)', title: 'Estimasi Pajak', subtitle: 'PPh Final 0,5%' },
    // The tax estimate covers the whole of the current year, whatever the dates.
    command: 'generate_tax_estimation',
    args: (organizationId, _period, now) => ({ organizationId, year: now.getFullYear() }),
    View: TaxEstimationView,
    exports: {},
  }),
];

/** The record of a kind, or undefined for a kind the table does not have. */
export function reportOf(kind: string | null): ReportEntry | undefined {
  return REPORTS.find((r) => r.kind === kind);
}
