// The brand mark as the page shows it: the one picture "/icons/icon.png" (the same mark as
// the favicon and the window icon), so the splash, the sign-in page and the sidebar never
// disagree about what the brand looks like. Where it stands decides its margins and corners.
import './shell.css';

export const BRAND_MARK_URL = '/icons/icon.png';

export function BrandMark({ size = 48, alt = '', className }: { size?: number; alt?: string; className?: string }) {
  return (
    <img src={BRAND_MARK_URL} width={size} height={size} alt={alt} className={className ? `brand-mark ${className}` : 'brand-mark'} />
  );
}
