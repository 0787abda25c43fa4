// Page "Pembelian": the organization's purchase bills, the bill form and a bill's payments,
// as the shared document page of the bill kind. Invariant: a product chosen on a line prices
// it at the product's last purchase price when there is one, else at its average cost; a late
// price answer lands on its own line only. A new form is due 30 local calendar days on.
import { createBill, getBillDetail, invoke, recordBillPayment } from '../../bridge';
import type { Bill } from '../../contract';
import { localDateAfterDays, sentLines } from './documents';
import { DocumentPage } from './DocumentPage';
import type { DocumentKind, DocumentRecord } from './kind';

function billRecord(bill: Bill): DocumentRecord {
  return { ...bill, number: bill.bill_number };
}

const billKind: DocumentKind = {
  idPrefix: 'bill',
  partyRole: 'supplier',
  loadLabel: 'purchases',
  words: {
    listTitle: 'Pembelian',
    countNoun: 'tagihan',
    newButton: '+ Tagihan Baru',
    emptyIcon: '🛒',
    emptyTitle: 'Belum ada faktur pembelian',
    emptyText: 'Catat pembelian dari supplier untuk melacak utang usaha Anda.',
    emptyButton: '+ Buat Tagihan',
    numberHeader: 'No. Tagihan',
    partyHeader: 'Supplier',
    formTitle: 'Faktur Pembelian Baru',
    formSubtitle: 'Catat tagihan dari supplier',
    partyLabel: 'Supplier *',
    partyPlaceholder: '— Pilih Supplier —',
    saveLabel: 'Simpan Tagihan',
    detailSubtitle: 'Detail tagihan — ',
    totalFigure: 'Total Tagihan',
    paidFigure: 'Sudah Dibayar',
    remainingFigure: 'Sisa',
    noPayments: 'Belum ada pembayaran.',
    payTitle: 'Tambah Pembayaran',
    payDateLabel: 'Tanggal Bayar',
    payButton: 'Bayar',
  },
  listPage: async (organizationId, query) => {
    const answer = await invoke('list_bill_page', { organizationId, search: query.search, page: query.page, pageSize: query.pageSize });
    return { rows: answer.rows.map(billRecord), totalCount: answer.total_count, matchCount: answer.match_count, page: answer.page };
  },
  detail: async (billId) => {
    const d = await getBillDetail(billId);
    return { document: billRecord(d.bill), payments: d.payments, total_paid: d.total_paid, remaining: d.remaining };
  },
  create: (organizationId, form) =>
    createBill({
      organization_id: organizationId,
      contact_id: form.partyId,
      date: form.date,
      due_date: form.dueDate || form.date,
      category: form.category,
      is_paid: form.paidAtOnce,
      lines: sentLines(form.lines),
    }),
  pay: recordBillPayment,
  defaultDueDate: () => localDateAfterDays(30),
  chooseProduct: (productId, products, patch) => {
    patch({ product_id: productId });
    if (!productId) return;
    const product = products.find((p) => p.id === productId);
    if (product) patch({ description: product.name, unit_price: product.average_cost });
    invoke('get_last_purchase_price', { productId })
      .then((price) => {
        if (price > 0) patch({ unit_price: price });
      })
      .catch((e) => console.error('get_last_purchase_price failed', e));
  },
  billFields: true,
  fixedLineWidths: false,
  emphasiseParty: false,
  paymentLayout: 'columns',
};

export function PurchasesPage() {
  return <DocumentPage kind={billKind} />;
}
