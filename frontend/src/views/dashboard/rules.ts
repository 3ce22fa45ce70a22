// The Dashboard's arithmetic: tile status lines, card payoff months, the
// chart's window and panning, the active series and the balances table rows.
import {
  type AccountRecord,
  type BillRecord,
  isDebtAccount,
  num,
  type ProjectionAnswer,
  type ProjectionMonthAnswer,
} from '../../api/records';
import { rangeWindow, type IndexWindow } from '../../chart';
import {
  addMonths,
  currentMonth,
  formatMoney,
  formatMonthLong,
  formatMonthShort,
  isStaleBalance,
  sourceLabel,
  tendedToText,
} from '../../common/format';
import { cardMonthlyPayment, cardPaymentBill, projectedPayoffMonth } from '../../common/payoff';
import { governingEntry, isOneMonth, type ScheduleEntry } from '../../common/schedule';

// The bill columns the tiles and the table read.
export type DashBill = Pick<
  BillRecord,
  'id' | 'pay_to_account_id' | 'parent_account_id' | 'is_payment_bill' | 'display_amount'
>;

const ym = (m: string) => m.slice(0, 7);

export const isCard = (a: AccountRecord) => a.type === 'credit_card';
export const paysInFull = (a: AccountRecord) => isCard(a) && a.cc_payment_type === 'full';

// The projection a tile reads, and whether it runs to the plan's last month:
// the Dashboard's first drawing may hold only its first window of months.
export interface HeldProjection {
  answer: ProjectionAnswer | null;
  whole: boolean;
}

// The month a card not paid in full is paid off, or null: the projection's
// payoff month, so the tile names the month the chart marks. A window of
// months that does not reach it, or a projection that does not hold the card,
// cannot tell, and names none rather than a guess.
export function cardPayoffMonth(
  account: AccountRecord,
  bill: DashBill | null,
  held: HeldProjection,
): string | null {
  const payment = bill?.display_amount;
  if (typeof payment !== 'number' || !(payment > 0)) return null;
  const projected = projectedPayoffMonth(held.answer, account.id);
  if (projected === undefined) return null;
  return held.whole || projected !== null ? projected : null;
}

export type TileTone = 'setup' | 'schedule' | 'full' | 'payoff' | 'tended';

export interface TileStatus {
  text: string;
  tone: TileTone;
  stale: boolean;
  tooltip?: string;
}

export function tileStatus(
  account: AccountRecord,
  bills: readonly DashBill[],
  schedulesByBill: ReadonlyMap<number, readonly ScheduleEntry[]>,
  today: Date = new Date(),
  held: HeldProjection = { answer: null, whole: true },
): TileStatus {
  const bill = cardPaymentBill(bills, account.id);
  // Bills into a card other than its payment bill pay it too: the forecast
  // pays the card what they charge.
  const paidInto = bills.filter((b) => b.pay_to_account_id === account.id);
  if (isCard(account) && paidInto.length === 0)
    return { text: 'No payment scheduled →', tone: 'setup', stale: false };
  const month = currentMonth(today);
  // A schedule row in force names where this month's payment comes from; the
  // figure is what the forecast charges, which a row can exceed (a statement
  // of 300 on a card that owes nothing now is charged nothing).
  const entry = bill ? governingEntry(schedulesByBill.get(bill.id) ?? [], month) : null;
  const charged = cardMonthlyPayment(bill);
  if (entry && charged !== null && charged > 0) {
    const source = sourceLabel(entry.source as string | undefined).label;
    // A payment set for one month is that month's, not a monthly one.
    if (isOneMonth(entry))
      return {
        text: `${source} · ${formatMoney(charged)} this month`,
        tone: 'schedule',
        stale: false,
        tooltip: `A payment set for ${formatMonthLong(String(entry.effective_month ?? ''))} only; the card's usual rule applies again the month after.`,
      };
    return {
      text: `${source} · ${formatMoney(charged)}/mo`,
      tone: 'schedule',
      stale: false,
      tooltip: `A schedule entry starting ${ym(String(entry.effective_month ?? ''))} is setting this payment, not the card's usual rule. It keeps applying until a later entry replaces it.`,
    };
  }
  if (paysInFull(account)) return { text: 'Pays in full each month', tone: 'full', stale: false };
  if (isCard(account)) {
    const payoff = cardPayoffMonth(
      account,
      bill ?? paidInto.find((b) => num(b.display_amount) > 0) ?? null,
      held,
    );
    if (payoff !== null)
      return { text: `Paid off ${formatMonthShort(payoff)}`, tone: 'payoff', stale: false };
  }
  return {
    text: tendedToText(account.balance_updated_at, today),
    tone: 'tended',
    stale: isStaleBalance(account.balance_updated_at, today),
  };
}

