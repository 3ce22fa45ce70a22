// The Dashboard: account tiles, the projection chart and the month-end
// balances table, or the welcome screen while there are no accounts.
import { type AccountRecord, isLive } from '../../api/records';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { projectionMonths } from '../../chart';
import { afterPaint } from '../../common/afterPaint';
import { NOT_ANSWERING, toFrontendError } from '../../api/errors';
import { NewAddressAdvice, useViewLoad } from '../../common/viewLoad';
import { accountColor, SERIES_COLORS } from '../../common/format';
import { HelpBlock } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { WelcomeScreen } from '../../shell/WelcomeScreen';
import {
  readDashboardActiveSeries,
  readDashboardChartRange,
  readDashboardHiddenPills,
  readDashboardHighlightedLines,
  readDashboardShowNetWorth,
  writeDashboardActiveSeries,
  writeDashboardChartRange,
  writeDashboardHiddenPills,
  writeDashboardHighlightedLines,
  type ChartRange,
} from '../../storage';
import { BalancesTable } from './BalancesTable';
import { ChartCard, type Milestone, type TransferRow } from './ChartCard';
import { resolveActiveSeries, tableWindow, type DashBill, type SeriesOption, type ZoomWindow } from './rules';
import { useShownProjection } from './firstWindow';
import { AccountStatusTiles } from './Tiles';
import './dashboard.css';

const sameList = (a: readonly string[] | null, b: readonly string[]) =>
  a !== null && a.length === b.length && a.every((x, i) => x === b[i]);

// Marks `name` once per show, in the frame that paints the first drawing in
// which `holds` is true.
function useFirstMark(name: string, holds: boolean) {
  const marked = useRef(false);
  useLayoutEffect(() => {
    if (marked.current || !holds) return;
    marked.current = true;
    requestAnimationFrame(() => performance.mark(name));
  }, [name, holds]);
}

// How long the Dashboard waits between asks while the back end is silent.
const ASK_AGAIN_MS = 2000;

