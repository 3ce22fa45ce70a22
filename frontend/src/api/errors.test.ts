import { describe, expect, it } from 'vitest';
import table from '../../../tools/merivane-cmd/commands.json';
import {
  errorFieldLabel,
  failureSaying,
  friendly_error_text,
  isFrontendError,
  makeCommandError,
  NO_KEY,
  NOT_ANSWERING,
  refusedKey,
  type Refusal,
  refusalWords,
  RESTARTED,
  toFrontendError,
  tryingAgainCannotHelp,
} from './errors';

const TECH = (t: string) => `Merivane could not save this. Please try again. (Technical detail \u2013 ${t})`;
const AMOUNT = 'Type an amount in the Amount field, for example 120.00.';
// What the back end says a failure of the system is about.
const SYSTEM = { rule: 'system' };

describe('friendly_error_text', () => {
  // A refusal's words come from what it is about, whatever its text says.
  it.each([
    [{ rule: 'required', field: 'label' }, 'Type a short name in the Label field.'],
    [{ rule: 'not_number', field: 'amount' }, AMOUNT],
    [{ rule: 'required', field: 'default_amount' }, AMOUNT],
  ])('%j → %s', (refusal, sentence) => {
    expect(friendly_error_text('label required', refusal)).toBe(sentence);
    expect(friendly_error_text('create_bill: invalid: something else entirely', refusal)).toBe(sentence);
  });

  // A sentence that names a field names one the form can find.
  it.each(
    (['label', 'name', 'amount', 'default_amount', 'start_month'] as const)
      .map((field) => refusalWords({ rule: 'required', field }) ?? '')
      .concat(refusalWords({ rule: 'too_long', field: 'notes', figures: { most: 10_000 } }) ?? ''),
  )('%s names its field', (sentence) => {
    expect(errorFieldLabel(sentence)).toMatch(/^[A-Z][a-z ]+$/);
  });

  it.each([
    // Blanks and any run of layer prefixes do not hide a known text.
    ['  label required \n', 'Type a short name in the Label field.', { rule: 'required', field: 'label' }],
    [
      'invalid: label required',
      'Type a short name in the Label field.',
      { rule: 'required', field: 'label' },
    ],
    ['INVALID:label required', 'Type a short name in the Label field.', { rule: 'required', field: 'label' }],
    ['Error:   month required', 'Choose a month.', { rule: 'required', field: 'month' }],
    [
      'invalid: invalid: label required',
      'Type a short name in the Label field.',
      { rule: 'required', field: 'label' },
    ],
    [
      'create_bill: label required',
      'Type a short name in the Label field.',
      { rule: 'required', field: 'label' },
    ],
    [
      'a: b: invalid: label required',
      'Type a short name in the Label field.',
      { rule: 'required', field: 'label' },
    ],
    [
      'Failed: set_statement_window: invalid: statement amounts cannot be negative',
      'Type the statement amounts without a minus sign.',
      { rule: 'negative', field: 'statement' },
    ],
    [
      'create_bill: invalid: amount must be non-negative',
      'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
      { rule: 'negative', field: 'amount' },
    ],
    [
      'update_income_stream: invalid: end_month must be after start_month',
      'The end month must be after the start month.',
      { rule: 'end_not_after_start', field: 'end_month' },
    ],
    // Texts the table does not know still read as sentences.
    ['create_bill: invalid: amount must be non-negative!', 'Amount must be non-negative!'],
    ['Label required', 'Label required.'],
    ['label required.', 'Label required.'],
    ['invalid: Type an amount (more than $0).', 'Type an amount (more than $0).'],
    [
      '  invalid: From and To must be two different accounts. ',
      'From and To must be two different accounts.',
    ],
    ["update_bill: invalid: past months can't be changed", "Past months can't be changed."],
    ['strategy_apply: invalid: some_new_key is off', 'Some new key is off.'],
    // A plan the back end cannot write is refused with a finished sentence,
    // shown as sent.
    ...[
      'The disk holding your plan is full: free some space and start Merivane again.',
      'Merivane cannot write your plan at /home/ann/.local/share/com.merivane/data/merivane.db: it belongs to another user. Make it yours again (chown) and start Merivane again.',
      'Your plan at /home/ann/plan.db is read-only: make it writable (chmod u+w) and start Merivane again.',
      'create_bill: The disk holding your plan is full: free some space and start Merivane again.',
      'The folder of your plan at /home/ann/my_plans/plan.db is read-only: make it writable (chmod u+w) and start Merivane again.',
      'Merivane cannot write your plan at /home/ann/my_plans/plan.db: its folder belongs to another user. Make the folder yours again (chown) and start Merivane again.',
      'The file at /home/ann/my_plans/plan.db is not a Merivane plan or is damaged: put a backup of your plan in its place and start Merivane again.',
      'There is a folder at /home/ann/my_plans/plan.db where your plan file should be: move it away and start Merivane again.',
      'list_accounts: The folder of your plan at /home/ann/my_plans/plan.db is missing and cannot be made: make sure the folders above it exist and are yours to write, and start Merivane again.',
      "The disk holding Merivane's settings is full: free some space and try again.",
    ].map((text) => [text, text.replace(/^(?:create_bill|list_accounts): /, '')]),
    // The database's own failures and the page's own mistakes are technical:
    // the back end says so by their kind.
    ['open db: unable to open database file', TECH('open db: unable to open database file'), SYSTEM],
    [
      'delete_bill: sqlite: FOREIGN KEY constraint failed',
      TECH('sqlite: FOREIGN KEY constraint failed'),
      SYSTEM,
    ],
    ['sqlite_step2 failed', TECH('sqlite_step2 failed'), SYSTEM],
    ['this_month: invalid: projection load: no such table', TECH('projection load: no such table'), SYSTEM],
    // An argument the page fills in itself, refused: the page's mistake,
    // named with its command. An argument a field holds reads as the field's.
    [
      'delete_bill: billId required',
      TECH('delete_bill: billId required'),
      { rule: 'required', field: 'billId' },
    ],
    [
      'update_bill: body must be an object',
      TECH('update_bill: body must be an object'),
      { rule: 'not_object', field: 'body' },
    ],
    [
      'check_for_update: manual must be true or false',
      TECH('check_for_update: manual must be true or false'),
      { rule: 'not_flag', field: 'manual' },
    ],
    ['mark_complete: month required', 'Choose a month.', { rule: 'required', field: 'month' }],
    [
      'mark_complete: amount must be a number',
      'Type an amount in the Amount field, for example 120.00.',
      { rule: 'not_number', field: 'amount' },
    ],
    ['Command nope not found', TECH('Command nope not found'), SYSTEM],
    // Words that read like a failure of the system are not one without its
    // kind: a label the user typed may say "sqlite" or "open".
    ['open db: unable to open database file', 'Open db: unable to open database file.'],
    ['create_bill: invalid: sqlite: busy', 'Sqlite: busy.'],
    // What the back end refuses with a value in it.
    [
      'update_transfer: invalid: transfer 9 not found',
      'That transfer no longer exists.',
      { rule: 'not_found', kind: 'transfer', figures: { id: 9 } },
    ],
    [
      'invalid: income_stream 4 not found',
      'That income no longer exists.',
      { rule: 'not_found', kind: 'income_stream', figures: { id: 4 } },
    ],
    [
      'invalid: bill schedule entry 2 not found',
      'That scheduled payment change no longer exists.',
      { rule: 'not_found', kind: 'bill schedule entry', figures: { id: 2 } },
    ],
    [
      'create_bill: invalid: account 3 is closed',
      'That account is closed. Choose an open account.',
      { rule: 'closed', kind: 'account', figures: { id: 3 } },
    ],
    [
      'update_settings: invalid: projection_end_year cannot be in the past',
      'The forecast must end after this year. Choose next year or a later one.',
      { rule: 'year_past', field: 'projection_end_year', figures: { earliest: 2027 } },
    ],
    [
      'update_settings: invalid: projection_end_year cannot exceed 2126',
      'The forecast can run until 2126 at the latest. Choose 2126 or an earlier year.',
      { rule: 'year_too_far', field: 'projection_end_year', figures: { latest: 2126 } },
    ],
    [
      "strategy_preview: invalid: monthly budget $100.00 is below the cards' combined minimum payments $1500.00",
      "A monthly budget of $100.00 is below the cards' combined minimum payments of $1,500.00. Type at least $1,500.00.",
      { rule: 'budget_below_minimum', field: 'monthly_budget', figures: { budget: 100, minimums: 1500 } },
    ],
    [
      'create_bill: invalid: bad month: 2401-01 (the year must be between 1900 and 2200)',
      '“2401-01” is not a month Merivane can use: the year must be between 1900 and 2200. Choose a month.',
      {
        rule: 'month_out_of_years',
        field: 'month',
        figures: { text: '2401-01', first_year: 1900, last_year: 2200 },
      },
    ],
    ['invalid: bad month: ', 'Choose a month.', { rule: 'bad_month', field: 'month', figures: { text: '' } }],
    [
      'invalid: not a date: 2026-02-30 (expected YYYY-MM-DD)',
      '“2026-02-30” is not a date. Choose a date.',
      { rule: 'not_a_day', field: 'pay_anchor_date', figures: { text: '2026-02-30' } },
    ],
    [
      'invalid: cc_closing_day must be 1-31, got 40',
      'Choose a day from 1 to 31 for the statement closing day.',
      { rule: 'day_of_month', field: 'cc_closing_day', figures: { got: 40 } },
    ],
    [
      'invalid: raise_month must be 1-12, got 13',
      'Choose a month from January to December for the raise month.',
      { rule: 'month_of_year', field: 'raise_month', figures: { got: 13 } },
    ],
    [
      'invalid: frequency must be one of ["monthly", "yearly"]',
      'Choose a frequency from the list.',
      { rule: 'choice', field: 'frequency' },
    ],
    [
      'cc_apr must be a number',
      'Type the APR as a number, for example 120.00.',
      { rule: 'not_number', field: 'cc_apr' },
    ],
    ['transfer_id required', 'Fill in the transfer.', { rule: 'required', field: 'transfer_id' }],
    [
      'to_account_id required',
      'Choose the account the money goes to.',
      { rule: 'required', field: 'to_account_id' },
    ],
    ['current_balance required', 'Type the balance.', { rule: 'required', field: 'current_balance' }],
    [
      'create_account: invalid: interest_rate must be between -100% and 1000% a year',
      'The APR must be between -100% and 1000% a year.',
      { rule: 'rate_range', field: 'interest_rate', figures: { lowest: -1, highest: 10 } },
    ],
    [
      'update_bill: invalid: escalation_rate must be between -100% and 1000% a year',
      'The yearly raise must be between -100% and 1000% a year.',
      { rule: 'rate_range', field: 'escalation_rate', figures: { lowest: -1, highest: 10 } },
    ],
    [
      'create_bill: invalid: label must be at most 200 characters long',
      'Use at most 200 characters in the Label field.',
      { rule: 'too_long', field: 'label', figures: { most: 200 } },
    ],
    [
      'notes must be at most 10000 characters long',
      'Use at most 10,000 characters in the Notes field.',
      { rule: 'too_long', field: 'notes', figures: { most: 10000 } },
    ],
    [
      'category must be at most 200 characters long',
      'Keep the category to 200 characters or fewer.',
      { rule: 'too_long', field: 'category', figures: { most: 200 } },
    ],
    [
      'create_milestone: invalid: planned_date must be a date (YYYY-MM-DD)',
      'Choose a day of the calendar for the date.',
      { rule: 'not_date', field: 'planned_date' },
    ],
    [
      'cc_set_mode: cc_closing_day must be a whole number',
      'Type the statement closing day as a whole number.',
      { rule: 'not_whole_number', field: 'cc_closing_day' },
    ],
    [
      'invalid: is_active must be true or false',
      'Is active must be true or false.',
      { rule: 'not_flag', field: 'is_active' },
    ],
    ["invalid: a change can't add more than 1000%", "A change can't add more than 1000%."],
    [
      "update_bill: invalid: This payment is worked out from the card's balance. Change the card's payment instead.",
      "This payment is worked out from the card's balance. Change the card's payment instead.",
    ],
    [
      'mark_complete: invalid: one_time_expenses 5 not found',
      'That one-time expense no longer exists.',
      { rule: 'not_found', kind: 'one_time_expenses', figures: { id: 5 } },
    ],
    [
      'delete_bill: billId must be a whole number',
      TECH('delete_bill: billId must be a whole number'),
      { rule: 'not_whole_number', field: 'billId' },
    ],
    // A connection that no server answered.
    ['Failed to fetch', NOT_ANSWERING],
    ['Load failed', NOT_ANSWERING],
    // A page of an earlier start: its address no longer opens the bridge.
    ['forbidden: open the address merivane-web printed', RESTARTED, { rule: 'stale_key' }],
    // A page opened without the printed address holds no key at all.
    [
      "forbidden: this page was opened without Merivane's key: open the address merivane-web printed",
      NO_KEY,
      { rule: 'no_key' },
    ],
    ['', ''],
  ] as [string, string, Refusal?][])('%j → %j', (text, shown, refusal) => {
    expect(friendly_error_text(text, refusal)).toBe(shown);
  });

  it('reads an absent text as empty', () => {
    expect(friendly_error_text(undefined)).toBe('');
    expect(friendly_error_text(null)).toBe('');
  });
});

