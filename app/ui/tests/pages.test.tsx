import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { LoginPage } from '../shell/LoginPage';
import { AuditPage } from '../pages/audit/AuditPage';
import { formatDateTime } from '../format';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { pageReload } from '../pages/settings/FrameCards';
import { confirmDialog, messageDialog, openFileDialog, saveFileDialog, alertFailure, buttonSet } from '../dialogs';
import { initialState, useAppStore } from '../store';
import { installBackend, seed } from './fakeBackend';
import type { Organization } from '../contract';

afterEach(() => {
  vi.unstubAllGlobals();
});

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

describe('sign-in page', () => {
  test.each([
    ['login', { Email: 'a@b.c' }, 'Email dan password wajib diisi.'],
    ['register', { Email: 'a@b.c', Password: 'abcdef' }, 'Semua field wajib diisi.'],
    ['register', { 'Nama Lengkap': 'A', Email: 'a@b.c', Password: 'abcde', 'Konfirmasi Password': 'abcdx' }, 'Password dan konfirmasi tidak cocok.'],
    ['register', { 'Nama Lengkap': 'A', Email: 'a@b.c', Password: 'abcdef' }, 'Password dan konfirmasi tidak cocok.'],
    ['register', { 'Nama Lengkap': 'A', Email: 'a@b.c', Password: 'abcde', 'Konfirmasi Password': 'abcde' }, 'Password minimal 6 karakter.'],
  ])('%s with %j shows "%s" and sends nothing', (mode, fields, message) => {
    useAppStore.setState(initialState());
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    render(<LoginPage />);
    if (mode === 'register') fireEvent.click(screen.getByRole('tab', { name: 'Daftar' }));
    for (const [label, value] of Object.entries(fields)) type(label, value);
    fireEvent.click(screen.getByRole('button', { name: mode === 'login' ? 'Masuk' : 'Daftar' }));
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('switching tabs empties the message and keeps the typed fields; Enter in the e-mail field does nothing', () => {
    useAppStore.setState(initialState());
    render(<LoginPage />);
    fireEvent.click(screen.getByRole('tab', { name: 'Daftar' }));
    type('Email', 'a@b.c');
    type('Password', 'abc');
    fireEvent.keyDown(screen.getByLabelText('Email'), { key: 'Enter' });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.keyDown(screen.getByLabelText('Password'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe('Semua field wajib diisi.');
    fireEvent.click(screen.getByRole('tab', { name: 'Masuk' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('a@b.c');
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('abc');
    expect(screen.queryByLabelText('Nama Lengkap')).toBeNull();
  });

  test('busy while signing in, then the failure in its text form; the fields stay', async () => {
    useAppStore.setState(initialState());
    let release!: () => void;
    vi.stubGlobal('fetch', () => new Promise<Response>((_res, rej) => { release = () => rej(new TypeError('Failed to fetch')); }));
    render(<LoginPage />);
    type('Email', 'x@y.z');
    type('Password', 'secret1');
    fireEvent.click(screen.getByRole('button', { name: 'Masuk' }));
    const busy = screen.getByRole('button', { name: 'Memproses...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    await act(async () => release());
    await screen.findByText('Error: Akun tidak ditemukan. Silakan daftar terlebih dahulu.');
    expect((screen.getByRole('button', { name: 'Masuk' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('x@y.z');
  });

  test('Enter pressed twice before the page redraws sends one sign-in', async () => {
    useAppStore.setState(initialState());
    const fetchMock = vi.fn(() => new Promise<Response>(() => {}));
    vi.stubGlobal('fetch', fetchMock);
    render(<LoginPage />);
    type('Email', 'x@y.z');
    type('Password', 'secret1');
    const password = screen.getByLabelText('Password');
    act(() => {
      fireEvent.keyDown(password, { key: 'Enter' });
      fireEvent.keyDown(password, { key: 'Enter' });
    });
    await waitFor(() => expect(fetchMock).toHaveBeenCalled());
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe('dialog helpers', () => {
  test.each([
    ['title only', 'Hapus?', 'Yes', 'YesNo', true],
    ['title only, No', 'Hapus?', 'No', 'YesNo', false],
    ['okLabel only', { okLabel: 'Hapus' }, 'Yes', { OkCancelCustom: ['Hapus', 'No'] }, true],
    ['okLabel only, cancel', { okLabel: 'Hapus' }, 'No', { OkCancelCustom: ['Hapus', 'No'] }, false],
    ['cancelLabel only', { cancelLabel: 'Batal' }, 'Yes', { OkCancelCustom: ['Yes', 'Batal'] }, true],
    ['cancelLabel only, cancel', { cancelLabel: 'Batal' }, 'No', { OkCancelCustom: ['Yes', 'Batal'] }, false],
  ])('confirmDialog with %s', async (_name, second, answer, buttons, expected) => {
    const backend = installBackend({ 'shell:dialog.ask': () => answer });
    await expect(confirmDialog('Yakin?', second as any)).resolves.toBe(expected);
    expect(backend.calls[0].args.buttons).toEqual(buttons);
    expect(backend.calls[0].args.message).toBe('Yakin?');
  });

  test.each([
    [undefined, undefined],
    ['OkCancel', 'OkCancel'],
    [{ ok: 'A', cancel: 'B' }, { OkCancelCustom: ['A', 'B'] }],
    [{ yes: 'Y', no: 'N', cancel: 'C' }, { YesNoCancelCustom: ['Y', 'N', 'C'] }],
    [{ ok: 'A' }, { OkCustom: 'A' }],
    [{ yes: 'Y', no: 'N' }, undefined],
  ])('button set %j → %j', (given, sent) => {
    expect(buttonSet(given as any)).toEqual(sent);
  });

  test('a message without a choice returns at once with the default button', async () => {
    const backend = installBackend({ 'shell:dialog.message': () => null });
    await expect(messageDialog('Tersimpan', { title: 'Info', kind: 'info', buttons: { yes: 'Y', no: 'N' } as any })).resolves.toBe('Ok');
    expect(backend.calls[0]).toEqual({ cmd: 'shell:dialog.message', args: { message: 'Tersimpan', title: 'Info', kind: 'info' } });
  });

  test('file dialogs pass their options and answer the path or null; failures reject', async () => {
    const backend = installBackend({
      'shell:dialog.open': (a) => (a.filters ? '/tmp/produk.xlsx' : null),
      'shell:dialog.save': () => { throw 'Dialog gagal'; },
    });
    const filters = [{ name: 'Excel', extensions: ['xlsx', 'csv'] }];
    await expect(openFileDialog({ filters, multiple: false })).resolves.toBe('/tmp/produk.xlsx');
    await expect(openFileDialog()).resolves.toBeNull();
    await expect(saveFileDialog({ defaultPath: 'neraca.pdf' })).rejects.toBe('Dialog gagal');
    expect(backend.calls[0].args).toEqual({ filters, multiple: false });
    expect(Object.isFrozen(backend.calls[0].args)).toBe(true);
  });

  test('alertFailure shows the prefix and the error text', async () => {
    const backend = installBackend({ 'shell:dialog.message': () => null });
    alertFailure('Akun 1100 tidak ditemukan');
    alertFailure(new Error('disk full'), 'Gagal menyimpan: ');
    await waitFor(() => expect(backend.calls).toHaveLength(2));
    expect(backend.calls.map((c) => c.args.message)).toEqual(['Gagal: Akun 1100 tidak ditemukan', 'Gagal menyimpan: disk full']);
  });
});

describe('activity page', () => {
  const ORG = seed<Organization>({ id: 'org-1', name: 'Toko' });
  const row = (id: string, action: string, entity_type: string, description: string) => ({
    id, organization_id: 'org-1', timestamp: '2025-03-04T05:06:07.123+00:00', action, entity_type, entity_id: null, description, user_id: null,
  });

  test('lists the rows with their labels, asking for the 200 newest', async () => {
    useAppStore.setState({ ...initialState(), organization: ORG });
    const backend = installBackend({
      list_audit_log: () => [
        row('1', 'create', 'journal', 'Jurnal #JU-0001: Setoran modal'),
        row('2', 'delete', 'fixed_asset', 'Hapus aset + reversal jurnal penyusutan'),
        row('3', 'archive', 'invoice', 'Faktur INV-1'),
      ],
    });
    const { container } = render(<AuditPage />);
    expect(screen.getByText('Memuat...')).toBeTruthy();
    await screen.findByText('Jurnal #JU-0001: Setoran modal');
    expect(backend.calls[0].args).toEqual({ organizationId: 'org-1', limit: 200 });
    const cells = [...container.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].slice(1).map((td) => td.textContent));
    expect(cells).toEqual([
      ['Buat', 'Jurnal', 'Jurnal #JU-0001: Setoran modal'],
      ['Hapus', 'Aset Tetap', 'Hapus aset + reversal jurnal penyusutan'],
      ['archive', 'Faktur', 'Faktur INV-1'],
    ]);
  });

  // Every record type the backend writes an audit row for, with the word the page shows.
  test('every record type the backend logs reads as a word, never as its code', async () => {
    const types = [
      ['journal', 'Jurnal'],
      ['adjustment', 'Penyesuaian'],
      ['contact', 'Kontak'],
      ['invoice', 'Faktur'],
      ['bill', 'Tagihan'],
      ['expense', 'Biaya'],
      ['product', 'Produk'],
      ['fixed_asset', 'Aset Tetap'],
    ];
    useAppStore.setState({ ...initialState(), organization: ORG });
    installBackend({ list_audit_log: () => types.map(([type], i) => row(String(i), 'create', type, `baris ${i}`)) });
    const { container } = render(<AuditPage />);
    await screen.findByText('baris 0');
    const shown = [...container.querySelectorAll('tbody td.audit-type')].map((td) => td.textContent);
    expect(shown).toEqual(types.map(([, label]) => label));
  });

  test('no rows, or a failed first load, shows the empty state', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useAppStore.setState({ ...initialState(), organization: ORG });
    installBackend({ list_audit_log: () => { throw 'database is locked'; } });
    render(<AuditPage />);
    expect(await screen.findByText('Belum ada aktivitas')).toBeTruthy();
    expect(console.error).toHaveBeenCalled();
  });

  test('time column: local date and time, or the text itself when it is not a time', () => {
    const text = formatDateTime('2025-03-04T05:06:07+00:00');
    const d = new Date('2025-03-04T05:06:07+00:00');
    expect(text).toBe(
      `${d.toLocaleDateString('id-ID', { day: '2-digit', month: 'short', year: 'numeric' })} ${d.toLocaleTimeString('id-ID', { hour: '2-digit', minute: '2-digit' })}`,
    );
    expect(formatDateTime('bukan waktu')).toBe('bukan waktu');
  });
});

describe('settings page', () => {
  // Each button that asks first is busy from its press until its handler is done, a declined
  // question included: the end of aria-busy is when a "No" has been dealt with.
  test.each([
    ['Ganti Organisasi', () => {}],
    ['Tarik Data dari Cloud', () => {}],
    ['Import Data Sampel', () => type('Skenario data sampel', 'restoran-kuliner')],
    ['Hapus Semua Data', () => {}],
    ['Hapus Organisasi', () => {}],
  ])('"%s" is busy until its declined question is dealt with, and does nothing else', async (name, prepare) => {
    let answer: (value: string) => void = () => {};
    const backend = installBackend({ 'shell:dialog.ask': () => new Promise((resolve) => (answer = resolve)) });
    const reload = vi.spyOn(pageReload, 'reload').mockImplementation(() => {});
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    useAppStore.setState({ ...initialState(), user: { id: 'u' }, organization: seed<Organization>({ id: 'o', name: 'T' }) });
    render(<SettingsPage />);
    prepare();
    const button = screen.getByRole('button', { name });
    expect(button.getAttribute('aria-busy')).toBeNull();
    fireEvent.click(button);
    await waitFor(() => expect(backend.names()).toEqual(['shell:dialog.ask']));
    expect(button.getAttribute('aria-busy')).toBe('true');
    answer('No');
    await waitFor(() => expect(button.getAttribute('aria-busy')).toBeNull());
    expect(backend.names()).toEqual(['shell:dialog.ask']);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
    expect(useAppStore.getState().organization?.id).toBe('o');
    reload.mockRestore();
  });

  test('fallback texts for a nameless user and an organization without currency', () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u' }, organization: seed<Organization>({ id: 'o', name: 'Toko', business_type: 'dagang' }) });
    render(<SettingsPage />);
    expect(screen.getByTestId('settings-user-name').textContent).toBe('User');
    expect(screen.getByTestId('settings-user-email').textContent).toBe('-');
    expect(screen.getByTestId('settings-org-type').textContent).toBe('Perdagangan · IDR');
    expect((screen.getByLabelText('Nama Usaha') as HTMLInputElement).value).toBe('Toko');
    expect((screen.getByLabelText('Mata Uang') as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText('v0.2.9')).toBeTruthy();
  });

  test('the theme switch toggles and its text follows', () => {
    useAppStore.setState({ ...initialState(), user: { id: 'u' }, organization: seed<Organization>({ id: 'o', name: 'T' }) });
    render(<SettingsPage />);
    const sw = screen.getByRole('switch');
    expect(screen.getByText('Nonaktif — tema terang')).toBeTruthy();
    fireEvent.click(sw);
    expect(screen.getByText('Aktif — tema gelap')).toBeTruthy();
    expect(localStorage.getItem('brivel-theme')).toBe('dark');
    fireEvent.click(sw);
    expect(useAppStore.getState().theme).toBe('light');
  });

  test('declining the switch changes nothing; accepting deletes, clears and reloads', async () => {
    const reload = vi.spyOn(pageReload, 'reload').mockImplementation(() => {});
    let answer = 'No';
    const backend = installBackend({ 'shell:dialog.ask': () => answer, delete_organization: () => { throw 'gagal'; } });
    useAppStore.setState({ ...initialState(), user: { id: 'u' }, organization: seed<Organization>({ id: 'o', name: 'T' }) });
    render(<SettingsPage />);
    fireEvent.click(screen.getByText('Ganti Organisasi'));
    await waitFor(() => expect(backend.calls).toHaveLength(1));
    expect(backend.calls[0].args).toMatchObject({ title: 'Ganti Organisasi', kind: 'warning' });
    expect(useAppStore.getState().organization).not.toBeNull();
    expect(reload).not.toHaveBeenCalled();

    answer = 'Yes';
    fireEvent.click(screen.getByText('Ganti Organisasi'));
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(backend.calls[2]).toEqual({ cmd: 'delete_organization', args: { organizationId: 'o' } });
    expect(useAppStore.getState().organization).toBeNull();
  });

  test('"Keluar" signs out', () => {
    localStorage.setItem('brivel-user', '{"id":"u"}');
    useAppStore.setState({ ...initialState(), organization: seed<Organization>({ id: 'o', name: 'T' }) });
    render(<SettingsPage />);
    fireEvent.click(screen.getByText('Keluar'));
    expect(useAppStore.getState().user).toBeNull();
    expect(localStorage.getItem('brivel-user')).toBeNull();
  });
});
