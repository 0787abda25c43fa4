// The honest placeholder of a page or card whose feature has not been built yet.

/** Shown in place of a page whose feature has not been built yet. */
export function NotAvailable({ title }: { title?: string }) {
  return (
    <div className="card" style={{ textAlign: 'center', padding: 'var(--space-2xl)' }} data-testid="not-available">
      {title && <h3 style={{ marginBottom: 8 }}>{title}</h3>}
      <p style={{ color: 'var(--color-neutral-500)' }}>Halaman ini belum tersedia.</p>
    </div>
  );
}
