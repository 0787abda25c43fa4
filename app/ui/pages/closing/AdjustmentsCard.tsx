// The closing page's card of adjustment entries: the month's entries and, while the month is
// open, the form of a new one with its live debit and credit totals. It draws and calls
// back; saving is the page's.
import type { Dispatch } from 'react';
import { PlusIcon, TrashIcon } from '@phosphor-icons/react';
import type { Account } from '../../contract';
import { formatAmount } from '../../format';
import { AmountField } from './AmountField';
import type { AdjustmentEdit, AdjustmentForm } from './useClosingForms';
import { adjustmentBadge, rowTotals } from './period';
import type { AdjustmentEntry } from '../../contract';

export interface AdjustmentsCardProps {
  open: boolean;
  adjustments: AdjustmentEntry[];
  accounts: Account[];
  form: AdjustmentForm;
  edit: Dispatch<AdjustmentEdit>;
  saving: boolean;
  onSave: () => void;
}

export function AdjustmentsCard({ open, adjustments, accounts, form, edit, saving, onSave }: AdjustmentsCardProps) {
  return (
    <div className="card closing-adjustments mb-md">
      <div className="closing-adjustments-head">
        <div className="card-title">Jurnal Penyesuaian</div>
        {open && !form.open && (
          <button className="btn-secondary" onClick={() => edit({ kind: 'show' })}>
            <PlusIcon size={16} /> Tambah Penyesuaian
          </button>
        )}
      </div>
      <p className="muted closing-note">
        Penyesuaian akhir periode: persediaan (stock opname), penyusutan aset, akrual beban/pendapatan, dan koreksi lain.
      </p>
      {adjustments.length === 0 ? (
        <p className="muted closing-empty">Belum ada jurnal penyesuaian untuk periode ini.</p>
      ) : (
        adjustments.map((entry) => <AdjustmentBox key={entry.id} entry={entry} />)
      )}
      {open && form.open && <AdjustmentFormView accounts={accounts} form={form} edit={edit} saving={saving} onSave={onSave} />}
    </div>
  );
}

function AdjustmentBox({ entry }: { entry: AdjustmentEntry }) {
  return (
    <div className="closing-adjustment">
      <div className="closing-adjustment-head">
        <div className="row">
          <strong>{`#${entry.entry_number} · ${entry.description}`}</strong>
          <span className="badge badge-asset">{adjustmentBadge(entry.source_type)}</span>
        </div>
        <span className="mono muted">{entry.date}</span>
      </div>
      {entry.lines.map((line, i) => (
        <div key={i} className="closing-adjustment-line">
          <span>{line.account_code + ' ' + line.account_name}</span>
          <span className="mono">{line.debit_amount > 0 ? 'D ' + formatAmount(line.debit_amount) : 'K ' + formatAmount(line.credit_amount)}</span>
        </div>
      ))}
    </div>
  );
}

function AdjustmentFormView({ accounts, form, edit, saving, onSave }: Omit<AdjustmentsCardProps, 'open' | 'adjustments'>) {
  const totals = rowTotals(form.rows);
  const canSave = !saving && totals.balanced && form.description.trim() !== '';
  return (
    <div className="closing-adjustment-form">
      <label className="form-label" htmlFor="adj-description">Keterangan</label>
      <input
        id="adj-description"
        className="form-input"
        placeholder="mis. Penyesuaian beban sewa dibayar dimuka"
        value={form.description}
        onChange={(e) => edit({ kind: 'describe', text: e.target.value })}
      />
      <table className="data-table closing-adjustment-table">
        <thead>
          <tr>
            <th>Akun</th>
            <th className="closing-col-amount">Debit</th>
            <th className="closing-col-amount">Kredit</th>
            <th className="closing-col-remove" />
          </tr>
        </thead>
        <tbody>
          {form.rows.map((r) => (
            <tr key={r.n}>
              <td>
                <select className="form-input" aria-label={'Akun baris ' + r.n} value={r.accountId} onChange={(e) => edit({ kind: 'account', n: r.n, accountId: e.target.value })}>
                  <option value="">— Pilih akun —</option>
                  {accounts.map((a) => (
                    <option key={a.id} value={a.id}>{`${a.code} — ${a.name}`}</option>
                  ))}
                </select>
              </td>
              <td>
                <AmountField aria={'Debit baris ' + r.n} value={r.debit} onChange={(v) => edit({ kind: 'debit', n: r.n, amount: v })} amount />
              </td>
              <td>
                <AmountField aria={'Kredit baris ' + r.n} value={r.credit} onChange={(v) => edit({ kind: 'credit', n: r.n, amount: v })} amount />
              </td>
              <td>
                <button className="btn-icon" aria-label="Hapus baris" disabled={form.rows.length <= 2} onClick={() => edit({ kind: 'remove-row', n: r.n })}>
                  <TrashIcon size={16} />
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <button className="btn-secondary mt-sm" onClick={() => edit({ kind: 'add-row' })}>
        + Tambah Baris
      </button>
      <div className="closing-adjustment-foot">
        <div className="closing-adjustment-totals">
          <span className="adj-debit-total">{'Debit: ' + formatAmount(totals.debit)}</span>
          <span className="adj-credit-total">{'Kredit: ' + formatAmount(totals.credit)}</span>
          {!totals.balanced && totals.debit > 0 && <span className="text-danger">Belum seimbang</span>}
        </div>
        <div className="closing-form-buttons">
          <button data-escape className="btn-secondary" onClick={() => edit({ kind: 'reset' })}>
            Batal
          </button>
          <button className="btn-primary" disabled={!canSave} onClick={onSave}>
            {saving ? 'Menyimpan...' : 'Simpan Penyesuaian'}
          </button>
        </div>
      </div>
    </div>
  );
}
