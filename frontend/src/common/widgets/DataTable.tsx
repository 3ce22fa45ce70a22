import type { KeyboardEvent, ReactNode } from 'react';

export interface Column<R> {
  key: string;
  label: ReactNode;
  align?: 'left' | 'right' | 'center';
  render?: (row: R) => ReactNode;
}

// A table of rows; with `onRowClick` each row is a control of its own,
// reachable by Tab and acting on Enter and Space as on a click.
export function DataTable<R extends object>({
  columns,
  rows,
  onRowClick,
  emptyText = 'No data',
  rowKey,
  rowLabel,
}: {
  columns: readonly Column<R>[];
  rows: readonly R[];
  onRowClick?: (row: R) => void;
  emptyText?: ReactNode;
  rowKey?: (row: R, index: number) => string | number;
  // Names a clickable row for assistive technology ("Edit Rent").
  rowLabel?: (row: R) => string;
}) {
  if (rows.length === 0) return <p className="empty-text">{emptyText}</p>;
  const keyOf = rowKey ?? ((row: R, i: number) => ((row as { id?: number }).id ?? i) as number);
  const onKey = (e: KeyboardEvent, row: R) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onRowClick?.(row);
    }
  };
  return (
    <table className="data-table">
      <thead>
        <tr>
          {columns.map((c) => (
            <th key={c.key} scope="col" className={`align-${c.align ?? 'left'}`}>
              {c.label}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, i) => (
          <tr
            key={keyOf(row, i)}
            className={onRowClick ? 'clickable' : undefined}
            tabIndex={onRowClick ? 0 : undefined}
            onClick={onRowClick ? () => onRowClick(row) : undefined}
            onKeyDown={onRowClick ? (e) => onKey(e, row) : undefined}
            aria-label={onRowClick && rowLabel ? rowLabel(row) : undefined}
          >
            {columns.map((c) => (
              <td key={c.key} className={`align-${c.align ?? 'left'}`}>
                {c.render ? c.render(row) : ((row as Record<string, unknown>)[c.key] as ReactNode)}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
