// The reports page's choosers: the date range and one card per report kind of the table.
// Drawn parts only; the page holds the dates and decides what a card click does.
import { REPORTS } from './reportKinds';
import type { Period } from './reportTypes';

export function DateRange({ period, onChange }: { period: Period; onChange: (update: (p: Period) => Period) => void }) {
  return (
    <div className="card report-dates">
      <DateField id="report-start-date" label="Dari Tanggal" value={period.startDate} onChange={(startDate) => onChange((p) => ({ ...p, startDate }))} />
      <DateField id="report-end-date" label="Sampai Tanggal" value={period.endDate} onChange={(endDate) => onChange((p) => ({ ...p, endDate }))} />
    </div>
  );
}

function DateField({ id, label, value, onChange }: { id: string; label: string; value: string; onChange: (date: string) => void }) {
  return (
    <div className="report-date-field">
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} type="date" className="form-input" value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export function ReportCards({ selected, onOpen }: { selected: string | null; onOpen: (kind: string) => void }) {
  return (
    <div className="report-cards">
      {REPORTS.map(({ kind, card: { icon: CardIcon, color, title, subtitle } }) => (
        <div
          key={kind}
          role="button"
          tabIndex={0}
          data-testid={`report-card-${kind}`}
          aria-pressed={selected === kind}
          className={`card report-card${selected === kind ? ' active-report' : ''}`}
          onClick={() => onOpen(kind)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              onOpen(kind);
            }
          }}
        >
          <CardIcon size={28} weight="duotone" color={color} className="report-card-icon" />
          <h3>{title}</h3>
          <p>{subtitle}</p>
        </div>
      ))}
    </div>
  );
}
