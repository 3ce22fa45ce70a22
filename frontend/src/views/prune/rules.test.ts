import { describe, expect, it } from 'vitest';
import type { Refusal } from '../../api/errors';
import type { ProjectionAnswer } from '../../api/records';
import {
  debtFreeText,
  eligibleCards,
  monthsBetween,
  payoffMonthAtPace,
  reasonFor,
  recommendation,
  recommended_attack_order,
  replacedCountOf,
  replaceQuestion,
  replacesNote,
  simulateCascade,
  startingPoint,
  storedPlanOf,
  strategyBody,
  budgetHint,
  type PruneCard,
} from './rules';

const START = '2026-12-01';

const card = (id: number, balance: number, rate: number, payment: number): PruneCard => ({
  id,
  name: `Card ${id}`,
  billId: id + 100,
  balance,
  rate,
  payment,
  displayPayment: payment,
});

describe('payoffMonthAtPace', () => {
  it.each([
    ['1,000 at 0% paying 100: the tenth month', 1000, 0, 100, '2027-10-01'],
    ['cleared by this month’s payment: next month', 50, 0.24, 100, '2027-01-01'],
    ['interest slows it down', 1000, 0.24, 100, '2027-12-01'],
    ['interest above the payment: never', 10000, 0.24, 100, null],
    ['no payment', 1000, 0.1, 0, null],
    ['nothing owed', 0, 0.1, 100, null],
  ])('%s', (_what, balance, rate, payment, month) => {
    expect(payoffMonthAtPace(balance, rate, payment, START)).toBe(month);
  });

  it('counts months across years', () => {
    expect(monthsBetween(START, '2027-10-01')).toBe(10);
    expect(monthsBetween('2026-03-01', '2026-03-01')).toBe(0);
  });
});

describe('simulateCascade', () => {
  it('one card with a budget of its payment is debt-free when it is paid off at pace', () => {
    expect(simulateCascade([card(1, 1000, 0, 100)], 100, START)).toEqual({
      debtFreeMonth: '2027-10-01',
      totalInterest: 0,
    });
  });

  it('a freed payment raises the target’s payment', () => {
    // Alone, the second card pays 50 a month for 20 months; once the first is
    // paid off after two months, it gets the whole budget of 150.
    const cards = [card(1, 200, 0, 100), card(2, 1000, 0, 50)];
    // Months 1-2: 200 + 100 paid; then 150 a month on the 900 left: 6 more.
    expect(simulateCascade(cards, 150, START).debtFreeMonth).toBe('2027-08-01');
  });

  it('money left over by a card paid off during a month waits for the next month', () => {
    const cards = [card(1, 50, 0, 100), card(2, 300, 0, 100)];
    // Month 1: the first card takes 50, the second 100 (not 150); then 200 a month.
    expect(simulateCascade(cards, 200, START).debtFreeMonth).toBe('2027-02-01');
  });

  it('a budget below the payments still pays each card its own payment', () => {
    const cards = [card(1, 300, 0, 100), card(2, 300, 0, 100)];
    expect(simulateCascade(cards, 10, START).debtFreeMonth).toBe('2027-03-01');
  });

  it('counts the interest charged and gives up after 600 months', () => {
    const twice = simulateCascade([card(1, 1000, 0.12, 510)], 510, START);
    expect(twice.debtFreeMonth).toBe('2027-02-01');
    expect(twice.totalInterest).toBeCloseTo(10 + 5.0, 6);
    expect(simulateCascade([card(1, 10000, 0.24, 100)], 100, START).debtFreeMonth).toBeNull();
  });
});

// Every order, simulated in full: what the page's search must agree with.
function bruteForce(cards: PruneCard[], budget: number): number[] | null {
  let best: number[] | null = null;
  let bestMonths = Infinity;
  const walk = (left: PruneCard[], head: PruneCard[]) => {
    if (left.length === 0) {
      const free = simulateCascade(head, budget, START).debtFreeMonth;
      const months = free === null ? Infinity : monthsBetween(START, free);
      if (months < bestMonths) {
        bestMonths = months;
        best = head.map((c) => c.id);
      }
      return;
    }
    left.forEach((c, i) => walk([...left.slice(0, i), ...left.slice(i + 1)], [...head, c]));
  };
  walk(cards, []);
  return best;
}

// A repeatable spread of balances, rates and payments.
function someCards(count: number, seed: number): PruneCard[] {
  let s = seed;
  const next = () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
  return Array.from({ length: count }, (_, i) =>
    card(
      i + 1,
      Math.round(300 + next() * 6000),
      Math.round(next() * 30) / 100,
      Math.round(25 + next() * 150),
    ),
  );
}

