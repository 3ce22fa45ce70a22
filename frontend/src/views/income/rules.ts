// How the one text field of the income change form is read, and the words the
// form and the adjustments list use for a change.
import type { MonthAmount, StoredChange } from '../../api/records';
import { firstProblem, readField, typedText, type FieldProblem } from '../../common/fieldChecks';
import { FREQUENCY_LABELS, formatMoney, formatMonthLong, MONTH_NAMES } from '../../common/format';
import { isDated, readRecurring } from '../../items';

export type Change = { percent: number } | { new_amount: number };

export type Reading =
  | { kind: 'empty' }
  | { kind: 'error'; message: string }
  | { kind: 'extra'; amount: number }
  | { kind: 'change'; change: Change };

export const PERCENT_ERROR = 'Try a percentage like 2%';
export const SIGNED_AMOUNT_ERROR =
  'Type the new amount (e.g. 5500) or a % (e.g. 2%). For a one-off extra, add one-time income on the Cash Flow page.';
export const AMOUNT_ERROR = 'Type an amount (e.g. 5500) or a % (e.g. 2%)';

export function readChangeText(text: string): Reading {
  const t = text.trim();
  if (t === '') return { kind: 'empty' };
  const read = readChangeNonEmpty(t);
  // A refusal names the text it read, as the field reader's do.
  return read.kind === 'error' ? { kind: 'error', message: typedText(t, read.message) } : read;
}

// A change of pay by a percent: any size either way ("- 3 %" as -3), read by
// the field reader, so "3,2OO%" or "1e3%" is refused rather than read as 3 or 1.
const CHANGE_PERCENT = { kind: 'percent', signed: true, min: -Infinity } as const;

// A "+" in front is this field's own word for "more" (a raise, an extra): it
// is taken off before the field reader, which reads plain numbers only.
const withoutPlus = (t: string) => t.replace(/^\+\s*/, '');

function readChangeNonEmpty(t: string): Reading {
  if (t.endsWith('%')) {
    const percent = readField('', withoutPlus(t).replace(/^([-\u2212])\s+/, '$1'), CHANGE_PERCENT).value;
    if (percent === null) return { kind: 'error', message: PERCENT_ERROR };
    return { kind: 'change', change: { percent } };
  }
  const amount = readField('', withoutPlus(t), {}).value;
  if (t.startsWith('+')) {
    if (amount !== null && amount > 0) return { kind: 'extra', amount };
    return { kind: 'error', message: SIGNED_AMOUNT_ERROR };
  }
  if (t.startsWith('-')) return { kind: 'error', message: SIGNED_AMOUNT_ERROR };
  // A text without a single digit would read as 0 and set the pay to nothing.
  if (amount === null || amount < 0) return { kind: 'error', message: AMOUNT_ERROR };
  return { kind: 'change', change: { new_amount: amount } };
}

// A small bare number may be a raise typed without its "%": the form asks.
export function isAmbiguous(
  text: string,
  startText: string,
  reading: Reading,
  streamAmount: number | null | undefined,
): boolean {
  if (reading.kind !== 'change' || !('new_amount' in reading.change)) return false;
  const n = reading.change.new_amount;
  const stream = streamAmount ?? 0;
  return !text.includes('$') && text.trim() !== startText.trim() && n <= 100 && stream > 0 && n < stream / 2;
}

const plain = (n: number, places: number) => {
  const f = 10 ** places;
  const r = Math.round(n * f) / f;
  return String(r === 0 ? 0 : r);
};

// "That's a {p}% pay cut." when the small number is taken as the new amount.
export function payCutPercent(amount: number, streamAmount: number): string {
  return plain((1 - amount / streamAmount) * 100, 1);
}

export const percentText = (percent: number) => `${percent < 0 ? '' : '+'}${plain(percent, 2)}%`;

// The change as the adjustments list writes it: "+2%", "-3%", "$5,500.00/mo".
export function changeText(
  row: { kind?: string | null; percent?: number | null; new_amount?: number | null },
  frequency: string | null | undefined,
  withUnit = true,
): string {
  if (row.kind === 'percent') return percentText(row.percent ?? 0);
  const unit = withUnit ? ((frequency ?? 'monthly') === 'monthly' ? '/mo' : '/payment') : '';
  return `${formatMoney(row.new_amount ?? 0)}${unit}`;
}

export type { StoredChange };

// What an already stored change at the chosen month and duration is.
export function existingText(existing: StoredChange): string {
  return existing.kind === 'percent' ? percentText(existing.value) : `set to ${formatMoney(existing.value)}`;
}

export type PreviewMonth = MonthAmount;

// Each row of a preview names its own month: the answer leaves out months
// the stream pays nothing in (this month, once its pay is ticked) and may list
// earlier months the save changes too, so no row is taken to be the change
// month by its place.
const ymOf = (m: string | null | undefined) => (m ?? '').slice(0, 7);

// The rows from the change month on.
export function rowsFrom(rows: readonly PreviewMonth[], month: string): PreviewMonth[] {
  return rows.filter((r) => ymOf(r.month) >= ymOf(month));
}

