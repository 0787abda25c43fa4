import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AppRoot } from '../shell/AppRoot';
import { RESTORE_UNFINISHED_TEXT } from '../pages/onboarding/OrgGate';
import { handleEscape, handleShortcut } from '../shell/shortcuts';
import { runUpdateCheck, updateNotice } from '../shell/updateCheck';
import { ErrorBoundary } from '../shell/feedback';
import { Sidebar, shortcutHint, shortcutList, sidebarSections, settingsItem } from '../shell/Sidebar';
import { initialState, useAppStore } from '../store';
import { BUILTIN_CLOUD_URL } from '../cloudClient';
import { stopBackgroundSync } from '../syncClient';
import { installBackend } from './fakeBackend';

const ORG = { id: 'org-1', name: 'Toko Maju', business_type: 'dagang', currency: 'IDR' };

function backendWith(org: typeof ORG | null, extra: Record<string, (a: any) => unknown> = {}) {
  return installBackend({
    get_organization: () => org,
    list_accounts: () => [],
    run_scheduled_transactions: () => ({ created: 0 }),
    'shell:updater.check': () => null,
    list_audit_log: () => [],
    ...extra,
  });
}

afterEach(() => {
  stopBackgroundSync();
  vi.unstubAllGlobals();
});

describe('what the window shows', () => {
  test('splash, then sign-in without a user', async () => {
    useAppStore.setState(initialState());
    backendWith(null);
    render(<AppRoot />);
    expect(screen.getByText('Memuat Brivel...')).toBeTruthy();
    expect(await screen.findByText('Pembukuan rapi, bisnis lebih pasti.')).toBeTruthy();
  });

  test('a signed-in user without an organization reaches the onboarding slot', async () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' } });
    backendWith(null);
    render(<AppRoot />);
    // Without a cloud token the gate looks once more after a second before it shows onboarding.
    expect(await screen.findByTestId('onboarding-slot', {}, { timeout: 3000 })).toBeTruthy();
  });

  test('user and organization open the shell; an unknown page id shows the dashboard with no item current', async () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' }, activePage: 'nowhere' });
    backendWith(ORG);
    const { container } = render(<AppRoot />);
    await screen.findByText('BRIVEL');
    expect(container.querySelector('.app-shell .sidebar')).toBeTruthy();
    expect(container.querySelector('.content-area')!.textContent).toContain('Selamat datang, ');
    expect(container.querySelector('.nav-item.active')).toBeNull();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});

describe('an unfinished restore', () => {
  // The organization a restore made is in the books, but the restore stopped: the gate
  // stays, saying so, instead of books that look restored; no background sync starts.
  test('keeps the gate over its organization, and only over that one', async () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' } });
    localStorage.setItem('brivel-restore', JSON.stringify({ organization: { id: 'org-1', name: 'Toko Maju', business_type: 'dagang' }, cursor: 'c-3', serverTime: 'T' }));
    const backend = backendWith(ORG, { fetch_cloud_orgs: () => [] });
    const { container, unmount } = render(<AppRoot />);
    expect((await screen.findByRole('alert')).textContent).toBe(RESTORE_UNFINISHED_TEXT);
    expect(screen.getByRole('button', { name: 'Coba lagi' })).toBeTruthy();
    expect(container.querySelector('.app-shell')).toBeNull();
    expect(backend.names()).not.toContain('run_scheduled_transactions');
    unmount();

    localStorage.setItem('brivel-restore', JSON.stringify({ organization: { id: 'org-other', name: 'Lain', business_type: 'jasa' }, cursor: null, serverTime: null }));
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' } });
    const shell = render(<AppRoot />);
    await screen.findByText('BRIVEL');
    expect(shell.container.querySelector('.app-shell')).toBeTruthy();
  });
});

