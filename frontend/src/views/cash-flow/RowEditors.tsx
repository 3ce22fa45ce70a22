// Editors of an income row and of a one-time row, opened from the checklist.
import type { IncomeStreamRecord, ThisMonthRow } from '../../api/records';
import { useCallback, useState } from 'react';
import { makeCommandError } from '../../api/errors';
import { sendChange } from '../../common/change';
import { num } from '../../api/records';
import { labelProblem } from '../../common/fieldChecks';
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { formatMoney, formatMonthLong } from '../../common/format';
import { Button, Field, FormError, MonthPicker, NumberInput, TextInput, useSend } from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { readOneTime } from '../../items';
import { useApi } from '../../shell/apiContext';
import { PlusMark } from './PlusMark';

type Stream = Pick<IncomeStreamRecord, 'id' | 'label' | 'deposit_account_id'>;

// The end of every row editor: the failure, Delete / Cancel / Save, and the
// delete confirmation, which sends `remove` and shows its failure here.
function EditorEnd({
  form,
  name,
  deletion,
  notes,
  remove,
  onSave,
  onClose,
  onDeleted,
}: {
  form: ReturnType<typeof useSend<undefined>>;
  name: string;
  deletion: { what: string; id: number };
  notes: string[];
  remove: () => Promise<unknown>;
  onSave: () => void;
  onClose: () => void;
  // With the refusal when it was already gone.
  onDeleted: (gone?: string) => void;
}) {
  const [deleting, setDeleting] = useState(false);
  return (
    <>
      <FormError error={form.error} />
      <div className="form-buttons">
        <Button variant="danger" opens="delete-row-item" onClick={() => setDeleting(true)}>
          Delete
        </Button>
        <Button variant="secondary" closes onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" onClick={onSave} disabled={form.busy}>
          {form.busy ? 'Saving…' : 'Save changes'}
        </Button>
      </div>
      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-row-item"
          title={`Delete "${name}"?`}
          deletion={deletion}
          notes={notes}
          confirmLabel={`Delete ${name}`}
          onConfirm={async () => {
            const removed = await sendChange(remove, (_, e) => form.setError(e));
            setDeleting(false);
            if (removed.ok) onDeleted();
            else if (removed.gone) onDeleted(removed.said);
          }}
          onCancel={() => setDeleting(false)}
        />
      ) : null}
    </>
  );
}

export function IncomeStreamMonthEditor({
  row,
  month,
  onSave,
  onClose,
  onAddOneTime,
  onDeleted,
}: {
  row: ThisMonthRow;
  month: string;
  onSave: () => void;
  onClose: () => void;
  onAddOneTime: (label: string, accountId: number | null) => void;
  onDeleted: (gone?: string) => void;
}) {
  const api = useApi();
  const streamId = Number(row.original_stream_id ?? row.id);
  const [stream, setStream] = useState<Stream | null>(null);
  const [label, setLabel] = useState(String(row.label ?? ''));
  const form = useSend(onSave);
  const M = formatMonthLong(month);

  // The stream is read through the one loading state: one that did not
  // arrive is said, with a way to try again.
  const read = useCallback(async () => {
    const rows = await api.listAllIncomeStreams();
    const found = (Array.isArray(rows) ? (rows as Stream[]) : []).find((s) => s.id === streamId);
    if (!found) throw makeCommandError(`income stream ${streamId} not found`);
    setStream(found);
  }, [api, streamId]);
  const load = useViewLoad(read);

  if (!stream || load.status.kind !== 'loaded') return <ViewLoadGate load={load}>{null}</ViewLoadGate>;
  const save = () => {
    const refused = labelProblem('Label', label);
    if (refused) return form.setError(refused);
    return form.send(async () => {
      if (label !== (stream.label ?? '')) await api.updateIncomeStream(streamId, { label: label.trim() });
    });
  };
  return (
    <div className="cf-editor">
      <p>
        Editing <strong>{stream.label}</strong> — a recurring income stream. To receive a different amount in{' '}
        {M} only, add the difference as one-time income. To change the amount for good, or from a future month
        on, use the Income view.
      </p>
      <Field label="Label">
        <TextInput value={label} onChange={setLabel} autoFocusFirst />
      </Field>
      <Field label={`Amount in ${M}`}>
        <NumberInput value={formatMoney(num(row.amount))} onChange={() => undefined} disabled />
      </Field>
      <Button
        variant="secondary"
        onClick={() => onAddOneTime(`Extra – ${stream.label ?? ''}`, stream.deposit_account_id ?? null)}
      >
        <PlusMark /> Add one-time income for {M}
      </Button>
      <EditorEnd
        form={form}
        name={stream.label ?? ''}
        deletion={{ what: 'income_stream', id: streamId }}
        notes={[
          'This deletes the whole income, not just this month. To stop this income but keep its history, set an End month on the Income page instead.',
          'This cannot be undone. You could add the income again, but its scheduled changes and past months would not come back.',
        ]}
        remove={() => api.deleteIncomeStream(streamId)}
        onSave={() => void save()}
        onClose={onClose}
        onDeleted={onDeleted}
      />
    </div>
  );
}

export function OneTimeItemEditor({
  row,
  type,
  month,
  onSave,
  onClose,
  onDeleted,
}: {
  row: ThisMonthRow;
  type: 'one_time_income' | 'one_time_expense';
  month: string;
  onSave: () => void;
  onClose: () => void;
  onDeleted: (gone?: string) => void;
}) {
  const api = useApi();
  const income = type === 'one_time_income';
  const [label, setLabel] = useState(String(row.label ?? ''));
  const [amount, setAmount] = useState(
    row.amount === null || row.amount === undefined ? '' : String(row.amount),
  );
  const [ym, setYm] = useState(month.slice(0, 7));
  const form = useSend(onSave);

  const save = async () => {
    // A planned month can't be cleared: the item would stay where it was.
    const { values: body, problem } = readOneTime(income ? 'in' : 'out', { label, amount, monthYm: ym });
    if (problem) {
      form.setError(problem);
      return;
    }
    await form.send(async () => {
      if (income) await api.updateOneTimeIncome(row.id, body);
      else await api.updateOneTimeExpense(row.id, body);
    });
  };
  return (
    <div className="cf-editor">
      <p>
        Editing a one-time {income ? 'income event' : 'expense'}. You can change the amount, label, or move it
        to a different month.
      </p>
      <Field label="Label" name="label">
        <TextInput value={label} onChange={setLabel} autoFocusFirst />
      </Field>
      <Field label="Amount" name="amount">
        <NumberInput value={amount} onChange={setAmount} placeholder="0.00" />
      </Field>
      <Field label="Planned month" name="planned_month">
        <MonthPicker value={ym} onChange={setYm} />
      </Field>
      <EditorEnd
        form={form}
        name={row.label ?? ''}
        deletion={{ what: type, id: row.id }}
        notes={['This cannot be undone.']}
        remove={() => (income ? api.deleteOneTimeIncome(row.id) : api.deleteOneTimeExpense(row.id))}
        onSave={() => void save()}
        onClose={onClose}
        onDeleted={onDeleted}
      />
    </div>
  );
}
