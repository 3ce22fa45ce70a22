// Adds or edits a one-time income or a planned one-time expense.
import type { AccountRecord, OneTimeItemRecord } from '../../api/records';
import { defaultAccountLabelOf } from '../../common/accounts';
import { currentMonth, monthToYm } from '../../common/format';
import {
  Field,
  ItemForm,
  MonthPicker,
  NumberInput,
  Select,
  TextInput,
  useItemForm,
} from '../../common/widgets';
import { NotesOption } from './NotesOption';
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
  const form = useItemForm<OneTimeValues>(() => ({
    label: item?.label ?? '',
    amount: item?.amount !== undefined && item?.amount !== null ? String(item.amount) : '',
    monthYm: item ? monthToYm(item.planned_month) : currentMonth().slice(0, 7),
    accountId: (item ? item[accountKey] : null) ?? null,
    notes: item?.notes ?? '',
  }));
  const { values, set, saving } = form;

  const submit = () => {
    if (saving) return;
    const { body, problem } = oneTimeBody(type, values, item ? undefined : null);
    void form.submit(problem, () => onSave(body));
  };

  return (
    <ItemForm
      className="one-time-form"
      onSubmit={submit}
      error={form.error}
      saving={saving}
      saveLabel={type === 'income' ? 'Save income' : 'Save expense'}
      onCancel={onCancel}
    >
      <Field label="Label" name="label" required>
        <TextInput
          value={values.label}
          onChange={(v) => set({ label: v })}
          placeholder={type === 'income' ? 'Sale of second car' : 'Europe trip 2030'}
        />
      </Field>
      <Field label="Amount" name="amount" required>
        <NumberInput value={values.amount} onChange={(v) => set({ amount: v })} placeholder="0.00" />
      </Field>
      <Field label="Planned month" name="planned_month" required>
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
      <NotesOption value={values.notes} onChange={(notes) => set({ notes })} />
    </ItemForm>
  );
}
