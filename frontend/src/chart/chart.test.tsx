import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ProjectionAnswer } from '../api/records';
import { niceAxis } from './axis';
import { KEYS_DESCRIPTION, LineChart } from './LineChart';
import { labelSpacing } from './LineChart';
import { labelEvery, milestoneLabel, monthLabels } from './months';
import { projectionMonths, seriesValues } from './series';
import { dragResult, indexAt, panOffset, panStep, panWindow, rangeWindow } from './window';

describe('niceAxis', () => {
  it.each([
    [0, 12345, { bottom: 0, top: 12500, step: 2500, ticks: [0, 2500, 5000, 7500, 10000, 12500] }],
    [-100, 5000, { bottom: -202, top: 5000, step: 1000, ticks: [0, 1000, 2000, 3000, 4000, 5000] }],
    [0, 0, { bottom: 0, top: 1, step: 1, ticks: [0, 1] }],
    [0, 0.4, { bottom: 0, top: 1, step: 1, ticks: [0, 1] }],
    [Number.NaN, 10, { bottom: 0, top: 1, step: 1, ticks: [0, 1] }],
    [-3000, 1000, { bottom: -3000, top: 1000, step: 1000, ticks: [-3000, -2000, -1000, 0, 1000] }],
    [
      0,
      1_234_567,
      { bottom: 0, top: 1_250_000, step: 250_000, ticks: [0, 250e3, 500e3, 750e3, 1e6, 1.25e6] },
    ],
  ])('(%s, %s)', (low, high, axis) => {
    const a = niceAxis(low, high);
    expect({ ...a, bottom: Math.round(a.bottom * 100) / 100 }).toEqual(axis);
  });
});

describe('month labels', () => {
  const months = (n: number) =>
    Array.from(
      { length: n },
      (_, i) => `${2027 + Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, '0')}-01`,
    );

  it('labels every third of 24 months by month and year', () => {
    const labels = monthLabels(months(24));
    expect(labelEvery(24)).toBe(3);
    expect(labels.map((l) => l.index)).toEqual([0, 3, 6, 9, 12, 15, 18, 21]);
    expect(labels.slice(0, 3).map((l) => l.text)).toEqual(["Jan '27", "Apr '27", "Jul '27"]);
  });

  it('labels every fifteenth of 120 months by the year alone', () => {
    const labels = monthLabels(months(120));
    expect(labels.map((l) => l.index)).toEqual([0, 15, 30, 45, 60, 75, 90, 105]);
    expect(labels.map((l) => l.text)).toEqual([
      '2027',
      '2028',
      '2029',
      '2030',
      '2032',
      '2033',
      '2034',
      '2035',
    ]);
    expect(monthLabels(months(5)).length).toBe(5);
  });

  // A narrow chart spaces its labels further than the rule, never closer.
  it.each([
    ['unmeasured', null, 24, 3],
    ['wide: the rule holds', 1200, 24, 3],
    ['narrow: 24 months in 280 px (10.6 px a month)', 280, 24, 5],
    ['phone: 24 months in 240 px (9.1 px a month)', 240, 24, 6],
  ])('spaces month labels at a %s chart', (_what, width, n, every) => {
    const k = labelSpacing(width, { top: 16, right: 20, bottom: 36, left: 72 }, n);
    const labels = monthLabels(months(n), k);
    expect(labels[1].index - labels[0].index).toBe(every);
  });

  it('cuts milestone labels longer than 22 characters', () => {
    expect(milestoneLabel(['🎓 Graduation'])).toBe('🎓 Graduation');
    expect(milestoneLabel(['Exactly twenty-two ch.'])).toBe('Exactly twenty-two ch.');
    expect(milestoneLabel(['Move', 'New job at the lab'])).toBe('Move · New job at the…');
    expect(milestoneLabel(['🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓'])).toBe('🎓'.repeat(21) + '…');
  });
});

describe('series values', () => {
  const projection = {
    months: {
      '2027-02-01': {
        account_balances: { '1': 900, '2': 50 },
        total_income: 10,
        total_expenses: 4,
        net_worth: 950,
      },
      '2027-01-01': {
        account_balances: { '1': 1000, '2': -1200 },
        total_income: 20,
        total_expenses: 5,
        net_worth: -200,
      },
      '2027-03-01': { account_balances: { '1': null }, total_income: null, total_expenses: 3, net_worth: 7 },
    },
    chart_series: [],
  } as unknown as ProjectionAnswer;
  const types = { '1': 'checking', '2': 'credit_card' };

  it.each([
    ['account_1', [1000, 900, 0]],
    ['account_2', [1200, 0, 0]],
    ['total_income', [20, 10, 0]],
    ['total_expenses', [5, 4, 3]],
    ['net_worth', [-200, 950, 7]],
    ['account_9', [0, 0, 0]],
  ])('%s in calendar order', (id, values) => {
    expect(seriesValues(projection, id, types)).toEqual(values);
  });

  it('works each series out once per answer: by type for the same account, afresh for a new answer', () => {
    expect(seriesValues(projection, 'account_2', { '2': 'checking' })).toEqual([-1200, 50, 0]);
    expect(seriesValues(projection, 'account_2', types)).toEqual([1200, 0, 0]);
    expect(seriesValues(projection, 'account_2', types)).toBe(seriesValues(projection, 'account_2', types));
    const later = { ...projection, months: { '2027-01-01': { account_balances: { '2': -7 } } } };
    expect(seriesValues(later as unknown as ProjectionAnswer, 'account_2', types)).toEqual([7]);
    expect(projectionMonths(later as unknown as ProjectionAnswer)).toEqual(['2027-01-01']);
    expect(() => (projectionMonths(projection) as string[]).push('2030-01-01')).toThrow();
  });

  it('takes net worth from a "Net worth" chart series when the answer has one', () => {
    const withSeries = {
      ...projection,
      chart_series: [
        {
          label: 'Net worth',
          data: [
            { x: 'a', y: 1 },
            { x: 'b', y: 2 },
          ],
        },
      ],
    };
    expect(seriesValues(withSeries as ProjectionAnswer, 'net_worth')).toEqual([1, 2]);
    expect(seriesValues(null, 'account_1')).toEqual([]);
  });
});

