// The sync client: the push of what the books' outbox recorded of this device's writes
// (and of what the page's older queue still holds) to the cloud service, the pull of
// other devices' changes into the local books, and the background cycle that runs both.
// Invariants: nothing a device writes depends on the page queueing it: the books record
// every change of a travelling table in their outbox in the write's own transaction, and
// a change leaves the outbox only once the cloud took its page whole; a record leaves the queue only when the cloud has
// accepted it (records queued while a push is under way are never touched by it); the
// queue holds one record per row where a later record makes an earlier one redundant, so
// it is bounded by the books, not by the number of saves; queueing one record costs the
// same whatever the queue holds (each row's records live under a key of their own); a
// record that cannot be stored is never dropped silently: a full push of every row is
// owed instead, remembered under "brivel-sync-full-push" and made by the next push; the
// pull runs only in a cycle whose push was answered; records from the cloud are applied in
// calls bounded by count and size, whatever their number; the books travel to and from the
// cloud in pages (an export page per push request, a cloud page per pull request), so no
// text of the whole books is ever held; at most one background timer runs per page.
import type { ApplyResult, SyncRecord } from './contract';
import { syncedEntityTypes } from './contract';
import { invoke, ready } from './transport';
import { getToken } from './authClient';
import { callCloud } from './cloudClient';
import { KEYS, readJson } from './storage';

export type SyncAction = 'create' | 'update' | 'delete' | 'void';


export interface PushAnswer {
  accepted?: unknown;
  rejected?: unknown;
  errors?: unknown;
  [key: string]: unknown;
}

/** `since` of a pull that wants everything the cloud holds. */
export const PULL_EVERYTHING_SINCE = '1970-01-01T00:00:00Z';

// ---- The queue: one storage key per row ----

// A stored record with its place in the queue.
interface Queued {
  seq: number;
  record: SyncRecord;
}

// The entity types the full push exports with every row's current values: every synced
// type, as the backend describes them (the export walks each of its tables).
const EXPORTED_TYPES: ReadonlySet<string> = new Set(syncedEntityTypes);

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function isRecord(value: unknown): value is SyncRecord {
  return isObject(value) && typeof value.entity_type === 'string' && typeof value.entity_id === 'string' && typeof value.action === 'string';
}

function entityKey(entityType: string, entityId: string): string {
  return `${KEYS.syncQueueEntity}${entityType}:${entityId}`;
}

// Queue order across rows: milliseconds since the epoch times 1000, kept increasing
// within the page, so records queued in one millisecond keep their order too.
let lastSeq = 0;
function nextSeq(): number {
  lastSeq = Math.max(lastSeq + 1, Date.now() * 1000);
  return lastSeq;
}

function trySet(key: string, value: string): boolean {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function tryRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // nothing to free
  }
}

// A record applied on another device replaces the whole row when its data carries the
// row's organization; other updates (a contact's new name, a payment) carry only a part.
function carriesRow(record: SyncRecord): boolean {
  return isObject(record.data) && typeof record.data.organization_id === 'string';
}

function isPayment(record: SyncRecord): boolean {
  return isObject(record.data) && 'payment_amount' in record.data;
}

function sameFields(a: unknown, b: unknown): boolean {
  if (!isObject(a) || !isObject(b)) return false;
  const ka = Object.keys(a).sort();
  const kb = Object.keys(b).sort();
  return ka.length === kb.length && ka.every((k, i) => k === kb[i]);
}

/**
 * Whether `later`, of the same row, makes `earlier` redundant on the receiving side: a
 * deletion ends everything before it; a whole row replaces earlier creations and updates;
 * a partial update replaces an earlier one of the same fields. A deletion is only ended
 * by another deletion, and a payment stands for a payment row of its own and stays. A
 * void is an action, not a row: it replaces nothing and nothing replaces it.
 */
export function supersedes(later: SyncRecord, earlier: SyncRecord): boolean {
  if (later.action === 'void' || earlier.action === 'void') return false;
  if (later.action === 'delete') return true;
  if (earlier.action === 'delete' || isPayment(earlier)) return false;
  if (carriesRow(later)) return true;
  return !carriesRow(earlier) && sameFields(later.data, earlier.data);
}

