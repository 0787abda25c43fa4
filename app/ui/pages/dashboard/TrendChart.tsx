// The six-month revenue and expense bar chart of the dashboard. It draws what it is given;
// the scale is the largest bar of the six points.
import { useState } from 'react';
import { axisLabel, barHeight, chartMax, formatRupiah, type MonthlyTrend } from './dashboardMath';

const EXPENSE_COLOR = '#f97316';

function Bar({ height, color, title }: { height: number; color: string; title: string }) {
  const [hover, setHover] = useState(false);
  return (
    <div
      title={title}
      data-testid="chart-bar"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ width: 18, height, background: color, borderRadius: '4px 4px 0 0', opacity: hover ? 0.8 : 1, transition: 'opacity 0.15s' }}
    />
  );
}

export function TrendChart({ points }: { points: MonthlyTrend[] }) {
  const max = chartMax(points);
  return (
    <div>
      <div style={{ display: 'flex', gap: 'var(--space-sm)', height: 140 }}>
        <div style={{ display: 'flex', flexDirection: 'column', justifyContent: 'space-between', fontSize: 11, color: 'var(--color-neutral-400)', height: 120, textAlign: 'right', minWidth: 36 }}>
          <span>{axisLabel(max)}</span>
          <span>{axisLabel(max / 2)}</span>
          <span>{axisLabel(0)}</span>
        </div>
        <div style={{ flex: 1, display: 'flex', justifyContent: 'space-around' }}>
          {points.map((p, i) => (
            <div key={`${p.month}-${i}`} data-testid="chart-point" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center' }}>
              <div style={{ display: 'flex', alignItems: 'flex-end', gap: 3, height: 120 }}>
                <Bar height={barHeight(p.revenue, max)} color="var(--color-primary)" title={`${p.month} Pendapatan: ${formatRupiah(p.revenue)}`} />
                <Bar height={barHeight(p.expense, max)} color={EXPENSE_COLOR} title={`${p.month} Pengeluaran: ${formatRupiah(p.expense)}`} />
              </div>
              <span style={{ fontSize: 11, color: 'var(--color-neutral-500)', marginTop: 4 }}>{p.month}</span>
            </div>
          ))}
        </div>
      </div>
      <div style={{ display: 'flex', gap: 'var(--space-md)', fontSize: 12, color: 'var(--color-neutral-600)', marginTop: 'var(--space-sm)' }}>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
          <span style={{ width: 10, height: 10, borderRadius: 2, background: 'var(--color-primary)', display: 'inline-block' }} /> Pendapatan
        </span>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
          <span style={{ width: 10, height: 10, borderRadius: 2, background: EXPENSE_COLOR, display: 'inline-block' }} /> Pengeluaran
        </span>
      </div>
    </div>
  );
}
