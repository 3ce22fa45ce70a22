import { describe, expect, it } from 'vitest';
import type { BillPreview, ThisMonthRow } from '../../api/records';
import {
  answerMatches,
  billChoices,
  defaultChoice,
  isComputedCardPayment,
  isEditable,
  seasonalText,
  startAmount,
} from './billRules';

const accounts = [
  { id: 1, name: 'Everyday', type: 'checking' },
  { id: 2, name: 'Visa', type: 'credit_card', cc_payment_type: 'minimum' },
  { id: 3, name: 'Amex', type: 'credit_card', cc_payment_type: 'fixed' },
  { id: 4, name: 'Line', type: 'line_of_credit', loc_payment_type: 'interest_only' },
  { id: 5, name: 'Mc', type: 'credit_card', cc_payment_type: 'full' },
];

// Each card's own payment bill (id 20 + the card's id) and, into the Visa,
// a bill of its own amount (id 30).
const bills = [2, 3, 4, 5].map((id) => ({
  id: 20 + id,
  pay_to_account_id: id,
  parent_account_id: id,
  is_payment_bill: true,
}));
const intoVisa = { id: 30, pay_to_account_id: 2, parent_account_id: null, is_payment_bill: false };

describe('which months can be edited', () => {
  it.each([
    ['a plain bill this month', 1, null, false, false, true],
    ['a plain bill in a past month', 1, null, false, true, false],
    ['a minimum card payment this month', 22, 2, false, false, false],
    ['a minimum card payment two months ahead', 22, 2, true, false, true],
    ['a paid-in-full card payment this month', 25, 5, false, false, false],
    ['a fixed card payment this month', 23, 3, false, false, true],
    ['an interest-only line payment this month', 24, 4, false, false, false],
    ['another bill into a minimum card this month', 30, 2, false, false, true],
  ])('%s', (_name, id, payTo, future, past, expected) => {
    expect(isEditable({ id, pay_to_account_id: payTo }, accounts, [...bills, intoVisa], future, past)).toBe(
      expected,
    );
  });

  it("knows the computed payments: a card's own payment bill on a rule that follows the balance", () => {
    const all = [...bills, intoVisa];
    expect(
      [1, 2, 3, 4, 5].map((id) =>
        isComputedCardPayment({ id: 20 + id, pay_to_account_id: id }, accounts, all),
      ),
    ).toEqual([false, true, false, true, true]);
    // A bill into the card pays what is typed for it, and is no payment of the
    // card's own: changing its month must not touch the card's rule.
    expect(isComputedCardPayment(intoVisa, accounts, all)).toBe(false);
    // With its payment bill deleted, the card has no payment worked out.
    expect(isComputedCardPayment(intoVisa, accounts, [intoVisa])).toBe(false);
  });

  it.each([
    [{ is_envelope: 1, default_amount: 400, display_amount: 120 }, 400],
    [{ display_amount: 120, default_amount: 100 }, 120],
    [{ default_amount: 100 }, 100],
    [{}, 0],
  ])('starts the field at %o', (bill, expected) => {
    expect(startAmount({ id: 1, ...bill })).toBe(expected);
  });
});

describe('default choice', () => {
  it.each([
    ['a bill that is not seasonal', false, '2027-01-01', false, null],
    ['a seasonal bill 6 months ahead', true, '2027-06-01', false, 'usual'],
    ['a seasonal bill 7 months ahead', true, '2027-07-01', false, 'month'],
    ['a seasonal bill whose usual amount is blocked', true, '2027-02-01', true, 'month'],
  ])('%s', (_name, seasonal, month, blocked, expected) => {
    expect(defaultChoice(seasonal, month, '2026-12-01', blocked)).toBe(expected);
  });
});