describe('refusedKey', () => {
  // The key of the field a refusal is about, as the back end sent it; none
  // for a refusal about no one field, or about a field of a list's entry.
  it.each([
    [{ rule: 'negative', field: 'amount' }, 'amount'],
    [{ rule: 'required', field: 'current_balance' }, 'current_balance'],
    [{ rule: 'year_past', field: 'projection_end_year' }, 'projection_end_year'],
    [{ rule: 'required', field: 'series[0].source_id' }, null],
    [{ rule: 'closed', kind: 'account' }, null],
    [undefined, null],
    [null, null],
  ] as [Refusal | null | undefined, string | null][])('%j → %j', (refusal, key) => {
    expect(refusedKey(refusal)).toBe(key);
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
      'a refusal with what it is about',
      { code: 'error', detail: 'label required', rule: 'required', field: 'label' },
      {
        message: 'Type a short name in the Label field.',
        code: 'error',
        detail: 'label required',
        refusal: { rule: 'required', field: 'label' },
      },
    ],
    [
      'a refusal keeps its kind and figures as sent, and drops a field of another type',
      {
        code: 'error',
        detail: 'invalid: bill 4 not found',
        rule: 'not_found',
        kind: 'bill',
        field: 7,
        figures: { id: 4 },
      },
      {
        message: 'That bill no longer exists.',
        code: 'error',
        detail: 'invalid: bill 4 not found',
        refusal: { rule: 'not_found', kind: 'bill', figures: { id: 4 } },
      },
    ],
    [
      'a CommandError keeps the code as sent',
      { code: 'confirm_required', detail: 'cc_set_mode: confirm_required' },
      {
        message: 'Confirm required.',
        code: 'confirm_required',
        detail: 'cc_set_mode: confirm_required',
      },
    ],
    [
      'a CommandError without detail shows its code',
      { code: 'confirm_required' },
      { message: 'Confirm required.', code: 'confirm_required', detail: 'confirm_required' },
    ],
    [
      'a CommandError with a null detail shows its code',
      { code: 'error', detail: null },
      { message: 'Error.', code: 'error', detail: 'error' },
    ],
    // The kind of a refusal is the code the back end sent, never a word of
    // its text: a label or a name the user typed may read like a code.
    [
      'a bare text is a plain error whatever it says',
      "strategy_preview: budget below the cards' combined minimum payments",
      {
        message: "Budget below the cards' combined minimum payments.",
        code: 'error',
        detail: "strategy_preview: budget below the cards' combined minimum payments",
      },
    ],
    [
      'a code that is not a text is a plain error',
      { code: 7, detail: 'confirm_required' },
      { message: 'Confirm required.', code: 'error', detail: 'confirm_required' },
    ],
    [
      'an argument the page fills in, refused, is a technical detail',
      { code: 'error', detail: 'delete_bill: billId required', rule: 'required', field: 'billId' },
      {
        message: TECH('delete_bill: billId required'),
        code: 'error',
        detail: 'delete_bill: billId required',
        refusal: { rule: 'required', field: 'billId' },
      },
    ],
    [
      'anything else is written as JSON',
      { reason: 'odd' },
      { message: TECH('{"reason":"odd"}'), code: 'error', detail: '{"reason":"odd"}', refusal: SYSTEM },
    ],
    ['a number', 42, { message: TECH('42'), code: 'error', detail: '42', refusal: SYSTEM }],
    ['null', null, { message: TECH('null'), code: 'error', detail: 'null', refusal: SYSTEM }],
    [
      'a failure of the system, however it is worded',
      { code: 'error', detail: 'list_bills: the words of this failure changed', rule: 'system' },
      {
        message: TECH('the words of this failure changed'),
        code: 'error',
        detail: 'list_bills: the words of this failure changed',
        refusal: SYSTEM,
      },
    ],
  ])('%s', (_name, rejection, expected) => {
    const err = toFrontendError(rejection);
    expect({ ...err }).toEqual(expected);
    expect(isFrontendError(err)).toBe(true);
  });

  // A label the user typed may read like a code; only the code sent says
  // the refusal asks a question.
  it.each([
    ['a bare text', 'create_bill: label "confirm_required" is taken'],
    ['a plain record', { code: 'error', detail: 'update_bill: bill "confirm_required" not found' }],
    ['a record with no text code', { code: null, detail: 'cc_set_mode: confirm_required' }],
  ])('%s reading confirm_required is not taken for a question', (_name, rejection) => {
    expect(toFrontendError(rejection).code).toBe('error');
  });

  // Only the back end's own keys read as words: a name the user typed keeps
  // its underscores, quoted or not.
  it.each([
    ['create_bill: label "confirm_required" is taken', 'Label "confirm_required" is taken.'],
    ['invalid: label \u201cmy_rent\u201d is taken', 'Label \u201cmy_rent\u201d is taken.'],
    [
      'invalid: Type the amount that stays in my_savings. Everything above it moves.',
      'Type the amount that stays in my_savings. Everything above it moves.',
    ],
    ['invalid: some_new_key is off', 'Some new key is off.'],
    ['invalid: some_new_key is above default_amount', 'Some new key is above amount.'],
  ])('%j reads %j', (rejection, shown) => {
    expect(toFrontendError(rejection).message).toBe(shown);
  });

  it('passes a page error object through unchanged', () => {
    const original = makeCommandError('label required', 'custom');
    expect(toFrontendError(original)).toBe(original);
  });

  it('does not take a look-alike plain object for a page error', () => {
    const lookAlike = {
      message: 'x',
      code: 'error',
      detail: 'label required',
      rule: 'required',
      field: 'label',
    };
    expect(toFrontendError(lookAlike).message).toBe('Type a short name in the Label field.');
  });

  // A sentence alone says nothing about which field it is about: the page
  // shows it as the back end's words.
  it('reads no field out of a text', () => {
    expect(toFrontendError({ code: 'error', detail: 'label required' }).message).toBe('Label required.');
  });
});

