// What a bill costs in one month: the user types the amount and sees, before
// saving, what each way of saving it would do to the later months.
import { useEffect, useState } from 'react';
import { sendChange } from '../../common/change';
import type { AccountRecord, BillPreview, ThisMonthRow } from '../../api/records';
import { firstProblem, labelProblem, readField } from '../../common/fieldChecks';
import { currentMonth, formatMonthLong } from '../../common/format';
import { useLatestAnswer } from '../../common/useLatestAnswer';
import { Button, Field, FormError, NumberInput, RadioChoice, TextInput } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import {
  answerMatches,
  billChoices,
  defaultChoice,
  isChanged,
  isEditable,
  seasonalText,
  startAmount,
  type BillChoice,
  type PaymentBills,
} from './billRules';

export function BillMonthEditor({
  bill: row,
  accounts,
  bills,
  month,
  isFuture,
  isPast,
  onSave,
  onClose,
  onConfigure,
}: {
  bill: ThisMonthRow;
  accounts: readonly AccountRecord[];
  // The bill list, which says which bill is a card's own payment bill.
  bills: PaymentBills;
  month: string;
  isFuture: boolean;
  isPast: boolean;
  onSave: () => void;
  onClose: () => void;
  onConfigure: () => void;
}) {
  const api = useApi();
  const bill = row as ThisMonthRow;
  const editable = isEditable(bill, accounts, bills, isFuture, isPast);
  const seasonal = bill.is_seasonal === 1 || bill.is_seasonal === true;
  const start = startAmount(bill);
  const [typed, setTyped] = useState(String(start));
  const [touched, setTouched] = useState(false);
  const [monthAmount, setMonthAmount] = useState(start);
  const [label, setLabel] = useState(String(bill.label ?? ''));
  const [error, setError] = useState<unknown>(null);
  const [saving, setSaving] = useState(false);
  const [choice, setChoice] = useState<BillChoice | null>(() =>
    defaultChoice(seasonal, month, currentMonth(), false),
  );
  const M = formatMonthLong(month);
  const amountLabel = editable ? `${M} amount` : 'Amount';
  // An empty field is no amount, and a minus sign would turn the bill into
  // money coming in: neither is previewed, and Save shows the refusal under
  // the field.
  const read = editable ? readField(amountLabel, typed, { way: 'out', required: true }) : null;
  const amountRefused = read?.problem ?? null;
  const amount = read?.value ?? null;

  const answer = useLatestAnswer<BillPreview>(
    editable && amount !== null ? JSON.stringify([bill.id, month, amount]) : null,
    () => api.previewBillChange({ bill_id: bill.id, effective_month: month, amount, count: 2 }),
    'what this amount does to the later months',
  );
  const preview = answer.state === 'answered' ? answer.value : null;
  const blocked = Boolean(preview?.usual?.blocked);
  // The month's own amount as the forecast has it, shown until the user types.
  useEffect(() => {
    const first = preview?.current?.[0];
    if (first && first.month.slice(0, 7) === month.slice(0, 7)) {
      setMonthAmount(first.amount);
      if (!touched) setTyped(String(first.amount));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preview]);
  // A blocked usual amount leaves only the one-month choice.
  useEffect(() => {
    if (blocked && choice === 'usual') setChoice('month');
  }, [blocked, choice]);

  const changed = amount !== null && isChanged(amount, monthAmount);
  const ready = changed && answerMatches(preview, amount, seasonal);
  const choices = ready && preview ? billChoices(bill, preview, amount, month) : [];

  const onType = (x: string) => {
    setTyped(x);
    setTouched(true);
    setChoice(defaultChoice(seasonal, month, currentMonth(), blocked));
  };

  const save = async () => {
    const refused = firstProblem(amountRefused, labelProblem('Label', label));
    if (refused) {
      setError(refused);
      return;
    }
    if (saving || (changed && !choice)) return;
    setSaving(true);
    setError(null);
    await sendChange(
      async () => {
        if (label !== String(bill.label ?? '')) await api.updateBill(bill.id, { label: label.trim() });
        if (changed) {
          const body = { bill_id: bill.id, effective_month: month, amount };
          if (choice === 'usual') await api.setBillUsualAmount(body);
          else if (choice === 'month') await api.setMonthOverride(body);
          else await api.createScheduleEntry({ ...body, label: null });
        }
        onSave();
      },
      (_, e) => {
        setError(e);
        setSaving(false);
      },
    );
  };

  const hint = editable ? (
    <>
      Editing <strong>{bill.label}</strong> for {M}. Type the amount you expect; you&apos;ll see what each
      choice does before saving.
    </>
  ) : isPast ? (
    "Past months can't be changed here — only the label, which applies everywhere."
  ) : (
    "This card's payment is computed automatically each month — use the ↕ button on the checklist to pay a different amount this month."
  );

  return (
    <div className="cf-editor bill-month-editor">
      <p className="field-hint">{hint}</p>
      <Field label={amountLabel} name="amount">
        <NumberInput value={typed} onChange={onType} disabled={!editable} autoFocusFirst placeholder="0.00" />
      </Field>
      <Field label="Label" name="label">
        <TextInput value={label} onChange={setLabel} />
      </Field>
      {changed && !ready && !error && !amountRefused && answer.state !== 'failed' ? (
        <p className="muted">Working out what each choice does…</p>
      ) : null}
      {answer.state === 'failed' && !amountRefused ? <p className="error-line">{answer.message}</p> : null}
      {ready && preview ? (
        <>
          {seasonal ? <p className="muted">{seasonalText(bill, preview, month)}</p> : null}
          <Field label="How should this amount apply?" group>
            {choices.map((c) => (
              <RadioChoice
                key={c.id}
                name="bill-month-choice"
                checked={choice === c.id}
                onChange={() => setChoice(c.id)}
                title={c.title}
                detail={
                  <>
                    {c.detail}
                    {c.note ? <span className="bill-choice-note">{c.note}</span> : null}
                  </>
                }
              />
            ))}
          </Field>
        </>
      ) : null}
      <FormError error={error as { message?: string } | null} />
      <div className="form-buttons">
        <Button variant="ghost" onClick={onConfigure}>
          Configure bill…
        </Button>
        <Button variant="secondary" closes onClick={onClose}>
          Cancel
        </Button>
        <Button
          variant="primary"
          onClick={() => void save()}
          disabled={saving || (changed && !choice && !amountRefused)}
        >
          {saving ? 'Saving…' : changed && !choice && !amountRefused ? 'Choose one above' : 'Save'}
        </Button>
      </div>
    </div>
  );
}
