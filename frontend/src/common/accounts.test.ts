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
  it.each([
    [{ default_account_id: 5 }, 5],
    [{ default_account_id: 99 }, 2],
    [{ default_account_id: null }, 2],
    [null, 2],
  ])('settings %j → account %s', (settings, id) => {
    expect(defaultAccount(accounts, settings)?.id).toBe(id);
  });

  it('falls back to the lowest id that pays bills without a checking account, and to none', () => {
    expect(defaultAccount([accounts[0], accounts[2]], null)?.id).toBe(1);
    // A card or a line is never the fallback, as in the forecast.
    const debtsFirst = [
      { id: 1, name: 'Visa', type: 'credit_card' },
      { id: 2, name: 'Line', type: 'line_of_credit' },
      { id: 4, name: 'Rainy day', type: 'savings' },
    ];
    expect(defaultAccount(debtsFirst, null)?.id).toBe(4);
    expect(defaultAccount(debtsFirst.slice(0, 2), null)).toBeNull();
    expect(defaultAccount([], null)).toBeNull();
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
