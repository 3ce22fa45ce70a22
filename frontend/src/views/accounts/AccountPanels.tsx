// The smaller panels of the Accounts view: balance update, a fixed-payment
// card's payment bill, a pay-in-full card's statement, and the payment mode.
import type { AccountRecord } from '../../api/records';
import { useState } from 'react';
import { toFrontendError } from '../../api/errors';
import {
  CARD_BALANCE_HINT,
  CardCreditNote,
  cardCreditOf,
  EMPTY_STATEMENT,
  PendingCharges,
  pendingTotal,
  StatementWindowEditor,
  statementBodyOf,
  type PendingCharge,
  type StatementValue,
} from '../../cards';
import { formatMoney, round2, toNumber } from '../../common/format';
import { Button, ConfirmDialog, Field, FormError, NumberInput, Select } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { balanceFieldText, isBillPayType, suggestedCardPayment } from './accountRules';

const codeOf = (e: unknown) =>
  typeof e === 'object' && e !== null && 'code' in e ? String((e as { code: unknown }).code) : '';

export function BalanceUpdateForm({ account, onDone }: { account: AccountRecord; onDone: () => void }) {
  const api = useApi();
  const { refreshWorld, notify } = useApp();
  const isCard = account.type === 'credit_card';
  const [posted, setPosted] = useState(() => balanceFieldText(account));
  const [pending, setPending] = useState<PendingCharge[]>([]);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const sums = pendingTotal(toNumber(posted), pending);
  const pendingSum = round2(sums.pending);
  const credit = isCard ? cardCreditOf(posted, sums.total) : 0;
  const save = async () => {
    setSending(true);
    setError(null);
    const body = isCard
      ? { posted_balance: toNumber(posted), pending_amount: pendingSum }
      : { current_balance: toNumber(posted) };
    try {
      await api.updateBalance(account.id, body);
      void refreshWorld();
      notify('Balance updated');
      onDone();
    } catch (e) {
      setError(toFrontendError(e).message);
      setSending(false);
    }
  };
  return (
    <div className="panel-form">
      <p>Update the current balance for {account.name}. This becomes the starting point for your forecast.</p>
      <Field
        label={isCard ? 'Posted balance' : 'Current balance'}
        hint={isCard ? CARD_BALANCE_HINT : undefined}
      >
        <NumberInput value={posted} onChange={setPosted} placeholder="0.00" />
      </Field>
      {isCard ? <PendingCharges rows={pending} onChange={setPending} posted={toNumber(posted)} /> : null}
      <CardCreditNote credit={credit} />
      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="secondary" onClick={onDone}>
          Cancel
        </Button>
        <Button onClick={save} disabled={sending || credit > 0}>
          {sending ? 'Updating…' : 'Update balance'}
        </Button>
      </div>
    </div>
  );
}

export function CardPaymentBillSetup({
  account,
  accounts,
  onDone,
}: {
  account: AccountRecord;
  accounts: readonly AccountRecord[];
  onDone: () => void;
}) {
  const api = useApi();
  const { refreshWorld, notify } = useApp();
  const suggestion = suggestedCardPayment(account.current_balance);
  const payers = accounts.filter((a) => isBillPayType(a.type));
  const [amount, setAmount] = useState(String(suggestion));
  const [payFrom, setPayFrom] = useState<number | null>(
    () => payers.find((a) => a.type === 'checking')?.id ?? null,
  );
  const [sending, setSending] = useState(false);
  const create = async () => {
    setSending(true);
    try {
      await api.updateAccount(account.id, {
        cc_fixed_amount: toNumber(amount),
        cc_payment_account_id: payFrom,
      });
      notify('Payment bill updated');
      void refreshWorld();
      onDone();
    } catch (e) {
      notify(`Failed: ${toFrontendError(e).message}`, 'error');
      setSending(false);
    }
  };
  return (
    <div className="panel-form">
      <p>
        Set up a monthly payment bill for {account.name}. This will debit your checking account and reduce the
        card balance each month.
      </p>
      <Field
        label="Monthly payment amount"
        hint={`Suggested: ${formatMoney(suggestion)}, about 2% of the balance. Change it to what you will pay.`}
      >
        <NumberInput value={amount} onChange={setAmount} />
      </Field>
      <Field label="Pay from" hint="Which account this payment comes out of">
        <Select
          value={payFrom}
          placeholder="Select account…"
          options={payers.map((a) => ({ value: a.id, label: a.name }))}
          onChange={(v) => setPayFrom(v === '' ? null : Number(v))}
        />
      </Field>
      <div className="form-buttons">
        <Button variant="secondary" onClick={onDone}>
          Skip for now
        </Button>
        <Button onClick={create} disabled={sending || amount.trim() === '' || payFrom === null}>
          {sending ? 'Creating…' : 'Create payment bill'}
        </Button>
      </div>
    </div>
  );
}

