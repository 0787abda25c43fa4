import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { BUILTIN_CLOUD_URL, CLOUD_UNREACHABLE } from '../cloudClient';
import {
  APPLY_BATCH_BYTES,
  APPLY_BATCH_RECORDS,
  applyRemoteRecords,
  fullPushOwed,
  getSyncQueue,
  PUSH_PAGE_RECORDS,
  pullAllPages,
  pullSync,
  pushSync,
  queueSync,
  resetSyncCycle,
  runSyncCycle,
  setSyncCycle,
  startBackgroundSync,
  stopBackgroundSync,
  SYNC_INTERVAL_MS,
} from '../syncClient';
import type { SyncRecord } from '../contract';
import { CloudSyncCard, PULL_CONFIRM_TEXT } from '../pages/settings/CloudSyncCard';
import { SERVER_UNAVAILABLE, TeamInviteCard } from '../pages/settings/TeamInviteCard';
import { OrgGate, RESTORE_UNFINISHED_TEXT } from '../pages/onboarding/OrgGate';
import { initialState, useAppStore } from '../store';
import { installBackend, seed, type Handler } from './fakeBackend';
import type { Organization } from '../contract';

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju', business_type: 'dagang', currency: 'IDR' });
const EPOCH = '1970-01-01T00:00:00Z';

// ---- A scripted cloud: each path answers from its own list of replies, in turn ----

type Reply = Response | (() => Response | Promise<Response>) | Error;

interface CloudCall {
  url: string;
  path: string;
  headers: Record<string, string>;
  body: any;
}

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function text(body: string, status: number): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'text/html' } });
}

/** A request's JSON, sent as text or, when large, as a Blob. */
async function bodyJson(body: BodyInit | null | undefined): Promise<unknown> {
  return JSON.parse(body instanceof Blob ? await body.text() : String(body));
}

function stubCloud(replies: Record<string, Reply[]>) {
  const calls: CloudCall[] = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const path = new URL(url).pathname;
    calls.push({ url, path, headers: init.headers as Record<string, string>, body: init.body ? await bodyJson(init.body) : undefined });
    const queue = replies[path];
    const reply = queue && queue.length > 1 ? queue.shift()! : queue?.[0];
    if (reply === undefined) throw new Error(`unexpected request to ${path}`);
    if (reply instanceof Error) throw reply;
    return typeof reply === 'function' ? reply() : reply.clone();
  });
  vi.stubGlobal('fetch', fetchMock);
  return { calls, paths: () => calls.map((c) => c.path) };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function record(n: number): SyncRecord {
  return { entity_type: 'contact', entity_id: `c-${n}`, action: 'create', data: { id: `c-${n}`, name: `Kontak ${n}` }, timestamp: `2026-01-01T00:00:0${n}.000Z` };
}

function seedQueue(count: number): SyncRecord[] {
  const records = Array.from({ length: count }, (_, i) => record(i + 1));
  localStorage.setItem('brivel-sync-queue', JSON.stringify(records));
  return records;
}

const ids = (records: SyncRecord[]) => records.map((r) => r.entity_id);

// The backend's paged export over `records`, as `export_sync_page` answers: at most `limit`
// records after the cursor, and a next cursor whenever the page is full.
function pagedExport(records: SyncRecord[]): Handler {
  return ({ cursor, limit }) => {
    const from = typeof cursor === 'string' ? Number(cursor) : 0;
    const page = records.slice(from, from + limit);
    return { records: page, next_cursor: page.length === limit ? String(from + limit) : null };
  };
}

