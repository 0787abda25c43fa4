// The list view of the expenses page: the total and count figures over the whole loaded list,
// the empty state and the table a page at a time. Presentational: it calls no bridge function.
// Until the list's first answer the figures and the list say they are loading, not zero.
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { Pagination, pageSlice } from '../../components/Pagination';
import { formatMoney, formatNumber } from '../../format';
import type { Expense } from '../../contract';

const PAGE_SIZE = 20;

export function ExpenseList({
  expenses,
  pending = false,
  page,
  onPageChange,
  onNew,
}: {
  expenses: Expense[];
  pending?: boolean;
  page: number;
  onPageChange: (page: number) => void;
  onNew: () => void;
}) {
  const total = expenses.reduce((sum, e) => sum + e.amount, 0);
  return (
    <div className="expenses-page">
      <PageHeader
        title="Biaya & Beban"
        subtitle={pending ? 'Memuat...' : `${formatNumber(expenses.length)} transaksi biaya tercatat`}
        actions={
          <button type="button" className="btn-primary" onClick={onNew}>
            + Catat Biaya
          </button>
        }
      />
      <div className="grid-2 expense-figures">
        <div className="metric-card">
          <div className="metric-card-label">Total Biaya (periode ini)</div>
          <div className="metric-card-value negative" data-testid="expense-total">{pending ? '…' : formatMoney(total)}</div>
        </div>
        <div className="metric-card">
          <div className="metric-card-label">Jumlah Transaksi</div>
          <div className="metric-card-value" data-testid="expense-count">{pending ? '…' : formatNumber(expenses.length)}</div>
        </div>
      </div>
      {pending ? (
        <ListLoading text="Memuat biaya..." />
      ) : expenses.length === 0 ? (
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
              {pageSlice(expenses, page, PAGE_SIZE).map((e) => (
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
          <Pagination currentPage={page} totalItems={expenses.length} pageSize={PAGE_SIZE} onPageChange={onPageChange} />
        </div>
      )}
    </div>
  );
}
