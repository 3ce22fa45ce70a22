import { describe, expect, it } from 'vitest';
import { refusalOf } from '../common/widgets/refusedAt';
import {
  accountChoices,
  transferProblem,
  monthOwnChanges,
  startValues,
  transferBody,
  updateBody,
  usualValue,
  type TransferFormValues,
} from './rules';
import type { TransferRecord } from '../api/records';

// A transfer's amount refuses a minus sign as what it is.
const MINUS_MOVE =
  'Type the amount to move without a minus sign: the money always goes from the From account to the To account.';

const filled: TransferFormValues = {
  ...startValues(null, '2027-01-01'),
  from: '1',
  to: '2',
  amount: '200',
};

describe('what is missing', () => {
  // Each problem stands under the field it is about.
  it.each<[string, Partial<TransferFormValues>, [string, string] | null]>([
    ['nothing', {}, null],
    [
      'both accounts and the amount: the From account first',
      { from: '', to: '', amount: '' },
      ['From', 'Choose the account the money comes from.'],
    ],
    [
      'the To account before the amount',
      { to: '', amount: '' },
      ['To', 'Choose the account the money goes to.'],
    ],
    ['the month before the amount', { start: '', amount: '0' }, ['Month', 'Choose a month.']],
    ['an amount of 0', { amount: '0' }, ['Amount', refusalOf('0', 'Type the amount to move.')]],
    ['a minus amount', { amount: '-200' }, ['Amount', refusalOf('-200', MINUS_MOVE)]],
    ['a minus amount after its "$"', { amount: '$-200' }, ['Amount', refusalOf('$-200', MINUS_MOVE)]],
    [
      'the floor of "everything above"',
      { frequency: 'monthly', mode: 'above', amount: '' },
      ['Everything above', 'Type the amount that stays in Everyday.'],
    ],
    ['a floor of 0 is a floor', { frequency: 'monthly', mode: 'above', keep: '0' }, null],
    [
      'a minus floor',
      { frequency: 'monthly', mode: 'above', keep: '-5' },
      ['Everything above', refusalOf('-5', 'Type the amount that stays without a minus sign.')],
    ],
    [
      'a minus "keep at least" of a set amount',
      { frequency: 'monthly', keep: '-5' },
      ['Keep at least', refusalOf('-5', 'Type the amount to keep without a minus sign.')],
    ],
    [
      'the last month',
      { frequency: 'monthly', stop: 'month', end: '' },
      ['Last month', 'Choose the last month.'],
    ],
    [
      'the total',
      { frequency: 'monthly', stop: 'total', total: '0' },
      ['Total', refusalOf('0', 'Type the total to send.')],
    ],
    ['a one-time transfer ignores monthly stops', { stop: 'month', end: '' }, null],
    ['nor does it read a floor it does not show', { keep: '-5' }, null],
  ])('%s', (_name, patch, expected) => {
    const problem = transferProblem({ ...filled, ...patch }, 'Everyday');
    expect(problem && [problem.field, problem.message]).toEqual(expected);
  });

  // One save marks every blank choice and refused amount at once.
  it('carries every problem of a blank form, in the order the fields stand', () => {
    const problem = transferProblem({ ...filled, from: '', to: '', amount: '' }, 'the From account');
    expect([problem, ...(problem?.more ?? [])].map((p) => p?.field)).toEqual(['From', 'To', 'Amount']);
  });
});

