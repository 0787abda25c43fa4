// The products list view: the heading with its actions, the summary figures, the search, the
// import message and one page of matching products. Invariant: the heading counts every
// product, the table only those matching the search.
import { ArrowsClockwiseIcon, DownloadSimpleIcon, MagnifyingGlassIcon, UploadSimpleIcon } from '@phosphor-icons/react';
import type { Product, ProductSummary } from '../../contract';
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { Pagination, pageSlice } from '../../components/Pagination';
import { RowActions } from '../../components/RowActions';
import { formatMoney, formatNumber } from '../../format';
import { matchesSearch, stockBadge } from './productRules';

const PAGE_SIZE = 20;

interface Props {
  products: Product[];
  /** The first list has not arrived yet: shown as loading, not as no products. */
  pending?: boolean;
  summary: ProductSummary | null;
  search: string;
  page: number;
  message: string | null;
  onSearch: (text: string) => void;
  onPage: (page: number) => void;
  onTemplate: () => void;
  onImport: () => void;
  onCount: () => void;
  onCreate: () => void;
  onOpen: (p: Product) => void;
  onEdit: (p: Product) => void;
  onDelete: (p: Product) => void;
}

export function ProductList(props: Props) {
  const { products, summary, search, page, message, pending = false } = props;
  const matching = products.filter((p) => matchesSearch(p, search));
  const actions = (
    <>
      <button type="button" className="btn-secondary with-icon" title="Unduh template Excel (.xlsx) untuk import produk" onClick={props.onTemplate}>
        <DownloadSimpleIcon size={16} /> Template
      </button>
      <button type="button" className="btn-secondary with-icon" title="Import dari file Excel/CSV" onClick={props.onImport}>
        <UploadSimpleIcon size={16} /> Import Excel
      </button>
      <button type="button" className="btn-secondary with-icon" disabled={products.length === 0} onClick={props.onCount}>
        <ArrowsClockwiseIcon size={16} /> Stock Opname
      </button>
      <button type="button" className="btn-primary" onClick={props.onCreate}>
        + Tambah Produk
      </button>
    </>
  );
  return (
    <div className="products-page">
      <PageHeader title="Produk & Inventaris" subtitle={pending ? 'Memuat...' : `${formatNumber(products.length)} produk terdaftar`} actions={actions} />
      {summary && <ProductFigures summary={summary} />}
      <div className="product-search">
        <MagnifyingGlassIcon size={16} className="product-search-icon" />
        <input className="form-input" placeholder="Cari produk, SKU, atau kategori..." value={search} onChange={(e) => props.onSearch(e.target.value)} />
      </div>
      {message !== null && (
        <div role="status" data-testid="products-message" className={message.startsWith('Gagal') ? 'products-message failed' : 'products-message'}>
          {message}
        </div>
      )}
      {pending ? (
        <ListLoading text="Memuat produk..." />
      ) : matching.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📦</div>
          {search ? (
            <>
              <h3>Tidak ditemukan</h3>
              <p>Coba kata kunci lain.</p>
            </>
          ) : (
            <>
              <h3>Belum ada produk</h3>
              <p>Tambah produk untuk melacak inventaris dan harga pokok.</p>
              <button type="button" className="btn-primary" onClick={props.onCreate}>
                + Tambah Produk
              </button>
            </>
          )}
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Nama</th>
                <th>SKU</th>
                <th>Kategori</th>
                <th className="text-right">Harga Beli</th>
                <th className="text-right">Harga Jual</th>
                <th className="text-right">Stok</th>
                <th>Status</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(matching, page, PAGE_SIZE).map((p) => {
                const badge = stockBadge(p.quantity_on_hand);
                return (
                  <tr key={p.id} className="clickable" onClick={() => props.onOpen(p)}>
                    <td>{p.name}</td>
                    <td className="cell-nowrap mono small">{p.sku || '-'}</td>
                    <td>{p.category || '-'}</td>
                    <td className="cell-amount mono text-sm">{formatMoney(p.average_cost)}</td>
                    <td className="cell-amount mono text-sm">{p.selling_price > 0 ? formatMoney(p.selling_price) : '-'}</td>
                    <td className="cell-amount bold">{formatNumber(p.quantity_on_hand)}</td>
                    <td>
                      <span className={badge.className}>{badge.label}</span>
                    </td>
                    <td className="nowrap" onClick={(e) => e.stopPropagation()}>
                      <RowActions onEdit={() => props.onEdit(p)} onDelete={() => props.onDelete(p)} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={matching.length} pageSize={PAGE_SIZE} onPageChange={props.onPage} />
        </div>
      )}
    </div>
  );
}

/** A count above 0 of products out of stock reads red, of low stock amber; none reads green. */
function ProductFigures({ summary }: { summary: ProductSummary }) {
  return (
    <div className="grid-4 product-figures">
      <div className="metric-card">
        <div className="metric-card-label">Total Produk</div>
        <div className="metric-card-value" data-testid="summary-total">{summary.total_products}</div>
      </div>
      <div className="metric-card">
        <div className="metric-card-label">Stok Habis</div>
        <div className={summary.out_of_stock > 0 ? 'metric-card-value negative' : 'metric-card-value positive'} data-testid="summary-out">
          {summary.out_of_stock}
        </div>
      </div>
      <div className="metric-card">
        <div className="metric-card-label">Stok Rendah</div>
        <div className={summary.low_stock > 0 ? 'metric-card-value stock-low' : 'metric-card-value positive'} data-testid="summary-low">
          {summary.low_stock}
        </div>
      </div>
      <div className="metric-card">
        <div className="metric-card-label">Nilai Persediaan</div>
        <div className="metric-card-value figure-money" data-testid="summary-value">
          {formatMoney(summary.total_inventory_value)}
        </div>
      </div>
    </div>
  );
}
