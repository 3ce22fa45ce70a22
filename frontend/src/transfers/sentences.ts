// The sentences that explain a transfer: its rule, how far it has got, why a
// month moved less than planned, what a proposed transfer would do to the
// accounts, and how each of its changes reads in a list.
import {
  type AccountRecord,
  isLive,
  type Maybe,
  num,
  type TransferChange,
  type TransferDip,
  type TransferMonthRow,
  type TransferPreview,
  type TransferRecord,
} from '../api/records';
import { accountName } from '../common/accounts';
import { formatMoney, formatMonthLong } from '../common/format';
import type { NoteLine } from '../common/widgets';

export type TransferBody = Pick<
  TransferRecord,
  'frequency' | 'from_account_id' | 'to_account_id' | 'amount_mode' | 'amount' | 'keep_at_least'
>;

const known = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const money = (v: unknown) => formatMoney(num(v));
const whole = (v: unknown) => formatMoney(Math.round(num(v))).replace(/\.\d\d$/, '');
const month = (m: Maybe<string>) => formatMonthLong(m);

const isOneMonth = (c: TransferChange) => c.one_month === true || c.one_month === 1;

function belowZeroSentence(account: string, b: TransferDip): string {
  if (b.first === b.last) return `${account} is ${money(b.lowest)} in ${month(b.first)}.`;
  return `${account} is below $0 from ${month(b.first)} to ${month(b.last)}. The lowest is ${money(
    b.lowest,
  )}, in ${month(b.lowest_month)}.`;
}

function shortSentence(
  s: { month?: Maybe<string>; moved?: Maybe<number>; need?: Maybe<number> },
  from: string,
): string {
  return num(s.moved) > 0
    ? `In ${month(s.month)} only ${money(s.moved)} can move. ${from} would need ${money(s.need)} more.`
    : `In ${month(s.month)} nothing can move. ${from} would need ${money(s.need)} more.`;
}

export function transferPreviewLines(
  preview: Maybe<TransferPreview>,
  body: TransferBody,
  accounts: readonly AccountRecord[],
): NoteLine[] {
  if (!preview) return [];
  const from = accountName(accounts, body.from_account_id);
  const to = accountName(accounts, body.to_account_id);
  const lines: NoteLine[] = [];
  if (body.frequency === 'once') {
    const amount = num(body.amount);
    const tm = preview.this_month;
    if (tm?.reason === 'owed_less') {
      const m = num(tm.moved);
      lines.push({
        text: `In ${month(preview.month)} ${to} will owe only ${money(m)}, so only ${money(m)} moves. ${money(
          amount - m,
        )} stays in ${from}.`,
      });
    } else if (preview.below_zero?.first) {
      lines.push({ text: `After moving ${money(amount)}, ${belowZeroSentence(from, preview.below_zero)}` });
    } else if (preview.lowest_balance) {
      const l = preview.lowest_balance;
      lines.push({
        text: `After this transfer, the lowest ${from} gets is ${money(l.amount)}, in ${month(l.month)}.`,
        tip: true,
      });
    }
    return lines;
  }
  const rule = preview.rule;
  if (!rule) {
    if (preview.first_short) lines.push({ text: shortSentence(preview.first_short, from) });
    return lines;
  }
  if (num(rule.moved) > 0) {
    if (rule.stops) {
      let text = `With this rule, about ${whole(rule.moved)} moves to ${to} by ${month(rule.stops)}. Then the rule stops.`;
      if (known(rule.to_balance)) text += ` ${to} will have about ${whole(rule.to_balance)} then.`;
      lines.push({ text });
    } else {
      lines.push({
        text: `In the 12 months from ${month(preview.month)}, about ${whole(rule.moved)} moves to ${to}.`,
      });
    }
  }
  if (body.amount_mode === 'above') {
    const dip = rule.dip;
    if (dip) {
      let text = `This rule keeps about ${whole(rule.keep)} in ${from}. `;
      text +=
        dip.first === dip.last
          ? `In ${month(dip.first)}, ${from} is ${money(dip.lowest)}.`
          : belowZeroSentence(from, dip);
      const others = num(dip.other_months);
      if (others > 0) text += ` ${from} is also below $0 in ${others} other month${others === 1 ? '' : 's'}.`;
      lines.push({ text });
      lines.push({
        text: known(dip.pull_back)
          ? `To keep ${money(rule.keep)} in ${from}, plan a transfer of ${money(dip.pull_back)} from ${to} to ${from} in ${month(dip.first)}.`
          : `Moving less to ${to} before ${month(dip.first)} would help.`,
        tip: true,
      });
    }
  } else if (preview.first_short) {
    lines.push({ text: shortSentence(preview.first_short, from) });
  }
  return lines;
}

const isAbove = (t: { amount_mode?: Maybe<string>; mode?: Maybe<string> }) =>
  (t.amount_mode ?? t.mode) === 'above';