describe('start-up cloud work', () => {
  test('offline sign-in: no registration request, but recurring transactions run', async () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' } });
    const fetchMock = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
    const backend = backendWith(ORG);
    render(<AppRoot />);
    await waitFor(() => expect(backend.names()).toContain('run_scheduled_transactions'));
    expect(backend.calls.find((c) => c.cmd === 'run_scheduled_transactions')!.args).toEqual({ organizationId: 'org-1' });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('with a cloud token the organization is registered at the built-in service, again after signing in anew', async () => {
    localStorage.setItem('brivel-token', 'cloud-tok');
    localStorage.setItem('brivel-api-url', 'http://127.0.0.1:1');
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'U', email: 'u@x' } });
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
    const backend = backendWith(ORG);
    // The background sync talks to the cloud as well; only the registrations count here.
    const registrations = () => fetchMock.mock.calls.filter(([u]) => u.endsWith('/org/create'));
    render(<AppRoot />);
    await waitFor(() => expect(registrations()).toHaveLength(1));
    const [url, init] = registrations()[0];
    expect(url).toBe(`${BUILTIN_CLOUD_URL}/org/create`);
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-tok' });
    expect(JSON.parse(init.body as string)).toEqual({ id: 'org-1', name: 'Toko Maju', business_type: 'dagang' });

    act(() => useAppStore.setState({ user: null }));
    act(() => useAppStore.setState({ user: { id: 'u', name: 'U', email: 'u@x' } }));
    await waitFor(() => expect(registrations()).toHaveLength(2));
    expect(backend.names().filter((n) => n === 'run_scheduled_transactions')).toHaveLength(2);
  });
});

describe('keyboard shortcuts', () => {
  function press(init: KeyboardEventInit, target: EventTarget = window) {
    const e = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    Object.defineProperty(e, 'target', { value: target === window ? document.body : target });
    handleShortcut(e);
    return e;
  }

  test.each([
    [{ key: '4', ctrlKey: true }, 'journal'],
    [{ key: 'n', ctrlKey: true }, 'journal'],
    [{ key: 'N', metaKey: true, shiftKey: true }, 'journal'],
    [{ key: '1', metaKey: true }, 'dashboard'],
    [{ key: '5', ctrlKey: true }, 'reports'],
    [{ key: '9', ctrlKey: true }, 'settings'],
    [{ key: '0', ctrlKey: true }, 'sales'],
    [{ key: '4' }, 'sales'],
  ])('%j leads to %s', (init, expected) => {
    useAppStore.setState({ ...initialState(), activePage: 'sales' });
    const e = press(init);
    expect(useAppStore.getState().activePage).toBe(expected);
    expect(e.defaultPrevented).toBe(expected !== 'sales');
  });

  test.each(['INPUT', 'TEXTAREA', 'SELECT'])('ignored while typing in %s', (tag) => {
    useAppStore.setState({ ...initialState(), activePage: 'sales' });
    const e = press({ key: '1', metaKey: true }, document.createElement(tag));
    expect(useAppStore.getState().activePage).toBe('sales');
    expect(e.defaultPrevented).toBe(false);
  });

  test('Cmd+/ on the sign-in page leaves the chat panel open for the shell', async () => {
    useAppStore.setState({ ...initialState() });
    backendWith(null);
    render(<AppRoot />);
    await screen.findByText('Pembukuan rapi, bisnis lebih pasti.');
    fireEvent.keyDown(window, { key: '/', metaKey: true });
    expect(useAppStore.getState().aiChatOpen).toBe(true);
  });
});

describe('mandatory update', () => {
  test('announces, installs without waiting for the user, then restarts', async () => {
    const backend = installBackend({
      'shell:updater.check': () => ({ version: '0.3.0', body: '' }),
      'shell:dialog.message': () => null,
      'shell:updater.download_and_install': () => null,
      'shell:process.restart': () => null,
    });
    await runUpdateCheck();
    expect(backend.names()).toEqual(['shell:updater.check', 'shell:dialog.message', 'shell:updater.download_and_install', 'shell:process.restart']);
    expect(backend.calls[1].args).toEqual({ message: 'Update wajib: v0.3.0\n\nVersi baru Brivel tersedia.\n\nApp akan di-update sekarang.' });
    expect(updateNotice('1.0.0', 'Perbaikan')).toBe('Update wajib: v1.0.0\n\nPerbaikan\n\nApp akan di-update sekarang.');
  });

  test('a failure is only logged', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const backend = installBackend({ 'shell:updater.check': () => { throw 'Network error'; } });
    await expect(runUpdateCheck()).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('Update check skipped:', 'Network error');
    expect(backend.names()).toEqual(['shell:updater.check']);
  });
});

