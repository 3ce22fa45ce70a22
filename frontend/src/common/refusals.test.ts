import { describe, expect, it } from 'vitest';
import { friendly_error_text } from '../api/errors';
import {
  AMOUNT_TOO_LARGE,
  END_BEFORE_START,
  amountRefusal,
  amountSizeRefusal,
  endMonthRefusal,
} from './refusals';

const MINUS_ON_OUTGO =
  'Type the amount without a minus sign. Merivane already knows that a bill is money going out.';

describe('the forms refuse in the back end sentences', () => {
  // Whichever side catches the mistake, the user reads one sentence.
  it.each([
    ['create_bill: invalid: amount is too large', AMOUNT_TOO_LARGE],
    ['set_statement_window: invalid: amount is too large', AMOUNT_TOO_LARGE],
    ['update_bill: invalid: end_month must not be before start_month', END_BEFORE_START],
  ])('%j reads as the form refusal', (backEnd, sentence) => {
    expect(friendly_error_text(backEnd)).toBe(sentence);
  });

  // The transfer writer words its refusals itself, in these same sentences.
  it('speaks as the transfer writer does', () => {
    expect(AMOUNT_TOO_LARGE).toBe(
      'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.',
    );
    expect(END_BEFORE_START).toBe("The end month can't be before the start month.");
  });
});

describe('amountSizeRefusal', () => {
  it.each([
    ['1000000000000', null],
    ['-1000000000000', null],
    ['1,000,000,000,000.00', null],
    ['$999,999,999,999.99', null],
    ['1000000000000.01', AMOUNT_TOO_LARGE],
    ['10000000000000', AMOUNT_TOO_LARGE],
    ['-10000000000000', AMOUNT_TOO_LARGE],
    ['', null],
    ['abc', null],
  ])('%j → %j', (text, refusal) => {
    expect(amountSizeRefusal(text)).toBe(refusal);
  });
});

describe('amountRefusal', () => {
  it.each([
    ['120', 'out', null],
    ['-120', 'out', MINUS_ON_OUTGO],
    // A minus sign is named before the size.
    ['-10000000000000', 'out', MINUS_ON_OUTGO],
    ['10000000000000', 'out', AMOUNT_TOO_LARGE],
    ['10000000000000', 'in', AMOUNT_TOO_LARGE],
  ] as const)('%j (%s) → %j', (text, way, refusal) => {
    expect(amountRefusal(text, way)).toBe(refusal);
  });
});

describe('endMonthRefusal', () => {
  it.each([
    ['2026-07', '', null],
    ['', '2026-07', null],
    ['2026-07', '2026-07', null],
    ['2026-07', '2026-08', null],
    ['2026-07', '2026-06', END_BEFORE_START],
    ['2026-01', '2025-12', END_BEFORE_START],
    // Whole dates count by their month.
    ['2026-07-15', '2026-07-01', null],
  ])('from %j to %j → %j', (start, end, refusal) => {
    expect(endMonthRefusal(start, end)).toBe(refusal);
  });
});
