// The Income view: the recurring income of the baseline scenario, with the
// changes of its pay over time.
import type { IncomeAdjustmentRecord, IncomeStreamRecord, ScenarioRecord } from '../../api/records';
import { useCallback, useEffect, useRef, useState } from 'react';
import { defaultAccount } from '../../common/accounts';
import { readAgain, useListLoad, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { formatMoney, formatMonthLong, formatPayDate } from '../../common/format';
import {
  Badge,
  Button,
  ConfirmDialog,
  DataTable,
  HelpBlock,
  SlidePanel,
  ViewHeader,
  type Column,
} from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { DeleteZone, EndDialog, markThisMonthDone } from '../../items';
import { useChange } from '../../common/change';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { IncomeChangeForm, type ChangeSave } from './IncomeChangeForm';
import { IncomeStreamForm } from './IncomeStreamForm';
import { changeText, frequencyText, raiseBadge } from './rules';
import './income.css';

type Panel =
  | { kind: 'create' }
  | { kind: 'edit'; stream: IncomeStreamRecord }
  | { kind: 'adjustments'; stream: IncomeStreamRecord }
  | { kind: 'change'; stream: IncomeStreamRecord; change: IncomeAdjustmentRecord | null }
  | null;

const baselineOf = (scenarios: readonly ScenarioRecord[]) =>
  scenarios.find((s) => s.is_baseline) ?? scenarios[0] ?? null;

const changeHeading = (row: IncomeAdjustmentRecord) =>
  `${formatMonthLong(row.effective_month)}${row.one_month ? ' only' : ' on'}`;

export default function IncomeView() {
  const api = useApi();
  const { state, runProjection, notify } = useApp();
  const change = useChange();
  const accounts = state.accounts;
  const fallback = defaultAccount(accounts as { id: number; name: string; type: string }[], state.settings);
  const defaultId = fallback?.id ?? null;

  // The scenario is chosen once, when the scenarios are first known.
  const [scenario, setScenario] = useState<ScenarioRecord | null>(() => baselineOf(state.scenarios));
  const chosen = useRef(scenario !== null);
  useEffect(() => {
    if (chosen.current || state.scenarios.length === 0) return;
    chosen.current = true;
    setScenario(baselineOf(state.scenarios));
  }, [state.scenarios]);
  const scenarioId = (scenario?.id ?? null) as number | null;

  const [streams, setStreams] = useState<IncomeStreamRecord[]>([]);
  const [panel, setPanel] = useState<Panel>(null);
  // Counts the changes saved or deleted, so the open list reads them again.
  const [adjustmentsRead, setAdjustmentsRead] = useState(0);
  const [ending, setEnding] = useState<IncomeStreamRecord | null>(null);
  const [deleting, setDeleting] = useState<IncomeStreamRecord | null>(null);
  const [deletingChange, setDeletingChange] = useState<{
    stream: IncomeStreamRecord;
    change: IncomeAdjustmentRecord;
  } | null>(null);

  const readStreams = useCallback(async () => {
    if (scenarioId === null) return;
    const rows = await api.listIncomeStreams(scenarioId);
    setStreams(Array.isArray(rows) ? rows : []);
  }, [api, scenarioId]);
  const load = useViewLoad(readStreams);
  // A failed read after a save keeps the list shown, and says so.
  const loadStreams = useCallback(() => readAgain(readStreams, notify), [readStreams, notify]);

  const afterChange = async (toast?: string, kind: 'success' | 'error' = 'success') => {
    await loadStreams();
    void runProjection();
    if (toast !== undefined) notify(toast, kind);
  };

  const create = async (body: Record<string, unknown>, thisMonth: number) => {
    const created = await api.createIncomeStream(body);
    // From here on the stream exists: whatever the tick does, the form closes
    // so another Save cannot create it a second time.
    const tickFailure = await markThisMonthDone(
      api,
      'income',
      created.id as number,
      String(body.frequency),
      thisMonth,
    );
    setPanel(null);
    if (tickFailure) {
      await afterChange(
        `Income stream added, but this month's paycheck could not be marked as arrived: ${tickFailure}`,
        'error',
      );
    } else {
      await afterChange('Income stream added');
    }
  };

  const update = (stream: IncomeStreamRecord) => async (body: Record<string, unknown>) => {
    await api.updateIncomeStream(stream.id, body);
    setPanel(null);
    await afterChange('Income stream updated');
  };

  const end = async (month: string | null) => {
    if (!ending) return;
    await api.updateIncomeStream(ending.id, { end_month: month });
    const label = String(ending.label);
    setEnding(null);
    await afterChange(month ? `${label} ends after ${formatMonthLong(month)}` : `${label} keeps going`);
  };

  const openAdjustments = (stream: IncomeStreamRecord) => {
    setPanel({ kind: 'adjustments', stream });
  };

  const saveChange =
    (stream: IncomeStreamRecord) =>
    async ({ adjId, body }: ChangeSave) => {
      if (adjId !== null) await api.updateAdjustment(adjId, body);
      else await api.createAdjustment(body);
      setAdjustmentsRead((n) => n + 1);
      void runProjection();
      notify('Change saved');
      setPanel({ kind: 'adjustments', stream });
    };

  const deleteChange = async () => {
    if (!deletingChange) return;
    const deleted = await change(() => api.deleteAdjustment(deletingChange.change.id));
    if (!deleted.ok && !deleted.gone) return; // the confirmation stays open
    setDeletingChange(null);
    setAdjustmentsRead((n) => n + 1);
    void runProjection();
    if (deleted.ok) notify('Adjustment deleted');
  };

  const accountNameOf = (stream: IncomeStreamRecord) => {
    const id = stream.deposit_account_id ?? defaultId;
    return accounts.find((a) => a.id === id)?.name ?? '—';
  };

  const opensAction = (label: string, opens: string, run: () => void) => (
    <Button variant="ghost" size="sm" opens={opens} onClick={run}>
      {label}
    </Button>
  );

  const columns: Column<IncomeStreamRecord>[] = [
    { key: 'label', label: 'Label', render: (s) => s.label },
    {
      key: 'amount',
      label: 'Amount',
      align: 'right',
      render: (s) => {
        const badge = raiseBadge(s.escalation_rate, s.raise_month);
        return (
          <>
            <span className="mono">{formatMoney(s.amount)}</span>
            {badge ? (
              <span title="Estimated yearly raise">
                {' '}
                <Badge variant="success">{badge.trim()}</Badge>
              </span>
            ) : null}
          </>
        );
      },
    },
    {
      key: 'frequency',
      label: 'Frequency',
      render: (s) => frequencyText(s.frequency, s.pay_anchor_date, formatPayDate(s.pay_anchor_date)),
    },
    { key: 'account', label: 'Into account', render: accountNameOf },
    { key: 'from', label: 'From', render: (s) => formatMonthLong(s.start_month) },
    {
      key: 'until',
      label: 'Until',
      render: (s) => (s.end_month ? formatMonthLong(s.end_month) : <span className="muted">Ongoing</span>),
    },
    {
      key: 'actions',
      label: <span className="visually-hidden">Actions</span>,
      render: (s) => (
        // A click on an action does not also open the row.
        <span
          className="row-actions"
          onClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => e.stopPropagation()}
        >
          {opensAction('Edit', 'income-panel:edit', () => setPanel({ kind: 'edit', stream: s }))}
          {opensAction('Adjustments', 'income-panel:adjustments', () => openAdjustments(s))}
          {opensAction('End…', 'end-income', () => setEnding(s))}
        </span>
      ),
    },
  ];

  const closePanel = () => setPanel(null);
  // The stream of the edit panel; the new-stream panel has none.
  const editing = panel?.kind === 'edit' ? panel.stream : null;
  const backToAdjustments = (stream: IncomeStreamRecord) => () => setPanel({ kind: 'adjustments', stream });

  let panelTitle = '';
  if (panel?.kind === 'create') panelTitle = 'New income stream';
  else if (panel?.kind === 'edit') panelTitle = 'Edit income stream';
  else if (panel?.kind === 'adjustments') panelTitle = `Adjustments — ${panel.stream.label}`;
  else if (panel?.kind === 'change')
    panelTitle = `${panel.change ? 'Edit change' : 'New change'} — ${panel.stream.label}`;

  return (
    <div className="view income-view">
      <ViewHeader
        title={scenario ? `Income streams — ${scenario.name}` : 'Income streams'}
        action={
          <Button opens="income-panel:create" onClick={() => setPanel({ kind: 'create' })} icon="+">
            Add stream
          </Button>
        }
      />
      <HelpBlock viewKey="income">
        <p>
          Income streams are the money that comes in again and again: your salary, a pension, regular side
          income. Choose when the paychecks come and the account they go into.
        </p>
        <p>
          The yearly raise is typed as a percent number, such as 2.5. An end month drops the income from then
          on.
        </p>
      </HelpBlock>
      <ViewLoadGate load={load}>
        <DataTable
          columns={columns}
          rows={streams}
          onRowClick={(s) => setPanel({ kind: 'edit', stream: s })}
          rowLabel={(s) => `Edit ${s.label}`}
          opens="income-panel:edit"
          emptyText="No income streams yet — add your salary, side income, or any regular deposits to help your garden grow."
        />
      </ViewLoadGate>

      {panel ? (
        <SlidePanel
          dialog="income-panel"
          key={panel.kind}
          title={panelTitle}
          onClose={panel.kind === 'change' ? backToAdjustments(panel.stream) : closePanel}
          focus={panel.kind === 'create' || panel.kind === 'change' ? 'first' : 'none'}
        >
          {panel.kind === 'create' || panel.kind === 'edit' ? (
            <>
              <IncomeStreamForm
                key={editing?.id}
                stream={editing}
                scenarioId={scenarioId}
                accounts={accounts}
                defaultAccountId={defaultId}
                onSave={editing ? update(editing) : create}
                onCancel={closePanel}
              />
              {editing ? (
                <DeleteZone
                  name={editing.label}
                  alternative="End"
                  opens="delete-income"
                  onDelete={() => setDeleting(editing)}
                />
              ) : null}
            </>
          ) : null}
          {panel.kind === 'adjustments' ? (
            <AdjustmentList
              key={adjustmentsRead}
              stream={panel.stream}
              onAdd={() => setPanel({ kind: 'change', stream: panel.stream, change: null })}
              onEdit={(change) => setPanel({ kind: 'change', stream: panel.stream, change })}
              onDelete={(change) => setDeletingChange({ stream: panel.stream, change })}
            />
          ) : null}
          {panel.kind === 'change' ? (
            <IncomeChangeForm
              change={panel.change}
              streamId={panel.stream.id}
              streamFrequency={panel.stream.frequency}
              streamAmount={Number(panel.stream.amount ?? 0)}
              streamLabel={String(panel.stream.label)}
              depositAccountId={panel.stream.deposit_account_id ?? null}
              onSave={saveChange(panel.stream)}
              onCancel={backToAdjustments(panel.stream)}
            />
          ) : null}
        </SlidePanel>
      ) : null}

      {ending ? (
        <EndDialog
          dialog="end-income"
          kind="income"
          item={{ label: String(ending.label), start_month: ending.start_month, end_month: ending.end_month }}
          onSave={end}
          onCancel={() => setEnding(null)}
        />
      ) : null}

      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-income"
          title={`Delete "${deleting.label}"?`}
          deletion={{ what: 'income_stream', id: deleting.id }}
          notes={[
            'To stop this income but keep its history, use End instead.',
            'This cannot be undone. You could add the income again, but its scheduled changes and past months would not come back.',
          ]}
          confirmLabel={`Delete ${deleting.label}`}
          onCancel={() => setDeleting(null)}
          onConfirm={async () => {
            const deleted = await change(() => api.deleteIncomeStream(deleting.id));
            if (!deleted.ok && !deleted.gone) return; // the confirmation stays open
            setDeleting(null);
            setPanel(null);
            await afterChange(deleted.ok ? 'Stream deleted' : undefined);
          }}
        />
      ) : null}

      {deletingChange && deletingChange.change.sandbox_session_id ? (
        <ConfirmDialog
          dialog="delete-adjustment"
          message="Delete this adjustment?"
          onCancel={() => setDeletingChange(null)}
          onConfirm={() => void deleteChange()}
        />
      ) : null}
      {deletingChange && !deletingChange.change.sandbox_session_id ? (
        <DeleteConfirmDialog
          dialog="delete-income-change"
          title={`Delete the change in ${formatMonthLong(deletingChange.change.effective_month)}${
            deletingChange.change.one_month ? ' only' : ''
          } (${changeText(deletingChange.change, deletingChange.stream.frequency, false)})?`}
          deletion={{ what: 'income_change', id: deletingChange.change.id }}
          notes={['This cannot be undone.']}
          confirmLabel="Delete this change"
          onCancel={() => setDeletingChange(null)}
          onConfirm={deleteChange}
        />
      ) : null}
    </div>
  );
}

