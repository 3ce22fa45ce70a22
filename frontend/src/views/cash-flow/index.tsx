// Cash Flow: one month's checklist of what comes in and goes out, ticked off
// once it is inside the real balances, with the summary card beside it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { currentMonth, formatMonthLong, MONTH_NAMES } from '../../common/format';
import { Button, EmptyState, Spinner } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp, useNavParams } from '../../shell/store';
import {
  readCashflowSort,
  readCashflowSummaryAccounts,
  writeCashflowSort,
  writeCashflowSummaryAccounts,
  type CashflowSortKey,
} from '../../storage';
import { AddOneTimeForm } from './AddOneTimeForm';
import { ChecklistItem } from './Checklist';
import {
  buildSections,
  completionArgs,
  isCompleted,
  monthKind,
  paidOffBillIds,
  pendingCount,
  statusLine,
  tickMode,
  type CfAccount,
  type EventType,
  type Row,
  type ThisMonthAnswer,
} from './rules';
import { SummaryCard } from './SummaryCard';
import './cash-flow.css';

function MonthChooser({
  month,
  onChange,
  lastYear,
}: {
  month: string;
  onChange: (m: string) => void;
  lastYear: number;
}) {
  const year = Number(month.slice(0, 4));
  const mm = Number(month.slice(5, 7));
  const at = (y: number, m: number) => {
    if (m < 1) {
      y -= 1;
      m = 12;
    } else if (m > 12) {
      y += 1;
      m = 1;
    }
    if (y < 2000 || y > lastYear) return;
    onChange(`${y}-${String(m).padStart(2, '0')}-01`);
  };
  const years: number[] = [];
  for (let y = lastYear; y >= 2000; y--) years.push(y);
  return (
    <div className="cf-month-chooser">
      <button
        type="button"
        className="icon-button"
        aria-label="Previous month"
        onClick={() => at(year, mm - 1)}
      >
        ▲
      </button>
      <select
        aria-label="Month"
        className="input"
        value={mm}
        onChange={(e) => at(year, Number(e.target.value))}
      >
        {MONTH_NAMES.map((n, i) => (
          <option key={n} value={i + 1}>
            {n}
          </option>
        ))}
      </select>
      <button type="button" className="icon-button" aria-label="Next month" onClick={() => at(year, mm + 1)}>
        ▼
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label="Previous year"
        onClick={() => at(year - 1, mm)}
      >
        ▲
      </button>
      <select
        aria-label="Year"
        className="input"
        value={year}
        onChange={(e) => at(Number(e.target.value), mm)}
      >
        {years.map((y) => (
          <option key={y} value={y}>
            {y}
          </option>
        ))}
      </select>
      <button type="button" className="icon-button" aria-label="Next year" onClick={() => at(year + 1, mm)}>
        ▼
      </button>
    </div>
  );
}

