import { describe, expect, it } from 'vitest';
import type { AccountRecord, ProjectionAnswer, ThisMonthAnswer, ThisMonthRow } from '../../api/records';
import {
  buildSections,
  completionArgs,
  forecastLastMonth,
  monthKind,
  paidOffBillIds,
  pendingCount,
  rowLabel,
  sortRows,
  statusLine,
  summaryAccountIds,
  summaryOf,
  tickMode,
  withinForecast,
} from './rules';

const projection = (months: Record<string, Record<string, number>>) =>
  ({
    months: Object.fromEntries(Object.entries(months).map(([m, b]) => [m, { account_balances: b }])),
  }) as unknown as ProjectionAnswer;

describe("the forecast's last month", () => {
  it.each([
    ['the held projection says', projection({ '2026-12-01': {}, '2027-01-01': {} }), 2066, '2027-01-01'],
    ['without one, January of the end year', null, 2066, '2066-01-01'],
    ['an end year not after this one runs to next January', null, 2026, '2027-01-01'],
    ['no settings: forty years on', null, undefined, '2066-01-01'],
  ])('%s', (_, p, endYear, want) => {
    expect(forecastLastMonth(p, endYear, '2026-12-01')).toBe(want);
  });

  it.each([
    ['2066-01-01', '2066-01-01'],
    ['2066-12-01', '2066-01-01'],
    ['2065-12-01', '2065-12-01'],
    ['2019-01-01', '2019-01-01'],
  ])('%s is shown as %s', (month, want) => {
    expect(withinForecast(month, '2066-01-01')).toBe(want);
  });
});

describe('ticks by kind of month', () => {
  it.each([
    ['2026-11-01', 'past', false, 'none'],
    ['2026-12-01', 'current', false, 'direct'],
    ['2027-01-01', 'next', false, 'ask'],
    ['2027-02-01', 'future', false, 'locked'],
    ['2027-02-01', 'future', true, 'ask'],
    ['2026-11-01', 'past', true, 'none'],
  ])('%s', (month, kind, unlocked, mode) => {
    expect(monthKind(month, '2026-12-01')).toBe(kind);
    expect(tickMode(monthKind(month, '2026-12-01'), unlocked)).toBe(mode);
  });

  it.each([
    ['transfer', { id: 1, amount: 200, occurrence: null }, { occurrence: 0, amount: 200 }],
    ['bill', { id: 1, display_amount: 90 }, { occurrence: 0, amount: null }],
    ['income', { id: 1, amount: 1000, occurrence: 2 }, { occurrence: 2, amount: null }],
  ] as const)('a %s is completed with', (type, row, want) => {
    expect(completionArgs(type, row as ThisMonthRow)).toEqual(want);
  });

  // The amount a card works out is gone once the month is past: the tick keeps it.
  it.each([
    ['its worked-out amount', { id: 1, display_amount: 82.5, default_amount: 0 }, 82.5],
    ['no amount when none is known', { id: 1, display_amount: null, default_amount: 0 }, null],
  ])('a payment its card works out is completed with %s', (_, row, want) => {
    expect(completionArgs('bill', row as ThisMonthRow, true)).toEqual({ occurrence: 0, amount: want });
  });
});

