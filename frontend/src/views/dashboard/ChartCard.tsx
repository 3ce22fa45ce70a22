// The projection chart card: ranges, series pills, the chart with its
// milestones and paid-off markers, panning and the zoom window.
import { memo, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  type AccountRecord,
  isDebtAccount,
  type MilestoneRecord,
  type ProjectionAnswer,
  type TransferRecord,
} from '../../api/records';
import {
  ink,
  LineChart,
  maxOffset,
  panOffset,
  panStep,
  projectionMonths,
  seriesValues,
  type ChartLine,
} from '../../chart';
import { formatMoney, formatMonthLong, formatOutgo } from '../../common/format';
import { projectedPayoffMonth } from '../../common/payoff';
import { CheckLine, NameText, Popover, Spinner } from '../../common/widgets';
import type { ChartRange } from '../../storage';
import { useClickOutside } from '../../common/clickOutside';
import {
  chartWindow,
  panZoom,
  paysInFull,
  payoffIndex,
  payoffIndexInWindow,
  type SeriesOption,
  type ZoomWindow,
} from './rules';

export const CHART_MARGINS = { top: 20, right: 24, bottom: 36, left: 72 };
export const RANGES: { label: string; value: ChartRange }[] = [
  { label: '1Y', value: 12 },
  { label: '2Y', value: 24 },
  { label: '5Y', value: 60 },
  { label: '10Y', value: 120 },
  { label: 'All', value: null },
];

export type Milestone = Partial<Pick<MilestoneRecord, 'planned_month' | 'label' | 'emoji'>>;

export type TransferRow = Pick<TransferRecord, 'id' | 'from_account_id' | 'to_account_id'>;

interface Props {
  projection: ProjectionAnswer | null;
  projecting: boolean;
  accounts: AccountRecord[];
  options: SeriesOption[];
  active: string[] | null;
  setActive: (ids: string[]) => void;
  hidden: string[];
  setHidden: (ids: string[]) => void;
  highlighted: string[];
  setHighlighted: (ids: string[]) => void;
  range: ChartRange;
  setRange: (r: ChartRange) => void;
  offset: number;
  setOffset: (o: number) => void;
  zoom: ZoomWindow | null;
  setZoom: (z: ZoomWindow | null) => void;
  milestones: Milestone[];
  transfers: TransferRow[];
  openMonth: (month: string) => void;
}

