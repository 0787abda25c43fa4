// Page "Kontak": customers and suppliers with what each still owes or is owed. Every change
// made here reaches the sync queue (creations through the call function, updates and
// deletions from the page). Invariant: an edit never drops a field this page does not show;
// the contact's stored tax id is sent back unchanged.
import { useCallback, useEffect, useState } from 'react';
import { createContact, invoke, listContacts } from '../bridge';
import { queueSync } from '../syncClient';
import { alertFailure, confirmDialog } from '../dialogs';
import { useAppStore } from '../store';
import { Pagination, pageSlice } from '../components/Pagination';
import { RowActions } from '../components/RowActions';
import { formatMoney } from './sales/documents';
import type { Contact, CreateContactInput } from '../contract';

const PAGE_SIZE = 20;

const typeBadges: Record<string, { label: string; className: string }> = {
  customer: { label: 'Pelanggan', className: 'badge badge-revenue' },
  supplier: { label: 'Supplier', className: 'badge badge-expense' },
};
const bothBadge = { label: 'Keduanya', className: 'badge badge-asset' };

/** A money cell: the amount when above 0, else "-". */
export function owedText(amount: number): string {
  return amount > 0 ? formatMoney(amount) : '-';
}

interface Fields {
  name: string;
  contact_type: string;
  phone: string;
  email: string;
  address: string;
}

const emptyFields: Fields = { name: '', contact_type: 'customer', phone: '', email: '', address: '' };

