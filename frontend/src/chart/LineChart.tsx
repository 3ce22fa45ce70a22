// The one SVG line chart every view's chart is drawn with. The drawing is a
// 700 × 220 box stretched to the card's width (preserveAspectRatio none);
// strokes keep their width through `vector-effect`, and every text (axis,
// months, milestones) is HTML placed over the box in percent, because SVG
// text would be stretched with it.
import {
  useEffect,
  useId,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from 'react';
import { formatAxisMoney } from '../common/format';
import { ink } from './ink';
import { niceAxis, type Axis } from './axis';
import { milestoneLabel, monthLabels } from './months';
import {
  BOX_HEIGHT,
  BOX_WIDTH,
  dragResult,
  indexAt,
  plotHeight,
  plotWidth,
  xOf,
  yOf,
  type Margins,
} from './window';

export interface ChartLine {
  id: string;
  label: string;
  color: string;
  values: readonly (number | null | undefined)[];
  highlight?: boolean;
  // From this index on the line is drawn faint and dashed (a debt paid off).
  fadeFrom?: number;
  // Stroke overrides; left out, a line is 1.5 wide (2 highlighted), solid.
  width?: number;
  opacity?: number;
  dash?: string;
  roundEnds?: boolean;
}

export interface ChartColors {
  grid: string;
  zero: string;
  axisText: string;
  monthText: string;
  guide: string;
  // The milestone's dashed line and its diamond; the guide colour when not given.
  milestoneLine?: string;
  milestoneMark?: string;
}

export const DEFAULT_CHART_COLORS: ChartColors = {
  grid: 'var(--chart-grid)',
  zero: 'var(--chart-zero)',
  axisText: 'var(--text3)',
  monthText: 'var(--text3)',
  guide: 'var(--chart-guide)',
};

export interface Geometry {
  axis: Axis;
  margins: Margins;
  n: number;
  x: (i: number) => number;
  y: (v: number) => number;
}

export interface LineChartProps {
  // The months shown, "YYYY-MM-01", one per point.
  months: readonly string[];
  lines: readonly ChartLine[];
  margins: Margins;
  colors?: Partial<ChartColors>;
  // Months between press and release from which a drag zooms.
  zoomThreshold: number;
  milestones?: readonly { index: number; texts: string[] }[];
  onZoom?: (start: number, end: number) => void;
  onSelect?: (index: number) => void;
  tooltip?: (index: number) => ReactNode;
  // Extra drawing in box units, over the lines (markers, badges).
  extra?: (g: Geometry) => ReactNode;
  label: string;
  height?: number;
  className?: string;
  // Decimals of the path coordinates, in box units.
  decimals?: number;
}

function pathOf(
  values: readonly (number | null | undefined)[],
  g: Geometry,
  from = 0,
  to = values.length - 1,
  decimals = 2,
) {
  let d = '';
  let pen = false;
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (typeof v !== 'number' || !Number.isFinite(v)) {
      pen = false;
      continue;
    }
    d += `${pen ? 'L' : 'M'}${g.x(i).toFixed(decimals)},${g.y(v).toFixed(decimals)}`;
    pen = true;
  }
  return d;
}

const pct = (v: number, of: number) => `${((v / of) * 100).toFixed(3)}%`;

export function chartAxis(lines: readonly ChartLine[]): Axis {
  let low = 0;
  let high = -Infinity;
  for (const l of lines) {
    for (const v of l.values) {
      if (typeof v !== 'number' || !Number.isFinite(v)) continue;
      low = Math.min(low, v);
      high = Math.max(high, v);
    }
  }
  return niceAxis(low, high === -Infinity ? 0 : high);
}

// The drawn width of the chart's box, followed as the window changes (null
// until measured, and where nothing measures, as in tests).
function useBoxWidth(box: { current: HTMLElement | null }): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(([entry]) => setWidth(Math.round(entry.contentRect.width)));
    watch.observe(el);
    return () => watch.disconnect();
  }, [box]);
  return width;
}

// Room a month label takes, in CSS pixels: "Jan '27" in the 9 px monospace
// face and a gap.
const MONTH_LABEL_ROOM = 50;

