import { describe, expect, it } from 'vitest';
import {
  AMOUNT_ERROR,
  changeText,
  existingText,
  isAmbiguous,
  monthOnlyChoice,
  onwardChoice,
  payCutPercent,
  PERCENT_ERROR,
  raiseBadge,
  ratePercentText,
  readChangeText,
  SIGNED_AMOUNT_ERROR,
  streamBody,
  type StreamValues,
} from './rules';

describe('reading the change text', () => {
  it.each([
    ['2%', { kind: 'change', change: { percent: 2 } }],
    ['+2.5 %', { kind: 'change', change: { percent: 2.5 } }],
    ['-3%', { kind: 'change', change: { percent: -3 } }],
    ['- 3%', { kind: 'change', change: { percent: -3 } }],
    ['%', { kind: 'error', message: PERCENT_ERROR }],
    ['abc%', { kind: 'error', message: PERCENT_ERROR }],
    // A percent is read whole or refused, never read up to where it stops making sense.
    ['3,2OO%', { kind: 'error', message: PERCENT_ERROR }],
    ['1e3%', { kind: 'error', message: PERCENT_ERROR }],
    ['5-3%', { kind: 'error', message: PERCENT_ERROR }],
    ['1,5%', { kind: 'error', message: PERCENT_ERROR }],
    ['\u22122%', { kind: 'change', change: { percent: -2 } }],
    ['1,500%', { kind: 'change', change: { percent: 1500 } }],
    ['+500', { kind: 'extra', amount: 500 }],
    ['+$1,200.50', { kind: 'extra', amount: 1200.5 }],
    ['+0', { kind: 'error', message: SIGNED_AMOUNT_ERROR }],
    ['+', { kind: 'error', message: SIGNED_AMOUNT_ERROR }],
    ['-500', { kind: 'error', message: SIGNED_AMOUNT_ERROR }],
    ['5500', { kind: 'change', change: { new_amount: 5500 } }],
    ['$5,500.25', { kind: 'change', change: { new_amount: 5500.25 } }],
    ['0', { kind: 'change', change: { new_amount: 0 } }],
    // No digit at all must not become a pay of $0.
    ['abc', { kind: 'error', message: AMOUNT_ERROR }],
    ['   ', { kind: 'empty' }],
  ])('%j', (text, reading) => {
    // A refusal names the text it read.
    const said =
      'message' in reading
        ? { ...reading, message: `You typed “${text.trim()}”. ${reading.message}` }
        : reading;
    expect(readChangeText(text)).toEqual(said);
  });
});

describe('a small bare number asks whether a percent was meant', () => {
  it.each([
    // text, the text the form started with, stream amount, asks
    ['3', '', 5000, true],
    ['$3', '', 5000, false],
    ['3%', '', 5000, false],
    ['100', '', 5000, true],
    ['101', '', 5000, false],
    ['3', '3', 5000, false],
    ['3', '', 0, false],
    ['60', '', 100, false],
    ['40', '', 100, true],
  ])('%j started as %j on a stream of %d: %s', (text, start, stream, asks) => {
    expect(isAmbiguous(text, start, readChangeText(text), stream)).toBe(asks);
  });

  it('names the pay cut of taking it as the new amount', () => {
    expect(payCutPercent(3, 5000)).toBe('99.9');
    expect(payCutPercent(2500, 5000)).toBe('50');
  });
});

describe('words of a change', () => {
  it.each([
    [{ kind: 'percent', percent: 2 }, 'monthly', '+2%'],
    [{ kind: 'percent', percent: -3 }, 'monthly', '-3%'],
    [{ kind: 'set', new_amount: 5500 }, 'monthly', '$5,500.00/mo'],
    [{ kind: 'set', new_amount: 2100 }, 'every_2_weeks', '$2,100.00/payment'],
    [{ kind: 'set', new_amount: 5500 }, null, '$5,500.00/mo'],
  ])('%j paid %s reads %s', (row, frequency, text) => {
    expect(changeText(row, frequency)).toBe(text);
  });

  it('says what an existing change already does', () => {
    expect(existingText({ id: 1, kind: 'percent', value: 2 })).toBe('+2%');
    expect(existingText({ id: 1, kind: 'set', value: 5500 })).toBe('set to $5,500.00');
  });
});

