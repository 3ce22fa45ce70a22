// The sentences of the delete confirmation, worked out from the answer of
// `preview_delete`. Pure, so every wording is checked by table tests.
import type { BalanceChange, DeletePreview, PreviewItem } from '../api/records';
import { formatMoney, formatMonthLong, MONTH_NAMES, round2 } from '../common/format';

export type { BalanceChange, DeletePreview, PreviewItem };

// A line in which one piece is drawn in bold (the shortfall's balance).
export interface MoneyLine {
  text: string;
  bold?: string;
  rest?: string;
  danger?: boolean;
}

export interface DeleteSentences {
  // Exactly one item that goes away: what the plan does now and what stops.
  planNow?: string;
  ifDeleted?: string;
  // Otherwise the list of changes, and the line about the rest.
  lines: string[];
  more?: string;
  unchanged: boolean;
  money: MoneyLine[];
}

type KindWord = 'income' | 'transfer' | 'payment';
export function kindWord(itemType: string | null | undefined): KindWord {
  if (itemType === 'income' || itemType === 'one_time_income') return 'income';
  if (itemType === 'transfer' || itemType === 'one_time_transfer') return 'transfer';
  return 'payment';
}

export function itemName(item: PreviewItem): string {
  const label = item.label ?? 'Unnamed';
  const word = kindWord(item.item_type);
  return label.toLowerCase().endsWith(word) ? label : `${label} ${word}`;
}

function pluralName(item: PreviewItem): string {
  return kindWord(item.item_type) === 'income' ? itemName(item) : `${itemName(item)}s`;
}

const month = (m: string | null | undefined) => formatMonthLong(m);
const year = (m: string | null | undefined) => (m ?? '').slice(0, 4);
const monthName = (m: string | null | undefined) => MONTH_NAMES[Number((m ?? '').slice(5, 7)) - 1] ?? '';

export function whenText(item: PreviewItem): string {
  const first = item.first_month;
  const last = item.last_month;
  if ((item.months ?? 0) <= 1) return `in ${month(first)}`;
  if (item.every_months === 12) {
    return `every ${monthName(first)}${item.open_ended ? `, starting ${year(first)}` : `, ${year(first)} through ${year(last)}`}`;
  }
  const rhythm =
    item.every_months === 1
      ? 'every month'
      : item.every_months === null || item.every_months === undefined
        ? 'in some months'
        : `every ${item.every_months} months`;
  return `${rhythm}${item.open_ended ? `, starting ${month(first)}` : `, ${month(first)} through ${month(last)}`}`;
}

export function laterText(item: PreviewItem): string {
  const n = item.every_months;
  const rhythm =
    n === 1
      ? 'every month after that'
      : n === 12
        ? `every ${monthName(item.first_month)} after that`
        : n === null || n === undefined
          ? 'in some later months'
          : `every ${n} months after that`;
  return item.open_ended ? rhythm : `${rhythm}, through ${month(item.last_month)}`;
}

const isAccountChange = (item: PreviewItem) =>
  item.from_after !== null && item.from_after !== undefined && item.before === item.after;

function action(item: PreviewItem): string {
  const before = formatMoney(item.before);
  switch (kindWord(item.item_type)) {
    case 'transfer': {
      const from = item.from ?? 'your default account';
      return item.to ? `Move ${before} from ${from} to ${item.to}` : `Move ${before} out of ${from}`;
    }
    case 'income':
      return `Receive ${before} from ${item.label ?? 'this income'}`;
    default:
      return `Pay ${before} for ${item.label ?? 'this bill'}`;
  }
}

export function planSentence(item: PreviewItem): string {
  if (item.varies && (item.months ?? 0) > 1) {
    return `${action(item)} in ${month(item.first_month)}, then ${laterText(item)} (the amount changes over time).`;
  }
  return `${action(item)} ${whenText(item)}.`;
}

export function deletionSentence(item: PreviewItem): string {
  const first = month(item.first_month);
  const last = month(item.last_month);
  if ((item.months ?? 0) <= 1) return `No ${itemName(item)} in ${first}.`;
  if (item.open_ended) return `No ${pluralName(item)} at all, starting ${first}.`;
  if (kindWord(item.item_type) === 'income') return `No ${itemName(item)}, ${first} through ${last}.`;
  return `The last ${item.months} ${pluralName(item)} go away (${first} through ${last}).`;
}

