// The account a form falls back to when the user leaves "Default account" chosen.
import type { AccountRecord, SettingsRecord } from '../api/records';

// The year on whose 1 January the default forecast ends, as `project` runs
// it: the stored end year, or the year after `currentYear` once the calendar
// has reached the stored one (a year chosen as "next year" becomes the
// current year on New Year's Day). Null when the settings hold no year.
export function forecastEndYear(stored: unknown, currentYear: number): number | null {
  if (typeof stored !== 'number' || !Number.isInteger(stored)) return null;
  return stored > currentYear ? stored : currentYear + 1;
}

// The account the forecast charges a bill that names no payer, as the back
// end answers it with the settings (`default_account_in_use`): the page works
// out no fallback of its own. Null when the settings name none of `accounts`.
export function defaultAccount<A extends AccountRecord>(
  accounts: readonly A[],
  settings: SettingsRecord | null | undefined,
): A | null {
  const inUse = settings?.default_account_in_use;
  return accounts.find((a) => a.id === inUse) ?? null;
}

// The accounts that may be the default account or pay a card or credit line:
// the page offers these only (the back end refuses a debt there).
export const isBillPayType = (type: unknown) => type === 'checking' || type === 'savings';

// The accounts a bill may be paid from: every account but a credit card, which
// the back end refuses as a bill's payer. A payer already stored (a card an
// older plan holds) stays listed as the current value, so opening a form and
// saving it never swaps it for another account without a word: the back end
// then says why it is refused.
export function payerChoices<A extends { id: number; type?: unknown }>(
  accounts: readonly A[],
  current?: number | null,
): A[] {
  return accounts.filter((a) => a.type !== 'credit_card' || a.id === current);
}

export function defaultAccountLabelOf(account: AccountRecord | null): string {
  return account ? `Default account (${account.name})` : 'Default account';
}

export function accountName(accounts: readonly AccountRecord[], id: number | null | undefined): string {
  return accounts.find((a) => a.id === id)?.name ?? 'the account';
}

// An account's balance as every place shows it: what a card or a line of
// credit is owed stands below zero, and so does an overdrawn account.
export function shownBalance(account: Pick<AccountRecord, 'type' | 'current_balance'>): number {
  const b = typeof account.current_balance === 'number' ? account.current_balance : 0;
  const owing = account.type === 'credit_card' || (account.type === 'line_of_credit' && b > 0);
  return owing ? -Math.abs(b) : b;
}
