// A file the page hands to the browser as a download (the product template). In a browser
// the download is the browser's own business and done when handed over. In the desktop window
// the user first chooses where it goes with the save dialog, and the window tells the page how
// it ended with a `brivel-download` event: only then does the page know whether anything was
// written. Invariant: in the window, success is reported only for a file the window saved.

export type DownloadOutcome =
  | { status: 'saved'; path: string }
  | { status: 'cancelled' }
  | { status: 'failed'; message: string };

interface DownloadDetail {
  status?: unknown;
  path?: unknown;
  message?: unknown;
}

function inWindow(): boolean {
  return typeof window !== 'undefined' && Boolean(window.webkit?.messageHandlers?.brivel);
}

function outcomeOf(detail: DownloadDetail | null | undefined): DownloadOutcome {
  const path = typeof detail?.path === 'string' ? detail.path : '';
  if (detail?.status === 'saved') return { status: 'saved', path };
  if (detail?.status === 'cancelled') return { status: 'cancelled' };
  const message = typeof detail?.message === 'string' && detail.message ? detail.message : 'File tidak dapat disimpan';
  return { status: 'failed', message };
}

/** Starts the download with `start` and resolves once it is saved, cancelled or failed. */
export function saveDownload(start: () => void): Promise<DownloadOutcome> {
  if (!inWindow()) {
    start();
    return Promise.resolve({ status: 'saved', path: '' });
  }
  return new Promise((resolve, reject) => {
    const heard = (event: Event) => {
      window.removeEventListener('brivel-download', heard);
      resolve(outcomeOf((event as CustomEvent<DownloadDetail>).detail));
    };
    window.addEventListener('brivel-download', heard);
    try {
      start();
    } catch (e) {
      window.removeEventListener('brivel-download', heard);
      reject(e);
    }
  });
}
