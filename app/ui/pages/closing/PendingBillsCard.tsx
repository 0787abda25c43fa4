// The closing page's card of the month's asset and rent bills whose useful life is not yet
// known, each with its own small form. It draws and calls back; saving is the page's.
import { WarningIcon } from '@phosphor-icons/react';
import { formatMoney } from '../../format';
import { AmountField } from './AmountField';
import type { BillForm } from './useClosingForms';
import { monthlyEstimate } from './period';
import type { PendingAmortizationBill } from '../../contract';

export interface PendingBillsProps {
  bills: PendingAmortizationBill[];
  form: BillForm;
  saving: boolean;
  onOpen: (bill: PendingAmortizationBill) => void;
  onName: (name: string) => void;
  onLife: (life: number) => void;
  onCancel: () => void;
  onSave: (bill: PendingAmortizationBill) => void;
}

export function PendingBillsCard(props: PendingBillsProps) {
  return (
    <div className="card closing-pending-bills mb-md">
      <div className="card-title row">
        <WarningIcon weight="fill" size={20} color="var(--color-warning)" />
        Lengkapi Info Aset / Sewa
      </div>
      <p className="closing-note">
        Ada pembelian aset/sewa yang belum dilengkapi <strong>masa manfaat</strong>. Biayanya harus disebar selama periode manfaat (mis. sewa
        Rp100 juta untuk 24 bulan = ~Rp4,2 juta/bulan), bukan dibebankan sekaligus. Lengkapi dulu agar bisa tutup buku.
      </p>
      {props.bills.map((bill) => (
        <PendingBill key={bill.bill_id} bill={bill} {...props} />
      ))}
      <p className="text-sm muted">
        Setelah dilengkapi, klik <strong>Hitung Penyusutan</strong> di bawah untuk membuat jurnal amortisasi/penyusutan bulanan.
      </p>
    </div>
  );
}

function PendingBill({ bill, form, saving, onOpen, onName, onLife, onCancel, onSave }: PendingBillsProps & { bill: PendingAmortizationBill }) {
  const open = form.billId === bill.bill_id;
  return (
    <div className="closing-bill">
      <div className="closing-bill-head">
        <div className="row">
          <strong>{bill.bill_number}</strong>
          <span className="badge badge-warning">{bill.category === 'rent_asset' ? 'Sewa / Hak Guna' : 'Aset Tetap'}</span>
          <span className="muted">{bill.date}</span>
        </div>
        <div className="closing-bill-figure">
          <span className="mono">{formatMoney(bill.total_amount)}</span>
          {!open && (
            <button className="btn-secondary" onClick={() => onOpen(bill)}>
              Lengkapi Info
            </button>
          )}
        </div>
      </div>
      {open && (
        <div className="closing-bill-form">
          <div className="closing-bill-name">
            <label className="form-label" htmlFor={'bill-name-' + bill.bill_id}>Nama</label>
            <input
              id={'bill-name-' + bill.bill_id}
              className="form-input"
              placeholder="mis. Sewa Ruko Jl. Mawar"
              value={form.name}
              onChange={(e) => onName(e.target.value)}
            />
          </div>
          <div>
            <label className="form-label" htmlFor={'bill-life-' + bill.bill_id}>Masa Manfaat (bulan)</label>
            <AmountField id={'bill-life-' + bill.bill_id} min={1} value={form.life} onChange={onLife} />
          </div>
          <div className="muted closing-field-note">{monthlyEstimate(bill.total_amount, form.life)}</div>
          <button data-escape className="btn-secondary" onClick={onCancel}>
            Batal
          </button>
          <button className="btn-primary" disabled={saving || form.name.trim() === '' || !(form.life >= 1)} onClick={() => onSave(bill)}>
            {saving ? 'Menyimpan...' : 'Simpan'}
          </button>
        </div>
      )}
    </div>
  );
}
