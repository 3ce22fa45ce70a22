import commandTable from '../../../tools/merivane-cmd/commands.json';
import { REGISTERED_FORMS } from '../common/fieldRegistry';
import { formatMoney, formatMonthLong } from '../common/format';
import type { AccountUse } from './records';

// Every failure a view sees is one of these: `message` is what the user reads,
// `code` is what a view may branch on, `detail` is the back end's text as sent,
// and `refusal` what the back end's refusal is about, as it sent it beside the
// text (none for a failure of the system or of the bridge). The back end sets
// the code and the refusal's fields where the refusal is made; a text is never
// searched for them, since its words may change and it may hold a label or a
// month the user typed.
export type ErrorCode = 'confirm_required' | 'budget_below_minimum' | 'error';

// What a refusal is about: the rule the input broke ("required", "too_long",
// "not_found", …), the key of the field it is about as the body sent it, the
// kind of record it names, and the figures its message needs.
export interface Refusal {
  rule?: string;
  field?: string;
  kind?: string;
  figures?: Readonly<Record<string, unknown>>;
}

export interface FrontendError {
  message: string;
  code: string;
  detail: string;
  refusal?: Refusal;
}

// Marks objects made here, so a rejection that is already one passes through
// untouched instead of being wrapped a second time.
const FRONTEND_ERROR = Symbol('merivane.frontendError');

export function isFrontendError(value: unknown): value is FrontendError {
  return typeof value === 'object' && value !== null && FRONTEND_ERROR in value;
}

const AMOUNT_SENTENCE = 'Type an amount in the Amount field, for example 120.00.';
const PAYOFF_ORDER = 'Choose the order in which to pay off the cards.';

// Shown whenever the bridge itself fails: the page asked, and nothing behind
// it answered (the loopback server gone, the window's process busy or ended).
export const NOT_ANSWERING = "Merivane's background service is not answering. Please try again in a moment.";

// The kind of a failure met because another program held the plan file (the
// back end's rule "plan_busy"): it passes once that program lets go.
export const PLAN_BUSY = 'plan_busy';

// The kind of a failure of the system rather than of what the user typed (a
// database that failed, a plan that cannot be loaded, a call the bridge
// cannot read), set by the back end where the failure is made: it is shown
// as such, with the text as it came, for a report.
export const SYSTEM_FAILURE = 'system';

// The bridge's kinds of a refusal of the page's key: one of an earlier start
// (each start prints a new address), and none at all.
const STALE_KEY = 'stale_key';
const NO_KEY_RULE = 'no_key';

// The bridge refuses a page that holds an address of an earlier start (each
// start prints a new one): trying again from this page cannot help.
export const RESTARTED =
  'Merivane was restarted, so this page no longer reaches it. Open the new address Merivane printed when it started again.';

// The bridge refuses a page opened without the address Merivane printed: it
// holds no key at all (a page of an earlier start holds another one, which
// is RESTARTED). Trying again from this page cannot help either.
export const NO_KEY =
  "This page was opened without Merivane's key, so it cannot reach your plan. Open the address Merivane printed when it started.";

// The back end's kind of a refusal of a plan file written by a newer
// version: only an update of Merivane opens the file.
export const PLAN_NEWER = 'plan_newer';

// The page's sentences for refusals that trying again cannot mend (a plan of
// a newer version), noted as they are worded from the refusal's kind.
const CANNOT_MEND = new Set<string>();

// Whether a failure's sentence is one that trying again from this page cannot
// mend (a page of an earlier start, a plan of a newer version): no "Try
// again" is offered for it.
export function tryingAgainCannotHelp(message: string): boolean {
  return message === RESTARTED || message === NO_KEY || CANNOT_MEND.has(message);
}

// What browsers' `fetch` rejects with when no server answers.
const CONNECTION_TEXTS = new Set([
  'Failed to fetch',
  'Load failed',
  'NetworkError when attempting to fetch resource.',
  'The network connection was lost.',
]);

// A typed text refused for its length or for being blank, in the words of
// the field that holds it: the form's own label, whatever key it is sent by.
export const tooLongIn = (field: string, most: number) =>
  `Use at most ${most.toLocaleString('en-US')} characters in the ${field} field.`;
