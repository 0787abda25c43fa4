// Page "Pembelian": the organization's purchase bills, the bill form and a bill's payments.
// Writes go through the call functions, which queue the sync records. Invariant: a product
// chosen on a line prices it at the product's last purchase price when there is one, else
// at its average cost; a late price answer lands on its own line only.
import { useCallback, useEffect, useState } from 'react';
import { createBill, getBillDetail, invoke, listBills, listContacts, listProducts, recordBillPayment } from '../bridge';
import { alertFailure } from '../dialogs';
import { useAppStore } from '../store';
import { Pagination, pageSlice } from '../components/Pagination';
import {
  type FormLine,
  type ProductOption,
  blankLine,
  formTotal,
  formatMoney,
  formatNumber,
  localDateAfterDays,
  sentLines,
  statusBadge,
  todayUtc,
} from './sales/documents';
import { LineEditor, updateLine } from './sales/LineEditor';
import { Figure } from './sales/Figure';
import { FormFooter, PaymentHistory, StatusFigure } from './sales/DocumentParts';
import type { Bill, BillDetail, Contact } from '../contract';

const PAGE_SIZE = 20;

export const billCategories: { value: string; label: string }[] = [
  { value: 'inventory', label: 'Persediaan / Barang Dagang' },
  { value: 'rent_asset', label: 'Sewa / Aset Hak Guna' },
  { value: 'fixed_asset', label: 'Aset Tetap (Bangunan, Peralatan)' },
  { value: 'expense', label: 'Beban / HPP' },
];

type View = 'list' | 'create' | 'detail';

