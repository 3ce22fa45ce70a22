// Card balance rules: the credit implied by entered balances and the
// statement amounts a card paid in full is still due. Amounts are compared
// in cents, so 0.1 + 0.2 never reads as more than 0.3.
import { type AccountRecord, flag, type StatementRecord } from '../api/records';
import { readField, readFields, typedText, type FieldProblem } from '../common/fieldChecks';
import { addMonths, currentMonth, formatMoney, formatMonthLong, round2 } from '../common/format';

const cents = (v: number) => Math.round(v * 100);

// An amount as typed (a field's text) or as worked out (a number); anything
// else, and a text that holds no amount, counts as 0.
const amountOf = (v: unknown): number =>
  typeof v === 'number' || typeof v === 'string' ? (readField('', v, {}).value ?? 0) : 0;

export function cardCreditOf(...values: unknown[]): number {
  let lowest = 0;
  for (const v of values) lowest = Math.min(lowest, amountOf(v));
  return round2(-lowest);
}

// `typed`: the balance as typed, which the note names.
export function cardCreditText(credit: number, typed = ''): string | null {
  if (!(credit > 0)) return null;
  const text = `Merivane can't show a credit on a card yet. Please enter 0. Your forecast will be a little cautious: it will not count the ${formatMoney(credit)} the bank owes you.`;
  return typed.trim() === '' ? text : typedText(typed.trim(), text);
}

export const CARD_BALANCE_HINT =
  'Enter the balance you owe. If your bank shows a minus sign or "CR" next to the balance, the bank owes you money: enter 0.';

export interface StatementValue {
  paid: boolean;
  m1: string;
  m2: string;
}

export type { StatementRecord };

export const EMPTY_STATEMENT: StatementValue = { paid: false, m1: '', m2: '' };

export function statementValueOf(record: StatementRecord | null | undefined): StatementValue {
  const text = (v: number | null | undefined) =>
    typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
  return {
    paid: flag(record?.paid_this_month),
    m1: text(record?.m1_amount),
    m2: text(record?.m2_amount),
  };
}

// The statement's two amounts through the field reader: each is a payment to
// the card, so a minus sign would turn it into money coming in; an empty one
// is none, and this month's is none once it is paid.
function readStatement(value: StatementValue, today: Date = new Date()) {
  const labels = statementLabels(today);
  return readFields({
    m1: [labels.m1, value.paid ? '' : value.m1, { way: 'out' }],
    m2: [labels.m2, value.m2, { way: 'out' }],
  });
}

export function statementBodyOf(value: StatementValue) {
  const { values } = readStatement(value);
  return { paid_this_month: value.paid, m1_amount: values.m1, m2_amount: values.m2 };
}

// The labels of the statement's two amounts: this month's payment and next month's.
export function statementLabels(today: Date = new Date()): { m1: string; m2: string } {
  return {
    m1: `${formatMonthLong(currentMonth(today))} payment`,
    m2: `${formatMonthLong(addMonths(currentMonth(today), 1))} payment`,
  };
}

export function statementProblem(value: StatementValue, today: Date = new Date()): FieldProblem | null {
  return readStatement(value, today).problem;
}

// Forms send the statement only when it differs from the one loaded.
export function sameStatement(a: StatementValue, b: StatementValue): boolean {
  const x = statementBodyOf(a);
  const y = statementBodyOf(b);
  return (
    x.paid_this_month === y.paid_this_month && x.m1_amount === y.m1_amount && x.m2_amount === y.m2_amount
  );
}

export interface StatementSummary {
  // The note that the entries exceed the balance, and the field it stands under.
  over?: { under: 'm1' | 'm2'; text: string };
  // What is left after these payments, and when it is paid.
  carry?: string;
}

export function statementSummary(
  balance: number,
  value: StatementValue,
  today: Date = new Date(),
): StatementSummary {
  const { values } = readStatement(value, today);
  const m1Empty = values.m1 === null;
  const m2Empty = values.m2 === null;
  const a = values.m1 ?? 0;
  const b = values.m2 ?? 0;
  const remainder = cents(balance) - cents(a) - cents(b);
  if (remainder < 0) {
    const both = !m1Empty && !m2Empty;
    const sum = formatMoney((cents(a) + cents(b)) / 100);
    const bal = formatMoney(balance);
    const text = both
      ? `The amounts you entered (${sum} together) are more than the card balance today (${bal}), maybe because of a return or a credit. Merivane plans to pay ${bal} in total.`
      : `The amount you entered (${sum}) is more than the card balance today (${bal}), maybe because of a return or a credit. Merivane plans to pay ${bal}.`;
    return {
      over: {
        under: cents(a) > cents(balance) ? 'm1' : 'm2',
        text: `${text} If you pay ${sum}, update your balances next month and the forecast will match again.`,
      },
    };
  }
  if (!value.paid && m1Empty && m2Empty) return {};
  const month = formatMonthLong(addMonths(currentMonth(today), m2Empty ? 1 : 2));
  return {
    carry:
      remainder > 0
        ? `→ carries to ${month}: ${formatMoney(remainder / 100)}`
        : `Nothing carries to ${month}. These payments pay off the whole balance.`,
  };
}

// ---- a payment that follows its card

export type CardPaymentSetting = 'minimum' | 'full' | 'interest_only';

const SETTING_NAMES: Record<CardPaymentSetting, string> = {
  minimum: 'minimum payment',
  full: 'pay in full',
  interest_only: 'interest only',
};

// The card or credit line a payment goes to, when the plan works the payment
// out from its balance (a card on "minimum" or "full", a credit line on
// "interest only"): the bill's own amount is then not what is paid.
export function cardPaymentSetting(
  payTo: number | null | undefined,
  accounts: readonly AccountRecord[],
): { account: AccountRecord; setting: CardPaymentSetting } | null {
  const account = accounts.find((a) => a.id === payTo);
  if (!account) return null;
  if (
    account.type === 'credit_card' &&
    (account.cc_payment_type === 'minimum' || account.cc_payment_type === 'full')
  )
    return { account, setting: account.cc_payment_type };
  if (account.type === 'line_of_credit' && account.loc_payment_type === 'interest_only')
    return { account, setting: 'interest_only' };
  return null;
}

export function followsCardText(name: string, setting: CardPaymentSetting): string {
  return `This payment follows ${name}'s payment setting (${SETTING_NAMES[setting]}): Merivane works it out from the balance each month. To pay a different amount, change ${name}'s payment setting.`;
}
