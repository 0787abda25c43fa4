// Page "Aset": the register of fixed assets and prepaid rent with their monthly amounts,
// one form for adding and editing, an asset's schedule, deletion after a question, and the
// monthly run for today. Invariants: the list is only replaced by a successful load, and
// acquisition date, cost and kind are never sent on an edit; nothing is queued for sync.
import { useCallback, useEffect, useState } from 'react';
import { BuildingsIcon, CalculatorIcon, MagnifyingGlassIcon, PencilSimpleIcon, PlusIcon, TrashIcon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { alert, confirmDialog, errorMessage } from '../dialogs';
import { useAppStore } from '../store';
import {
  ASSET_CATEGORIES,
  assetMoney,
  assetTotals,
  deleteQuestion,
  fieldNumber,
  isPrepaid,
  previewMonthly,
  statusLabel,
  todayUtc,
  type AssetKind,
  type AssetWithDepreciation,
  type DepreciationScheduleRow,
} from './assets/assetMath';

interface AssetForm {
  editingId: string | null;
  kind: AssetKind;
  name: string;
  category: string;
  date: string;
  cost: number;
  life: number;
  salvage: number;
}

function blankForm(): AssetForm {
  return { editingId: null, kind: 'fixed', name: '', category: 'equipment', date: todayUtc(), cost: 0, life: 48, salvage: 0 };
}

const right = { textAlign: 'right' } as const;
const success = 'var(--color-secondary)';

export function AssetsPage() {
  const organization = useAppStore((s) => s.organization);
  const [assets, setAssets] = useState<AssetWithDepreciation[]>([]);
  const [loading, setLoading] = useState(false);
  const [running, setRunning] = useState(false);
  const [runMessage, setRunMessage] = useState<string | null>(null);
  const [showForm, setShowForm] = useState(false);
  const [form, setForm] = useState<AssetForm>(blankForm);
  const [saving, setSaving] = useState(false);
  const [detail, setDetail] = useState<AssetWithDepreciation | null>(null);
  const [schedule, setSchedule] = useState<DepreciationScheduleRow[]>([]);

  const load = useCallback(async () => {
    if (!organization) return;
    setLoading(true);
    try {
      setAssets(await invoke('list_fixed_assets', { organizationId: organization.id }));
    } catch (e) {
      console.error('Failed to load assets:', e);
    } finally {
      setLoading(false);
    }
  }, [organization]);

  useEffect(() => {
    void load();
  }, [load]);

  const patch = (p: Partial<AssetForm>) => setForm((f) => ({ ...f, ...p }));
  const editing = form.editingId !== null;
  const prepaid = form.kind === 'prepaid';
  const canSave = !saving && form.name.trim() !== '' && form.cost > 0 && form.life >= 1;

  const resetForm = () => {
    setForm(blankForm());
    setShowForm(false);
  };

  const save = async () => {
    if (!organization || !canSave) return;
    setSaving(true);
    try {
      const category = prepaid ? 'rent' : form.category;
      const salvage = prepaid ? 0 : form.salvage;
      if (form.editingId) {
        await invoke('update_fixed_asset', {
          input: { id: form.editingId, name: form.name.trim(), category, useful_life_months: form.life, salvage_value: salvage, notes: null },
        });
      } else {
        await invoke('create_fixed_asset', {
          input: {
            organization_id: organization.id,
            name: form.name.trim(),
            category,
            acquisition_date: form.date,
            acquisition_cost: form.cost,
            useful_life_months: form.life,
            salvage_value: salvage,
            asset_type: form.kind,
          },
        });
      }
      resetForm();
      await load();
    } catch (e) {
      alert('Gagal menyimpan aset: ' + errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const startEdit = (item: AssetWithDepreciation) => {
    const a = item.asset;
    setDetail(null);
    setForm({
      editingId: a.id,
      kind: a.asset_type === 'prepaid' ? 'prepaid' : 'fixed',
      name: a.name,
      category: a.category,
      date: a.acquisition_date,
      cost: a.acquisition_cost,
      life: a.useful_life_months,
      salvage: a.salvage_value,
    });
    setShowForm(true);
  };

  const openDetail = async (item: AssetWithDepreciation) => {
    setDetail(item);
    setSchedule([]);
    try {
      setSchedule(await invoke('list_asset_depreciation', { assetId: item.asset.id }));
    } catch (e) {
      console.error('Failed to load the asset schedule:', e);
      setSchedule([]);
    }
  };

  const remove = async (item: AssetWithDepreciation) => {
    const yes = await confirmDialog(deleteQuestion(item.asset.name), { title: 'Hapus Aset', kind: 'warning' });
    if (!yes) return;
    try {
      await invoke('delete_fixed_asset', { assetId: item.asset.id });
      setDetail(null);
      await load();
    } catch (e) {
      alert('Gagal menghapus: ' + errorMessage(e));
    }
  };

  const runMonth = async () => {
    if (!organization) return;
    setRunning(true);
    setRunMessage(null);
    try {
      const text = await invoke('run_depreciation', { organizationId: organization.id, upToDate: todayUtc() });
      setRunMessage(text);
      await load();
    } catch (e) {
      setRunMessage('Gagal: ' + errorMessage(e));
    } finally {
      setRunning(false);
    }
  };

  const totals = assetTotals(assets);
  const fixedRows = assets.filter((a) => !isPrepaid(a));
  const rentRows = assets.filter(isPrepaid);
  const failed = runMessage?.startsWith('Gagal') ?? false;

  const table = (rows: AssetWithDepreciation[]) => (
    <table className="data-table">
      <thead>
        <tr>
          <th>Kode</th>
          <th>Nama</th>
          <th style={right}>Nilai Perolehan</th>
          <th style={right}>Per Bulan</th>
          <th style={right}>Akumulasi</th>
          <th style={right}>Nilai Buku</th>
          <th>Status</th>
          <th>Aksi</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((item) => (
          <tr key={item.asset.id}>
            <td style={{ fontFamily: 'var(--font-mono)' }}>{item.asset.asset_code}</td>
            <td>
              <button className="asset-name-link" onClick={() => openDetail(item)}>
                {item.asset.name}
              </button>
            </td>
            <td style={right}>{assetMoney(item.asset.acquisition_cost)}</td>
            <td style={right}>{assetMoney(item.monthly_depreciation)}</td>
            <td style={right}>{assetMoney(item.total_depreciation)}</td>
            <td style={{ ...right, fontWeight: 600 }}>{assetMoney(item.book_value)}</td>
            <td style={{ color: item.asset.status === 'active' ? success : 'var(--color-neutral-500)' }}>{statusLabel(item.asset.status)}</td>
            <td style={{ whiteSpace: 'nowrap' }}>
              <button className="btn-icon" title="Detail & jadwal" aria-label="Detail & jadwal" onClick={() => openDetail(item)}>
                <MagnifyingGlassIcon size={16} />
              </button>
              <button className="btn-icon" title="Edit" aria-label="Edit" onClick={() => startEdit(item)}>
                <PencilSimpleIcon size={16} />
              </button>
              <button className="btn-icon" title="Hapus" aria-label="Hapus" onClick={() => remove(item)}>
                <TrashIcon size={16} />
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );

  return (
    <div className="assets-page">
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', gap: 16 }}>
        <div>
          <h1 style={{ display: 'flex', alignItems: 'center' }}>
            <BuildingsIcon size={26} />
            {' Aset & Sewa'}
          </h1>
          <p>Aset tetap (disusutkan) dan sewa dibayar dimuka (diamortisasi) — biaya disebar selama masa manfaat</p>
        </div>
        <div style={{ display: 'flex', gap: 8, flexShrink: 0, whiteSpace: 'nowrap' }}>
          {assets.length > 0 && (
            <button className="btn-secondary" onClick={runMonth} disabled={running}>
              <CalculatorIcon size={16} />
              {running ? 'Memproses...' : 'Hitung Bulan Ini'}
            </button>
          )}
          {!showForm && (
            <button className="btn-primary" onClick={() => setShowForm(true)}>
              <PlusIcon size={16} />
              {' Tambah Aset'}
            </button>
          )}
        </div>
      </div>

      {assets.length > 0 && (
        <div className="metrics-grid" style={{ marginBottom: 16 }}>
          <Metric label="Total Aset" value={String(totals.count)} />
          <Metric label="Nilai Perolehan" value={assetMoney(totals.cost)} />
          <Metric label="Nilai Buku" value={assetMoney(totals.bookValue)} />
          <Metric label="Beban / Bulan" value={assetMoney(totals.monthly)} color="var(--color-warning)" />
        </div>
      )}

      {runMessage !== null && (
        <div
          className="card asset-run-message"
          role="status"
          style={{
            marginBottom: 16,
            background: failed ? 'var(--color-danger-light)' : 'var(--color-secondary-light)',
            color: failed ? 'var(--color-danger)' : success,
          }}
        >
          {runMessage}
        </div>
      )}

      {detail && (
        <div className="card asset-detail" style={{ marginBottom: 16 }}>
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
            <div>
              <div className="card-title" style={{ marginBottom: 4 }}>{detail.asset.name}</div>
              <div style={{ fontSize: 13, color: 'var(--color-neutral-500)' }}>
                {detail.asset.asset_code + ' · ' + (isPrepaid(detail) ? 'Sewa/Prepaid (amortisasi)' : 'Aset Tetap (penyusutan)') + ' · Perolehan ' + detail.asset.acquisition_date}
              </div>
            </div>
            <button className="btn-secondary" onClick={() => setDetail(null)}>
              ← Kembali
            </button>
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 12, margin: '16px 0' }}>
            <Metric label="Nilai Perolehan" value={assetMoney(detail.asset.acquisition_cost)} />
            <Metric label="Masa Manfaat" value={detail.asset.useful_life_months + ' bln'} />
            <Metric label="Per Bulan" value={assetMoney(detail.monthly_depreciation)} />
            <Metric label="Nilai Buku" value={assetMoney(detail.book_value)} />
          </div>
          <h3 style={{ fontSize: 15, marginBottom: 8 }}>{'Jadwal ' + (isPrepaid(detail) ? 'Amortisasi' : 'Penyusutan')}</h3>
          {schedule.length === 0 ? (
            <p style={{ color: 'var(--color-neutral-500)', fontSize: 13 }}>
              Belum ada jadwal tercatat. Klik "Hitung Bulan Ini" untuk membuat jurnal penyusutan/amortisasi.
            </p>
          ) : (
            <table className="data-table">
              <thead>
                <tr>
                  <th>Periode</th>
                  <th style={right}>Jumlah</th>
                  <th>Status</th>
                </tr>
              </thead>
              <tbody>
                {schedule.map((row, i) => (
                  <tr key={row.period_date + i}>
                    <td>{row.period_date}</td>
                    <td style={right}>{assetMoney(row.amount)}</td>
                    <td style={{ color: row.posted ? success : 'var(--color-warning)' }}>
                      {row.posted ? 'Diposting' : 'Ditangguhkan (periode ditutup)'}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div style={{ display: 'flex', gap: 8, marginTop: 12 }}>
            <button className="btn-secondary" onClick={() => startEdit(detail)}>
              <PencilSimpleIcon size={16} />
              {' Edit'}
            </button>
            <button className="btn-secondary" style={{ color: 'var(--color-danger)' }} onClick={() => remove(detail)}>
              <TrashIcon size={16} />
              {' Hapus'}
            </button>
          </div>
        </div>
      )}

      {showForm && (
        <div className="card asset-form" style={{ marginBottom: 16 }}>
          <div className="card-title">{editing ? 'Edit Aset / Sewa' : 'Tambah Aset / Sewa'}</div>
          <div style={{ display: 'flex', gap: 24, marginBottom: 12, opacity: editing ? 0.6 : 1 }}>
            <label>
              <input type="radio" name="asset-kind" checked={form.kind === 'fixed'} disabled={editing} onChange={() => patch({ kind: 'fixed' })} />{' '}
              Aset Tetap (disusutkan)
            </label>
            <label>
              <input type="radio" name="asset-kind" checked={form.kind === 'prepaid'} disabled={editing} onChange={() => patch({ kind: 'prepaid' })} />{' '}
              Sewa / Dibayar Dimuka (diamortisasi)
            </label>
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
            <div>
              <label className="form-label" htmlFor="asset-name">Nama</label>
              <input
                id="asset-name"
                className="form-input"
                placeholder={prepaid ? 'mis. Sewa Ruko Jl. Mawar' : 'mis. Mobil Operasional'}
                value={form.name}
                onChange={(e) => patch({ name: e.target.value })}
              />
            </div>
            {!prepaid && (
              <div>
                <label className="form-label" htmlFor="asset-category">Kategori</label>
                <select id="asset-category" className="form-input" value={form.category} onChange={(e) => patch({ category: e.target.value })}>
                  {ASSET_CATEGORIES.map((c) => (
                    <option key={c.value} value={c.value}>
                      {c.label}
                    </option>
                  ))}
                </select>
              </div>
            )}
            <div>
              <label className="form-label" htmlFor="asset-date">{'Tanggal Perolehan' + (editing ? ' (tetap)' : '')}</label>
              <input id="asset-date" type="date" className="form-input" value={form.date} disabled={editing} onChange={(e) => patch({ date: e.target.value })} />
            </div>
            <NumberField id="asset-cost" label={'Nilai Perolehan (Rp)' + (editing ? ' (tetap)' : '')} value={form.cost} disabled={editing} onChange={(cost) => patch({ cost })} />
            <NumberField id="asset-life" label="Masa Manfaat (bulan)" value={form.life} min={1} onChange={(life) => patch({ life })} />
            {!prepaid && <NumberField id="asset-salvage" label="Nilai Residu (Rp)" value={form.salvage} onChange={(salvage) => patch({ salvage })} />}
          </div>
          <p style={{ marginTop: 12, fontSize: 14 }}>
            {(prepaid ? 'Amortisasi' : 'Penyusutan') + ' per bulan: '}
            <strong>{assetMoney(previewMonthly(form.kind, form.cost, form.salvage, form.life))}</strong>
          </p>
          <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
            <button data-escape className="btn-secondary" onClick={resetForm}>
              Batal
            </button>
            <button className="btn-primary" onClick={save} disabled={!canSave}>
              {saving ? 'Menyimpan...' : editing ? 'Perbarui Aset' : 'Simpan Aset'}
            </button>
          </div>
        </div>
      )}

      {loading && <div className="card">Memuat...</div>}

      {!loading && assets.length === 0 && !showForm && (
        <div className="card empty-state">
          <div className="empty-state-icon">
            <BuildingsIcon size={48} />
          </div>
          <h3>Belum ada aset</h3>
          <p>
            Catat aset tetap (mis. kendaraan, peralatan) atau sewa dibayar dimuka di sini. Biayanya akan tersebar merata setiap bulan sesuai masa
            manfaat — bukan dibebankan sekaligus.
          </p>
          <button className="btn-primary" onClick={() => setShowForm(true)}>
            <PlusIcon size={16} />
            {' Tambah Aset Pertama'}
          </button>
        </div>
      )}

      {!loading && fixedRows.length > 0 && (
        <div className="card" style={{ marginBottom: 16 }}>
          <div className="card-title">Aset Tetap (Penyusutan)</div>
          {table(fixedRows)}
        </div>
      )}

      {!loading && rentRows.length > 0 && (
        <div className="card" style={{ marginBottom: 16 }}>
          <div className="card-title">Sewa / Dibayar Dimuka (Amortisasi)</div>
          {table(rentRows)}
        </div>
      )}
    </div>
  );
}

function Metric({ label, value, color }: { label: string; value: string; color?: string }) {
  return (
    <div className="metric-card">
      <div className="metric-card-label">{label}</div>
      <div className="metric-card-value" style={color ? { color } : undefined}>
        {value}
      </div>
    </div>
  );
}

function NumberField(props: { id: string; label: string; value: number; min?: number; disabled?: boolean; onChange: (n: number) => void }) {
  // A number field shows nothing while its value is 0; typing keeps the text as typed.
  const [text, setText] = useState(props.value === 0 ? '' : String(props.value));
  useEffect(() => {
    setText((t) => (fieldNumber(t) === props.value ? t : props.value === 0 ? '' : String(props.value)));
  }, [props.value]);
  return (
    <div>
      <label className="form-label" htmlFor={props.id}>
        {props.label}
      </label>
      <input
        id={props.id}
        type="number"
        className="form-input"
        min={props.min}
        disabled={props.disabled}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          props.onChange(fieldNumber(e.target.value));
        }}
      />
    </div>
  );
}