// While what is drawn is not current because the back end did not answer,
// asks it again now and then (a read that stores nothing), and reads
// everything again once it answers: the view leaves "not current" by itself.
function useReadAgainWhenAnswering(silent: boolean, readAgain: () => void) {
  const client = useApi();
  useEffect(() => {
    if (!silent) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stopped = false;
    // Answered, and the reads failed again all the same: each later read
    // waits twice as long.
    let wait = ASK_AGAIN_MS;
    const ask = () => {
      timer = setTimeout(() => {
        const answered = () => {
          if (stopped) return;
          readAgain();
          wait = Math.min(wait * 2, 16 * ASK_AGAIN_MS);
          ask();
        };
        // A refusal is an answer too (a back end started again refuses this
        // page): the reads then say why. Still silent: ask again later.
        client.getAppPrefs().then(answered, (e: unknown) => {
          if (toFrontendError(e).message !== NOT_ANSWERING) answered();
          else if (!stopped) ask();
        });
      }, wait);
    };
    ask();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [silent, readAgain, client]);
}

// The milestones and transfers last read through each client: a read that
// fails (the back end stopped) keeps what the chart showed rather than
// dropping them from it.
const lastRead = new WeakMap<object, { milestones: Milestone[]; transfers: TransferRow[] }>();

export default function DashboardView() {
  const { state, runProjection, navigateTo } = useApp();
  const apiClient = useApi();
  const accounts = state.accounts as AccountRecord[];
  const bills = state.bills as DashBill[];
  const [milestones, setMilestones] = useState<Milestone[]>(() => lastRead.get(apiClient)?.milestones ?? []);
  const [transfers, setTransfers] = useState<TransferRow[]>(() => lastRead.get(apiClient)?.transfers ?? []);
  const [range, setRangeState] = useState<ChartRange>(() => readDashboardChartRange());
  const [offset, setOffset] = useState(0);
  const [zoom, setZoom] = useState<ZoomWindow | null>(null);
  const [storedActive, setStoredActive] = useState(() => readDashboardActiveSeries());
  const [hidden, setHiddenState] = useState(() => readDashboardHiddenPills());
  const [highlighted, setHighlightedState] = useState(() => readDashboardHighlightedLines());
  const showNetWorth = readDashboardShowNetWorth();

  // On a first show the balances table, below the first screen, is drawn in
  // the frame after the tiles and chart: laying out its rows with them held
  // the first screen back. With the whole projection already held (a later
  // show) it is drawn with them. The whole projection is asked for once the
  // table is drawn.
  const [tableShown, setTableShown] = useState(() => state.projection !== null);
  useEffect(() => (tableShown ? undefined : afterPaint(() => setTableShown(true))), [tableShown]);
  const { projection, projecting } = useShownProjection(range, tableShown);
  // The chart's milestones and tooltip transfers come once the first drawing is
  // painted. They are the view's own reads: when they fail, the view says the
  // back end is not answering rather than drawing a chart without them.
  const readMarks = useCallback(
    () =>
      new Promise<void>((resolve, reject) => {
        afterPaint(() => {
          Promise.all([apiClient.listMilestones(), apiClient.listTransfers()]).then(
            ([rows, transferRows]) => {
              const shown = (Array.isArray(rows) ? (rows as Milestone[]) : []).filter((r) =>
                isLive(r as { sandbox_session_id?: unknown }),
              );
              const list = Array.isArray(transferRows) ? (transferRows as TransferRow[]) : [];
              lastRead.set(apiClient, { milestones: shown, transfers: list });
              setMilestones(shown);
              setTransfers(list);
              resolve();
            },
            reject,
          );
        });
      }),
    [apiClient],
  );
  const marks = useViewLoad(readMarks);
  const retry = marks.retry;
  const retryAll = useCallback(() => {
    retry();
    void runProjection();
  }, [retry, runProjection]);

  const options: SeriesOption[] = useMemo(
    () => [
      { id: 'total_income', label: 'Total income', color: SERIES_COLORS.total_income },
      { id: 'total_expenses', label: 'Total expenses', color: SERIES_COLORS.total_expenses },
      ...accounts.map((a) => ({ id: `account_${a.id}`, label: a.name, color: accountColor(a.id) })),
      ...(showNetWorth ? [{ id: 'net_worth', label: 'Net worth', color: SERIES_COLORS.net_worth }] : []),
    ],
    [accounts, showNetWorth],
  );
  const optionIds = useMemo(() => options.map((o) => o.id), [options]);
  const active = useMemo(
    () =>
      accounts.length === 0 && storedActive === null
        ? null
        : resolveActiveSeries(storedActive, optionIds, accounts),
    [storedActive, optionIds, accounts],
  );
  // Worked out again whenever the accounts change, and kept when it differs
  // from what is kept: while drawing, so the view draws once with it rather
  // than twice (on a first show nothing is stored yet), and stored after.
  if (active !== null && !sameList(storedActive, active)) setStoredActive(active);
  useEffect(() => {
    if (storedActive !== null && !sameList(readDashboardActiveSeries(), storedActive))
      writeDashboardActiveSeries(storedActive);
  }, [storedActive]);

  const setActive = useCallback((ids: string[]) => {
    writeDashboardActiveSeries(ids);
    setStoredActive(ids);
  }, []);
  const setHidden = useCallback((ids: string[]) => {
    writeDashboardHiddenPills(ids);
    setHiddenState(ids);
  }, []);
  const setHighlighted = useCallback((ids: string[]) => {
    writeDashboardHighlightedLines(ids);
    setHighlightedState(ids);
  }, []);
  const setRange = useCallback((r: ChartRange) => {
    writeDashboardChartRange(r);
    setRangeState(r);
    setOffset(0);
    setZoom(null);
  }, []);
  const openMonth = useCallback((month: string) => navigateTo('cashflow', { month }), [navigateTo]);

  const months = useMemo(() => projectionMonths(projection), [projection]);
  const window = useMemo(() => tableWindow(months, range, offset, zoom), [months, range, offset, zoom]);
  const held = useMemo(
    () => ({ answer: projection, whole: state.projection !== null }),
    [projection, state.projection],
  );

  // Marks the first drawing of the first screen (tiles and chart lines), then
  // the first that holds the table's rows too, each in the animation frame
  // that paints it (a layout effect runs with the commit, before the browser
  // paints).
  const hasContent = accounts.length > 0 && months.length > 0;
  useFirstMark('dashboard-drawn', hasContent);
  useFirstMark('dashboard-table-drawn', hasContent && tableShown);

  const unread = marks.status.kind === 'failed' ? marks.status.message : null;
  // The last forecast asked for failed, or the view's own reads did (the back
  // end stopped answering, say): what is drawn is from an earlier answer, and
  // says so; Refresh tries again.
  const failed = state.projectionError ?? unread;
  useReadAgainWhenAnswering(failed === NOT_ANSWERING, retryAll);

  if (accounts.length === 0 && !projecting && unread === null) return <WelcomeScreen />;

  const firstMonth = months.length > 0 ? projection?.months[months[0]] : undefined;
  const scenario = firstMonth?.active_scenario_name;

  return (
    <div className={`dashboard${failed ? ' not-current' : ''}`}>
      <header className="view-header">
        <div>
          <h1 className="view-title">Dashboard</h1>
          <p className="view-subtitle">
            {scenario ? `Scenario: ${scenario}` : 'Live forecast'}
            {failed ? <span className="dash-not-current-mark"> · not current</span> : null}
          </p>
        </div>
        <button type="button" className="btn btn-secondary" disabled={projecting} onClick={retryAll}>
          <span aria-hidden="true">↺</span> {projecting ? 'Running…' : 'Refresh'}
        </button>
      </header>
      {failed ? (
        <div className="dash-not-current" role="alert">
          <p>{`${failed} The figures below are from Merivane's last answer and may not be current.`}</p>
          <NewAddressAdvice message={failed} />
        </div>
      ) : null}
      <HelpBlock viewKey="dashboard">
        <p>
          The <strong>account tiles</strong> at the top show your real balances. Click any tile to update a
          balance — do this weekly to keep your forecast grounded in reality.
        </p>
        <p>
          The <strong>projection chart</strong> shows how your accounts trend over time based on your income,
          bills, and events. Use the range buttons to zoom out, or drag directly on the chart to zoom into any
          period. Click a point to jump to that month&apos;s Cash Flow detail.
        </p>
        <p>
          The <strong>Account balances table</strong> below the chart shows month-end closing balances. Click
          any row to open Cash Flow for that month. The table range follows the chart&apos;s 1Y / 2Y / 5Y /
          10Y / All selector.
        </p>
      </HelpBlock>
      <AccountStatusTiles projection={held} />
      <ChartCard
        projection={projection}
        projecting={projecting}
        accounts={accounts}
        options={options}
        active={active}
        setActive={setActive}
        hidden={hidden}
        setHidden={setHidden}
        highlighted={highlighted}
        setHighlighted={setHighlighted}
        range={range}
        setRange={setRange}
        offset={offset}
        setOffset={setOffset}
        zoom={zoom}
        setZoom={setZoom}
        milestones={milestones}
        transfers={transfers}
        openMonth={openMonth}
      />
      {tableShown ? (
        <BalancesTable
          projection={projection}
          accounts={accounts}
          bills={bills}
          range={range}
          window={window}
          showNetWorth={showNetWorth}
          openMonth={openMonth}
          lazyLayout={!held.whole}
        />
      ) : null}
    </div>
  );
}
