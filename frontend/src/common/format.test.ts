import { describe, expect, it } from 'vitest';
import {
  accountColor,
  addMonths,
  formatAxisMoney,
  formatIncoming,
  formatMoney,
  formatOutgo,
  round2,
  formatMonthLong,
  formatMonthTick,
  formatPayDate,
  isStaleBalance,
  monthToYm,
  parseLocalDate,
  sortAccountsByType,
  tendedToText,
  ymToMonth,
} from './format';

describe('formatMoney', () => {
  it.each([
    [-0.004, false, '$0.00'],
    [-0.005, false, '−\u2060$0.01'],
    [0.005, false, '$0.01'],
    [1234.5, false, '$1,234.50'],
    [-1234.5, false, '−\u2060$1,234.50'],
    [-0, false, '$0.00'],
    [2_500_000, true, '$2.5M'],
    [-1_240_000, true, '−\u2060$1.2M'],
    [999_999.99, true, '$999,999.99'],
    [2_500_000, false, '$2,500,000.00'],
    [null, false, '—'],
    [undefined, false, '—'],
    [Number.NaN, false, '—'],
    [Number.POSITIVE_INFINITY, false, '—'],
  ])('%s (compact %s) → %s', (value, compact, text) => {
    expect(formatMoney(value as number, compact)).toBe(text);
  });
});

// Money going out, as rows and summaries show it: one minus glyph, and none
// on a zero (a paid card's payment, a ticked row).
describe('formatOutgo', () => {
  it.each([
    [120, '−\u2060$120.00'],
    [0, '$0.00'],
    [-0, '$0.00'],
    [0.004, '$0.00'],
    [-50, '$50.00'],
    [null, '—'],
  ])('%s → %s', (value, text) => {
    expect(formatOutgo(value)).toBe(text);
  });
});

// Money coming in: the plus stays on the line of its figure, as the minus does.
describe('formatIncoming', () => {
  it.each([
    [4200, '+\u2060$4,200.00'],
    [0, '+\u2060$0.00'],
    [null, '—'],
  ])('%s → %s', (value, text) => {
    expect(formatIncoming(value)).toBe(text);
  });
});

// Amounts are written without Intl (see dollarText); its text must stay the
// one Intl gives (with the page's minus glyph), whatever the amount.
describe('dollar text agrees with Intl', () => {
  const intl = (digits: number) => {
    const f = new Intl.NumberFormat('en-US', {
      style: 'currency',
      currency: 'USD',
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
    return { format: (v: number) => f.format(v).replace('-', '\u2212\u2060') };
  };
  const cents = intl(2);
  const whole = intl(0);
  // A fixed walk over magnitudes, halves and near-halves, then a seeded spray.
  const amounts = [0, 0.01, 0.1, 0.5, 0.995, 1.005, 2.5, 999.995, 1000, 1234.565, 99_999.5, 999_999.99];
  for (let e = 0; e <= 16; e++)
    amounts.push(10 ** e - 0.01, 10 ** e + 0.49, 4.5 * 10 ** e, 123_456_789.125 % 10 ** e);
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  for (let i = 0; i < 2000; i++) amounts.push(next() * 10 ** Math.floor(next() * 17));
  const values = amounts.flatMap((a) => [a, -a]);

  it('formatMoney writes whole cents as Intl does', () => {
    for (const v of values) {
      const r = round2(v);
      expect(formatMoney(v), String(v)).toBe(cents.format(r));
    }
  });

  it('formatAxisMoney writes whole dollars as Intl does below a million', () => {
    for (const v of values) {
      if (Math.abs(v) < 0.5 || Math.abs(v) >= 1_000_000) continue;
      expect(formatAxisMoney(v), String(v)).toBe(whole.format(v));
    }
  });
});

describe('formatAxisMoney', () => {
  it.each([
    [0.4, '$0'],
    [-0.4, '$0'],
    [-0.6, '−\u2060$1'],
    [12_500, '$12,500'],
    [1_500_000, '$1.5M'],
    [null, '$0'],
  ])('%s → %s', (value, text) => {
    expect(formatAxisMoney(value as number)).toBe(text);
  });
});

describe('month texts', () => {
  it.each([
    ['2027-03-01', 'March 2027'],
    ['2027-12', 'December 2027'],
    [null, '—'],
    ['', '—'],
    ['2027-13-01', '—'],
  ])('formatMonthLong(%s) → %s', (month, text) => {
    expect(formatMonthLong(month)).toBe(text);
  });

  it.each([
    ['2027-03-01', 1, "Mar '27"],
    ['2027-03-01', 8, "Mar '27"],
    ['2027-03-01', 9, '2027'],
    [null, 1, ''],
  ])('formatMonthTick(%s, %s) → %s', (month, every, text) => {
    expect(formatMonthTick(month, every)).toBe(text);
  });

  it('turns form months into command months and back', () => {
    expect(monthToYm('2027-03-01')).toBe('2027-03');
    expect(monthToYm(null)).toBe('');
    expect(ymToMonth('2027-03')).toBe('2027-03-01');
    expect(ymToMonth('')).toBeNull();
    expect(addMonths('2026-11-01', 3)).toBe('2027-02-01');
    expect(addMonths('2027-01-01', -1)).toBe('2026-12-01');
  });

  it('reads a date text as a local date, not UTC midnight', () => {
    const d = parseLocalDate('2026-03-06');
    expect([d?.getFullYear(), d?.getMonth(), d?.getDate()]).toEqual([2026, 2, 6]);
    expect(parseLocalDate('2026-02-30')).toBeNull();
    expect(formatPayDate('2026-03-06')).toBe('Fri, Mar 6');
    expect(formatPayDate('')).toBe('');
  });
});

describe('accounts', () => {
  it('colours by id, wrapping every twelve', () => {
    expect(accountColor(1)).toBe('#3B82F6');
    expect(accountColor(13)).toBe('#3B82F6');
    expect(accountColor(12)).toBe('#BE185D');
    expect(accountColor(0)).toBe('#BE185D');
    expect(accountColor(-1)).toBe(accountColor(11));
  });

  it('orders by type, keeping list order within a rank', () => {
    const list = [
      { id: 1, type: 'credit_card' },
      { id: 2, type: 'investment' },
      { id: 3, type: 'mystery' },
      { id: 4, type: 'checking' },
      { id: 5, type: 'savings' },
      { id: 6, type: 'line_of_credit' },
      { id: 7, type: 'other' },
    ];
    expect(sortAccountsByType(list).map((a) => a.id)).toEqual([4, 2, 5, 7, 1, 6, 3]);
  });

  it('counts the age of a balance in calendar days', () => {
    const today = new Date(2026, 2, 10, 0, 30); // 10 March 2026, just after midnight
    const cases: [string | null, string, boolean][] = [
      ['2026-03-10 23:59:00', 'Tended to today', false],
      ['2026-03-09', 'Tended to yesterday', false],
      ['2026-03-07', 'Tended to 3 days ago', false],
      ['2026-03-06', 'Needs attention — 4 days ago', true],
      ['2026-03-12', 'Tended to today', false],
      ['2025-03-10', 'Needs attention — 365 days ago', true],
      [null, 'never updated', true],
      ['soon', 'never updated', true],
    ];
    for (const [date, text, stale] of cases) {
      expect(tendedToText(date, today), String(date)).toBe(text);
      expect(isStaleBalance(date, today), String(date)).toBe(stale);
    }
  });
});
