import { describe, expect, it } from 'vitest';
import type { Refusal } from '../../api/errors';
import {
  cardsOf,
  debtFreeText,
  paymentText,
  recommendationOf,
  replacedCountOf,
  replaceQuestion,
  replacesNote,
  startingPoint,
  storedPlanOf,
  strategyBody,
  budgetHint,
  type PruneCard,
} from './rules';

const card = (id: number, balance: number, rate: number, payment: number): PruneCard => ({
  id,
  name: `Card ${id}`,
  balance,
  rate,
  payment,
  paymentMonth: '2026-12-01',
  paymentMonthOnly: false,
  payoffMonth: null,
  payoffIn: null,
  inPlan: true,
});

describe("the back end's cards and recommendation", () => {
  const answer = {
    budget: 175,
    cards: [
      {
        acct_id: 2,
        name: 'Visa',
        balance: 3000,
        apr: 0.2,
        min_payment: 100,
        payment: 300,
        payment_month: '2026-12-01',
        payoff_month: '2027-11-01',
        payoff_in_months: 11,
      },
      {
        acct_id: 1,
        name: 'Store',
        balance: 500,
        apr: 0.1,
        min_payment: 25,
        payment: 25,
        payment_month: '2026-12-01',
        payoff_month: null,
        payoff_in_months: null,
      },
    ],
    recommended: [
      { acct_id: 1, reason: 'smallest balance — clears fastest, freeing payment for the next card' },
      { acct_id: 9, reason: 'a card that is gone' },
      { acct_id: 2, reason: 'attacked last — will receive the full cascaded budget' },
    ],
    searched: true,
  };
  it('shows each card with the payment and pace the forecast answers', () => {
    expect(cardsOf(answer)[0]).toEqual({
      id: 2,
      name: 'Visa',
      balance: 3000,
      rate: 0.2,
      payment: 300,
      paymentMonth: '2026-12-01',
      paymentMonthOnly: false,
      payoffMonth: '2027-11-01',
      payoffIn: 11,
      inPlan: true,
    });
    // A card whose payment bill is gone is listed, out of any plan.
    expect(cardsOf({ cards: [{ ...answer.cards[0], in_plan: false }] })[0].inPlan).toBe(false);
    expect(cardsOf(null)).toEqual([]);
    // A payment set for its month alone is read as such.
    expect(cardsOf({ cards: [{ ...answer.cards[0], payment_month_only: true }] })[0].paymentMonthOnly).toBe(
      true,
    );
  });
  it('keeps the recommended order and its reasons together, over the cards it names', () => {
    const rec = recommendationOf(answer);
    expect(rec.cards.map((c) => c.id)).toEqual([1, 2]);
    expect(rec.reasons).toEqual([
      'smallest balance — clears fastest, freeing payment for the next card',
      'attacked last — will receive the full cascaded budget',
    ]);
    expect(rec.searched).toBe(true);
  });
});

describe('the debt-free month of the applied note', () => {
  // Card 1 is paid off in March 2027, card 2 in November 2030; card 3 never.
  const visa = { ...card(1, 1000, 0.2, 100), name: 'Visa', payoffMonth: '2027-03-01' };
  const store = { ...card(2, 3000, 0.25, 90), name: 'Store card', payoffMonth: '2030-11-01' };
  const loan = { ...card(3, 9000, 0.3, 10), name: 'Old card' };
  // The month said is the forecast's as the cards' answer gives it, never
  // one the page picks from the tiles (here a month no tile names).
  it.each([
    ['every card paid off', [visa, store], '2031-02-01', [1, 2], ' Projected debt-free: February 2031.'],
    [
      'a card the plan leaves out is named',
      [visa, store],
      '2031-02-01',
      [1],
      ' Projected debt-free: February 2031. The plan leaves out Store card: re-apply the strategy to include it.',
    ],
    [
      'a card never paid off within the forecast',
      [visa, loan],
      null,
      [1, 3],
      ' Not debt-free within the forecast: Old card still owes at its end.',
    ],
    ['no card: the plan’s own date', [], null, [], ' Projected debt-free: August 2027.'],
  ] as [string, PruneCard[], string | null, number[], string][])(
    '%s',
    (_, cards, forecast, planned, text) => {
      expect(debtFreeText(cards, forecast, planned, '2027-08-01')).toBe(text);
    },
  );
});

