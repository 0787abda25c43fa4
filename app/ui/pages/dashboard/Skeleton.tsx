// The shimmering grey placeholder the dashboard shows in place of a figure while it loads.
import type { CSSProperties } from 'react';

export function Skeleton({ width = '100%', height = 20, style }: { width?: number | string; height?: number | string; style?: CSSProperties }) {
  return (
    <div
      data-testid="skeleton"
      style={{
        width,
        height,
        borderRadius: 'var(--radius-sm)',
        background: 'linear-gradient(90deg, var(--color-neutral-100) 25%, var(--color-neutral-50) 50%, var(--color-neutral-100) 75%)',
        backgroundSize: '200% 100%',
        animation: 'shimmer 1.5s infinite',
        ...style,
      }}
    />
  );
}
