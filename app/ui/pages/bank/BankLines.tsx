// The statement lines of the selected account with their pager, and the panel that offers
// journal entries for one line. Drawn parts only: every action is a callback of the page.
import { CANDIDATES_SHOWN, LINES_PER_PAGE, type RankedCandidate } from './reconcile';
import { formatNumber, formatSignedMoney } from '../../format';
import type { BankTransaction, MatchCandidate } from '../../contract';

export function NoAccounts() {
  return (
    <div className="card empty-state">
      <div className="empty-state-icon">🏦</div>
      <h3>Belum ada rekening bank</h3>
      <p>Tambah rekening bank untuk mulai impor mutasi dan rekonsiliasi.</p>
    </div>
  );
}

export function NoLines() {
  return (
    <div className="card empty-state">
      <div className="empty-state-icon">📄</div>
      <h3>Belum ada transaksi</h3>
      <p>Impor file CSV mutasi bank untuk mulai rekonsiliasi.</p>
    </div>
  );
}

export function LinesTable({
  lines,
  page,
  onPage,
  onMatch,
  onUnmatch,
}: {
  lines: BankTransaction[];
  page: number;
  onPage: (update: (page: number) => number) => void;
  onMatch: (line: BankTransaction) => void;
  onUnmatch: (line: BankTransaction) => void;
}) {
  return (
    <div className="card">
      <table className="data-table bank-lines">
        <thead>
          <tr>
            <th>Tanggal</th>
            <th>Keterangan</th>
            <th className="text-right">Jumlah</th>
            <th>Status</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {lines.map((line) => (
            <tr key={line.id}>
              <td className="cell-date mono">{line.date}</td>
              <td>{line.description}</td>
              <td className={'cell-amount mono text-right ' + (line.amount >= 0 ? 'bank-amount-in' : 'bank-amount-out')}>{formatSignedMoney(line.amount)}</td>
              <td>{line.reconciled ? <span className="badge badge-revenue">Cocok</span> : <span className="badge badge-warning">Belum</span>}</td>
              <td className="text-right">
                {line.reconciled ? (
                  <button className="btn-secondary btn-small bank-undo" title="Lepaskan pencocokan" onClick={() => onUnmatch(line)}>
                    Lepas Cocok
                  </button>
                ) : (
                  <button className="btn-secondary btn-small" onClick={() => onMatch(line)}>
                    Cocokkan
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="bank-pager">
        <button className="btn-secondary btn-small" disabled={page <= 1} onClick={() => onPage((p) => Math.max(1, p - 1))}>
          Sebelumnya
        </button>
        <span className="text-sm">{'Halaman ' + formatNumber(page)}</span>
        <button className="btn-secondary btn-small" disabled={lines.length < LINES_PER_PAGE} onClick={() => onPage((p) => p + 1)}>
          Berikutnya
        </button>
      </div>
    </div>
  );
}

export function MatchPanel({
  line,
  ranked,
  onClose,
  onChoose,
}: {
  line: BankTransaction;
  ranked: RankedCandidate[];
  onClose: () => void;
  onChoose: (entry: MatchCandidate, movement: number) => void;
}) {
  return (
    <div className="bank-match-panel" role="dialog" aria-label="Cocokkan Transaksi">
      <div className="bank-match-head">
        <div>
          <div className="strong">Cocokkan Transaksi</div>
          <div className="text-sm muted">{[line.date, line.description, formatSignedMoney(line.amount)].join(' — ')}</div>
        </div>
        <button data-escape className="btn-secondary btn-small" onClick={onClose}>
          Tutup
        </button>
      </div>
      <table className="data-table">
        <thead>
          <tr>
            <th>No</th>
            <th>Tanggal</th>
            <th>Keterangan</th>
            <th className="text-right">Jumlah</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {ranked.length === 0 ? (
            <tr>
              <td colSpan={5} className="text-center muted">
                Tidak ada jurnal
              </td>
            </tr>
          ) : (
            ranked.slice(0, CANDIDATES_SHOWN).map((c) => (
              <tr key={c.entry.id} className={c.amountMatch ? 'bank-candidate-match' : undefined}>
                <td className="cell-nowrap mono">{'JE-' + c.entry.entry_number}</td>
                <td className="cell-date mono">{c.entry.date}</td>
                <td>{c.entry.description}</td>
                <td className="cell-amount mono text-right">{formatSignedMoney(c.movement)}</td>
                <td className="text-right">
                  <button className="btn-primary btn-small" onClick={() => onChoose(c.entry, c.movement)}>
                    Pilih
                  </button>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      {ranked.some((c) => c.amountMatch) && <div className="small muted bank-match-hint">💡 Baris hijau = jumlah cocok dengan transaksi bank</div>}
    </div>
  );
}
