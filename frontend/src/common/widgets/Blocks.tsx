// Small presentational blocks shared by the views.
import { useState, type ReactNode } from 'react';

export function EmptyState({
  icon,
  title,
  description,
  action,
}: {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="empty-state">
      {icon ? (
        <div className="empty-icon" aria-hidden="true">
          {icon}
        </div>
      ) : null}
      <div className="empty-title">{title}</div>
      {description ? <p className="empty-description">{description}</p> : null}
      {action ? <div className="empty-action">{action}</div> : null}
    </div>
  );
}

export function SectionHeader({ title, action }: { title: ReactNode; action?: ReactNode }) {
  return (
    <div className="section-header">
      <h2 className="section-title">{title}</h2>
      {action ? <div className="section-action">{action}</div> : null}
    </div>
  );
}

export type BadgeVariant =
  'neutral' | 'success' | 'danger' | 'warning' | 'info' | 'user' | 'prune' | 'statement' | 'system';

export function Badge({ variant = 'neutral', children }: { variant?: BadgeVariant; children: ReactNode }) {
  return <span className={`badge badge-${variant}`}>{children}</span>;
}

export function MoreOptions({
  label,
  initiallyOpen = false,
  children,
}: {
  label: string;
  initiallyOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <div className="more-options">
      <button
        type="button"
        className="more-options-toggle"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        More options: {label} {open ? '▾' : '▸'}
      </button>
      {open ? <div className="more-options-body">{children}</div> : null}
    </div>
  );
}

const FLOWERS = ['🌸', '🌼', '🌷', '🌸', '🌼'];

// A moment of celebration after a save; views show it for 900 ms.
export function FlowerBurst({ active }: { active: boolean }) {
  if (!active) return null;
  return (
    <div className="flower-burst" aria-hidden="true">
      {FLOWERS.map((f, i) => (
        <span key={i} className={`flower flower-${i}`}>
          {f}
        </span>
      ))}
    </div>
  );
}
