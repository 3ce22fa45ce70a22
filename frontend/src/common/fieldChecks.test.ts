import { describe, expect, it } from 'vitest';
import { amountProblem, endMonthProblem, firstProblem, labelProblem, nameProblem } from './fieldChecks';
import { AMOUNT_TOO_LARGE, END_BEFORE_START } from './refusals';

const OUT = 'Type the amount without a minus sign. Merivane already knows that a bill is money going out.';
const IN = 'Type the amount without a minus sign. Merivane already knows that income is money coming in.';
const BALANCE = 'Type the balance in the Current balance field.';

describe('amountProblem', () => {
  it.each([
    ['-150', { way: 'out' }, OUT],
    ['-75.50', { way: 'out' }, OUT],
    ['-40', { way: 'in' }, IN],
    ['150', { way: 'out' }, null],
    ['0', { way: 'out' }, null],
    // An overdrawn balance keeps its sign.
    ['-200', { missing: BALANCE }, null],
    // Empty is not 0: a required amount says so, an optional one passes.
    ['', { missing: BALANCE }, BALANCE],
    ['-', { way: 'out', missing: BALANCE }, BALANCE],
    ['0', { missing: BALANCE }, null],
    ['', { way: 'out' }, null],
    ['10000000000000', {}, AMOUNT_TOO_LARGE],
  ] as const)('%j with %j → %s', (text, rule, message) => {
    const problem = amountProblem('Amount', text, rule);
    expect(problem).toEqual(message === null ? null : { field: 'Amount', message });
  });
});

describe('labels and names', () => {
  it.each([
    ['', 'Type a short name in the Label field.'],
    ['   ', 'Type a short name in the Label field.'],
    [' Rent ', null],
  ])('label %j → %s', (text, message) => {
    expect(labelProblem('Label', text)?.message ?? null).toBe(message);
  });

  it('names the field as it is labelled', () => {
    expect(nameProblem('Account name', ' ')).toEqual({
      field: 'Account name',
      message: 'Type a name in the Account name field.',
    });
    expect(nameProblem('Account name', 'Everyday')).toBeNull();
  });
});

it('stands the end month refusal under the end and keeps the form order', () => {
  const end = endMonthProblem('End month (optional)', '2027-04', '2027-03');
  expect(end).toEqual({ field: 'End month (optional)', message: END_BEFORE_START });
  expect(endMonthProblem('End month (optional)', '2027-04', '')).toBeNull();
  expect(firstProblem(null, labelProblem('Label', ''), end)?.field).toBe('Label');
  expect(firstProblem(null, null)).toBeNull();
});
