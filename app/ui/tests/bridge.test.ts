import { describe, expect, test, vi } from 'vitest';
import {
  createAccount,
  createBill,
  createContact,
  createInvoice,
  createJournalEntry,
  invoke,
  listContacts,
  listJournalEntries,
  recordBillPayment,
  recordInvoicePayment,
} from '../bridge';
import { fullPushOwed, getSyncQueue, MAX_NEW_ENTRIES, settleFullPush } from '../syncClient';
import { installBackend } from './fakeBackend';

// A backend whose organization "org-1" has `count` journal entries numbered 1..count
// ("je-1", …); creating an invoice or bill, or recording a payment, posts one more entry,
// as the real commands do. `post` adds an entry the way any other command would.
function booksBackend(count = 0) {
  const journal: { id: string; entry_number: number }[] = [];
  const post = (id: string) => journal.push({ id, entry_number: journal.length + 1 });
  for (let n = 1; n <= count; n++) post(`je-${n}`);
  const backend = installBackend({
    create_invoice: ({ input }) => {
      post(`je-inv-${input.number}`);
      return { id: `inv-${input.number}`, organization_id: input.organization_id, invoice_number: input.number, total: 1000 };
    },
    create_bill: ({ input }) => {
      post('je-bill');
      return { id: 'bill-1', organization_id: input.organization_id, total: 500 };
    },
    record_invoice_payment: ({ input }) => {
      if (input.amount > 1000) throw 'Jumlah pembayaran melebihi sisa tagihan';
      post(`je-pay-${journal.length + 1}`);
      return 'paid';
    },
    record_bill_payment: () => {
      post('je-billpay');
      return 'partial';
    },
    get_next_entry_number: ({ organizationId }) => (organizationId === 'org-1' ? journal.length + 1 : 1),
    list_journal_entries: ({ organizationId, page, pageSize }) => {
      if (organizationId !== 'org-1') return [];
      const newest = [...journal].reverse();
      return newest.slice((page - 1) * pageSize, page * pageSize);
    },
    get_journal_sync_payload: ({ journalEntryId }) => ({
      entity_type: 'journal_entry',
      entity_id: journalEntryId,
      action: 'create',
      data: { id: journalEntryId, organization_id: 'org-1', lines: [] },
      timestamp: '2020-01-01T00:00:00+00:00',
    }),
    get_sync_record: rowRecord,
  });
  return { ...backend, post };
}

// The backend's record of one row as it stands (get_sync_record), here a stand-in.
function rowRecord({ entityType, entityId, action }: { entityType: string; entityId: string; action: string }) {
  return {
    entity_type: entityType,
    entity_id: entityId,
    action,
    data: { id: entityId, organization_id: 'org-1', updated_at: '2020-01-01T00:00:00+00:00' },
    timestamp: '2020-01-01T00:00:00+00:00',
  };
}

describe('invoke', () => {
  test('window transport: resolves with the result and rejects with the plain error text', async () => {
    installBackend({ get_organization: () => null, create_account: () => { throw 'Akun 9999 tidak ditemukan'; } });
    await expect(invoke('get_organization')).resolves.toBeNull();
    // @ts-expect-error: an incomplete record, sent on purpose to see the backend's refusal
    await expect(invoke('create_account', { input: {} })).rejects.toBe('Akun 9999 tidak ditemukan');
  });

  test('headless transport: encoded name, bearer token from the host page, JSON errors unwrapped', async () => {
    const meta = document.createElement('meta');
    meta.name = 'brivel-headless-token';
    meta.content = 'tok-123';
    document.head.appendChild(meta);
    const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
      if (url.endsWith('/list_accounts')) return new Response(JSON.stringify([{ id: 'a' }]), { status: 200 });
      if (url.includes('shell%3Adialog.ask')) return new Response('"Yes"', { status: 200 });
      expect(init.method).toBe('POST');
      return new Response(JSON.stringify(`Unknown command: ${decodeURIComponent(url.split('/').pop()!)}`), { status: 404 });
    });
    vi.stubGlobal('fetch', fetchMock);
    try {
      await expect(invoke('list_accounts', { organizationId: 'o' })).resolves.toEqual([{ id: 'a' }]);
      const [url, init] = fetchMock.mock.calls[0];
      expect(url).toBe('/invoke/list_accounts');
      expect(init.method).toBe('POST');
      expect((init.headers as Record<string, string>).Authorization).toBe('Bearer tok-123');
      expect(JSON.parse(init.body as string)).toEqual({ organizationId: 'o' });
      // @ts-expect-error: no buttons; the transport passes whatever it is given
      await expect(invoke('shell:dialog.ask', { message: 'x' })).resolves.toBe('Yes');
      expect(fetchMock.mock.calls[1][0]).toBe('/invoke/shell%3Adialog.ask');
      // @ts-expect-error: the contract knows no such command; the host answers 404
      await expect(invoke('no_such')).rejects.toBe('Unknown command: no_such');
    } finally {
      meta.remove();
      vi.unstubAllGlobals();
    }
  });

  test('a transport that throws synchronously still only rejects', async () => {
    (window as any).webkit = { messageHandlers: { brivel: { postMessage: () => { throw new Error('boom'); } } } };
    let p: Promise<unknown> | undefined;
    // @ts-expect-error: not a command of the contract
    expect(() => { p = invoke('x'); }).not.toThrow();
    await expect(p).rejects.toBe('boom');
  });
});

