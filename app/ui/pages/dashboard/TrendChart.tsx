// The six-month revenue and expense bar chart of the dashboard. It draws what it is given;
// the scale is the largest bar of the six points.
import { axisLabel, barHeight, chartMax } from './dashboardMath';
import { formatRupiah } from '../../format';
import type { MonthlyTrend } from '../../contract';

function Bar({ height, kind, title }: { height: number; kind: 'revenue' | 'expense'; title: string }) {
  return <div title={title} data-testid="chart-bar" className={`trend-chart-bar ${kind}`} style={{ height }} />;
}

export function TrendChart({ points }: { points: MonthlyTrend[] }) {
  const max = chartMax(points);
  return (
    <div>
      <div className="trend-chart-body">
        <div className="trend-chart-axis">
          <span>{axisLabel(max)}</span>
          <span>{axisLabel(max / 2)}</span>
          <span>{axisLabel(0)}</span>
        </div>
        <div className="trend-chart-plot">
          {points.map((p, i) => (
            <div key={`${p.month}-${i}`} data-testid="chart-point" className="trend-chart-point">
              <div className="trend-chart-bars">
                <Bar height={barHeight(p.revenue, max)} kind="revenue" title={`${p.month} Pendapatan: ${formatRupiah(p.revenue)}`} />
                <Bar height={barHeight(p.expense, max)} kind="expense" title={`${p.month} Pengeluaran: ${formatRupiah(p.expense)}`} />
              </div>
              <span className="trend-chart-month">{p.month}</span>
            </div>
          ))}
        </div>
      </div>
      <div className="trend-chart-legend">
        <span className="trend-chart-key">
          <span className="trend-chart-swatch revenue" /> Pendapatan
        </span>
        <span className="trend-chart-key">
          <span className="trend-chart-swatch expense" /> Pengeluaran
        </span>
      </div>
    </div>
  );
}