describe('makeCommandError', () => {
  it('is a plain error when no code is given and keeps the message as detail', () => {
    expect({
      ...makeCommandError('  invalid: label required ', 'error', { rule: 'required', field: 'label' }),
    }).toEqual({
      message: 'Type a short name in the Label field.',
      code: 'error',
      detail: '  invalid: label required ',
      refusal: { rule: 'required', field: 'label' },
    });
    expect(makeCommandError('x confirm_required').code).toBe('error');
    expect(makeCommandError("budget is below the cards' combined minimum payments").code).toBe('error');
    expect(makeCommandError('x', 'confirm_required').code).toBe('confirm_required');
  });
});

// The back end's refusals as its sources word them: every text a writer, a
// preview or a command handler refuses with, and the reads of a body's fields.
const SOURCES = import.meta.glob(
  [
    '../../../db-writer/writers/**/*.cc',
    '../../../db-writer/previews/*.cc',
    '../../../db-writer/{helpers,completions,write_frame}.cc',
    '../../../app/commands/**/*.cc',
    '../../../app/{body_fields,month_args,args}.cc',
    '!**/*_test.cc',
  ],
  { query: '?raw', import: 'default', eager: true },
) as Record<string, string>;

const LITERAL = String.raw`"(?:[^"\\\n]|\\.)*"`;
const REFUSAL = new RegExp(
  String.raw`(?:invalid|unexpected|refusal_or|refuse|command_failure\(\s*\w+,)\(?\s*(?:fmt::format\(\s*|std::string\(\s*)?((?:${LITERAL}\s*)+)`,
  'g',
);

