// The month checklist's rules: kinds of month and what a tick does in each,
// the sections and their order, sorting, the status line and the summary
// card's walk from the starting balance to the projected closing.
import {
  type AccountMonthAnswer,
  type AccountRecord,
  flag,
  isDebtType,
  num,
  type ProjectionAnswer,
  type ThisMonthAnswer,
  type ThisMonthRow,
} from '../../api/records';
import { forecastEndYear } from '../../common/accounts';
import {
  addMonths,
  formatIncoming,
  formatMonthLong,
  formatOutgo,
  formatPayDate,
  round2,
} from '../../common/format';
import { projectionMonths } from '../../common/projection';
import type { CashflowSortKey, SortOrder } from '../../storage';

export type MonthKind = 'past' | 'current' | 'next' | 'future';
export type TickMode = 'none' | 'direct' | 'ask' | 'locked';
export type EventType = 'income' | 'bill' | 'one_time_income' | 'one_time_expense' | 'transfer';

export const isCompleted = (r: ThisMonthRow) => flag(r.completed);

// The panel a click on a row opens: a spending bill of the current month
// takes what was spent against it, any other row its editor of the month.
export const rowOpens = (type: EventType, row: ThisMonthRow, currentMonth: boolean) =>
  type === 'bill' && row.is_envelope && currentMonth ? 'spending-panel' : 'edit-row';

// The panel a section's add button opens.
export const addOpens = (type: EventType) => (type === 'transfer' ? 'new-transfer' : 'one-time-panel');

// The forecast's last month: the held projection's, else January of the end
// year `project` runs to (the year after this one when the stored year is not
// later). The month pickers stop there: a month after it has no projected
// balances, and its rows would be drawn from today's.
export function forecastLastMonth(
  projection: ProjectionAnswer | null | undefined,
  endYear: unknown,
  current: string,
): string {
  const held = projectionMonths(projection);
  if (held.length > 0) return held[held.length - 1];
  const thisYear = Number(current.slice(0, 4));
  const year = forecastEndYear(endYear, thisYear) ?? thisYear + 40;
  return `${String(year).padStart(4, '0')}-01-01`;
}

// A month asked for (a link, a step of the picker) within the forecast: one
// after its last month opens the last one.
export function withinForecast(month: string, last: string): string {
  return month > last ? last : month;
}

export function monthKind(month: string, current: string): MonthKind {
  if (month < current) return 'past';
  if (month === current) return 'current';
  return month === addMonths(current, 1) ? 'next' : 'future';
}

// Ticks go straight through this month, are asked about in the row for
// later months, and stay locked beyond next month until unlocked.
export function tickMode(kind: MonthKind, unlocked: boolean): TickMode {
  if (kind === 'past') return 'none';
  if (kind === 'current') return 'direct';
  if (kind === 'next') return 'ask';
  return unlocked ? 'ask' : 'locked';
}

export function verbOf(type: EventType): string {
  if (type === 'transfer') return 'transferred';
  if (type === 'income' || type === 'one_time_income') return 'received';
  return 'paid';
}

// The amount a row shows, or null when it is not known: a past month's card
// payment that followed the balance and was ticked without an amount comes
// with a null `display_amount`, and its stored amount (often 0) is not what
// was paid.
export function knownAmount(r: ThisMonthRow): number | null {
  if (typeof r.amount === 'number' && Number.isFinite(r.amount)) return r.amount;
  if ('display_amount' in r && r.display_amount === null) return null;
  for (const v of [r.display_amount, r.default_amount])
    if (typeof v === 'number' && Number.isFinite(v)) return v;
  return 0;
}

// What a row counts for in totals and sorting: an unknown amount as nothing.
export const rowAmount = (r: ThisMonthRow): number => knownAmount(r) ?? 0;

export const UNKNOWN_AMOUNT_NOTE = 'No amount was recorded for this payment.';

// What `mark_complete` is sent for a row: its occurrence (else 0), and an
// amount for transfers, which may move a different sum than planned, and for
// a payment its card works out, whose amount is known only in the month it is
// worked out: the tick keeps it, so the month still shows what was paid once
// it is past.
export function completionArgs(type: EventType, r: ThisMonthRow, followsCard = false) {
  return {
    occurrence: typeof r.occurrence === 'number' ? r.occurrence : 0,
    amount: type === 'transfer' ? rowAmount(r) : type === 'bill' && followsCard ? knownAmount(r) : null,
  };
}

