// The page's root: starts initialization and the update check, keeps the theme attribute,
// shortcuts and online state, runs the start-up cloud work while a user and an organization
// are both present, and decides between splash, sign-in, organization gate and shell (the
// gate also while the opened organization's restore from the cloud is unfinished). While the
// host cannot be reached, its notice stands in for whatever would load from it.
// Invariant: on every change of user or organization the background sync is stopped before
// it is started again, so exactly one timer runs afterwards.
import { useEffect } from 'react';
import { getToken } from '../authClient';
import { callCloud } from '../cloudClient';
import { useAppStore } from '../store';
import { startBackgroundSync, stopBackgroundSync } from '../syncClient';
import { invoke } from '../bridge';
import type { Organization } from '../contract';
import { OrgGate } from '../pages/onboarding/OrgGate';
import { unfinishedRestore } from '../pages/onboarding/restore';
import { OnboardingWizard } from '../pages/onboarding/OnboardingWizard';
import { AiChatPanel } from '../pages/assistant/AiChatPanel';
import { ErrorBoundary, HostUnreachableNotice, OfflineBanner, ToastStack, useHostUnreachable } from './feedback';
import { LoginPage } from './LoginPage';
import { Sidebar } from './Sidebar';
import { Splash } from './Splash';
import { handleEscape, handleShortcut } from './shortcuts';
import { pageFor } from './pageRegistry';
import { startUpdateCheckOnce } from './updateCheck';

function registerOrganization(org: Organization): void {
  const token = getToken();
  if (!token) return;
  // Whatever the answer, nothing waits on it: the registration is made again at the next start.
  callCloud('/org/create', { token, body: { id: org.id, name: org.name, business_type: org.business_type } }).catch(() => {});
}

function onOnline() {
  useAppStore.getState().setOnline(true);
}

function onOffline() {
  useAppStore.getState().setOnline(false);
}

/** Runs a fresh initialization, then opens the dashboard. */
export async function completeSetup(): Promise<void> {
  await useAppStore.getState().initialize();
  useAppStore.getState().navigate('dashboard');
}

function ActivePage({ id }: { id: string }) {
  if (id === 'onboarding') return <OnboardingWizard onComplete={completeSetup} />;
  const Page = pageFor(id);
  return <Page />;
}

export function AppRoot() {
  const organization = useAppStore((s) => s.organization);
  const loading = useAppStore((s) => s.loading);
  const initialized = useAppStore((s) => s.initialized);
  const activePage = useAppStore((s) => s.activePage);
  const theme = useAppStore((s) => s.theme);
  const user = useAppStore((s) => s.user);
  const navigate = useAppStore((s) => s.navigate);
  const unreachable = useHostUnreachable();

  useEffect(() => {
    void useAppStore.getState().initialize();
    startUpdateCheckOnce();
  }, []);

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useEffect(() => {
    window.addEventListener('keydown', handleShortcut);
    window.addEventListener('keydown', handleEscape);
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    return () => {
      window.removeEventListener('keydown', handleShortcut);
      window.removeEventListener('keydown', handleEscape);
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    };
  }, []);

  // Read on every drawing: the gate clears it before it puts the restored organization in
  // the store, which draws again.
  const restoring = organization !== null && unfinishedRestore()?.organization.id === organization.id;

  useEffect(() => {
    if (organization && user && !restoring) {
      registerOrganization(organization);
      invoke('run_scheduled_transactions', { organizationId: organization.id }).catch(() => {});
      startBackgroundSync(organization.id);
    }
    return () => stopBackgroundSync();
  }, [organization, user, restoring]);

  const inShell = initialized && !loading && user && organization && !restoring;
  if (unreachable && !inShell) {
    return (
      <main className="host-unreachable-screen">
        <HostUnreachableNotice />
      </main>
    );
  }
  if (!initialized || loading) return <Splash />;
  if (!user) return <LoginPage />;
  if (!organization || restoring) return <OrgGate onComplete={completeSetup} />;

  return (
    <div className="app-shell">
      <Sidebar activePage={activePage} onNavigate={navigate} />
      <main className="content-area">
        <OfflineBanner />
        {unreachable ? (
          <HostUnreachableNotice />
        ) : (
          <ErrorBoundary onReset={() => navigate('dashboard')}>
            <ActivePage key={activePage} id={activePage} />
          </ErrorBoundary>
        )}
      </main>
      <AiChatPanel />
      <ToastStack />
    </div>
  );
}