// The records stored under one row's key; null when the stored text is unreadable.
function readEntity(key: string): Queued[] | null {
  let text: string | null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return null;
  }
  if (text === null) return [];
  try {
    const list: unknown = JSON.parse(text);
    if (Array.isArray(list) && list.every((q) => isObject(q) && typeof q.seq === 'number' && isRecord(q.record))) return list as Queued[];
  } catch {
    // unreadable: reported below
  }
  return null;
}

function queueKeys(): string[] {
  const keys: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (key !== null && key.startsWith(KEYS.syncQueueEntity)) keys.push(key);
  }
  return keys;
}

// Puts one record under its row's key, dropping the records it makes redundant.
// False when storage refuses the write.
function storeRecord(record: SyncRecord, seq = nextSeq()): boolean {
  const key = entityKey(record.entity_type, record.entity_id);
  const stored = readEntity(key);
  if (stored === null) owePush('a stored queue entry was unreadable');
  const kept = (stored ?? []).filter((q) => !supersedes(record, q.record));
  kept.push({ seq, record });
  return trySet(key, JSON.stringify(kept));
}

// Moves a queue stored in the old one-array layout to the per-entity keys, in its order.
function moveOldQueue(): void {
  let text: string | null;
  try {
    text = localStorage.getItem(KEYS.syncQueue);
  } catch {
    return;
  }
  if (text === null) return;
  const old = readJson<unknown>(KEYS.syncQueue);
  tryRemove(KEYS.syncQueue);
  if (!Array.isArray(old) || !old.every(isRecord)) {
    owePush('the stored queue was unreadable');
    return;
  }
  const refused = old.filter((record) => !storeRecord(record));
  if (refused.length > 0) requireFullPush(refused, 'local storage refused the queue');
}

/** The pending records, oldest first. */
export function getSyncQueue(): SyncRecord[] {
  moveOldQueue();
  const all: Queued[] = [];
  for (const key of queueKeys()) {
    const stored = readEntity(key);
    if (stored === null) {
      tryRemove(key);
      owePush('a stored queue entry was unreadable');
    } else {
      all.push(...stored);
    }
  }
  return all.sort((a, b) => a.seq - b.seq).map((q) => q.record);
}

/**
 * Queues one record stamped with the current time, replacing the row's records it makes
 * redundant. Never throws: a record that cannot be stored makes a full push owed.
 */
export function queueSync(entityType: string, entityId: string, action: SyncAction, data: unknown): void {
  const record: SyncRecord = { entity_type: entityType, entity_id: entityId, action, data, timestamp: new Date().toISOString() };
  try {
    moveOldQueue();
    if (storeRecord(record)) return;
  } catch (e) {
    console.error('[Sync] Failed to queue a record:', e);
  }
  requireFullPush([record], 'local storage refused the queue');
}

// ---- The full push owed when records were lost ----

// The mark of an owed full push that storage could not keep: made while this page is open.
let owedInPage: string | null = null;

/** The mark of the full push owed, or null when none is. */
export function fullPushOwed(): string | null {
  try {
    return localStorage.getItem(KEYS.syncFullPush) ?? owedInPage;
  } catch {
    return owedInPage;
  }
}

/** Settles the owed full push that `mark` named, unless a newer loss has replaced it. */
export function settleFullPush(mark: string): void {
  if (fullPushOwed() !== mark) return;
  owedInPage = null;
  tryRemove(KEYS.syncFullPush);
}

/** Owes a full push: for a record that could not even be built, every row goes at the next sync. */
export function owePush(reason: string): void {
  requireFullPush([], reason);
}

/**
 * Remembers that every row must be pushed. The full push carries every row as it then
 * stands, so of the queue only deletions are still needed: the rest is dropped, which also
 * frees the storage that refused the write. Of `unstored`, the deletions are stored again.
 */
function requireFullPush(unstored: SyncRecord[], reason: string): void {
  const mark = `${new Date().toISOString()}#${Math.random().toString(36).slice(2, 8)}`;
  for (const key of queueKeys()) {
    const stored = readEntity(key) ?? [];
    const kept = stored.filter((q) => q.record.action === 'delete' || !EXPORTED_TYPES.has(q.record.entity_type));
    if (kept.length === stored.length) continue;
    if (kept.length === 0) tryRemove(key);
    else trySet(key, JSON.stringify(kept));
  }
  for (const record of unstored) {
    if (record.action === 'delete' || !EXPORTED_TYPES.has(record.entity_type)) {
      if (!storeRecord(record)) console.error('[Sync] A record could not be queued:', record);
    }
  }
  if (trySet(KEYS.syncFullPush, mark)) {
    owedInPage = null;
  } else {
    owedInPage = mark;
    console.error('[Sync] The owed full push could not be stored; it is made while this page is open.');
  }
  console.warn(`[Sync] Every row will be pushed at the next sync: ${reason}.`);
}

