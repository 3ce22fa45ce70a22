import commandTable from '../../../tools/merivane-cmd/commands.json';
import { REGISTERED_FORMS } from '../common/fieldRegistry';
import { formatMoney } from '../common/format';

// Every failure a view sees is one of these: `message` is what the user reads,
// `code` is what a view may branch on, `detail` is the back end's text as sent.
// The back end sets the code where the refusal is made and sends it with the
// rejection; a text is never searched for one, since it may hold a label or a
// month the user typed.
export type ErrorCode = 'confirm_required' | 'budget_below_minimum' | 'error';

export interface FrontendError {
  message: string;
  code: string;
  detail: string;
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

// The bridge refuses a page that holds an address of an earlier start (each
// start prints a new one): trying again from this page cannot help.
export const RESTARTED =
  'Merivane was restarted, so this page no longer reaches it. Open the new address Merivane printed when it started again.';

// The bridge refuses a page opened without the address Merivane printed: it
// holds no key at all (a page of an earlier start holds another one, which
// is RESTARTED). Trying again from this page cannot help either.
export const NO_KEY =
  "This page was opened without Merivane's key, so it cannot reach your plan. Open the address Merivane printed when it started.";
// The bridge's refusal of such a page, word for word (tools/merivane-web).
const NO_KEY_REFUSAL =
  "forbidden: this page was opened without Merivane's key: open the address merivane-web printed";

// The back end's refusal of a plan file written by a newer version, as a
// sentence of its own (or, from an earlier release, behind whichever layer
// met it first: "open db: ", "settings: "): only an update of Merivane opens
// the file, so its own sentence is shown as it is.
const NEWER_PLAN =
  /(?:^|: )(this database \(schema v\d+\) is newer than this version of Merivane supports \(schema v\d+\)[^:]*)$/i;

// Whether a failure's sentence is one that trying again from this page cannot
// mend (a page of an earlier start, a plan of a newer version): no "Try
// again" is offered for it.
export function tryingAgainCannotHelp(message: string): boolean {
  return message === RESTARTED || message === NO_KEY || NEWER_PLAN.test(message);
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

const TOO_LONG = /^(\w+) must be at most ([\d,]+) characters long$/;

// The sentence of a refusal of a typed text (`detail`, the back end's or
// the client's text) for the field labelled `field`, or null when the
// refusal is of another kind.
export function textRefusalIn(detail: string | null | undefined, field: string): string | null {
  const rest = withoutLayers((detail ?? '').trim());
  const long = TOO_LONG.exec(rest);
  if (long) return tooLongIn(field, Number(long[2].replace(/,/g, '')));
  if (rest === 'label required') return blankLabelIn(field);
  if (rest === 'name required') return blankNameIn(field);
  return null;
}

// Keys are the back end's refusal texts with their layers' prefixes taken
// off ("create_bill: invalid: "), matched word for word. A text that is not
// here still reads as a sentence (see `asSentence`); these get better ones.
export const FRIENDLY_TEXTS: ReadonlyMap<string, string> = new Map([
  ['label required', blankLabelIn('Label')],
  ['name required', blankNameIn('Name')],
  ['label must be at most 200 characters long', tooLongIn('Label', 200)],
  ['name must be at most 200 characters long', tooLongIn('Name', 200)],
  ['notes must be at most 10000 characters long', tooLongIn('Notes', 10_000)],
  ['amount required', AMOUNT_SENTENCE],
  ['amount required (null = terminator)', AMOUNT_SENTENCE],
  ['default_amount required', AMOUNT_SENTENCE],
  ['amount must be a number', AMOUNT_SENTENCE],
  ['amount must be a number or null', AMOUNT_SENTENCE],
  [
    'amount must be non-negative',
    'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
  ],
  ['current_balance required', 'Type the balance.'],
  ['start_month required', 'Choose a month in the Start month field.'],
  ['effective_month required', 'Choose the month when the new amount starts.'],
  ['planned_month required', 'Choose the month this is planned for.'],
  ['month required', 'Choose a month.'],
  ['switch_month required', 'Choose the month to switch to this scenario.'],
  ['stop_month required', 'Choose the month when this bill stops.'],
  ['cutoff_month required', 'Choose the month when this income stops.'],
  ['end_month must be after start_month', 'The end month must be after the start month.'],
  ['end_month must not be before start_month', "The end month can't be before the start month."],
  [
    'end_month must be at most 100 years after start_month',
    'The end month can be at most 100 years after the start month.',
  ],
  ['amount is too large', 'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.'],
  [
    'projection_end_year cannot be in the past',
    'The forecast must end after this year. Choose next year or a later one.',
  ],
  ['statement amounts cannot be negative', 'Type the statement amounts without a minus sign.'],
  [
    'statement settlement applies only to pay-in-full credit cards',
    'Statement amounts apply only to a credit card that is paid in full each month.',
  ],
  ['give new_amount or percent, not both', 'Type a new amount or a percentage, not both.'],
  ['new_amount or percent required', 'Type a new amount or a percentage.'],
  ['attack_order required', PAYOFF_ORDER],
  ['attack_order must be a list', PAYOFF_ORDER],
  ['attack_order must be integers', PAYOFF_ORDER],
  ['mode is required', 'Choose how this card is paid each month.'],
  ['choose the account that pays this card first', 'Choose the account that pays this card first.'],
  ['autopay is not on for this card', 'Autopay is not on for this card. Turn it on first.'],
  ['Account is not a credit card', 'That account is not a credit card.'],
  [
    'One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not pay-in-full \u2014 with a payment bill)',
    'Check that each card has an active payment bill: a payoff plan takes open cards paid by their minimum or a fixed amount, not in full.',
  ],
  ['confirm_required', 'Please confirm this change first.'],
  ['open the address merivane-web printed', RESTARTED],
]);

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
]);

