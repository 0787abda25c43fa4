// The page's own dialogs, for a person using the headless host in a browser: messages and
// Yes/No questions in a modal, and an open/save dialog where the person types a path on the
// host machine or picks one from its folders (listed by the host's `shell:fs.list`).
// Invariant: while a dialog is open nothing behind it can be clicked or typed into (a full
// overlay takes every pointer event, focus stays in the dialog); each request is answered
// exactly once, and dialogs asked for together are shown one after another.
import { useEffect, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { add, cancelAll, pending, subscribe, type PageDialogKind, type PathFilter, type Request } from './pageDialogQueue';
import { MessageDialog, PathDialog } from './PageDialogViews';

let root: Root | null = null;
let hostElement: HTMLElement | null = null;

function ensureHost() {
  if (hostElement && document.body.contains(hostElement)) return;
  hostElement = document.createElement('div');
  hostElement.id = 'brivel-page-dialogs';
  document.body.appendChild(hostElement);
  root = createRoot(hostElement);
  flushSync(() => root!.render(<PageDialogHost />));
}

function enqueue(request: Request) {
  ensureHost();
  add(request);
}

/** Shows a message; resolves when the person closes it. */
export function showPageMessage(message: string, options: { title?: string; kind?: PageDialogKind } = {}): Promise<void> {
  return new Promise((resolve) => enqueue({ type: 'message', message, ...options, resolve }));
}

/** Asks a Yes/No question; resolves true for Yes. */
export function askPage(
  message: string,
  options: { title?: string; kind?: PageDialogKind; yesLabel?: string; noLabel?: string } = {},
): Promise<boolean> {
  return new Promise((resolve) =>
    enqueue({
      type: 'question',
      message,
      title: options.title,
      kind: options.kind,
      yesLabel: options.yesLabel || 'Ya',
      noLabel: options.noLabel || 'Tidak',
      resolve,
    }),
  );
}

/** Lets the person choose a path on the host machine; null when cancelled. */
export function pickPagePath(options: {
  mode: 'open' | 'save';
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  filters?: PathFilter[];
}): Promise<string | null> {
  return new Promise((resolve) => enqueue({ type: 'path', ...options, resolve }));
}

/** Closes every open dialog as cancelled (tests and page unloads). */
export function resetPageDialogs() {
  cancelAll();
  if (root) root.unmount();
  hostElement?.remove();
  root = null;
  hostElement = null;
}

function PageDialogHost() {
  const [, setVersion] = useState(0);
  useEffect(() => subscribe(() => setVersion((v) => v + 1)), []);
  const queue = pending();
  const current = queue[0];
  if (!current) return null;
  return (
    <div className="page-dialog-overlay" role="presentation">
      {current.type === 'path' ? (
        <PathDialog key={queue.length} request={current} />
      ) : (
        <MessageDialog key={queue.length} request={current} />
      )}
    </div>
  );
}
