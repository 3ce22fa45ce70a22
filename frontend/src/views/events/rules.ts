// Grouping, dates and bodies of the Events view.
import { firstProblem, labelProblem, readField, type FieldProblem } from '../../common/fieldChecks';
import { formatMonthLong, parseLocalDate } from '../../common/format';
import { readOneTime } from '../../items';

export interface Dated {
  planned_month?: string | null;
  planned_date?: string | null;
}

export function yearOf(row: Dated, today: Date = new Date()): string {
  const fromMonth = (row.planned_month ?? '').slice(0, 4);
  if (/^\d{4}$/.test(fromMonth)) return fromMonth;
  const fromDate = (row.planned_date ?? '').slice(0, 4);
  if (/^\d{4}$/.test(fromDate)) return fromDate;
  return String(today.getFullYear());
}

// Rows by year, the years ascending; each year keeps the rows' own order.
export function yearGroups<R extends Dated>(
  rows: readonly R[],
  today: Date = new Date(),
): { year: string; rows: R[] }[] {
  const byYear = new Map<string, R[]>();
  for (const row of rows) {
    const year = yearOf(row, today);
    const list = byYear.get(year);
    if (list) list.push(row);
    else byYear.set(year, [row]);
  }
  return [...byYear.keys()].sort().map((year) => ({ year, rows: byYear.get(year) ?? [] }));
}

export const eventCountText = (n: number) => (n === 1 ? '1 event' : `${n} events`);

const SHORT_DATE = new Intl.DateTimeFormat('en-US', {
  month: 'short',
  day: 'numeric',
  year: 'numeric',
});

// Read at local noon, so no time zone can move the day.
export function milestoneDateText(date: string | null | undefined): string {
  const d = parseLocalDate(date);
  if (!d) return '';
  d.setHours(12, 0, 0, 0);
  return SHORT_DATE.format(d);
}

export function milestoneWhen(row: Dated): string {
  return milestoneDateText(row.planned_date) || formatMonthLong(row.planned_month);
}

export const EMOJI_CHOICES = [
  '🎓',
  '💍',
  '🏖️',
  '🏠',
  '👶',
  '🚗',
  '✈️',
  '💼',
  '🎉',
  '🏋️',
  '📚',
  '🌅',
  '🌸',
  '🌾',
];
export const EMOJI_MAX = 10;

// An emoji is several UTF-16 units; the limit counts code points.
export function limitEmoji(text: string): string {
  return Array.from(text).slice(0, EMOJI_MAX).join('');
}

export interface MilestoneValues {
  label: string;
  date: string;
  emoji: string;
  sandboxId: string;
  notes: string;
}

const readDate = (values: MilestoneValues) =>
  readField('Date', values.date, { kind: 'date', required: true });

export function milestoneProblem(values: MilestoneValues): FieldProblem | null {
  return firstProblem(labelProblem('Label', values.label), readDate(values).problem);
}

const orNull = (text: string) => (text.trim() === '' ? null : text);

// The body of a new milestone or, given the session an edited one is stored
// in (`stored`, null for the live plan), of an edit. A milestone of the live
// plan that stays there sends no session: an edit takes a session to move to,
// never none.
export function milestoneBody(values: MilestoneValues, stored?: number | null): Record<string, unknown> {
  const session = values.sandboxId === '' ? null : Number(values.sandboxId);
  return {
    label: values.label.trim(),
    planned_month: `${values.date.slice(0, 7)}-01`,
    planned_date: readDate(values).value,
    emoji: orNull(values.emoji),
    notes: orNull(values.notes),
    ...(stored === null && session === null ? {} : { sandbox_session_id: session }),
  };
}

export type OneTimeType = 'income' | 'expense';

export interface OneTimeValues {
  label: string;
  amount: string;
  monthYm: string;
  accountId: number | null;
  notes: string;
}

// The body of a new item (in the session `sandboxId`, or none) or, with
// `sandboxId` undefined, of an edit: an item stays where it was made, so an
// edit sends no session.
export function oneTimeBody(
  type: OneTimeType,
  values: OneTimeValues,
  sandboxId: number | null | undefined,
): { body: Record<string, unknown>; problem: FieldProblem | null } {
  const read = readOneTime(type === 'income' ? 'in' : 'out', values);
  return {
    body: {
      ...read.values,
      notes: orNull(values.notes),
      ...(sandboxId === undefined ? {} : { sandbox_session_id: sandboxId }),
      [type === 'income' ? 'deposit_account_id' : 'pay_from_account_id']: values.accountId,
    },
    problem: read.problem,
  };
}
