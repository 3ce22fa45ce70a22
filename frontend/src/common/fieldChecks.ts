// The one reader of what forms hold in their fields. Every money, number,
// month and date field is read through `readField` (or `readFields` for a
// whole form), which answers the value to send and, when the text cannot be
// taken as it stands, the problem: empty is never 0, a minus sign is refused
// where the money already goes one way, a required field can't be left empty,
// and a number stays inside its limits. Each problem carries the label of the
// field it is about, as `Field` draws it, so `FormError` writes the message
// under that field (tied to its input and with the focus in it) whatever the
// message's wording. One mistake gets one answer on every form.
import { blankLabelIn, blankNameIn } from '../api/errors';
import {
  AMOUNT_TOO_LARGE,
  endMonthRefusal,
  LARGEST_AMOUNT,
  minusSignRefusal,
  type MoneyWay,
} from './refusals';

export interface FieldProblem {
  // The field's label text, without its required mark.
  field: string;
  message: string;
  // The form's other refused fields, in the order they stand: a save marks
  // them all at once, so one mistake never hides the next.
  more?: FieldProblem[];
}

// All of a form's problems as one: the first, carrying the others in order
// (one per field); null when there are none.
function together(problems: readonly (FieldProblem | null | undefined)[]): FieldProblem | null {
  const all: FieldProblem[] = [];
  for (const p of problems) {
    if (!p) continue;
    for (const one of [p, ...(p.more ?? [])]) {
      if (!all.some((q) => q.field === one.field)) all.push({ field: one.field, message: one.message });
    }
  }
  if (all.length === 0) return null;
  const [first, ...rest] = all;
  return rest.length > 0 ? { ...first, more: rest } : first;
}

export const isFieldProblem = (value: unknown): value is FieldProblem =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as FieldProblem).field === 'string' &&
  typeof (value as FieldProblem).message === 'string';

// money: dollars and cents (a leading "$" is allowed); percent: a rate or a
// share typed as a percent (a trailing "%" is allowed); integer: a whole
// number; month: "YYYY-MM" as month pickers hold it, read as "YYYY-MM-01";
// date: "YYYY-MM-DD", a day the calendar has.
export type FieldKind = 'money' | 'percent' | 'integer' | 'month' | 'date';

export interface FieldRule {
  kind?: FieldKind;
  // An empty field is refused, with this text or the usual one; without it an
  // empty field reads as null (the form sends no value, or clears one).
  required?: true | string;
  // Which way the money goes when the kind of item already says so: a minus
  // sign would then turn it around, so it is refused.
  way?: MoneyWay;
  // Only an amount above 0 means anything (a payment, a move): an empty
  // field, 0 and a minus sign are refused, with this text or the usual one
  // (a minus sign with `minusRefused`, where that is what to say of it).
  positive?: true | string;
  minusRefused?: string;
  // A percent or a whole number may be below 0 (a yearly raise that is a
  // cut); without it a minus sign is refused. Money keeps its sign unless
  // `way`, `positive` or `min` say otherwise.
  signed?: true;
  // Inclusive limits of a number, and what is said outside them.
  min?: number;
  max?: number;
  outside?: string;
  // What a number of this field looks like, where its kind's usual example
  // would itself be refused (a year is no "12").
  example?: string;
}

export type FieldValue<R extends FieldRule> = R['kind'] extends 'month' | 'date' ? string : number;

export interface FieldRead<T> {
  value: T | null;
  problem: FieldProblem | null;
}

const MONTH = /^(\d{4})-(0[1-9]|1[0-2])(?:-01)?$/;
const DATE = /^(\d{4})-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;

// "2027-02-30" has the shape of a date but no day in the calendar.
function isCalendarDate(text: string): boolean {
  const m = DATE.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return d <= new Date(Date.UTC(y, mo, 0)).getUTCDate();
}

function missingText(field: string, kind: FieldKind): string {
  if (kind === 'month') return `Choose a month in the ${field} field.`;
  if (kind === 'date') return `Choose a date in the ${field} field.`;
  if (kind === 'money') return amountMissingText(field);
  return `Type a number in the ${field} field.`;
}

export const positiveText = (field: string) => `Type an amount larger than 0 in the ${field} field.`;

