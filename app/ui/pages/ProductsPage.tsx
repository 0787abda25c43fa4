// Page "Produk & Inventaris": active products with stock figures, product create/edit/
// deactivate, one product's stock movements, the stock count, the import template and the
// spreadsheet/CSV import. Invariant: what the page queues for sync after an edit is what the
// backend stored (an emptied selling price is queued as 0, as the update stores it).
import { useCallback, useEffect, useState } from 'react';
import { ArrowsClockwiseIcon, DownloadSimpleIcon, MagnifyingGlassIcon, UploadSimpleIcon } from '@phosphor-icons/react';
import { deleteProduct, getProductMutations, getProductSummary, invoke, listProducts, stockOpname, updateProduct } from '../bridge';
import { queueSync } from '../syncClient';
import { alertFailure, confirmDialog, errorMessage, openFileDialog } from '../dialogs';
import { useAppStore } from '../store';
import { Pagination, pageSlice } from '../components/Pagination';
import { RowActions } from '../components/RowActions';
import { formatMoney, numberOf } from './sales/documents';
// The spreadsheet library is large and only these two actions need it: loaded on first use.
const productSheet = () => import('./products/productSheet');
import type { ImportResult, Product, ProductSummary, StockMutation, StockOpnameResult, UpdateProductInput } from '../contract';

const PAGE_SIZE = 20;
const iconButton = { display: 'inline-flex', alignItems: 'center', gap: 6 } as const;
export const UNITS = ['pcs', 'kg', 'ltr', 'box', 'rim', 'pasang', 'lusin'];

interface CountRow {
  product_id: string;
  name: string;
  system: number;
  counted: string;
}

type View = 'list' | 'create' | 'edit' | 'detail' | 'opname';

export function stockBadge(quantity: number): { label: string; className: string } {
  if (quantity <= 0) return { label: 'Habis', className: 'badge badge-liability' };
  if (quantity < 5) return { label: 'Rendah', className: 'badge badge-warning' };
  return { label: 'Tersedia', className: 'badge badge-revenue' };
}

export function matchesSearch(p: Product, search: string): boolean {
  const q = search.toLowerCase();
  return [p.name, p.sku, p.category].some((v) => (v ?? '').toLowerCase().includes(q) && (v !== null || q === ''));
}

export function importMessage(r: ImportResult): string {
  let text = `Berhasil import ${r.imported} produk.`;
  if (r.skipped > 0) text += ` ${r.skipped} dilewati.`;
  if (r.errors.length > 0) text += ` Error: ${r.errors[0]}`;
  return text;
}

interface Fields {
  name: string;
  sku: string;
  category: string;
  unit: string;
  cost: number;
  price: number;
  quantity: number;
}

const emptyFields: Fields = { name: '', sku: '', category: '', unit: 'pcs', cost: 0, price: 0, quantity: 0 };

