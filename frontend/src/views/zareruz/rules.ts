// What the Zareruz page works out by itself: session colours, the net-worth
// series of a projection, the months the Compare Plans chart shows (range,
// pan and zoom), and the texts of a session's rows.
import type { ProjectionAnswer, SandboxRecord } from '../../api/records';
import { panStep } from '../../chart';
import { payerChoices } from '../../common/accounts';
import { FREQUENCY_LABELS, formatMoney, formatMonthLong } from '../../common/format';

export const SANDBOX_COLORS = [
  '#D97706',
  '#C2410C',
  '#B91C1C',
  '#CA8A04',
  '#92400E',
  '#EA580C',
  '#A16207',
  '#78350F',
] as const;
export const LIVE_COLOR = '#A89268';
// The title of a session stored without a colour.
export const UNCOLOURED_TITLE = '#6366F1';

export type Session = Pick<SandboxRecord, 'id' | 'label' | 'color'>;

const paletteAt = (i: number) => SANDBOX_COLORS[((i % 8) + 8) % 8];
// A new session takes the colour after those in use; a copy the one after that,
// so it stands apart from the session it was made from.
export const newSessionColor = (sessionCount: number) => paletteAt(sessionCount);
export const copyColor = (sessionCount: number) => paletteAt(sessionCount + 1);
export const sessionColor = (s: Session, place: number) => s.color || paletteAt(place);

export interface Point {
  x: string; // "YYYY-MM-01"
  y: number;
}

// Net worth month by month, in month order.
export function netWorthPoints(projection: ProjectionAnswer | null | undefined): Point[] {
  const months = projection?.months ?? {};
  return Object.keys(months)
    .sort()
    .map((x) => {
      const y = months[x]?.net_worth;
      return { x, y: typeof y === 'number' && Number.isFinite(y) ? y : 0 };
    });
}

// ---- the months shown ----

// A zoom within the months of the chosen range: [start, end), indices into them.
export interface ZoomWindow {
  start: number;
  end: number;
}

// A count of months with both ends counted.
export const monthsBetween = (a: number, b: number) => Math.abs(b - a) + 1;

export const MIN_ZOOM_MONTHS = 3;

// The zoom after a drag from `press` to `release`, both indices into the
// months drawn (already zoomed, when `zoom` is set); null when the drag was
// too short to zoom. `rangeLength` is the number of months in the range shown.
export function zoomAfterDrag(
  zoom: ZoomWindow | null,
  press: number,
  release: number,
  rangeLength: number,
): ZoomWindow | null {
  if (monthsBetween(press, release) < MIN_ZOOM_MONTHS) return null;
  const lo = Math.min(press, release);
  const hi = Math.max(press, release);
  const base = zoom?.start ?? 0;
  return { start: base + lo, end: Math.min(base + hi + 1, rangeLength) };
}

// The points of the range (from the pan offset, `range` of them or all the
// rest), then the zoom's part of those. A series shorter than the live one is
// cut the same way and simply ends sooner.
export function shownPoints<T>(
  points: readonly T[],
  range: number | null,
  offset: number,
  zoom: ZoomWindow | null,
): T[] {
  const from = Math.max(0, offset);
  const inRange = points.slice(from, range === null ? undefined : from + range);
  return zoom ? inRange.slice(zoom.start, Math.min(zoom.end, inRange.length)) : inRange;
}

export function rangeLength(liveCount: number, range: number | null, offset: number): number {
  const rest = Math.max(0, liveCount - Math.max(0, offset));
  return range === null ? rest : Math.min(range, rest);
}

// The pan offset runs from 0 to the last start that still fills the range;
// "All" does not pan.
export function highestOffset(liveCount: number, range: number | null): number {
  return range === null ? 0 : Math.max(0, liveCount - range);
}

export function pannedOffset(offset: number, direction: 1 | -1, liveCount: number, range: number | null) {
  const next = offset + direction * panStep(range);
  return Math.min(highestOffset(liveCount, range), Math.max(0, next));
}

// ---- a session's rows ----

export interface SessionItem {
  id: number;
  label: string;
  amount?: number | null;
  default_amount?: number | null;
  frequency?: string | null;
  start_month?: string | null;
  end_month?: string | null;
  escalation_rate?: number | null;
  [key: string]: unknown;
}

export function frequencyUnit(frequency: string | null | undefined): string {
  if (!frequency || frequency === 'monthly') return 'mo';
  return (FREQUENCY_LABELS[frequency] ?? frequency).toLowerCase();
}

// "$1,200.00/mo · January 2031 →", with " – {end}" for an item that ends and
// the yearly raise of a stream.
export function itemDetail(item: SessionItem, kind: 'stream' | 'bill'): string {
  const amount = kind === 'stream' ? item.amount : item.default_amount;
  let text = `${formatMoney(amount ?? 0)}/${frequencyUnit(item.frequency)} · ${formatMonthLong(item.start_month)}`;
  text += item.end_month ? ` – ${formatMonthLong(item.end_month)}` : ' →';
  const rate = item.escalation_rate;
  if (kind === 'stream' && typeof rate === 'number' && rate !== 0) {
    text += ` · ${Math.round(rate * 100 * 100) / 100}% COLA`;
  }
  return text;
}

// A session's money can arrive in or leave from any account but a credit card.
export function fundingAccounts<A extends { id: number; type?: unknown }>(
  accounts: readonly A[],
  current?: number | null,
): A[] {
  return payerChoices(accounts, current);
}

export interface Stop {
  id: number; // the live stream's or bill's id
  label: string;
  month: string;
}

// Cut-offs and bill stops as rows: the live item's label (or "{fallback} {id}"
// once it is gone) and the month it ends.
export function stopRows(
  rows: readonly Record<string, unknown>[],
  idKey: 'income_stream_id' | 'bill_id',
  live: readonly { id: number; label?: string | null }[],
  fallback: 'Stream' | 'Bill',
): Stop[] {
  return rows
    .filter((r) => typeof r[idKey] === 'number')
    .map((r) => {
      const id = r[idKey] as number;
      const item = live.find((x) => x.id === id);
      return { id, label: item?.label ?? `${fallback} ${id}`, month: String(r.effective_month ?? '') };
    });
}

export const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
