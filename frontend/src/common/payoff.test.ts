import { describe, expect, it } from 'vitest';
import type { ProjectionAnswer } from '../api/records';
import { cardMonthlyPayment, cardPaymentBill, projectedPayoffMonth, setByPayoffPlan } from './payoff';

// Closing balances of account 2 from December 2026 on, one per month.
const projection = (...balances: (number | null | undefined)[]) =>
  ({
    months: Object.fromEntries(
      balances.map((b, i) => [
        `${2026 + Math.floor((11 + i) / 12)}-${String(((11 + i) % 12) + 1).padStart(2, '0')}-01`,
        { account_balances: b === undefined ? {} : { '2': b } },
      ]),
    ),
  }) as unknown as ProjectionAnswer;

describe('projectedPayoffMonth', () => {
  it.each([
    ['owing until the third month', projection(-300, -150, 0, -20), '2027-02-01'],
    ['a credit counts as paid off', projection(-300, 15), '2027-01-01'],
    ['cleared by this month', projection(0, 0), '2026-12-01'],
    ['never within the forecast', projection(-300, -290, -280), null],
    ['a month answered null is drawn as 0', projection(-300, null), '2027-01-01'],
    ['the card is not in the projection', projection(undefined, -10), undefined],
    ['no months', projection(), undefined],
  ])('%s', (_, p, want) => {
    expect(projectedPayoffMonth(p, 2)).toBe(want);
  });

  it("reads each account's month from one answer, and a new answer afresh", () => {
    const p = projection(-300, 0);
    for (const month of Object.values(p.months))
      month.account_balances = { ...month.account_balances, '5': -1 };
    expect(projectedPayoffMonth(p, 2)).toBe('2027-01-01');
    expect(projectedPayoffMonth(p, 5)).toBeNull();
    expect(projectedPayoffMonth(projection(0), 2)).toBe('2026-12-01');
  });

  it('cannot tell without a projection', () => {
    expect(projectedPayoffMonth(null, 2)).toBeUndefined();
  });
});

describe('the monthly payment named for a card', () => {
  it('is what the bill list says the forecast charges, whatever a schedule row asked for', () => {
    // A statement of 300 on a card that owes nothing now: the forecast charges 0.
    expect(cardMonthlyPayment({ display_amount: 0 })).toBe(0);
    expect(cardMonthlyPayment({ display_amount: 398.01 })).toBe(398.01);
    expect(cardMonthlyPayment({ display_amount: null })).toBeNull();
    expect(cardMonthlyPayment(null)).toBeNull();
  });

  it('comes from the bill the bill list marks as the payment bill, never another bill paying into it', () => {
    const bills = [
      { id: 1, pay_to_account_id: null },
      { id: 2, pay_to_account_id: 5 },
      { id: 3, pay_to_account_id: 5, is_payment_bill: false },
      { id: 4, pay_to_account_id: 7 },
      { id: 8, pay_to_account_id: 7, is_payment_bill: true },
    ];
    // Bills into a card that none of them is the payment of: the card has no payment bill.
    expect(cardPaymentBill(bills, 5)).toBeNull();
    expect(cardPaymentBill(bills, 6)).toBeNull();
    // An extra bill listed first does not stand for the card.
    expect(cardPaymentBill(bills, 7)?.id).toBe(8);
  });
});

describe('a bill whose amount a payoff plan sets', () => {
  const prune = { effective_month: '2026-12-01', amount: 400, source: 'prune' };
  it.each([
    ['a plan in force this month', [prune], true],
    ['a plan that starts next month', [{ ...prune, effective_month: '2027-01-01' }], true],
    ['no entry', [], false],
    ['a change the user set', [{ ...prune, source: 'user' }], false],
    [
      'a plan ended by a resume',
      [prune, { effective_month: '2026-12-01', is_terminator: 1, source: 'system' }],
      false,
    ],
    ['one month only, a month gone by', [{ ...prune, effective_month: '2026-11-01', one_month: 1 }], false],
    ["a what-if's plan", [{ ...prune, sandbox_session_id: 3 }], false],
  ])('%s', (_, entries, want) => {
    expect(setByPayoffPlan(entries, '2026-12-01')).toBe(want);
  });
});
