// Page "Pengaturan": account and organization, organization details, appearance, then the
// feature cards in their fixed places. Invariant: the page itself holds no state; each card
// keeps its own.
import { PageHeader } from '../../components/PageHeader';
import { APP_VERSION } from '../../appInfo';
import { AccountCard, AppearanceCard, OrganizationDetailCard } from './FrameCards';
import { CloudSyncCard } from './CloudSyncCard';
import { SampleDataSection } from './SampleDataSection';
import { TeamInviteCard } from './TeamInviteCard';
import { DangerZoneCard } from './DangerZoneCard';
import './settings.css';

export function SettingsPage() {
  return (
    <div>
      <PageHeader
        title="Pengaturan"
        subtitle="Kelola akun, organisasi, dan preferensi Anda"
        actions={<span className="settings-version">v{APP_VERSION}</span>}
      />
      <div className="stack">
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
