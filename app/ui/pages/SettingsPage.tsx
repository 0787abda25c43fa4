// Page "Pengaturan": account and organization, organization details, appearance, then the
// feature cards in their fixed places. Invariant: the frame's own cards keep no state of
// their own apart from the detail fields' first values.
import { useState } from 'react';
import { BuildingsIcon, PaletteIcon, UserCircleIcon, type Icon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { confirmDialog } from '../dialogs';
import { useAppStore } from '../store';
import { APP_VERSION } from '../shell/constants';
import { CloudSyncCard } from './settings/CloudSyncCard';
import { SampleDataSection } from './settings/SampleDataSection';
import { TeamInviteCard } from './settings/TeamInviteCard';
import { DangerZoneCard } from './settings/DangerZoneCard';

export const sampleScenarios: { id: string; file: string }[] = [
  { id: 'toko-perdagangan', file: '/sample-data/toko-perdagangan.json' },
  { id: 'restoran-kuliner', file: '/sample-data/restoran-kuliner.json' },
  { id: 'jasa-konsultan', file: '/sample-data/jasa-konsultan.json' },
];

// Reloading is its own function so tests can observe it without leaving the page.
export const pageReload = { reload: () => window.location.reload() };

function CardTitle({ icon: IconComponent, children }: { icon: Icon; children: string }) {
  return (
    <div className="card-title" style={{ display: 'flex', alignItems: 'center' }}>
      <IconComponent size={20} weight="duotone" color="var(--color-primary)" style={{ marginRight: 8 }} />
      {children}
    </div>
  );
}

const caption = {
  fontSize: 11,
  textTransform: 'uppercase' as const,
  letterSpacing: 0.5,
  color: 'var(--color-neutral-500)',
};

function AccountCard() {
  const { user, organization, setOrganization, logout } = useAppStore();

  const switchOrganization = async () => {
    const yes = await confirmDialog('Ganti organisasi? Data lokal akan dihapus dan Anda bisa memilih organisasi dari cloud.', {
      title: 'Ganti Organisasi',
      kind: 'warning',
    });
    if (!yes) return;
    const current = useAppStore.getState().organization;
    if (current) {
      try {
        await invoke('delete_organization', { organizationId: current.id });
      } catch {
        // The reload below shows the organization again when it is still there.
      }
    }
    setOrganization(null);
    pageReload.reload();
  };

  return (
    <div className="card">
      <CardTitle icon={UserCircleIcon}>Akun &amp; Organisasi</CardTitle>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-lg)', marginBottom: 'var(--space-md)' }}>
        <div style={{ padding: 'var(--space-md)', borderRadius: 'var(--radius-sm)', background: 'var(--color-neutral-50)' }}>
          <div style={caption}>Pengguna</div>
          <div style={{ fontSize: 15, fontWeight: 600 }} data-testid="settings-user-name">
            {user?.name || 'User'}
          </div>
          <div style={{ fontSize: 13, color: 'var(--color-neutral-500)' }} data-testid="settings-user-email">
            {user?.email || '-'}
          </div>
        </div>
        <div style={{ padding: 'var(--space-md)', borderRadius: 'var(--radius-sm)', background: 'var(--color-primary-light)' }}>
          <div style={caption}>Organisasi Aktif</div>
          <div style={{ fontSize: 15, fontWeight: 600, color: 'var(--color-primary)' }} data-testid="settings-org-name">
            {organization?.name || '-'}
          </div>
          <div style={{ fontSize: 13, color: 'var(--color-neutral-500)' }} data-testid="settings-org-type">
            {(organization?.business_type || '-') + ' · ' + (organization?.currency || 'IDR')}
          </div>
        </div>
      </div>
      <div
        style={{
          borderTop: '1px solid var(--color-neutral-100)',
          paddingTop: 'var(--space-md)',
          display: 'flex',
          gap: 'var(--space-sm)',
        }}
      >
        <button className="btn-primary" onClick={() => void switchOrganization()}>
          Ganti Organisasi
        </button>
        <button className="btn-secondary" onClick={logout}>
          Keluar
        </button>
      </div>
    </div>
  );
}

function DetailField({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <label className="form-label">{label}</label>
      <input className="form-input" value={value} disabled readOnly aria-label={label} />
    </div>
  );
}

function OrganizationDetailCard() {
  const organization = useAppStore((s) => s.organization);
  // Filled in on first drawing; the fields do not follow later changes while the page stays open.
  const [values] = useState(() => ({ name: organization?.name ?? '', type: organization?.business_type ?? '' }));
  return (
    <div className="card">
      <CardTitle icon={BuildingsIcon}>Detail Organisasi</CardTitle>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 'var(--space-md)' }}>
        <DetailField label="Nama Usaha" value={values.name} />
        <DetailField label="Jenis Usaha" value={values.type ?? ''} />
        <DetailField label="Tahun Fiskal Dimulai" value="Januari" />
        <DetailField label="Mata Uang" value="IDR (Rupiah)" />
      </div>
    </div>
  );
}

function AppearanceCard() {
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const dark = theme === 'dark';
  return (
    <div className="card">
      <CardTitle icon={PaletteIcon}>Tampilan</CardTitle>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <div>
          <div>Mode Gelap</div>
          <div style={{ fontSize: 12, color: 'var(--color-neutral-400)' }}>{dark ? 'Aktif — tema gelap' : 'Nonaktif — tema terang'}</div>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={dark}
          aria-label="Mode Gelap"
          onClick={toggleTheme}
          style={{
            position: 'relative',
            width: 48,
            height: 26,
            borderRadius: 13,
            border: 'none',
            cursor: 'pointer',
            background: dark ? 'var(--color-primary)' : 'var(--color-neutral-300)',
            transition: 'background 0.2s',
          }}
        >
          <span
            style={{
              position: 'absolute',
              width: 20,
              height: 20,
              borderRadius: '50%',
              background: '#fff',
              top: 3,
              left: dark ? 25 : 3,
              transition: 'left 0.2s',
              boxShadow: '0 1px 3px rgba(0,0,0,0.2)',
            }}
          />
        </button>
      </div>
    </div>
  );
}

export function SettingsPage() {
  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Pengaturan</h1>
          <p>Kelola akun, organisasi, dan preferensi Anda</p>
        </div>
        <span
          style={{
            fontSize: 11,
            color: 'var(--color-neutral-400)',
            fontFamily: 'var(--font-mono)',
            background: 'var(--color-neutral-100)',
            padding: '4px 10px',
            borderRadius: 'var(--radius-full)',
          }}
        >
          v{APP_VERSION}
        </span>
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--space-md)' }}>
        <AccountCard />
        <OrganizationDetailCard />
        <AppearanceCard />
        <CloudSyncCard />
        <SampleDataSection />
        <TeamInviteCard />
        <DangerZoneCard />
      </div>
    </div>
  );
}
