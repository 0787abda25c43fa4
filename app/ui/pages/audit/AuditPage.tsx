// Page "Aktivitas": the newest audit-log rows of the open organization. A failed load goes
// to the console only and keeps the rows already shown.
import { useCallback } from 'react';
import { ClockCounterClockwiseIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { PageHeader } from '../../components/PageHeader';
import type { AuditEntry } from '../../contract';
import { useLoad } from '../../hooks/useLoad';
import { useAppStore } from '../../store';
import { AuditTable } from './AuditTable';
import './audit.css';

export const AUDIT_PAGE_LIMIT = 200;

export function AuditPage() {
  const organization = useAppStore((s) => s.organization);
  const fetch = useCallback(() => invoke('list_audit_log', { organizationId: organization!.id, limit: AUDIT_PAGE_LIMIT }), [organization]);
  const { data: rows, loading } = useLoad<AuditEntry[]>(organization ? fetch : null, [], 'audit log');

  return (
    <div>
      <PageHeader
        title={
          <>
            <ClockCounterClockwiseIcon size={24} weight="duotone" className="audit-title-icon" />
            Aktivitas
          </>
        }
        subtitle="Log semua perubahan data — siapa melakukan apa dan kapan"
      />
      {/* Without an organization nothing is asked yet: the page waits as while loading. */}
      {loading || !organization ? (
        <p className="faint">Memuat...</p>
      ) : rows.length === 0 ? (
        <div className="card audit-empty">
          <div className="empty-state-icon">📋</div>
          <h3>Belum ada aktivitas</h3>
          <p>Log akan muncul saat Anda membuat jurnal, faktur, atau data lainnya.</p>
        </div>
      ) : (
        <AuditTable rows={rows} />
      )}
    </div>
  );
}
