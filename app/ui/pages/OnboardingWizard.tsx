// The three-step onboarding that creates the local organization (name, business type, a
// preview of the chart it will get). Invariant: `onComplete` is called only after the
// organization has really been created; a refused creation is shown to the user and the
// wizard stays on its last step with everything that was entered.
import { useState } from 'react';
import { CookingPotIcon, PaintBrushIcon, StorefrontIcon, WrenchIcon, type Icon } from '@phosphor-icons/react';
import { invoke } from '../bridge';
import { alertFailure } from '../dialogs';

export interface OnboardingWizardProps {
  onComplete: () => void | Promise<void>;
}

export interface BusinessType {
  id: string;
  label: string;
  description: string;
  icon: Icon;
}

// The id is what the organization stores as its business type; every type gets the same chart.
export const businessTypes: BusinessType[] = [
  { id: 'jasa', label: 'Jasa', description: 'Konsultan, salon, bengkel, laundry, dll', icon: WrenchIcon },
  { id: 'dagang', label: 'Perdagangan', description: 'Toko, warung, reseller, distributor', icon: StorefrontIcon },
  { id: 'makanan', label: 'Makanan & Minuman', description: 'Restoran, kafe, katering, UMKM kuliner', icon: CookingPotIcon },
  { id: 'kreatif', label: 'Industri Kreatif', description: 'Desain, fotografi, konten, kerajinan', icon: PaintBrushIcon },
];

const chartPreview = [
  '📁 Aset (Kas, Bank, Piutang, Persediaan)',
  '📁 Liabilitas (Utang Usaha, Utang Lainnya)',
  '📁 Ekuitas (Modal Pemilik, Laba Ditahan)',
  '📁 Pendapatan (Pendapatan Usaha)',
  '📁 Beban (Gaji, Sewa, Listrik, dll)',
];

export function OnboardingWizard({ onComplete }: OnboardingWizardProps) {
  const [step, setStep] = useState(1);
  const [name, setName] = useState('');
  const [type, setType] = useState('');
  const [creating, setCreating] = useState(false);

  const chosen = businessTypes.find((b) => b.id === type);
  const canGoOn = (step === 1 && name !== '') || (step === 2 && type !== '') || step === 3;

  const finish = async () => {
    setCreating(true);
    try {
      // The name goes as typed: a name of blanks is the user's choice.
      await invoke('create_organization', { input: { name, business_type: type } });
    } catch (e) {
      console.error('Failed to create organization:', e);
      alertFailure(e);
      setCreating(false);
      return;
    }
    // Still guarded while the app takes the new organization: a second press would make another.
    try {
      await onComplete();
    } finally {
      setCreating(false);
    }
  };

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

        {step === 1 && (
          <div className="onboarding-step">
            <h1>Selamat Datang di Brivel! 👋</h1>
            <p>Pembukuan rapi, bisnis lebih pasti. Mari siapkan akuntansi usaha Anda.</p>
            <div style={{ marginTop: 'var(--space-lg)' }}>
              <label className="form-label" htmlFor="onboarding-name">
                Nama Usaha *
              </label>
              <input
                id="onboarding-name"
                className="form-input form-input-lg"
                placeholder="Contoh: Toko Sejahtera"
                value={name}
                autoFocus
                onChange={(e) => setName(e.target.value)}
              />
            </div>
          </div>
        )}

        {step === 2 && (
          <div className="onboarding-step">
            <h1>Jenis Usaha Anda</h1>
            <p>Pilih jenis usaha agar kami bisa menyiapkan struktur akun yang sesuai.</p>
            <div className="business-type-grid">
              {businessTypes.map((b) => {
                const BusinessIcon = b.icon;
                return (
                  <div
                    key={b.id}
                    role="button"
                    tabIndex={0}
                    aria-pressed={type === b.id}
                    className={'business-type-card' + (type === b.id ? ' selected' : '')}
                    onClick={() => setType(b.id)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter' || e.key === ' ') setType(b.id);
                    }}
                  >
                    <BusinessIcon size={28} color="var(--color-primary)" weight="duotone" />
                    <strong>{b.label}</strong>
                    <span>{b.description}</span>
                  </div>
                );
              })}
            </div>
          </div>
        )}

        {step === 3 && (
          <div className="onboarding-step">
            <h1>Daftar Akun Siap!</h1>
            <p>
              Kami telah menyiapkan struktur akun (Chart of Accounts) yang sesuai untuk usaha <strong>{name}</strong> di bidang{' '}
              <strong>{chosen?.label ?? ''}</strong>.
            </p>
            <div className="coa-preview">
              {chartPreview.map((line) => (
                <div key={line} className="coa-preview-item">
                  {line}
                </div>
              ))}
            </div>
            <p style={{ fontSize: 12, color: 'var(--color-neutral-400)', marginTop: 'var(--space-md)' }}>
              Anda bisa mengubah daftar akun kapan saja di menu Daftar Akun.
            </p>
          </div>
        )}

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
