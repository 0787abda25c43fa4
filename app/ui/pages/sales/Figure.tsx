// One figure of a document's summary card: a small grey caption over a large bold
// monospaced value, shared by the invoice and bill detail views. A tone colours the value:
// "good" in the secondary colour, "bad" in the danger colour.
export function Figure({ label, value, tone }: { label: string; value: string; tone?: 'good' | 'bad' }) {
  const toneClass = tone === 'good' ? ' doc-good' : tone === 'bad' ? ' doc-bad' : '';
  return (
    <div>
      <div className="small muted">{label}</div>
      <div className={'doc-figure-value' + toneClass} data-testid={`figure-${label}`}>
        {value}
      </div>
    </div>
  );
}
