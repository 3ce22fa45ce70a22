import { describe, expect, it } from 'vitest';
import {
  errorCodeOf,
  errorFieldLabel,
  FRIENDLY_TEXTS,
  friendly_error_text,
  isFrontendError,
  makeCommandError,
  toFrontendError,
} from './errors';

const TECH = (t: string) => `Merivane could not save this. Please try again. (Technical detail \u2013 ${t})`;
const AMOUNT = 'Type an amount in the Amount field, for example 120.00.';

describe('friendly_error_text', () => {
  // Every text of the table is found however the back end sends it: bare,
  // behind "invalid:", or behind a writer's command name.
  it.each([...FRIENDLY_TEXTS])('%s → its sentence', (text, sentence) => {
    expect(sentence).not.toBe(text);
    expect(friendly_error_text(text)).toBe(sentence);
    expect(friendly_error_text(`invalid: ${text}`)).toBe(sentence);
    expect(friendly_error_text(`create_bill: invalid: ${text}`)).toBe(sentence);
  });

  it.each([
    ['label required', 'Type a short name in the Label field.'],
    ['amount must be a number', AMOUNT],
    ['default_amount required', AMOUNT],
  ])('%s → %s', (text, sentence) => {
    expect(friendly_error_text(text)).toBe(sentence);
  });

  // A sentence that names a field names one the form can find.
  it.each([...FRIENDLY_TEXTS.values()].filter((s) => s.includes(' field')))(
    '%s names its field',
    (sentence) => {
      expect(errorFieldLabel(sentence)).toMatch(/^[A-Z][a-z ]+$/);
    },
  );

  it.each([
    // Blanks and a leading "invalid:" / "error:" in any case do not hide a known text.
    ['  label required \n', 'Type a short name in the Label field.'],
    ['invalid: label required', 'Type a short name in the Label field.'],
    ['INVALID:label required', 'Type a short name in the Label field.'],
    ['Error:   month required', 'Choose a month.'],
    // Only one prefix is stripped, and only at the start.
    ['invalid: invalid: label required', 'invalid: invalid: label required'],
    ['create_bill: label required', 'create_bill: label required'],
    // A writer's rule check behind its command's name finds its sentence;
    // only a whole table text after exactly one such prefix counts.
    [
      'create_bill: invalid: amount must be non-negative',
      'Type the amount without a minus sign. Merivane already knows that a bill is money going out.',
    ],
    [
      'update_income_stream: invalid: end_month must be after start_month',
      'The end month must be after the start month.',
    ],
    [
      'create_bill: invalid: amount must be non-negative!',
      'create_bill: invalid: amount must be non-negative!',
    ],
    ['a: b: invalid: label required', 'a: b: invalid: label required'],
    // Near misses of table texts are not matched.
    ['Label required', 'Label required'],
    ['label required.', TECH('label required.')],
    // A lower-case word and a blank: technical detail, prefix stripped.
    ['open db: unable to open database file', TECH('open db: unable to open database file')],
    ['invalid: transfer 9 not found', TECH('transfer 9 not found')],
    [
      'invalid args `billId` for command `delete_bill`: missing',
      TECH('invalid args `billId` for command `delete_bill`: missing'),
    ],
    ['sqlite_step2 failed', TECH('sqlite_step2 failed')],
    // A name followed by a colon, a capital, or a single word stays as it is.
    [
      'delete_bill: sqlite: FOREIGN KEY constraint failed',
      'delete_bill: sqlite: FOREIGN KEY constraint failed',
    ],
    ['From and To must be two different accounts.', 'From and To must be two different accounts.'],
    ['Command nope not found', 'Command nope not found'],
    ['confirm_required', 'confirm_required'],
    // Unchanged means trimmed but with its prefix still on it.
    [
      '  invalid: From and To must be two different accounts. ',
      'invalid: From and To must be two different accounts.',
    ],
    ['', ''],
  ])('%j → %j', (text, shown) => {
    expect(friendly_error_text(text)).toBe(shown);
  });

  it('reads an absent text as empty', () => {
    expect(friendly_error_text(undefined)).toBe('');
    expect(friendly_error_text(null)).toBe('');
  });
});

