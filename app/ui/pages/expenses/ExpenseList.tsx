// The list view of the expenses page: the total and count figures over every expense, the
// empty state and the table of the page the backend gave, with its pager. Presentational: it
// calls no bridge function.
// Until the list's first answer the figures and the list say they are loading, not zero.
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { Pagination } from '../../components/Pagination';
import { formatMoney, formatNumber } from '../../format';
import type { Expense } from '../../contract';
import { EXPENSE_PAGE_SIZE } from './useExpenses';

export function ExpenseList({
  expenses,
  totalCount,
  totalAmount,
  pending = false,
  page,
  onPageChange,
  onNew,
}: {
  /** The page's rows. */
  expenses: Expense[];
  /** Every expense of the organization, and what they add up to. */
  totalCount: number;
  totalAmount: number;
  pending?: boolean;
  page: number;
  onPageChange: (page: number) => void;
  onNew: () => void;
}) {
  return (
    <div className="expenses-page">
      <PageHeader
        title="Biaya & Beban"
        subtitle={pending ? 'Memuat...' : `${formatNumber(totalCount)} transaksi biaya tercatat`}
        actions={
          <button type="button" className="btn-primary" onClick={onNew}>
            + Catat Biaya
          </button>
        }
      />
      <div className="grid-2 expense-figures">
        <div className="metric-card">
          <div className="metric-card-label">Total Biaya (periode ini)</div>
          <div className="metric-card-value negative" data-testid="expense-total">{pending ? '…' : formatMoney(totalAmount)}</div>
        </div>
        <div className="metric-card">
          <div className="metric-card-label">Jumlah Transaksi</div>
          <div className="metric-card-value" data-testid="expense-count">{pending ? '…' : formatNumber(totalCount)}</div>
        </div>
      </div>
      {pending ? (
        <ListLoading text="Memuat biaya..." />
      ) : totalCount === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">💸</div>
          <h3>Belum ada biaya tercatat</h3>
          <p>Catat pengeluaran operasional seperti listrik, gaji, sewa, dan lainnya.</p>
          <button type="button" className="btn-primary" onClick={onNew}>
            + Catat Biaya Pertama
          </button>
        </div>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Tanggal</th>
                <th>Kategori</th>
                <th>Keterangan</th>
                <th className="text-right">Jumlah</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {expenses.map((e) => (
                <tr key={e.id}>
                  <td className="text-sm">{e.date}</td>
                  <td>
                    <span className="badge badge-expense">{e.account_name}</span>
                  </td>
                  <td className="expense-description">{e.description}</td>
                  <td className="text-right mono text-sm strong">{formatMoney(e.amount)}</td>
                  <td>
                    {e.is_paid ? <span className="badge badge-revenue">Dibayar</span> : <span className="badge badge-liability">Belum Bayar</span>}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <Pagination currentPage={page} totalItems={totalCount} pageSize={EXPENSE_PAGE_SIZE} onPageChange={onPageChange} />
        </div>
      )}
    </div>
  );
}
