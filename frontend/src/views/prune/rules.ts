// The cascade payoff of credit-card debt as the page works it out: which cards
// can take part, how long each takes at its own pace, the cascade of one
// attack order and the order that is debt-free soonest. Months are
// "YYYY-MM-01" texts counted from a start month the caller gives.
import type { Refusal } from '../../api/errors';
import {
  type AccountRecord,
  type BillRecord,
  flag,
  isLive,
  numOrNull,
  type ProjectionAnswer,
  type ScheduleEntry,
} from '../../api/records';
import { addMonths, formatMoney, formatMonthLong, monthParts, round2 } from '../../common/format';
import {
  cardMonthlyPayment,
  cardPaymentBill,
  MAX_PAYOFF_MONTHS,
  monthsToPayOff,
  projectedPayoffMonth,
} from '../../common/payoff';

export interface PruneCard {
  id: number;
  name: string;
  // Its payment bill.
  billId: number;
  // What is owed.
  balance: number;
  // A yearly fraction.
  rate: number;
  // What the budget and the cascade count: the card's own payment, which is
  // what the back end plans with (the minimum its balance calls for, else the
  // bill's amount), never a payment a plan already scheduled.
  payment: number;
  // What the tiles and lists show: the payment every view names this month.
  displayPayment: number | null;
}

// Months are counted over at most this many months; beyond it a card or a
// cascade counts as never paid off.
export const MAX_MONTHS = MAX_PAYOFF_MONTHS;
// Up to this many cards every order is tried; beyond it the number of orders
// (12 cards: 479 million) is out of reach of a page that must stay responsive.
export const MAX_SEARCH_CARDS = 8;

// The cards that can take part, largest balance first: active credit cards not
// paid in full each month, owing more than 0, with a payment bill.
export function eligibleCards(accounts: readonly AccountRecord[], bills: readonly BillRecord[]): PruneCard[] {
  const made = bills.filter((b) => !flag(b.is_auto_generated));
  const cards: PruneCard[] = [];
  for (const a of accounts) {
    const balance = numOrNull(a.current_balance) ?? 0;
    const found = cardPaymentBill(made, a.id);
    const bill = found && flag(found.is_active) ? found : null;
    if (a.type !== 'credit_card' || !flag(a.is_active ?? 1) || a.cc_payment_type === 'full') continue;
    if (balance <= 0 || !bill) continue;
    cards.push({
      id: a.id,
      name: String(a.name ?? ''),
      billId: bill.id,
      balance,
      rate: numOrNull(a.interest_rate) ?? 0,
      payment:
        numOrNull(bill.computed_payment) ??
        numOrNull(bill.default_amount) ??
        numOrNull(bill.display_amount) ??
        0,
      displayPayment: cardMonthlyPayment(bill),
    });
  }
  return cards.sort((x, y) => y.balance - x.balance);
}

// Smallest balance first: the order the page starts from.
export function snowballOrder<T extends { balance: number }>(cards: readonly T[]): T[] {
  return [...cards].sort((x, y) => x.balance - y.balance);
}

export function monthsBetween(a: string, b: string): number {
  const pa = monthParts(a);
  const pb = monthParts(b);
  if (!pa || !pb) return 0;
  return (pb.year - pa.year) * 12 + (pb.month - pa.month);
}

// The month one card is paid off paying the same amount every month, or null.
export function payoffMonthAtPace(
  balance: number,
  rate: number,
  payment: number | null | undefined,
  start: string,
): string | null {
  if (!(balance > 0)) return null;
  const n = monthsToPayOff(balance, rate || 0, payment);
  return n === null ? null : addMonths(start, n);
}

export interface CascadeResult {
  debtFreeMonth: string | null;
  totalInterest: number;
}

