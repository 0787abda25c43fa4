// Loading a page's list so that a write can follow itself with a reload. Invariant: the load
// on opening the page only logs a failure (nobody asked for it), while the reload a write
// awaits rejects with the failure, so the write reports it like its own; both go through the
// shared latest-request-wins loader.
import { useCallback, useRef } from 'react';
import { type Loaded, useLoad } from '../../hooks/useLoad';

export interface LoadedForWrites<T> extends Loaded<T> {
  /** Asks again; rejects when this answer fails. */
  reloadAfterWrite: () => Promise<void>;
}

export function useLoadForWrites<T>(fetch: (() => Promise<T>) | null, initial: T, label: string): LoadedForWrites<T> {
  const awaited = useRef<{ failure?: unknown; failed: boolean } | null>(null);
  const onError = useCallback(
    (error: unknown) => {
      if (awaited.current) awaited.current = { failure: error, failed: true };
      else console.error(`Failed to load ${label}:`, error);
    },
    [label],
  );
  const loaded = useLoad(fetch, initial, label, onError);
  const { reload } = loaded;

  const reloadAfterWrite = useCallback(async () => {
    awaited.current = { failed: false };
    let outcome: { failure?: unknown; failed: boolean } | null;
    try {
      await reload();
    } finally {
      outcome = awaited.current;
      awaited.current = null;
    }
    if (outcome?.failed) throw outcome.failure;
  }, [reload]);

  return { ...loaded, reloadAfterWrite };
}