export function transferReasonText(
  row: TransferMonthRow,
  accounts: readonly AccountRecord[],
  shownMonth: string,
  isCurrentMonth: boolean,
): string {
  const completed = row.completed === true || row.completed === 1;
  if (completed || !row.reason) return '';
  const keep = num(row.keep);
  const planned = money(row.planned);
  const from = accountName(accounts, row.from_account_id);
  const to = accountName(accounts, row.to_account_id);
  switch (row.reason) {
    case 'short':
      return keep > 0
        ? `Planned ${planned}. After this month's bills, ${from} has only ${money(row.moved)} above the ${money(keep)} you keep there.`
        : `Planned ${planned}. After this month's bills, ${from} has only ${money(row.moved)} left.`;
    case 'nothing':
      if (isAbove(row)) {
        return num(row.from_before) < 0
          ? `After this month's bills, ${from} is below $0, so nothing moves.`
          : `After this month's bills, ${from} has ${money(row.from_before)}. That is less than ${money(keep)}, so nothing moves.`;
      }
      return keep > 0
        ? `Planned ${planned}. After this month's bills, ${from} has less than the ${money(keep)} you keep there.`
        : `Planned ${planned}. After this month's bills, ${from} has nothing left.`;
    case 'paused':
      return `Paused for ${month(shownMonth)}: nothing moves this month.`;
    case 'owed_less':
      return `${to} owes only ${money(row.moved)}.`;
    case 'done':
      return `Last one: ${money(row.stop_after_total)} moved in total.`;
    default:
      if (!isAbove(row)) return '';
      return isCurrentMonth
        ? `Estimate: everything above ${money(keep)} in ${from}.`
        : `Everything above ${money(keep)} in ${from}.`;
  }
}

// The change of a transfer that sets its amount or what it keeps in `shown`
// only, when one does: that month's rule is not the rule of every month.
export function oneMonthChangeIn(
  changes: Maybe<readonly TransferChange[]>,
  shown: string,
): TransferChange | null {
  const target = shown.slice(0, 7);
  const hits = (changes ?? []).filter(
    (c) =>
      isLive(c) &&
      isOneMonth(c) &&
      (c.kind === 'amount' || c.kind === 'keep') &&
      String(c.effective_month ?? '').slice(0, 7) === target,
  );
  return hits.length > 0 ? hits[hits.length - 1] : null;
}

// `onlyMonth`: the month a one-month change sets the rule of the row for.
export function transferRuleText(
  t: TransferRecord | TransferMonthRow,
  accounts: readonly AccountRecord[],
  onlyMonth?: Maybe<string>,
): string {
  const from = accountName(accounts, t.from_account_id);
  const to = accountName(accounts, t.to_account_id);
  const r = t as TransferMonthRow & TransferRecord;
  const only = onlyMonth ? ` in ${month(onlyMonth)} only` : '';
  if (isAbove(r)) {
    const keep = known(r.keep_at_least) ? r.keep_at_least : known(r.keep) ? r.keep : 0;
    return `Moves everything above ${money(keep)} in ${from} to ${to}${only}.`;
  }
  const once = r.frequency ? r.frequency === 'once' : r.once === true || r.once === 1;
  // A month's row names what the transfer is set to move that month, not what
  // moved: a paused or short month moves less, which its reason says.
  const amount = known(r.planned) ? r.planned : known(r.amount) ? r.amount : 0;
  if (once) return `Moves ${money(amount)} from ${from} to ${to}.`;
  return only
    ? `Moves ${money(amount)} from ${from} to ${to}${only}.`
    : `Moves ${money(amount)} from ${from} to ${to} every month.`;
}

export function transferProgressText(row: TransferMonthRow): string {
  if (!known(row.stop_after_total) || !known(row.remaining)) return '';
  return `${money(row.stop_after_total - row.remaining)} of ${money(row.stop_after_total)} moved`;
}

export function transferAmountText(t: TransferRecord): string {
  return t.amount_mode === 'above' ? `Everything above ${money(t.keep_at_least)}` : money(t.amount);
}

export function transferChangeText(c: TransferChange): string {
  const m = month(c.effective_month);
  if (c.kind === 'pause') return `${m}: don't move anything`;
  if (c.kind === 'ends') return `Stops from ${m}`;
  const rule = c.kind === 'keep' ? `keep at least ${money(c.value)}` : `move ${money(c.value)}`;
  return isOneMonth(c) ? `${m} only: ${rule}` : `From ${m}: ${rule}`;
}

// The "Ending" cell of a monthly transfer in the list.
export function transferEndingText(t: TransferRecord): string {
  if (known(t.stop_after_total)) {
    const total = t.stop_after_total;
    return num(t.moved_so_far) >= total - 0.005
      ? `Done: ${money(total)} moved`
      : `${money(t.moved_so_far)} of ${money(total)} moved`;
  }
  return t.end_month ? month(t.end_month) : 'Keeps going';
}
