// The journal's list: the header with the organization's count, the entries of one page (a voided one struck
// through, with its badge instead of the void button) and the pager. It draws and calls back.
import { TrashIcon } from '@phosphor-icons/react';
import { PageHeader } from '../../components/PageHeader';
import type { JournalEntry } from '../../contract';
import { formatAmount, formatNumber } from '../../format';
import { JOURNAL_PAGE_SIZE } from './journalForm';

export interface JournalListProps {
  entries: JournalEntry[];
  /** The organization's count of entries (not this page's); null when unknown. */
  total: number | null;
  page: number;
  onPage: (update: (page: number) => number) => void;
  onNew: () => void;
  onVoid: (entry: JournalEntry) => void;
}

export function JournalList({ entries, total, page, onPage, onNew, onVoid }: JournalListProps) {
  return (
    <div>
      <PageHeader
        title="Jurnal"
        subtitle={total === null ? 'Entri jurnal' : `${formatNumber(total)} entri jurnal tercatat`}
        actions={
          <button className="btn-primary" onClick={onNew}>
            + Jurnal Baru
          </button>
        }
      />

      {entries.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📝</div>
          <h3>Belum ada jurnal</h3>
          <p>Buat jurnal pertama Anda untuk mulai mencatat transaksi keuangan.</p>
          <button className="btn-primary" onClick={onNew}>
            + Buat Jurnal Pertama
          </button>
        </div>
      ) : (
        <div className="card card-flush">
          <table className="data-table">
            <thead>
              <tr>
                <th>No</th>
                <th>Tanggal</th>
                <th>Keterangan</th>
                <th className="journal-col-figure">Debit</th>
                <th className="journal-col-figure">Kredit</th>
                <th className="journal-col-actions" />
              </tr>
            </thead>
            <tbody>
              {entries.map((entry) => (
                <EntryRow key={entry.id} entry={entry} onVoid={onVoid} />
              ))}
            </tbody>
          </table>
        </div>
      )}

      {/* Earlier pages can hold entries when a later one comes back empty: keep the way back. */}
      {(entries.length > 0 || page > 1) && (
        <div className="journal-pager">
          <button className="btn-secondary" onClick={() => onPage((p) => Math.max(1, p - 1))} disabled={page <= 1}>
            Sebelumnya
          </button>
          <span className="text-sm">Halaman {formatNumber(page)}</span>
          <button className="btn-secondary" onClick={() => onPage((p) => p + 1)} disabled={entries.length < JOURNAL_PAGE_SIZE}>
            Berikutnya
          </button>
        </div>
      )}
    </div>
  );
}

function EntryRow({ entry, onVoid }: { entry: JournalEntry; onVoid: (entry: JournalEntry) => void }) {
  const debit = entry.lines.reduce((s, l) => s + l.debit_amount, 0);
  const credit = entry.lines.reduce((s, l) => s + l.credit_amount, 0);
  const voided = entry.is_voided;
  return (
    // The strike-through follows the record, so it stays on the row itself.
    <tr data-testid="journal-entry" style={voided ? { opacity: 0.5, textDecoration: 'line-through' } : undefined}>
      <td className="cell-nowrap mono">#{entry.entry_number}</td>
      <td className="cell-date">{entry.date}</td>
      <td>{entry.description}</td>
      <td className="cell-amount">{formatAmount(debit)}</td>
      <td className="cell-amount">{formatAmount(credit)}</td>
      <td>
        {voided ? (
          <span className="badge badge-liability">BATAL</span>
        ) : (
          <button className="btn-icon" title="Batalkan" onClick={() => onVoid(entry)}>
            <TrashIcon size={16} />
          </button>
        )}
      </td>
    </tr>
  );
}