export function PurchasesPage() {
  const organization = useAppStore((s) => s.organization);
  const [view, setView] = useState<View>('list');
  const [bills, setBills] = useState<Bill[]>([]);
  const [suppliers, setSuppliers] = useState<Contact[]>([]);
  const [products, setProducts] = useState<ProductOption[]>([]);
  const [page, setPage] = useState(1);
  const [detail, setDetail] = useState<BillDetail | null>(null);

  const [supplierId, setSupplierId] = useState('');
  const [date, setDate] = useState(() => todayUtc());
  const [dueDate, setDueDate] = useState(() => localDateAfterDays(30));
  const [category, setCategory] = useState('expense');
  const [paidAtOnce, setPaidAtOnce] = useState(false);
  const [lines, setLines] = useState<FormLine[]>(() => [blankLine(1)]);
  const [saving, setSaving] = useState(false);

  const [payAmount, setPayAmount] = useState('');
  const [payDate, setPayDate] = useState(() => todayUtc());
  const [paying, setPaying] = useState(false);

  const load = useCallback(async () => {
    if (!organization) return;
    const [b, sup, prod] = await Promise.all([
      listBills(organization.id),
      listContacts(organization.id, null, 'supplier'),
      listProducts(organization.id),
    ]);
    setBills(b);
    setSuppliers(sup);
    setProducts(prod);
  }, [organization]);

  useEffect(() => {
    load().catch((e) => console.error('Failed to load purchases:', e));
  }, [load]);

  const total = formTotal(lines);
  // A priced line without a description would be left out of the bill while
  // the total shown still counts it: saving waits until it is named.
  const unnamedPricedLine = lines.some((l) => l.description === '' && l.unit_price > 0);

  function chooseProduct(key: number, productId: string) {
    updateLine(setLines, key, { product_id: productId });
    if (!productId) return;
    const product = products.find((p) => p.id === productId);
    if (product) updateLine(setLines, key, { description: product.name, unit_price: product.average_cost });
    invoke('get_last_purchase_price', { productId })
      .then((price) => {
        if (price > 0) updateLine(setLines, key, { unit_price: price });
      })
      .catch((e) => console.error('get_last_purchase_price failed', e));
  }

  async function save() {
    if (!organization || !supplierId || total === 0 || unnamedPricedLine) return;
    setSaving(true);
    try {
      await createBill({
        organization_id: organization.id,
        contact_id: supplierId,
        date,
        due_date: dueDate || date,
        category,
        is_paid: paidAtOnce,
        lines: sentLines(lines),
      });
      setView('list');
      setSupplierId('');
      setCategory('expense');
      setPaidAtOnce(false);
      setLines([blankLine(1)]);
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  async function openDetail(bill: Bill, forPayment: boolean) {
    try {
      const d = await getBillDetail(bill.id);
      if (forPayment) {
        setPayAmount('');
        setPayDate(todayUtc());
      }
      setDetail(d);
      setView('detail');
    } catch (e) {
      alertFailure(e);
    }
  }

  async function pay() {
    if (!organization || !detail || payAmount === '') return;
    const amount = Number(payAmount);
    if (!(amount > 0)) return;
    setPaying(true);
    try {
      await recordBillPayment(detail.bill.id, amount, payDate, organization.id);
      setDetail(await getBillDetail(detail.bill.id));
      setPayAmount('');
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setPaying(false);
    }
  }

  if (view === 'create') {
    return (
      <div>
        <div className="page-header">
          <h1>Faktur Pembelian Baru</h1>
          <p>Catat tagihan dari supplier</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', gap: 'var(--space-md)', marginBottom: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="bill-supplier">Supplier *</label>
              <select id="bill-supplier" className="form-input" value={supplierId} onChange={(e) => setSupplierId(e.target.value)}>
                <option value="">— Pilih Supplier —</option>
                {suppliers.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="bill-date">Tanggal</label>
              <input id="bill-date" type="date" className="form-input" value={date} onChange={(e) => setDate(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="bill-due">Jatuh Tempo</label>
              <input id="bill-due" type="date" className="form-input" value={dueDate} onChange={(e) => setDueDate(e.target.value)} />
            </div>
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)', alignItems: 'end' }}>
            <div>
              <label className="form-label" htmlFor="bill-category">Kategori Pembelian *</label>
              <select id="bill-category" className="form-input" value={category} onChange={(e) => setCategory(e.target.value)}>
                {billCategories.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </div>
            <label style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 14 }}>
              <input type="checkbox" checked={paidAtOnce} onChange={(e) => setPaidAtOnce(e.target.checked)} />
              Sudah dibayar lunas (kas keluar langsung)
            </label>
          </div>
          <LineEditor lines={lines} setLines={setLines} products={products} onProductChange={chooseProduct} />
          {unnamedPricedLine && (
            <p role="alert" style={{ color: 'var(--color-danger)', fontSize: 13, marginTop: 8 }}>
              Isi deskripsi untuk setiap baris yang memiliki harga.
            </p>
          )}
          <FormFooter total={total} canSave={!!supplierId && total !== 0 && !unnamedPricedLine} saving={saving} saveLabel="Simpan Tagihan" onCancel={() => setView('list')} onSave={save} />
        </div>
      </div>
    );
  }

  if (view === 'detail' && detail) {
    const bill = detail.bill;
    const badge = statusBadge(bill.status);
    return (
      <div>
        <div className="page-header">
          <h1>{bill.bill_number}</h1>
          <p>Detail tagihan — {bill.contact_name}</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 'var(--space-md)' }}>
            <Figure label="Total Tagihan" value={formatMoney(bill.total_amount)} />
            <Figure label="Sudah Dibayar" value={formatMoney(detail.total_paid)} color="var(--color-secondary)" />
            <Figure label="Sisa" value={formatMoney(detail.remaining)} color={detail.remaining > 0 ? 'var(--color-danger)' : 'var(--color-secondary)'} />
            <StatusFigure badge={badge} />
          </div>
          <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 'var(--space-md)' }}>
            Tanggal: {bill.date} · Jatuh Tempo: {bill.due_date} · Kategori: {bill.category ?? 'expense'}
          </div>
        </div>
        <PaymentHistory payments={detail.payments} emptyText="Belum ada pembayaran." />
        {bill.status !== 'paid' && (
          <div className="card">
            <div className="card-title">Tambah Pembayaran</div>
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', gap: 'var(--space-md)', alignItems: 'end' }}>
              <div>
                <label className="form-label" htmlFor="bill-pay-amount">Jumlah (Rp)</label>
                <input
                  id="bill-pay-amount"
                  type="number"
                  className="form-input amount-input"
                  placeholder={'Maks ' + formatNumber(detail.remaining)}
                  max={detail.remaining}
                  value={payAmount}
                  onChange={(e) => setPayAmount(e.target.value)}
                />
              </div>
              <div>
                <label className="form-label" htmlFor="bill-pay-date">Tanggal Bayar</label>
                <input id="bill-pay-date" type="date" className="form-input" value={payDate} onChange={(e) => setPayDate(e.target.value)} />
              </div>
              <div style={{ display: 'flex', gap: 'var(--space-sm)' }}>
                <button
                  type="button"
                  className="btn-secondary"
                  style={{ padding: '4px 10px', fontSize: 12 }}
                  onClick={() => setPayAmount(String(detail.remaining))}
                >
                  Lunasi
                </button>
                <button type="button" className="btn-primary" disabled={payAmount === '' || !(Number(payAmount) > 0) || paying} onClick={pay}>
                  {paying ? 'Menyimpan...' : 'Bayar'}
                </button>
              </div>
            </div>
          </div>
        )}
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            setView('list');
            setDetail(null);
          }}
        >
          ← Kembali ke Daftar
        </button>
      </div>
    );
  }

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Pembelian</h1>
          <p>{bills.length} tagihan tercatat</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setView('create')}>
          + Tagihan Baru
        </button>
      </div>
      {bills.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🛒</div>
          <h3>Belum ada faktur pembelian</h3>
          <p>Catat pembelian dari supplier untuk melacak utang usaha Anda.</p>
          <button type="button" className="btn-primary" onClick={() => setView('create')}>
            + Buat Tagihan
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>No. Tagihan</th>
                <th>Supplier</th>
                <th>Tanggal</th>
                <th>Jatuh Tempo</th>
                <th style={{ textAlign: 'right' }}>Total</th>
                <th>Status</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(bills, page, PAGE_SIZE).map((bill) => {
                const badge = statusBadge(bill.status);
                return (
                  <tr key={bill.id} style={{ cursor: 'pointer' }} onClick={() => openDetail(bill, false)}>
                    <td className="cell-nowrap" style={{ fontFamily: 'var(--font-mono)', fontSize: 12 }}>{bill.bill_number}</td>
                    <td>{bill.contact_name}</td>
                    <td className="cell-date">{bill.date}</td>
                    <td className="cell-date">{bill.due_date}</td>
                    <td className="cell-amount" style={{ textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13 }}>{formatMoney(bill.total_amount)}</td>
                    <td>
                      <span className={badge.className}>{badge.label}</span>
                    </td>
                    <td>
                      {bill.status !== 'paid' && (
                        <button
                          type="button"
                          className="btn-secondary"
                          style={{ padding: '4px 10px', fontSize: 12 }}
                          onClick={(e) => {
                            e.stopPropagation();
                            openDetail(bill, true);
                          }}
                        >
                          Bayar
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={bills.length} pageSize={PAGE_SIZE} onPageChange={setPage} />
        </div>
      )}
    </div>
  );
}
