// The organization gate, shown to a signed-in user whose books hold no organization: it
// offers the user's cloud organizations for restore onto this device, or the onboarding
// wizard for a new one. Invariant: the gate ends only by putting an organization into the
// store (the restore's own `initialize`, or the wizard's `onComplete`); a restore that
// fails removes the local organization it had made, so the wizard starts from empty books;
// one restore runs at a time.
import { useState } from 'react';
import { invoke } from '../../bridge';
import { getToken } from '../../authClient';
import { CloudError } from '../../cloudClient';
import { errorMessage } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import { applyRemoteRecords, PULL_EVERYTHING_SINCE, pullChanges } from '../../syncClient';
import { OnboardingWizard } from './OnboardingWizard';
import { Checking, CloudOrgList, Frame, Progress } from './GateViews';
import { useCloudOrgs } from './useCloudOrgs';
import type { CloudOrg } from '../../contract';

export interface OrgGateProps {
  onComplete: () => void | Promise<void>;
}

/** Makes the local organization under the cloud id and applies everything the cloud holds. */
async function restoreFromCloud(org: CloudOrg, progress: (text: string) => void): Promise<void> {
  progress('Membuat organisasi lokal...');
  let created = false;
  try {
    await invoke('create_organization', { input: { name: org.name, business_type: org.business_type, id: org.id } });
    created = true;
    progress('Mengunduh data dari cloud...');
    const entities = await pullChanges(getToken(), org.id, PULL_EVERYTHING_SINCE).then(
      (pulled) => pulled.entities,
      (e: unknown) => {
        // A refused pull still opens the organization, with its default books and no
        // records; no answer, or an answer that is not JSON, ends the restore.
        if (e instanceof CloudError && e.refused) return [];
        throw e;
      },
    );
    if (entities.length > 0) {
      progress(`Menerapkan ${entities.length} data...`);
      // In batches: the books of any size restore within the host's limits.
      await applyRemoteRecords(
        entities,
        (done, total) => {
          if (done < total) progress(`Menerapkan ${total} data... (${done} selesai)`);
        },
        org.id,
      );
    }
    progress('Selesai!');
    await useAppStore.getState().initialize();
  } catch (e) {
    // A half-restored organization would open instead of the one the wizard makes next.
    if (created) await invoke('delete_organization', { organizationId: org.id }).catch(() => {});
    throw e;
  }
}

type Stage = 'pulling' | 'error' | 'new';

export function OrgGate({ onComplete }: OrgGateProps) {
  const cloud = useCloudOrgs();
  const [stage, setStage] = useState<Stage | null>(null);
  const [progress, setProgress] = useState('');
  const [, runRestore] = useBusy();

  const restore = (org: CloudOrg) =>
    runRestore(async () => {
      setStage('pulling');
      try {
        await restoreFromCloud(org, setProgress);
      } catch (e) {
        setProgress('Gagal: ' + errorMessage(e));
        setStage('error');
      }
    });

  if (stage === 'pulling') return <Progress text={progress} />;
  if (stage === null && cloud.status === 'checking') return <Checking />;
  if (stage === null && cloud.status === 'found' && cloud.organizations.length > 0) {
    return <CloudOrgList organizations={cloud.organizations} onRestore={(org) => void restore(org)} onNew={() => setStage('new')} />;
  }

  // No organization in the cloud, a new one asked for, or a failed restore: the wizard, with
  // the failed restore's reason above it.
  return (
    <Frame padded={false}>
      {stage === 'error' && progress && (
        <div role="alert" className="org-gate-error">
          {progress}
        </div>
      )}
      <OnboardingWizard onComplete={onComplete} />
    </Frame>
  );
}
