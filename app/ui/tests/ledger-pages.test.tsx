// The general-ledger pages rendered for real against a fake bridge: the journal form's
// balance check and validation, the journal list with voiding and its pager, the onboarding
// steps, the chart of accounts, recurring transactions and the danger zone.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { JournalPage } from '../pages/journal/JournalPage';
import { balanceOf, suggestionTarget, type FormRow } from '../pages/journal/journalForm';
import { OnboardingWizard } from '../pages/onboarding/OnboardingWizard';
import { ChartOfAccountsPage } from '../pages/accounts/ChartOfAccountsPage';
import { ScheduledPage } from '../pages/scheduled/ScheduledPage';
import { firstOfThisMonth } from '../pages/scheduled/useScheduled';
import { DangerZoneCard } from '../pages/settings/DangerZoneCard';
import { getSyncQueue } from '../syncClient';
import { initialState, useAppStore } from '../store';
import { installBackend, seed, type Handler } from './fakeBackend';
import type { Account, Organization } from '../contract';

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju', business_type: 'dagang' });

const acc = (code: string, name: string, account_type: string) => seed<Account>({ id: `acc-${code}`, organization_id: ORG.id, code, name, account_type });

const ACCOUNTS = [
  acc('1-1000', 'Kas', 'asset'),
  acc('1-5000', 'Perlengkapan', 'asset'),
  acc('2-1000', 'Utang Usaha', 'liability'),
  acc('3-1000', 'Modal Pemilik', 'equity'),
  acc('4-1000', 'Pendapatan Usaha', 'revenue'),
  acc('5-1002', 'Beban Listrik', 'expense'),
  acc('5-2000', 'Harga Pokok Penjualan', 'expense'),
];

afterEach(() => {
  vi.useRealTimers();
});

function withOrg() {
  useAppStore.setState({ ...initialState(), user: { id: 'u' } as never, organization: ORG, accounts: ACCOUNTS });
}

/** A bridge with the ledger commands the pages read; `extra` overrides or adds commands. */
function backend(extra: Record<string, Handler> = {}) {
  const list = extra.list_journal_entries ?? (() => []);
  return installBackend({
    list_accounts: () => ACCOUNTS,
    list_journal_entries: () => [],
    // The organization's count of entries: here the rows of a list that fits one page.
    get_dashboard_metrics: async () => ({ recent_entries_count: ((await list({ page: 1 })) as unknown[]).length }),
    get_journal_sync_payload: () => null,
    // The backend's record of a row after a write: here the row's id and what the write was.
    get_sync_record: ({ entityType, entityId, action }) => ({
      entity_type: entityType,
      entity_id: entityId,
      action,
      data: action === 'void' ? { organization_id: 'org-1', reversal_date: '2026-01-20' } : { id: entityId },
      timestamp: '',
    }),
    get_ai_suggestions: () => ({ suggestions: [] }),
    preview_void_journal_entry: () => ({ refusal: null, also_undone: [] }),
    'shell:dialog.message': () => null,
    'shell:dialog.ask': () => 'Yes',
    ...extra,
  });
}

const messagesOf = (b: ReturnType<typeof installBackend>) => b.calls.filter((c) => c.cmd === 'shell:dialog.message').map((c) => c.args.message);

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

function row(id: number, accountId: string, debit: number, credit: number): FormRow {
  return { id, accountId, description: '', debit, credit };
}

