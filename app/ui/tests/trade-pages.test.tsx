// The trade pages against a fake bridge: line totals and what a save sends, price defaults
// of a chosen product, the payment flow's statuses, the contact edit, the expense figures,
// the product import's spreadsheet-to-CSV step with the template's own sample rows, and the
// reload after a write, whose failure each list page reports like the write's own.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import * as XLSX from '@e965/xlsx';
import type { ReactElement } from 'react';
import { SalesPage } from '../pages/sales/SalesPage';
import { PurchasesPage } from '../pages/sales/PurchasesPage';
import { ContactsPage } from '../pages/contacts/ContactsPage';
import { ExpensesPage } from '../pages/expenses/ExpensesPage';
import { ScheduledPage } from '../pages/scheduled/ScheduledPage';
import { ProductsPage } from '../pages/products/ProductsPage';
import { stockBadge } from '../pages/products/productRules';
import { formTotal, sentLines, blankLine, lineAmount } from '../pages/sales/documents';
import { ProductDetail } from '../pages/products/ProductDetail';
import { formatAmount, formatMoney } from '../format';
import {
  TEMPLATE_HEADER,
  TEMPLATE_SAMPLE_ROWS,
  buildTemplateWorkbook,
  fileBytesToCsv,
} from '../pages/products/productSheet';
import { getSyncQueue } from '../syncClient';
import { initialState, useAppStore } from '../store';
import { installBackend, seed, type Handler } from './fakeBackend';
import type { Organization } from '../contract';

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju' });

function withOrg() {
  useAppStore.setState({ ...initialState(), organization: ORG });
}

function change(el: HTMLElement, value: string) {
  fireEvent.change(el, { target: { value } });
}

const product = (over: Record<string, unknown>) => ({
  id: 'p1',
  organization_id: 'org-1',
  name: 'Sabun',
  sku: null,
  category: null,
  unit: 'pcs',
  average_cost: 0,
  selling_price: 0,
  quantity_on_hand: 0,
  is_active: true,
  ...over,
});

/**
 * The import texts the backend's own import test reads (import_products_csv over the same
 * files): what the page hands over is checked here against them, what the import makes of
 * them there.
 */
const importFixture = (name: string) => readFileSync(path.join(__dirname, 'fixtures', name), 'utf8');

function tradeBackend(extra: Record<string, Handler> = {}) {
  return installBackend({
    list_invoices: () => [],
    list_bills: () => [],
    list_contacts: () => [{ id: 'c1', name: 'Bu Sari' }],
    list_products: () => [
      product({ id: 'p-cost', name: 'Beras 5 kg', selling_price: 0, average_cost: 62000 }),
      product({ id: 'p-price', name: 'Minyak 2 L', selling_price: 38000, average_cost: 30000 }),
    ],
    get_next_entry_number: () => 1,
    get_sync_record: ({ entityType, entityId, action }) => ({ entity_type: entityType, entity_id: entityId, action, data: { id: entityId }, timestamp: '' }),
    ...extra,
  });
}

/** The expenses list's answer for page `page` of `all`, cut and summed as the backend does. */
function expensePage(all: { amount: number }[], page = 1, pageSize = 20) {
  const last = Math.max(1, Math.ceil(all.length / pageSize));
  const shown = Math.min(page, last);
  return {
    rows: all.slice((shown - 1) * pageSize, shown * pageSize),
    total_count: all.length,
    total_amount: all.reduce((s, e) => s + e.amount, 0),
    page: shown,
    page_size: pageSize,
  };
}

describe('document lines', () => {
  test('the total counts every line; only lines with a description and a price are sent', () => {
    const lines = [
      { ...blankLine(1), product_id: 'p1', description: 'Beras', quantity: 3, unit_price: 62000 },
      { ...blankLine(2), description: '', quantity: 2, unit_price: 5000 },
      { ...blankLine(3), description: 'Ongkir', quantity: 1, unit_price: 0 },
      { ...blankLine(4), description: 'Jasa', quantity: 1.5, unit_price: 10000 },
    ];
    expect(formTotal(lines)).toBe(3 * 62000 + 2 * 5000 + 1.5 * 10000);
    expect(sentLines(lines)).toEqual([
      { product_id: 'p1', description: 'Beras', quantity: 3, unit_price: 62000 },
      { description: 'Jasa', quantity: 1.5, unit_price: 10000 },
    ]);
  });

  test.each([
    [1200000, 'Rp 1.200.000'],
    [-1000, '-Rp 1.000'],
    [1234.5678, 'Rp 1.234,57'], // money to the sen, never a third decimal
    [0, 'Rp 0'],
  ])('money %d reads %s', (n, text) => {
    expect(formatMoney(n)).toBe(text);
  });
});

describe('money the page computes', () => {
  test('line totals and the form total are rounded to the sen as the books round them', () => {
    const lines = [
      { ...blankLine(1), description: 'A', quantity: 1, unit_price: 1.005 },
      { ...blankLine(2), description: 'B', quantity: 3, unit_price: 0.335 },
    ];
    // 1.005 and 0.335 sit just off their decimals in binary: each line is 1.01, never 1.00.
    expect(lines.map(lineAmount)).toEqual([1.01, 1.01]);
    expect(formTotal(lines)).toBe((101 + 101) / 100);
  });

  // The books' own figure (the sum of its stock moves), so the products add up to the total
  // under the list, not quantity × average rounded apart.
  test("a product's stock value is the value its stock holds in the books", () => {
    const product = {
      id: 'p1', organization_id: 'o', name: 'Beras', sku: null, category: null, unit: 'kg',
      average_cost: 0.335, selling_price: 0, quantity_on_hand: 3, is_active: true, stock_value: 1.01,
    };
    render(<ProductDetail product={product} movements={[]} onBack={() => {}} />);
    expect(screen.getByText('Nilai Persediaan').parentElement?.textContent).toContain(formatMoney(1.01));
  });
});

