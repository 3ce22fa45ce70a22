import { describe, expect, it } from 'vitest';
import type { ProjectionAnswer } from '../api/types';
import { accountColumns, firstMonths, formatMoney, monthLabel } from './months';

const month = (net: number) => ({ net_worth: net }) as never;

describe('firstMonths', () => {
  it('takes months in calendar order whatever the key order of the object', () => {
    const answer = {
      months: { '2027-01-01': month(3), '2026-11-01': month(1), '2026-12-01': month(2) },
    } as unknown as ProjectionAnswer;
    expect(firstMonths(answer, 2).map((r) => r.key)).toEqual(['2026-11-01', '2026-12-01']);
    expect(firstMonths(answer, 10)).toHaveLength(3);
  });

  it.each([
    ['no answer', null],
    ['no months', {} as ProjectionAnswer],
  ])('gives nothing for %s', (_name, answer) => {
    expect(firstMonths(answer, 12)).toEqual([]);
  });
});

describe('monthLabel', () => {
  it.each([
    ['2026-12-01', 'December 2026'],
    ['2027-01-01', 'January 2027'],
    ['2027-13-01', '2027-13-01'],
    ['2027-00-01', '2027-00-01'],
    ['soon', 'soon'],
  ])('%s → %s', (text, label) => {
    expect(monthLabel(text)).toBe(label);
  });
});

describe('formatMoney', () => {
  it.each([
    [1234.5, '$1,234.50'],
    [-1234.5, '-$1,234.50'],
    [0, '$0.00'],
    [-0.001, '$0.00'],
    [null, '—'],
    [undefined, '—'],
    [Number.NaN, '—'],
  ])('%s → %s', (amount, shown) => {
    expect(formatMoney(amount as number | null | undefined)).toBe(shown);
  });
});

describe('accountColumns', () => {
  it('orders accounts by id as numbers, not as texts', () => {
    const answer = { accounts: { '10': 'Savings', '9': 'Checking' } } as unknown as ProjectionAnswer;
    expect(accountColumns(answer)).toEqual([
      { id: '9', name: 'Checking' },
      { id: '10', name: 'Savings' },
    ]);
  });
});
