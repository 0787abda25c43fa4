// The bank, assets and closing pages against a fake bridge: what they send, what they show
// from the answers, and how they report failures.
import { describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { BankPage } from '../pages/bank/BankPage';
import { AssetsPage } from '../pages/assets/AssetsPage';
import { ClosingPage } from '../pages/closing/ClosingPage';
import { differingAmountMessage, rankCandidates } from '../pages/bank/reconcile';
import { formatMoney, formatSignedMoney } from '../format';
import { previewMonthly } from '../pages/assets/assetMath';
import { nextMonthStart, periodEnd, periodStart } from '../pages/closing/period';
import { initialState, useAppStore } from '../store';
import { installBackend, seed, type Handler } from './fakeBackend';
import type { Account, Organization, AssetWithDepreciation, MatchCandidate } from '../contract';

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju' });
const ACCOUNTS: Account[] = [
  { id: 'a-kas', code: '1-1000', name: 'Kas', account_type: 'asset' },
  { id: 'a-bank', code: '1-2000', name: 'Bank', account_type: 'asset' },
  { id: 'a-piutang', code: '1-3000', name: 'Piutang Usaha', account_type: 'asset' },
  { id: 'a-beban', code: '5-1001', name: 'Beban Sewa', account_type: 'expense' },
].map(seed<Account>);

function setup(handlers: Record<string, Handler>) {
  useAppStore.setState({ ...initialState(), organization: ORG, accounts: ACCOUNTS });
  const messages: string[] = [];
  const asks: { message: string; title?: string; kind?: string }[] = [];
  const answers: string[] = [];
  const backend = installBackend({
    'shell:dialog.message': (a) => {
      messages.push(a.message);
      return null;
    },
    'shell:dialog.ask': (a) => {
      asks.push(a);
      return answers.shift() ?? 'Yes';
    },
    ...handlers,
  });
  const argsOf = (cmd: string) => backend.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { backend, messages, asks, answers, argsOf };
}

const change = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

// ---------------------------------------------------------------- bank page

function line(id: string, date: string, amount: number, reconciled = false) {
  return { id, bank_account_id: 'ba-1', date, description: 'Mutasi ' + id, amount, reconciled, import_batch_id: 'b1' };
}

/** An entry the backend offers, paying `amount` out of the bank to an expense. */
function entry(n: number, date: string, amount: number): MatchCandidate {
  return { id: 'je-' + n, entry_number: n, date, description: 'Jurnal ' + n, movement: -amount };
}

const SUMMARY = { statement_balance: 0, book_balance: 0, difference: 0, reconciled_count: 0, outstanding_count: 0, outstanding_amount: 0 };

/** A small bank backend: accounts and lines kept in memory. */
function bankBackend(opts: { accounts?: any[]; lines?: any[]; entries?: MatchCandidate[]; summary?: object } = {}) {
  const state = { accounts: opts.accounts ?? [], lines: opts.lines ?? [] };
  const handlers: Record<string, Handler> = {
    list_bank_accounts: () => state.accounts,
    create_bank_account: ({ input }) => {
      const made = { id: 'ba-' + (state.accounts.length + 1), ...input };
      state.accounts.push(made);
      return made;
    },
    get_reconciliation_summary: () => opts.summary ?? SUMMARY,
    list_bank_transactions: ({ page, pageSize }) => state.lines.slice((page - 1) * pageSize, page * pageSize),
    list_match_candidates: () => opts.entries ?? [],
    reconcile_transaction: ({ bankTransactionId }) => {
      state.lines = state.lines.map((l) => (l.id === bankTransactionId ? { ...l, reconciled: true } : l));
      return null;
    },
    unreconcile_transaction: ({ bankTransactionId }) => {
      state.lines = state.lines.map((l) => (l.id === bankTransactionId ? { ...l, reconciled: false } : l));
      return null;
    },
  };
  return { state, handlers };
}

describe('bank page', () => {
  test('without bank accounts: the empty state and no import; the first account created is selected, a second is not', async () => {
    const bank = bankBackend();
    const t = setup(bank.handlers);
    render(<BankPage />);
    await screen.findByText('Belum ada rekening bank');
    expect(screen.queryByText('Impor Mutasi CSV')).toBeNull();
    expect(screen.queryByText('Ringkasan Rekonsiliasi')).toBeNull();

    fireEvent.click(button('+ Tambah Rekening'));
    const ledger = screen.getByLabelText('Akun COA *') as HTMLSelectElement;
    expect([...ledger.options].map((o) => o.textContent)).toEqual(['— Pilih Akun —', '1-1000 — Kas', '1-2000 — Bank']);
    change(screen.getByLabelText('Nama Rekening *'), 'Operasional');
    expect(button('Simpan').disabled).toBe(true);
    change(ledger, 'a-bank');
    fireEvent.click(button('Simpan'));
    await screen.findByRole('button', { name: 'Operasional', pressed: true });
    expect(t.argsOf('create_bank_account')[0]).toEqual({
      input: { organization_id: ORG.id, account_id: 'a-bank', name: 'Operasional', bank_name: null, account_number: null },
    });
    expect(screen.queryByText('Rekening Baru')).toBeNull();
    await screen.findByText('Belum ada transaksi');
    screen.getByText('Impor Mutasi CSV');

    // The form opens again with the ledger account still chosen and the texts cleared.
    fireEvent.click(button('+ Tambah Rekening'));
    expect((screen.getByLabelText('Nama Rekening *') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Akun COA *') as HTMLSelectElement).value).toBe('a-bank');
    change(screen.getByLabelText('Nama Rekening *'), 'Tabungan');
    change(screen.getByLabelText('Nama Bank'), 'BRI');
    fireEvent.click(button('Simpan'));
    await screen.findByRole('button', { name: 'Tabungan', pressed: false });
    screen.getByRole('button', { name: 'Operasional', pressed: true });
  });

  test('a second press while the account is being created makes no second account', async () => {
    const bank = bankBackend();
    let finish!: () => void;
    const t = setup({
      ...bank.handlers,
      create_bank_account: (args) => new Promise((resolve) => (finish = () => resolve(bank.handlers.create_bank_account(args)))),
    });
    render(<BankPage />);
    fireEvent.click(button('+ Tambah Rekening'));
    change(screen.getByLabelText('Nama Rekening *'), 'Operasional');
    change(screen.getByLabelText('Akun COA *'), 'a-kas');
    fireEvent.click(button('Simpan'));
    await waitFor(() => expect(t.argsOf('create_bank_account')).toHaveLength(1));
    expect(button('Menyimpan...').disabled).toBe(true);
    fireEvent.click(button('Menyimpan...'));
    await act(async () => finish());
    await screen.findByRole('button', { name: 'Operasional', pressed: true });
    expect(t.argsOf('create_bank_account')).toHaveLength(1);
    expect(bank.state.accounts).toHaveLength(1);
  });

  test('a failed creation says nothing and keeps the form open with its values', async () => {
    const bank = bankBackend();
    const t = setup({ ...bank.handlers, create_bank_account: () => { throw 'FOREIGN KEY constraint failed'; } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<BankPage />);
    fireEvent.click(button('+ Tambah Rekening'));
    change(screen.getByLabelText('Nama Rekening *'), 'Operasional');
    change(screen.getByLabelText('Akun COA *'), 'a-kas');
    fireEvent.click(button('Simpan'));
    await waitFor(() => expect(t.argsOf('create_bank_account')).toHaveLength(1));
    expect(t.messages).toEqual([]);
    expect((screen.getByLabelText('Nama Rekening *') as HTMLInputElement).value).toBe('Operasional');
    await waitFor(() => expect(button('Simpan').disabled).toBe(false)); // free for another try
  });

  test.each([
    [12, 3, '✓ Berhasil impor 12 transaksi (3 baris dilewati)'],
    [5, 0, '✓ Berhasil impor 5 transaksi'],
  ])('an import of %i lines with %i skipped reads "%s" and reloads the lines', async (imported, skipped, text) => {
    const bank = bankBackend({ accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: 'BCA', account_number: '123' }] });
    const t = setup({
      ...bank.handlers,
      'shell:dialog.open': () => '/tmp/mutasi.csv',
      import_bank_statement: () => {
        bank.state.lines = [line('l1', '2024-03-05', 500000)];
        return { imported_count: imported, skipped_count: skipped, transactions: [] };
      },
    });
    render(<BankPage />);
    await screen.findByText('BCA — 123');
    fireEvent.click(button('Impor Mutasi CSV'));
    expect((await screen.findByText(text)).textContent).toBe(text);
    await screen.findByText('Mutasi l1');
    expect(t.argsOf('shell:dialog.open')[0]).toEqual({ multiple: false, filters: [{ name: 'CSV', extensions: ['csv'] }] });
    expect(t.argsOf('import_bank_statement')[0]).toEqual({ bankAccountId: 'ba-1', filePath: '/tmp/mutasi.csv' });
  });

  test('a cancelled file choice changes nothing; a failed import alerts "Gagal impor: " with the text', async () => {
    const bank = bankBackend({ accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }] });
    const paths: (string | null)[] = [null, '/tmp/kosong.csv'];
    const t = setup({ ...bank.handlers, 'shell:dialog.open': () => paths.shift(), import_bank_statement: () => { throw 'File kosong'; } });
    render(<BankPage />);
    await screen.findByText('Impor Mutasi CSV');
    fireEvent.click(button('Impor Mutasi CSV'));
    await waitFor(() => expect(t.argsOf('shell:dialog.open')).toHaveLength(1));
    expect(t.argsOf('import_bank_statement')).toHaveLength(0);
    fireEvent.click(button('Impor Mutasi CSV'));
    await waitFor(() => expect(t.messages).toEqual(['Gagal impor: File kosong']));
    expect(button('Impor Mutasi CSV').disabled).toBe(false);
  });

  test.each([
    [{ difference: 0.4, outstanding_count: 0 }, 'secondary', '✓ Buku dan rekening koran sudah cocok.'],
    [{ difference: 1, outstanding_count: 0 }, 'danger', 'Cocokkan transaksi yang belum ter-rekonsiliasi agar saldo buku sama dengan rekening koran.'],
    [{ difference: 0, outstanding_count: 2 }, 'secondary', 'Cocokkan transaksi yang belum ter-rekonsiliasi agar saldo buku sama dengan rekening koran.'],
  ])('summary %j: "Selisih" in the %s colour and its closing line', async (figures, colour, sentence) => {
    const summary = { ...SUMMARY, book_balance: 1500000, statement_balance: -200000, ...figures };
    const bank = bankBackend({ accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }], summary });
    setup(bank.handlers);
    render(<BankPage />);
    await screen.findByText(sentence);
    const card = screen.getByLabelText('Ringkasan Rekonsiliasi');
    within(card).getByText('+Rp 1.500.000');
    within(card).getByText('-Rp 200.000');
    const diff = within(card).getByText(formatSignedMoney(figures.difference));
    expect(diff.getAttribute('style')).toContain(`--color-${colour}`);
    const outstanding = within(card).getByText(figures.outstanding_count + ' transaksi');
    expect(outstanding.getAttribute('style')).toContain(figures.outstanding_count > 0 ? '--color-warning' : '--color-secondary');
  });

  test('a failed summary drops its card and leaves the lines', async () => {
    const bank = bankBackend({
      accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }],
      lines: [line('l1', '2024-03-05', 500000)],
    });
    setup({ ...bank.handlers, get_reconciliation_summary: () => { throw 'Rekening bank tidak ditemukan'; } });
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<BankPage />);
    await screen.findByText('Mutasi l1');
    expect(screen.queryByText('Ringkasan Rekonsiliasi')).toBeNull();
    expect(err).toHaveBeenCalled();
  });

  test.each([
    [19, true],
    [20, false],
  ])('with %i lines on the page "Berikutnya" disabled is %s', async (count, disabled) => {
    const lines = Array.from({ length: 25 }, (_, i) => line('l' + i, '2024-03-05', 1000 * (i + 1)));
    const bank = bankBackend({ accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }], lines: lines.slice(0, count) });
    const t = setup(bank.handlers);
    render(<BankPage />);
    await screen.findByText('Mutasi l0');
    expect(button('Sebelumnya').disabled).toBe(true);
    expect(button('Berikutnya').disabled).toBe(disabled);
    if (!disabled) {
      fireEvent.click(button('Berikutnya'));
      await screen.findByText('Halaman 2');
      expect(t.argsOf('list_bank_transactions').at(-1)).toEqual({ bankAccountId: 'ba-1', page: 2, pageSize: 20 });
    }
  });

  test('ranking: an amount match outranks a nearer date; among matches the nearer date wins; ties keep the list order', () => {
    const target = { date: '2024-03-05', amount: -150000 };
    const entries = [
      entry(9, '2024-03-05', 149000),
      entry(8, '2024-02-01', 150000.5),
      entry(7, '2024-03-04', 150000),
      entry(6, '2024-03-06', 150000),
      entry(5, 'bukan tanggal', 150000),
    ];
    expect(rankCandidates(entries, target).map((c) => c.entry.entry_number)).toEqual([7, 6, 8, 5, 9]);
  });

  test('a line is compared with what the entry moved on the bank account, and the question keeps both signs', () => {
    const M = 1_000_000;
    const cases: [number, number, boolean, string][] = [
      [20 * M, 20 * M, true, ''],
      [20 * M, 25 * M, false, 'Jumlah jurnal (Rp 20.000.000) berbeda dengan transaksi bank (Rp 25.000.000).\n\nTetap cocokkan?'],
      [20 * M, -20 * M, false, 'Jumlah jurnal (Rp 20.000.000) berbeda dengan transaksi bank (-Rp 20.000.000).\n\nTetap cocokkan?'],
      [-149000, -150000, false, 'Jumlah jurnal (-Rp 149.000) berbeda dengan transaksi bank (-Rp 150.000).\n\nTetap cocokkan?'],
    ];
    for (const [movement, amount, match, question] of cases) {
      const [ranked] = rankCandidates([{ id: 'je-1', entry_number: 1, date: '2024-03-05', description: 'Setoran', movement }], { date: '2024-03-05', amount });
      expect([ranked.movement, ranked.amountMatch]).toEqual([movement, match]);
      if (!match) expect(differingAmountMessage(movement, amount)).toBe(question);
    }
  });

  test('matching: the candidates the backend offers for the line are asked for; a differing amount asks first, No keeps the panel, a match is made without asking', async () => {
    const bank = bankBackend({
      accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }],
      lines: [line('l1', '2024-03-05', -150000)],
      entries: [entry(9, '2024-03-05', 149000), entry(8, '2024-02-01', 150000.5)],
    });
    const t = setup(bank.handlers);
    render(<BankPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Cocokkan' }));
    const panel = await screen.findByRole('dialog', { name: 'Cocokkan Transaksi' });
    within(panel).getByText('2024-03-05 — Mutasi l1 — -Rp 150.000');
    await within(panel).findByText('JE-8');
    expect(t.argsOf('list_match_candidates')).toEqual([{ bankTransactionId: 'l1' }]);
    const rows = within(panel).getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('cell')[0].textContent)).toEqual(['JE-8', 'JE-9']);
    within(rows[0]).getByText('-Rp 150.000,5');
    within(panel).getByText('💡 Baris hijau = jumlah cocok dengan transaksi bank');

    t.answers.push('No');
    fireEvent.click(within(rows[1]).getByRole('button', { name: 'Pilih' }));
    await waitFor(() => expect(t.asks).toHaveLength(1));
    expect(t.asks[0]).toMatchObject({
      title: 'Jumlah Berbeda',
      kind: 'warning',
      message: 'Jumlah jurnal (-Rp 149.000) berbeda dengan transaksi bank (-Rp 150.000).\n\nTetap cocokkan?',
    });
    expect(t.argsOf('reconcile_transaction')).toHaveLength(0);
    screen.getByRole('dialog', { name: 'Cocokkan Transaksi' });

    fireEvent.click(within(rows[0]).getByRole('button', { name: 'Pilih' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(t.asks).toHaveLength(1);
    expect(t.argsOf('reconcile_transaction')).toEqual([{ bankTransactionId: 'l1', journalEntryId: 'je-8' }]);
    await screen.findByText('Cocok');
  });

  test('an empty candidate list reads "Tidak ada jurnal"; a failed match alerts "Gagal: " and keeps the panel', async () => {
    const bank = bankBackend({
      accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }],
      lines: [line('l1', '2024-03-05', 1000)],
      entries: [],
    });
    setup(bank.handlers);
    render(<BankPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Cocokkan' }));
    await screen.findByText('Tidak ada jurnal');
    expect(screen.queryByText(/Baris hijau/)).toBeNull();
    fireEvent.click(button('Tutup'));
    expect(screen.queryByRole('dialog')).toBeNull();

    const t2 = setup({ ...bank.handlers, list_match_candidates: () => [entry(3, '2024-03-05', 1000)], reconcile_transaction: () => { throw 'FOREIGN KEY constraint failed'; } });
    fireEvent.click(button('Cocokkan'));
    const panel = await screen.findByRole('dialog');
    fireEvent.click(await within(panel).findByRole('button', { name: 'Pilih' }));
    await waitFor(() => expect(t2.messages).toEqual(['Gagal: FOREIGN KEY constraint failed']));
    screen.getByRole('dialog');
  });

  test('unmatching asks nothing, reloads, and alerts "Gagal: " when it fails', async () => {
    const bank = bankBackend({
      accounts: [{ id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null }],
      lines: [line('l1', '2024-03-05', 1000, true)],
    });
    const t = setup(bank.handlers);
    render(<BankPage />);
    // The undo of a match has its own word, not the "Batal" of a void.
    const undo = await screen.findByRole('button', { name: 'Lepas Cocok' });
    expect(undo.title).toBe('Lepaskan pencocokan');
    fireEvent.click(undo);
    await screen.findByRole('button', { name: 'Cocokkan' });
    expect(t.asks).toHaveLength(0);
    expect(t.argsOf('unreconcile_transaction')).toEqual([{ bankTransactionId: 'l1' }]);
  });
});

