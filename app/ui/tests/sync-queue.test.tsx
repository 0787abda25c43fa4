// The page's older sync queue, still pushed: one record per row where a later record makes
// an earlier one redundant, a write per record that touches only that row's key; and the
// outcome of a save when local storage is full: reported as saved, never doubled, and its
// rows pushed from the books' outbox at the next sync.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { fullPushOwed, getSyncQueue, owePush, pushSync, queueSync, supersedes, type SyncAction } from '../syncClient';
import { syncedEntityTypes } from '../contract';
import type { SyncRecord } from '../contract';
import { SalesPage } from '../pages/sales/SalesPage';
import { initialState, useAppStore } from '../store';
import { installBackend, seed } from './fakeBackend';
import type { Organization } from '../contract';

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju' });

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Step = [string, string, SyncAction, unknown];

const row = (id: string, extra: Record<string, unknown> = {}) => ({ id, organization_id: 'org-1', ...extra });

describe('queue contents', () => {
  // Each case queues the steps in order; the queue then holds the steps at `kept`.
  test.each<[string, Step[], number[]]>([
    ['a journal entry queued again keeps the later record', [
      ['journal_entry', 'je-1', 'create', row('je-1', { description: 'lama' })],
      ['journal_entry', 'je-1', 'create', row('je-1', { description: 'baru' })],
    ], [1]],
    ['an edited product keeps only the whole row of the edit', [
      ['product', 'p-1', 'create', row('p-1', { name: 'Kopi' })],
      ['product', 'p-1', 'update', row('p-1', { name: 'Kopi Bubuk' })],
    ], [1]],
    ['a contact renamed twice keeps its creation and the last rename', [
      ['contact', 'c-1', 'create', row('c-1', { name: 'Budi' })],
      ['contact', 'c-1', 'update', { name: 'Budi S', contact_type: 'customer' }],
      ['contact', 'c-1', 'update', { name: 'Budi Santoso', contact_type: 'both' }],
    ], [0, 2]],
    ['each payment of an invoice stays beside its creation', [
      ['invoice', 'inv-1', 'create', row('inv-1', { total_amount: 1000 })],
      ['invoice', 'inv-1', 'update', { payment_amount: 400, payment_date: '2026-03-01' }],
      ['invoice', 'inv-1', 'update', { payment_amount: 400, payment_date: '2026-03-01' }],
    ], [0, 1, 2]],
    ['a deletion ends the row\'s earlier records', [
      ['contact', 'c-1', 'create', row('c-1')],
      ['contact', 'c-1', 'update', { name: 'X', contact_type: 'customer' }],
      ['contact', 'c-1', 'delete', {}],
    ], [2]],
    ['records of different rows never replace each other', [
      ['contact', 'c-1', 'create', row('c-1')],
      ['contact', 'c-2', 'create', row('c-2')],
      ['product', 'c-1', 'create', row('c-1')],
    ], [0, 1, 2]],
  ])('%s', (_name, steps, kept) => {
    steps.forEach(([type, id, action, data]) => queueSync(type, id, action, data));
    expect(getSyncQueue().map((r) => [r.entity_type, r.entity_id, r.action, r.data])).toEqual(
      kept.map((i) => [steps[i][0], steps[i][1], steps[i][2], steps[i][3]]),
    );
  });

  test('a deletion is not ended by a later whole row, and a payment by nothing but a deletion', () => {
    const rec = (action: string, data: unknown): SyncRecord => ({ entity_type: 'invoice', entity_id: 'i', action, data, timestamp: '' });
    const payment = rec('update', { payment_amount: 1, payment_date: 'd' });
    expect(supersedes(rec('create', row('i')), rec('delete', {}))).toBe(false);
    expect(supersedes(rec('create', row('i')), payment)).toBe(false);
    expect(supersedes(rec('delete', {}), payment)).toBe(true);
  });

  test('many saves of the same rows leave one record per row: the queue follows the books, not the saves', () => {
    for (let save = 0; save < 100; save++) {
      const id = `je-${save % 5}`;
      queueSync('journal_entry', id, 'create', row(id, { version: save }));
    }
    const queue = getSyncQueue();
    expect(queue.map((r) => r.entity_id)).toEqual(['je-0', 'je-1', 'je-2', 'je-3', 'je-4'].map((_, i) => `je-${(95 + i) % 5}`));
    expect(queue.map((r) => (r.data as { version: number }).version)).toEqual([95, 96, 97, 98, 99]);
  });

  test.each([2, 2000])('with %i records queued, one more is a single small write', (queued) => {
    for (let n = 0; n < queued; n++) queueSync('contact', `c-${n}`, 'create', row(`c-${n}`, { name: `Kontak ${n}` }));
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    queueSync('contact', 'c-new', 'create', row('c-new', { name: 'Baru' }));
    expect(setItem).toHaveBeenCalledTimes(1);
    const [key, value] = setItem.mock.calls[0];
    expect(key).toBe('brivel-sync-queue:contact:c-new');
    expect(value.length).toBeLessThan(300);
    expect(getSyncQueue()).toHaveLength(queued + 1);
  });

  test('a queue stored in the old single-array form is moved over in its order', () => {
    const old = [1, 2, 3].map((n) => ({ entity_type: 'contact', entity_id: `c-${n}`, action: 'create', data: row(`c-${n}`), timestamp: `2026-01-01T00:00:0${n}.000Z` }));
    localStorage.setItem('brivel-sync-queue', JSON.stringify(old));
    queueSync('contact', 'c-4', 'create', row('c-4'));
    expect(getSyncQueue().map((r) => r.entity_id)).toEqual(['c-1', 'c-2', 'c-3', 'c-4']);
    expect(getSyncQueue().slice(0, 3)).toEqual(old);
    expect(localStorage.getItem('brivel-sync-queue')).toBeNull();
  });
});

