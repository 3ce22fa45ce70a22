// The rules of the Bills view that need no drawing: which bills are listed
// and in what order, which months the seasonal editor offers, what its Save
// does, and the body the bill form sends.
import { type AccountRecord, type BillRecord, flag, isDebtType, isLive, num } from '../../api/records';
import { cardPaymentSetting } from '../../cards/rules';
import { currentMonth, formatMoney, formatMonthShort, monthParts, round2 } from '../../common/format';
import { governingEntry, isOneMonth, type ScheduleEntry } from '../../common/schedule';
import { firstProblem, readField, type FieldProblem } from '../../common/fieldChecks';
import { interestRateToSend } from '../../common/rates';
import { monthsApart, paysEveryMonth } from '../../common/frequencies';
import { isDated, readRecurring } from '../../items';
import type { BillsSortKey, SortOrder } from '../../storage';

// A bill of the list as the page reads it: any of its columns may be missing
// from a row the page made itself.
export type BillLike = Partial<BillRecord> & Pick<BillRecord, 'id' | 'label'>;

// Auto-generated bills belong to their account and are never listed here.
export function listedBills<B extends BillLike>(bills: readonly B[]): B[] {
  return bills.filter((b) => !flag(b.is_auto_generated));
}

export function isCardPaymentBill(bill: BillLike, accounts: readonly AccountRecord[]): boolean {
  if (flag(bill.is_auto_generated)) return true;
  const to = accounts.find((a) => a.id === bill.pay_to_account_id);
  return to !== undefined && isDebtType(to.type);
}

// The card or credit line a payment bill belongs to, when it is among the accounts.
export function cardOwner(bill: BillLike, accounts: readonly AccountRecord[]): AccountRecord | null {
  if (!isCardPaymentBill(bill, accounts)) return null;
  const id = bill.pay_to_account_id ?? bill.auto_source_account_id;
  return accounts.find((a) => a.id === id) ?? null;
}

// The amount the list shows: what the list answers the bill charges this
// month. A payment worked out from its card with no such amount known shows
// none rather than the bill's stored amount, which is not what is paid.
export function billAmountText(bill: BillLike, accounts: readonly AccountRecord[]): string {
  const shown = bill.display_amount;
  if (typeof shown === 'number' && Number.isFinite(shown)) return formatMoney(shown);
  if (cardPaymentSetting(bill.pay_to_account_id, accounts)) return '—';
  return formatMoney(bill.default_amount);
}

// "from Dec 2026" when the amount shown is charged first in a later month
// than `current` (a bill that starts later, or is not paid this month); null
// when it is this month's, or when nothing is charged in the year ahead.
export function billAmountMonth(bill: BillLike, current: string): string | null {
  const month = bill.display_month;
  if (typeof month !== 'string' || month.slice(0, 7) <= current.slice(0, 7)) return null;
  const text = formatMonthShort(month);
  return text ? `from ${text}` : null;
}

// Whether a bill's changes still set an amount from `current` on: one that
// starts this month or later, or the standing change that governs this
// month. Changes wholly in the past, and a what-if's, mark nothing.
export function hasScheduledChanges(entries: readonly ScheduleEntry[], current: string): boolean {
  const live = entries.filter(isLive);
  const now = current.slice(0, 7);
  if (live.some((e) => String(e.effective_month ?? '').slice(0, 7) >= now)) return true;
  const governing = governingEntry(live, current);
  return governing !== null && !isOneMonth(governing);
}

// ---- the sort ----

export function sortBills<B extends BillLike>(bills: readonly B[], sort: SortOrder<BillsSortKey>): B[] {
  const sign = sort.dir === 'asc' ? 1 : -1;
  const compare =
    sort.key === 'label'
      ? (a: B, b: B) => {
          const x = (a.label ?? '').toLowerCase();
          const y = (b.label ?? '').toLowerCase();
          return x < y ? -1 : x > y ? 1 : 0;
        }
      : // The stored usual amount, not the one shown: a card payment or a
        // seasonal month would otherwise move a bill about from month to month.
        (a: B, b: B) => (a.default_amount ?? 0) - (b.default_amount ?? 0);
  // Array.prototype.sort is stable, so equal values keep the list's order.
  return [...bills].sort((a, b) => sign * compare(a, b));
}

