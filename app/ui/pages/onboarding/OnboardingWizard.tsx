// The three-step onboarding that creates the local organization (name, business type, a
// preview of the chart it will get). Invariant: `onComplete` is called only after the
// organization has really been created; a refused creation is shown to the user and the
// wizard stays on its last step with everything that was entered.
import { useState } from 'react';
import { invoke } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { businessTypes } from './businessTypes';
import { ChartStep, NameStep, TypeStep } from './WizardSteps';

export interface OnboardingWizardProps {
  onComplete: () => void | Promise<void>;
}

export function OnboardingWizard({ onComplete }: OnboardingWizardProps) {
  const [step, setStep] = useState(1);
  const [name, setName] = useState('');
  const [type, setType] = useState('');
  const [creating, runCreate] = useBusy();

  const chosen = businessTypes.find((b) => b.id === type);
  const canGoOn = (step === 1 && name !== '') || (step === 2 && type !== '') || step === 3;

  const finish = () =>
    runCreate(async () => {
      try {
        // The name goes as typed: a name of blanks is the user's choice.
        await invoke('create_organization', { input: { name, business_type: type } });
      } catch (e) {
        console.error('Failed to create organization:', e);
        alertFailure(e);
        return;
      }
      // Still guarded while the app takes the new organization: a second press would make another.
      await onComplete();
    });

  const next = () => {
    if (!canGoOn) return;
    if (step < 3) setStep(step + 1);
    else void finish();
  };

  return (
    <div className="onboarding-container" data-testid="onboarding-slot">
      <div className="onboarding-card">
        <div className="onboarding-progress">
          {[1, 2, 3].map((n) => (
            <div key={n} className={'progress-dot' + (n <= step ? ' active' : '')} data-testid="progress-dot" />
          ))}
        </div>

        {step === 1 && <NameStep name={name} onName={setName} />}
        {step === 2 && <TypeStep types={businessTypes} type={type} onType={setType} />}
        {step === 3 && <ChartStep name={name} typeLabel={chosen?.label ?? ''} />}

        <div className="onboarding-actions">
          {step > 1 && (
            <button className="btn-secondary" onClick={() => setStep(step - 1)} disabled={creating}>
              Kembali
            </button>
          )}
          <button className="btn-primary" onClick={next} disabled={!canGoOn || creating}>
            {step < 3 ? 'Lanjut' : 'Mulai Menggunakan'}
          </button>
        </div>
      </div>
    </div>
  );
}
