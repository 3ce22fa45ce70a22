// The side panels that add or change what a what-if session holds: its own
// income streams and expenses, and the months from which it stops a live
// income stream or a live bill.
import { useState, type ReactNode } from 'react';
import type { FrontendError } from '../../api/errors';
import { sendChange } from '../../common/change';
import type { AccountRecord, SettingsRecord } from '../../api/records';
import { defaultAccount } from '../../common/accounts';
import {
  choiceProblem,
  endMonthProblem,
  firstProblem,
  readField,
  readFields,
  type FieldProblem,
} from '../../common/fieldChecks';
import { currentMonth, monthToYm } from '../../common/format';
import {
  Button,
  Field,
  FormError,
  MonthPicker,
  MoreOptions,
  NumberInput,
  Select,
  SlidePanel,
  TextInput,
  useMissingGuard,
} from '../../common/widgets';
import { DEPOSIT_HINT, isDated, payDateMissingText, PaySchedulePicker } from '../../items';
import { useApi } from '../../shell/apiContext';
import { fundingAccounts, type SessionItem } from './rules';

export interface LiveItem {
  id: number;
  label?: string | null;
  is_auto_generated?: number | null;
  [key: string]: unknown;
}

interface ItemFormProps {
  item: SessionItem | null;
  sessionId: number;
  accounts: readonly AccountRecord[];
  settings: SettingsRecord | null;
  onSaved: () => void;
  onClose: () => void;
}

// Fields every required input must have before a save is sent.
function missingText(missing: string[], payDate: string | null): string | null {
  if (missing.length > 0) return `Fill in ${joinNames(missing)} to save.`;
  return payDate;
}
const joinNames = (names: string[]) =>
  names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;

const percentToRate = (percent: number | null) => (percent === null ? null : percent / 100);
const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const percentText = (rate: unknown) =>
  typeof rate === 'number' && rate !== 0 ? String(Math.round(rate * 100 * 100) / 100) : '';

function useAccountChoice(
  item: SessionItem | null,
  key: string,
  accounts: readonly AccountRecord[],
  settings: SettingsRecord | null,
) {
  const saved = item?.[key];
  const choices = fundingAccounts(accounts, typeof saved === 'number' ? saved : null);
  const initial =
    typeof saved === 'number' && choices.some((a) => a.id === saved)
      ? saved
      : (defaultAccount(choices, settings)?.id ?? null);
  const [accountId, setAccountId] = useState<number | null>(initial);
  return { choices, accountId, setAccountId };
}

