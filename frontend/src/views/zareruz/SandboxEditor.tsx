// What one what-if session holds: stops of live income and expenses, and its
// own income streams and expenses, each in a titled block.
import { useCallback, useId, useRef, useState, type ReactNode } from 'react';
import type { AccountRecord, SettingsRecord } from '../../api/records';
import { formatMonthLong } from '../../common/format';
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { opener } from '../../common/widgets';
import { useChange, type Changed } from '../../common/change';
import { useApi } from '../../shell/apiContext';
import { itemDetail, listOf, stopRows, type Session, type SessionItem } from './rules';
import { SandboxItemForm, SandboxStopForm, type LiveItem } from './SandboxForms';

export function SandboxSection({
  title,
  hint,
  onAdd,
  opens,
  children,
}: {
  title: string;
  hint: string;
  onAdd: () => void;
  // The panel its Add opens.
  opens: string;
  children: ReactNode;
}) {
  const hintId = useId();
  return (
    <section className="zr-section" aria-label={title}>
      <div className="zr-section-head">
        <h3>{title}</h3>
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          onClick={onAdd}
          {...opener(opens)}
          aria-label={`Add: ${title}`}
          aria-describedby={hintId}
        >
          + Add
        </button>
      </div>
      <p className="zr-hint" id={hintId}>
        {hint}
      </p>
      {children}
    </section>
  );
}

// `opens`: the panel its Edit opens.
function RowButtons({
  name,
  opens,
  onEdit,
  onRemove,
}: {
  name: string;
  opens: string;
  onEdit: () => void;
  onRemove: () => void;
}) {
  return (
    <span className="zr-row-buttons">
      <button
        type="button"
        className="icon-button"
        title="Edit"
        aria-label={`Edit ${name}`}
        {...opener(opens)}
        onClick={onEdit}
      >
        ✎
      </button>
      <button
        type="button"
        className="icon-button"
        title="Remove"
        aria-label={`Remove ${name}`}
        onClick={onRemove}
      >
        ×
      </button>
    </span>
  );
}

export function SandboxItemRow({
  item,
  kind,
  onEdit,
  onRemove,
}: {
  item: SessionItem;
  kind: 'stream' | 'bill';
  onEdit: () => void;
  onRemove: () => void;
}) {
  return (
    <div className="zr-row">
      <span className="zr-row-text">
        <span className="zr-row-label">{item.label}</span>
        <span className="muted zr-row-detail">{itemDetail(item, kind)}</span>
      </span>
      <RowButtons name={item.label} opens="scenario-item" onEdit={onEdit} onRemove={onRemove} />
    </div>
  );
}

function StopRow({
  label,
  month,
  onEdit,
  onRemove,
}: {
  label: string;
  month: string;
  onEdit: () => void;
  onRemove: () => void;
}) {
  return (
    <div className="zr-row">
      <span className="zr-row-text">
        <span className="zr-row-label">{label}</span>
        <span className="muted zr-row-detail">stops from {formatMonthLong(month)}</span>
      </span>
      <RowButtons name={label} opens="scenario-stop" onEdit={onEdit} onRemove={onRemove} />
    </div>
  );
}

// A stop of a live income stream or bill, or one of the session's own.
type Panel =
  | { form: 'stop'; kind: 'income' | 'bill'; editing: { id: number; month: string } | null }
  | { form: 'item'; kind: 'income' | 'bill'; item: SessionItem | null };

interface Lists {
  streams: SessionItem[];
  bills: SessionItem[];
  cutoffs: Record<string, unknown>[];
  stops: Record<string, unknown>[];
}
const EMPTY: Lists = { streams: [], bills: [], cutoffs: [], stops: [] };