describe('rows and sections', () => {
  const accounts: AccountRecord[] = [
    { id: 1, name: 'Everyday', type: 'checking' },
    { id: 2, name: 'Card', type: 'credit_card', cc_payment_type: 'minimum' },
    { id: 3, name: 'Line', type: 'line_of_credit' },
    { id: 4, name: 'Full card', type: 'credit_card', cc_payment_type: 'full' },
  ];
  const answer: ThisMonthAnswer = {
    income_streams: [{ id: 1, label: 'Salary', amount: 1000, occurrence: 1 }],
    bills: [
      { id: 10, label: 'rent', default_amount: 1500 },
      { id: 11, label: 'Card payment', display_amount: 50, pay_to_account_id: 2, is_auto_generated: 1 },
      { id: 12, label: 'Auto fee', display_amount: 5, is_auto_generated: 1 },
      { id: 13, label: 'Gym', default_amount: 40, completed: true },
    ],
    one_time_income: [],
    one_time_expenses: [{ id: 5, label: 'Repair', amount: 300 }],
    transfers: [
      { id: 7, label: 'Save', amount: 0, reason: 'paused' },
      { id: 8, label: 'Move', amount: 100, completed: true },
    ],
  };
  const byName = { key: 'label', dir: 'asc' } as const;

  it('orders the six sections and the bills', () => {
    const s = buildSections(answer, accounts, byName, false);
    expect(s.map((x) => x.title)).toEqual([
      'Income',
      'Credit cards and credit lines',
      'One-time income',
      'One-time expenses',
      'Transfers',
      'Bills',
    ]);
    expect(s[5].rows.map((r) => r.id)).toEqual([12, 13, 10]);
    expect(pendingCount(s[4])).toBe(0);
  });

  it('keeps only the one-time sections under the filter', () => {
    expect(buildSections(answer, accounts, byName, true).map((x) => x.key)).toEqual([
      'one_time_income',
      'one_time_expenses',
    ]);
  });

  it('sorts by lower-case label or amount, equal keys in order', () => {
    const rows: ThisMonthRow[] = [
      { id: 1, label: 'b', amount: 5 },
      { id: 2, label: 'A', default_amount: 5 },
      { id: 3, label: null, display_amount: 1 },
    ];
    expect(sortRows(rows, byName).map((r) => r.id)).toEqual([3, 2, 1]);
    expect(sortRows(rows, { key: 'amount', dir: 'asc' }).map((r) => r.id)).toEqual([3, 1, 2]);
    expect(sortRows(rows, { key: 'amount', dir: 'desc' }).map((r) => r.id)).toEqual([1, 2, 3]);
  });

  it('names paychecks and dated rows', () => {
    expect(rowLabel({ id: 1, label: 'Salary', occurrence: 2 })).toBe('Salary — Paycheck 2 of 2');
    expect(rowLabel({ id: 1, label: 'Rent' })).toBe('Rent');
  });

  it('hides the payments of debts paid off in a future month only', () => {
    const bills: ThisMonthRow[] = [
      { id: 1, pay_to_account_id: 2 },
      { id: 2, pay_to_account_id: 3 },
      { id: 3, pay_to_account_id: 4 },
      { id: 4 },
    ];
    const p = projection({ '2027-03-01': { '2': 0, '3': -50, '4': 0 } });
    expect([...paidOffBillIds(bills, accounts, p, '2027-03-01', 'future')]).toEqual([1]);
    expect([...paidOffBillIds(bills, accounts, p, '2027-03-01', 'current')]).toEqual([]);
    expect([...paidOffBillIds(bills, accounts, p, '2027-04-01', 'future')]).toEqual([]);
  });

  // The month a card is cleared closes at 0 yet still charges its last
  // payment: that row must stay, or the checklist falls short of the summary.
  describe('keeps a paid-off debt payment the forecast still charges', () => {
    const month = '2027-04-01';
    const withCharge = (applied: Record<string, number>) =>
      ({
        months: { [month]: { account_balances: { '2': 0 }, bills_applied: applied } },
      }) as unknown as ProjectionAnswer;
    it.each([
      ['the row charges its last payment', [{ id: 1, pay_to_account_id: 2, display_amount: 150 }], {}, []],
      ['the forecast charges it', [{ id: 1, pay_to_account_id: 2, display_amount: 0 }], { '1': 150 }, []],
      ['it was ticked early', [{ id: 1, pay_to_account_id: 2, display_amount: 0, completed: 1 }], {}, []],
      [
        'one of its dated rows is charged',
        [
          { id: 1, pay_to_account_id: 2, display_amount: 150, occurrence: 1 },
          { id: 1, pay_to_account_id: 2, display_amount: 0, occurrence: 2 },
        ],
        {},
        [],
      ],
      ['nothing is charged', [{ id: 1, pay_to_account_id: 2, display_amount: 0 }], { '1': 0 }, [1]],
    ] as const)('%s', (_, bills, applied, hidden) => {
      const rows = bills as unknown as ThisMonthRow[];
      const p = withCharge(applied);
      expect([...paidOffBillIds(rows, accounts, p, month, 'future')]).toEqual(hidden);
      // What is left on screen adds up to what the summary charges.
      const shown = buildSections(
        { bills: rows },
        accounts,
        byName,
        false,
        paidOffBillIds(rows, accounts, p, month, 'future'),
      );
      const visible = shown
        .flatMap((s) => s.rows)
        .filter((r) => !r.completed)
        .reduce((t, r) => t + (r.display_amount ?? 0), 0);
      const summary = summaryOf({ bills: rows }, [accounts[0]], p, month, 'future', {
        accounts,
        fallback: accounts[0],
      });
      expect(visible).toBe(summary.regularBills + summary.cardPayments);
    });
  });

  it('words the status line by kind of month', () => {
    const s = buildSections(answer, accounts, byName, false);
    expect(statusLine('current', '2026-12-01', s)).toBe(
      '2 of 8 settled +\u2060$1,000.00 · −\u2060$1,855.00 pending',
    );
    expect(statusLine('next', '2027-01-01', s)).toBe(
      '🌸 Forecast for January 2027 — click any event to edit',
    );
    expect(statusLine('past', '2026-11-01', s)).toBe('◷ Historical record for November 2026');
    expect(statusLine('current', '2026-12-01', [])).toBe('No events scheduled this month.');
  });
});

