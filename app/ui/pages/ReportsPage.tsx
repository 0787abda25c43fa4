// Page "Laporan": pick one of five reports by its card, show it, and save the four
// statements as CSV or PDF through the native save dialog. The page holds no figures of its
// own. Invariants: a result is only ever drawn by the view of its own kind, and only the
// answer to the latest card click is drawn; exports always use the dates as they are now.
import { useRef, useState, type CSSProperties } from 'react';
import { ArrowsDownUpIcon, ReceiptIcon, ScalesIcon, TableIcon, TrendUpIcon, type Icon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { alert, errorMessage, saveFileDialog } from '../dialogs';
import { useAppStore } from '../store';
import {
  csvExportCall,
  defaultPeriod,
  formatRp,
  generateCall,
  isExportable,
  pdfExportCall,
  type ReportData,
  type ReportKind,
} from './reports/reportTypes';
import { BalanceSheetView, CashFlowView, IncomeStatementView, TrialBalanceView } from './reports/StatementViews';
import { TaxEstimationView } from './reports/TaxEstimationView';

interface CardDef {
  kind: ReportKind;
  icon: Icon;
  color: string;
  title: string;
  subtitle: string;
}

const CARDS: CardDef[] = [
  { kind: 'income', icon: TrendUpIcon, color: 'var(--color-primary)', title: 'Laba Rugi', subtitle: 'Pendapatan & beban' },
  { kind: 'balance', icon: ScalesIcon, color: 'var(--color-secondary)', title: 'Neraca', subtitle: 'Aset, Liabilitas, Ekuitas' },
  { kind: 'cashflow', icon: ArrowsDownUpIcon, color: 'var(--color-primary)', title: 'Arus Kas', subtitle: 'Operasional, Investasi, Pendanaan' },
  { kind: 'trial', icon: TableIcon, color: 'var(--color-ai)', title: 'Neraca Saldo', subtitle: 'Semua akun debit/kredit' },
  { kind: 'tax', icon: ReceiptIcon, color: 'var(--color-warning)', title: 'Estimasi Pajak', subtitle: 'PPh Final 0,5%' },
];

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

const dateField: CSSProperties = { flex: 1 };

export function ReportsPage() {
  const organization = useAppStore((s) => s.organization);
  const [selected, setSelected] = useState<ReportKind | null>(null);
  const [report, setReport] = useState<ReportData | null>(null);
  const [loading, setLoading] = useState(false);
  const [period, setPeriod] = useState(defaultPeriod);
  // Each card click gets a number; an answer that arrives after a newer click is dropped,
  // so a slow report can never replace the one the user asked for last.
  const latest = useRef(0);

  async function open(kind: ReportKind) {
    if (!organization) return;
    const ticket = ++latest.current;
    setLoading(true);
    setSelected(kind);
    const [cmd, args] = generateCall(kind, organization.id, period);
    try {
      const data = await invoke(cmd, args);
      if (ticket === latest.current) setReport({ kind, data } as ReportData);
    } catch (e) {
      if (ticket === latest.current) alert('Gagal generate: ' + errorMessage(e));
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  }

  async function exportAs(format: 'csv' | 'pdf') {
    if (!organization || !isExportable(selected)) return;
    const kind = selected;
    const path = await saveFileDialog({
      filters: [{ name: format === 'csv' ? 'CSV' : 'PDF', extensions: [format] }],
      defaultPath: `laporan-${kind}.${format}`,
    });
    if (!path) return;
    const [cmd, args] =
      format === 'csv'
        ? csvExportCall(kind, organization.id, period, path)
        : pdfExportCall(kind, organization.id, organization.name, period, path);
    try {
      await invoke(cmd, args);
      alert('Berhasil disimpan!');
    } catch (e) {
      alert('Gagal export: ' + errorMessage(e));
    }
  }

  const runExport = (format: 'csv' | 'pdf') => () => {
    exportAs(format).catch((e) => alert('Gagal export: ' + errorMessage(e)));
  };

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', gap: 'var(--space-md)' }}>
        <div>
          <h1>Laporan</h1>
          <p>Laporan keuangan sesuai standar SAK EMKM</p>
        </div>
        {isExportable(selected) && (
          <div style={{ display: 'flex', gap: 'var(--space-sm)' }}>
            <button type="button" className="btn-secondary" onClick={runExport('csv')}>
              Export CSV
            </button>
            <button type="button" className="btn-secondary" onClick={runExport('pdf')}>
              Export PDF
            </button>
          </div>
        )}
      </div>

      <div className="card" style={{ display: 'flex', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)' }}>
        <div style={dateField}>
          <label className="form-label" htmlFor="report-start-date">
            Dari Tanggal
          </label>
          <input
            id="report-start-date"
            type="date"
            className="form-input"
            value={period.startDate}
            onChange={(e) => setPeriod((p) => ({ ...p, startDate: e.target.value }))}
          />
        </div>
        <div style={dateField}>
          <label className="form-label" htmlFor="report-end-date">
            Sampai Tanggal
          </label>
          <input
            id="report-end-date"
            type="date"
            className="form-input"
            value={period.endDate}
            onChange={(e) => setPeriod((p) => ({ ...p, endDate: e.target.value }))}
          />
        </div>
      </div>

      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)' }}>
        {CARDS.map(({ kind, icon: CardIcon, color, title, subtitle }) => (
          <div
            key={kind}
            role="button"
            tabIndex={0}
            data-testid={`report-card-${kind}`}
            aria-pressed={selected === kind}
            className={`card report-card${selected === kind ? ' active-report' : ''}`}
            onClick={() => open(kind)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                open(kind);
              }
            }}
          >
            <CardIcon size={28} weight="duotone" color={color} style={{ marginBottom: 'var(--space-sm)' }} />
            <h3>{title}</h3>
            <p>{subtitle}</p>
          </div>
        ))}
      </div>

      {loading ? (
        <div className="card" style={{ textAlign: 'center', color: 'var(--color-neutral-500)' }}>
          Memuat laporan...
        </div>
      ) : (
        report && report.kind === selected && <ReportView report={report} />
      )}
    </div>
  );
}
