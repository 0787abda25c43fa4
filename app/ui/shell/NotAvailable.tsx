// The honest placeholder of a page or card whose feature has not been built yet.
import './shell.css';

/** Shown in place of a page whose feature has not been built yet. */
export function NotAvailable({ title }: { title?: string }) {
  return (
    <div className="card not-available" data-testid="not-available">
      {title && <h3>{title}</h3>}
      <p className="muted">Halaman ini belum tersedia.</p>
    </div>
  );
}
