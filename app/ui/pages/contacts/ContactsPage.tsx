// Page "Kontak": customers and suppliers with what each still owes or is owed, the search,
// and the card that adds or edits one. The data and the writes are the contacts hook's.
// Invariant: a new search goes back to the first page.
import { useState } from 'react';
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { formatNumber } from '../../format';
import './contacts.css';
import { ContactForm } from './ContactForm';
import { ContactTable } from './ContactTable';
import { useContacts } from './useContacts';

export function ContactsPage() {
  const c = useContacts();
  const [page, setPage] = useState(1);

  return (
    <div className="contacts-page">
      <PageHeader
        title="Kontak"
        subtitle={'Kelola data pelanggan dan supplier' + (c.pending ? '' : ` (${formatNumber(c.contacts.length)} kontak)`)}
        actions={
          <button type="button" className="btn-primary" onClick={() => c.openForm(null)}>
            + Tambah Kontak
          </button>
        }
      />

      {c.formOpen && (
        <ContactForm
          editing={c.editing !== null}
          fields={c.fields}
          onChange={c.changeFields}
          saving={c.saving}
          onCancel={c.closeForm}
          onSave={() => void c.save()}
        />
      )}

      <input
        className="form-input contacts-search"
        placeholder="Cari kontak..."
        value={c.search}
        onChange={(e) => {
          c.setSearch(e.target.value);
          setPage(1);
        }}
      />

      {c.pending ? (
        <ListLoading text="Memuat kontak..." />
      ) : c.refusal !== null ? (
        <div role="alert" className="card text-danger" data-testid="contacts-refusal">
          Gagal memuat kontak: {c.refusal}
        </div>
      ) : c.contacts.length === 0 && c.search === '' ? (
        <div className="card empty-state">
          <div className="empty-state-icon">👥</div>
          <h3>Belum ada kontak</h3>
          <p>Tambah pelanggan atau supplier untuk mulai bertransaksi.</p>
        </div>
      ) : (
        <ContactTable contacts={c.contacts} page={page} onPageChange={setPage} onEdit={c.openForm} onDelete={(contact) => void c.remove(contact)} />
      )}
    </div>
  );
}
