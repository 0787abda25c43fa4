// The form for a monthly recurring expense. Presentational: values and changes come from the
// schedules hook, saving from the page.
import { PageHeader } from '../../components/PageHeader';
import { AmountInput } from '../../components/AmountInput';
import type { ScheduleForm as FormState } from './useScheduled';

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

export function ScheduleForm({ form, saving, onCancel, onSave }: { form: FormState; saving: boolean; onCancel: () => void; onSave: () => void }) {
  const v = form.values;
  return (
    <div className="scheduled-page">
      <PageHeader title="Transaksi Berulang Baru" subtitle="Atur beban otomatis setiap bulan (listrik, gaji, sewa)" />
      <div className="card">
        <div className="grid-2">
          <div>
            <label className="form-label" htmlFor="scheduled-category">
              Kategori Beban *
            </label>
            <select id="scheduled-category" className="form-input" value={v.accountCode} onChange={(e) => form.setAccountCode(e.target.value)}>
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
            <AmountInput id="scheduled-amount" value={v.amount} onChange={form.setAmount} />
          </div>
          <div className="span-all">
            <label className="form-label" htmlFor="scheduled-description">
              Keterangan *
            </label>
            <input
              id="scheduled-description"
              className="form-input"
              placeholder="Contoh: Listrik kantor bulanan"
              value={v.description}
              onChange={(e) => form.setDescription(e.target.value)}
            />
          </div>
          <div>
            <label className="form-label" htmlFor="scheduled-day">
              Tanggal Jatuh Tempo (per bulan)
            </label>
            <select id="scheduled-day" className="form-input" value={v.dayOfMonth} onChange={(e) => form.setDayOfMonth(Number(e.target.value))}>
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
            <input id="scheduled-start" type="date" className="form-input" value={v.startDate} onChange={(e) => form.setStartDate(e.target.value)} />
          </div>
        </div>
        <div className="row-end scheduled-form-footer">
          <button data-escape className="btn-secondary" onClick={onCancel}>
            Batal
          </button>
          <button className="btn-primary" onClick={onSave} disabled={!form.filled || saving}>
            {saving ? 'Menyimpan...' : 'Simpan Jadwal'}
          </button>
        </div>
      </div>
    </div>
  );
}