// A transfer with nothing to move this month and a reason why: shown faint,
// never ticked and not counted as pending.
export function isZeroTransfer(type: EventType, r: ThisMonthRow): boolean {
  return type === 'transfer' && !isCompleted(r) && Boolean(r.reason) && num(r.amount) === 0;
}

export function rowLabel(r: ThisMonthRow): string {
  const label = String(r.label ?? '');
  if (r.date) return `${label} — ${formatPayDate(r.date)}`;
  if (typeof r.occurrence === 'number' && r.occurrence > 0) return `${label} — Paycheck ${r.occurrence} of 2`;
  return label;
}

export function sortRows(rows: readonly ThisMonthRow[], sort: SortOrder<CashflowSortKey>): ThisMonthRow[] {
  const dir = sort.dir === 'desc' ? -1 : 1;
  const key = (r: ThisMonthRow): string | number =>
    sort.key === 'label' ? String(r.label ?? '').toLowerCase() : rowAmount(r);
  return [...rows].sort((a, b) => {
    const x = key(a);
    const y = key(b);
    return x < y ? -dir : x > y ? dir : 0;
  });
}

export interface Section {
  key: string;
  title: string;
  type: EventType;
  rows: ThisMonthRow[];
  canAdd: boolean;
}

export function buildSections(
  answer: ThisMonthAnswer,
  accounts: readonly AccountRecord[],
  sort: SortOrder<CashflowSortKey>,
  oneTimeOnly: boolean,
): Section[] {
  const paysDebt = (b: ThisMonthRow) => {
    const a = accounts.find((x) => x.id === b.pay_to_account_id);
    return a !== undefined && isDebtType(a.type);
  };
  const bills = answer.bills ?? [];
  const cardBills = bills.filter(paysDebt);
  const otherBills = bills.filter((b) => !paysDebt(b));
  const sections: Section[] = [
    {
      key: 'income',
      title: 'Income',
      type: 'income',
      rows: sortRows(answer.income_streams ?? [], sort),
      canAdd: false,
    },
    {
      key: 'cards',
      title: 'Credit cards and credit lines',
      type: 'bill',
      rows: sortRows(cardBills, sort),
      canAdd: false,
    },
    {
      key: 'one_time_income',
      title: 'One-time income',
      type: 'one_time_income',
      rows: sortRows(answer.one_time_income ?? [], sort),
      canAdd: true,
    },
    {
      key: 'one_time_expenses',
      title: 'One-time expenses',
      type: 'one_time_expense',
      rows: sortRows(answer.one_time_expenses ?? [], sort),
      canAdd: true,
    },
    {
      key: 'transfers',
      title: 'Transfers',
      type: 'transfer',
      rows: [...(answer.transfers ?? [])],
      canAdd: true,
    },
    {
      key: 'bills',
      title: 'Bills',
      type: 'bill',
      rows: [
        ...otherBills.filter((b) => flag(b.is_auto_generated)),
        ...sortRows(
          otherBills.filter((b) => !flag(b.is_auto_generated)),
          sort,
        ),
      ],
      canAdd: false,
    },
  ];
  return sections.filter((s) => {
    if (oneTimeOnly) return s.type === 'one_time_income' || s.type === 'one_time_expense';
    return s.rows.length > 0 || s.canAdd;
  });
}

// A section's header: how many of its rows are still to settle, as the back
// end counts them (`pending.sections`); nothing when the answer does not say.
export function sectionPending(s: Section, answer: ThisMonthAnswer): string | null {
  const open = answer.pending?.sections?.[s.key];
  if (typeof open !== 'number') return null;
  return open === 0 ? 'All done ✓' : `${open} of ${s.rows.length} pending`;
}

// The month's status; this month's counts and sums are `this_month`'s
// `pending`, as the back end adds them up.
export function statusLine(kind: MonthKind, month: string, answer: ThisMonthAnswer): string {
  if (kind === 'past') return `◷ Historical record for ${formatMonthLong(month)}`;
  if (kind !== 'current') return `🌸 Forecast for ${formatMonthLong(month)} — click any event to edit`;
  const p = answer.pending;
  const rows = num(p?.rows);
  if (rows === 0) return 'No events scheduled this month.';
  const done = num(p?.settled);
  if (done === rows) return 'All events settled ✓';
  return `${done} of ${rows} settled ${formatIncoming(num(p?.income))} · ${formatOutgo(num(p?.outgo))} pending`;
}

// ---- summary card

