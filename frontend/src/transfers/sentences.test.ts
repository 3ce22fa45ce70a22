import { describe, expect, it } from 'vitest';
import type { TransferPreview } from '../api/records';
import {
  oneMonthChangeIn,
  transferChangeText,
  transferEndingText,
  transferPreviewLines,
  transferProgressText,
  transferReasonText,
  transferRuleText,
  type TransferBody,
} from './sentences';

const accounts = [
  { id: 1, name: 'Everyday', type: 'checking' },
  { id: 2, name: 'Savings', type: 'savings' },
  { id: 3, name: 'Visa', type: 'credit_card' },
];
const once = (amount: number, to = 2): TransferBody => ({
  frequency: 'once',
  from_account_id: 1,
  to_account_id: to,
  amount_mode: 'fixed',
  amount,
});
const monthly = (mode: 'fixed' | 'above'): TransferBody => ({
  frequency: 'monthly',
  from_account_id: 1,
  to_account_id: 2,
  amount_mode: mode,
  amount: mode === 'fixed' ? 200 : null,
  keep_at_least: mode === 'above' ? 1000 : null,
});
const text = (p: TransferPreview, b: TransferBody) =>
  transferPreviewLines(p, b, accounts).map((l) => (l.tip ? `Tip: ${l.text}` : l.text));

describe('transferPreviewLines', () => {
  it.each<[string, TransferPreview, TransferBody, string[]]>([
    [
      'a card owing less than the transfer',
      { month: '2027-03-01', this_month: { reason: 'owed_less', moved: 120 } },
      once(500, 3),
      ['In March 2027 Visa will owe only $120.00, so only $120.00 moves. $380.00 stays in Everyday.'],
    ],
    [
      'a one-time transfer taking From below $0 for one month',
      { below_zero: { first: '2027-03-01', last: '2027-03-01', lowest: -40 } },
      once(500),
      ['After moving $500.00, Everyday is −\u2060$40.00 in March 2027.'],
    ],
    [
      'a one-time transfer taking From below $0 for months',
      { below_zero: { first: '2027-03-01', last: '2027-05-01', lowest: -90, lowest_month: '2027-04-01' } },
      once(500),
      [
        'After moving $500.00, Everyday is below $0 from March 2027 to May 2027. The lowest is −\u2060$90.00, in April 2027.',
      ],
    ],
    [
      'a one-time transfer that stays above $0',
      { lowest_balance: { amount: 310, month: '2027-06-01' } },
      once(500),
      ['Tip: After this transfer, the lowest Everyday gets is $310.00, in June 2027.'],
    ],
    [
      'a monthly rule with an end and the balance it leaves',
      { month: '2027-01-01', rule: { moved: 2399.6, stops: '2027-12-01', to_balance: 3400.4 } },
      monthly('fixed'),
      [
        'With this rule, about $2,400 moves to Savings by December 2027. Then the rule stops. Savings will have about $3,400 then.',
      ],
    ],
    [
      'a monthly rule without an end',
      { month: '2027-01-01', rule: { moved: 2400 } },
      monthly('fixed'),
      ['In the 12 months from January 2027, about $2,400 moves to Savings.'],
    ],
    [
      'a set amount that cannot always move',
      { month: '2027-01-01', rule: { moved: 0 }, first_short: { month: '2027-02-01', moved: 50, need: 150 } },
      monthly('fixed'),
      ['In February 2027 only $50.00 can move. Everyday would need $150.00 more.'],
    ],
    [
      'a monthly transfer without a rule and nothing to move',
      { first_short: { month: '2027-02-01', moved: 0, need: 200 } },
      monthly('fixed'),
      ['In February 2027 nothing can move. Everyday would need $200.00 more.'],
    ],
    [
      'an "above" rule dipping below $0 once, with a pull-back',
      {
        month: '2027-01-01',
        rule: {
          moved: 1200,
          keep: 1000,
          dip: { first: '2027-04-01', last: '2027-04-01', lowest: -30, other_months: 1, pull_back: 30 },
        },
      },
      monthly('above'),
      [
        'In the 12 months from January 2027, about $1,200 moves to Savings.',
        'This rule keeps about $1,000 in Everyday. In April 2027, Everyday is −\u2060$30.00. Everyday is also below $0 in 1 other month.',
        'Tip: To keep $1,000.00 in Everyday, plan a transfer of $30.00 from Savings to Everyday in April 2027.',
      ],
    ],
    [
      'an "above" rule dipping for months, without a pull-back',
      {
        rule: {
          moved: 0,
          keep: 1000,
          dip: {
            first: '2027-04-01',
            last: '2027-06-01',
            lowest: -80,
            lowest_month: '2027-05-01',
            other_months: 2,
          },
        },
      },
      monthly('above'),
      [
        'This rule keeps about $1,000 in Everyday. Everyday is below $0 from April 2027 to June 2027. The lowest is −\u2060$80.00, in May 2027. Everyday is also below $0 in 2 other months.',
        'Tip: Moving less to Savings before April 2027 would help.',
      ],
    ],
  ])('%s', (_name, preview, body, expected) => {
    expect(text(preview, body)).toEqual(expected);
  });

  it('says nothing without an answer', () => {
    expect(transferPreviewLines(null, once(5), accounts)).toEqual([]);
  });
});

