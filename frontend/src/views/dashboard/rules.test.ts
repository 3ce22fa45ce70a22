import { describe, expect, it } from 'vitest';
import type { AccountRecord, ProjectionAnswer, ProjectionMonthAnswer } from '../../api/records';
import {
  actualBalance,
  chartWindow,
  firstWindowEnd,
  forecastMonths,
  panZoom,
  cardPayoffMonth,
  payoffIndex,
  payoffIndexInWindow,
  projectedCell,
  reconcileColumns,
  resolveActiveSeries,
  showsCurrentSection,
  startingBalanceText,
  tableWindow,
  tileStatus,
} from './rules';

const acct = (id: number, type: string, extra: Partial<AccountRecord> = {}): AccountRecord => ({
  id,
  name: `A${id}`,
  type,
  ...extra,
});
const months = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => {
    const n = from + i;
    return `${2027 + Math.floor(n / 12)}-${String((n % 12) + 1).padStart(2, '0')}-01`;
  });

// The Visa's payment bill as the bill list answers it: marked the card's
// payment, charged 100 this month.
const visaPayment = {
  id: 7,
  pay_to_account_id: 2,
  parent_account_id: 2,
  is_payment_bill: true,
  display_amount: 100,
};

describe('tileStatus', () => {
  const today = new Date(2027, 2, 15); // 15 March 2027
  const noSchedules = new Map();
  it('in the order of its rules', () => {
    const card = acct(2, 'credit_card', { current_balance: 1200, interest_rate: 0.24 });
    expect(tileStatus(card, [], noSchedules, today).text).toBe('No payment scheduled →');
    const bill = visaPayment;
    // Without the forecast's month the page names no payoff of its own.
    expect(tileStatus(card, [bill], noSchedules, today).text).toBe('never updated');
    const scheduled = new Map([
      [7, [{ bill_id: 7, effective_month: '2027-03-01', amount: 250, one_month: 1 }]],
    ]);
    const full = { ...card, cc_payment_type: 'full' };
    expect(tileStatus(full, [{ ...bill, display_amount: 250 }], scheduled, today)).toMatchObject({
      text: 'Your amount · $250.00 this month',
      tone: 'schedule',
    });
    expect(tileStatus(full, [bill], noSchedules, today).text).toBe('Pays in full each month');
    const slow = { ...bill, display_amount: 20 };
    expect(tileStatus(card, [slow], noSchedules, today).text).toBe('never updated');
  });

  // The figure is the forecast's (the bill list's amount for this month), not
  // the schedule row's: a statement of 300 set up before the card's balance
  // was updated to 0 is charged nothing.
  it.each([
    ['the forecast charges less than the statement', 200, 'Statement · $200.00 this month'],
    ['the forecast charges nothing', 0, 'Pays in full each month'],
  ])('a statement row in force: %s', (_, charged, text) => {
    const full = acct(2, 'credit_card', { current_balance: 0, cc_payment_type: 'full' });
    const statement = new Map([
      [7, [{ bill_id: 7, effective_month: '2027-03-01', amount: 300, source: 'statement', one_month: 1 }]],
    ]);
    const bill = { ...visaPayment, display_amount: charged };
    expect(tileStatus(full, [bill], statement, today).text).toBe(text);
  });

  it("names the month the projection pays the card off, not today's payment carried forward", () => {
    const card = acct(2, 'credit_card', { current_balance: 1200, interest_rate: 0.24 });
    const bill = visaPayment;
    // The projected minimum shrinks with the balance: paid off in June 2029,
    // where 100 a month carried forward gives May 2028.
    const held = { answer: owing(2, '2027-03-01', 27), whole: true };
    expect(tileStatus(card, [bill], noSchedules, today, held)).toMatchObject({
      text: 'Paid off Jun 2029',
      tone: 'payoff',
    });
    // Never within the forecast: no payoff line, whatever today's payment would give.
    const never = { answer: owing(2, '2027-03-01', 40, 30), whole: true };
    expect(tileStatus(card, [bill], noSchedules, today, never).text).toBe('never updated');
  });

  it.each([
    ['2027-03-15', 'Tended to today', false],
    ['2027-03-12', 'Tended to 3 days ago', false],
    ['2027-03-11', 'Needs attention — 4 days ago', true],
    [null, 'never updated', true],
  ])('a checking account tended to on %s', (date, text, stale) => {
    const a = acct(1, 'checking', { balance_updated_at: date });
    expect(tileStatus(a, [], noSchedules, today)).toMatchObject({ text, stale });
  });
});

// A projection from `from` whose account `id` owes for `owingMonths` months
// and is at 0 after, `count` months in all (owingMonths + 1 by default).
function owing(id: number, from: string, owingMonths: number, count = owingMonths + 1): ProjectionAnswer {
  const months = Object.fromEntries(
    Array.from({ length: count }, (_, i) => {
      const y = Number(from.slice(0, 4)) + Math.floor((Number(from.slice(5, 7)) - 1 + i) / 12);
      const m = ((Number(from.slice(5, 7)) - 1 + i) % 12) + 1;
      return [
        `${y}-${String(m).padStart(2, '0')}-01`,
        { account_balances: { [id]: i < owingMonths ? -50 : 0 } },
      ];
    }),
  );
  return { months, chart_series: [] } as unknown as ProjectionAnswer;
}