describe('call functions', () => {
  test.each([
    ['page 0 and no size', () => listJournalEntries('o', 0), { organizationId: 'o', page: null, pageSize: null }],
    ['page 2 size 20', () => listJournalEntries('o', 2, 20), { organizationId: 'o', page: 2, pageSize: 20 }],
    ['empty search, no type', () => listContacts('o', ''), { organizationId: 'o', search: null, contactType: null }],
    ['search and type', () => listContacts('o', 'budi', 'customer'), { organizationId: 'o', search: 'budi', contactType: 'customer' }],
  ])('false-like optional arguments travel as null: %s', async (_name, call, expected) => {
    const backend = installBackend({ list_journal_entries: () => [], list_contacts: () => [] });
    await call();
    expect(backend.calls[0].args).toEqual(expected);
  });

  test('an invoice queues itself and only the entries new since the last queueing, never every entry again', async () => {
    const books = booksBackend(3);
    await createInvoice({ organization_id: 'org-1', number: 'INV-1' } as never);
    // The first save of small books that were never queued brings all their entries along.
    expect(getSyncQueue().map((r) => [r.entity_type, r.entity_id, r.action])).toEqual([
      ['invoice', 'inv-INV-1', 'create'],
      ...['je-1', 'je-2', 'je-3', 'je-inv-INV-1'].map((id) => ['journal_entry', id, 'create']),
    ]);
    // The invoice as the backend holds it after the write, every column of it.
    expect(getSyncQueue()[0].data).toEqual(rowRecord({ entityType: 'invoice', entityId: 'inv-INV-1', action: 'create' }).data);
    // The queue's own stamp replaces the backend's.
    expect(getSyncQueue()[1].timestamp).not.toBe('2020-01-01T00:00:00+00:00');

    // An entry posted by another command (an expense) goes with the next save, once.
    books.post('je-expense');
    const before = books.calls.length;
    await createInvoice({ organization_id: 'org-1', number: 'INV-2' } as never);
    expect(books.names().slice(before)).toEqual([
      'create_invoice',
      'get_sync_record',
      'get_next_entry_number',
      'list_journal_entries',
      'get_journal_sync_payload',
      'get_journal_sync_payload',
    ]);
    expect(books.calls.at(-3)!.args).toEqual({ organizationId: 'org-1', page: 1, pageSize: 2 });
    expect(getSyncQueue().slice(5).map((r) => r.entity_id)).toEqual(['inv-INV-2', 'je-expense', 'je-inv-INV-2']);
  });

  test.each([10, 10_000])('a save on books of %i queued entries asks the backend the same few things', async (count) => {
    const books = booksBackend(count);
    localStorage.setItem('brivel-sync-journal-mark', JSON.stringify({ organization_id: 'org-1', entry_number: count }));
    await createInvoice({ organization_id: 'org-1', number: 'INV-1' } as never);
    await recordInvoicePayment('inv-INV-1', 400, '2025-01-31', 'org-1');
    expect(books.names()).toEqual([
      ...['create_invoice', 'get_sync_record', 'get_next_entry_number', 'list_journal_entries', 'get_journal_sync_payload'],
      ...['record_invoice_payment', 'get_sync_record', 'get_next_entry_number', 'list_journal_entries', 'get_journal_sync_payload'],
    ]);
    // The payment's whole row of the invoice replaces its creation's: one record per row.
    expect(getSyncQueue().map((r) => r.entity_id)).toEqual([`je-inv-INV-1`, 'inv-INV-1', `je-pay-${count + 2}`]);
  });

  test('the first save on large books never queued owes one full push instead of a request per entry', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const books = booksBackend(MAX_NEW_ENTRIES + 1);
    await createInvoice({ organization_id: 'org-1', number: 'INV-1' } as never);
    expect(books.names()).toEqual(['create_invoice', 'get_sync_record', 'get_next_entry_number']);
    expect(fullPushOwed()).not.toBeNull();
    expect(getSyncQueue()).toEqual([]); // the full push carries the invoice and every entry
    // From then on each save queues its own rows only.
    await createInvoice({ organization_id: 'org-1', number: 'INV-2' } as never);
    expect(getSyncQueue().map((r) => r.entity_id)).toEqual(['inv-INV-2', 'je-inv-INV-2']);
    settleFullPush(fullPushOwed()!);
  });

  test('a payment queues its document as it now stands (status and payments), then its own entry; a refused payment queues nothing', async () => {
    const books = booksBackend(1);
    const books_calls_of = (cmd: string) => books.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    localStorage.setItem('brivel-sync-journal-mark', JSON.stringify({ organization_id: 'org-1', entry_number: 1 }));
    await expect(recordInvoicePayment('inv-1', 2000, '2025-01-31', 'org-1')).rejects.toBe('Jumlah pembayaran melebihi sisa tagihan');
    expect(getSyncQueue()).toEqual([]);

    await expect(recordInvoicePayment('inv-1', 400, '2025-01-31', 'org-1')).resolves.toBe('paid');
    await expect(recordBillPayment('bill-9', 250, '2025-02-01', 'org-1')).resolves.toBe('partial');
    const queue = getSyncQueue();
    expect(queue.map((r) => [r.entity_type, r.entity_id, r.action])).toEqual([
      ['invoice', 'inv-1', 'update'],
      ['journal_entry', 'je-pay-2', 'create'],
      ['bill', 'bill-9', 'update'],
      ['journal_entry', 'je-billpay', 'create'],
    ]);
    expect(queue[0].data).toEqual(rowRecord({ entityType: 'invoice', entityId: 'inv-1', action: 'update' }).data);
    expect(queue[2].data).toEqual(rowRecord({ entityType: 'bill', entityId: 'bill-9', action: 'update' }).data);
    expect(books_calls_of('get_sync_record')).toEqual([
      { entityType: 'invoice', entityId: 'inv-1', action: 'update' },
      { entityType: 'bill', entityId: 'bill-9', action: 'update' },
    ]);
  });

  test('a bill queues the entries of the organization named in its input', async () => {
    booksBackend(0);
    await createBill({ organization_id: 'org-1' } as never);
    expect(getSyncQueue().map((r) => r.entity_id)).toEqual(['bill-1', 'je-bill']);
  });

  test('a failed creation rejects with the backend text and queues nothing', async () => {
    installBackend({ create_account: () => { throw 'UNIQUE constraint failed: accounts.organization_id, accounts.code'; } });
    await expect(createAccount({ code: '1100' } as never)).rejects.toBe('UNIQUE constraint failed: accounts.organization_id, accounts.code');
    expect(getSyncQueue()).toEqual([]);
  });

  test('a journal entry still resolves when its sync record cannot be built', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    installBackend({
      create_journal_entry: () => ({ id: 'je-9', entry_number: 'JU-0009' }),
      get_journal_sync_payload: () => { throw 'Jurnal tidak ditemukan'; },
    });
    await expect(createJournalEntry({} as never)).resolves.toEqual({ id: 'je-9', entry_number: 'JU-0009' });
    expect(errors).toHaveBeenCalledWith('[Sync] Failed to build journal sync payload:', 'Jurnal tidak ditemukan');
    expect(getSyncQueue()).toEqual([]);
  });

  test('a write is queued from the contract by invoke itself; a result without the row still resolves, owing a full push', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    installBackend({
      create_contact: ({ input }) => (input.name === 'Budi' ? { id: 'c-1', name: 'Budi' } : null),
      get_sync_record: rowRecord,
    });
    await expect(invoke('create_contact', { input: { name: 'Budi' } as never })).resolves.toEqual({ id: 'c-1', name: 'Budi' });
    expect(getSyncQueue().map((r) => [r.entity_type, r.entity_id, r.action, r.data])).toEqual([
      ['contact', 'c-1', 'create', rowRecord({ entityType: 'contact', entityId: 'c-1', action: 'create' }).data],
    ]);
    expect(fullPushOwed()).toBeNull();

    await expect(createContact({ name: 'Tanpa jawaban' } as never)).resolves.toBeNull();
    expect(fullPushOwed()).not.toBeNull();
    settleFullPush(fullPushOwed()!);
  });

  test('an unreadable stored queue is treated as empty instead of failing the call', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('brivel-sync-queue', '{not json');
    installBackend({ create_contact: () => ({ id: 'c-1', name: 'Budi' }), get_sync_record: rowRecord });
    await createContact({ name: 'Budi' } as never);
    expect(getSyncQueue().map((r) => r.entity_id)).toEqual(['c-1']);
  });
});