export function SandboxEditor({
  session,
  accounts,
  settings,
  liveStreams,
  liveBills,
  onChanged,
}: {
  session: Session;
  accounts: readonly AccountRecord[];
  settings: SettingsRecord | null;
  liveStreams: readonly LiveItem[];
  liveBills: readonly LiveItem[];
  onChanged: () => void;
}) {
  const api = useApi();
  const change = useChange();
  const [lists, setLists] = useState<Lists>(EMPTY);
  // Whose lists are held: read again after a change, they stay drawn.
  const [listsOf, setListsOf] = useState<number | null>(null);
  const [panel, setPanel] = useState<Panel | null>(null);
  const id = session.id;
  // The session shown now: the lists of one left meanwhile are dropped.
  const shownId = useRef(id);
  shownId.current = id;

  // The session's four lists, read through the one loading state when it is
  // chosen and after each change: one that did not arrive is said, never
  // drawn as a session with nothing in it.
  const read = useCallback(async () => {
    const [streams, bills, cutoffs, stops] = await Promise.all([
      api.listSandboxStreams(id),
      api.listSandboxBills(id),
      api.listSandboxCutoffs(id),
      api.listSandboxBillStops(id),
    ]);
    if (shownId.current !== id) return;
    setLists({
      streams: listOf(streams),
      bills: listOf(bills),
      cutoffs: listOf(cutoffs),
      stops: listOf(stops),
    });
    setListsOf(id);
  }, [api, id]);
  const load = useViewLoad(read);

  const changed = () => {
    load.retry();
    onChanged();
  };
  // A removal asks nothing; when it fails the row simply stays.
  // A row that cannot be removed stays, and says why.
  const removed = async (removal: Promise<Changed<unknown>>) => {
    if ((await removal).ok) changed();
  };

  const cutoffs = stopRows(lists.cutoffs, 'income_stream_id', liveStreams, 'Stream');
  const stops = stopRows(lists.stops, 'bill_id', liveBills, 'Bill');
  const close = () => setPanel(null);

  if (load.status.kind === 'failed' || listsOf !== id) {
    return (
      <div className="zr-editor">
        <ViewLoadGate load={load}>{null}</ViewLoadGate>
      </div>
    );
  }

  return (
    <div className="zr-editor">
      <SandboxSection
        title="Stop existing income"
        hint="Zero out an income stream from a future date."
        onAdd={() => setPanel({ form: 'stop', kind: 'income', editing: null })}
        opens="scenario-stop"
      >
        {cutoffs.map((c) => (
          <StopRow
            key={c.id}
            label={c.label}
            month={c.month}
            onEdit={() => setPanel({ form: 'stop', kind: 'income', editing: { id: c.id, month: c.month } })}
            onRemove={() => void removed(change(() => api.deleteSandboxCutoff(id, c.id)))}
          />
        ))}
      </SandboxSection>
      <SandboxSection
        title="Stop existing expenses"
        hint="Zero out a recurring expense from a future date."
        onAdd={() => setPanel({ form: 'stop', kind: 'bill', editing: null })}
        opens="scenario-stop"
      >
        {stops.map((s) => (
          <StopRow
            key={s.id}
            label={s.label}
            month={s.month}
            onEdit={() => setPanel({ form: 'stop', kind: 'bill', editing: { id: s.id, month: s.month } })}
            onRemove={() => void removed(change(() => api.deleteSandboxBillStop(id, s.id)))}
          />
        ))}
      </SandboxSection>
      <SandboxSection
        title="Add new income"
        hint="Pension, Social Security, part-time work."
        onAdd={() => setPanel({ form: 'item', kind: 'income', item: null })}
        opens="scenario-item"
      >
        {lists.streams.map((s) => (
          <SandboxItemRow
            key={s.id}
            item={s}
            kind="stream"
            onEdit={() => setPanel({ form: 'item', kind: 'income', item: s })}
            onRemove={() => void removed(change(() => api.deleteSandboxStream(id, s.id)))}
          />
        ))}
      </SandboxSection>
      <SandboxSection
        title="Add new expenses"
        hint="Medicare, HOA, long-term care insurance."
        onAdd={() => setPanel({ form: 'item', kind: 'bill', item: null })}
        opens="scenario-item"
      >
        {lists.bills.map((b) => (
          <SandboxItemRow
            key={b.id}
            item={b}
            kind="bill"
            onEdit={() => setPanel({ form: 'item', kind: 'bill', item: b })}
            onRemove={() => void removed(change(() => api.deleteSandboxBill(id, b.id)))}
          />
        ))}
      </SandboxSection>

      {/* Keyed by kind so that turning from one kind to the other starts a fresh form. */}
      {panel?.form === 'stop' ? (
        <SandboxStopForm
          key={panel.kind}
          kind={panel.kind}
          editing={panel.editing}
          sessionId={id}
          live={panel.kind === 'income' ? liveStreams : liveBills}
          onSaved={changed}
          onClose={close}
        />
      ) : null}
      {panel?.form === 'item' ? (
        <SandboxItemForm
          key={panel.kind}
          kind={panel.kind}
          item={panel.item}
          sessionId={id}
          accounts={accounts}
          settings={settings}
          onSaved={changed}
          onClose={close}
        />
      ) : null}
    </div>
  );
}
