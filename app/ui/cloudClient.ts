// The page's one way to the cloud service: where the service lives, how a request is sent
// and how its answer is judged. Every cloud request of the page goes through `callCloud`.
// Invariants: the base URL is decided here alone, once when the page loads; a request
// carries the user's token only to that base URL; an answer is either the parsed JSON of
// a 2xx status or one of two failures (nothing answered, or a refusal with its status and
// body), so each caller words a failure from the same facts; a cloud that cannot be reached
// is said in one Indonesian sentence, never in the browser's own words.
import { KEYS } from './storage';
import { jsonBody } from './transport';

/** Where the cloud service lives when no valid override is stored. */
export const BUILTIN_CLOUD_URL = 'https://api.brivel.id';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/**
 * The override under "brivel-api-url" when it is an https origin or an http origin on a
 * loopback address; anything else would send passwords somewhere unsafe, so it is ignored.
 */
export function resolveCloudBaseUrl(stored: string | null): string {
  if (!stored) return BUILTIN_CLOUD_URL;
  let url: URL;
  try {
    url = new URL(stored);
  } catch {
    return BUILTIN_CLOUD_URL;
  }
  const isOrigin = (url.pathname === '/' || url.pathname === '') && !url.search && !url.hash && !url.username && !url.password;
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname));
  return isOrigin && secure ? url.origin : BUILTIN_CLOUD_URL;
}

function readStoredApiUrl(): string | null {
  try {
    return localStorage.getItem(KEYS.apiUrl);
  } catch {
    return null;
  }
}

// Read once at load. One base for every request: a token goes back only to the service
// that issued it.
const cloudBaseUrl = resolveCloudBaseUrl(readStoredApiUrl());

/** The message of a request that nothing answered, whichever browser sent it. */
export const CLOUD_UNREACHABLE = 'Server tidak dapat dihubungi. Periksa koneksi internet Anda lalu coba lagi.';

/**
 * A cloud request without a usable answer. `status` is null when nothing was answered (no
 * network, refused connection, blocked request); otherwise it is the refusal's status,
 * `text` its body as sent and `answer` that body read as JSON (undefined when it is not
 * JSON). The message is the failure as the page shows it by default: CLOUD_UNREACHABLE
 * when nothing answered, or the refusal's body text.
 */
export class CloudError extends Error {
  constructor(
    message: string,
    readonly status: number | null,
    readonly text = '',
    readonly answer: unknown = undefined,
  ) {
    super(message);
    this.name = 'CloudError';
  }

  /** The service answered with a status outside 200–299. */
  get refused(): boolean {
    return this.status !== null;
  }

  /**
   * The refusal in the cloud's own words: its JSON "error" or "message" text, or a plain-text
   * body; null when it said nothing readable (an empty body, an HTML error page, no answer).
   */
  get words(): string | null {
    const answer = this.answer as { error?: unknown; message?: unknown } | null | undefined;
    if (answer && typeof answer === 'object') {
      const said = typeof answer.error === 'string' ? answer.error : typeof answer.message === 'string' ? answer.message : '';
      return said.trim() || null;
    }
    const text = this.answer === undefined ? this.text.trim() : '';
    if (text === '' || text.startsWith('<')) return null;
    return text.length > 200 ? text.slice(0, 200) + '…' : text;
  }
}

export interface CloudCall {
  /** The JSON body of the POST. */
  body: unknown;
  /**
   * The user's token for the "Authorization" header. Absent for sign-in and sign-up, which
   * send none; null (signed out meanwhile) sends "Bearer " alone, and the refusal follows.
   */
  token?: string | null;
}

function readJsonText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * POSTs `call.body` to the cloud service's `path` and resolves with the JSON of a 2xx
 * answer. Rejects with a CloudError when nothing was answered or the status is not 2xx; a
 * 2xx body that is not JSON rejects with the parser's own SyntaxError.
 */
export async function callCloud(path: string, call: CloudCall): Promise<unknown> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (call.token !== undefined) headers.Authorization = `Bearer ${call.token ?? ''}`;
  let res: Response;
  try {
    res = await fetch(cloudBaseUrl + path, { method: 'POST', headers, body: jsonBody(call.body) });
  } catch (e) {
    // fetch rejects with a TypeError only when nothing was answered. Browsers word it
    // differently and in English ("Failed to fetch", "Load failed"); the user reads one
    // sentence of the page's own.
    if (e instanceof TypeError) throw new CloudError(CLOUD_UNREACHABLE, null);
    throw e;
  }
  if (!res.ok) {
    let text = '';
    try {
      text = await res.text();
    } catch {
      // a body cut off: the refusal is told by its status alone
    }
    throw new CloudError(text, res.status, text, readJsonText(text));
  }
  return await res.json();
}
