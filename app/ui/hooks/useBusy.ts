// A guard for one kind of write on a page (save, pay, delete). Invariant: while a guarded call
// runs, a second one is refused at once, even from a double click that lands before React has
// re-rendered the disabled button.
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
