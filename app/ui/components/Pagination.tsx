// Pages a list the page already holds in full. Stateless: the page keeps the
// current page and cuts its own rows; this only shows where the user is and
// offers previous, next and up to seven numbered buttons.
import { formatNumber } from '../format';
import './pagination.css';

export interface PaginationProps {
  currentPage: number;
  totalItems: number;
  pageSize: number;
  onPageChange: (page: number) => void;
}

/** The page numbers of the (at most seven) numbered buttons. */
export function pageButtons(currentPage: number, pageCount: number): number[] {
  const count = Math.min(pageCount, 7);
  return Array.from({ length: count }, (_, n) => {
    if (pageCount <= 7 || currentPage <= 4) return n + 1;
    if (currentPage >= pageCount - 3) return pageCount - 6 + n;
    return currentPage - 3 + n;
  });
}

/** The rows of `items` shown on `page` (1-based). */
export function pageSlice<T>(items: T[], page: number, pageSize: number): T[] {
  return items.slice((page - 1) * pageSize, page * pageSize);
}

export function Pagination({ currentPage, totalItems, pageSize, onPageChange }: PaginationProps) {
  const pageCount = Math.ceil(totalItems / pageSize);
  if (!(pageCount > 1)) return null;
  const first = Math.min((currentPage - 1) * pageSize + 1, totalItems);
  const last = Math.min(currentPage * pageSize, totalItems);
  return (
    <div className="pagination">
      <span className="pagination-summary">
        {`${formatNumber(first)}-${formatNumber(last)} dari ${formatNumber(totalItems)}`}
      </span>
      <div className="pagination-buttons">
        <button
          type="button"
          className="btn-secondary pagination-button"
          disabled={currentPage <= 1}
          onClick={() => onPageChange(currentPage - 1)}
        >
          ←
        </button>
        {pageButtons(currentPage, pageCount).map((n) => (
          <button
            key={n}
            type="button"
            className="btn-secondary pagination-button"
            aria-current={n === currentPage ? 'page' : undefined}
            onClick={() => onPageChange(n)}
          >
            {formatNumber(n)}
          </button>
        ))}
        <button
          type="button"
          className="btn-secondary pagination-button"
          disabled={currentPage >= pageCount}
          onClick={() => onPageChange(currentPage + 1)}
        >
          →
        </button>
      </div>
    </div>
  );
}