// A format's holes filled as the back end fills them: a key where the text
// starts with one, else a number.
function sampleOf(format: string): string {
  return format
    .replace(/^\{\}(?= (?:required|must))/, 'start_month')
    .replace(/\{:\.2f\}/g, '100.00')
    .replace(/\{\}/g, '7');
}

function backEndRefusals(): string[] {
  const texts = new Set<string>();
  for (const source of Object.values(SOURCES)) {
    for (const m of source.matchAll(REFUSAL)) {
      const parts = [...m[1].matchAll(new RegExp(LITERAL, 'g'))].map((p) => JSON.parse(p[0]) as string);
      const text = parts.join('');
      if (text.trim() !== '') texts.add(sampleOf(text));
    }
  }
  return [...texts];
}

const COMMAND_NAMES = (table as { name: string }[]).map((c) => c.name);

describe('every refusal reads as a sentence', () => {
  const found = backEndRefusals();

  it('finds the back end refusals', () => {
    expect(found).toEqual(
      expect.arrayContaining(['amount is too large', 'statement amounts cannot be negative']),
    );
  });

  // However a refusal travels (bare, behind the writer's "invalid: ", behind
  // a command's name), the user reads a sentence of the page, or the
  // technical note that names the text as it came.
  // A sentence that names another command travels with what it is about,
  // which the page words (refusalWords.test.tsx): its text alone is none.
  const sentences = found.filter((t) => !/\(cc_set_mode\)/.test(t));
  it.each(
    sentences.flatMap((t) => [t, `invalid: ${t}`, `update_bill: invalid: ${t}`, `create_transfer: ${t}`]),
  )('%j', (text) => {
    const shown = friendly_error_text(text);
    if (shown.startsWith(TECH('').slice(0, -1))) return;
    expect(shown).toMatch(/^[^\p{Ll}]/u);
    expect(shown).toMatch(/[.!?]$/);
    expect(shown).not.toMatch(/invalid:/i);
    expect(shown).not.toMatch(/\b[a-z][a-z0-9]*_[a-z0-9_]+\b/);
    for (const name of COMMAND_NAMES) expect(shown).not.toMatch(new RegExp(`\\b${name}\\b`));
  });
});

