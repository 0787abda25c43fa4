// The organization gate, shown to a signed-in user whose books hold no organization: it
// offers the user's cloud organizations for restore onto this device, or the onboarding
// wizard for a new one. Invariant: the gate ends only by putting an organization into the
// store (the restore's own `initialize`, or the wizard's `onComplete`); a restore that
// fails removes the local organization it had made, so the wizard starts from empty books.
import { useEffect, useState } from 'react';
import { invoke } from '../bridge';
import { BUILTIN_CLOUD_URL, getToken } from '../authClient';
import { errorMessage } from '../dialogs';
import { useAppStore } from '../store';
import { cloudHeaders, PULL_EVERYTHING_SINCE } from '../syncClient';
import { OnboardingWizard } from './OnboardingWizard';
import type { CloudOrg } from '../contract';

export interface OrgGateProps {
  onComplete: () => void | Promise<void>;
}

type Status = 'checking' | 'found' | 'not_found' | 'pulling' | 'error';

/** How long the gate waits for a token that a sign-in may still be storing. */
export const TOKEN_RETRY_MS = 1000;

const centred = {
  display: 'flex',
  flexDirection: 'column' as const,
  alignItems: 'center',
  justifyContent: 'center',
  minHeight: '100%',
};

// The shell's frame and content area, under a class of its own: the open application is
// recognised by ".app-shell", which the gate must not be mistaken for.
function Frame({ children, padded = true }: { children: React.ReactNode; padded?: boolean }) {
  return (
    <div className="org-gate-frame">
      <main className="content-area" style={padded ? undefined : { padding: 0 }}>
        {children}
      </main>
    </div>
  );
}

export function OrgGate({ onComplete }: OrgGateProps) {
  const [status, setStatus] = useState<Status>('checking');
  const [organizations, setOrganizations] = useState<CloudOrg[]>([]);
  const [progress, setProgress] = useState('');

  useEffect(() => {
    let live = true;
    let retry: ReturnType<typeof setTimeout> | null = null;
    const check = async (token: string) => {
      try {
        const list = await invoke('fetch_cloud_orgs', { token });
        if (!live) return;
        if (Array.isArray(list) && list.length > 0) {
          setOrganizations(list);
          setStatus('found');
        } else {
          setStatus('not_found');
        }
      } catch {
        if (live) setStatus('not_found');
      }
    };
    const first = getToken();
    if (first) {
      void check(first);
    } else {
      retry = setTimeout(() => {
        retry = null;
        const second = getToken();
        if (second) void check(second);
        else if (live) setStatus('not_found');
      }, TOKEN_RETRY_MS);
    }
    return () => {
      live = false;
      if (retry !== null) clearTimeout(retry);
    };
  }, []);

  const restore = async (org: CloudOrg) => {
    setStatus('pulling');
    setProgress('Membuat organisasi lokal...');
    let created = false;
    try {
      await invoke('create_organization', { input: { name: org.name, business_type: org.business_type, id: org.id } });
      created = true;
      setProgress('Mengunduh data dari cloud...');
      const res = await fetch(`${BUILTIN_CLOUD_URL}/sync/pull`, {
        method: 'POST',
        headers: cloudHeaders(getToken()),
        body: JSON.stringify({ organization_id: org.id, since: PULL_EVERYTHING_SINCE }),
      });
      if (res.ok) {
        const answer = (await res.json()) as { entities?: unknown } | null;
        const entities = answer?.entities;
        if (Array.isArray(entities) && entities.length > 0) {
          setProgress(`Menerapkan ${entities.length} data...`);
          await invoke('apply_remote_changes', { input: { entities } });
        }
      }
      setProgress('Selesai!');
      await useAppStore.getState().initialize();
    } catch (e) {
      // A half-restored organization would open instead of the one the wizard makes next.
      if (created) await invoke('delete_organization', { organizationId: org.id }).catch(() => {});
      setProgress('Gagal: ' + errorMessage(e));
      setStatus('error');
    }
  };

  if (status === 'checking') {
    return (
      <Frame>
        <div style={centred}>
          <span style={{ color: 'var(--color-neutral-500)' }}>Memeriksa data di cloud...</span>
        </div>
      </Frame>
    );
  }

  if (status === 'pulling') {
    return (
      <Frame>
        <div style={centred}>
          <div style={{ color: 'var(--color-neutral-500)', marginBottom: 8 }} data-testid="org-gate-progress">
            {progress}
          </div>
          <div style={{ width: 200, height: 4, background: 'var(--color-neutral-200)', borderRadius: 2, margin: '0 auto', overflow: 'hidden' }}>
            <div
              style={{
                width: '60%',
                height: '100%',
                background: 'var(--color-primary)',
                borderRadius: 2,
                animation: 'shimmer 1.5s infinite',
              }}
            />
          </div>
        </div>
      </Frame>
    );
  }

  if (status === 'found' && organizations.length > 0) {
    return (
      <Frame>
        <div style={centred}>
          <div
            style={{
              maxWidth: 480,
              width: '100%',
              background: 'var(--color-surface)',
              borderRadius: 'var(--radius-lg)',
              padding: 'var(--space-2xl)',
              boxShadow: 'var(--shadow-lg)',
              border: '1px solid var(--color-neutral-200)',
            }}
          >
            <h2 style={{ fontSize: 20, fontWeight: 700, marginBottom: 8 }}>Data Anda Ditemukan</h2>
            <p style={{ fontSize: 14, color: 'var(--color-neutral-500)', marginBottom: 'var(--space-lg)' }}>
              Pilih organisasi untuk diunduh ke perangkat ini:
            </p>
            <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--space-sm)' }}>
              {organizations.map((org) => (
                <button type="button" key={org.id} className="org-gate-entry" onClick={() => void restore(org)}>
                  <span style={{ display: 'flex', flexDirection: 'column', alignItems: 'flex-start' }}>
                    <span style={{ fontWeight: 600, fontSize: 15 }}>{org.name}</span>
                    <span style={{ fontSize: 12, color: 'var(--color-neutral-400)' }}>{org.business_type}</span>
                  </span>
                  <span style={{ fontSize: 12, color: 'var(--color-primary)', fontWeight: 500 }}>Download →</span>
                </button>
              ))}
            </div>
            <div style={{ borderTop: '1px solid var(--color-neutral-100)', marginTop: 'var(--space-lg)', paddingTop: 'var(--space-md)' }}>
              <button type="button" className="btn-secondary" style={{ width: '100%' }} onClick={() => setStatus('not_found')}>
                Buat organisasi baru
              </button>
            </div>
          </div>
        </div>
      </Frame>
    );
  }

  // "not_found" and "error": the wizard, with the failed restore's reason above it.
  return (
    <Frame padded={false}>
      {status === 'error' && progress && (
        <div role="alert" className="org-gate-error">
          {progress}
        </div>
      )}
      <OnboardingWizard onComplete={onComplete} />
    </Frame>
  );
}
