import { describe, expect, it } from 'vitest';
import { friendly_error_text } from '../api/errors';
import { AMOUNT_TOO_LARGE, END_BEFORE_START, endMonthRefusal } from './refusals';

describe('the forms refuse in the back end sentences', () => {
  // Whichever side catches the mistake, the user reads one sentence.
  it.each([
    ['create_bill: invalid: amount is too large', { rule: 'too_large', field: 'amount' }, AMOUNT_TOO_LARGE],
    [
      'set_statement_window: invalid: amount is too large',
      { rule: 'too_large', field: 'amount' },
      AMOUNT_TOO_LARGE,
    ],
    [
      'update_bill: invalid: end_month must not be before start_month',
      { rule: 'end_before_start', field: 'end_month' },
      END_BEFORE_START,
    ],
  ])('%j reads as the form refusal', (backEnd, refusal, sentence) => {
    expect(friendly_error_text(backEnd, refusal)).toBe(sentence);
  });

  // The transfer writer words its refusals itself, in these same sentences.
  it('speaks as the transfer writer does', () => {
    expect(AMOUNT_TOO_LARGE).toBe(
      'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.',
    );
    expect(END_BEFORE_START).toBe("The end month can't be before the start month.");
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