describe('window arithmetic', () => {
  it('windows, pans and zooms by index', () => {
    expect(rangeWindow(240, 12, 0)).toEqual({ start: 0, end: 11 });
    expect(rangeWindow(240, null, 36)).toEqual({ start: 36, end: 239 });
    expect(rangeWindow(10, 24, 0)).toEqual({ start: 0, end: 9 });
    expect([panStep(12), panStep(24), panStep(60), panStep(null)]).toEqual([1, 1, 12, 12]);
    expect(panOffset(230, 12, 240, 12)).toBe(228);
    expect(panOffset(5, -12, 240, 60)).toBe(0);
    // A six-month zoom pans a month at a time and stops at the ends.
    expect(panWindow({ start: 14, end: 19 }, 1, 24)).toEqual({ start: 15, end: 20 });
    expect(panWindow({ start: 20, end: 23 }, 1, 24)).toEqual({ start: 20, end: 23 });
    expect(panWindow({ start: 1, end: 4 }, -12, 24)).toEqual({ start: 0, end: 3 });
  });

  it('finds the month under the pointer on a stretched box', () => {
    const margins = { top: 20, right: 24, bottom: 36, left: 72 };
    // Drawn at 1400 px, twice the box: box x = pixel / 2.
    expect(indexAt(144, 1400, margins, 13)).toBe(0);
    expect(indexAt(144 + 604, 1400, margins, 13)).toBe(6);
    expect(indexAt(1400, 1400, margins, 13)).toBe(12);
    expect(indexAt(0, 1400, margins, 13)).toBe(0);
    expect(dragResult(2, 5, 3)).toEqual({ kind: 'zoom', window: { start: 2, end: 5 } });
    expect(dragResult(5, 3, 3)).toEqual({ kind: 'click', index: 5 });
  });
});

describe('LineChart', () => {
  afterEach(() => vi.restoreAllMocks());

  it('hovers, zooms on a long drag and selects on a short one', () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      left: 100,
      top: 0,
      width: 700,
      height: 220,
      right: 800,
      bottom: 220,
      x: 100,
      y: 0,
      toJSON: () => ({}),
    });
    const onZoom = vi.fn();
    const onSelect = vi.fn();
    const months = Array.from({ length: 13 }, (_, i) => `2027-${String((i % 12) + 1).padStart(2, '0')}-01`);
    const { container } = render(
      <LineChart
        label="Projection"
        months={months}
        lines={[
          { id: 'account_1', label: 'Checking', color: '#3B82F6', values: months.map((_, i) => i * 100) },
        ]}
        margins={{ top: 20, right: 24, bottom: 36, left: 72 }}
        zoomThreshold={3}
        milestones={[{ index: 2, texts: ['A very long milestone label indeed'] }]}
        onZoom={onZoom}
        onSelect={onSelect}
        tooltip={(i) => `month ${i}`}
      />,
    );
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('preserveAspectRatio')).toBe('none');
    expect(container.querySelector('path[vector-effect="non-scaling-stroke"]')).toBeTruthy();
    expect(screen.getByText('A very long milestone…')).toBeTruthy();
    // Plot x of month i is 72 + i × 604 / 12; the box starts at 100 px.
    const at = (i: number) => 100 + 72 + (i * 604) / 12;
    fireEvent.pointerMove(svg, { clientX: at(4) });
    expect(screen.getByRole('status').textContent).toBe('month 4');
    fireEvent.pointerDown(svg, { clientX: at(4), button: 0 });
    fireEvent.pointerUp(svg, { clientX: at(8) });
    expect(onZoom).toHaveBeenCalledWith(4, 8);
    fireEvent.pointerDown(svg, { clientX: at(4), button: 0 });
    fireEvent.pointerUp(svg, { clientX: at(6) });
    expect(onSelect).toHaveBeenCalledWith(4);
    fireEvent.pointerLeave(svg);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('says in its description that the arrow keys read it month by month, as they do', () => {
    const months = ['2027-01-01', '2027-02-01', '2027-03-01'];
    render(
      <LineChart
        label="Projection chart"
        months={months}
        lines={[{ id: 'net_worth', label: 'Net worth', color: '#F59E0B', values: [1, 2, 3] }]}
        margins={{ top: 20, right: 24, bottom: 36, left: 72 }}
        zoomThreshold={3}
        tooltip={(i) => months[i]}
      />,
    );
    const chart = screen.getByRole('img', { name: 'Projection chart', description: KEYS_DESCRIPTION });
    expect(KEYS_DESCRIPTION).toMatch(/arrow keys .*month by month/);
    fireEvent.keyDown(chart, { key: 'ArrowRight' });
    fireEvent.keyDown(chart, { key: 'ArrowRight' });
    expect(screen.getByRole('status').textContent).toBe('2027-02-01');
  });
});
