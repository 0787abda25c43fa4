// The data of the contacts page: the list for the current search, the form's fields and the
// writes. Every change made here reaches the sync queue (creations through the call function,
// updates and deletions from here). Invariant: an edit never drops a field this page does not
// show; the contact's stored tax id is sent back unchanged; a list the backend refused is
// said, and no earlier search's rows stay on screen as if they answered this one.
import { useMemo, useRef, useState } from 'react';
import { createContact, invoke, listContacts } from '../../bridge';
import { alertFailure, confirmDialog } from '../../dialogs';
import { useAppStore } from '../../store';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import type { Contact, CreateContactInput } from '../../contract';

export interface ContactFields {
  name: string;
  contact_type: string;
  phone: string;
  email: string;
  address: string;
}

const emptyFields: ContactFields = { name: '', contact_type: 'customer', phone: '', email: '', address: '' };
interface ContactList {
  contacts: Contact[];
  /** Why the backend refused the list (a search too long, ...); null when it answered. */
  refusal: string | null;
}

const noContacts: ContactList = { contacts: [], refusal: null };

function fieldsOf(c: Contact): ContactFields {
  return { name: c.name ?? '', contact_type: c.contact_type, phone: c.phone ?? '', email: c.email ?? '', address: c.address ?? '' };
}

export function useContacts() {
  const organization = useAppStore((s) => s.organization);
  const orgId = organization?.id;
  const [search, setSearch] = useState('');
  // Set by the reload that follows a write, whose failure the write reports as its own.
  const afterWrite = useRef(false);
  const fetch = useMemo(
    () =>
      orgId
        ? async (): Promise<ContactList> => {
            const writeReports = afterWrite.current;
            afterWrite.current = false;
            try {
              return { contacts: await listContacts(orgId, search || null, null), refusal: null };
            } catch (e) {
              if (writeReports) throw e;
              console.error('Failed to load contacts:', e);
              return { contacts: [], refusal: String(e) };
            }
          }
        : null,
    [orgId, search],
  );
  const loaded = useLoad(fetch, noContacts, 'contacts');
  const { data, settled } = loaded;
  const reloadAfterWrite = async () => {
    afterWrite.current = true;
    await loaded.reloadAfterWrite();
  };

  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Contact | null>(null);
  const [fields, setFields] = useState<ContactFields>(emptyFields);
  const [saving, runSave] = useBusy();

  const openForm = (contact: Contact | null) => {
    setFields(contact ? fieldsOf(contact) : emptyFields);
    setEditing(contact);
    setFormOpen(true);
  };

  const closeForm = () => {
    setFields(emptyFields);
    setEditing(null);
    setFormOpen(false);
  };

  const store = async (): Promise<void> => {
    if (editing) {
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
      return;
    }
    if (!orgId) return;
    const input: CreateContactInput = { organization_id: orgId, name: fields.name, contact_type: fields.contact_type };
    if (fields.phone) input.phone = fields.phone;
    if (fields.email) input.email = fields.email;
    if (fields.address) input.address = fields.address;
    await createContact(input);
  };

  const save = async () => {
    if (fields.name === '' || (!editing && !orgId)) return;
    await runSave(async () => {
      try {
        await store();
        closeForm();
        await reloadAfterWrite();
      } catch (e) {
        alertFailure(e);
      }
    });
  };

  const remove = async (c: Contact) => {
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
    reloadAfterWrite().catch((e) => alertFailure(e));
  };

  return {
    contacts: data.contacts,
    refusal: data.refusal,
    /** The first list has not arrived yet: the page shows it is loading, not empty. */
    pending: !settled,
    search,
    setSearch,
    formOpen,
    editing,
    fields,
    changeFields: (patch: Partial<ContactFields>) => setFields((f) => ({ ...f, ...patch })),
    openForm,
    closeForm,
    saving,
    save,
    remove,
  };
}