function keyWords(key: string): string {
  return KEY_WORDS.get(key) ?? key.replace(/_id$/, '').replace(/_/g, ' ');
}

const SNAKE_KEY = /\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\b/g;

const moneyText = (digits: string) => formatMoney(Number(digits.replace(/[$,]/g, '')));

const MONEY = String.raw`\$?(-?[\d,]+(?:\.\d+)?)`;

// Refusals that carry a value of their own, each with the sentence built
// from it. Tried in order, after the table.
// The back end's refusal of an id that names no record ("{kind} {id} not
// found", the kind in its own spelling).
const NAMES_NOTHING = /^([a-z][a-z_ ]*) \d+ not found$/;

const PATTERNS: readonly (readonly [RegExp, (...groups: string[]) => string])[] = [
  [/^account \d+ is closed$/, () => 'That account is closed. Choose an open account.'],
  [
    /^account \d+ is not a revolving account\b/,
    () => 'That account is not a credit card or a line of credit.',
  ],
  [
    /^account \d+ has no payment bill$/,
    () =>
      'That card has no payment bill yet. Choose how it is paid with “Change mode” on Accounts, which sets one up, then try again.',
  ],
  [
    /^(\d+) scheduled payment change\(s\) would be removed by this mode switch;/,
    (n) =>
      `This switch would remove ${n} scheduled payment change(s). Change the payment mode with “Change mode” on Accounts, which asks before removing them.`,
  ],
  [NAMES_NOTHING, (kind) => `That ${keyWords(kind)} no longer exists.`],
  [
    new RegExp(
      String.raw`^monthly budget ${MONEY} is below the cards' combined minimum payments \(?${MONEY}\)?$`,
    ),
    (budget, minimums) =>
      `A monthly budget of ${moneyText(budget)} is below the cards' combined minimum payments of ` +
      `${moneyText(minimums)}. Type at least ${moneyText(minimums)}.`,
  ],
  [
    /^projection_end_year cannot exceed (\d+)$/,
    (year) => `The forecast can run until ${year} at the latest. Choose ${year} or an earlier year.`,
  ],
  [
    /^an account's type can't be changed after it's created\b/,
    () => "An account's type can't be changed after it's created. Create a new account instead.",
  ],
  [/^bad (?:month|start_month|end_month): *$/, () => 'Choose a month.'],
  [
    /^bad (month|date|start_month|end_month): (.+?)(?: \((.+)\))?$/,
    (what, value, why) =>
      `“${value}” is not a ${what === 'date' ? 'date' : 'month'} Merivane can use` +
      `${why ? `: ${why}` : ''}. Choose ${what === 'date' ? 'a date' : 'a month'}.`,
  ],
  [/^not a date: (.+?) \(expected YYYY-MM-DD\)$/, (value) => `“${value}” is not a date. Choose a date.`],
  [/^(\w+) must be 1-31, got .*$/, (key) => `Choose a day from 1 to 31 for the ${keyWords(key)}.`],
  [
    /^(\w+) must be 1[-–]12(?:, got .*)?$/,
    (key) => `Choose a month from January to December for the ${keyWords(key)}.`,
  ],
  [/^(\w+) must be one of .*$/, (key) => `Choose a ${keyWords(key)} from the list.`],
  [/^(\w+) must be a whole number$/, (key) => `Type the ${keyWords(key)} as a whole number.`],
  [
    /^(\w+) must be at most ([\d,]+) characters long$/,
    (key, most) =>
      `Keep the ${keyWords(key)} to ${Number(most.replace(/,/g, '')).toLocaleString('en-US')} characters or fewer.`,
  ],
  [
    /^(\w+) must be a date \(YYYY-MM-DD\)$/,
    (key) => `Choose a day of the calendar for the ${keyWords(key)}.`,
  ],
  [
    /^(\w+) must be between (-?\d+%) and (-?\d+%) a year$/,
    (key, low, high) => `The ${keyWords(key)} must be between ${low} and ${high} a year.`,
  ],
  [
    /^(\w+) must be a number(?: or null)?$/,
    (key) => `Type the ${keyWords(key)} as a number, for example 120.00.`,
  ],
  [/^([a-z]\w*) required$/, (key) => requiredSentence(key)],
];