// ---- Local storage full ----

// Fills local storage up to its quota (jsdom's: 5,000,000 characters of keys and values).
function fillStorage(): void {
  let used = 0;
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i)!;
    used += key.length + (localStorage.getItem(key) ?? '').length;
  }
  localStorage.setItem('filler', 'x'.repeat(5_000_000 - used - 'filler'.length));
  expect(() => localStorage.setItem('one-more', '')).toThrow();
}

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('a full push owed', () => {
  test('drops the queued writes of every type the backend exports and keeps deletions', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    for (const type of syncedEntityTypes) queueSync(type, `${type}-1`, 'update', row(`${type}-1`));
    queueSync('contact', 'c-9', 'delete', {});
    owePush('test');
    expect(getSyncQueue().map((r) => [r.entity_type, r.entity_id, r.action])).toEqual([['contact', 'c-9', 'delete']]);
  });
});

describe('when local storage is full', () => {
  test('a deletion that cannot be queued is kept by dropping what the owed full push carries', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    queueSync('contact', 'c-1', 'create', row('c-1'));
    queueSync('contact', 'c-2', 'create', row('c-2'));
    fillStorage();
    expect(() => queueSync('contact', 'c-9', 'delete', {})).not.toThrow();
    expect(getSyncQueue().map((r) => [r.entity_id, r.action])).toEqual([['c-9', 'delete']]);
    expect(fullPushOwed()).not.toBeNull();
  });

  test('an invoice is reported as saved, a double press saves it once, and the next sync pushes the outbox', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useAppStore.setState({ ...initialState(), organization: ORG });
    const invoices: Record<string, unknown>[] = [];
    let outbox: SyncRecord[] = [];
    const backend = installBackend({
      list_invoices: () => invoices,
      list_contacts: () => [{ id: 'c1', name: 'Bu Sari' }],
      list_products: () => [],
      create_invoice: ({ input }) => {
        const number = `INV-${String(invoices.length + 1).padStart(4, '0')}`;
        const invoice = { id: `inv-${invoices.length + 1}`, organization_id: input.organization_id, invoice_number: number, contact_id: input.contact_id, contact_name: 'Bu Sari', date: input.date, due_date: input.due_date, status: 'unpaid', total_amount: 400000 };
        invoices.unshift(invoice);
        // What the books' triggers record of the write.
        outbox.push({ entity_type: 'invoice', entity_id: invoice.id, action: 'update', data: invoice, timestamp: 't' });
        outbox.push({ entity_type: 'journal_entry', entity_id: `je-${invoices.length}`, action: 'update', data: row(`je-${invoices.length}`), timestamp: 't' });
        return invoice;
      },
      take_sync_outbox: () => ({ records: outbox, up_to: outbox.length > 0 ? 7 : null }),
      ack_sync_outbox: () => {
        const n = outbox.length;
        outbox = [];
        return n;
      },
      'shell:dialog.message': () => null,
    });
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-device-id', 'dev-1');
    fillStorage();

    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    fireEvent.change(screen.getByLabelText('Pelanggan *'), { target: { value: 'c1' } });
    fireEvent.change(screen.getByLabelText('Deskripsi baris 1'), { target: { value: 'Jasa pasang' } });
    fireEvent.change(screen.getByLabelText('Harga baris 1'), { target: { value: '400000' } });
    const save = screen.getByRole('button', { name: 'Simpan Faktur' });
    fireEvent.click(save);
    fireEvent.click(save);

    // Saved: back on the list with the one invoice, and no failure shown.
    await screen.findByRole('button', { name: '+ Faktur Baru' });
    expect(await screen.findByText('INV-0001')).toBeTruthy();
    expect(backend.names().filter((n) => n === 'create_invoice')).toHaveLength(1);
    expect(backend.names()).not.toContain('shell:dialog.message');
    expect(screen.queryByText('INV-0002')).toBeNull();

    // A full storage loses nothing: the page queued nothing and owes no full push ...
    expect(getSyncQueue()).toEqual([]);
    expect(fullPushOwed()).toBeNull();

    // ... and the next sync pushes what the books' outbox holds, then acknowledges it.
    const pushes: unknown[] = [];
    vi.stubGlobal('fetch', vi.fn(async (_url: string, init: RequestInit) => {
      const body = JSON.parse(init.body as string);
      pushes.push(body);
      return json({ accepted: body.entities.length, rejected: 0, errors: [] });
    }));
    await pushSync('org-1');
    expect(pushes).toEqual([{
      organization_id: 'org-1',
      device_id: 'dev-1',
      entities: [
        expect.objectContaining({ entity_type: 'invoice', entity_id: 'inv-1' }),
        expect.objectContaining({ entity_type: 'journal_entry', entity_id: 'je-1' }),
      ],
    }]);
    expect(backend.calls.filter((c) => c.cmd === 'ack_sync_outbox').map((c) => c.args)).toEqual([{ organizationId: 'org-1', upTo: 7 }]);
    expect(outbox).toEqual([]);
  });
});
