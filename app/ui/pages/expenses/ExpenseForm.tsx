// The form that records one expense. Presentational: values and changes come from the
// expenses hook, saving from the page.
import { PageHeader } from '../../components/PageHeader';
import { AmountInput } from '../../components/AmountInput';
import type { ExpenseForm as FormState } from './useExpenses';

export const expenseCategories: { code: string; name: string }[] = [
  { code: '5-1000', name: 'Beban Gaji' },
  { code: '5-1001', name: 'Beban Sewa' },
  { code: '5-1002', name: 'Beban Listrik' },
  { code: '5-1003', name: 'Beban Perlengkapan' },
  { code: '5-1004', name: 'Beban Transportasi' },
  { code: '5-1005', name: 'Beban Telepon & Internet' },
];

export function ExpenseForm({ form, saving, onCancel, onSave }: { form: FormState; saving: boolean; onCancel: () => void; onSave: () => void }) {
  const v = form.values;
  return (
    <div className="expenses-page">
      <PageHeader title="Catat Biaya Baru" subtitle="Catat pengeluaran operasional (listrik, gaji, sewa, dll)" />
      <div className="card">
        <div className="grid-2">
          <div>
            <label className="form-label" htmlFor="expense-account">Kategori Beban *</label>
            <select id="expense-account" className="form-input" value={v.accountCode} onChange={(e) => form.setAccountCode(e.target.value)}>
              {expenseCategories.map((c) => (
                <option key={c.code} value={c.code}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
          <div>
            <label className="form-label" htmlFor="expense-date">Tanggal</label>
            <input id="expense-date" type="date" className="form-input" value={v.date} onChange={(e) => form.setDate(e.target.value)} />
          </div>
          <div className="span-all">
            <label className="form-label" htmlFor="expense-description">Keterangan *</label>
            <input
              id="expense-description"
              className="form-input"
              placeholder="Contoh: Bayar listrik bulan Agustus"
              value={v.description}
              onChange={(e) => form.setDescription(e.target.value)}
            />
          </div>
          <div>
            <label className="form-label" htmlFor="expense-amount">Jumlah (Rp) *</label>
            <AmountInput id="expense-amount" placeholder="0" value={v.amount} onChange={form.setAmount} />
          </div>
          <label className="expense-check">
            <input type="checkbox" checked={v.paid} onChange={(e) => form.setPaid(e.target.checked)} />
            Sudah dibayar (kas keluar langsung)
          </label>
        </div>
        <div className="row-end expense-form-footer">
          <button data-escape type="button" className="btn-secondary" onClick={onCancel}>
            Batal
          </button>
          <button type="button" className="btn-primary" disabled={!form.canSave || saving} onClick={onSave}>
            {saving ? 'Menyimpan...' : 'Simpan Biaya'}
          </button>
        </div>
      </div>
    </div>
  );
}
