// The product form, for a new product or an edit: it holds what is typed and hands it to
// `onSave`. Invariant: a new product also asks its purchase price and opening stock; an edit
// never shows the stock, and shows the purchase price only while stock is held, for a wrong
// one to be corrected (the backend revalues what is held and journals the difference).
import { useState } from 'react';
import type { Product } from '../../contract';
import { PageHeader } from '../../components/PageHeader';
import { AmountInput } from '../../components/AmountInput';
import { allRead, formatNumber } from '../../format';
import { UNITS, fieldsOf, type ProductFields } from './productRules';

interface Props {
  editing: Product | null;
  saving: boolean;
  onCancel: () => void;
  onSave: (fields: ProductFields) => void;
}

export function ProductForm({ editing, saving, onCancel, onSave }: Props) {
  const [fields, setFields] = useState<ProductFields>(() => fieldsOf(editing));
  const set = (patch: Partial<ProductFields>) => setFields((f) => ({ ...f, ...patch }));
  const creating = editing === null;
  const correctsCost = editing !== null && editing.quantity_on_hand > 0;
  return (
    <div>
      <PageHeader title={creating ? 'Produk Baru' : 'Edit Produk'} subtitle={creating ? 'Tambah produk ke inventaris' : 'Perbarui informasi produk'} />
      <div className="card">
        <div className="product-form-top">
          <div>
            <label className="form-label" htmlFor="product-name">Nama Produk *</label>
            <input id="product-name" className="form-input" placeholder="Nama produk" value={fields.name} onChange={(e) => set({ name: e.target.value })} />
          </div>
          <div>
            <label className="form-label" htmlFor="product-sku">SKU</label>
            <input id="product-sku" className="form-input" placeholder="SKU-001" value={fields.sku} onChange={(e) => set({ sku: e.target.value })} />
          </div>
          <div>
            <label className="form-label" htmlFor="product-category">Kategori</label>
            <input
              id="product-category"
              className="form-input"
              placeholder="Elektronik, Pakaian, dll"
              value={fields.category}
              onChange={(e) => set({ category: e.target.value })}
            />
          </div>
        </div>
        <div className={creating ? 'grid-4' : correctsCost ? 'grid-3' : 'grid-2'}>
          <div>
            <label className="form-label" htmlFor="product-unit">Satuan</label>
            <select id="product-unit" className="form-input" value={fields.unit} onChange={(e) => set({ unit: e.target.value })}>
              {UNITS.map((u) => (
                <option key={u} value={u}>
                  {u}
                </option>
              ))}
            </select>
          </div>
          <AmountField id="product-price" label="Harga Jual (Rp)" value={fields.price} onChange={(price) => set({ price })} />
          {(creating || correctsCost) && <AmountField id="product-cost" label="Harga Beli (Rp)" value={fields.cost} onChange={(cost) => set({ cost })} />}
          {creating && <AmountField id="product-quantity" label="Stok Awal" quantity value={fields.quantity} onChange={(quantity) => set({ quantity })} />}
        </div>
        {correctsCost && Number.isFinite(fields.cost) && fields.cost !== editing.average_cost && (
          <p className="muted mt-md" data-testid="cost-correction">
            Stok {formatNumber(editing.quantity_on_hand)} {editing.unit} dinilai ulang ke harga beli ini; selisihnya dicatat sebagai jurnal penyesuaian persediaan.
          </p>
        )}
        <div className="row-end mt-lg">
          <button data-escape type="button" className="btn-secondary" onClick={onCancel}>
            Batal
          </button>
          <button type="button" className="btn-primary" disabled={fields.name === '' || !allRead(fields.price, fields.cost, fields.quantity) || saving} onClick={() => onSave(fields)}>
            {saving ? 'Menyimpan...' : creating ? 'Simpan' : 'Perbarui'}
          </button>
        </div>
      </div>
    </div>
  );
}

function AmountField({ id, label, quantity, value, onChange }: { id: string; label: string; quantity?: boolean; value: number; onChange: (n: number) => void }) {
  return (
    <div>
      <label className="form-label" htmlFor={id}>{label}</label>
      <AmountInput id={id} quantity={quantity} value={value} onChange={onChange} />
    </div>
  );
}
