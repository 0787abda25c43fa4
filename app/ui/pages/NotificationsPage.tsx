// Page "Notifikasi": the backend's list of points that need attention, asked once each time
// the page opens, shown in the order received with an icon per severity. It writes nothing.
// Invariant: every notification received is drawn exactly once, even when two carry the
// same id (two out-of-stock products of the same name do).
import { useEffect, useState } from 'react';
import { InfoIcon, WarningCircleIcon, WarningIcon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { useAppStore } from '../store';
import type { AppNotification } from '../contract';

export function SeverityIcon({ severity }: { severity: string }) {
  if (severity === 'danger') return <WarningCircleIcon data-testid="icon-danger" size={20} weight="fill" color="var(--color-danger)" />;
  if (severity === 'warning') return <WarningIcon data-testid="icon-warning" size={20} weight="fill" color="var(--color-warning)" />;
  return <InfoIcon data-testid="icon-info" size={20} weight="fill" color="var(--color-primary)" />;
}

export function NotificationsPage() {
  const organization = useAppStore((s) => s.organization);
  const [items, setItems] = useState<AppNotification[]>([]);
  const [loading, setLoading] = useState(true);

  const orgId = organization?.id ?? null;
  useEffect(() => {
    if (!orgId) return;
    let live = true;
    setLoading(true);
    invoke('get_notifications', { organizationId: orgId })
      .then((list) => {
        if (live) setItems(list);
      })
      .catch((e) => console.error('Failed to load notifications:', e))
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [orgId]);

  return (
    <div>
      <div className="page-header">
        <h1>Notifikasi</h1>
        <p>Informasi penting tentang keuangan usaha Anda</p>
      </div>
      {loading ? (
        <div className="card" style={{ textAlign: 'center', color: 'var(--color-neutral-500)' }}>
          Memuat...
        </div>
      ) : items.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🔔</div>
          <h3>Tidak ada notifikasi</h3>
          <p>Semua baik-baik saja! Tidak ada hal yang perlu perhatian Anda saat ini.</p>
        </div>
      ) : (
        <div className="card">
          {items.map((n, i) => (
            // The id alone is not unique (same-named products share one), so the position joins it.
            <div key={`${n.id}#${i}`} className={`notification-item notification-${n.severity}`}>
              <div className="notification-icon">
                <SeverityIcon severity={n.severity} />
              </div>
              <div className="notification-content">
                <strong>{n.title}</strong>
                <p>{n.message}</p>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