// What the session's stream and expense forms share: the fields both hold,
// the missing-field guard, and the save that creates or updates the item
// with the form's own fields added to the common ones.
function useSessionItemForm({
  item,
  kind,
  amountKey,
  account,
  accounts,
  settings,
  send,
  onSaved,
  onClose,
}: {
  item: SessionItem | null;
  kind: 'income' | 'bill';
  amountKey: 'amount' | 'default_amount';
  account: { key: 'deposit_account_id' | 'pay_from_account_id'; name: string };
  accounts: readonly AccountRecord[];
  settings: SettingsRecord | null;
  send: (body: Record<string, unknown>) => Promise<unknown>;
  onSaved: () => void;
  onClose: () => void;
}) {
  const [label, setLabel] = useState(str(item?.label));
  const [amount, setAmount] = useState(str(item?.[amountKey]));
  const [frequency, setFrequency] = useState(str(item?.frequency) || 'monthly');
  const [payDate, setPayDate] = useState(str(item?.pay_anchor_date));
  const [startYm, setStartYm] = useState(monthToYm(item?.start_month) || monthToYm(currentMonth()));
  const [endYm, setEndYm] = useState(monthToYm(item?.end_month));
  const { choices, accountId, setAccountId } = useAccountChoice(item, account.key, accounts, settings);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | null>(null);

  // An income stream is money coming in and an expense money going out
  // whatever the sign, so a minus sign is refused with its own reason; an
  // empty amount is refused under the field like any other.
  const read = readFields({
    amount: ['Amount', amount, { way: kind === 'income' ? 'in' : 'out', required: true }],
    start: ['Start month', startYm, { kind: 'month' }],
    end: ['End month (optional)', endYm, { kind: 'month' }],
  });
  const missing = [
    ...(label.trim() ? [] : ['Label']),
    ...(startYm ? [] : ['Start month']),
    ...(accountId !== null ? [] : [account.name]),
  ];
  const guard = useMissingGuard(missingText(missing, payDateMissingText(frequency, payDate, kind)));

  const save = async (own: Record<string, unknown>, ownProblem: FieldProblem | null) => {
    const blocked = guard.blocked();
    const refused = firstProblem(
      read.problem,
      endMonthProblem('End month (optional)', startYm, endYm),
      ownProblem,
    );
    // A field still missing is what the note says, not a refusal under it as
    // well; every other refused field is marked with it.
    if (blocked || refused) {
      const all = refused ? [refused, ...(refused.more ?? [])] : [];
      setError(blocked ? firstProblem(...all.filter((p) => !missing.includes(p.field))) : refused);
      return;
    }
    const body = {
      label: label.trim(),
      amount: read.values.amount,
      frequency,
      start_month: read.values.start,
      end_month: read.values.end,
      [account.key]: accountId,
      ...own,
      pay_anchor_date: isDated(frequency) ? payDate || null : null,
    };
    setSaving(true);
    setError(null);
    await sendChange(
      async () => {
        await send(body);
        onSaved();
        onClose();
      },
      (_, e) => {
        setError(e);
        setSaving(false);
      },
    );
  };

  return {
    missing,
    label,
    setLabel,
    amount,
    setAmount,
    frequency,
    setFrequency,
    payDate,
    setPayDate,
    startYm,
    setStartYm,
    endYm,
    setEndYm,
    choices,
    accountId,
    setAccountId,
    saving,
    error,
    guard,
    save,
  };
}

function PanelButtons({
  saving,
  label,
  onClose,
  onSave,
  note,
  disabled,
}: {
  saving: boolean;
  label: string;
  onClose: () => void;
  onSave: () => void;
  note?: ReactNode;
  disabled?: boolean;
}) {
  return (
    <div className="zr-form-buttons">
      {note}
      <Button variant="secondary" closes onClick={onClose}>
        Cancel
      </Button>
      <Button onClick={onSave} disabled={saving || disabled}>
        {saving ? 'Saving…' : label}
      </Button>
    </div>
  );
}

// What tells the session's income stream form from its expense form.
const ITEM_KINDS = {
  income: {
    noun: 'income stream',
    addLabel: 'Add stream',
    labelPlaceholder: 'Pension, Social Security…',
    amountKey: 'amount',
    amountHint: 'Per-payment amount — twice-a-month and weekly totals are calculated automatically',
    account: { key: 'deposit_account_id', name: 'Deposit account', hint: DEPOSIT_HINT },
    endHint:
      'Leave this empty if the income keeps going. Use it only when you already know the last month, for example when a contract or a stipend ends.',
  },
  bill: {
    noun: 'expense',
    addLabel: 'Add expense',
    labelPlaceholder: 'Medicare premium, HOA…',
    amountKey: 'default_amount',
    amountHint: undefined,
    account: { key: 'pay_from_account_id', name: 'Pay from account', hint: undefined },
    endHint: 'Leave empty if this expense never ends.',
  },
} as const;

