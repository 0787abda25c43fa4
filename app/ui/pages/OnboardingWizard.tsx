// Slot of the three-step organization onboarding. Until it is built the slot says so
// honestly; it still takes `onComplete`, which the root and the organization gate pass.
import { NotAvailable } from '../shell/NotAvailable';

export interface OnboardingWizardProps {
  onComplete: () => void | Promise<void>;
}

export function OnboardingWizard(_props: OnboardingWizardProps) {
  return (
    <div className="onboarding-container" data-testid="onboarding-slot">
      <div className="onboarding-card">
        <NotAvailable title="Onboarding organisasi" />
      </div>
    </div>
  );
}
