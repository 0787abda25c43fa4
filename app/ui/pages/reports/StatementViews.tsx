// The four statement views of the reports page: income statement, balance sheet, cash flow
// and trial balance. They only draw the record they are given; every amount goes through
// the `formatRp` they receive, so the page decides the money notation in one place.
import type { CSSProperties, ReactNode } from 'react';
import {
  isBalanced,
  type BalanceSheet,
  type BalanceSheetLine,
  type CashFlowLine,
  type CashFlowStatement,
  type IncomeStatement,
  type IncomeStatementLine,
  type Money,
  type TrialBalance,
} from './reportTypes';

const mono: CSSProperties = { fontFamily: 'var(--font-mono)' };
const period: CSSProperties = { fontSize: 13, color: 'var(--color-neutral-500)', marginBottom: 'var(--space-md)' };
const rowStyle: CSSProperties = { display: 'flex', justifyContent: 'space-between', gap: 'var(--space-md)', padding: '4px 0' };
const heading = (color: string): CSSProperties => ({ color, fontSize: 13, fontWeight: 700, letterSpacing: 0.4, marginTop: 'var(--space-md)', marginBottom: 4 });
const signColor = (n: number) => (n >= 0 ? 'var(--color-secondary)' : 'var(--color-danger)');

function Row({ label, value, style, valueStyle }: { label: ReactNode; value: ReactNode; style?: CSSProperties; valueStyle?: CSSProperties }) {
  return (
    <div className="report-row" style={{ ...rowStyle, ...style }}>
      <span>{label}</span>
      <span style={{ ...mono, ...valueStyle }}>{value}</span>
    </div>
  );
}

const subtotalRule: CSSProperties = { fontWeight: 600, borderTop: '1px solid var(--color-neutral-200)', marginTop: 4, paddingTop: 6 };
const finalRule: CSSProperties = { fontWeight: 700, fontSize: 17, borderTop: '2px solid var(--color-neutral-900)', marginTop: 'var(--space-md)', paddingTop: 'var(--space-sm)' };

export function IncomeStatementView({ data, formatRp }: { data: IncomeStatement; formatRp: Money }) {
  const line = (l: IncomeStatementLine) => <Row key={l.account_code} label={`${l.account_code} — ${l.account_name}`} value={formatRp(l.amount)} />;
  return (
    <div className="card" data-testid="income-statement">
      <h2 className="card-title">Laporan Laba Rugi</h2>
      <div style={period}>
        {data.period_start} s/d {data.period_end}
      </div>
      <div style={heading('var(--color-secondary)')}>PENDAPATAN</div>
      {data.revenue_lines.map(line)}
      <Row label="Total Pendapatan" value={formatRp(data.total_revenue)} style={subtotalRule} />
      <div style={heading('var(--color-danger)')}>BEBAN</div>
      {data.expense_lines.map(line)}
      <Row label="Total Beban" value={formatRp(data.total_expense)} style={subtotalRule} />
      <Row
        label="Laba Bersih"
        value={formatRp(data.net_profit)}
        style={finalRule}
        valueStyle={{ color: signColor(data.net_profit) }}
      />
    </div>
  );
}

export function BalanceSheetView({ data, formatRp }: { data: BalanceSheet; formatRp: Money }) {
  const line = (l: BalanceSheetLine) => <Row key={l.account_code} label={l.account_name} value={formatRp(l.balance)} />;
  return (
    <div className="card" data-testid="balance-sheet">
      <h2 className="card-title">Neraca</h2>
      <div style={period}>Per {data.as_of_date}</div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-xl)' }}>
        <div data-testid="balance-assets">
          <div style={heading('var(--color-primary)')}>ASET</div>
          {data.asset_lines.map(line)}
          <Row label="Total Aset" value={formatRp(data.total_assets)} style={finalRule} />
        </div>
        <div data-testid="balance-claims">
          <div style={heading('var(--color-danger)')}>LIABILITAS</div>
          {data.liability_lines.map(line)}
          <div style={heading('var(--color-ai)')}>EKUITAS</div>
          {data.equity_lines.map(line)}
          <Row label="Total L + E" value={formatRp(data.total_liabilities + data.total_equity)} style={finalRule} />
        </div>
      </div>
    </div>
  );
}

