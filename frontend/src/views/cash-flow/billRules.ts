// The bill month editor's rules: when a month can be edited, where the field
// starts, and which ways of saving a new amount it offers.
import {
  type AccountRecord,
  type BillPreview,
  flag,
  type Maybe,
  type MonthAmount,
  type ThisMonthRow,
} from '../../api/records';
import { cardPaymentSetting } from '../../cards/rules';
import { cardPaymentBill } from '../../common/payoff';
import { addMonths, formatMoney, formatMonthLong, MONTH_NAMES } from '../../common/format';

export type BillChoice = 'usual' | 'month' | 'onward';

const known = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const ym = (m: Maybe<string>) => String(m ?? '').slice(0, 7);

// The bills a row is looked up in: the bill list's, which says whose payment
// bill each one is.
export type PaymentBills = readonly Parameters<typeof cardPaymentBill>[0][number][];

// A card's or credit line's own payment bill, whose amount the plan works out
// each month. Another bill into the card pays the amount typed for it: its
// month is edited as any bill's is, and a new amount of it is no change of the
// card's payment.
export function isComputedCardPayment(
  bill: { id: number; pay_to_account_id?: Maybe<number> },
  accounts: readonly AccountRecord[],
  bills: PaymentBills,
) {
  const to = bill.pay_to_account_id;
  return (
    typeof to === 'number' &&
    cardPaymentSetting(to, accounts) !== null &&
    cardPaymentBill(bills, to)?.id === bill.id
  );
}

export function isEditable(
  bill: ThisMonthRow,
  accounts: readonly AccountRecord[],
  bills: PaymentBills,
  isFuture: boolean,
  isPast: boolean,
) {
  return !isPast && (isFuture || !isComputedCardPayment(bill, accounts, bills));
}

export function startAmount(bill: ThisMonthRow): number {
  if (flag(bill.is_envelope)) return known(bill.default_amount) ? bill.default_amount : 0;
  if (known(bill.display_amount)) return bill.display_amount;
  return known(bill.default_amount) ? bill.default_amount : 0;
}

// `typed` below is the amount field as the field reader took it.
export const isChanged = (typed: number, monthAmount: number) => Math.abs(typed - monthAmount) >= 0.005;

// Whether an answer is the one for what is typed now (and complete enough to
// offer the seasonal choice).
export function answerMatches(preview: Maybe<BillPreview>, typed: number, seasonal: boolean): boolean {
  if (!preview || !known(preview.amount)) return false;
  if (Math.abs(preview.amount - typed) >= 0.005) return false;
  return !seasonal || Boolean(preview.usual);
}

export function defaultChoice(
  seasonal: boolean,
  month: string,
  current: string,
  blocked: boolean,
): BillChoice | null {
  if (!seasonal) return null;
  if (blocked) return 'month';
  return month <= addMonths(current, 6) ? 'usual' : 'month';
}

export interface ChoiceText {
  id: BillChoice;
  title: string;
  detail: string;
  note: string;
}

const others = (list: Maybe<MonthAmount[]>, month: string) =>
  (list ?? []).filter((r) => ym(r.month) !== ym(month));
const monthName = (month: string) => MONTH_NAMES[Number(month.slice(5, 7)) - 1] ?? '';

function kindWord(frequency: Maybe<string>): string {
  if (!frequency || frequency === 'monthly') return 'monthly amount';
  if (frequency === 'annual') return 'yearly amount';
  if (frequency === 'quarterly') return 'quarterly amount';
  return 'amount per payment';
}

export function billChoices(
  bill: ThisMonthRow,
  preview: BillPreview,
  typed: number,
  month: string,
): ChoiceText[] {
  const amount = formatMoney(typed);
  const M = formatMonthLong(month);
  const name = monthName(month);
  const earlierMonthOnly = preview.existing?.this_month_only;
  const monthNote = earlierMonthOnly
    ? `Replaces the ${M}-only amount you entered earlier (${formatMoney(earlierMonthOnly.value ?? 0)}).`
    : '';
  if (!flag(bill.is_seasonal)) {
    const after = others(preview.this_month_only, month)[0];
    const later = others(preview.onward, month);
    const earlierOnward = preview.existing?.onward;
    return [
      {
        id: 'month',
        title: `Use ${amount} for ${M} only`,
        detail: after
          ? `After that, ${formatMonthLong(after.month)} is ${formatMoney(after.amount)} again`
          : 'Later payments stay as they are',
        note: monthNote,
      },
      {
        id: 'onward',
        title: `Set ${amount} as the new ${kindWord(bill.frequency)}, starting ${M}`,
        detail:
          later.length > 0
            ? 'Next: ' + later.map((r) => `${formatMonthLong(r.month)} ${formatMoney(r.amount)}`).join(' · ')
            : 'Every later payment',
        note: earlierOnward
          ? `Replaces the change you entered for ${M} (${formatMoney(earlierOnward.value ?? 0)}).`
          : '',
      },
    ];
  }
  const usual = preview.usual ?? {};
  const nowOther = others(usual.now, month)[0];
  const monthChoice: ChoiceText = {
    id: 'month',
    title: `Use ${amount} for ${M} only`,
    detail: nowOther
      ? `Other ${name}s stay ${formatMoney(nowOther.amount)}`
      : `Other ${name}s stay as they are`,
    note: monthNote,
  };
  if (usual.blocked) return [monthChoice];
  const firstAfter = (usual.after ?? [])[0];
  const detail =
    (firstAfter && ym(firstAfter.month) < ym(month)
      ? `This changes every ${name}, including ${formatMonthLong(firstAfter.month)}.`
      : `This changes every ${name}, starting ${M}.`) + ' You can change it again any time.';
  const notes: string[] = [];
  if (nowOther && Math.abs(nowOther.amount - typed) >= 0.005)
    notes.push(`The ${name} estimate is ${formatMoney(nowOther.amount)} now.`);
  if (earlierMonthOnly)
    notes.push(
      `Also removes the ${M}-only amount you entered earlier (${formatMoney(earlierMonthOnly.value ?? 0)}).`,
    );
  return [
    { id: 'usual', title: `Use ${amount} as the estimate for every ${name}`, detail, note: notes.join(' ') },
    monthChoice,
  ];
}

// The line above the choices of a seasonal bill.
export function seasonalText(bill: ThisMonthRow, preview: BillPreview, month: string): string {
  const name = monthName(month);
  const usual = preview.usual ?? {};
  if (!usual.blocked) {
    return `${bill.label ?? ''} is seasonal: each month of the year has its own usual amount. (All twelve are under Configure bill….)`;
  }
  const g = usual.governed_by;
  const head = g
    ? `A change you entered earlier controls ${name} here: ${
        g.kind === 'percent' ? `${g.value ?? 0}%` : formatMoney(g.value ?? 0)
      }, starting ${formatMonthLong(g.effective_month)}. `
    : `A change you entered earlier controls ${name} here. `;
  return `${head}So the usual ${name} amount can't be changed from this month. To change that, use the Bills page (Scheduled changes).`;
}