export function nextSort(current: SortOrder<BillsSortKey>, key: BillsSortKey): SortOrder<BillsSortKey> {
  return { key, dir: current.key === key && current.dir === 'asc' ? 'desc' : 'asc' };
}

export function sortMark(current: SortOrder<BillsSortKey>, key: BillsSortKey): string {
  if (current.key !== key) return '↕';
  return current.dir === 'asc' ? '↑' : '↓';
}

// "+3.0%/yr" for a bill with a yearly increase; null without one.
export function escalationBadge(rate: number | null | undefined): string | null {
  if (rate === null || rate === undefined || !Number.isFinite(rate) || rate === 0) return null;
  return `+${(rate * 100).toFixed(1)}%/yr`;
}

// ---- seasonal amounts ----

// How many months apart a bill's payments fall: 1 for one paid every month
// (monthly, or on dates within each month), the engine's count for the
// counted schedules, and null for a text the engine does not know.
export function seasonalPeriod(frequency: string | null | undefined): number | null {
  return paysEveryMonth(frequency) ? 1 : monthsApart(frequency);
}

// The months of the year (1 to 12) the seasonal editor lists: every month of
// a bill paid monthly or more often, else the months it is paid in counted
// from its start month, plus any month that already holds an amount (only
// those for a frequency the engine does not know).
export function seasonalMonths(
  frequency: string | null | undefined,
  startMonth: string | null | undefined,
  stored: Iterable<number>,
): number[] {
  const period = seasonalPeriod(frequency);
  const s = monthParts(startMonth)?.month ?? 1;
  const has = new Set(stored);
  const months: number[] = [];
  for (let m = 1; m <= 12; m++) {
    const paid = period !== null && (period === 1 || (m - s + 12) % period === 0);
    if (paid || has.has(m)) months.push(m);
  }
  return months;
}

export type SeasonalSave = { kind: 'upsert'; amount: number } | { kind: 'delete' } | { kind: 'none' };

// What "Save" of one month does. A blank field never writes 0: it takes a
// stored amount away (the month goes back to the usual amount), and with
// nothing stored there is nothing to save.
export function seasonalSave(text: string, hasStored: boolean): SeasonalSave {
  const amount = readField('', text, {}).value;
  if (amount !== null) return { kind: 'upsert', amount };
  return hasStored ? { kind: 'delete' } : { kind: 'none' };
}

// ---- the bill form ----

export interface BillFormValues {
  label: string;
  category: string;
  amount: string;
  frequency: string;
  payDate: string;
  startYm: string;
  endYm: string;
  payFrom: number | null;
  isSeasonal: boolean;
  isEnvelope: boolean;
  increase: string;
  // null: the increase lands in its default month (see `raiseMonthOf`).
  raiseMonth: number | null;
  payTo: number | null;
  notes: string;
}

const textOf = (v: unknown) => (v === null || v === undefined ? '' : String(v));

// A stored fraction as the percent the form shows, to two decimals.
export function ratePercentText(rate: number | null | undefined): string {
  if (rate === null || rate === undefined || !Number.isFinite(rate)) return '';
  return String(round2(rate * 100));
}

export function initialBillValues(
  bill: BillLike | null,
  defaultAccountId: number | null,
  today: Date = new Date(),
): BillFormValues {
  return {
    label: textOf(bill?.label),
    category: textOf(bill?.category),
    amount: textOf(bill?.default_amount),
    frequency: textOf(bill?.frequency) || 'monthly',
    payDate: textOf(bill?.pay_anchor_date),
    startYm: bill ? textOf(bill.start_month).slice(0, 7) : currentMonth(today).slice(0, 7),
    endYm: textOf(bill?.end_month).slice(0, 7),
    payFrom: bill?.pay_from_account_id ?? defaultAccountId,
    isSeasonal: flag(bill?.is_seasonal),
    isEnvelope: flag(bill?.is_envelope),
    increase: ratePercentText(bill?.escalation_rate),
    raiseMonth: null,
    payTo: bill?.pay_to_account_id ?? null,
    notes: textOf(bill?.notes),
  };
}

