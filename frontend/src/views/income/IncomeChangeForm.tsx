// Records a change of an income stream's pay, read from one typed text: a new
// amount, a percent, or an extra that belongs in one-time income instead.
import {
  type IncomeAdjustmentRecord,
  type IncomeChangePreview,
  isLive as isLiveRow,
  type SandboxRecord,
} from '../../api/records';
import { useCallback, useId, useState } from 'react';
import { sendChange } from '../../common/change';
import { currentMonth, formatMoney, formatMonthLong, FREQUENCY_LABELS, monthToYm } from '../../common/format';
import type { FieldProblem } from '../../common/fieldChecks';
import { useLatestAnswer } from '../../common/useLatestAnswer';
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { Button, Field, FormError, MonthPicker, RadioChoice, Select, TextInput } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import {
  existingText,
  isAmbiguous,
  monthOnlyChoice,
  onwardChoice,
  rowsFrom,
  payCutPercent,
  readChangeText,
  type Change,
  type StoredChange,
} from './rules';

type Duration = 'onward' | 'month';

export interface ChangeSave {
  // The change to update, or null to create one.
  adjId: number | null;
  body: Record<string, unknown>;
}

export interface IncomeChangeFormProps {
  change: IncomeAdjustmentRecord | null;
  streamId: number;
  streamFrequency?: string | null;
  streamAmount: number;
  streamLabel: string;
  depositAccountId: number | null;
  onSave: (save: ChangeSave) => Promise<void>;
  onCancel: () => void;
}

function startTextOf(change: IncomeAdjustmentRecord | null): string {
  if (!change) return '';
  if (change.kind === 'percent') return `${change.percent}%`;
  return change.new_amount === null || change.new_amount === undefined ? '' : String(change.new_amount);
}

const EXISTING_KEY: Record<Duration, 'onward' | 'this_month_only'> = {
  onward: 'onward',
  month: 'this_month_only',
};

