import { describe, expect, it } from 'vitest';
import {
  endMonthProblem,
  firstProblem,
  labelProblem,
  nameProblem,
  readField,
  readFields,
  type FieldRule,
} from './fieldChecks';
import { AMOUNT_TOO_LARGE, END_BEFORE_START } from './refusals';

const OUT = 'Type the amount without a minus sign. Merivane already knows that a bill is money going out.';
const IN = 'Type the amount without a minus sign. Merivane already knows that income is money coming in.';
const BALANCE = 'Type the balance in the Current balance field.';

describe('readField', () => {
  // What a field holds, its rule, and the value read or the message refused.
  it.each<[string, FieldRule, number | string | null, string | null]>([
    ['-150', { way: 'out' }, null, OUT],
    ['-75.50', { way: 'out' }, null, OUT],
    ['-40', { way: 'in' }, null, IN],
    ['150', { way: 'out' }, 150, null],
    ['$1,234.50', { way: 'out' }, 1234.5, null],
    ['0', { way: 'out' }, 0, null],
    // An overdrawn balance keeps its sign.
    ['-200', { required: BALANCE }, -200, null],
    // Empty is not 0: a required field says so, an optional one reads as none.
    ['', { required: BALANCE }, null, BALANCE],
    ['-', { way: 'out', required: BALANCE }, null, BALANCE],
    ['', { way: 'out' }, null, null],
    ['', { required: true }, null, 'Type an amount in the Amount field.'],
    ['0', { required: BALANCE }, 0, null],
    // Only above 0: empty, 0 and a minus sign alike.
    ['', { positive: true }, null, 'Type an amount larger than 0 in the Amount field.'],
    ['0', { positive: true }, null, 'Type an amount larger than 0 in the Amount field.'],
    ['-75', { positive: 'Type the amount to move.' }, null, 'Type the amount to move.'],
    ['75', { positive: true }, 75, null],
    // The back end keeps no amount further from 0 than a trillion; a minus
    // sign is named before the size.
    ['1,000,000,000,000.00', {}, 1e12, null],
    ['-1000000000000', {}, -1e12, null],
    ['1000000000000.01', {}, null, AMOUNT_TOO_LARGE],
    ['-10000000000000', {}, null, AMOUNT_TOO_LARGE],
    ['-10000000000000', { way: 'out' }, null, OUT],
    ['10000000000000', { way: 'in' }, null, AMOUNT_TOO_LARGE],
    // Limits of a number, and its kinds.
    ['-5', { min: 0, outside: 'No minus.' }, null, 'No minus.'],
    ['31', { kind: 'integer', min: 1, max: 28 }, null, 'Type a number from 1 to 28 in the Amount field.'],
    ['12.7', { kind: 'integer' }, 12, null],
    ['4.25', { kind: 'decimal' }, 4.25, null],
    ['abc', { kind: 'decimal', required: true }, null, 'Type a number in the Amount field.'],
    ['2027-03', { kind: 'month' }, '2027-03-01', null],
    ['2027-03-01', { kind: 'month', required: true }, '2027-03-01', null],
    ['', { kind: 'month', required: true }, null, 'Choose a month in the Amount field.'],
    ['2027-13', { kind: 'month' }, null, null],
    ['2027-03-06', { kind: 'date', required: true }, '2027-03-06', null],
    ['2027-02-31x', { kind: 'date', required: true }, null, 'Choose a date in the Amount field.'],
  ])('%j with %j reads %j, refusing %j', (text, rule, value, message) => {
    expect(readField('Amount', text, rule)).toEqual({
      value,
      problem: message === null ? null : { field: 'Amount', message },
    });
  });

  it('reads a form in the order of its fields and keeps every value', () => {
    const read = readFields({
      amount: ['Amount', '-5', { way: 'out' }],
      month: ['Planned month', '', { kind: 'month', required: true }],
      limit: ['Credit limit', '5000', {}],
    });
    expect(read.values).toEqual({ amount: null, month: null, limit: 5000 });
    expect(read.problem).toEqual({ field: 'Amount', message: OUT });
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