describe('summary card', () => {
  const everyday: AccountRecord = { id: 1, name: 'Everyday', type: 'checking', current_balance: 1000 };
  const line: AccountRecord = { id: 3, name: 'Line', type: 'line_of_credit', current_balance: 400 };
  const savings: AccountRecord = {
    id: 2,
    name: 'Savings',
    type: 'savings',
    current_balance: 1200,
    interest_rate: 0.05,
  };
  const answer: ThisMonthAnswer = {
    income_streams: [{ id: 1, amount: 2000 }],
    bills: [
      { id: 1, display_amount: 500 },
      { id: 2, display_amount: 100, completed: true },
      { id: 3, display_amount: 80, is_auto_generated: 1 },
    ],
    transfers: [{ id: 9, label: 'Save', amount: 300, from_account_id: 1, to_account_id: 2 }],
  };
  const ledger = { accounts: [everyday, savings, line], fallback: everyday };

  it('defaults to the first checking account', () => {
    expect(summaryAccountIds(null, [line, everyday])).toEqual(['1']);
    expect(summaryAccountIds(['9'], [line])).toEqual(['3']);
  });

  it('walks the month when the projection lacks it', () => {
    const s = summaryOf(answer, [everyday], null, '2026-12-01', 'current', ledger);
    expect(s).toMatchObject({ starting: 1000, regularIncome: 2000, regularBills: 500, cardPayments: 80 });
    expect(s.transfers).toEqual([{ id: 9, label: 'Save', effect: -300, amount: 300, skipped: false }]);
    expect(s.closing).toBe(2120);
  });

  it('takes the projected closing when the projection has the month', () => {
    const p = projection({ '2026-12-01': { '1': 777 } });
    expect(summaryOf(answer, [everyday], p, '2026-12-01', 'current', ledger).closing).toBe(777);
  });

  it('counts a chosen line of credit against the start, as the projection does', () => {
    const s = summaryOf({}, [everyday, line], null, '2026-12-01', 'current', ledger);
    expect(s.starting).toBe(600);
    expect(s.closing).toBe(600);
  });

  it('starts a later month from the month before and adds savings interest', () => {
    const p = projection({ '2027-01-01': { '2': 2400 } });
    const s = summaryOf({}, [savings], p, '2027-02-01', 'future', ledger);
    expect(s.starting).toBe(2400);
    expect(s.interest).toBe(10);
    expect(s.closing).toBe(2410);
  });

  it("takes the interest the forecast paid on the month's end, so the lines add up to the closing", () => {
    // 10,000 at 5 %: 3,000 comes in, and the forecast pays rate / 12 on the
    // 13,000 the month ends with, closing at 13,054.17.
    const saver = { ...savings, interest_rate: 0.05 };
    const p = projection({ '2027-01-01': { '2': 10000 }, '2027-02-01': { '2': 13054.17 } });
    const paid = { income_streams: [{ id: 1, amount: 3000, deposit_account_id: 2 }] };
    const s = summaryOf(paid, [saver], p, '2027-02-01', 'future', ledger);
    expect(s).toMatchObject({ starting: 10000, regularIncome: 3000, interest: 54.17, closing: 13054.17 });
    expect(Number(((s.starting ?? 0) + s.regularIncome + s.interest).toFixed(2))).toBe(s.closing);
  });

  // Each account pays its own bills and takes its own income: every line
  // counts only what moves in or out of the chosen accounts, so the lines
  // walk from their starting balance to their closing for any choice.
  describe('counts only what moves through the chosen accounts', () => {
    const plain = { ...savings, interest_rate: 0 };
    const both: ThisMonthAnswer = {
      income_streams: [
        { id: 1, amount: 2000, deposit_account_id: 1 },
        { id: 2, amount: 100, deposit_account_id: 2 },
      ],
      one_time_income: [{ id: 1, amount: 70, deposit_account_id: 2 }],
      bills: [
        { id: 1, display_amount: 500 },
        { id: 2, display_amount: 50, pay_from_account_id: 2 },
        { id: 3, display_amount: 25, pay_from_account_id: 9, pay_to_account_id: 3 },
        { id: 4, display_amount: 40, pay_from_account_id: 1, pay_to_account_id: 2 },
      ],
      one_time_expenses: [{ id: 1, amount: 600, pay_from_account_id: 2 }],
      transfers: [{ id: 9, label: 'Save', amount: 300, from_account_id: 1, to_account_id: 2 }],
    };
    const books = { accounts: [everyday, plain, line], fallback: everyday };
    it.each([
      ['Everyday', [everyday], [2000, 0, 500, 0, -300], 2200],
      ['Savings', [plain], [100, 70, 50, 600, 300], 1020],
      ['both', [everyday, plain], [2100, 70, 550, 600, 0], 3220],
      // A bill from an account that is gone charges nobody and still pays
      // the line down; one between two asset accounts moves nothing.
      ['the line', [line], [0, 0, -25, 0, 0], -375],
    ] as const)('%s', (_, chosen, [income, oneTimeIn, billsOut, oneTimeOut, moved], closing) => {
      const s = summaryOf(both, [...chosen], null, '2026-12-01', 'current', books);
      expect([s.regularIncome, s.oneTimeIncome, s.regularBills, s.oneTimeExpenses]).toEqual([
        income,
        oneTimeIn,
        billsOut,
        oneTimeOut,
      ]);
      expect(s.transfers.reduce((t, x) => t + x.effect, 0)).toBe(moved);
      expect(s.closing).toBe(closing);
    });
  });

  it('counts completed rows in a past month', () => {
    expect(summaryOf(answer, [everyday], null, '2026-11-01', 'past', ledger).regularBills).toBe(600);
  });

  it("gives a past month no balance: today's would pass for the month's own", () => {
    const p = projection({ '2026-12-01': { '1': 777, '2': 2400 } });
    const s = summaryOf(answer, [everyday, savings], p, '2026-11-01', 'past', ledger);
    expect(s).toMatchObject({ starting: null, closing: null, interest: 0, regularIncome: 2000 });
  });
});
