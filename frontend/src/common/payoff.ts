// When a card (or line of credit) is paid off, read from the projection the
// page holds: the first projected month whose closing balance of the account
// is 0 or above. The Dashboard's tiles, its chart's "Paid off" mark and
// Prune's tiles all take it from here, so they never name different months;
// a formula over today's payment would not agree with a projection whose
// minimum payment shrinks with the balance.
import { numOrNull, type ProjectionAnswer } from '../api/records';
import { fromProjection, projectionMonths } from './projection';
import { governingEntry, type ScheduleEntry } from './schedule';

// The month ("YYYY-MM-01"); null when the balance stays below 0 to the last
// projected month; undefined when the projection cannot tell: there is none,
// or it does not hold the account (a card made since it ran). Months of a
// projection that does not hold this account every month count as 0, as the
// chart draws them.
export function projectedPayoffMonth(
  projection: ProjectionAnswer | null | undefined,
  accountId: number,
): string | null | undefined {
  if (!projection?.months) return undefined;
  return fromProjection(projection, `payoff:${accountId}`, (p) => payoffOf(p, String(accountId)));
}

function payoffOf(projection: ProjectionAnswer, key: string): string | null | undefined {
  const rows = projection.months;
  const months = projectionMonths(projection);
  if (months.length === 0 || !(key in (rows[months[0]].account_balances ?? {}))) return undefined;
  for (const m of months) {
    const v = rows[m].account_balances?.[key];
    if (!(typeof v === 'number' && Number.isFinite(v) && v < 0)) return m;
  }
  return null;
}

// The one monthly payment every view names for a card or credit line: the
// schedule entry in force this month (a payoff plan, a payment the user set, a
// statement), else what its payment bill's row says the forecast charges
// (`display_amount`). A list of bills whose amount ignores the schedule would
// otherwise name the card's own rule while the Dashboard names the plan's.
export function cardMonthlyPayment(
  bill: { display_amount?: number | null } | null | undefined,
  entries: readonly ScheduleEntry[],
  month: string,
): number | null {
  const entry = governingEntry(entries, month);
  if (entry && typeof entry.amount === 'number' && Number.isFinite(entry.amount)) return entry.amount;
  return numOrNull(bill?.display_amount);
}
