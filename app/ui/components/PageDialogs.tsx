// The page's own dialogs, for a person using the headless host in a browser: messages and
// Yes/No questions in a modal, and an open/save dialog where the person types a path on the
// host machine or picks one from its folders (listed by the host's `shell:fs.list`).
// Invariant: while a dialog is open nothing behind it can be clicked or typed into (a full
// overlay takes every pointer event, focus stays in the dialog); each request is answered
// exactly once, and dialogs asked for together are shown one after another.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import type { HostFolder } from '../contract';
import { invoke } from '../transport';

export type PageDialogKind = 'info' | 'warning' | 'error';

export interface PathFilter {
  name: string;
  extensions: string[];
}

interface MessageRequest {
  type: 'message';
  message: string;
  title?: string;
  kind?: PageDialogKind;
  resolve: () => void;
}
interface QuestionRequest {
  type: 'question';
  message: string;
  title?: string;
  kind?: PageDialogKind;
  yesLabel: string;
  noLabel: string;
  resolve: (yes: boolean) => void;
}
interface PathRequest {
  type: 'path';
  mode: 'open' | 'save';
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  filters?: PathFilter[];
  resolve: (path: string | null) => void;
}
type Request = MessageRequest | QuestionRequest | PathRequest;

type Folder = HostFolder;

// ---- the queue and its host element ----------------------------------------------------

let queue: Request[] = [];
const listeners = new Set<() => void>();
let root: Root | null = null;
let hostElement: HTMLElement | null = null;

function changed() {
  for (const l of listeners) l();
}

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
  queue = [...queue, request];
  changed();
}

function finish(request: Request) {
  queue = queue.filter((r) => r !== request);
  changed();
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
  for (const r of queue) {
    if (r.type === 'message') r.resolve();
    else if (r.type === 'question') r.resolve(false);
    else r.resolve(null);
  }
  queue = [];
  changed();
  if (root) root.unmount();
  hostElement?.remove();
  root = null;
  hostElement = null;
}

// ---- components -----------------------------------------------------------------------