// Drawn again only when one of its props changes: a save elsewhere on the
// page (a tile's balance, a toast) leaves the chart as it is.
export const ChartCard = memo(function ChartCard(p: Props) {
  const [picker, setPicker] = useState(false);
  const closePicker = useRef(() => setPicker(false)).current;
  const pickerRef = useClickOutside(picker, closePicker);
  const months = useMemo(() => projectionMonths(p.projection), [p.projection]);
  const active = p.active ?? [];

  const toggleActive = (id: string) =>
    p.setActive(active.includes(id) ? active.filter((x) => x !== id) : [...active, id]);
  const setShown = (id: string, show: boolean) => {
    if (show) {
      p.setHidden(p.hidden.filter((x) => x !== id));
      if (!active.includes(id)) p.setActive([...active, id]);
    } else {
      p.setHidden([...p.hidden, id]);
      p.setActive(active.filter((x) => x !== id));
    }
  };
  const setHighlight = (id: string, on: boolean) => {
    if (on) {
      p.setHighlighted([...p.highlighted.filter((x) => x !== id), id]);
      if (p.hidden.includes(id)) p.setHidden(p.hidden.filter((x) => x !== id));
      if (!active.includes(id)) p.setActive([...active, id]);
    } else p.setHighlighted(p.highlighted.filter((x) => x !== id));
  };

  const win = chartWindow(months, p.range, p.offset, p.zoom);
  const shownMonths = win.end >= win.start ? months.slice(win.start, win.end + 1) : [];
  const typesById = useMemo(
    () => Object.fromEntries(p.accounts.map((a) => [String(a.id), a.type])),
    [p.accounts],
  );
  const activeOptions = p.options.filter((o) => active.includes(o.id));
  const payoffs: { id: string; index: number; color: string }[] = [];
  const lines: ChartLine[] = activeOptions.map((o) => {
    const values = seriesValues(p.projection, o.id, typesById).slice(win.start, win.end + 1);
    let fadeFrom: number | undefined;
    const account = p.accounts.find((a) => `account_${a.id}` === o.id);
    if (account && !paysInFull(account)) {
      const i = isDebtAccount(account)
        ? payoffIndexInWindow(
            months,
            projectedPayoffMonth(p.projection, account.id),
            win.start,
            values.length,
          )
        : payoffIndex(values);
      if (i !== null) {
        fadeFrom = i;
        payoffs.push({ id: o.id, index: i, color: o.color });
      }
    }
    return {
      id: o.id,
      label: o.label,
      color: o.color,
      values,
      highlight: p.highlighted.includes(o.id),
      fadeFrom,
    };
  });

  const milestoneMarks = shownMonths
    .map((m, index) => ({
      index,
      texts: p.milestones
        .filter((ms) => String(ms.planned_month ?? '').slice(0, 7) === m.slice(0, 7))
        .map((ms) => (ms.emoji ? `${ms.emoji} ${ms.label ?? ''}` : String(ms.label ?? ''))),
    }))
    .filter((m) => m.texts.length > 0);

  const accountName = (id: number | null | undefined) => p.accounts.find((a) => a.id === id)?.name ?? '?';
  const tooltip = (i: number): ReactNode => {
    const month = shownMonths[i];
    const row = p.projection?.months[month];
    return (
      <>
        <strong>{formatMonthLong(month)}</strong>
        {lines.map((l) => (
          <div key={l.id} style={{ color: ink(l.color) }}>
            {l.label}: {formatMoney(l.values[i] ?? 0)}
          </div>
        ))}
        {(row?.one_time_income ?? []).map((x, k) => (
          <div key={`i${k}`}>
            +{formatMoney(x.amount)} {x.label}
          </div>
        ))}
        {(row?.one_time_expenses ?? []).map((x, k) => (
          <div key={`e${k}`}>
            {formatOutgo(x.amount)} {x.label}
          </div>
        ))}
        {(row?.transfers ?? [])
          .filter((t) => (t.moved ?? 0) > 0.005)
          .map((t) => {
            const tr = p.transfers.find((x) => x.id === t.id);
            return (
              <div key={`t${t.id}`}>
                {formatMoney(t.moved)} {accountName(tr?.from_account_id)} → {accountName(tr?.to_account_id)}
              </div>
            );
          })}
        {p.milestones
          .filter((ms) => String(ms.planned_month ?? '').slice(0, 7) === month.slice(0, 7))
          .map((ms, k) => (
            <div key={`m${k}`}>
              {ms.emoji || '🚩'} {ms.label}
            </div>
          ))}
      </>
    );
  };

  const step = panStep(p.range);
  const first = months[0];
  const last = months[months.length - 1];
  const leftDisabled = p.zoom ? !first || p.zoom.start <= first : p.offset <= 0;
  const rightDisabled = p.zoom ? !last || p.zoom.end >= last : p.offset >= maxOffset(months.length, p.range);
  const pan = (dir: 1 | -1) => {
    if (p.zoom) p.setZoom(panZoom(p.zoom, dir * step, months));
    else p.setOffset(panOffset(p.offset, dir * step, months.length, p.range));
  };

  let body: ReactNode;
  if (p.projecting && !p.projection) body = <Spinner size="lg" />;
  else if (active.length === 0)
    body = (
      <p className="dash-chart-empty">
        No lines are turned on. Click a name above to show its line on the chart.
      </p>
    );
  else if (shownMonths.length < 2)
    body = <p className="dash-chart-empty">Add income and bills to see your projection</p>;
  else
    body = (
      <LineChart
        months={shownMonths}
        lines={lines}
        margins={CHART_MARGINS}
        zoomThreshold={3}
        milestones={milestoneMarks}
        onZoom={(s, e) => p.setZoom({ start: shownMonths[s], end: shownMonths[e] })}
        onSelect={(i) => p.openMonth(shownMonths[i])}
        tooltip={tooltip}
        label="Projection chart"
        extra={(g) =>
          payoffs.map((po) => (
            <g key={po.id} className="dash-paid-off">
              <circle
                cx={g.x(po.index)}
                cy={g.y(0)}
                r={7}
                fill="var(--bg2)"
                style={{ stroke: ink(po.color) }}
                strokeWidth={1.5}
              />
              <text x={g.x(po.index)} y={g.y(0) + 3} fontSize={8} textAnchor="middle">
                🌼
              </text>
              <text x={g.x(po.index) + 10} y={g.y(0) - 6} fontSize={9} style={{ fill: ink(po.color) }}>
                Paid off
              </text>
            </g>
          ))
        }
      />
    );

  return (
    <section className="card dash-chart-card" aria-label="Projection">
      <div className="dash-card-head">
        <h2>Projection</h2>
        <div className="dash-ranges" role="group" aria-label="Chart range">
          {RANGES.map((r) => (
            <button
              key={r.label}
              type="button"
              className={`btn btn-sm ${p.range === r.value ? 'btn-primary' : 'btn-ghost'}`}
              aria-pressed={p.range === r.value}
              onClick={() => p.setRange(r.value)}
            >
              {r.label}
            </button>
          ))}
        </div>
        {p.active !== null ? (
          <div className="popover-anchor" ref={pickerRef}>
            <button
              type="button"
              className="icon-button"
              title="Choose which names to show above the chart"
              aria-label="Choose which names to show above the chart"
              aria-expanded={picker}
              onClick={() => setPicker((x) => !x)}
            >
              ⚙
            </button>
            {picker ? (
              <Popover className="dash-pill-picker" onClose={closePicker}>
                {p.options.map((o) => (
                  <div key={o.id} className="dash-pill-picker-row">
                    <span style={{ color: ink(o.color) }}>
                      <NameText>{o.label}</NameText>
                    </span>
                    <CheckLine
                      checked={!p.hidden.includes(o.id)}
                      onChange={(on) => setShown(o.id, on)}
                      label="Show"
                      name={`Show ${o.label}`}
                    />
                    <span title="A thicker line with the area under it shaded">
                      <CheckLine
                        checked={p.highlighted.includes(o.id)}
                        onChange={(on) => setHighlight(o.id, on)}
                        label="Highlight"
                        name={`Highlight ${o.label}`}
                      />
                    </span>
                  </div>
                ))}
              </Popover>
            ) : null}
          </div>
        ) : null}
        {p.projecting ? <Spinner size="sm" /> : null}
      </div>
      <div className="dash-pills">
        {p.options
          .filter((o) => !p.hidden.includes(o.id))
          .map((o) => {
            const on = active.includes(o.id);
            return (
              <button
                key={o.id}
                type="button"
                className={`dash-pill${on ? ' on' : ''}`}
                style={on ? { borderColor: ink(o.color) } : undefined}
                aria-pressed={on}
                onClick={() => toggleActive(o.id)}
              >
                {o.label}
              </button>
            );
          })}
      </div>
      <div className="dash-chart-body" key={`${p.offset}:${p.zoom?.start ?? ''}`}>
        {body}
      </div>
      <div className="dash-chart-foot">
        {shownMonths.length > 0 ? (
          <span>
            {formatMonthLong(shownMonths[0])} – {formatMonthLong(shownMonths[shownMonths.length - 1])}
          </span>
        ) : null}
        {p.zoom ? (
          <button type="button" className="link" onClick={() => p.setZoom(null)}>
            × Reset zoom
          </button>
        ) : null}
        {p.range !== null ? (
          <span className="dash-pan">
            <button
              type="button"
              className="icon-button"
              aria-label="Earlier months"
              disabled={leftDisabled}
              onClick={() => pan(-1)}
            >
              ‹
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label="Later months"
              disabled={rightDisabled}
              onClick={() => pan(1)}
            >
              ›
            </button>
          </span>
        ) : null}
        <span className="muted">Click month to open Cash Flow · drag to zoom</span>
      </div>
    </section>
  );
});
