// Page "Notifikasi": the backend's list of points that need attention, asked once each time
// the page opens, shown in the order received with an icon per severity. Its one write is
// closing a stored notice (what sync did to the books here), which the list then drops.
// Invariant: every notification received is drawn exactly once, even when two carry the
// same id (two out-of-stock products of the same name do).
import { useCallback } from 'react';
import { InfoIcon, WarningCircleIcon, WarningIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { PageHeader } from '../../components/PageHeader';
import type { AppNotification } from '../../contract';
import { useLoad } from '../../hooks/useLoad';
import { useAppStore } from '../../store';

export function SeverityIcon({ severity }: { severity: string }) {
  if (severity === 'danger') return <WarningCircleIcon data-testid="icon-danger" size={20} weight="fill" color="var(--color-danger)" />;
  if (severity === 'warning') return <WarningIcon data-testid="icon-warning" size={20} weight="fill" color="var(--color-warning)" />;
  return <InfoIcon data-testid="icon-info" size={20} weight="fill" color="var(--color-primary)" />;
}

/** What sync did to the books here is told once and stays until closed; the rest follow the books. */
const closable = (n: AppNotification) => n.notification_type.startsWith('sync_');

export function NotificationsPage() {
  const orgId = useAppStore((s) => s.organization?.id ?? null);
  const fetch = useCallback(() => invoke('get_notifications', { organizationId: orgId! }), [orgId]);
  const { data: items, loading, reloadAfterWrite } = useLoad<AppNotification[]>(orgId ? fetch : null, [], 'notifications');
  const dismiss = async (id: string) => {
    try {
      await invoke('dismiss_notification', { organizationId: orgId!, notificationId: id });
      await reloadAfterWrite();
    } catch (error) {
      alertFailure(error, 'Gagal menutup notifikasi: ');
    }
  };

  return (
    <div>
      <PageHeader title="Notifikasi" subtitle="Informasi penting tentang keuangan usaha Anda" />
      {/* Without an organization nothing is asked yet: the page waits as while loading. */}
      {loading || !orgId ? (
        <div className="card muted text-center">Memuat...</div>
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
              {closable(n) && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => void dismiss(n.id)}>
                  Tutup
                </button>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