describe('the body sent', () => {
  const monthlyAbove: TransferRecord = {
    id: 4,
    frequency: 'monthly',
    from_account_id: 1,
    to_account_id: 2,
    amount_mode: 'above',
    keep_at_least: 900,
    start_month: '2027-01-01',
    end_month: '2027-12-01',
    stop_after_total: 3000,
    moved_so_far: 600,
    label: ' Rainy day ',
  };

  it('switching a monthly transfer back to "Once" sends a set amount and no floor, end or total', () => {
    const v = { ...startValues(monthlyAbove, null), frequency: 'once' as const, amount: '300' };
    expect(transferBody(v)).toEqual({
      frequency: 'once',
      from_account_id: 1,
      to_account_id: 2,
      amount_mode: 'fixed',
      amount: 300,
      keep_at_least: null,
      start_month: '2027-01-01',
      end_month: null,
      stop_after_total: null,
      label: 'Rainy day',
      notes: null,
    });
  });

  it.each<[string, Partial<TransferFormValues>, unknown]>([
    ['a monthly transfer stopping at a total carries what moved', {}, 600],
    ['an emptied field leaves it alone', { movedSoFar: '' }, undefined],
    ['a transfer stopping at a month never carries it', { stop: 'month' }, undefined],
    ['nor does a one-time one', { frequency: 'once' }, undefined],
  ])('moved so far: %s', (_name, patch, expected) => {
    expect(updateBody({ ...startValues(monthlyAbove, null), ...patch }).moved_so_far).toBe(expected);
  });

  it('starts from the transfer, else the month given', () => {
    expect(startValues(monthlyAbove, '2030-05-01')).toMatchObject({
      start: '2027-01',
      stop: 'total',
      end: '2027-12',
    });
    expect(startValues({ ...monthlyAbove, stop_after_total: null }, null).stop).toBe('month');
    expect(startValues(null, '2030-05-01')).toMatchObject({
      start: '2030-05',
      stop: 'never',
      frequency: 'once',
    });
  });
});

describe('account choices', () => {
  const accounts = [
    { id: 1, name: 'Everyday', type: 'checking' },
    { id: 2, name: 'Savings', type: 'savings' },
    { id: 3, name: 'Visa', type: 'credit_card' },
    { id: 4, name: 'Line', type: 'line_of_credit' },
  ];
  it.each([
    ['monthly', '', [1, 2]],
    ['once', '', [1, 2, 3, 4]],
    ['once', '3', [1, 2, 4]],
  ])('%s, other side %s', (frequency, other, ids) => {
    expect(accountChoices(accounts, frequency, other).map((a) => a.id)).toEqual(ids);
  });
});

describe('a month of a monthly transfer', () => {
  const t = (changes: TransferRecord['changes'], mode = 'fixed'): TransferRecord => ({
    id: 1,
    frequency: 'monthly',
    amount_mode: mode,
    amount: 200,
    keep_at_least: 1000,
    changes,
  });
  const c = (id: number, effective_month: string, value: number, extra = {}) => ({
    id,
    kind: 'amount',
    effective_month,
    value,
    one_month: 0,
    ...extra,
  });

  it.each<[string, TransferRecord, number]>([
    ["no changes: the transfer's own amount", t([]), 200],
    ['a standing change before the month', t([c(1, '2027-01-01', 250)]), 250],
    ['one starting next month counts', t([c(1, '2027-01-01', 250), c(2, '2027-04-01', 300)]), 300],
    ['one starting later does not', t([c(1, '2027-05-01', 300)]), 200],
    ['the later month wins over the higher id', t([c(5, '2027-02-01', 260), c(2, '2027-03-01', 240)]), 240],
    ['in one month the higher id wins', t([c(7, '2027-02-01', 280), c(3, '2027-02-01', 220)]), 280],
    [
      'one-month and sandbox changes are not usual',
      t([c(1, '2027-03-01', 10, { one_month: 1 }), c(2, '2027-02-01', 20, { sandbox_session_id: 3 })]),
      200,
    ],
    ['another kind is not usual', t([c(1, '2027-02-01', 20, { kind: 'keep' })]), 200],
    ['an "above" transfer reads its floor', t([], 'above'), 1000],
    ['an "above" transfer reads keep changes', t([c(1, '2027-02-01', 800, { kind: 'keep' })], 'above'), 800],
  ])('usual value: %s', (_name, transfer, expected) => {
    expect(usualValue(transfer, '2027-03-01')).toBe(expected);
  });

  it("finds the month's own amount and its pause, live ones only", () => {
    const transfer = t([
      c(1, '2027-03-01', 50, { one_month: 1 }),
      c(2, '2027-03-01', 0, { kind: 'pause', one_month: 1, sandbox_session_id: 2 }),
      c(3, '2027-04-01', 0, { kind: 'pause', one_month: 1 }),
    ]);
    expect(monthOwnChanges(transfer, '2027-03-01')).toEqual({ own: transfer.changes![0], pause: undefined });
    expect(monthOwnChanges(transfer, '2027-04-01').pause?.id).toBe(3);
  });
});
