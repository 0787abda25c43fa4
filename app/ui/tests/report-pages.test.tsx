// The reports, dashboard and notifications pages against a fake bridge: the commands and
// arguments they send, what they draw from the answers, and how failures are reported.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ReportsPage } from '../pages/reports/ReportsPage';
import { DashboardPage } from '../pages/dashboard/DashboardPage';
import { NotificationsPage } from '../pages/notifications/NotificationsPage';
import { defaultPeriod, formatRp, isBalanced, listedTaxMonths } from '../pages/reports/reportTypes';
import type { TaxEstimationMonth } from '../contract';
import { axisLabel, barHeight, highlightBackground } from '../pages/dashboard/dashboardMath';
import { formatRupiah } from '../format';
import * as reload from '../pages/reports/reload';
import { initialState, useAppStore } from '../store';
import { installBackend, type Handler } from './fakeBackend';

const ORG = { id: 'org-1', name: 'Toko Maju', business_type: 'dagang', currency: 'IDR' };

function setup(handlers: Record<string, Handler>, org: typeof ORG | null = ORG) {
  useAppStore.setState({ ...initialState(), organization: org as any });
  const messages: string[] = [];
  const saves: any[] = [];
  const saveAnswers: (string | null)[] = [];
  const backend = installBackend({
    'shell:dialog.message': (a) => {
      messages.push(a.message);
      return null;
    },
    'shell:dialog.save': (a) => {
      saves.push(a);
      return saveAnswers.length ? saveAnswers.shift()! : null;
    },
    ...handlers,
  });
  const argsOf = (cmd: string) => backend.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { backend, messages, saves, saveAnswers, argsOf };
}

const change = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });
const pad = (n: number) => String(n).padStart(2, '0');
/** The text the page writes for an amount, built the same way as the page's notation. */
// Indonesian notation, the sign before "Rp".
const rp = (n: number) => (n < 0 ? '-Rp ' : 'Rp ') + Math.abs(n).toLocaleString('id-ID');

// ---------------------------------------------------------------- reports page

const INCOME = {
  period_start: '2026-03-01',
  period_end: '2026-03-31',
  revenue_lines: [{ account_code: '4-1000', account_name: 'Pendapatan Usaha', amount: 1_500_000 }],
  expense_lines: [
    { account_code: '5-1001', account_name: 'Beban Sewa', amount: 2_000_000 },
    { account_code: '5-2000', account_name: 'Harga Pokok Penjualan', amount: 250_000.5 },
  ],
  total_revenue: 1_500_000,
  total_expense: 2_000_000 + 250_000.5,
  net_profit: 1_500_000 - (2_000_000 + 250_000.5),
};

const BALANCE = {
  as_of_date: '2026-03-31',
  asset_lines: [
    { account_code: '1-1000', account_name: 'Kas', balance: 700_000 },
    { account_code: '1-3000', account_name: 'Piutang Usaha', balance: 300_000 },
  ],
  liability_lines: [{ account_code: '2-1000', account_name: 'Utang Usaha', balance: 400_000 }],
  equity_lines: [{ account_code: '3-1000', account_name: 'Modal Pemilik', balance: 600_000 }],
  total_assets: 700_000 + 300_000,
  total_liabilities: 400_000,
  total_equity: 600_000,
};

function trial(totalDebit: number, totalCredit: number) {
  return {
    period_start: '2026-03-01',
    period_end: '2026-03-31',
    lines: [
      { account_code: '1-1000', account_name: 'Kas', account_type: 'asset', debit_balance: totalDebit, credit_balance: 0 },
      { account_code: '4-1000', account_name: 'Pendapatan Usaha', account_type: 'revenue', debit_balance: 0, credit_balance: totalCredit },
    ],
    total_debit: totalDebit,
    total_credit: totalCredit,
  };
}

const CASHFLOW = {
  period_start: '2026-03-01',
  period_end: '2026-03-31',
  operating_lines: [
    { description: 'Penerimaan dari pelanggan', amount: 900_000 },
    { description: 'Pembayaran beban', amount: -250_000 },
  ],
  investing_lines: [],
  financing_lines: [{ description: 'Setoran modal', amount: 1_000_000 }],
  total_operating: 900_000 - 250_000,
  total_investing: 0,
  total_financing: 1_000_000,
  net_change: 900_000 - 250_000 + 1_000_000,
  opening_cash: 100_000,
  closing_cash: 100_000 + 900_000 - 250_000 + 1_000_000,
};

const MONTHS = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember'];

function taxMonth(n: number, revenue: number, paid?: { date: string; code: string | null }): TaxEstimationMonth {
  return {
    month: MONTHS[n - 1],
    month_number: n,
    gross_revenue: revenue,
    tax_amount: revenue * 0.005,
    is_paid: !!paid,
    paid_date: paid?.date ?? null,
    billing_code: paid?.code ?? null,
  };
}

function tax(revenues: Record<number, number>, paid: Record<number, { date: string; code: string | null }> = {}, warning: string | null = null) {
  const months = MONTHS.map((_, i) => taxMonth(i + 1, revenues[i + 1] ?? 0, paid[i + 1]));
  const total = months.reduce((s, m) => s + m.gross_revenue, 0);
  return {
    year: new Date().getFullYear(),
    months,
    total_revenue: total,
    total_tax: total * 0.005,
    ytd_revenue: total,
    threshold: 500_000_000,
    threshold_percentage: (total / 500_000_000) * 100,
    threshold_warning: warning,
  };
}

