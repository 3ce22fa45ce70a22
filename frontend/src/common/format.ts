// How money, months and dates are written and read everywhere on the page.
// Every text is US English whatever the machine's locale, so a plan reads the
// same on every machine and the tests can pin the exact texts.
import type { Maybe } from '../api/records';

export const MONTH_NAMES = [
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
] as const;
export const MONTH_SHORT = MONTH_NAMES.map((m) => m.slice(0, 3));

export const FREQUENCY_LABELS: Record<string, string> = {
  weekly: 'Weekly',
  every_2_weeks: 'Every 2 weeks',
  twice_a_month: 'Twice a month',
  monthly: 'Monthly',
  every_2_months: 'Every 2 months',
  quarterly: 'Quarterly',
  semiannual: 'Every 6 months',
  annual: 'Annual',
  when_planned: 'When you plan it',
};

// The one minus sign every amount on the page is written with, the
// typographic one; a typed or pasted one is read as a hyphen-minus.
export const MINUS = '\u2212';
// A minus and a dollar sign may each start a line, so a narrow column would
// put the sign above its digits: the word joiner between them keeps a
// signed amount on one line wherever it is drawn. It is not drawn, and
// readers of amounts skip it.
const SIGN = `${MINUS}\u2060`;

// Half away from zero, like the back end's round2, and never -0: Intl writes
// -0 as "-$0.00".
export function round2(value: number): number {
  const r = (Math.sign(value) * Math.round(Math.abs(value) * 100)) / 100;
  return r === 0 ? 0 : r;
}

// Built on first use: a page's first number or date format loads the locale
// data, which takes tens of milliseconds.
let formats: {
  short: Intl.NumberFormat;
  dollars: [Intl.NumberFormat, Intl.NumberFormat];
  payDate: Intl.DateTimeFormat;
} | null = null;
function intlFormats() {
  formats ??= {
    short: new Intl.NumberFormat('en-US', {
      style: 'currency',
      currency: 'USD',
      notation: 'compact',
      maximumFractionDigits: 1,
    }),
    // Whole and with cents, only for amounts past the reach of `dollarText`.
    dollars: [0, 2].map(
      (digits) =>
        new Intl.NumberFormat('en-US', {
          style: 'currency',
          currency: 'USD',
          minimumFractionDigits: digits,
          maximumFractionDigits: digits,
        }),
    ) as [Intl.NumberFormat, Intl.NumberFormat],
    payDate: new Intl.DateTimeFormat('en-US', { weekday: 'short', month: 'short', day: 'numeric' }),
  };
  return formats;
}

// "$1,234.56", "−$1,234.56", "$1,235": the text Intl.NumberFormat gives for US
// dollars with `digits` decimals (with SIGN for its hyphen), written here
// because the page's first drawing is full of amounts and the locale data
// would cost that drawing tens of milliseconds. As Intl does, it rounds the
// shortest decimal text of the value half away from zero; callers round to
// the digits shown first, so a value that shows as 0 has no minus.
function dollarText(value: number, digits: 0 | 2): string {
  const abs = Math.abs(value);
  // From 1e21 on, String() writes an exponent; below 1e-6 the value is 0 here.
  if (!(abs < 1e21)) return intlText(intlFormats().dollars[digits === 0 ? 0 : 1], value);
  const [int, frac = ''] = (abs < 1e-6 ? '0' : String(abs)).split('.');
  let kept = int + frac.slice(0, digits).padEnd(digits, '0');
  if (frac.length > digits && frac[digits] >= '5') {
    kept = (BigInt(kept) + 1n).toString().padStart(digits + 1, '0');
  }
  const whole = kept.slice(0, kept.length - digits);
  const text = `$${whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',')}${digits ? `.${kept.slice(-digits)}` : ''}`;
  return value < 0 && /[1-9]/.test(kept) ? `${SIGN}${text}` : text;
}

function intlText(format: Intl.NumberFormat, value: number): string {
  return format.format(value).replace('-', SIGN);
}

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function formatMoney(value: Maybe<number>, compact = false): string {
  if (!isNum(value)) return '—';
  const cents = round2(value);
  if (compact && Math.abs(cents) >= 1_000_000) return intlText(intlFormats().short, cents);
  return dollarText(cents, 2);
}

// Money coming in as a row or a summary line shows it: "+$120.00", the plus
// joined to the figure as the minus is, so the two never break apart.
export function formatIncoming(value: Maybe<number>): string {
  return isNum(value) ? `+\u2060${formatMoney(value)}` : formatMoney(value);
}

// Money going out as a row or a summary line shows it: "−$120.00" for 120
// going out, "$0.00" when nothing goes, and a negative amount (money that
// comes back) without a minus, so the sign always tells which way it moves.
export function formatOutgo(value: Maybe<number>): string {
  return isNum(value) ? formatMoney(-value) : formatMoney(value);
}

export function formatAxisMoney(value: Maybe<number>): string {
  if (!isNum(value) || Math.abs(value) < 0.5) return '$0';
  if (Math.abs(value) >= 1_000_000) return intlText(intlFormats().short, value);
  return dollarText(value, 0);
}

// Year and month (1-12) from the start of a "YYYY-MM…" text.
export function monthParts(month: Maybe<string>): { year: number; month: number } | null {
  const m = typeof month === 'string' ? /^(\d{4})-(\d{2})/.exec(month) : null;
  if (!m) return null;
  const mm = Number(m[2]);
  if (mm < 1 || mm > 12) return null;
  return { year: Number(m[1]), month: mm };
}