export const blankLabelIn = (field: string) => `Type a short name in the ${field} field.`;
export const blankNameIn = (field: string) => `Type a name in the ${field} field.`;

// The sentence of a refusal of a typed text (the back end's or the
// client's) for the field labelled `field`, or null when the refusal is of
// another kind.
export function textRefusalIn(refusal: Refusal | null | undefined, field: string): string | null {
  if (refusal?.rule === 'too_long') return tooLongIn(field, figure(refusal, 'most'));
  if (refusal?.rule === 'required' && refusal.field === 'label') return blankLabelIn(field);
  if (refusal?.rule === 'required' && refusal.field === 'name') return blankNameIn(field);
  return null;
}

// The figure `name` of a refusal, as a number (NaN when it sent none).
function figure(refusal: Refusal, name: string): number {
  const value = refusal.figures?.[name];
  return typeof value === 'number' ? value : Number.NaN;
}

// The text `name` of a refusal's figures (what the user typed), or ''.
function figureText(refusal: Refusal, name: string): string {
  const value = refusal.figures?.[name];
  return typeof value === 'string' ? value : '';
}

// The sentence for a required field that is not given, by the field's key;
// any other key reads as `requiredSentence` words it.
const REQUIRED: ReadonlyMap<string, string> = new Map([
  ['label', blankLabelIn('Label')],
  ['name', blankNameIn('Name')],
  ['amount', AMOUNT_SENTENCE],
  ['default_amount', AMOUNT_SENTENCE],
  ['current_balance', 'Type the balance.'],
  ['start_month', 'Choose a month in the Start month field.'],
  ['effective_month', 'Choose the month when the new amount starts.'],
  ['planned_month', 'Choose the month this is planned for.'],
  ['month', 'Choose a month.'],
  ['switch_month', 'Choose the month to switch to this scenario.'],
  ['stop_month', 'Choose the month when this bill stops.'],
  ['cutoff_month', 'Choose the month when this income stops.'],
  ['attack_order', PAYOFF_ORDER],
  ['mode', 'Choose how this card is paid each month.'],
  ['from_account_id', 'Choose the account the money comes from.'],
  ['to_account_id', 'Choose the account the money goes to.'],
]);

// The transfer form's choices, by the key of the field refused (a refusal
// about a transfer, kind "transfer").
const TRANSFER_CHOICE: ReadonlyMap<string, string> = new Map([
  ['amount_mode', 'Choose how much to move.'],
  ['frequency', 'Choose how often: once or every month.'],
  ['kind', 'Choose a kind of change from the list.'],
]);

// Amounts that must be more than $0, by their key: a transfer's amount (each
// month, or once), the total it stops after, a change's new amount.
function aboveZero(r: Refusal, key: string): string | null {
  if (key === 'amount') {
    return r.figures?.each_month === true
      ? 'Type the amount to move each month (more than $0).'
      : 'Type the amount to move (more than $0).';
  }
  if (key === 'stop_after_total') return 'The total to move must be more than $0, or leave it empty.';
  if (key === 'value') return 'Type an amount (more than $0).';
  return null;
}

// The floor of a transfer that moves what is above it, not given or below
// $0, in the words of the account it stays in; null for any other refusal.
function staysIn(r: Refusal, key: string): string | null {
  const account = figureText(r, 'account');
  return key === 'keep_at_least' && account !== ''
    ? `Type the amount that stays in ${account}. Everything above it moves.`
    : null;
}

// Amounts that can't be less than $0, by their key.
const NOT_NEGATIVE: ReadonlyMap<string, string> = new Map([
  [
    'amount',
    'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
  ],
  ['statement', 'Type the statement amounts without a minus sign.'],
  ['keep_at_least', "Keep at least can't be less than $0."],
  ['moved_so_far', "Moved so far can't be less than $0."],
  ['value', 'Type the amount to keep ($0 or more).'],
]);

// The typed texts whose longest length has a sentence naming their form
// field; any other key reads as "Keep the … to n characters or fewer."
const TOO_LONG_IN: ReadonlyMap<string, string> = new Map([
  ['label', 'Label'],
  ['name', 'Name'],
  ['notes', 'Notes'],
]);

