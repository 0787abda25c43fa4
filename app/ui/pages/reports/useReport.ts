// Loading one report and saving the statements, for the reports page. Invariants: the report
// on screen is always the one for the dates in the fields (a date change asks again; while
// the dates are incomplete nothing is drawn), only the answer to the latest request is kept,
// an export saves exactly the report on screen (its kind and its dates) and names that
// period, and a second export is refused while one is being saved.
import { useCallback, useState } from 'react';
import { invoke } from '../../bridge';
import type { Organization } from '../../contract';
import { alert, errorMessage, saveFileDialog } from '../../dialogs';
import { formatDate } from '../../format';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { reportOf, type ExportFormat } from './reportKinds';
import type { Period } from './reportTypes';

interface Request {
  kind: string;
  organizationId: string;
}

/** A generated report: the kind whose view draws it, the dates it was made for and the generate command's answer. */
export interface ReportData {
  kind: string;
  period: Period;
  data: unknown;
}

const failedGenerate = (e: unknown) => alert('Gagal generate: ' + errorMessage(e));

const isDate = (text: string) => /^\d{4}-\d{2}-\d{2}$/.test(text);

/** The period an export saved, in the words of its confirmation. */
function savedPeriod(kind: string, { startDate, endDate }: Period): string {
  // A balance sheet is taken at one date, the period's end.
  return kind === 'balance' ? `per ${formatDate(endDate)}` : `periode ${formatDate(startDate)} – ${formatDate(endDate)}`;
}

export function useReport(organization: Organization | null, period: Period) {
  // Each click is a new request, so clicking the same card again asks again.
  const [request, setRequest] = useState<Request | null>(null);
  const { startDate, endDate } = period;
  const complete = isDate(startDate) && isDate(endDate);
  const fetchReport = useCallback(async (): Promise<ReportData | null> => {
    const { kind, organizationId } = request!;
    const { command, args } = reportOf(kind)!;
    const asked = { startDate, endDate };
    const data: unknown = await invoke(command, args(organizationId, asked, new Date()));
    return { kind, period: asked, data };
  }, [request, startDate, endDate]);
  const report = useLoad<ReportData | null>(request && complete ? fetchReport : null, null, 'report', failedGenerate);
  // An answer for other dates (or for dates being typed) is never drawn nor saved.
  const current = report.data && report.data.period.startDate === startDate && report.data.period.endDate === endDate ? report.data : null;

  const open = (kind: string) => {
    if (!organization) return;
    setRequest({ kind, organizationId: organization.id });
  };

  const selected = request?.kind ?? null;
  const [, runExport] = useBusy();

  const exportAs = (format: ExportFormat) =>
    runExport(async () => {
      const shown = current;
      const exportCall = reportOf(shown?.kind ?? null)?.exports[format];
      if (!organization || !shown || shown.kind !== selected || !exportCall) return;
      const { kind, period: saved } = shown;
      const path = await saveFileDialog({
        filters: [{ name: format.toUpperCase(), extensions: [format] }],
        defaultPath: `laporan-${kind}-${saved.startDate}_${saved.endDate}.${format}`,
      });
      if (!path) return;
      const [cmd, args] = exportCall({ organizationId: organization.id, organizationName: organization.name, period: saved, filePath: path });
      await invoke(cmd, args);
      alert(`Berhasil disimpan! Laporan ${savedPeriod(kind, saved)}.`);
    }).catch((e) => alert('Gagal export: ' + errorMessage(e)));

  return { selected, report: current, loading: report.loading && complete, open, exportAs };
}