// One month of the cascade with the card at `target` attacked: every open
// card is charged its interest and pays its payment, the target the larger of
// what the budget leaves after the others' payments and its own. Money a card
// does not need in the month it is paid off is not passed on that month.
// Answers the interest charged.
function stepMonth(
  target: number,
  balance: number[],
  paid: boolean[],
  rate: readonly number[],
  payment: readonly number[],
  budget: number,
): number {
  let others = 0;
  for (let j = 0; j < balance.length; j++) if (!paid[j] && j !== target) others += payment[j];
  // In cents, so the sum does not depend on the order it was added up in: the
  // search below must reach the same months as a simulation of each order.
  const targetPayment = Math.max(budget - round2(others), payment[target]);
  let interest = 0;
  for (let j = 0; j < balance.length; j++) {
    if (paid[j]) continue;
    const charged = balance[j] * rate[j];
    interest += charged;
    balance[j] += charged;
    const pays = Math.min(j === target ? targetPayment : payment[j], balance[j]);
    balance[j] = Math.max(0, balance[j] - pays);
    if (balance[j] <= 0) paid[j] = true;
  }
  return interest;
}

const monthlyRates = (cards: readonly PruneCard[]) => cards.map((c) => (c.rate || 0) / 12);

export function simulateCascade(cards: readonly PruneCard[], budget: number, start: string): CascadeResult {
  const balance = cards.map((c) => c.balance);
  const paid = cards.map(() => false);
  const rate = monthlyRates(cards);
  const payment = cards.map((c) => c.payment);
  let totalInterest = 0;
  for (let month = 0; month < MAX_MONTHS; month++) {
    const target = paid.indexOf(false);
    if (target < 0) return { debtFreeMonth: addMonths(start, month), totalInterest };
    totalInterest += stepMonth(target, balance, paid, rate, payment, budget);
  }
  return { debtFreeMonth: null, totalInterest };
}

// The order that is debt-free soonest: of all orders, generated by taking
// each card in turn (in the given order) first and following it with every
// order of the others, the first one with the fewest months; null when none
// is debt-free within the month limit, or when there are more cards than
// every order can be tried for.
//
// Orders that share their first cards run alike until those cards are paid
// off, so the search simulates each shared start once and branches from
// there, and leaves a branch as soon as it can no longer be debt-free
// strictly sooner than the best order found. The answer is the one a full
// simulation of every order gives.
export function recommended_attack_order(cards: readonly PruneCard[], budget: number): PruneCard[] | null {
  const n = cards.length;
  if (n === 0 || n > MAX_SEARCH_CARDS) return null;
  const rate = monthlyRates(cards);
  const payment = cards.map((c) => c.payment);
  const order: number[] = [];
  const used = cards.map(() => false);
  const best: { order: number[] | null; months: number } = { order: null, months: MAX_MONTHS };
  const place = (balance: number[], paid: boolean[], month: number) => {
    if (order.length === n) {
      // Every card placed has been paid off: the whole order is debt-free.
      if (month < best.months) {
        best.months = month;
        best.order = order.slice();
      }
      return;
    }
    for (let i = 0; i < n; i++) {
      if (used[i]) continue;
      const b = balance.slice();
      const p = paid.slice();
      let m = month;
      let sooner = true;
      while (!p[i]) {
        if (m + 1 >= best.months) {
          sooner = false;
          break;
        }
        stepMonth(i, b, p, rate, payment, budget);
        m++;
      }
      if (!sooner) continue;
      used[i] = true;
      order.push(i);
      place(b, p, m);
      order.pop();
      used[i] = false;
    }
  };
  place(
    cards.map((c) => c.balance),
    cards.map(() => false),
    0,
  );
  return best.order === null ? null : best.order.map((i) => cards[i]);
}

export interface Recommendation {
  cards: PruneCard[];
  // Whether every order was tried, so the order shown is the fastest one.
  searched: boolean;
}

// The recommendation the page shows: the fastest order, else the snowball order.
export function recommendation(cards: readonly PruneCard[], budget: number): Recommendation {
  const found = recommended_attack_order(cards, budget);
  return {
    cards: found ?? snowballOrder(cards),
    searched: cards.length > 0 && cards.length <= MAX_SEARCH_CARDS,
  };
}