// A field's key as a refusal names it: a key of the body, or a field of an
// entry of a list ("series[0].source_id"), which has no words of its own.
const PLAIN_KEY = /^[a-z][a-z0-9_]*$/;

// Months the page's month fields send under these keys; a month refused
// under any other key reads as its sentence does.
const MONTH_FIELDS: ReadonlySet<string> = new Set(['month', 'start_month', 'end_month']);

const percentText = (fraction: number) => `${Math.round(fraction * 100)}%`;

// The text `name` of a refusal's figures as a month ("March 2027").
const figureMonth = (r: Refusal, name: string) => formatMonthLong(figureText(r, name));

// One item an account is still used by, as the refusal of a close or a
// delete lists it (the close check's own record): its kind, its label, its
// role and its what-if session.
const useWords = (use: AccountUse) => {
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  const where = text(use.scenario) === '' ? '' : ` in the Zareruz scenario “${text(use.scenario)}”`;
  return `${keyWords(text(use.kind))} “${text(use.label)}” (${keyWords(text(use.role))})${where}`;
};

// Why an account can't be closed or deleted yet, from the refusal's figures:
// its balance when it is not 0, its being the default account, and each use.
function stillHeld(r: Refusal, what: string): string {
  const reasons: string[] = [];
  const balance = r.figures?.balance;
  if (typeof balance === 'number') reasons.push(`its balance is ${formatMoney(balance)}, not $0.00`);
  if (r.figures?.is_default === true) reasons.push('it is the default account');
  const uses = Array.isArray(r.figures?.uses) ? (r.figures.uses as AccountUse[]) : [];
  if (uses.length > 0) reasons.push(`it is still used by ${uses.map(useWords).join(', ')}`);
  return `This account can't be ${what} yet: ${reasons.join('; ')}.`;
}

// An item asked for in a plan it is not in: the live plan (no session) or
// a what-if session.
function notInPlan(r: Refusal): string {
  const item = keyWords(r.kind ?? '');
  const inSession = r.figures?.in_sandbox;
  const askedSession = r.figures?.asked_sandbox;
  if (askedSession === null || askedSession === undefined) {
    return `That ${item} belongs to a Zareruz scenario, not to your plan.`;
  }
  return inSession === null || inSession === undefined
    ? `That ${item} belongs to your plan, not to this Zareruz scenario.`
    : `That ${item} belongs to another Zareruz scenario.`;
}

