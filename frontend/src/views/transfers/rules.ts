// The transfer form's rules: start values, which accounts it offers, the body
// it sends, what is still missing, and a monthly transfer's usual value.
import type { AccountRecord } from '../../api/records';
import { addMonths, currentMonth, toNumber } from '../../common/format';
import { isLive, type Transfer, type TransferBody, type TransferChange } from './sentences';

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
  t: Transfer | null,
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

const amountOf = (field: string): number | null => (field.trim() === '' ? null : toNumber(field));
const trimmedOrNull = (s: string) => (s.trim() === '' ? null : s.trim());

export function transferBody(v: TransferFormValues): TransferBody & Record<string, unknown> {
  const once = v.frequency === 'once';
  return {
    frequency: v.frequency,
    from_account_id: v.from === '' ? null : Number(v.from),
    to_account_id: v.to === '' ? null : Number(v.to),
    amount_mode: once ? 'fixed' : v.mode,
    amount: once || v.mode === 'fixed' ? amountOf(v.amount) : null,
    keep_at_least: once ? null : amountOf(v.keep),
    start_month: v.start ? `${v.start}-01` : null,
    end_month: !once && v.stop === 'month' && v.end ? `${v.end}-01` : null,
    stop_after_total: !once && v.stop === 'total' ? amountOf(v.total) : null,
    label: trimmedOrNull(v.label),
    notes: trimmedOrNull(v.notes),
  };
}

// The body of an update: `moved_so_far` rides along only where the form shows
// that field filled in, so an untouched transfer keeps what was ticked.
export function updateBody(v: TransferFormValues): Record<string, unknown> {
  const body = transferBody(v);
  if (v.frequency === 'monthly' && v.stop === 'total' && v.movedSoFar.trim() !== '') {
    return { ...body, moved_so_far: toNumber(v.movedSoFar) };
  }
  return body;
}

export function missingText(v: TransferFormValues, fromName: string): string | null {
  const once = v.frequency === 'once';
  if (v.from === '') return 'Choose the account the money comes from.';
  if (v.to === '') return 'Choose the account the money goes to.';
  if (v.start === '') return 'Choose a month.';
  if ((once || v.mode === 'fixed') && !(toNumber(v.amount) > 0)) return 'Type the amount to move.';
  if (!once && v.mode === 'above' && v.keep.trim() === '')
    return `Type the amount that stays in ${fromName}.`;
  if (!once && v.stop === 'month' && v.end === '') return 'Choose the last month.';
  if (!once && v.stop === 'total' && !(toNumber(v.total) > 0)) return 'Type the total to send.';
  return null;
}

export type MonthKind = 'keep' | 'amount';
export const monthKindOf = (t: Transfer): MonthKind => (t.amount_mode === 'above' ? 'keep' : 'amount');

const oneMonth = (c: TransferChange) => c.one_month === true || c.one_month === 1;
const sameMonth = (a: string, b: string) => a.slice(0, 7) === b.slice(0, 7);

// The month's own changes: a one-month change of the transfer's kind, and a pause.
export function monthOwnChanges(
  t: Transfer,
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
export function usualValue(t: Transfer, month: string): number {
  const kind = monthKindOf(t);
  const limit = addMonths(month.slice(0, 7) + '-01', 1).slice(0, 7);
  const standing = (t.changes ?? [])
    .filter((c) => isLive(c) && !oneMonth(c) && c.kind === kind && c.effective_month.slice(0, 7) <= limit)
    .sort((a, b) =>
      a.effective_month < b.effective_month ? -1 : a.effective_month > b.effective_month ? 1 : a.id - b.id,
    );
  const last = standing[standing.length - 1];
  if (last && typeof last.value === 'number') return last.value;
  return toNumber(kind === 'keep' ? t.keep_at_least : t.amount);
}