function PageDialogHost() {
  const [, setVersion] = useState(0);
  useEffect(() => {
    const l = () => setVersion((v) => v + 1);
    listeners.add(l);
    return () => {
      listeners.delete(l);
    };
  }, []);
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

// Keeps Tab inside the dialog, so nothing behind it can be reached from the keyboard.
function trapTab(e: KeyboardEvent<HTMLDivElement>) {
  if (e.key !== 'Tab') return;
  const focusable = Array.from(
    e.currentTarget.querySelectorAll<HTMLElement>('button:not([disabled]), input:not([disabled])'),
  );
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (e.shiftKey && document.activeElement === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && document.activeElement === last) {
    e.preventDefault();
    first.focus();
  }
}

function MessageDialog({ request }: { request: MessageRequest | QuestionRequest }) {
  const firstButton = useRef<HTMLButtonElement>(null);
  useEffect(() => firstButton.current?.focus(), []);
  const answer = (yes: boolean) => {
    finish(request);
    if (request.type === 'question') request.resolve(yes);
    else request.resolve();
  };
  return (
    <div
      className={`page-dialog page-dialog-${request.kind ?? 'info'}`}
      role={request.type === 'question' ? 'alertdialog' : 'dialog'}
      aria-modal="true"
      aria-label={request.title ?? 'Brivel'}
      onKeyDown={(e) => {
        trapTab(e);
        if (e.key === 'Escape') answer(false);
      }}
    >
      <h2 className="page-dialog-title">{request.title ?? 'Brivel'}</h2>
      <p className="page-dialog-message">{request.message}</p>
      <div className="page-dialog-buttons">
        {request.type === 'question' ? (
          <>
            <button type="button" ref={firstButton} onClick={() => answer(false)}>
              {request.noLabel}
            </button>
            <button type="button" className="primary" onClick={() => answer(true)}>
              {request.yesLabel}
            </button>
          </>
        ) : (
          <button type="button" className="primary" ref={firstButton} onClick={() => answer(true)}>
            OK
          </button>
        )}
      </div>
    </div>
  );
}

function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

function matchesFilters(name: string, filters: PathFilter[] | undefined): boolean {
  if (!filters || filters.length === 0) return true;
  const lower = name.toLowerCase();
  return filters.some((f) => f.extensions.some((ext) => ext === '*' || lower.endsWith(`.${ext.toLowerCase()}`)));
}

function PathDialog({ request }: { request: PathRequest }) {
  const [folder, setFolder] = useState<Folder | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef(0);

  const defaultName = request.defaultPath && !request.defaultPath.startsWith('/') ? request.defaultPath : '';
  const startFolder =
    request.defaultPath && request.defaultPath.startsWith('/')
      ? request.mode === 'save' || !request.directory
        ? request.defaultPath.replace(/\/[^/]*$/, '') || '/'
        : request.defaultPath
      : '';

  const load = async (path: string, keepName: string) => {
    const ticket = ++latest.current;
    try {
      const listed = await invoke('shell:fs.list', path ? { path } : {});
      if (ticket !== latest.current) return;
      setFolder(listed);
      setError(null);
      setTyped(request.mode === 'save' ? joinPath(listed.path, keepName) : request.directory ? listed.path : '');
    } catch (e) {
      if (ticket !== latest.current) return;
      setError(typeof e === 'string' ? e : String(e));
    }
  };

  useEffect(() => {
    const name =
      request.defaultPath && request.defaultPath.startsWith('/') ? request.defaultPath.replace(/^.*\//, '') : defaultName;
    void load(startFolder, request.mode === 'save' ? name : '');
    input.current?.focus();
    // The request does not change while this dialog is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const close = (path: string | null) => {
    finish(request);
    request.resolve(path);
  };
  const confirm = () => {
    const path = typed.trim();
    if (!path.startsWith('/')) {
      setError('Tulis path lengkap yang dimulai dengan /');
      return;
    }
    close(path);
  };
  const currentName = () => (request.mode === 'save' ? typed.replace(/^.*\//, '') : '');

  const entries = (folder?.entries ?? []).filter((e) => e.dir || (!request.directory && matchesFilters(e.name, request.filters)));
  const title = request.title ?? (request.mode === 'save' ? 'Simpan Berkas' : request.directory ? 'Pilih Folder' : 'Buka Berkas');

  return (
    <div
      className="page-dialog page-file-dialog"
      role="dialog"
      aria-modal="true"
      aria-label={title}
      onKeyDown={(e) => {
        trapTab(e);
        if (e.key === 'Escape') close(null);
      }}
    >
      <h2 className="page-dialog-title">{title}</h2>
      <div className="page-file-folder">
        <button
          type="button"
          disabled={!folder?.parent}
          onClick={() => folder?.parent && void load(folder.parent, currentName())}
          aria-label="Folder di atasnya"
        >
          ↑
        </button>
        <span className="page-file-path">{folder?.path ?? '…'}</span>
      </div>
      <ul className="page-file-list" aria-label="Isi folder">
        {entries.map((e) => (
          <li key={e.name}>
            <button
              type="button"
              className={e.dir ? 'page-file-dir' : 'page-file-file'}
              onClick={() => {
                if (!folder) return;
                if (e.dir) void load(joinPath(folder.path, e.name), currentName());
                else setTyped(joinPath(folder.path, e.name));
              }}
            >
              {e.dir ? `📁 ${e.name}` : e.name}
            </button>
          </li>
        ))}
        {folder?.truncated ? <li className="page-file-note">(daftar dipotong)</li> : null}
      </ul>
      <label className="page-file-input">
        Path di komputer host
        <input
          ref={input}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              confirm();
            }
          }}
          placeholder="/home/nama/Dokumen/berkas.csv"
        />
      </label>
      {error ? (
        <p className="page-dialog-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="page-dialog-buttons">
        <button type="button" onClick={() => close(null)}>
          Batal
        </button>
        <button type="button" className="primary" onClick={confirm}>
          {request.mode === 'save' ? 'Simpan' : request.directory ? 'Pilih' : 'Buka'}
        </button>
      </div>
    </div>
  );
}
