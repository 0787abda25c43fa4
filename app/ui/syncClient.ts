// The sync client: the queue of local changes in "brivel-sync-queue", the push of that
// queue to the cloud service, the pull of other devices' changes into the local books, and
// the background cycle that runs both. Invariants: a record leaves the queue only when the
// cloud has accepted it (records queued while a push is under way are never touched by
// it); the pull runs only in a cycle whose push was answered; at most one background timer
// runs per page.
import type { SyncRecord } from './contract';
import { invoke } from './transport';
import { cloudBaseUrl, getToken } from './authClient';
import { KEYS, readJson } from './storage';

export type SyncAction = 'create' | 'update' | 'delete';
export type { ApplyResult, SyncRecord } from './contract';

export interface PushAnswer {
  accepted?: unknown;
  rejected?: unknown;
  errors?: unknown;
  [key: string]: unknown;
}

/** `since` of a pull that wants everything the cloud holds. */
export const PULL_EVERYTHING_SINCE = '1970-01-01T00:00:00Z';

/** The pending records, oldest first; an absent or unreadable queue counts as empty. */
export function getSyncQueue(): SyncRecord[] {
  const queue = readJson<unknown>(KEYS.syncQueue);
  return Array.isArray(queue) ? (queue as SyncRecord[]) : [];
}

/** Appends one record stamped with the current time. Throws only when storage refuses the write. */
export function queueSync(entityType: string, entityId: string, action: SyncAction, data: unknown): void {
  const queue = getSyncQueue();
  queue.push({ entity_type: entityType, entity_id: entityId, action, data, timestamp: new Date().toISOString() });
  localStorage.setItem(KEYS.syncQueue, JSON.stringify(queue));
}

/** Queues the backend's full record of one journal entry. Never rejects. */
export async function syncJournal(journalEntryId: string): Promise<void> {
  try {
    const payload = await invoke('get_journal_sync_payload', { journalEntryId });
    if (payload !== null && payload !== undefined) {
      queueSync('journal_entry', payload.entity_id, 'create', payload.data);
    }
  } catch (e) {
    console.error('[Sync] Failed to build journal sync payload:', e);
  }
}

/** Queues every journal entry of the organization again, one after the other. Never rejects. */
export async function syncAllJournals(organizationId: string): Promise<void> {
  let ids: string[];
  try {
    ids = await invoke('list_journal_ids_for_org', { organizationId });
  } catch (e) {
    console.error('[Sync] Failed to sync all journals:', e);
    return;
  }
  for (const id of ids) {
    await syncJournal(id);
  }
}

/** This installation's id, made and stored on first use. */
export function getDeviceId(): string {
  const stored = localStorage.getItem(KEYS.deviceId);
  if (stored) return stored;
  const id = crypto.randomUUID();
  localStorage.setItem(KEYS.deviceId, id);
  return id;
}

/** Headers of every cloud request that carries the user's token. */
export function cloudHeaders(token: string | null): Record<string, string> {
  return { 'Content-Type': 'application/json', Authorization: `Bearer ${token ?? ''}` };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// How many of the sent records the answer accepts, counted from the head of what was sent.
function acceptedCount(answer: PushAnswer, sent: number): number {
  const n = typeof answer.accepted === 'number' && Number.isFinite(answer.accepted) ? Math.floor(answer.accepted) : 0;
  return Math.max(0, Math.min(n, sent));
}

// Removes the given records from the queue as it is now. Each is matched by its stored
// text, so records queued meanwhile stay, and a record another push already removed is
// not mistaken for a different one.
function removeFromQueue(done: SyncRecord[]): void {
  const queue = getSyncQueue();
  const texts = queue.map((r) => JSON.stringify(r));
  for (const record of done) {
    const at = texts.indexOf(JSON.stringify(record));
    if (at >= 0) {
      texts.splice(at, 1);
      queue.splice(at, 1);
    }
  }
  localStorage.setItem(KEYS.syncQueue, JSON.stringify(queue));
}

/**
 * Pushes the whole queue. Resolves to the cloud's answer (an empty answer, without any
 * request, when the queue is empty), or to null when nothing could be pushed: no token,
 * a refused or failed request, an answer that is not a JSON object.
 */
export async function pushSync(organizationId: string): Promise<PushAnswer | null> {
  const token = getToken();
  if (!token) return null;
  const sent = getSyncQueue();
  if (sent.length === 0) return { accepted: 0, rejected: 0, errors: [] };
  let answer: unknown;
  try {
    const res = await fetch(`${cloudBaseUrl}/sync/push`, {
      method: 'POST',
      headers: cloudHeaders(token),
      body: JSON.stringify({ organization_id: organizationId, device_id: getDeviceId(), entities: sent }),
    });
    if (!res.ok) return null;
    answer = await res.json();
  } catch {
    return null;
  }
  if (!isObject(answer)) return null;
  // Only what the cloud says it took leaves the queue; the rest is sent again next time,
  // whether the cloud refused it or did not mention it at all.
  const accepted = acceptedCount(answer, sent.length);
  if (accepted > 0) removeFromQueue(sent.slice(0, accepted));
  return answer;
}

/** Pulls the changes made elsewhere since the last pull and applies them. Never rejects. */
export async function pullSync(organizationId: string): Promise<void> {
  const token = getToken();
  if (!token) return;
  try {
    const since = localStorage.getItem(KEYS.lastPull) || PULL_EVERYTHING_SINCE;
    const res = await fetch(`${cloudBaseUrl}/sync/pull`, {
      method: 'POST',
      headers: cloudHeaders(token),
      body: JSON.stringify({ organization_id: organizationId, since }),
    });
    if (!res.ok) return;
    const answer: unknown = await res.json();
    if (!isObject(answer)) return;
    const entities = answer.entities;
    if (Array.isArray(entities) && entities.length > 0) {
      const result = await invoke('apply_remote_changes', { input: { entities } });
      console.info(`[Sync] Pulled ${entities.length} → applied ${result.applied}, skipped ${result.skipped}`);
      if (Array.isArray(result.errors) && result.errors.length > 0) console.warn('[Sync] Pull errors:', result.errors);
    }
    // Stored only after the records were applied: a failed pull is fetched again next cycle.
    if (typeof answer.server_time === 'string' && answer.server_time !== '') {
      localStorage.setItem(KEYS.lastPull, answer.server_time);
    }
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
