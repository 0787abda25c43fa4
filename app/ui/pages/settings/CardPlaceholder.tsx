// Placeholder of a settings card whose feature has not been built yet.

export function CardPlaceholder({ title }: { title: string }) {
  return (
    <div className="card" data-testid="settings-card-placeholder">
      <div className="card-title">{title}</div>
      <p className="muted text-sm">Fitur ini belum tersedia.</p>
    </div>
  );
}
