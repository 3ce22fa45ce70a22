// A card or credit-line payment the plan computes: pay a different amount in
// one month, or change how the account is paid from now on.
import type { AccountRecord, ThisMonthRow } from '../../api/records';
import { useId, useState } from 'react';
import { ModeSwitchConfirm } from '../../cards/ModeSwitchConfirm';
import { readField } from '../../common/fieldChecks';
import { formatMonthLong } from '../../common/format';
import { Button, Field, FormError, NumberInput, SlidePanel, useSend } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';

const AMOUNT_LABEL = 'Amount this month';

// The three ways the panel changes the payment, one button each.
type Way = 'month' | 'fixed' | 'minimum';

export function PayDifferentDialog({
  row,
  month,
  accounts,
  onSave,
  onClose,
}: {
  row: ThisMonthRow;
  month: string;
  accounts: readonly AccountRecord[];
  onSave: () => void;
  onClose: () => void;
}) {
  const api = useApi();
  const hintId = useId();
  const start = row.display_amount ?? row.default_amount ?? 0;
  const [amount, setAmount] = useState(String(start));
  const { busy, error, setError, send: sendNow } = useSend(onSave);
  const [confirming, setConfirming] = useState<Record<string, unknown> | null>(null);
  // The button whose change is on its way: the one that says so.
  const [sentBy, setSentBy] = useState<Way>('month');
  const saying = (way: Way, label: string) => (busy && sentBy === way ? 'Saving…' : label);
  const account = accounts.find((a) => a.id === row.pay_to_account_id);
  const mode = account?.type === 'line_of_credit' ? account?.loc_payment_type : account?.cc_payment_type;
  const accountId = Number(row.pay_to_account_id);

  // A failure that asks to confirm is put to the user instead of shown.
  const send = (action: () => Promise<unknown>, onConfirmRequired?: () => void) =>
    sendNow(action, (e) => {
      if (e.code !== 'confirm_required' || !onConfirmRequired) return false;
      onConfirmRequired();
      return true;
    });

  // Both ways of paying a different amount need one above 0: an empty field
  // or a minus sign is refused under the field, never sent as no amount.
  const readAmount = (): number | null => {
    const { value, problem } = readField(AMOUNT_LABEL, amount, { positive: true });
    setError(problem);
    return value;
  };
  const justThisMonth = () => {
    const n = readAmount();
    if (n === null) return;
    setSentBy('month');
    void send(() => api.setMonthOverride({ bill_id: row.id, effective_month: month, amount: n }));
  };
  // A switch that removes scheduled changes of the payment asks once before resending.
  const setMode = (way: Way, body: Record<string, unknown>) => {
    setSentBy(way);
    void send(
      () => api.ccSetMode(accountId, body),
      () => setConfirming(body),
    );
  };
  const fixed = () => {
    const n = readAmount();
    if (n !== null) setMode('fixed', { mode: 'fixed', fixed_amount: n });
  };

  return (
    <SlidePanel
      dialog="pay-different"
      title={`Pay different amount — ${row.label ?? ''}`}
      width={420}
      onClose={onClose}
      focus="first"
    >
      <p>
        Override the payment for <strong>{formatMonthLong(month)}</strong> only, or change the mode going
        forward.
      </p>
      <Field label={AMOUNT_LABEL} name="amount">
        <NumberInput value={amount} onChange={setAmount} placeholder="0.00" />
      </Field>
      <FormError error={error} />
      <div className="form-buttons pay-different-buttons">
        <Button variant="primary" onClick={justThisMonth} disabled={busy} describedBy={hintId}>
          {saying('month', 'Just this month')}
        </Button>
        {mode !== 'fixed' ? (
          <Button variant="secondary" onClick={fixed} disabled={busy}>
            {saying('fixed', 'Fixed amount going forward')}
          </Button>
        ) : null}
        {account?.type === 'credit_card' && mode === 'full' ? (
          <Button variant="secondary" onClick={() => setMode('minimum', { mode: 'minimum' })} disabled={busy}>
            {saying('minimum', 'Switch to minimum going forward')}
          </Button>
        ) : null}
      </div>
      <p className="field-hint" id={hintId}>
        &quot;Just this month&quot; writes a one-month override that resets automatically next month.
      </p>
      {confirming ? (
        <ModeSwitchConfirm
          dialog="pay-different-mode-switch"
          billId={row.id}
          onConfirm={() => {
            const body = { ...confirming, confirm_wipe_schedule: true };
            setConfirming(null);
            void send(() => api.ccSetMode(accountId, body));
          }}
          onCancel={() => setConfirming(null)}
        />
      ) : null}
    </SlidePanel>
  );
}
