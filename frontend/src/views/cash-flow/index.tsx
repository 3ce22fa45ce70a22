// Cash Flow: one month's checklist of what comes in and goes out, ticked off
// once it is inside the real balances, with the summary card beside it.
import type {
  AccountRecord,
  ThisMonthAnswer,
  ThisMonthRow,
  TransferMonthRow,
  TransferRecord,
} from '../../api/records';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { currentMonth, formatMonthLong, MONTH_NAMES } from '../../common/format';
import { useStableCallback } from '../../common/memo';
import { Button, EmptyState, opener, Spinner } from '../../common/widgets';
import type React from 'react';
import { NOT_ANSWERING, toFrontendError } from '../../api/errors';
import { LoadFailure } from '../../common/viewLoad';
import { useChange } from '../../common/change';
import { useApi } from '../../shell/apiContext';
import { useApp, useNavParams } from '../../shell/store';
import {
  readCashflowSort,
  readCashflowSummaryAccounts,
  writeCashflowSort,
  writeCashflowSummaryAccounts,
  type CashflowSortKey,
} from '../../storage';
import type { ScheduleEntry } from '../../common/schedule';
import { SlidePanel } from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { TransferForm } from '../../transfers/TransferForm';
import { TransferMonthEditor } from '../../transfers/TransferMonthEditor';
import { AddOneTimeForm } from './AddOneTimeForm';
import { BillMonthEditor } from './BillMonthEditor';
import { isComputedCardPayment } from './billRules';
import { ChecklistItem } from './Checklist';
import { PayDifferentDialog } from './PayDifferentDialog';
import { IncomeStreamMonthEditor, OneTimeItemEditor } from './RowEditors';
import { SpendingPanel } from './SpendingPanel';
import { Stepper } from './Stepper';
import {
  addOpens,
  buildSections,
  completionArgs,
  forecastLastMonth,
  isCompleted,
  monthKind,
  sectionPending,
  rowOpens,
  statusLine,
  tickMode,
  type EventType,
  withinForecast,
} from './rules';
import { SummaryCard } from './SummaryCard';
import './cash-flow.css';
import { PlusMark } from './PlusMark';

// The month and year drop-downs, from January 2000 to the forecast's last
// month: a step or a year past it lands on that month, and a step that would
// lead nowhere is switched off.
function MonthChooser({
  month,
  onChange,
  lastMonth,
}: {
  month: string;
  onChange: (m: string) => void;
  lastMonth: string;
}) {
  const year = Number(month.slice(0, 4));
  const mm = Number(month.slice(5, 7));
  const lastYear = Number(lastMonth.slice(0, 4));
  const lastMm = Number(lastMonth.slice(5, 7));
  const monthSelect = useRef<HTMLSelectElement>(null);
  const yearSelect = useRef<HTMLSelectElement>(null);
  // The step button last used: when its step reached the end, it is switched
  // off under the keyboard, which then moves to the drop-down it steps.
  const stepped = useRef<{ button: HTMLButtonElement; select: RefObject<HTMLSelectElement | null> } | null>(
    null,
  );
  useLayoutEffect(() => {
    const last = stepped.current;
    stepped.current = null;
    if (last?.button.disabled) last.select.current?.focus();
  }, [month]);
  const at = (y: number, m: number) => {
    if (m < 1) {
      y -= 1;
      m = 12;
    } else if (m > 12) {
      y += 1;
      m = 1;
    }
    if (y < 2000 || y > lastYear) return;
    onChange(withinForecast(`${y}-${String(m).padStart(2, '0')}-01`, lastMonth));
  };
  const step =
    (select: RefObject<HTMLSelectElement | null>, y: number, m: number) =>
    (e: ReactMouseEvent<HTMLButtonElement>) => {
      stepped.current = { button: e.currentTarget, select };
      at(y, m);
    };
  const atFirstYear = year <= 2000;
  const atLastYear = year >= lastYear;
  const years: number[] = [];
  for (let y = lastYear; y >= 2000; y--) years.push(y);
  return (
    <div className="cf-month-chooser">
      {/* Each stepper (its arrows round its list) wraps as one. */}
      <Stepper
        unit="month"
        selectRef={monthSelect}
        value={mm}
        options={MONTH_NAMES.slice(0, year === lastYear ? lastMm : 12).map((n, i) => ({
          value: i + 1,
          label: n,
        }))}
        onPick={(m) => at(year, m)}
        onPrevious={step(monthSelect, year, mm - 1)}
        onNext={step(monthSelect, year, mm + 1)}
        atFirst={atFirstYear && mm <= 1}
        atLast={atLastYear && mm >= lastMm}
      />
      <Stepper
        unit="year"
        selectRef={yearSelect}
        value={year}
        options={years.map((y) => ({ value: y, label: String(y) }))}
        onPick={(y) => at(y, mm)}
        onPrevious={step(yearSelect, year - 1, mm)}
        onNext={step(yearSelect, year + 1, mm)}
        atFirst={atFirstYear}
        atLast={atLastYear}
      />
    </div>
  );
}