// The one field each kind adds under "more options": the stream's yearly
// raise, the expense's category.
function useOwnField(item: SessionItem | null, kind: 'income' | 'bill') {
  const [text, setText] = useState(
    kind === 'income' ? percentText(item?.escalation_rate) : str(item?.category),
  );
  const more =
    kind === 'income' ? (
      <MoreOptions label="yearly raise (COLA)" initiallyOpen={text !== ''}>
        <Field label="Annual COLA %" hint="e.g. 1.8 for 1.8% per year">
          <NumberInput value={text} onChange={setText} kind="percent" placeholder="0" />
        </Field>
      </MoreOptions>
    ) : (
      <MoreOptions label="category" initiallyOpen={text !== ''}>
        <Field label="Category">
          <TextInput value={text} onChange={setText} placeholder="Optional" />
        </Field>
      </MoreOptions>
    );
  // A cost-of-living change may be a cut (below 0).
  const cola = kind === 'income' ? readField('Annual COLA %', text, { kind: 'percent', signed: true }) : null;
  const fields = cola
    ? { escalation_rate: percentToRate(cola.value) }
    : { category: text.trim() === '' ? null : text.trim() };
  return { more, fields, problem: cola?.problem ?? null };
}

export function SandboxItemForm({
  kind,
  item,
  sessionId,
  accounts,
  settings,
  onSaved,
  onClose,
}: ItemFormProps & { kind: 'income' | 'bill' }) {
  const api = useApi();
  const text = ITEM_KINDS[kind];
  const form = useSessionItemForm({
    item,
    kind,
    amountKey: text.amountKey,
    account: text.account,
    accounts,
    settings,
    send: (body) => {
      if (kind === 'income')
        return item
          ? api.updateSandboxStream(sessionId, item.id, body)
          : api.createSandboxStream(sessionId, body);
      return item ? api.updateSandboxBill(sessionId, item.id, body) : api.createSandboxBill(sessionId, body);
    },
    onSaved,
    onClose,
  });
  const own = useOwnField(item, kind);
  const { label, setLabel, amount, setAmount, frequency, setFrequency, payDate, setPayDate } = form;
  const { startYm, setStartYm, endYm, setEndYm, choices, accountId, setAccountId, saving, error, guard } =
    form;
  // Once a save was tried, each field still empty says so under itself (and
  // the panel's foot no longer does).
  const refusal = (name: string) =>
    guard.attempted && form.missing.includes(name) ? `Fill in ${name} to save.` : undefined;

  return (
    <SlidePanel dialog="scenario-item" title={`${item ? 'Edit' : 'Add'} ${text.noun}`} onClose={onClose}>
      <div ref={guard.ref}>
        <Field label="Label" required missing={guard.attempted && !label.trim()} error={refusal('Label')}>
          <TextInput value={label} onChange={setLabel} placeholder={text.labelPlaceholder} />
        </Field>
        <Field label="Amount" required hint={text.amountHint}>
          <NumberInput value={amount} onChange={setAmount} />
        </Field>
        <PaySchedulePicker
          kind={kind}
          frequency={frequency}
          payDate={payDate}
          savedPayDate={str(item?.pay_anchor_date)}
          onFrequency={setFrequency}
          onDate={setPayDate}
          missingText={payDateMissingText(frequency, payDate, kind)}
          refused={guard.attempted}
        />
        <Field
          label="Start month"
          required
          missing={guard.attempted && !startYm}
          error={refusal('Start month')}
        >
          <MonthPicker value={startYm} onChange={setStartYm} />
        </Field>
        <Field label={text.account.name} required error={refusal(text.account.name)} hint={text.account.hint}>
          <Select
            value={accountId}
            onChange={(v) => setAccountId(v === '' ? null : Number(v))}
            options={choices.map((a) => ({ value: a.id, label: a.name }))}
            placeholder={accountId === null ? 'Select account…' : undefined}
          />
        </Field>
        <Field label="End month (optional)" hint={text.endHint}>
          <MonthPicker value={endYm} onChange={setEndYm} placeholder="No end" />
        </Field>
        {own.more}
        <FormError error={error} />
        <PanelButtons
          saving={saving}
          label={item ? 'Save changes' : text.addLabel}
          onClose={onClose}
          onSave={() => form.save(own.fields, own.problem)}
          // Once a save was tried, each missing field says so under itself.
          note={guard.attempted ? null : guard.note}
        />
      </div>
    </SlidePanel>
  );
}