// Why a card stands where it does in the recommended order.
export function reasonFor(cards: readonly PruneCard[], index: number): string {
  const card = cards[index];
  if (index === 0) {
    if (cards.every((c) => card.balance <= c.balance)) {
      return 'smallest balance — clears fastest, freeing payment for the next card';
    }
    if (cards.every((c) => card.rate >= c.rate))
      return 'highest APR — costs the most per month, eliminate first';
    return 'best balance-to-payment ratio — paid off soonest relative to its cost';
  }
  if (index === cards.length - 1) return 'attacked last — will receive the full cascaded budget';
  return 'attacked after previous card clears';
}

// The body of a preview or apply.
// A blank budget is sent as none (the back end then uses the cards' combined
// minimum payments); a typed amount, 0 included, is sent as typed.
export function strategyBody(order: readonly number[], budget: number | null) {
  return { attack_order: [...order], monthly_budget: budget };
}

// The budget field's hint: with no budget typed, the amount the plan is made
// with, said where the user looks, never a figure put in silently.
export function budgetHint(text: string, minimums: number): string {
  return text.trim() === ''
    ? `Using the cards' combined minimum payments, ${formatMoney(minimums)}. Type a budget to use more.`
    : 'Total you can put toward all cards combined';
}

// "{rate × 100 with one decimal}% APR", or "No APR set".
export function aprText(rate: number): string {
  return rate ? `${(rate * 100).toFixed(1)}% APR` : 'No APR set';
}

