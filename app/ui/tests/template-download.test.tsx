// The product template as a download in the desktop window: the page reports what the window
// says became of it (saved where the user chose, cancelled, refused), never success before the
// window saved the file, and a template that cannot be made is shown on the page, not only logged.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ProductsPage } from '../pages/products/ProductsPage';
import { downloadTemplate } from '../pages/products/productSheet';
import { initialState, useAppStore } from '../store';
import { installBackend, seed } from './fakeBackend';
import type { Organization } from '../contract';

vi.mock('../pages/products/productSheet', () => ({ downloadTemplate: vi.fn(), fileBytesToCsv: vi.fn() }));

const ORG = seed<Organization>({ id: 'org-1', name: 'Toko Maju' });
const SUCCESS = 'Template berhasil diunduh. Isi data lalu import kembali.';

async function openProductsAndClickTemplate() {
  useAppStore.setState({ ...initialState(), organization: ORG });
  installBackend({
    list_products: () => [],
    get_product_summary: () => ({ total_products: 0, out_of_stock: 0, low_stock: 0, total_inventory_value: 0 }),
  });
  render(<ProductsPage />);
  fireEvent.click(await screen.findByRole('button', { name: /Template/ }));
}

describe('product template in the window', () => {
  beforeEach(() => {
    vi.mocked(downloadTemplate).mockReset();
  });

  const cases: { name: string; detail: object; shown: string | null }[] = [
    { name: 'saved where the user chose', detail: { status: 'saved', path: '/home/u/template_produk.xlsx', message: '' }, shown: SUCCESS },
    { name: 'the save dialog cancelled', detail: { status: 'cancelled', path: '', message: '' }, shown: null },
    {
      name: 'refused or not written',
      detail: { status: 'failed', path: '/data/x.xlsx', message: 'Tidak dapat menyimpan ke /data/x.xlsx' },
      shown: 'Gagal mengunduh template: Tidak dapat menyimpan ke /data/x.xlsx',
    },
  ];
  test.each(cases)('$name', async ({ detail, shown }) => {
    await openProductsAndClickTemplate();
    await waitFor(() => expect(downloadTemplate).toHaveBeenCalledTimes(1));
    // Nothing is claimed while the window has not said what became of the file.
    expect(screen.queryByTestId('products-message')).toBeNull();
    await act(async () => {
      window.dispatchEvent(new CustomEvent('brivel-download', { detail }));
    });
    if (shown === null) expect(screen.queryByTestId('products-message')).toBeNull();
    else expect((await screen.findByTestId('products-message')).textContent).toBe(shown);
  });

  test('a template that cannot be made is shown on the page', async () => {
    vi.mocked(downloadTemplate).mockImplementation(() => {
      throw new Error('kuota penyimpanan habis');
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openProductsAndClickTemplate();
    expect((await screen.findByTestId('products-message')).textContent).toBe('Gagal membuat template: kuota penyimpanan habis');
    logged.mockRestore();
  });
});