export function accountSentence(item: PreviewItem): string {
  const t = `the ${formatMoney(item.before)} ${itemName(item)}`;
  const parts: string[] = [];
  if ((item.from_before ?? null) !== (item.from_after ?? null)) {
    parts.push(
      item.from_after
        ? `${t} will take the money from ${item.from_after} instead of ${item.from_before ?? 'no account'}`
        : `${t} will no longer take the money from ${item.from_before}`,
    );
  }
  if ((item.to_before ?? null) !== (item.to_after ?? null)) {
    const subject = parts.length > 0 ? 'and' : t;
    const object = parts.length > 0 ? 'it' : 'the money';
    parts.push(
      item.to_after
        ? `${subject} will put ${object} in ${item.to_after} instead of ${item.to_before ?? 'no account'}`
        : `${subject} will no longer put ${object} in ${item.to_before}. The money leaves your forecast`,
    );
  }
  let sentence = parts.join(' ');
  if (item.from_after && item.to_after && item.from_after === item.to_after)
    sentence += ', so it moves nothing';
  return sentence;
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function changeLine(item: PreviewItem): string {
  const when = `${capitalise(whenText(item))}:`;
  if (isAccountChange(item)) return `${when} ${accountSentence(item)}.`;
  if (item.after === null || item.after === undefined)
    return `${when} no ${itemName(item)} (${formatMoney(item.before)}).`;
  if (item.before === null || item.before === undefined)
    return `${when} a new ${itemName(item)} of ${formatMoney(item.after)}.`;
  return `${when} ${itemName(item)} ${formatMoney(item.after)} instead of ${formatMoney(item.before)}.`;
}

// "($12.00 less)" / "($12.00 more)", or nothing when the difference rounds to 0.
function difference(diff: number, less: string, more: string): string {
  const d = round2(diff);
  if (d === 0) return '';
  return d < 0 ? ` (${formatMoney(-d)} ${less})` : ` (${formatMoney(d)} ${more})`;
}

export function moneyLines(preview: DeletePreview): MoneyLine[] {
  const change = preview.first_balance_change ?? null;
  const shortfall = preview.new_shortfall ?? null;
  const sameMonth = !!(shortfall && change && shortfall.month.slice(0, 7) === change.month.slice(0, 7));
  const accounts = (change?.accounts ?? []).filter(
    (a) => !(sameMonth && a.account_id === shortfall?.account_id),
  );
  const lines: MoneyLine[] = accounts.map((a) => {
    const when = month(change?.month);
    if (a.after === null || a.after === undefined) {
      return {
        text: `${a.name} is removed from your forecast. It has ${formatMoney(a.before)} at the end of ${when}.`,
      };
    }
    const before = a.before ?? 0;
    if (a.is_debt && before <= 0 && a.after <= 0) {
      return {
        text: `${a.name} at the end of ${when}: you would owe ${formatMoney(-a.after)} instead of ${formatMoney(-before)}${difference(-a.after - -before, 'less owed', 'more owed')}.`,
      };
    }
    return {
      text: `${a.name} at the end of ${when}: ${formatMoney(a.after)} instead of ${formatMoney(a.before)}${difference(a.after - before, 'less', 'more')}.`,
    };
  });
  if (shortfall) {
    const verb = shortfall.before !== null && shortfall.before < 0 ? 'be below zero' : 'go below zero';
    const rest =
      shortfall.before === null || shortfall.before === undefined
        ? '.'
        : ` instead of ${formatMoney(shortfall.before)}${difference(shortfall.balance - shortfall.before, 'less', 'more')}.`;
    const line: MoneyLine = {
      text: `${shortfall.name} would ${verb} at the end of ${month(shortfall.month)}:`,
      bold: ` ${formatMoney(shortfall.balance)}`,
      rest,
      danger: true,
    };
    const first = !change || shortfall.month.slice(0, 7) <= change.month.slice(0, 7);
    if (first) lines.unshift(line);
    else lines.push(line);
  }
  return lines;
}

export const LIST_LIMIT = 5;

export function deleteSentences(preview: DeletePreview): DeleteSentences {
  const items = preview.items ?? [];
  const money = moneyLines(preview);
  const unchanged = items.length === 0 && !preview.first_balance_change;
  if (
    items.length === 1 &&
    (items[0].after === null || items[0].after === undefined) &&
    !isAccountChange(items[0])
  ) {
    return {
      planNow: planSentence(items[0]),
      ifDeleted: deletionSentence(items[0]),
      lines: [],
      unchanged,
      money,
    };
  }
  const rest = items.length - LIST_LIMIT;
  return {
    lines: items.slice(0, LIST_LIMIT).map(changeLine),
    more: rest > 0 ? `${rest} more items also change.` : undefined,
    unchanged,
    money,
  };
}
