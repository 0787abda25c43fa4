// Loading one report and saving the statements, for the reports page. Invariants: only the
// answer to the latest card click is kept (an answer overtaken by a newer click is dropped);
// a report runs with the dates of its click, an export with the dates as they are now; a
// second export is refused while one is being saved.
import { useCallback, useState } from 'react';
import { invoke } from '../../transport';
import type { Organization } from '../../contract';
import { alert, errorMessage, saveFileDialog } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { csvExportCall, generateCall, isExportable, pdfExportCall, type Period, type ReportData, type ReportKind } from './reportTypes';

interface Request {
  kind: ReportKind;
  organizationId: string;
  period: Period;
}

const failedGenerate = (e: unknown) => alert('Gagal generate: ' + errorMessage(e));

export function useReport(organization: Organization | null, period: Period) {
  // Each click is a new request, so clicking the same card again asks again.
  const [request, setRequest] = useState<Request | null>(null);
  const fetchReport = useCallback(async (): Promise<ReportData | null> => {
    const { kind, organizationId, period: asked } = request!;
    const [cmd, args] = generateCall(kind, organizationId, asked);
    const data = await invoke(cmd, args);
    return { kind, data } as ReportData;
  }, [request]);
  const report = useLoad<ReportData | null>(request ? fetchReport : null, null, 'report', failedGenerate);

  const open = (kind: ReportKind) => {
    if (!organization) return;
    setRequest({ kind, organizationId: organization.id, period });
  };

  const selected = request?.kind ?? null;
  const [, runExport] = useBusy();

  const exportAs = (format: 'csv' | 'pdf') =>
    runExport(async () => {
      if (!organization || !isExportable(selected)) return;
      const kind = selected;
      const path = await saveFileDialog({
        filters: [{ name: format === 'csv' ? 'CSV' : 'PDF', extensions: [format] }],
        defaultPath: `laporan-${kind}.${format}`,
      });
      if (!path) return;
      const [cmd, args] =
        format === 'csv' ? csvExportCall(kind, organization.id, period, path) : pdfExportCall(kind, organization.id, organization.name, period, path);
      await invoke(cmd, args);
      alert('Berhasil disimpan!');
    }).catch((e) => alert('Gagal export: ' + errorMessage(e)));

  return { selected, report: report.data, loading: report.loading, open, exportAs };
}
