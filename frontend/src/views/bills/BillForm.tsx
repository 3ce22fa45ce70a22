// Creates or changes one bill: amount, schedule, months, account, the
// seasonal and envelope switches and the less used options.
import { type AccountRecord, isDebtType } from '../../api/records';
import { useState } from 'react';
import { cardPaymentSetting, followsCardText } from '../../cards';
import { payerChoices } from '../../common/accounts';
import { formatMoney, MONTH_NAMES } from '../../common/format';
import {
  Button,
  Field,
  ItemForm,
  MonthPicker,
  MoreOptions,
  NumberInput,
  Select,
  TextInput,
  Toggle,
  useItemForm,
  useFieldId,
  useFieldNote,
  useMissingGuard,
} from '../../common/widgets';
import {
  asksThisMonth,
  PaySchedulePicker,
  payDateMissingText,
  ThisMonthQuestion,
  thisMonthMissingText,
} from '../../items';

import {
  BILL_LABELS,
  billBody,
  hasIncrease,
  initialBillValues,
  raiseMonthOf,
  type BillFormValues,
  type BillLike,
} from './billRules';

export interface BillFormProps {
  bill: BillLike | null;
  accounts: readonly AccountRecord[];
  defaultAccountId: number | null;
  // Rejects with the error to show; the form then stays open.
  onSave: (body: Record<string, unknown>, thisMonthAnswer: number) => Promise<void>;
  onCancel: () => void;
  // Opens the payment setting of the card a payment follows.
  onChangeCardPayment?: (card: AccountRecord) => void;
  // An applied payoff plan sets this bill's amount: shown, not typed.
  setByPlan?: boolean;
}

// The amount of a payment the plan works out: shown, not typed.
function WorkedOutAmount({ amount }: { amount: number | null | undefined }) {
  const id = useFieldId();
  const described = useFieldNote();
  return (
    <input
      {...described}
      id={id}
      className="input input-number"
      type="text"
      readOnly
      value={typeof amount === 'number' && Number.isFinite(amount) ? formatMoney(amount) : '—'}
    />
  );
}

const PLAN_SETS_TEXT =
  'Your payoff plan in Prune sets this payment each month. To pay a different amount, change or clear the plan in Prune.';