export function sameOrder(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

// How many of the user's own scheduled card payments an apply would replace:
// the count the back end's refusal carries (rule "replaces_schedule"), else
// the one its preview answered, else none known.
export function replacedCountOf(
  refusal: Refusal | null | undefined,
  previewed: number | null,
): number | null {
  const count = refusal?.rule === 'replaces_schedule' ? refusal.figures?.count : undefined;
  return typeof count === 'number' && Number.isInteger(count) && count >= 0 ? count : previewed;
}

const payments = (n: number) => (n === 1 ? '1 card payment' : `${n} card payments`);

// The preview's line before the click, or null when nothing of the user's is replaced.
export function replacesNote(count: number | null | undefined): string | null {
  return typeof count === 'number' && count > 0
    ? `Applying this plan replaces ${payments(count)} you scheduled yourself.`
    : null;
}

// The question asked when the back end wants the replacement confirmed.
export function replaceQuestion(count: number | null): { title: string; detail: string } {
  const what =
    count === null ? 'card payments you scheduled yourself' : `${payments(count)} you scheduled yourself`;
  return {
    title: count === null ? 'Replace your scheduled card payments?' : `Replace ${payments(count)}?`,
    detail: `This payoff plan replaces ${what}, from this month on. Clearing the strategy later does not bring ${count === 1 ? 'it' : 'them'} back.`,
  };
}

// The plan in force as `get_strategy_config` answers it.
export interface StoredPlan {
  order: number[];
  budget: number | null;
  debtFree: string | null;
  // The month it was applied ("YYYY-MM-01"): its payment changes start there.
  appliedMonth: string | null;
}

export function storedPlanOf(config: unknown): StoredPlan | null {
  if (config === null || typeof config !== 'object') return null;
  const c = config as Record<string, unknown>;
  const order = Array.isArray(c.attack_order)
    ? c.attack_order.filter((id): id is number => typeof id === 'number' && Number.isInteger(id))
    : [];
  const applied = typeof c.applied_at === 'string' && /^\d{4}-\d{2}/.test(c.applied_at) ? c.applied_at : null;
  return {
    order,
    budget: numOrNull(c.monthly_budget),
    debtFree: typeof c.debt_free_month === 'string' ? c.debt_free_month : null,
    appliedMonth: applied ? `${applied.slice(0, 7)}-01` : null,
  };
}

// The cards' combined minimum payments: the budget a plan is made with when
// none is given.
export const combinedMinimums = (cards: readonly PruneCard[]) =>
  round2(cards.reduce((sum, c) => sum + c.payment, 0));

// Where the page starts: the stored plan's budget and order when a plan is in
// force (cards it does not name, or no longer eligible, after its own, smallest
// balance first), else the cards' payments, smallest balance first.
export function startingPoint(
  cards: readonly PruneCard[],
  stored: StoredPlan | null,
): { budget: number; order: number[] } {
  const snowball = snowballOrder(cards).map((c) => c.id);
  const payments = combinedMinimums(cards);
  if (!stored) return { budget: payments, order: snowball };
  const eligible = new Set(snowball);
  const kept = stored.order.filter((id, i) => eligible.has(id) && stored.order.indexOf(id) === i);
  return {
    budget: stored.budget !== null && stored.budget > 0 ? stored.budget : payments,
    order: [...kept, ...snowball.filter((id) => !kept.includes(id))],
  };
}

export interface AppliedChange {
  month: string;
  amount: number | null;
  label: string | null;
  billId: number | null;
}

// Schedule rows, of the schedule or of an apply's answer, as the note lists
// them: in month order.
export function asChanges(
  rows: readonly {
    effective_month?: string | null;
    amount?: number | null;
    label?: string | null;
    bill_id?: number | null;
  }[],
): AppliedChange[] {
  return rows
    .map((e) => ({
      month: String(e.effective_month),
      amount: numOrNull(e.amount),
      label: e.label ?? null,
      billId: numOrNull(e.bill_id),
    }))
    .sort((a, b) => (a.month < b.month ? -1 : a.month > b.month ? 1 : 0));
}

// The payment changes a plan applied: the payoff plan's rows of the schedule
// from the month it was applied on, in month order.
export function appliedChanges(entries: readonly ScheduleEntry[], from: string | null): AppliedChange[] {
  return asChanges(
    entries.filter(
      (e) =>
        e.source === 'prune' &&
        !flag(e.is_terminator) &&
        isLive(e) &&
        typeof e.effective_month === 'string' &&
        (from === null || e.effective_month >= from),
    ),
  );
}

const namesText = (names: readonly string[]) =>
  names.length <= 1 ? (names[0] ?? '') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;

// What the applied note says of when the cards are clear, over every card the
// page shows, those the plan leaves out included: the last month the
// projection pays one off, as each tile names it. The plan's own date stands
// only while the projection cannot tell and the plan names every card. The
// cards the plan leaves out are named.
export function debtFreeText(
  cards: readonly PruneCard[],
  planned: readonly number[] | null,
  projection: ProjectionAnswer | null | undefined,
  planDebtFree: string | null,
): string {
  const left = planned === null ? [] : cards.filter((c) => !planned.includes(c.id));
  const months = cards.map((c) => projectedPayoffMonth(projection, c.id));
  let date = '';
  if (months.length > 0 && months.every((m) => typeof m === 'string')) {
    const last = (months as string[]).reduce((a, b) => (b > a ? b : a));
    date = ` Projected debt-free: ${formatMonthLong(last)}.`;
  } else if (months.some((m) => m === null)) {
    const owing = cards.filter((_, i) => months[i] === null).map((c) => c.name);
    date = ` Not debt-free within the forecast: ${namesText(owing)} still ${owing.length === 1 ? 'owes' : 'owe'} at its end.`;
  } else if (left.length === 0 && planDebtFree) {
    date = ` Projected debt-free: ${formatMonthLong(planDebtFree)}.`;
  }
  const leftOut =
    left.length === 0
      ? ''
      : ` The plan leaves out ${namesText(left.map((c) => c.name))}: re-apply the strategy to include ${left.length === 1 ? 'it' : 'them'}.`;
  return date + leftOut;
}