// A device id made while storage could not keep it: the same one for the page's life.
let unstoredDeviceId: string | null = null;

/** This installation's id, made and stored on first use. Never throws. */
export function getDeviceId(): string {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(KEYS.deviceId);
  } catch {
    // read as absent
  }
  if (stored) return stored;
  const id = unstoredDeviceId ?? crypto.randomUUID();
  unstoredDeviceId = trySet(KEYS.deviceId, id) ? null : id;
  return id;
}

/**
 * Sends records to the cloud as coming from device `deviceId`. Resolves with the cloud's
 * answer as sent; rejects as `callCloud` does.
 */
export function pushRecords(token: string | null, organizationId: string, deviceId: string, entities: unknown[]): Promise<unknown> {
  return callCloud('/sync/push', { token, body: { organization_id: organizationId, device_id: deviceId, entities } });
}

// How many of the sent records the answer accepts, counted from the head of what was sent.
function acceptedCount(answer: PushAnswer, sent: number): number {
  const n = typeof answer.accepted === 'number' && Number.isFinite(answer.accepted) ? Math.floor(answer.accepted) : 0;
  return Math.max(0, Math.min(n, sent));
}

// Removes the given records from the queue as it is now. Each is matched by its stored
// text under its row's key, so records queued meanwhile stay, and a record that a later
// one replaced, or another push removed, is not mistaken for a different one.
function removeFromQueue(done: SyncRecord[]): void {
  const byKey = new Map<string, string[]>();
  for (const record of done) {
    const key = entityKey(record.entity_type, record.entity_id);
    byKey.set(key, [...(byKey.get(key) ?? []), JSON.stringify(record)]);
  }
  for (const [key, texts] of byKey) {
    const stored = readEntity(key);
    if (stored === null) continue;
    const kept = stored.filter((q) => {
      const at = texts.indexOf(JSON.stringify(q.record));
      if (at < 0) return true;
      texts.splice(at, 1);
      return false;
    });
    if (kept.length === stored.length) continue;
    if (kept.length === 0) tryRemove(key);
    else trySet(key, JSON.stringify(kept));
  }
}

// ---- The outbox: what the books recorded of this device's own writes ----

/** A page of the outbox: its records, and the last change they cover (null: none left). */
export interface OutboxPage {
  records: SyncRecord[];
  upTo: number | null;
}

/** The next page of the outbox. Never rejects: a backend without one reads as empty. */
export async function takeOutbox(organizationId: string): Promise<OutboxPage> {
  try {
    const page = await invoke('take_sync_outbox', { organizationId, limit: null });
    const records = Array.isArray(page?.records) ? (page.records as SyncRecord[]) : [];
    return { records, upTo: typeof page?.up_to === 'number' ? page.up_to : null };
  } catch (e) {
    console.error('[Sync] Failed to read the outbox:', e);
    return { records: [], upTo: null };
  }
}

/** Tells the books the cloud took a page: its changes leave the outbox. Never rejects. */
async function ackOutbox(organizationId: string, upTo: number): Promise<void> {
  try {
    await invoke('ack_sync_outbox', { organizationId, upTo });
  } catch (e) {
    // Sent again next cycle; applying a record twice changes nothing.
    console.error('[Sync] Failed to acknowledge the outbox:', e);
  }
}

// Outbox pages sent on their own after the first request, at most this many a cycle.
const MAX_OUTBOX_PAGES = 50;

/** Records per page of a full push: one `export_sync_page` call and one push request each. */
export const PUSH_PAGE_RECORDS = 5000;

/** A page of the export and the cursor of the page after it (null after the last). */
export interface ExportPage {
  records: SyncRecord[];
  next: string | null;
}

/**
 * The organization's rows as sync records, a page at a time in the export's order (types in
 * order, ids ascending), from `from` (a page's cursor; null for the first). Only non-empty
 * pages are yielded; each next page is asked for as one is yielded, so it is read while the
 * caller sends the last. A failed export call rejects.
 */
