// The frequencies a bill and an income stream may have, and how many months
// apart the payments of a counted one fall: the engine's own lists
// (`engine::kBillFrequencies`, `kIncomeFrequencies`, and the counted and the
// dated schedules of `engine/schedule.cc`), which `frequencies.test.ts` reads from
// the back end's source. The back end refuses any other text, and the plan
// loader refuses a plan holding one, so the page never guesses what an
// unknown one means.
import table from './frequencies.json';

export const BILL_FREQUENCIES: readonly string[] = table.bill;
export const INCOME_FREQUENCIES: readonly string[] = table.income;

const MONTHS_APART: ReadonlyMap<string, number> = new Map(Object.entries(table.monthsApart));
const DATED: ReadonlySet<string> = new Set(table.dated);

// Whether a frequency pays on a series of dates counted from the item's pay
// date (`pay_anchor_date`): the engine's schedules of `pay_dates_in_month`.
// Every other frequency keeps no pay date.
export function isDated(frequency: string | null | undefined): boolean {
  return DATED.has(String(frequency));
}

// How many months apart a counted frequency pays (1 for "monthly"); null for
// one paid on dates or times within each month, or for no frequency the
// engine knows.
export function monthsApart(frequency: string | null | undefined): number | null {
  return MONTHS_APART.get(String(frequency)) ?? null;
}

// Whether an item of this frequency pays in every month it runs: one paid on
// dates or times within the month (weekly, every 2 weeks, twice a month) or
// monthly. "When planned" and a text the engine does not know do not.
export function paysEveryMonth(frequency: string | null | undefined): boolean {
  const f = String(frequency);
  if (!INCOME_FREQUENCIES.includes(f) && !BILL_FREQUENCIES.includes(f)) return false;
  if (f === 'when_planned') return false;
  return (monthsApart(f) ?? 1) === 1;
}
