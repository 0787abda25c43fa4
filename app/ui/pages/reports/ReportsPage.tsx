// Page "Laporan": pick a report by its card, show it, and save it in the formats its record
// in reportKinds.tsx names, through the native save dialog. The page holds no figures of its
// own. Invariants: a result is only ever drawn by the view of its own kind and for the dates
// in the fields (a date change draws it again); the export buttons show only with a report
// drawn, and save that report.
import { useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { useAppStore } from '../../store';
import './reports.css';
import { DateRange, ReportCards } from './ReportPicker';
import { EXPORT_FORMATS, reportOf } from './reportKinds';
import { defaultPeriod, formatRp } from './reportTypes';
import { useReport } from './useReport';

export function ReportsPage() {
  const organization = useAppStore((s) => s.organization);
  const [period, setPeriod] = useState(defaultPeriod);
  const { selected, report, loading, open, exportAs } = useReport(organization, period);

  // Only the answer to the latest click is drawn, and only by its own kind's view.
  const shown = report && report.kind === selected ? reportOf(report.kind) : undefined;
  const formats = EXPORT_FORMATS.filter((format) => shown?.exports[format]);
  const actions = formats.length > 0 && (
    <>
      {formats.map((format) => (
        <button key={format} type="button" className="btn-secondary" onClick={() => exportAs(format)}>
          Export {format.toUpperCase()}
        </button>
      ))}
    </>
  );
  return (
    <div className="reports-page">
      <PageHeader title="Laporan" subtitle="Laporan keuangan sesuai standar SAK EMKM" actions={actions || undefined} />
      <DateRange period={period} onChange={setPeriod} />
      <ReportCards selected={selected} onOpen={open} />
      {loading ? <div className="card text-center muted">Memuat laporan...</div> : report && shown && <shown.View data={report.data} formatRp={formatRp} />}
    </div>
  );
}
