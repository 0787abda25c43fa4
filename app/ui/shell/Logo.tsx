// The two drawn logo marks: the sign-in page's monogram and the splash mark.

export function MonogramLogo({ size = 48 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 28 28" aria-hidden="true">
      <rect width="28" height="28" rx="8" fill="#2563EB" />
      <path
        d="M10 7 V21 M10 7 H15 A3.5 3.5 0 0 1 15 14 H10 M10 14 H16 A3.5 3.5 0 0 1 16 21 H10"
        fill="none"
        stroke="#fff"
        strokeWidth="2.5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function SplashLogo() {
  return (
    <svg width="48" height="48" viewBox="0 0 28 28" aria-hidden="true" style={{ marginBottom: 16 }}>
      <rect width="28" height="28" rx="8" fill="#1e293b" />
      <path
        d="M6 8 L22 8 M6 8 L14 20 M14 20 L22 8"
        fill="none"
        stroke="#38bdf8"
        strokeWidth="2.5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