describe('journal form arithmetic', () => {
  test.each([
    // rows, balanced, empty
    [[row(1, '', 0, 0), row(2, '', 0, 0)], false, true],
    [[row(1, 'a', 100, 0), row(2, 'b', 0, 100)], true, false],
    [[row(1, 'a', 100, 0), row(2, '', 0, 100)], true, false], // no account still counts
    [[row(1, 'a', 100, 0), row(2, 'b', 0, 99)], false, false],
    [[row(1, 'a', 0, 100), row(2, 'b', 100, 0)], true, false],
    [[row(1, 'a', 0, 100), row(2, 'b', 0, 0)], false, false], // credits only never balance
    [[row(1, 'a', 100, 0), row(2, 'b', 0, 100), row(3, 'c', NaN, 0)], false, false], // a field not read holds the save
  ])('rows %j: balanced %s, empty %s', (rows, balanced, empty) => {
    const b = balanceOf(rows);
    expect([b.balanced, b.empty]).toEqual([balanced, empty]);
  });

  test.each([
    // position, rows, target index
    ['debit', [row(1, '', 0, 0), row(2, '', 0, 0)], 0],
    ['debit', [row(1, '', 0, 5), row(2, '', 0, 0)], 1],
    ['debit', [row(1, 'a', 0, 0), row(2, '', 0, 5)], 1], // no row without a credit: first free row
    ['kredit', [row(1, '', 0, 0), row(2, '', 0, 0)], 1], // never the first row when another fits
    ['kredit', [row(1, '', 0, 0), row(2, '', 5, 0)], 0],
    [undefined, [row(1, 'a', 0, 0), row(2, '', 0, 0)], 1],
    ['debit', [row(1, 'a', 0, 0), row(2, 'b', 0, 0)], -1],
  ] as const)('a %s suggestion on %j goes to row %i', (position, rows, index) => {
    expect(suggestionTarget([...rows], position)).toBe(index);
  });
});

async function openJournalForm() {
  render(<JournalPage />);
  fireEvent.click(await screen.findByRole('button', { name: '+ Buat Jurnal Pertama' }));
}