// The sentence of each rule the back end refuses by, from what the refusal
// is about (never from its text); null where the page has no words of its
// own and says the back end's sentence (`asSentence`).
const RULES: Readonly<Record<string, (r: Refusal, key: string) => string | null>> = {
  required: (r, key) =>
    staysIn(r, key) ?? REQUIRED.get(key) ?? (PLAIN_KEY.test(key) ? requiredSentence(key) : null),
  too_long: (r, key) => {
    const most = figure(r, 'most');
    const label = TOO_LONG_IN.get(key);
    if (label !== undefined) return tooLongIn(label, most);
    return PLAIN_KEY.test(key)
      ? `Keep the ${keyWords(key)} to ${most.toLocaleString('en-US')} characters or fewer.`
      : null;
  },
  not_number: (_, key) =>
    key === 'amount'
      ? AMOUNT_SENTENCE
      : PLAIN_KEY.test(key)
        ? `Type the ${keyWords(key)} as a number, for example 120.00.`
        : null,
  not_whole_number: (_, key) =>
    key === 'attack_order'
      ? PAYOFF_ORDER
      : PLAIN_KEY.test(key)
        ? `Type the ${keyWords(key)} as a whole number.`
        : null,
  not_list: (_, key) => (key === 'attack_order' ? PAYOFF_ORDER : null),
  not_date: (_, key) =>
    PLAIN_KEY.test(key) ? `Choose a day of the calendar for the ${keyWords(key)}.` : null,
  negative: (r, key) => staysIn(r, key) ?? NOT_NEGATIVE.get(key) ?? null,
  above_zero: aboveZero,
  too_large: () => 'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.',
  rate_range: (r, key) =>
    `The ${keyWords(key)} must be between ${percentText(figure(r, 'lowest'))} and ` +
    `${percentText(figure(r, 'highest'))} a year.`,
  day_of_month: (_, key) => `Choose a day from 1 to 31 for the ${keyWords(key)}.`,
  month_of_year: (_, key) => `Choose a month from January to December for the ${keyWords(key)}.`,
  choice: (r, key) =>
    r.kind === 'transfer' ? (TRANSFER_CHOICE.get(key) ?? null) : `Choose a ${keyWords(key)} from the list.`,
  not_found: (r, key) =>
    /_account_id$/.test(key)
      ? 'That account no longer exists. Choose another one.'
      : `That ${keyWords(r.kind ?? '')} no longer exists.`,
  same_account: () => 'From and To must be two different accounts.',
  monthly_needs_cash_accounts: () =>
    'A monthly transfer moves money between checking, savings, investment or other accounts. To pay a card every month, use its payment on the Bills page.',
  one_time_moves_all: () => 'A one-time transfer always moves its full amount.',
  one_time_skip: () => 'To skip a one-time transfer, delete it.',
  stop_by_end_month: () => 'To stop a transfer, set its End month.',
  no_set_amount: () => 'This transfer has no set amount to change.',
  closed: () => 'That account is closed. Choose an open account.',
  not_revolving: () => 'That account is not a credit card or a line of credit.',
  no_payment_bill: () =>
    'That card has no payment bill yet. Choose how it is paid with “Change mode” on Accounts, which sets one up, then try again.',
  mode_switch_removes: (r) =>
    `This switch would remove ${figure(r, 'count')} scheduled payment change(s). Change the payment mode with “Change mode” on Accounts, which asks before removing them.`,
  budget_below_minimum: (r) =>
    `A monthly budget of ${formatMoney(figure(r, 'budget'))} is below the cards' combined minimum payments of ` +
    `${formatMoney(figure(r, 'minimums'))}. Type at least ${formatMoney(figure(r, 'minimums'))}.`,
  year_past: () => 'The forecast must end after this year. Choose next year or a later one.',
  year_too_far: (r) => {
    const year = figure(r, 'latest');
    return `The forecast can run until ${year} at the latest. Choose ${year} or an earlier year.`;
  },
  type_fixed: () => "An account's type can't be changed after it's created. Create a new account instead.",
  bad_month: (r, key) => {
    if (!MONTH_FIELDS.has(key)) return null;
    const text = figureText(r, 'text');
    return text.trim() === ''
      ? 'Choose a month.'
      : `“${text}” is not a month Merivane can use. Choose a month.`;
  },
  month_out_of_years: (r, key) =>
    MONTH_FIELDS.has(key)
      ? `“${figureText(r, 'text')}” is not a month Merivane can use: the year must be between ` +
        `${figure(r, 'first_year')} and ${figure(r, 'last_year')}. Choose a month.`
      : null,
  not_a_day: (r) => `“${figureText(r, 'text')}” is not a date. Choose a date.`,
  end_not_after_start: () => 'The end month must be after the start month.',
  end_before_start: () => "The end month can't be before the start month.",
  end_too_far: (r) => `The end month can be at most ${figure(r, 'years')} years after the start month.`,
  not_paid_in_full: () => 'Statement amounts apply only to a credit card that is paid in full each month.',
  amount_and_percent: () => 'Type a new amount or a percentage, not both.',
  amount_or_percent: () => 'Type a new amount or a percentage.',
  no_payer: () => 'Choose the account that pays this card first.',
  autopay_off: () => 'Autopay is not on for this card. Turn it on first.',
  not_a_card: () => 'That account is not a credit card.',
  card_credit: () => "Merivane can't show a credit on a card yet. Please enter 0.",
  not_in_plan: notInPlan,
  month_past: (r) => `Past months can't be changed. Choose ${figureMonth(r, 'earliest')} or a later month.`,
  month_not_projected: (r) =>
    `The forecast starts in ${figureMonth(r, 'earliest')}. Choose that month or a later one.`,
  cannot_close: (r) => stillHeld(r, 'closed'),
  cannot_delete: (r) => stillHeld(r, 'deleted'),
  plan_busy: () => 'Another program is using your plan file. Please try again in a moment.',
  plan_newer: (r) =>
    `This database (schema v${figure(r, 'found')}) is newer than this version of Merivane supports ` +
    `(schema v${figure(r, 'supported')}) — update the app before opening it.`,
  not_eligible: () =>
    'Check that each card has an active payment bill: a payoff plan takes open cards paid by their minimum or a fixed amount, not in full.',
};

