import { describe, expect, it } from 'vitest';
import type {
  AccountMonthAnswer,
  AccountRecord,
  ProjectionAnswer,
  ThisMonthAnswer,
  ThisMonthRow,
} from '../../api/records';
import {
  buildSections,
  completionArgs,
  forecastLastMonth,
  monthKind,
  sectionPending,
  rowLabel,
  sortRows,
  statusLine,
  summaryAccountIds,
  summaryChoices,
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
    // A section's count is the back end's, never the page's own.
    const counted = {
      ...answer,
      pending: { rows: 0, settled: 0, income: 0, outgo: 0, sections: { bills: 2 } },
    };
    expect(sectionPending(s[5], counted)).toBe('2 of 3 pending');
    expect(
      sectionPending(s[5], { ...counted, pending: { ...counted.pending, sections: { bills: 0 } } }),
    ).toBe('All done ✓');
    expect(sectionPending(s[4], counted)).toBeNull();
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

  // This month's counts and sums are the back end's `pending`, never the
  // rows added up in the page: the figures below are not the rows' sums.
  it.each([
    [
      'some rows settled',
      { rows: 8, settled: 2, income: 1234.5, outgo: 1855 },
      '2 of 8 settled +\u2060$1,234.50 · −\u2060$1,855.00 pending',
    ],
    ['every row settled', { rows: 8, settled: 8, income: 0, outgo: 0 }, 'All events settled ✓'],
    ['no row', { rows: 0, settled: 0, income: 0, outgo: 0 }, 'No events scheduled this month.'],
  ])('words this month with %s from the answer', (_, pending, want) => {
    expect(statusLine('current', '2026-12-01', { ...answer, pending })).toBe(want);
  });

  it('words the status line of other months by their kind', () => {
    expect(statusLine('next', '2027-01-01', answer)).toBe(
      '🌸 Forecast for January 2027 — click any event to edit',
    );
    expect(statusLine('past', '2026-11-01', answer)).toBe('◷ Historical record for November 2026');
  });
});