afterEach(() => {
  stopBackgroundSync();
  resetSyncCycle();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// ---- Sync client ----

describe('push', () => {
  beforeEach(() => localStorage.setItem('brivel-token', 'cloud-tok'));

  test('sends the whole queue with the device id and the token to the push endpoint', async () => {
    const queued = seedQueue(2);
    const cloud = stubCloud({ '/sync/push': [json({ accepted: 2, rejected: 0, errors: [] })] });
    await pushSync('org-1');
    await pushSync('org-1');
    expect(cloud.calls).toHaveLength(1); // the second push found an empty queue
    const [call] = cloud.calls;
    expect(call.url).toBe(`${BUILTIN_CLOUD_URL}/sync/push`);
    expect(call.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-tok' });
    const deviceId = localStorage.getItem('brivel-device-id');
    expect(deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(call.body).toEqual({ organization_id: 'org-1', device_id: deviceId, entities: queued });
  });

  // The books' outbox in pages of two: the first page goes with the page's queue, each
  // further one in a request of its own, and a page leaves the outbox only when the cloud
  // took it whole.
  test.each([
    ['every page taken', [{ accepted: 3 }, { accepted: 2 }, { accepted: 1 }], [2, 4, 5], []],
    ['the second page refused in part', [{ accepted: 3 }, { accepted: 1 }], [2], ['e-3', 'e-4', 'e-5']],
    ['the first request refused', [{ accepted: 0 }], [], ['e-1', 'e-2', 'e-3', 'e-4', 'e-5']],
  ])('outbox: %s', async (_name, answers, acknowledged, left) => {
    seedQueue(1);
    let outbox = [1, 2, 3, 4, 5].map((n) => ({ seq: n, record: { ...record(n), entity_type: 'journal_entry', entity_id: `e-${n}` } }));
    const backend = installBackend({
      take_sync_outbox: () => {
        const page = outbox.slice(0, 2);
        return { records: page.map((o) => o.record), up_to: page.length > 0 ? page.at(-1)!.seq : null };
      },
      ack_sync_outbox: ({ upTo }) => {
        outbox = outbox.filter((o) => o.seq > upTo);
        return 0;
      },
    });
    const cloud = stubCloud({ '/sync/push': answers.map((a) => json({ ...a, rejected: 0, errors: [] })) });
    await pushSync('org-1');
    expect(cloud.calls.map((c) => (c.body as { entities: SyncRecord[] }).entities.map((r) => r.entity_id))).toEqual(
      [['c-1', 'e-1', 'e-2'], ['e-3', 'e-4'], ['e-5']].slice(0, answers.length),
    );
    expect(backend.calls.filter((c) => c.cmd === 'ack_sync_outbox').map((c) => c.args.upTo)).toEqual(acknowledged);
    expect(outbox.map((o) => o.record.entity_id)).toEqual(left);
  });

  // Only what the cloud says it took leaves the queue: records it did not count stay for
  // the next push, also when it reports no refusals.
  test.each([
    ['all accepted', { accepted: 5, rejected: 0 }, []],
    ['3 accepted, 2 refused', { accepted: 3, rejected: 2 }, ['c-4', 'c-5']],
    ['3 accepted, none refused', { accepted: 3, rejected: 0 }, ['c-4', 'c-5']],
    ['none accepted', { accepted: 0, rejected: 5 }, ['c-1', 'c-2', 'c-3', 'c-4', 'c-5']],
    ['more accepted than sent', { accepted: 9, rejected: 0 }, []],
    ['no count at all', { ok: true }, ['c-1', 'c-2', 'c-3', 'c-4', 'c-5']],
  ])('%s: the queue keeps %j', async (_name, answer, kept) => {
    seedQueue(5);
    stubCloud({ '/sync/push': [json(answer)] });
    await expect(pushSync('org-1')).resolves.toEqual(answer);
    expect(ids(getSyncQueue())).toEqual(kept);
  });

  test('a record queued while the push is under way stays, behind the refused ones', async () => {
    seedQueue(3);
    const answer = deferred<Response>();
    stubCloud({ '/sync/push': [() => answer.promise] });
    const pushing = pushSync('org-1');
    await waitFor(() => expect(fetch).toHaveBeenCalled());
    queueSync('product', 'p-9', 'create', { id: 'p-9' });
    answer.resolve(json({ accepted: 2, rejected: 1 }));
    await pushing;
    expect(ids(getSyncQueue())).toEqual(['c-3', 'p-9']);
  });

  test.each([
    ['a server error', () => text('<h1>oops</h1>', 500)],
    ['a refused token', () => json({ error: 'Unauthorized' }, 401)],
    ['an answer that is not JSON', () => text('<html>', 200)],
    ['an answer that is not an object', () => json([1, 2])],
    ['no network', () => { throw new TypeError('Failed to fetch'); }],
  ])('%s: nothing is pushed and the queue stays whole', async (_name, reply) => {
    const queued = seedQueue(2);
    stubCloud({ '/sync/push': [reply as () => Response] });
    await expect(pushSync('org-1')).resolves.toBeNull();
    expect(getSyncQueue()).toEqual(queued);
  });

  test('an unreadable stored queue is not dropped silently: the next push sends every row, then the queue is new', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('brivel-sync-queue', '{not json');
    const exported = [record(1), record(2)];
    installBackend({ export_sync_page: pagedExport(exported) });
    const cloud = stubCloud({ '/sync/push': [json({ accepted: 2, rejected: 0 })] });
    expect(getSyncQueue()).toEqual([]);
    expect(fullPushOwed()).not.toBeNull();
    await pushSync('org-1');
    expect(cloud.calls.map((c) => c.body.entities)).toEqual([exported]);
    expect(fullPushOwed()).toBeNull();
    queueSync('account', 'a-1', 'create', { id: 'a-1' });
    expect(ids(getSyncQueue())).toEqual(['a-1']);
  });
});

describe('full push owed in the background cycle', () => {
  beforeEach(() => localStorage.setItem('brivel-token', 'cloud-tok'));

  // The queue goes with the export's first page; each further page in a request of its own.
  test.each([
    ['every page taken', (n: number) => n, 'settled'],
    ['the last page taken only in part', (n: number) => n - 1, 'owed'],
  ])('%s', async (_name, acceptedOf, outcome) => {
    const queued = seedQueue(1);
    localStorage.setItem('brivel-sync-full-push', 'owed-1');
    const exported = Array.from({ length: PUSH_PAGE_RECORDS + 2 }, (_, i) => ({ ...record(i), entity_type: 'account', entity_id: `a-${i}` }));
    installBackend({ export_sync_page: pagedExport(exported) });
    const first = queued.length + PUSH_PAGE_RECORDS;
    const cloud = stubCloud({ '/sync/push': [json({ accepted: first, rejected: 0, errors: [] }), json({ accepted: acceptedOf(2), rejected: 2 - acceptedOf(2), errors: ['x'] })] });
    const answer = await pushSync('org-1');
    expect(cloud.calls.map((c) => c.body.entities)).toEqual([[...queued, ...exported.slice(0, PUSH_PAGE_RECORDS)], exported.slice(PUSH_PAGE_RECORDS)]);
    expect(answer).toEqual({ accepted: first + acceptedOf(2), rejected: 2 - acceptedOf(2), errors: ['x'] });
    expect(getSyncQueue()).toEqual([]);
    expect(fullPushOwed()).toBe(outcome === 'settled' ? null : 'owed-1');
  });
});

describe('pull', () => {
  beforeEach(() => localStorage.setItem('brivel-token', 'cloud-tok'));

  test('applies the pulled records, logs the counts, and asks from the stored time next', async () => {
    const entities = [record(1), record(2), record(3)];
    const cloud = stubCloud({
      '/sync/pull': [json({ entities, server_time: '2026-02-01T10:00:00Z' }), json({ entities: [], server_time: '2026-02-01T10:05:00Z' })],
    });
    const backend = installBackend({ apply_remote_changes: () => ({ applied: 2, skipped: 0, errors: ['contact/c-3: boom'] }) });
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});

    await pullSync('org-1');
    expect(cloud.calls[0].url).toBe(`${BUILTIN_CLOUD_URL}/sync/pull`);
    expect(cloud.calls[0].headers.Authorization).toBe('Bearer cloud-tok');
    expect(cloud.calls[0].body).toEqual({ organization_id: 'org-1', since: EPOCH });
    // Every record is applied as the pulled organization's.
    expect(backend.calls).toEqual([{ cmd: 'apply_remote_changes', args: { input: { entities, organization_id: 'org-1' } } }]);
    expect(info).toHaveBeenCalledWith(`[Sync] Pulled ${entities.length} → applied 2, skipped 0`);
    expect(warn).toHaveBeenCalledWith('[Sync] Pull errors:', ['contact/c-3: boom']);
    expect(localStorage.getItem('brivel-last-pull')).toBe('2026-02-01T10:00:00Z');

    await pullSync('org-1');
    expect(cloud.calls[1].body.since).toBe('2026-02-01T10:00:00Z');
    expect(backend.calls).toHaveLength(1); // an empty list is not applied
    expect(localStorage.getItem('brivel-last-pull')).toBe('2026-02-01T10:05:00Z');
  });

  test('follows the cloud\'s pages: the next batch travels while one is applied, and the mark is the first page\'s time', async () => {
    const first = Array.from({ length: APPLY_BATCH_RECORDS }, (_, i) => ({ ...record(i), entity_id: `p1-${i}` }));
    const cloud = stubCloud({
      '/sync/pull': [json({ entities: first, server_time: 'T1', next_cursor: 'n2' }), json({ entities: [record(1)], server_time: 'T2', next_cursor: 'n3' }), json({ entities: [record(2)], server_time: 'T3' })],
    });
    const applying = deferred<void>();
    const backend = installBackend({
      apply_remote_changes: async ({ input }) => {
        if (input.entities.length === first.length) await applying.promise;
        return { applied: input.entities.length, skipped: 0, errors: [] };
      },
    });
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const pulling = pullSync('org-1');
    await waitFor(() => expect(cloud.calls).toHaveLength(3));
    expect(backend.calls).toHaveLength(1); // the first batch is still being applied
    applying.resolve();
    await pulling;
    expect(cloud.calls.map((c) => c.body)).toEqual([
      { organization_id: 'org-1', since: EPOCH },
      { organization_id: 'org-1', since: EPOCH, cursor: 'n2' },
      { organization_id: 'org-1', since: EPOCH, cursor: 'n3' },
    ]);
    expect(backend.calls.map((c) => c.args.input.entities)).toEqual([first, [record(1), record(2)]]);
    expect(localStorage.getItem('brivel-last-pull')).toBe('T1');
  });

  test('the first page is applied as it arrives, and each later batch gathers up to twice the one before', async () => {
    const pages = Array.from({ length: 7 }, (_, p) => Array.from({ length: 1000 }, (_, i) => ({ ...record(i), entity_id: `p${p}-${i}` })));
    const cloud = stubCloud({
      '/sync/pull': pages.map((entities, p) => json({ entities, server_time: `T${p}`, ...(p < pages.length - 1 ? { next_cursor: `n${p + 1}` } : {}) })),
    });
    const backend = installBackend({ apply_remote_changes: ({ input }) => ({ applied: input.entities.length, skipped: 0, errors: [] }) });
    const places: (string | null)[] = [];
    const outcome = await pullAllPages('tok', 'org-1', EPOCH, { checkpoint: (place) => places.push(place.cursor) });
    const sent = backend.calls.map((c) => c.args.input.entities as SyncRecord[]);
    expect(sent.map((entities) => entities.length)).toEqual([1000, 2000, 4000]);
    expect(sent.flat()).toEqual(pages.flat());
    expect(places).toEqual(['n1', 'n3', null]);
    expect(cloud.calls).toHaveLength(pages.length);
    expect(outcome).toEqual({ received: 7000, result: { applied: 7000, skipped: 0, errors: [], renumbered: [], waiting: 0 }, serverTime: 'T0' });
  });

  test.each([
    ['a refused pull', () => json({ entities: [record(1)], server_time: 'new' }, 500), null],
    ['an answer that is not JSON', () => text('<html>', 200), null],
    ['the backend refusing the list', () => json({ entities: [record(1)], server_time: 'new' }), 'Gagal decode'],
  ])('%s keeps the stored time and says nothing', async (_name, reply, applyError) => {
    localStorage.setItem('brivel-last-pull', 'old');
    stubCloud({ '/sync/pull': [reply] });
    installBackend({ apply_remote_changes: () => { throw applyError; } });
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    await expect(pullSync('org-1')).resolves.toBeUndefined();
    expect(localStorage.getItem('brivel-last-pull')).toBe('old');
    expect(info).not.toHaveBeenCalled();
  });
});

describe('background cycle', () => {
  test('without a cloud token nothing is sent and no sync time is written', async () => {
    seedQueue(2);
    const cloud = stubCloud({});
    await runSyncCycle('org-1');
    expect(cloud.calls).toHaveLength(0);
    expect(localStorage.getItem('brivel-last-sync')).toBeNull();
    expect(getSyncQueue()).toHaveLength(2);
  });

  test('an empty queue sends no push, but pulls from the beginning and records the sync time', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    const cloud = stubCloud({ '/sync/pull': [json({ server_time: 'T1' })] });
    const before = Date.now();
    await runSyncCycle('org-1');
    expect(cloud.paths()).toEqual(['/sync/pull']);
    expect(cloud.calls[0].body).toEqual({ organization_id: 'org-1', since: EPOCH });
    expect(localStorage.getItem('brivel-last-pull')).toBe('T1');
    const last = localStorage.getItem('brivel-last-sync')!;
    expect(last).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Date.parse(last)).toBeGreaterThanOrEqual(before);
  });

  test('a push answered with an error ends the cycle: no pull, the queue unchanged', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    const queued = seedQueue(3);
    const cloud = stubCloud({ '/sync/push': [json({ error: 'down' }, 500)], '/sync/pull': [json({})] });
    await runSyncCycle('org-1');
    expect(cloud.paths()).toEqual(['/sync/push']);
    expect(getSyncQueue()).toEqual(queued);
    expect(localStorage.getItem('brivel-last-sync')).toBeNull();
  });

  test('an answered push is followed by the pull', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    seedQueue(1);
    const cloud = stubCloud({ '/sync/push': [json({ accepted: 1, rejected: 0 })], '/sync/pull': [json({ entities: [] })] });
    await runSyncCycle('org-1');
    expect(cloud.paths()).toEqual(['/sync/push', '/sync/pull']);
    expect(getSyncQueue()).toEqual([]);
    expect(localStorage.getItem('brivel-last-sync')).not.toBeNull();
  });

  test('one timer: a cycle at once and one every 300 seconds; starting twice adds nothing', async () => {
    vi.useFakeTimers();
    const cycle = vi.fn(async (_org: string) => {});
    setSyncCycle(cycle);
    stopBackgroundSync(); // no timer yet: nothing happens
    startBackgroundSync('org-1');
    startBackgroundSync('org-2');
    expect(cycle.mock.calls).toEqual([['org-1']]);
    await vi.advanceTimersByTimeAsync(SYNC_INTERVAL_MS - 1);
    expect(cycle).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cycle.mock.calls).toEqual([['org-1'], ['org-1']]);
    stopBackgroundSync();
    await vi.advanceTimersByTimeAsync(2 * SYNC_INTERVAL_MS);
    expect(cycle).toHaveBeenCalledTimes(2);
  });
});

