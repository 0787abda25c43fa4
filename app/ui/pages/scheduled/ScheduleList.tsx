// The list view of the recurring transactions page: heading with the run and add buttons, the
// message of the last run, the empty state and the table. Presentational: running, adding
// and deleting are the page's callbacks.
import { PlayIcon, TrashIcon } from '@phosphor-icons/react';
import { ListLoading } from '../../components/ListLoading';
import { PageHeader } from '../../components/PageHeader';
import { formatMoney } from '../../format';
import type { ScheduledTransaction } from '../../contract';

export function ScheduleList({
  items,
  pending = false,
  runMessage,
  onRun,
  onNew,
  onDelete,
}: {
  items: ScheduledTransaction[];
  /** The first list has not arrived yet: shown as loading, not as no schedules. */
  pending?: boolean;
  runMessage: string | null;
  onRun: () => void;
  onNew: () => void;
  onDelete: (item: ScheduledTransaction) => void;
}) {
  return (
    <div className="scheduled-page">
      <PageHeader
        title="Transaksi Berulang"
        subtitle="Beban otomatis setiap bulan"
        actions={
          <div className="scheduled-actions">
            <button className="btn-secondary scheduled-run" onClick={onRun}>
              <PlayIcon size={16} />
              Proses Jatuh Tempo
            </button>
            <button className="btn-primary" onClick={onNew}>
              + Tambah Jadwal
            </button>
          </div>
        }
      />

      {runMessage !== null && (
        <div data-testid="scheduled-run-message" className="scheduled-run-message">
          {runMessage}
        </div>
      )}

      {pending ? (
        <ListLoading text="Memuat jadwal..." />
      ) : items.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🔄</div>
          <h3>Belum ada transaksi berulang</h3>
          <p>Atur pembayaran otomatis untuk listrik, gaji, sewa, dan beban rutin lainnya.</p>
          <button className="btn-primary" onClick={onNew}>
            + Tambah Jadwal
          </button>
        </div>
      ) : (
        <div className="card card-flush">
          <table className="data-table">
            <thead>
              <tr>
                <th>Keterangan</th>
                <th>Kategori</th>
                <th className="text-right">Jumlah</th>
                <th>Jatuh Tempo</th>
                <th>Berikutnya</th>
                <th className="scheduled-col-actions" />
              </tr>
            </thead>
            <tbody>
              {items.map((item) => (
                <tr key={item.id} data-testid="scheduled-row">
                  <td className="scheduled-description">{item.description}</td>
                  <td>
                    <span className="badge badge-expense">{item.account_name}</span>
                  </td>
                  <td className="text-right mono text-sm strong">{formatMoney(item.amount)}</td>
                  <td className="text-sm">Tgl {item.day_of_month} / bulan</td>
                  <td className="text-sm muted">{item.next_due_date}</td>
                  <td>
                    <button className="btn-icon" title="Hapus" onClick={() => onDelete(item)}>
                      <TrashIcon size={16} />
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
