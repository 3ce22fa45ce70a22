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

const OUT =
  'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';
const IN = 'Type the amount without a minus sign. Merivane already knows that income is money coming in.';
const BALANCE = 'Type the balance in the Current balance field.';
// A refusal of a typed text names the text first.
const said = (typed: string, message: string) => `You typed “${typed}”. ${message}`;

describe('readField', () => {
  // What a field holds, its rule, and the value read or the message refused.
  it.each<[string, FieldRule, number | string | null, string | null]>([
    ['-150', { way: 'out' }, null, said('-150', OUT)],
    ['-75.50', { way: 'out' }, null, said('-75.50', OUT)],
    ['-40', { way: 'in' }, null, said('-40', IN)],
    ['150', { way: 'out' }, 150, null],
    ['$1,234.50', { way: 'out' }, 1234.5, null],
    ['0', { way: 'out' }, 0, null],
    // An overdrawn balance keeps its sign.
    ['-200', { required: BALANCE }, -200, null],
    // Empty is not 0: a required field says so, an optional one reads as none.
    ['', { required: BALANCE }, null, BALANCE],
    // A sign, a "$" or a "%" alone holds no number: refused as typed, never
    // read as an empty field; "+5" is not a plain number either.
    [
      '-',
      { way: 'out', required: BALANCE },
      null,
      "Merivane can't read “-” as a number. Type an amount like 1,234.50.",
    ],
    ['-', { way: 'out' }, null, "Merivane can't read “-” as a number. Type an amount like 1,234.50."],
    ['$', {}, null, "Merivane can't read “$” as a number. Type an amount like 1,234.50."],
    ['-$', {}, null, "Merivane can't read “-$” as a number. Type an amount like 1,234.50."],
    ['%', { kind: 'percent' }, null, "Merivane can't read “%” as a number. Type a percent like 4.5."],
    ['+5', { way: 'out' }, null, "Merivane can't read “+5” as a number. Type an amount like 1,234.50."],
    ['+5', { kind: 'integer' }, null, "Merivane can't read “+5” as a number. Type a whole number like 12."],
    // "-0" is typed with a minus sign where none is allowed.
    ['-0', { way: 'out' }, null, said('-0', OUT)],
    ['-0.00', { way: 'in' }, null, said('-0.00', IN)],
    ['-0', { kind: 'integer' }, null, said('-0', 'Type the Amount without a minus sign.')],
    ['-0', { kind: 'percent' }, null, said('-0', 'Type the Amount without a minus sign.')],
    ['-0', { kind: 'percent', signed: true }, 0, null],
    ['-0', {}, 0, null],
    ['-0', { min: 0, outside: 'No minus.' }, null, said('-0', 'No minus.')],
    ['-0', { kind: 'integer', min: 0, outside: 'No minus.' }, null, said('-0', 'No minus.')],
    ['', { way: 'out' }, null, null],
    ['', { required: true }, null, 'Type an amount in the Amount field.'],
    ['0', { required: BALANCE }, 0, null],
    // Only above 0: empty, 0 and a minus sign alike, unless the field says
    // what a minus sign is.
    ['', { positive: true }, null, 'Type an amount larger than 0 in the Amount field.'],
    ['0', { positive: true }, null, said('0', 'Type an amount larger than 0 in the Amount field.')],
    ['-75', { positive: 'Type the amount to move.' }, null, said('-75', 'Type the amount to move.')],
    ['-0', { positive: true }, null, said('-0', 'Type an amount larger than 0 in the Amount field.')],
    ['-75', { positive: true, minusRefused: 'No minus.' }, null, said('-75', 'No minus.')],
    ['-0', { positive: true, minusRefused: 'No minus.' }, null, said('-0', 'No minus.')],
    ['$-75', { positive: true, minusRefused: 'No minus.' }, null, said('$-75', 'No minus.')],
    ['75', { positive: true }, 75, null],
    // The back end keeps no amount further from 0 than a trillion; a minus
    // sign is named before the size.
    ['1,000,000,000,000.00', {}, 1e12, null],
    ['-1000000000000', {}, -1e12, null],
    ['1000000000000.01', {}, null, said('1000000000000.01', AMOUNT_TOO_LARGE)],
    ['-10000000000000', {}, null, said('-10000000000000', AMOUNT_TOO_LARGE)],
    ['-10000000000000', { way: 'out' }, null, said('-10000000000000', OUT)],
    ['10000000000000', { way: 'in' }, null, said('10000000000000', AMOUNT_TOO_LARGE)],
    // Limits of a number, and its kinds.
    ['-5', { min: 0, outside: 'No minus.' }, null, said('-5', 'No minus.')],
    [
      '31',
      { kind: 'integer', min: 1, max: 28 },
      null,
      said('31', 'Type a number from 1 to 28 in the Amount field.'),
    ],
    ['12', { kind: 'integer' }, 12, null],
    ['4.25', { kind: 'percent' }, 4.25, null],
    ['4.25 %', { kind: 'percent' }, 4.25, null],
    ['', { kind: 'percent', required: true }, null, 'Type a number in the Amount field.'],
    ['2027-03', { kind: 'month' }, '2027-03-01', null],
    ['2027-03-01', { kind: 'month', required: true }, '2027-03-01', null],
    ['', { kind: 'month', required: true }, null, 'Choose a month in the Amount field.'],
    ['2027-13', { kind: 'month' }, null, null],
    ['2027-03-06', { kind: 'date', required: true }, '2027-03-06', null],
    [
      '2027-02-31x',
      { kind: 'date', required: true },
      null,
      said('2027-02-31x', 'Choose a date in the Amount field.'),
    ],
    [
      '2027-02-30',
      { kind: 'date', required: true },
      null,
      said('2027-02-30', 'The calendar has no such day. Choose a date in the Amount field.'),
    ],
    ['2028-02-29', { kind: 'date' }, '2028-02-29', null],
  ])('%j with %j reads %j, refusing %j', (text, rule, value, message) => {
    expect(readField('Amount', text, rule)).toEqual({
      value,
      problem: message === null ? null : { field: 'Amount', message },
    });
  });

  // What people type, in each kind of number field: a value is what was
  // typed, or it is refused; nothing is read as some other number.
  const MONEY = 'Type an amount like 1,234.50.';
  const PERCENT = 'Type a percent like 4.5.';
  const WHOLE = 'Type a whole number like 12.';
  const unread = (typed: string, advice: string) => `Merivane can't read “${typed}” as a number. ${advice}`;
  const CENTS = 'An amount has at most two digits after the point. Type an amount like 1,234.50.';
  it.each<[string, FieldRule, number | null, string | null]>([
    ['1 234,50', {}, null, unread('1 234,50', MONEY)],
    ['1,23', {}, null, unread('1,23', MONEY)],
    ['1e3', {}, null, unread('1e3', MONEY)],
    ['3,2OO', {}, null, unread('3,2OO', MONEY)],
    ['1.500,50', {}, null, unread('1.500,50', MONEY)],
    ['5-3', {}, null, unread('5-3', MONEY)],
    ['12$', {}, null, unread('12$', MONEY)],
    ['0.004', {}, null, unread('0.004', CENTS)],
    ['1,234.50', {}, 1234.5, null],
    ['$12', {}, 12, null],
    ['-$12', {}, -12, null],
    // The minus and the "$" in either order, read and refused alike.
    ['$-12', {}, -12, null],
    ['$\u221212', {}, -12, null],
    ['$-0', { way: 'out' }, null, said('$-0', OUT)],
    ['$-5', { way: 'out' }, null, said('$-5', OUT)],
    ['-$5', { way: 'out' }, null, said('-$5', OUT)],
    ['-$-5', {}, null, unread('-$-5', MONEY)],
    ['$--5', {}, null, unread('$--5', MONEY)],
    ['$-', {}, null, unread('$-', MONEY)],
    ['-5$', {}, null, unread('-5$', MONEY)],
    ['\u22125', {}, -5, null],
    ['.5', {}, 0.5, null],
    ['1234567.89', {}, 1234567.89, null],
    ['1e9', { kind: 'percent' }, null, unread('1e9', PERCENT)],
    ['5-3', { kind: 'percent' }, null, unread('5-3', PERCENT)],
    ['$12', { kind: 'percent' }, null, unread('$12', PERCENT)],
    ['0.004', { kind: 'percent' }, 0.004, null],
    ['\u22125', { kind: 'percent', signed: true }, -5, null],
    ['-2', { kind: 'percent', signed: true }, -2, null],
    ['-5', { kind: 'percent' }, null, said('-5', 'Type the Amount without a minus sign.')],
    [
      '1,234.50',
      { kind: 'percent' },
      null,
      said('1,234.50', 'Type a percent from 0 to 1000 in the Amount field.'),
    ],
    [
      '-101',
      { kind: 'percent', signed: true },
      null,
      said('-101', 'Type a percent from -100 to 1000 in the Amount field.'),
    ],
    ['12.5', { kind: 'integer' }, null, unread('12.5', WHOLE)],
    ['2,027', { kind: 'integer' }, 2027, null],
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
    // The first refused field leads and carries every other, in form order.
    expect(read.problem).toEqual({
      field: 'Amount',
      message: said('-5', OUT),
      more: [{ field: 'Planned month', message: 'Choose a month in the Planned month field.' }],
    });
  });

  it('gathers the problems of a form once per field, the first leading', () => {
    const a = { field: 'A', message: 'a' };
    const b = { field: 'B', message: 'b', more: [{ field: 'C', message: 'c' }] };
    expect(firstProblem(null, a, { field: 'A', message: 'again' }, b)).toEqual({
      ...a,
      more: [
        { field: 'B', message: 'b' },
        { field: 'C', message: 'c' },
      ],
    });
    expect(firstProblem(null, a)).toEqual(a);
    expect(firstProblem(null, null)).toBeNull();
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