describe('transferReasonText', () => {
  const row = { id: 1, from_account_id: 1, to_account_id: 3, planned: 200, moved: 80 };
  it.each([
    [
      'short, with a floor',
      { reason: 'short', keep: 500 },
      "Planned $200.00. After this month's bills, Everyday has only $80.00 above the $500.00 you keep there.",
    ],
    [
      'short',
      { reason: 'short' },
      "Planned $200.00. After this month's bills, Everyday has only $80.00 left.",
    ],
    [
      'nothing, above, overdrawn',
      { reason: 'nothing', amount_mode: 'above', from_before: -5, keep: 100 },
      "After this month's bills, Everyday is below $0, so nothing moves.",
    ],
    [
      'nothing, above',
      { reason: 'nothing', amount_mode: 'above', from_before: 60, keep: 100 },
      "After this month's bills, Everyday has $60.00. That is less than $100.00, so nothing moves.",
    ],
    [
      'nothing, set amount with floor',
      { reason: 'nothing', keep: 100 },
      "Planned $200.00. After this month's bills, Everyday has less than the $100.00 you keep there.",
    ],
    [
      'nothing, set amount',
      { reason: 'nothing' },
      "Planned $200.00. After this month's bills, Everyday has nothing left.",
    ],
    ['paused', { reason: 'paused', amount: 0 }, 'Paused for March 2027: nothing moves this month.'],
    ['owed less', { reason: 'owed_less' }, 'Visa owes only $80.00.'],
    ['done', { reason: 'done', stop_after_total: 1000 }, 'Last one: $1,000.00 moved in total.'],
    [
      'full, above, this month',
      { reason: 'full', amount_mode: 'above', keep: 100 },
      'Estimate: everything above $100.00 in Everyday.',
    ],
    ['full, set amount', { reason: 'full' }, ''],
    ['completed', { reason: 'short', completed: 1 }, ''],
  ])('%s', (_name, extra, expected) => {
    expect(transferReasonText({ ...row, ...extra }, accounts, '2027-03-01', true)).toBe(expected);
  });

  it('words a later month without "Estimate"', () => {
    expect(
      transferReasonText(
        { ...row, reason: 'full', amount_mode: 'above', keep: 100 },
        accounts,
        '2027-03-01',
        false,
      ),
    ).toBe('Everything above $100.00 in Everyday.');
  });
});

