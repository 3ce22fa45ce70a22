// The transfer form's rules: start values, which accounts it offers, the body
// it sends, what is still missing, and a monthly transfer's usual value.
import type { AccountRecord } from '../api/records';
import { choiceProblem, firstProblem, readField, readFields, type FieldProblem } from '../common/fieldChecks';
import { num } from '../api/records';
import { addMonths, currentMonth } from '../common/format';
import type { TransferChange, TransferRecord } from '../api/records';
import { isLive } from '../api/records';
import type { TransferBody } from './sentences';

export type StopKind = 'never' | 'month' | 'total';

export interface TransferFormValues {
  frequency: 'once' | 'monthly';
  from: string;
  to: string;
  mode: 'fixed' | 'above';
  amount: string;
  keep: string;
  total: string;
  movedSoFar: string;
  start: string;
  end: string;
  stop: StopKind;
  label: string;
  notes: string;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const ym = (m: unknown) => (typeof m === 'string' && m.length >= 7 ? m.slice(0, 7) : '');

export function startValues(
  t: TransferRecord | null,
  month: string | null,
  today = currentMonth(),
): TransferFormValues {
  const monthly = t?.frequency === 'monthly';
  const hasTotal = t?.stop_after_total !== null && t?.stop_after_total !== undefined;
  return {
    frequency: monthly ? 'monthly' : 'once',
    from: text(t?.from_account_id),
    to: text(t?.to_account_id),
    mode: t?.amount_mode === 'above' ? 'above' : 'fixed',
    amount: text(t?.amount),
    keep: text(t?.keep_at_least),
    total: text(t?.stop_after_total),
    movedSoFar: text(t?.moved_so_far),
    start: ym(t?.start_month) || ym(month) || ym(today),
    end: monthly ? ym(t?.end_month) : '',
    stop: hasTotal ? 'total' : monthly && t?.end_month ? 'month' : 'never',
    label: t?.label ?? '',
    notes: t?.notes ?? '',
  };
}

const MONTHLY_TYPES = new Set(['checking', 'savings', 'investment', 'other']);

// The accounts one side offers: active ones, not the one chosen on the other
// side, and for a monthly transfer no card or credit line.
export function accountChoices<A extends AccountRecord>(
  accounts: readonly A[],
  frequency: string,
  other: string,
): A[] {
  return accounts.filter(
    (a) =>
      String(a.id) !== other &&
      a.is_active !== 0 &&
      a.is_active !== false &&
      (frequency !== 'monthly' || MONTHLY_TYPES.has(String(a.type))),
  );
}

const trimmedOrNull = (s: string) => (s.trim() === '' ? null : s.trim());

// The labels of the form's fields, as `TransferForm` draws them.
export const LABELS = {
  from: 'From',
  to: 'To',
  amount: 'Amount',
  onceMonth: 'Month',
  start: 'Starting',
  above: 'Everything above',
  end: 'Last month',
  total: 'Total',
  movedSoFar: 'Moved so far',
  keep: 'Keep at least',
} as const;

const noMinus = (what: string) => ({ min: 0, outside: `Type ${what} without a minus sign.` });
// A transfer moves money from the first account to the second: a minus sign
// would say nothing more.
const TO_MOVE = {
  positive: 'Type the amount to move.',
  minusRefused:
    'Type the amount to move without a minus sign: the money always goes from the From account to the To account.',
};
const toStay = (fromName: string) => ({
  required: `Type the amount that stays in ${fromName}.`,
  ...noMinus('the amount that stays'),
});

// Every field the form shows read through the field reader, in the order the
// fields stand; the first problem among those shown is the form's.
function readTransfer(v: TransferFormValues, fromName: string) {
  const once = v.frequency === 'once';
  const setAmount = once || v.mode === 'fixed';
  const above = !once && v.mode === 'above';
  const keepShown = !once && v.mode === 'fixed';
  const { values, problem } = readFields({
    start: [once ? LABELS.onceMonth : LABELS.start, v.start, { kind: 'month', required: 'Choose a month.' }],
    amount: [LABELS.amount, setAmount ? v.amount : '', setAmount ? TO_MOVE : {}],
    above: [
      LABELS.above,
      above ? v.keep : '',
      above
        ? { required: `Type the amount that stays in ${fromName}.`, ...noMinus('the amount that stays') }
        : {},
    ],
    end: [
      LABELS.end,
      !once && v.stop === 'month' ? v.end : '',
      !once && v.stop === 'month' ? { kind: 'month', required: 'Choose the last month.' } : { kind: 'month' },
    ],
    total: [
      LABELS.total,
      !once && v.stop === 'total' ? v.total : '',
      !once && v.stop === 'total'
        ? {
            positive: 'Type the total to send.',
            minusRefused: 'Type the total to send without a minus sign.',
          }
        : {},
    ],
    movedSoFar: [LABELS.movedSoFar, v.movedSoFar, noMinus('what moved so far')],
    keep: [LABELS.keep, keepShown ? v.keep : '', noMinus('the amount to keep')],
  });
  return {
    values,
    problem: firstProblem(
      choiceProblem(LABELS.from, v.from, 'Choose the account the money comes from.'),
      choiceProblem(LABELS.to, v.to, 'Choose the account the money goes to.'),
      problem,
    ),
  };
}

export function transferProblem(v: TransferFormValues, fromName: string): FieldProblem | null {
  return readTransfer(v, fromName).problem;
}

export function transferBody(v: TransferFormValues): TransferBody & Record<string, unknown> {
  const once = v.frequency === 'once';
  const { values } = readTransfer(v, '');
  return {
    frequency: v.frequency,
    from_account_id: v.from === '' ? null : Number(v.from),
    to_account_id: v.to === '' ? null : Number(v.to),
    amount_mode: once ? 'fixed' : v.mode,
    amount: values.amount,
    keep_at_least: once ? null : v.mode === 'above' ? values.above : values.keep,
    start_month: values.start,
    end_month: values.end,
    stop_after_total: values.total,
    label: trimmedOrNull(v.label),
    notes: trimmedOrNull(v.notes),
  };
}

// The body of an update: `moved_so_far` rides along only where the form shows
// that field filled in, so an untouched transfer keeps what was ticked.
export function updateBody(v: TransferFormValues): Record<string, unknown> {
  const body = transferBody(v);
  const moved = readTransfer(v, '').values.movedSoFar;
  if (v.frequency === 'monthly' && v.stop === 'total' && moved !== null) {
    return { ...body, moved_so_far: moved };
  }
  return body;
}

export type MonthKind = 'keep' | 'amount';

// One month's amount, or floor, read as the whole transfer's is.
export const monthValueLabel = (kind: MonthKind, fromName: string) =>
  kind === 'keep' ? `Keep at least in ${fromName}` : LABELS.amount;

export function readMonthValue(kind: MonthKind, fromName: string, text: string) {
  return readField(monthValueLabel(kind, fromName), text, kind === 'keep' ? toStay(fromName) : TO_MOVE);
}
export const monthKindOf = (t: TransferRecord): MonthKind => (t.amount_mode === 'above' ? 'keep' : 'amount');

const oneMonth = (c: TransferChange) => c.one_month === true || c.one_month === 1;
const sameMonth = (a: string, b: string) => a.slice(0, 7) === b.slice(0, 7);

// The month's own changes: a one-month change of the transfer's kind, and a pause.
export function monthOwnChanges(
  t: TransferRecord,
  month: string,
): { own?: TransferChange; pause?: TransferChange } {
  const kind = monthKindOf(t);
  const mine = (t.changes ?? []).filter(
    (c) => isLive(c) && oneMonth(c) && sameMonth(c.effective_month, month),
  );
  return { own: mine.find((c) => c.kind === kind), pause: mine.find((c) => c.kind === 'pause') };
}

// What the transfer moves (or keeps) after the month: the latest standing
// change of its kind that starts no later than the next month, else its own value.
export function usualValue(t: TransferRecord, month: string): number {
  const kind = monthKindOf(t);
  const limit = addMonths(month.slice(0, 7) + '-01', 1).slice(0, 7);
  const standing = (t.changes ?? [])
    .filter((c) => isLive(c) && !oneMonth(c) && c.kind === kind && c.effective_month.slice(0, 7) <= limit)
    .sort((a, b) =>
      a.effective_month < b.effective_month ? -1 : a.effective_month > b.effective_month ? 1 : a.id - b.id,
    );
  const last = standing[standing.length - 1];
  if (last && typeof last.value === 'number') return last.value;
  return num(kind === 'keep' ? t.keep_at_least : t.amount);
}