// The accounts a month's summary can be of: every account the month's answer
// walks (cards and credit lines too), in the order of `accounts`.
export function summaryChoices(answer: ThisMonthAnswer, accounts: readonly AccountRecord[]): AccountRecord[] {
  return accounts.filter((a) => answer.accounts?.[String(a.id)] !== undefined);
}

// The accounts the summary counts: those chosen before that can still be
// chosen, else the account the forecast charges a bill naming no payer (the
// back end's `default_account_in_use`), else the first choice.
export function summaryAccountIds(
  stored: readonly string[] | null,
  choices: readonly AccountRecord[],
  defaultId: number | null | undefined,
): string[] {
  const kept = (stored ?? []).filter((id) => choices.some((a) => String(a.id) === id));
  if (kept.length > 0) return kept;
  const first = choices.find((a) => a.id === defaultId) ?? choices[0];
  return first ? [String(first.id)] : [];
}

export interface SummaryTransfer {
  id: number;
  label: string;
  effect: number;
  amount: number;
  skipped: boolean;
}

export interface Summary {
  // Null before the forecast: a past month has no projected balances, and
  // today's would pass for the month's own.
  starting: number | null;
  regularIncome: number;
  oneTimeIncome: number;
  regularBills: number;
  cardPayments: number;
  linePayments: number;
  oneTimeExpenses: number;
  transfers: SummaryTransfer[];
  interest: number;
  closing: number | null;
  // Bills counted whose amount is not known: left out of the totals.
  unknownAmounts: number;
}

const moveOf = (r: ThisMonthRow, ids: ReadonlySet<string>): number => {
  const moves = (r.moves ?? {}) as Record<string, unknown>;
  return round2(Object.entries(moves).reduce((s, [id, v]) => (ids.has(id) ? s + num(v) : s), 0));
};

// The month's walk over the chosen accounts, as the back end books it
// (`this_month`'s `accounts`: each account's starting and closing balance and
// what each kind of row moved in it, and each row's `moves`). The page only
// adds the chosen accounts' figures together.
export function summaryOf(
  answer: ThisMonthAnswer,
  chosen: readonly AccountRecord[],
  kind: MonthKind,
  defaultId: number | null | undefined,
): Summary {
  const ids = new Set(chosen.map((a) => String(a.id)));
  const months = chosen.map((a) => answer.accounts?.[String(a.id)]).filter((m) => m !== undefined);
  const total = (key: keyof AccountMonthAnswer) => round2(months.reduce((s, m) => s + num(m[key]), 0));
  const known = (key: 'starting' | 'closing') =>
    kind === 'past' || months.length === 0 || months.some((m) => typeof m[key] !== 'number')
      ? null
      : total(key);
  const counted = (rows: ThisMonthRow[] | undefined) =>
    (rows ?? []).filter((r) => kind === 'past' || !isCompleted(r));
  // A transfer is listed when it moves money in a chosen account, or, paused
  // and moving nothing, names one: one between two accounts left unchosen
  // is no line of this walk.
  const namesChosen = (t: ThisMonthRow) =>
    Object.keys(t.moves ?? {}).some((id) => ids.has(id)) ||
    [t.from_account_id, t.to_account_id].some((id) => typeof id === 'number' && ids.has(String(id)));
  const transfers = counted(answer.transfers)
    .filter((t) => num(t.amount) > 0 || (t.reason === 'paused' && !isCompleted(t)))
    .filter(namesChosen)
    .map((t) => {
      const amount = num(t.amount);
      return {
        id: t.id,
        label: String(t.label ?? ''),
        effect: moveOf(t, ids),
        amount,
        skipped: t.reason === 'paused' && amount === 0,
      };
    });
  // A payment whose amount is not known moves nothing: said under the walk
  // when it names a chosen account, or no payer while the account the
  // forecast charges in its place (the back end's default in use) is chosen.
  const touches = (r: ThisMonthRow) =>
    [r.pay_from_account_id ?? defaultId, r.pay_to_account_id].some(
      (id) => typeof id === 'number' && ids.has(String(id)),
    );
  const unknownAmounts = counted(answer.bills).filter((b) => knownAmount(b) === null && touches(b)).length;
  return {
    starting: known('starting'),
    regularIncome: total('regular_income'),
    oneTimeIncome: total('one_time_income'),
    regularBills: total('regular_bills'),
    cardPayments: total('card_payments'),
    linePayments: total('line_payments'),
    oneTimeExpenses: total('one_time_expenses'),
    transfers,
    interest: total('interest'),
    closing: known('closing'),
    unknownAmounts,
  };
}