export function IncomeChangeForm({
  change: edited,
  streamId,
  streamFrequency,
  streamAmount,
  streamLabel,
  depositAccountId,
  onSave,
  onCancel,
}: IncomeChangeFormProps) {
  const api = useApi();
  const { navigateTo } = useApp();
  const radioName = useId();
  const frequency = streamFrequency ?? 'monthly';
  const editing = edited !== null;
  const editedYm = editing ? monthToYm(edited.effective_month) : '';
  const [startText] = useState(() => startTextOf(edited));
  const [month, setMonthRaw] = useState(editing ? editedYm : currentMonth().slice(0, 7));
  const [text, setTextRaw] = useState(startText);
  const [label, setLabel] = useState<string>(edited?.label ?? '');
  const [workspace, setWorkspace] = useState<string>(
    !edited || isLiveRow(edited) ? '' : String(edited.sandbox_session_id),
  );
  const [duration, setDuration] = useState<Duration | null>(
    editing ? (edited.one_month === 1 || edited.one_month === true ? 'month' : 'onward') : null,
  );
  const [meant, setMeantRaw] = useState<'percent' | 'amount' | null>(null);
  const [sandboxes, setSandboxes] = useState<SandboxRecord[]>([]);
  const [error, setError] = useState<FieldProblem | string | null>(null);
  const [saving, setSaving] = useState(false);

  // The workspaces are read once, when the form opens, through the one
  // loading state: a list that did not arrive says so beside the choice.
  const readSandboxes = useCallback(async () => {
    if (editing) return;
    const rows = await api.listSandboxes();
    setSandboxes(Array.isArray(rows) ? rows : []);
  }, [api, editing]);
  const sandboxLoad = useViewLoad(readSandboxes);

  const setText = (v: string) => {
    setTextRaw(v);
    setMeantRaw(null);
    setError(null);
    if (!editing) setDuration(null);
  };
  const setMonth = (ym: string) => {
    setMonthRaw(ym);
    setError(null);
    if (!editing) setDuration(null);
  };
  const setMeant = (m: 'percent' | 'amount') => {
    setMeantRaw(m);
    if (!editing) setDuration(null);
  };

  const reading = readChangeText(text);
  const ambiguous = isAmbiguous(text, startText, reading, streamAmount);
  const typed = reading.kind === 'change' ? reading.change : null;
  const n = typed && 'new_amount' in typed ? typed.new_amount : 0;
  let change: Change | null = typed;
  if (ambiguous)
    change = meant === 'percent' ? { percent: n } : meant === 'amount' ? { new_amount: n } : null;
  const isLive = workspace === '';
  const monthMoved = editing && month !== editedYm;
  const previewOn = isLive && month !== '' && !monthMoved;
  const effectiveMonth = month ? `${month}-01` : '';

  const preview = useLatestAnswer<IncomeChangePreview>(
    previewOn && change ? JSON.stringify([streamId, effectiveMonth, change]) : null,
    () =>
      api.previewIncomeChange({
        income_stream_id: streamId,
        effective_month: effectiveMonth,
        ...change,
        count: 24,
      }),
    'what this change does to the later months',
  );
  const percentPreview = useLatestAnswer<IncomeChangePreview>(
    previewOn && ambiguous ? JSON.stringify([streamId, effectiveMonth, n]) : null,
    () =>
      api.previewIncomeChange({
        income_stream_id: streamId,
        effective_month: effectiveMonth,
        percent: n,
        count: 0,
      }),
    `what a ${n}% raise pays`,
  );
  const answered = preview.state === 'answered' ? preview.value : null;
  const existingOf = (d: Duration): StoredChange | null => {
    const found = answered?.existing?.[EXISTING_KEY[d]] ?? null;
    return found && (!editing || found.id !== edited.id) ? found : null;
  };
  const existing = duration ? existingOf(duration) : null;
  // How long a change lasts is asked once there is a change: an empty or
  // unread amount is refused under its field when saved.
  const newLiveWithoutDuration = !editing && isLive && duration === null && change !== null;
  const unread = ambiguous && meant === null;

  const amountLabel = frequency === 'monthly' ? 'New amount, or %' : 'Amount per payment, or %';
  const save = async () => {
    if (saving || unread) return;
    if (!change) {
      setError({
        field: amountLabel,
        message: reading.kind === 'error' ? reading.message : 'Type an amount or a %',
      });
      return;
    }
    if (!month) {
      setError({ field: 'Starting month', message: 'Choose a month in the Starting month field.' });
      return;
    }
    if (newLiveWithoutDuration) return;
    const body = {
      ...change,
      effective_month: effectiveMonth,
      label: label.trim() === '' ? null : label.trim(),
    };
    let save: ChangeSave;
    if (editing) save = { adjId: edited.id as number, body };
    else if (existing) save = { adjId: existing.id, body };
    else
      save = {
        adjId: null,
        body: {
          ...body,
          income_stream_id: streamId,
          one_month: duration === 'month',
          sandbox_session_id: isLive ? null : Number(workspace),
        },
      };
    setSaving(true);
    setError(null);
    await sendChange(
      () => onSave(save),
      (said) => {
        setError(said);
        setSaving(false);
      },
    );
  };

  const monthly = frequency === 'monthly';
  const frequencyLabel = (FREQUENCY_LABELS[frequency] ?? frequency).toLowerCase();
  const firstPercentAmount =
    percentPreview.state === 'answered'
      ? rowsFrom(percentPreview.value.onward ?? [], effectiveMonth)[0]?.amount
      : undefined;
  const choices: { value: Duration; title: string; detail: string }[] = answered
    ? [
        {
          value: 'onward' as Duration,
          ...onwardChoice(answered.onward ?? [], effectiveMonth, answered.current ?? []),
        },
        {
          value: 'month' as Duration,
          ...monthOnlyChoice(answered.this_month_only ?? [], effectiveMonth, answered.current ?? []),
        },
      ].filter((c) => !editing || c.value === duration)
    : [];

  let buttonText = 'Save change';
  if (saving) buttonText = 'Saving…';
  else if (unread || newLiveWithoutDuration) buttonText = 'Choose one above';
  else if (!editing && existing) buttonText = 'Edit that change';

  return (
    <form
      noValidate
      className="income-change-form"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <Field label="Starting month" required>
        <MonthPicker value={month} onChange={setMonth} />
      </Field>
      <Field
        label={amountLabel}
        // Once a save was refused the message stands under the field from FormError.
        error={reading.kind === 'error' && error === null ? reading.message : undefined}
        hint={
          'Type the new amount (e.g. 5500) or a raise (e.g. 2%). A % is kept as a %, so changing an earlier step moves the later ones.' +
          (monthly ? '' : ` This stream pays ${frequencyLabel}: enter one payment, not the month's total.`)
        }
      >
        <TextInput value={text} onChange={setText} placeholder="e.g. 5500 or 2%" autoFocusFirst />
      </Field>

      {ambiguous ? (
        <Field label="Did you mean a percent or an amount?" group>
          <RadioChoice
            name={`${radioName}-meant`}
            checked={meant === 'percent'}
            onChange={() => setMeant('percent')}
            title={`A ${n}% raise${firstPercentAmount === undefined ? '' : ` → ${formatMoney(firstPercentAmount)} a month`}`}
            detail={`Saved as ${n}%`}
          />
          <RadioChoice
            name={`${radioName}-meant`}
            checked={meant === 'amount'}
            onChange={() => setMeant('amount')}
            title={`Set to ${formatMoney(n)} ${monthly ? 'a month' : 'a payment'}`}
            detail={`That's a ${payCutPercent(n, streamAmount)}% pay cut.`}
          />
          {percentPreview.state === 'failed' ? <p className="error-line">{percentPreview.message}</p> : null}
        </Field>
      ) : null}

      {reading.kind === 'extra' ? (
        <div className="info-card">
          <p>
            An extra {formatMoney(reading.amount)} is one-time income, not a new pay rate: it shows as its own
            entry under the paycheck and is checked off on its own.
          </p>
          {month ? (
            <Button
              variant="secondary"
              onClick={() =>
                navigateTo('cashflow', {
                  month: effectiveMonth,
                  addOneTime: {
                    amount: reading.amount,
                    label: `Extra – ${streamLabel}`,
                    accountId: depositAccountId ?? null,
                  },
                })
              }
            >
              {`Add ${formatMoney(reading.amount)} as one-time income in ${formatMonthLong(effectiveMonth)} →`}
            </Button>
          ) : null}
        </div>
      ) : null}

      {choices.length > 0 ? (
        <Field label="How long should this change last?" group>
          {choices.map((c) => {
            const stored = existingOf(c.value);
            return (
              <RadioChoice
                key={c.value}
                name={`${radioName}-duration`}
                checked={duration === c.value}
                onChange={() => setDuration(c.value)}
                disabled={editing}
                title={c.title}
                detail={
                  <>
                    {c.detail}
                    {stored ? (
                      <span className="warning-line">
                        {`${formatMonthLong(effectiveMonth)} already has a change (${existingText(stored)}). Saving will change that one. It will not add a second change.`}
                      </span>
                    ) : null}
                  </>
                }
              />
            );
          })}
        </Field>
      ) : null}

      {monthMoved && month ? (
        <p className="form-note">{`Moving this change to ${formatMonthLong(effectiveMonth)}. The forecast updates when you save.`}</p>
      ) : null}
      {!isLive ? (
        <p className="form-note">
          Sandbox changes don&apos;t show a preview here; open the sandbox to see their effect.
        </p>
      ) : null}
      {preview.state === 'waiting' ? <p className="form-note">Working out what this does…</p> : null}
      {preview.state === 'failed' ? <p className="error-line">{preview.message}</p> : null}

      <Field label="Label" hint='e.g. "COLA yr 1", "Promotion"'>
        <TextInput value={label} onChange={setLabel} placeholder="Optional" />
      </Field>
      {!editing ? (
        <Field label="Workspace" hint="Live = applies immediately. Sandbox = speculative only.">
          <Select
            value={workspace}
            options={[
              { value: '', label: 'Live forecast' },
              ...sandboxes.map((s) => ({ value: String(s.id), label: String(s.label) })),
            ]}
            onChange={(v) => {
              setWorkspace(v);
              setDuration(null);
            }}
          />
          {sandboxLoad.status.kind === 'loaded' ? null : (
            <ViewLoadGate load={sandboxLoad}>{null}</ViewLoadGate>
          )}
        </Field>
      ) : null}

      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
        <Button
          type="submit"
          disabled={saving || reading.kind === 'extra' || unread || newLiveWithoutDuration}
        >
          {buttonText}
        </Button>
      </div>
    </form>
  );
}
