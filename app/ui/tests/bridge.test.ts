import { describe, expect, test, vi } from 'vitest';
import {
  createAccount,
  createBill,
  createContact,
  createInvoice,
  createJournalEntry,
  listContacts,
  listJournalEntries,
  recordBillPayment,
  recordInvoicePayment,
} from '../bridge';
import { fullPushOwed, getSyncQueue } from '../syncClient';
import { installBackend } from './fakeBackend';
import { HOST_UNREACHABLE, hostUnreachable, watchHost } from '../transport';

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

  test('a write is one call and queues nothing in the page: the books record it in their outbox', async () => {
    const backend = installBackend({
      create_invoice: ({ input }) => ({ id: 'inv-1', organization_id: input.organization_id, total: 1000 }),
      record_invoice_payment: () => 'paid',
      record_bill_payment: () => 'partial',
      create_bill: () => ({ id: 'bill-1', total: 500 }),
      create_journal_entry: () => ({ id: 'je-9', entry_number: 9 }),
      create_contact: () => null,
    });
    await createInvoice({ organization_id: 'org-1' } as never);
    await expect(recordInvoicePayment('inv-1', 400, '2025-01-31', 'org-1')).resolves.toBe('paid');
    await expect(recordBillPayment('bill-9', 250, '2025-02-01', 'org-1')).resolves.toBe('partial');
    await createBill({ organization_id: 'org-1' } as never);
    await expect(createJournalEntry({} as never)).resolves.toEqual({ id: 'je-9', entry_number: 9 });
    // A result without the row is no longer a reason for a full push: nothing was to be queued from it.
    await expect(createContact({ name: 'Tanpa jawaban' } as never)).resolves.toBeNull();
    expect(backend.names()).toEqual([
      'create_invoice',
      'record_invoice_payment',
      'record_bill_payment',
      'create_bill',
      'create_journal_entry',
      'create_contact',
    ]);
    expect(getSyncQueue()).toEqual([]);
    expect(fullPushOwed()).toBeNull();
  });

  test('a failed creation rejects with the backend text', async () => {
    installBackend({ create_account: () => { throw 'UNIQUE constraint failed: accounts.organization_id, accounts.code'; } });
    await expect(createAccount({ code: '1100' } as never)).rejects.toBe('UNIQUE constraint failed: accounts.organization_id, accounts.code');
    expect(getSyncQueue()).toEqual([]);
  });
});

describe('a host that cannot be reached', () => {
  test('a call with no answer at all is said to the page; any answer, a refusal too, clears it', async () => {
    delete (window as { webkit?: unknown }).webkit;
    const watched: boolean[] = [];
    const stop = watchHost(() => watched.push(hostUnreachable()));
    try {
      vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('Failed to fetch')));
      await expect(listContacts('o')).rejects.toBe(HOST_UNREACHABLE);
      await expect(listContacts('o')).rejects.toBe(HOST_UNREACHABLE);
      expect([hostUnreachable(), watched]).toEqual([true, [true]]);

      vi.stubGlobal('fetch', vi.fn().mockResolvedValue(new Response('"Organisasi tidak ditemukan"', { status: 400 })));
      await expect(listContacts('o')).rejects.toBe('Organisasi tidak ditemukan');
      expect([hostUnreachable(), watched]).toEqual([false, [true, false]]);
    } finally {
      stop();
      vi.unstubAllGlobals();
    }
  });
});
