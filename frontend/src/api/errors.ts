// Every failure a view sees is one of these: `message` is what the user reads,
// `code` is what a view may branch on, `detail` is the back end's text as sent.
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

// The same two substrings, in the same order, as the back end uses to build
// its CommandError code, so a bare-text rejection gets the code a structured
// one would have carried for the same message.
export function errorCodeOf(text: string | null | undefined): ErrorCode {
  const t = text ?? '';
  if (t.includes('confirm_required')) return 'confirm_required';
  if (t.includes("below the cards' combined minimum payments")) return 'budget_below_minimum';
  return 'error';
}

const AMOUNT_SENTENCE = 'Type an amount in the Amount field, for example 120.00.';

// Keys are the back end's body validation texts, matched word for word; the
// back end returns them unprefixed precisely so this table can find them.
export const FRIENDLY_TEXTS: ReadonlyMap<string, string> = new Map([
  ['label required', 'Type a short name in the Label field.'],
  ['name required', 'Type a name in the Name field.'],
  ['amount required', AMOUNT_SENTENCE],
  ['default_amount required', AMOUNT_SENTENCE],
  ['amount must be a number', AMOUNT_SENTENCE],
  [
    'amount must be non-negative',
    'Type the amount without a minus sign. Merivane already knows that a bill is money going out.',
  ],
  ['start_month required', 'Choose a month in the Start month field.'],
  ['effective_month required', 'Choose the month when the new amount starts.'],
  ['planned_month required', 'Choose the month this is planned for.'],
  ['month required', 'Choose a month.'],
  ['switch_month required', 'Choose the month to switch to this scenario.'],
  ['stop_month required', 'Choose the month when this bill stops.'],
  ['cutoff_month required', 'Choose the month when this income stops.'],
  ['end_month must be after start_month', 'The end month must be after the start month.'],
  ['end_month must not be before start_month', "The end month can't be before the start month."],
  ['amount is too large', 'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.'],
]);

const LEADING_PREFIX = /^(?:invalid|error):\s*/i;
// A lower-case word of the system's own ("open", "sqlite_step") followed by a
// blank marks a technical message; a name followed by a colon does not.
const TECHNICAL_TEXT = /^\p{Ll}[\p{Ll}0-9_]*\s/u;

// Writers' rule checks arrive behind the command's name ("create_bill:
// invalid: amount must be non-negative"); only such a text whose rest is one
// of the table's is looked up without that prefix.
const COMMAND_INVALID_PREFIX = /^(?!invalid:|error:)[a-z][a-z0-9_]*: invalid: /;

export function friendly_error_text(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  const stripped = trimmed.replace(LEADING_PREFIX, '');
  const sentence =
    FRIENDLY_TEXTS.get(stripped) ?? FRIENDLY_TEXTS.get(trimmed.replace(COMMAND_INVALID_PREFIX, ''));
  if (sentence !== undefined) return sentence;
  if (TECHNICAL_TEXT.test(stripped)) {
    return `Merivane could not save this. Please try again. (Technical detail \u2013 ${stripped})`;
  }
  return trimmed;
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

export function makeCommandError(message: string, code?: string): FrontendError {
  const err = {
    message: friendly_error_text(message),
    code: code ?? errorCodeOf(message),
    detail: message,
  };
  Object.defineProperty(err, FRONTEND_ERROR, { value: true, enumerable: false });
  return err;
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
    return makeCommandError(asText(message), r.code as string);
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
