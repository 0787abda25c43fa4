// A guard for one kind of write on a page (save, pay, delete), and a mark of presses whose
// handlers are under way. Invariant: while a guarded call runs, a second one is refused at
// once, even from a double click that lands before React has re-rendered the disabled button;
// the mark refuses nothing.
import { useCallback, useRef, useState } from 'react';

export function useBusy(): [boolean, <R>(work: () => Promise<R>) => Promise<R | undefined>] {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const run = useCallback(async <R,>(work: () => Promise<R>): Promise<R | undefined> => {
    if (running.current) return undefined;
    running.current = true;
    setBusy(true);
    try {
      return await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  return [busy, run];
}

/**
 * Marks presses whose handlers are under way, from the press until the handler returns (a
 * question answered "No" included), refusing nothing. Pages show it as the button's
 * aria-busy, which is how the end of a declined question can be seen.
 */
export function useHandling(): [boolean, (work: () => Promise<unknown>) => Promise<void>] {
  const [handling, setHandling] = useState(false);
  const running = useRef(0);

  const run = useCallback(async (work: () => Promise<unknown>): Promise<void> => {
    running.current++;
    setHandling(true);
    try {
      await work();
    } finally {
      if (--running.current === 0) setHandling(false);
    }
  }, []);

  return [handling, run];
}
