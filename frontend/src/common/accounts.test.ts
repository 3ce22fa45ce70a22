import { describe, expect, it } from 'vitest';
import {
  accountName,
  defaultAccount,
  defaultAccountLabelOf,
  forecastEndYear,
  payerChoices,
} from './accounts';

const accounts = [
  { id: 3, name: 'Visa', type: 'credit_card' },
  { id: 2, name: 'Joint', type: 'checking' },
  { id: 1, name: 'Rainy day', type: 'savings' },
  { id: 5, name: 'Main', type: 'checking' },
];

describe('forecastEndYear', () => {
  it.each([
    [2030, 2026, 2030],
    [2027, 2026, 2027],
    [2027, 2027, 2028],
    [2020, 2027, 2028],
    [null, 2027, null],
    [undefined, 2027, null],
    ['2030', 2027, null],
    [2030.5, 2027, null],
  ])('stored %j in %s → %j', (stored, year, end) => {
    expect(forecastEndYear(stored, year)).toBe(end);
  });
});

describe('defaultAccount', () => {
  // The back end answers which account is in use; the page only finds it.
  it.each([
    [{ default_account_id: 5, default_account_in_use: 5 }, 5],
    [{ default_account_id: null, default_account_in_use: 2 }, 2],
    [{ default_account_id: 99, default_account_in_use: 1 }, 1],
    [{ default_account_id: 5 }, undefined],
    [{ default_account_in_use: 42 }, undefined],
    [null, undefined],
  ])('settings %j → account %s', (settings, id) => {
    expect(defaultAccount(accounts, settings)?.id).toBe(id);
  });

  it('words the choice and names accounts', () => {
    expect(defaultAccountLabelOf(null)).toBe('Default account');
    expect(defaultAccountLabelOf(accounts[1])).toBe('Default account (Joint)');
    expect(accountName(accounts, 3)).toBe('Visa');
    expect(accountName(accounts, 42)).toBe('the account');
  });
});

describe('payerChoices', () => {
  const withLine = [...accounts, { id: 7, name: 'Line', type: 'line_of_credit' }];
  it.each([
    ['no payer yet', null, [2, 1, 5, 7]],
    ['a payer that pays bills', 5, [2, 1, 5, 7]],
    ['a card stored as the payer', 3, [3, 2, 1, 5, 7]],
    ['a payer no longer listed', 99, [2, 1, 5, 7]],
  ])('%s: %j', (_, current, ids) => {
    expect(payerChoices(withLine, current).map((a) => a.id)).toEqual(ids);
  });
});
