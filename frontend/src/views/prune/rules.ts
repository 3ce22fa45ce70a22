// The cascade payoff of credit-card debt as the page works it out: which cards
// can take part, how long each takes at its own pace, the cascade of one
// attack order and the order that is debt-free soonest. Months are
// "YYYY-MM-01" texts counted from a start month the caller gives.
import { addMonths, monthParts } from '../../common/format';

/* eslint-disable @typescript-eslint/no-explicit-any */
type Row = Record<string, any>;
/* eslint-enable @typescript-eslint/no-explicit-any */

export interface PruneCard {
  id: number;
  name: string;
  // What is owed.
  balance: number;
  // A yearly fraction.
  rate: number;
  // What the budget and the cascade count: the bill's display amount, else its default amount.
  payment: number;
  // What the tiles and lists show: the display amount alone.
  displayPayment: number | null;
}

// Months are counted over at most this many months; beyond it a card or a
// cascade counts as never paid off.
export const MAX_MONTHS = 600;
// Up to this many cards every order is tried; beyond it the number of orders
// (12 cards: 479 million) is out of reach of a page that must stay responsive.
export const MAX_SEARCH_CARDS = 8;

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const on = (v: unknown) => v === 1 || v === true;

// Per card account id, its payment bill: of the active bills the user made
// that pay into it, the one with the largest default amount (the first one
// met on a tie).
export function paymentBills(bills: readonly Row[]): Map<number, Row> {
  const out = new Map<number, Row>();
  for (const bill of bills) {
    const to = num(bill.pay_to_account_id);
    if (to === null || !on(bill.is_active) || on(bill.is_auto_generated)) continue;
    const held = out.get(to);
    if (!held || (num(bill.default_amount) ?? 0) > (num(held.default_amount) ?? 0)) out.set(to, bill);
  }
  return out;
}

// The cards that can take part, largest balance first: active credit cards not
// paid in full each month, owing more than 0, with a payment bill.
export function eligibleCards(accounts: readonly Row[], bills: readonly Row[]): PruneCard[] {
  const byCard = paymentBills(bills);
  const cards: PruneCard[] = [];
  for (const a of accounts) {
    const balance = num(a.current_balance) ?? 0;
    const bill = byCard.get(a.id);
    if (a.type !== 'credit_card' || !on(a.is_active ?? 1) || a.cc_payment_type === 'full') continue;
    if (balance <= 0 || !bill) continue;
    const display = num(bill.display_amount);
    cards.push({
      id: a.id,
      name: String(a.name ?? ''),
      balance,
      rate: num(a.interest_rate) ?? 0,
      payment: display ?? num(bill.default_amount) ?? 0,
      displayPayment: display,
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
  if (payment === null || payment === undefined || !(payment > 0) || !(balance > 0)) return null;
  const r = (rate || 0) / 12;
  let left = balance;
  for (let step = 1; step <= MAX_MONTHS; step++) {
    left = left * (1 + r) - payment;
    if (left <= 0) return addMonths(start, step);
  }
  return null;
}

export interface CascadeResult {
  debtFreeMonth: string | null;
  totalInterest: number;
}

// Months from `start` until every card of the order is paid off, or null.
// With `within`, gives up (null) once it can no longer finish in fewer than
// `within` months: a search that only wants strictly sooner orders needs no more.
function cascadeMonths(cards: readonly PruneCard[], budget: number, within = MAX_MONTHS + 1) {
  const balance = cards.map((c) => c.balance);
  const rate = cards.map((c) => (c.rate || 0) / 12);
  const paid = cards.map(() => false);
  let interest = 0;
  for (let month = 0; month < MAX_MONTHS; month++) {
    let target = -1;
    let others = 0;
    for (let i = 0; i < cards.length; i++) {
      if (paid[i]) continue;
      if (target < 0) target = i;
      else others += cards[i].payment;
    }
    if (target < 0) return { months: month, interest };
    if (month >= within - 1) return { months: null, interest };
    const targetPayment = Math.max(budget - others, cards[target].payment);
    for (let i = target; i < cards.length; i++) {
      if (paid[i]) continue;
      const charged = balance[i] * rate[i];
      interest += charged;
      balance[i] += charged;
      const pays = Math.min(i === target ? targetPayment : cards[i].payment, balance[i]);
      balance[i] = Math.max(0, balance[i] - pays);
      if (balance[i] <= 0) paid[i] = true;
    }
  }
  return { months: null, interest };
}

export function simulateCascade(cards: readonly PruneCard[], budget: number, start: string): CascadeResult {
  const { months, interest } = cascadeMonths(cards, budget);
  return { debtFreeMonth: months === null ? null : addMonths(start, months), totalInterest: interest };
}

// Every order of the cards: each card in turn, in the given order, first,
// followed by every order of the others; the given order itself first.
function eachOrder<T>(cards: readonly T[], visit: (order: T[]) => void, head: T[] = []): void {
  if (cards.length === 0) {
    visit(head);
    return;
  }
  for (let i = 0; i < cards.length; i++) {
    eachOrder([...cards.slice(0, i), ...cards.slice(i + 1)], visit, [...head, cards[i]]);
  }
}

// The order that is debt-free soonest (the first one met among equals), or
// null when none is, or when there are more cards than every order can be
// tried for. Each simulation stops once it can no longer beat the best order
// found, which leaves the answer as a full simulation of every order gives it.
export function recommended_attack_order(cards: readonly PruneCard[], budget: number): PruneCard[] | null {
  if (cards.length === 0 || cards.length > MAX_SEARCH_CARDS) return null;
  let best: PruneCard[] | null = null;
  let bestMonths = MAX_MONTHS + 1;
  eachOrder(cards, (order) => {
    const { months } = cascadeMonths(order, budget, bestMonths);
    if (months !== null && months < bestMonths) {
      best = order;
      bestMonths = months;
    }
  });
  return best;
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

// The toast of a budget below the cards' minimum payments: the back end's text
// less its command prefix and the "invalid: " that follows it.
export function budgetToastText(detail: string): string {
  const colon = detail.indexOf(':');
  const rest = colon >= 0 ? detail.slice(colon + 1).trimStart() : detail;
  return rest.startsWith('invalid:') ? rest.slice('invalid:'.length).trimStart() : rest;
}

// The body of a preview or apply: `monthly_budget` is null when the field reads as 0.
export function strategyBody(order: readonly number[], budget: number) {
  return { attack_order: [...order], monthly_budget: budget === 0 ? null : budget };
}

// "{rate × 100 with one decimal}% APR", or "No APR set".
export function aprText(rate: number): string {
  return rate ? `${(rate * 100).toFixed(1)}% APR` : 'No APR set';
}

export function sameOrder(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}
