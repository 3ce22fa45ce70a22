// Create and edit an account; a new credit card goes through a guided set-up.
import { useEffect, useRef, type ReactNode } from 'react';
import type { AccountRecord } from '../../api/records';
import { CARD_BALANCE_HINT, cardCreditOf, cardCreditText } from '../../cards';
import { isBillPayType } from '../../common/accounts';
import { firstProblem, nameProblem } from '../../common/fieldChecks';
import {
  Field,
  ItemForm,
  MoreOptions,
  NumberInput,
  RadioChoice,
  Select,
  TextInput,
  Toggle,
  useItemForm,
} from '../../common/widgets';
import {
  ACCOUNT_TYPES,
  FIXED_AMOUNT_LABEL,
  accountBody,
  balanceLabel,
  initialFormValues,
  limitLabel,
  rateLabel,
  type AccountFormValues,
  type PaymentStyle,
} from './accountRules';

export interface AccountSave {
  body: Record<string, unknown>;
  set_as_default: boolean;
}

// The form's values and their setter, for the fields below that write one value.
interface Bound {
  values: AccountFormValues;
  set: (patch: Partial<AccountFormValues>) => void;
}

function PayFromSelect({
  form,
  payers,
  label,
  hint,
}: {
  form: Bound;
  payers: readonly AccountRecord[];
  label: string;
  hint: string;
}) {
  return (
    <Field label={label} hint={hint}>
      <Select
        value={form.values.cc_payment_account_id}
        placeholder="Select account…"
        options={payers.map((a) => ({ value: a.id, label: a.name }))}
        onChange={(v) => form.set({ cc_payment_account_id: v === '' ? null : Number(v) })}
      />
    </Field>
  );
}

// A number field of the form: a rate takes decimals, an amount is money.
function NumberField({
  form,
  name,
  label,
  hint,
  error,
  placeholder,
}: {
  form: Bound;
  name: 'current_balance' | 'credit_limit' | 'interest_rate' | 'cc_fixed_amount';
  label: string;
  hint?: ReactNode;
  error?: ReactNode;
  placeholder?: string;
}) {
  return (
    <Field label={label} name={name} hint={hint} error={error}>
      <NumberInput
        kind={name === 'interest_rate' ? 'percent' : 'money'}
        value={form.values[name]}
        onChange={(v) => form.set({ [name]: v })}
        placeholder={placeholder}
      />
    </Field>
  );
}

const PAY_FROM = {
  label: 'Pay from',
  hint: 'Which account this payment comes out of — leave blank to use your default account',
};
const GROWTH_RATE = {
  label: rateLabel('investment', 'create'),
  hint: 'The yearly rate before compounding: e.g. enter 7.0 for 7%. Each month the projection adds one twelfth of it.',
};
const SAVINGS_RATE = {
  label: rateLabel('savings', 'create'),
  hint: 'The yearly rate before compounding (not the APY): e.g. enter 4.25 for 4.25%. Each month the projection adds one twelfth of it.',
};

const STYLES: readonly { style: PaymentStyle; title: string; detail: string }[] = [
  { style: 'full', title: 'Pay it off each month', detail: 'Full balance autopay — no interest charges' },
  { style: 'fixed', title: 'Fixed monthly payment', detail: 'Pay a set amount each month' },
  { style: 'minimum', title: 'Minimum payment', detail: 'Merivane works out the minimum each month' },
];