// ---- Settings card "Sinkronisasi Cloud" ----

describe('cloud sync card', () => {
  beforeEach(() => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' }, organization: ORG });
  });

  function facts() {
    return screen.getByTestId('cloud-sync-card').textContent ?? '';
  }

  test('a new device that never synced, until the background cycle syncs', () => {
    vi.useFakeTimers();
    try {
      render(<CloudSyncCard />);
      expect(screen.getByTestId('sync-status').textContent).toBe('Belum pernah sync — akan berjalan otomatis setiap 5 menit');
      expect(facts()).not.toContain('Sync Aktif');
      expect(facts()).toContain('Antrian: 0 item menunggu push');
      expect(facts()).not.toContain('Push terakhir');
      // The cycle writes its time behind the card's back; the card follows within seconds.
      localStorage.setItem('brivel-last-sync', '2026-03-01T08:30:00.000Z');
      act(() => vi.advanceTimersByTime(2000));
      expect(screen.getByTestId('sync-status').textContent).toBe('Sync Aktif');
      expect(facts()).not.toContain('Belum pernah sync');
    } finally {
      vi.useRealTimers();
    }
  });

  test('shows the queue length and both times in the Indonesian form', () => {
    seedQueue(4);
    localStorage.setItem('brivel-last-sync', '2026-03-01T08:30:00.000Z');
    localStorage.setItem('brivel-last-pull', '2026-03-02T09:45:00Z');
    render(<CloudSyncCard />);
    expect(facts()).toContain('Antrian: 4 item menunggu push');
    expect(facts()).toContain('Push terakhir: ' + new Date('2026-03-01T08:30:00.000Z').toLocaleString('id-ID'));
    expect(facts()).toContain('Pull terakhir: ' + new Date('2026-03-02T09:45:00Z').toLocaleString('id-ID'));
    expect(facts()).not.toContain('Belum pernah sync');
  });

  test('records the backend keeps until a row they name arrives are counted on the card, as the last pull left them', async () => {
    stubCloud({ '/sync/pull': [json({ entities: [record(1), record(2)], server_time: 'T9' })] });
    installBackend({ apply_remote_changes: ({ input }) => ({ applied: 0, skipped: 0, errors: [], renumbered: [], waiting: input.entities.length }) });
    await pullAllPages('tok', ORG.id, EPOCH);
    render(<CloudSyncCard />);
    expect(screen.getByTestId('sync-records-waiting').textContent).toBe('2 data dari cloud menunggu data terkaitnya');
  });

  test('the full push of an organization without rows sends nothing', async () => {
    installBackend({ export_sync_page: pagedExport([]) });
    const cloud = stubCloud({});
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    expect(await screen.findByText('Tidak ada data untuk di-sync.')).toBeTruthy();
    expect(cloud.calls).toHaveLength(0);
  });

  test('the status follows the last attempt: syncing, then failed, then active after a push the cloud took', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    installBackend({ export_sync_page: pagedExport([record(1)]) });
    const first = deferred<Response>();
    stubCloud({ '/sync/push': [() => first.promise, json({ accepted: 1, rejected: 0 })] });
    render(<CloudSyncCard />);
    const status = () => screen.getByTestId('sync-status').textContent;
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    await screen.findByRole('button', { name: 'Sedang sync...' });
    expect(status()).toBe('Sedang sync...');
    await act(async () => first.resolve(text('sibuk', 503)));
    expect((await screen.findByTestId('sync-push-message')).textContent).toBe(
      'Gagal: permintaan ke-1 (data 1–1) tidak terkirim: sibuk. Sync Ulang Semua Data melanjutkan dari data ke-1.',
    );
    expect(status()).toBe('Sync terakhir gagal');
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    await waitFor(() => expect(screen.getByTestId('sync-push-message').textContent).toBe('Berhasil sync 1 data ke cloud.'));
    expect(status()).toBe('Sync Aktif');
    expect(facts()).not.toContain('Gagal');
  });

  test('the full push sends every exported row, reports the counts and writes the sync time; the queue is not touched', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-device-id', 'dev-7');
    const queued = seedQueue(1);
    const exported = [record(1), record(2), record(3)];
    const backend = installBackend({ export_sync_page: pagedExport(exported) });
    const answer = deferred<Response>();
    const cloud = stubCloud({ '/sync/push': [() => answer.promise] });
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    const busy = (await screen.findByRole('button', { name: 'Sedang sync...' })) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    await act(async () => answer.resolve(json({ accepted: 10, rejected: 2 })));
    const message = await screen.findByTestId('sync-push-message');
    expect(message.textContent).toBe('Berhasil sync 10 data ke cloud. (2 gagal)');
    expect(message.style.color).toBe('var(--color-secondary)');
    expect(backend.calls[0]).toEqual({ cmd: 'export_sync_page', args: { organizationId: 'org-1', cursor: null, limit: PUSH_PAGE_RECORDS } });
    expect(cloud.calls[0].url).toBe(`${BUILTIN_CLOUD_URL}/sync/push`);
    expect(cloud.calls[0].headers.Authorization).toBe('Bearer cloud-tok');
    expect(cloud.calls[0].body).toEqual({ organization_id: 'org-1', device_id: 'dev-7', entities: exported });
    expect(localStorage.getItem('brivel-last-sync')).not.toBeNull();
    expect(getSyncQueue()).toEqual(queued);
    expect(screen.getByRole('button', { name: 'Sync Ulang Semua Data' })).toBeTruthy();
  });

  // Books of any size: one export page per request, the counts summed; a page that fails
  // stops the push there, named, and the full push stays owed until a press goes on from it.
  const secondFailed = (said: string) =>
    `Gagal: permintaan ke-2 (data ${(PUSH_PAGE_RECORDS + 1).toLocaleString('id-ID')}–${(2 * PUSH_PAGE_RECORDS).toLocaleString('id-ID')}) tidak terkirim: ${said} ` +
    `Sync Ulang Semua Data melanjutkan dari data ke-${(PUSH_PAGE_RECORDS + 1).toLocaleString('id-ID')}.`;
  test.each<[string, Reply[], string, number, boolean]>([
    ['every page taken', [], 'Berhasil sync PAGES data ke cloud.', 3, true],
    ['the second page refused', [json({ accepted: PUSH_PAGE_RECORDS, rejected: 0 }), text('sibuk', 503)], secondFailed('sibuk.'), 2, false],
    ['the cloud gone after the first page', [json({ accepted: PUSH_PAGE_RECORDS, rejected: 0 }), new TypeError('Failed to fetch')], secondFailed(CLOUD_UNREACHABLE), 2, false],
  ])('the full push walks the export a page at a time: %s', async (_name, replies, expected, requests, settled) => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-device-id', 'dev-7');
    localStorage.setItem('brivel-sync-full-push', 'owed-1');
    const exported = Array.from({ length: 2 * PUSH_PAGE_RECORDS + 1 }, (_, i) => ({ ...record(i), entity_id: `c-${i}` }));
    const backend = installBackend({ export_sync_page: pagedExport(exported) });
    // The scripted replies first, then a cloud that takes every record it is sent.
    const cloud = stubCloud({ '/sync/push': [] });
    const queue = [...replies];
    vi.mocked(fetch).mockImplementation(async (url, init) => {
      const body = (await bodyJson(init!.body)) as { entities: unknown[] };
      cloud.calls.push({ url: String(url), path: '/sync/push', headers: init!.headers as Record<string, string>, body });
      const reply = queue.shift();
      if (reply instanceof Error) throw reply;
      return reply instanceof Response ? reply : json({ accepted: body.entities.length, rejected: 0 });
    });
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    const message = await screen.findByTestId('sync-push-message');
    expect(message.textContent).toBe(expected.replace('PAGES', exported.length.toLocaleString('id-ID')));
    expect(cloud.calls).toHaveLength(requests);
    expect(cloud.calls.flatMap((c) => c.body.entities)).toEqual(exported.slice(0, requests * PUSH_PAGE_RECORDS));
    // Each next page is read while the last one travels.
    expect(backend.calls.filter((c) => c.cmd === 'export_sync_page').map((c) => c.args.cursor)).toEqual([null, String(PUSH_PAGE_RECORDS), String(2 * PUSH_PAGE_RECORDS)]);
    expect(localStorage.getItem('brivel-sync-full-push')).toBe(settled ? null : 'owed-1');
    if (settled) return;
    // Pressed again, the push goes on from the failed request, and ends counting every page.
    backend.calls.length = 0;
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    await waitFor(() => expect(screen.getByTestId('sync-push-message').textContent).toBe(`Berhasil sync ${exported.length.toLocaleString('id-ID')} data ke cloud.`));
    expect(cloud.calls.flatMap((c) => c.body.entities)).toEqual([...exported.slice(0, 2 * PUSH_PAGE_RECORDS), ...exported.slice(PUSH_PAGE_RECORDS)]);
    expect(backend.calls.filter((c) => c.cmd === 'export_sync_page').map((c) => c.args.cursor)).toEqual([String(PUSH_PAGE_RECORDS), String(2 * PUSH_PAGE_RECORDS)]);
    expect(localStorage.getItem('brivel-sync-full-push')).toBeNull();
    expect(localStorage.getItem('brivel-full-push-place')).toBeNull();
  });

  test('without a token both actions still ask, and the refusal shows with the service answer', async () => {
    installBackend({ export_sync_page: pagedExport([record(1)]), 'shell:dialog.ask': () => 'Yes' });
    const cloud = stubCloud({ '/sync/push': [text('token tidak valid', 401)], '/sync/pull': [text('token tidak valid', 401)] });
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Sync Ulang Semua Data' }));
    const pushMessage = await screen.findByTestId('sync-push-message');
    expect(pushMessage.textContent).toBe('Gagal: permintaan ke-1 (data 1–1) tidak terkirim: token tidak valid. Sync Ulang Semua Data melanjutkan dari data ke-1.');
    expect(pushMessage.style.color).toBe('var(--color-danger)');
    fireEvent.click(screen.getByRole('button', { name: 'Tarik Data dari Cloud' }));
    expect((await screen.findByTestId('sync-pull-message')).textContent).toBe('Gagal: token tidak valid');
    // One state: the last attempt's one failure line, a status that says it failed, nothing that says all is well.
    expect(screen.queryByTestId('sync-push-message')).toBeNull();
    expect(screen.getAllByText('Gagal: token tidak valid')).toHaveLength(1);
    expect(screen.getByTestId('sync-status').textContent).toBe('Sync terakhir gagal');
    expect(facts()).not.toContain('Sync Aktif');
    expect(facts()).not.toContain('Belum pernah sync');
    expect(cloud.calls.map((c) => c.headers.Authorization)).toEqual(['Bearer ', 'Bearer ']);
    expect(localStorage.getItem('brivel-last-sync')).toBeNull();
    expect(localStorage.getItem('brivel-device-id')).toBeNull(); // a stand-in id is not stored
  });

  test('answering No to the pull question sends nothing', async () => {
    const backend = installBackend({ 'shell:dialog.ask': () => 'No' });
    const cloud = stubCloud({});
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Tarik Data dari Cloud' }));
    await waitFor(() => expect(backend.names()).toEqual(['shell:dialog.ask']));
    expect(backend.calls[0].args).toEqual({ message: PULL_CONFIRM_TEXT, title: 'Tarik Data dari Cloud', kind: 'info', buttons: 'YesNo' });
    await act(async () => {});
    expect(cloud.calls).toHaveLength(0);
    expect(screen.queryByTestId('sync-pull-message')).toBeNull();
  });

  test.each([
    [
      'some records fail',
      { applied: 37, skipped: 0, errors: ['journal_entry/je-1: FOREIGN KEY constraint failed', 'bill/b-1: x', 'bill/b-2: y'] },
      'Menarik 40 data: 37 berhasil, 3 GAGAL. Error pertama: journal_entry/je-1: FOREIGN KEY constraint failed',
    ],
    ['all apply', { applied: 38, skipped: 2, errors: [] }, 'Berhasil menarik 40 data (diterapkan 38, dilewati 2). Muat ulang halaman untuk melihat data.'],
  ])('the full pull asks for everything and applies it: %s', async (_name, result, expected) => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-last-pull', '2026-01-05T00:00:00Z');
    const entities = Array.from({ length: 40 }, (_, i) => record(i));
    const backend = installBackend({ 'shell:dialog.ask': () => 'Yes', apply_remote_changes: () => result });
    const cloud = stubCloud({ '/sync/pull': [json({ entities, server_time: '2026-03-03T03:03:03Z' })] });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<CloudSyncCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Tarik Data dari Cloud' }));
    expect((await screen.findByTestId('sync-pull-message')).textContent).toBe(expected);
    expect(cloud.calls[0].url).toBe(`${BUILTIN_CLOUD_URL}/sync/pull`);
    expect(cloud.calls[0].body).toEqual({ organization_id: 'org-1', since: EPOCH });
    expect(backend.calls.find((c) => c.cmd === 'apply_remote_changes')!.args).toEqual({ input: { entities, organization_id: 'org-1' } });
    expect(localStorage.getItem('brivel-last-pull')).toBe('2026-03-03T03:03:03Z');
    if (result.errors.length) expect(logged).toHaveBeenCalledWith('[Pull] apply errors:', result.errors);
    else expect(logged).not.toHaveBeenCalled();
  });

  test('a pull with nothing in the cloud, and one the backend refuses, keep the stored pull time', async () => {
    localStorage.setItem('brivel-last-pull', 'old');
    installBackend({ 'shell:dialog.ask': () => 'Yes', apply_remote_changes: () => { throw 'poisoned lock: another task failed inside'; } });
    stubCloud({ '/sync/pull': [json({ server_time: 'new' }), json({ entities: [record(1)], server_time: 'new' })] });
    render(<CloudSyncCard />);
    const button = screen.getByRole('button', { name: 'Tarik Data dari Cloud' });
    fireEvent.click(button);
    await screen.findByText('Tidak ada data di cloud untuk organisasi ini.');
    fireEvent.click(button);
    await screen.findByText('Gagal: poisoned lock: another task failed inside');
    expect(localStorage.getItem('brivel-last-pull')).toBe('old');
  });
});

