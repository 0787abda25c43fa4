// Shown from mount until the first initialization has ended.
import { BrandMark } from './Logo';

export function Splash() {
  return (
    <div
      style={{
        height: '100vh',
        background: 'var(--color-neutral-50)',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <BrandMark size={48} style={{ marginBottom: 16 }} />
      <div style={{ color: 'var(--color-neutral-500)' }}>Memuat Brivel...</div>
    </div>
  );
}
