// Creates a transfer or changes a whole one, with a sentence under the fields
// saying what it would do to the accounts, asked while the user types.
import { useEffect, useRef, useState } from 'react';
import type { AccountRecord } from '../api/records';
import { accountName } from '../common/accounts';
import { sendChange } from '../common/change';
import {
  Button,
  Field,
  FormError,
  MonthPicker,
  MoreOptions,
  NoteLines,
  NumberInput,
  RadioChoice,
  Select,
  TextInput,
} from '../common/widgets';
import type { ShownError } from '../common/widgets/FormError';
import { useApi } from '../shell/apiContext';
import {
  accountChoices,
  LABELS,
  startValues,
  transferBody,
  transferProblem,
  updateBody,
  type TransferFormValues,
} from './rules';
import type { TransferRecord } from '../api/records';
import { usePreviewLines } from './usePreviewLines';
import './transfers.css';

export interface TransferFormProps {
  initial?: TransferRecord | null;
  month?: string | null;
  accounts: readonly AccountRecord[];
  onSaved: () => void;
  onCancel: () => void;
  onDelete?: () => void;
  // The dialog that asks before the delete.
  deleteOpens?: string;
}

export function TransferForm({
  initial = null,
  month = null,
  accounts,
  onSaved,
  onCancel,
  onDelete,
  deleteOpens,
}: TransferFormProps) {
  const api = useApi();
  const [v, setV] = useState<TransferFormValues>(() => startValues(initial, month));
  const [error, setError] = useState<unknown>(null);
  const [saving, setSaving] = useState(false);
  const firstRun = useRef(true);

  const fromName = v.from === '' ? 'the From account' : accountName(accounts, Number(v.from));
  const toName = v.to === '' ? '' : accountName(accounts, Number(v.to));
  const missing = transferProblem(v, fromName);
  const monthly = v.frequency === 'monthly';
  const set = (patch: Partial<TransferFormValues>) => setV((old) => ({ ...old, ...patch }));

  const body = missing ? null : transferBody(v);
  const lines = usePreviewLines(
    accounts,
    body && { request: initial ? { update: { id: initial.id, ...body } } : { create: body }, body },
  );
  // A change clears the failure shown, once the form has drawn.
  useEffect(() => {
    if (firstRun.current) firstRun.current = false;
    else setError(null);
  }, [v]);

  const save = async () => {
    if (saving) return;
    if (missing) {
      setError(missing);
      return;
    }
    setSaving(true);
    setError(null);
    const saved = await sendChange(
      () => (initial ? api.updateTransfer(initial.id, updateBody(v)) : api.createTransfer(transferBody(v))),
      (_said, e) => {
        setError(e);
        setSaving(false);
      },
    );
    if (saved.ok) onSaved();
  };

  const choices = (other: string) => [
    ...accountChoices(accounts, v.frequency, other).map((a) => ({ value: String(a.id), label: a.name })),
  ];
  const showMoved = Boolean(initial) && monthly && v.stop === 'total' && v.total.trim() !== '';
  const keepOption = monthly && v.mode === 'fixed';

  return (
    <div className="transfer-form">
      <Field label="How often" group>
        <div className="segmented">
          {(['once', 'monthly'] as const).map((f) => (
            <button
              key={f}
              type="button"
              className={`btn btn-sm ${v.frequency === f ? 'btn-primary' : 'btn-secondary'}`}
              aria-pressed={v.frequency === f}
              onClick={() => set({ frequency: f })}
            >
              {f === 'once' ? 'Once' : 'Every month'}
            </button>
          ))}
        </div>
      </Field>
      <Field label={LABELS.from} name="from_account_id" required>
        <Select
          value={v.from}
          onChange={(from) => set({ from })}
          placeholder="Select account…"
          options={choices(v.to)}
        />
      </Field>
      <Field label={LABELS.to} name="to_account_id" required>
        <Select
          value={v.to}
          onChange={(to) => set({ to })}
          placeholder="Select account…"
          options={choices(v.from)}
        />
      </Field>
      {!monthly ? (
        <>
          <Field label={LABELS.amount} name="amount" required>
            <NumberInput value={v.amount} onChange={(amount) => set({ amount })} placeholder="0.00" />
          </Field>
          <Field label={LABELS.onceMonth} name="start_month" required>
            <MonthPicker value={v.start} onChange={(start) => set({ start })} />
          </Field>
        </>
      ) : (
        <>
          <Field label="How much" group>
            <RadioChoice
              name="transfer-mode"
              checked={v.mode === 'fixed'}
              onChange={() => set({ mode: 'fixed' })}
              title="A set amount"
            />
            {v.mode === 'fixed' ? (
              <Field label={LABELS.amount} name="amount" className="field-inline" required>
                <NumberInput value={v.amount} onChange={(amount) => set({ amount })} placeholder="0.00" />
              </Field>
            ) : null}
            <RadioChoice
              name="transfer-mode"
              checked={v.mode === 'above'}
              onChange={() => set({ mode: 'above' })}
              title="Everything above"
            />
            {v.mode === 'above' ? (
              <Field
                label={LABELS.above}
                name="keep_at_least"
                className="field-inline"
                required
                hint={`This amount stays in ${fromName}. Everything above it moves.`}
              >
                <NumberInput value={v.keep} onChange={(keep) => set({ keep })} placeholder="0.00" />
              </Field>
            ) : null}
          </Field>
          <Field label={LABELS.start} name="start_month" required>
            <MonthPicker value={v.start} onChange={(start) => set({ start })} />
          </Field>
          <Field label="When should this stop?" group>
            <RadioChoice
              name="transfer-stop"
              checked={v.stop === 'never'}
              onChange={() => set({ stop: 'never' })}
              title="Keep going until you change it"
            />
            <RadioChoice
              name="transfer-stop"
              checked={v.stop === 'month'}
              onChange={() => set({ stop: 'month' })}
              title="Until a month you choose"
            />
            {v.stop === 'month' ? (
              <Field
                label={LABELS.end}
                name="end_month"
                className="field-inline"
                hint="The last transfer is in this month."
              >
                <MonthPicker value={v.end} onChange={(end) => set({ end })} />
              </Field>
            ) : null}
            <RadioChoice
              name="transfer-stop"
              checked={v.stop === 'total'}
              onChange={() => set({ stop: 'total' })}
              title="After sending a total of"
            />
            {v.stop === 'total' ? (
              <Field
                label={LABELS.total}
                name="stop_after_total"
                className="field-inline"
                hint="All the months added up. Only what this transfer sends counts."
              >
                <NumberInput value={v.total} onChange={(total) => set({ total })} placeholder="0.00" />
              </Field>
            ) : null}
          </Field>
          {showMoved ? (
            <Field
              label={LABELS.movedSoFar}
              name="moved_so_far"
              hint="Merivane adds what you tick each month. If the real total is different, type it here."
            >
              <NumberInput
                value={v.movedSoFar}
                onChange={(movedSoFar) => set({ movedSoFar })}
                placeholder="0.00"
              />
            </Field>
          ) : null}
        </>
      )}
      <Field
        label="Name"
        name="label"
        hint={v.label === '' ? 'Filled in for you if you leave it empty.' : undefined}
      >
        <TextInput
          value={v.label}
          onChange={(label) => set({ label })}
          placeholder={toName ? `To ${toName}` : 'To …'}
        />
      </Field>
      <MoreOptions
        label={keepOption ? 'keep at least, notes' : 'notes'}
        initiallyOpen={v.notes !== '' || (keepOption && v.keep !== '')}
      >
        {keepOption ? (
          <Field
            label={LABELS.keep}
            name="keep_at_least"
            hint="Leave empty: Merivane moves only money that is there."
          >
            <NumberInput value={v.keep} onChange={(keep) => set({ keep })} placeholder="0.00" />
          </Field>
        ) : null}
        <Field label="Notes" name="notes">
          <TextInput value={v.notes} onChange={(notes) => set({ notes })} />
        </Field>
      </MoreOptions>
      <div className="transfer-preview" aria-live="polite">
        <NoteLines lines={lines} />
      </div>
      <FormError error={error as ShownError} />
      <div className="form-buttons">
        {initial && onDelete ? (
          <Button variant="danger" opens={deleteOpens} onClick={onDelete}>
            Delete transfer…
          </Button>
        ) : null}
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="primary" onClick={() => void save()} disabled={saving}>
          {saving ? 'Saving…' : initial ? 'Save' : 'Add transfer'}
        </Button>
      </div>
    </div>
  );
}