function requiredSentence(key: string): string {
  const words = keyWords(key);
  if (/(?:month|date|day|account|type|order|kind)$/.test(words)) return `Choose the ${words}.`;
  if (/(?:amount|balance|name|label|rate|percent)$/.test(words)) return `Type the ${words}.`;
  return `Fill in the ${words}.`;
}

// Failures of the system rather than of what the user typed: they are shown
// as such, with the text as it came, for a report.
const TECHNICAL =
  /^(?:sqlite|open |null$|\d+$|[{[]|load |projection load|prefs|settings:|user settings not initialised|unknown (?:change kind|deletion)|could not |the database file|schema |Command \S+ |nothing to start|HOME is not set|app_data_dir)/;

// The layers a refusal passes through each put their name in front of it
// ("update_settings: invalid: ..."); the user needs none of them. The
// database's "sqlite:" stays: it marks a technical failure.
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

// The back end's keys known here: those given words, those the known
// refusals name, and the columns the registered form fields are saved to.
const FIELD_KEYS: ReadonlySet<string> = new Set([
  ...KEY_WORDS.keys(),
  ...[...FRIENDLY_TEXTS.keys()].flatMap((text) => text.match(SNAKE_KEY) ?? []),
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
  ...[...FRIENDLY_TEXTS.keys()].map((text) => text.split(' ')[0]),
]);
const PAGE_ARGUMENTS: ReadonlySet<string> = new Set(
  (commandTable as { args: string[] }[]).flatMap((c) => c.args).filter((key) => !TYPED_KEYS.has(key)),
);
const ARGUMENT_REFUSAL = /^[a-z][a-z0-9_]*: (\w+) (?:required|must be )/;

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

export function friendly_error_text(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return '';
  if (CONNECTION_TEXTS.has(trimmed)) return NOT_ANSWERING;
  if (trimmed === NO_KEY_REFUSAL) return NO_KEY;
  const newer = NEWER_PLAN.exec(trimmed);
  if (newer) return asSentence(newer[1]);
  const rest = withoutLayers(trimmed);
  const sentence = FRIENDLY_TEXTS.get(rest);
  if (sentence !== undefined) return sentence;
  const argument = ARGUMENT_REFUSAL.exec(trimmed);
  if (argument && PAGE_ARGUMENTS.has(argument[1])) return technical(trimmed);
  if (TECHNICAL.test(rest)) return technical(rest);
  for (const [pattern, write] of PATTERNS) {
    const m = pattern.exec(rest);
    if (m) return write(...m.slice(1));
  }
  return asSentence(rest);
}

// Whether a refusal is of a record that no longer exists (deleted behind
// the page): a delete of it has nothing left to do, and a change of it
// cannot be stored whatever is tried again.
export function namesNothing(error: FrontendError): boolean {
  return NAMES_NOTHING.test(withoutLayers(error.detail.trim()));
}

// The key of the field a refusal is about ("amount must be non-negative",
// "current_balance required"), so a form can stand it under the field that
// sends that key; null when the text names none.
export function refusedKey(detail: string | null | undefined): string | null {
  const m = /^([a-z][a-z0-9_]*) (?:required|must|is too|cannot)\b/.exec(withoutLayers((detail ?? '').trim()));
  return m ? m[1] : null;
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

function frontendError(message: string, code: string, detail: string): FrontendError {
  const err = { message, code, detail };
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
// is a plain error whatever its text says.
export function makeCommandError(message: string, code: string = 'error'): FrontendError {
  return frontendError(friendly_error_text(message), code, message);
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
    return makeCommandError(asText(message), typeof r.code === 'string' ? r.code : 'error');
  }
  if (typeof rejection === 'string') return makeCommandError(rejection);
  return makeCommandError(asText(rejection));
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}
