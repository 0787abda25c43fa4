// The queue of the page's own dialogs: what is asked, in the order it was asked. Invariant:
// only the first request is shown, and each request leaves the queue exactly once, when it
// is answered (or when every dialog is reset).
import type { HostFolder } from '../contract';

export type PageDialogKind = 'info' | 'warning' | 'error';

export interface PathFilter {
  name: string;
  extensions: string[];
}

export interface MessageRequest {
  type: 'message';
  message: string;
  title?: string;
  kind?: PageDialogKind;
  resolve: () => void;
}
export interface QuestionRequest {
  type: 'question';
  message: string;
  title?: string;
  kind?: PageDialogKind;
  yesLabel: string;
  noLabel: string;
  resolve: (yes: boolean) => void;
}
export interface PathRequest {
  type: 'path';
  mode: 'open' | 'save';
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  filters?: PathFilter[];
  resolve: (path: string | null) => void;
}
export type Request = MessageRequest | QuestionRequest | PathRequest;

export type Folder = HostFolder;

let queue: Request[] = [];
const listeners = new Set<() => void>();

function changed() {
  for (const l of listeners) l();
}

/** The requests still waiting, the shown one first. */
export function pending(): readonly Request[] {
  return queue;
}

/** Calls `listener` on every change of the queue; answers the unsubscribe. */
export function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function add(request: Request) {
  queue = [...queue, request];
  changed();
}

export function finish(request: Request) {
  queue = queue.filter((r) => r !== request);
  changed();
}

/** Answers every waiting request as cancelled and empties the queue. */
export function cancelAll() {
  for (const r of queue) {
    if (r.type === 'message') r.resolve();
    else if (r.type === 'question') r.resolve(false);
    else r.resolve(null);
  }
  queue = [];
  changed();
}