export function BillForm({
  bill,
  accounts,
  defaultAccountId,
  onSave,
  onCancel,
  onChangeCardPayment,
  setByPlan = false,
}: BillFormProps) {
  const form = useItemForm<BillFormValues>(() => initialBillValues(bill, defaultAccountId));
  const { values, set, saving } = form;
  const [answer, setAnswer] = useState<number | null>(null);

  const asked = asksThisMonth(bill === null, values.startYm, values.frequency);
  const missing =
    payDateMissingText(values.frequency, values.payDate, 'bill') ??
    thisMonthMissingText(asked, answer, 'bill', values.frequency);
  const guard = useMissingGuard(missing);
  const cards = accounts.filter((a) => isDebtType(a.type));
  const increase = hasIncrease(values);
  const raiseMonth = raiseMonthOf(values, bill);
  // A saved payment that still goes to a card whose setting works it out: its
  // amount is not the bill's to change, so it is neither typed nor sent.
  const follows =
    bill !== null && values.payTo === (bill.pay_to_account_id ?? null)
      ? cardPaymentSetting(values.payTo, accounts)
      : null;
  // The same for a payment an applied payoff plan sets: a typed amount would
  // be stored and never paid.
  const planned = bill !== null && setByPlan;
  const typed = follows === null && !planned;

  const submit = () => {
    if (saving) return;
    const blocked = guard.blocked();
    const { body, problem } = billBody(values, bill, typed);
    if (!typed) delete body.default_amount;
    void form.submit(problem, () => onSave(body, asked ? (answer ?? 0) : 0), blocked);
  };

  return (
    <ItemForm
      className="bill-form"
      onSubmit={submit}
      error={form.error}
      saving={saving}
      saveLabel="Save bill"
      // Once a save was tried, what is missing (the pay date, or this month's
      // answer) is refused where it is asked, not at the foot as well.
      note={guard.attempted ? null : guard.note}
      onCancel={onCancel}
    >
      <div ref={guard.ref}>
        <p className="form-note">
          Setting up a <strong>credit card</strong>? Add it as an <strong>Account</strong> instead — Merivane
          tracks the balance and auto-generates your payment.
        </p>
        <Field label={BILL_LABELS.label} name="label" required>
          <TextInput value={values.label} onChange={(v) => set({ label: v })} placeholder="Property taxes" />
        </Field>
        <Field label="Category" name="category">
          <TextInput
            value={values.category}
            onChange={(v) => set({ category: v })}
            placeholder="Utilities, Housing…"
          />
        </Field>
        {planned ? (
          <Field label="Amount" className="bill-follows-card" hint={PLAN_SETS_TEXT}>
            <WorkedOutAmount amount={bill?.display_amount} />
          </Field>
        ) : follows ? (
          <Field
            label={BILL_LABELS.amount}
            className="bill-follows-card"
            hint={
              <>
                {followsCardText(follows.account.name, follows.setting)}
                {onChangeCardPayment ? (
                  <Button variant="secondary" size="sm" onClick={() => onChangeCardPayment(follows.account)}>
                    {`Change ${follows.account.name}'s payment setting`}
                  </Button>
                ) : null}
              </>
            }
          >
            <WorkedOutAmount amount={bill?.display_amount} />
          </Field>
        ) : (
          <Field label={BILL_LABELS.amount} name="default_amount" required>
            <NumberInput value={values.amount} onChange={(v) => set({ amount: v })} placeholder="0.00" />
          </Field>
        )}
        <PaySchedulePicker
          kind="bill"
          frequency={values.frequency}
          payDate={values.payDate}
          savedPayDate={bill?.pay_anchor_date ?? null}
          onFrequency={(f) => {
            set({ frequency: f });
            setAnswer(null);
          }}
          onDate={(d) => set({ payDate: d })}
          missingText={payDateMissingText(values.frequency, values.payDate, 'bill')}
          refused={guard.attempted}
        />
        <Field label={BILL_LABELS.start} name="start_month" required>
          <MonthPicker value={values.startYm} onChange={(ym) => set({ startYm: ym })} />
        </Field>
        {asked ? (
          <ThisMonthQuestion
            kind="bill"
            frequency={values.frequency}
            answer={answer}
            onAnswer={setAnswer}
            refused={guard.attempted}
            missingText={payDateMissingText(values.frequency, values.payDate, 'bill') ? null : missing}
          />
        ) : null}
        <Field
          label={BILL_LABELS.end}
          name="end_month"
          hint="Leave empty if this bill never ends. For a loan, pick the month of your last payment. If you only know the year, pick December."
        >
          <MonthPicker value={values.endYm} onChange={(ym) => set({ endYm: ym })} placeholder="No end" />
        </Field>
        <Field label="Pay from account" required>
          <Select
            value={values.payFrom}
            options={payerChoices(accounts, bill?.pay_from_account_id).map((a) => ({
              value: a.id,
              label: a.name,
            }))}
            placeholder={accounts.length === 0 ? 'No accounts yet' : undefined}
            onChange={(v) => set({ payFrom: v === '' ? null : Number(v) })}
          />
        </Field>
        <div className="field">
          <Toggle
            on={values.isSeasonal}
            label="Seasonal bill (varies by month of year)"
            onChange={(on) => set({ isSeasonal: on === 1 })}
          />
        </div>
        <div className="field">
          <Toggle
            on={values.isEnvelope}
            label="Spending envelope — track individual purchases throughout the month"
            onChange={(on) => set({ isEnvelope: on === 1 })}
          />
        </div>
        <MoreOptions
          label="yearly increase, extra card payment, notes"
          initiallyOpen={values.increase !== '' || values.payTo !== null || values.notes !== ''}
        >
          <Field
            label={BILL_LABELS.increase}
            name="escalation_rate"
            hint="Optional, e.g. 3 for 3%. Compounds once a year in the month below. When you learn the real amount, change it for that month onward; the estimate continues from there."
          >
            <NumberInput
              kind="percent"
              value={values.increase}
              onChange={(v) => set({ increase: v })}
              placeholder="0"
            />
          </Field>
          {increase ? (
            <Field label="Increase lands in" hint={`Each year in ${MONTH_NAMES[raiseMonth - 1]}.`}>
              <Select
                value={raiseMonth}
                options={MONTH_NAMES.map((name, i) => ({ value: i + 1, label: name }))}
                onChange={(v) => set({ raiseMonth: Number(v) })}
              />
            </Field>
          ) : null}
          <Field
            label="Extra payment to one of your cards (optional)"
            hint="Only for paying down a credit card or line of credit you track here. Leave empty for regular bills."
          >
            <Select
              value={values.payTo}
              placeholder="— None —"
              options={cards.map((a) => ({ value: a.id, label: a.name }))}
              onChange={(v) => set({ payTo: v === '' ? null : Number(v) })}
            />
          </Field>
          <Field label="Notes">
            <TextInput value={values.notes} onChange={(v) => set({ notes: v })} placeholder="Optional" />
          </Field>
        </MoreOptions>
      </div>
    </ItemForm>
  );
}