export const BILL_LABELS = {
  label: 'Label',
  amount: 'Amount',
  start: 'Start month',
  end: 'End month (optional)',
  increase: 'Yearly increase, estimate (%)',
} as const;

// The typed yearly increase as a fraction, or null when there is none.
// A yearly increase may be a cut (below 0).
const readIncrease = (text: string) =>
  readField(BILL_LABELS.increase, text, { kind: 'percent', signed: true });

function increaseRate(text: string): number | null {
  const n = readIncrease(text).value;
  return n === null || n === 0 ? null : n / 100;
}

export const hasIncrease = (v: BillFormValues) => increaseRate(v.increase) !== null;

// The month the yearly increase lands in: the chosen one, else the bill's
// own, else January for a saved bill and the start month for a new one.
export function raiseMonthOf(v: BillFormValues, bill: BillLike | null): number {
  if (v.raiseMonth !== null) return v.raiseMonth;
  if (bill) return bill.raise_month ?? 1;
  return monthParts(`${v.startYm}-01`)?.month ?? 1;
}

const orNull = (text: string) => (text.trim() === '' ? null : text);
const flagOf = (on: boolean) => (on ? 1 : 0);

// The body a bill form sends, and what it refuses first. Without `typesAmount`
// the body has no amount: the card's setting works it out.
// A loan's rate is an interest rate: sent back so that it reads as the
// fraction it is (common/rates.ts).
const sentLoanRate = (rate: number | null | undefined) =>
  typeof rate === 'number' && Number.isFinite(rate) ? interestRateToSend(rate) : (rate ?? null);

export function billBody(
  v: BillFormValues,
  bill: BillLike | null,
  typesAmount = true,
): { body: Record<string, unknown>; problem: FieldProblem | null } {
  const recurring = readRecurring(typesAmount ? 'out' : null, BILL_LABELS, v);
  const { values } = recurring;
  const problem = firstProblem(recurring.problem, readIncrease(v.increase).problem);
  // An untouched increase goes back as stored, not as its rounded percent.
  const rate =
    bill && v.increase === ratePercentText(bill.escalation_rate) && hasIncrease(v)
      ? (bill.escalation_rate as number)
      : increaseRate(v.increase);
  // The loan fields have no inputs: a saved bill sends back what it holds.
  const amortized = bill ? Math.trunc(num(bill.loan_is_amortized)) : 0;
  const loan = <T>(value: T | null | undefined): T | null =>
    amortized !== 0 && value !== undefined && value !== null ? value : null;
  // The back end keeps a stored text when it is sent null; an edit that
  // empties the category or the notes sends an empty text so they clear.
  const cleared = (text: string, stored: string | null | undefined) =>
    text.trim() === '' ? (bill && textOf(stored) !== '' ? '' : null) : text;
  const body: Record<string, unknown> = {
    label: v.label.trim(),
    category: cleared(v.category, bill?.category),
    default_amount: values.amount,
    frequency: v.frequency,
    start_month: values.start,
    end_month: values.end,
    is_seasonal: flagOf(v.isSeasonal),
    is_envelope: flagOf(v.isEnvelope),
    pay_from_account_id: v.payFrom,
    pay_to_account_id: v.payTo,
    escalation_rate: rate,
    raise_month: rate === null ? null : raiseMonthOf(v, bill),
    loan_is_amortized: amortized,
    loan_original_principal: loan(bill?.loan_original_principal),
    loan_annual_rate: sentLoanRate(loan(bill?.loan_annual_rate)),
    loan_term_months: loan(bill?.loan_term_months),
    loan_origination_date: loan(bill?.loan_origination_date),
    notes: cleared(v.notes, bill?.notes),
    pay_anchor_date: isDated(v.frequency) ? orNull(v.payDate) : null,
  };
  if (!typesAmount) delete body.default_amount;
  return { body, problem };
}
