// The closing page's cards around the month itself: the month and year picker, the closed
// banner, the checklist, the assistant's findings, the preparation buttons and the close bar.
// They draw what they are given and call back; none of them asks the backend.
import { CheckCircleIcon, LightbulbIcon, LockIcon, RobotIcon, WarningIcon } from '@phosphor-icons/react';
import { MONTH_NAMES } from './period';
import type { ClosingChecklist, ValidationAnomaly } from '../../contract';

const amber = 'var(--color-warning)';
const green = 'var(--color-secondary)';

export function PeriodPicker(props: {
  month: number;
  year: string;
  start: string;
  end: string;
  onMonth: (month: number) => void;
  onYear: (year: string) => void;
}) {
  return (
    <div className="card mb-md">
      <div className="closing-period-row">
        <div>
          <label className="form-label" htmlFor="closing-month">Bulan</label>
          <select id="closing-month" className="form-input" value={props.month} onChange={(e) => props.onMonth(Number(e.target.value))}>
            {MONTH_NAMES.map((m, i) => (
              <option key={m} value={i + 1}>
                {m}
              </option>
            ))}
          </select>
        </div>
        <div>
          <label className="form-label" htmlFor="closing-year">Tahun</label>
          <input id="closing-year" type="number" className="form-input closing-year-input" value={props.year} onChange={(e) => props.onYear(e.target.value)} />
        </div>
        <div className="muted closing-field-note">{`Periode: ${props.start} s/d ${props.end}`}</div>
      </div>
    </div>
  );
}

export function ClosedBanner({ monthName, year }: { monthName: string; year: string }) {
  return (
    <div className="card closing-closed-banner mb-md">
      <div className="closing-closed-title">{`✓ Periode ${monthName} ${year} sudah ditutup`}</div>
      <div>Transaksi pada periode ini tidak bisa diubah.</div>
    </div>
  );
}

export function ChecklistCard({ checklist }: { checklist: ClosingChecklist | null }) {
  return (
    <div className="card closing-checklist mb-md">
      <div className="card-title">Checklist Pra-Closing</div>
      {checklist?.items.map((item, i) => (
        <div key={item.item_type + i} className="closing-check-item">
          {item.resolved ? (
            <CheckCircleIcon weight="fill" size={20} color={green} aria-label="selesai" />
          ) : (
            <WarningIcon weight="fill" size={20} color={amber} aria-label="perlu tindakan" />
          )}
          <span style={{ color: item.resolved ? 'var(--color-neutral-700)' : amber }}>{item.description}</span>
        </div>
      ))}
    </div>
  );
}

export function FindingsCard({ findings }: { findings: ValidationAnomaly[] }) {
  return (
    <div className="card closing-findings mb-md">
      <div className="card-title row">
        <span className="ai-badge">
          <RobotIcon size={14} /> Validasi AI
        </span>
        Kejanggalan Terdeteksi
      </div>
      {findings.map((f) => (
        <div key={f.id} className="closing-finding">
          <div style={{ color: f.severity === 'danger' ? 'var(--color-danger)' : amber }}>{f.description}</div>
          <div className="muted closing-finding-tip">
            <LightbulbIcon size={14} /> {f.recommendation}
          </div>
        </div>
      ))}
    </div>
  );
}

export function PrepCard(props: { depreciating: boolean; onDepreciation: () => void; onStock: () => void; onBank: () => void }) {
  return (
    <div className="card closing-prep mb-md">
      <div className="card-title">Persiapan Sebelum Tutup Buku</div>
      <p className="muted closing-note">Pastikan semua penyesuaian sudah dilakukan sebelum menutup periode.</p>
      <div className="closing-prep-grid">
        <PrepButton emoji="📉" label="Hitung Penyusutan" caption="Depresiasi aset tetap" onClick={props.onDepreciation} disabled={props.depreciating} />
        <PrepButton emoji="📦" label="Stock Opname" caption="Sesuaikan persediaan" onClick={props.onStock} />
        <PrepButton emoji="🏦" label="Rekonsiliasi Bank" caption="Cocokkan mutasi" onClick={props.onBank} />
      </div>
    </div>
  );
}

function PrepButton({ emoji, label, caption, onClick, disabled }: { emoji: string; label: string; caption: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button className="btn-secondary closing-prep-button" onClick={onClick} disabled={disabled}>
      <span className="closing-prep-emoji" aria-hidden="true">
        {emoji}
      </span>
      <span className="strong">{label}</span>
      <span className="small muted">{caption}</span>
    </button>
  );
}

export function CloseBar(props: { label: string; disabled: boolean; onClose: () => void }) {
  return (
    <div className="row-between">
      <div className="muted closing-close-hint">
        <LightbulbIcon size={16} color={amber} weight="fill" />
        Pastikan penyusutan, stock opname, dan penyesuaian lain sudah dicatat sebelum menutup periode.
      </div>
      <button className="btn-primary closing-close-button" disabled={props.disabled} onClick={props.onClose}>
        <LockIcon size={18} /> {props.label}
      </button>
    </div>
  );
}
