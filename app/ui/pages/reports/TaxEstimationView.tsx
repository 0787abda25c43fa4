// The final income tax card: the year's months with their tax, the turnover limit bar and
// the form that marks one month's tax as paid. It owns only the form's pick and the typed
// billing code; a successful mark reloads the whole interface, so no figure here is ever
// patched by hand after a write.
import { useState } from 'react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import type { Money } from './reportTypes';
import { todayUtc } from '../../format';
import type { TaxEstimation } from '../../contract';
import { reloadPage } from './reload';
import { TaxLimit, TaxMonthsTable, TaxPaidForm, type TaxPick } from './TaxParts';

export function TaxEstimationView({ data, formatRp }: { data: TaxEstimation; formatRp: Money }) {
  const organization = useAppStore((s) => s.organization);
  const [picked, setPicked] = useState<TaxPick | null>(null);
  const [billingCode, setBillingCode] = useState('');
  const [saving, runSave] = useBusy();

  const close = () => {
    setPicked(null);
    setBillingCode('');
  };

  const confirm = () =>
    runSave(async () => {
      if (!organization || !picked) return;
      try {
        await invoke('mark_tax_paid', {
          input: {
            organization_id: organization.id,
            year: data.year,
            month: picked.month,
            amount: picked.amount,
            paid_date: todayUtc(),
            billing_code: billingCode === '' ? null : billingCode,
          },
        });
        close();
        reloadPage();
      } catch (e) {
        alertFailure(e);
      }
    });

  return (
    <div className="card" data-testid="tax-estimation">
      <h2 className="card-title">Estimasi PPh Final 0,5%</h2>
      <div className="report-period">Tahun {data.year} — Tarif 0,5% dari omzet bruto (PP 55/2022)</div>
      <TaxLimit data={data} formatRp={formatRp} />
      <TaxMonthsTable data={data} formatRp={formatRp} onPick={setPicked} />
      <p className="small muted mt-md">Batas setor: tanggal 15 bulan berikutnya. Contoh: PPh Agustus disetor paling lambat 15 September.</p>
      {picked && <TaxPaidForm pick={picked} billingCode={billingCode} onBillingCode={setBillingCode} saving={saving} onConfirm={confirm} onCancel={close} />}
    </div>
  );
}