// Accounts on the tiles: the stored ids, else every checking account and card.
export function shownTileIds(stored: readonly string[] | null, accounts: readonly AccountRecord[]): string[] {
  if (stored !== null) return stored.filter((id) => accounts.some((a) => String(a.id) === id));
  return accounts.filter((a) => a.type === 'checking' || a.type === 'credit_card').map((a) => String(a.id));
}

// The balance a quick update starts from: what is owed on a card or line of
// credit, the signed balance (an overdraft stays negative) on the rest.
export function startingBalanceText(account: AccountRecord): string {
  const b = num(account.current_balance);
  const v = Math.round((isDebtAccount(account) ? Math.abs(b) : b) * 100) / 100;
  return String(v === 0 ? 0 : v);
}

// ---- chart series

export interface SeriesOption {
  id: string;
  label: string;
  color: string;
}

export function seriesIdOf(account: { id: number }): string {
  return `account_${account.id}`;
}

// A stored [] means the user turned every line off; a missing list, or one
// whose accounts are all gone, falls back to the first checking account.
export function resolveActiveSeries(
  stored: readonly string[] | null,
  optionIds: readonly string[],
  accounts: readonly AccountRecord[],
): string[] {
  if (stored !== null && stored.length === 0) return [];
  const kept = (stored ?? []).filter((id) => optionIds.includes(id));
  if (kept.length > 0) return kept;
  const first = accounts.find((a) => a.type === 'checking') ?? accounts[0];
  return first ? [seriesIdOf(first)] : [];
}

// ---- window, pan and zoom

export interface ZoomWindow {
  start: string; // "YYYY-MM-01"
  end: string;
}

export function chartWindow(
  months: readonly string[],
  range: number | null,
  offset: number,
  zoom: ZoomWindow | null,
): IndexWindow {
  if (!zoom) return rangeWindow(months.length, range, offset);
  const start = months.findIndex((m) => m >= zoom.start);
  let end = -1;
  for (let i = months.length - 1; i >= 0; i--) {
    if (months[i] <= zoom.end) {
      end = i;
      break;
    }
  }
  if (start < 0 || end < start) return { start: 0, end: -1 };
  return { start, end };
}

const monthIndex = (m: string) => {
  const y = Number(m.slice(0, 4));
  const mm = Number(m.slice(5, 7));
  return y * 12 + mm - 1;
};

// Moves a zoom window by calendar months, keeping its length and stopping
// at the first or last projected month.
export function panZoom(zoom: ZoomWindow, by: number, months: readonly string[]): ZoomWindow {
  if (months.length === 0) return zoom;
  const first = months[0];
  const last = months[months.length - 1];
  const length = monthIndex(zoom.end) - monthIndex(zoom.start);
  let start = addMonths(zoom.start, by);
  if (start < first) start = first;
  if (addMonths(start, length) > last) {
    const latest = addMonths(last, -length);
    start = latest < first ? first : latest;
  }
  return { start, end: addMonths(start, length) };
}