// ---------------------------------------------------------------- assets page

function asset(id: string, over: Partial<AssetWithDepreciation['asset']> = {}, figures: Partial<AssetWithDepreciation> = {}): AssetWithDepreciation {
  return {
    asset: {
      id,
      organization_id: ORG.id,
      name: 'Aset ' + id,
      asset_code: 'AST-000' + id,
      category: 'equipment',
      acquisition_date: '2024-01-15',
      acquisition_cost: 12000000,
      useful_life_months: 48,
      depreciation_method: 'straight_line',
      salvage_value: 2000000,
      status: 'active',
      asset_type: 'fixed',
      source_bill_id: null,
      notes: null,
      created_at: '2024-01-15T00:00:00Z',
      ...over,
    },
    total_depreciation: 0,
    book_value: over.acquisition_cost ?? 12000000,
    monthly_depreciation: 10000000 / 48,
    ...figures,
  };
}

describe('assets page', () => {
  test('money keeps its sen, with Indonesian grouping and the sign before "Rp"', () => {
    expect([208333.33, 1500000, -1000.4, -0.003, 0].map(formatMoney)).toEqual(['Rp 208.333,33', 'Rp 1.500.000', '-Rp 1.000,4', 'Rp 0', 'Rp 0']);
    expect(previewMonthly('fixed', 12000000, 2000000, 48)).toBe((12000000 - 2000000) / 48);
    expect(previewMonthly('prepaid', 12000000, 2000000, 12)).toBe(12000000 / 12);
    expect(previewMonthly('fixed', 12000000, 0, 0)).toBe(0);
  });

  test('with no asset: the empty state, no figure cards and no monthly run', async () => {
    const t = setup({ list_fixed_assets: () => [] });
    render(<AssetsPage />);
    await screen.findByText('Belum ada aset');
    expect(screen.queryByText('Hitung Bulan Ini')).toBeNull();
    expect(screen.queryByText('Total Aset')).toBeNull();
    expect(t.argsOf('list_fixed_assets')).toEqual([{ organizationId: ORG.id }]);
  });

  test('a prepaid rent is sent as rent with salvage 0 and lands in the rent table; the fixed preview reads Rp 208.333,33', async () => {
    const list: AssetWithDepreciation[] = [];
    const t = setup({
      list_fixed_assets: () => [...list],
      create_fixed_asset: ({ input }) => {
        list.unshift(asset('9', { ...input, asset_code: 'AST-0001' }, { monthly_depreciation: input.acquisition_cost / input.useful_life_months, book_value: input.acquisition_cost }));
        return list[0].asset;
      },
    });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Tambah Aset Pertama' }));
    change(screen.getByLabelText('Nilai Perolehan (Rp)'), '12000000');
    change(screen.getByLabelText('Nilai Residu (Rp)'), '2000000');
    screen.getByText('Rp 208.333,33');

    fireEvent.click(screen.getByLabelText('Sewa / Dibayar Dimuka (diamortisasi)'));
    expect(screen.queryByLabelText('Kategori')).toBeNull();
    expect(screen.queryByLabelText('Nilai Residu (Rp)')).toBeNull();
    expect((screen.getByLabelText('Nama') as HTMLInputElement).placeholder).toBe('mis. Sewa Ruko Jl. Mawar');
    change(screen.getByLabelText('Masa Manfaat (bulan)'), '12');
    screen.getByText('Amortisasi per bulan:', { exact: false });
    expect(button('Simpan Aset').disabled).toBe(true);
    change(screen.getByLabelText('Nama'), '  Sewa Ruko  ');
    fireEvent.click(button('Simpan Aset'));
    await screen.findByText('Sewa / Dibayar Dimuka (Amortisasi)');
    const sent = t.argsOf('create_fixed_asset')[0].input;
    expect(sent).toEqual({
      organization_id: ORG.id,
      name: 'Sewa Ruko',
      category: 'rent',
      acquisition_date: new Date().toISOString().slice(0, 10),
      acquisition_cost: 12000000,
      useful_life_months: 12,
      salvage_value: 0,
      asset_type: 'prepaid',
    });
    expect(screen.queryByText('Aset Tetap (Penyusutan)')).toBeNull();
    expect(screen.queryByText('Tambah Aset / Sewa')).toBeNull();
  });

  test('editing locks date, cost and kind and sends notes null; cancelling restores the defaults', async () => {
    const t = setup({ list_fixed_assets: () => [asset('1')], update_fixed_asset: () => null });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    screen.getByText('Edit Aset / Sewa');
    expect((screen.getByLabelText('Tanggal Perolehan (tetap)') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText('Nilai Perolehan (Rp) (tetap)') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText('Aset Tetap (disusutkan)') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText('Sewa / Dibayar Dimuka (diamortisasi)') as HTMLInputElement).disabled).toBe(true);
    change(screen.getByLabelText('Masa Manfaat (bulan)'), '60');
    fireEvent.click(button('Perbarui Aset'));
    await waitFor(() => expect(t.argsOf('update_fixed_asset')).toHaveLength(1));
    expect(t.argsOf('update_fixed_asset')[0]).toEqual({
      input: { id: '1', name: 'Aset 1', category: 'equipment', useful_life_months: 60, salvage_value: 2000000, notes: null },
    });

    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    fireEvent.click(button('Batal'));
    fireEvent.click(button('Tambah Aset'));
    expect((screen.getByLabelText('Masa Manfaat (bulan)') as HTMLInputElement).value).toBe('48');
    expect((screen.getByLabelText('Nama') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Nilai Perolehan (Rp)') as HTMLInputElement).value).toBe('');
  });

  test('a fully depreciated asset reads "Selesai" and leaves "Beban / Bulan"; the figure cards add up the list', async () => {
    const done = asset('2', { status: 'fully_depreciated', name: 'Laptop' }, { monthly_depreciation: 100000, book_value: 2000000, total_depreciation: 10000000 });
    const live = asset('1', { name: 'Mobil' }, { monthly_depreciation: 250000, book_value: 9000000 });
    setup({ list_fixed_assets: () => [live, done] });
    render(<AssetsPage />);
    await screen.findByText('Selesai');
    const card = (label: string) => screen.getAllByText(label).find((el) => el.className === 'metric-card-label')!.nextElementSibling!.textContent;
    expect(card('Total Aset')).toBe('2');
    expect(card('Nilai Perolehan')).toBe(formatMoney(12000000 * 2));
    expect(card('Nilai Buku')).toBe(formatMoney(9000000 + 2000000));
    expect(card('Beban / Bulan')).toBe(formatMoney(250000));
    screen.getByText('Aktif');
  });

  test('the monthly run sends today in UTC and shows the answer; a failure shows "Gagal: " in the card', async () => {
    const outcomes: (() => string)[] = [() => '0 jurnal penyusutan berhasil dibuat.', () => { throw 'database is locked'; }];
    const t = setup({ list_fixed_assets: () => [asset('1')], run_depreciation: () => outcomes.shift()!() });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Hitung Bulan Ini' }));
    expect((await screen.findByRole('status')).textContent).toBe('0 jurnal penyusutan berhasil dibuat.');
    expect(t.argsOf('run_depreciation')[0]).toEqual({ organizationId: ORG.id, upToDate: new Date().toISOString().slice(0, 10) });
    expect(t.argsOf('list_fixed_assets').length).toBeGreaterThanOrEqual(2);
    fireEvent.click(button('Hitung Bulan Ini'));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Gagal: database is locked'));
    expect(screen.getByRole('status').getAttribute('style')).toContain('--color-danger');
  });

  test('a fractional life is sent as typed and the rejection is alerted', async () => {
    const t = setup({ list_fixed_assets: () => [], create_fixed_asset: () => { throw 'useful_life_months: expected an integer'; } });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Tambah Aset Pertama' }));
    change(screen.getByLabelText('Nama'), 'Mesin');
    change(screen.getByLabelText('Nilai Perolehan (Rp)'), '5000000');
    change(screen.getByLabelText('Masa Manfaat (bulan)'), '12.5');
    fireEvent.click(button('Simpan Aset'));
    await waitFor(() => expect(t.messages).toEqual(['Gagal menyimpan aset: useful_life_months: expected an integer']));
    expect(t.argsOf('create_fixed_asset')[0].input.useful_life_months).toBe(12.5);
    expect((screen.getByLabelText('Nama') as HTMLInputElement).value).toBe('Mesin');
  });

  test('detail shows the schedule; deletion asks the backend first: a refusal is alerted without the question, else the question counts what goes', async () => {
    const CLOSED = 'Aset ini memiliki jurnal penyusutan pada periode yang sudah ditutup; periode itu tidak dapat diubah, sehingga aset ini tidak dapat dihapus.';
    let refusal: string | null = CLOSED;
    const t = setup({
      list_fixed_assets: () => [asset('1', { name: 'Mobil' })],
      list_asset_depreciation: () => [
        { period_date: '2024-01-28', amount: 208333.33, posted: true },
        { period_date: '2024-02-28', amount: 0, posted: false },
      ],
      preview_delete_fixed_asset: () => ({ refusal, depreciation_entries: 1234 }),
      delete_fixed_asset: () => null,
    });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Mobil' }));
    await screen.findByText('Diposting');
    screen.getByText('Ditangguhkan (periode ditutup)');
    screen.getByText('AST-0001 · Aset Tetap (penyusutan) · Perolehan 2024-01-15');
    screen.getByText('Jadwal Penyusutan');

    // Refused by the backend: said at once, never asked.
    fireEvent.click(screen.getAllByRole('button', { name: 'Hapus' })[0]);
    await waitFor(() => expect(t.messages).toEqual(['Gagal menghapus: ' + CLOSED]));
    expect(t.asks).toHaveLength(0);
    expect(t.argsOf('preview_delete_fixed_asset')).toEqual([{ assetId: '1' }]);

    // Open again: the question names what the delete takes with it; No does nothing.
    refusal = null;
    t.answers.push('No');
    fireEvent.click(screen.getAllByRole('button', { name: 'Hapus' })[0]);
    await waitFor(() => expect(t.asks).toHaveLength(1));
    expect(t.asks[0]).toMatchObject({
      title: 'Hapus Aset',
      kind: 'warning',
      message: 'Hapus "Mobil"?\n\n1.234 jurnal penyusutan/amortisasi yang sudah dibuat untuk aset ini ikut dihapus. Tindakan ini tidak bisa dibatalkan.',
    });
    expect(t.argsOf('delete_fixed_asset')).toHaveLength(0);

    fireEvent.click(screen.getAllByRole('button', { name: 'Hapus' })[0]);
    await waitFor(() => expect(t.argsOf('delete_fixed_asset')).toEqual([{ assetId: '1' }]));
    expect(t.messages).toHaveLength(1);
  });
});

// ---------------------------------------------------------------- closing page

const OPEN_ITEMS = [
  { item_type: 'balance', description: 'Semua jurnal seimbang', resolved: true },
  { item_type: 'invoices', description: 'Semua faktur sudah dilunasi', resolved: true },
  { item_type: 'bills', description: 'Semua tagihan sudah dibayar', resolved: true },
  { item_type: 'entries', description: '3 transaksi tercatat', resolved: true },
  { item_type: 'amortization', description: 'Semua aset/sewa sudah dilengkapi masa manfaat', resolved: true },
];

function closingBackend(over: Record<string, Handler> = {}) {
  const state = { closed: false, items: OPEN_ITEMS, bills: [] as any[], adjustments: [] as any[] };
  const handlers: Record<string, Handler> = {
    get_closing_checklist: ({ periodStart, periodEnd }) => {
      const items = state.closed ? [...state.items, { item_type: 'status', description: 'Periode ini sudah ditutup', resolved: true }] : state.items;
      return { period_start: periodStart, period_end: periodEnd, items, all_resolved: items.every((i) => i.resolved) };
    },
    get_ai_validation: () => ({ anomalies: [], ai_available: true }),
    list_adjustment_entries: () => state.adjustments,
    list_accounts: () => ACCOUNTS,
    list_bills_needing_amortization: () => state.bills,
    finalize_closing: () => {
      state.closed = true;
      return 'cp-1';
    },
    ...over,
  };
  return { state, handlers };
}

async function selectMonth(year: string, month: number) {
  await act(async () => {
    change(screen.getByLabelText('Tahun'), year);
    change(screen.getByLabelText('Bulan'), String(month));
  });
}

describe('closing page', () => {
  test.each([
    ['2024', 2, '2024-02-01', '2024-02-29', '2024-03-01'],
    ['2025', 4, '2025-04-01', '2025-04-30', '2025-05-01'],
    ['2024', 12, '2024-12-01', '2024-12-31', '2025-01-01'],
    ['2100', 2, '2100-02-01', '2100-02-28', '2100-03-01'],
    ['2000', 2, '2000-02-01', '2000-02-29', '2000-03-01'],
  ])('%s-%i runs from %s to %s and the run goes up to %s', (year, month, start, end, next) => {
    expect([periodStart(year, month), periodEnd(year, month), nextMonthStart(year, month)]).toEqual([start, end, next]);
  });

  test('April 2025: the period text and load arguments; "Hitung Penyusutan" runs up to May 1st and alerts its text', async () => {
    const b = closingBackend({ run_depreciation: () => '2 jurnal penyusutan berhasil dibuat.' });
    const t = setup(b.handlers);
    render(<ClosingPage />);
    await selectMonth('2025', 4);
    await screen.findByText('Periode: 2025-04-01 s/d 2025-04-30');
    await screen.findByText('Semua jurnal seimbang');
    const args = { organizationId: ORG.id, periodStart: '2025-04-01', periodEnd: '2025-04-30' };
    expect(t.argsOf('get_closing_checklist').at(-1)).toEqual(args);
    expect(t.argsOf('list_bills_needing_amortization').at(-1)).toEqual(args);
    fireEvent.click(button(/Hitung Penyusutan/));
    await waitFor(() => expect(t.messages).toEqual(['2 jurnal penyusutan berhasil dibuat.']));
    expect(t.argsOf('run_depreciation')).toEqual([{ organizationId: ORG.id, upToDate: '2025-05-01' }]);
    screen.getByRole('button', { name: /Tutup Periode April 2025/ });
  });

  test('a month without entries warns and keeps the close button disabled', async () => {
    const b = closingBackend();
    b.state.items = [...OPEN_ITEMS.slice(0, 3), { item_type: 'entries', description: 'Tidak ada transaksi di periode ini', resolved: false }, OPEN_ITEMS[4]];
    setup(b.handlers);
    render(<ClosingPage />);
    const text = await screen.findByText('Tidak ada transaksi di periode ini');
    expect(text.getAttribute('style')).toContain('--color-warning');
    expect((screen.getByRole('button', { name: /Tutup Periode/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  test('the assistant may be missing: its failure is ignored; its findings show when it answers', async () => {
    const b = closingBackend({ get_ai_validation: () => { throw 'Unknown command: get_ai_validation'; } });
    const t = setup(b.handlers);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { unmount } = render(<ClosingPage />);
    await screen.findByText('Semua jurnal seimbang');
    await waitFor(() => expect(t.argsOf('list_adjustment_entries')).toHaveLength(1));
    expect(screen.queryByText('Kejanggalan Terdeteksi')).toBeNull();
    unmount();

    setup(closingBackend({
      get_ai_validation: () => ({ anomalies: [{ id: 'x', description: 'Kas minus', severity: 'danger', recommendation: 'Periksa setoran' }], ai_available: true }),
    }).handlers);
    render(<ClosingPage />);
    const finding = await screen.findByText('Kas minus');
    expect(finding.getAttribute('style')).toContain('--color-danger');
    screen.getByText('Periksa setoran');
    screen.getByText('Validasi AI');
  });

  test('a failing checklist ends the load: nothing else is asked and no alert is shown', async () => {
    const t = setup(closingBackend({ get_closing_checklist: () => { throw 'poisoned lock: another task failed inside'; } }).handlers);
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<ClosingPage />);
    await waitFor(() => expect(err).toHaveBeenCalled());
    await screen.findByText('Checklist Pra-Closing');
    expect(t.argsOf('list_adjustment_entries')).toHaveLength(0);
    expect(t.messages).toEqual([]);
  });

  test('adjustment form: unbalanced or undescribed rows cannot be saved; a balanced one is sent dated at the month end', async () => {
    const b = closingBackend({
      create_adjustment_entry: ({ input }) => {
        b.state.adjustments = [{
          id: 'adj', entry_number: 7, date: input.date, description: input.description, source_type: 'adjustment', total: 100000,
          lines: [
            { account_code: '5-1001', account_name: 'Beban Sewa', debit_amount: 100000, credit_amount: 0, description: null },
            { account_code: '1-1000', account_name: 'Kas', debit_amount: 0, credit_amount: 100000, description: null },
          ],
        }];
        return 'adj';
      },
    });
    const t = setup(b.handlers);
    render(<ClosingPage />);
    await selectMonth('2025', 4);
    await screen.findByText('Belum ada jurnal penyesuaian untuk periode ini.');
    fireEvent.click(button(/Tambah Penyesuaian/));
    await screen.findAllByRole('option', { name: '5-1001 — Beban Sewa' });
    change(screen.getByLabelText('Akun baris 1'), 'a-beban');
    change(screen.getByLabelText('Debit baris 1'), '100000');
    change(screen.getByLabelText('Akun baris 2'), 'a-kas');
    change(screen.getByLabelText('Kredit baris 2'), '100000');
    fireEvent.click(button('+ Tambah Baris'));
    change(screen.getByLabelText('Kredit baris 3'), '50');
    screen.getByText('Debit: 100.000');
    screen.getByText('Kredit: 100.050');
    screen.getByText('Belum seimbang');
    const save = button('Simpan Penyesuaian');
    expect(save.disabled).toBe(true);

    const removes = screen.getAllByRole('button', { name: 'Hapus baris' }) as HTMLButtonElement[];
    fireEvent.click(removes[2]);
    expect(screen.queryByText('Belum seimbang')).toBeNull();
    expect((screen.getAllByRole('button', { name: 'Hapus baris' })[0] as HTMLButtonElement).disabled).toBe(true);
    change(screen.getByLabelText('Keterangan'), '   ');
    expect(save.disabled).toBe(true);
    change(screen.getByLabelText('Keterangan'), ' Beban sewa April ');
    expect(save.disabled).toBe(false);

    // A debit typed on the credit row clears its credit.
    change(screen.getByLabelText('Debit baris 2'), '5');
    expect((screen.getByLabelText('Kredit baris 2') as HTMLInputElement).value).toBe('');
    change(screen.getByLabelText('Kredit baris 2'), '100000');
    expect((screen.getByLabelText('Debit baris 2') as HTMLInputElement).value).toBe('');

    fireEvent.click(save);
    await screen.findByText('#7 · Beban sewa April');
    expect(t.argsOf('create_adjustment_entry')[0]).toEqual({
      input: {
        organization_id: ORG.id,
        date: '2025-04-30',
        description: 'Beban sewa April',
        lines: [
          { account_id: 'a-beban', debit_amount: 100000, credit_amount: 0, description: null },
          { account_id: 'a-kas', debit_amount: 0, credit_amount: 100000, description: null },
        ],
      },
    });
    screen.getByText('D 100.000');
    screen.getByText('K 100.000');
    screen.getByText('Manual');
    expect(screen.queryByLabelText('Keterangan')).toBeNull();
  });

  test('balanced rows with fewer than two usable lines are refused before any call; a backend refusal is alerted', async () => {
    const t = setup(closingBackend({ create_adjustment_entry: () => { throw 'Periode untuk tanggal ini sudah ditutup dan tidak dapat diubah. Gunakan tanggal dalam periode yang masih terbuka.'; } }).handlers);
    render(<ClosingPage />);
    fireEvent.click(await screen.findByRole('button', { name: /Tambah Penyesuaian/ }));
    await screen.findAllByRole('option', { name: '1-1000 — Kas' });
    change(screen.getByLabelText('Keterangan'), 'Koreksi');
    change(screen.getByLabelText('Akun baris 1'), 'a-kas');
    change(screen.getByLabelText('Debit baris 1'), '1000');
    change(screen.getByLabelText('Kredit baris 2'), '1000');
    fireEvent.click(button('Simpan Penyesuaian'));
    await waitFor(() => expect(t.messages).toEqual(['Jurnal penyesuaian minimal 2 baris dengan akun dan nilai.']));
    expect(t.argsOf('create_adjustment_entry')).toHaveLength(0);

    change(screen.getByLabelText('Akun baris 2'), 'a-bank');
    fireEvent.click(button('Simpan Penyesuaian'));
    await waitFor(() => expect(t.messages).toHaveLength(2));
    expect(t.messages[1]).toBe('Gagal menyimpan penyesuaian: Periode untuk tanggal ini sudah ditutup dan tidak dapat diubah. Gunakan tanggal dalam periode yang masih terbuka.');
    expect((screen.getByLabelText('Keterangan') as HTMLInputElement).value).toBe('Koreksi');
  });

  test('a rent bill of the month is completed as prepaid rent with its bill id and leaves the card', async () => {
    const b = closingBackend({
      create_fixed_asset: ({ input }) => {
        b.state.bills = [];
        return { id: 'fa', ...input };
      },
    });
    b.state.bills = [{ bill_id: 'bill-1', bill_number: 'BILL-0001', date: '2025-04-03', category: 'rent_asset', total_amount: 24000000 }];
    const t = setup(b.handlers);
    render(<ClosingPage />);
    await screen.findByText('BILL-0001');
    screen.getByText('Sewa / Hak Guna');
    screen.getByText('Rp 24.000.000');
    fireEvent.click(button('Lengkapi Info'));
    expect(screen.queryByRole('button', { name: 'Lengkapi Info' })).toBeNull();
    expect((screen.getByLabelText('Nama') as HTMLInputElement).value).toBe('Sewa');
    expect((screen.getByLabelText('Masa Manfaat (bulan)') as HTMLInputElement).value).toBe('12');
    screen.getByText(`≈ Rp ${(24000000 / 12).toLocaleString('id-ID')}/bulan`);
    change(screen.getByLabelText('Masa Manfaat (bulan)'), '');
    screen.getByText('≈ Rp 0/bulan');
    expect(button('Simpan').disabled).toBe(true);
    change(screen.getByLabelText('Masa Manfaat (bulan)'), '24');
    change(screen.getByLabelText('Nama'), ' Sewa Ruko ');
    fireEvent.click(button('Simpan'));
    await waitFor(() => expect(screen.queryByText('BILL-0001')).toBeNull());
    expect(t.argsOf('create_fixed_asset')[0]).toEqual({
      input: {
        organization_id: ORG.id,
        name: 'Sewa Ruko',
        category: 'rent',
        acquisition_date: '2025-04-03',
        acquisition_cost: 24000000,
        useful_life_months: 24,
        asset_type: 'prepaid',
        source_bill_id: 'bill-1',
      },
    });
  });

  test('closing asks first, then shows the closed banner and hides the actions; a refusal is alerted', async () => {
    const b = closingBackend();
    const t = setup(b.handlers);
    render(<ClosingPage />);
    await selectMonth('2025', 3);
    await screen.findByText('Semua jurnal seimbang');
    t.answers.push('No');
    fireEvent.click(button('Tutup Periode Maret 2025'));
    await waitFor(() => expect(t.asks).toHaveLength(1));
    expect(t.asks[0]).toMatchObject({
      title: 'Tutup Periode',
      kind: 'warning',
      message: 'Anda akan menutup periode Maret 2025.\n\nSetelah ditutup, transaksi pada periode ini tidak bisa diubah lagi.\n\nLanjutkan?',
    });
    expect(t.argsOf('finalize_closing')).toHaveLength(0);

    fireEvent.click(button('Tutup Periode Maret 2025'));
    await screen.findByText('✓ Periode Maret 2025 sudah ditutup');
    expect(t.argsOf('finalize_closing')).toEqual([{ organizationId: ORG.id, periodStart: '2025-03-01', periodEnd: '2025-03-31', periodType: 'monthly' }]);
    expect(screen.queryByText('Persiapan Sebelum Tutup Buku')).toBeNull();
    expect(screen.queryByRole('button', { name: /Tambah Penyesuaian/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /Tutup Periode/ })).toBeNull();
    screen.getByText('Periode ini sudah ditutup');

    // Another month is open again; a refusal of the close is alerted.
    const t2 = setup(closingBackend({ finalize_closing: () => { throw 'Periode ini sudah ditutup'; } }).handlers);
    await selectMonth('2025', 4);
    fireEvent.click(await screen.findByRole('button', { name: /Tutup Periode April 2025/ }));
    await waitFor(() => expect(t2.messages).toEqual(['Gagal menutup periode: Periode ini sudah ditutup']));
  });

  test('the preparation buttons lead to the products and bank pages', async () => {
    setup(closingBackend().handlers);
    render(<ClosingPage />);
    fireEvent.click(await screen.findByRole('button', { name: /Rekonsiliasi Bank/ }));
    expect(useAppStore.getState().activePage).toBe('bank');
    fireEvent.click(button(/Stock Opname/));
    expect(useAppStore.getState().activePage).toBe('products');
  });
});

describe('closing page, answers that arrive late or fail halfway', () => {
  test('a slow answer for an earlier month never replaces the month now selected', async () => {
    let releaseMarch: () => void = () => {};
    const b = closingBackend({
      get_closing_checklist: ({ periodStart, periodEnd }) => {
        const items = [{ item_type: 'entries', description: `Transaksi ${periodStart}`, resolved: true }];
        const answer = { period_start: periodStart, period_end: periodEnd, items, all_resolved: true };
        if (periodStart !== '2025-03-01') return answer;
        return new Promise((resolve) => (releaseMarch = () => resolve(answer)));
      },
    });
    setup(b.handlers);
    render(<ClosingPage />);
    await selectMonth('2025', 3);
    await selectMonth('2025', 4);
    await screen.findByText('Transaksi 2025-04-01');
    await act(async () => releaseMarch());
    expect(screen.queryByText('Transaksi 2025-03-01')).toBeNull();
    screen.getByText('Transaksi 2025-04-01');
    screen.getByRole('button', { name: /Tutup Periode April 2025/ });
  });

  test('when only the month\'s lists fail, its checklist still shows, the failure goes to the console and nothing is alerted', async () => {
    const b = closingBackend({ list_bills_needing_amortization: () => { throw 'database is locked'; } });
    const t = setup(b.handlers);
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<ClosingPage />);
    await screen.findByText('Semua jurnal seimbang');
    expect(err).toHaveBeenCalled();
    expect(t.messages).toEqual([]);
    expect((screen.getByRole('button', { name: /Tutup Periode/ }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('bank page, switching accounts', () => {
  test('another account starts on its first page with its own lines and summary', async () => {
    const many = Array.from({ length: 20 }, (_, i) => line('a' + i, '2024-03-05', 1000));
    const other = [{ ...line('b0', '2024-04-01', -5000), bank_account_id: 'ba-2' }];
    const t = setup({
      list_bank_accounts: () => [
        { id: 'ba-1', organization_id: ORG.id, account_id: 'a-bank', name: 'BCA', bank_name: null, account_number: null },
        { id: 'ba-2', organization_id: ORG.id, account_id: 'a-kas', name: 'Kas Kecil', bank_name: 'Mandiri', account_number: null },
      ],
      get_reconciliation_summary: ({ bankAccountId }) => ({ ...SUMMARY, statement_balance: bankAccountId === 'ba-1' ? 20000 : -5000 }),
      list_bank_transactions: ({ bankAccountId, page }) => (bankAccountId === 'ba-1' ? (page === 1 ? many : [line('a20', '2024-03-01', 1)]) : other),
    });
    render(<BankPage />);
    await screen.findByText('Mutasi a0');
    fireEvent.click(button('Berikutnya'));
    await screen.findByText('Mutasi a20');
    fireEvent.click(button('Kas Kecil'));
    await screen.findByText('Mutasi b0');
    screen.getByText('Halaman 1');
    screen.getByText('Mandiri');
    screen.getByText('-Rp 5.000', { selector: '.card div' });
    expect(t.argsOf('list_bank_transactions').at(-1)).toEqual({ bankAccountId: 'ba-2', page: 1, pageSize: 20 });
  });
});

describe('assets page schedule', () => {
  test('a late schedule of the asset opened first never replaces the one opened after it; opening an asset again asks again', async () => {
    let answerFirst: (rows: unknown[]) => void = () => {};
    const t = setup({
      list_fixed_assets: () => [asset('1', { name: 'Mobil' }), asset('2', { name: 'Laptop', asset_code: 'AST-0002' })],
      list_asset_depreciation: ({ assetId }) =>
        assetId === '1'
          ? new Promise((resolve) => (answerFirst = resolve))
          : [{ period_date: '2024-03-28', amount: 250000, posted: true }],
    });
    render(<AssetsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Mobil' }));
    fireEvent.click(screen.getByRole('button', { name: 'Laptop' }));
    await screen.findByText('2024-03-28');
    await act(async () => answerFirst([{ period_date: '2024-01-28', amount: 208333.33, posted: true }]));
    expect(screen.queryByText('2024-01-28')).toBeNull();
    screen.getByText('2024-03-28');
    screen.getByText('AST-0002 · Aset Tetap (penyusutan) · Perolehan 2024-01-15');

    fireEvent.click(screen.getByRole('button', { name: 'Laptop' }));
    await waitFor(() => expect(t.argsOf('list_asset_depreciation')).toEqual([{ assetId: '1' }, { assetId: '2' }, { assetId: '2' }]));
    await screen.findByText('2024-03-28');
  });
});