describe('summary card', () => {
  const everyday: AccountRecord = { id: 1, name: 'Everyday', type: 'checking', current_balance: 1000 };
  const line: AccountRecord = { id: 3, name: 'Line', type: 'line_of_credit', current_balance: 400 };
  const savings: AccountRecord = { id: 2, name: 'Savings', type: 'savings', current_balance: 1200 };
  const month = (m: Partial<AccountMonthAnswer>): AccountMonthAnswer => ({
    starting: 0,
    closing: 0,
    regular_income: 0,
    one_time_income: 0,
    regular_bills: 0,
    card_payments: 0,
    one_time_expenses: 0,
    transfers: 0,
    interest: 0,
    ...m,
  });
  // The back end's booking: the page adds the chosen accounts' figures.
  const answer: ThisMonthAnswer = {
    accounts: {
      '1': month({
        starting: 1000,
        regular_income: 2000,
        regular_bills: 500,
        card_payments: 80,
        line_payments: 25,
        transfers: -300,
        closing: 2120,
      }),
      '2': month({ starting: 1200, transfers: 300, interest: 6.25, closing: 1506.25 }),
      '3': month({ starting: -400, line_payments: -25, interest: -3.1, closing: -378.1 }),
    },
    bills: [
      { id: 1, display_amount: 500, moves: { '1': -500 } },
      { id: 4, display_amount: null, completed: false, pay_from_account_id: 1 },
    ],
    transfers: [
      {
        id: 9,
        label: 'Save',
        amount: 300,
        from_account_id: 1,
        to_account_id: 2,
        moves: { '1': -300, '2': 300 },
      },
      { id: 8, label: 'Done', amount: 50, completed: true, from_account_id: 1, to_account_id: 2, moves: {} },
    ],
  };

  const visa: AccountRecord = { id: 4, name: 'Visa', type: 'credit_card', current_balance: 900 };

  it('offers every account the month walks, cards and lines too', () => {
    const walked = { ...answer, accounts: { ...answer.accounts, '4': month({}) } };
    expect(summaryChoices(walked, [everyday, savings, line, visa]).map((a) => a.id)).toEqual([1, 2, 3, 4]);
    expect(summaryChoices(answer, [everyday, visa]).map((a) => a.id)).toEqual([1]);
  });

  it.each([
    ['the default in use', null, [line, everyday], 1, ['1']],
    ['a card as the only choice kept', ['4', '9'], [everyday, visa], 1, ['4']],
    ['no default in use: the first choice', ['9'], [line, everyday], null, ['3']],
    ['a default that is no choice: the first', null, [savings, everyday], 7, ['2']],
    ['nothing to choose', null, [], 1, []],
  ] as const)('chooses %s', (_, stored, choices, defaultId, ids) => {
    expect(summaryAccountIds(stored, choices, defaultId)).toEqual(ids);
  });

  it.each([
    [
      'Everyday',
      [everyday],
      {
        starting: 1000,
        regularIncome: 2000,
        regularBills: 500,
        cardPayments: 80,
        linePayments: 25,
        closing: 2120,
      },
      -300,
    ],
    ['both', [everyday, savings], { starting: 2200, interest: 6.25, closing: 3626.25 }, 0],
    [
      'the line',
      [line],
      {
        starting: -400,
        regularBills: 0,
        cardPayments: 0,
        linePayments: -25,
        interest: -3.1,
        closing: -378.1,
      },
      null,
    ],
  ] as const)('adds up the chosen accounts: %s', (_, chosen, figures, moved) => {
    const s = summaryOf(answer, [...chosen], 'current', 1);
    expect(s).toMatchObject(figures);
    // A transfer between two accounts left unchosen is no line of the walk.
    expect(s.transfers.map((t) => t.effect)).toEqual(moved === null ? [] : [moved]);
  });

  it('lists a paused transfer under either account it names, and under no other', () => {
    const paused = {
      id: 7,
      label: 'Paused',
      amount: 0,
      reason: 'paused',
      from_account_id: 1,
      to_account_id: 2,
    };
    const listed = (chosen: AccountRecord[]) =>
      summaryOf({ ...answer, transfers: [paused] }, chosen, 'current', 1).transfers.map((t) => t.skipped);
    expect(listed([everyday])).toEqual([true]);
    expect(listed([savings])).toEqual([true]);
    expect(listed([line])).toEqual([]);
  });

  it('counts a payment of no known amount that the chosen accounts make', () => {
    const unknown = (bill: ThisMonthRow, chosen: AccountRecord[], defaultId: number | null) =>
      summaryOf({ ...answer, bills: [bill] }, chosen, 'current', defaultId).unknownAmounts;
    const paid = { id: 4, display_amount: null, completed: false, pay_from_account_id: 1 };
    expect(unknown(paid, [everyday], 1)).toBe(1);
    expect(unknown(paid, [savings], 1)).toBe(0);
    // No payer: the account the forecast charges in its place.
    const noPayer = { ...paid, pay_from_account_id: null };
    expect(unknown(noPayer, [everyday], 1)).toBe(1);
    expect(unknown(noPayer, [savings], 1)).toBe(0);
    expect(unknown(noPayer, [savings], 2)).toBe(1);
    expect(unknown({ ...noPayer, pay_to_account_id: 4 }, [visa], 1)).toBe(1);
  });

  it("gives a past month no balance: today's would pass for the month's own", () => {
    const past = {
      ...answer,
      accounts: { '1': month({ starting: null, closing: null, regular_bills: 600 }) },
    };
    const s = summaryOf(past, [everyday], 'past', 1);
    expect(s).toMatchObject({ starting: null, closing: null, regularBills: 600 });
    expect(s.transfers.map((t) => t.id)).toEqual([9, 8]);
  });
});
