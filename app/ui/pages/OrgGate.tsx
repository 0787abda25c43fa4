// Slot of the organization gate, shown to a signed-in user without a local organization.
// Until restore from the cloud is built, the gate goes straight to onboarding. The root
// relies on the gate ending only by putting an organization into the store.
import { OnboardingWizard } from './OnboardingWizard';

export interface OrgGateProps {
  onComplete: () => void | Promise<void>;
}

export function OrgGate({ onComplete }: OrgGateProps) {
  return <OnboardingWizard onComplete={onComplete} />;
}
