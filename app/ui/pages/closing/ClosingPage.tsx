// Page "Tutup Buku": closing one month of the books. It shows the month's checklist and the
// assistant's findings, registers assets for the month's asset and rent bills, runs the
// depreciation for the month, books adjustment entries and closes the month.
// Invariants: every screen value belongs to the month and year selected (answers of an
// earlier selection are dropped); the close button is live only on an all-resolved checklist;
// nothing is queued for sync.
import { useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { useAppStore } from '../../store';
import { AdjustmentsCard } from './AdjustmentsCard';
import { ChecklistCard, CloseBar, ClosedBanner, FindingsCard, PeriodPicker, PrepCard } from './MonthCards';
import { PendingBillsCard } from './PendingBillsCard';
import { MONTH_NAMES, periodEnd, periodStart } from './period';
import { useAdjustmentForm, useBillForm } from './useClosingForms';
import { useClosingMonth } from './useClosingMonth';
import { useClosingWrites } from './useClosingWrites';
import './closing.css';

export function ClosingPage() {
  const organization = useAppStore((s) => s.organization);
  const navigate = useAppStore((s) => s.navigate);
  const [year, setYear] = useState(() => String(new Date().getFullYear()));
  const [month, setMonth] = useState(() => new Date().getMonth() + 1);
  const start = periodStart(year, month);
  const end = periodEnd(year, month);
  const monthName = MONTH_NAMES[month - 1];

  const { month: data, loading, reload, markClosed } = useClosingMonth(organization, start, end);
  const [adjustment, editAdjustment] = useAdjustmentForm();
  const bill = useBillForm();
  const writes = useClosingWrites({
    organization, year, month, monthName, start, end, checklist: data.checklist, adjustment, editAdjustment, bill, reload, markClosed,
  });
  const open = !data.closed;

  return (
    <div className="closing-page">
      <PageHeader title="Tutup Buku Bulanan" subtitle="Finalisasi periode akuntansi agar laporan akurat" />
      <PeriodPicker month={month} year={year} start={start} end={end} onMonth={setMonth} onYear={setYear} />

      {loading ? (
        <div className="card muted text-center">Memuat checklist...</div>
      ) : (
        <>
          {data.closed && <ClosedBanner monthName={monthName} year={year} />}
          <ChecklistCard checklist={data.checklist} />
          {open && data.bills.length > 0 && (
            <PendingBillsCard
              bills={data.bills}
              form={bill.form}
              saving={writes.assetSaving}
              onOpen={bill.open}
              onName={bill.setName}
              onLife={bill.setLife}
              onCancel={bill.close}
              onSave={(b) => void writes.saveBillAsset(b)}
            />
          )}
          {open && (
            <PrepCard
              depreciating={writes.depreciating}
              onDepreciation={() => void writes.runDepreciation()}
              onStock={() => navigate('products')}
              onBank={() => navigate('bank')}
            />
          )}
          <AdjustmentsCard
            open={open}
            adjustments={data.adjustments}
            accounts={data.accounts}
            form={adjustment}
            edit={editAdjustment}
            saving={writes.adjustmentSaving}
            onSave={() => void writes.saveAdjustment()}
          />
          {data.findings.length > 0 && <FindingsCard findings={data.findings} />}
          {open && (
            <CloseBar
              label={writes.closing ? 'Menutup...' : `Tutup Periode ${monthName} ${year}`}
              disabled={!data.checklist || !data.checklist.all_resolved || writes.closing}
              onClose={() => void writes.closePeriod()}
            />
          )}
        </>
      )}
    </div>
  );
}