// The page's own sentence for a refusal, by what it is about; null when it
// has none.
export function refusalWords(refusal: Refusal | null | undefined): string | null {
  const write = refusal?.rule === undefined ? undefined : RULES[refusal.rule];
  return write ? write(refusal as Refusal, refusal?.field ?? '') : null;
}

// Words for the back end's field and row keys where the key itself would
// read oddly; any other key a refusal names at its start reads with its
// underscores as blanks.
const KEY_WORDS: ReadonlyMap<string, string> = new Map([
  ['projection_end_year', 'forecast end year'],
  ['current_balance', 'balance'],
  ['default_amount', 'amount'],
  ['new_amount', 'new amount'],
  ['cc_closing_day', 'statement closing day'],
  ['cc_payment_day', 'payment day'],
  ['cc_payment_type', 'payment type'],
  ['cc_payment_account_id', 'payment account'],
  ['cc_apr', 'APR'],
  ['interest_rate', 'APR'],
  ['escalation_rate', 'yearly raise'],
  ['loan_annual_rate', "loan's yearly rate"],
  ['planned_date', 'date'],
  ['apr', 'APR'],
  ['cc_is_autopay', 'autopay setting'],
  ['attack_order', 'payoff order'],
  ['income_stream', 'income'],
  ['income stream', 'income'],
  ['income_adjustment', 'income change'],
  ['one_time_income', 'one-time income'],
  ['one_time_expenses', 'one-time expense'],
  ['one_time_expense', 'one-time expense'],
  ['scenario_switch', 'scenario switch'],
  ['sandbox_session', 'Zareruz scenario'],
  ['sandbox', 'Zareruz scenario'],
  ['bill schedule entry', 'scheduled payment change'],
  ['bill_schedule', 'scheduled payment change'],
  ['credit_card', 'credit card'],
  ['line_of_credit', 'line of credit'],
  ['event_type', 'kind of item'],
  ['item_type', 'kind of item'],
  ['what', 'kind of deletion'],
]);

function keyWords(key: string): string {
  return KEY_WORDS.get(key) ?? key.replace(/_id$/, '').replace(/_/g, ' ');
}

const SNAKE_KEY = /\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\b/g;

function requiredSentence(key: string): string {
  const words = keyWords(key);
  if (/(?:month|date|day|account|type|order|kind)$/.test(words)) return `Choose the ${words}.`;
  if (/(?:amount|balance|name|label|rate|percent)$/.test(words)) return `Type the ${words}.`;
  return `Fill in the ${words}.`;
}

// The layers a refusal passes through each put their name in front of it
// ("update_settings: invalid: ..."); the user needs none of them. The
// database's "sqlite:" stays: it says what failed.
const LAYER_PREFIX = /^(?:(?:invalid|error|failed):\s*|(?!sqlite:|prefs:|settings:)[a-z][a-z0-9_]*:\s+)/i;

function withoutLayers(text: string): string {
  let rest = text;
  for (
    let m = LAYER_PREFIX.exec(rest);
    m !== null && m[0].length < rest.length;
    m = LAYER_PREFIX.exec(rest)
  ) {
    rest = rest.slice(m[0].length);
  }
  return rest;
}

// The back end's keys known here: those given words, those the page's
// sentences name, and the columns the registered form fields are saved to.
const FIELD_KEYS: ReadonlySet<string> = new Set([
  ...KEY_WORDS.keys(),
  ...[...REQUIRED.keys(), 'end_month', 'new_amount', 'confirm_required'].filter((key) => key.includes('_')),
  ...REGISTERED_FORMS.flatMap((form) => form.fields.map((field) => field.stored?.split('.')[1] ?? '')),
]);