// The problem of a text that holds a value, or null. `minus`: the text was
// typed with a minus sign, which "-0" holds too although its value is 0.
function numberProblem(field: string, n: number, rule: FieldRule, minus = n < 0): string | null {
  const kind = rule.kind ?? 'money';
  if (rule.positive && minus && rule.minusRefused) return rule.minusRefused;
  if (rule.positive && !(n > 0)) return rule.positive === true ? positiveText(field) : rule.positive;
  if (rule.way) {
    const refused = minusSignRefusal(minus ? -1 : n, rule.way);
    if (refused) return refused;
  }
  if (minus && kind !== 'money' && !rule.signed && rule.min === undefined) return minusText(field);
  if (kind === 'money' && Math.abs(n) > LARGEST_AMOUNT) return AMOUNT_TOO_LARGE;
  // A yearly rate the plan can compound: from all of it gone to 1,000 %.
  if (kind === 'percent' && rule.min === undefined && rule.max === undefined && (n < -100 || n > 1000)) {
    return `Type a percent from ${rule.signed ? '-100' : '0'} to 1000 in the ${field} field.`;
  }
  // A field that starts at 0 or above takes no minus sign, "-0" included.
  const belowMin = rule.min !== undefined && (n < rule.min || (minus && rule.min >= 0));
  if (belowMin || (rule.max !== undefined && n > rule.max)) {
    return (
      rule.outside ?? `Type a number from ${rule.min ?? '…'} to ${rule.max ?? '…'} in the ${field} field.`
    );
  }
  return null;
}

export const minusText = (field: string) => `Type the ${field} without a minus sign.`;

// What a number of each kind looks like, for the sentence that refuses a text.
const EXAMPLE: Record<'money' | 'percent' | 'integer', string> = {
  money: 'Type an amount like 1,234.50.',
  percent: 'Type a percent like 4.5.',
  integer: 'Type a whole number like 12.',
};

// Plain numbers only: a minus sign, digits with commas only between groups of
// three, one decimal point ("+5" is not one, nor a sign or "$" alone); on
// money the minus and the "$" in either order ("$-5" is "-$5"). Nothing typed
// is dropped or changed: a text that is not such a number is refused as it
// stands, never read as some other number.
const DIGITS = /^(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d*)?$|^\.\d+$/;

type NumberText = { n: number; minus: boolean } | { unreadable: string } | null;

function readNumberText(
  raw: string,
  kind: 'money' | 'percent' | 'integer',
  example = EXAMPLE[kind],
): NumberText {
  let s = raw.replaceAll('\u2212', '-');
  if (s === '') return null;
  let minus = s.startsWith('-');
  if (minus) s = s.slice(1);
  if (kind === 'money' && s.startsWith('$')) {
    s = s.slice(1);
    if (!minus && s.startsWith('-')) {
      minus = true;
      s = s.slice(1);
    }
  }
  if (kind === 'percent' && s.endsWith('%')) s = s.slice(0, -1).trimEnd();
  // A sign, a "$" or a "%" alone holds no number: refused, never read as empty.
  if (!DIGITS.test(s)) return { unreadable: example };
  const decimals = s.includes('.') ? s.length - s.indexOf('.') - 1 : 0;
  if (kind === 'integer' && decimals > 0) return { unreadable: example };
  if (kind === 'money' && decimals > 2) {
    return { unreadable: `An amount has at most two digits after the point. ${example}` };
  }
  const n = (minus ? -1 : 1) * Number(s.replaceAll(',', ''));
  return Number.isFinite(n) ? { n: n === 0 ? 0 : n, minus } : { unreadable: example };
}

// A refusal of a text that holds a value, after the text it read.
export const typedText = (raw: string, message: string) => `You typed “${raw}”. ${message}`;

// The sentence refusing a text that is not a number shows what was read.
const unreadableText = (raw: string, advice: string) => `Merivane can't read “${raw}” as a number. ${advice}`;

