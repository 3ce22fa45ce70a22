import { describe, expect, it } from 'vitest';
import type { ProjectionAnswer } from '../api/records';
import { cardMonthlyPayment, projectedPayoffMonth } from './payoff';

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
  const bill = { display_amount: 150 };
  const prune = { effective_month: '2026-12-01', amount: 400, source: 'prune' };
  it.each([
    ["a payoff plan in force this month, though the bill's row names the minimum", [prune], 400],
    ['no entry: what the bill row says is charged', [], 150],
    ['a plan that starts next month', [{ ...prune, effective_month: '2027-01-01' }], 150],
    [
      'a plan ended by a resume',
      [prune, { effective_month: '2026-12-01', is_terminator: 1, source: 'system' }],
      150,
    ],
    ['one month only, another month', [{ ...prune, effective_month: '2026-11-01', one_month: 1 }], 150],
  ])('%s', (_, entries, want) => {
    expect(cardMonthlyPayment(bill, entries, '2026-12-01')).toBe(want);
  });

  it('names none when nothing is known', () => {
    expect(cardMonthlyPayment({ display_amount: null }, [], '2026-12-01')).toBeNull();
    expect(cardMonthlyPayment(null, [], '2026-12-01')).toBeNull();
  });
});
