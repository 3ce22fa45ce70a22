// The Bills view: the plan's recurring bills, sortable by name or amount,
// with their forms, seasonal amounts and scheduled payment changes.
import type { AccountRecord } from '../../api/records';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { useChange } from '../../common/change';
import { defaultAccount } from '../../common/accounts';
import { currentMonth, formatMonthLong, FREQUENCY_LABELS } from '../../common/format';
import { setByPayoffPlan } from '../../common/payoff';
import { useStableCallback } from '../../common/memo';
import type { ScheduleEntry } from '../../common/schedule';
import {
  Badge,
  Button,
  DataTable,
  HelpBlock,
  opener,
  SlidePanel,
  ViewHeader,
  type Column,
} from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { DeleteZone, EndDialog, markThisMonthDone } from '../../items';
import { useApi } from '../../shell/apiContext';
import { useApp, useNavParams } from '../../shell/store';
import { readBillsSort, writeBillsSort, type BillsSortKey } from '../../storage';
import { BillForm } from './BillForm';
import {
  billAmountMonth,
  billAmountText,
  cardOwner,
  escalationBadge,
  hasScheduledChanges,
  isCardPaymentBill,
  listedBills,
  nextSort,
  sortBills,
  sortMark,
  type BillLike,
} from './billRules';
import { SchedulePanel } from './SchedulePanel';
import { groupByBill, removalTitle } from './scheduleRules';
import { SeasonalAmountsEditor } from './SeasonalAmountsEditor';
import './bills.css';

type Panel =
  | { kind: 'create' }
  | { kind: 'edit'; bill: BillLike }
  | { kind: 'schedule'; bill: BillLike }
  | { kind: 'seasonal'; bill: BillLike }
  | null;

const CARD_HINT = 'This payment belongs to its account: to stop it, close the account on the Accounts page.';

function panelTitle(panel: NonNullable<Panel>): string {
  switch (panel.kind) {
    case 'create':
      return 'New bill';
    case 'edit':
      return 'Edit bill';
    case 'schedule':
      return `Scheduled payment changes — ${panel.bill.label}`;
    case 'seasonal':
      return `Seasonal amounts — ${panel.bill.label}`;
  }
}

const Muted = ({ children }: { children: string }) => <span className="muted">{children}</span>;

