// Page "Aset": wires the register of fixed assets and prepaid rent, the add/edit form, an
// asset's detail with its schedule and the monthly run to the data hook. Invariant: the form
// is either closed or holds one asset's values (blank for a new one); opening an edit closes
// the detail.
import { useState } from 'react';
import { BuildingsIcon, CalculatorIcon, PlusIcon } from '@phosphor-icons/react';
import { PageHeader } from '../../components/PageHeader';
import { useAppStore } from '../../store';
import { AssetDetail, Metric } from './AssetDetail';
import { AssetForm } from './AssetForm';
import { AssetTable } from './AssetTable';
import { assetTotals, blankForm, formOf, isPrepaid, type AssetFormValues } from './assetMath';
import { formatNumber, formatMoney } from '../../format';
import type { AssetWithDepreciation } from '../../contract';
import { useAssets } from './useAssets';
import './assets.css';

export function AssetsPage() {
  const organization = useAppStore((s) => s.organization);
  const data = useAssets(organization);
  const { assets, loading, detail } = data;
  const [form, setForm] = useState<AssetFormValues | null>(null);

  const openForm = () => setForm(blankForm());
  const startEdit = (item: AssetWithDepreciation) => {
    data.closeDetail();
    setForm(formOf(item));
  };
  const rowActions = { onOpen: data.openDetail, onEdit: startEdit, onDelete: (item: AssetWithDepreciation) => void data.remove(item) };

  const totals = assetTotals(assets);
  const fixedRows = assets.filter((a) => !isPrepaid(a));
  const rentRows = assets.filter(isPrepaid);
  const failed = data.runMessage?.startsWith('Gagal') ?? false;

  const actions = (
    <>
      {assets.length > 0 && (
        <button className="btn-secondary" onClick={() => void data.runMonth()} disabled={data.running}>
          <CalculatorIcon size={16} />
          {data.running ? 'Memproses...' : 'Hitung Bulan Ini'}
        </button>
      )}
      {!form && (
        <button className="btn-primary" onClick={openForm}>
          <PlusIcon size={16} />
          {' Tambah Aset'}
        </button>
      )}
    </>
  );

  return (
    <div className="assets-page">
      <PageHeader
        title={
          <>
            <BuildingsIcon size={26} />
            {' Aset & Sewa'}
          </>
        }
        subtitle="Aset tetap (disusutkan) dan sewa dibayar dimuka (diamortisasi) — biaya disebar selama masa manfaat"
        actions={actions}
      />

      {assets.length > 0 && (
        <div className="metrics-grid assets-figures">
          <Metric label="Total Aset" value={formatNumber(totals.count)} />
          <Metric label="Nilai Perolehan" value={formatMoney(totals.cost)} />
          <Metric label="Nilai Buku" value={formatMoney(totals.bookValue)} />
          <Metric label="Beban / Bulan" value={formatMoney(totals.monthly)} tone="figure-warning" />
        </div>
      )}

      {data.runMessage !== null && (
        // The answer decides the colours: the run's own text, or its failure.
        <div
          className="card asset-run-message"
          role="status"
          style={{
            background: failed ? 'var(--color-danger-light)' : 'var(--color-secondary-light)',
            color: failed ? 'var(--color-danger)' : 'var(--color-secondary)',
          }}
        >
          {data.runMessage}
        </div>
      )}

      {detail && <AssetDetail item={detail} schedule={data.schedule} onBack={data.closeDetail} onEdit={startEdit} onDelete={rowActions.onDelete} />}

      {form && (
        <AssetForm
          form={form}
          saving={data.saving}
          onChange={(patch) => setForm((f) => (f ? { ...f, ...patch } : f))}
          onCancel={() => setForm(null)}
          onSave={() => void data.save(form, () => setForm(null))}
        />
      )}

      {loading && <div className="card">Memuat...</div>}

      {!loading && assets.length === 0 && !form && (
        <div className="card empty-state">
          <div className="empty-state-icon">
            <BuildingsIcon size={48} />
          </div>
          <h3>Belum ada aset</h3>
          <p>
            Catat aset tetap (mis. kendaraan, peralatan) atau sewa dibayar dimuka di sini. Biayanya akan tersebar merata setiap bulan sesuai masa
            manfaat — bukan dibebankan sekaligus.
          </p>
          <button className="btn-primary" onClick={openForm}>
            <PlusIcon size={16} />
            {' Tambah Aset Pertama'}
          </button>
        </div>
      )}

      {!loading && fixedRows.length > 0 && <AssetTable title="Aset Tetap (Penyusutan)" rows={fixedRows} {...rowActions} />}
      {!loading && rentRows.length > 0 && <AssetTable title="Sewa / Dibayar Dimuka (Amortisasi)" rows={rentRows} {...rowActions} />}
    </div>
  );
}
