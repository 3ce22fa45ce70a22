import {
  memo,
  useLayoutEffect,
  useRef,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
  type SyntheticEvent,
} from 'react';
import { sameFields } from '../memo';
import { opener } from './dialogMarks';
import { showFocusAcross } from './focusInView';

export interface Column<R> {
  key: string;
  label: ReactNode;
  // The column's name drawn beside each figure when the rows are stacked
  // (a table too wide for its box); by default the label, when it is text.
  name?: string;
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
  const box = useRef<HTMLDivElement>(null);
  useStackWhenNarrow(box, rows, columns);
  if (rows.length === 0) return <p className="empty-text">{emptyText}</p>;
  const keyOf = rowKey ?? ((row: R, i: number) => ((row as { id?: number }).id ?? i) as number);
  // A table wider than its box shows each row as a block of its own (its
  // name, then its figures one to a line, then its buttons), so nothing
  // scrolls across and a row's controls are always seen with its name. The
  // box still scrolls across what is wider than it at its narrowest (a long
  // word), and what the focus goes to in it is scrolled into sight.
  return (
    <div className="table-scroll" ref={box} onFocus={showFocusAcross}>
      {/* The roles a table's parts have anyway, given outright: an engine
          may drop them from parts laid out as blocks (stacked rows). */}
      <table className="data-table" role="table">
        <thead role="rowgroup">
          <tr role="row">
            {columns.map((c) => (
              <th key={c.key} scope="col" role="columnheader" className={`align-${c.align ?? 'left'}`}>
                {c.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody role="rowgroup">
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

// Marks the box `stacked` while its table, laid out as a grid, is wider than
// the box: on its first drawing and when its rows change before the page is
// painted, and after a change of size (the window's, the fonts') in the next
// frame, so the change it makes to the sizes is not made while they are
// being observed.
export function useStackWhenNarrow(
  box: RefObject<HTMLDivElement | null>,
  rows: readonly unknown[],
  columns: unknown,
) {
  useLayoutEffect(() => {
    const el = box.current;
    if (el) stackWhenNarrow(el);
  }, [box, rows, columns]);
  // The box is drawn only while there are rows.
  const drawn = rows.length > 0;
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let frame = 0;
    const later = new ResizeObserver(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => stackWhenNarrow(el));
    });
    later.observe(el);
    if (el.firstElementChild) later.observe(el.firstElementChild);
    return () => {
      cancelAnimationFrame(frame);
      later.disconnect();
    };
  }, [box, drawn]);
}

function stackWhenNarrow(el: HTMLElement) {
  const was = el.classList.contains('stacked');
  el.classList.remove('stacked');
  el.classList.toggle('stacked', el.scrollWidth > el.clientWidth + 1);
  // Stacking or unstacking moves every row: what has the focus in the box
  // is brought back into sight.
  const focused = document.activeElement;
  if (was !== el.classList.contains('stacked') && focused instanceof HTMLElement && el.contains(focused)) {
    focused.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }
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
      role="row"
      className={onRowClick ? 'clickable' : undefined}
      tabIndex={onRowClick ? 0 : undefined}
      onClick={onRowClick ? (e) => onAControl(e) || onRowClick(row) : undefined}
      onKeyDown={onRowClick ? onKey : undefined}
      aria-label={label}
      {...opener(opens)}
    >
      {columns.map((c) => (
        <td
          key={c.key}
          role="cell"
          className={`align-${c.align ?? 'left'}`}
          data-label={c.name ?? (typeof c.label === 'string' ? c.label : undefined)}
        >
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
