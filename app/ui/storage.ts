// The page's local-storage vocabulary: every key begins "brivel-", and JSON stored under
// one of them is read through `readJson`, which treats unreadable text as absent so a
// damaged entry can never stop the page from starting.
export const KEYS = {
  theme: 'brivel-theme',
  user: 'brivel-user',
  token: 'brivel-token',
  users: 'brivel-users',
  apiUrl: 'brivel-api-url',
  /** The queue as one JSON array: the old layout, read once and moved to the per-entity keys. */
  syncQueue: 'brivel-sync-queue',
  /** Prefix of the queue's per-entity keys: "brivel-sync-queue:{entity_type}:{entity_id}". */
  syncQueueEntity: 'brivel-sync-queue:',
  /** Set while a push of every syncable row is owed, because queued records were lost. */
  syncFullPush: 'brivel-sync-full-push',
  /** A full push ("Sync Ulang Semua Data") stopped by a failed request: where it goes on from. */
  fullPushPlace: 'brivel-full-push-place',
  /** The organization and highest journal entry number already queued. */
  syncJournalMark: 'brivel-sync-journal-mark',
  lastSync: 'brivel-last-sync',
  lastPull: 'brivel-last-pull',
  /** How many pulled records the backend keeps until a row they name arrives, as of the last pull. */
  syncWaiting: 'brivel-sync-waiting',
  /** A restore from the cloud not yet finished: its organization and where its pull stands. */
  restore: 'brivel-restore',
  deviceId: 'brivel-device-id',
} as const;

/** The JSON value stored under `key`; null when absent, empty or not readable as JSON. */
export function readJson<T = unknown>(key: string): T | null {
  let text: string | null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    console.warn(`Ignoring unreadable stored value under "${key}"`);
    return null;
  }
}
