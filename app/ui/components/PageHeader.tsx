// The top of every page: its title, an optional line under it and the page's main actions on
// the right. One component so that every page's heading has the same place and levels.
import type { ReactNode } from 'react';

export function PageHeader({ title, subtitle, actions }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode }) {
  return (
    <div className={actions ? 'page-header page-header-row' : 'page-header'}>
      <div>
        <h1>{title}</h1>
        {subtitle !== undefined && <p>{subtitle}</p>}
      </div>
      {actions && <div className="row">{actions}</div>}
    </div>
  );
}