function NewCardSetup({ form, payers }: { form: Bound; payers: readonly AccountRecord[] }) {
  const { values, set } = form;
  const credit = cardCreditOf(values.current_balance);
  const style = values.cc_payment_type;
  return (
    <>
      <section className="info-card">
        <h3>A quick note before you start</h3>
        <p>
          Credit cards in Merivane are tracked as <strong>accounts</strong> — we watch the balance go up and
          down as you spend and pay, so your forecast always reflects what you actually owe.
        </p>
        <p>You&apos;ll need one thing:</p>
        <ul>
          <li>
            <strong>Your current balance</strong> — open your card&apos;s app and read the number. An estimate
            is completely fine.
          </li>
        </ul>
        <p>
          Not sure of the exact numbers? Guess. You can update your balance any time and the forecast adjusts
          automatically. A rough forecast today is better than a perfect one never.
        </p>
      </section>
      <Field label="How do you pay this card?" group>
        {STYLES.map((s) => (
          <RadioChoice
            key={s.style}
            name="card-style"
            checked={style === s.style}
            onChange={() => set({ cc_payment_type: s.style })}
            title={s.title}
            detail={s.detail}
          />
        ))}
      </Field>
      <NumberField
        form={form}
        name="current_balance"
        label={balanceLabel('credit_card')}
        hint={CARD_BALANCE_HINT}
        error={cardCreditText(credit, values.current_balance)}
        placeholder="0.00"
      />
      {style === 'full' ? (
        payers.length > 0 ? (
          <PayFromSelect
            form={form}
            payers={payers}
            label="Autopay from"
            hint="Which account pays this card each month"
          />
        ) : (
          <p className="form-note">
            No checking account found — add one first, then come back to finish setup.
          </p>
        )
      ) : null}
      {style === 'fixed' ? (
        <NumberField
          form={form}
          name="cc_fixed_amount"
          label={FIXED_AMOUNT_LABEL}
          hint="What you pay this card each month"
          placeholder="0.00"
        />
      ) : null}
      {style === 'fixed' || style === 'minimum' ? (
        <>
          <NumberField
            form={form}
            name="interest_rate"
            label={rateLabel('credit_card', 'cardSetup')}
            hint="e.g. 24.99 for 24.99% APR — used to project your balance declining over time"
          />
          {payers.length > 0 ? <PayFromSelect form={form} payers={payers} {...PAY_FROM} /> : null}
        </>
      ) : null}
    </>
  );
}

const NAME_LABEL = 'Account name';

