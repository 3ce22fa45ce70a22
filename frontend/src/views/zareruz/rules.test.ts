import { beforeEach, describe, expect, it } from 'vitest';
import { readHarvestChartRange } from '../../storage';
import {
  copyColor,
  fundingAccounts,
  highestOffset,
  itemDetail,
  monthsBetween,
  netWorthPoints,
  newSessionColor,
  pannedOffset,
  sessionColor,
  shownPoints,
  stopRows,
  zoomAfterDrag,
} from './rules';

describe('session colours', () => {
  it('with three sessions a new one and a copy take the next two colours', () => {
    expect(newSessionColor(3)).toBe('#CA8A04');
    expect(copyColor(3)).toBe('#92400E');
  });

  it.each([
    [0, '#D97706', '#C2410C'],
    [7, '#78350F', '#D97706'],
    [8, '#D97706', '#C2410C'],
  ])('with %i sessions: new %s, copy %s (the palette wraps)', (count, fresh, copy) => {
    expect(newSessionColor(count)).toBe(fresh);
    expect(copyColor(count)).toBe(copy);
  });

  it('a stored colour wins; without one the place in the list picks it', () => {
    expect(sessionColor({ id: 1, label: 'a', color: '#123456' }, 2)).toBe('#123456');
    expect(sessionColor({ id: 1, label: 'a', color: null }, 10)).toBe('#B91C1C');
  });
});

describe('months between', () => {
  it.each([
    [0, 0, 1],
    [3, 4, 2],
    [4, 2, 3],
    [0, 11, 12],
  ])('%i to %i counts %i months', (a, b, n) => expect(monthsBetween(a, b)).toBe(n));
});

describe('zoom after a drag', () => {
  it.each([
    ['two months do not zoom', null, 5, 6, 60, null],
    ['three months zoom', null, 5, 7, 60, { start: 5, end: 8 }],
    ['a drag to the left zooms the same', null, 7, 5, 60, { start: 5, end: 8 }],
    ['a second drag counts from the zoom start', { start: 10, end: 30 }, 2, 6, 60, { start: 12, end: 17 }],
    ['a short second drag keeps nothing', { start: 10, end: 30 }, 2, 3, 60, null],
    ['the end stays inside the range', { start: 50, end: 60 }, 5, 9, 58, { start: 55, end: 58 }],
  ])('%s', (_name, zoom, press, release, length, want) => {
    expect(zoomAfterDrag(zoom, press, release, length)).toEqual(want);
  });
});

describe('months shown', () => {
  const live = Array.from({ length: 100 }, (_, i) => i);

  it.each([
    ['a range from the offset', 24, 12, null, 12, 35],
    ['all the rest on All', null, 10, null, 10, 99],
    ['a range past the end stops there', 60, 80, null, 80, 99],
    ['the zoom part of the range', 60, 12, { start: 5, end: 8 }, 17, 19],
  ])('%s', (_name, range, offset, zoom, first, last) => {
    const shown = shownPoints(live, range, offset, zoom);
    expect([shown[0], shown[shown.length - 1]]).toEqual([first, last]);
  });

  it('a shorter session series ends where its points end, under the zoom too', () => {
    const session = live.slice(0, 30);
    expect(shownPoints(session, 60, 0, null)).toHaveLength(30);
    expect(shownPoints(session, 60, 0, { start: 25, end: 40 })).toEqual([25, 26, 27, 28, 29]);
  });
});

describe('panning', () => {
  it.each([
    ['24 months move one month', 24, 5, 1, 6],
    ['60 months move twelve', 60, 5, 1, 17],
    ['120 months move twelve', 120, 0, 1, 12],
    ['a step back stops at 0', 60, 5, -1, 0],
    ['a step on stops at the last full range', 60, 100, 1, 109],
    ['All does not pan', null, 0, 1, 0],
  ])('%s', (_name, range, offset, dir, want) => {
    expect(pannedOffset(offset, dir as 1 | -1, 169, range)).toBe(want);
  });

  it('the highest offset still fills the range; a short series has none', () => {
    expect(highestOffset(169, 60)).toBe(109);
    expect(highestOffset(20, 60)).toBe(0);
    expect(highestOffset(169, null)).toBe(0);
  });
});

describe('stored chart range', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    ['nothing stored', null, 60],
    ['a number', '24', 24],
    ['"null" is every month', 'null', null],
    ['no number', 'abc', 60],
  ])('%s', (_name, text, want) => {
    if (text !== null) localStorage.setItem('harvest_chart_range', text);
    expect(readHarvestChartRange()).toBe(want);
  });
});

describe('projection series', () => {
  it('takes net worth in month order, a missing value as 0', () => {
    const answer = {
      months: {
        '2027-02-01': { net_worth: 20 },
        '2027-01-01': { net_worth: 10 },
        '2027-03-01': { net_worth: null },
      },
      chart_series: [],
    } as never;
    expect(netWorthPoints(answer)).toEqual([
      { x: '2027-01-01', y: 10 },
      { x: '2027-02-01', y: 20 },
      { x: '2027-03-01', y: 0 },
    ]);
    expect(netWorthPoints(null)).toEqual([]);
  });
});

describe('session rows', () => {
  it.each([
    [
      'a monthly stream that goes on, with its raise',
      'stream',
      { amount: 1800, frequency: 'monthly', start_month: '2031-01-01', escalation_rate: 0.018 },
      '$1,800.00/mo · January 2031 → · 1.8% COLA',
    ],
    [
      'a quarterly bill that ends',
      'bill',
      { default_amount: 90.5, frequency: 'quarterly', start_month: '2030-04-01', end_month: '2032-12-01' },
      '$90.50/quarterly · April 2030 – December 2032',
    ],
    [
      'a bill never shows a raise',
      'bill',
      { default_amount: 10, frequency: 'every_2_weeks', start_month: '2030-04-01', escalation_rate: 0.02 },
      '$10.00/every 2 weeks · April 2030 →',
    ],
  ])('%s', (_name, kind, item, want) => {
    expect(itemDetail({ id: 1, label: 'x', ...item }, kind as 'stream' | 'bill')).toBe(want);
  });

  it('stops name the live item, or its id once it is gone', () => {
    const rows = [
      { income_stream_id: 4, effective_month: '2027-06-01' },
      { income_stream_id: 9, effective_month: '2028-01-01' },
    ];
    expect(stopRows(rows, 'income_stream_id', [{ id: 4, label: 'Salary' }], 'Stream')).toEqual([
      { id: 4, label: 'Salary', month: '2027-06-01' },
      { id: 9, label: 'Stream 9', month: '2028-01-01' },
    ]);
  });

  it('deposit and pay-from lists leave out credit cards only', () => {
    const accounts = [
      { id: 1, type: 'checking' },
      { id: 2, type: 'credit_card' },
      { id: 3, type: 'line_of_credit' },
      { id: 4, type: 'savings' },
    ];
    expect(fundingAccounts(accounts).map((a) => a.id)).toEqual([1, 3, 4]);
  });
});