describe('journal form', () => {
  test('the balance indicator follows the amounts and "Simpan Jurnal" waits for a balance and a description', async () => {
    withOrg();
    backend();
    await openJournalForm();
    const indicator = screen.getByTestId('balance-indicator');
    expect(indicator.textContent).toBe('Masukkan nilai debit dan kredit');
    expect(indicator.className).toBe('balance-indicator');
    expect(screen.getByText('Isi keterangan dulu')).toBeTruthy();

    type('Debit baris 1', '1.500.000');
    expect(input('Debit baris 1').value).toBe('1.500.000');
    type('Kredit baris 2', '1.450.000');
    expect(indicator.textContent).toBe(`✕ Selisih: Rp ${(50000).toLocaleString('id-ID')}`);
    expect(indicator.className).toBe('balance-indicator unbalanced');
    expect(screen.getByTestId('total-debit').textContent).toBe((1500000).toLocaleString('id-ID'));

    type('Kredit baris 2', '1500000');
    expect(indicator.textContent).toBe('✓ Seimbang');
    expect(indicator.className).toBe('balance-indicator balanced');
    expect(button('Simpan Jurnal').disabled).toBe(true); // still no description
    type('Keterangan *', 'Setoran modal');
    expect(button('Simpan Jurnal').disabled).toBe(false);
    expect(screen.queryByText('Isi keterangan dulu')).toBeNull();

    // Letters are refused in words and hold the save; the text stays for the user to mend.
    type('Debit baris 1', 'abc');
    expect(input('Debit baris 1').value).toBe('abc');
    expect(screen.getByRole('alert').textContent).toBe('Hanya angka, titik pemisah ribuan dan koma desimal, contoh 1.500.000,50.');
    expect(button('Simpan Jurnal').disabled).toBe(true);

    // Sen balance as typed on either side.
    type('Debit baris 1', '1.500,50');
    type('Kredit baris 2', '1500,5');
    expect(indicator.textContent).toBe('✓ Seimbang');
    expect(screen.getAllByText('Dibaca Rp 1.500,5')).toHaveLength(2);
    expect(button('Simpan Jurnal').disabled).toBe(false);
  });

  test('hints name the usual side of the chosen account; rows can be added and removed down to two', async () => {
    withOrg();
    backend();
    await openJournalForm();
    fireEvent.change(screen.getByLabelText('Akun baris 1'), { target: { value: 'acc-4-1000' } });
    type('Debit baris 1', '10');
    fireEvent.change(screen.getByLabelText('Akun baris 2'), { target: { value: 'acc-1-1000' } });
    type('Kredit baris 2', '10');
    expect(screen.getByText('Saran: isi di Kredit')).toBeTruthy();
    expect(screen.getByText('Saran: isi di Debit')).toBeTruthy();

    const removers = () => screen.getAllByRole('button', { name: 'Hapus baris' }) as HTMLButtonElement[];
    expect(removers().map((b) => b.disabled)).toEqual([true, true]);
    fireEvent.click(button('+ Tambah Baris'));
    expect(screen.getAllByTestId('journal-row')).toHaveLength(3);
    expect(removers().every((b) => !b.disabled)).toBe(true);
    fireEvent.click(removers()[2]);
    expect(screen.getAllByTestId('journal-row')).toHaveLength(2);
  });

  test('saving sends only rows with an account and an amount, shows the warnings, then resets and lists', async () => {
    withOrg();
    let entries: unknown[] = [];
    const b = backend({
      list_journal_entries: () => entries,
      create_journal_entry: ({ input: inp }) => {
        entries = [{ id: 'je-1', entry_number: 1, date: inp.date, description: inp.description, lines: inp.lines, is_voided: false, warnings: [] }];
        return { id: 'je-1', warnings: ['Saldo Kas (1-1000) menjadi negatif: Rp -100'] };
      },
    });
    await openJournalForm();
    type('Keterangan *', 'Bayar listrik');
    fireEvent.change(screen.getByLabelText('Akun baris 1'), { target: { value: 'acc-5-1002' } });
    type('Debit baris 1', '100');
    fireEvent.change(screen.getByLabelText('Akun baris 2'), { target: { value: 'acc-1-1000' } });
    type('Kredit baris 2', '100');
    fireEvent.click(button('+ Tambah Baris'));
    fireEvent.click(button('Simpan Jurnal'));

    await screen.findByText('1 entri jurnal tercatat');
    const sent = b.calls.find((c) => c.cmd === 'create_journal_entry')!.args.input;
    expect(sent).toEqual({
      organization_id: ORG.id,
      date: new Date().toISOString().slice(0, 10),
      description: 'Bayar listrik',
      lines: [
        { account_id: 'acc-5-1002', debit_amount: 100, credit_amount: 0 },
        { account_id: 'acc-1-1000', debit_amount: 0, credit_amount: 100 },
      ],
    });
    expect(messagesOf(b)).toEqual(['⚠️ Peringatan:\nSaldo Kas (1-1000) menjadi negatif: Rp -100\n\nJurnal tetap tersimpan.']);

    fireEvent.click(button('+ Jurnal Baru'));
    expect(input('Keterangan *').value).toBe('');
    expect(screen.getAllByTestId('journal-row')).toHaveLength(2);
  });

  test('a refused entry is reported as "Gagal menyimpan: " and the form stays as it was', async () => {
    withOrg();
    const b = backend({
      create_journal_entry: () => {
        throw 'Debit dan kredit tidak seimbang';
      },
    });
    await openJournalForm();
    type('Keterangan *', 'Beli ATK');
    fireEvent.change(screen.getByLabelText('Akun baris 1'), { target: { value: 'acc-1-5000' } });
    type('Debit baris 1', '100');
    type('Kredit baris 2', '100'); // no account: counted but not sent
    fireEvent.click(button('Simpan Jurnal'));

    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal menyimpan: Debit dan kredit tidak seimbang']));
    expect(b.calls.find((c) => c.cmd === 'create_journal_entry')!.args.input.lines).toHaveLength(1);
    expect(input('Keterangan *').value).toBe('Beli ATK');
    expect(input('Kredit baris 2').value).toBe('100');
    expect(button('Simpan Jurnal').disabled).toBe(false);
  });

  test('suggestions are asked 500 ms after the third character, once', async () => {
    vi.useFakeTimers();
    withOrg();
    const b = backend({
      get_ai_suggestions: () => ({
        suggestions: [{ account_id: 'acc-5-1002', account_code: '5-1002', account_name: 'Beban Listrik', confidence: 0.9, position: 'debit' }],
      }),
    });
    render(<JournalPage />);
    await act(async () => {
      await vi.runOnlyPendingTimersAsync();
    });
    fireEvent.click(screen.getByRole('button', { name: '+ Jurnal Baru' }));
    type('Keterangan *', 'Li');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(b.names()).not.toContain('get_ai_suggestions');
    type('Keterangan *', 'Lis');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    type('Keterangan *', 'List');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(499);
    });
    expect(b.names()).not.toContain('get_ai_suggestions');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(b.calls.filter((c) => c.cmd === 'get_ai_suggestions').map((c) => c.args)).toEqual([
      { organizationId: ORG.id, description: 'List' },
    ]);

    const box = screen.getByTestId('journal-suggestions');
    fireEvent.click(within(box).getByRole('button'));
    expect((screen.getByLabelText('Akun baris 1') as HTMLSelectElement).value).toBe('acc-5-1002');
  });

  test('an assistant that fails leaves the form working without suggestions', async () => {
    vi.useFakeTimers();
    withOrg();
    const b = backend({
      get_ai_suggestions: () => {
        throw 'Unknown command: get_ai_suggestions';
      },
    });
    render(<JournalPage />);
    await act(async () => {
      await vi.runOnlyPendingTimersAsync();
    });
    fireEvent.click(screen.getByRole('button', { name: '+ Buat Jurnal Pertama' }));
    type('Keterangan *', 'Beli bensin');
    // The debounce runs out, the request goes and its refusal is dealt with, all inside act.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(b.calls.filter((c) => c.cmd === 'get_ai_suggestions').map((c) => c.args)).toEqual([
      { organizationId: ORG.id, description: 'Beli bensin' },
    ]);
    expect(screen.queryByTestId('journal-suggestions')).toBeNull();
    type('Debit baris 1', '100');
    expect(input('Debit baris 1').value).toBe('100');
  });
});

