// The smaller panels of the Accounts view: balance update, a pay-in-full
// card's statement, and the payment mode.
import type { AccountRecord } from '../../api/records';
import { useState } from 'react';
import type { FrontendError } from '../../api/errors';
import {
  CARD_BALANCE_HINT,
  cardCreditOf,
  cardCreditText,
  EMPTY_STATEMENT,
  PendingCharges,
  pendingProblem,
  pendingTotal,
  StatementWindowEditor,
  statementBodyOf,
  statementProblem,
  type PendingCharge,
  type StatementValue,
} from '../../cards';
import { balanceRule, firstProblem, readField, type FieldProblem } from '../../common/fieldChecks';
import { round2 } from '../../common/format';
import { ModeSwitchConfirm } from '../../cards/ModeSwitchConfirm';
import { cardPaymentBill } from '../../common/payoff';
import { Button, Field, FormError, NumberInput, Select, useSend } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { balanceFieldText } from './accountRules';

// The one action of each panel: it sends, says so, reloads the plan and
// closes the panel. A failure is shown as a toast or in the form; one that
// `asks` answers (a question put to the user) is not shown at all.
function usePanelAction(onDone: () => void, doneText: string, failure: 'toast' | 'form') {
  const { refreshWorld, notify } = useApp();
  const { busy, error, setError, send } = useSend(() => {
    notify(doneText);
    void refreshWorld();
    onDone();
  });
  // A problem the page finds in a field is shown under that field, and
  // nothing is sent.
  const sendIf = (
    problem: FieldProblem | null,
    request: () => Promise<unknown>,
    asks?: (e: FrontendError) => boolean,
  ) => {
    if (problem) {
      setError(problem);
      return Promise.resolve();
    }
    return send(request, (e) => {
      if (asks?.(e)) return true;
      if (failure === 'form') return false;
      notify(e.message, 'error');
      return true;
    });
  };
  return { sending: busy, error, send: sendIf };
}

function PanelButtons({
  cancel,
  onCancel,
  action,
  onAction,
  disabled,
}: {
  cancel: string;
  onCancel: () => void;
  action: string;
  onAction: () => void;
  disabled: boolean;
}) {
  return (
    <div className="form-buttons">
      <Button variant="secondary" closes onClick={onCancel}>
        {cancel}
      </Button>
      <Button onClick={onAction} disabled={disabled}>
        {action}
      </Button>
    </div>
  );
}

export function BalanceUpdateForm({ account, onDone }: { account: AccountRecord; onDone: () => void }) {
  const api = useApi();
  const isCard = account.type === 'credit_card';
  const [posted, setPosted] = useState(() => balanceFieldText(account));
  const [pending, setPending] = useState<PendingCharge[]>([]);
  const { sending, error, send } = usePanelAction(onDone, 'Balance updated', 'form');
  const label = isCard ? 'Posted balance' : 'Current balance';
  const balance = readField(label, posted, balanceRule(label));
  const sums = pendingTotal(balance.value, pending);
  const pendingSum = round2(sums.pending ?? 0);
  const credit = isCard ? cardCreditOf(posted, sums.total) : 0;
  const save = () => {
    const body = isCard
      ? { posted_balance: balance.value, pending_amount: pendingSum }
      : { current_balance: balance.value };
    const problem = firstProblem(balance.problem, isCard ? pendingProblem(balance.value, pending) : null);
    void send(problem, () => api.updateBalance(account.id, body));
  };
  return (
    <div className="panel-form">
      <p>Update the current balance for {account.name}. This becomes the starting point for your forecast.</p>
      <Field
        label={label}
        name="current_balance"
        hint={isCard ? CARD_BALANCE_HINT : undefined}
        error={cardCreditText(credit, posted)}
      >
        <NumberInput value={posted} onChange={setPosted} placeholder="0.00" />
      </Field>
      {isCard ? <PendingCharges rows={pending} onChange={setPending} posted={balance.value} /> : null}
      <FormError error={error} />
      <PanelButtons
        cancel="Cancel"
        onCancel={onDone}
        action={sending ? 'Updating…' : 'Update balance'}
        onAction={save}
        disabled={sending || credit > 0}
      />
    </div>
  );
}

