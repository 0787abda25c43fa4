// Page "Produk & Inventaris": wires the products list, the product form, one product's stock
// movements and the stock count to the data hook. Invariant: the search and the list page
// survive a visit to another view; the form and the count start afresh on every visit.
import { useState } from 'react';
import type { Product, StockMutation, StockOpnameResult } from '../../contract';
import { useAppStore } from '../../store';
import { ProductDetail } from './ProductDetail';
import { ProductForm } from './ProductForm';
import { ProductList } from './ProductList';
import { StockCount } from './StockCount';
import { countRowsOf } from './productRules';
import { useProducts } from './useProducts';
import './products.css';

type View =
  | { name: 'list' }
  | { name: 'form'; editing: Product | null }
  | { name: 'detail'; product: Product; movements: StockMutation[] }
  | { name: 'count'; result: StockOpnameResult | null };

export function ProductsPage() {
  const organization = useAppStore((s) => s.organization);
  const data = useProducts(organization);
  const [view, setView] = useState<View>({ name: 'list' });
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const toList = () => setView({ name: 'list' });

  async function openDetail(product: Product) {
    const movements = await data.movementsOf(product);
    if (movements) setView({ name: 'detail', product, movements });
  }

  async function saveCount(rows: Parameters<typeof data.saveCount>[0]) {
    const result = await data.saveCount(rows);
    if (result) setView({ name: 'count', result });
  }

  switch (view.name) {
    case 'form':
      return (
        <ProductForm
          editing={view.editing}
          saving={data.saving}
          onCancel={toList}
          onSave={(fields) => void data.saveProduct(fields, view.editing, toList)}
        />
      );
    case 'detail':
      return <ProductDetail product={view.product} movements={view.movements} onBack={toList} />;
    case 'count':
      return <StockCount initialRows={countRowsOf(data.products)} result={view.result} saving={data.saving} onSave={(rows) => void saveCount(rows)} onBack={toList} />;
    case 'list':
      return (
        <ProductList
          products={data.products}
          pending={data.pending}
          summary={data.summary}
          search={search}
          page={page}
          message={data.message}
          onSearch={(text) => {
            setSearch(text);
            setPage(1);
          }}
          onPage={setPage}
          onTemplate={() => void data.template()}
          onImport={() => void data.importFile()}
          onCount={() => setView({ name: 'count', result: null })}
          onCreate={() => setView({ name: 'form', editing: null })}
          onOpen={(p) => void openDetail(p)}
          onEdit={(p) => setView({ name: 'form', editing: p })}
          onDelete={(p) => void data.deactivate(p)}
        />
      );
  }
}