describe('page texts', () => {
  // A payment set for one month is that month's, as the Dashboard says it,
  // never a monthly one.
  it.each([
    ['the usual payment', false, '2026-12-01', '$120.00/mo'],
    ['a payment set for this month only', true, '2026-12-01', '$120.00 this month'],
    ['a payment set for a later month only', true, '2027-02-01', '$120.00 in February 2027'],
  ])('%s reads %j', (_, only, month, text) => {
    const c = { ...card(1, 3000, 0.2, 120), paymentMonth: month, paymentMonthOnly: only };
    expect(paymentText(c, '2026-12-01')).toBe(text);
  });

  // Only a blank budget is left to the back end; a typed 0 is a budget it refuses.
  it.each([
    [null, null],
    [0, 0],
    [250, 250],
  ])('a budget read as %j is sent as %j', (read, sent) => {
    expect(strategyBody([3, 5], read)).toEqual({ attack_order: [3, 5], monthly_budget: sent });
  });

  it.each([
    ['', "Using the cards' combined minimum payments, $145.33. Type a budget to use more."],
    ['  ', "Using the cards' combined minimum payments, $145.33. Type a budget to use more."],
    ['0', 'The most you can put toward all cards combined in a month'],
    ['500', 'The most you can put toward all cards combined in a month'],
  ])('the budget %j is hinted as %j', (text, hint) => {
    expect(budgetHint(text, 145.33)).toBe(hint);
  });
});

describe("replacing the user's own scheduled payments", () => {
  it.each([
    ['the count the refusal carries', { rule: 'replaces_schedule', figures: { count: 2 } }, 5, 2],
    ["the preview's when the refusal carries none", { rule: 'replaces_schedule' }, 5, 5],
    [
      "the preview's for a refusal of another rule",
      { rule: 'mode_switch_removes', figures: { count: 3 } },
      5,
      5,
    ],
    ['none known', undefined, null, null],
  ] as [string, Refusal | undefined, number | null, number | null][])('%s', (_, refusal, previewed, want) => {
    expect(replacedCountOf(refusal, previewed)).toBe(want);
  });

  it.each([
    [0, null],
    [null, null],
    [1, 'Applying this plan replaces 1 card payment you scheduled yourself.'],
    [4, 'Applying this plan replaces 4 card payments you scheduled yourself.'],
  ])('the preview line for %s', (count, want) => {
    expect(replacesNote(count)).toBe(want);
  });

  it('asks in the singular, the plural, or without a count', () => {
    expect(replaceQuestion(1)).toEqual({
      title: 'Replace 1 card payment?',
      detail:
        'This payoff plan replaces 1 card payment you scheduled yourself, from this month on. Clearing the strategy later does not bring it back.',
    });
    expect(replaceQuestion(2).title).toBe('Replace 2 card payments?');
    expect(replaceQuestion(null).title).toBe('Replace your scheduled card payments?');
  });
});

describe('where the page starts', () => {
  // Recommended: 1, 3, 2; the cards' minimums add up to 175.
  const cards = [card(2, 3000, 0.2, 100), card(1, 1000, 0.1, 50), card(3, 500, 0, 25)];
  const recommended = [1, 3, 2];
  const stored = (more: object) => storedPlanOf({ attack_order: [1, 2], monthly_budget: 400, ...more });
  it.each([
    ['no plan in force: the minimums, in the recommended order', null, { budget: 175, order: [1, 3, 2] }],
    [
      'a plan in force: its budget and order, other cards after',
      stored({}),
      { budget: 400, order: [1, 2, 3] },
    ],
    [
      'a card no longer eligible, or named twice, is left out',
      stored({ attack_order: [9, 2, 2, 1] }),
      { budget: 400, order: [2, 1, 3] },
    ],
    [
      'a plan without a budget: the minimums',
      stored({ monthly_budget: null }),
      { budget: 175, order: [1, 2, 3] },
    ],
    ['an order that is not a list', stored({ attack_order: null }), { budget: 400, order: [1, 3, 2] }],
  ])('%s', (_, plan, want) => {
    expect(startingPoint(cards, plan, recommended, 175)).toEqual(want);
  });

  it('reads the stored plan, or none', () => {
    expect(storedPlanOf(null)).toBeNull();
    expect(
      storedPlanOf({
        attack_order: [2],
        monthly_budget: 300,
        applied_at: '2026-12-13',
        debt_free_month: '2028-01-01',
      }),
    ).toEqual({ order: [2], budget: 300, debtFree: '2028-01-01', appliedMonth: '2026-12-01' });
  });
});