// A plan of a newer version is refused by whichever layer of whichever
// command opens it first, with its kind and the two versions: the user reads
// the page's sentence of them, and no Try again, whatever words and layers
// the refusal travelled with. The words alone are not read as that kind.
describe('a plan of a newer version', () => {
  const refusal =
    'this database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app before opening it';
  const sentence = `T${refusal.slice(1)}.`;
  const newer = { rule: 'plan_newer', figures: { found: 9, supported: 8 } };
  const layers = ['open db', 'load projection', 'load this_month', 'settings', 'invalid', ...COMMAND_NAMES];

  it.each(layers)('%s: → the sentence of its versions, final', (layer) => {
    for (const text of [`${layer}: ${refusal}`, `${layer}: open db: ${refusal}`, `${layer}: reworded`]) {
      const shown = friendly_error_text(text, newer);
      expect(shown).toBe(sentence);
      expect(tryingAgainCannotHelp(shown)).toBe(true);
    }
  });

  it('words the versions the refusal carries', () => {
    const shown = friendly_error_text('reworded', { ...newer, figures: { found: 12, supported: 10 } });
    expect(shown).toBe(
      'This database (schema v12) is newer than this version of Merivane supports (schema v10) — update the app before opening it.',
    );
    expect(tryingAgainCannotHelp(shown)).toBe(true);
  });

  it('does not read the words alone as that kind', () => {
    expect(tryingAgainCannotHelp(friendly_error_text(`open db: ${refusal.replace('v9', 'v7')}`))).toBe(false);
  });

  it('leaves Try again to failures that may pass', () => {
    expect(tryingAgainCannotHelp(RESTARTED)).toBe(true);
    expect(tryingAgainCannotHelp(NO_KEY)).toBe(true);
    expect(tryingAgainCannotHelp(NOT_ANSWERING)).toBe(false);
    expect(tryingAgainCannotHelp(TECH('sqlite: disk I/O error'))).toBe(false);
  });
});