function CashSection({ title, color, lines, total, formatRp }: { title: string; color: string; lines: CashFlowLine[]; total: number; formatRp: Money }) {
  return (
    <section>
      <div style={heading(color)}>{title}</div>
      {lines.length === 0 ? (
        <div style={{ color: 'var(--color-neutral-400)', fontSize: 13, padding: '4px 0' }}>Tidak ada aktivitas</div>
      ) : (
        lines.map((l, i) => <Row key={`${l.description}-${i}`} label={l.description} value={formatRp(l.amount)} valueStyle={{ color: signColor(l.amount) }} />)
      )}
      <Row label="Subtotal" value={formatRp(total)} style={subtotalRule} valueStyle={{ color: signColor(total) }} />
    </section>
  );
}

export function CashFlowView({ data, formatRp }: { data: CashFlowStatement; formatRp: Money }) {
  return (
    <div className="card" data-testid="cash-flow">
      <h2 className="card-title">Laporan Arus Kas</h2>
      <div style={period}>
        {data.period_start} s/d {data.period_end} (Metode Langsung)
      </div>
      <CashSection title="AKTIVITAS OPERASIONAL" color="var(--color-primary)" lines={data.operating_lines} total={data.total_operating} formatRp={formatRp} />
      <CashSection title="AKTIVITAS INVESTASI" color="var(--color-ai)" lines={data.investing_lines} total={data.total_investing} formatRp={formatRp} />
      <CashSection title="AKTIVITAS PENDANAAN" color="var(--color-warning)" lines={data.financing_lines} total={data.total_financing} formatRp={formatRp} />
      <div style={{ borderTop: '2px solid var(--color-neutral-900)', marginTop: 'var(--space-md)', paddingTop: 'var(--space-sm)' }}>
        <Row label="Kenaikan (Penurunan) Kas Bersih" value={formatRp(data.net_change)} valueStyle={{ color: signColor(data.net_change) }} />
        <Row label="Kas Awal Periode" value={formatRp(data.opening_cash)} />
        <Row label="Kas Akhir Periode" value={formatRp(data.closing_cash)} style={{ fontWeight: 700, fontSize: 17 }} />
      </div>
    </div>
  );
}

export function TrialBalanceView({ data, formatRp }: { data: TrialBalance; formatRp: Money }) {
  const balanced = isBalanced(data);
  const right: CSSProperties = { textAlign: 'right' };
  return (
    <div className="card" data-testid="trial-balance">
      <h2 className="card-title">Neraca Saldo</h2>
      <div style={period}>
        {data.period_start} s/d {data.period_end}
      </div>
      <table className="data-table">
        <thead>
          <tr>
            <th>Kode</th>
            <th>Nama Akun</th>
            <th style={right}>Debit</th>
            <th style={right}>Kredit</th>
          </tr>
        </thead>
        <tbody>
          {data.lines.map((l) => (
            <tr key={l.account_code}>
              <td style={mono}>{l.account_code}</td>
              <td>{l.account_name}</td>
              <td style={{ ...right, ...mono }}>{l.debit_balance > 0 ? formatRp(l.debit_balance) : ''}</td>
              <td style={{ ...right, ...mono }}>{l.credit_balance > 0 ? formatRp(l.credit_balance) : ''}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr className="totals-row">
            <td colSpan={2} style={{ fontWeight: 700 }}>
              TOTAL
            </td>
            <td style={{ ...right, ...mono, fontWeight: 700 }}>{formatRp(data.total_debit)}</td>
            <td style={{ ...right, ...mono, fontWeight: 700 }}>{formatRp(data.total_credit)}</td>
          </tr>
        </tfoot>
      </table>
      <div className={`balance-indicator ${balanced ? 'balanced' : 'unbalanced'}`} style={{ marginTop: 'var(--space-md)' }}>
        {balanced ? '✓ Neraca Saldo seimbang' : '✕ Tidak seimbang'}
      </div>
    </div>
  );
}
