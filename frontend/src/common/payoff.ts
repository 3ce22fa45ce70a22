// When a card (or line of credit) is paid off, read from the projection the
// page holds: the first projected month whose closing balance of the account
// is 0 or above. The Dashboard's tiles, its chart's "Paid off" mark and
// Prune's tiles all take it from here, so they never name different months;
// a formula over today's payment would not agree with a projection whose
// minimum payment shrinks with the balance.
import { isLive, numOrNull, type ProjectionAnswer } from '../api/records';
import { fromProjection, projectionMonths } from './projection';
import { governingEntry, isTerminator, type ScheduleEntry } from './schedule';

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

// The bill that pays a card or credit line, for every view alike, so all of
// them talk about the bill the forecast works out from the card: the one the
// bill list marks as the account's payment bill (`is_payment_bill`), else
// none. Another bill into the card pays only its typed amount, and is never
// taken for the card's payment.
export function cardPaymentBill<
  B extends {
    id: number;
    pay_to_account_id?: number | null;
    is_payment_bill?: boolean | null;
  },
>(bills: readonly B[], accountId: number): B | null {
  return bills.find((b) => b.pay_to_account_id === accountId && b.is_payment_bill === true) ?? null;
}

// The one monthly payment every view names for a card or credit line: what
// the forecast charges its payment bill this month, as the bill list answers
// it (`display_amount`: a payoff plan's or a statement's amount, a fixed
// amount, the minimum, each at most what is owed). Never worked out again on
// the page from the card's setting or a schedule row: those name what was
// asked for, not what the forecast pays.
export function cardMonthlyPayment(
  bill: { display_amount?: number | null } | null | undefined,
): number | null {
  return numOrNull(bill?.display_amount);
}

// Whether an applied payoff plan sets a bill's amount: one of its "prune"
// changes is in force this month or starts later. The bill's own amount is
// then not what is paid.
export function setByPayoffPlan(entries: readonly ScheduleEntry[], month: string): boolean {
  const now = governingEntry(entries, month);
  if (now?.source === 'prune') return true;
  return entries.some(
    (e) =>
      e.source === 'prune' &&
      isLive(e) &&
      !isTerminator(e) &&
      String(e.effective_month ?? '').slice(0, 7) > month.slice(0, 7),
  );
}