describe('rule, progress, ending and change sentences', () => {
  it.each([
    [
      { id: 1, from_account_id: 1, to_account_id: 2, amount_mode: 'above', keep_at_least: 900 },
      'Moves everything above $900.00 in Everyday to Savings.',
    ],
    [
      { id: 1, from_account_id: 1, to_account_id: 2, frequency: 'monthly', amount: 200 },
      'Moves $200.00 from Everyday to Savings every month.',
    ],
    [
      { id: 1, from_account_id: 1, to_account_id: 9, frequency: 'once', amount: 200 },
      'Moves $200.00 from Everyday to the account.',
    ],
    [
      { id: 1, from_account_id: 1, to_account_id: 2, once: 1, planned: 75 },
      'Moves $75.00 from Everyday to Savings.',
    ],
    // A month's row: what moved is its amount, what the transfer moves is planned.
    [
      {
        id: 1,
        from_account_id: 1,
        to_account_id: 2,
        frequency: 'monthly',
        amount: 0,
        planned: 200,
        reason: 'paused',
      },
      'Moves $200.00 from Everyday to Savings every month.',
    ],
    [
      {
        id: 1,
        from_account_id: 1,
        to_account_id: 2,
        frequency: 'monthly',
        amount: 120,
        planned: 200,
        reason: 'short',
      },
      'Moves $200.00 from Everyday to Savings every month.',
    ],
    [
      {
        id: 1,
        from_account_id: 1,
        to_account_id: 9,
        frequency: 'once',
        amount: 80,
        planned: 200,
        reason: 'owed_less',
      },
      'Moves $200.00 from Everyday to the account.',
    ],
  ])('rule %#', (t, expected) => {
    expect(transferRuleText(t, accounts)).toBe(expected);
  });

  it('counts what moved towards a total', () => {
    expect(transferProgressText({ id: 1, stop_after_total: 1000, remaining: 250 })).toBe(
      '$750.00 of $1,000.00 moved',
    );
    expect(transferProgressText({ id: 1, stop_after_total: 1000 })).toBe('');
  });

  it.each([
    [{ stop_after_total: 1000, moved_so_far: 999.996 }, 'Done: $1,000.00 moved'],
    [{ stop_after_total: 1000, moved_so_far: 400 }, '$400.00 of $1,000.00 moved'],
    [{ end_month: '2027-08-01' }, 'August 2027'],
    [{}, 'Keeps going'],
  ])('ending %#', (t, expected) => {
    expect(transferEndingText({ id: 1, ...t })).toBe(expected);
  });

  it.each([
    [{ kind: 'keep', value: 500, one_month: 1 }, 'March 2027 only: keep at least $500.00'],
    [{ kind: 'amount', value: 500, one_month: 0 }, 'From March 2027: move $500.00'],
    [{ kind: 'amount', value: 50, one_month: true }, 'March 2027 only: move $50.00'],
    [{ kind: 'pause', one_month: 1 }, "March 2027: don't move anything"],
    [{ kind: 'ends' }, 'Stops from March 2027'],
  ])('change %#', (c, expected) => {
    expect(transferChangeText({ id: 1, effective_month: '2027-03-01', ...c })).toBe(expected);
  });
});

describe('the rule of a month a one-month change sets', () => {
  const march = '2027-03-01';
  const change = (extra: object) => ({
    id: 1,
    kind: 'amount',
    value: 0.01,
    effective_month: march,
    ...extra,
  });
  it.each([
    ['a one-month amount', [change({ one_month: 1 })], true],
    ['a one-month keep', [change({ kind: 'keep', one_month: true })], true],
    ['a change from the month on', [change({ one_month: 0 })], false],
    ['a one-month change of another month', [change({ one_month: 1, effective_month: '2027-04-01' })], false],
    ['a one-month pause (its reason says it)', [change({ kind: 'pause', one_month: 1 })], false],
    ["a what-if's one-month change", [change({ one_month: 1, sandbox_session_id: 4 })], false],
    ['no changes', null, false],
  ] as const)('%s', (_what, changes, only) => {
    expect(oneMonthChangeIn(changes, march) !== null).toBe(only);
  });

  it.each([
    [
      { id: 1, from_account_id: 1, to_account_id: 2, frequency: 'monthly', planned: 0.01 },
      'Moves $0.01 from Everyday to Savings in March 2027 only.',
    ],
    [
      { id: 1, from_account_id: 1, to_account_id: 2, amount_mode: 'above', keep: 50 },
      'Moves everything above $50.00 in Everyday to Savings in March 2027 only.',
    ],
  ] as const)('reads %j as that month only', (row, text) => {
    expect(transferRuleText(row, accounts, march)).toBe(text);
  });
});