export function ContactsPage() {
  const organization = useAppStore((s) => s.organization);
  const [contacts, setContacts] = useState<Contact[]>([]);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Contact | null>(null);
  const [fields, setFields] = useState<Fields>(emptyFields);
  const [saving, setSaving] = useState(false);

  const load = useCallback(async () => {
    if (!organization) return;
    setContacts(await listContacts(organization.id, search || null, null));
  }, [organization, search]);

  useEffect(() => {
    load().catch((e) => console.error('Failed to load contacts:', e));
  }, [load]);

  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));

  function closeForm() {
    setFields(emptyFields);
    setEditing(null);
    setFormOpen(false);
  }

  function openNew() {
    setFields(emptyFields);
    setEditing(null);
    setFormOpen(true);
  }

  function openEdit(c: Contact) {
    setFields({
      name: c.name ?? '',
      contact_type: c.contact_type,
      phone: c.phone ?? '',
      email: c.email ?? '',
      address: c.address ?? '',
    });
    setEditing(c);
    setFormOpen(true);
  }

  async function save() {
    if (fields.name === '') return;
    if (editing) {
      setSaving(true);
      try {
        await invoke('update_contact', {
          input: {
            id: editing.id,
            name: fields.name,
            contact_type: fields.contact_type,
            email: fields.email || null,
            phone: fields.phone || null,
            address: fields.address || null,
            tax_id: editing.tax_id ?? null,
          },
        });
        queueSync('contact', editing.id, 'update', { name: fields.name, contact_type: fields.contact_type });
        closeForm();
        await load();
      } catch (e) {
        alertFailure(e);
      } finally {
        setSaving(false);
      }
      return;
    }
    if (!organization) return;
    setSaving(true);
    try {
      const input: CreateContactInput = { organization_id: organization.id, name: fields.name, contact_type: fields.contact_type };
      if (fields.phone) input.phone = fields.phone;
      if (fields.email) input.email = fields.email;
      if (fields.address) input.address = fields.address;
      await createContact(input);
      closeForm();
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  async function remove(c: Contact) {
    const yes = await confirmDialog(
      `Hapus kontak "${c.name}"?\n\nKontak yang memiliki faktur/tagihan terkait tidak bisa dihapus.`,
      { title: 'Konfirmasi Hapus', kind: 'warning' },
    );
    if (!yes) return;
    try {
      await invoke('delete_contact', { contactId: c.id });
    } catch (e) {
      alertFailure(e, 'Gagal menghapus: ');
      return;
    }
    queueSync('contact', c.id, 'delete', {});
    load().catch((e) => alertFailure(e));
  }

  const moneyCell = { textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13 } as const;

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Kontak</h1>
          <p>Kelola data pelanggan dan supplier ({contacts.length} kontak)</p>
        </div>
        <button type="button" className="btn-primary" onClick={openNew}>
          + Tambah Kontak
        </button>
      </div>

      {formOpen && (
        <div className="card">
          <div className="card-title">{editing ? 'Edit Kontak' : 'Kontak Baru'}</div>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="contact-name">Nama *</label>
              <input id="contact-name" className="form-input" placeholder="Nama kontak" value={fields.name} onChange={(e) => set({ name: e.target.value })} />
            </div>
            <div>
              <label className="form-label" htmlFor="contact-type">Tipe *</label>
              <select id="contact-type" className="form-input" value={fields.contact_type} onChange={(e) => set({ contact_type: e.target.value })}>
                <option value="customer">Pelanggan</option>
                <option value="supplier">Supplier</option>
                <option value="both">Keduanya</option>
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="contact-phone">Telepon</label>
              <input id="contact-phone" className="form-input" placeholder="08xx" value={fields.phone} onChange={(e) => set({ phone: e.target.value })} />
            </div>
            <div>
              <label className="form-label" htmlFor="contact-email">Email</label>
              <input id="contact-email" className="form-input" placeholder="nama@usaha.co.id" value={fields.email} onChange={(e) => set({ email: e.target.value })} />
            </div>
            <div style={{ gridColumn: 'span 2' }}>
              <label className="form-label" htmlFor="contact-address">Alamat</label>
              <input
                id="contact-address"
                className="form-input"
                placeholder="Jl. Contoh No. 1, Kota"
                value={fields.address}
                onChange={(e) => set({ address: e.target.value })}
              />
            </div>
          </div>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 'var(--space-sm)', marginTop: 'var(--space-md)' }}>
            <button data-escape type="button" className="btn-secondary" onClick={closeForm}>
              Batal
            </button>
            <button type="button" className="btn-primary" disabled={fields.name === '' || saving} onClick={save}>
              {saving ? 'Menyimpan...' : editing ? 'Perbarui' : 'Simpan'}
            </button>
          </div>
        </div>
      )}

      <input
        className="form-input"
        style={{ maxWidth: 320, marginBottom: 'var(--space-md)' }}
        placeholder="Cari kontak..."
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setPage(1);
        }}
      />

      {contacts.length === 0 && search === '' ? (
        <div className="card empty-state">
          <div className="empty-state-icon">👥</div>
          <h3>Belum ada kontak</h3>
          <p>Tambah pelanggan atau supplier untuk mulai bertransaksi.</p>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Nama</th>
                <th>Tipe</th>
                <th>Telepon</th>
                <th style={{ textAlign: 'right' }}>Piutang</th>
                <th style={{ textAlign: 'right' }}>Utang</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(contacts, page, PAGE_SIZE).map((c) => {
                const badge = typeBadges[c.contact_type] ?? bothBadge;
                return (
                  <tr key={c.id}>
                    <td style={{ fontWeight: 500 }}>{c.name}</td>
                    <td>
                      <span className={badge.className}>{badge.label}</span>
                    </td>
                    <td style={{ color: 'var(--color-neutral-500)' }}>{c.phone || '-'}</td>
                    <td className="cell-amount" style={moneyCell}>{owedText(c.outstanding_receivable)}</td>
                    <td className="cell-amount" style={moneyCell}>{owedText(c.outstanding_payable)}</td>
                    <td style={{ whiteSpace: 'nowrap' }}>
                      <RowActions onEdit={() => openEdit(c)} onDelete={() => remove(c)} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={contacts.length} pageSize={PAGE_SIZE} onPageChange={setPage} />
        </div>
      )}
    </div>
  );
}
