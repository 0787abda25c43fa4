// The new/edit contact card above the list. Presentational: the fields and their changes
// come from the contacts hook.
import type { ContactFields } from './useContacts';

export function ContactForm({
  editing,
  fields,
  onChange,
  saving,
  onCancel,
  onSave,
}: {
  editing: boolean;
  fields: ContactFields;
  onChange: (patch: Partial<ContactFields>) => void;
  saving: boolean;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <div className="card">
      <div className="card-title">{editing ? 'Edit Kontak' : 'Kontak Baru'}</div>
      <div className="grid-3">
        <div>
          <label className="form-label" htmlFor="contact-name">Nama *</label>
          <input id="contact-name" className="form-input" placeholder="Nama kontak" value={fields.name} onChange={(e) => onChange({ name: e.target.value })} />
        </div>
        <div>
          <label className="form-label" htmlFor="contact-type">Tipe *</label>
          <select id="contact-type" className="form-input" value={fields.contact_type} onChange={(e) => onChange({ contact_type: e.target.value })}>
            <option value="customer">Pelanggan</option>
            <option value="supplier">Supplier</option>
            <option value="both">Keduanya</option>
          </select>
        </div>
        <div>
          <label className="form-label" htmlFor="contact-phone">Telepon</label>
          <input id="contact-phone" className="form-input" placeholder="08xx" value={fields.phone} onChange={(e) => onChange({ phone: e.target.value })} />
        </div>
        <div>
          <label className="form-label" htmlFor="contact-email">Email</label>
          <input id="contact-email" className="form-input" placeholder="nama@usaha.co.id" value={fields.email} onChange={(e) => onChange({ email: e.target.value })} />
        </div>
        <div className="contacts-span-2">
          <label className="form-label" htmlFor="contact-address">Alamat</label>
          <input
            id="contact-address"
            className="form-input"
            placeholder="Jl. Contoh No. 1, Kota"
            value={fields.address}
            onChange={(e) => onChange({ address: e.target.value })}
          />
        </div>
      </div>
      <div className="row-end mt-md">
        <button data-escape type="button" className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
        <button type="button" className="btn-primary" disabled={fields.name === '' || saving} onClick={onSave}>
          {saving ? 'Menyimpan...' : editing ? 'Perbarui' : 'Simpan'}
        </button>
      </div>
    </div>
  );
}
