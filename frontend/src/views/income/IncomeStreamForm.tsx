// Adds or edits one recurring income stream.
import type { AccountRecord, IncomeStreamRecord } from '../../api/records';
import { useState } from 'react';
import { currentMonth, MONTH_NAMES, monthToYm } from '../../common/format';
import {
  Field,
  ItemForm,
  MonthPicker,
  NumberInput,
  Select,
  TextInput,
  useItemForm,
  useMissingGuard,
} from '../../common/widgets';
import {
  asksThisMonth,
  DEPOSIT_HINT,
  payDateMissingText,
  PaySchedulePicker,
  thisMonthMissingText,
  ThisMonthQuestion,
} from '../../items';
import { ratePercentText, showsRaiseMonth, STREAM_LABELS, streamBody, type StreamValues } from './rules';

export interface IncomeStreamFormProps {
  stream: IncomeStreamRecord | null;
  scenarioId: number | null;
  accounts: readonly AccountRecord[];
  defaultAccountId: number | null;
  onSave: (body: Record<string, unknown>, thisMonth: number) => Promise<void>;
  onCancel: () => void;
}

function initialValues(stream: IncomeStreamRecord | null, defaultAccountId: number | null): StreamValues {
  const startYm = stream ? monthToYm(stream.start_month) : currentMonth().slice(0, 7);
  const stored = stream?.raise_month;
  const raiseMonth =
    typeof stored === 'number' && stored >= 1 && stored <= 12
      ? stored
      : stream
        ? 1
        : Number(startYm.slice(5, 7));
  return {
    label: stream?.label ?? '',
    amount: stream?.amount === null || stream?.amount === undefined ? '' : String(stream.amount),
    frequency: stream?.frequency ?? 'monthly',
    payDate: stream?.pay_anchor_date ?? '',
    startYm,
    endYm: monthToYm(stream?.end_month),
    depositId: stream?.deposit_account_id ?? defaultAccountId,
    raiseText: ratePercentText(stream?.escalation_rate),
    raiseMonth,
  };
}

export function IncomeStreamForm({
  stream,
  scenarioId,
  accounts,
  defaultAccountId,
  onSave,
  onCancel,
}: IncomeStreamFormProps) {
  const form = useItemForm<StreamValues>(() => initialValues(stream, defaultAccountId));
  const { values, set, saving } = form;
  const [answer, setAnswer] = useState<number | null>(null);

  const asked = asksThisMonth(stream === null, values.startYm, values.frequency);
  const payMissing = payDateMissingText(values.frequency, values.payDate);
  const missing = payMissing ?? thisMonthMissingText(asked, answer, 'income', values.frequency);
  const guard = useMissingGuard(missing);

  const submit = () => {
    if (saving) return;
    const blocked = guard.blocked();
    const { body, problem } = streamBody(values, stream ? undefined : scenarioId, defaultAccountId);
    void form.submit(problem, () => onSave(body, asked ? (answer ?? 0) : 0), blocked);
  };

  return (
    <ItemForm
      className="income-stream-form"
      onSubmit={submit}
      error={form.error}
      saving={saving}
      saveLabel="Save stream"
      // Once a save was tried, what is missing (the pay date, or this month's
      // answer) is refused where it is asked, not at the foot as well.
      note={guard.attempted ? null : guard.note}
      onCancel={onCancel}
    >
      <div ref={guard.ref}>
        <Field label={STREAM_LABELS.label} name="label" required>
          <TextInput value={values.label} onChange={(v) => set({ label: v })} placeholder="Union salary" />
        </Field>
        <Field
          label={STREAM_LABELS.amount}
          name="amount"
          required
          hint="If you are paid more than once a month, enter ONE paycheck. Merivane adds them up for each month."
        >
          <NumberInput value={values.amount} onChange={(v) => set({ amount: v })} placeholder="0.00" />
        </Field>
        <PaySchedulePicker
          kind="income"
          frequency={values.frequency}
          payDate={values.payDate}
          savedPayDate={stream?.pay_anchor_date ?? null}
          onFrequency={(f) => {
            set({ frequency: f });
            setAnswer(null);
          }}
          onDate={(d) => set({ payDate: d })}
          missingText={payMissing}
          refused={guard.attempted}
        />
        <Field label={STREAM_LABELS.start} name="start_month" required>
          <MonthPicker value={values.startYm} onChange={(ym) => set({ startYm: ym })} />
        </Field>
        {asked ? (
          <ThisMonthQuestion
            kind="income"
            frequency={values.frequency}
            answer={answer}
            onAnswer={setAnswer}
            refused={guard.attempted}
            missingText={payMissing ? null : missing}
          />
        ) : null}
        <Field label="Deposit account" required hint={DEPOSIT_HINT}>
          <Select
            value={values.depositId}
            options={accounts.map((a) => ({ value: a.id as number, label: String(a.name) }))}
            onChange={(v) => set({ depositId: v === '' ? null : Number(v) })}
          />
        </Field>
        <Field
          label={STREAM_LABELS.raise}
          name="escalation_rate"
          hint="Optional. Your long-run average raise (e.g. 2), used for the years you don't know yet. When you learn a real raise, add it as a change below; it replaces the estimate for that year only."
        >
          <NumberInput
            kind="percent"
            value={values.raiseText}
            onChange={(v) => set({ raiseText: v })}
            placeholder="Leave blank for none"
          />
        </Field>
        {showsRaiseMonth(values.raiseText) ? (
          <Field label="Raise lands in" hint={`Each year in ${MONTH_NAMES[values.raiseMonth - 1]}.`}>
            <Select
              value={values.raiseMonth}
              options={MONTH_NAMES.map((name, i) => ({ value: i + 1, label: name }))}
              onChange={(v) => set({ raiseMonth: Number(v) })}
            />
          </Field>
        ) : null}
        <Field
          label={STREAM_LABELS.end}
          name="end_month"
          hint="Leave this empty if the income keeps going. Use it only when you already know the last month, for example when a contract or a stipend ends."
        >
          <MonthPicker value={values.endYm} onChange={(ym) => set({ endYm: ym })} />
        </Field>
      </div>
    </ItemForm>
  );
}
