// Month-end balances: today's actual and projected rows, then the forecast
// months; every row opens that month in Cash Flow.
import {
  lazy,
  memo,
  Suspense,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import type { AccountRecord, ProjectionAnswer } from '../../api/records';
import { currentMonth, formatMoney, formatMonthLong } from '../../common/format';
import { projectionMonths } from '../../common/projection';
import { CheckLine, Popover, Spinner } from '../../common/widgets';
import { useStackWhenNarrow } from '../../common/widgets/DataTable';
import { showFocusAcross } from '../../common/widgets/focusInView';
import type { SortableListProps } from '../../common/widgets/SortableList';
import {
  readDashboardTableColumns,
  readDashboardTableHiddenColumns,
  writeDashboardTableColumns,
  writeDashboardTableHiddenColumns,
} from '../../storage';
import { useClickOutside } from '../../common/clickOutside';
import {
  actualBalance,
  forecastMonths,
  isCard,
  paysInFull,
  projectedCell,
  projectedNetWorth,
  reconcileColumns,
  showsCurrentSection,
  type Cell,
  type DashBill,
  type ZoomWindow,
} from './rules';

// The drag-and-drop package is needed only once the column picker opens: the
// first drawing of the page goes without it.
const SortableList = lazy(() =>
  import('../../common/widgets/SortableList').then((m) => ({
    default: m.SortableList as (props: SortableListProps<string>) => ReactNode,
  })),
);

interface Props {
  projection: ProjectionAnswer | null;
  accounts: AccountRecord[];
  bills: DashBill[];
  range: number | null;
  window: ZoomWindow | null;
  showNetWorth: boolean;
  openMonth: (month: string) => void;
  // Set while the projection is the first window of months: the table is
  // laid out only once it comes near the screen (see .dash-table-lazy).
  lazyLayout: boolean;
}

const sameList = (a: readonly string[] | null, b: readonly string[]) =>
  a !== null && a.length === b.length && a.every((x, i) => x === b[i]);

// Each figure carries its column's name, drawn beside it when the rows are
// stacked.
function CellView({ account, cell }: { account: AccountRecord; cell: Cell }) {
  if (cell.kind === 'payment')
    return (
      <td role="cell" className="amount payment-due" data-label={account.name}>
        {cell.value === null ? '—' : formatMoney(cell.value)}
      </td>
    );
  const negative = isCard(account) || cell.value < 0;
  return (
    <td role="cell" className={`amount${negative ? ' negative' : ''}`} data-label={account.name}>
      {formatMoney(cell.value)}
    </td>
  );
}

export const BalancesTable = memo(function BalancesTable({
  projection,
  accounts,
  bills,
  range,
  window,
  showNetWorth,
  openMonth,
  lazyLayout,
}: Props) {
  const [stored, setStored] = useState(() => ({
    columns: readDashboardTableColumns(),
    hidden: readDashboardTableHiddenColumns(),
  }));
  const { columns, hidden } = useMemo(
    () => reconcileColumns(stored.columns, stored.hidden, accounts),
    [stored, accounts],
  );
  // Kept when it differs from what is kept: while drawing, so the table draws
  // once with it rather than twice (on a first show nothing is stored yet),
  // and stored after.
  if (!sameList(stored.columns, columns) || !sameList(stored.hidden, hidden)) setStored({ columns, hidden });
  useEffect(() => {
    if (stored.columns === null) return;
    if (!sameList(readDashboardTableColumns(), stored.columns)) writeDashboardTableColumns(stored.columns);
    if (!sameList(readDashboardTableHiddenColumns(), stored.hidden))
      writeDashboardTableHiddenColumns(stored.hidden);
  }, [stored]);
  const save = (cols: string[], hid: string[]) => {
    writeDashboardTableColumns(cols);
    writeDashboardTableHiddenColumns(hid);
    setStored({ columns: cols, hidden: hid });
  };
  const [picker, setPicker] = useState(false);
  const closePicker = useRef(() => setPicker(false)).current;
  const pickerRef = useClickOutside(picker, closePicker);

  const byId = new Map(accounts.map((a) => [String(a.id), a]));
  const columnName = (id: string) => byId.get(id)?.name ?? id;
  const shown = columns.map((id) => byId.get(id)).filter((a): a is AccountRecord => a !== undefined);
  const current = currentMonth();
  const months = projectionMonths(projection);
  const rows = forecastMonths(months, current, range, window);
  const showCurrent = showsCurrentSection(current, window);
  const projected = projection?.months[current];
  // Wider than its box, the table shows each month as a block of its own:
  // its name, then its balances one to a line.
  const box = useRef<HTMLDivElement>(null);
  const first = rows[0];
  const stackKey = useMemo(
    () => [first, rows.length, shown.length, showNetWorth, showCurrent],
    [first, rows.length, shown.length, showNetWorth, showCurrent],
  );
  useStackWhenNarrow(box, stackKey, columns);

  const rowProps = (month: string, title?: string) => ({
    role: 'row',
    className: 'clickable',
    tabIndex: 0,
    title,
    onClick: () => openMonth(month),
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        openMonth(month);
      }
    },
  });

  return (
    <section className="card dash-table-card" aria-label="Account balances">
      <div className="dash-card-head">
        <h2>Account balances</h2>
        <div className="popover-anchor" ref={pickerRef}>
          <button
            type="button"
            className="icon-button"
            title="Choose table columns"
            aria-label="Choose table columns"
            aria-expanded={picker}
            onClick={() => setPicker((x) => !x)}
          >
            ⚙
          </button>
          {picker ? (
            <Popover className="dash-column-picker" onClose={closePicker}>
              <h3>Table columns</h3>
              <Suspense fallback={<Spinner size="sm" />}>
                <SortableList
                  items={columns}
                  idOf={(id) => id}
                  nameOf={columnName}
                  onReorder={(next) => save(next, hidden)}
                  render={(id) => (
                    <CheckLine
                      checked
                      disabled={columns.length <= 1}
                      onChange={() =>
                        save(
                          columns.filter((x) => x !== id),
                          [...hidden, id],
                        )
                      }
                      label={columnName(id)}
                    />
                  )}
                />
              </Suspense>
              {hidden.length > 0 ? <hr /> : null}
              {hidden.map((id) => (
                <CheckLine
                  key={id}
                  checked={false}
                  onChange={() =>
                    save(
                      [...columns, id],
                      hidden.filter((x) => x !== id),
                    )
                  }
                  label={columnName(id)}
                />
              ))}
            </Popover>
          ) : null}
        </div>
      </div>
      <div
        ref={box}
        className={`dash-table-scroll${lazyLayout ? ' dash-table-lazy' : ''}`}
        onFocus={showFocusAcross}
      >
        {/* The roles a table's parts have anyway, given outright: an engine
            may drop them from parts laid out as blocks (stacked rows). */}
        <table className="data-table dash-balances" role="table">
          {showCurrent ? (
            <tbody role="rowgroup">
              <tr className="dash-section-head" role="row">
                <th scope="col" role="columnheader">
                  Balance
                </th>
                {shown.map((a) => (
                  <th key={a.id} scope="col" role="columnheader" className="amount">
                    {a.name}
                    {/* The mark is for the eye (the note under the table
                        says what it means); the column's name is the
                        card's. */}
                    {isCard(a) ? <span aria-hidden="true"> *</span> : null}
                  </th>
                ))}
                {showNetWorth ? (
                  <th scope="col" role="columnheader" className="amount">
                    Net worth
                  </th>
                ) : null}
              </tr>
              <tr {...rowProps(current)}>
                <th scope="row" role="rowheader">
                  Actual <span className="muted">Today</span>
                </th>
                {shown.map((a) => (
                  <CellView key={a.id} account={a} cell={{ kind: 'balance', value: actualBalance(a) }} />
                ))}
                {showNetWorth ? (
                  <td role="cell" className="amount" data-label="Net worth">
                    {formatMoney(accounts.reduce((s, a) => s + actualBalance(a), 0))}
                  </td>
                ) : null}
              </tr>
              {projected ? (
                <tr {...rowProps(current)}>
                  <th scope="row" role="rowheader">
                    Projected <span className="muted">{formatMonthLong(current)} closing</span>
                  </th>
                  {shown.map((a) => (
                    <CellView key={a.id} account={a} cell={projectedCell(a, projected, bills)} />
                  ))}
                  {showNetWorth ? (
                    <td role="cell" className="amount" data-label="Net worth">
                      {formatMoney(projectedNetWorth(projected))}
                    </td>
                  ) : null}
                </tr>
              ) : null}
            </tbody>
          ) : null}
          {rows.length > 0 ? (
            <tbody role="rowgroup">
              <tr className="dash-section-head" role="row">
                <th scope="col" role="columnheader">
                  Forecast <span className="muted">closing · CC = payment due</span>
                </th>
                {shown.map((a) => (
                  <th key={a.id} scope="col" role="columnheader" className="amount">
                    {a.name}
                    {paysInFull(a) ? <span className="muted"> payment due</span> : null}
                  </th>
                ))}
                {showNetWorth ? (
                  <th scope="col" role="columnheader" className="amount">
                    Net worth
                  </th>
                ) : null}
              </tr>
              {rows.map((m) => {
                const row = projection?.months[m];
                return (
                  <tr key={m} {...rowProps(m, `View Cash Flow for ${formatMonthLong(m)}`)} data-month={m}>
                    <th scope="row" role="rowheader">
                      {formatMonthLong(m)} <span className="muted">→ Cash Flow</span>
                    </th>
                    {shown.map((a) => (
                      <CellView key={a.id} account={a} cell={projectedCell(a, row, bills)} />
                    ))}
                    {showNetWorth ? (
                      <td role="cell" className="amount" data-label="Net worth">
                        {formatMoney(projectedNetWorth(row))}
                      </td>
                    ) : null}
                  </tr>
                );
              })}
            </tbody>
          ) : null}
        </table>
      </div>
      <p className="muted dash-footnote">
        {/* Only a table with a credit card's column has the mark to explain. */}
        {shown.some(isCard) ? <span aria-hidden="true">* marks a credit card column. </span> : null}
        Checking &amp; savings columns show month-end closing balances. Pay-in-full credit card columns show
        the payment due that month — update your balance after each statement closes to keep projections
        accurate.
      </p>
    </section>
  );
});
