import { afterEach, describe, expect, test, vi } from 'vitest';
import { BUILTIN_CLOUD_URL, callCloud, CLOUD_UNREACHABLE, CloudError } from '../cloudClient';

// The invitation card is loaded afresh below; its icon set is large and not under test.
vi.mock('@phosphor-icons/react', () => ({ UsersThreeIcon: () => null }));

function stubFetch(impl: (url: string, init: RequestInit) => Promise<Response>) {
  const mock = vi.fn(impl);
  vi.stubGlobal('fetch', mock);
  return mock;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the answer check', () => {
  const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
  const abort = new DOMException('The operation was aborted.', 'AbortError');

  type Outcome = { resolves: unknown } | { status: number | null; text: string; answer: unknown; message: string };
  // What each answer becomes: the parsed JSON, or the failure with its status, its body as
  // sent, that body read as JSON, and the text the page shows by default.
  test.each<[string, () => Promise<Response> | Response, Outcome]>([
    ['a 2xx JSON answer', () => json(201, { accepted: 3 }), { resolves: { accepted: 3 } }],
    ['a 2xx JSON null', () => json(200, null), { resolves: null }],
    ['a refusal with a JSON error', () => json(401, { error: 'Unauthorized' }), { status: 401, text: '{"error":"Unauthorized"}', answer: { error: 'Unauthorized' }, message: '{"error":"Unauthorized"}' }],
    ['a refusal with an empty body', () => new Response('', { status: 403 }), { status: 403, text: '', answer: undefined, message: '' }],
    ['a refusal with an HTML page', () => new Response('<h1>502</h1>', { status: 502 }), { status: 502, text: '<h1>502</h1>', answer: undefined, message: '<h1>502</h1>' }],
    ['no network (Chromium)', () => Promise.reject(new TypeError('Failed to fetch')), { status: null, text: '', answer: undefined, message: CLOUD_UNREACHABLE }],
    ['no network (WebKit)', () => Promise.reject(new TypeError('Load failed')), { status: null, text: '', answer: undefined, message: CLOUD_UNREACHABLE }],
  ])('%s', async (_name, reply, expected) => {
    stubFetch(async () => reply());
    const outcome = callCloud('/sync/push', { token: 't', body: {} });
    if ('resolves' in expected) {
      await expect(outcome).resolves.toEqual(expected.resolves);
      return;
    }
    const error: unknown = await outcome.catch((e) => e);
    if (!(error instanceof CloudError)) throw new Error(`expected a CloudError, got ${String(error)}`);
    expect({ status: error.status, text: error.text, answer: error.answer, message: error.message }).toEqual(expected);
    expect(error.refused).toBe(expected.status !== null);
  });

  test.each([
    ['a 2xx body that is not JSON rejects with the parser error', () => Promise.resolve(new Response('<html>', { status: 200 })), SyntaxError],
    ['a rejection other than the network is passed on unchanged', () => Promise.reject(abort), DOMException],
  ])('%s', async (_name, reply, kind) => {
    stubFetch(reply);
    const error = await callCloud('/sync/pull', { token: 't', body: {} }).catch((e) => e);
    expect(error).toBeInstanceOf(kind);
    expect(error).not.toBeInstanceOf(CloudError);
  });

  test.each([
    ['no token (sign-in)', undefined, { 'Content-Type': 'application/json' }],
    ['a signed-out user', null, { 'Content-Type': 'application/json', Authorization: 'Bearer ' }],
    ['a cloud token', 'cloud-tok', { 'Content-Type': 'application/json', Authorization: 'Bearer cloud-tok' }],
  ])('the request with %s: a JSON POST to the base URL', async (_name, token, headers) => {
    const mock = stubFetch(async () => json(200, {}));
    await callCloud('/org/o%2F1/invite', { token, body: { email: 'a@b.id', role: 'viewer' } });
    expect(mock.mock.calls).toEqual([
      [`${BUILTIN_CLOUD_URL}/org/o%2F1/invite`, { method: 'POST', headers, body: JSON.stringify({ email: 'a@b.id', role: 'viewer' }) }],
    ]);
  });
});

// A stored override moves every cloud request of the page, so a token goes back only to
// the service that issued it: the sign-in, the sync, the settings cards' requests and the
// invitation alike.
test('the override stored at load is the base of every cloud request', async () => {
  localStorage.setItem('brivel-api-url', 'http://127.0.0.1:4567/');
  localStorage.setItem('brivel-token', 'cloud-tok');
  vi.resetModules();
  const auth = await import('../authClient');
  const sync = await import('../syncClient');
  const invite = await import('../pages/settings/TeamInviteCard');
  const mock = stubFetch(async () => new Response(JSON.stringify({ token: 't', user: {}, accepted: 1 }), { status: 200 }));
  await auth.apiLogin('a@b.c', 'p');
  await sync.pushRecords('cloud-tok', 'org-1', 'dev-1', [{ entity_type: 'contact' }]);
  await sync.pullChanges('cloud-tok', 'org-1', sync.PULL_EVERYTHING_SINCE);
  await invite.sendInvite('org-1', 'a@b.id', 'viewer');
  expect(mock.mock.calls.map(([url]) => url)).toEqual([
    'http://127.0.0.1:4567/auth/login',
    'http://127.0.0.1:4567/sync/push',
    'http://127.0.0.1:4567/sync/pull',
    'http://127.0.0.1:4567/org/org-1/invite',
  ]);
});