describe('recommended_attack_order', () => {
  it('keeps the larger balance first when two orders are debt-free in the same month', () => {
    const cards = [card(1, 600, 0, 100), card(2, 400, 0, 100)];
    expect(recommended_attack_order(cards, 200)?.map((c) => c.id)).toEqual([1, 2]);
  });

  it('answers none when no order becomes debt-free, and the page falls back to snowball', () => {
    const cards = [card(1, 90000, 0.3, 50), card(2, 500, 0.3, 20)];
    expect(recommended_attack_order(cards, 70)).toBeNull();
    expect(recommendation(cards, 70)).toEqual({ cards: [cards[1], cards[0]], searched: true });
    expect(recommended_attack_order([], 0)).toBeNull();
  });

  it.each([
    [3, 7, 0],
    [5, 11, 150],
    [6, 23, -40],
    [7, 31, 37.13],
    [8, 3, 400],
    [8, 19, 0],
  ])('%i cards (seed %i, %s over the payments) agree with trying every order in full', (n, seed, extra) => {
    const cards = someCards(n, seed).sort((a, b) => b.balance - a.balance);
    const budget = cards.reduce((sum, c) => sum + c.payment, 0) + extra;
    expect(recommended_attack_order(cards, budget)?.map((c) => c.id) ?? null).toEqual(
      bruteForce(cards, budget),
    );
  });

  it('above eight cards answers at once with the snowball order, not called the fastest', () => {
    const cards = someCards(12, 5);
    const budget = cards.reduce((sum, c) => sum + c.payment, 0) + 300;
    const started = performance.now();
    const r = recommendation(cards, budget);
    expect(performance.now() - started).toBeLessThan(1000);
    expect(r.searched).toBe(false);
    expect(r.cards.map((c) => c.balance)).toEqual(cards.map((c) => c.balance).sort((a, b) => a - b));
  });
});

describe('eligible cards', () => {
  const accounts = [
    {
      id: 1,
      name: 'Visa',
      type: 'credit_card',
      is_active: 1,
      cc_payment_type: 'minimum',
      current_balance: 1000,
      interest_rate: 0.24,
    },
    { id: 2, name: 'Amex', type: 'credit_card', is_active: 1, cc_payment_type: 'full', current_balance: 800 },
    { id: 3, name: 'Zero', type: 'credit_card', is_active: 1, cc_payment_type: 'fixed', current_balance: 0 },
    {
      id: 4,
      name: 'No bill',
      type: 'credit_card',
      is_active: 1,
      cc_payment_type: 'fixed',
      current_balance: 500,
    },
    {
      id: 5,
      name: 'Auto',
      type: 'credit_card',
      is_active: 1,
      cc_payment_type: 'fixed',
      current_balance: 500,
    },
    {
      id: 6,
      name: 'Store',
      type: 'credit_card',
      is_active: 1,
      cc_payment_type: 'fixed',
      current_balance: 2000,
    },
    { id: 7, name: 'Line', type: 'line_of_credit', is_active: 1, current_balance: 900 },
  ];
  const bill = (id: number, to: number, amount: number, more: object = {}) => ({
    id,
    label: `Bill ${id}`,
    frequency: 'monthly',
    pay_to_account_id: to,
    default_amount: amount,
    is_active: 1,
    is_auto_generated: 0,
    ...more,
  });
  const bills = [
    bill(10, 1, 45, { display_amount: 45, parent_account_id: 1 }),
    bill(11, 2, 800),
    bill(12, 3, 20),
    bill(13, 5, 60, { is_auto_generated: 1 }),
    bill(14, 6, 70),
    bill(15, 6, 90, { display_amount: null, parent_account_id: 6 }),
    bill(16, 6, 90, { display_amount: 95 }),
    bill(17, 6, 500, { is_active: 0 }),
    bill(18, 7, 40),
  ];

  it('offers active cards not paid in full, owing more than 0, with a payment bill, largest first', () => {
    expect(eligibleCards(accounts, bills)).toEqual([
      { id: 6, name: 'Store', billId: 15, balance: 2000, rate: 0, payment: 90, displayPayment: null },
      { id: 1, name: 'Visa', billId: 10, balance: 1000, rate: 0.24, payment: 45, displayPayment: 45 },
    ]);
  });

  it("plans with and shows the card's own payment bill, not a larger extra bill into the card", () => {
    // The extra 820 pays its typed amount; the card's own bill is worked out
    // from the balance, and the plan's timeline names that one.
    const visa = [
      bill(20, 1, 820, { display_amount: 820 }),
      bill(21, 1, 0, { parent_account_id: 1, computed_payment: 1000.5, display_amount: 1000.5 }),
    ];
    expect(eligibleCards(accounts, visa)[0]).toMatchObject({
      billId: 21,
      payment: 1000.5,
      displayPayment: 1000.5,
    });
  });

  it("plans with the card's own payment, and shows what the forecast charges this month", () => {
    // The bill row answers what the forecast charges now (a plan's 400); the
    // cascade still counts the card's minimum, as the back end's plan does.
    const visa = [bill(10, 1, 0, { computed_payment: 45, display_amount: 400 })];
    expect(eligibleCards(accounts, visa)[0]).toMatchObject({ payment: 45, displayPayment: 400 });
  });
});

