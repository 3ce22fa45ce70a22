// Adds or edits a one-time income or a planned one-time expense.
import { useState } from 'react';
import { toFrontendError } from '../../api/errors';
import type { AccountRecord, OneTimeItemRecord } from '../../api/records';
import { defaultAccountLabelOf } from '../../common/accounts';
import { currentMonth, monthToYm } from '../../common/format';
import { amountRefusal } from '../../common/refusals';
import {
  Button,
  Field,
  FormError,
  MonthPicker,
  MoreOptions,
  NumberInput,
  Select,
  TextInput,
} from '../../common/widgets';
import { oneTimeBody, type OneTimeType, type OneTimeValues } from './rules';

export function OneTimeForm({
  type,
  item,
  accounts,
  defaultAccount,
  onSave,
  onCancel,
}: {
  type: OneTimeType;
  item: OneTimeItemRecord | null;
  accounts: readonly AccountRecord[];
  defaultAccount: AccountRecord | null;
  onSave: (body: Record<string, unknown>) => Promise<void>;
  onCancel: () => void;
}) {
  const accountKey = type === 'income' ? 'deposit_account_id' : 'pay_from_account_id';
  const [values, setValues] = useState<OneTimeValues>(() => ({
    label: item?.label ?? '',
    amount: item?.amount !== undefined && item?.amount !== null ? String(item.amount) : '',
    monthYm: item ? monthToYm(item.planned_month) : currentMonth().slice(0, 7),
    accountId: (item ? item[accountKey] : null) ?? null,
    notes: item?.notes ?? '',
  }));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<OneTimeValues>) => setValues((v) => ({ ...v, ...patch }));

  const submit = async () => {
    if (saving) return;
    const refused = amountRefusal(values.amount, type === 'income' ? 'in' : 'out');
    if (refused) {
      setError(refused);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await onSave(oneTimeBody(type, values, (item?.sandbox_session_id ?? null) as number | null));
    } catch (e) {
      setError(toFrontendError(e).message);
      setSaving(false);
    }
  };

  return (
    <form
      className="one-time-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <Field label="Label" required>
        <TextInput
          value={values.label}
          onChange={(v) => set({ label: v })}
          placeholder={type === 'income' ? 'Sale of second car' : 'Europe trip 2030'}
        />
      </Field>
      <Field label="Amount" required>
        <NumberInput value={values.amount} onChange={(v) => set({ amount: v })} placeholder="0.00" />
      </Field>
      <Field label="Planned month" required>
        <MonthPicker value={values.monthYm} onChange={(ym) => set({ monthYm: ym })} />
      </Field>
      <Field label={type === 'income' ? 'Deposit into' : 'Pay from'}>
        <Select
          value={values.accountId ?? ''}
          options={[
            { value: '', label: defaultAccountLabelOf(defaultAccount) },
            ...accounts.map((a) => ({ value: a.id, label: a.name })),
          ]}
          onChange={(v) => set({ accountId: v === '' ? null : Number(v) })}
        />
      </Field>
      <MoreOptions label="notes" initiallyOpen={values.notes !== ''}>
        <Field label="Notes">
          <TextInput value={values.notes} onChange={(v) => set({ notes: v })} />
        </Field>
      </MoreOptions>
      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving}>
          {saving ? 'Saving…' : type === 'income' ? 'Save income' : 'Save expense'}
        </Button>
      </div>
    </form>
  );
}