const entry = (n: number, extra: Record<string, unknown> = {}) => ({
  id: `je-${n}`,
  organization_id: ORG.id,
  entry_number: n,
  date: '2026-01-15',
  description: `Jurnal ${n}`,
  lines: [
    { id: `l-${n}-1`, account_id: 'acc-1-1000', debit_amount: 1000 * n, credit_amount: 0 },
    { id: `l-${n}-2`, account_id: 'acc-3-1000', debit_amount: 0, credit_amount: 1000 * n },
  ],
  is_voided: false,
  warnings: [],
  ...extra,
});

describe('journal list', () => {
  test('voiding asks first, then voids and reloads; a voided entry carries "BATAL"', async () => {
    withOrg();
    let list = [entry(1)];
    const b = backend({
      list_journal_entries: () => list,
      delete_journal_entry: ({ journalEntryId }) => {
        list = [
          entry(2, { description: '[KOREKSI] Pembatalan: Jurnal 1', source_type: 'reversal' }),
          entry(1, { description: '[BATAL] Jurnal 1', is_voided: true, id: journalEntryId }),
        ];
        return null;
      },
    });
    render(<JournalPage />);
    const first = await screen.findByText('Jurnal 1');
    expect(within(first.closest('tr')!).getAllByRole('cell').map((c) => c.textContent).slice(0, 5)).toEqual([
      '#1',
      '2026-01-15',
      'Jurnal 1',
      (1000).toLocaleString('id-ID'),
      (1000).toLocaleString('id-ID'),
    ]);
    fireEvent.click(screen.getByTitle('Batalkan'));
    await screen.findByText('[BATAL] Jurnal 1');

    const ask = b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args;
    expect([ask.message, ask.title, ask.kind]).toEqual([
      'Batalkan jurnal #1 "Jurnal 1"?\n\nJurnal akan ditandai BATAL dan dibuat jurnal koreksi otomatis (reversal).\n\nAudit trail tetap tersimpan.',
      'Batalkan Jurnal',
      'warning',
    ]);
    expect(b.calls.find((c) => c.cmd === 'delete_journal_entry')!.args).toEqual({ journalEntryId: 'je-1' });
    // The void travels from the backend's outbox, written with the void itself: the page
    // queues nothing of its own.
    expect(b.names()).not.toContain('get_sync_record');
    expect(getSyncQueue()).toEqual([]);
    const voided = screen.getByText('[BATAL] Jurnal 1').closest('tr')!;
    expect(within(voided).getByText('BATAL').className).toBe('badge badge-liability');
    expect(within(voided).queryByTitle('Batalkan')).toBeNull();
    expect(voided.style.textDecoration).toBe('line-through');
  });

  test('declining the question voids nothing; a refusal is shown as "Gagal: "', async () => {
    withOrg();
    let answer = 'No';
    const b = backend({
      list_journal_entries: () => [entry(1)],
      'shell:dialog.ask': () => answer,
      delete_journal_entry: () => {
        throw 'Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.';
      },
    });
    render(<JournalPage />);
    fireEvent.click(await screen.findByTitle('Batalkan'));
    await waitFor(() => expect(b.names()).toContain('shell:dialog.ask'));
    await new Promise((r) => setTimeout(r, 0));
    expect(b.names()).not.toContain('delete_journal_entry');

    answer = 'Yes';
    fireEvent.click(screen.getByTitle('Batalkan'));
    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal: Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.']));
    expect(getSyncQueue()).toEqual([]);
  });

  test('the question names what the void also undoes; a refused void is not asked about', async () => {
    withOrg();
    let preview: { refusal: string | null; also_undone: string[] } = {
      refusal: null,
      also_undone: ['Faktur INV-0002 ikut dibatalkan', 'Stok barang Faktur INV-0002 dikembalikan ke persediaan'],
    };
    const b = backend({
      list_journal_entries: () => [entry(1, { description: 'Faktur INV-0002', source_type: 'invoice' })],
      preview_void_journal_entry: () => preview,
      'shell:dialog.ask': () => 'No',
    });
    render(<JournalPage />);
    fireEvent.click(await screen.findByTitle('Batalkan'));
    await waitFor(() => expect(b.names()).toContain('shell:dialog.ask'));
    expect(b.calls.find((c) => c.cmd === 'preview_void_journal_entry')!.args).toEqual({ journalEntryId: 'je-1' });
    expect(b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args.message).toBe(
      'Batalkan jurnal #1 "Faktur INV-0002"?\n\n' +
        'Faktur INV-0002 ikut dibatalkan\nStok barang Faktur INV-0002 dikembalikan ke persediaan\n\n' +
        'Jurnal akan ditandai BATAL dan dibuat jurnal koreksi otomatis (reversal).\n\nAudit trail tetap tersimpan.',
    );

    const refusal = 'Faktur INV-0002 sudah memiliki pembayaran: jurnal #3 tanggal 2026-01-20 (Rp 50.000).';
    preview = { refusal, also_undone: [] };
    fireEvent.click(screen.getByTitle('Batalkan'));
    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal: ' + refusal]));
    expect(b.names().filter((n) => n === 'shell:dialog.ask')).toHaveLength(1);
    expect(b.names()).not.toContain('delete_journal_entry');
  });

  test('the pager asks the backend page by page; "Berikutnya" stops at a short page', async () => {
    withOrg();
    const b = backend({
      list_journal_entries: ({ page }) => (page === 1 ? Array.from({ length: 20 }, (_, i) => entry(23 - i)) : [3, 2, 1].map((n) => entry(n))),
      get_dashboard_metrics: () => ({ recent_entries_count: 23 }),
    });
    render(<JournalPage />);
    // The header counts the organization's entries, whichever page is shown.
    await screen.findByText('23 entri jurnal tercatat');
    expect(button('Sebelumnya').disabled).toBe(true);
    fireEvent.click(button('Berikutnya'));
    await screen.findByText('Halaman 2');
    // The shown page keeps its rows until the next page's answer lands (a busy machine may
    // draw the new number first).
    await waitFor(() => expect(screen.getAllByTestId('journal-entry')).toHaveLength(3));
    screen.getByText('23 entri jurnal tercatat');
    expect(button('Berikutnya').disabled).toBe(true);
    expect(b.calls.filter((c) => c.cmd === 'list_journal_entries').map((c) => [c.args.page, c.args.pageSize])).toEqual([
      [1, 20],
      [2, 20],
    ]);
    fireEvent.click(button('Sebelumnya'));
    await screen.findByText('Halaman 1');
    await waitFor(() => expect(screen.getAllByTestId('journal-entry')).toHaveLength(20));
  });
});