describe('the two durations', () => {
  const month = '2027-03-01';
  it.each([
    [
      [
        { month: '2027-03-01', amount: 5100 },
        { month: '2027-04-01', amount: 5100.004 },
        { month: '2028-01-01', amount: 5202 },
      ],
      '$5,100.00 a month, starting March 2027',
      'Then January 2028: $5,202.00',
    ],
    [
      [{ month: '2027-03-01', amount: 5100 }],
      '$5,100.00 a month, starting March 2027',
      'The same every month after that',
    ],
    [[], '— a month, starting March 2027', 'The same every month after that'],
    // March's pay is already ticked: the answer starts in April, and April is
    // what the title names.
    [
      [
        { month: '2027-04-01', amount: 5100 },
        { month: '2027-05-01', amount: 5100 },
      ],
      '$5,100.00 a month, starting April 2027',
      'The same every month after that',
    ],
    // Earlier months the save changes come first in the answer; the one
    // that changes is named, the one that stays as it is is not.
    [
      [
        { month: '2027-01-01', amount: 5000 },
        { month: '2027-02-01', amount: 4800 },
        { month: '2027-03-01', amount: 5100 },
      ],
      '$5,100.00 a month, starting March 2027',
      'The same every month after that Earlier months change too: February 2027: $4,800.00.',
    ],
  ])('onward %#', (onward, title, detail) => {
    const current = [
      { month: '2027-01-01', amount: 5000 },
      { month: '2027-02-01', amount: 5150 },
    ];
    expect(onwardChoice(onward, month, current)).toEqual({ title, detail });
  });

  it.each([
    [
      [
        { month: '2027-03-01', amount: 5100 },
        { month: '2027-04-01', amount: 5000 },
      ],
      '$5,100.00 for March 2027 only',
      'After that, April 2027 is $5,000.00 again',
    ],
    [
      [{ month: '2027-03-01', amount: 5100 }],
      '$5,100.00 for March 2027 only',
      'Later months stay as they are',
    ],
    // March's pay is already ticked: no row is March's, and the next row is
    // named by its own month, not taken for March.
    [
      [
        { month: '2027-04-01', amount: 5000 },
        { month: '2027-05-01', amount: 5000 },
      ],
      'March 2027 only: no payment left to change',
      'After that, April 2027 is $5,000.00 again',
    ],
  ])('that month only %#', (list, title, detail) => {
    expect(monthOnlyChoice(list, month)).toEqual({ title, detail });
  });
});

describe('stream rates and body', () => {
  it.each([
    [0.025, 3, ' +2.5%/yr · Mar'],
    [0.03, null, ' +3%/yr · Jan'],
    [0.02, 13, ' +2%/yr'],
    [null, 3, null],
  ])('raise %s in month %s shows %j', (rate, month, badge) => {
    expect(raiseBadge(rate, month)).toBe(badge);
  });

  it.each([
    [0.0425, '4.25'],
    [0.07, '7'],
    [null, ''],
  ])('a stored rate of %s is typed as %j', (rate, text) => {
    expect(ratePercentText(rate)).toBe(text);
  });

  const values: StreamValues = {
    label: '  Salary ',
    amount: '3000',
    frequency: 'monthly',
    payDate: '2027-01-08',
    startYm: '2026-12',
    endYm: '',
    depositId: null,
    raiseText: '',
    raiseMonth: 3,
  };

  it.each([
    [
      values,
      {
        label: 'Salary',
        amount: 3000,
        deposit_account_id: 4,
        start_month: '2026-12-01',
        end_month: null,
        escalation_rate: null,
        raise_month: null,
        pay_anchor_date: null,
      },
    ],
    [
      { ...values, frequency: 'every_2_weeks', raiseText: '4.25', depositId: 2, endYm: '2030-06' },
      {
        deposit_account_id: 2,
        end_month: '2030-06-01',
        escalation_rate: 0.0425,
        raise_month: 3,
        pay_anchor_date: '2027-01-08',
      },
    ],
    [
      { ...values, raiseText: '0' },
      { escalation_rate: null, raise_month: null },
    ],
  ])('body %#', (v, expected) => {
    expect(streamBody(v, 1, 4)).toMatchObject({ body: { scenario_id: 1, ...expected }, problem: null });
  });

  // A stream stays in its scenario: the edit's body names none.
  it('an edit sends no scenario', () => {
    expect(streamBody(values, undefined, 4).body).not.toHaveProperty('scenario_id');
  });

  // Each refusal stands under its field; a cleared amount or start is never sent.
  it.each([
    [{ amount: '' }, 'Amount of one paycheck', 'Type an amount in the Amount of one paycheck field.'],
    [{ startYm: '' }, 'Start month', 'Choose a month in the Start month field.'],
    [{ label: ' ', amount: '' }, 'Label', 'Type a short name in the Label field.'],
  ])('%j is refused under %s', (patch, field, message) => {
    expect(streamBody({ ...values, ...patch }, 1, 4).problem).toMatchObject({ field, message });
  });
});
