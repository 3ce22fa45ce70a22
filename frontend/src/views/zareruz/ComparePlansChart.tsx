// Net worth of the live plan and of each what-if session on one axis: the
// view gives the range and the pan offset; the chart keeps its own zoom,
// the lines turned off and the hover read-out.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { MilestoneRecord } from '../../api/records';
import { ink, LineChart, type ChartLine } from '../../chart';
import { formatMoney, formatMonthLong } from '../../common/format';
import { Spinner } from '../../common/widgets';
import {
  LIVE_COLOR,
  MIN_ZOOM_MONTHS,
  rangeLength,
  shownPoints,
  zoomAfterDrag,
  type Point,
  type ZoomWindow,
} from './rules';

export const COMPARE_MARGINS = { top: 16, right: 20, bottom: 36, left: 72 };
const LIVE = 'live';
// The axis and month labels keep the live line's warm tone, in the theme's
// readable shade of it.
const CHART_COLORS = {
  axisText: ink('#9C8B72'),
  monthText: ink(LIVE_COLOR),
  guide: 'rgba(180,130,60,0.35)',
  milestoneLine: 'rgba(217,119,6,0.35)',
  milestoneMark: 'rgba(217,119,6,0.85)',
};

export interface ScenarioSeries {
  id: number;
  label: string;
  color: string;
  data: Point[];
}

export type MilestoneRow = Partial<
  Pick<MilestoneRecord, 'planned_month' | 'label' | 'emoji' | 'sandbox_session_id'>
>;

export interface ComparePlansChartProps {
  live: Point[];
  scenarios: ScenarioSeries[];
  projecting: boolean;
  range: number | null;
  offset?: number;
  milestones: MilestoneRow[];
  onPanLeft: () => void;
  onPanRight: () => void;
  panLeftDisabled: boolean;
  panRightDisabled: boolean;
  showPanArrows: boolean;
}

const sameMonth = (a: string | null | undefined, b: string) => String(a ?? '').slice(0, 7) === b.slice(0, 7);
const milestoneText = (m: MilestoneRow) => (m.emoji ? `${m.emoji} ${m.label ?? ''}` : String(m.label ?? ''));