export async function* exportPagesFrom(organizationId: string, from: string | null, limit = PUSH_PAGE_RECORDS): AsyncGenerator<ExportPage> {
  const ask = (cursor: string | null) => {
    const asked = invoke('export_sync_page', { organizationId, cursor, limit });
    // A failure is met where the page is awaited, if the caller still wants it.
    asked.catch(() => {});
    return asked;
  };
  let asked = ask(from);
  for (;;) {
    const page: { records?: unknown; next_cursor?: unknown } | null = await asked;
    const records = Array.isArray(page?.records) ? (page.records as SyncRecord[]) : [];
    const cursor = typeof page?.next_cursor === 'string' && page.next_cursor !== '' ? page.next_cursor : null;
    if (cursor !== null) asked = ask(cursor);
    if (records.length > 0) yield { records, next: cursor };
    if (cursor === null) return;
  }
}

/** The export's pages from the first, as `exportPagesFrom` yields them, records only. */
export async function* exportPages(organizationId: string, limit = PUSH_PAGE_RECORDS): AsyncGenerator<SyncRecord[]> {
  for await (const page of exportPagesFrom(organizationId, null, limit)) yield page.records;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * Pushes the whole queue, followed by every row of the organization when a full push is
 * owed: the queue with the export's first page in one request, each further page in one
 * of its own. Resolves to the cloud's answer (the counts summed over the requests; an empty
 * answer, without any request, when there is nothing to send), or to null when nothing
 * could be pushed: no token, a refused or failed first request, an answer that is not a
 * JSON object. The full push is settled only when the cloud took every page whole.
 */
export async function pushSync(organizationId: string): Promise<PushAnswer | null> {
  const token = getToken();
  if (!token) return null;
  const owed = fullPushOwed();
  const queued = getSyncQueue();
  let outbox = await takeOutbox(organizationId);
  const sent = [...queued, ...outbox.records];
  let pages: AsyncGenerator<SyncRecord[]> | null = null;
  let exportedAll = false;
  // The next page of the export, or null when there is none (or the export failed: the queue
  // still goes, and the full push stays owed for the next cycle).
  const nextPage = async (): Promise<SyncRecord[] | null> => {
    if (pages === null) return null;
    try {
      const step = await pages.next();
      if (!step.done) return step.value;
      exportedAll = true;
    } catch (e) {
      console.error('[Sync] Failed to export the rows for the full push:', e);
    }
    pages = null;
    return null;
  };
  if (owed !== null) pages = exportPages(organizationId);
  // The queue's records go first: the exported rows are the newest state of each row.
  const entities = [...sent, ...((await nextPage()) ?? [])];
  if (entities.length === 0) {
    // Changes whose rows left no record (a child row gone with its parent) leave too.
    if (outbox.upTo !== null) await ackOutbox(organizationId, outbox.upTo);
    if (owed !== null && exportedAll) settleFullPush(owed);
    return { accepted: 0, rejected: 0, errors: [] };
  }
  let answer: unknown;
  try {
    answer = await pushRecords(token, organizationId, getDeviceId(), entities);
  } catch {
    return null;
  }
  if (!isObject(answer)) return null;
  // Only what the cloud says it took leaves the queue; the rest is sent again next time,
  // whether the cloud refused it or did not mention it at all.
  const accepted = acceptedCount(answer, entities.length);
  if (accepted > 0) removeFromQueue(queued.slice(0, accepted));
  let whole = accepted === entities.length;
  if (accepted >= sent.length && outbox.upTo !== null) await ackOutbox(organizationId, outbox.upTo);
  const summed: PushAnswer = { ...answer };
  const errors: unknown[] = Array.isArray(answer.errors) ? [...answer.errors] : [];
  let more = false;
  // One more page in its own request, its answer added to the summed one: whether the cloud
  // took the page whole, or null when the request failed.
  const sendPage = async (records: SyncRecord[]): Promise<boolean | null> => {
    let pageAnswer: unknown;
    try {
      pageAnswer = await pushRecords(token, organizationId, getDeviceId(), records);
    } catch {
      return null;
    }
    if (!isObject(pageAnswer)) return null;
    summed.accepted = count(summed.accepted) + count(pageAnswer.accepted);
    summed.rejected = count(summed.rejected) + count(pageAnswer.rejected);
    if (Array.isArray(pageAnswer.errors)) errors.push(...pageAnswer.errors);
    return acceptedCount(pageAnswer, records.length) === records.length;
  };
  // The rest of the outbox, a page a request, while the cloud takes each whole.
  for (let n = 0; whole && outbox.upTo !== null && n < MAX_OUTBOX_PAGES; n++) {
    outbox = await takeOutbox(organizationId);
    if (outbox.upTo === null) break;
    more = true;
    if (outbox.records.length === 0) {
      await ackOutbox(organizationId, outbox.upTo);
      continue;
    }
    const took = await sendPage(outbox.records);
    whole = took === true;
    if (took === null) break;
    if (whole) await ackOutbox(organizationId, outbox.upTo);
  }
  for (let page = whole ? await nextPage() : null; page !== null; page = whole ? await nextPage() : null) {
    more = true;
    const took = await sendPage(page);
    whole = took === true;
    if (took === null) break;
  }
  if (more) summed.errors = errors;
  if (owed !== null && exportedAll && whole) settleFullPush(owed);
  return summed;
}

