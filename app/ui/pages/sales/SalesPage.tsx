// Page "Penjualan": the organization's sales invoices, the invoice form and an invoice's
// payments, as the shared document page of the invoice kind. Invariant: a product chosen on a
// line prices it at its selling price when it has one, else at its average cost; a new form
// is due 30 days (of 24 hours) from now.
import { createInvoice, getInvoiceDetail, invoke, recordInvoicePayment } from '../../bridge';
import type { Invoice } from '../../contract';
import { salePriceOf, sentLines, utcDateAfterDays } from './documents';
import { DocumentPage } from './DocumentPage';
import type { DocumentKind, DocumentRecord } from './kind';

function invoiceRecord(invoice: Invoice): DocumentRecord {
  return { ...invoice, number: invoice.invoice_number, category: null };
}

const invoiceKind: DocumentKind = {
  idPrefix: 'sales',
  partyRole: 'customer',
  loadLabel: 'sales',
  words: {
    listTitle: 'Penjualan',
    countNoun: 'faktur',
    newButton: '+ Faktur Baru',
    emptyIcon: '🧾',
    emptyTitle: 'Belum ada faktur penjualan',
    emptyText: 'Buat faktur pertama Anda untuk mulai mencatat pendapatan.',
    emptyButton: '+ Buat Faktur',
    numberHeader: 'No. Faktur',
    partyHeader: 'Pelanggan',
    formTitle: 'Faktur Penjualan Baru',
    formSubtitle: 'Buat tagihan untuk pelanggan Anda',
    partyLabel: 'Pelanggan *',
    partyPlaceholder: '— Pilih Pelanggan —',
    saveLabel: 'Simpan Faktur',
    detailSubtitle: 'Detail faktur — ',
    totalFigure: 'Total Faktur',
    paidFigure: 'Sudah Diterima',
    remainingFigure: 'Sisa Piutang',
    noPayments: 'Belum ada pembayaran masuk.',
    payTitle: 'Terima Pembayaran',
    payDateLabel: 'Tanggal Terima',
    payButton: 'Terima',
  },
  listPage: async (organizationId, query) => {
    const answer = await invoke('list_invoice_page', { organizationId, search: query.search, page: query.page, pageSize: query.pageSize });
    return { rows: answer.rows.map(invoiceRecord), totalCount: answer.total_count, matchCount: answer.match_count, page: answer.page };
  },
  detail: async (invoiceId) => {
    const d = await getInvoiceDetail(invoiceId);
    return { document: invoiceRecord(d.invoice), payments: d.payments, total_paid: d.total_paid, remaining: d.remaining };
  },
  create: (organizationId, form) =>
    createInvoice({
      organization_id: organizationId,
      contact_id: form.partyId,
      date: form.date,
      due_date: form.dueDate || form.date,
      lines: sentLines(form.lines),
    }),
  pay: recordInvoicePayment,
  defaultDueDate: () => utcDateAfterDays(30),
  chooseProduct: (productId, products, patch) => {
    const product = products.find((p) => p.id === productId);
    if (!productId || !product) {
      patch({ product_id: '' });
      return;
    }
    patch({ product_id: productId, description: product.name, unit_price: salePriceOf(product) });
  },
  billFields: false,
  fixedLineWidths: true,
  emphasiseParty: true,
  paymentLayout: 'row',
};

export function SalesPage() {
  return <DocumentPage kind={invoiceKind} />;
}
