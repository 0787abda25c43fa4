// The settings page's sample-data fold-out rendered for real against a fake bridge and a
// fake fetch that serves the scenario files shipped in public/sample-data.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { SampleDataSection } from '../pages/settings/SampleDataSection';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { initialState, useAppStore } from '../store';
import { installBackend, type Handler } from './fakeBackend';

const shipped = (path: string) => readFileSync(resolve(__dirname, '../public' + path), 'utf8');

/** What the backend answers for a document: the counts of its six lists. */
function summaryOf(text: string) {
  const d = JSON.parse(text);
  return (
    `Berhasil import data sampel: ${d.contacts.length} kontak, ${d.products.length} produk, ${d.journals.length} jurnal, ` +
    `${d.invoices.length} faktur, ${d.bills.length} tagihan, ${d.bank_transactions.length} transaksi bank.`
  );
}

let fetchMock: ReturnType<typeof vi.fn>;
const onScreen = { id: 'org-layar', name: 'Toko Layar', business_type: 'dagang' };
beforeEach(() => {
  fetchMock = vi.fn(async (path: string) => ({ status: 200, text: async () => shipped(path) }));
  vi.stubGlobal('fetch', fetchMock);
  useAppStore.setState({ ...initialState(), organization: onScreen as never });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function backend(extra: Record<string, Handler> = {}, answer = 'Yes') {
  return installBackend({
    import_sample_json: ({ jsonContent }) => summaryOf(jsonContent),
    remove_sample_data: () => 'Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.',
    'shell:dialog.ask': () => answer,
    'shell:dialog.message': () => null,
    ...extra,
  });
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const choose = (id: string) => fireEvent.change(screen.getByLabelText('Skenario data sampel'), { target: { value: id } });
const message = () => screen.queryByTestId('sample-data-message');

/** A promise the test resolves by hand, to look at the card while a command runs. */
function gate<T>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (open = resolve));
  return { promise, open };
}

describe('sample data card', () => {
  test('lists the three scenarios and enables import only once one is chosen', () => {
    backend();
    render(<SampleDataSection />);
    expect(screen.getByText('Data Sampel (untuk demo/testing)').tagName).toBe('SUMMARY');
    expect((screen.getByTestId('sample-data-section') as HTMLDetailsElement).open).toBe(false);
    const options = Array.from((screen.getByLabelText('Skenario data sampel') as HTMLSelectElement).options).map((o) => [
      o.value,
      o.textContent,
    ]);
    expect(options).toEqual([
      ['', '— Pilih skenario —'],
      ['toko-perdagangan', '🏪 Toko Sembako Berkah Jaya — Perdagangan (Rp 394 jt/thn)'],
      ['restoran-kuliner', '🍜 Rumah Makan Sari Rasa — Kuliner (Rp 333 jt/thn)'],
      ['jasa-konsultan', '💻 Nusa Digital Solusi — Jasa IT (Rp 409 jt/thn)'],
    ]);
    // The business names are those the shipped files' meta names begin with.
    for (const [id, label] of options.slice(1)) {
      const meta = JSON.parse(shipped(`/sample-data/${id}.json`)).meta;
      expect(label).toContain(meta.name.replace(/ \(12 bulan\)$/, ''));
    }
    expect(button('Import Data Sampel').disabled).toBe(true);
    choose('jasa-konsultan');
    expect(button('Import Data Sampel').disabled).toBe(false);
    choose('');
    expect(button('Import Data Sampel').disabled).toBe(true);
  });

  test('imports the chosen file unchanged after a Yes and shows the summary in the success colour', async () => {
    const pending = gate<void>();
    const b = backend({
      import_sample_json: async ({ jsonContent }) => {
        await pending.promise;
        return summaryOf(jsonContent);
      },
    });
    render(<SampleDataSection />);
    choose('restoran-kuliner');
    fireEvent.click(button('Import Data Sampel'));

    await waitFor(() => expect(button('Mengimpor data...').disabled).toBe(true));
    expect(button('Hapus Semua Data').disabled).toBe(true);
    const ask = b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args;
    // The question names whose books are replaced, and by what.
    expect(ask.message).toBe(
      'Semua data transaksi organisasi "Toko Layar" (jurnal, faktur, tagihan, pembayaran, kontak, produk, aset tetap, ' +
        'rekening dan mutasi bank, tutup buku) akan DIHAPUS dan diganti dengan data sampel ' +
        '🍜 Rumah Makan Sari Rasa — Kuliner (Rp 333 jt/thn).\n\n' +
        'Organisasi ini beserta daftar akunnya, dan organisasi lain, tetap tersimpan.\n\nLanjutkan?',
    );
    expect(ask.title).toBe('Import Data Sampel');
    expect(ask.kind).toBe('warning');
    expect(fetchMock).toHaveBeenCalledWith('/sample-data/restoran-kuliner.json');
    const sent = b.calls.find((c) => c.cmd === 'import_sample_json')!.args;
    expect(sent).toEqual({ organizationId: 'org-layar', jsonContent: shipped('/sample-data/restoran-kuliner.json') });

    await act(async () => pending.open());
    await waitFor(() => expect(message()?.textContent).toBe(
      'Berhasil import data sampel: 9 kontak, 8 produk, 49 jurnal, 25 faktur, 20 tagihan, 39 transaksi bank.',
    ));
    expect(message()!.style.color).toContain('--color-success');
    expect(button('Import Data Sampel').disabled).toBe(false);
    expect((screen.getByLabelText('Skenario data sampel') as HTMLSelectElement).value).toBe('restoran-kuliner');
    expect(b.names()).not.toContain('shell:dialog.message');
  });

  test('offers no import while no organization is on screen', () => {
    const b = backend();
    useAppStore.setState({ ...initialState(), organization: null });
    render(<SampleDataSection />);
    choose('jasa-konsultan');
    expect(button('Import Data Sampel').disabled).toBe(true);
    fireEvent.click(button('Import Data Sampel'));
    expect(b.names()).not.toContain('shell:dialog.ask');
  });

  test('answering No changes nothing and keeps the last message', async () => {
    const b = backend();
    render(<SampleDataSection />);
    choose('toko-perdagangan');
    fireEvent.click(button('Import Data Sampel'));
    await waitFor(() => expect(message()).not.toBeNull());
    const before = message()!.textContent;

    const no = backend({}, 'No');
    fireEvent.click(button('Import Data Sampel'));
    fireEvent.click(button('Hapus Semua Data'));
    await waitFor(() => expect(no.names().filter((n) => n === 'shell:dialog.ask')).toHaveLength(2));
    expect(no.names()).not.toContain('import_sample_json');
    expect(no.names()).not.toContain('remove_sample_data');
    expect(message()!.textContent).toBe(before);
    expect(b.names().filter((n) => n === 'import_sample_json')).toHaveLength(1);
  });

  test.each([
    ['a command error', () => backend({ import_sample_json: () => { throw 'Belum ada organisasi.'; } }), 'Gagal: Belum ada organisasi.', true],
    ['a failed fetch', () => {
      fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
      return backend();
    }, 'Gagal: Failed to fetch', false],
  ])('%s shows as the message in the danger colour, without a dialog', async (_name, setup, text, called) => {
    const b = setup();
    render(<SampleDataSection />);
    choose('jasa-konsultan');
    fireEvent.click(button('Import Data Sampel'));
    await waitFor(() => expect(message()?.textContent).toBe(text));
    expect(message()!.style.color).toBe('var(--color-danger)');
    expect(b.names().includes('import_sample_json')).toBe(called);
    expect(b.names()).not.toContain('shell:dialog.message');
    expect(button('Import Data Sampel').disabled).toBe(false);
  });

  test('removes the built-in sample rows after a Yes', async () => {
    const pending = gate<string>();
    const b = backend({ remove_sample_data: () => pending.promise });
    render(<SampleDataSection />);
    fireEvent.click(button('Hapus Semua Data'));
    await waitFor(() => expect(button('Menghapus...').disabled).toBe(true));
    expect(button('Import Data Sampel').disabled).toBe(true);
    const ask = b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args;
    expect(ask.message).toBe(
      'Data sampel (kontak, produk, jurnal, faktur, tagihan, bank yang dibuat seed) akan dihapus.\n\nData yang Anda buat sendiri tetap aman.\n\nLanjutkan?',
    );
    expect(ask.title).toBe('Hapus Data Sampel');
    expect(b.calls.find((c) => c.cmd === 'remove_sample_data')!.args ?? {}).toEqual({});

    await act(async () => pending.open('Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.'));
    await waitFor(() => expect(message()?.textContent).toBe('Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.'));
    expect(button('Hapus Semua Data').disabled).toBe(false);
  });

  test('stands fifth on the settings page, between cloud sync and team invitations', () => {
    installBackend({ 'shell:dialog.ask': () => 'No' });
    useAppStore.setState({ ...initialState(), user: { id: 'u', name: 'Ani', email: 'a@b.c' } as never, organization: { id: 'o', name: 'Toko', business_type: 'dagang' } as never });
    const { container } = render(<SettingsPage />);
    const text = container.textContent ?? '';
    const at = (s: string) => text.indexOf(s);
    expect(at('Sinkronisasi Cloud')).toBeGreaterThan(-1);
    expect(at('Sinkronisasi Cloud')).toBeLessThan(at('Data Sampel (untuk demo/testing)'));
    expect(at('Data Sampel (untuk demo/testing)')).toBeLessThan(at('Tim & Undangan'));
  });
});
