// The sync queue's writer side and the background-sync timer. Records of local changes are
// appended to "brivel-sync-queue" in one uninterrupted step, so two writers finishing close
// together never lose each other's record. At most one background timer runs per page.
import { invoke } from './transport';
import { KEYS, readJson } from './storage';

export type SyncAction = 'create' | 'update' | 'delete';

export interface SyncRecord {
  entity_type: string;
  entity_id: string;
  action: SyncAction | string;
  data: unknown;
  timestamp: string;
}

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
    const payload = await invoke<SyncRecord | null>('get_journal_sync_payload', { journalEntryId });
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
    ids = await invoke<string[]>('list_journal_ids_for_org', { organizationId });
  } catch (e) {
    console.error('[Sync] Failed to sync all journals:', e);
    return;
  }
  for (const id of ids) {
    await syncJournal(id);
  }
}

// ---- Background cycle ----

export const SYNC_INTERVAL_MS = 300 * 1000;

type Cycle = (organizationId: string) => Promise<void>;

// Push and pull are not built yet; until they are, a cycle sends nothing.
let cycle: Cycle = async () => {};
let timer: ReturnType<typeof setInterval> | null = null;

/** Lets the sync module plug in its push-and-pull cycle. */
export function setSyncCycle(fn: Cycle): void {
  cycle = fn;
}

function runCycle(organizationId: string): void {
  cycle(organizationId).catch((e) => console.error('[Sync] Cycle failed:', e));
}

export function startBackgroundSync(organizationId: string): void {
  if (timer !== null) return;
  runCycle(organizationId);
  timer = setInterval(() => runCycle(organizationId), SYNC_INTERVAL_MS);
}

export function stopBackgroundSync(): void {
  if (timer === null) return;
  clearInterval(timer);
  timer = null;
}
