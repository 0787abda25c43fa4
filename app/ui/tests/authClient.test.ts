import { afterEach, describe, expect, test, vi } from 'vitest';
import { apiLogin, apiLogout, apiRegister, getToken } from '../authClient';
import { BUILTIN_CLOUD_URL, resolveCloudBaseUrl } from '../cloudClient';

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

// WebKit's wording of an unreachable server; Chromium says "Failed to fetch".
const unreachable = () => Promise.reject(new TypeError('Load failed'));

function stubFetch(impl: (url: string, init: RequestInit) => Promise<Response>) {
  const mock = vi.fn(impl);
  vi.stubGlobal('fetch', mock);
  return mock;
}

function localUsers(): any[] {
  return JSON.parse(localStorage.getItem('brivel-users') ?? '[]');
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('cloud answers', () => {
  test('a success stores the token and the user and resolves with the whole answer', async () => {
    const answer = { token: 'cloud-tok', user: { id: 'u1', name: 'Sari', email: 'sari@x.id', plan: 'pro' } };
    const mock = stubFetch(async () => json(200, answer));
    await expect(apiLogin('sari@x.id', 'rahasia1')).resolves.toEqual(answer);
    const [url, init] = mock.mock.calls[0];
    expect(url).toBe(`${BUILTIN_CLOUD_URL}/auth/login`);
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(init.body).toBe(JSON.stringify({ email: 'sari@x.id', password: 'rahasia1' }));
    expect(getToken()).toBe('cloud-tok');
    expect(JSON.parse(localStorage.getItem('brivel-user')!)).toEqual(answer.user);
  });

  test.each([
    ['a JSON refusal gives its error text', json(401, { error: 'Email atau password salah' }), 'Email atau password salah'],
    ['a refusal without an error field gives an empty message', json(403, { message: 'x' }), ''],
    ['a non-JSON 500 gives "Server error"', new Response('<html>Bad gateway</html>', { status: 500 }), 'Server error'],
  ])('%s, stores nothing and does not fall back to the local list', async (_name, response, message) => {
    localStorage.setItem('brivel-users', JSON.stringify([{ id: 'l1', name: 'L', email: 'a@b.c' }]));
    stubFetch(async () => response);
    const err = await apiLogin('a@b.c', 'whatever').catch((e) => e);
    expect(err).toBeInstanceOf(Error);
    expect(err.message).toBe(message);
    expect(localStorage.getItem('brivel-user')).toBeNull();
    expect(localStorage.getItem('brivel-token')).toBeNull();
  });
});

describe('offline fallback', () => {
  test('sign-up keeps a local user with a salted hash, never the password, and stores no token', async () => {
    stubFetch(unreachable);
    const result = await apiRegister('Budi', 'budi@toko.id', 'rahasia123');
    expect(result.token).toBe('offline-token');
    expect(result.user).toEqual({ id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/), name: 'Budi', email: 'budi@toko.id' });
    expect(JSON.parse(localStorage.getItem('brivel-user')!)).toEqual(result.user);
    expect(getToken()).toBeNull();
    const [stored] = localUsers();
    expect(stored).toMatchObject({ ...result.user, password_iterations: expect.any(Number) });
    expect(stored.password_iterations).toBeGreaterThanOrEqual(100_000);
    expect(stored.password_hash).toBeTruthy();
    expect(JSON.stringify(localStorage)).not.toContain('rahasia123');
  });

  test('sign-in checks the password; unknown and duplicate e-mails get their own texts', async () => {
    stubFetch(async () => { throw new TypeError('Failed to fetch'); });
    await apiRegister('Budi', 'budi@toko.id', 'rahasia123');
    apiLogout();

    await expect(apiLogin('budi@toko.id', 'salah-sekali')).rejects.toThrow('Email atau kata sandi salah.');
    expect(localStorage.getItem('brivel-user')).toBeNull();

    const ok = await apiLogin('budi@toko.id', 'rahasia123');
    expect(ok.user.name).toBe('Budi');
    expect(JSON.parse(localStorage.getItem('brivel-user')!)).toEqual(ok.user);
    expect(getToken()).toBeNull();

    await expect(apiLogin('siapa@toko.id', 'rahasia123')).rejects.toThrow('Akun tidak ditemukan. Silakan daftar terlebih dahulu.');
    await expect(apiRegister('Budi 2', 'budi@toko.id', 'lainnya1')).rejects.toThrow('Email sudah terdaftar. Silakan masuk.');
    // E-mails are compared exactly: another letter case is another local account.
    await apiRegister('Budi Besar', 'Budi@toko.id', 'rahasia123');
    expect(localUsers().map((u) => u.email)).toEqual(['budi@toko.id', 'Budi@toko.id']);
  });

  test('a local account made before passwords were kept takes the first password used', async () => {
    stubFetch(unreachable);
    localStorage.setItem('brivel-users', JSON.stringify([{ id: 'old-1', name: 'Lama', email: 'lama@x.id' }]));
    await expect(apiLogin('lama@x.id', 'pertama1')).resolves.toMatchObject({ user: { id: 'old-1', name: 'Lama' } });
    await expect(apiLogin('lama@x.id', 'kedua222')).rejects.toThrow('Email atau kata sandi salah.');
  });

  test('an unreadable local user list counts as empty', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubFetch(unreachable);
    localStorage.setItem('brivel-users', '[{broken');
    await expect(apiLogin('a@b.c', 'x')).rejects.toThrow('Akun tidak ditemukan. Silakan daftar terlebih dahulu.');
    await apiRegister('A', 'a@b.c', 'rahasia1');
    expect(localUsers()).toHaveLength(1);
  });

  test('a TypeError from our own handling of a success answer is not mistaken for offline', async () => {
    stubFetch(async () => new Response('not json', { status: 200 }));
    await expect(apiRegister('A', 'a@b.c', 'rahasia1')).rejects.toBeInstanceOf(SyntaxError);
    expect(localUsers()).toEqual([]);
  });
});

