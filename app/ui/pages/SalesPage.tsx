// Page "Penjualan": the organization's sales invoices, the invoice form and an invoice's
// payments. Writes go through the call functions, which queue the sync records; the page
// itself queues nothing. Invariant: the saved lines are exactly the form's complete lines
// (description and price above 0), and the list is reloaded after every successful write.
import { useCallback, useEffect, useState } from 'react';
import { createInvoice, getInvoiceDetail, listContacts, listInvoices, listProducts, recordInvoicePayment } from '../bridge';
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
  salePriceOf,
  sentLines,
  statusBadge,
  todayUtc,
  utcDateAfterDays,
} from './sales/documents';
import { LineEditor, updateLine } from './sales/LineEditor';
import { Figure } from './sales/Figure';
import { FormFooter, PaymentHistory, StatusFigure } from './sales/DocumentParts';
import type { Contact, Invoice, InvoiceDetail } from '../contract';

const PAGE_SIZE = 20;

type View = 'list' | 'create' | 'detail';

export function SalesPage() {
  const organization = useAppStore((s) => s.organization);
  const [view, setView] = useState<View>('list');
  const [invoices, setInvoices] = useState<Invoice[]>([]);
  const [customers, setCustomers] = useState<Contact[]>([]);
  const [products, setProducts] = useState<ProductOption[]>([]);
  const [page, setPage] = useState(1);
  const [detail, setDetail] = useState<InvoiceDetail | null>(null);

  const [customerId, setCustomerId] = useState('');
  const [date, setDate] = useState(() => todayUtc());
  const [dueDate, setDueDate] = useState(() => utcDateAfterDays(30));
  const [lines, setLines] = useState<FormLine[]>(() => [blankLine(1)]);
  const [saving, setSaving] = useState(false);

  const [payAmount, setPayAmount] = useState('');
  const [payDate, setPayDate] = useState(() => todayUtc());
  const [paying, setPaying] = useState(false);

  const load = useCallback(async () => {
    if (!organization) return;
    const [inv, cust, prod] = await Promise.all([
      listInvoices(organization.id),
      listContacts(organization.id, null, 'customer'),
      listProducts(organization.id),
    ]);
    setInvoices(inv);
    setCustomers(cust);
    setProducts(prod);
  }, [organization]);

  useEffect(() => {
    load().catch((e) => console.error('Failed to load sales:', e));
  }, [load]);

  const total = formTotal(lines);

  function chooseProduct(key: number, productId: string) {
    const product = products.find((p) => p.id === productId);
    if (!productId || !product) {
      updateLine(setLines, key, { product_id: '' });
      return;
    }
    updateLine(setLines, key, { product_id: productId, description: product.name, unit_price: salePriceOf(product) });
  }

  async function save() {
    if (!organization || !customerId || total === 0) return;
    setSaving(true);
    try {
      await createInvoice({
        organization_id: organization.id,
        contact_id: customerId,
        date,
        due_date: dueDate || date,
        lines: sentLines(lines),
      });
      setView('list');
      setCustomerId('');
      setLines([blankLine(1)]);
      await load();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  async function openDetail(invoice: Invoice, forPayment: boolean) {
    try {
      const d = await getInvoiceDetail(invoice.id);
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
      await recordInvoicePayment(detail.invoice.id, amount, payDate, organization.id);
      setDetail(await getInvoiceDetail(detail.invoice.id));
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
          <h1>Faktur Penjualan Baru</h1>
          <p>Buat tagihan untuk pelanggan Anda</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', gap: 'var(--space-md)', marginBottom: 'var(--space-lg)' }}>
            <div>
              <label className="form-label" htmlFor="sales-customer">Pelanggan *</label>
              <select id="sales-customer" className="form-input" value={customerId} onChange={(e) => setCustomerId(e.target.value)}>
                <option value="">— Pilih Pelanggan —</option>
                {customers.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <label className="form-label" htmlFor="sales-date">Tanggal</label>
              <input id="sales-date" type="date" className="form-input" value={date} onChange={(e) => setDate(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="sales-due">Jatuh Tempo</label>
              <input id="sales-due" type="date" className="form-input" value={dueDate} onChange={(e) => setDueDate(e.target.value)} />
            </div>
          </div>
          <LineEditor lines={lines} setLines={setLines} products={products} onProductChange={chooseProduct} fixedWidths />
          <FormFooter total={total} canSave={!!customerId && total !== 0} saving={saving} saveLabel="Simpan Faktur" onCancel={() => setView('list')} onSave={save} />
        </div>
      </div>
    );
  }

  if (view === 'detail' && detail) {
    const inv = detail.invoice;
    const badge = statusBadge(inv.status);
    return (
      <div>
        <div className="page-header">
          <h1>{inv.invoice_number}</h1>
          <p>Detail faktur — {inv.contact_name}</p>
        </div>
        <div className="card">
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 'var(--space-md)' }}>
            <Figure label="Total Faktur" value={formatMoney(inv.total_amount)} />
            <Figure label="Sudah Diterima" value={formatMoney(detail.total_paid)} color="var(--color-secondary)" />
            <Figure
              label="Sisa Piutang"
              value={formatMoney(detail.remaining)}
              color={detail.remaining > 0 ? 'var(--color-danger)' : 'var(--color-secondary)'}
            />
            <StatusFigure badge={badge} />
          </div>
          <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 'var(--space-md)' }}>
            Tanggal: {inv.date} · Jatuh Tempo: {inv.due_date}
          </div>
        </div>
        <PaymentHistory payments={detail.payments} emptyText="Belum ada pembayaran masuk." />
        {inv.status !== 'paid' && (
          <div className="card">
            <div className="card-title">Terima Pembayaran</div>
            <div style={{ display: 'flex', gap: 'var(--space-md)', alignItems: 'flex-end' }}>
              <div>
                <label className="form-label" htmlFor="sales-pay-amount">Jumlah (Rp)</label>
                <input
                  id="sales-pay-amount"
                  type="number"
                  className="form-input amount-input"
                  placeholder={'Maks ' + formatNumber(detail.remaining)}
                  max={detail.remaining}
                  value={payAmount}
                  onChange={(e) => setPayAmount(e.target.value)}
                />
              </div>
              <div>
                <label className="form-label" htmlFor="sales-pay-date">Tanggal Terima</label>
                <input id="sales-pay-date" type="date" className="form-input" value={payDate} onChange={(e) => setPayDate(e.target.value)} />
              </div>
              <button type="button" className="btn-secondary" onClick={() => setPayAmount(String(detail.remaining))}>
                Lunasi
              </button>
              <button type="button" className="btn-primary" disabled={payAmount === '' || !(Number(payAmount) > 0) || paying} onClick={pay}>
                {paying ? 'Menyimpan...' : 'Terima'}
              </button>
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
          <h1>Penjualan</h1>
          <p>{invoices.length} faktur tercatat</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setView('create')}>
          + Faktur Baru
        </button>
      </div>
      {invoices.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🧾</div>
          <h3>Belum ada faktur penjualan</h3>
          <p>Buat faktur pertama Anda untuk mulai mencatat pendapatan.</p>
          <button type="button" className="btn-primary" onClick={() => setView('create')}>
            + Buat Faktur
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>No. Faktur</th>
                <th>Pelanggan</th>
                <th>Tanggal</th>
                <th>Jatuh Tempo</th>
                <th style={{ textAlign: 'right' }}>Total</th>
                <th>Status</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(invoices, page, PAGE_SIZE).map((inv) => {
                const badge = statusBadge(inv.status);
                return (
                  <tr key={inv.id} style={{ cursor: 'pointer' }} onClick={() => openDetail(inv, false)}>
                    <td className="cell-nowrap" style={{ fontFamily: 'var(--font-mono)', fontSize: 12 }}>{inv.invoice_number}</td>
                    <td style={{ fontWeight: 500 }}>{inv.contact_name}</td>
                    <td className="cell-date">{inv.date}</td>
                    <td className="cell-date">{inv.due_date}</td>
                    <td className="cell-amount" style={{ textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13 }}>{formatMoney(inv.total_amount)}</td>
                    <td>
                      <span className={badge.className}>{badge.label}</span>
                    </td>
                    <td>
                      {inv.status !== 'paid' && (
                        <button
                          type="button"
                          className="btn-secondary"
                          style={{ padding: '4px 10px', fontSize: 12 }}
                          onClick={(e) => {
                            e.stopPropagation();
                            openDetail(inv, true);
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
          <Pagination currentPage={page} totalItems={invoices.length} pageSize={PAGE_SIZE} onPageChange={setPage} />
        </div>
      )}
    </div>
  );
}

