// The organization gate, shown to a signed-in user whose books hold no organization, or
// whose restore from the cloud is unfinished: it offers the user's cloud organizations for
// restore onto this device (see restore.ts), or the onboarding wizard for a new one.
// Invariant: the gate ends only by putting an organization into the store (the restore's own
// `initialize`, or the wizard's `onComplete`); a restore that fails says why and offers to
// try again, going on from where it stopped; giving it up removes the local organization it
// had made, so the wizard starts from empty books; one restore runs at a time.
import { useState } from 'react';
import { useBusy } from '../../hooks/useBusy';
import { OnboardingWizard } from './OnboardingWizard';
import { Checking, CloudOrgList, Frame, Progress, RestoreFailed } from './GateViews';
import { abandonRestore, restoreFailure, restoreFromCloud, unfinishedRestore } from './restore';
import { useCloudOrgs } from './useCloudOrgs';
import type { CloudOrg } from '../../contract';

export interface OrgGateProps {
  onComplete: () => void | Promise<void>;
}

/** Said when the gate opens on a restore that stopped before this page was loaded. */
export const RESTORE_UNFINISHED_TEXT = 'Pemulihan data dari cloud belum selesai.';

type Stage = 'pulling' | 'error' | 'new';

export function OrgGate({ onComplete }: OrgGateProps) {
  const cloud = useCloudOrgs();
  const [unfinished] = useState(unfinishedRestore);
  const [stage, setStage] = useState<Stage | null>(unfinished ? 'error' : null);
  const [progress, setProgress] = useState(unfinished ? RESTORE_UNFINISHED_TEXT : '');
  const [chosen, setChosen] = useState<CloudOrg | null>(unfinished?.organization ?? null);
  const [, runRestore] = useBusy();

  const restore = (org: CloudOrg) =>
    runRestore(async () => {
      setChosen(org);
      setStage('pulling');
      try {
        await restoreFromCloud(org, setProgress);
      } catch (e) {
        setProgress(restoreFailure(e));
        setStage('error');
      }
    });

  const startAnew = () =>
    runRestore(async () => {
      try {
        await abandonRestore();
        setStage('new');
      } catch (e) {
        setProgress(restoreFailure(e));
      }
    });

  if (stage === 'pulling') return <Progress text={progress} />;
  if (stage === 'error' && chosen) {
    return (
      <RestoreFailed
        reason={progress}
        keptData={unfinishedRestore() !== null}
        onRetry={() => void restore(chosen)}
        onNew={() => void startAnew()}
      />
    );
  }
  if (stage === null && cloud.status === 'checking') return <Checking />;
  if (stage === null && cloud.status === 'found' && cloud.organizations.length > 0) {
    return <CloudOrgList organizations={cloud.organizations} onRestore={(org) => void restore(org)} onNew={() => setStage('new')} />;
  }

  // No organization in the cloud, or a new one asked for: the wizard.
  return (
    <Frame padded={false}>
      <OnboardingWizard onComplete={onComplete} />
    </Frame>
  );
}