describe('error boundary', () => {
  function Boom({ error }: { error: unknown }): never {
    throw error;
  }

  test.each([
    [new Error('Akun tidak ditemukan'), 'Akun tidak ditemukan'],
    [{}, 'Kesalahan tidak diketahui'],
  ])('shows the error card for %j and "Coba Lagi" renders the children again', (error, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onReset = vi.fn();
    let fail = true;
    function Child() {
      return fail ? <Boom error={error} /> : <p>halaman pulih</p>;
    }
    render(
      <ErrorBoundary onReset={onReset}>
        <Child />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Terjadi Kesalahan')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('App Error:', error, expect.any(String));
    fail = false;
    fireEvent.click(screen.getByText('Coba Lagi'));
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(screen.getByText('halaman pulih')).toBeTruthy();
  });

  test('after a page throws, other pages still show the error until the reset opens the dashboard', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useAppStore.setState({ ...initialState(), user: { id: 'u' }, activePage: 'audit' });
    // A row whose description is an object makes the page throw while rendering.
    backendWith(ORG, { list_audit_log: () => [{ id: 'x', timestamp: '2025-01-01T00:00:00+00:00', action: 'create', entity_type: 'journal', description: { bad: 1 } }] });
    render(<AppRoot />);
    await screen.findByText('Terjadi Kesalahan');
    act(() => useAppStore.getState().navigate('settings'));
    expect(screen.getByText('Terjadi Kesalahan')).toBeTruthy();
    fireEvent.click(screen.getByText('Coba Lagi'));
    expect(useAppStore.getState().activePage).toBe('dashboard');
    expect(screen.queryByText('Terjadi Kesalahan')).toBeNull();
  });
});

test('offline banner follows the online events', async () => {
  useAppStore.setState({ ...initialState(), isOnline: true, user: { id: 'u' } });
  backendWith(ORG);
  render(<AppRoot />);
  await screen.findByText('BRIVEL');
  expect(screen.queryByText('Offline — Fitur AI dan sinkronisasi tidak tersedia')).toBeNull();
  act(() => {
    window.dispatchEvent(new Event('offline'));
  });
  expect(screen.getByText('Offline — Fitur AI dan sinkronisasi tidak tersedia')).toBeTruthy();
  act(() => {
    window.dispatchEvent(new Event('online'));
  });
  expect(screen.queryByText('Offline — Fitur AI dan sinkronisasi tidak tersedia')).toBeNull();
});