describe('matching answers', () => {
  it.each<[string, BillPreview | null, number, boolean, boolean]>([
    ['the typed amount', { amount: 1600 }, 1600, false, true],
    ['within half a cent', { amount: 1600.004 }, 1600, false, true],
    ['an older amount', { amount: 160 }, 1600, false, false],
    ['a seasonal answer without its usual part', { amount: 1600 }, 1600, true, false],
    ['a seasonal answer with it', { amount: 1600, usual: {} }, 1600, true, true],
    ['no answer', null, 1600, false, false],
  ])('%s', (_name, preview, typed, seasonal, expected) => {
    expect(answerMatches(preview, typed, seasonal)).toBe(expected);
  });
});

describe('choices', () => {
  const rent: ThisMonthRow = { id: 1, label: 'Rent', frequency: 'monthly' };
  const list = (...pairs: [string, number][]) => pairs.map(([month, amount]) => ({ month, amount }));

  it('offers a month-only and an onward change for a plain bill', () => {
    const preview: BillPreview = {
      amount: 1600,
      this_month_only: list(['2027-01-01', 1600], ['2027-02-01', 1500]),
      onward: list(['2027-01-01', 1600], ['2027-02-01', 1600], ['2027-03-01', 1600]),
      existing: { this_month_only: { value: 1550 }, onward: null },
    };
    expect(billChoices(rent, preview, 1600, '2027-01-01')).toEqual([
      {
        id: 'month',
        title: 'Use $1,600.00 for January 2027 only',
        detail: 'After that, February 2027 is $1,500.00 again',
        note: 'Replaces the January 2027-only amount you entered earlier ($1,550.00).',
      },
      {
        id: 'onward',
        title: 'Set $1,600.00 as the new monthly amount, starting January 2027',
        detail: 'Next: February 2027 $1,600.00 · March 2027 $1,600.00',
        note: '',
      },
    ]);
  });

  it.each([
    ['annual', 'yearly amount'],
    ['quarterly', 'quarterly amount'],
    ['biweekly', 'amount per payment'],
    [null, 'monthly amount'],
  ])("names a %s bill's amount", (frequency, word) => {
    const [, onward] = billChoices(
      { ...rent, frequency },
      { amount: 10, existing: { onward: { value: 9 } } },
      10,
      '2027-01-01',
    );
    expect(onward.title).toBe(`Set $10.00 as the new ${word}, starting January 2027`);
    expect(onward.detail).toBe('Every later payment');
    expect(onward.note).toBe('Replaces the change you entered for January 2027 ($9.00).');
  });

  const water: ThisMonthRow = { id: 2, label: 'Water', is_seasonal: 1 };
  it('offers the usual amount for a seasonal bill', () => {
    const preview: BillPreview = {
      amount: 90,
      usual: {
        now: list(['2027-03-01', 70], ['2028-03-01', 70]),
        after: list(['2026-03-01', 90], ['2027-03-01', 90]),
      },
      existing: { this_month_only: { value: 80 } },
    };
    const [usual, month] = billChoices(water, preview, 90, '2027-03-01');
    expect(usual).toEqual({
      id: 'usual',
      title: 'Use $90.00 as the estimate for every March',
      detail: 'This changes every March, including March 2026. You can change it again any time.',
      note: 'The March estimate is $70.00 now. Also removes the March 2027-only amount you entered earlier ($80.00).',
    });
    expect(month.detail).toBe('Other Marchs stay $70.00');
    expect(seasonalText(water, preview, '2027-03-01')).toBe(
      'Water is seasonal: each month of the year has its own usual amount. (All twelve are under Configure bill….)',
    );
  });

  it('offers only the month when an earlier percent change governs it', () => {
    const preview: BillPreview = {
      amount: 90,
      usual: { blocked: true, governed_by: { kind: 'percent', value: 5, effective_month: '2026-06-01' } },
    };
    const choices = billChoices(water, preview, 90, '2027-03-01');
    expect(choices.map((c) => c.id)).toEqual(['month']);
    expect(choices[0].detail).toBe('Other Marchs stay as they are');
    expect(seasonalText(water, preview, '2027-03-01')).toBe(
      "A change you entered earlier controls March here: 5%, starting June 2026. So the usual March amount can't be changed from this month. To change that, use the Bills page (Scheduled changes).",
    );
  });
});
