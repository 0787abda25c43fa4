// Page "Aktivitas": the newest audit-log rows of the open organization. A failed load goes
// to the console only and keeps the rows already shown.
import { useEffect, useState } from 'react';
import { ClockCounterClockwiseIcon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { useAppStore } from '../store';
import type { AuditEntry } from '../contract';

export const auditActionLabels: Record<string, { label: string; color: string }> = {
  create: { label: 'Buat', color: 'var(--color-secondary)' },
  update: { label: 'Ubah', color: 'var(--color-primary)' },
  delete: { label: 'Hapus', color: 'var(--color-danger)' },
  void: { label: 'Batal', color: 'var(--color-warning)' },
  payment: { label: 'Bayar', color: 'var(--color-secondary)' },
};

export const auditEntityLabels: Record<string, string> = {
  journal: 'Jurnal',
  invoice: 'Faktur',
  bill: 'Tagihan',
  contact: 'Kontak',
  product: 'Produk',
  bank: 'Bank',
};

export const AUDIT_PAGE_LIMIT = 200;

export function actionLabel(action: string): { label: string; color: string } {
  return Object.hasOwn(auditActionLabels, action) ? auditActionLabels[action] : { label: action, color: 'var(--color-neutral-500)' };
}

export function entityLabel(entityType: string): string {
  return Object.hasOwn(auditEntityLabels, entityType) ? auditEntityLabels[entityType] : entityType;
}

const auditDate = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' });
const auditClock = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit' });

/** Local date and time of an audit timestamp; the text itself when it is not a time. */
export function formatAuditTime(timestamp: string): string {
  try {
    const d = new Date(timestamp);
    return `${auditDate.format(d)} ${auditClock.format(d)}`;
  } catch {
    return timestamp;
  }
}

// A colour token with "20" appended is not a colour; mix it instead so the badge keeps a
// faint background of its own colour in both themes.
function faint(color: string): string {
  return `color-mix(in srgb, ${color} ${Math.round((0x20 / 0xff) * 100)}%, transparent)`;
}

export function AuditPage() {
  const organization = useAppStore((s) => s.organization);
  const [rows, setRows] = useState<AuditEntry[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    if (!organization) return;
    let live = true;
    invoke('list_audit_log', { organizationId: organization.id, limit: AUDIT_PAGE_LIMIT })
      .then((list) => {
        if (live) setRows(list);
      })
      .catch((e) => console.error('Failed to load audit log:', e))
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [organization]);

  return (
    <div>
      <div className="page-header">
        <h1>
          <ClockCounterClockwiseIcon size={24} weight="duotone" style={{ display: 'inline', marginRight: 8, verticalAlign: 'middle' }} />
          Aktivitas
        </h1>
        <p>Log semua perubahan data — siapa melakukan apa dan kapan</p>
      </div>
      {loading ? (
        <p style={{ color: 'var(--color-neutral-400)' }}>Memuat...</p>
      ) : rows.length === 0 ? (
        <div className="card" style={{ textAlign: 'center', padding: 'var(--space-2xl)' }}>
          <div className="empty-state-icon">📋</div>
          <h3>Belum ada aktivitas</h3>
          <p>Log akan muncul saat Anda membuat jurnal, faktur, atau data lainnya.</p>
        </div>
      ) : (
        <div className="card" style={{ padding: 0, overflow: 'hidden' }}>
          <table className="data-table">
            <thead>
              <tr>
                <th style={{ width: 160 }}>Waktu</th>
                <th style={{ width: 70 }}>Aksi</th>
                <th style={{ width: 90 }}>Tipe</th>
                <th>Keterangan</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((entry) => {
                const action = actionLabel(entry.action);
                return (
                  <tr key={entry.id}>
                    <td style={{ fontSize: 12, color: 'var(--color-neutral-500)', fontFamily: 'var(--font-mono)' }}>
                      {formatAuditTime(entry.timestamp)}
                    </td>
                    <td>
                      <span
                        style={{
                          fontSize: 11,
                          fontWeight: 600,
                          padding: '2px 8px',
                          borderRadius: 4,
                          color: action.color,
                          background: faint(action.color),
                        }}
                      >
                        {action.label}
                      </span>
                    </td>
                    <td style={{ fontSize: 12, color: 'var(--color-neutral-600)' }}>{entityLabel(entry.entity_type)}</td>
                    <td style={{ fontSize: 13 }}>{entry.description}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
