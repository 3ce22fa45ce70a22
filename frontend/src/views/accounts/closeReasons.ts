// Why an account can't be closed or deleted yet, as sentences: built from the
// back end's close check, in the order the dialog lists them.
import { formatMoney, formatMonthLong } from '../../common/format';
import { type AccountUse, type CloseCheck, isDebtType } from '../../api/records';

export type Verb = 'close' | 'delete';

export interface ReasonLine {
  head: string;
  // The group's labels, already joined (" · ", at most six, then the rest counted).
  list?: string;
  fix: string;
}

const MAX_LABELS = 6;
const EVENT_KINDS = new Set(['one_time_income', 'one_time_expense']);

export function joinLabels(labels: readonly string[]): string {
  const shown = labels.slice(0, MAX_LABELS).join(' · ');
  const more = labels.length - MAX_LABELS;
  return `${shown}${more > 0 ? ` · and ${more} more` : ''}.`;
}

export function useLabel(use: AccountUse): string {
  const label = use.label ?? 'Unnamed';
  if (use.scenario) return `${label} (in "${use.scenario}")`;
  if (use.kind === 'transfer') {
    return use.month
      ? `${label}, a transfer planned for ${formatMonthLong(use.month)}`
      : `${label}, a monthly transfer`;
  }
  if (use.kind === 'one_time_income' || use.kind === 'one_time_expense') {
    return use.month ? `${label}, planned for ${formatMonthLong(use.month)}` : label;
  }
  return label;
}

const BILL_FIX = [
  'On the Bills page, choose another account for this bill, or end the bill.',
  'On the Bills page, choose another account for each bill, or end the bill.',
];

interface Group {
  match: (u: AccountUse) => boolean;
  head: (name: string) => [string, string];
  fix: [string, string];
}

const GROUPS: readonly Group[] = [
  {
    match: (u) => !u.scenario && u.kind === 'bill' && u.role === 'paid_from',
    head: (n) => [`This bill is still paid from ${n}:`, `These bills are still paid from ${n}:`],
    fix: [BILL_FIX[0], BILL_FIX[1]],
  },
  {
    match: (u) => !u.scenario && u.kind === 'bill' && u.role === 'paid_to',
    head: (n) => [`This bill still pays into ${n}:`, `These bills still pay into ${n}:`],
    fix: [BILL_FIX[0], BILL_FIX[1]],
  },
  {
    match: (u) => !u.scenario && u.kind === 'bill' && u.role === 'spending_on',
    head: (n) => [`This bill still uses ${n}:`, `These bills still use ${n}:`],
    fix: [BILL_FIX[0], BILL_FIX[1]],
  },
  {
    match: (u) => !u.scenario && u.kind === 'income',
    head: (n) => [`This income is still paid into ${n}:`, `This income is still paid into ${n}:`],
    fix: [
      'On the Income page, choose another account, or end the income.',
      'On the Income page, choose another account, or end the income.',
    ],
  },
  {
    match: (u) => !u.scenario && EVENT_KINDS.has(u.kind),
    head: (n) => [`This event still uses ${n}:`, `These events still use ${n}:`],
    fix: [
      'On the Events page, choose another account for this event, or delete the event.',
      'On the Events page, choose another account for each event, or delete the event.',
    ],
  },
  // Transfers are changed on their own page, not with the one-time events.
  {
    match: (u) => !u.scenario && u.kind === 'transfer',
    head: (n) => [`This transfer still uses ${n}:`, `These transfers still use ${n}:`],
    fix: [
      'On the Transfers page, choose another account for this transfer, or delete the transfer.',
      'On the Transfers page, choose another account for each transfer, or delete the transfer.',
    ],
  },
  {
    match: (u) => Boolean(u.scenario),
    head: (n) => [
      `This item in your Zareruz scenarios still uses ${n}:`,
      `These items in your Zareruz scenarios still use ${n}:`,
    ],
    fix: [
      'On the Zareruz page, open the scenario, then choose another account for this item (✎) or remove it (×).',
      'On the Zareruz page, open the scenario, then choose another account for each item (✎) or remove the item (×).',
    ],
  },
];

export function closeReasons(
  account: { name: string; type: string },
  check: CloseCheck,
  verb: Verb,
): { reasons: ReasonLine[]; closing: string | null } {
  const name = account.name;
  const reasons: ReasonLine[] = [];
  let count = 0;
  if (check.has_money) {
    const head = isDebtType(account.type)
      ? `You still owe ${formatMoney(Math.abs(check.balance))} on ${name}.`
      : `${name} still has a balance of ${formatMoney(check.balance)}.`;
    reasons.push({
      head,
      fix: `Merivane can only ${verb} an account when its balance is 0. Check your balances at your bank and update them here.`,
    });
    count += 1;
  }
  if (check.is_default) {
    reasons.push({
      head: `${name} is your default account.`,
      fix: 'Choose another default first: on this page, click ☆ Set default in the row of the account you want to use.',
    });
    count += 1;
  }
  const uses = check.uses ?? [];
  for (const group of GROUPS) {
    const entries = uses.filter(group.match);
    if (entries.length === 0) continue;
    const many = entries.length > 1 ? 1 : 0;
    reasons.push({
      head: group.head(name)[many],
      list: joinLabels(entries.map(useLabel)),
      fix: group.fix[many],
    });
    count += entries.length;
  }
  const closing =
    verb === 'delete'
      ? `When ${count === 1 ? 'this is' : 'these are'} done, you can close ${name} instead of deleting it. Closing keeps its history.`
      : null;
  return { reasons, closing };
}
