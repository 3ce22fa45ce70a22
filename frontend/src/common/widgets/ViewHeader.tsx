import type { ReactNode } from 'react';

// The title block at the top of every view.
export function ViewHeader({
  title,
  subtitle,
  action,
}: {
  title: string;
  subtitle?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <header className="view-header">
      <div>
        <h1 className="view-title">{title}</h1>
        {subtitle ? <p className="view-subtitle">{subtitle}</p> : null}
      </div>
      {action ? <div className="view-header-action">{action}</div> : null}
    </header>
  );
}