export function ComparePlansChart({
  live,
  scenarios,
  projecting,
  range,
  offset = 0,
  milestones,
  onPanLeft,
  onPanRight,
  panLeftDisabled,
  panRightDisabled,
  showPanArrows,
}: ComparePlansChartProps) {
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  // The zoom belongs to the data, range and offset it was made on: any of
  // them changing drops it.
  const [zoomed, setZoomed] = useState<{
    zoom: ZoomWindow;
    live: Point[];
    range: number | null;
    offset: number;
  } | null>(null);
  const zoom =
    zoomed && zoomed.live === live && zoomed.range === range && zoomed.offset === offset ? zoomed.zoom : null;

  const lastOffset = useRef(offset);
  const [slide, setSlide] = useState<'from-right' | 'from-left' | null>(null);
  useEffect(() => {
    if (offset === lastOffset.current) return;
    setSlide(offset > lastOffset.current ? 'from-right' : 'from-left');
    lastOffset.current = offset;
  }, [offset]);

  if (projecting && live.length === 0) return <Spinner size="lg" />;
  if (live.length < 2) {
    return <p className="cmp-empty">Select a scenario — projection runs automatically</p>;
  }

  const withData = scenarios.filter((s) => s.data.length > 0);
  const key = (s: ScenarioSeries) => `s${s.id}`;
  const toggle = (id: string) =>
    setHidden((h) => {
      const next = new Set(h);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const months = shownPoints(live, range, offset, zoom).map((p) => p.x);
  const liveShown = !hidden.has(LIVE);
  const liveValues = shownPoints(live, range, offset, zoom).map((p) => p.y);
  const visible = withData.filter((s) => !hidden.has(key(s)));
  const scenarioValues = new Map(
    visible.map((s) => [s.id, shownPoints(s.data, range, offset, zoom).map((p) => p.y)]),
  );

  const lines: ChartLine[] = [];
  if (liveShown) {
    lines.push({
      id: LIVE,
      label: 'Live',
      color: LIVE_COLOR,
      values: liveValues,
      width: 1.5,
      dash: '5 3',
      opacity: 0.7,
      roundEnds: true,
    });
  }
  for (const s of visible) {
    const values = scenarioValues.get(s.id) ?? [];
    if (values.length < 2) continue;
    lines.push({ id: key(s), label: s.label, color: s.color, values, width: 2, opacity: 1, roundEnds: true });
  }

  const marks = months
    .map((m, index) => ({
      index,
      texts: milestones.filter((ms) => sameMonth(ms.planned_month, m)).map(milestoneText),
    }))
    .filter((m) => m.texts.length > 0);

  const tooltip = (i: number): ReactNode => {
    const month = months[i];
    return (
      <>
        <strong>{formatMonthLong(month)}</strong>
        {liveShown ? (
          <div style={{ color: ink(LIVE_COLOR) }}>Live: {formatMoney(liveValues[i] ?? 0)}</div>
        ) : null}
        {visible
          .filter((s) => i < (scenarioValues.get(s.id)?.length ?? 0))
          .map((s) => (
            <div key={s.id} style={{ color: ink(s.color) }}>
              {s.label}: {formatMoney(scenarioValues.get(s.id)?.[i])}
            </div>
          ))}
        {milestones
          .filter((ms) => sameMonth(ms.planned_month, month))
          .map((ms, k) => (
            <div key={`m${k}`}>
              {ms.emoji || '🚩'} {ms.label}
            </div>
          ))}
      </>
    );
  };

  const onZoom = (press: number, release: number) => {
    const next = zoomAfterDrag(zoom, press, release, rangeLength(live.length, range, offset));
    if (next) setZoomed({ zoom: next, live, range, offset });
  };

  return (
    <div className="cmp-chart">
      <div className="cmp-pills" role="group" aria-label="Lines shown">
        <Pill label="Live" color={LIVE_COLOR} on={liveShown} onClick={() => toggle(LIVE)} />
        {withData.map((s) => (
          <Pill
            key={s.id}
            label={s.label}
            color={s.color}
            on={!hidden.has(key(s))}
            onClick={() => toggle(key(s))}
          />
        ))}
      </div>
      <div className={`cmp-chart-body${slide ? ` cmp-slide-${slide}` : ''}`} key={offset}>
        {!liveShown && visible.length === 0 ? (
          <p className="cmp-empty">
            No lines are turned on. Click a name above to show its line on the chart.
          </p>
        ) : (
          <LineChart
            months={months}
            lines={lines}
            margins={COMPARE_MARGINS}
            zoomThreshold={MIN_ZOOM_MONTHS - 1}
            milestones={marks}
            onZoom={onZoom}
            tooltip={tooltip}
            decimals={1}
            label="Compare Plans chart"
            className="cmp-line-chart"
            colors={CHART_COLORS}
          />
        )}
      </div>
      <div className="cmp-foot">
        {months.length > 0 ? (
          <span>
            {formatMonthLong(months[0])} – {formatMonthLong(months[months.length - 1])}
          </span>
        ) : null}
        {zoom ? (
          <button type="button" className="link" onClick={() => setZoomed(null)}>
            × Reset zoom
          </button>
        ) : null}
        {showPanArrows ? (
          <span className="cmp-pan">
            <button
              type="button"
              className="icon-button"
              aria-label="Earlier months"
              disabled={panLeftDisabled}
              onClick={onPanLeft}
            >
              ‹
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label="Later months"
              disabled={panRightDisabled}
              onClick={onPanRight}
            >
              ›
            </button>
          </span>
        ) : null}
        <span className="muted">Drag to zoom in</span>
      </div>
    </div>
  );
}

function Pill({
  label,
  color,
  on,
  onClick,
}: {
  label: string;
  color: string;
  on: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`cmp-pill${on ? ' on' : ''}`}
      style={on ? { borderColor: ink(color) } : undefined}
      aria-pressed={on}
      onClick={onClick}
    >
      <span className="cmp-pill-dot" style={{ background: ink(color) }} aria-hidden="true" />
      {label}
    </button>
  );
}
