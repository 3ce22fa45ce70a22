// The payoff of credit-card debt as the page shows it: the cards, their
// payments, pace and the recommended order come from the back end's
// `strategy_cards`; the plan itself from `strategy_preview` /
// `strategy_apply`. Months are "YYYY-MM-01" texts.
import type { Refusal } from '../../api/errors';
import { flag, isLive, numOrNull, type ScheduleEntry, type StrategyCardsAnswer } from '../../api/records';
import { formatMoney, formatMonthLong } from '../../common/format';

export interface PruneCard {
  id: number;
  name: string;
  // What is owed.
  balance: number;
  // A yearly fraction.
  rate: number;
  // What the forecast pays into the card, in the first month it pays it, and
  // whether it is set for that month alone.
  payment: number | null;
  paymentMonth: string | null;
  paymentMonthOnly: boolean;
  // The month the forecast has it owing nothing, and how many months away;
  // null when not within the forecast's reach.
  payoffMonth: string | null;
  payoffIn: number | null;
  // Whether a payoff plan can take it (it has a payment bill to steer).
  inPlan: boolean;
}

// The cards as the back end answers them, largest balance first.
export function cardsOf(answer: StrategyCardsAnswer | null | undefined): PruneCard[] {
  return (answer?.cards ?? []).map((c) => ({
    id: c.acct_id,
    name: String(c.name ?? ''),
    balance: numOrNull(c.balance) ?? 0,
    rate: numOrNull(c.apr) ?? 0,
    payment: numOrNull(c.payment),
    paymentMonth: typeof c.payment_month === 'string' ? c.payment_month : null,
    paymentMonthOnly: c.payment_month_only === true,
    payoffMonth: typeof c.payoff_month === 'string' ? c.payoff_month : null,
    payoffIn: numOrNull(c.payoff_in_months),
    inPlan: c.in_plan !== false,
  }));
}

// What the page says when no card can be planned, for the back end's reason
// why (an answer without one is read as no card with a payment bill).
export function nothingToPlanText(answer: StrategyCardsAnswer | null | undefined): {
  title: string;
  description?: string;
} {
  switch (answer?.nothing_to_plan) {
    case 'paid_in_full':
      return { title: 'Every card is paid in full each month: there is no balance to pay down.' };
    case 'nothing_owed':
      return { title: 'No card with a payment bill owes anything: there is no balance to pay down.' };
    case 'paid_in_full_or_nothing_owed':
      return {
        title: 'Every card is paid in full each month or owes nothing: there is no balance to pay down.',
      };
    case 'no_card':
      return {
        title: 'There is no credit card in the plan.',
        description: 'Add a credit card on the Accounts page to plan paying it off.',
      };
    default:
      return {
        title: 'No active credit cards with payment bills found.',
        description: 'Add a bill with a CC as the payment target on the Bills page first.',
      };
  }
}

export interface Recommendation {
  cards: PruneCard[];
  // Each card's reason, as the back end words it.
  reasons: string[];
  // Whether every order was tried, so the order shown is the fastest one.
  searched: boolean;
}

// The recommended order the back end answers, over the cards it names.
export function recommendationOf(answer: StrategyCardsAnswer | null | undefined): Recommendation {
  const cards = cardsOf(answer);
  const shown = (answer?.recommended ?? [])
    .map((r) => ({ card: cards.find((c) => c.id === r.acct_id), reason: String(r.reason ?? '') }))
    .filter((r): r is { card: PruneCard; reason: string } => r.card !== undefined);
  return {
    cards: shown.map((r) => r.card),
    reasons: shown.map((r) => r.reason),
    searched: answer?.searched === true,
  };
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
    : 'The most you can put toward all cards combined in a month';
}

// A card's payment as the Dashboard says it: "/mo" while it is the usual one,
// "this month" (or "in {month}") while it is set for that month alone.
export function paymentText(card: PruneCard, thisMonth: string): string {
  const amount = formatMoney(card.payment);
  if (!card.paymentMonthOnly || card.paymentMonth === null) return `${amount}/mo`;
  return card.paymentMonth.slice(0, 7) === thisMonth.slice(0, 7)
    ? `${amount} this month`
    : `${amount} in ${formatMonthLong(card.paymentMonth)}`;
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

// Where the page starts: the stored plan's budget and order when a plan is in
// force (cards it does not name, or no longer eligible, after its own, in the
// recommended order), else the budget a plan takes with none typed and the
// recommended order.
export function startingPoint(
  cards: readonly PruneCard[],
  stored: StoredPlan | null,
  recommended: readonly number[],
  minimums: number,
): { budget: number; order: number[] } {
  const eligible = new Set(cards.map((c) => c.id));
  const rest = [...recommended.filter((id) => eligible.has(id)), ...cards.map((c) => c.id)].filter(
    (id, i, all) => all.indexOf(id) === i,
  );
  if (!stored) return { budget: minimums, order: rest };
  const kept = stored.order.filter((id, i) => eligible.has(id) && stored.order.indexOf(id) === i);
  return {
    budget: stored.budget !== null && stored.budget > 0 ? stored.budget : minimums,
    order: [...kept, ...rest.filter((id) => !kept.includes(id))],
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
// page shows, those the plan leaves out included: the forecast's debt-free
// month as `strategy_cards` answers it (the last month it pays one off, as the
// tiles name them). The plan's own date stands only while no card is shown
// and the plan names every card. The cards the plan leaves out are named.
export function debtFreeText(
  cards: readonly PruneCard[],
  forecastDebtFree: string | null,
  planned: readonly number[] | null,
  planDebtFree: string | null,
): string {
  const left = planned === null ? [] : cards.filter((c) => !planned.includes(c.id));
  const owing = cards.filter((c) => c.payoffMonth === null).map((c) => c.name);
  let date = '';
  if (cards.length > 0 && forecastDebtFree !== null) {
    date = ` Projected debt-free: ${formatMonthLong(forecastDebtFree)}.`;
  } else if (owing.length > 0) {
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