export function StatementSetup({ account, onDone }: { account: AccountRecord; onDone: () => void }) {
  const api = useApi();
  const [value, setValue] = useState<StatementValue>(EMPTY_STATEMENT);
  const { sending, error, send } = usePanelAction(onDone, 'Statement set up', 'toast');
  const done = () =>
    void send(statementProblem(value), () => api.setStatementWindow(account.id, statementBodyOf(value)));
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
      <FormError error={error} />
      <PanelButtons
        cancel="Skip for now"
        onCancel={onDone}
        action={sending ? 'Saving…' : 'Done'}
        onAction={done}
        disabled={sending}
      />
    </div>
  );
}

const FIXED_LABEL = 'Fixed monthly payment';

const MODES = [
  { value: 'full', label: 'Pay in full each month' },
  { value: 'fixed', label: 'Fixed monthly payment' },
  { value: 'minimum', label: 'Minimum payment (computed)' },
];

// `payment`: what the forecast pays the card this month. A fixed amount
// starts there, the payment every other view names (a payoff plan's, or the
// payment bill's amount as edited in Bills), not at the card's own record;
// with nothing paid this month it starts at the stored amount.
export function PaymentModeForm({
  account,
  payment,
  onDone,
}: {
  account: AccountRecord;
  payment: number | null;
  onDone: () => void;
}) {
  const api = useApi();
  const [mode, setMode] = useState(account.cc_payment_type || 'full');
  const [fixed, setFixed] = useState(() => {
    const start = payment !== null && payment > 0 ? payment : account.cc_fixed_amount;
    return start === null || start === undefined ? '' : String(start);
  });
  const { sending, error, send } = usePanelAction(onDone, 'Payment mode updated', 'form');
  const { state } = useApp();
  const [confirming, setConfirming] = useState(false);
  const read = readField(
    FIXED_LABEL,
    mode === 'fixed' ? fixed : '',
    // A fixed payment of nothing pays nothing: empty, 0 and a minus sign are
    // refused alike, under the field.
    mode === 'fixed' ? { positive: true } : {},
  );
  const body = (): Record<string, unknown> =>
    read.value !== null ? { mode, fixed_amount: read.value } : { mode };
  const problem = read.problem;
  // A mode that would wipe an applied plan's amounts is asked about first.
  const sendMode = (extra: Record<string, unknown> = {}) =>
    send(
      problem,
      () => api.ccSetMode(account.id, { ...body(), ...extra }),
      (e) => {
        if (e.code !== 'confirm_required') return false;
        setConfirming(true);
        return true;
      },
    );
  return (
    <div className="panel-form">
      <p>Change how {account.name} payments are computed.</p>
      <Field label="Payment mode">
        <Select value={mode} options={MODES} onChange={setMode} />
      </Field>
      {mode === 'fixed' ? (
        <Field label={FIXED_LABEL} name="fixed_amount" hint="Amount to pay each month">
          <NumberInput value={fixed} onChange={setFixed} placeholder="150.00" />
        </Field>
      ) : null}
      <FormError error={error} />
      <PanelButtons
        cancel="Cancel"
        onCancel={onDone}
        action={sending ? 'Saving…' : 'Change mode'}
        onAction={() => void sendMode()}
        disabled={sending}
      />
      {confirming ? (
        <ModeSwitchConfirm
          dialog="account-mode-switch"
          billId={cardPaymentBill(state.bills, account.id)?.id ?? null}
          onCancel={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            void sendMode({ confirm_wipe_schedule: true });
          }}
        />
      ) : null}
    </div>
  );
}