test('logout removes the token and the user and keeps the local list', async () => {
  localStorage.setItem('brivel-token', 't');
  localStorage.setItem('brivel-user', '{}');
  localStorage.setItem('brivel-users', '[]');
  apiLogout();
  expect(localStorage.getItem('brivel-token')).toBeNull();
  expect(localStorage.getItem('brivel-user')).toBeNull();
  expect(localStorage.getItem('brivel-users')).toBe('[]');
});

test.each([
  [null, BUILTIN_CLOUD_URL],
  ['', BUILTIN_CLOUD_URL],
  ['https://cloud.example.id', 'https://cloud.example.id'],
  ['https://cloud.example.id/', 'https://cloud.example.id'],
  ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
  ['http://localhost:3000/', 'http://localhost:3000'],
  ['http://[::1]:9000', 'http://[::1]:9000'],
  ['http://cloud.example.id', BUILTIN_CLOUD_URL],
  ['http://192.168.1.5:8080', BUILTIN_CLOUD_URL],
  ['https://cloud.example.id/api', BUILTIN_CLOUD_URL],
  ['ftp://cloud.example.id', BUILTIN_CLOUD_URL],
  ['javascript:alert(1)', BUILTIN_CLOUD_URL],
  ['not a url', BUILTIN_CLOUD_URL],
])('api-url override %j → %s', (stored, expected) => {
  expect(resolveCloudBaseUrl(stored)).toBe(expected);
});

test('the override is read when the page loads', async () => {
  localStorage.setItem('brivel-api-url', 'http://127.0.0.1:4567');
  vi.resetModules();
  const fresh = await import('../authClient');
  const mock = stubFetch(async () => json(200, { token: 't', user: {} }));
  await fresh.apiRegister('A', 'a@b.c', 'p');
  expect(mock.mock.calls[0][0]).toBe('http://127.0.0.1:4567/auth/register');
  expect(mock.mock.calls[0][1].body).toBe(JSON.stringify({ name: 'A', email: 'a@b.c', password: 'p' }));
});