export function AccountForm({
  account,
  accounts,
  defaultAccountId,
  onSave,
  onCancel,
}: {
  account: AccountRecord | null;
  // The accounts offered for payments (the edited account left out).
  accounts: readonly AccountRecord[];
  defaultAccountId: number | null | undefined;
  onSave: (save: AccountSave) => Promise<void>;
  onCancel: () => void;
}) {
  const editing = account !== null;
  const form = useItemForm<AccountFormValues>(() => {
    const v = initialFormValues(account, defaultAccountId);
    // A new card starts its set-up with no payment style chosen.
    return editing ? v : { ...v, cc_payment_type: '' as PaymentStyle };
  });
  const { values, set, saving } = form;
  // The default account changed while the form is open (the list's
  // "Set default"): the toggle shows the account as it is now.
  const shownDefault = useRef(defaultAccountId);
  useEffect(() => {
    if (!account || shownDefault.current === defaultAccountId) return;
    shownDefault.current = defaultAccountId;
    set({ set_as_default: account.id === defaultAccountId });
  }, [account, defaultAccountId, set]);
  const payers = accounts.filter((a) => isBillPayType(a.type));
  const cardSetup = !editing && values.type === 'credit_card';
  const isCard = values.type === 'credit_card';
  const isLoc = values.type === 'line_of_credit';
  const credit = isCard ? cardCreditOf(values.current_balance) : 0;

  const blocked =
    saving ||
    credit > 0 ||
    (cardSetup &&
      (values.cc_payment_type === '' ||
        (values.cc_payment_type === 'full' &&
          (payers.length === 0 || values.cc_payment_account_id === null))));

  const submit = () => {
    if (blocked) return;
    const { body, setAsDefault, problem } = accountBody(
      values,
      editing ? 'edit' : cardSetup ? 'cardSetup' : 'create',
    );
    void form.submit(firstProblem(nameProblem(NAME_LABEL, values.name), problem), () =>
      onSave({ body, set_as_default: setAsDefault }),
    );
  };

  return (
    <ItemForm
      className="account-form"
      onSubmit={submit}
      error={form.error}
      saving={saving}
      disabled={blocked}
      saveLabel={cardSetup ? 'Add card →' : 'Save account'}
      onCancel={onCancel}
    >
      <Field label={NAME_LABEL} name="name" required>
        <TextInput
          value={values.name}
          onChange={(v) => set({ name: v })}
          placeholder={cardSetup ? 'My card' : 'My checking'}
        />
      </Field>
      <Field
        label="Type"
        required
        hint={editing ? "An account's type can't be changed. To switch, create a new account." : undefined}
      >
        <Select
          value={values.type}
          disabled={editing}
          options={ACCOUNT_TYPES.map((t) => ({ value: t.value, label: t.choice }))}
          onChange={(v) => set({ type: v, cc_payment_type: editing ? values.cc_payment_type : '' })}
        />
      </Field>
      {cardSetup ? (
        <NewCardSetup form={form} payers={payers} />
      ) : (
        <>
          {!isLoc ? (
            <>
              <NumberField
                form={form}
                name="current_balance"
                label={balanceLabel(values.type)}
                hint={isCard ? CARD_BALANCE_HINT : "Enter today's balance"}
                error={cardCreditText(credit, values.current_balance)}
                placeholder="0.00"
              />
              {isCard ? (
                <>
                  <NumberField
                    form={form}
                    name="credit_limit"
                    label={limitLabel(values.type)}
                    placeholder="5000.00"
                  />
                  <PayFromSelect form={form} payers={payers} {...PAY_FROM} />
                </>
              ) : null}
              <Field label="Notes">
                <TextInput value={values.notes} onChange={(v) => set({ notes: v })} placeholder="Optional" />
              </Field>
            </>
          ) : null}
          {values.type === 'savings' || values.type === 'investment' ? (
            <MoreOptions
              label={values.type === 'investment' ? 'growth rate' : 'interest rate'}
              initiallyOpen={values.type === 'investment' || values.interest_rate !== ''}
            >
              <NumberField
                form={form}
                name="interest_rate"
                {...(values.type === 'investment' ? GROWTH_RATE : SAVINGS_RATE)}
              />
            </MoreOptions>
          ) : null}
          {isLoc ? (
            <section className="form-section">
              <h3>Line of credit settings</h3>
              <NumberField
                form={form}
                name="current_balance"
                label={balanceLabel(values.type)}
                hint="Amount currently owed — enter 0 if unused"
                placeholder="0.00"
              />
              <NumberField
                form={form}
                name="interest_rate"
                label={rateLabel('line_of_credit', 'create')}
                hint="e.g. enter 8.5 for 8.5% APR"
              />
              <NumberField
                form={form}
                name="credit_limit"
                label={limitLabel(values.type)}
                hint="Optional — for your reference"
                placeholder="50000.00"
              />
              <Field label="Auto-generate interest bill">
                <Select
                  value={values.loc_payment_type}
                  options={[
                    { value: 'interest_only', label: 'Yes — add monthly interest bill automatically' },
                    { value: '', label: "No — I'll manage payments via Bills" },
                  ]}
                  onChange={(v) => set({ loc_payment_type: v })}
                />
              </Field>
              {values.loc_payment_type === 'interest_only' ? (
                <PayFromSelect
                  form={form}
                  payers={payers}
                  label="Pay interest from"
                  hint="Which account makes the interest payment"
                />
              ) : null}
            </section>
          ) : null}
          {isCard ? (
            <MoreOptions label="interest rate" initiallyOpen={values.interest_rate !== ''}>
              <NumberField
                form={form}
                name="interest_rate"
                label={rateLabel('credit_card', 'edit')}
                hint="e.g. enter 24.99 for 24.99% APR. Used to project balance decline."
              />
            </MoreOptions>
          ) : null}
          {isBillPayType(values.type) ? (
            <div className="field">
              <Toggle
                on={values.set_as_default}
                label="Use as default account for bill pay"
                onChange={(on) => set({ set_as_default: on === 1 })}
                hint="Bills and income with no specific account assigned will use this account"
              />
            </div>
          ) : null}
        </>
      )}
    </ItemForm>
  );
}