// Earlier months the save changes: rows before the change month whose amount
// differs from the stream's income without the change (`current`).
function earlierText(rows: readonly PreviewMonth[], month: string, current: readonly PreviewMonth[]) {
  const changed = rows.filter((r) => {
    if (ymOf(r.month) >= ymOf(month)) return false;
    const before = current.find((c) => ymOf(c.month) === ymOf(r.month));
    return !before || Math.abs(before.amount - r.amount) >= 0.005;
  });
  if (changed.length === 0) return '';
  const list = changed.map((r) => `${formatMonthLong(r.month)}: ${formatMoney(r.amount)}`).join(', ');
  return ` Earlier months change too: ${list}.`;
}

export function onwardChoice(
  onward: readonly PreviewMonth[],
  month: string,
  current: readonly PreviewMonth[] = [],
): { title: string; detail: string } {
  const from = rowsFrom(onward, month);
  const first = from[0];
  const title = `${first ? formatMoney(first.amount) : '—'} a month, starting ${formatMonthLong(first?.month ?? month)}`;
  const later = first && from.slice(1).find((m) => Math.abs(m.amount - first.amount) >= 0.005);
  return {
    title,
    detail:
      (later
        ? `Then ${formatMonthLong(later.month)}: ${formatMoney(later.amount)}`
        : 'The same every month after that') + earlierText(onward, month, current),
  };
}

export function monthOnlyChoice(
  thisMonthOnly: readonly PreviewMonth[],
  month: string,
  current: readonly PreviewMonth[] = [],
): { title: string; detail: string } {
  const own = thisMonthOnly.find((r) => ymOf(r.month) === ymOf(month));
  const next = thisMonthOnly.find((r) => ymOf(r.month) > ymOf(month));
  return {
    // No row for the month: nothing is left to pay in it (its pay is ticked
    // already, or the stream pays nothing then).
    title: own
      ? `${formatMoney(own.amount)} for ${formatMonthLong(month)} only`
      : `${formatMonthLong(month)} only: no payment left to change`,
    detail:
      (next
        ? `After that, ${formatMonthLong(next.month)} is ${formatMoney(next.amount)} again`
        : 'Later months stay as they are') + earlierText(thisMonthOnly, month, current),
  };
}

// The badge of a stream with an estimated yearly raise: " +2.5%/yr · Mar".
export function raiseBadge(
  rate: number | null | undefined,
  raiseMonth: number | null | undefined,
): string | null {
  if (rate === null || rate === undefined) return null;
  const month = raiseMonth ?? 1;
  const name = month >= 1 && month <= 12 ? ` · ${MONTH_NAMES[month - 1].slice(0, 3)}` : '';
  return ` +${plain(rate * 100, 1)}%/yr${name}`;
}

export function frequencyText(frequency: string, payDate: string | null | undefined, payDateText: string) {
  const label = FREQUENCY_LABELS[frequency] ?? frequency;
  return payDate ? `${label}, from ${payDateText}` : label;
}

// A stored fraction as the percent text of a form: 0.025 → "2.5".
export function ratePercentText(rate: number | null | undefined): string {
  if (rate === null || rate === undefined) return '';
  return plain(rate * 100, 2);
}

export interface StreamValues {
  label: string;
  amount: string;
  frequency: string;
  payDate: string;
  startYm: string;
  endYm: string;
  depositId: number | null;
  raiseText: string;
  raiseMonth: number;
}

export const STREAM_LABELS = {
  label: 'Label',
  amount: 'Amount of one paycheck',
  start: 'Start month',
  end: 'End month (optional)',
  raise: 'Yearly raise, estimate (%)',
} as const;

// A yearly raise may be a cut (below 0).
const readRaise = (raiseText: string) =>
  readField(STREAM_LABELS.raise, raiseText, { kind: 'percent', signed: true });
const raiseOf = (raiseText: string) => readRaise(raiseText).value;
const hasRaise = (raiseText: string) => (raiseOf(raiseText) ?? 0) !== 0;
export const showsRaiseMonth = hasRaise;

// The body of `create_income_stream` (in the scenario `scenarioId`) and, with
// `scenarioId` undefined, of `update_income_stream`: a stream stays in its
// scenario, so an edit sends none. Read through the field reader, with what
// the form refuses first.
export function streamBody(
  values: StreamValues,
  scenarioId: number | null | undefined,
  defaultAccountId: number | null,
): { body: Record<string, unknown>; problem: FieldProblem | null } {
  const read = readRecurring('in', STREAM_LABELS, values);
  const problem = firstProblem(read.problem, readRaise(values.raiseText).problem);
  const raise = raiseOf(values.raiseText);
  const body = {
    ...(scenarioId === undefined ? {} : { scenario_id: scenarioId }),
    label: values.label.trim(),
    amount: read.values.amount,
    frequency: values.frequency,
    start_month: read.values.start,
    end_month: read.values.end,
    deposit_account_id: values.depositId ?? defaultAccountId ?? null,
    escalation_rate: raise ? Number((raise / 100).toFixed(10)) : null,
    raise_month: raise ? values.raiseMonth : null,
    pay_anchor_date: isDated(values.frequency) && values.payDate ? values.payDate : null,
  };
  return { body, problem };
}