export interface StopFormProps {
  // The live item's id and the stop month of the stop being edited, or null for a new one.
  editing: { id: number; month: string } | null;
  sessionId: number;
  live: readonly LiveItem[];
  onSaved: () => void;
  onClose: () => void;
}

export function SandboxStopForm({
  kind,
  editing,
  sessionId,
  live,
  onSaved,
  onClose,
}: StopFormProps & { kind: 'income' | 'bill' }) {
  const api = useApi();
  const [itemId, setItemId] = useState<number | null>(editing?.id ?? null);
  const [ym, setYm] = useState(monthToYm(editing?.month));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | null>(null);
  const income = kind === 'income';
  const offered = income ? live : live.filter((b) => !b.is_auto_generated);
  const shownName = (id: number) =>
    live.find((x) => x.id === id)?.label ?? `${income ? 'Stream' : 'Bill'} ${id}`;

  // Said beside Add, as in the other forms, rather than Add held back with
  // nothing saying why.
  const itemField = income ? 'Income stream' : 'Expense';
  const missing = [...(itemId === null ? [itemField] : []), ...(ym ? [] : ['Stop from month'])];
  const guard = useMissingGuard(missingText(missing, null));

  const save = async () => {
    const stop = readField('Stop from month', ym, { kind: 'month', required: true });
    const problem = firstProblem(
      choiceProblem(itemField, itemId, `Choose the ${income ? 'income stream' : 'expense'} to stop.`),
      stop.problem,
    );
    if (problem || itemId === null) {
      guard.blocked();
      setError(problem);
      return;
    }
    setSaving(true);
    setError(null);
    await sendChange(
      async () => {
        // Sending the stop again replaces the session's earlier one for that item.
        if (income)
          await api.createSandboxCutoff(sessionId, { income_stream_id: itemId, cutoff_month: stop.value });
        else await api.createSandboxBillStop(sessionId, { bill_id: itemId, stop_month: stop.value });
        onSaved();
        onClose();
      },
      (_, e) => {
        setError(e);
        setSaving(false);
      },
    );
  };

  const title = editing
    ? income
      ? 'Edit income stop'
      : 'Edit expense stop'
    : income
      ? 'Stop income stream'
      : 'Stop expense';
  return (
    <SlidePanel dialog="scenario-stop" title={title} onClose={onClose}>
      <div ref={guard.ref}>
        {editing ? (
          <Field label={income ? 'Income stream' : 'Expense'}>
            <p className="zr-readonly">{shownName(editing.id)}</p>
          </Field>
        ) : (
          <Field label={itemField} required missing={guard.attempted && itemId === null}>
            <Select
              value={itemId}
              onChange={(v) => setItemId(v === '' ? null : Number(v))}
              placeholder={income ? 'Select income stream…' : 'Select expense…'}
              options={offered.map((x) => ({ value: x.id, label: str(x.label) }))}
            />
          </Field>
        )}
        <Field
          label="Stop from month"
          name={income ? 'cutoff_month' : 'stop_month'}
          required
          missing={guard.attempted && !ym}
          hint={
            income
              ? 'Income is zeroed from this month onward in this scenario'
              : 'Expense is zeroed from this month onward in this scenario'
          }
        >
          <MonthPicker value={ym} onChange={setYm} />
        </Field>
        <FormError error={error} />
        <PanelButtons
          saving={saving}
          label={editing ? 'Save changes' : income ? 'Add cutoff' : 'Add stop'}
          onClose={onClose}
          onSave={() => void save()}
          note={guard.attempted ? null : guard.note}
        />
      </div>
    </SlidePanel>
  );
}
