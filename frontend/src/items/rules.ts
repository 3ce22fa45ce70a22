// Rules shared by the forms that make and change income streams and bills.
import type { Api } from '../api/client';
import {
  endMonthProblem,
  firstProblem,
  labelProblem,
  readFields,
  type FieldProblem,
} from '../common/fieldChecks';
import { sendChange } from '../common/change';
import { currentMonth } from '../common/format';
import { isDated } from '../common/frequencies';
import type { MoneyWay } from '../common/refusals';

export type ItemKind = 'income' | 'bill';

// The schedules that need a pay date are the engine's dated ones; every
// other frequency saves `pay_anchor_date` null.
export { isDated };

export function payDateMissingText(
  frequency: string | null | undefined,
  payDate: string | null | undefined,
  kind: ItemKind = 'income',
): string | null {
  if (!isDated(frequency) || (payDate ?? '') !== '') return null;
  return kind === 'bill' ? 'Pick the next payment date to save.' : 'Pick your next payday to save.';
}

// A new item starting this month whose schedule has no pay date asks whether
// this month's payment already happened.
export function asksThisMonth(
  isNew: boolean,
  startYm: string,
  frequency: string,
  today: Date = new Date(),
): boolean {
  return isNew && startYm === currentMonth(today).slice(0, 7) && !isDated(frequency);
}

export function thisMonthMissingText(
  asked: boolean,
  answer: number | null | undefined,
  kind: ItemKind,
  frequency: string,
): string | null {
  if (!asked || (answer !== null && answer !== undefined)) return null;
  if (kind === 'bill') return "Answer whether this month's payment has come out to save.";
  if (frequency === 'twice_a_month') return "Answer whether this month's paychecks have arrived to save.";
  return "Answer whether this month's paycheck has arrived to save.";
}

// Marks the current month done for an item just created, and answers the
// sentence of its failure (null once marked). The failure is the caller's to
// say as a follow-up: the item exists already, so its save has succeeded.
export async function markThisMonthDone(
  client: Pick<Api, 'markComplete'>,
  eventType: ItemKind,
  itemId: number,
  frequency: string,
  answer: number | null | undefined,
): Promise<string | null> {
  if (!answer) return null;
  let said: string | null = null;
  await sendChange(
    async () => {
      if (frequency === 'twice_a_month') {
        for (let k = 1; k <= answer; k++) await client.markComplete(eventType, itemId, undefined, k, null);
      } else {
        await client.markComplete(eventType, itemId, undefined, 0, null);
      }
    },
    (sentence) => (said = sentence),
  );
  return said;
}

// The months an end dialog offers: 60 from the later of the item's start and
// this month, with the item's current end in front when it is not among them.
export function endMonthChoices(
  startMonth: string | null | undefined,
  endMonth: string | null | undefined,
  today: Date = new Date(),
): string[] {
  const now = currentMonth(today);
  const start =
    typeof startMonth === 'string' && startMonth.slice(0, 7) > now.slice(0, 7)
      ? `${startMonth.slice(0, 7)}-01`
      : now;
  const list: string[] = [];
  let y = Number(start.slice(0, 4));
  let m = Number(start.slice(5, 7));
  for (let i = 0; i < 60; i++) {
    list.push(`${y}-${String(m).padStart(2, '0')}-01`);
    m += 1;
    if (m > 12) {
      m = 1;
      y += 1;
    }
  }
  const end = typeof endMonth === 'string' && endMonth ? `${endMonth.slice(0, 7)}-01` : null;
  if (end && !list.includes(end)) list.unshift(end);
  return list;
}

// A one-time income or expense as every form of one reads it (the Events
// view's, and Cash Flow's add and edit panels): a label, an amount that goes
// the item's way, and a planned month; a form without a month field passes
// its month as it is.
export function readOneTime(
  way: MoneyWay,
  fields: { label: string; amount: string; monthYm: string },
): {
  values: { label: string; amount: number | null; planned_month: string | null };
  problem: FieldProblem | null;
} {
  const { values, problem } = readFields({
    amount: ['Amount', fields.amount, { way, required: true }],
    month: ['Planned month', fields.monthYm, { kind: 'month', required: true }],
  });
  return {
    values: { label: fields.label.trim(), amount: values.amount, planned_month: values.month },
    problem: firstProblem(labelProblem('Label', fields.label), problem),
  };
}

// The fields a recurring bill or income stream shares, as both forms read
// them: a label, an amount that goes the item's way (none to read when `way`
// is null: a card works it out), a start month and an optional end month not
// before it.
export function readRecurring(
  way: MoneyWay | null,
  labels: { amount: string; start: string; end: string },
  fields: { label: string; amount: string; startYm: string; endYm: string },
): {
  values: { amount: number | null; start: string | null; end: string | null };
  problem: FieldProblem | null;
} {
  const { values, problem } = readFields({
    amount: [labels.amount, way ? fields.amount : '', way ? { way, required: true } : {}],
    start: [labels.start, fields.startYm, { kind: 'month', required: true }],
    end: [labels.end, fields.endYm, { kind: 'month' }],
  });
  return {
    values,
    problem: firstProblem(
      labelProblem('Label', fields.label),
      problem,
      endMonthProblem(labels.end, fields.startYm, fields.endYm),
    ),
  };
}