describe('cardPayoffMonth', () => {
  const card = acct(2, 'credit_card', { current_balance: 1200, interest_rate: 0.24 });
  const bill = visaPayment;
  it.each([
    ['the whole projection reaches 0', { answer: owing(2, '2027-03-01', 5), whole: true }, '2027-08-01'],
    ['the whole projection never does', { answer: owing(2, '2027-03-01', 12, 12), whole: true }, null],
    ['a first window that reaches 0', { answer: owing(2, '2027-03-01', 5), whole: false }, '2027-08-01'],
    ['a first window that ends before', { answer: owing(2, '2027-03-01', 12, 12), whole: false }, null],
    // The page works out no pace of its own: without the forecast's month it names none.
    ['no projection', { answer: null, whole: true }, null],
    ['a projection without the card', { answer: owing(9, '2027-03-01', 5), whole: true }, null],
  ])('%s', (_, held, want) => {
    expect(cardPayoffMonth(card, bill, held)).toBe(want);
  });

  it('names none without a payment above 0', () => {
    const held = { answer: owing(2, '2027-03-01', 5), whole: true };
    expect(cardPayoffMonth(card, { ...bill, display_amount: 0 }, held)).toBeNull();
    expect(cardPayoffMonth(card, null, held)).toBeNull();
  });
});

describe('startingBalanceText', () => {
  it.each([
    ['checking', -200, '-200'],
    ['checking', 2500.5, '2500.5'],
    ['savings', 10.129, '10.13'],
    ['credit_card', -450.1, '450.1'],
    ['line_of_credit', 900, '900'],
    ['checking', null, '0'],
  ])('%s at %s', (type, balance, want) => {
    expect(startingBalanceText(acct(1, type, { current_balance: balance }))).toBe(want);
  });
});

describe('resolveActiveSeries', () => {
  const accounts = [acct(3, 'savings'), acct(5, 'checking'), acct(6, 'checking')];
  const ids = ['total_income', 'total_expenses', 'account_3', 'account_5', 'account_6'];
  it.each([
    ['a stored [] stays empty', [], []],
    ['a missing list takes the first checking account', null, ['account_5']],
    ['gone ids are dropped', ['account_9', 'account_3'], ['account_3']],
    ['a list emptied by deletions falls back', ['account_9'], ['account_5']],
    ['totals are kept', ['total_income'], ['total_income']],
  ])('%s', (_, stored, want) => {
    expect(resolveActiveSeries(stored, ids, accounts)).toEqual(want);
  });
  it('falls back to the first account when none is checking', () => {
    expect(resolveActiveSeries(null, ['account_3'], [acct(3, 'savings')])).toEqual(['account_3']);
  });
});

describe('chart window, pan and zoom', () => {
  const all = months(0, 36); // Jan 2027 … Dec 2029
  it.each([
    ['a range from the offset', 12, 0, null, { start: 0, end: 11 }],
    ['a panned range', 12, 5, null, { start: 5, end: 16 }],
    ['All from the offset', null, 24, null, { start: 24, end: 35 }],
    ['a zoom window', 24, 0, { start: '2027-03-01', end: '2027-08-01' }, { start: 2, end: 7 }],
    ['a zoom past the end', 24, 0, { start: '2029-10-01', end: '2030-04-01' }, { start: 33, end: 35 }],
  ])('%s', (_, range, offset, zoom, want) => {
    expect(chartWindow(all, range, offset, zoom)).toEqual(want);
  });

  it.each([
    [
      'right keeps six months',
      { start: '2027-03-01', end: '2027-08-01' },
      1,
      { start: '2027-04-01', end: '2027-09-01' },
    ],
    [
      'a year across the new year',
      { start: '2027-11-01', end: '2028-02-01' },
      12,
      { start: '2028-11-01', end: '2029-02-01' },
    ],
    [
      'stops at the first month',
      { start: '2027-02-01', end: '2027-05-01' },
      -12,
      { start: '2027-01-01', end: '2027-04-01' },
    ],
    [
      'stops at the last month',
      { start: '2029-06-01', end: '2029-11-01' },
      12,
      { start: '2029-07-01', end: '2029-12-01' },
    ],
  ])('panning a zoom: %s', (_, zoom, by, want) => {
    expect(panZoom(zoom, by, all)).toEqual(want);
  });

  it('gives the table the panned window', () => {
    expect(tableWindow(all, 12, 0, null)).toBeNull();
    expect(tableWindow(all, 12, 3, null)).toEqual({ start: '2027-04-01', end: '2028-03-01' });
    expect(tableWindow(all, null, 3, null)).toEqual({ start: '2027-04-01', end: '2029-12-01' });
  });
});

