import { memo, type KeyboardEvent, type ReactNode, type SyntheticEvent } from 'react';
import { sameFields } from '../memo';
import { opener } from './dialogMarks';
import { showFocusAcross } from './focusInView';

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
  opens,
}: {
  columns: readonly Column<R>[];
  rows: readonly R[];
  onRowClick?: (row: R) => void;
  emptyText?: ReactNode;
  rowKey?: (row: R, index: number) => string | number;
  // Names a clickable row for assistive technology ("Edit Rent").
  rowLabel?: (row: R) => string;
  // The dialog or panel a click on a row opens (`dialogMarks.ts`).
  opens?: string;
}) {
  if (rows.length === 0) return <p className="empty-text">{emptyText}</p>;
  const keyOf = rowKey ?? ((row: R, i: number) => ((row as { id?: number }).id ?? i) as number);
  // A table wider than a narrow window scrolls in a box of its own, so the
  // page around it still reads in one column; what the focus goes to in it is
  // scrolled into sight.
  return (
    <div className="table-scroll" onFocus={showFocusAcross}>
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
            <DataRow
              key={keyOf(row, i)}
              row={row}
              columns={columns}
              onRowClick={onRowClick}
              label={onRowClick && rowLabel ? rowLabel(row) : undefined}
              opens={onRowClick ? opens : undefined}
            />
          ))}
        </tbody>
      </table>
    </div>
  );
}

interface RowProps<R> {
  row: R;
  columns: readonly Column<R>[];
  onRowClick?: (row: R) => void;
  label?: string;
  opens?: string;
}

// A control of its own inside a row (a button, a link, a field): a click or
// a key on it does its own action only, never the row's as well.
const CONTROL = 'button, a[href], input, select, textarea, label, [role="button"], [role="switch"]';
function onAControl(e: SyntheticEvent): boolean {
  const control = e.target instanceof Element ? e.target.closest(CONTROL) : null;
  return control !== null && control !== e.currentTarget && e.currentTarget.contains(control);
}

function DataRowView<R extends object>({ row, columns, onRowClick, label, opens }: RowProps<R>) {
  const onKey = (e: KeyboardEvent) => {
    if (onAControl(e)) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onRowClick?.(row);
    }
  };
  return (
    <tr
      className={onRowClick ? 'clickable' : undefined}
      tabIndex={onRowClick ? 0 : undefined}
      onClick={onRowClick ? (e) => onAControl(e) || onRowClick(row) : undefined}
      onKeyDown={onRowClick ? onKey : undefined}
      aria-label={label}
      {...opener(opens)}
    >
      {columns.map((c) => (
        <td key={c.key} className={`align-${c.align ?? 'left'}`}>
          {c.render ? c.render(row) : ((row as Record<string, unknown>)[c.key] as ReactNode)}
        </td>
      ))}
    </tr>
  );
}

// A row draws again only when its values, its columns or its click changed:
// a list read again after one item was added draws that item alone, when the
// view keeps its columns and click handler (useMemo, useStableCallback).
const DataRow = memo(
  DataRowView,
  (a, b) =>
    a.columns === b.columns &&
    a.onRowClick === b.onRowClick &&
    a.label === b.label &&
    a.opens === b.opens &&
    sameFields(a.row, b.row),
) as typeof DataRowView;
