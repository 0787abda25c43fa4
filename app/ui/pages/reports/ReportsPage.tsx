// Page "Laporan": pick one of five reports by its card, show it, and save the four
// statements as CSV or PDF through the native save dialog. The page holds no figures of its
// own. Invariants: a result is only ever drawn by the view of its own kind, and only the
// answer to the latest card click is drawn; exports always use the dates as they are now.
import { useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { useAppStore } from '../../store';
import './reports.css';
import { DateRange, ReportCards } from './ReportPicker';
import { defaultPeriod, formatRp, isExportable, type ReportData } from './reportTypes';
import { BalanceSheetView, CashFlowView, IncomeStatementView, TrialBalanceView } from './StatementViews';
import { TaxEstimationView } from './TaxEstimationView';
import { useReport } from './useReport';

function ReportView({ report }: { report: ReportData }) {
  switch (report.kind) {
    case 'income':
      return <IncomeStatementView data={report.data} formatRp={formatRp} />;
    case 'balance':
      return <BalanceSheetView data={report.data} formatRp={formatRp} />;
    case 'cashflow':
      return <CashFlowView data={report.data} formatRp={formatRp} />;
    case 'trial':
      return <TrialBalanceView data={report.data} formatRp={formatRp} />;
    case 'tax':
      return <TaxEstimationView data={report.data} formatRp={formatRp} />;
  }
}

export function ReportsPage() {
  const organization = useAppStore((s) => s.organization);
  const [period, setPeriod] = useState(defaultPeriod);
  const { selected, report, loading, open, exportAs } = useReport(organization, period);

  const actions = isExportable(selected) && (
    <>
      <button type="button" className="btn-secondary" onClick={() => exportAs('csv')}>
        Export CSV
      </button>
      <button type="button" className="btn-secondary" onClick={() => exportAs('pdf')}>
        Export PDF
      </button>
    </>
  );

  return (
    <div className="reports-page">
      <PageHeader title="Laporan" subtitle="Laporan keuangan sesuai standar SAK EMKM" actions={actions || undefined} />
      <DateRange period={period} onChange={setPeriod} />
      <ReportCards selected={selected} onOpen={open} />
      {loading ? <div className="card text-center muted">Memuat laporan...</div> : report && report.kind === selected && <ReportView report={report} />}
    </div>
  );
}
