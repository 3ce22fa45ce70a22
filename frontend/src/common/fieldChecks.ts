// The checks forms make on their own fields before anything is sent. Each
// problem carries the label of the field it is about, as `Field` draws it,
// so `FormError` writes the message under that field (tied to its input and
// with the focus in it) whatever the message's wording. Every form reads its
// amounts and labels through these, so one mistake gets one answer anywhere.
import { readMoney } from './format';
import { endMonthRefusal, minusSignRefusal, amountSizeRefusal, type MoneyWay } from './refusals';

export interface FieldProblem {
  // The field's label text, without its required mark.
  field: string;
  message: string;
}

export const isFieldProblem = (value: unknown): value is FieldProblem =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as FieldProblem).field === 'string' &&
  typeof (value as FieldProblem).message === 'string';

export interface AmountRule {
  // Which way the money goes when the kind of item already says so: a minus
  // sign would then turn it around, so it is refused.
  way?: MoneyWay;
  // What is said when the field is empty; without it an empty field passes
  // (the form sends no amount for it).
  missing?: string;
}

// "Type an amount in the Monthly payment field." (what = "an amount").
export const amountMissingText = (field: string, what = 'an amount') => `Type ${what} in the ${field} field.`;

export function amountProblem(field: string, text: string, rule: AmountRule = {}): FieldProblem | null {
  if (readMoney(text) === null) return rule.missing ? { field, message: rule.missing } : null;
  const message = (rule.way ? minusSignRefusal(text, rule.way) : null) ?? amountSizeRefusal(text);
  return message ? { field, message } : null;
}

// An account's balance: required, and with its sign (an overdrawn account is
// below 0; a card's credit has its own note).
export function balanceProblem(field: string, text: string): FieldProblem | null {
  return amountProblem(field, text, { missing: amountMissingText(field, 'the balance') });
}

// The back end keeps an empty text as a label, so a blank one is refused here.
export function labelProblem(field: string, text: string): FieldProblem | null {
  return text.trim() === '' ? { field, message: `Type a short name in the ${field} field.` } : null;
}

export function nameProblem(field: string, text: string): FieldProblem | null {
  return text.trim() === '' ? { field, message: `Type a name in the ${field} field.` } : null;
}

// Months as month pickers hold them ("YYYY-MM"); the problem stands under the end.
export function endMonthProblem(field: string, startYm: string, endYm: string): FieldProblem | null {
  const message = endMonthRefusal(startYm, endYm);
  return message ? { field, message } : null;
}

// The first problem, in the order the fields stand on the form.
export function firstProblem(...problems: (FieldProblem | null)[]): FieldProblem | null {
  return problems.find((p) => p !== null) ?? null;
}
