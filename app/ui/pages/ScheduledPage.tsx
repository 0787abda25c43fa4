// Page "Berulang": the organization's active recurring transactions, a form for monthly
// ones, deletion after a confirmation and posting of the due occurrences on demand.
// Invariant: a refused command leaves the view, the form and the run message as they were.
import { useCallback, useEffect, useState } from 'react';
import { PlayIcon, TrashIcon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { alertFailure, confirmDialog } from '../dialogs';
import { useAppStore } from '../store';
import type { ScheduledTransaction } from '../contract';

// The expense accounts of the default chart that the form offers.
export const scheduledCategories = [
  { code: '5-1000', label: 'Beban Gaji' },
  { code: '5-1001', label: 'Beban Sewa' },
  { code: '5-1002', label: 'Beban Listrik' },
  { code: '5-1003', label: 'Beban Perlengkapan' },
  { code: '5-1004', label: 'Beban Transportasi' },
  { code: '5-1005', label: 'Beban Telepon & Internet' },
];

// Monthly schedules never fall on the 29th to the 31st.
const DAYS = Array.from({ length: 28 }, (_, i) => i + 1);

/** The first day of the current month by the local clock, YYYY-MM-01. */
export function firstOfThisMonth(now = new Date()): string {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
}

const numberFormat = new Intl.NumberFormat('id-ID');

const cellSmall = { fontSize: 13 } as const;

export function ScheduledPage() {
  const organization = useAppStore((s) => s.organization);
  const [view, setView] = useState<'list' | 'create'>('list');
  const [items, setItems] = useState<ScheduledTransaction[]>([]);
  const [saving, setSaving] = useState(false);
  const [runMessage, setRunMessage] = useState<string | null>(null);
  const [description, setDescription] = useState('');
  const [accountCode, setAccountCode] = useState('5-1002');
  const [amount, setAmount] = useState(0);
  const [dayOfMonth, setDayOfMonth] = useState(1);
  const [startDate, setStartDate] = useState(() => firstOfThisMonth());

  const orgId = organization?.id;

  const fetchList = useCallback(async () => {
    if (!orgId) return;
    setItems(await invoke('list_scheduled_transactions', { organizationId: orgId }));
  }, [orgId]);

  useEffect(() => {
    // A failed load on mount keeps what is shown; nobody asked for it, so nobody is told.
    fetchList().catch((e) => console.error('Failed to load scheduled transactions:', e));
  }, [fetchList]);

  // Each write is followed by a reload whose failure is reported like the write's own.
  const reload = async () => {
    try {
      await fetchList();
    } catch (e) {
      alertFailure(e);
    }
  };

  const canSave = description !== '' && amount > 0 && !saving;

  const save = async () => {
    if (!organization || description === '' || amount <= 0) return;
    setSaving(true);
    try {
      await invoke('create_scheduled_transaction', {
        input: {
          organization_id: organization.id,
          description,
          account_code: accountCode,
          amount,
          frequency: 'monthly',
          day_of_month: dayOfMonth,
          start_date: startDate,
        },
      });
    } catch (e) {
      alertFailure(e);
      setSaving(false);
      return;
    }
    setView('list');
    setDescription('');
    setAmount(0);
    setSaving(false);
    await reload();
  };

  const run = async () => {
    if (!organization) return;
    try {
      setRunMessage(await invoke('run_scheduled_transactions', { organizationId: organization.id }));
    } catch (e) {
      alertFailure(e);
      return;
    }
    await reload();
  };

  const remove = async (item: ScheduledTransaction) => {
    const yes = await confirmDialog(`Hapus jadwal "${item.description}"?`, { title: 'Konfirmasi', kind: 'warning' });
    if (!yes) return;
    try {
      await invoke('delete_scheduled_transaction', { scheduledId: item.id });
    } catch (e) {
      alertFailure(e);
      return;
    }
    await reload();
  };

  if (view === 'create') {
    return (
      <div>
        <div className="page-header">
          <h1>Transaksi Berulang Baru</h1>
          <p>Atur beban otomatis setiap bulan (listrik, gaji, sewa)</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="scheduled-category">
                Kategori Beban *
              </label>
              <select id="scheduled-category" className="form-input" value={accountCode} onChange={(e) => setAccountCode(e.target.value)}>
                {scheduledCategories.map((c) => (
                  <option key={c.code} value={c.code}>
                    {c.label}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="scheduled-amount">
                Jumlah (Rp) *
              </label>
              <input
                id="scheduled-amount"
                type="number"
                className="form-input amount-input"
                value={amount === 0 ? '' : String(amount)}
                onChange={(e) => {
                  const n = Number(e.target.value);
                  setAmount(Number.isFinite(n) ? n : 0);
                }}
              />
            </div>
            <div style={{ gridColumn: '1 / -1' }}>
              <label className="form-label" htmlFor="scheduled-description">
                Keterangan *
              </label>
              <input
                id="scheduled-description"
                className="form-input"
                placeholder="Contoh: Listrik kantor bulanan"
                value={description}
                onChange={(e) => setDescription(e.target.value)}
              />
            </div>
            <div>
              <label className="form-label" htmlFor="scheduled-day">
                Tanggal Jatuh Tempo (per bulan)
              </label>
              <select id="scheduled-day" className="form-input" value={dayOfMonth} onChange={(e) => setDayOfMonth(Number(e.target.value))}>
                {DAYS.map((d) => (
                  <option key={d} value={d}>
                    Tanggal {d}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="scheduled-start">
                Mulai Dari
              </label>
              <input id="scheduled-start" type="date" className="form-input" value={startDate} onChange={(e) => setStartDate(e.target.value)} />
            </div>
          </div>
          <div
            style={{
              display: 'flex',
              justifyContent: 'flex-end',
              gap: 'var(--space-sm)',
              marginTop: 'var(--space-lg)',
              paddingTop: 'var(--space-md)',
              borderTop: '1px solid var(--color-neutral-100)',
            }}
          >
            <button data-escape className="btn-secondary" onClick={() => setView('list')}>
              Batal
            </button>
            <button className="btn-primary" onClick={() => void save()} disabled={!canSave}>
              {saving ? 'Menyimpan...' : 'Simpan Jadwal'}
            </button>
          </div>
        </div>
      </div>
    );
  }

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Transaksi Berulang</h1>
          <p>Beban otomatis setiap bulan</p>
        </div>
        <div style={{ display: 'flex', gap: 'var(--space-sm)' }}>
          <button className="btn-secondary" onClick={() => void run()} style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
            <PlayIcon size={16} />
            Proses Jatuh Tempo
          </button>
          <button className="btn-primary" onClick={() => setView('create')}>
            + Tambah Jadwal
          </button>
        </div>
      </div>

      {runMessage !== null && (
        <div
          data-testid="scheduled-run-message"
          style={{
            padding: '10px 14px',
            borderRadius: 'var(--radius-sm)',
            background: 'var(--color-secondary-light)',
            color: 'var(--color-secondary)',
            fontSize: 13,
            marginBottom: 'var(--space-md)',
          }}
        >
          {runMessage}
        </div>
      )}

      {items.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🔄</div>
          <h3>Belum ada transaksi berulang</h3>
          <p>Atur pembayaran otomatis untuk listrik, gaji, sewa, dan beban rutin lainnya.</p>
          <button className="btn-primary" onClick={() => setView('create')}>
            + Tambah Jadwal
          </button>
        </div>
      ) : (
        <div className="card" style={{ padding: 0, overflow: 'hidden' }}>
          <table className="data-table">
            <thead>
              <tr>
                <th>Keterangan</th>
                <th>Kategori</th>
                <th style={{ textAlign: 'right' }}>Jumlah</th>
                <th>Jatuh Tempo</th>
                <th>Berikutnya</th>
                <th style={{ width: 56 }} />
              </tr>
            </thead>
            <tbody>
              {items.map((item) => (
                <tr key={item.id} data-testid="scheduled-row">
                  <td style={{ fontWeight: 500 }}>{item.description}</td>
                  <td>
                    <span className="badge badge-expense">{item.account_name}</span>
                  </td>
                  <td style={{ textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13, fontWeight: 600 }}>
                    Rp {numberFormat.format(item.amount)}
                  </td>
                  <td style={cellSmall}>Tgl {item.day_of_month} / bulan</td>
                  <td style={{ ...cellSmall, color: 'var(--color-neutral-500)' }}>{item.next_due_date}</td>
                  <td>
                    <button className="btn-icon" title="Hapus" onClick={() => void remove(item)}>
                      <TrashIcon size={16} />
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