describe('firstWindowEnd', () => {
  // The chart's range from the current month and the table's range after it,
  // or the whole projection when that reaches the plan's last month anyway.
  it.each([
    ['1Y', 12, 2069, '2027-12-01'],
    ['2Y across a year', 24, 2069, '2028-12-01'],
    ['All', null, 2069, null],
    ['a horizon inside the range', 12, 2027, null],
    ['a horizon just after the range', 12, 2028, '2027-12-01'],
    ['the range ending on the last month', 13, 2028, null],
    ['no end year known', 12, null, null],
    ['an end year that is not a whole number', 12, 2030.5, null],
  ])('%s', (_, range, endYear, end) => {
    expect(firstWindowEnd('2026-12-01', range, endYear)).toBe(end);
  });

  it('holds every month the first drawing shows', () => {
    const end = firstWindowEnd('2027-03-01', 24, 2069)!;
    const shown = months(2, 25).filter((m) => m <= end);
    expect(chartWindow(shown, 24, 0, null)).toEqual({ start: 0, end: 23 });
    expect(forecastMonths(shown, '2027-03-01', 24, null)).toHaveLength(24);
  });
});

describe('balances table rows', () => {
  const all = months(0, 200);
  it.each([
    ['the range after the current month', 24, null, 24, '2027-04-01'],
    ['All shows 120', null, null, 120, '2027-04-01'],
    ['a window', 12, { start: '2027-01-01', end: '2027-06-01' }, 3, '2027-04-01'],
    ['a later window', 12, { start: '2028-01-01', end: '2028-12-01' }, 12, '2028-01-01'],
  ])('%s', (_, range, window, count, first) => {
    const rows = forecastMonths(all, '2027-03-01', range, window);
    expect(rows).toHaveLength(count);
    expect(rows[0]).toBe(first);
  });

  it('leaves out the current section for a window after this month', () => {
    expect(showsCurrentSection('2027-03-01', null)).toBe(true);
    expect(showsCurrentSection('2027-03-01', { start: '2027-03-01', end: '2027-09-01' })).toBe(true);
    expect(showsCurrentSection('2027-03-01', { start: '2027-04-01', end: '2027-09-01' })).toBe(false);
  });

  it('shows a full-pay card its payment due and debts negative today', () => {
    const row = {
      account_balances: { '2': -300, '1': 900 },
      bills_applied: { '7': 300, '8': 0 },
    } as unknown as ProjectionMonthAnswer;
    const full = acct(2, 'credit_card', { cc_payment_type: 'full' });
    expect(
      projectedCell(full, row, [
        { id: 7, pay_to_account_id: 2, parent_account_id: 2, is_payment_bill: true },
      ]),
    ).toEqual({
      kind: 'payment',
      value: 300,
    });
    expect(
      projectedCell(full, row, [
        { id: 8, pay_to_account_id: 2, parent_account_id: 2, is_payment_bill: true },
      ]),
    ).toEqual({
      kind: 'payment',
      value: null,
    });
    expect(projectedCell(acct(1, 'checking'), row, [])).toEqual({ kind: 'balance', value: 900 });
    expect(projectedCell(acct(4, 'checking'), row, [])).toEqual({ kind: 'balance', value: 0 });
    expect(actualBalance(acct(2, 'credit_card', { current_balance: 500 }))).toBe(-500);
    expect(actualBalance(acct(3, 'line_of_credit', { current_balance: -80 }))).toBe(-80);
    expect(actualBalance(acct(1, 'checking', { current_balance: -20 }))).toBe(-20);
  });

  it('keeps the columns in step with the accounts', () => {
    const accounts = [acct(1, 'checking'), acct(2, 'savings'), acct(3, 'credit_card')];
    expect(reconcileColumns(null, [], accounts)).toEqual({ columns: ['1', '2', '3'], hidden: [] });
    expect(reconcileColumns(['3', '9', '1'], ['2', '8'], accounts)).toEqual({
      columns: ['3', '1'],
      hidden: ['2'],
    });
    expect(reconcileColumns(['2'], [], accounts)).toEqual({ columns: ['2', '1', '3'], hidden: [] });
  });
});

describe('payoffIndexInWindow', () => {
  const months = ['2027-01-01', '2027-02-01', '2027-03-01', '2027-04-01', '2027-05-01'];
  it.each([
    ['inside a window from the first month', '2027-03-01', 0, 5, 2],
    ['inside a panned window', '2027-03-01', 1, 3, 1],
    ["at the window's first month, where no fall is seen", '2027-02-01', 1, 3, null],
    ['before the window', '2027-01-01', 1, 3, null],
    ['after the window', '2027-05-01', 0, 3, null],
    ['never', null, 0, 5, null],
  ])('%s', (_, payoff, start, length, want) => {
    expect(payoffIndexInWindow(months, payoff, start, length)).toBe(want);
  });
});

describe('payoffIndex', () => {
  it.each([
    ['paid off in the third month', [300, 100, 0, 0], 2],
    ['zero from the start', [0, 0, 0], null],
    ['never reaches 0', [300, 200, 100], null],
    ['first month 0 then rising', [0, 50, 0], 2],
  ])('%s', (_, values, want) => {
    expect(payoffIndex(values)).toBe(want);
  });
});
