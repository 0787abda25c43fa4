// One figure of a document's summary card: a small grey caption over a large bold
// monospaced value, shared by the invoice and bill detail views.
export function Figure({ label, value, color }: { label: string; value: string; color?: string }) {
  return (
    <div>
      <div style={{ fontSize: 12, color: 'var(--color-neutral-500)' }}>{label}</div>
      <div style={{ fontFamily: 'var(--font-mono)', fontSize: 18, fontWeight: 700, color }} data-testid={`figure-${label}`}>
        {value}
      </div>
    </div>
  );
}
