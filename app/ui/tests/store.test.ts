import { afterEach, describe, expect, test, vi } from 'vitest';
import { initialState, TOAST_LIFETIME_MS, useAppStore } from '../store';
import { installBackend, seed } from './fakeBackend';
import type { Account, Organization } from '../contract';

function reset() {
  useAppStore.setState(initialState());
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('initialize', () => {
  test('an empty database ends the start with no organization', async () => {
    reset();
    installBackend({ get_organization: () => null });
    await useAppStore.getState().initialize();
    expect(useAppStore.getState()).toMatchObject({ organization: null, accounts: [], loading: false, initialized: true });
  });

  test('an organization comes with its accounts in one change', async () => {
    reset();
    const org = { id: 'o1', name: 'Toko', business_type: 'dagang' };
    const accounts = [{ id: 'a1', code: '1100', name: 'Kas', account_type: 'asset' }];
    const backend = installBackend({ get_organization: () => org, list_accounts: () => accounts });
    const seen: unknown[] = [];
    const unsub = useAppStore.subscribe((s) => seen.push([s.organization, s.accounts.length, s.initialized]));
    await useAppStore.getState().initialize();
    unsub();
    expect(seen).toEqual([[org, 1, true]]);
    expect(backend.calls[1]).toEqual({ cmd: 'list_accounts', args: { organizationId: 'o1' } });
  });

  test('accounts that cannot be listed leave the organization out and end the splash', async () => {
    reset();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    installBackend({ get_organization: () => ({ id: 'o1', name: 'T' }), list_accounts: () => { throw 'disk I/O error'; } });
    await useAppStore.getState().initialize();
    expect(useAppStore.getState()).toMatchObject({ organization: null, loading: false, initialized: true });
    expect(errors).toHaveBeenCalledWith('Failed to initialize:', 'disk I/O error');
  });
});

test('refreshAccounts without an organization makes no call; a failure keeps the old list', async () => {
  reset();
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  const backend = installBackend({ list_accounts: () => { throw 'gagal'; } });
  await useAppStore.getState().refreshAccounts();
  expect(backend.calls).toEqual([]);
  const old = [seed<Account>({ id: 'a', code: '1', name: 'Kas', account_type: 'asset' })];
  useAppStore.setState({ organization: seed<Organization>({ id: 'o', name: 'T' }), accounts: old });
  await useAppStore.getState().refreshAccounts();
  expect(useAppStore.getState().accounts).toBe(old);
  expect(errors).toHaveBeenCalledWith('Failed to refresh accounts:', 'gagal');
});

describe('stored values at load', () => {
  test.each([
    ['no stored user', null, null],
    ['the text null', 'null', null],
    ['unreadable JSON', '{"name":', null],
    ['a record', '{"id":"u","name":"Ani","email":"ani@x.id"}', { id: 'u', name: 'Ani', email: 'ani@x.id' }],
  ])('user: %s', (_name, stored, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (stored !== null) localStorage.setItem('brivel-user', stored);
    expect(initialState().user).toEqual(expected);
  });

  test.each([
    [null, 'light'],
    ['', 'light'],
    ['dark', 'dark'],
    ['sepia', 'sepia'],
  ])('theme %j starts as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('brivel-theme', stored);
    expect(initialState().theme).toBe(expected);
  });
});

test('toggleTheme stores and applies the new theme; an unknown theme becomes light', () => {
  localStorage.setItem('brivel-theme', 'sepia');
  reset();
  const { toggleTheme } = useAppStore.getState();
  toggleTheme();
  expect([useAppStore.getState().theme, localStorage.getItem('brivel-theme'), document.documentElement.getAttribute('data-theme')]).toEqual(['light', 'light', 'light']);
  toggleTheme();
  expect([useAppStore.getState().theme, localStorage.getItem('brivel-theme'), document.documentElement.getAttribute('data-theme')]).toEqual(['dark', 'dark', 'dark']);
});

test('toasts default to info, go after their lifetime, and a hand-removed toast stays gone', () => {
  reset();
  vi.useFakeTimers();
  vi.setSystemTime(1000);
  const s = useAppStore.getState();
  s.addToast('Tersimpan');
  vi.setSystemTime(2000);
  s.addToast('Gagal', 'error');
  expect(useAppStore.getState().toasts).toEqual([
    { id: '1000', message: 'Tersimpan', type: 'info' },
    { id: '2000', message: 'Gagal', type: 'error' },
  ]);
  s.removeToast('2000');
  vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1);
  expect(useAppStore.getState().toasts.map((t) => t.id)).toEqual(['1000']);
  vi.advanceTimersByTime(1);
  expect(useAppStore.getState().toasts).toEqual([]);
});

test('toggleAiChat twice leaves the panel as it was; navigate takes any text', () => {
  reset();
  const s = useAppStore.getState();
  s.toggleAiChat();
  expect(useAppStore.getState().aiChatOpen).toBe(true);
  s.toggleAiChat();
  expect(useAppStore.getState().aiChatOpen).toBe(false);
  s.navigate('no-such-page');
  expect(useAppStore.getState().activePage).toBe('no-such-page');
});

describe('sign-in actions', () => {
  test('a failed offline sign-in rejects with the client message and leaves no user', async () => {
    reset();
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    await expect(useAppStore.getState().login('x@y.z', 'secret1')).rejects.toThrow('Akun tidak ditemukan. Silakan daftar terlebih dahulu.');
    expect(useAppStore.getState().user).toBeNull();
  });

  test('register sets the user; logout clears it and the stored entries at once', async () => {
    reset();
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ token: 'tk', user: { id: 'u', name: 'N', email: 'e' } }), { status: 201 }));
    await useAppStore.getState().register('N', 'e', 'secret1');
    expect(useAppStore.getState().user).toEqual({ id: 'u', name: 'N', email: 'e' });
    useAppStore.getState().logout();
    expect(useAppStore.getState().user).toBeNull();
    expect(localStorage.getItem('brivel-token')).toBeNull();
    expect(localStorage.getItem('brivel-user')).toBeNull();
  });
});
