// The title line of a settings card: its icon in the primary colour, then its words.
import type { Icon } from '@phosphor-icons/react';
import './settings.css';

export function CardTitle({ icon: IconComponent, children }: { icon: Icon; children: string }) {
  return (
    <div className="card-title settings-card-title">
      <IconComponent size={20} weight="duotone" color="var(--color-primary)" className="settings-card-icon" />
      {children}
    </div>
  );
}