describe('the debt-free month of the applied note', () => {
  // Card 1 is paid off in March 2027, card 2 in November 2030; card 3 never.
  const owing = (id: number, months: number) => ({ [String(id)]: months });
  const paidOff: Record<string, number> = { ...owing(1, 3), ...owing(2, 47), ...owing(3, 999) };
  const projection = {
    months: Object.fromEntries(
      Array.from({ length: 60 }, (_, i) => [
        `${2026 + Math.floor((11 + i) / 12)}-${String(((11 + i) % 12) + 1).padStart(2, '0')}-01`,
        {
          account_balances: Object.fromEntries(
            Object.entries(paidOff).map(([id, n]) => [id, i < n ? -100 : 0]),
          ),
        },
      ]),
    ),
  } as unknown as ProjectionAnswer;
  const visa = { ...card(1, 1000, 0.2, 100), name: 'Visa' };
  const store = { ...card(2, 3000, 0.25, 90), name: 'Store card' };
  const loan = { ...card(3, 9000, 0.3, 10), name: 'Old card' };
  it.each([
    ['the plan names every card', [visa], [1], projection, ' Projected debt-free: March 2027.'],
    [
      // The plan was applied for Visa; Store card came later.
      'a card the plan leaves out counts, and is named',
      [store, visa],
      [1],
      projection,
      ' Projected debt-free: November 2030. The plan leaves out Store card: re-apply the strategy to include it.',
    ],
    [
      'a card never paid off within the forecast',
      [visa, loan],
      [1, 3],
      projection,
      ' Not debt-free within the forecast: Old card still owes at its end.',
    ],
    ['no projection: the plan’s own date', [visa], [1], null, ' Projected debt-free: August 2027.'],
    [
      'no projection and a card left out: no date',
      [store, visa],
      [1],
      null,
      ' The plan leaves out Store card: re-apply the strategy to include it.',
    ],
  ])('%s', (_, cards, planned, p, text) => {
    expect(debtFreeText(cards, planned, p, '2027-08-01')).toBe(text);
  });
});

describe('page texts', () => {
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
    ['0', 'Total you can put toward all cards combined'],
    ['500', 'Total you can put toward all cards combined'],
  ])('the budget %j is hinted as %j', (text, hint) => {
    expect(budgetHint(text, 145.33)).toBe(hint);
  });

  it.each([
    [[card(1, 100, 0.1, 10), card(2, 500, 0.3, 10), card(3, 900, 0.2, 10)], 'smallest balance'],
    [[card(1, 600, 0.3, 10), card(2, 500, 0.1, 10)], 'highest APR'],
    [[card(1, 600, 0.2, 10), card(2, 500, 0.3, 10)], 'best balance-to-payment ratio'],
  ])('the first card’s reason (%#)', (cards, reason) => {
    expect(reasonFor(cards, 0)).toContain(reason);
    expect(reasonFor(cards, cards.length - 1)).toContain('attacked last');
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
  // Smallest balance first: 3, 1, 2; payments add up to 175.
  const cards = [card(2, 3000, 0.2, 100), card(1, 1000, 0.1, 50), card(3, 500, 0, 25)];
  const stored = (more: object) => storedPlanOf({ attack_order: [1, 2], monthly_budget: 400, ...more });
  it.each([
    ['no plan in force: the payments, smallest balance first', null, { budget: 175, order: [3, 1, 2] }],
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
      'a plan without a budget: the payments',
      stored({ monthly_budget: null }),
      { budget: 175, order: [1, 2, 3] },
    ],
    ['an order that is not a list', stored({ attack_order: null }), { budget: 400, order: [3, 1, 2] }],
  ])('%s', (_, plan, want) => {
    expect(startingPoint(cards, plan)).toEqual(want);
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