type Panel =
  | { kind: 'edit'; type: EventType; row: ThisMonthRow }
  | { kind: 'whole'; transfer: TransferRecord }
  | { kind: 'newTransfer' }
  | { kind: 'spending'; row: ThisMonthRow }
  | { kind: 'pay'; row: ThisMonthRow }
  | null;

interface DeleteAsk {
  title: string;
  what: string;
  id: number;
  notes: string[];
  confirmLabel: string;
  toast: string;
}

const addText = (type: EventType) =>
  type === 'transfer'
    ? 'Add a transfer'
    : `Add a one-time ${type === 'one_time_income' ? 'income event' : 'expense'}`;

const EDIT_TITLES: Record<EventType, string> = {
  bill: 'Edit bill',
  income: 'Edit income stream',
  one_time_income: 'Edit income event',
  one_time_expense: 'Edit expense',
  transfer: 'Edit transfer',
};

const ORDER_WORDS: Record<CashflowSortKey, Record<'asc' | 'desc', string>> = {
  label: { asc: 'A to Z', desc: 'Z to A' },
  amount: { asc: 'smallest first', desc: 'largest first' },
};

export default function CashFlowView() {
  const { state, refreshWorld, notify, navigateTo, consumeNav } = useApp();
  const apiClient = useApi();
  const change = useChange();
  const nav = useNavParams('cashflow');
  const current = currentMonth();
  const lastMonth = forecastLastMonth(state.projection, state.settings?.projection_end_year, current);
  const [month, setMonthState] = useState(() =>
    typeof nav.month === 'string' && /^\d{4}-\d{2}/.test(nav.month)
      ? withinForecast(`${nav.month.slice(0, 7)}-01`, lastMonth)
      : current,
  );
  const [answer, setAnswer] = useState<ThisMonthAnswer | null>(null);
  const [loading, setLoading] = useState(true);
  // Why the month could not be read: its rows are not drawn then.
  const [failed, setFailed] = useState<string | null>(null);
  const [unlocked, setUnlocked] = useState(false);
  const [oneTimeOnly, setOneTimeOnly] = useState(false);
  const [sort, setSortState] = useState(() => readCashflowSort());
  const [summaryIds, setSummaryIds] = useState(() => readCashflowSummaryAccounts());
  // A navigation may ask for the one-time income form at once, filled in.
  const [adding, setAdding] = useState<'one_time_income' | 'one_time_expense' | null>(() =>
    nav.addOneTime ? 'one_time_income' : null,
  );
  const [addingPrefill, setAddingPrefill] = useState<{
    label: string;
    accountId: number | null;
    amount?: number | null;
  } | null>(() => {
    const a = nav.addOneTime as
      { label?: string; accountId?: number | null; amount?: number | null } | undefined;
    return a ? { label: a.label ?? '', accountId: a.accountId ?? null, amount: a.amount ?? null } : null;
  });
  useEffect(() => {
    if (nav.addOneTime) consumeNav('cashflow', 'addOneTime');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const [transfers, setTransfers] = useState<TransferRecord[]>([]);
  const [schedules, setSchedules] = useState<Record<number, ScheduleEntry[]>>({});
  const [panel, setPanel] = useState<Panel>(null);
  const [deleting, setDeleting] = useState<DeleteAsk | null>(null);
  const shown = useRef(month);
  const accounts = state.accounts as AccountRecord[];

  const setMonth = (m: string) => {
    shown.current = m;
    setMonthState(m);
    setUnlocked(false);
  };

  // An answer is applied only while its month is still the one shown, so a
  // late answer never puts one month's rows under another month's header.
  // `reading` says how the read is shown: 'open' (a month opened or read
  // again after a failure) puts the spinner in place of the rows; 'change'
  // (after a change made here) leaves the rows drawn until the answer redraws
  // them, so the row the keyboard was on keeps it; 'tick' reads the month
  // alone (the transfers and the schedule rows stay as they are) and a failed
  // read leaves the rows as they were.
  const load = useCallback(
    async (reading: 'open' | 'change' | 'tick') => {
      const m = shown.current;
      const silent = reading === 'tick';
      const withLists = reading !== 'tick';
      if (reading === 'open') {
        setLoading(true);
        setFailed(null);
      }
      const settle = <T,>(p: Promise<T>) =>
        p.then(
          (value) => ({ ok: true as const, value }),
          (e: unknown) => ({ ok: false as const, why: toFrontendError(e).message }),
        );
      // The month's rows and the lists its editors read arrive together, so a
      // row is never drawn half-updated.
      const [a, listRead, entriesRead] = await Promise.all([
        settle(apiClient.getThisMonth(m) as Promise<ThisMonthAnswer>),
        withLists ? settle(apiClient.listTransfers(null) as Promise<TransferRecord[]>) : null,
        withLists ? settle(apiClient.getAllBillSchedules() as Promise<ScheduleEntry[]>) : null,
      ]);
      if (shown.current !== m) return;
      const why = [a, listRead, entriesRead].find((r) => r !== null && !r.ok);
      if (why && !why.ok && !silent) {
        setFailed(why.why);
        setAnswer(null);
        setLoading(false);
        return;
      }
      if (a.ok) setAnswer(a.value);
      if (!silent) {
        setFailed(null);
        setLoading(false);
      }
      const list = listRead?.ok ? (listRead.value ?? []) : null;
      const entries = entriesRead?.ok ? (entriesRead.value ?? []) : null;
      if (list !== null) setTransfers(list);
      if (entries !== null) {
        const byBill: Record<number, ScheduleEntry[]> = {};
        for (const e of entries) (byBill[Number(e.bill_id)] ??= []).push(e);
        setSchedules(byBill);
      }
    },
    [apiClient],
  );

  useEffect(() => {
    shown.current = month;
    void load('open');
  }, [month, load]);

  // A forecast that grows shorter (a new end year, or the projection arriving)
  // takes the month shown back within it.
  useEffect(() => {
    if (month > lastMonth) setMonth(lastMonth);
  }, [month, lastMonth]);

  const kind = monthKind(month, current);
  const mode = tickMode(kind, unlocked);
  const future = kind === 'next' || kind === 'future';
  const sections = useMemo(
    () => (answer ? buildSections(answer, accounts, sort, oneTimeOnly) : []),
    [answer, accounts, sort, oneTimeOnly],
  );
  const hasRows = sections.some((s) => s.rows.length > 0);

  const onTick = useStableCallback(async (type: EventType, row: ThisMonthRow) => {
    const { occurrence, amount } = completionArgs(
      type,
      row,
      isComputedCardPayment(row, accounts, state.bills),
    );
    const ticked = await change(async () => {
      if (isCompleted(row)) await apiClient.markIncomplete(type, row.id, month, occurrence);
      else await apiClient.markComplete(type, row.id, month, occurrence, amount);
      await load('tick');
    });
    // The store's lists and the projection once the tick is drawn; a row
    // deleted behind the page goes from the month.
    if (ticked.ok) void refreshWorld([]);
    else if (ticked.gone) changed();
  });

  const closePanel = () => setPanel(null);
  // Every change made here but a tick reads the month again with its lists,
  // refreshes the store and says what happened.
  // (A change refused because its item is already gone says that instead.)
  const changed = (toast?: string) => {
    setPanel(null);
    setAdding(null);
    void load('change');
    void refreshWorld();
    if (toast !== undefined) notify(toast);
  };
  // A row's panel deleted its item, or found it already gone.
  const deletedInPanel = (gone?: string) => {
    changed(gone === undefined ? 'Deleted' : undefined);
    if (gone !== undefined) notify(gone, 'error');
  };
  const startAdding = (type: EventType) => {
    setAddingPrefill(null);
    if (type === 'transfer') setPanel({ kind: 'newTransfer' });
    else setAdding(type as 'one_time_income' | 'one_time_expense');
  };

  const onEdit = useStableCallback((type: EventType, row: ThisMonthRow) => {
    if (rowOpens(type, row, kind === 'current') === 'spending-panel') setPanel({ kind: 'spending', row });
    else setPanel({ kind: 'edit', type, row });
  });
  const onDelete = useStableCallback((type: EventType, row: ThisMonthRow) => {
    const label = String(row.label ?? '');
    setDeleting({
      title: `Delete "${label}"?`,
      what: type,
      id: row.id,
      notes: ['This cannot be undone.'],
      confirmLabel: `Delete ${label}`,
      toast: 'Deleted',
    });
  });
  const askDeleteTransfer = (t: TransferRecord) => {
    const label = String(t.label ?? '');
    setDeleting({
      title: `Delete "${label}"?`,
      what: 'transfer',
      id: t.id,
      notes: ['This deletes the whole transfer, not just this month. This cannot be undone.'],
      confirmLabel: `Delete ${label}`,
      toast: 'Transfer deleted',
    });
  };
  const onToggleLock = useStableCallback(async (row: ThisMonthRow) => {
    const toggled = await change(() => apiClient.toggleBillLock(row.id));
    if (!toggled.ok) return; // the badge stays as it was
    void load('change');
    void refreshWorld();
  });
  const onPayDifferent = useStableCallback((row: ThisMonthRow) => setPanel({ kind: 'pay', row }));
  const editTransfer = (id: number) => {
    const row = answer?.transfers?.find((t) => t.id === id);
    if (row) setPanel({ kind: 'edit', type: 'transfer', row });
  };

  const sortBy = (key: CashflowSortKey) => {
    const next = { key, dir: sort.key === key && sort.dir === 'asc' ? ('desc' as const) : ('asc' as const) };
    writeCashflowSort(next);
    setSortState(next);
  };
  // The arrow shows the order to the eye; the words say it to a screen reader.
  // The button holds them in one span, as one piece of its text.
  const arrow = (key: CashflowSortKey) => (
    <>
      <span aria-hidden="true">{sort.key === key ? (sort.dir === 'asc' ? ' ↑' : ' ↓') : ''}</span>
      {sort.key === key ? (
        <span className="visually-hidden">{`, sorted ${ORDER_WORDS[key][sort.dir]}`}</span>
      ) : null}
    </>
  );

  return (
    <div className="cashflow">
      <header className="view-header cf-header">
        <h1 className="view-title">Cash Flow</h1>
        <div className="cf-controls">
          <MonthChooser month={month} onChange={setMonth} lastMonth={lastMonth} />
          <Button variant="secondary" size="sm" onClick={() => setMonth(current)}>
            Today
          </Button>
          <button
            type="button"
            className={`btn btn-sm ${sort.key === 'label' ? 'btn-primary' : 'btn-ghost'}`}
            title="Sort by name"
            onClick={() => sortBy('label')}
          >
            <span>A-Z{arrow('label')}</span>
          </button>
          <button
            type="button"
            className={`btn btn-sm ${sort.key === 'amount' ? 'btn-primary' : 'btn-ghost'}`}
            title="Sort by amount"
            onClick={() => sortBy('amount')}
          >
            <span>${arrow('amount')}</span>
          </button>
          <Button variant="ghost" size="sm" onClick={() => setOneTimeOnly((x) => !x)}>
            {oneTimeOnly ? 'All events' : 'One-time only'}
          </Button>
        </div>
      </header>
      <h2 className="cf-month-title">{formatMonthLong(month)}</h2>
      {!loading && answer ? <p className="cf-status">{statusLine(kind, month, answer)}</p> : null}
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
          ) : failed !== null || !answer ? (
            <LoadFailure message={failed ?? NOT_ANSWERING} onRetry={() => void load('open')} />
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
              {sections.map((s) => (
                <section key={s.key} className="card cf-section" aria-label={s.title}>
                  <header className="cf-section-head">
                    <h3>{s.title}</h3>
                    {kind === 'current' && s.rows.length > 0 && sectionPending(s, answer) !== null ? (
                      <span className="muted">{sectionPending(s, answer)}</span>
                    ) : null}
                    {s.canAdd && s.rows.length > 0 ? (
                      <button
                        type="button"
                        className="icon-button"
                        title={s.type === 'transfer' ? 'Add transfer' : 'Add one-time event'}
                        aria-label={addText(s.type)}
                        {...opener(addOpens(s.type))}
                        onClick={() => startAdding(s.type)}
                      >
                        <PlusMark />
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
                          accounts={accounts}
                          bills={state.bills}
                          month={month}
                          isCurrentMonth={kind === 'current'}
                          entries={s.type === 'bill' ? schedules[r.id] : undefined}
                          transferChanges={
                            s.type === 'transfer' ? transfers.find((t) => t.id === r.id)?.changes : undefined
                          }
                          onEdit={onEdit}
                          onDelete={onDelete}
                          onToggleLock={onToggleLock}
                          onPayDifferent={onPayDifferent}
                        />
                      ))}
                    </ul>
                  ) : (
                    // An empty section that can add is this one button, which
                    // says in words what it adds.
                    <button
                      type="button"
                      className="icon-button cf-add-first"
                      title={s.type === 'transfer' ? 'Add transfer' : 'Add one-time event'}
                      {...opener(addOpens(s.type))}
                      onClick={() => startAdding(s.type)}
                    >
                      <PlusMark /> {addText(s.type)}
                    </button>
                  )}
                </section>
              ))}
            </>
          )}
        </div>
        {!loading && answer ? (
          <SummaryCard
            answer={answer}
            accounts={accounts}
            defaultId={state.settings?.default_account_in_use}
            month={month}
            kind={kind}
            stored={summaryIds}
            onChoose={(ids) => {
              writeCashflowSummaryAccounts(ids);
              setSummaryIds(ids);
            }}
            onEditTransfer={editTransfer}
          />
        ) : null}
      </div>
      {adding ? (
        <AddOneTimeForm
          type={adding}
          month={month}
          initialLabel={addingPrefill?.label}
          initialAccountId={addingPrefill?.accountId}
          initialAmount={addingPrefill?.amount}
          onClose={() => {
            setAdding(null);
            setAddingPrefill(null);
          }}
          onSaved={() => {
            setAddingPrefill(null);
            changed('Event added');
          }}
        />
      ) : null}
      {panel?.kind === 'newTransfer' ? (
        <SlidePanel dialog="new-transfer" title="New transfer" onClose={closePanel}>
          <TransferForm
            month={month}
            accounts={accounts}
            onSaved={() => changed('Transfer added')}
            onCancel={closePanel}
          />
        </SlidePanel>
      ) : null}
      {panel?.kind === 'whole' ? (
        <SlidePanel dialog="edit-transfer" title="Edit transfer" onClose={closePanel}>
          <TransferForm
            initial={panel.transfer}
            month={month}
            accounts={accounts}
            onSaved={() => changed('Transfer updated')}
            onCancel={closePanel}
            onDelete={() => askDeleteTransfer(panel.transfer)}
            deleteOpens="delete-cash-flow-item"
          />
        </SlidePanel>
      ) : null}
      {panel?.kind === 'edit' ? (
        <EditPanel
          panel={panel}
          transfers={transfers}
          title={
            panel.type === 'transfer'
              ? transfers.find((t) => t.id === panel.row.id)?.frequency === 'once'
                ? 'Edit transfer'
                : 'Change this month'
              : EDIT_TITLES[panel.type]
          }
          onClose={closePanel}
          render={(p) => {
            if (p.type === 'bill')
              return (
                <BillMonthEditor
                  bill={p.row}
                  accounts={accounts}
                  bills={state.bills}
                  month={month}
                  isFuture={future}
                  isPast={kind === 'past'}
                  onSave={() => changed('Changes saved')}
                  onClose={closePanel}
                  onConfigure={() => {
                    setPanel(null);
                    navigateTo('bills', { editBillId: p.row.id });
                  }}
                />
              );
            if (p.type === 'income')
              return (
                <IncomeStreamMonthEditor
                  row={p.row}
                  month={month}
                  onSave={() => changed('Changes saved')}
                  onClose={closePanel}
                  onAddOneTime={(label, accountId) => {
                    setPanel(null);
                    setAddingPrefill({ label, accountId });
                    setAdding('one_time_income');
                  }}
                  onDeleted={deletedInPanel}
                />
              );
            if (p.type === 'one_time_income' || p.type === 'one_time_expense')
              return (
                <OneTimeItemEditor
                  row={p.row}
                  type={p.type}
                  month={month}
                  onSave={() => changed('Changes saved')}
                  onClose={closePanel}
                  onDeleted={deletedInPanel}
                />
              );
            const t = transfers.find((x) => x.id === p.row.id);
            if (!t) return <p className="muted">Loading…</p>;
            if (t.frequency === 'once')
              return (
                <TransferForm
                  initial={t}
                  month={month}
                  accounts={accounts}
                  onSaved={() => changed('Transfer updated')}
                  onCancel={closePanel}
                  onDelete={() => askDeleteTransfer(t)}
                  deleteOpens="delete-cash-flow-item"
                />
              );
            return (
              <TransferMonthEditor
                row={p.row as unknown as TransferMonthRow}
                transfer={t}
                month={month}
                isPast={kind === 'past'}
                accounts={accounts}
                onSave={() => changed('Transfer updated')}
                onWhole={() => setPanel({ kind: 'whole', transfer: t })}
                onDelete={() => askDeleteTransfer(t)}
                deleteOpens="delete-cash-flow-item"
                wholeOpens="edit-transfer"
                onClose={closePanel}
              />
            );
          }}
        />
      ) : null}
      {panel?.kind === 'spending' ? (
        <SpendingPanel
          bill={panel.row}
          month={month}
          onClose={closePanel}
          onChanged={() => {
            void load('change');
            void refreshWorld();
          }}
        />
      ) : null}
      {panel?.kind === 'pay' ? (
        <PayDifferentDialog
          row={panel.row}
          month={month}
          accounts={accounts}
          onSave={() => changed('Payment updated')}
          onClose={closePanel}
        />
      ) : null}
      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-cash-flow-item"
          title={deleting.title}
          deletion={{ what: deleting.what, id: deleting.id }}
          notes={deleting.notes}
          confirmLabel={deleting.confirmLabel}
          onConfirm={async () => {
            const { what, id } = deleting;
            const deleted = await change(() =>
              what === 'transfer'
                ? apiClient.deleteTransfer(id)
                : what === 'one_time_income'
                  ? apiClient.deleteOneTimeIncome(id)
                  : apiClient.deleteOneTimeExpense(id),
            );
            if (!deleted.ok && !deleted.gone) return; // the confirmation stays open
            setDeleting(null);
            changed(deleted.ok ? deleting.toast : undefined);
          }}
          onCancel={() => setDeleting(null)}
        />
      ) : null}
    </div>
  );
}

// The editor panel of a clicked row; it focuses only a control marked for it.
function EditPanel({
  panel,
  title,
  onClose,
  render,
}: {
  panel: { type: EventType; row: ThisMonthRow };
  transfers: TransferRecord[];
  title: string;
  onClose: () => void;
  render: (p: { type: EventType; row: ThisMonthRow }) => React.ReactNode;
}) {
  return (
    <SlidePanel dialog="edit-row" title={title} onClose={onClose} focus="none">
      {render(panel)}
    </SlidePanel>
  );
}
