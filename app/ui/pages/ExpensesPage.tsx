// Page "Biaya & Beban": the organization's expenses with their total and count, and the form
// that records one. Invariant: the two figures cover the whole loaded list (every page, no
// period filter), and the form keeps its values across a cancel.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../bridge';
import { alertFailure } from '../dialogs';
import { useAppStore } from '../store';
import { Pagination, pageSlice } from '../components/Pagination';
import { formatMoney, numberOf, todayUtc } from './sales/documents';
import type { Expense } from '../contract';

const PAGE_SIZE = 20;

export const expenseCategories: { code: string; name: string }[] = [
  { code: '5-1000', name: 'Beban Gaji' },
  { code: '5-1001', name: 'Beban Sewa' },
  { code: '5-1002', name: 'Beban Listrik' },
  { code: '5-1003', name: 'Beban Perlengkapan' },
  { code: '5-1004', name: 'Beban Transportasi' },
  { code: '5-1005', name: 'Beban Telepon & Internet' },
];

export function ExpensesPage() {
  const organization = useAppStore((s) => s.organization);
  const [view, setView] = useState<'list' | 'create'>('list');
  const [expenses, setExpenses] = useState<Expense[]>([]);
  const [page, setPage] = useState(1);
  const [saving, setSaving] = useState(false);
  const [date, setDate] = useState(() => todayUtc());
  const [accountCode, setAccountCode] = useState('5-1002');
  const [description, setDescription] = useState('');
  const [amount, setAmount] = useState(0);
  const [paid, setPaid] = useState(true);

  const load = useCallback(async () => {
    if (!organization) return;
    setExpenses(await invoke('list_expenses', { organizationId: organization.id }));
  }, [organization]);

  useEffect(() => {
    load().catch((e) => console.error('Failed to load expenses:', e));
  }, [load]);

  async function save() {
    if (!organization || description === '' || !(amount > 0)) return;
    setSaving(true);
    try {
      await invoke('create_expense', {
        input: { organization_id: organization.id, date, account_code: accountCode, description, amount, is_paid: paid },
      });
      setView('list');
      setDescription('');
      setAmount(0);
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  if (view === 'create') {
    return (
      <div>
        <div className="page-header">
          <h1>Catat Biaya Baru</h1>
          <p>Catat pengeluaran operasional (listrik, gaji, sewa, dll)</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="expense-account">Kategori Beban *</label>
              <select id="expense-account" className="form-input" value={accountCode} onChange={(e) => setAccountCode(e.target.value)}>
                {expenseCategories.map((c) => (
                  <option key={c.code} value={c.code}>
                    {c.name}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="expense-date">Tanggal</label>
              <input id="expense-date" type="date" className="form-input" value={date} onChange={(e) => setDate(e.target.value)} />
            </div>
            <div style={{ gridColumn: '1 / -1' }}>
              <label className="form-label" htmlFor="expense-description">Keterangan *</label>
              <input
                id="expense-description"
                className="form-input"
                placeholder="Contoh: Bayar listrik bulan Agustus"
                value={description}
                onChange={(e) => setDescription(e.target.value)}
              />
            </div>
            <div>
              <label className="form-label" htmlFor="expense-amount">Jumlah (Rp) *</label>
              <input
                id="expense-amount"
                type="number"
                className="form-input amount-input"
                placeholder="0"
                value={amount === 0 ? '' : amount}
                onChange={(e) => setAmount(numberOf(e.target.value))}
              />
            </div>
            <label style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 14, alignSelf: 'end' }}>
              <input type="checkbox" checked={paid} onChange={(e) => setPaid(e.target.checked)} />
              Sudah dibayar (kas keluar langsung)
            </label>
          </div>
          <div
            style={{
              display: 'flex',
              justifyContent: 'flex-end',
              gap: 'var(--space-sm)',
              marginTop: 'var(--space-lg)',
              paddingTop: 'var(--space-md)',
              borderTop: '1px solid var(--color-neutral-200)',
            }}
          >
            <button data-escape type="button" className="btn-secondary" onClick={() => setView('list')}>
              Batal
            </button>
            <button type="button" className="btn-primary" disabled={description === '' || !(amount > 0) || saving} onClick={save}>
              {saving ? 'Menyimpan...' : 'Simpan Biaya'}
            </button>
          </div>
        </div>
      </div>
    );
  }

  const total = expenses.reduce((sum, e) => sum + e.amount, 0);
  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Biaya &amp; Beban</h1>
          <p>{expenses.length} transaksi biaya tercatat</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setView('create')}>
          + Catat Biaya
        </button>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)' }}>
        <div className="metric-card">
          <div className="metric-card-label">Total Biaya (periode ini)</div>
          <div className="metric-card-value negative" data-testid="expense-total">{formatMoney(total)}</div>
        </div>
        <div className="metric-card">
          <div className="metric-card-label">Jumlah Transaksi</div>
          <div className="metric-card-value" data-testid="expense-count">{expenses.length}</div>
        </div>
      </div>
      {expenses.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">💸</div>
          <h3>Belum ada biaya tercatat</h3>
          <p>Catat pengeluaran operasional seperti listrik, gaji, sewa, dan lainnya.</p>
          <button type="button" className="btn-primary" onClick={() => setView('create')}>
            + Catat Biaya Pertama
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Tanggal</th>
                <th>Kategori</th>
                <th>Keterangan</th>
                <th style={{ textAlign: 'right' }}>Jumlah</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(expenses, page, PAGE_SIZE).map((e) => (
                <tr key={e.id}>
                  <td style={{ fontSize: 13 }}>{e.date}</td>
                  <td>
                    <span className="badge badge-expense">{e.account_name}</span>
                  </td>
                  <td style={{ fontWeight: 500 }}>{e.description}</td>
                  <td style={{ textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13, fontWeight: 600 }}>{formatMoney(e.amount)}</td>
                  <td>
                    {e.is_paid ? <span className="badge badge-revenue">Dibayar</span> : <span className="badge badge-liability">Belum Bayar</span>}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={expenses.length} pageSize={PAGE_SIZE} onPageChange={setPage} />
        </div>
      )}
    </div>
  );
}
