// The page's own dialogs as drawn: a message or Yes/No question, and the open/save dialog
// that lists the host's folders (through `shell:fs.list`) and takes a typed path. Invariant:
// Tab stays inside the dialog, and each dialog answers its request exactly once.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { invoke } from '../transport';
import { finish, type Folder, type MessageRequest, type PathFilter, type PathRequest, type QuestionRequest } from './pageDialogQueue';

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

export function MessageDialog({ request }: { request: MessageRequest | QuestionRequest }) {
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

type Entry = Folder['entries'][number];

/** The folder's path with the way up, and its entries in the order the host lists them. */
function FolderView({ folder, entries, onUp, onPick }: { folder: Folder | null; entries: Entry[]; onUp: () => void; onPick: (e: Entry) => void }) {
  return (
    <>
      <div className="page-file-folder">
        <button type="button" disabled={!folder?.parent} onClick={onUp} aria-label="Folder di atasnya">
          ↑
        </button>
        <span className="page-file-path">{folder?.path ?? '…'}</span>
      </div>
      <ul className="page-file-list" aria-label="Isi folder">
        {entries.map((e) => (
          <li key={e.name}>
            <button type="button" className={e.dir ? 'page-file-dir' : 'page-file-file'} onClick={() => onPick(e)}>
              {e.dir ? `📁 ${e.name}` : e.name}
            </button>
          </li>
        ))}
        {folder?.truncated ? <li className="page-file-note">(daftar dipotong)</li> : null}
      </ul>
    </>
  );
}

export function PathDialog({ request }: { request: PathRequest }) {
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
      <FolderView
        folder={folder}
        entries={entries}
        onUp={() => folder?.parent && void load(folder.parent, currentName())}
        onPick={(e) => {
          if (!folder) return;
          if (e.dir) void load(joinPath(folder.path, e.name), currentName());
          else setTyped(joinPath(folder.path, e.name));
        }}
      />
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