export function ProductsPage() {
  const organization = useAppStore((s) => s.organization);
  const [view, setView] = useState<View>('list');
  const [products, setProducts] = useState<Product[]>([]);
  const [summary, setSummary] = useState<ProductSummary | null>(null);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [fields, setFields] = useState<Fields>(emptyFields);
  const [editing, setEditing] = useState<Product | null>(null);
  const [saving, setSaving] = useState(false);
  const [selected, setSelected] = useState<Product | null>(null);
  const [mutations, setMutations] = useState<StockMutation[]>([]);
  const [countRows, setCountRows] = useState<CountRow[]>([]);
  const [countResult, setCountResult] = useState<StockOpnameResult | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const load = useCallback(async () => {
    if (!organization) return;
    const [list, sum] = await Promise.all([listProducts(organization.id), getProductSummary(organization.id)]);
    setProducts(list);
    setSummary(sum);
  }, [organization]);

  useEffect(() => {
    load().catch((e) => console.error('Failed to load products:', e));
  }, [load]);

  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));
  const matching = products.filter((p) => matchesSearch(p, search));

  function toList() {
    setFields(emptyFields);
    setEditing(null);
    setView('list');
  }

  function openEdit(p: Product) {
    setFields({ ...emptyFields, name: p.name, sku: p.sku ?? '', category: p.category ?? '', unit: p.unit, price: p.selling_price });
    setEditing(p);
    setView('edit');
  }

  async function save() {
    if (!organization || fields.name === '') return;
    setSaving(true);
    try {
      if (view === 'edit' && editing) {
        const input: UpdateProductInput = { id: editing.id, name: fields.name, unit: fields.unit };
        if (fields.sku) input.sku = fields.sku;
        if (fields.category) input.category = fields.category;
        if (fields.price) input.selling_price = fields.price;
        await updateProduct(input);
        queueSync('product', editing.id, 'update', {
          ...editing,
          name: fields.name,
          sku: fields.sku || null,
          category: fields.category || null,
          unit: fields.unit,
          selling_price: fields.price || 0,
          organization_id: organization.id ?? editing.organization_id,
        });
      } else {
        const created = await invoke('create_product', {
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
        queueSync('product', created.id, 'create', created);
      }
      toList();
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  async function deactivate(p: Product) {
    if (!organization) return;
    const yes = await confirmDialog(`Hapus produk "${p.name}"? Produk akan dinonaktifkan.`, { title: 'Konfirmasi', kind: 'warning' });
    if (!yes) return;
    try {
      await deleteProduct(p.id);
      await load();
    } catch (e) {
      alertFailure(e);
    }
  }

  async function openDetail(p: Product) {
    try {
      const list = await getProductMutations(p.id);
      setMutations(list);
      setSelected(p);
      setView('detail');
    } catch (e) {
      console.error('Failed to load product mutations:', e);
    }
  }

  function openCount() {
    setCountRows(products.map((p) => ({ product_id: p.id, name: p.name, system: p.quantity_on_hand, counted: String(p.quantity_on_hand) })));
    setCountResult(null);
    setView('opname');
  }

  async function saveCount() {
    if (!organization) return;
    setSaving(true);
    try {
      const result = await stockOpname({
        organization_id: organization.id,
        items: countRows.map((r) => ({ product_id: r.product_id, physical_count: numberOf(r.counted) })),
      });
      await load();
      setCountResult(result);
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  async function template() {
    if (!organization) return;
    try {
      const { downloadTemplate } = await productSheet();
      downloadTemplate();
      setMessage('Template berhasil diunduh. Isi data lalu import kembali.');
    } catch (e) {
      console.error('Template write failed:', e);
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
      await load();
    } catch (e) {
      setMessage('Gagal: ' + errorMessage(e));
    }
  }

  if (view === 'create' || view === 'edit') {
    const creating = view === 'create';
    const numberField = (id: string, label: string, value: number, onChange: (n: number) => void) => (
      <div>
        <label className="form-label" htmlFor={id}>{label}</label>
        <input
          id={id}
          type="number"
          className="form-input amount-input"
          value={value === 0 ? '' : value}
          onChange={(e) => onChange(numberOf(e.target.value))}
        />
      </div>
    );
    return (
      <div>
        <div className="page-header">
          <h1>{creating ? 'Produk Baru' : 'Edit Produk'}</h1>
          <p>{creating ? 'Tambah produk ke inventaris' : 'Perbarui informasi produk'}</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: '2fr 1fr 1fr', gap: 'var(--space-md)', marginBottom: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="product-name">Nama Produk *</label>
              <input id="product-name" className="form-input" placeholder="Nama produk" value={fields.name} onChange={(e) => set({ name: e.target.value })} />
            </div>
            <div>
              <label className="form-label" htmlFor="product-sku">SKU</label>
              <input id="product-sku" className="form-input" placeholder="SKU-001" value={fields.sku} onChange={(e) => set({ sku: e.target.value })} />
            </div>
            <div>
              <label className="form-label" htmlFor="product-category">Kategori</label>
              <input
                id="product-category"
                className="form-input"
                placeholder="Elektronik, Pakaian, dll"
                value={fields.category}
                onChange={(e) => set({ category: e.target.value })}
              />
            </div>
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: creating ? 'repeat(4, 1fr)' : 'repeat(2, 1fr)', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="product-unit">Satuan</label>
              <select id="product-unit" className="form-input" value={fields.unit} onChange={(e) => set({ unit: e.target.value })}>
                {UNITS.map((u) => (
                  <option key={u} value={u}>
                    {u}
                  </option>
                ))}
              </select>
            </div>
            {numberField('product-price', 'Harga Jual (Rp)', fields.price, (price) => set({ price }))}
            {creating && numberField('product-cost', 'Harga Beli (Rp)', fields.cost, (cost) => set({ cost }))}
            {creating && numberField('product-quantity', 'Stok Awal', fields.quantity, (quantity) => set({ quantity }))}
          </div>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 'var(--space-sm)', marginTop: 'var(--space-lg)' }}>
            <button data-escape type="button" className="btn-secondary" onClick={toList}>
              Batal
            </button>
            <button type="button" className="btn-primary" disabled={fields.name === '' || saving} onClick={save}>
              {saving ? 'Menyimpan...' : creating ? 'Simpan' : 'Perbarui'}
            </button>
          </div>
        </div>
      </div>
    );
  }

  if (view === 'detail' && selected) {
    const p = selected;
    return (
      <div>
        <div className="page-header">
          <h1>{p.name}</h1>
          <p>
            SKU: {p.sku || '-'} · {p.unit} · Kategori: {p.category || '-'}
          </p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 'var(--space-md)' }}>
            <DetailFigure label="Stok" value={`${p.quantity_on_hand} ${p.unit}`} />
            <DetailFigure label="Harga Beli Rata-rata" value={formatMoney(p.average_cost)} />
            <DetailFigure label="Harga Jual" value={formatMoney(p.selling_price)} />
            <DetailFigure label="Nilai Persediaan" value={formatMoney(p.quantity_on_hand * p.average_cost)} />
          </div>
        </div>
        <div className="card">
          <div className="card-title">Riwayat Mutasi Stok</div>
          {mutations.length === 0 ? (
            <p style={{ color: 'var(--color-neutral-500)' }}>Belum ada mutasi stok.</p>
          ) : (
            <table className="data-table">
              <thead>
                <tr>
                  <th>Tanggal</th>
                  <th>Keterangan</th>
                  <th>Tipe</th>
                  <th style={{ textAlign: 'right' }}>Perubahan</th>
                </tr>
              </thead>
              <tbody>
                {mutations.map((m, i) => (
                  <tr key={i} data-testid="mutation-row">
                    <td className="cell-date">{m.date}</td>
                    <td>{m.description}</td>
                    <td>
                      {m.source_type === 'purchase' ? <span className="badge badge-asset">Masuk</span> : <span className="badge badge-liability">Keluar</span>}
                    </td>
                    <td
                      className="cell-amount"
                      style={{
                        textAlign: 'right',
                        fontFamily: 'var(--font-mono)',
                        color: m.quantity_change > 0 ? 'var(--color-secondary)' : 'var(--color-danger)',
                      }}
                    >
                      {m.quantity_change > 0 ? `+${m.quantity_change}` : m.quantity_change}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            setSelected(null);
            setView('list');
          }}
        >
          ← Kembali
        </button>
      </div>
    );
  }

  if (view === 'opname') {
    return (
      <div>
        <div className="page-header">
          <h1>Stock Opname</h1>
          <p>Masukkan jumlah stok fisik. Selisih akan otomatis di-jurnal.</p>
        </div>
        {countResult ? (
          <div className="card">
            <div className="card-title">Hasil Stock Opname</div>
            <p data-testid="opname-result">
              Disesuaikan: <strong>{countResult.adjusted}</strong> produk · Tidak berubah: {countResult.unchanged} produk
            </p>
            {countResult.journal_entry_id && <p>Jurnal penyesuaian telah dibuat.</p>}
            <button type="button" className="btn-primary" onClick={() => setView('list')}>
              Kembali ke Produk
            </button>
          </div>
        ) : (
          <div className="card">
            <table className="data-table">
              <thead>
                <tr>
                  <th>Produk</th>
                  <th style={{ textAlign: 'right' }}>Stok Sistem</th>
                  <th>Stok Fisik</th>
                  <th style={{ textAlign: 'right' }}>Selisih</th>
                </tr>
              </thead>
              <tbody>
                {countRows.map((r) => {
                  const diff = numberOf(r.counted) - r.system;
                  return (
                    <tr key={r.product_id}>
                      <td>{r.name}</td>
                      <td className="cell-amount" style={{ textAlign: 'right' }}>{r.system}</td>
                      <td>
                        <input
                          type="number"
                          className="form-input amount-input"
                          style={{ width: 150 }}
                          aria-label={`Stok fisik ${r.name}`}
                          value={r.counted}
                          onChange={(e) =>
                            setCountRows((rows) => rows.map((x) => (x.product_id === r.product_id ? { ...x, counted: e.target.value } : x)))
                          }
                        />
                      </td>
                      <td
                        className="cell-amount"
                        style={{
                          textAlign: 'right',
                          fontFamily: 'var(--font-mono)',
                          color: diff === 0 ? 'var(--color-neutral-400)' : diff > 0 ? 'var(--color-secondary)' : 'var(--color-danger)',
                        }}
                      >
                        {diff === 0 ? '-' : diff > 0 ? `+${diff}` : diff}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 'var(--space-sm)', marginTop: 'var(--space-lg)' }}>
              <button data-escape type="button" className="btn-secondary" onClick={() => setView('list')}>
                Batal
              </button>
              <button type="button" className="btn-primary" disabled={saving} onClick={saveCount}>
                {saving ? 'Menyimpan...' : 'Simpan Opname'}
              </button>
            </div>
          </div>
        )}
      </div>
    );
  }

  const money = { textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13 } as const;
  const tone = (n: number, warn: string) => (n > 0 ? warn : 'var(--color-secondary)');
  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', gap: 'var(--space-md)' }}>
        <div>
          <h1>Produk &amp; Inventaris</h1>
          <p>{products.length} produk terdaftar</p>
        </div>
        <div style={{ display: 'flex', gap: 'var(--space-sm)', flexWrap: 'wrap' }}>
          <button type="button" className="btn-secondary" style={iconButton} title="Download template CSV" onClick={template}>
            <DownloadSimpleIcon size={16} /> Template
          </button>
          <button type="button" className="btn-secondary" style={iconButton} title="Import dari file Excel/CSV" onClick={importFile}>
            <UploadSimpleIcon size={16} /> Import Excel
          </button>
          <button type="button" className="btn-secondary" style={iconButton} disabled={products.length === 0} onClick={openCount}>
            <ArrowsClockwiseIcon size={16} /> Stock Opname
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              setFields(emptyFields);
              setEditing(null);
              setView('create');
            }}
          >
            + Tambah Produk
          </button>
        </div>
      </div>

      {summary && (
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)' }}>
          <div className="metric-card">
            <div className="metric-card-label">Total Produk</div>
            <div className="metric-card-value" data-testid="summary-total">{summary.total_products}</div>
          </div>
          <div className="metric-card">
            <div className="metric-card-label">Stok Habis</div>
            <div className="metric-card-value" data-testid="summary-out" style={{ color: tone(summary.out_of_stock, 'var(--color-danger)') }}>
              {summary.out_of_stock}
            </div>
          </div>
          <div className="metric-card">
            <div className="metric-card-label">Stok Rendah</div>
            <div className="metric-card-value" data-testid="summary-low" style={{ color: tone(summary.low_stock, 'var(--color-warning)') }}>
              {summary.low_stock}
            </div>
          </div>
          <div className="metric-card">
            <div className="metric-card-label">Nilai Persediaan</div>
            <div className="metric-card-value" data-testid="summary-value" style={{ fontSize: 18 }}>
              {formatMoney(summary.total_inventory_value)}
            </div>
          </div>
        </div>
      )}

      <div style={{ position: 'relative', maxWidth: 360, marginBottom: 'var(--space-md)' }}>
        <MagnifyingGlassIcon size={16} style={{ position: 'absolute', left: 10, top: '50%', transform: 'translateY(-50%)', color: 'var(--color-neutral-400)' }} />
        <input
          className="form-input"
          style={{ paddingLeft: 32 }}
          placeholder="Cari produk, SKU, atau kategori..."
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
      </div>

      {message !== null && (
        <div
          role="status"
          data-testid="products-message"
          style={{
            padding: 'var(--space-sm) var(--space-md)',
            borderRadius: 'var(--radius-sm)',
            marginBottom: 'var(--space-md)',
            color: message.startsWith('Gagal') ? 'var(--color-danger)' : 'var(--color-secondary)',
            background: message.startsWith('Gagal') ? 'var(--color-danger-light)' : 'var(--color-secondary-light)',
          }}
        >
          {message}
        </div>
      )}

      {matching.length === 0 ? (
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
              <button
                type="button"
                className="btn-primary"
                onClick={() => {
                  setFields(emptyFields);
                  setEditing(null);
                  setView('create');
                }}
              >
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
                <th style={{ textAlign: 'right' }}>Harga Beli</th>
                <th style={{ textAlign: 'right' }}>Harga Jual</th>
                <th style={{ textAlign: 'right' }}>Stok</th>
                <th>Status</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(matching, page, PAGE_SIZE).map((p) => {
                const badge = stockBadge(p.quantity_on_hand);
                return (
                  <tr key={p.id} style={{ cursor: 'pointer' }} onClick={() => openDetail(p)}>
                    <td>{p.name}</td>
                    <td className="cell-nowrap" style={{ fontFamily: 'var(--font-mono)', fontSize: 12 }}>{p.sku || '-'}</td>
                    <td>{p.category || '-'}</td>
                    <td className="cell-amount" style={money}>{formatMoney(p.average_cost)}</td>
                    <td className="cell-amount" style={money}>{p.selling_price > 0 ? formatMoney(p.selling_price) : '-'}</td>
                    <td className="cell-amount" style={{ textAlign: 'right', fontWeight: 700 }}>{p.quantity_on_hand}</td>
                    <td>
                      <span className={badge.className}>{badge.label}</span>
                    </td>
                    <td style={{ whiteSpace: 'nowrap' }} onClick={(e) => e.stopPropagation()}>
                      <RowActions onEdit={() => openEdit(p)} onDelete={() => deactivate(p)} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={matching.length} pageSize={PAGE_SIZE} onPageChange={setPage} />
        </div>
      )}
    </div>
  );
}

function DetailFigure({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <div style={{ fontSize: 12, color: 'var(--color-neutral-500)' }}>{label}</div>
      <div style={{ fontFamily: 'var(--font-mono)', fontSize: 20, fontWeight: 700 }}>{value}</div>
    </div>
  );
}