export function StatementSetup({ account, onDone }: { account: AccountRecord; onDone: () => void }) {
  const api = useApi();
  const { refreshWorld, notify } = useApp();
  const [value, setValue] = useState<StatementValue>(EMPTY_STATEMENT);
  const [sending, setSending] = useState(false);
  const done = async () => {
    setSending(true);
    try {
      await api.setStatementWindow(account.id, statementBodyOf(value));
      notify('Statement set up');
      void refreshWorld();
      onDone();
    } catch (e) {
      notify(`Failed: ${toFrontendError(e).message}`, 'error');
      setSending(false);
    }
  };
  return (
    <div className="panel-form">
      <p>
        {account.name} is set to pay off in full each month. If part of the balance is already paid or already
        posted, say so here so the forecast lands in the right months.
      </p>
      <StatementWindowEditor
        balance={Math.abs(account.current_balance ?? 0)}
        value={value}
        onChange={setValue}
      />
      <div className="form-buttons">
        <Button variant="secondary" onClick={onDone}>
          Skip for now
        </Button>
        <Button onClick={done} disabled={sending}>
          {sending ? 'Saving…' : 'Done'}
        </Button>
      </div>
    </div>
  );
}

const MODES = [
  { value: 'full', label: 'Pay in full each month' },
  { value: 'fixed', label: 'Fixed monthly payment' },
  { value: 'minimum', label: 'Minimum payment (computed)' },
];

export function PaymentModeForm({ account, onDone }: { account: AccountRecord; onDone: () => void }) {
  const api = useApi();
  const { refreshWorld, notify } = useApp();
  const [mode, setMode] = useState(account.cc_payment_type || 'full');
  const [fixed, setFixed] = useState(
    account.cc_fixed_amount === null || account.cc_fixed_amount === undefined
      ? ''
      : String(account.cc_fixed_amount),
  );
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const body = (): Record<string, unknown> =>
    mode === 'fixed' && fixed.trim() !== '' ? { mode, fixed_amount: toNumber(fixed) } : { mode };
  const send = async (extra: Record<string, unknown> = {}) => {
    setSending(true);
    setError(null);
    try {
      await api.ccSetMode(account.id, { ...body(), ...extra });
      notify('Payment mode updated');
      void refreshWorld();
      onDone();
    } catch (e) {
      setSending(false);
      if (codeOf(e) === 'confirm_required') {
        setConfirming(true);
      } else {
        setError(toFrontendError(e).message);
      }
    }
  };
  return (
    <div className="panel-form">
      <p>Change how {account.name} payments are computed.</p>
      <Field label="Payment mode">
        <Select value={mode} options={MODES} onChange={setMode} />
      </Field>
      {mode === 'fixed' ? (
        <Field label="Fixed monthly payment" hint="Amount to pay each month">
          <NumberInput value={fixed} onChange={setFixed} placeholder="150.00" />
        </Field>
      ) : null}
      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="secondary" onClick={onDone}>
          Cancel
        </Button>
        <Button onClick={() => void send()} disabled={sending || (mode === 'fixed' && fixed.trim() === '')}>
          {sending ? 'Saving…' : 'Change mode'}
        </Button>
      </div>
      {confirming ? (
        <ConfirmDialog
          message="Switching away from your applied Prune plan deletes its future scheduled amounts. Continue?"
          onCancel={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            void send({ confirm_wipe_schedule: true });
          }}
        />
      ) : null}
    </div>
  );
}
