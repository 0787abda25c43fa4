// The final income tax card: the year's months with their tax, the turnover limit bar and
// the form that marks one month's tax as paid. It owns only the form's pick and the typed
// billing code; a successful mark reloads the whole interface, so no figure here is ever
// patched by hand after a write.
import { useState, type CSSProperties } from 'react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useAppStore } from '../../store';
import { listedTaxMonths, noRevenueThisYear, todayUtc, type Money, type TaxEstimation } from './reportTypes';
import { reloadPage } from './reload';

interface Pick {
  month: number;
  amount: number;
}

const right: CSSProperties = { textAlign: 'right', fontFamily: 'var(--font-mono)' };

export function TaxEstimationView({ data, formatRp }: { data: TaxEstimation; formatRp: Money }) {
  const organization = useAppStore((s) => s.organization);
  const [picked, setPicked] = useState<Pick | null>(null);
  const [billingCode, setBillingCode] = useState('');
  const [saving, setSaving] = useState(false);

  const pct = data.threshold_percentage;
  const over = pct >= 100;
  const rows = listedTaxMonths(data.months);

  async function confirm() {
    if (!organization || !picked || saving) return;
    setSaving(true);
    try {
      await invoke('mark_tax_paid', {
        input: {
          organization_id: organization.id,
          year: data.year,
          month: picked.month,
          amount: picked.amount,
          paid_date: todayUtc(),
          billing_code: billingCode === '' ? null : billingCode,
        },
      });
      setPicked(null);
      setBillingCode('');
      reloadPage();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  }

  return (
    <div className="card" data-testid="tax-estimation">
      <h2 className="card-title">Estimasi PPh Final 0,5%</h2>
      <div style={{ fontSize: 13, color: 'var(--color-neutral-500)', marginBottom: 'var(--space-md)' }}>
        Tahun {data.year} — Tarif 0,5% dari omzet bruto (PP 55/2022)
      </div>

      {data.threshold_warning !== null && (
        <div
          data-testid="threshold-warning"
          style={{
            color: over ? 'var(--color-danger)' : 'var(--color-warning)',
            background: over ? 'var(--color-danger-light)' : 'var(--color-warning-light)',
            borderRadius: 'var(--radius-sm)',
            padding: '10px 14px',
            fontSize: 13,
            marginBottom: 'var(--space-md)',
          }}
        >
          {data.threshold_warning}
        </div>
      )}

      <div style={{ marginBottom: 'var(--space-lg)' }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 13, marginBottom: 6 }}>
          <span>Omzet YTD: {formatRp(data.ytd_revenue)}</span>
          <span>Batas: Rp 500.000.000</span>
        </div>
        <div style={{ height: 8, borderRadius: 'var(--radius-full)', background: 'var(--color-neutral-100)', overflow: 'hidden' }}>
          <div
            data-testid="threshold-bar"
            style={{
              height: '100%',
              width: `${Math.min(pct, 100)}%`,
              background: pct >= 80 ? 'var(--color-warning)' : 'var(--color-secondary)',
              transition: 'width 0.3s',
            }}
          />
        </div>
        <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 4 }}>{pct.toFixed(1)}% dari batas PPh Final</div>
      </div>

      <table className="data-table">
        <thead>
          <tr>
            <th>Bulan</th>
            <th style={{ textAlign: 'right' }}>Omzet</th>
            <th style={{ textAlign: 'right' }}>PPh Final</th>
            <th>Status</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rows.map((m) => {
            const due = !m.is_paid && m.tax_amount > 0;
            return (
              <tr key={m.month_number}>
                <td>{m.month}</td>
                <td style={right}>{formatRp(m.gross_revenue)}</td>
                <td style={right}>{formatRp(m.tax_amount)}</td>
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
                    <button
                      type="button"
                      className="btn-secondary"
                      style={{ padding: '4px 10px', fontSize: 12 }}
                      onClick={() => setPicked({ month: m.month_number, amount: m.tax_amount })}
                    >
                      Tandai Setor
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
          {noRevenueThisYear(data.months) && (
            <tr>
              <td colSpan={5} style={{ textAlign: 'center', color: 'var(--color-neutral-400)', padding: 'var(--space-lg)' }}>
                Belum ada pendapatan tercatat tahun ini
              </td>
            </tr>
          )}
        </tbody>
        <tfoot>
          <tr className="totals-row">
            <td style={{ fontWeight: 700 }}>TOTAL</td>
            <td style={{ ...right, fontWeight: 700 }}>{formatRp(data.total_revenue)}</td>
            <td style={{ ...right, fontWeight: 700 }}>{formatRp(data.total_tax)}</td>
            <td colSpan={2} />
          </tr>
        </tfoot>
      </table>

      <p style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 'var(--space-md)' }}>
        Batas setor: tanggal 15 bulan berikutnya. Contoh: PPh Agustus disetor paling lambat 15 September.
      </p>

      {picked && (
        <div
          data-testid="tax-paid-form"
          style={{ marginTop: 'var(--space-md)', padding: 'var(--space-md)', border: '1px solid var(--color-neutral-200)', borderRadius: 'var(--radius-md)', background: 'var(--color-neutral-50)' }}
        >
          <h3 style={{ fontSize: 14, fontWeight: 600, marginBottom: 'var(--space-sm)' }}>Tandai Setor PPh Final</h3>
          <div style={{ fontSize: 13, marginBottom: 'var(--space-sm)' }}>Jumlah: Rp {picked.amount.toLocaleString('id-ID')}</div>
          <label className="form-label" htmlFor="tax-billing-code">
            Kode Billing DJP (opsional)
          </label>
          <input
            id="tax-billing-code"
            className="form-input"
            style={{ maxWidth: 280 }}
            placeholder="Contoh: 123456789012345"
            value={billingCode}
            onChange={(e) => setBillingCode(e.target.value)}
          />
          <div style={{ display: 'flex', gap: 'var(--space-sm)', marginTop: 'var(--space-md)' }}>
            <button type="button" className="btn-primary" onClick={confirm} disabled={saving}>
              {saving ? 'Menyimpan...' : 'Konfirmasi Setor'}
            </button>
            <button
              type="button"
              data-escape
              className="btn-secondary"
              onClick={() => {
                setPicked(null);
                setBillingCode('');
              }}
            >
              Batal
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
