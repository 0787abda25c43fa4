// The settings page's own cards: the signed-in account with the active organization, the
// organization's details and the appearance switch. Invariant: they keep no state of their
// own apart from the detail fields' first values; switching organization removes the local
// copy only after a Yes, and the page reloads whatever the removal answered.
import { useState } from 'react';
import { BuildingsIcon, PaletteIcon, UserCircleIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { confirmDialog } from '../../dialogs';
import { useHandling } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import { businessTypeLabel } from '../onboarding/businessTypes';
import { CardTitle } from './CardTitle';
import './settings.css';

// Reloading is its own function so tests can observe it without leaving the page.
export const pageReload = { reload: () => window.location.reload() };

export function AccountCard() {
  const { user, organization, setOrganization, logout } = useAppStore();
  // From the press until the question and whatever follows it are over, even a declined one.
  const [switching, runSwitching] = useHandling();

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
      <div className="settings-account-grid">
        <div className="settings-account-box">
          <div className="settings-caption">Pengguna</div>
          <div className="settings-account-name" data-testid="settings-user-name">
            {user?.name || 'User'}
          </div>
          <div className="settings-account-detail" data-testid="settings-user-email">
            {user?.email || '-'}
          </div>
        </div>
        <div className="settings-account-box settings-account-box-active">
          <div className="settings-caption">Organisasi Aktif</div>
          <div className="settings-account-name" data-testid="settings-org-name">
            {organization?.name || '-'}
          </div>
          <div className="settings-account-detail" data-testid="settings-org-type">
            {(organization?.business_type ? businessTypeLabel(organization.business_type) : '-') + ' · ' + (organization?.currency || 'IDR')}
          </div>
        </div>
      </div>
      <div className="settings-account-actions">
        <button className="btn-primary" aria-busy={switching || undefined} onClick={() => void runSwitching(switchOrganization)}>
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

export function OrganizationDetailCard() {
  const organization = useAppStore((s) => s.organization);
  // Filled in on first drawing; the fields do not follow later changes while the page stays open.
  const [values] = useState(() => ({ name: organization?.name ?? '', type: organization?.business_type ?? '' }));
  return (
    <div className="card">
      <CardTitle icon={BuildingsIcon}>Detail Organisasi</CardTitle>
      <div className="grid-2">
        <DetailField label="Nama Usaha" value={values.name} />
        <DetailField label="Jenis Usaha" value={values.type ?? ''} />
        <DetailField label="Tahun Fiskal Dimulai" value="Januari" />
        <DetailField label="Mata Uang" value="IDR (Rupiah)" />
      </div>
    </div>
  );
}

export function AppearanceCard() {
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const dark = theme === 'dark';
  return (
    <div className="card">
      <CardTitle icon={PaletteIcon}>Tampilan</CardTitle>
      <div className="settings-toggle-row">
        <div>
          <div>Mode Gelap</div>
          <div className="small faint">{dark ? 'Aktif — tema gelap' : 'Nonaktif — tema terang'}</div>
        </div>
        <button type="button" role="switch" aria-checked={dark} aria-label="Mode Gelap" onClick={toggleTheme} className="theme-switch">
          <span className="theme-switch-knob" />
        </button>
      </div>
    </div>
  );
}