// The stream's changes, read through the one loading state when the list
// opens (drawn afresh after each change): a list that did not arrive says
// so, never "No adjustments yet".
function AdjustmentList({
  stream,
  onAdd,
  onEdit,
  onDelete,
}: {
  stream: IncomeStreamRecord;
  onAdd: () => void;
  onEdit: (row: IncomeAdjustmentRecord) => void;
  onDelete: (row: IncomeAdjustmentRecord) => void;
}) {
  const api = useApi();
  const read = useCallback(() => api.listAdjustments(stream.id), [api, stream.id]);
  const { rows, load } = useListLoad<IncomeAdjustmentRecord>(read);
  return (
    <ViewLoadGate load={load}>
      {rows ? (
        <AdjustmentRows stream={stream} rows={rows} onAdd={onAdd} onEdit={onEdit} onDelete={onDelete} />
      ) : null}
    </ViewLoadGate>
  );
}

function AdjustmentRows({
  stream,
  rows,
  onAdd,
  onEdit,
  onDelete,
}: {
  stream: IncomeStreamRecord;
  rows: readonly IncomeAdjustmentRecord[];
  onAdd: () => void;
  onEdit: (row: IncomeAdjustmentRecord) => void;
  onDelete: (row: IncomeAdjustmentRecord) => void;
}) {
  return (
    <div className="adjustment-list">
      {rows.length === 0 ? (
        <p className="empty-text">
          No adjustments yet. Add COLA increases, raises, or any change to this income stream.
        </p>
      ) : (
        <ul className="plain-list">
          {rows.map((row) => (
            <li key={row.id} className="adjustment-row">
              <div>
                <div>
                  {row.label || 'Adjustment'}{' '}
                  {row.sandbox_session_id ? <Badge variant="warning">Sandbox</Badge> : null}
                </div>
                <div className="muted">{`${changeHeading(row)} → ${changeText(row, stream.frequency)}`}</div>
              </div>
              <span className="row-actions">
                <Button
                  variant="ghost"
                  size="sm"
                  opens="income-panel:change"
                  onClick={() => onEdit(row)}
                  ariaLabel={`Edit ${changeHeading(row)}`}
                >
                  Edit
                </Button>
                <Button
                  variant="ghost"
                  size="sm"
                  opens={row.sandbox_session_id ? 'delete-adjustment' : 'delete-income-change'}
                  onClick={() => onDelete(row)}
                  ariaLabel={`Delete ${changeHeading(row)}`}
                >
                  Delete
                </Button>
              </span>
            </li>
          ))}
        </ul>
      )}
      <Button variant="secondary" opens="income-panel:change" onClick={onAdd} icon="+">
        Add adjustment
      </Button>
    </div>
  );
}