// ---- Settings card "Tim & Undangan" ----

describe('team invitations card', () => {
  function fill(email: string, role?: string) {
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: email } });
    if (role) fireEvent.change(screen.getByLabelText('Role'), { target: { value: role } });
  }

  function shown(backend: ReturnType<typeof installBackend>) {
    return backend.calls.filter((c) => c.cmd === 'shell:dialog.message').map((c) => c.args.message);
  }

  test('an empty e-mail sends and shows nothing', async () => {
    useAppStore.setState({ ...initialState(), organization: ORG });
    const backend = installBackend({ 'shell:dialog.message': () => null });
    const cloud = stubCloud({});
    render(<TeamInviteCard />);
    fireEvent.click(screen.getByRole('button', { name: 'Undang' }));
    await act(async () => {});
    expect(cloud.calls).toHaveLength(0);
    expect(backend.calls).toHaveLength(0);
  });

  test.each([
    ['success with a message', () => json({ message: 'Undangan terkirim ke a@b.id' }), 'Undangan terkirim ke a@b.id', ''],
    ['success without a message', () => json({}, 201), 'Berhasil diundang!', ''],
    ['refusal with an error', () => json({ error: 'Email sudah menjadi anggota' }, 409), 'Email sudah menjadi anggota', 'a@b.id'],
    ['refusal without an error', () => json({}, 403), 'Gagal mengundang', 'a@b.id'],
    ['an HTML error page', () => text('<html>502</html>', 502), SERVER_UNAVAILABLE, 'a@b.id'],
    ['no network', () => { throw new TypeError('Failed to fetch'); }, SERVER_UNAVAILABLE, 'a@b.id'],
  ])('%s', async (_name, reply, message, emailAfter) => {
    useAppStore.setState({ ...initialState(), organization: ORG });
    localStorage.setItem('brivel-token', 'cloud-tok');
    const backend = installBackend({ 'shell:dialog.message': () => null });
    const cloud = stubCloud({ '/org/org-1/invite': [reply as () => Response] });
    render(<TeamInviteCard />);
    fill('a@b.id', 'viewer');
    fireEvent.click(screen.getByRole('button', { name: 'Undang' }));
    await waitFor(() => expect(shown(backend)).toEqual([message]));
    expect(cloud.calls[0].url).toBe(`${BUILTIN_CLOUD_URL}/org/org-1/invite`);
    expect(cloud.calls[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-tok' });
    expect(cloud.calls[0].body).toEqual({ email: 'a@b.id', role: 'viewer' });
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe(emailAfter);
    expect((screen.getByLabelText('Role') as HTMLSelectElement).value).toBe('viewer');
  });

  test('without an open organization the invitation goes to "default"; the role starts at Akuntan', async () => {
    useAppStore.setState({ ...initialState(), organization: null });
    installBackend({ 'shell:dialog.message': () => null });
    const cloud = stubCloud({ '/org/default/invite': [json({})] });
    render(<TeamInviteCard />);
    fill('a@b.id');
    fireEvent.click(screen.getByRole('button', { name: 'Undang' }));
    await waitFor(() => expect(cloud.calls).toHaveLength(1));
    expect(cloud.calls[0].body).toEqual({ email: 'a@b.id', role: 'accountant' });
    expect(cloud.calls[0].headers.Authorization).toBe('Bearer ');
  });
});

