// Pure helpers of the boot page's month table.
import type { ProjectionAnswer, ProjectionMonthAnswer } from '../api/types';

const MONTH_NAMES = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];

export interface MonthRow {
  key: string;
  month: ProjectionMonthAnswer;
}

// The answer's month keys are "YYYY-MM-01", so their text order is calendar
// order; sorting does not trust the object's own key order.
export function firstMonths(answer: ProjectionAnswer | null | undefined, count: number): MonthRow[] {
  const months = answer?.months ?? {};
  return Object.keys(months)
    .sort()
    .slice(0, Math.max(0, count))
    .map((key) => ({ key, month: months[key] }));
}

// "2026-12-01" → "December 2026"; text that is not a month is shown as it is.
export function monthLabel(monthText: string): string {
  const m = /^(\d{4})-(\d{2})/.exec(monthText);
  if (!m) return monthText;
  const index = Number(m[2]) - 1;
  if (index < 0 || index > 11) return monthText;
  return `${MONTH_NAMES[index]} ${m[1]}`;
}

const DOLLARS = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: 'USD',
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

// The back end writes null for an amount that is not finite.
export function formatMoney(amount: number | null | undefined): string {
  if (amount === null || amount === undefined || !Number.isFinite(amount)) return '—';
  // Avoid showing "-$0.00" for a tiny negative rounding remainder.
  const value = Object.is(Math.round(amount * 100), -0) ? 0 : amount;
  return DOLLARS.format(value);
}

// Account columns in id order (the order the accounts were made).
export function accountColumns(answer: ProjectionAnswer | null | undefined): { id: string; name: string }[] {
  const accounts = (answer?.accounts ?? {}) as Record<string, string>;
  return Object.entries(accounts)
    .map(([id, name]) => ({ id, name: String(name) }))
    .sort((a, b) => Number(a.id) - Number(b.id));
}
