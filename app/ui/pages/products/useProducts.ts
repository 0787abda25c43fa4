// The products page's talk with the backend: the product list with its summary figures,
// saving a product, deactivating one, a product's stock movements, the stock count and the
// spreadsheet template and import. Invariants: only the latest list answer reaches the page;
// one save (product or stock count) runs at a time; what is queued for sync after an edit is
// what the backend stored (an emptied selling price is queued as 0, as the update stores it).
import { useMemo, useState } from 'react';
import { deleteProduct, getProductMutations, getProductSummary, invoke, listProducts, stockOpname, updateProduct } from '../../bridge';
import type { Organization } from '../../contract';
import type { Product, ProductSummary, StockMutation, StockOpnameResult, UpdateProductInput } from '../../contract';
import { alertFailure, confirmDialog, errorMessage, openFileDialog } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { saveDownload } from '../../downloads';
import { importMessage, type CountRow, type ProductFields } from './productRules';

// The spreadsheet library is large and only the template and the import need it: loaded on first use.
const productSheet = () => import('./productSheet');

interface ProductData {
  products: Product[];
  summary: ProductSummary | null;
}

const noProducts: ProductData = { products: [], summary: null };

export function useProducts(organization: Organization | null) {
  const fetch = useMemo(
    () =>
      organization
        ? async (): Promise<ProductData> => {
            const [products, summary] = await Promise.all([listProducts(organization.id), getProductSummary(organization.id)]);
            return { products, summary };
          }
        : null,
    [organization],
  );
  const { data, settled, reloadAfterWrite: reload } = useLoad(fetch, noProducts, 'products');
  const [saving, runSave] = useBusy();
  const [message, setMessage] = useState<string | null>(null);

  /** Creates or updates; `onSaved` runs after the write, before the list is asked again. */
  async function saveProduct(fields: ProductFields, editing: Product | null, onSaved: () => void) {
    if (!organization || fields.name === '') return;
    await runSave(async () => {
      try {
        if (editing) {
          const input: UpdateProductInput = { id: editing.id, name: fields.name, unit: fields.unit };
          if (fields.sku) input.sku = fields.sku;
          if (fields.category) input.category = fields.category;
          if (fields.price) input.selling_price = fields.price;
          // Only a purchase price the user changed is sent: the backend revalues the stock held.
          if (editing.quantity_on_hand > 0 && fields.cost !== editing.average_cost) input.average_cost = fields.cost;
          await updateProduct(input);
        } else {
          await invoke('create_product', {
            input: {
              organization_id: organization.id,
              name: fields.name,
              sku: fields.sku || null,
              category: fields.category || null,
              unit: fields.unit,
              initial_cost: fields.cost,
              selling_price: fields.price || null,
              initial_quantity: fields.quantity,
            },
          });
        }
        onSaved();
        await reload();
      } catch (e) {
        alertFailure(e);
      }
    });
  }

  async function deactivate(p: Product) {
    if (!organization) return;
    const yes = await confirmDialog(`Hapus produk "${p.name}"? Produk akan dinonaktifkan.`, { title: 'Konfirmasi', kind: 'warning' });
    if (!yes) return;
    try {
      await deleteProduct(p.id);
      await reload();
    } catch (e) {
      alertFailure(e);
    }
  }

  /** The product's movements, or null when they could not be read (the page stays where it is). */
  async function movementsOf(p: Product): Promise<StockMutation[] | null> {
    try {
      return await getProductMutations(p.id);
    } catch (e) {
      console.error('Failed to load product mutations:', e);
      return null;
    }
  }

  /** Sends every row's count; the result once the list shows the new stock, or undefined. */
  async function saveCount(rows: CountRow[]): Promise<StockOpnameResult | undefined> {
    if (!organization) return undefined;
    return runSave(async () => {
      try {
        const result = await stockOpname({
          organization_id: organization.id,
          items: rows.map((r) => ({ product_id: r.product_id, physical_count: r.counted })),
        });
        await reload();
        return result;
      } catch (e) {
        alertFailure(e);
        return undefined;
      }
    });
  }

  async function template() {
    if (!organization) return;
    setMessage(null);
    try {
      const { downloadTemplate } = await productSheet();
      const outcome = await saveDownload(downloadTemplate);
      if (outcome.status === 'saved') setMessage('Template berhasil diunduh. Isi data lalu import kembali.');
      else if (outcome.status === 'failed') setMessage('Gagal mengunduh template: ' + outcome.message);
    } catch (e) {
      console.error('Template write failed:', e);
      setMessage('Gagal membuat template: ' + errorMessage(e));
    }
  }

  async function importFile() {
    if (!organization) return;
    setMessage(null);
    try {
      const path = await openFileDialog({ multiple: false, filters: [{ name: 'Excel/CSV', extensions: ['xlsx', 'xls', 'csv'] }] });
      if (!path) return;
      const bytes = await invoke('read_file_bytes', { path });
      const { fileBytesToCsv } = await productSheet();
      const csv = fileBytesToCsv(bytes);
      const result = await invoke('import_products_csv', { input: { organization_id: organization.id, csv_content: csv } });
      setMessage(importMessage(result));
      await reload();
    } catch (e) {
      setMessage('Gagal: ' + errorMessage(e));
    }
  }

  return { ...data, pending: !settled, saving, message, saveProduct, deactivate, movementsOf, saveCount, template, importFile };
}
