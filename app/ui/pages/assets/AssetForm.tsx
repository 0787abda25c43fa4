// The add/edit form of an asset or a prepaid rent, with the monthly amount it will charge.
// Invariant: on an edit the kind, acquisition date and cost are shown but locked; rent has no
// category and no salvage value.
import { useEffect, useState } from 'react';
import { ASSET_CATEGORIES, fieldNumber, formComplete, previewMonthly, type AssetFormValues } from './assetMath';
import { AmountInput } from '../../components/AmountInput';
import { formatMoney } from '../../format';

interface Props {
  form: AssetFormValues;
  saving: boolean;
  onChange: (patch: Partial<AssetFormValues>) => void;
  onCancel: () => void;
  onSave: () => void;
}

export function AssetForm({ form, saving, onChange, onCancel, onSave }: Props) {
  const editing = form.editingId !== null;
  const prepaid = form.kind === 'prepaid';
  const fixed = editing ? ' (tetap)' : '';
  return (
    <div className="card asset-form">
      <div className="card-title">{editing ? 'Edit Aset / Sewa' : 'Tambah Aset / Sewa'}</div>
      <div className={editing ? 'asset-kinds locked' : 'asset-kinds'}>
        <label>
          <input type="radio" name="asset-kind" checked={form.kind === 'fixed'} disabled={editing} onChange={() => onChange({ kind: 'fixed' })} />{' '}
          Aset Tetap (disusutkan)
        </label>
        <label>
          <input type="radio" name="asset-kind" checked={form.kind === 'prepaid'} disabled={editing} onChange={() => onChange({ kind: 'prepaid' })} />{' '}
          Sewa / Dibayar Dimuka (diamortisasi)
        </label>
      </div>
      <div className="asset-form-grid">
        <div>
          <label className="form-label" htmlFor="asset-name">Nama</label>
          <input
            id="asset-name"
            className="form-input"
            placeholder={prepaid ? 'mis. Sewa Ruko Jl. Mawar' : 'mis. Mobil Operasional'}
            value={form.name}
            onChange={(e) => onChange({ name: e.target.value })}
          />
        </div>
        {!prepaid && (
          <div>
            <label className="form-label" htmlFor="asset-category">Kategori</label>
            <select id="asset-category" className="form-input" value={form.category} onChange={(e) => onChange({ category: e.target.value })}>
              {ASSET_CATEGORIES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
          </div>
        )}
        <div>
          <label className="form-label" htmlFor="asset-date">{'Tanggal Perolehan' + fixed}</label>
          <input id="asset-date" type="date" className="form-input" value={form.date} disabled={editing} onChange={(e) => onChange({ date: e.target.value })} />
        </div>
        <MoneyField id="asset-cost" label={'Nilai Perolehan (Rp)' + fixed} value={form.cost} disabled={editing} onChange={(cost) => onChange({ cost })} />
        <NumberField id="asset-life" label="Masa Manfaat (bulan)" value={form.life} min={1} onChange={(life) => onChange({ life })} />
        {!prepaid && <MoneyField id="asset-salvage" label="Nilai Residu (Rp)" value={form.salvage} onChange={(salvage) => onChange({ salvage })} />}
      </div>
      <p className="asset-preview">
        {(prepaid ? 'Amortisasi' : 'Penyusutan') + ' per bulan: '}
        <strong>{formatMoney(previewMonthly(form.kind, form.cost, form.salvage, form.life))}</strong>
      </p>
      <div className="row-end">
        <button data-escape className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
        <button className="btn-primary" onClick={onSave} disabled={saving || !formComplete(form)}>
          {saving ? 'Menyimpan...' : editing ? 'Perbarui Aset' : 'Simpan Aset'}
        </button>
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

function MoneyField(props: { id: string; label: string; value: number; disabled?: boolean; onChange: (n: number) => void }) {
  return (
    <div>
      <label className="form-label" htmlFor={props.id}>
        {props.label}
      </label>
      <AmountInput id={props.id} className="form-input" value={props.value} disabled={props.disabled} onChange={props.onChange} />
    </div>
  );
}