describe('sidebar', () => {
  test('items, tooltips, current item and keyboard activation', () => {
    const onNavigate = vi.fn();
    const { container } = render(<Sidebar activePage="journal" onNavigate={onNavigate} />);
    const items = [...container.querySelectorAll('.nav-item')] as HTMLElement[];
    expect(items.map((i) => i.textContent)).toEqual([
      'Dashboard', 'Penjualan', 'Pembelian', 'Kontak', 'Produk', 'Biaya', 'Berulang', 'Bank',
      'Jurnal Umum', 'Daftar Akun', 'Aset', 'Laporan', 'Tutup Buku',
      'Scan Dokumen', 'Aktivitas', 'Notifikasi', 'Pengaturan',
    ]);
    expect(items.filter((i) => i.title).map((i) => [i.textContent, i.title])).toEqual([
      ['Jurnal Umum', 'Catatan semua transaksi'],
      ['Aset', 'Aset tetap & sewa dibayar dimuka'],
    ]);
    const current = container.querySelectorAll('[aria-current="page"]');
    expect([...current].map((c) => c.textContent)).toEqual(['Jurnal Umum']);
    expect(current[0].className).toBe('nav-item active');

    const contacts = screen.getByText('Kontak').closest('.nav-item')!;
    fireEvent.keyDown(contacts, { key: ' ' });
    expect(onNavigate).not.toHaveBeenCalled();
    fireEvent.keyDown(contacts, { key: 'Enter' });
    fireEvent.click(screen.getByText('Jurnal Umum'));
    expect(onNavigate.mock.calls).toEqual([['contacts'], ['journal']]);
    expect(screen.getByText('v0.2.9')).toBeTruthy();
  });

  test('the credit line opens the maker site through the shell', async () => {
    const backend = installBackend({ 'shell:opener.open_url': () => null });
    render(<Sidebar activePage="dashboard" onNavigate={() => {}} />);
    fireEvent.click(screen.getByText('A product by Tosquill × Harnopy'));
    await waitFor(() => expect(backend.names()).toEqual(['shell:opener.open_url']));
    expect(backend.calls[0].args.url).toMatch(/^https:\/\//);
  });

  const pages = 'Dashboard · {}2 Penjualan · {}3 Pembelian · {}4 Jurnal Umum · {}5 Laporan · {}6 Bank · {}7 Kontak · {}8 Produk · {}9 Pengaturan';
  test.each([
    ['Linux x86_64', 'Ctrl+'],
    ['MacIntel', '⌘'],
  ])('shortcut hint on %s names the page each key opens', (platform, p) => {
    expect(shortcutHint(platform)).toBe(`${p}1 ${pages.replaceAll('{}', p)} · ${p}N Jurnal Umum · ${p}/ Asisten AI`);
  });

  test('each key in the hint does what the hint says', () => {
    const labels = new Map([...sidebarSections.flatMap((s) => s.items), settingsItem].map((i) => [i.id, i.label]));
    for (const { keys, action } of shortcutList('Linux x86_64')) {
      useAppStore.setState({ ...initialState(), activePage: 'notifications' });
      handleShortcut(new KeyboardEvent('keydown', { key: keys.replace('Ctrl+', ''), ctrlKey: true }));
      const state = useAppStore.getState();
      expect([keys, action === 'Asisten AI' ? state.aiChatOpen : labels.get(state.activePage)]).toEqual([keys, action === 'Asisten AI' ? true : action]);
    }
  });

  test('the hint is readable: AA contrast for its small text on the surface in both themes', () => {
    const { container } = render(<Sidebar activePage="dashboard" onNavigate={() => {}} />);
    const hint = container.querySelector('.sidebar-shortcuts') as HTMLElement;
    expect(hint.getAttribute('title')).toBe('Keyboard Shortcuts');
    // The sheet draws the hint in --color-neutral-600 on --color-surface.
    const luminance = (hex: string) => {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a: string, b: string) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const css = readFileSync(path.join(__dirname, '..', 'styles.css'), 'utf8');
    const rule = css.slice(css.indexOf('.sidebar-shortcuts {'));
    expect(rule.slice(0, rule.indexOf('}'))).toContain('color: var(--color-neutral-600)');
    const token = (theme: string, name: string) => {
      const block = css.slice(css.indexOf(theme + ' {'));
      return block.slice(0, block.indexOf('}')).match(new RegExp(`--${name}: (#[0-9a-f]{6}|#fff)`))![1].replace(/^#fff$/, '#ffffff');
    };
    for (const theme of [':root', '[data-theme=dark]']) {
      expect(contrast(token(theme, 'color-neutral-600'), token(theme, 'color-surface'))).toBeGreaterThanOrEqual(4.5);
    }
  });

  test('collapsed, every item has a hover title and an accessible name of its own', () => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query === '(max-width: 1023px)',
      addEventListener: () => {},
      removeEventListener: () => {},
    }));
    const { container } = render(<Sidebar activePage="journal" onNavigate={() => {}} />);
    const items = [...container.querySelectorAll('.nav-item')] as HTMLElement[];
    expect(items.map((i) => [i.getAttribute('aria-label'), i.title])).toEqual([
      ...sidebarSections.flatMap((s) => s.items).map((i) => [i.label, i.tooltip ? `${i.label} — ${i.tooltip}` : i.label]),
      ['Pengaturan', 'Pengaturan'],
    ]);
    for (const i of items) expect(screen.getByRole('button', { name: i.getAttribute('aria-label')! })).toBe(i);
  });
});

describe('Escape', () => {
  function Screen({ onForm, onModal }: { onForm: () => void; onModal: () => void }) {
    return (
      <div>
        <button data-escape onClick={onForm}>Batal</button>
        <div role="dialog">
          <button data-escape onClick={onModal}>Tutup</button>
        </div>
      </div>
    );
  }
  const escape = (init: KeyboardEventInit = {}) => {
    const e = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, ...init });
    handleEscape(e);
    return e;
  };

  test('closes the chat panel first, then the open modal, then the open form; once per press', () => {
    const onForm = vi.fn();
    const onModal = vi.fn();
    const { rerender } = render(<Screen onForm={onForm} onModal={onModal} />);
    useAppStore.setState({ ...initialState(), aiChatOpen: true });

    expect(escape().defaultPrevented).toBe(true);
    expect([useAppStore.getState().aiChatOpen, onModal.mock.calls.length, onForm.mock.calls.length]).toEqual([false, 0, 0]);
    escape();
    expect([onModal.mock.calls.length, onForm.mock.calls.length]).toEqual([1, 0]);

    rerender(<button data-escape onClick={onForm}>Batal</button>);
    escape();
    expect([onModal.mock.calls.length, onForm.mock.calls.length]).toEqual([1, 1]);
    // Other keys, and an Escape something else already handled, do nothing.
    escape({ key: 'Enter' });
    const handled = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    handled.preventDefault();
    handleEscape(handled);
    expect(onForm).toHaveBeenCalledTimes(1);
  });

  test('with nothing open it does nothing and leaves the key alone', () => {
    useAppStore.setState({ ...initialState() });
    render(<p>Dashboard</p>);
    expect(escape().defaultPrevented).toBe(false);
  });
});