// The fewest months between two labels that keeps them apart at this width.
export function labelSpacing(width: number | null, margins: Margins, n: number): number {
  if (width === null || n < 2) return 1;
  const perMonth = (width * plotWidth(margins)) / BOX_WIDTH / (n - 1);
  return perMonth > 0 ? Math.ceil(MONTH_LABEL_ROOM / perMonth) : 1;
}

// The chart's description: how to read it without a mouse.
export const KEYS_DESCRIPTION = 'Use the left and right arrow keys to read the chart month by month.';

export function LineChart({
  months,
  lines,
  margins,
  colors,
  zoomThreshold,
  milestones = [],
  onZoom,
  onSelect,
  tooltip,
  extra,
  label,
  height = BOX_HEIGHT,
  className,
  decimals = 2,
}: LineChartProps) {
  const c = { ...DEFAULT_CHART_COLORS, ...colors };
  const box = useRef<HTMLDivElement>(null);
  const keysId = useId();
  const [hover, setHover] = useState<number | null>(null);
  const [press, setPress] = useState<number | null>(null);
  const n = months.length;
  const width = useBoxWidth(box);
  const axis = chartAxis(lines);
  const g: Geometry = {
    axis,
    margins,
    n,
    x: (i) => xOf(i, n, margins),
    y: (v) => yOf(v, axis.bottom, axis.top, margins),
  };

  const indexOf = (e: PointerEvent) => {
    const rect = box.current?.getBoundingClientRect();
    return rect ? indexAt(e.clientX - rect.left, rect.width, margins, n) : 0;
  };
  const onDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    setPress(indexOf(e));
  };
  const onMove = (e: PointerEvent) => setHover(indexOf(e));
  const onUp = (e: PointerEvent) => {
    if (press === null) return;
    const result = dragResult(press, indexOf(e), zoomThreshold);
    setPress(null);
    if (result.kind === 'zoom') onZoom?.(result.window.start, result.window.end);
    else onSelect?.(result.index);
  };
  const onLeave = () => {
    setPress(null);
    setHover(null);
  };
  // From the keyboard the arrows move the hover point and Enter opens it.
  const onKey = (e: KeyboardEvent) => {
    if (n === 0) return;
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      e.preventDefault();
      const by = e.key === 'ArrowRight' ? 1 : -1;
      setHover((h) => Math.min(n - 1, Math.max(0, (h ?? (by > 0 ? -1 : n)) + by)));
    } else if ((e.key === 'Enter' || e.key === ' ') && hover !== null) {
      e.preventDefault();
      onSelect?.(hover);
    }
  };

  const plotBottom = margins.top + plotHeight(margins);
  const band =
    press !== null && hover !== null && press !== hover
      ? { from: g.x(Math.min(press, hover)), to: g.x(Math.max(press, hover)) }
      : null;

  return (
    <div
      ref={box}
      className={`line-chart${className ? ' ' + className : ''}`}
      style={{ height }}
      role="img"
      aria-label={label}
      aria-describedby={keysId}
      tabIndex={0}
      onKeyDown={onKey}
      onBlur={() => setHover(null)}
    >
      <svg
        viewBox={`0 0 ${BOX_WIDTH} ${BOX_HEIGHT}`}
        preserveAspectRatio="none"
        width="100%"
        height="100%"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerLeave={onLeave}
      >
        <defs>
          {lines
            .filter((l) => l.highlight)
            .map((l) => (
              <linearGradient key={l.id} id={`area-${l.id}`} x1="0" y1="0" x2="0" y2="1">
                <stop offset="0%" style={{ stopColor: ink(l.color) }} stopOpacity={0.12} />
                <stop offset="100%" style={{ stopColor: ink(l.color) }} stopOpacity={0} />
              </linearGradient>
            ))}
        </defs>
        {axis.ticks.map((t) => (
          <line
            key={t}
            x1={margins.left}
            x2={margins.left + plotWidth(margins)}
            y1={g.y(t)}
            y2={g.y(t)}
            stroke={t === 0 ? c.zero : c.grid}
            strokeWidth={t === 0 ? 1 : 0.75}
            vectorEffect="non-scaling-stroke"
          />
        ))}
        {milestones.map((m) => (
          <g key={m.index}>
            <line
              x1={g.x(m.index)}
              x2={g.x(m.index)}
              y1={margins.top}
              y2={plotBottom}
              stroke={c.milestoneLine ?? c.guide}
              strokeDasharray="3 3"
              vectorEffect="non-scaling-stroke"
            />
            <path
              d={`M${g.x(m.index)},${plotBottom - 4}l4,4l-4,4l-4,-4z`}
              fill={c.milestoneMark ?? c.guide}
              vectorEffect="non-scaling-stroke"
            />
          </g>
        ))}
        {band ? (
          <rect
            x={band.from}
            y={margins.top}
            width={band.to - band.from}
            height={plotHeight(margins)}
            fill="var(--accent-dim)"
          />
        ) : null}
        {lines.map((l) => {
          const fade = l.fadeFrom !== undefined && l.fadeFrom > 0 && l.fadeFrom < n ? l.fadeFrom : null;
          const solid = pathOf(l.values, g, 0, fade ?? n - 1, decimals);
          const zeroY = g.y(Math.max(axis.bottom, Math.min(0, axis.top)));
          const opacity = l.opacity ?? (l.highlight ? 1 : 0.85);
          return (
            <g key={l.id} data-series={l.id} style={{ color: ink(l.color) }}>
              {l.highlight && solid ? (
                <path
                  d={`${solid}L${g.x(fade ?? n - 1)},${zeroY}L${g.x(0)},${zeroY}Z`}
                  fill={`url(#area-${l.id})`}
                  stroke="none"
                />
              ) : null}
              <path
                d={solid}
                fill="none"
                stroke="currentColor"
                strokeWidth={l.width ?? (l.highlight ? 2 : 1.5)}
                strokeOpacity={opacity}
                strokeDasharray={l.dash}
                strokeLinecap={l.roundEnds ? 'round' : undefined}
                strokeLinejoin="round"
                vectorEffect="non-scaling-stroke"
              />
              {/* The months after the fade point, told apart by the dash
                  alone: faded as well, the line would fall below 3:1. */}
              {fade !== null ? (
                <path
                  d={pathOf(l.values, g, fade, n - 1, decimals)}
                  fill="none"
                  stroke="currentColor"
                  strokeWidth={1}
                  strokeOpacity={opacity}
                  strokeDasharray="4 4"
                  vectorEffect="non-scaling-stroke"
                />
              ) : null}
            </g>
          );
        })}
        {extra ? extra(g) : null}
        {hover !== null && n > 0 ? (
          <line
            x1={g.x(hover)}
            x2={g.x(hover)}
            y1={margins.top}
            y2={plotBottom}
            stroke={c.guide}
            strokeDasharray="4 3"
            vectorEffect="non-scaling-stroke"
          />
        ) : null}
      </svg>
      <div className="chart-labels" aria-hidden="true">
        {axis.ticks.map((t) => (
          <span
            key={t}
            className="chart-axis-label"
            style={{
              right: pct(BOX_WIDTH - margins.left + 8, BOX_WIDTH),
              top: pct(g.y(t), BOX_HEIGHT),
              color: c.axisText,
            }}
          >
            {formatAxisMoney(t)}
          </span>
        ))}
        {monthLabels(months, labelSpacing(width, margins, n)).map((m) => (
          <span
            key={m.index}
            className="chart-month-label"
            style={{
              left: pct(g.x(m.index), BOX_WIDTH),
              top: pct(plotBottom + 6, BOX_HEIGHT),
              color: c.monthText,
            }}
          >
            {m.text}
          </span>
        ))}
        {milestones.map((m) => (
          <span
            key={m.index}
            className="chart-milestone-label"
            style={{ left: pct(g.x(m.index), BOX_WIDTH), top: pct(plotBottom + 20, BOX_HEIGHT) }}
          >
            {milestoneLabel(m.texts)}
          </span>
        ))}
      </div>
      {hover !== null && tooltip ? (
        <div
          className={`chart-tooltip${g.x(hover) > BOX_WIDTH / 2 ? ' left' : ''}`}
          style={{ left: pct(g.x(hover), BOX_WIDTH) }}
          role="status"
        >
          {tooltip(hover)}
        </div>
      ) : null}
      <span id={keysId} className="visually-hidden">
        {KEYS_DESCRIPTION}
      </span>
    </div>
  );
}