describe('errorCodeOf', () => {
  it.each([
    ['cc_set_mode: confirm_required: the schedule would be wiped', 'confirm_required'],
    ["budget is below the cards' combined minimum payments", 'budget_below_minimum'],
    // Both present: confirm_required is tested first.
    ["below the cards' combined minimum payments; confirm_required", 'confirm_required'],
    // Case-sensitive substring tests.
    ['CONFIRM_REQUIRED', 'error'],
    ['label required', 'error'],
    ['', 'error'],
  ])('%j → %s', (text, code) => {
    expect(errorCodeOf(text)).toBe(code);
  });

  it('reads an absent text as empty', () => {
    expect(errorCodeOf(undefined)).toBe('error');
  });
});

describe('errorFieldLabel', () => {
  it.each([
    ['Type a short name in the Label field.', 'Label'],
    ['Choose a month in the Start month field.', 'Start month'],
    ['Type an amount in the Amount field, for example 120.00.', 'Amount'],
    // The shortest text between the markers wins.
    ['Put it in the Notes in the Label field', 'Label'],
    // " field" must end a word.
    ['Look in the Label fields', null],
    ['Look in the Label fieldwork or in the Amount field', 'Amount'],
    ['Choose a month.', null],
    ['', null],
  ])('%j → %j', (text, label) => {
    expect(errorFieldLabel(text)).toBe(label);
  });
});

describe('rejections become the page error object', () => {
  it.each([
    [
      'a CommandError with a table text',
      { code: 'error', detail: 'label required' },
      { message: 'Type a short name in the Label field.', code: 'error', detail: 'label required' },
    ],
    [
      'a CommandError keeps the code as sent',
      { code: 'confirm_required', detail: 'cc_set_mode: confirm_required' },
      {
        message: 'cc_set_mode: confirm_required',
        code: 'confirm_required',
        detail: 'cc_set_mode: confirm_required',
      },
    ],
    [
      'a CommandError without detail shows its code',
      { code: 'confirm_required' },
      { message: 'confirm_required', code: 'confirm_required', detail: 'confirm_required' },
    ],
    [
      'a CommandError with a null detail shows its code',
      { code: 'error', detail: null },
      { message: 'error', code: 'error', detail: 'error' },
    ],
    [
      'a bare text gets its code from the text',
      "strategy_preview: budget below the cards' combined minimum payments",
      {
        message: "strategy_preview: budget below the cards' combined minimum payments",
        code: 'budget_below_minimum',
        detail: "strategy_preview: budget below the cards' combined minimum payments",
      },
    ],
    [
      'a bare argument error is a technical detail',
      'invalid args `billId` for command `delete_bill`: command delete_bill missing required key billId',
      {
        message: TECH(
          'invalid args `billId` for command `delete_bill`: command delete_bill missing required key billId',
        ),
        code: 'error',
        detail:
          'invalid args `billId` for command `delete_bill`: command delete_bill missing required key billId',
      },
    ],
    [
      'anything else is written as JSON',
      { reason: 'odd' },
      { message: '{"reason":"odd"}', code: 'error', detail: '{"reason":"odd"}' },
    ],
    ['a number', 42, { message: '42', code: 'error', detail: '42' }],
    ['null', null, { message: 'null', code: 'error', detail: 'null' }],
  ])('%s', (_name, rejection, expected) => {
    const err = toFrontendError(rejection);
    expect({ ...err }).toEqual(expected);
    expect(isFrontendError(err)).toBe(true);
  });

  it('passes a page error object through unchanged', () => {
    const original = makeCommandError('label required', 'custom');
    expect(toFrontendError(original)).toBe(original);
  });

  it('does not take a look-alike plain object for a page error', () => {
    const lookAlike = { message: 'x', code: 'error', detail: 'label required' };
    expect(toFrontendError(lookAlike).message).toBe('Type a short name in the Label field.');
  });
});

describe('makeCommandError', () => {
  it('works out the code when none is given and keeps the message as detail', () => {
    expect({ ...makeCommandError('  invalid: label required ') }).toEqual({
      message: 'Type a short name in the Label field.',
      code: 'error',
      detail: '  invalid: label required ',
    });
    expect(makeCommandError('x confirm_required').code).toBe('confirm_required');
    expect(makeCommandError('x confirm_required', 'error').code).toBe('error');
  });
});
