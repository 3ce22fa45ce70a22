// Input the forms refuse before anything is sent, in the sentences the user
// reads when the back end refuses the same input, so one mistake gets one
// wording whichever side catches it.
import { friendly_error_text } from '../api/errors';
import { toNumber } from './format';

export const NAME_MISSING = friendly_error_text('name required');

// The back end answers a negative amount of a bill, a one-time item or an
// income stream with one text, whose sentence speaks of money going out;
// income gets the same advice with its own reason.
const MINUS_ON_OUTGO = friendly_error_text('amount must be non-negative');
const MINUS_ON_INCOME =
  'Type the amount without a minus sign. Merivane already knows that income is money coming in.';

export type MoneyWay = 'in' | 'out';

export function minusSignRefusal(amountText: string, way: MoneyWay): string | null {
  if (toNumber(amountText) >= 0) return null;
  return way === 'in' ? MINUS_ON_INCOME : MINUS_ON_OUTGO;
}

export function nameRefusal(name: string): string | null {
  return name.trim() === '' ? NAME_MISSING : null;
}
