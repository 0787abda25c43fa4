// The create view of the document page: party, dates, the bill-only fields, the lines and the
// footer with the total. Presentational: values and changes come from the form hook, saving
// from the page.
import { PageHeader } from '../../components/PageHeader';
import type { Contact } from '../../contract';
import type { ProductOption } from './documents';
import { FormFooter } from './DocumentParts';
import { LineEditor } from './LineEditor';
import type { DocumentKind } from './kind';
import type { DocumentForm as FormState } from './useDocuments';

export const billCategories: { value: string; label: string }[] = [
  { value: 'inventory', label: 'Persediaan / Barang Dagang' },
  { value: 'rent_asset', label: 'Sewa / Aset Hak Guna' },
  { value: 'fixed_asset', label: 'Aset Tetap (Bangunan, Peralatan)' },
  { value: 'expense', label: 'Beban / HPP' },
];

/** The form's label of a stored bill category; a category it does not offer shows as stored. */
export function billCategoryLabel(category: string): string {
  return billCategories.find((c) => c.value === category)?.label ?? category;
}

export function DocumentForm({
  kind,
  form,
  parties,
  products,
  saving,
  onCancel,
  onSave,
}: {
  kind: DocumentKind;
  form: FormState;
  parties: Contact[];
  products: ProductOption[];
  saving: boolean;
  onCancel: () => void;
  onSave: () => void;
}) {
  const { words, idPrefix } = kind;
  const v = form.values;
  return (
    <div className="documents-page">
      <PageHeader title={words.formTitle} subtitle={words.formSubtitle} />
      <div className="card">
        <div className={kind.billFields ? 'grid-3 mb-md' : 'grid-3 doc-mb-lg'}>
          <div>
            <label className="form-label" htmlFor={`${idPrefix}-${kind.partyRole}`}>{words.partyLabel}</label>
            <select id={`${idPrefix}-${kind.partyRole}`} className="form-input" value={v.partyId} onChange={(e) => form.setPartyId(e.target.value)}>
              <option value="">{words.partyPlaceholder}</option>
              {parties.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
          <div>
            <label className="form-label" htmlFor={`${idPrefix}-date`}>Tanggal</label>
            <input id={`${idPrefix}-date`} type="date" className="form-input" value={v.date} onChange={(e) => form.setDate(e.target.value)} />
          </div>
          <div>
            <label className="form-label" htmlFor={`${idPrefix}-due`}>Jatuh Tempo</label>
            <input id={`${idPrefix}-due`} type="date" className="form-input" value={v.dueDate} onChange={(e) => form.setDueDate(e.target.value)} />
          </div>
        </div>
        {kind.billFields && <BillFields idPrefix={idPrefix} form={form} />}
        <LineEditor
          lines={v.lines}
          setLines={form.setLines}
          products={products}
          onProductChange={form.chooseProduct}
          fixedWidths={kind.fixedLineWidths}
        />
        {form.unnamedPricedLine && (
          <p role="alert" className="doc-line-alert">
            Isi deskripsi untuk setiap baris yang memiliki harga.
          </p>
        )}
        {form.productOffInventory && (
          <p role="alert" className="doc-line-alert">
            Baris dengan produk menambah stok, jadi hanya bisa dicatat pada kategori Persediaan / Barang Dagang: ubah kategorinya, atau kosongkan produk pada baris itu.
          </p>
        )}
        {form.inventoryWithoutProduct && (
          <p role="alert" className="doc-line-alert">
            Setiap baris tagihan Persediaan / Barang Dagang harus memilih produk: pilih produknya, atau catat biaya itu pada tagihan dengan kategori lain.
          </p>
        )}
        <FormFooter total={form.total} canSave={form.canSave} saving={saving} saveLabel={words.saveLabel} onCancel={onCancel} onSave={onSave} />
      </div>
    </div>
  );
}

function BillFields({ idPrefix, form }: { idPrefix: string; form: FormState }) {
  return (
    <div className="grid-2 doc-bill-fields">
      <div>
        <label className="form-label" htmlFor={`${idPrefix}-category`}>Kategori Pembelian *</label>
        <select id={`${idPrefix}-category`} className="form-input" value={form.values.category} onChange={(e) => form.setCategory(e.target.value)}>
          {billCategories.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </div>
      <label className="doc-check">
        <input type="checkbox" checked={form.values.paidAtOnce} onChange={(e) => form.setPaidAtOnce(e.target.checked)} />
        Sudah dibayar lunas (kas keluar langsung)
      </label>
    </div>
  );
}
