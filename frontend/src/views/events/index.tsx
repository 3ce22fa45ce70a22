// The Events view: what happens once (income events, planned expenses) and
// the milestones the charts mark.
import { useCallback, useState } from 'react';
import {
  type AccountRecord,
  isLive,
  type MilestoneRecord,
  type OneTimeItemRecord,
  type SandboxRecord,
} from '../../api/records';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { defaultAccount } from '../../common/accounts';
import { formatMoney, formatMonthLong } from '../../common/format';
import {
  Badge,
  Button,
  ConfirmDialog,
  DataTable,
  HelpBlock,
  SectionHeader,
  SlidePanel,
  ViewHeader,
  type Column,
} from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { useChange } from '../../common/change';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { MilestoneForm } from './MilestoneForm';
import { OneTimeForm } from './OneTimeForm';
import { milestoneWhen, type OneTimeType } from './rules';
import { YearGroupedTable } from './YearGroupedTable';
import './events.css';

type Panel =
  | { kind: OneTimeType; item: OneTimeItemRecord | null }
  | { kind: 'milestone'; item: MilestoneRecord | null }
  | null;

const TITLES = {
  income: ['New income event', 'Edit income event'],
  expense: ['New planned expense', 'Edit planned expense'],
  milestone: ['New milestone', 'Edit milestone'],
} as const;

const asRows = <T,>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

