// The rules of the Accounts view that need no drawing: type labels, rate
// conversions, the form's starting values and the bodies it sends.
import { type AccountRecord, isDebtType } from '../../api/records';
import { balanceRule, readFields, type FieldProblem } from '../../common/fieldChecks';
import { isBillPayType } from '../../common/accounts';
import { round2 } from '../../common/format';
import { percentToInterestRate } from '../../common/rates';

export interface AccountTypeInfo {
  value: string;
  choice: string;
  list: string;
}

// In the order of the type choice.
export const ACCOUNT_TYPES: readonly AccountTypeInfo[] = [
  { value: 'checking', choice: 'Checking', list: 'Checking' },
  { value: 'savings', choice: 'Savings', list: 'Savings' },
  { value: 'credit_card', choice: 'Credit card', list: 'Credit card' },
  { value: 'other', choice: 'Other asset (property, collectibles, etc.)', list: 'Other asset' },
  { value: 'investment', choice: 'Investment (IRA, brokerage, 401k, etc.)', list: 'Investment' },
  { value: 'line_of_credit', choice: 'Line of credit / HELOC', list: 'Line of credit' },
];

export function typeListLabel(type: string): string {
  return ACCOUNT_TYPES.find((t) => t.value === type)?.list ?? type.replace(/_/g, ' ');
}

export type PaymentStyle = '' | 'full' | 'fixed' | 'minimum';

// Rates are stored as fractions and typed as percents (1.5 is 150 %); a
// typed percent is sent as `percentToInterestRate` of common/rates.ts says.
export function rateToPercentText(rate: number | null | undefined): string {
  if (rate === null || rate === undefined || !Number.isFinite(rate)) return '';
  return String(round2(rate * 100));
}

const hasText = (text: string) => text.trim() !== '';
const textOf = (v: number | string | null | undefined) => (v === null || v === undefined ? '' : String(v));

// A balance as the form shows it: a debt as the positive amount owed, any other
// account with its sign (an overdrawn checking account stays negative).
export function balanceFieldText(account: AccountRecord): string {
  const b = account.current_balance;
  if (b === null || b === undefined) return '';
  return String(isDebtType(account.type) ? Math.abs(b) : b);
}

export interface AccountFormValues {
  name: string;
  type: string;
  current_balance: string;
  credit_limit: string;
  interest_rate: string;
  notes: string;
  cc_payment_account_id: number | null;
  cc_payment_type: PaymentStyle;
  // A new card's fixed monthly payment, as typed.
  cc_fixed_amount: string;
  loc_payment_type: string;
  cc_monthly_payment: number | null;
  cc_closing_day: number | null;
  cc_payment_day: number | null;
  set_as_default: boolean;
}

export function initialFormValues(
  account: AccountRecord | null,
  defaultAccountId: number | null | undefined,
): AccountFormValues {
  const noDefault = defaultAccountId === null || defaultAccountId === undefined;
  if (!account) {
    return {
      name: '',
      type: 'checking',
      current_balance: '',
      credit_limit: '',
      interest_rate: '',
      notes: '',
      cc_payment_account_id: null,
      cc_payment_type: 'full',
      cc_fixed_amount: '',
      loc_payment_type: 'interest_only',
      cc_monthly_payment: null,
      cc_closing_day: null,
      cc_payment_day: null,
      set_as_default: noDefault,
    };
  }
  return {
    name: account.name ?? '',
    type: account.type,
    current_balance: balanceFieldText(account),
    credit_limit: textOf(account.credit_limit),
    interest_rate: rateToPercentText(account.interest_rate),
    notes: account.notes ?? '',
    cc_payment_account_id: account.cc_payment_account_id ?? null,
    cc_payment_type: (account.cc_payment_type as PaymentStyle) || 'full',
    cc_fixed_amount: textOf(account.cc_fixed_amount),
    loc_payment_type: account.loc_payment_type ?? '',
    cc_monthly_payment: account.cc_monthly_payment ?? null,
    cc_closing_day: account.cc_closing_day ?? null,
    cc_payment_day: account.cc_payment_day ?? null,
    set_as_default: defaultAccountId === account.id,
  };
}

const intOrNull = (v: number | null) => (v === null || !Number.isFinite(v) ? null : Math.trunc(v));

export const balanceLabel = (type: string) =>
  type === 'line_of_credit' ? 'Current balance drawn' : 'Current balance';