// ---- Applying records from the cloud ----

/** At most this many records go to one `apply_remote_changes` call. Each call is one
 * transaction whose commit rewrites the ledger indexes' pages it touched, and random ids
 * touch most of them, so fewer, larger calls restore large books in far less time; this
 * size keeps a call's work within the backend's page cache. */
export const APPLY_BATCH_RECORDS = 25000;
/** And at most about this many bytes of record text: far under the host's body limit. */
export const APPLY_BATCH_BYTES = 32 * 1024 * 1024;

// The backend applies the records of one call in its order of types (the contract's
// `syncedEntityTypes`, from the backend's one description of the synced tables), so that
// a row is there before the rows that name it, and voids after every row; across calls
// the page keeps the same order.
function applyRank(record: unknown): number {
  const type = isObject(record) ? record.entity_type : undefined;
  const at = typeof type === 'string' ? (syncedEntityTypes as readonly string[]).indexOf(type) : -1;
  const rank = at < 0 ? syncedEntityTypes.length : at;
  return isObject(record) && record.action === 'void' ? rank + syncedEntityTypes.length + 1 : rank;
}

// The calls `entities` go in: bounded by record count and size, in the backend's order of
// types.
function applyCalls(entities: unknown[]): SyncRecord[][] {
  const ordered = entities.map((record, at) => ({ record, at, rank: applyRank(record) }));
  ordered.sort((a, b) => a.rank - b.rank || a.at - b.at);
  const calls: SyncRecord[][] = [];
  let batch: SyncRecord[] = [];
  let bytes = 0;
  for (const { record } of ordered) {
    const size = JSON.stringify(record)?.length ?? 0;
    if (batch.length > 0 && (batch.length >= APPLY_BATCH_RECORDS || bytes + size > APPLY_BATCH_BYTES)) {
      calls.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push(record as SyncRecord);
    bytes += size;
  }
  if (batch.length > 0) calls.push(batch);
  return calls;
}

// One call of records, made ready to travel (see `ready`).
function readyCall(records: SyncRecord[], organizationId?: string): () => Promise<ApplyResult> {
  return ready('apply_remote_changes', { input: { entities: records, organization_id: organizationId ?? null } });
}

function addResult(total: ApplyResult, result: Partial<ApplyResult>): void {
  total.applied += typeof result.applied === 'number' ? result.applied : 0;
  total.skipped += typeof result.skipped === 'number' ? result.skipped : 0;
  if (Array.isArray(result.errors)) total.errors.push(...result.errors);
  // A number this device gave anew (two devices gave it apart) is in the outbox already.
  if (Array.isArray(result.renumbered)) total.renumbered.push(...result.renumbered);
  // Each call answers how many records wait after it: the last answer is the count.
  if (typeof result.waiting === 'number') total.waiting = result.waiting;
}

// Sends the readied calls one after another, each next one readied while one is applied;
// `first` is the first call, readied already. Resolves to the summed results; `progress`
// hears how many records were applied after each call.
async function sendCalls(
  calls: SyncRecord[][],
  first: (() => Promise<ApplyResult>) | null,
  organizationId: string | undefined,
  progress?: (done: number) => void,
): Promise<ApplyResult> {
  const total: ApplyResult = { applied: 0, skipped: 0, errors: [], renumbered: [], waiting: 0 };
  let done = 0;
  let next = first;
  for (let i = 0; i < calls.length; i++) {
    const sent = (next ?? readyCall(calls[i], organizationId))();
    next = i + 1 < calls.length ? readyCall(calls[i + 1], organizationId) : null;
    addResult(total, await sent);
    done += calls[i].length;
    progress?.(done);
  }
  return total;
}

/**
 * Applies records in calls bounded by record count and size, in the backend's order of
 * types, so that books of any size restore within the host's limits and the backend holds
 * one batch at a time. Resolves to the summed results; `progress` hears how many records
 * were applied after each call. A failed call rejects with its error (the calls before it
 * stay applied: every record is whole or absent, and applying one again changes nothing).
 */
export async function applyRemoteRecords(
  entities: unknown[],
  progress?: (done: number, total: number) => void,
  organizationId?: string,
): Promise<ApplyResult> {
  return sendCalls(applyCalls(entities), null, organizationId, (done) => progress?.(done, entities.length));
}

export interface PulledChanges {
  /** The records, as the cloud sent them; empty when its answer held no list. */
  entities: unknown[];
  /** The cloud's time of the answer, the `since` of the next pull; null without one. */
  serverTime: string | null;
  /**
   * Where the cloud's next page begins, when it answers in pages: sent back as `cursor`
   * with the same `since`. Null for the last (or only) page.
   */
  nextCursor: string | null;
}

/**
 * Asks the cloud for one page of the organization's records changed since `since` (the
 * first page without `cursor`) and applies nothing. Rejects as `callCloud` does; each
 * caller decides what a refusal means to it.
 */
export async function pullChanges(token: string | null, organizationId: string, since: string, cursor: string | null = null): Promise<PulledChanges> {
  const body: Record<string, string> = { organization_id: organizationId, since };
  if (cursor !== null) body.cursor = cursor;
  const answer = await callCloud('/sync/pull', { token, body });
  const fields = isObject(answer) ? answer : {};
  return {
    entities: Array.isArray(fields.entities) ? fields.entities : [],
    serverTime: typeof fields.server_time === 'string' && fields.server_time !== '' ? fields.server_time : null,
    nextCursor: typeof fields.next_cursor === 'string' && fields.next_cursor !== '' ? fields.next_cursor : null,
  };
}

/** Where a pull of every page stands, to go on from after a failure. */
export interface PullPlace {
  /** The cursor of the first page not yet applied; null for the first page. */
  cursor: string | null;
  /** The first page's server time: the `since` of the next pull once every page is applied. */
  serverTime: string | null;
}

export interface PullOutcome {
  /** How many records the cloud sent. */
  received: number;
  /** The summed results of the apply calls. */
  result: ApplyResult;
  /** As in PullPlace: the time to store as the next `since`. */
  serverTime: string | null;
}

export interface PullOptions {
  /** Goes on from an earlier pull's place instead of the first page. */
  from?: PullPlace;
  /** Hears the place after each applied batch: a pull stopped later goes on from there. */
  checkpoint?: (place: PullPlace) => void;
  /** Hears the records received so far, and how many of them are applied, after each call. */
  progress?: (received: number, applied: number) => void;
}

/**
 * Pulls every page of the organization's records changed since `since` and applies them in
 * the calls of `applyRemoteRecords`. The backend is kept busy: the first page is applied as
 * soon as it arrives, each later batch gathers pages up to twice the one before (and up to a
 * call's bound), and the next batch's pages travel, and its first call is readied, while one
 * is applied, so two batches are the most ever held. Rejects at the first failed pull or
 * apply call, leaving applied what was applied (see `checkpoint`).
 */
export async function pullAllPages(token: string | null, organizationId: string, since: string, options: PullOptions = {}): Promise<PullOutcome> {
  const total: ApplyResult = { applied: 0, skipped: 0, errors: [], renumbered: [], waiting: 0 };
  let serverTime = options.from?.serverTime ?? null;
  // The time of the walk's first answer, unless an earlier part of the walk has one.
  let first = serverTime === null;
  let received = 0;
  let applied = 0;
  // The pages from `cursor` on, up to `enough` records or the last page, and where the next begins.
  const gather = async (cursor: string | null, enough: number): Promise<{ records: unknown[]; next: string | null }> => {
    let records: unknown[] = [];
    for (;;) {
      const page = await pullChanges(token, organizationId, since, cursor);
      if (first) serverTime = page.serverTime;
      first = false;
      received += page.entities.length;
      records = records.length === 0 ? page.entities : records.concat(page.entities);
      cursor = page.nextCursor;
      if (cursor === null || records.length >= enough) return { records, next: cursor };
    }
  };
  // A gathered batch: its calls, the first made ready to travel.
  const readied = (batch: { records: unknown[]; next: string | null }) => {
    const calls = applyCalls(batch.records);
    return { ...batch, calls, first: calls.length > 0 ? readyCall(calls[0], organizationId) : null };
  };
  let batch = readied(await gather(options.from?.cursor ?? null, 1));
  for (;;) {
    const current = batch;
    // Resolves once the batch is applied and its place checkpointed.
    let applying: Promise<void> = Promise.resolve();
    if (current.calls.length > 0) {
      options.progress?.(received, applied);
      const before = applied;
      applying = sendCalls(current.calls, current.first, organizationId, (done) => options.progress?.(received, before + done)).then((result) => {
        applied += current.records.length;
        addResult(total, result);
        options.checkpoint?.({ cursor: current.next, serverTime });
      });
      // A failure of the apply is met where it is awaited, below.
      applying.catch(() => {});
    }
    if (current.next === null) {
      await applying;
      // What the backend keeps until a row it names arrives: the sync card says so.
      if (received > 0) trySet(KEYS.syncWaiting, String(total.waiting));
      return { received, result: total, serverTime };
    }
    try {
      batch = readied(await gather(current.next, Math.min(APPLY_BATCH_RECORDS, 2 * Math.max(current.records.length, 1))));
    } catch (e) {
      // The batch being applied comes first: its failure is the one said, else it is kept.
      await applying;
      throw e;
    }
    await applying;
  }
}

/** Pulls the changes made elsewhere since the last pull and applies them. Never rejects. */
export async function pullSync(organizationId: string): Promise<void> {
  const token = getToken();
  if (!token) return;
  try {
    const since = localStorage.getItem(KEYS.lastPull) || PULL_EVERYTHING_SINCE;
    const { received, result, serverTime } = await pullAllPages(token, organizationId, since);
    if (received > 0) {
      console.info(`[Sync] Pulled ${received} → applied ${result.applied}, skipped ${result.skipped}`);
      if (result.errors.length > 0) console.warn('[Sync] Pull errors:', result.errors);
    }
    // Stored only after every page was applied: a failed pull is fetched again next cycle.
    if (serverTime !== null) localStorage.setItem(KEYS.lastPull, serverTime);
  } catch {
    // Silent: the same changes are pulled again by the next cycle.
  }
}

/** One background cycle: push, and only when the push was answered, pull. */
export async function runSyncCycle(organizationId: string): Promise<void> {
  const answer = await pushSync(organizationId);
  if (answer === null) return;
  await pullSync(organizationId);
  localStorage.setItem(KEYS.lastSync, new Date().toISOString());
}

// ---- Background cycle ----

export const SYNC_INTERVAL_MS = 300 * 1000;

type Cycle = (organizationId: string) => Promise<void>;

let cycle: Cycle = runSyncCycle;
let timer: ReturnType<typeof setInterval> | null = null;

/** Replaces the cycle the timer runs (tests observe the timer with it). */
export function setSyncCycle(fn: Cycle): void {
  cycle = fn;
}

/** Puts the push-and-pull cycle back in place. */
export function resetSyncCycle(): void {
  cycle = runSyncCycle;
}

function runCycle(organizationId: string): void {
  cycle(organizationId).catch((e) => console.error('[Sync] Cycle failed:', e));
}

/** Starts one cycle at once and one every 300 seconds, unless a timer runs already. */
export function startBackgroundSync(organizationId: string): void {
  if (timer !== null) return;
  runCycle(organizationId);
  timer = setInterval(() => runCycle(organizationId), SYNC_INTERVAL_MS);
}

/** Stops the timer; a cycle under way runs to its end. */
export function stopBackgroundSync(): void {
  if (timer === null) return;
  clearInterval(timer);
  timer = null;
}