// The arguments of the command table that the page fills in itself (an id,
// a flag, the body): the back end refuses one as "{command}: {key} required"
// or "{command}: {key} must be …", and that is the page's mistake, not
// something the user can mend, so it is shown as a technical failure with
// the command named. Arguments a form's field holds (an amount, a month)
// read as that field's refusal.
const TYPED_KEYS: ReadonlySet<string> = new Set([
  ...FIELD_KEYS,
  ...REQUIRED.keys(),
  ...TOO_LONG_IN.keys(),
  'statement',
  'new_amount',
]);
const PAGE_ARGUMENTS: ReadonlySet<string> = new Set(
  (commandTable as { args: string[] }[]).flatMap((c) => c.args).filter((key) => !TYPED_KEYS.has(key)),
);
// The rules an argument is refused by: not given, or of another kind.
const ARGUMENT_RULES = /^(?:required|not_(?:whole_number|number|text|flag|object))$/;

const technical = (detail: string) =>
  `Merivane could not save this. Please try again. (Technical detail \u2013 ${detail})`;

// What the user typed (a label, a name) stands in quotes in a refusal.
const QUOTED = /("[^"]*"|“[^”]*”)/;

// A refusal no table knows still reads as a sentence: known keys as words
// (never a word the user typed, quoted or not: a label "confirm_required"
// stays as typed, and never within a file's path), a capital first, a full
// stop last.
function asSentence(text: string): string {
  // The key a refusal starts with is the field it is about.
  const subject = /^[a-z][a-z0-9]*(?:_[a-z0-9]+)+(?= )/.exec(text)?.[0];
  const known = (key: string) => key === subject || FIELD_KEYS.has(key);
  const words = text
    .split(QUOTED)
    .map((part, i) =>
      i % 2 === 1
        ? part
        : part
            // A file's path (the odd parts) is shown as it is.
            .split(/(\S*\/\S*)/)
            .map((bit, j) =>
              j % 2 === 1 ? bit : bit.replace(SNAKE_KEY, (key) => (known(key) ? keyWords(key) : key)),
            )
            .join(''),
    )
    .join('');
  const capital = words.charAt(0).toUpperCase() + words.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

// The message the user reads for a failure: the page's own sentence for a
// refusal it has words for (found from what the refusal is about, never in
// its text), else the failure's text as a sentence, or as a technical note
// for a failure of the system or of the page itself.
export function friendly_error_text(text: string | null | undefined, refusal?: Refusal | null): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '' && !refusal?.rule) return '';
  if (CONNECTION_TEXTS.has(trimmed)) return NOT_ANSWERING;
  if (refusal?.rule === NO_KEY_RULE) return NO_KEY;
  if (refusal?.rule === STALE_KEY) return RESTARTED;
  if (refusal?.rule === PLAN_NEWER) {
    const words = refusalWords(refusal) ?? '';
    CANNOT_MEND.add(words);
    return words;
  }
  if (refusal?.field && PAGE_ARGUMENTS.has(refusal.field) && ARGUMENT_RULES.test(refusal.rule ?? '')) {
    return technical(trimmed);
  }
  const rest = withoutLayers(trimmed);
  if (refusal?.rule === SYSTEM_FAILURE) return technical(rest);
  const words = refusalWords(refusal);
  if (words !== null) return words;
  return asSentence(rest);
}

// Whether a refusal is of a record that no longer exists (deleted behind
// the page): a delete of it has nothing left to do, and a change of it
// cannot be stored whatever is tried again.
export function namesNothing(error: FrontendError): boolean {
  return error.refusal?.rule === 'not_found';
}

// The key of the field a refusal is about ("amount", "current_balance"), so
// a form can stand it under the field that sends that key; null when it
// names none, or a field inside a list's entry.
export function refusedKey(refusal: Refusal | null | undefined): string | null {
  const key = refusal?.field ?? '';
  return PLAIN_KEY.test(key) ? key : null;
}