export function readField<R extends FieldRule>(
  field: string,
  text: string | number | null | undefined,
  rule: R,
): FieldRead<FieldValue<R>> {
  const kind = rule.kind ?? 'money';
  const raw = typeof text === 'number' ? String(text) : (text ?? '').trim();
  // A refusal of something typed names what was read, so the user sees which
  // text it is about (a "−" pasted from a bank's page looks like a dash).
  const refuse = (message: string) => ({
    value: null,
    problem: {
      field,
      message: raw === '' || message.includes(`“${raw}”`) ? message : typedText(raw, message),
    },
  });
  let value: number | string | null;
  let minus = false;
  if (kind === 'month') {
    const m = MONTH.exec(raw);
    value = m ? `${m[1]}-${m[2]}-01` : null;
  } else if (kind === 'date') {
    if (raw !== '' && !isCalendarDate(raw)) {
      const shaped = DATE.test(raw) ? 'The calendar has no such day. ' : '';
      return refuse(`${shaped}Choose a date in the ${field} field.`);
    }
    value = raw === '' ? null : raw;
  } else {
    // A number a form holds already (not typed) is taken as it is.
    const read: NumberText =
      typeof text === 'number'
        ? Number.isFinite(text)
          ? { n: text, minus: text < 0 }
          : null
        : readNumberText(raw, kind, rule.example);
    if (read !== null && 'unreadable' in read) return refuse(unreadableText(raw, read.unreadable));
    value = read === null ? null : read.n;
    minus = read !== null && read.minus;
  }
  if (value === null) {
    if (rule.required) return refuse(rule.required === true ? missingText(field, kind) : rule.required);
    // Nothing in the field is not above 0 either.
    if (rule.positive) return refuse(rule.positive === true ? positiveText(field) : rule.positive);
    return { value: null, problem: null };
  }
  if (typeof value === 'number') {
    const message = numberProblem(field, value, rule, minus);
    if (message) return refuse(message);
  }
  return { value: value as FieldValue<R>, problem: null };
}

// One field of a form, in the order the fields stand: its label, its text
// and its rule.
export type FieldSpec = readonly [field: string, text: string | number | null | undefined, rule: FieldRule];

// A whole form's fields read at once: every value (null where empty), and the
// first problem in the order the fields are given, carrying the others.
export function readFields<const S extends Record<string, FieldSpec>>(
  spec: S,
): { values: { [K in keyof S]: FieldValue<S[K][2]> | null }; problem: FieldProblem | null } {
  const values: Record<string, unknown> = {};
  const problems: (FieldProblem | null)[] = [];
  for (const [key, [field, text, rule]] of Object.entries(spec)) {
    const read = readField(field, text, rule);
    values[key] = read.value;
    problems.push(read.problem);
  }
  return { values: values as { [K in keyof S]: FieldValue<S[K][2]> | null }, problem: together(problems) };
}

// "Type an amount in the Monthly payment field." (what = "an amount").
export const amountMissingText = (field: string, what = 'an amount') => `Type ${what} in the ${field} field.`;

// An account's balance: required, and with its sign (an overdrawn account is
// below 0; a card's credit has its own note).
export const balanceRule = (field: string): FieldRule => ({
  required: amountMissingText(field, 'the balance'),
});

// The back end keeps an empty text as a label, so a blank one is refused here.
export function labelProblem(field: string, text: string): FieldProblem | null {
  return text.trim() === '' ? { field, message: blankLabelIn(field) } : null;
}

export function nameProblem(field: string, text: string): FieldProblem | null {
  return text.trim() === '' ? { field, message: blankNameIn(field) } : null;
}

// A required choice (a drop-down, a set of radio buttons) left without one.
// Each is its own problem, so a save marks every blank choice at once, as it
// does every refused number.
export function choiceProblem(
  field: string,
  chosen: string | number | null | undefined,
  message: string,
): FieldProblem | null {
  return chosen === null || chosen === undefined || chosen === '' ? { field, message } : null;
}

// Months as month pickers hold them ("YYYY-MM"); the problem stands under the end.
export function endMonthProblem(field: string, startYm: string, endYm: string): FieldProblem | null {
  const message = endMonthRefusal(startYm, endYm);
  return message ? { field, message } : null;
}

// The first problem, in the order the fields stand on the form, carrying
// every other one.
export function firstProblem(...problems: (FieldProblem | null)[]): FieldProblem | null {
  return together(problems);
}