describe('journal list loads', () => {
  test('a failed list shows as empty: logged on its own, alerted as "Gagal: " when it follows a void', async () => {
    withOrg();
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    let failing = false;
    const b = backend({
      list_journal_entries: () => {
        if (failing) throw 'database is locked';
        return [entry(1)];
      },
      delete_journal_entry: () => {
        failing = true;
        return null;
      },
    });
    const first = render(<JournalPage />);
    fireEvent.click(await screen.findByTitle('Batalkan'));
    await screen.findByText('Belum ada jurnal');
    expect(messagesOf(b)).toEqual(['Gagal: database is locked']);
    expect(err).not.toHaveBeenCalled();

    // Opened again, the page asks on its own: the failure is logged, not alerted.
    first.unmount();
    render(<JournalPage />);
    await waitFor(() => expect(err).toHaveBeenCalled());
    expect(messagesOf(b)).toHaveLength(1);
  });
});

describe('onboarding', () => {
  function startWizard(create: Handler) {
    const b = installBackend({ create_organization: create, 'shell:dialog.message': () => null });
    const onComplete = vi.fn();
    render(<OnboardingWizard onComplete={onComplete} />);
    return { b, onComplete };
  }

  const dots = () => screen.getAllByTestId('progress-dot').map((d) => d.className);

  test('three steps with the entries kept going back; the name goes as typed; onComplete after creation', async () => {
    const { b, onComplete } = startWizard(({ input: inp }) => ({ id: 'new', ...inp }));
    expect(dots()).toEqual(['progress-dot active', 'progress-dot', 'progress-dot']);
    expect(button('Lanjut').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Kembali' })).toBeNull();
    type('Nama Usaha *', '  ');
    expect(button('Lanjut').disabled).toBe(false); // blanks are a name
    type('Nama Usaha *', ' Kopi Senja ');
    fireEvent.click(button('Lanjut'));

    expect(screen.getByText('Jenis Usaha Anda')).toBeTruthy();
    expect(dots()).toEqual(['progress-dot active', 'progress-dot active', 'progress-dot']);
    expect(button('Lanjut').disabled).toBe(true);
    const cards = screen.getAllByRole('button', { pressed: false });
    expect(cards.map((c) => c.querySelector('strong')!.textContent)).toEqual(['Jasa', 'Perdagangan', 'Makanan & Minuman', 'Industri Kreatif']);
    fireEvent.click(screen.getByText('Makanan & Minuman'));
    fireEvent.click(button('Lanjut'));

    expect(screen.getByText('Daftar Akun Siap!')).toBeTruthy();
    expect(screen.getByText(/Kami telah menyiapkan/).textContent).toBe(
      'Kami telah menyiapkan struktur akun (Chart of Accounts) yang sesuai untuk usaha  Kopi Senja  di bidang Makanan & Minuman.',
    );
    expect(document.querySelectorAll('.coa-preview-item')).toHaveLength(5);

    fireEvent.click(button('Kembali'));
    expect(screen.getByText('Makanan & Minuman').closest('.business-type-card')!.className).toBe('business-type-card selected');
    fireEvent.click(button('Kembali'));
    expect(input('Nama Usaha *').value).toBe(' Kopi Senja ');
    fireEvent.click(button('Lanjut'));
    fireEvent.click(button('Lanjut'));
    fireEvent.click(button('Mulai Menggunakan'));

    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(b.calls.map((c) => c.args)).toEqual([{ input: { name: ' Kopi Senja ', business_type: 'makanan' } }]);
  });

  test('a failed creation shows "Gagal: " with the text, stays on the last step and never completes', async () => {
    const { b, onComplete } = startWizard(() => {
      throw 'database is locked';
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    type('Nama Usaha *', 'Bengkel Jaya');
    fireEvent.click(button('Lanjut'));
    fireEvent.click(screen.getByText('Jasa'));
    fireEvent.click(button('Lanjut'));
    fireEvent.click(button('Mulai Menggunakan'));

    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal: database is locked']));
    expect(onComplete).not.toHaveBeenCalled();
    expect(screen.getByText('Daftar Akun Siap!')).toBeTruthy();
    expect(button('Mulai Menggunakan').disabled).toBe(false);
    fireEvent.click(button('Kembali'));
    fireEvent.click(button('Kembali'));
    expect(input('Nama Usaha *').value).toBe('Bengkel Jaya');
  });
});

describe('chart of accounts', () => {
  test('groups by type in code order, each group collapses on its own', () => {
    withOrg();
    backend();
    render(<ChartOfAccountsPage />);
    expect(screen.getByText(`Struktur akun keuangan usaha Anda (${ACCOUNTS.length} akun)`)).toBeTruthy();
    const groupRows = ['asset', 'liability', 'equity', 'revenue', 'expense'].map((t) => screen.getByTestId(`coa-group-${t}`));
    expect(groupRows.map((r) => r.querySelector('.coa-code')!.textContent)).toEqual(['ASSET', 'LIABILITY', 'EQUITY', 'REVENUE', 'EXPENSE']);
    expect(screen.getAllByTestId('coa-account-asset').map((r) => r.querySelector('.coa-code')!.textContent)).toEqual(['1-1000', '1-5000']);
    // Each account's type in Indonesian, as its group names it.
    expect(within(screen.getAllByTestId('coa-account-expense')[0]).getByText('Beban').className).toBe('badge badge-expense');
    expect(within(screen.getAllByTestId('coa-account-asset')[0]).getByText('Aset').className).toBe('badge badge-asset');

    fireEvent.click(groupRows[0]);
    expect(screen.queryAllByTestId('coa-account-asset')).toHaveLength(0);
    expect(screen.getByTestId('coa-group-asset').textContent).toContain('▶');
    expect(screen.getAllByTestId('coa-account-expense')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('coa-group-asset'));
    expect(screen.getAllByTestId('coa-account-asset')).toHaveLength(2);
  });

  test('adding an account: a refusal keeps the form filled; success closes it, resets it and refreshes', async () => {
    withOrg();
    let refuse = true;
    const b = backend({
      create_account: ({ input: inp }) => {
        if (refuse) throw 'UNIQUE constraint failed: accounts.organization_id, accounts.code';
        return { ...inp, id: 'acc-new', parent_id: null, is_active: true };
      },
    });
    render(<ChartOfAccountsPage />);
    fireEvent.click(button('+ Tambah Akun'));
    expect(button('Simpan').disabled).toBe(true);
    type('Kode Akun *', '5-1006');
    type('Nama Akun *', 'Beban Perawatan');
    expect((screen.getByLabelText('Tipe *') as HTMLSelectElement).value).toBe('expense');
    fireEvent.click(button('Simpan'));
    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal: UNIQUE constraint failed: accounts.organization_id, accounts.code']));
    expect(input('Kode Akun *').value).toBe('5-1006');
    expect(getSyncQueue()).toEqual([]);

    refuse = false;
    fireEvent.change(screen.getByLabelText('Tipe *'), { target: { value: 'liability' } });
    fireEvent.click(button('Simpan'));
    await waitFor(() => expect(screen.queryByText('Akun Baru')).toBeNull());
    expect(b.calls.filter((c) => c.cmd === 'create_account').at(-1)!.args).toEqual({
      input: { organization_id: ORG.id, code: '5-1006', name: 'Beban Perawatan', account_type: 'liability' },
    });
    expect(getSyncQueue()).toEqual([]); // the backend's outbox holds the new account
    expect(b.names().filter((n) => n === 'list_accounts').length).toBe(2); // on mount and after the save
    fireEvent.click(button('+ Tambah Akun'));
    expect([input('Kode Akun *').value, input('Nama Akun *').value, (screen.getByLabelText('Tipe *') as HTMLSelectElement).value]).toEqual([
      '',
      '',
      'expense',
    ]);
  });

  test('with no accounts the page points to onboarding', () => {
    useAppStore.setState({ ...initialState(), organization: ORG, accounts: [] });
    backend({ list_accounts: () => [] });
    render(<ChartOfAccountsPage />);
    expect(screen.getByText('Belum ada akun')).toBeTruthy();
  });
});

describe('recurring transactions', () => {
  const schedule = {
    id: 'st-1',
    organization_id: ORG.id,
    description: 'Listrik kantor',
    account_code: '5-1002',
    account_name: 'Beban Listrik',
    amount: 750000,
    frequency: 'monthly',
    day_of_month: 1,
    next_due_date: '2026-02-01',
    is_active: true,
    created_at: '2026-01-01T00:00:00Z',
  };

  test('a new schedule goes as monthly with the defaults; the form keeps its values after cancelling', async () => {
    withOrg();
    let list: unknown[] = [];
    const b = backend({
      list_scheduled_transactions: () => list,
      create_scheduled_transaction: () => {
        list = [schedule];
        return schedule;
      },
    });
    render(<ScheduledPage />);
    await screen.findByText('Belum ada transaksi berulang');
    fireEvent.click(screen.getAllByRole('button', { name: '+ Tambah Jadwal' })[0]);
    const days = within(screen.getByLabelText('Tanggal Jatuh Tempo (per bulan)')).getAllByRole('option');
    expect([days.length, days[0].textContent, days.at(-1)!.textContent]).toEqual([28, 'Tanggal 1', 'Tanggal 28']);
    expect(button('Simpan Jadwal').disabled).toBe(true);
    type('Keterangan *', 'Listrik kantor');
    type('Jumlah (Rp) *', '750000');
    fireEvent.click(button('Batal'));
    fireEvent.click(screen.getAllByRole('button', { name: '+ Tambah Jadwal' })[0]);
    // Shown again as the page writes amounts.
    expect([input('Keterangan *').value, input('Jumlah (Rp) *').value]).toEqual(['Listrik kantor', '750.000']);
    fireEvent.click(button('Simpan Jadwal'));

    await screen.findByText('Listrik kantor');
    expect(b.calls.find((c) => c.cmd === 'create_scheduled_transaction')!.args.input).toEqual({
      organization_id: ORG.id,
      description: 'Listrik kantor',
      account_code: '5-1002',
      amount: 750000,
      frequency: 'monthly',
      day_of_month: 1,
      start_date: firstOfThisMonth(),
    });
    const cells = within(screen.getByTestId('scheduled-row')).getAllByRole('cell').map((c) => c.textContent);
    expect(cells).toEqual(['Listrik kantor', 'Beban Listrik', `Rp ${(750000).toLocaleString('id-ID')}`, 'Tgl 1 / bulan', '2026-02-01', '']);
  });

  test('running shows the returned message; deleting asks first and sends only on Yes; failures say "Gagal: "', async () => {
    withOrg();
    let answer = 'No';
    const b = backend({
      list_scheduled_transactions: () => [schedule],
      run_scheduled_transactions: () => '0 transaksi berulang berhasil diproses.',
      'shell:dialog.ask': () => answer,
      delete_scheduled_transaction: () => {
        throw 'database is locked';
      },
    });
    render(<ScheduledPage />);
    await screen.findByText('Listrik kantor');
    fireEvent.click(button('Proses Jatuh Tempo'));
    expect((await screen.findByTestId('scheduled-run-message')).textContent).toBe('0 transaksi berulang berhasil diproses.');

    fireEvent.click(screen.getByTitle('Hapus'));
    await waitFor(() => expect(b.names()).toContain('shell:dialog.ask'));
    const ask = b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args;
    expect([ask.message, ask.title, ask.kind]).toEqual(['Hapus jadwal "Listrik kantor"?', 'Konfirmasi', 'warning']);
    await new Promise((r) => setTimeout(r, 0));
    expect(b.names()).not.toContain('delete_scheduled_transaction');

    answer = 'Yes';
    fireEvent.click(screen.getByTitle('Hapus'));
    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal: database is locked']));
    expect(screen.getByTestId('scheduled-run-message').textContent).toBe('0 transaksi berulang berhasil diproses.');
  });

  test('the start date defaults to the first of the local month', () => {
    expect(firstOfThisMonth(new Date(2026, 0, 31, 23, 30))).toBe('2026-01-01');
    expect(firstOfThisMonth(new Date(2025, 11, 1))).toBe('2025-12-01');
  });
});

describe('danger zone', () => {
  test('No deletes nothing; a refusal keeps the organization; Yes deletes it and empties the store', async () => {
    withOrg();
    let answer = 'No';
    let refuse = true;
    const b = backend({
      'shell:dialog.ask': () => answer,
      delete_organization: () => {
        if (refuse) throw 'FOREIGN KEY constraint failed';
        return null;
      },
    });
    render(<DangerZoneCard />);
    fireEvent.click(button('Hapus Organisasi'));
    await waitFor(() => expect(b.names()).toContain('shell:dialog.ask'));
    const ask = b.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args;
    expect([ask.message, ask.title, ask.kind]).toEqual([
      'PERINGATAN FINAL: Semua data organisasi "Toko Maju" akan dihapus permanen.\n\nAnda harus mengulang onboarding dari awal.\n\nYakin ingin menghapus?',
      'Hapus Organisasi',
      'warning',
    ]);
    await new Promise((r) => setTimeout(r, 0));
    expect(b.names()).not.toContain('delete_organization');
    expect(button('Hapus Organisasi').disabled).toBe(false);

    answer = 'Yes';
    fireEvent.click(button('Hapus Organisasi'));
    await waitFor(() => expect(messagesOf(b)).toEqual(['Gagal menghapus: FOREIGN KEY constraint failed']));
    expect(useAppStore.getState().organization).toEqual(ORG);
    expect(button('Hapus Organisasi').disabled).toBe(false);

    refuse = false;
    fireEvent.click(button('Hapus Organisasi'));
    await waitFor(() => expect(useAppStore.getState().organization).toBeNull());
    expect(b.calls.filter((c) => c.cmd === 'delete_organization').at(-1)!.args).toEqual({ organizationId: ORG.id });
  });
});
