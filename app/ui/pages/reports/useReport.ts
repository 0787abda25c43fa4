// Loading one report and saving the statements, for the reports page. Invariants: only the
// answer to the latest card click is kept (an answer overtaken by a newer click is dropped);
// a report runs with the dates of its click, an export with the dates as they are now; a
// second export is refused while one is being saved.
import { useCallback, useState } from 'react';
import { invoke } from '../../bridge';
import type { Organization } from '../../contract';
import { alert, errorMessage, saveFileDialog } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { reportOf, type ExportFormat } from './reportKinds';
import type { Period } from './reportTypes';

interface Request {
  kind: string;
  organizationId: string;
  period: Period;
}

/** A generated report: the kind whose view draws it and the generate command's answer. */
export interface ReportData {
  kind: string;
  data: unknown;
}

const failedGenerate = (e: unknown) => alert('Gagal generate: ' + errorMessage(e));

export function useReport(organization: Organization | null, period: Period) {
  // Each click is a new request, so clicking the same card again asks again.
  const [request, setRequest] = useState<Request | null>(null);
  const fetchReport = useCallback(async (): Promise<ReportData | null> => {
    const { kind, organizationId, period: asked } = request!;
    const { command, args } = reportOf(kind)!;
    const data: unknown = await invoke(command, args(organizationId, asked, new Date()));
    return { kind, data };
  }, [request]);
  const report = useLoad<ReportData | null>(request ? fetchReport : null, null, 'report', failedGenerate);

  const open = (kind: string) => {
    if (!organization) return;
    setRequest({ kind, organizationId: organization.id, period });
  };

  const selected = request?.kind ?? null;
  const [, runExport] = useBusy();

  const exportAs = (format: ExportFormat) =>
    runExport(async () => {
      const exportCall = reportOf(selected)?.exports[format];
      if (!organization || !exportCall) return;
      const path = await saveFileDialog({
        filters: [{ name: format.toUpperCase(), extensions: [format] }],
        defaultPath: `laporan-${selected}.${format}`,
      });
      if (!path) return;
      const [cmd, args] = exportCall({ organizationId: organization.id, organizationName: organization.name, period, filePath: path });
      await invoke(cmd, args);
      alert('Berhasil disimpan!');
    }).catch((e) => alert('Gagal export: ' + errorMessage(e)));

  return { selected, report: report.data, loading: report.loading, open, exportAs };
}
