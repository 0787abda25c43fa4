// The brand mark as the page shows it: the one picture "/icons/icon.png" (the same mark as
// the favicon and the window icon), so the splash, the sign-in page and the sidebar never
// disagree about what the brand looks like.
import type { CSSProperties } from 'react';

export const BRAND_MARK_URL = '/icons/icon.png';

export function BrandMark({
  size = 48,
  radius,
  alt = '',
  style,
}: {
  size?: number;
  radius?: number;
  alt?: string;
  style?: CSSProperties;
}) {
  return <img src={BRAND_MARK_URL} width={size} height={size} alt={alt} style={{ borderRadius: radius, display: 'block', ...style }} />;
}