// ---- Organization gate ----

describe('organization gate', () => {
  const CLOUD_ORG = { id: 'cloud-org-9', name: 'Kafe Senja', business_type: 'makanan' };

  function gateBackend(extra: Record<string, Handler> = {}) {
    let organization: typeof ORG | null = null;
    const backend = installBackend({
      fetch_cloud_orgs: () => [CLOUD_ORG],
      create_organization: ({ input }) => {
        organization = { ...ORG, id: input.id, name: input.name, business_type: input.business_type };
        return organization;
      },
      apply_remote_changes: ({ input }) => ({ applied: input.entities.length, skipped: 0, errors: [] }),
      begin_restore: () => null,
      finish_restore: () => null,
      generate_balance_sheet: () => ({}),
      delete_organization: () => {
        organization = null;
        return null;
      },
      get_organization: () => organization,
      list_accounts: () => [],
      ...extra,
    });
    return backend;
  }

  beforeEach(() => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' }, loading: false, initialized: true });
  });

  test('without a token it checks once more after a second, then shows the onboarding wizard', async () => {
    vi.useFakeTimers();
    const backend = gateBackend();
    render(<OrgGate onComplete={() => {}} />);
    expect(screen.getByText('Memeriksa data di cloud...')).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(999));
    expect(screen.getByText('Memeriksa data di cloud...')).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByTestId('onboarding-slot')).toBeTruthy();
    expect(backend.calls).toHaveLength(0);
  });

  test('a token stored within that second is found by the second look', async () => {
    vi.useFakeTimers();
    const backend = gateBackend();
    render(<OrgGate onComplete={() => {}} />);
    localStorage.setItem('brivel-token', 'late-tok');
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(backend.calls[0]).toEqual({ cmd: 'fetch_cloud_orgs', args: { token: 'late-tok' } });
    expect(screen.getByText('Data Anda Ditemukan')).toBeTruthy();
  });

  test.each([
    ['an empty list', () => []],
    ['a refused request', () => { throw 'Server returned 401 Unauthorized'; }],
  ])('%s leads to the wizard without a message', async (_name, answer) => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    gateBackend({ fetch_cloud_orgs: answer });
    render(<OrgGate onComplete={() => {}} />);
    expect(await screen.findByTestId('onboarding-slot')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('"Buat organisasi baru" opens the wizard although cloud organizations exist', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    gateBackend();
    render(<OrgGate onComplete={() => {}} />);
    expect(await screen.findByText('Kafe Senja')).toBeTruthy();
    expect(screen.getByText('Makanan & Minuman')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Buat organisasi baru' }));
    expect(screen.getByTestId('onboarding-slot')).toBeTruthy();
  });

  test('each cloud organization shows its business type as the wizard names it, and offers "Unduh"', async () => {
    // The wizard's types by their labels; a type the wizard does not offer reads as stored.
    const types = [
      ['jasa', 'Jasa'],
      ['dagang', 'Perdagangan'],
      ['makanan', 'Makanan & Minuman'],
      ['kreatif', 'Industri Kreatif'],
      ['kuliner', 'kuliner'],
    ];
    localStorage.setItem('brivel-token', 'cloud-tok');
    gateBackend({ fetch_cloud_orgs: () => types.map(([type], i) => ({ id: `org-${i}`, name: `Usaha ${i}`, business_type: type })) });
    const { container } = render(<OrgGate onComplete={() => {}} />);
    await screen.findByText('Usaha 0');
    const entries = [...container.querySelectorAll('.org-gate-entry')];
    expect(entries.map((e) => e.querySelector('.org-gate-entry-type')!.textContent)).toEqual(types.map(([, label]) => label));
    expect(entries.map((e) => e.querySelector('.org-gate-entry-action')!.textContent)).toEqual(types.map(() => 'Unduh →'));
    expect(container.textContent).not.toMatch(/Download/);
  });

  test('restore: local organization under the cloud id, everything pulled and applied, then the store holds it', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-last-pull', '2026-01-01T00:00:00Z');
    const entities = Array.from({ length: 250 }, (_, i) => record(i));
    const created = deferred<void>();
    const applied = deferred<void>();
    const pulled = deferred<Response>();
    const backend = gateBackend({
      create_organization: async ({ input }) => {
        await created.promise;
        return { ...ORG, ...input };
      },
      apply_remote_changes: async () => {
        await applied.promise;
        return { applied: 250, skipped: 0, errors: [] };
      },
      get_organization: () => ({ ...ORG, id: CLOUD_ORG.id, name: CLOUD_ORG.name }),
    });
    const cloud = stubCloud({ '/sync/pull': [() => pulled.promise] });
    const onComplete = vi.fn();
    render(<OrgGate onComplete={onComplete} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));

    const progress = () => screen.getByTestId('org-gate-progress').textContent;
    await waitFor(() => expect(progress()).toBe('Membuat organisasi lokal...'));
    expect(backend.calls.at(-1)).toEqual({ cmd: 'create_organization', args: { input: { name: 'Kafe Senja', business_type: 'makanan', id: 'cloud-org-9' } } });
    await act(async () => created.resolve());
    await waitFor(() => expect(progress()).toBe('Mengunduh data dari cloud...'));
    expect(cloud.calls[0].url).toBe(`${BUILTIN_CLOUD_URL}/sync/pull`);
    expect(cloud.calls[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-tok' });
    expect(cloud.calls[0].body).toEqual({ organization_id: 'cloud-org-9', since: EPOCH });
    await act(async () => pulled.resolve(json({ entities, server_time: 'T9' })));
    await waitFor(() => expect(progress()).toBe(`Menerapkan ${entities.length} data...`));
    expect(backend.calls.find((c) => c.cmd === 'apply_remote_changes')!.args).toEqual({ input: { entities, organization_id: 'cloud-org-9' } });
    await act(async () => applied.resolve());
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));
    // The books are counted before they open: one report after the last batch, once the
    // report indexes set aside for the batches are made again.
    const names = backend.names();
    expect(names.indexOf('begin_restore')).toBeLessThan(names.indexOf('apply_remote_changes'));
    expect(names.indexOf('finish_restore')).toBeGreaterThan(names.lastIndexOf('apply_remote_changes'));
    expect(names.lastIndexOf('generate_balance_sheet')).toBeGreaterThan(names.indexOf('finish_restore'));
    expect(backend.calls.find((c) => c.cmd === 'generate_balance_sheet')!.args.organizationId).toBe('cloud-org-9');
    expect(screen.getByTestId('org-gate-progress').textContent).toBe('Selesai!');
    // The pull mark is the answer's time, so the background sync asks only for what came later.
    expect(localStorage.getItem('brivel-last-pull')).toBe('T9');
    expect(localStorage.getItem('brivel-restore')).toBeNull();
    expect(onComplete).not.toHaveBeenCalled();
  });

  test.each([['nothing in the cloud', () => json({ entities: [], server_time: 'T' })]])('restore with %s opens the default books without applying anything', async (_name, reply) => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    const backend = gateBackend();
    stubCloud({ '/sync/pull': [reply] });
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));
    expect(backend.names()).not.toContain('apply_remote_changes');
  });

  // The bounds a restore call keeps, written here as numbers: read from the code under test,
  // a bound changed by mistake would change the expectation with it.
  const RECORDS_PER_CALL = 25_000;
  const BYTES_PER_CALL = 32 * 1024 * 1024;

  test('the restore bounds are the ones the backend and the bench are sized for', () => {
    expect(APPLY_BATCH_RECORDS).toBe(RECORDS_PER_CALL);
    expect(APPLY_BATCH_BYTES).toBe(BYTES_PER_CALL);
  });

  test('books of any size restore in calls of bounded size, in the order the backend applies types', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    // Dependents first, as a cloud may send them: bills, entries, then the accounts they name.
    const kinds = ['bill', 'journal_entry', 'account'];
    const entities = Array.from({ length: 2 * RECORDS_PER_CALL + 1 }, (_, i) => ({ ...record(i), entity_type: kinds[i % 3], entity_id: `r-${i}` }));
    const backend = gateBackend();
    stubCloud({ '/sync/pull': [json({ entities, server_time: 'T9' })] });
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));

    const sent = backend.calls.filter((c) => c.cmd === 'apply_remote_changes').map((c) => c.args.input.entities as SyncRecord[]);
    expect(sent.map((batch) => batch.length)).toEqual([RECORDS_PER_CALL, RECORDS_PER_CALL, 1]);
    const rank = (r: SyncRecord) => ['account', 'journal_entry', 'bill'].indexOf(r.entity_type);
    const expected = [...entities].sort((a, b) => rank(a) - rank(b) || Number(a.entity_id.slice(2)) - Number(b.entity_id.slice(2)));
    expect(sent.flat()).toEqual(expected);
  });

  test('voids go after every row, and a row this device renumbered is left to the books\' outbox', async () => {
    const voided: SyncRecord = { entity_type: 'journal_entry', entity_id: 'je-1', action: 'void', data: {}, timestamp: '' };
    const entry: SyncRecord = { entity_type: 'journal_entry', entity_id: 'je-1', action: 'create', data: {}, timestamp: '' };
    const backend = installBackend({
      apply_remote_changes: ({ input }) => ({
        applied: input.entities.length,
        skipped: 0,
        errors: [],
        renumbered: [{ entity_type: 'invoice', entity_id: 'inv-2' }],
      }),
    });
    const result = await applyRemoteRecords([voided, record(1), entry], undefined, 'org-1');
    expect(backend.calls[0].args.input.entities.map((r: SyncRecord) => [r.entity_type, r.action])).toEqual([
      ['contact', 'create'],
      ['journal_entry', 'create'],
      ['journal_entry', 'void'],
    ]);
    expect(result.renumbered).toEqual([{ entity_type: 'invoice', entity_id: 'inv-2' }]);
    // The apply put the renumbered row in the outbox itself: the page asks for nothing more.
    expect(backend.names()).toEqual(['apply_remote_changes']);
    expect(getSyncQueue()).toEqual([]);
  });

  test('a call never carries more than the byte bound of records, and the results are summed', async () => {
    const big = (i: number): SyncRecord => ({ ...record(i), data: { note: 'x'.repeat(BYTES_PER_CALL / 3) } });
    const backend = installBackend({ apply_remote_changes: ({ input }) => ({ applied: input.entities.length, skipped: 1, errors: [`e${input.entities.length}`] }) });
    const progress: number[] = [];
    const result = await applyRemoteRecords([big(1), big(2), big(3), big(4), record(5)], (done) => progress.push(done));
    const sizes = backend.calls.map((c) => (c.args.input.entities as SyncRecord[]).map((r) => r.entity_id));
    expect(sizes).toEqual([['c-1', 'c-2'], ['c-3', 'c-4', 'c-5']]);
    for (const c of backend.calls) expect(JSON.stringify(c.args.input.entities).length).toBeLessThan(BYTES_PER_CALL + 1000);
    expect(result).toEqual({ applied: 5, skipped: 2, errors: ['e2', 'e3'], renumbered: [], waiting: 0 });
    expect(progress).toEqual([2, 5]);
  });

  // The failure is said, the books are not opened, and "Coba lagi" goes on with the same
  // organization: it is not made a second time, and the mark of the finished pull is stored.
  test.each<[string, Reply, Handler | null, string]>([
    ['an unreachable cloud', new TypeError('Failed to fetch'), null, 'Gagal: ' + CLOUD_UNREACHABLE],
    ['a refused pull', json({ error: 'nope' }, 500), null, 'Gagal: cloud menolak permintaan data (HTTP 500) — "nope". Data organisasi belum dipulihkan.'],
    ['a pull refused in plain words', text('Sedang pemeliharaan', 503), null, 'Gagal: cloud menolak permintaan data (HTTP 503) — "Sedang pemeliharaan". Data organisasi belum dipulihkan.'],
    ['a pull refused without words', text('', 502), null, 'Gagal: cloud menolak permintaan data (HTTP 502). Data organisasi belum dipulihkan.'],
    ['a refused apply', json({ entities: [record(1)], server_time: 'T1' }), () => { throw 'database is locked'; }, 'Gagal: database is locked'],
  ])('a restore failing at %s says so and offers to try again', async (_name, failure, refusedApply, reason) => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    let refuse = refusedApply;
    const backend = gateBackend({
      apply_remote_changes: (args) => (refuse ? refuse(args) : { applied: args.input.entities.length, skipped: 0, errors: [] }),
    });
    const cloud = stubCloud({ '/sync/pull': [failure, json({ entities: [record(1), record(2)], server_time: 'T2' })] });
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));
    expect((await screen.findByRole('alert')).textContent).toBe(reason);
    expect(screen.queryByTestId('onboarding-slot')).toBeNull();
    expect(useAppStore.getState().organization).toBeNull();
    expect(backend.names()).not.toContain('delete_organization');
    expect(JSON.parse(localStorage.getItem('brivel-restore')!).organization.id).toBe('cloud-org-9');

    refuse = null;
    fireEvent.click(screen.getByRole('button', { name: 'Coba lagi' }));
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));
    expect(backend.names().filter((n) => n === 'create_organization')).toHaveLength(1);
    expect(cloud.calls.map((c) => c.body)).toEqual([
      { organization_id: 'cloud-org-9', since: EPOCH },
      { organization_id: 'cloud-org-9', since: EPOCH },
    ]);
    expect(localStorage.getItem('brivel-last-pull')).toBe('T2');
    expect(localStorage.getItem('brivel-restore')).toBeNull();
  });

  test('a restore stopped after some pages keeps them and goes on from the next page, with the first page\'s time as the mark', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    const first = Array.from({ length: APPLY_BATCH_RECORDS }, (_, i) => ({ ...record(i), entity_id: `p1-${i}` }));
    const second = [record(1), record(2)];
    const backend = gateBackend();
    const cloud = stubCloud({
      '/sync/pull': [
        json({ entities: first, server_time: 'T1', next_cursor: 'page-2' }),
        new TypeError('Failed to fetch'),
        json({ entities: second, server_time: 'T2' }),
      ],
    });
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));
    expect((await screen.findByRole('alert')).textContent).toBe('Gagal: ' + CLOUD_UNREACHABLE);
    expect(screen.getByText(/Data yang sudah diunduh tetap tersimpan/)).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('brivel-restore')!)).toEqual({ organization: CLOUD_ORG, cursor: 'page-2', serverTime: 'T1' });

    fireEvent.click(screen.getByRole('button', { name: 'Coba lagi' }));
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));
    expect(cloud.calls.map((c) => c.body.cursor)).toEqual([undefined, 'page-2', 'page-2']);
    const applied = backend.calls.filter((c) => c.cmd === 'apply_remote_changes').map((c) => c.args.input.entities);
    expect(applied).toEqual([first, second]);
    expect(localStorage.getItem('brivel-last-pull')).toBe('T1');
  });

  test('a restore left unfinished by a closed page is offered again when the gate opens, or given up for new books', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-restore', JSON.stringify({ organization: CLOUD_ORG, cursor: 'page-7', serverTime: 'T1' }));
    // The organization made before the page was closed.
    let kept: Organization | null = { ...ORG, id: CLOUD_ORG.id, name: CLOUD_ORG.name };
    const backend = gateBackend({
      get_organization: () => kept,
      delete_organization: () => {
        kept = null;
        return null;
      },
    });
    const cloud = stubCloud({ '/sync/pull': [json({ entities: [record(1)], server_time: 'T7' })] });
    const { unmount } = render(<OrgGate onComplete={() => {}} />);
    expect(screen.getByRole('alert').textContent).toBe(RESTORE_UNFINISHED_TEXT);
    fireEvent.click(screen.getByRole('button', { name: 'Coba lagi' }));
    await waitFor(() => expect(useAppStore.getState().organization?.id).toBe('cloud-org-9'));
    expect(cloud.calls[0].body).toEqual({ organization_id: 'cloud-org-9', since: EPOCH, cursor: 'page-7' });
    expect(backend.names()).not.toContain('create_organization');
    expect(localStorage.getItem('brivel-last-pull')).toBe('T1');
    unmount();

    useAppStore.setState({ organization: null });
    localStorage.setItem('brivel-restore', JSON.stringify({ organization: CLOUD_ORG, cursor: null, serverTime: null }));
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Buat organisasi baru' }));
    expect(await screen.findByTestId('onboarding-slot')).toBeTruthy();
    expect(backend.calls.find((c) => c.cmd === 'delete_organization')!.args).toEqual({ organizationId: 'cloud-org-9' });
    // The report indexes the abandoned restore set aside are made again for the new books.
    expect(backend.names().lastIndexOf('finish_restore')).toBeGreaterThan(backend.names().indexOf('delete_organization'));
    expect(localStorage.getItem('brivel-restore')).toBeNull();
  });

  test('a refused local creation removes nothing', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    const backend = gateBackend({ create_organization: () => { throw 'database is locked'; } });
    const cloud = stubCloud({});
    render(<OrgGate onComplete={() => {}} />);
    fireEvent.click(await screen.findByText('Kafe Senja'));
    expect((await screen.findByRole('alert')).textContent).toBe('Gagal: database is locked');
    expect(backend.names()).not.toContain('delete_organization');
    expect(cloud.calls).toHaveLength(0);
  });
});