export const limitLabel = (type: string) =>
  type === 'line_of_credit' ? 'Credit limit (max draw)' : 'Credit limit';
// A new card paid a fixed amount is given that amount as it is set up.
export const FIXED_AMOUNT_LABEL = 'Monthly payment amount';

export type AccountFormMode = 'create' | 'cardSetup' | 'edit';

// The rate's field has a label of its own for each type (and for a new card's
// set-up); a problem of the rate names that label, so it stands under the field.
export const rateLabel = (type: string, mode: AccountFormMode) => {
  if (type === 'credit_card')
    return mode === 'cardSetup' ? 'Interest rate / APR (%)' : 'Annual interest rate / APR (%)';
  return type === 'investment' ? 'Expected annual growth rate (%)' : 'Annual interest rate (%)';
};

// The body of create_account or update_account, and whether the account should
// become the default (handed to the view, never sent), or the problem of a
// field. A new account sends every key. An edit sends only the fields the
// form shows, a cleared one as null (the back end then clears it; a key left
// out stays as it is). The balance is required in every mode: an empty one is
// refused, never saved as 0.
export function accountBody(
  values: AccountFormValues,
  mode: AccountFormMode,
): { body: Record<string, unknown>; setAsDefault: boolean; problem: FieldProblem | null } {
  const type = values.type;
  const balanceField = balanceLabel(type);
  const needsFixed = mode === 'cardSetup' && values.cc_payment_type === 'fixed';
  const { values: read, problem } = readFields({
    balance: [balanceField, values.current_balance, balanceRule(balanceField)],
    limit: [
      limitLabel(type),
      values.credit_limit,
      { min: 0, outside: 'Type the credit limit without a minus sign.' },
    ],
    rate: [rateLabel(type, mode), values.interest_rate, { kind: 'percent' }],
    fixed: [
      FIXED_AMOUNT_LABEL,
      needsFixed ? values.cc_fixed_amount : '',
      { way: 'out', ...(needsFixed ? { positive: true as const } : {}) },
    ],
  });
  const balance = read.balance ?? 0;
  const rate = percentToInterestRate(read.rate);
  const setAsDefault = isBillPayType(type) && values.set_as_default;
  const isCard = type === 'credit_card';
  const isLoc = type === 'line_of_credit';
  if (mode === 'cardSetup') {
    const style = values.cc_payment_type;
    return {
      body: {
        name: values.name,
        type: 'credit_card',
        current_balance: balance,
        cc_payment_account_id: values.cc_payment_account_id,
        interest_rate: style === 'fixed' || style === 'minimum' ? rate : null,
        cc_payment_type: style,
        credit_limit: null,
        notes: null,
        cc_monthly_payment: null,
        cc_closing_day: null,
        cc_payment_day: null,
        cc_fixed_amount: style === 'fixed' ? read.fixed : null,
      },
      setAsDefault: false,
      problem,
    };
  }
  const notes = hasText(values.notes) ? values.notes : null;
  const locPaymentType = isLoc && values.loc_payment_type ? values.loc_payment_type : null;
  if (mode === 'edit') {
    const shown: Record<string, unknown> = { name: values.name, type, current_balance: balance };
    if (!isLoc) shown.notes = notes;
    if (isCard || isLoc) shown.credit_limit = read.limit;
    if (isCard || isLoc || type === 'savings' || type === 'investment') shown.interest_rate = rate;
    if (isCard || (isLoc && locPaymentType === 'interest_only'))
      shown.cc_payment_account_id = values.cc_payment_account_id;
    if (isLoc) shown.loc_payment_type = locPaymentType;
    return { body: shown, setAsDefault, problem };
  }
  return {
    body: {
      name: values.name,
      type,
      current_balance: balance,
      credit_limit: read.limit,
      interest_rate: rate,
      cc_monthly_payment: isCard ? values.cc_monthly_payment : null,
      cc_closing_day: isCard ? intOrNull(values.cc_closing_day) : null,
      cc_payment_day: isCard ? intOrNull(values.cc_payment_day) : null,
      notes,
      cc_payment_account_id: isCard || isLoc ? values.cc_payment_account_id : null,
      cc_payment_type: isCard ? values.cc_payment_type || 'full' : 'full',
      cc_fixed_amount: null,
      loc_payment_type: locPaymentType,
    },
    setAsDefault,
    problem,
  };
}
