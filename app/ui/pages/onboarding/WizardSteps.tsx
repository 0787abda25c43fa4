// The onboarding wizard's three steps as drawn: the business name, the business type and
// the preview of the chart of accounts. They hold no state and call nothing.
import type { BusinessType } from './businessTypes';
import './onboarding.css';

const chartPreview = [
  '📁 Aset (Kas, Bank, Piutang, Persediaan)',
  '📁 Liabilitas (Utang Usaha, Utang Lainnya)',
  '📁 Ekuitas (Modal Pemilik, Laba Ditahan)',
  '📁 Pendapatan (Pendapatan Usaha)',
  '📁 Beban (Gaji, Sewa, Listrik, dll)',
];

export function NameStep({ name, onName }: { name: string; onName: (name: string) => void }) {
  return (
    <div className="onboarding-step">
      <h1>Selamat Datang di Brivel! 👋</h1>
      <p>Pembukuan rapi, bisnis lebih pasti. Mari siapkan akuntansi usaha Anda.</p>
      <div className="mt-lg">
        <label className="form-label" htmlFor="onboarding-name">
          Nama Usaha *
        </label>
        <input
          id="onboarding-name"
          className="form-input form-input-lg"
          placeholder="Contoh: Toko Sejahtera"
          value={name}
          autoFocus
          onChange={(e) => onName(e.target.value)}
        />
      </div>
    </div>
  );
}

export function TypeStep({ types, type, onType }: { types: BusinessType[]; type: string; onType: (id: string) => void }) {
  return (
    <div className="onboarding-step">
      <h1>Jenis Usaha Anda</h1>
      <p>Pilih jenis usaha agar kami bisa menyiapkan struktur akun yang sesuai.</p>
      <div className="business-type-grid">
        {types.map((b) => {
          const BusinessIcon = b.icon;
          return (
            <div
              key={b.id}
              role="button"
              tabIndex={0}
              aria-pressed={type === b.id}
              className={'business-type-card' + (type === b.id ? ' selected' : '')}
              onClick={() => onType(b.id)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') onType(b.id);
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
  );
}

export function ChartStep({ name, typeLabel }: { name: string; typeLabel: string }) {
  return (
    <div className="onboarding-step">
      <h1>Daftar Akun Siap!</h1>
      <p>
        Kami telah menyiapkan struktur akun (Chart of Accounts) yang sesuai untuk usaha <strong>{name}</strong> di bidang{' '}
        <strong>{typeLabel}</strong>.
      </p>
      <div className="coa-preview">
        {chartPreview.map((line) => (
          <div key={line} className="coa-preview-item">
            {line}
          </div>
        ))}
      </div>
      <p className="onboarding-note">Anda bisa mengubah daftar akun kapan saja di menu Daftar Akun.</p>
    </div>
  );
}
