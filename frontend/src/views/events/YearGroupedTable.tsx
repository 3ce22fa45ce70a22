// One table per year; each year folds away on its own.
import { useState, type ReactNode } from 'react';
import { Button, DataTable, type Column } from '../../common/widgets';
import { eventCountText, yearGroups, type Dated } from './rules';

export function YearGroupedTable<R extends Dated>({
  columns,
  rows,
  emptyText,
}: {
  columns: readonly Column<R>[];
  rows: readonly R[];
  emptyText: ReactNode;
}) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  if (rows.length === 0) return <p className="empty-text">{emptyText}</p>;
  const groups = yearGroups(rows);
  const allCollapsed = groups.every((g) => collapsed.has(g.year));
  const toggle = (year: string) =>
    setCollapsed((c) => {
      const next = new Set(c);
      if (next.has(year)) next.delete(year);
      else next.add(year);
      return next;
    });
  return (
    <div className="year-groups">
      <div className="year-groups-all">
        <Button
          variant="ghost"
          size="sm"
          onClick={() => setCollapsed(allCollapsed ? new Set() : new Set(groups.map((g) => g.year)))}
        >
          {allCollapsed ? 'Expand all' : 'Collapse all'}
        </Button>
      </div>
      {groups.map((g) => {
        const open = !collapsed.has(g.year);
        return (
          <section key={g.year} className="year-group">
            <button
              type="button"
              className="year-group-head"
              aria-expanded={open}
              onClick={() => toggle(g.year)}
            >
              <span aria-hidden="true">{open ? '▼' : '▶'}</span> {g.year}{' '}
              <span className="muted">{eventCountText(g.rows.length)}</span>
            </button>
            {open ? <DataTable columns={columns} rows={g.rows} /> : null}
          </section>
        );
      })}
    </div>
  );
}
