// The list view of the document page: heading with the count, the search by number or party,
// the empty state, and the table of invoices or bills a page at a time, as the backend cut the
// page. A row opens the document; "Bayar" opens it for a payment. Presentational: it calls no
// bridge function. Until the list's first answer it says it is loading: a count of 0 or the
// empty state then would be a claim about the books.
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { Pagination } from '../../components/Pagination';
import { formatMoney, formatNumber } from '../../format';
import { isOpen, statusBadge } from './documents';
import type { DocumentKind, DocumentListPage, DocumentRecord } from './kind';
import { DOCUMENT_PAGE_SIZE } from './useDocuments';

export function DocumentList({
  kind,
  listed,
  pending = false,
  search,
  onSearch,
  onPageChange,
  onNew,
  onOpen,
}: {
  kind: DocumentKind;
  listed: DocumentListPage;
  pending?: boolean;
  search: string;
  onSearch: (text: string) => void;
  onPageChange: (page: number) => void;
  onNew: () => void;
  onOpen: (record: DocumentRecord, forPayment: boolean) => void;
}) {
  const words = kind.words;
  return (
    <div className="documents-page">
      <PageHeader
        title={words.listTitle}
        subtitle={pending ? 'Memuat...' : `${formatNumber(listed.totalCount)} ${words.countNoun} tercatat`}
        actions={
          <button type="button" className="btn-primary" onClick={onNew}>
            {words.newButton}
          </button>
        }
      />
      {pending ? (
        <ListLoading text={`Memuat ${words.countNoun}...`} />
      ) : listed.totalCount === 0 ? (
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
          <div className="documents-search">
            <input
              type="search"
              className="form-input"
              aria-label={`Cari ${words.countNoun}`}
              placeholder={`Cari nomor ${words.countNoun} atau nama ${words.partyHeader.toLowerCase()}...`}
              value={search}
              onChange={(e) => onSearch(e.target.value)}
            />
          </div>
          {listed.matchCount === 0 ? (
            <p className="muted documents-no-match">{`Tidak ada ${words.countNoun} yang cocok dengan "${search.trim()}".`}</p>
          ) : (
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
              {listed.rows.map((doc) => (
                <DocumentRow key={doc.id} doc={doc} emphasiseParty={kind.emphasiseParty} onOpen={onOpen} />
              ))}
            </tbody>
          </table>
          )}
          <Pagination currentPage={listed.page} totalItems={listed.matchCount} pageSize={DOCUMENT_PAGE_SIZE} onPageChange={onPageChange} />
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
        {isOpen(doc.status) && (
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