export default function CashFlowView() {
  const { state, refreshWorld, notify } = useApp();
  const apiClient = useApi();
  const nav = useNavParams('cashflow');
  const current = currentMonth();
  const [month, setMonthState] = useState(() =>
    typeof nav.month === 'string' && /^\d{4}-\d{2}/.test(nav.month) ? `${nav.month.slice(0, 7)}-01` : current,
  );
  const [answer, setAnswer] = useState<ThisMonthAnswer | null>(null);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [unlocked, setUnlocked] = useState(false);
  const [oneTimeOnly, setOneTimeOnly] = useState(false);
  const [sort, setSortState] = useState(() => readCashflowSort());
  const [summaryIds, setSummaryIds] = useState(() => readCashflowSummaryAccounts());
  const [adding, setAdding] = useState<'one_time_income' | 'one_time_expense' | null>(null);
  const shown = useRef(month);
  const accounts = state.accounts as CfAccount[];

  const setMonth = (m: string) => {
    shown.current = m;
    setMonthState(m);
    setUnlocked(false);
  };

  // An answer is applied only while its month is still the one shown, so a
  // late answer never puts one month's rows under another month's header.
  const load = useCallback(
    async (silent: boolean) => {
      const m = shown.current;
      if (!silent) {
        setLoading(true);
        setFailed(false);
      }
      try {
        const a = (await apiClient.getThisMonth(m)) as ThisMonthAnswer;
        if (shown.current !== m) return;
        setAnswer(a);
      } catch {
        if (shown.current !== m) return;
        if (!silent) {
          setFailed(true);
          setAnswer(null);
        }
      } finally {
        if (shown.current === m && !silent) setLoading(false);
      }
    },
    [apiClient],
  );

  useEffect(() => {
    shown.current = month;
    void load(false);
  }, [month, load]);

  const kind = monthKind(month, current);
  const mode = tickMode(kind, unlocked);
  const future = kind === 'next' || kind === 'future';
  const hidden = answer
    ? paidOffBillIds(answer.bills ?? [], accounts, state.projection, month, kind)
    : new Set<number>();
  const sections = answer ? buildSections(answer, accounts, sort, oneTimeOnly, hidden) : [];
  const hasRows = sections.some((s) => s.rows.length > 0);
  const allSections = answer ? buildSections(answer, accounts, sort, false, hidden) : [];

  const onTick = async (type: EventType, row: Row) => {
    const { occurrence, amount } = completionArgs(type, row);
    try {
      if (isCompleted(row)) await apiClient.markIncomplete(type, row.id, month, occurrence);
      else await apiClient.markComplete(type, row.id, month, occurrence, amount);
      await load(true);
      void refreshWorld();
    } catch {
      notify('Failed to update — please try again', 'error');
    }
  };

  const sortBy = (key: CashflowSortKey) => {
    const next = { key, dir: sort.key === key && sort.dir === 'asc' ? ('desc' as const) : ('asc' as const) };
    writeCashflowSort(next);
    setSortState(next);
  };
  const arrow = (key: CashflowSortKey) => (sort.key === key ? (sort.dir === 'asc' ? ' ↑' : ' ↓') : '');
  const lastYear = Number(state.settings?.projection_end_year) || new Date().getFullYear() + 40;

  return (
    <div className="cashflow">
      <header className="view-header cf-header">
        <h1 className="view-title">Cash Flow</h1>
        <div className="cf-controls">
          <MonthChooser month={month} onChange={setMonth} lastYear={lastYear} />
          <Button variant="secondary" size="sm" onClick={() => setMonth(current)}>
            Today
          </Button>
          <button
            type="button"
            className={`btn btn-sm ${sort.key === 'label' ? 'btn-primary' : 'btn-ghost'}`}
            title="Sort by name"
            onClick={() => sortBy('label')}
          >
            A-Z{arrow('label')}
          </button>
          <button
            type="button"
            className={`btn btn-sm ${sort.key === 'amount' ? 'btn-primary' : 'btn-ghost'}`}
            title="Sort by amount"
            onClick={() => sortBy('amount')}
          >
            ${arrow('amount')}
          </button>
          <Button variant="ghost" size="sm" onClick={() => setOneTimeOnly((x) => !x)}>
            {oneTimeOnly ? 'All events' : 'One-time only'}
          </Button>
        </div>
      </header>
      <h2 className="cf-month-title">{formatMonthLong(month)}</h2>
      {!loading && answer ? <p className="cf-status">{statusLine(kind, month, allSections)}</p> : null}
      {kind === 'future' ? (
        <div className="cf-lock-banner" role="note">
          {unlocked ? (
            <>
              Completions unlocked for {formatMonthLong(month)} — checkboxes are active.{' '}
              <Button size="sm" variant="ghost" onClick={() => setUnlocked(false)}>
                Lock
              </Button>
            </>
          ) : (
            <>
              Checkboxes are locked for months beyond next month.{' '}
              <Button size="sm" variant="secondary" onClick={() => setUnlocked(true)}>
                Unlock completions for {formatMonthLong(month)}
              </Button>
            </>
          )}
        </div>
      ) : null}
      <div className="cf-body">
        <div className="cf-list">
          {loading ? (
            <Spinner size="lg" />
          ) : failed || !answer ? (
            <EmptyState
              title="No data for this period"
              description="This month is outside the projection range."
              action={<Button onClick={() => setMonth(current)}>Return to current month</Button>}
            />
          ) : (
            <>
              {!hasRows ? (
                <EmptyState
                  title={`Nothing scheduled for ${formatMonthLong(month)}`}
                  description={
                    kind === 'current'
                      ? 'Add income streams, bills, or one-time events to see them here.'
                      : 'No events are scheduled for this month.'
                  }
                  action={
                    kind === 'current' ? undefined : (
                      <Button onClick={() => setMonth(current)}>Return to current month</Button>
                    )
                  }
                />
              ) : null}
              {kind === 'current' && hasRows ? (
                <p className="cf-intro muted">
                  Check off everything that is already inside today&apos;s balances, so Merivane doesn&apos;t
                  count it twice.
                </p>
              ) : null}
              {/* Adding a transfer from here is not built yet, so an empty Transfers section is left out. */}
              {sections
                .filter((s) => s.type !== 'transfer' || s.rows.length > 0)
                .map((s) => (
                  <section key={s.key} className="card cf-section" aria-label={s.title}>
                    <header className="cf-section-head">
                      <h3>{s.title}</h3>
                      {kind === 'current' && s.rows.length > 0 ? (
                        <span className="muted">
                          {pendingCount(s) === 0
                            ? 'All done ✓'
                            : `${pendingCount(s)} of ${s.rows.length} pending`}
                        </span>
                      ) : null}
                      {s.canAdd && s.type !== 'transfer' ? (
                        <button
                          type="button"
                          className="icon-button"
                          title="Add one-time event"
                          aria-label={`Add a one-time ${s.type === 'one_time_income' ? 'income event' : 'expense'}`}
                          onClick={() => setAdding(s.type as 'one_time_income' | 'one_time_expense')}
                        >
                          ＋
                        </button>
                      ) : null}
                    </header>
                    {s.rows.length > 0 ? (
                      <ul className="cf-rows">
                        {s.rows.map((r) => (
                          <ChecklistItem
                            key={`${r.id}-${r.occurrence ?? 0}`}
                            type={s.type}
                            row={r}
                            mode={mode}
                            future={future}
                            onTick={onTick}
                          />
                        ))}
                      </ul>
                    ) : null}
                  </section>
                ))}
            </>
          )}
        </div>
        {!loading && answer ? (
          <SummaryCard
            answer={answer}
            accounts={accounts}
            projection={state.projection}
            month={month}
            kind={kind}
            stored={summaryIds}
            onChoose={(ids) => {
              writeCashflowSummaryAccounts(ids);
              setSummaryIds(ids);
            }}
          />
        ) : null}
      </div>
      {adding ? (
        <AddOneTimeForm
          type={adding}
          month={month}
          onClose={() => setAdding(null)}
          onSaved={() => {
            setAdding(null);
            notify('Event added');
            void load(false);
            void refreshWorld();
          }}
        />
      ) : null}
    </div>
  );
}