const reportHandlers = (over: Record<string, Handler> = {}): Record<string, Handler> => ({
  generate_income_statement: () => INCOME,
  generate_balance_sheet: () => BALANCE,
  generate_trial_balance: () => trial(500, 500),
  generate_cash_flow: () => CASHFLOW,
  generate_tax_estimation: () => tax({ 3: 2_000_000 }),
  export_income_statement_csv: ({ input }) => input.file_path,
  export_balance_sheet_csv: ({ input }) => input.file_path,
  export_trial_balance_csv: ({ input }) => input.file_path,
  export_cash_flow_csv: ({ input }) => input.file_path,
  export_report_pdf: ({ input }) => input.file_path,
  ...over,
});

const card = (kind: string) => screen.getByTestId(`report-card-${kind}`);

describe('reports page', () => {
  test('opens with no report, no export buttons, and the first and the last day of this month', () => {
    setup(reportHandlers());
    render(<ReportsPage />);
    const now = new Date();
    const ym = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
    const last = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
    expect((screen.getByLabelText('Dari Tanggal') as HTMLInputElement).value).toBe(`${ym}-01`);
    expect((screen.getByLabelText('Sampai Tanggal') as HTMLInputElement).value).toBe(`${ym}-${pad(last)}`);
    expect(defaultPeriod(new Date(2025, 1, 10))).toEqual({ startDate: '2025-02-01', endDate: '2025-02-28' });
    expect(screen.queryByRole('button', { name: 'Export CSV' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Export PDF' })).toBeNull();
    expect(document.querySelector('.active-report')).toBeNull();
    for (const title of ['Laba Rugi', 'Neraca', 'Arus Kas', 'Neraca Saldo', 'Estimasi Pajak']) screen.getByText(title);
  });

  test('in a month shorter than 31 days the page shows and sends the real last day', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(new Date(2026, 3, 17, 10, 0, 0));
      const { argsOf } = setup(reportHandlers());
      render(<ReportsPage />);
      expect((screen.getByLabelText('Sampai Tanggal') as HTMLInputElement).value).toBe('2026-04-30');
      fireEvent.click(card('income'));
      await screen.findByText('Laporan Laba Rugi');
      expect(argsOf('generate_income_statement')).toEqual([
        { organizationId: ORG.id, startDate: '2026-04-01', endDate: '2026-04-30' },
      ]);
    } finally {
      vi.useRealTimers();
    }
    const cases: [Date, string][] = [
      [new Date(2024, 1, 1), '2024-02-29'],
      [new Date(2100, 1, 28), '2100-02-28'],
      [new Date(2026, 11, 31, 23, 59), '2026-12-31'],
      [new Date(2026, 10, 30), '2026-11-30'],
    ];
    for (const [now, end] of cases) expect(defaultPeriod(now).endDate).toBe(end);
  });

  test('each card sends its command with the current dates; the balance sheet only the end date', async () => {
    const { argsOf } = setup(reportHandlers());
    render(<ReportsPage />);
    change(screen.getByLabelText('Dari Tanggal'), '2026-01-15');
    change(screen.getByLabelText('Sampai Tanggal'), '2026-03-31');
    const range = { organizationId: ORG.id, startDate: '2026-01-15', endDate: '2026-03-31' };

    fireEvent.click(card('income'));
    await screen.findByText('Laporan Laba Rugi');
    fireEvent.click(card('balance'));
    await screen.findByText('Per 2026-03-31');
    fireEvent.click(card('cashflow'));
    await screen.findByText('Laporan Arus Kas');
    fireEvent.click(card('trial'));
    await screen.findByText('✓ Neraca Saldo seimbang');
    fireEvent.click(card('tax'));
    await screen.findByText('Estimasi PPh Final 0,5%');

    expect(argsOf('generate_income_statement')).toEqual([range]);
    expect(argsOf('generate_balance_sheet')).toEqual([{ organizationId: ORG.id, asOfDate: '2026-03-31' }]);
    expect(argsOf('generate_cash_flow')).toEqual([range]);
    expect(argsOf('generate_trial_balance')).toEqual([range]);
    expect(argsOf('generate_tax_estimation')).toEqual([{ organizationId: ORG.id, year: new Date().getFullYear() }]);
    // The tax card has no export.
    expect(screen.queryByRole('button', { name: 'Export CSV' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Export PDF' })).toBeNull();
    expect(card('tax').className).toContain('active-report');
  });

  test('income statement shows codes, totals and a loss in the danger colour', async () => {
    setup(reportHandlers());
    render(<ReportsPage />);
    fireEvent.click(card('income'));
    const view = await screen.findByTestId('income-statement');
    within(view).getByText('4-1000 — Pendapatan Usaha');
    within(view).getByText(rp(250_000.5));
    expect(formatRp(250_000.5)).toBe('Rp 250.000,5');
    const netRow = within(view).getByText('Laba Bersih').parentElement!;
    const net = within(netRow).getByText(rp(INCOME.net_profit));
    expect(net.textContent).toBe('-Rp 750.000,5');
    expect(net.style.color).toBe('var(--color-danger)');
    within(view).getByText(rp(INCOME.total_expense));
  });

  test('balance sheet shows names only and the total of liabilities and equity', async () => {
    setup(reportHandlers());
    render(<ReportsPage />);
    fireEvent.click(card('balance'));
    const view = await screen.findByTestId('balance-sheet');
    within(view).getByText('Kas');
    expect(within(view).queryByText(/1-1000/)).toBeNull();
    within(within(view).getByTestId('balance-assets')).getByText(rp(BALANCE.total_assets));
    within(within(view).getByTestId('balance-claims')).getByText(rp(BALANCE.total_liabilities + BALANCE.total_equity));
  });

  test('cash flow sections, the empty section text and the closing block', async () => {
    setup(reportHandlers());
    render(<ReportsPage />);
    fireEvent.click(card('cashflow'));
    const view = await screen.findByTestId('cash-flow');
    within(view).getByText('2026-03-01 s/d 2026-03-31 (Metode Langsung)');
    within(view).getByText('Tidak ada aktivitas');
    expect(within(view).getByText(rp(-250_000)).style.color).toBe('var(--color-danger)');
    within(view).getByText(rp(CASHFLOW.net_change));
    within(view).getByText(rp(CASHFLOW.closing_cash));
  });

  test.each([
    ['equal totals', 'balanced', 500, 500],
    ['a difference under a hundredth', 'balanced', 1000, 1000.009],
    ['a difference of two hundredths', 'unbalanced', 1000, 1000.02],
  ])('trial balance with %s is %s', async (_name, cls, debit, credit) => {
    setup(reportHandlers({ generate_trial_balance: () => trial(debit, credit) }));
    render(<ReportsPage />);
    fireEvent.click(card('trial'));
    const view = await screen.findByTestId('trial-balance');
    const indicator = view.querySelector('.balance-indicator')!;
    expect(indicator.classList.contains(cls)).toBe(true);
    expect(indicator.textContent).toBe(cls === 'balanced' ? '✓ Neraca Saldo seimbang' : '✕ Tidak seimbang');
    expect(isBalanced({ total_debit: debit, total_credit: credit })).toBe(cls === 'balanced');
    // A zero side leaves its cell empty.
    const kasCells = within(view).getByText('Kas').closest('tr')!.querySelectorAll('td');
    expect(kasCells[3].textContent).toBe('');
    within(view.querySelector('.totals-row') as HTMLElement).getByText('TOTAL');
  });

  test('a failed generate alerts, keeps the new card selected and never shows another kind of result', async () => {
    const { messages } = setup(reportHandlers({
      generate_balance_sheet: () => {
        throw 'database is locked';
      },
    }));
    render(<ReportsPage />);
    fireEvent.click(card('income'));
    await screen.findByTestId('income-statement');
    fireEvent.click(card('balance'));
    await waitFor(() => expect(messages).toEqual(['Gagal generate: database is locked']));
    expect(card('balance').className).toContain('active-report');
    expect(screen.queryByTestId('income-statement')).toBeNull();
    expect(screen.queryByText('Memuat laporan...')).toBeNull();
  });

  test('an answer overtaken by a newer click is dropped', async () => {
    let releaseIncome!: (v: unknown) => void;
    setup(reportHandlers({ generate_income_statement: () => new Promise((r) => (releaseIncome = r)) }));
    render(<ReportsPage />);
    fireEvent.click(card('income'));
    screen.getByText('Memuat laporan...');
    fireEvent.click(card('trial'));
    await screen.findByTestId('trial-balance');
    await act(async () => releaseIncome(INCOME));
    expect(screen.queryByTestId('income-statement')).toBeNull();
    screen.getByTestId('trial-balance');
  });

  test('a slow report for the old dates never replaces the one asked with the new dates', async () => {
    const pending: ((v: unknown) => void)[] = [];
    const { argsOf } = setup(reportHandlers({
      generate_income_statement: (a) => (a.startDate === '2026-01-01' ? new Promise((r) => pending.push(r)) : { ...INCOME, period_start: a.startDate }),
    }));
    render(<ReportsPage />);
    change(screen.getByLabelText('Dari Tanggal'), '2026-01-01');
    fireEvent.click(card('income'));
    change(screen.getByLabelText('Dari Tanggal'), '2026-02-01');
    fireEvent.click(card('income'));
    await screen.findByText('2026-02-01 s/d 2026-03-31');
    await act(async () => pending[0]({ ...INCOME, period_start: '2026-01-01' }));
    screen.getByText('2026-02-01 s/d 2026-03-31');
    expect(screen.queryByText('2026-01-01 s/d 2026-03-31')).toBeNull();
    // The date change itself asked again; the second click asked once more.
    expect(argsOf('generate_income_statement').map((a) => a.startDate)).toEqual(['2026-01-01', '2026-02-01', '2026-02-01']);
  });

  test('the report on screen follows the dates: a change redraws it, dates being typed clear it and its export', async () => {
    const { argsOf, saveAnswers, messages } = setup(reportHandlers({
      generate_income_statement: (a) => ({ ...INCOME, period_start: a.startDate, period_end: a.endDate }),
    }));
    render(<ReportsPage />);
    change(screen.getByLabelText('Dari Tanggal'), '2026-11-01');
    change(screen.getByLabelText('Sampai Tanggal'), '2026-11-30');
    fireEvent.click(card('income'));
    await screen.findByText('2026-11-01 s/d 2026-11-30');

    // A field emptied while typing: nothing drawn, nothing to export, nothing asked.
    change(screen.getByLabelText('Dari Tanggal'), '');
    await waitFor(() => expect(screen.queryByTestId('income-statement')).toBeNull());
    expect(screen.queryByRole('button', { name: 'Export PDF' })).toBeNull();
    expect(argsOf('generate_income_statement')).toHaveLength(1);

    // December typed in full: drawn again without pressing the card, and that is what is saved.
    change(screen.getByLabelText('Dari Tanggal'), '2026-12-01');
    change(screen.getByLabelText('Sampai Tanggal'), '2026-12-31');
    await screen.findByText('2026-12-01 s/d 2026-12-31');
    expect(screen.queryByText('2026-11-01 s/d 2026-11-30')).toBeNull();
    saveAnswers.push('/tmp/out/laporan.pdf');
    fireEvent.click(screen.getByRole('button', { name: 'Export PDF' }));
    await waitFor(() => expect(messages).toEqual(['Berhasil disimpan! Laporan periode 1 Desember 2026 – 31 Desember 2026.']));
    expect(argsOf('export_report_pdf')[0].input).toMatchObject({ start_date: '2026-12-01', end_date: '2026-12-31' });
  });

  test.each([
    ['income', 'csv', 'export_income_statement_csv', (p: string) => ({ organization_id: ORG.id, start_date: '2026-02-01', end_date: '2026-02-28', file_path: p })],
    ['balance', 'csv', 'export_balance_sheet_csv', (p: string) => ({ organization_id: ORG.id, as_of_date: '2026-02-28', file_path: p })],
    ['trial', 'csv', 'export_trial_balance_csv', (p: string) => ({ organization_id: ORG.id, start_date: '2026-02-01', end_date: '2026-02-28', file_path: p })],
    ['cashflow', 'csv', 'export_cash_flow_csv', (p: string) => ({ organization_id: ORG.id, start_date: '2026-02-01', end_date: '2026-02-28', file_path: p })],
    ['income', 'pdf', 'export_report_pdf', (p: string) => ({ organization_id: ORG.id, report_type: 'income_statement', start_date: '2026-02-01', end_date: '2026-02-28', file_path: p, organization_name: ORG.name })],
    ['balance', 'pdf', 'export_report_pdf', (p: string) => ({ organization_id: ORG.id, report_type: 'balance_sheet', start_date: '2026-02-01', end_date: '2026-02-28', file_path: p, organization_name: ORG.name })],
    ['cashflow', 'pdf', 'export_report_pdf', (p: string) => ({ organization_id: ORG.id, report_type: 'cash_flow', start_date: '2026-02-01', end_date: '2026-02-28', file_path: p, organization_name: ORG.name })],
  ])('export of %s as %s: the report drawn for the dates as they are now', async (kind, format, cmd, input) => {
    const { argsOf, saves, saveAnswers, messages } = setup(reportHandlers());
    render(<ReportsPage />);
    fireEvent.click(card(kind));
    await waitFor(() => expect(screen.queryByText('Memuat laporan...')).toBeNull());
    // Dates changed after the report was drawn draw it again, and go into the export.
    change(screen.getByLabelText('Dari Tanggal'), '2026-02-01');
    change(screen.getByLabelText('Sampai Tanggal'), '2026-02-28');
    const path = `/tmp/out/laporan.${format}`;
    saveAnswers.push(path);
    fireEvent.click(await screen.findByRole('button', { name: format === 'csv' ? 'Export CSV' : 'Export PDF' }));
    const saved = kind === 'balance' ? 'per 28 Februari 2026' : 'periode 1 Februari 2026 – 28 Februari 2026';
    await waitFor(() => expect(messages).toEqual([`Berhasil disimpan! Laporan ${saved}.`]));
    expect(saves).toEqual([{ filters: [{ name: format.toUpperCase(), extensions: [format] }], defaultPath: `laporan-${kind}-2026-02-01_2026-02-28.${format}` }]);
    expect(argsOf(cmd)).toEqual([{ input: input(path) }]);
  });

  test('a cancelled save sends nothing; a failed export alerts with its text', async () => {
    const { argsOf, saveAnswers, messages } = setup(reportHandlers({
      export_report_pdf: () => {
        throw 'Gagal membuat PDF';
      },
    }));
    render(<ReportsPage />);
    fireEvent.click(card('trial'));
    await screen.findByTestId('trial-balance');
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(argsOf('shell:dialog.save')).toHaveLength(1));
    await act(async () => {});
    expect(argsOf('export_trial_balance_csv')).toEqual([]);
    expect(messages).toEqual([]);

    saveAnswers.push('/tmp/x.pdf');
    fireEvent.click(screen.getByRole('button', { name: 'Export PDF' }));
    await waitFor(() => expect(messages).toEqual(['Gagal export: Gagal membuat PDF']));
    expect(argsOf('export_report_pdf')[0].input.report_type).toBe('trial_balance');
  });

  test('without an organization a card click sends nothing', async () => {
    const { backend } = setup(reportHandlers(), null);
    render(<ReportsPage />);
    fireEvent.click(card('income'));
    await act(async () => {});
    expect(backend.names()).toEqual([]);
    expect(document.querySelector('.active-report')).toBeNull();
  });
});

describe('tax estimate card', () => {
  let reloadSpy: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    reloadSpy = vi.spyOn(reload, 'reloadPage').mockImplementation(() => {});
  });
  afterEach(() => reloadSpy.mockRestore());

  test('lists months with revenue or a paid mark, with their status and tooltip', async () => {
    const data = tax(
      { 1: 10_000_000, 2: 4_000_000, 3: -500_000, 5: 0 },
      { 2: { date: '2026-03-10', code: null }, 4: { date: '2026-05-12', code: '123456789012345' } },
    );
    setup(reportHandlers({ generate_tax_estimation: () => data }));
    render(<ReportsPage />);
    fireEvent.click(card('tax'));
    const view = await screen.findByTestId('tax-estimation');
    const rows = within(view.querySelector('tbody') as HTMLElement).getAllByRole('row');
    expect(rows.map((r) => r.querySelector('td')!.textContent)).toEqual(['Januari', 'Februari', 'April']);
    expect(listedTaxMonths(data.months).map((m) => m.month_number)).toEqual([1, 2, 4]);

    within(rows[0]).getByText('Belum Setor');
    within(rows[0]).getByRole('button', { name: 'Tandai Setor' });
    within(rows[0]).getByText(rp(10_000_000 * 0.005));
    expect(within(rows[1]).getByText('Sudah Setor').title).toBe('Disetor 2026-03-10');
    expect(within(rows[1]).queryByRole('button')).toBeNull();
    expect(within(rows[2]).getByText('Sudah Setor').title).toBe('Kode billing: 123456789012345');

    const total = 10_000_000 + 4_000_000 - 500_000;
    within(view.querySelector('.totals-row') as HTMLElement).getByText(rp(total));
    within(view).getByText(`${((total / 500_000_000) * 100).toFixed(1).replace('.', ',')}% dari batas PPh Final`);
    within(view).getByText(`Tahun ${data.year} — Tarif 0,5% dari omzet bruto (PP 55/2022)`);
    expect(within(view).queryByText('Belum ada pendapatan tercatat tahun ini')).toBeNull();
  });

  test('a year without revenue shows the empty row, even beside a paid month', async () => {
    setup(reportHandlers({ generate_tax_estimation: () => tax({}, { 6: { date: '2026-07-01', code: null } }) }));
    render(<ReportsPage />);
    fireEvent.click(card('tax'));
    const view = await screen.findByTestId('tax-estimation');
    within(view).getByText('Belum ada pendapatan tercatat tahun ini');
    within(view).getByText('Juni');
  });

  test.each([
    [85, 'var(--color-warning)', 'var(--color-warning-light)', 'var(--color-warning)', '85%'],
    [120, 'var(--color-danger)', 'var(--color-danger-light)', 'var(--color-warning)', '100%'],
  ])('limit at %s per cent colours the warning and the bar', async (pct, color, background, barColor, width) => {
    const data = { ...tax({ 1: (pct / 100) * 500_000_000 }), threshold_warning: 'Omzet mendekati batas' };
    setup(reportHandlers({ generate_tax_estimation: () => data }));
    render(<ReportsPage />);
    fireEvent.click(card('tax'));
    const warning = await screen.findByTestId('threshold-warning');
    expect([warning.style.color, warning.style.background]).toEqual([color, background]);
    const bar = screen.getByTestId('threshold-bar');
    expect([bar.style.background, bar.style.width]).toEqual([barColor, width]);
  });

  test('marking a month sends the mark and reloads; a failure keeps the form', async () => {
    const marks: any[] = [];
    let fail = true;
    const { messages } = setup(reportHandlers({
      generate_tax_estimation: () => tax({ 2: 3_000_000, 3: 5_000_000 }),
      mark_tax_paid: (a) => {
        marks.push(a.input);
        if (fail) throw 'UNIQUE constraint failed';
        return null;
      },
    }));
    render(<ReportsPage />);
    fireEvent.click(card('tax'));
    const view = await screen.findByTestId('tax-estimation');
    const buttons = within(view).getAllByRole('button', { name: 'Tandai Setor' });
    fireEvent.click(buttons[0]);
    change(screen.getByLabelText('Kode Billing DJP (opsional)'), '999');
    // Picking another month replaces the pick and keeps the typed code.
    fireEvent.click(buttons[1]);
    const form = screen.getByTestId('tax-paid-form');
    within(form).getByText('Jumlah: Rp ' + (5_000_000 * 0.005).toLocaleString('id-ID'));
    expect((screen.getByLabelText('Kode Billing DJP (opsional)') as HTMLInputElement).value).toBe('999');

    fireEvent.click(within(form).getByRole('button', { name: 'Konfirmasi Setor' }));
    await waitFor(() => expect(messages).toEqual(['Gagal: UNIQUE constraint failed']));
    screen.getByTestId('tax-paid-form');
    expect(reloadSpy).not.toHaveBeenCalled();

    fail = false;
    change(screen.getByLabelText('Kode Billing DJP (opsional)'), '');
    fireEvent.click(within(form).getByRole('button', { name: 'Konfirmasi Setor' }));
    await waitFor(() => expect(reloadSpy).toHaveBeenCalledTimes(1));
    const today = new Date().toISOString().slice(0, 10);
    expect(marks[0]).toEqual({ organization_id: ORG.id, year: new Date().getFullYear(), month: 3, amount: 5_000_000 * 0.005, paid_date: today, billing_code: '999' });
    expect(marks[1]).toEqual({ ...marks[0], billing_code: null });
    expect(screen.queryByTestId('tax-paid-form')).toBeNull();
  });

  test('Batal closes the form and forgets the code', async () => {
    setup(reportHandlers());
    render(<ReportsPage />);
    fireEvent.click(card('tax'));
    fireEvent.click(await screen.findByRole('button', { name: 'Tandai Setor' }));
    change(screen.getByLabelText('Kode Billing DJP (opsional)'), '42');
    fireEvent.click(screen.getByRole('button', { name: 'Batal' }));
    expect(screen.queryByTestId('tax-paid-form')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tandai Setor' }));
    expect((screen.getByLabelText('Kode Billing DJP (opsional)') as HTMLInputElement).value).toBe('');
  });
});

// ---------------------------------------------------------------- dashboard page

const PERIOD_RESULTS = [
  { period: 'month', start_date: '2026-03-01', end_date: '2026-03-31', revenue: 3_000_000, expense: 1_800_000, net_profit: 1_200_000 },
  { period: 'quarter', start_date: '2026-01-01', end_date: '2026-03-31', revenue: 5_000_000, expense: 2_300_000, net_profit: 2_700_000 },
  { period: 'year', start_date: '2026-01-01', end_date: '2026-12-31', revenue: 5_500_000, expense: 2_300_000, net_profit: 3_200_000 },
];
const METRICS = {
  cash_position: 5_000_000,
  monthly_profit: 1_200_000,
  total_receivables: 750_000,
  total_payables: 0,
  recent_entries_count: 4,
  period_results: PERIOD_RESULTS,
};

function trends(points: [number, number][]) {
  const labels = ['Okt', 'Nov', 'Des', 'Jan', 'Feb', 'Mar'];
  return points.map(([revenue, expense], i) => ({ month: labels[i], revenue, expense }));
}

const EXTRA = {
  monthly_trends: trends([[0, 0], [0, 0], [0, 0], [0, 0], [2_000_000, 500_000], [3_000_000, 800_000]]),
  recent_transactions: [
    { id: 'je-2', date: '2026-03-05', description: 'Penjualan tunai', amount: 3_000_000, is_income: true },
    { id: 'je-1', date: '2026-03-02', description: 'Bayar sewa', amount: 150_000, is_income: false },
  ],
  prev_month_revenue: 2_000_000,
  prev_month_expense: 0,
};

const dashHandlers = (over: Record<string, Handler> = {}): Record<string, Handler> => ({
  get_dashboard_metrics: () => METRICS,
  get_dashboard_extra: () => EXTRA,
  get_ai_insight: () => ({ narrative: 'Bulan ini laba naik.', highlights: ['✅ Kas aman', '🚨 Beban melonjak', 'Catatan biasa'], ai_available: true }),
  ...over,
});

const metricValue = (id: string) => within(screen.getByTestId(id)).getByTestId('metric-value').textContent;
const loaded = () => waitFor(() => expect(screen.queryAllByTestId('skeleton')).toHaveLength(0));

describe('dashboard page', () => {
  test('figures, change lines, chart, activity and attention from the answers', async () => {
    const { argsOf } = setup(dashHandlers());
    render(<DashboardPage />);
    expect(screen.getAllByTestId('skeleton').length).toBeGreaterThan(0);
    await loaded();
    for (const cmd of ['get_dashboard_metrics', 'get_dashboard_extra', 'get_ai_insight']) expect(argsOf(cmd)).toEqual([{ organizationId: ORG.id }]);
    screen.getByText('Selamat datang, Toko Maju');

    // This month's figures, not a sum of the six chart points.
    const revenue = PERIOD_RESULTS[0].revenue;
    const expense = PERIOD_RESULTS[0].expense;
    expect(metricValue('metric-revenue')).toBe(formatRupiah(revenue));
    expect(metricValue('metric-expense')).toBe(formatRupiah(expense));
    expect(metricValue('metric-profit')).toBe(formatRupiah(revenue - expense));
    expect(metricValue('metric-cash')).toBe(formatRupiah(METRICS.cash_position));
    const up = within(screen.getByTestId('metric-revenue')).getByTestId('change-line');
    expect(up.textContent).toBe(`↑ ${(((revenue - 2_000_000) / 2_000_000) * 100).toFixed(1).replace('.', ',')}% dari bulan lalu`);
    expect(up.style.color).toBe('var(--color-secondary)');
    // No expense last month: no change line.
    expect(within(screen.getByTestId('metric-expense')).queryByTestId('change-line')).toBeNull();

    const points = screen.getAllByTestId('chart-point');
    expect(points).toHaveLength(6);
    const bars = screen.getAllByTestId('chart-bar');
    expect(bars[0].style.height).toBe('3px');
    expect(bars[10].style.height).toBe('110px');
    expect(bars[10].title).toBe('Mar Pendapatan: Rp 3.000.000');
    screen.getByText('3jt');

    const amounts = screen.getAllByTestId('recent-amount').map((e) => e.textContent);
    expect(amounts).toEqual(['+Rp 3.000.000', '-Rp 150.000']);

    const attention = within(screen.getByTestId('attention-card')).getAllByRole('listitem').map((li) => li.textContent);
    expect(attention).toEqual(['Piutang belum dibayar: ' + formatRupiah(METRICS.total_receivables)]);

    screen.getByText('Bulan ini laba naik.');
    const hl = screen.getAllByTestId('insight-highlight');
    expect(hl.map((h) => h.style.background)).toEqual(['var(--color-secondary-light)', 'var(--color-danger-light)', 'rgba(255, 255, 255, 0.6)']);
  });

  test('failed figures show zeros, the empty chart and the all-good line; a failed insight can be retried alone', async () => {
    let insightFails = true;
    const { argsOf } = setup(dashHandlers({
      get_dashboard_metrics: () => {
        throw 'boom';
      },
      get_dashboard_extra: () => {
        throw 'boom';
      },
      get_ai_insight: () => {
        if (insightFails) throw 'offline';
        return { narrative: '', highlights: [] };
      },
    }));
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<DashboardPage />);
    await loaded();
    err.mockRestore();
    for (const id of ['metric-revenue', 'metric-expense', 'metric-profit', 'metric-cash']) expect(metricValue(id)).toBe('Rp 0');
    screen.getByText('Belum ada data. Buat transaksi untuk melihat grafik.');
    screen.getByText('Belum ada aktivitas');
    // Metrics missing is not "no entries" (no start hint), nor an all-clear.
    const attention = within(screen.getByTestId('attention-card')).getAllByRole('listitem').map((li) => li.textContent);
    expect(attention).toEqual(['Angka belum dapat dimuat, jadi kondisi usaha belum dapat dinilai.']);

    screen.getByText('Gagal memuat insight. Pastikan terhubung ke internet.');
    insightFails = false;
    fireEvent.click(screen.getByRole('button', { name: 'Coba Lagi' }));
    await screen.findByText('Belum ada data untuk dianalisis.');
    expect(argsOf('get_ai_insight')).toHaveLength(2);
    expect(argsOf('get_dashboard_metrics')).toHaveLength(1);
    expect(argsOf('get_dashboard_extra')).toHaveLength(1);
  });

  test.each([
    ['no entries yet', { ...METRICS, recent_entries_count: 0, cash_position: -5 }, ['Mulai catat transaksi untuk melihat notifikasi di sini']],
    [
      'debts, negative cash and a loss',
      { cash_position: -100_000, monthly_profit: -50_000, total_receivables: 0, total_payables: 250_000, recent_entries_count: 3 },
      ['Utang jatuh tempo: Rp 250.000', 'Kas negatif! Segera evaluasi.', 'Bulan ini merugi — tekan beban atau tingkatkan pendapatan'],
    ],
  ])('attention list with %s', async (_name, metrics, expected) => {
    setup(dashHandlers({ get_dashboard_metrics: () => metrics }));
    render(<DashboardPage />);
    await loaded();
    const attention = within(screen.getByTestId('attention-card')).getAllByRole('listitem').map((li) => li.textContent);
    expect(attention).toEqual(expected);
  });

  test('expense growth is red, a fall green; negative revenue counts and keeps a 3 px bar', async () => {
    const extra = { ...EXTRA, monthly_trends: trends([[-1000, 0], [0, 0], [0, 0], [0, 0], [0, 300], [-1000, 400]]), prev_month_expense: 200, prev_month_revenue: 0 };
    const month = { period: 'month', start_date: '2026-03-01', end_date: '2026-03-31', revenue: -1000, expense: 400, net_profit: -1400 };
    setup(dashHandlers({ get_dashboard_extra: () => extra, get_dashboard_metrics: () => ({ ...METRICS, period_results: [month] }) }));
    render(<DashboardPage />);
    await loaded();
    expect(metricValue('metric-revenue')).toBe('-Rp 1.000');
    expect(within(screen.getByTestId('metric-revenue')).queryByTestId('change-line')).toBeNull();
    const line = within(screen.getByTestId('metric-expense')).getByTestId('change-line');
    expect(line.textContent).toBe(`↑ ${(((400 - 200) / 200) * 100).toFixed(1).replace('.', ',')}% dari bulan lalu`);
    expect(line.style.color).toBe('var(--color-danger)');
    expect(screen.getAllByTestId('chart-bar')[0].style.height).toBe('3px');
  });

  test('period tabs switch the result cards to that period without asking again; the shortcuts navigate', async () => {
    const { backend } = setup(dashHandlers());
    render(<DashboardPage />);
    await loaded();
    const before = backend.calls.length;
    fireEvent.click(screen.getByRole('button', { name: '3 Bulan' }));
    expect(screen.getByRole('button', { name: '3 Bulan' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Bulan Ini' }).getAttribute('aria-pressed')).toBe('false');
    const [, quarter, year] = PERIOD_RESULTS;
    expect(metricValue('metric-revenue')).toBe(formatRupiah(quarter.revenue));
    expect(metricValue('metric-expense')).toBe(formatRupiah(quarter.expense));
    expect(metricValue('metric-profit')).toBe(formatRupiah(quarter.revenue - quarter.expense));
    // Only the month is compared with the month before.
    expect(within(screen.getByTestId('metric-revenue')).queryByTestId('change-line')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tahun Ini' }));
    expect(metricValue('metric-profit')).toBe(formatRupiah(year.revenue - year.expense));
    // The month's loss hint follows this month, whatever the tab.
    expect(within(screen.getByTestId('attention-card')).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Piutang belum dibayar: ' + formatRupiah(METRICS.total_receivables),
    ]);
    expect(backend.calls.length).toBe(before);
    for (const [label, page] of [[/Catat Penjualan/, 'sales'], [/Catat Pembelian/, 'purchases'], ['Lihat laporan →', 'reports'], ['Lihat semua', 'journal']] as const) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(useAppStore.getState().activePage).toBe(page);
    }
  });

  test("after a switch of organization the first one's late answers are dropped", async () => {
    const release: (() => void)[] = [];
    const slowFor = (value: unknown) => (a: any) =>
      a.organizationId === ORG.id ? new Promise((r) => release.push(() => r(value))) : value;
    const other = { ...ORG, id: 'org-2', name: 'Toko Lain' };
    const otherMetrics = { ...METRICS, cash_position: 42_000 };
    setup(dashHandlers({
      get_dashboard_metrics: slowFor(METRICS),
      get_dashboard_extra: slowFor(EXTRA),
      get_ai_insight: slowFor({ narrative: 'Untuk organisasi pertama.', highlights: [] }),
    }));
    render(<DashboardPage />);
    await waitFor(() => expect(release).toHaveLength(3));
    const calls = installBackend({ ...dashHandlers({ get_dashboard_metrics: () => otherMetrics, get_dashboard_extra: () => ({ ...EXTRA, recent_transactions: [] }) }) });
    act(() => useAppStore.setState({ organization: other as any }));
    await loaded();
    expect(metricValue('metric-cash')).toBe(formatRupiah(otherMetrics.cash_position));
    await act(async () => release.forEach((go) => go()));
    expect(metricValue('metric-cash')).toBe(formatRupiah(otherMetrics.cash_position));
    expect(screen.queryByText('Untuk organisasi pertama.')).toBeNull();
    screen.getByText('Belum ada aktivitas');
    expect(calls.calls.map((c) => c.args.organizationId)).toEqual(['org-2', 'org-2', 'org-2']);
  });

  test('without an organization nothing is asked and the loading look stays', async () => {
    const { backend } = setup(dashHandlers(), null);
    render(<DashboardPage />);
    await act(async () => {});
    expect(backend.names()).toEqual([]);
    expect(screen.getAllByTestId('skeleton').length).toBeGreaterThan(0);
  });

  test('number helpers', () => {
    expect(formatRupiah(-1234567.5)).toBe('-Rp 1.234.567,5');
    expect([axisLabel(2_500_000), axisLabel(1_500), axisLabel(999), axisLabel(0.5)]).toEqual(['3jt', '2rb', '999', '1']);
    expect(barHeight(0, 1)).toBe(3);
    expect(barHeight(50, 100)).toBe((50 / 100) * 110);
    expect(highlightBackground('⚠️ Hati-hati')).toBe('var(--color-warning-light)');
    expect(highlightBackground('📈 naik 📉 turun')).toBe('var(--color-danger-light)');
  });
});

// ---------------------------------------------------------------- notifications page

describe('notifications page', () => {
  const LIST = [
    { id: 'overdue-INV-0001', notification_type: 'overdue_invoice', title: 'Faktur jatuh tempo', message: 'INV-0001 untuk Bu Sari (Rp 500000) jatuh tempo 2026-01-01', severity: 'warning' },
    { id: 'due-BILL-0001', notification_type: 'upcoming_payment', title: 'Pembayaran tagihan segera', message: 'BILL-0001 dari PT Jaya (Rp 100000) jatuh tempo 2026-03-02', severity: 'info' },
    { id: 'stock-Beras', notification_type: 'low_stock', title: 'Stok habis', message: 'Stok "Beras" sudah habis', severity: 'danger' },
    { id: 'stock-Beras', notification_type: 'low_stock', title: 'Stok habis', message: 'Stok "Beras" sudah habis', severity: 'danger' },
    { id: 'x', notification_type: 'other', title: 'Lain', message: 'Pesan', severity: 'note' },
  ];

  test('rows in the order received with their severity class and icon, duplicates kept', async () => {
    const { argsOf } = setup({ get_notifications: () => LIST });
    const err = vi.spyOn(console, 'error');
    render(<NotificationsPage />);
    screen.getByText('Memuat...');
    await screen.findByText('Faktur jatuh tempo');
    expect(argsOf('get_notifications')).toEqual([{ organizationId: ORG.id }]);
    const rows = Array.from(document.querySelectorAll('.notification-item'));
    expect(rows.map((r) => r.className)).toEqual(LIST.map((n) => `notification-item notification-${n.severity}`));
    expect(rows.map((r) => r.querySelector('[data-testid^="icon-"]')!.getAttribute('data-testid'))).toEqual(['icon-warning', 'icon-info', 'icon-danger', 'icon-danger', 'icon-info']);
    within(rows[2] as HTMLElement).getByText('Stok "Beras" sudah habis');
    expect(err.mock.calls.filter((c) => String(c[0]).includes('same key'))).toEqual([]);
    err.mockRestore();
  });

  test.each([
    ['an empty list', () => []],
    [
      'a failed call',
      () => {
        throw 'boom';
      },
    ],
  ])('%s shows the empty state', async (_name, handler) => {
    setup({ get_notifications: handler });
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<NotificationsPage />);
    await screen.findByText('Tidak ada notifikasi');
    err.mockRestore();
    screen.getByText('Semua baik-baik saja! Tidak ada hal yang perlu perhatian Anda saat ini.');
    expect(document.querySelector('.empty-state-icon')!.textContent).toBe('🔔');
  });

  test('opening the page again asks again', async () => {
    const { argsOf } = setup({ get_notifications: () => [] });
    const first = render(<NotificationsPage />);
    await screen.findByText('Tidak ada notifikasi');
    first.unmount();
    render(<NotificationsPage />);
    await screen.findByText('Tidak ada notifikasi');
    expect(argsOf('get_notifications')).toHaveLength(2);
  });

  test('a stored notice from sync is closed with its button and leaves the list; the others have none', async () => {
    const notice = { id: 'n-1', notification_type: 'sync_renumbered', title: 'Nomor Jurnal berubah', message: 'Jurnal nomor 3 kini bernomor 6', severity: 'warning' };
    let open = [notice, LIST[0]];
    const { argsOf } = setup({
      get_notifications: () => open,
      dismiss_notification: ({ notificationId }: { notificationId: string }) => {
        open = open.filter((n) => n.id !== notificationId);
        return null;
      },
    });
    render(<NotificationsPage />);
    await screen.findByText('Nomor Jurnal berubah');
    const buttons = screen.getAllByRole('button', { name: 'Tutup' });
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]);
    await waitFor(() => expect(screen.queryByText('Nomor Jurnal berubah')).toBeNull());
    expect(argsOf('dismiss_notification')).toEqual([{ organizationId: ORG.id, notificationId: 'n-1' }]);
    screen.getByText('Faktur jatuh tempo');
  });
});