// The form field a shown message names, so the form can mark it.
export function errorFieldLabel(text: string | null | undefined): string | null {
  const t = text ?? '';
  let best: string | null = null;
  let from = 0;
  for (;;) {
    const start = t.indexOf(' in the ', from);
    if (start < 0) break;
    const labelStart = start + ' in the '.length;
    // " field" must end a word: the next character is not a letter or digit.
    const fieldRe = / field(?![\p{L}\p{N}_])/gu;
    fieldRe.lastIndex = labelStart;
    const m = fieldRe.exec(t);
    if (m) {
      const label = t.slice(labelStart, m.index);
      if (best === null || label.length < best.length) best = label;
    }
    from = start + 1;
  }
  return best;
}

function frontendError(message: string, code: string, detail: string, refusal?: Refusal): FrontendError {
  const err: FrontendError = refusal ? { message, code, detail, refusal } : { message, code, detail };
  Object.defineProperty(err, FRONTEND_ERROR, { value: true, enumerable: false });
  return err;
}

// The page's one wording of a failed call: when nothing behind the bridge
// answered, or a back end of another start refused the page, the bridge's own
// sentence; else the back end's refusal in its own words, or, for a place
// that words its failures with a cause of its own, that (`otherwise`).
export function failureSaying(rejection: unknown, otherwise?: string): string {
  const { message } = toFrontendError(rejection);
  return message === NOT_ANSWERING || message === RESTARTED || message === NO_KEY
    ? message
    : (otherwise ?? message);
}

// A preview line that could not be worked out says so, with why: a back end
// that did not answer in time says that, never leaving the line blank.
export const couldNotWorkOut = (what: string, rejection: unknown) =>
  `The app could not work out ${what} (${toFrontendError(rejection).message}).`;

// `code` is the one the back end sent with the refusal: a refusal without one
// is a plain error whatever its text says; `refusal` what it is about, as sent.
export function makeCommandError(message: string, code: string = 'error', refusal?: Refusal): FrontendError {
  return frontendError(friendly_error_text(message, refusal), code, message, refusal);
}

// The back end rejects with its error record or a text, never with an Error:
// an Error out of the bridge means the call itself went nowhere (a fetch that
// no server answered, an answer that was not JSON).
export function bridgeFailure(error: Error): FrontendError {
  return frontendError(NOT_ANSWERING, 'error', error.message);
}

// Turns whatever the bridge rejected with into the one error shape views use.
// Views read a failure's text through it too (`toFrontendError(e).message`),
// whatever was thrown: an error of the page's own code keeps its message
// instead of turning into "{}" or "[object Object]".
export function toFrontendError(rejection: unknown): FrontendError {
  if (isFrontendError(rejection)) return rejection;
  if (rejection instanceof Error) return makeCommandError(rejection.message);
  if (typeof rejection === 'object' && rejection !== null && 'code' in rejection) {
    const r = rejection as { code: unknown; detail?: unknown };
    const message = r.detail === undefined || r.detail === null ? r.code : r.detail;
    return makeCommandError(
      asText(message),
      typeof r.code === 'string' ? r.code : 'error',
      refusalOf(rejection),
    );
  }
  if (typeof rejection === 'string') return makeCommandError(rejection);
  // Neither a record nor a text: no rejection of the back end's shape, so
  // nothing behind the bridge said what it is about; a failure of the system.
  return makeCommandError(asText(rejection), 'error', { rule: SYSTEM_FAILURE });
}

// What a rejection says its refusal is about: the keys the back end sends
// beside `code` and `detail`, each only when it has the type it is sent with.
function refusalOf(rejection: object): Refusal | undefined {
  const r = rejection as Record<string, unknown>;
  const text = (key: string) => (typeof r[key] === 'string' ? (r[key] as string) : undefined);
  const figures =
    typeof r.figures === 'object' && r.figures !== null && !Array.isArray(r.figures)
      ? (r.figures as Record<string, unknown>)
      : undefined;
  const refusal: Refusal = {};
  if (text('rule') !== undefined) refusal.rule = text('rule');
  if (text('field') !== undefined) refusal.field = text('field');
  if (text('kind') !== undefined) refusal.kind = text('kind');
  if (figures !== undefined) refusal.figures = figures;
  return Object.keys(refusal).length > 0 ? refusal : undefined;
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}
