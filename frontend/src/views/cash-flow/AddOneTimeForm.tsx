// The panel that adds a one-time income or expense to the shown month.
import { useState } from 'react';
import type { FrontendError } from '../../api/errors';
import { sendChange } from '../../common/change';
import { defaultAccount, defaultAccountLabelOf } from '../../common/accounts';
import type { FieldProblem } from '../../common/fieldChecks';
import { formatMonthLong } from '../../common/format';
import { Button, Field, FormError, NumberInput, Select, SlidePanel, TextInput } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { readOneTime } from '../../items';

export function AddOneTimeForm({
  type,
  month,
  initialLabel,
  initialAccountId,
  initialAmount,
  onClose,
  onSaved,
}: {
  type: 'one_time_income' | 'one_time_expense';
  month: string;
  initialLabel?: string;
  initialAccountId?: number | null;
  initialAmount?: number | null;
  onClose: () => void;
  onSaved: () => void;
}) {
  const apiClient = useApi();
  const { state } = useApp();
  const income = type === 'one_time_income';
  const [label, setLabel] = useState(initialLabel ?? '');
  const [amount, setAmount] = useState(
    initialAmount === null || initialAmount === undefined ? '' : String(initialAmount),
  );
  const [account, setAccount] = useState(
    initialAccountId === null || initialAccountId === undefined ? '' : String(initialAccountId),
  );
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | null>(null);
  const fallback = defaultAccount(state.accounts, state.settings);

  // Nothing is disabled for want of a field: a save says under the field
  // what is missing or wrong.
  const save = async () => {
    if (saving) return;
    const { values: common, problem } = readOneTime(income ? 'in' : 'out', {
      label,
      amount,
      monthYm: month,
    });
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    setError(null);
    const accountId = account === '' ? null : Number(account);
    await sendChange(
      async () => {
        if (income) await apiClient.createOneTimeIncome({ ...common, deposit_account_id: accountId });
        else await apiClient.createOneTimeExpense({ ...common, pay_from_account_id: accountId });
        onSaved();
      },
      (_, e) => {
        setError(e);
        setSaving(false);
      },
    );
  };

  return (
    <SlidePanel
      dialog="one-time-panel"
      title={income ? 'Add income event' : 'Add expense'}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" closes onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" onClick={() => void save()} disabled={saving}>
            {saving ? 'Adding…' : 'Add event'}
          </Button>
        </>
      }
    >
      <p>
        Adding a one-time {income ? 'income event' : 'expense'} to <strong>{formatMonthLong(month)}</strong>.
        You can change the month after saving from the Events page.
      </p>
      <Field label="Label" name="label" required>
        <TextInput
          value={label}
          onChange={setLabel}
          placeholder={income ? 'Bonus, gift, refund…' : 'Repair, travel, gift…'}
          autoFocusFirst
        />
      </Field>
      <Field label="Amount" name="amount" required>
        <NumberInput value={amount} onChange={setAmount} placeholder="0.00" />
      </Field>
      <Field label={income ? 'Deposit into' : 'Pay from'}>
        <Select
          value={account}
          onChange={setAccount}
          options={[
            { value: '', label: defaultAccountLabelOf(fallback) },
            ...state.accounts.map((a) => ({ value: String(a.id), label: a.name })),
          ]}
        />
      </Field>
      <FormError error={error} />
    </SlidePanel>
  );
}