// The months the table is limited to: the zoom window, or the panned range.
export function tableWindow(
  months: readonly string[],
  range: number | null,
  offset: number,
  zoom: ZoomWindow | null,
): ZoomWindow | null {
  if (zoom) return zoom;
  if (offset <= 0 || months.length === 0) return null;
  const start = months[Math.min(offset, months.length - 1)];
  const end = range === null ? months[months.length - 1] : addMonths(start, range - 1);
  return { start, end };
}

// The last month a first, short projection needs so the first drawing shows
// all it would show with the whole one: the chart's range from the current
// month and the table's rows after it, never past the plan's own last month
// (January of its end year). Null when a short one would not be shorter: the
// range is All, or the end year is unknown or no later than that month.
export function firstWindowEnd(current: string, range: number | null, endYear: unknown): string | null {
  if (range === null || typeof endYear !== 'number' || !Number.isInteger(endYear)) return null;
  const end = addMonths(current, range);
  return end < `${String(endYear).padStart(4, '0')}-01-01` ? end : null;
}

// ---- balances table

export function forecastMonths(
  months: readonly string[],
  current: string,
  range: number | null,
  window: ZoomWindow | null,
): string[] {
  const after = months.filter((m) => m > current);
  if (window) return after.filter((m) => m >= window.start && m <= window.end);
  return after.slice(0, range ?? 120);
}

export function showsCurrentSection(current: string, window: ZoomWindow | null): boolean {
  return !window || window.start <= current;
}

export type Cell = { kind: 'balance'; value: number } | { kind: 'payment'; value: number | null };

// A card paid in full shows what its payment bill is charged that month
// (null, drawn "—", when nothing above 0 is due); other accounts their
// closing balance.
export function projectedCell(
  account: AccountRecord,
  row: ProjectionMonthAnswer | undefined,
  bills: readonly DashBill[],
): Cell {
  if (paysInFull(account)) {
    const bill = cardPaymentBill(bills, account.id);
    const v = bill ? num(row?.bills_applied?.[String(bill.id)]) : 0;
    return { kind: 'payment', value: v > 0 ? v : null };
  }
  return { kind: 'balance', value: num(row?.account_balances?.[String(account.id)]) };
}

export function actualBalance(account: AccountRecord): number {
  const b = num(account.current_balance);
  return isDebtAccount(account) ? -Math.abs(b) : b;
}

// The month's net worth as the forecast answers it: the page adds up no
// balances of its own.
export function projectedNetWorth(row: ProjectionMonthAnswer | undefined): number {
  return num(row?.net_worth);
}

// Columns follow the accounts: gone ids leave both lists, new accounts join
// the end of the shown columns.
export function reconcileColumns(
  columns: readonly string[] | null,
  hidden: readonly string[],
  accounts: readonly AccountRecord[],
): { columns: string[]; hidden: string[] } {
  const ids = accounts.map((a) => String(a.id));
  const cols = (columns ?? []).filter((id) => ids.includes(id));
  const hid = hidden.filter((id) => ids.includes(id) && !cols.includes(id));
  for (const id of ids) if (!cols.includes(id) && !hid.includes(id)) cols.push(id);
  return { columns: cols, hidden: hid };
}

// First month of the window, other than its first, where an account's line
// falls to 0 from above 0.
export function payoffIndex(values: readonly number[]): number | null {
  if (!values.some((v) => v > 0)) return null;
  for (let i = 1; i < values.length; i++) if (values[i] === 0 && values[i - 1] > 0) return i;
  return null;
}

// Where a card's or credit line's payoff month stands in the chart's window of
// `length` months from `start`: marked only past the window's first month,
// where the line is seen falling to 0. The month itself is the one the tiles
// name (cardPayoffMonth), so the mark and the tile cannot disagree.
export function payoffIndexInWindow(
  months: readonly string[],
  payoff: string | null | undefined,
  start: number,
  length: number,
): number | null {
  if (!payoff) return null;
  const i = months.indexOf(payoff) - start;
  return i > 0 && i < length ? i : null;
}

export function projectionHasMonth(projection: ProjectionAnswer | null | undefined, month: string) {
  return Boolean(projection?.months?.[month]);
}
