// The transport under `invoke`: the window's script-message bridge when the page runs in
// the desktop window, the headless host's loopback HTTP bridge otherwise.
// Invariant: every failure, of either transport, reaches the caller as a rejection carrying
// the backend's error value (a text), never as a synchronous throw. A headless host that
// cannot be reached at all is also said once, to the whole page (hostUnreachable), so no
// page takes the failed load for empty books.
// Argument objects and results are plain JSON typed by the command contract (contract.ts);
// the bridge checks them at run time, not the page.
import type { ArgsParam, CommandName, ResultOf } from './contract';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
/** What travels: the argument object of any command, already checked against the contract. */
export type Args = object;

interface ScriptMessageHandler {
  postMessage(message: { cmd: string; args: Args }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { brivel?: ScriptMessageHandler } };
  }
}

function windowHandler(): ScriptMessageHandler | undefined {
  return typeof window !== 'undefined' ? window.webkit?.messageHandlers?.brivel : undefined;
}

function headlessToken(): string {
  const meta = document.querySelector('meta[name="brivel-headless-token"]');
  return meta?.getAttribute('content') ?? '';
}

// WebKit rejects with an Error carrying the backend's text; pages expect the text itself.
function errorText(e: unknown): unknown {
  if (e instanceof Error) return e.message;
  return e;
}

/** Above this many characters a request's JSON goes as a Blob (see `jsonBody`). */
const LARGE_BODY_CHARS = 256 * 1024;

/**
 * The JSON text of `value` as a fetch body. A large one (a batch of a restore, a page of a
 * push: megabytes) goes as a Blob: Chromium carries a string body through more copies on its
 * way to the network, measured at 1.4 times the time of the same bytes as a Blob for a 3.5 MB
 * request, and 3.7 times under a debugger that watches the network.
 */
export function jsonBody(value: unknown): string | Blob {
  const text = JSON.stringify(value);
  return text.length > LARGE_BODY_CHARS ? new Blob([text], { type: 'application/json' }) : text;
}

// ---- Whether the host answers ----
// A fetch that fails outright (no answer at all, not a refusal) means the headless host has
// stopped or cannot be reached. The shell watches this one flag and shows the notice in place
// of the pages; the next answer of any call clears it.

export const HOST_UNREACHABLE =
  'Brivel tidak berjalan atau tidak dapat dihubungi, jadi data pembukuan tidak dapat ditampilkan.';

let unreachable = false;
const hostWatchers = new Set<() => void>();

function setUnreachable(now: boolean): void {
  if (unreachable === now) return;
  unreachable = now;
  for (const watcher of [...hostWatchers]) watcher();
}

/** Whether the last call to the headless host got no answer at all. */
export function hostUnreachable(): boolean {
  return unreachable;
}

/** Calls `watcher` whenever hostUnreachable changes; returns the unsubscribe. */
export function watchHost(watcher: () => void): () => void {
  hostWatchers.add(watcher);
  return () => hostWatchers.delete(watcher);
}

/** Waits before each new try of a call whose connection closed before any answer. */
const RETRY_DELAYS_MS = [50, 250, 1000];

/**
 * The host's answer to the call. A connection closed before any answer came (fetch's
 * TypeError: the host let a silent connection go, or had none free) is tried again a few
 * times: the host closes a connection unanswered only before it has read the request, so
 * the call has not run.
 */
async function fetchAnswer(cmd: string, request: string | Blob): Promise<Response> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await fetch(`/invoke/${encodeURIComponent(cmd)}`, {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          Authorization: `Bearer ${headlessToken()}`,
        },
        body: request,
      });
    } catch (e) {
      if (!(e instanceof TypeError) || attempt >= RETRY_DELAYS_MS.length) throw e;
      await new Promise((resolve) => setTimeout(resolve, RETRY_DELAYS_MS[attempt]));
    }
  }
}

async function invokeHeadless(cmd: string, request: string | Blob): Promise<unknown> {
  let res: Response;
  try {
    res = await fetchAnswer(cmd, request);
  } catch {
    setUnreachable(true);
    throw HOST_UNREACHABLE;
  }
  setUnreachable(false);
  const text = await res.text();
  let body: unknown = text;
  try {
    body = text === '' ? null : JSON.parse(text);
  } catch {
    // A non-JSON body (a proxy page, a crash text) is passed on as it is.
  }
  if (res.ok) return body;
  throw typeof body === 'string' ? body : `HTTP ${res.status}`;
}

/**
 * Calls a backend or shell command as it is; resolves with its result, rejects with its
 * error text. The contract types both ends; the one unchecked step is here, where the answer
 * arrives.
 */
export function send<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): Promise<ResultOf<K>> {
  return ready(cmd, ...rest)();
}

/**
 * A call made ready to travel now and sent when the returned function is called, which
 * resolves and rejects as `send` does. On the headless host the arguments become their
 * request body here (a large one's text and Blob: a second or more for a restore's batch),
 * so a caller with one call in flight readies the next meanwhile, instead of the backend
 * waiting for it after each call. Never throws: a failure is met when the call is sent.
 */
export function ready<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): () => Promise<ResultOf<K>> {
  const args: Args = rest[0] ?? {};
  const handler = windowHandler();
  let body: string | Blob | undefined;
  let failure: unknown;
  if (!handler) {
    try {
      body = jsonBody(args);
    } catch (e) {
      failure = e;
    }
  }
  return async () => {
    try {
      if (handler) return (await handler.postMessage({ cmd, args })) as ResultOf<K>;
      if (body === undefined) throw failure;
      return (await invokeHeadless(cmd, body)) as ResultOf<K>;
    } catch (e) {
      throw errorText(e);
    }
  };
}

/** Calls a backend or shell command (see `send`). */
export const invoke: <K extends CommandName>(cmd: K, ...rest: ArgsParam<K>) => Promise<ResultOf<K>> = send;

/** Opens a URL with the system's default application. `withApp` is accepted for callers but unused by the shell. */
export async function open(path: string, withApp?: string): Promise<void> {
  await invoke('shell:opener.open_url', withApp === undefined ? { url: path } : { url: path, with: withApp });
}