export function formatMonthLong(month: Maybe<string>): string {
  const p = monthParts(month);
  return p ? `${MONTH_NAMES[p.month - 1]} ${p.year}` : '—';
}

// "Mar 2027": the month picker's button and other short month mentions.
export function formatMonthShort(month: Maybe<string>): string {
  const p = monthParts(month);
  return p ? `${MONTH_SHORT[p.month - 1]} ${p.year}` : '';
}

export function formatMonthTick(month: Maybe<string>, every = 1): string {
  const p = monthParts(month);
  if (!p) return '';
  if (every >= 9) return String(p.year);
  return `${MONTH_SHORT[p.month - 1]} '${String(p.year).slice(-2)}`;
}

// "YYYY-MM-DD" as a local date. `new Date("YYYY-MM-DD")` would read it as UTC
// midnight, which is the previous day west of Greenwich.
export function parseLocalDate(text: Maybe<string>): Date | null {
  const m = typeof text === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(text) : null;
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

// "YYYY-MM-DD" of a local date (today by default).
export function isoDate(date: Date = new Date()): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function formatPayDate(text: Maybe<string>): string {
  const d = parseLocalDate(text);
  return d ? intlFormats().payDate.format(d) : '';
}

// "March 6, 2027" from "YYYY-MM-DD"; empty for none.
export function formatDateLong(text: Maybe<string>): string {
  const d = parseLocalDate(text);
  return d ? `${MONTH_NAMES[d.getMonth()]} ${d.getDate()}, ${d.getFullYear()}` : '';
}

export function currentMonth(today: Date = new Date()): string {
  return `${today.getFullYear()}-${pad2(today.getMonth() + 1)}-01`;
}

export function monthToYm(month: Maybe<string>): string {
  return typeof month === 'string' ? month.slice(0, 7) : '';
}

export function ymToMonth(ym: Maybe<string>): string | null {
  return typeof ym === 'string' && ym !== '' ? `${ym}-01` : null;
}

// "YYYY-MM-01" of the month `count` months after `month` (negative goes back).
export function addMonths(month: string, count: number): string {
  const p = monthParts(month);
  if (!p) return month;
  const index = p.year * 12 + (p.month - 1) + count;
  return `${Math.floor(index / 12)}-${pad2((index % 12) + 1)}-01`;
}

// The twelve account colours, in the order accounts take them by id. Charts
// and tiles of one account share its colour, so the order must stay.
export const ACCOUNT_PALETTE = [
  '#3B82F6',
  '#EC4899',
  '#8B5CF6',
  '#F97316',
  '#06B6D4',
  '#84CC16',
  '#A16207',
  '#64748B',
  '#C026D3',
  '#92400E',
  '#6366F1',
  '#BE185D',
] as const;
export const SERIES_COLORS = {
  total_income: '#34D399',
  total_expenses: '#F87171',
  net_worth: '#F59E0B',
} as const;

export function accountColor(id: number | string): string {
  const n = Math.trunc(Number(id));
  if (!Number.isFinite(n)) return ACCOUNT_PALETTE[0];
  return ACCOUNT_PALETTE[(((n - 1) % 12) + 12) % 12];
}

const TYPE_RANK: Record<string, number> = {
  checking: 0,
  savings: 1,
  investment: 1,
  other: 3,
  credit_card: 4,
  line_of_credit: 5,
};

export function sortAccountsByType<T extends { type?: unknown }>(accounts: readonly T[]): T[] {
  const rank = (a: T) => TYPE_RANK[String(a.type)] ?? 6;
  // Array.prototype.sort is stable, so equal ranks keep the list's order.
  return [...accounts].sort((a, b) => rank(a) - rank(b));
}

// Whole calendar days from the balance's date to today; null when unreadable.
// Counted on calendar dates so a daylight-saving change cannot shift a day.
export function daysSince(balanceUpdatedAt: Maybe<string>, today: Date = new Date()): number | null {
  const d = parseLocalDate(typeof balanceUpdatedAt === 'string' ? balanceUpdatedAt.slice(0, 10) : null);
  if (!d) return null;
  const a = Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  const b = Date.UTC(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((b - a) / 86_400_000);
}

export function tendedToText(balanceUpdatedAt: Maybe<string>, today: Date = new Date()): string {
  const days = daysSince(balanceUpdatedAt, today);
  if (days === null) return 'never updated';
  // A date after today means the clock was set back; the balance is as fresh as it gets.
  if (days <= 0) return 'Tended to today';
  if (days === 1) return 'Tended to yesterday';
  if (days <= 3) return `Tended to ${days} days ago`;
  return `Needs attention — ${days} days ago`;
}

export function isStaleBalance(balanceUpdatedAt: Maybe<string>, today: Date = new Date()): boolean {
  const days = daysSince(balanceUpdatedAt, today);
  return days === null || days > 3;
}

export type SourceTone = 'user' | 'prune' | 'statement' | 'system';
const SOURCE_LABELS: Record<SourceTone, string> = {
  user: 'Your amount',
  prune: 'Prune plan',
  statement: 'Statement',
  system: 'Automatic',
};
export function sourceLabel(source: Maybe<string>): { label: string; tone: SourceTone } {
  const tone: SourceTone = source && source in SOURCE_LABELS ? (source as SourceTone) : 'user';
  return { label: SOURCE_LABELS[tone], tone };
}