describe('sales page', () => {
  test('product prices default to the selling price, else the average cost; line amounts and total follow', async () => {
    withOrg();
    tradeBackend();
    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
    await screen.findByRole('option', { name: 'Beras 5 kg' });
    change(screen.getByLabelText('Produk baris 1'), 'p-cost');
    expect((screen.getByLabelText('Harga baris 1') as HTMLInputElement).value).toBe('62.000');
    expect((screen.getByLabelText('Deskripsi baris 1') as HTMLInputElement).value).toBe('Beras 5 kg');
    change(screen.getByLabelText('Qty baris 1'), '3');
    fireEvent.click(screen.getByRole('button', { name: '+ Tambah Baris' }));
    change(screen.getByLabelText('Produk baris 2'), 'p-price');
    expect((screen.getByLabelText('Harga baris 2') as HTMLInputElement).value).toBe('38.000');
    const amounts = screen.getAllByTestId('line-amount').map((c) => c.textContent);
    expect(amounts).toEqual([(3 * 62000).toLocaleString('id-ID'), (38000).toLocaleString('id-ID')]);
    expect(screen.getByTestId('form-total').textContent).toBe(formatMoney(3 * 62000 + 38000));
    // Back to no product: the line keeps its description and price.
    change(screen.getByLabelText('Produk baris 2'), '');
    expect((screen.getByLabelText('Harga baris 2') as HTMLInputElement).value).toBe('38.000');
  });

  test('save is disabled at total 0; an incomplete line counts on screen but is not sent; an empty due date takes the date', async () => {
    withOrg();
    const backend = tradeBackend({
      create_invoice: ({ input }) => ({ id: 'inv-1', ...input }),
    });
    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    change(screen.getByLabelText('Pelanggan *'), 'c1');
    change(screen.getByLabelText('Deskripsi baris 1'), 'Jasa pasang');
    const saveButton = screen.getByRole('button', { name: 'Simpan Faktur' }) as HTMLButtonElement;
    expect(saveButton.disabled).toBe(true);
    change(screen.getByLabelText('Harga baris 1'), '150000');
    fireEvent.click(screen.getByRole('button', { name: '+ Tambah Baris' }));
    change(screen.getByLabelText('Qty baris 2'), '2');
    change(screen.getByLabelText('Harga baris 2'), '1000');
    expect(screen.getByTestId('form-total').textContent).toBe(formatMoney(150000 + 2 * 1000));
    change(screen.getByLabelText('Tanggal'), '2026-03-05');
    change(screen.getByLabelText('Jatuh Tempo'), '');
    fireEvent.click(saveButton);
    await screen.findByRole('button', { name: '+ Faktur Baru' });
    const sent = backend.calls.find((c) => c.cmd === 'create_invoice')!.args.input;
    expect(sent).toEqual({
      organization_id: 'org-1',
      contact_id: 'c1',
      date: '2026-03-05',
      due_date: '2026-03-05',
      lines: [{ description: 'Jasa pasang', quantity: 1, unit_price: 150000 }],
    });
    expect(getSyncQueue()).toEqual([]); // the backend's outbox holds the new invoice
  });

  test('a sale beyond the stock is stored and its warning is said', async () => {
    withOrg();
    const backend = tradeBackend({
      create_invoice: ({ input }) => ({ id: 'inv-1', ...input, warnings: ['Peringatan: stok Kain menjadi -3 pcs setelah faktur ini'] }),
      'shell:dialog.message': () => null,
    });
    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    change(screen.getByLabelText('Pelanggan *'), 'c1');
    change(screen.getByLabelText('Deskripsi baris 1'), 'Kain');
    change(screen.getByLabelText('Harga baris 1'), '150000');
    fireEvent.click(screen.getByRole('button', { name: 'Simpan Faktur' }));
    await waitFor(() => expect(backend.names()).toContain('shell:dialog.message'));
    expect(backend.calls.find((c) => c.cmd === 'shell:dialog.message')!.args.message).toBe(
      '⚠️ Peringatan:\nPeringatan: stok Kain menjadi -3 pcs setelah faktur ini\n\nFaktur tetap tersimpan.',
    );
  });

  test('a save asks again for one page of the list and the products, not the customers', async () => {
    withOrg();
    const backend = tradeBackend({ create_invoice: ({ input }) => ({ id: 'inv-1', ...input }) });
    const asked = (cmd: string) => backend.calls.filter((c) => c.cmd === cmd).length;
    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    const before = { page: asked('list_invoice_page'), contacts: asked('list_contacts'), products: asked('list_products') };
    change(screen.getByLabelText('Pelanggan *'), 'c1');
    change(screen.getByLabelText('Deskripsi baris 1'), 'Jasa pasang');
    change(screen.getByLabelText('Harga baris 1'), '150000');
    fireEvent.click(screen.getByRole('button', { name: 'Simpan Faktur' }));
    await screen.findByRole('button', { name: '+ Faktur Baru' });
    await waitFor(() => expect(asked('list_products')).toBe(before.products + 1));
    expect(asked('list_invoice_page')).toBe(before.page + 1);
    expect(asked('list_contacts')).toBe(before.contacts);
    expect(backend.calls.filter((c) => c.cmd === 'list_invoice_page').at(-1)!.args.pageSize).toBe(20);
  });

  test.each([['list_contacts'], ['list_products']])('the list is shown while %s is still on its way', async (slow) => {
    withOrg();
    let arrive: (value: unknown) => void = () => {};
    tradeBackend({
      list_invoices: () => [
        { id: 'inv-1', invoice_number: 'INV-0001', contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31', status: 'unpaid', total_amount: 100 },
      ],
      [slow]: () => new Promise((resolve) => (arrive = resolve)),
    });
    render(<SalesPage />);
    expect(await screen.findByText('INV-0001')).toBeTruthy();
    expect(screen.getByText('1 faktur tercatat')).toBeTruthy();
    await act(async () => arrive([]));
  });

  test('a partial and then a full payment move the status; "Lunasi" pays the remaining amount exactly', async () => {
    withOrg();
    const total = 500000;
    let paid: number[] = [];
    const invoice = () => ({
      id: 'inv-1', invoice_number: 'INV-0001', contact_id: 'c1', contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31',
      status: paid.length === 0 ? 'unpaid' : paid.reduce((a, b) => a + b, 0) >= total ? 'paid' : 'partial', total_amount: total, lines: [],
    });
    const backend = tradeBackend({
      list_invoices: () => [invoice()],
      get_invoice_detail: () => {
        const totalPaid = paid.reduce((a, b) => a + b, 0);
        return { invoice: invoice(), payments: paid.map((amount, i) => ({ id: `pay-${i}`, amount, date: '2026-03-10' })), total_paid: totalPaid, remaining: total - totalPaid };
      },
      record_invoice_payment: ({ input }) => {
        paid = [...paid, input.amount];
        return invoice().status;
      },
    });
    render(<SalesPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Bayar' }));
    expect((await screen.findByTestId('detail-status')).textContent).toBe('Belum Dibayar');
    change(screen.getByLabelText('Jumlah (Rp)'), '200000');
    fireEvent.click(screen.getByRole('button', { name: 'Terima' }));
    await waitFor(() => expect(screen.getByTestId('detail-status').textContent).toBe('Sebagian'));
    expect(screen.getByTestId('figure-Sisa Piutang').textContent).toBe(formatMoney(total - 200000));
    expect((screen.getByLabelText('Jumlah (Rp)') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Lunasi' }));
    expect((screen.getByLabelText('Jumlah (Rp)') as HTMLInputElement).value).toBe(formatAmount(total - 200000));
    fireEvent.click(screen.getByRole('button', { name: 'Terima' }));
    await waitFor(() => expect(screen.getByTestId('detail-status').textContent).toBe('Lunas'));
    expect(screen.queryByText('Terima Pembayaran')).toBeNull();
    expect(paid).toEqual([200000, total - 200000]);
    const payments = backend.calls.filter((c) => c.cmd === 'record_invoice_payment').map((c) => c.args.input);
    expect(payments[1]).toEqual({ invoice_id: 'inv-1', amount: total - 200000, date: payments[1].date, organization_id: 'org-1' });
  });

  test('a voided invoice reads "Batal" in its list and detail and offers no payment', async () => {
    withOrg();
    const voided = { id: 'inv-1', invoice_number: 'INV-0001', contact_id: 'c1', contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31', status: 'void', total_amount: 100, lines: [] };
    tradeBackend({
      list_invoices: () => [voided],
      get_invoice_detail: () => ({ invoice: voided, payments: [], total_paid: 0, remaining: 0 }),
    });
    render(<SalesPage />);
    const row = (await screen.findByText('INV-0001')).closest('tr')!;
    expect(within(row).getByText('Batal')).toBeTruthy();
    expect(within(row).queryByRole('button', { name: 'Bayar' })).toBeNull();
    fireEvent.click(row);
    expect((await screen.findByTestId('detail-status')).textContent).toBe('Batal');
    expect(screen.queryByText('Terima Pembayaran')).toBeNull();
  });

  test('an overpayment is refused with the command text behind "Gagal: "', async () => {
    withOrg();
    const backend = tradeBackend({
      list_invoices: () => [{ id: 'inv-1', invoice_number: 'INV-0001', contact_name: 'Bu Sari', date: 'd', due_date: 'd', status: 'unpaid', total_amount: 100 }],
      get_invoice_detail: () => ({ invoice: { id: 'inv-1', invoice_number: 'INV-0001', contact_name: 'Bu Sari', status: 'unpaid', total_amount: 100 }, payments: [], total_paid: 0, remaining: 100 }),
      record_invoice_payment: () => {
        throw 'Jumlah bayar (Rp 150) melebihi sisa tagihan (Rp 100).';
      },
      'shell:dialog.message': () => null,
    });
    render(<SalesPage />);
    fireEvent.click(await screen.findByText('INV-0001'));
    change(await screen.findByLabelText('Jumlah (Rp)'), '150');
    fireEvent.click(screen.getByRole('button', { name: 'Terima' }));
    await waitFor(() => expect(backend.names()).toContain('shell:dialog.message'));
    expect(backend.calls.find((c) => c.cmd === 'shell:dialog.message')!.args.message).toBe(
      'Gagal: Jumlah bayar (Rp 150) melebihi sisa tagihan (Rp 100).',
    );
    expect(getSyncQueue()).toEqual([]);
  });
});

describe('document lists before and after their first answer', () => {
  // Each kind: its page, its list command, the noun of its count, its empty title, and one
  // listed document as the list command returns it.
  const kinds: [string, () => ReactElement, string, string, string, (i: number) => Record<string, unknown>][] = [
    ['sales', () => <SalesPage />, 'list_invoices', 'faktur', 'Belum ada faktur penjualan', (i) => ({ invoice_number: `INV-${i}` })],
    ['purchases', () => <PurchasesPage />, 'list_bills', 'tagihan', 'Belum ada faktur pembelian', (i) => ({ bill_number: `BILL-${i}` })],
  ];
  const listed = (numbered: (i: number) => Record<string, unknown>, n: number) =>
    Array.from({ length: n }, (_, i) => ({
      id: `doc-${i}`, contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31', status: 'unpaid', total_amount: 100, ...numbered(i),
    }));

  test.each(kinds)('%s: loading until the list arrives, then the empty state with a count of 0', async (_kind, page, command, noun, emptyTitle) => {
    withOrg();
    let arrive: (value: unknown) => void = () => {};
    tradeBackend({ [command]: () => new Promise((resolve) => (arrive = resolve)) });
    render(page());
    await act(async () => {});
    expect(screen.getByRole('status').textContent).toBe(`Memuat ${noun}...`);
    expect(screen.queryByText(emptyTitle)).toBeNull();
    expect(screen.queryByText(`0 ${noun} tercatat`)).toBeNull();
    await act(async () => arrive([]));
    expect(screen.getByText(emptyTitle)).toBeTruthy();
    expect(screen.getByText(`0 ${noun} tercatat`)).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });

  test.each(kinds)('%s: thousands of documents are counted with separators, in the header and the pager', async (_kind, page, command, noun, _empty, numbered) => {
    withOrg();
    const n = 5000;
    const pageSize = 20;
    tradeBackend({ [command]: () => listed(numbered, n) });
    const { container } = render(page());
    expect(await screen.findByText(`${n.toLocaleString('id-ID')} ${noun} tercatat`)).toBeTruthy();
    expect(container.querySelector('.pagination-summary')!.textContent).toBe(`1-${pageSize} dari ${n.toLocaleString('id-ID')}`);
  });
});

describe('the document list a page at a time', () => {
  test('the page asks the backend for one page and for a search; the header counts every invoice', async () => {
    withOrg();
    const all = Array.from({ length: 45 }, (_, i) => ({
      id: `doc-${i}`, invoice_number: `INV-${i}`, contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31', status: 'unpaid', total_amount: 100,
    }));
    const backend = tradeBackend({ list_invoices: () => all });
    const lastAsked = () => backend.calls.filter((c) => c.cmd === 'list_invoice_page').at(-1)!.args;
    render(<SalesPage />);
    expect(await screen.findByText('45 faktur tercatat')).toBeTruthy();
    expect(screen.getAllByRole('row')).toHaveLength(1 + 20);
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(await screen.findByText('INV-44')).toBeTruthy();
    expect(screen.getAllByRole('row')).toHaveLength(1 + 5);
    expect(lastAsked()).toEqual({ organizationId: 'org-1', search: '', page: 3, pageSize: 20 });
    change(screen.getByLabelText('Cari faktur'), 'inv-7');
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(1 + 1));
    expect(screen.getByText('INV-7')).toBeTruthy();
    expect(screen.getByText('45 faktur tercatat')).toBeTruthy();
    expect(lastAsked()).toEqual({ organizationId: 'org-1', search: 'inv-7', page: 1, pageSize: 20 });
    change(screen.getByLabelText('Cari faktur'), 'tidak ada');
    expect(await screen.findByText('Tidak ada faktur yang cocok dengan "tidak ada".')).toBeTruthy();
    expect(backend.names()).not.toContain('list_invoices');
  });
});

describe('other lists before their first answer', () => {
  // Each page, its list command, what it says while that answer is on its way, its empty
  // state once the answer is an empty list, and the other commands it asks at the same time.
  // The last column is the list's empty answer.
  const pages: [string, () => ReactElement, string, string, string, Record<string, Handler>, unknown][] = [
    ['contacts', () => <ContactsPage />, 'list_contacts', 'Memuat kontak...', 'Belum ada kontak', {}, []],
    ['products', () => <ProductsPage />, 'list_products', 'Memuat produk...', 'Belum ada produk', {
      get_product_summary: () => ({ total_products: 0, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
    }, []],
    ['expenses', () => <ExpensesPage />, 'list_expense_page', 'Memuat biaya...', 'Belum ada biaya tercatat', {}, expensePage([])],
    ['recurring', () => <ScheduledPage />, 'list_scheduled_transactions', 'Memuat jadwal...', 'Belum ada transaksi berulang', {}, []],
  ];

  test.each(pages)('%s: loading, never empty, until the list arrives', async (_name, page, command, loadingText, emptyText, others, empty) => {
    withOrg();
    let arrive: (value: unknown) => void = () => {};
    installBackend({ ...others, [command]: () => new Promise((resolve) => (arrive = resolve)) });
    const { container } = render(page());
    await act(async () => {});
    expect(screen.getByRole('status').textContent).toBe(loadingText);
    expect(screen.queryByText(emptyText)).toBeNull();
    expect(container.querySelector('.page-header')!.textContent).not.toMatch(/\b0\b/);
    await act(async () => arrive(empty));
    expect(screen.getByText(emptyText)).toBeTruthy();
    expect(screen.queryByText(loadingText)).toBeNull();
  });
});

describe('counts in the list headers', () => {
  // Each page with its list command, the row it lists and the header it then shows for n rows.
  const n = 1234;
  const id = (k: number) => k.toLocaleString('id-ID');
  const pages: [string, () => ReactElement, Record<string, Handler>, string][] = [
    ['contacts', () => <ContactsPage />, {
      list_contacts: () => Array.from({ length: n }, (_, i) => ({ id: `c${i}`, name: `Kontak ${i}`, contact_type: 'customer', phone: null, outstanding_receivable: 0, outstanding_payable: 0 })),
    }, `Kelola data pelanggan dan supplier (${id(n)} kontak)`],
    ['products', () => <ProductsPage />, {
      list_products: () => Array.from({ length: n }, (_, i) => product({ id: `p${i}`, name: `Produk ${i}` })),
      get_product_summary: () => ({ total_products: n, out_of_stock: n, low_stock: 0, total_inventory_value: 0 }),
    }, `${id(n)} produk terdaftar`],
    ['expenses', () => <ExpensesPage />, {
      list_expense_page: ({ page }) => expensePage(Array.from({ length: n }, (_, i) => ({ id: `e${i}`, date: '2026-01-01', account_code: '5-1002', account_name: 'Beban Listrik', description: `Listrik ${i}`, amount: 1000, is_paid: true })), page as number),
    }, `${id(n)} transaksi biaya tercatat`],
  ];

  test.each(pages)('%s: the count carries its thousands separator', async (_page, page, handlers, header) => {
    withOrg();
    installBackend(handlers);
    const { container } = render(page());
    expect(await screen.findByText(header)).toBeTruthy();
    expect(container.querySelector('.pagination-summary')!.textContent).toBe(`1-20 dari ${id(n)}`);
  });

  test('the expense figure and a product stock of thousands are grouped too', async () => {
    withOrg();
    installBackend({
      list_expense_page: ({ page }) => expensePage(Array.from({ length: n }, (_, i) => ({ id: `e${i}`, date: '2026-01-01', account_code: '5-1002', account_name: 'Beban Listrik', description: `Listrik ${i}`, amount: 1000, is_paid: true })), page as number),
      list_products: () => [product({ name: 'Paku', quantity_on_hand: 12 * n })],
      get_product_summary: () => ({ total_products: 1, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
    });
    const expenses = render(<ExpensesPage />);
    await screen.findByText('Listrik 0');
    expect(screen.getByTestId('expense-count').textContent).toBe(id(n));
    expect(screen.getByTestId('expense-total').textContent).toBe(formatMoney(1000 * n));
    expenses.unmount();
    render(<ProductsPage />);
    const row = (await screen.findByText('Paku')).closest('tr')!;
    expect(within(row).getByText(id(12 * n))).toBeTruthy();
  });
});

describe('purchases page', () => {
  test("a bill's detail names its category as the form offers it, not as stored", async () => {
    withOrg();
    const bill = {
      id: 'b-1', bill_number: 'BILL-0001', contact_id: 'c1', contact_name: 'Bu Sari', date: '2026-03-01', due_date: '2026-03-31',
      status: 'unpaid', total_amount: 100, category: 'inventory', lines: [],
    };
    tradeBackend({ list_bills: () => [bill], get_bill_detail: () => ({ bill, payments: [], total_paid: 0, remaining: 100 }) });
    render(<PurchasesPage />);
    fireEvent.click((await screen.findByText('BILL-0001')).closest('tr')!);
    await screen.findByText(/Kategori: Persediaan \/ Barang Dagang$/);
  });

  test.each([
    ['a last purchase price above 0 replaces the average cost', () => 64000, '64.000', false],
    ['no purchase yet keeps the average cost', () => 0, '62.000', false],
    ['a failed lookup keeps the average cost', () => { throw 'boom'; }, '62.000', true],
  ])('%s', async (_name, lastPrice, shown, logged) => {
    withOrg();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    tradeBackend({ get_last_purchase_price: lastPrice as Handler });
    render(<PurchasesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
    await screen.findByRole('option', { name: 'Beras 5 kg' });
    change(screen.getByLabelText('Deskripsi baris 1'), 'typed before');
    change(screen.getByLabelText('Produk baris 1'), 'p-cost');
    expect((screen.getByLabelText('Deskripsi baris 1') as HTMLInputElement).value).toBe('Beras 5 kg');
    await waitFor(() => expect((screen.getByLabelText('Harga baris 1') as HTMLInputElement).value).toBe(shown));
    await act(async () => {});
    expect((screen.getByLabelText('Harga baris 1') as HTMLInputElement).value).toBe(shown);
    await waitFor(() => expect(errors.mock.calls.some((c) => c[0] === 'get_last_purchase_price failed' && c[1] === 'boom')).toBe(logged));
  });

  test('a bill sends category, paid-at-once and only the complete lines, then the form resets but keeps its dates', async () => {
    withOrg();
    const backend = tradeBackend({
      get_last_purchase_price: () => 0,
      create_bill: ({ input }) => ({ id: 'bill-1', ...input }),
    });
    render(<PurchasesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    change(screen.getByLabelText('Supplier *'), 'c1');
    change(screen.getByLabelText('Kategori Pembelian *'), 'inventory');
    fireEvent.click(screen.getByLabelText('Sudah dibayar lunas (kas keluar langsung)'));
    change(screen.getByLabelText('Produk baris 1'), 'p-cost');
    change(screen.getByLabelText('Qty baris 1'), '10');
    fireEvent.click(screen.getByRole('button', { name: '+ Tambah Baris' }));
    change(screen.getByLabelText('Deskripsi baris 2'), 'Catatan tanpa harga');
    change(screen.getByLabelText('Tanggal'), '2026-02-01');
    await waitFor(() => expect(screen.getByTestId('form-total').textContent).toBe(formatMoney(10 * 62000)));
    fireEvent.click(screen.getByRole('button', { name: 'Simpan Tagihan' }));
    await screen.findByRole('button', { name: '+ Tagihan Baru' });
    const sent = backend.calls.find((c) => c.cmd === 'create_bill')!.args.input;
    expect(sent).toMatchObject({
      organization_id: 'org-1', contact_id: 'c1', date: '2026-02-01', category: 'inventory', is_paid: true,
      lines: [{ product_id: 'p-cost', description: 'Beras 5 kg', quantity: 10, unit_price: 62000 }],
    });
    fireEvent.click(screen.getByRole('button', { name: '+ Tagihan Baru' }));
    expect((screen.getByLabelText('Kategori Pembelian *') as HTMLSelectElement).value).toBe('expense');
    expect((screen.getByLabelText('Sudah dibayar lunas (kas keluar langsung)') as HTMLInputElement).checked).toBe(false);
    expect((screen.getByLabelText('Tanggal') as HTMLInputElement).value).toBe('2026-02-01');
    expect(screen.getAllByTestId('form-line')).toHaveLength(1);
  });
});

describe('purchases page: a priced line needs a description', () => {
  test('saving waits until every priced line is named, then the bill carries the total shown', async () => {
    withOrg();
    const backend = tradeBackend({
      get_last_purchase_price: () => 0,
      create_bill: ({ input }) => ({ id: 'bill-2', ...input }),
    });
    render(<PurchasesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    change(screen.getByLabelText('Supplier *'), 'c1');
    change(screen.getByLabelText('Harga baris 1'), '75000');
    change(screen.getByLabelText('Qty baris 1'), '2');
    expect(screen.getByTestId('form-total').textContent).toBe(formatMoney(2 * 75000));
    const saveButton = screen.getByRole('button', { name: 'Simpan Tagihan' }) as HTMLButtonElement;
    expect(saveButton.disabled).toBe(true);
    expect(screen.getByRole('alert').textContent).toBe('Isi deskripsi untuk setiap baris yang memiliki harga.');
    fireEvent.click(saveButton);
    expect(backend.names()).not.toContain('create_bill');

    change(screen.getByLabelText('Deskripsi baris 1'), 'Sewa etalase');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(saveButton.disabled).toBe(false);
    fireEvent.click(saveButton);
    await screen.findByRole('button', { name: '+ Tagihan Baru' });
    const sent = backend.calls.find((c) => c.cmd === 'create_bill')!.args.input;
    expect(sent.lines).toEqual([{ description: 'Sewa etalase', quantity: 2, unit_price: 75000 }]);
  });
});

describe('purchases page: goods come in on inventory bills', () => {
  test('naming a product sets the inventory category; a mismatch either way is named and holds the save', async () => {
    withOrg();
    const backend = tradeBackend({
      get_last_purchase_price: () => 0,
      create_bill: ({ input }) => ({ id: 'bill-3', ...input }),
    });
    render(<PurchasesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
    await screen.findByRole('option', { name: 'Bu Sari' });
    change(screen.getByLabelText('Supplier *'), 'c1');
    const category = screen.getByLabelText('Kategori Pembelian *') as HTMLSelectElement;
    const saveButton = screen.getByRole('button', { name: 'Simpan Tagihan' }) as HTMLButtonElement;
    expect(category.value).toBe('expense');
    change(screen.getByLabelText('Produk baris 1'), 'p-cost');
    expect(category.value).toBe('inventory');
    expect(screen.queryByRole('alert')).toBeNull();

    change(category, 'expense');
    expect(screen.getByRole('alert').textContent).toBe(
      'Baris dengan produk menambah stok, jadi hanya bisa dicatat pada kategori Persediaan / Barang Dagang: ubah kategorinya, atau kosongkan produk pada baris itu.',
    );
    expect(saveButton.disabled).toBe(true);

    change(category, 'inventory');
    fireEvent.click(screen.getByRole('button', { name: '+ Tambah Baris' }));
    change(screen.getByLabelText('Deskripsi baris 2'), 'Ongkos kirim');
    change(screen.getByLabelText('Harga baris 2'), '20000');
    expect(screen.getByRole('alert').textContent).toBe(
      'Setiap baris tagihan Persediaan / Barang Dagang harus memilih produk: pilih produknya, atau catat biaya itu pada tagihan dengan kategori lain.',
    );
    expect(saveButton.disabled).toBe(true);
    fireEvent.click(saveButton);
    expect(backend.names()).not.toContain('create_bill');

    change(screen.getByLabelText('Harga baris 2'), '0');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(saveButton);
    await screen.findByRole('button', { name: '+ Tagihan Baru' });
    expect(backend.calls.find((c) => c.cmd === 'create_bill')!.args.input).toMatchObject({
      category: 'inventory',
      lines: [{ product_id: 'p-cost', description: 'Beras 5 kg', quantity: 1, unit_price: 62000 }],
    });
  });
});

describe('contacts page', () => {
  test('an edit keeps the stored tax id', async () => {
    withOrg();
    const stored = {
      id: 'c1', organization_id: 'org-1', name: 'PT Sumber', contact_type: 'supplier', email: null, phone: '0812', address: null,
      tax_id: '01.234.567.8-901.000', outstanding_receivable: 1250000, outstanding_payable: 0,
    };
    let saved = stored;
    const backend = installBackend({
      list_contacts: () => [saved],
      update_contact: ({ input }) => {
        saved = { ...stored, ...input };
        return null;
      },
      get_sync_record: ({ entityType, entityId, action }) => ({ entity_type: entityType, entity_id: entityId, action, data: saved, timestamp: '' }),
    });
    render(<ContactsPage />);
    const row = (await screen.findByText('PT Sumber')).closest('tr')!;
    expect(within(row).getAllByRole('cell').map((c) => c.textContent).slice(1, 5)).toEqual(['Supplier', '0812', 'Rp 1.250.000', '-']);
    fireEvent.click(within(row).getByTitle('Edit'));
    change(screen.getByLabelText('Nama *'), 'PT Sumber Jaya');
    fireEvent.click(screen.getByRole('button', { name: 'Perbarui' }));
    await waitFor(() => expect(backend.names()).toContain('update_contact'));
    expect(backend.calls.find((c) => c.cmd === 'update_contact')!.args.input).toEqual({
      id: 'c1', name: 'PT Sumber Jaya', contact_type: 'supplier', email: null, phone: '0812', address: null, tax_id: '01.234.567.8-901.000',
    });
    // The row travels from the backend's outbox as the backend holds it: the page queues nothing.
    expect(getSyncQueue()).toEqual([]);
  });

  test('a refused search is said and clears the earlier results; a search answered again shows its rows', async () => {
    withOrg();
    const refusal = 'Kata pencarian terlalu panjang (paling banyak 200 karakter).';
    installBackend({
      list_contacts: ({ search }) => {
        if ((search ?? '').length > 200) throw refusal;
        return [{ id: 'c1', name: 'Bu Sari', contact_type: 'customer', outstanding_receivable: 0, outstanding_payable: 0 }];
      },
    });
    render(<ContactsPage />);
    await screen.findByText('Bu Sari');
    change(screen.getByPlaceholderText('Cari kontak...'), 'x'.repeat(201));
    expect((await screen.findByTestId('contacts-refusal')).textContent).toBe('Gagal memuat kontak: ' + refusal);
    expect(screen.queryByText('Bu Sari')).toBeNull();
    change(screen.getByPlaceholderText('Cari kontak...'), 'Sari');
    await screen.findByText('Bu Sari');
    expect(screen.queryByTestId('contacts-refusal')).toBeNull();
  });

  test('a refused delete shows "Gagal menghapus: " and queues nothing', async () => {
    withOrg();
    const backend = installBackend({
      list_contacts: () => [{ id: 'c1', name: 'Bu Sari', contact_type: 'customer', outstanding_receivable: 0, outstanding_payable: 0 }],
      'shell:dialog.ask': () => 'Yes',
      'shell:dialog.message': () => null,
      delete_contact: () => {
        throw 'Kontak tidak bisa dihapus karena masih memiliki faktur/tagihan terkait.';
      },
    });
    render(<ContactsPage />);
    fireEvent.click(within((await screen.findByText('Bu Sari')).closest('tr')!).getByTitle('Hapus'));
    await waitFor(() => expect(backend.names()).toContain('shell:dialog.message'));
    expect(backend.calls.find((c) => c.cmd === 'shell:dialog.ask')!.args.message).toBe(
      'Hapus kontak "Bu Sari"?\n\nKontak yang memiliki faktur/tagihan terkait tidak bisa dihapus.',
    );
    expect(backend.calls.find((c) => c.cmd === 'shell:dialog.message')!.args.message).toBe(
      'Gagal menghapus: Kontak tidak bisa dihapus karena masih memiliki faktur/tagihan terkait.',
    );
    expect(getSyncQueue()).toEqual([]);
  });
});

describe('expenses page', () => {
  test('the figures cover every expense; the pager asks the backend for the page; paid and unpaid badges', async () => {
    withOrg();
    const expenses = Array.from({ length: 21 }, (_, i) => ({
      id: `e${i}`, date: '2026-01-01', account_code: '5-1002', account_name: 'Beban Listrik', description: `Listrik ${i}`,
      amount: 1000 * (i + 1), is_paid: i !== 0,
    }));
    const backend = installBackend({ list_expense_page: ({ page, pageSize }) => expensePage(expenses, page as number, pageSize as number) });
    render(<ExpensesPage />);
    await screen.findByText('Listrik 0');
    expect(screen.getByTestId('expense-total').textContent).toBe(formatMoney((1000 * 21 * 22) / 2));
    expect(screen.getByTestId('expense-count').textContent).toBe('21');
    expect(screen.getAllByRole('row')).toHaveLength(1 + 20);
    expect(within(screen.getByText('Listrik 0').closest('tr')!).getByText('Belum Bayar')).toBeTruthy();
    expect(within(screen.getByText('Listrik 1').closest('tr')!).getByText('Dibayar')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await screen.findByText('Listrik 20');
    expect(screen.getAllByRole('row')).toHaveLength(1 + 1);
    expect(screen.getByTestId('expense-count').textContent).toBe('21');
    expect(backend.calls.filter((c) => c.cmd === 'list_expense_page').map((c) => c.args)).toEqual([
      { organizationId: 'org-1', page: 1, pageSize: 20 },
      { organizationId: 'org-1', page: 2, pageSize: 20 },
    ]);
    expect(backend.names()).not.toContain('list_expenses');
  });

  test('the form sends its values and keeps category, date and paid box for the next expense', async () => {
    withOrg();
    const backend = installBackend({ list_expense_page: () => expensePage([]), create_expense: ({ input }) => input });
    render(<ExpensesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Catat Biaya' }));
    change(screen.getByLabelText('Kategori Beban *'), '5-1000');
    change(screen.getByLabelText('Keterangan *'), 'Gaji Maret');
    change(screen.getByLabelText('Jumlah (Rp) *'), '2500000');
    fireEvent.click(screen.getByLabelText('Sudah dibayar (kas keluar langsung)'));
    fireEvent.click(screen.getByRole('button', { name: 'Simpan Biaya' }));
    await screen.findByText('Belum ada biaya tercatat');
    expect(backend.calls.find((c) => c.cmd === 'create_expense')!.args.input).toMatchObject({
      organization_id: 'org-1', account_code: '5-1000', description: 'Gaji Maret', amount: 2500000, is_paid: false,
    });
    fireEvent.click(screen.getByRole('button', { name: '+ Catat Biaya' }));
    expect((screen.getByLabelText('Kategori Beban *') as HTMLSelectElement).value).toBe('5-1000');
    expect((screen.getByLabelText('Keterangan *') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Sudah dibayar (kas keluar langsung)') as HTMLInputElement).checked).toBe(false);
  });
});

describe('product spreadsheet', () => {
  const bytesOf = (book: XLSX.WorkBook, bookType: XLSX.BookType = 'xlsx') => new Uint8Array(XLSX.write(book, { type: 'array', bookType }));

  // The page's own import, from the dialog to the command: the text it sends is the one the
  // backend's import test turns into products.
  async function sentByImport(bytes: Uint8Array): Promise<string> {
    withOrg();
    const backend = installBackend({
      list_products: () => [],
      get_product_summary: () => ({ total_products: 0, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
      'shell:dialog.open': () => '/tmp/produk.xlsx',
      read_file_bytes: () => Array.from(bytes),
      import_products_csv: () => ({ imported: 0, skipped: 0, errors: [] }),
    });
    render(<ProductsPage />);
    fireEvent.click(await screen.findByRole('button', { name: /Import Excel/ }));
    await screen.findByTestId('products-message');
    return backend.calls.find((c) => c.cmd === 'import_products_csv')!.args.input.csv_content;
  }

  test('the template goes to the import as the text that comes back as its three sample products', async () => {
    const csv = await sentByImport(bytesOf(buildTemplateWorkbook()));
    expect(csv.split('\n')[0]).toBe(TEMPLATE_HEADER.join(','));
    expect(csv.split('\n')).toHaveLength(1 + TEMPLATE_SAMPLE_ROWS.length);
    expect(csv).toBe(importFixture('template_produk.csv'));
  });

  test('a name with a comma, a semicolon or quotes goes quoted, for the import to read it whole', async () => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(
      book,
      XLSX.utils.aoa_to_sheet([
        [...TEMPLATE_HEADER],
        ['Sepatu X, Hitam, 42', 'SKU-001', 'Sepatu', 'pasang', 850000, 1200000, 25],
        ['Kopi; Bubuk', 'KP-1', 'Minuman', 'pcs', 1500.5, 2000, 1.5],
        ['Teh "Melati"', 'TH-1', 'Minuman', 'box', 9000, 12000, 30],
      ]),
      'Produk',
    );
    expect(await sentByImport(bytesOf(book))).toBe(importFixture('produk_tanda_baca.csv'));
  });

  test('a small generated workbook: first sheet only, numbers as plain digits, empty cells as empty fields', () => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['nama', 'sku', 'kategori', 'satuan', 'harga_beli', 'harga_jual', 'stok_awal'], ['Gula 1 kg', null, 'Sembako', 'kg', 14000, 16500, 40]]), 'Data');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['ignored'], ['x']]), 'Lain');
    expect(fileBytesToCsv(bytesOf(book))).toBe('nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\nGula 1 kg,,Sembako,kg,14000,16500,40');
  });

  test('number cells go as their values in Indonesian writing, whatever their display format', () => {
    const sheet = XLSX.utils.aoa_to_sheet([['nama', 'harga_beli', 'harga_jual', 'stok_awal'], ['Kopi', 1500, 1500.5, 1.234]]);
    sheet.B2.z = '#,##0';
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Produk');
    expect(fileBytesToCsv(bytesOf(book))).toBe('nama,harga_beli,harga_jual,stok_awal\nKopi,1500,"1500,5","1,234"');
  });

  test('a CSV file goes through the same step', () => {
    const bytes = new TextEncoder().encode('nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\nTeh Celup,TH-1,Minuman,box,9000,12000,30\n');
    expect(fileBytesToCsv(bytes)).toBe('nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\nTeh Celup,TH-1,Minuman,box,9000,12000,30');
  });
});

describe('products page', () => {
  test.each([
    [5, 'Tersedia'],
    [4.5, 'Rendah'],
    [0, 'Habis'],
    [-2, 'Habis'],
  ])('stock %d shows %s', (q, label) => {
    expect(stockBadge(q).label).toBe(label);
  });

  test('import: dialog, file bytes, CSV to the command, then the result message', async () => {
    withOrg();
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['nama', 'sku'], ['Kopi', 'K-1'], [null, 'X-1']]), 'Produk');
    const bytes = Array.from(new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' })));
    const backend = installBackend({
      list_products: () => [],
      get_product_summary: () => ({ total_products: 0, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
      'shell:dialog.open': () => '/tmp/produk.xlsx',
      read_file_bytes: () => bytes,
      import_products_csv: () => ({ imported: 1, skipped: 1, errors: ['Baris 4: gagal', 'Baris 5: gagal'] }),
    });
    render(<ProductsPage />);
    expect(((await screen.findByRole('button', { name: /Stock Opname/ })) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Import Excel/ }));
    expect((await screen.findByTestId('products-message')).textContent).toBe('Berhasil import 1 produk. 1 dilewati. Error: Baris 4: gagal');
    expect(backend.calls.find((c) => c.cmd === 'shell:dialog.open')!.args).toEqual({
      multiple: false, filters: [{ name: 'Excel/CSV', extensions: ['xlsx', 'xls', 'csv'] }],
    });
    expect(backend.calls.find((c) => c.cmd === 'import_products_csv')!.args.input).toEqual({
      organization_id: 'org-1', csv_content: 'nama,sku\nKopi,K-1\n,X-1',
    });
  });

  test('an unreadable file sets a "Gagal: " message', async () => {
    withOrg();
    installBackend({
      list_products: () => [],
      get_product_summary: () => ({ total_products: 0, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
      'shell:dialog.open': () => '/tmp/x.xlsx',
      read_file_bytes: () => {
        throw 'Gagal baca file: No such file or directory';
      },
    });
    render(<ProductsPage />);
    fireEvent.click(await screen.findByRole('button', { name: /Import Excel/ }));
    expect((await screen.findByTestId('products-message')).textContent).toBe('Gagal: Gagal baca file: No such file or directory');
  });

  test('stock count sends every row; a cleared count sends 0; the difference follows the typing', async () => {
    withOrg();
    const backend = installBackend({
      list_products: () => [product({ id: 'a', name: 'Kopi', quantity_on_hand: 10 }), product({ id: 'b', name: 'Teh', quantity_on_hand: 3 })],
      get_product_summary: () => ({ total_products: 2, out_of_stock: 0, low_stock: 1, total_inventory_value: 0 }),
      stock_opname: () => ({ adjusted: 1, unchanged: 1, journal_entry_id: 'je-1' }),
    });
    render(<ProductsPage />);
    await screen.findByText('Kopi');
    fireEvent.click(screen.getByRole('button', { name: /Stock Opname/ }));
    const kopi = screen.getByLabelText('Stok fisik Kopi');
    change(kopi, '12');
    expect(within(kopi.closest('tr')!).getByText('+2')).toBeTruthy();
    change(kopi, '');
    expect(within(kopi.closest('tr')!).getByText('-10')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Simpan Opname' }));
    expect((await screen.findByTestId('opname-result')).textContent).toBe('Disesuaikan: 1 produk · Tidak berubah: 1 produk');
    screen.getByText('Jurnal penyesuaian telah dibuat.');
    expect(backend.calls.find((c) => c.cmd === 'stock_opname')!.args.input).toEqual({
      organization_id: 'org-1',
      items: [{ product_id: 'a', physical_count: 0 }, { product_id: 'b', physical_count: 3 }],
    });
  });

  test('an edit with the selling price emptied sends no price, for the backend to store 0', async () => {
    withOrg();
    const backend = installBackend({
      list_products: () => [product({ id: 'a', name: 'Kopi', sku: 'K-1', selling_price: 15000, quantity_on_hand: 10 })],
      get_product_summary: () => ({ total_products: 1, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
      update_product: () => null,
      // What the backend stores for the edit: the emptied price as 0, the emptied SKU as null.
      get_sync_record: ({ entityType, entityId, action }) => ({
        entity_type: entityType,
        entity_id: entityId,
        action,
        data: product({ id: 'a', name: 'Kopi', sku: null, selling_price: 0, quantity_on_hand: 10 }),
        timestamp: '',
      }),
    });
    render(<ProductsPage />);
    fireEvent.click(within((await screen.findByText('Kopi')).closest('tr')!).getByTitle('Edit'));
    change(screen.getByLabelText('Harga Jual (Rp)'), '');
    change(screen.getByLabelText('SKU'), '');
    fireEvent.click(screen.getByRole('button', { name: 'Perbarui' }));
    await waitFor(() => expect(backend.names()).toContain('update_product'));
    expect(backend.calls.find((c) => c.cmd === 'update_product')!.args.input).toEqual({ id: 'a', name: 'Kopi', unit: 'pcs' });
    // The stored row travels from the backend's outbox: the page queues nothing.
    expect(getSyncQueue()).toEqual([]);
  });
});

describe('products page: a wrong purchase price corrected', () => {
  function productsBackend(products: ReturnType<typeof product>[]) {
    withOrg();
    return installBackend({
      list_products: () => products,
      get_product_summary: () => ({ total_products: products.length, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
      update_product: () => null,
    });
  }
  const openEdit = async (name: string) => fireEvent.click(within((await screen.findByText(name)).closest('tr')!).getByTitle('Edit'));

  test('the edit shows the price the stock is held at; a changed one is sent, read the Indonesian way, and said', async () => {
    const backend = productsBackend([product({ id: 'a', name: 'Kopi', average_cost: 15, quantity_on_hand: 10 })]);
    render(<ProductsPage />);
    await openEdit('Kopi');
    const cost = screen.getByLabelText('Harga Beli (Rp)') as HTMLInputElement;
    expect(cost.value).toBe(formatAmount(15));
    expect(screen.queryByTestId('cost-correction')).toBeNull();
    change(cost, '1.500');
    expect(screen.getByTestId('cost-correction').textContent).toBe(
      'Stok 10 pcs dinilai ulang ke harga beli ini; selisihnya dicatat sebagai jurnal penyesuaian persediaan.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Perbarui' }));
    await waitFor(() => expect(backend.names()).toContain('update_product'));
    expect(backend.calls.find((c) => c.cmd === 'update_product')!.args.input).toEqual({ id: 'a', name: 'Kopi', unit: 'pcs', average_cost: 1500 });
  });

  test('an edit leaving the price as it was sends none; a product without stock has no price to correct', async () => {
    const backend = productsBackend([
      product({ id: 'a', name: 'Kopi', average_cost: 1333.3333, quantity_on_hand: 3 }),
      product({ id: 'b', name: 'Teh', average_cost: 900, quantity_on_hand: 0 }),
    ]);
    render(<ProductsPage />);
    await openEdit('Kopi');
    change(screen.getByLabelText('Nama Produk *'), 'Kopi Bubuk');
    fireEvent.click(screen.getByRole('button', { name: 'Perbarui' }));
    await waitFor(() => expect(backend.names()).toContain('update_product'));
    expect(backend.calls.find((c) => c.cmd === 'update_product')!.args.input).toEqual({ id: 'a', name: 'Kopi Bubuk', unit: 'pcs' });
    await openEdit('Teh');
    expect(screen.queryByLabelText('Harga Beli (Rp)')).toBeNull();
  });
});

describe('list search and paging', () => {
  test('contacts: 45 give three pages; a search goes back to page 1 and asks the backend; no match shows an empty table', async () => {
    withOrg();
    const all = Array.from({ length: 45 }, (_, i) => ({
      id: `c${i}`, name: `Kontak ${String(i).padStart(2, '0')}`, contact_type: 'customer', phone: null, outstanding_receivable: 0, outstanding_payable: 0,
    }));
    const backend = installBackend({
      list_contacts: ({ search }) => (search ? all.filter((c) => c.name.includes(search)) : all),
    });
    render(<ContactsPage />);
    await screen.findByText('Kontak 00');
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(screen.getAllByRole('row')).toHaveLength(1 + 5);
    change(screen.getByPlaceholderText('Cari kontak...'), 'Kontak 1');
    // Page 1 of the full list also shows "Kontak 10": wait for the filtered answer itself.
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(1 + 10));
    screen.getByText('Kontak 10');
    expect(screen.queryByRole('button', { name: '←' })).toBeNull();
    expect(backend.calls.at(-1)!.args).toEqual({ organizationId: 'org-1', search: 'Kontak 1', contactType: null });
    change(screen.getByPlaceholderText('Cari kontak...'), 'zzz');
    await screen.findByText('Kelola data pelanggan dan supplier (0 kontak)');
    expect(screen.getAllByRole('row')).toHaveLength(1);
    expect(screen.queryByText('Belum ada kontak')).toBeNull();
  });

  test('products: the search matches name, SKU or category; the header keeps counting every product', async () => {
    withOrg();
    installBackend({
      list_products: () => [
        product({ id: 'a', name: 'Kopi Bubuk', sku: 'KP-1', category: 'Minuman', quantity_on_hand: 9 }),
        product({ id: 'b', name: 'Gula', sku: null, category: 'Sembako', quantity_on_hand: 9 }),
        product({ id: 'c', name: 'Teh', sku: 'TH-1', category: null, quantity_on_hand: 9 }),
      ],
      get_product_summary: () => ({ total_products: 3, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
    });
    render(<ProductsPage />);
    await screen.findByText('Kopi Bubuk');
    const search = screen.getByPlaceholderText('Cari produk, SKU, atau kategori...');
    const names = () => screen.getAllByRole('row').slice(1).map((r) => r.querySelector('td')!.textContent);
    for (const [text, expected] of [['kp-', ['Kopi Bubuk']], ['SEMBAKO', ['Gula']], ['th', ['Teh']], ['', ['Kopi Bubuk', 'Gula', 'Teh']]] as const) {
      change(search, text);
      expect(names()).toEqual(expected);
    }
    change(search, 'tidak ada');
    screen.getByText('Tidak ditemukan');
    screen.getByText('3 produk terdaftar');
  });

  test('purchases: "Batal" keeps what was typed for the next visit of the form', async () => {
    withOrg();
    tradeBackend();
    render(<PurchasesPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
    change(screen.getByLabelText('Deskripsi baris 1'), 'Kardus');
    change(screen.getByLabelText('Harga baris 1'), '2500');
    fireEvent.click(screen.getByRole('button', { name: 'Batal' }));
    fireEvent.click(await screen.findByRole('button', { name: '+ Buat Tagihan' }));
    expect((screen.getByLabelText('Deskripsi baris 1') as HTMLInputElement).value).toBe('Kardus');
    expect(screen.getByTestId('form-total').textContent).toBe(formatMoney(2500));
  });
});

describe('the reload after a write', () => {
  // Each page: what it is, its list command, its create command, and the steps that fill and
  // save its form once the list is on the screen.
  const pages: [string, () => ReactElement, string, string, () => Promise<void>][] = [
    ['sales', () => <SalesPage />, 'list_invoices', 'create_invoice', async () => {
      fireEvent.click(await screen.findByRole('button', { name: '+ Faktur Baru' }));
      await screen.findByRole('option', { name: 'Bu Sari' });
      change(screen.getByLabelText('Pelanggan *'), 'c1');
      change(screen.getByLabelText('Deskripsi baris 1'), 'Jasa pasang');
      change(screen.getByLabelText('Harga baris 1'), '150000');
      fireEvent.click(screen.getByRole('button', { name: 'Simpan Faktur' }));
    }],
    ['purchases', () => <PurchasesPage />, 'list_bills', 'create_bill', async () => {
      fireEvent.click(await screen.findByRole('button', { name: '+ Tagihan Baru' }));
      await screen.findByRole('option', { name: 'Bu Sari' });
      change(screen.getByLabelText('Supplier *'), 'c1');
      change(screen.getByLabelText('Deskripsi baris 1'), 'Kardus');
      change(screen.getByLabelText('Harga baris 1'), '2500');
      fireEvent.click(screen.getByRole('button', { name: 'Simpan Tagihan' }));
    }],
    ['expenses', () => <ExpensesPage />, 'list_expense_page', 'create_expense', async () => {
      fireEvent.click(await screen.findByRole('button', { name: '+ Catat Biaya' }));
      change(screen.getByLabelText('Keterangan *'), 'Listrik');
      change(screen.getByLabelText('Jumlah (Rp) *'), '1000');
      fireEvent.click(screen.getByRole('button', { name: 'Simpan Biaya' }));
    }],
    ['contacts', () => <ContactsPage />, 'list_contacts', 'create_contact', async () => {
      fireEvent.click(await screen.findByRole('button', { name: '+ Tambah Kontak' }));
      change(screen.getByLabelText('Nama *'), 'Pak Budi');
      fireEvent.click(screen.getByRole('button', { name: 'Simpan' }));
    }],
    ['scheduled transactions', () => <ScheduledPage />, 'list_scheduled_transactions', 'create_scheduled_transaction', async () => {
      fireEvent.click((await screen.findAllByRole('button', { name: '+ Tambah Jadwal' }))[0]);
      change(screen.getByLabelText('Keterangan *'), 'Sewa');
      change(screen.getByLabelText('Jumlah (Rp) *'), '1000');
      fireEvent.click(screen.getByRole('button', { name: 'Simpan Jadwal' }));
    }],
  ];

  test.each(pages)('%s: a failed load on opening is only logged; a failed reload after a save says "Gagal: "', async (label, page, listCmd, createCmd, fillAndSave) => {
    withOrg();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let listAnswers = 0;
    let stored = false;
    const backend = tradeBackend({
      list_expense_page: () => expensePage([]),
      list_scheduled_transactions: () => [],
      'shell:dialog.message': () => null,
      [listCmd]: () => {
        listAnswers += 1;
        if (listAnswers === 1 || stored) throw 'database is locked';
        if (listCmd === 'list_expense_page') return expensePage([]);
        return listCmd === 'list_contacts' ? [{ id: 'c1', name: 'Bu Sari', contact_type: 'customer' }] : [];
      },
      [createCmd]: ({ input }) => {
        stored = true;
        return { id: 'new-1', ...input };
      },
    });
    const view = render(page());
    await waitFor(() => expect(errors.mock.calls.some((c) => c[0] === `Failed to load ${label}:`)).toBe(true));
    expect(backend.names()).not.toContain('shell:dialog.message');

    // The page is opened again; this time its list answers, and only the reload after the save fails.
    view.unmount();
    render(page());
    await fillAndSave();
    await waitFor(() => expect(backend.names()).toContain('shell:dialog.message'));
    expect(backend.calls.filter((c) => c.cmd === 'shell:dialog.message').map((c) => c.args.message)).toEqual(['Gagal: database is locked']);
    expect(backend.names().filter((c) => c === createCmd)).toHaveLength(1);
    errors.mockRestore();
  });
});
