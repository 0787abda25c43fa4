// The detail view of the document page: the summary figures, the payment history and, while
// something is still owed, the payment form. Presentational: the payment's values and its
// saving come from the page's data hook.
import { AmountInput } from '../../components/AmountInput';
import { PageHeader } from '../../components/PageHeader';
import { formatMoney, formatAmount } from '../../format';
import { isOpen, statusBadge } from './documents';
import { billCategoryLabel } from './DocumentForm';
import { PaymentHistory, StatusFigure } from './DocumentParts';
import { Figure } from './Figure';
import type { DocumentDetail as Detail, DocumentKind } from './kind';
import type { PaymentState } from './useDocuments';

export function DocumentDetail({
  kind,
  detail,
  payment,
  onBack,
}: {
  kind: DocumentKind;
  detail: Detail;
  payment: PaymentState;
  onBack: () => void;
}) {
  const { words } = kind;
  const doc = detail.document;
  return (
    <div className="documents-page">
      <PageHeader title={doc.number} subtitle={words.detailSubtitle + (doc.contact_name ?? '')} />
      <div className="card">
        <div className="grid-4">
          <Figure label={words.totalFigure} value={formatMoney(doc.total_amount)} />
          <Figure label={words.paidFigure} value={formatMoney(detail.total_paid)} tone="good" />
          <Figure label={words.remainingFigure} value={formatMoney(detail.remaining)} tone={detail.remaining > 0 ? 'bad' : 'good'} />
          <StatusFigure badge={statusBadge(doc.status)} />
        </div>
        <div className="small muted mt-md">
          Tanggal: {doc.date} · Jatuh Tempo: {doc.due_date}
          {kind.billFields && ` · Kategori: ${billCategoryLabel(doc.category ?? 'expense')}`}
        </div>
      </div>
      <PaymentHistory payments={detail.payments} emptyText={words.noPayments} />
      {isOpen(doc.status) && <PaymentForm kind={kind} remaining={detail.remaining} payment={payment} />}
      <button type="button" className="btn-secondary" onClick={onBack}>
        ← Kembali ke Daftar
      </button>
    </div>
  );
}

function PaymentForm({ kind, remaining, payment }: { kind: DocumentKind; remaining: number; payment: PaymentState }) {
  const { words, idPrefix } = kind;
  const inRow = kind.paymentLayout === 'row';
  const settle = (
    <button type="button" className={inRow ? 'btn-secondary' : 'btn-secondary btn-small'} onClick={() => payment.setAmount(remaining)}>
      Lunasi
    </button>
  );
  const submit = (
    <button
      type="button"
      className="btn-primary"
      disabled={!(payment.amount > 0) || payment.paying}
      onClick={() => void payment.pay()}
    >
      {payment.paying ? 'Menyimpan...' : words.payButton}
    </button>
  );
  return (
    <div className="card">
      <div className="card-title">{words.payTitle}</div>
      <div className={inRow ? 'doc-pay-row' : 'grid-3 doc-pay-columns'}>
        <div>
          <label className="form-label" htmlFor={`${idPrefix}-pay-amount`}>Jumlah (Rp)</label>
          <AmountInput
            id={`${idPrefix}-pay-amount`}
            placeholder={'Maks ' + formatAmount(remaining)}
            value={payment.amount}
            onChange={payment.setAmount}
          />
        </div>
        <div>
          <label className="form-label" htmlFor={`${idPrefix}-pay-date`}>{words.payDateLabel}</label>
          <input id={`${idPrefix}-pay-date`} type="date" className="form-input" value={payment.date} onChange={(e) => payment.setDate(e.target.value)} />
        </div>
        {inRow ? (
          <>
            {settle}
            {submit}
          </>
        ) : (
          <div className="doc-buttons">
            {settle}
            {submit}
          </div>
        )}
      </div>
    </div>
  );
}
