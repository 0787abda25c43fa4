// The four statement views of the reports page: income statement, balance sheet, cash flow
// and trial balance. They only draw the record they are given; every amount goes through
// the `formatRp` they receive, so the page decides the money notation in one place.
import type { ReactNode } from 'react';
import { isBalanced, type Money } from './reportTypes';
import type { BalanceSheet, BalanceSheetLine, CashFlowLine, CashFlowStatement, IncomeStatement, IncomeStatementLine, TrialBalance } from '../../contract';

type Tone = 'primary' | 'secondary' | 'danger' | 'ai' | 'warning';
const signColor = (n: number) => (n >= 0 ? 'var(--color-secondary)' : 'var(--color-danger)');

function Heading({ tone, children }: { tone: Tone; children: ReactNode }) {
  return <div className={`report-heading tone-${tone}`}>{children}</div>;
}

/** A label and its amount; `rule` draws the subtotal or final line above it, `color` tints the amount. */
function Row({ label, value, rule, color }: { label: ReactNode; value: ReactNode; rule?: 'subtotal' | 'final' | 'closing'; color?: string }) {
  return (
    <div className={rule ? `report-row ${rule}` : 'report-row'}>
      <span>{label}</span>
      <span className="mono" style={color ? { color } : undefined}>
        {value}
      </span>
    </div>
  );
}

export function IncomeStatementView({ data, formatRp }: { data: IncomeStatement; formatRp: Money }) {
  const line = (l: IncomeStatementLine) => <Row key={l.account_code} label={`${l.account_code} — ${l.account_name}`} value={formatRp(l.amount)} />;
  return (
    <div className="card" data-testid="income-statement">
      <h2 className="card-title">Laporan Laba Rugi</h2>
      <div className="report-period">
        {data.period_start} s/d {data.period_end}
      </div>
      <Heading tone="secondary">PENDAPATAN</Heading>
      {data.revenue_lines.map(line)}
      <Row label="Total Pendapatan" value={formatRp(data.total_revenue)} rule="subtotal" />
      <Heading tone="danger">BEBAN</Heading>
      {data.expense_lines.map(line)}
      <Row label="Total Beban" value={formatRp(data.total_expense)} rule="subtotal" />
      <Row label="Laba Bersih" value={formatRp(data.net_profit)} rule="final" color={signColor(data.net_profit)} />
    </div>
  );
}

export function BalanceSheetView({ data, formatRp }: { data: BalanceSheet; formatRp: Money }) {
  const line = (l: BalanceSheetLine) => <Row key={l.account_code} label={l.account_name} value={formatRp(l.balance)} />;
  return (
    <div className="card" data-testid="balance-sheet">
      <h2 className="card-title">Neraca</h2>
      <div className="report-period">Per {data.as_of_date}</div>
      <div className="report-balance-grid">
        <div data-testid="balance-assets">
          <Heading tone="primary">ASET</Heading>
          {data.asset_lines.map(line)}
          <Row label="Total Aset" value={formatRp(data.total_assets)} rule="final" />
        </div>
        <div data-testid="balance-claims">
          <Heading tone="danger">LIABILITAS</Heading>
          {data.liability_lines.map(line)}
          <Heading tone="ai">EKUITAS</Heading>
          {data.equity_lines.map(line)}
          <Row label="Total L + E" value={formatRp(data.total_liabilities + data.total_equity)} rule="final" />
        </div>
      </div>
    </div>
  );
}

function CashSection({ title, tone, lines, total, formatRp }: { title: string; tone: Tone; lines: CashFlowLine[]; total: number; formatRp: Money }) {
  return (
    <section>
      <Heading tone={tone}>{title}</Heading>
      {lines.length === 0 ? (
        <div className="report-no-activity">Tidak ada aktivitas</div>
      ) : (
        lines.map((l, i) => <Row key={`${l.description}-${i}`} label={l.description} value={formatRp(l.amount)} color={signColor(l.amount)} />)
      )}
      <Row label="Subtotal" value={formatRp(total)} rule="subtotal" color={signColor(total)} />
    </section>
  );
}

export function CashFlowView({ data, formatRp }: { data: CashFlowStatement; formatRp: Money }) {
  return (
    <div className="card" data-testid="cash-flow">
      <h2 className="card-title">Laporan Arus Kas</h2>
      <div className="report-period">
        {data.period_start} s/d {data.period_end} (Metode Langsung)
      </div>
      <CashSection title="AKTIVITAS OPERASIONAL" tone="primary" lines={data.operating_lines} total={data.total_operating} formatRp={formatRp} />
      <CashSection title="AKTIVITAS INVESTASI" tone="ai" lines={data.investing_lines} total={data.total_investing} formatRp={formatRp} />
      <CashSection title="AKTIVITAS PENDANAAN" tone="warning" lines={data.financing_lines} total={data.total_financing} formatRp={formatRp} />
      <div className="report-cash-closing">
        <Row label="Kenaikan (Penurunan) Kas Bersih" value={formatRp(data.net_change)} color={signColor(data.net_change)} />
        <Row label="Kas Awal Periode" value={formatRp(data.opening_cash)} />
        <Row label="Kas Akhir Periode" value={formatRp(data.closing_cash)} rule="closing" />
      </div>
    </div>
  );
}

export function TrialBalanceView({ data, formatRp }: { data: TrialBalance; formatRp: Money }) {
  const balanced = isBalanced(data);
  return (
    <div className="card" data-testid="trial-balance">
      <h2 className="card-title">Neraca Saldo</h2>
      <div className="report-period">
        {data.period_start} s/d {data.period_end}
      </div>
      <table className="data-table">
        <thead>
          <tr>
            <th>Kode</th>
            <th>Nama Akun</th>
            <th className="text-right">Debit</th>
            <th className="text-right">Kredit</th>
          </tr>
        </thead>
        <tbody>
          {data.lines.map((l) => (
            <tr key={l.account_code}>
              <td className="mono">{l.account_code}</td>
              <td>{l.account_name}</td>
              <td className="text-right mono">{l.debit_balance > 0 ? formatRp(l.debit_balance) : ''}</td>
              <td className="text-right mono">{l.credit_balance > 0 ? formatRp(l.credit_balance) : ''}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr className="totals-row">
            <td colSpan={2} className="bold">
              TOTAL
            </td>
            <td className="text-right mono bold">{formatRp(data.total_debit)}</td>
            <td className="text-right mono bold">{formatRp(data.total_credit)}</td>
          </tr>
        </tfoot>
      </table>
      <div className={`balance-indicator mt-md ${balanced ? 'balanced' : 'unbalanced'}`}>{balanced ? '✓ Neraca Saldo seimbang' : '✕ Tidak seimbang'}</div>
    </div>
  );
}
