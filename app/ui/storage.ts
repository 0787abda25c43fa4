// The page's local-storage vocabulary: every key begins "brivel-", and JSON stored under
// one of them is read through `readJson`, which treats unreadable text as absent so a
// damaged entry can never stop the page from starting.
export const KEYS = {
  theme: 'brivel-theme',
  user: 'brivel-user',
  token: 'brivel-token',
  users: 'brivel-users',
  apiUrl: 'brivel-api-url',
  syncQueue: 'brivel-sync-queue',
  lastSync: 'brivel-last-sync',
  lastPull: 'brivel-last-pull',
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
