// The pieces the invoice and bill pages draw the same way: the form's total-and-buttons
// footer, the status figure of a detail card and a document's payment history. Each page keeps
// its own words (button labels, empty text) and passes them in, so both pages render exactly
// what they did when each drew these pieces itself.
import { formatMoney } from '../../format';

// The bottom of a document form: the running total and the cancel/save pair. Saving stays
// disabled while the form cannot be saved or a save is under way.
export function FormFooter({
  total,
  canSave,
  saving,
  saveLabel,
  onCancel,
  onSave,
}: {
  total: number;
  canSave: boolean;
  saving: boolean;
  saveLabel: string;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <div className="doc-form-footer">
      <div>
        Total: <span data-testid="form-total" className="doc-form-total">{formatMoney(total)}</span>
      </div>
      <div className="doc-buttons">
        <button data-escape type="button" className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
        <button type="button" className="btn-primary" disabled={!canSave || saving} onClick={onSave}>
          {saving ? 'Menyimpan...' : saveLabel}
        </button>
      </div>
    </div>
  );
}

// The status cell of a detail card, beside the money figures.
export function StatusFigure({ badge }: { badge: { className: string; label: string } }) {
  return (
    <div>
      <div className="small muted">Status</div>
      <span className={badge.className} data-testid="detail-status">{badge.label}</span>
    </div>
  );
}

// The payments made on one document, oldest first as the backend lists them.
export function PaymentHistory({ payments, emptyText }: { payments: { id: string; amount: number; date: string }[]; emptyText: string }) {
  return (
    <div className="card">
      <div className="card-title">Riwayat Pembayaran</div>
      {payments.length === 0 ? (
        <p className="muted">{emptyText}</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>No</th>
              <th>Tanggal</th>
              <th className="text-right">Jumlah</th>
            </tr>
          </thead>
          <tbody>
            {payments.map((p, i) => (
              <tr key={p.id}>
                <td>{i + 1}</td>
                <td className="cell-date">{p.date}</td>
                <td className="cell-amount text-right mono text-sm">{formatMoney(p.amount)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
