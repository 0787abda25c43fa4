// Loading a page's data from the backend. Invariant: only the answer to the latest request
// reaches the page: an answer that arrives after a newer request was made, or after the page
// left, is dropped, so a slow first answer never overwrites a fresh one.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface Loaded<T> {
  data: T;
  /** True from a request until its answer (or failure) arrives, while it is still the latest. */
  loading: boolean;
  /**
   * False until the first answer (or failure) has landed. A list tells "nothing yet" from
   * "nothing at all" by it: before that it shows its loading state, never its empty one.
   * Later reloads keep it true, so what is on screen stays there while they run.
   */
  settled: boolean;
  /** Asks again; resolves once the answer is on the page (or dropped). A failure is reported as the page's own loads are. */
  reload: () => Promise<void>;
  /**
   * Asks again for a write that follows itself with a reload: rejects with the failure, so the
   * write reports it as its own; resolves when the answer landed or a newer request took over.
   */
  reloadAfterWrite: () => Promise<void>;
  /** For a page that changes what it holds locally, e.g. after a save answered with the record. */
  setData: (next: T | ((prev: T) => T)) => void;
}

/**
 * Runs `fetch` whenever it changes (wrap it in useCallback over what it reads) and on
 * `reload`. A null `fetch` (e.g. no organization yet) asks nothing and keeps `initial`.
 * Failures of the loads nobody awaits go to `onError`, by default the console with `label`.
 */
export function useLoad<T>(
  fetch: (() => Promise<T>) | null,
  initial: T,
  label = 'data',
  onError?: (error: unknown) => void,
): Loaded<T> {
  const [data, setData] = useState<T>(initial);
  const [loading, setLoading] = useState(fetch !== null);
  const [settled, setSettled] = useState(false);
  const latest = useRef({ ticket: 0 });
  const report = useRef(onError);
  report.current = onError;

  const reloadAfterWrite = useCallback(async () => {
    if (!fetch) return;
    const ticket = ++latest.current.ticket;
    setLoading(true);
    try {
      const answer = await fetch();
      if (ticket === latest.current.ticket) setData(answer);
    } catch (error) {
      if (ticket === latest.current.ticket) throw error;
    } finally {
      if (ticket === latest.current.ticket) {
        setLoading(false);
        setSettled(true);
      }
    }
  }, [fetch]);

  const reload = useCallback(
    () =>
      reloadAfterWrite().catch((error: unknown) => {
        if (report.current) report.current(error);
        else console.error(`Failed to load ${label}:`, error);
      }),
    [reloadAfterWrite, label],
  );

  useEffect(() => {
    const counter = latest.current;
    void reload();
    // Leaving the page (or a new fetch) makes every answer still on its way stale.
    return () => {
      counter.ticket++;
    };
  }, [reload]);

  return { data, loading, settled, reload, reloadAfterWrite, setData };
}
