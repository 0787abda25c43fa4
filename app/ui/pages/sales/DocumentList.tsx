// The list view of the document page: heading with the count, the empty state, and the table
// of invoices or bills a page at a time. A row opens the document; "Bayar" opens it for a
// payment. Presentational: it calls no bridge function. Until the list's first answer it says
// it is loading: a count of 0 or the empty state then would be a claim about the books.
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { Pagination, pageSlice } from '../../components/Pagination';
import { formatMoney, formatNumber } from '../../format';
import { statusBadge } from './documents';
import type { DocumentKind, DocumentRecord } from './kind';

export const DOCUMENT_PAGE_SIZE = 20;

export function DocumentList({
  kind,
  documents,
  pending = false,
  page,
  onPageChange,
  onNew,
  onOpen,
}: {
  kind: DocumentKind;
  documents: DocumentRecord[];
  pending?: boolean;
  page: number;
  onPageChange: (page: number) => void;
  onNew: () => void;
  onOpen: (record: DocumentRecord, forPayment: boolean) => void;
}) {
  const words = kind.words;
  return (
    <div className="documents-page">
      <PageHeader
        title={words.listTitle}
        subtitle={pending ? 'Memuat...' : `${formatNumber(documents.length)} ${words.countNoun} tercatat`}
        actions={
          <button type="button" className="btn-primary" onClick={onNew}>
            {words.newButton}
          </button>
        }
      />
      {pending ? (
        <ListLoading text={`Memuat ${words.countNoun}...`} />
      ) : documents.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">{words.emptyIcon}</div>
          <h3>{words.emptyTitle}</h3>
          <p>{words.emptyText}</p>
          <button type="button" className="btn-primary" onClick={onNew}>
            {words.emptyButton}
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>{words.numberHeader}</th>
                <th>{words.partyHeader}</th>
                <th>Tanggal</th>
                <th>Jatuh Tempo</th>
                <th className="text-right">Total</th>
                <th>Status</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {pageSlice(documents, page, DOCUMENT_PAGE_SIZE).map((doc) => (
                <DocumentRow key={doc.id} doc={doc} emphasiseParty={kind.emphasiseParty} onOpen={onOpen} />
              ))}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={documents.length} pageSize={DOCUMENT_PAGE_SIZE} onPageChange={onPageChange} />
        </div>
      )}
    </div>
  );
}

function DocumentRow({
  doc,
  emphasiseParty,
  onOpen,
}: {
  doc: DocumentRecord;
  emphasiseParty: boolean;
  onOpen: (record: DocumentRecord, forPayment: boolean) => void;
}) {
  const badge = statusBadge(doc.status);
  return (
    <tr className="clickable" onClick={() => onOpen(doc, false)}>
      <td className="cell-nowrap mono small">{doc.number}</td>
      <td className={emphasiseParty ? 'doc-party' : undefined}>{doc.contact_name}</td>
      <td className="cell-date">{doc.date}</td>
      <td className="cell-date">{doc.due_date}</td>
      <td className="cell-amount text-right mono text-sm">{formatMoney(doc.total_amount)}</td>
      <td>
        <span className={badge.className}>{badge.label}</span>
      </td>
      <td>
        {doc.status !== 'paid' && (
          <button
            type="button"
            className="btn-secondary btn-small"
            onClick={(e) => {
              e.stopPropagation();
              onOpen(doc, true);
            }}
          >
            Bayar
          </button>
        )}
      </td>
    </tr>
  );
}