export default function BillsView() {
  const api = useApi();
  const { state, refreshWorld, reloadLists, readLists, notify, consumeNav, navigateTo } = useApp();
  const change = useChange();
  const nav = useNavParams('bills');
  const accounts = state.accounts as AccountRecord[];
  const bills = state.bills as BillLike[];
  const defaultId = defaultAccount(state.accounts, state.settings)?.id ?? null;
  const [sort, setSort] = useState(readBillsSort);
  const [panel, setPanel] = useState<Panel>(null);
  const [ending, setEnding] = useState<BillLike | null>(null);
  const [deleting, setDeleting] = useState<BillLike | null>(null);
  const [removing, setRemoving] = useState<{ bill: BillLike; entry: ScheduleEntry } | null>(null);
  const [schedules, setSchedules] = useState<Map<number, ScheduleEntry[]>>(new Map());
  const mounted = useRef(true);
  // The editor opened by a navigation: once per creation of the view.
  const openedFromNav = useRef(false);
  const navPanelOpen = useRef(false);

  const readSchedules = useCallback(async () => {
    const rows = await api.getAllBillSchedules();
    if (mounted.current && Array.isArray(rows)) setSchedules(groupByBill(rows as ScheduleEntry[]));
  }, [api]);
  // A failed read after a save keeps the groups already shown, and says so.
  const loadSchedules = useCallback(() => readAgain(readSchedules, notify), [readSchedules, notify]);
  // Opening the view reads the bills again with their schedule rows: the
  // amounts shown follow the month they are for.
  const firstRead = useCallback(
    () => Promise.all([readSchedules(), readLists(['bills'])]),
    [readSchedules, readLists],
  );
  const load = useViewLoad(firstRead);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const editBillId = nav.editBillId;
  useEffect(() => {
    if (openedFromNav.current || editBillId === undefined || editBillId === null) return;
    const bill = bills.find((b) => b.id === Number(editBillId));
    if (!bill) return;
    openedFromNav.current = true;
    navPanelOpen.current = true;
    setPanel({ kind: 'edit', bill });
  }, [editBillId, bills]);

  const closePanel = () => {
    setPanel(null);
    // Once that editor is closed, a later visit to the view does not open it again.
    if (navPanelOpen.current) {
      navPanelOpen.current = false;
      consumeNav('bills', 'editBillId');
    }
  };

  const changeSort = useStableCallback((key: BillsSortKey) => {
    const next = nextSort(sort, key);
    setSort(next);
    writeBillsSort(next);
  });

  const add = async (body: Record<string, unknown>, answer: number) => {
    const created = (await api.createBill(body)) as BillLike;
    // The bill exists from here on: its row is drawn and the form closes
    // whatever happens to the tick, so a second Save cannot create it again.
    // The list is read back rather than drawn from the answer, which lacks
    // what the list works out (a card payment's amount).
    await reloadLists(['bills']);
    closePanel();
    const tick = await markThisMonthDone(api, 'bill', created.id, String(body.frequency), answer);
    // After the tick, so the projection counts it.
    void refreshWorld([]);
    if (tick) notify(`Bill added, but this month could not be marked as paid: ${tick}`, 'error');
    else notify('Bill added');
  };

  const update = (bill: BillLike) => async (body: Record<string, unknown>) => {
    await api.updateBill(bill.id, body);
    await refreshWorld();
    notify('Bill updated');
    closePanel();
  };

  const end = (bill: BillLike) => async (month: string | null) => {
    await api.updateBill(bill.id, { end_month: month });
    await refreshWorld();
    notify(month ? `${bill.label} ends after ${formatMonthLong(month)}` : `${bill.label} keeps going`);
    setEnding(null);
  };

  const remove = async (bill: BillLike) => {
    const deleted = await change(() => api.deleteBill(bill.id), {
      say: (said) => notify(`Could not delete ${bill.label}: ${said}`, 'error'),
    });
    if (!deleted.ok && !deleted.gone) return;
    setDeleting(null);
    closePanel();
    await refreshWorld();
    if (deleted.ok) notify('Bill deleted');
  };

  const removeEntry = async (entry: ScheduleEntry) => {
    const removed = await change(() => api.deleteScheduleEntry(Number(entry.id)), {
      say: (said) => notify(`Could not remove the change: ${said}`, 'error'),
    });
    if (!removed.ok && !removed.gone) return;
    await loadSchedules();
    await refreshWorld();
    if (removed.ok) notify('Scheduled change removed');
    setRemoving(null);
  };

  // Kept while nothing they draw from changes, so a list read again after a
  // save draws only the rows that changed.
  const columns = useMemo((): Column<BillLike>[] => {
    const accountName = (id: number | null | undefined) => accounts.find((a) => a.id === id)?.name ?? null;
    const month = currentMonth();

    const sortHeader = (label: string, key: BillsSortKey) => (
      <button type="button" className="sort-header" onClick={() => changeSort(key)}>
        {label} {sortMark(sort, key)}
      </button>
    );

    // A click on a control inside a row does not also open the row.
    const inRow = (content: ReactNode) => (
      <span
        className="row-actions"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.stopPropagation()}
      >
        {content}
      </span>
    );

    return [
      {
        key: 'label',
        label: sortHeader('Bill', 'label'),
        render: (b) => {
          const owner = cardOwner(b, accounts);
          return (
            <>
              {b.label}
              {owner ? <span className="muted bill-owner"> for {owner.name}</span> : null}
            </>
          );
        },
      },
      {
        key: 'category',
        label: 'Category',
        render: (b) => (b.category ? b.category : <Muted>—</Muted>),
      },
      {
        key: 'amount',
        label: sortHeader('Amount', 'default_amount'),
        name: 'Amount',
        align: 'right',
        render: (b) => {
          const rise = escalationBadge(b.escalation_rate);
          const scheduled = hasScheduledChanges(schedules.get(b.id) ?? [], month);
          const from = billAmountMonth(b, month);
          return (
            <span className="bill-amount">
              <span className="amount">{billAmountText(b, accounts)}</span>
              {from ? <span className="muted bill-amount-month">{from}</span> : null}
              {rise ? <Badge variant="neutral">{rise}</Badge> : null}
              {scheduled
                ? inRow(
                    <button
                      type="button"
                      className="badge badge-info badge-button"
                      title="This bill has scheduled payment changes"
                      {...opener('bill-panel:schedule')}
                      onClick={() => setPanel({ kind: 'schedule', bill: b })}
                    >
                      ↑ scheduled
                    </button>,
                  )
                : null}
            </span>
          );
        },
      },
      {
        key: 'frequency',
        label: 'Frequency',
        render: (b) => FREQUENCY_LABELS[String(b.frequency)] ?? String(b.frequency ?? ''),
      },
      {
        key: 'flags',
        label: <span className="visually-hidden">Kind</span>,
        render: (b) => (
          <span className="badge-row">
            {b.is_envelope ? <Badge variant="info">Spending</Badge> : null}
            {b.is_seasonal ? <Badge variant="neutral">Seasonal</Badge> : null}
          </span>
        ),
      },
      {
        key: 'from',
        label: 'From account',
        render: (b) => accountName(b.pay_from_account_id ?? defaultId) ?? <Muted>—</Muted>,
      },
      {
        key: 'until',
        label: 'Until',
        render: (b) => (b.end_month ? formatMonthLong(b.end_month) : <Muted>Ongoing</Muted>),
      },
      {
        key: 'actions',
        label: <span className="visually-hidden">Actions</span>,
        render: (b) =>
          inRow(
            <>
              {b.is_seasonal ? (
                <Button
                  variant="ghost"
                  size="sm"
                  opens="bill-panel:seasonal"
                  onClick={() => setPanel({ kind: 'seasonal', bill: b })}
                >
                  Seasonal amounts
                </Button>
              ) : null}
              <Button
                variant="ghost"
                size="sm"
                opens="bill-panel:edit"
                onClick={() => setPanel({ kind: 'edit', bill: b })}
              >
                Edit
              </Button>
              {isCardPaymentBill(b, accounts) ? null : (
                <Button variant="ghost" size="sm" opens="end-bill" onClick={() => setEnding(b)}>
                  End…
                </Button>
              )}
            </>,
          ),
      },
    ];
  }, [accounts, schedules, sort, defaultId, changeSort]);

  const openBill = useCallback((bill: BillLike) => setPanel({ kind: 'edit', bill }), []);
  const rows = sortBills(listedBills(bills), sort);
  const panelBill = panel && panel.kind !== 'create' ? panel.bill : null;
  // The bill of the edit panel; the new-bill panel has none.
  const editing = panel?.kind === 'edit' ? panel.bill : null;

  return (
    <div className="view bills-view">
      <ViewHeader
        title="Regular bills"
        action={
          <Button opens="bill-panel:create" onClick={() => setPanel({ kind: 'create' })} icon="+">
            Add bill
          </Button>
        }
      />
      <HelpBlock viewKey="bills">
        <p>
          Bills are your recurring expenses: money that leaves your accounts on a schedule, like rent,
          utilities, insurance or subscriptions.
        </p>
        <p>
          Credit cards are accounts, not bills. The payment toward a card is a bill, and Merivane can generate
          it for you when you set the card up on the Accounts page.
        </p>
        <p>
          A spending envelope tracks variable spending, like groceries, against a monthly cap. An end month
          stops a bill at a future date, for example the last payment of a loan.
        </p>
      </HelpBlock>
      <ViewLoadGate load={load} held>
        <DataTable
          columns={columns}
          rows={rows}
          onRowClick={openBill}
          rowLabel={(b) => `Edit ${b.label}`}
          opens="bill-panel:edit"
          emptyText="No recurring bills yet — add one to start tracking your expenses."
        />
      </ViewLoadGate>
      {panel ? (
        <SlidePanel
          dialog="bill-panel"
          title={panelTitle(panel)}
          onClose={closePanel}
          width={panel.kind === 'create' || panel.kind === 'edit' ? 520 : 480}
          focus={panel.kind === 'create' ? 'first' : 'none'}
        >
          {panel.kind === 'create' || panel.kind === 'edit' ? (
            <>
              <BillForm
                key={editing?.id}
                bill={editing}
                accounts={accounts}
                defaultAccountId={defaultId}
                onSave={editing ? update(editing) : add}
                onCancel={closePanel}
                onChangeCardPayment={(card) => {
                  closePanel();
                  navigateTo('accounts', { paymentFor: card.id });
                }}
                setByPlan={editing ? setByPayoffPlan(schedules.get(editing.id) ?? [], currentMonth()) : false}
              />
              {editing ? (
                <DeleteZone
                  name={editing.label}
                  alternative="End"
                  hint={isCardPaymentBill(editing, accounts) ? CARD_HINT : undefined}
                  opens="delete-bill"
                  onDelete={() => setDeleting(editing)}
                />
              ) : null}
            </>
          ) : null}
          {panel.kind === 'schedule' && panelBill ? (
            <SchedulePanel
              bill={panelBill}
              entries={schedules.get(panelBill.id) ?? []}
              onRemove={(entry) => setRemoving({ bill: panelBill, entry })}
            />
          ) : null}
          {panel.kind === 'seasonal' && panelBill ? <SeasonalAmountsEditor bill={panelBill} /> : null}
        </SlidePanel>
      ) : null}

      {ending ? (
        <EndDialog
          dialog="end-bill"
          kind="bill"
          item={ending}
          onSave={end(ending)}
          onCancel={() => setEnding(null)}
        />
      ) : null}

      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-bill"
          title={`Delete "${deleting.label}"?`}
          deletion={{ what: 'bill', id: deleting.id }}
          notes={[
            "Only want to skip one month? In Cash Flow, change that month's amount to $0.00 instead.",
            'To stop paying this bill but keep its history, use End instead.',
            'This cannot be undone. You could add the bill again, but its past months (amounts and paid ticks) would not come back.',
          ]}
          confirmLabel={`Delete ${deleting.label}`}
          onCancel={() => setDeleting(null)}
          onConfirm={() => remove(deleting)}
        />
      ) : null}

      {removing ? (
        <DeleteConfirmDialog
          dialog="delete-bill-change"
          title={removalTitle(removing.bill.label, removing.entry)}
          deletion={{ what: 'schedule_entry', id: Number(removing.entry.id) }}
          notes={['This cannot be undone.']}
          confirmLabel="Remove this change"
          onCancel={() => setRemoving(null)}
          onConfirm={() => removeEntry(removing.entry)}
        />
      ) : null}
    </div>
  );
}
