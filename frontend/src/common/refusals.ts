// Input the forms refuse before anything is sent, in the sentences the user
// reads when the back end refuses the same input, so one mistake gets one
// wording whichever side catches it.
import { refusalWords } from '../api/errors';

export const NAME_MISSING = refusalWords({ rule: 'required', field: 'name' }) ?? '';

// The back end answers a negative amount of a bill, a one-time item or an
// income stream with one text, whose sentence speaks of money going out;
// income gets the same advice with its own reason.
const MINUS_ON_OUTGO = refusalWords({ rule: 'negative', field: 'amount' }) ?? '';
const MINUS_ON_INCOME =
  'Type the amount without a minus sign. Merivane already knows that income is money coming in.';

export type MoneyWay = 'in' | 'out';

export function minusSignRefusal(amount: number, way: MoneyWay): string | null {
  if (amount >= 0) return null;
  return way === 'in' ? MINUS_ON_INCOME : MINUS_ON_OUTGO;
}

// The back end's limits on what it keeps, known here so a form refuses what
// the back end would before anything is sent (limits.test.ts reads them from
// the back end's sources). No amount further from 0 than this, whichever
// field holds it, refused with a single text:
export const LARGEST_AMOUNT = 1e12;
// A label or a name (of a bill, an income stream, a transfer, an account, a
// milestone, a scenario, a what-if session) has at most this many characters:
export const LONGEST_NAME = 200;
// A note or a description has at most this many:
export const LONGEST_NOTE = 10_000;
// The forecast ends after this year and at most this many years after it:
export const FURTHEST_YEARS_AHEAD = 100;
export const AMOUNT_TOO_LARGE = refusalWords({ rule: 'too_large', field: 'amount' }) ?? '';

export const END_BEFORE_START = refusalWords({ rule: 'end_before_start', field: 'end_month' }) ?? '';

// Months as the month inputs hold them ("YYYY-MM"); an empty end means the
// item goes on, and an item may end in the month it starts.
export function endMonthRefusal(startYm: string, endYm: string): string | null {
  if (startYm === '' || endYm === '') return null;
  return endYm.slice(0, 7) < startYm.slice(0, 7) ? END_BEFORE_START : null;
}

export function nameRefusal(name: string): string | null {
  return name.trim() === '' ? NAME_MISSING : null;
}
