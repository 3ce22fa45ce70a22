import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ComparePlansChart, type ComparePlansChartProps } from './ComparePlansChart';

const months = (n: number, from = 1000) =>
  Array.from({ length: n }, (_, i) => ({
    x: `${2027 + Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, '0')}-01`,
    y: from + i * 100,
  }));

function draw(p: Partial<ComparePlansChartProps> = {}) {
  const props: ComparePlansChartProps = {
    live: months(24),
    scenarios: [{ id: 1, label: 'Retire', color: '#D97706', data: months(10, 500) }],
    projecting: false,
    range: 24,
    offset: 0,
    milestones: [],
    onPanLeft: () => {},
    onPanRight: () => {},
    panLeftDisabled: true,
    panRightDisabled: true,
    showPanArrows: true,
    ...p,
  };
  return render(<ComparePlansChart {...props} />);
}

// The box is drawn 700 px wide from x = 0, so pointer x is box x.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    left: 0,
    top: 0,
    width: 700,
    height: 220,
    right: 700,
    bottom: 220,
    x: 0,
    y: 0,
    toJSON: () => ({}),
  });
});
afterEach(() => vi.restoreAllMocks());

const svg = () => document.querySelector('.line-chart svg')!;
const xOf = (i: number, n: number) => 72 + (i / (n - 1)) * 608;
const drag = (from: number, to: number, n: number) => {
  fireEvent.pointerDown(svg(), { clientX: xOf(from, n), button: 0 });
  fireEvent.pointerUp(svg(), { clientX: xOf(to, n) });
};
const span = () => screen.getByText(/ – /).textContent;

describe('Compare Plans chart', () => {
  it('zooms on three months counted inclusively, and a second drag counts from the zoom start', () => {
    draw();
    expect(span()).toBe('January 2027 – December 2028');
    drag(4, 5, 24);
    expect(screen.queryByRole('button', { name: '× Reset zoom' })).toBeNull();
    drag(4, 6, 24);
    expect(span()).toBe('May 2027 – July 2027');
    expect(screen.getByRole('button', { name: '× Reset zoom' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '× Reset zoom' }));
    drag(2, 12, 24);
    expect(span()).toBe('March 2027 – January 2028');
    drag(3, 5, 11);
    expect(span()).toBe('June 2027 – August 2027');
  });

  it('drops the zoom when the offset changes', () => {
    const { rerender } = draw();
    drag(4, 8, 24);
    expect(span()).toBe('May 2027 – September 2027');
    rerender(
      <ComparePlansChart
        live={months(24)}
        scenarios={[]}
        projecting={false}
        range={12}
        offset={1}
        milestones={[]}
        onPanLeft={() => {}}
        onPanRight={() => {}}
        panLeftDisabled={false}
        panRightDisabled={false}
        showPanArrows
      />,
    );
    expect(span()).toBe('February 2027 – January 2028');
  });

  it('a shorter session line ends with its points, and the read-out leaves it out there', () => {
    const { container } = draw();
    const path = container.querySelector('[data-series="s1"] path')!.getAttribute('d')!;
    expect(path.match(/[ML]/g)).toHaveLength(10);
    // One decimal at most in every coordinate.
    expect(path).toMatch(/^M[\d.]+,[\d.]+/);
    expect(
      path
        .split(/[ML,]/)
        .filter(Boolean)
        .every((c) => /^\d+(\.\d)?$/.test(c)),
    ).toBe(true);

    fireEvent.pointerMove(svg(), { clientX: xOf(5, 24) });
    expect(screen.getByRole('status').textContent).toContain('Retire: $1,000.00');
    fireEvent.pointerMove(svg(), { clientX: xOf(15, 24) });
    const tip = screen.getByRole('status').textContent;
    expect(tip).toContain('Live: $2,500.00');
    expect(tip).not.toContain('Retire');
  });

  it('the live line is dashed and faint, a session line solid', () => {
    const { container } = draw();
    const live = container.querySelector('[data-series="live"] path')!;
    const session = container.querySelector('[data-series="s1"] path')!;
    expect([live.getAttribute('stroke-dasharray'), live.getAttribute('stroke-opacity')]).toEqual([
      '5 3',
      '0.7',
    ]);
    // The series' own colour, in the theme's shade of it.
    expect(live.getAttribute('stroke')).toBe('currentColor');
    expect(live.parentElement?.getAttribute('style')).toContain('#A89268');
    expect([session.getAttribute('stroke-dasharray'), session.getAttribute('stroke-width')]).toEqual([
      null,
      '2',
    ]);
  });

  it('turning every line off shows the note; turning one on brings the plot back', async () => {
    draw();
    await userEvent.click(screen.getByRole('button', { name: 'Live' }));
    await userEvent.click(screen.getByRole('button', { name: 'Retire' }));
    expect(screen.getByText(/No lines are turned on/)).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Retire' }));
    expect(screen.getByRole('img', { name: 'Compare Plans chart' })).toBeTruthy();
  });

  it.each([
    ['a spinner while the first projection runs', { projecting: true, live: [] }, 'progressbar'],
    ['the prompt with too few months', { live: months(1) }, 'prompt'],
  ])('%s', (_name, props, want) => {
    draw(props);
    if (want === 'progressbar') expect(screen.getByRole('progressbar')).toBeTruthy();
    else expect(screen.getByText('Select a scenario — projection runs automatically')).toBeTruthy();
  });
});
