// The reports page's choosers: the date range and the five report cards. Drawn parts only;
// the page holds the dates and decides what a card click does.
import { ArrowsDownUpIcon, ReceiptIcon, ScalesIcon, TableIcon, TrendUpIcon, type Icon } from '@phosphor-icons/react';
import type { Period, ReportKind } from './reportTypes';

interface CardDef {
  kind: ReportKind;
  icon: Icon;
  color: string;
  title: string;
  subtitle: string;
}

const CARDS: CardDef[] = [
  { kind: 'income', icon: TrendUpIcon, color: 'var(--color-primary)', title: 'Laba Rugi', subtitle: 'Pendapatan & beban' },
  { kind: 'balance', icon: ScalesIcon, color: 'var(--color-secondary)', title: 'Neraca', subtitle: 'Aset, Liabilitas, Ekuitas' },
  { kind: 'cashflow', icon: ArrowsDownUpIcon, color: 'var(--color-primary)', title: 'Arus Kas', subtitle: 'Operasional, Investasi, Pendanaan' },
  { kind: 'trial', icon: TableIcon, color: 'var(--color-ai)', title: 'Neraca Saldo', subtitle: 'Semua akun debit/kredit' },
  { kind: 'tax', icon: ReceiptIcon, color: 'var(--color-warning)', title: 'Estimasi Pajak', subtitle: 'PPh Final 0,5%' },
];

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

export function ReportCards({ selected, onOpen }: { selected: ReportKind | null; onOpen: (kind: ReportKind) => void }) {
  return (
    <div className="report-cards">
      {CARDS.map(({ kind, icon: CardIcon, color, title, subtitle }) => (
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
