// What the organization gate shows while it works: its frame, the waiting and progress
// screens, the list of cloud organizations and a failed restore's choices. They hold no state and call nothing.
import type { ReactNode } from 'react';
import type { CloudOrg } from '../../contract';
import { businessTypeLabel } from './businessTypes';
import './onboarding.css';

// The shell's frame and content area, under a class of its own: the open application is
// recognised by ".app-shell", which the gate must not be mistaken for.
export function Frame({ children, padded = true }: { children: ReactNode; padded?: boolean }) {
  return (
    <div className="org-gate-frame">
      <main className={padded ? 'content-area' : 'content-area org-gate-unpadded'}>{children}</main>
    </div>
  );
}

export function Checking() {
  return (
    <Frame>
      <div className="org-gate-centred">
        <span className="muted">Memeriksa data di cloud...</span>
      </div>
    </Frame>
  );
}

export function Progress({ text }: { text: string }) {
  return (
    <Frame>
      <div className="org-gate-centred">
        <div className="org-gate-progress" data-testid="org-gate-progress">
          {text}
        </div>
        <div className="org-gate-bar">
          <div className="org-gate-bar-fill" />
        </div>
      </div>
    </Frame>
  );
}

export function CloudOrgList({
  organizations,
  onRestore,
  onNew,
}: {
  organizations: CloudOrg[];
  onRestore: (org: CloudOrg) => void;
  onNew: () => void;
}) {
  return (
    <Frame>
      <div className="org-gate-centred">
        <div className="org-gate-card">
          <h2 className="org-gate-title">Data Anda Ditemukan</h2>
          <p className="org-gate-intro">Pilih organisasi untuk diunduh ke perangkat ini:</p>
          <div className="org-gate-list">
            {organizations.map((org) => (
              <button type="button" key={org.id} className="org-gate-entry" onClick={() => onRestore(org)}>
                <span className="org-gate-entry-text">
                  <span className="org-gate-entry-name">{org.name}</span>
                  <span className="org-gate-entry-type">{businessTypeLabel(org.business_type)}</span>
                </span>
                <span className="org-gate-entry-action">Unduh →</span>
              </button>
            ))}
          </div>
          <NewOrganizationFooter onNew={onNew} />
        </div>
      </div>
    </Frame>
  );
}

function NewOrganizationFooter({ onNew }: { onNew: () => void }) {
  return (
    <div className="org-gate-footer">
      <button type="button" className="btn-secondary org-gate-new" onClick={onNew}>
        Buat organisasi baru
      </button>
    </div>
  );
}

export function RestoreFailed({
  reason,
  keptData,
  onRetry,
  onNew,
}: {
  reason: string;
  /** Whether part of the organization's data is already on this device. */
  keptData: boolean;
  onRetry: () => void;
  onNew: () => void;
}) {
  return (
    <Frame>
      <div className="org-gate-centred">
        <div className="org-gate-card">
          <h2 className="org-gate-title">Data Belum Dipulihkan</h2>
          <div role="alert" className="org-gate-error">
            {reason}
          </div>
          <p className="org-gate-intro">
            {keptData
              ? 'Data yang sudah diunduh tetap tersimpan; Coba lagi melanjutkan dari bagian terakhir.'
              : 'Belum ada data yang diunduh ke perangkat ini.'}
          </p>
          <button type="button" className="btn-primary org-gate-new" onClick={onRetry}>
            Coba lagi
          </button>
          <NewOrganizationFooter onNew={onNew} />
        </div>
      </div>
    </Frame>
  );
}