// The bridge refuses a page's key with its kind beside its sentence: the page
// reads the kind, so the bridge may word the sentence as it likes, and the
// sentence without the kind is read as no refusal of the key.
describe("a refusal of the page's key", () => {
  const noKey =
    "forbidden: this page was opened without Merivane's key: open the address merivane-web printed";
  const stale = 'forbidden: open the address merivane-web printed';

  it.each([
    ['no_key', noKey, NO_KEY],
    ['no_key', 'forbidden: no key was sent', NO_KEY],
    ['no_key', '', NO_KEY],
    ['stale_key', stale, RESTARTED],
    ['stale_key', 'forbidden: that key is of another start', RESTARTED],
    ['stale_key', '', RESTARTED],
  ])("%s worded %j → the page's sentence, final", (rule, detail, shown) => {
    // As the bridge's script throws it: a record of the back end's shape.
    const error = toFrontendError({ code: 'error', detail, rule });
    expect(error.message).toBe(shown);
    expect(error.detail).toBe(detail);
    expect(tryingAgainCannotHelp(error.message)).toBe(true);
    expect(failureSaying({ code: 'error', detail, rule }, 'Could not save.')).toBe(shown);
  });

  it.each([noKey, stale])('does not read %j without its kind as a refusal of the key', (detail) => {
    const shown = toFrontendError(detail).message;
    expect(shown).not.toBe(NO_KEY);
    expect(shown).not.toBe(RESTARTED);
  });
});