export default function EventsView() {
  const api = useApi();
  const { state, runProjection, notify } = useApp();
  const change = useChange();
  const accounts = state.accounts as AccountRecord[];
  const fallback = defaultAccount(accounts, state.settings);

  const [incomes, setIncomes] = useState<OneTimeItemRecord[]>([]);
  const [expenses, setExpenses] = useState<OneTimeItemRecord[]>([]);
  const [milestones, setMilestones] = useState<MilestoneRecord[]>([]);
  const [sandboxes, setSandboxes] = useState<SandboxRecord[]>([]);
  const [panel, setPanel] = useState<Panel>(null);
  const [deleting, setDeleting] = useState<{
    type: OneTimeType;
    item: OneTimeItemRecord;
  } | null>(null);
  const [deletingMilestone, setDeletingMilestone] = useState<MilestoneRecord | null>(null);

  // Each list read again after a save: a failed read keeps what it showed,
  // and says so.
  const loadIncomes = useCallback(
    () => readAgain(async () => setIncomes(asRows(await api.listOneTimeIncome(null))), notify),
    [api, notify],
  );
  const loadExpenses = useCallback(
    () => readAgain(async () => setExpenses(asRows(await api.listOneTimeExpenses(null))), notify),
    [api, notify],
  );
  const loadMilestones = useCallback(
    () => readAgain(async () => setMilestones(asRows(await api.listMilestones())), notify),
    [api, notify],
  );

  const readAll = useCallback(async () => {
    // The sessions name the "Shows on" badges and the "Show on" choices.
    const [inc, exp, ms, sb] = await Promise.all([
      api.listOneTimeIncome(null),
      api.listOneTimeExpenses(null),
      api.listMilestones(),
      api.listSandboxes(),
    ]);
    setIncomes(asRows(inc));
    setExpenses(asRows(exp));
    setMilestones(asRows(ms));
    setSandboxes(asRows(sb));
  }, [api]);
  const load = useViewLoad(readAll);

  const saveOneTime =
    (type: OneTimeType, item: OneTimeItemRecord | null) => async (body: Record<string, unknown>) => {
      if (type === 'income') {
        if (item) await api.updateOneTimeIncome(item.id, body);
        else await api.createOneTimeIncome(body);
        await loadIncomes();
      } else {
        if (item) await api.updateOneTimeExpense(item.id, body);
        else await api.createOneTimeExpense(body);
        await loadExpenses();
      }
      void runProjection();
      setPanel(null);
      const noun = type === 'income' ? 'Income event' : 'Expense';
      notify(`${noun} ${item ? 'updated' : 'added'}`);
    };

  const saveMilestone = (item: MilestoneRecord | null) => async (body: Record<string, unknown>) => {
    if (item) await api.updateMilestone(item.id, body);
    else await api.createMilestone(body);
    await loadMilestones();
    setPanel(null);
    notify(item ? 'Milestone updated' : 'Milestone added');
  };

  const deleteOneTime = async () => {
    if (!deleting) return;
    const { type, item } = deleting;
    const deleted = await change(() =>
      type === 'income' ? api.deleteOneTimeIncome(item.id) : api.deleteOneTimeExpense(item.id),
    );
    if (!deleted.ok && !deleted.gone) return; // the confirmation stays open
    setDeleting(null);
    if (type === 'income') await loadIncomes();
    else await loadExpenses();
    void runProjection();
    if (deleted.ok) notify('Deleted');
  };

  const deleteMilestone = async () => {
    if (!deletingMilestone) return;
    const deleted = await change(() => api.deleteMilestone(deletingMilestone.id));
    if (!deleted.ok) return; // the confirmation stays open
    setDeletingMilestone(null);
    await loadMilestones();
    notify('Deleted');
  };

  // `asks`: the dialog that asks before the delete.
  const opensActions = (label: string, onEdit: () => void, onDelete: () => void, asks: string) => (
    <span className="row-actions">
      <Button variant="ghost" size="sm" opens="event-panel" onClick={onEdit} ariaLabel={`Edit ${label}`}>
        Edit
      </Button>
      <Button variant="danger" size="sm" opens={asks} onClick={onDelete} ariaLabel={`Delete ${label}`}>
        Delete
      </Button>
    </span>
  );

  const oneTimeColumns = (type: OneTimeType): Column<OneTimeItemRecord>[] => [
    { key: 'label', label: 'Label', render: (r) => r.label },
    {
      key: 'amount',
      label: 'Amount',
      align: 'right',
      render: (r) => <span className="mono">{formatMoney(r.amount)}</span>,
    },
    {
      key: 'month',
      label: 'Month',
      render: (r) => formatMonthLong(r.planned_month),
    },
    {
      key: 'actions',
      label: <span className="visually-hidden">Actions</span>,
      render: (r) =>
        opensActions(
          String(r.label),
          () => setPanel({ kind: type, item: r }),
          () => setDeleting({ type, item: r }),
          'delete-event',
        ),
    },
  ];

  const sandboxLabel = (id: unknown) => sandboxes.find((s) => s.id === id)?.label ?? 'Zareruz';
  const milestoneColumns: Column<MilestoneRecord>[] = [
    {
      key: 'emoji',
      label: <span className="visually-hidden">Emoji</span>,
      render: (m) => <span className="milestone-emoji">{m.emoji || '🚩'}</span>,
    },
    { key: 'label', label: 'Label', render: (m) => m.label },
    { key: 'month', label: 'Month', render: (m) => milestoneWhen(m) },
    {
      key: 'shows',
      label: 'Shows on',
      render: (m) =>
        isLive(m) ? (
          <Badge variant="info">Dashboard</Badge>
        ) : (
          <Badge variant="warning">{sandboxLabel(m.sandbox_session_id)}</Badge>
        ),
    },
    {
      key: 'actions',
      label: <span className="visually-hidden">Actions</span>,
      render: (m) =>
        opensActions(
          String(m.label),
          () => setPanel({ kind: 'milestone', item: m }),
          () => setDeletingMilestone(m),
          'delete-milestone',
        ),
    },
  ];

  const closePanel = () => setPanel(null);
  // The button that opens the panel of a new item of that kind.
  const addButton = (kind: NonNullable<Panel>['kind'], text: string, variant?: 'secondary') => (
    <Button variant={variant} opens="event-panel" onClick={() => setPanel({ kind, item: null })} icon="+">
      {text}
    </Button>
  );

  return (
    <div className="view events-view">
      <ViewHeader title="Income events" action={addButton('income', 'Add income event')} />
      <HelpBlock viewKey="events">
        <p>
          Events are one-time moments: they land in the forecast in their month and do not repeat. Income
          events are money coming in once, such as a bonus or a gift; planned expenses are big or irregular
          costs, such as a trip or a new roof.
        </p>
        <p>Events flow into the Cash Flow view and into the balance projection.</p>
      </HelpBlock>
      <ViewLoadGate load={load}>
        <YearGroupedTable
          columns={oneTimeColumns('income')}
          rows={incomes}
          emptyText="No income events yet — add a bonus, gift, or one-time deposit."
        />

        <SectionHeader title="Planned expenses" action={addButton('expense', 'Add expense', 'secondary')} />
        <YearGroupedTable
          columns={oneTimeColumns('expense')}
          rows={expenses}
          emptyText="No planned expenses — add a trip, renovation, or big purchase."
        />

        <SectionHeader title="Milestones" action={addButton('milestone', 'Add milestone', 'secondary')} />
        <p className="section-note">
          Life markers that appear on your forecast charts — graduation, retirement, a move, a wedding. They
          don&apos;t change any numbers; they give your timeline context.
        </p>
        <DataTable
          columns={milestoneColumns}
          rows={milestones}
          emptyText="No milestones yet — add a landmark life event."
        />
      </ViewLoadGate>
      {panel ? (
        <SlidePanel
          dialog="event-panel"
          key={`${panel.kind}-${panel.item?.id ?? 'new'}`}
          title={TITLES[panel.kind][panel.item ? 1 : 0]}
          onClose={closePanel}
          focus={panel.item ? 'none' : 'first'}
        >
          {panel.kind === 'milestone' ? (
            <MilestoneForm
              milestone={panel.item}
              sandboxes={sandboxes}
              onSave={saveMilestone(panel.item)}
              onCancel={closePanel}
            />
          ) : (
            <OneTimeForm
              type={panel.kind}
              item={panel.item}
              accounts={accounts}
              defaultAccount={fallback}
              onSave={saveOneTime(panel.kind, panel.item)}
              onCancel={closePanel}
            />
          )}
        </SlidePanel>
      ) : null}

      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-event"
          title={`Delete "${deleting.item.label}"?`}
          deletion={{
            what: deleting.type === 'income' ? 'one_time_income' : 'one_time_expense',
            id: deleting.item.id,
          }}
          notes={['This cannot be undone.']}
          confirmLabel={`Delete ${deleting.item.label}`}
          onCancel={() => setDeleting(null)}
          onConfirm={deleteOneTime}
        />
      ) : null}

      {deletingMilestone ? (
        <ConfirmDialog
          dialog="delete-milestone"
          message={`Delete "${deletingMilestone.label}"?`}
          onCancel={() => setDeletingMilestone(null)}
          onConfirm={() => void deleteMilestone()}
        />
      ) : null}
    </div>
  );
}
