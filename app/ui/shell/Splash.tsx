// Shown from mount until the first initialization has ended.
import { BrandMark } from './Logo';
import './shell.css';

export function Splash() {
  return (
    <div className="splash">
      <BrandMark size={48} />
      <div className="splash-text">Memuat Brivel...</div>
    </div>
  );
}
