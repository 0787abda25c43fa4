// The drawn parts of the final income tax card: the turnover limit, the months table and
// the form that marks one month's tax as paid. They take figures and callbacks only.
import { formatRp, listedTaxMonths, noRevenueThisYear, type Money } from './reportTypes';
import type { TaxEstimation } from '../../contract';
import { formatPercent } from '../../format';

export interface TaxPick {
  month: number;
  amount: number;
}

export function TaxLimit({ data, formatRp }: { data: TaxEstimation; formatRp: Money }) {
  const pct = data.threshold_percentage;
  const over = pct >= 100;
  return (
    <>
      {data.threshold_warning !== null && (
        <div
          data-testid="threshold-warning"
          className="tax-warning"
          style={{ color: over ? 'var(--color-danger)' : 'var(--color-warning)', background: over ? 'var(--color-danger-light)' : 'var(--color-warning-light)' }}
        >
          {data.threshold_warning}
        </div>
      )}
      <div className="tax-limit">
        <div className="tax-limit-line">
          <span>Omzet YTD: {formatRp(data.ytd_revenue)}</span>
          <span>Batas: Rp 500.000.000</span>
        </div>
        <div className="tax-limit-track">
          <div
            data-testid="threshold-bar"
            className="tax-limit-bar"
            style={{ width: `${Math.min(pct, 100)}%`, background: pct >= 80 ? 'var(--color-warning)' : 'var(--color-secondary)' }}
          />
        </div>
        <div className="small muted tax-limit-note">{formatPercent(pct)} dari batas PPh Final</div>
      </div>
    </>
  );
}

export function TaxMonthsTable({ data, formatRp, onPick }: { data: TaxEstimation; formatRp: Money; onPick: (pick: TaxPick) => void }) {
  return (
    <table className="data-table">
      <thead>
        <tr>
          <th>Bulan</th>
          <th className="text-right">Omzet</th>
          <th className="text-right">PPh Final</th>
          <th>Status</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {listedTaxMonths(data.months).map((m) => {
          const due = !m.is_paid && m.tax_amount > 0;
          return (
            <tr key={m.month_number}>
              <td>{m.month}</td>
              <td className="text-right mono">{formatRp(m.gross_revenue)}</td>
              <td className="text-right mono">{formatRp(m.tax_amount)}</td>
              <td>
                {m.is_paid ? (
                  <span className="badge badge-revenue" title={m.billing_code ? `Kode billing: ${m.billing_code}` : `Disetor ${m.paid_date}`}>
                    Sudah Setor
                  </span>
                ) : due ? (
                  <span className="badge badge-warning">Belum Setor</span>
                ) : null}
              </td>
              <td>
                {due && (
                  <button type="button" className="btn-secondary btn-small" onClick={() => onPick({ month: m.month_number, amount: m.tax_amount })}>
                    Tandai Setor
                  </button>
                )}
              </td>
            </tr>
          );
        })}
        {noRevenueThisYear(data.months) && (
          <tr>
            <td colSpan={5} className="tax-empty-row">
              Belum ada pendapatan tercatat tahun ini
            </td>
          </tr>
        )}
      </tbody>
      <tfoot>
        <tr className="totals-row">
          <td className="bold">TOTAL</td>
          <td className="text-right mono bold">{formatRp(data.total_revenue)}</td>
          <td className="text-right mono bold">{formatRp(data.total_tax)}</td>
          <td colSpan={2} />
        </tr>
      </tfoot>
    </table>
  );
}

export function TaxPaidForm({
  pick,
  billingCode,
  onBillingCode,
  saving,
  onConfirm,
  onCancel,
}: {
  pick: TaxPick;
  billingCode: string;
  onBillingCode: (code: string) => void;
  saving: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <div data-testid="tax-paid-form" className="tax-paid-form">
      <h3>Tandai Setor PPh Final</h3>
      <div className="text-sm mb-sm">Jumlah: {formatRp(pick.amount)}</div>
      <label className="form-label" htmlFor="tax-billing-code">
        Kode Billing DJP (opsional)
      </label>
      <input
        id="tax-billing-code"
        className="form-input tax-billing-input"
        placeholder="Contoh: 123456789012345"
        value={billingCode}
        onChange={(e) => onBillingCode(e.target.value)}
      />
      <div className="tax-paid-actions">
        <button type="button" className="btn-primary" onClick={onConfirm} disabled={saving}>
          {saving ? 'Menyimpan...' : 'Konfirmasi Setor'}
        </button>
        <button type="button" data-escape className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
      </div>
    </div>
  );
}
