import { describe, expect, it } from 'vitest';
import { refusalOf } from '../../common/widgets/refusedAt';
import { AMOUNT_TOO_LARGE, END_BEFORE_START } from '../../common/refusals';
import {
  billAmountMonth,
  billBody,
  cardOwner,
  escalationBadge,
  hasScheduledChanges,
  initialBillValues,
  isCardPaymentBill,
  listedBills,
  nextSort,
  seasonalMonths,
  seasonalSave,
  sortBills,
  sortMark,
  type BillLike,
} from './billRules';
import { removalTitle } from './scheduleRules';

const bill = (
  id: number,
  label: string,
  default_amount: number,
  extra: Partial<BillLike> = {},
): BillLike => ({
  id,
  label,
  default_amount,
  display_amount: default_amount,
  ...extra,
});

const OUTGO =
  'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';

describe('seasonal months', () => {
  it.each([
    ['monthly from June', 'monthly', '2026-06-01', [], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['quarterly from February', 'quarterly', '2027-02-01', [], [2, 5, 8, 11]],
    [
      'quarterly from February with stored January and May',
      'quarterly',
      '2027-02-01',
      [1, 5],
      [1, 2, 5, 8, 11],
    ],
    ['every 2 months from November', 'every_2_months', '2026-11-01', [], [1, 3, 5, 7, 9, 11]],
    ['twice a year from December', 'semiannual', '2026-12-01', [], [6, 12]],
    ['yearly in April with a stored October', 'annual', '2026-04-01', [10], [4, 10]],
    ['yearly without a start month', 'annual', null, [], [1]],
    ['every 2 weeks', 'every_2_weeks', '2026-03-01', [], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['a frequency the engine does not know, with a stored April', 'fortnightly', '2026-03-01', [4], [4]],
  ] as const)('%s', (_name, frequency, start, stored, months) => {
    expect(seasonalMonths(frequency, start, stored)).toEqual(months);
  });
});

describe('a seasonal Save', () => {
  it.each([
    ['120', false, { kind: 'upsert', amount: 120 }],
    ['0', true, { kind: 'upsert', amount: 0 }],
    ['', true, { kind: 'delete' }],
    ['  ', true, { kind: 'delete' }],
    ['-', true, { kind: 'delete' }],
    ['', false, { kind: 'none' }],
    ['.', false, { kind: 'none' }],
  ] as const)('field %j with a stored amount %s', (text, stored, action) => {
    expect(seasonalSave(text, stored)).toEqual(action);
  });
});

describe('the bill sort', () => {
  const card = bill(3, 'visa payment', 0, { display_amount: 45 });
  const rent = bill(1, 'Rent', 1500);
  const water = bill(2, 'water', 80, { display_amount: 300 });
  const gym = bill(4, 'Gym', 80);
  const list = [rent, water, card, gym];

  it.each([
    ['label', 'asc', ['Gym', 'Rent', 'visa payment', 'water']],
    ['label', 'desc', ['water', 'visa payment', 'Rent', 'Gym']],
    // The stored amount orders, not the shown one; equal amounts keep their order.
    ['default_amount', 'asc', ['visa payment', 'water', 'Gym', 'Rent']],
    ['default_amount', 'desc', ['Rent', 'water', 'Gym', 'visa payment']],
  ] as const)('by %s %s', (key, dir, labels) => {
    expect(sortBills(list, { key, dir }).map((b) => b.label)).toEqual(labels);
  });

  it.each([
    [{ key: 'label', dir: 'asc' }, 'label', { key: 'label', dir: 'desc' }],
    [{ key: 'label', dir: 'desc' }, 'label', { key: 'label', dir: 'asc' }],
    [{ key: 'label', dir: 'desc' }, 'default_amount', { key: 'default_amount', dir: 'asc' }],
  ] as const)('from %j a click on %s gives %j', (from, key, to) => {
    expect(nextSort(from, key)).toEqual(to);
  });

  it('marks the active column by its direction and the others as sortable', () => {
    const s = { key: 'default_amount', dir: 'desc' } as const;
    expect([sortMark(s, 'label'), sortMark(s, 'default_amount')]).toEqual(['↕', '↓']);
  });
});

describe('the listed bills and card payments', () => {
  const accounts = [
    { id: 1, name: 'Everyday', type: 'checking' },
    { id: 2, name: 'Visa', type: 'credit_card' },
    { id: 3, name: 'Heloc', type: 'line_of_credit' },
  ];
  it.each([
    ['pays into a card', { pay_to_account_id: 2 }, true, 'Visa'],
    ['pays into a credit line', { pay_to_account_id: 3 }, true, 'Heloc'],
    ['pays into checking', { pay_to_account_id: 1 }, false, null],
    ['auto-generated for a card', { is_auto_generated: 1, auto_source_account_id: 2 }, true, 'Visa'],
    ['an ordinary bill', {}, false, null],
  ] as const)('a bill that %s', (_name, extra, card, owner) => {
    const b = bill(9, 'X', 10, extra);
    expect(isCardPaymentBill(b, accounts)).toBe(card);
    expect(cardOwner(b, accounts)?.name ?? null).toBe(owner);
  });

  it('hides the auto-generated bills', () => {
    const list = [bill(1, 'Rent', 1), bill(2, 'Interest', 1, { is_auto_generated: 1 })];
    expect(listedBills(list).map((b) => b.label)).toEqual(['Rent']);
  });

  it.each([
    [0.03, '+3.0%/yr'],
    [0.025, '+2.5%/yr'],
    [0, null],
    [null, null],
  ])('a yearly increase of %s is badged %s', (rate, text) => {
    expect(escalationBadge(rate)).toBe(text);
  });
});

describe('the bill body', () => {
  const today = new Date(2026, 11, 12);
  // What an edited loan sends back as it holds it, untouched.
  const held = {
    escalation_rate: 0.03125,
    raise_month: 7,
    loan_is_amortized: 1,
    loan_original_principal: 18000,
    loan_annual_rate: 0.04125,
    loan_term_months: 60,
    loan_origination_date: '2024-02-15',
  };
  const loan: BillLike = bill(5, 'Car loan', 310, {
    frequency: 'monthly',
    start_month: '2024-03-01',
    pay_from_account_id: 1,
    ...held,
    category: 'Car',
    notes: 'autopay',
  });

  it('a new bill sends every key, with no loan and no pay date', () => {
    const v = { ...initialBillValues(null, 1, today), label: '  Rent ', amount: '1500' };
    expect(billBody(v, null).body).toEqual({
      label: 'Rent',
      category: null,
      default_amount: 1500,
      frequency: 'monthly',
      start_month: '2026-12-01',
      end_month: null,
      is_seasonal: 0,
      is_envelope: 0,
      pay_from_account_id: 1,
      pay_to_account_id: null,
      escalation_rate: null,
      raise_month: null,
      loan_is_amortized: 0,
      loan_original_principal: null,
      loan_annual_rate: null,
      loan_term_months: null,
      loan_origination_date: null,
      notes: null,
      pay_anchor_date: null,
    });
  });

  it('an edited loan sends its loan fields and an untouched increase back as held', () => {
    const body = billBody({ ...initialBillValues(loan, 1, today), label: 'Car' }, loan).body;
    expect(body).toMatchObject({ label: 'Car', ...held });
  });

  it.each([
    [
      'a changed increase is sent from its percent',
      { increase: '4' },
      { escalation_rate: 0.04, raise_month: 7 },
    ],
    [
      'an increase of 0 clears it and its month',
      { increase: '0' },
      { escalation_rate: null, raise_month: null },
    ],
    ['emptied category and notes are cleared', { category: '', notes: ' ' }, { category: '', notes: '' }],
    ['an end month is a whole month', { endYm: '2029-02' }, { end_month: '2029-02-01' }],
  ] as const)('%s', (_name, patch, expected) => {
    expect(billBody({ ...initialBillValues(loan, 1, today), ...patch }, loan).body).toMatchObject(expected);
  });

  it.each([
    ['every_2_weeks', '2026-12-18', '2026-12-18'],
    ['every_2_weeks', '', null],
    ['monthly', '2026-12-18', null],
  ])('%s with the pay date %j sends %j', (frequency, payDate, sent) => {
    const v = { ...initialBillValues(null, null, today), label: 'Gym', amount: '20', frequency, payDate };
    expect(billBody(v, null).body.pay_anchor_date).toBe(sent);
  });

  it('a new bill with an increase lands it in its start month unless another is chosen', () => {
    const v = {
      ...initialBillValues(null, null, today),
      label: 'Tax',
      amount: '900',
      increase: '3',
      startYm: '2027-04',
    };
    expect(billBody(v, null).body).toMatchObject({ escalation_rate: 0.03, raise_month: 4 });
    expect(billBody({ ...v, raiseMonth: 9 }, null).body.raise_month).toBe(9);
  });

  it.each([
    ['', 'Type a short name in the Label field.'],
    ['   ', 'Type a short name in the Label field.'],
    ['Rent', null],
  ])('a label of %j is refused with %j', (label, error) => {
    expect(
      billBody({ ...initialBillValues(null, null, today), label, amount: '5' }, null).problem?.message ??
        null,
    ).toBe(error);
  });

  // Each refusal names the field it stands under; a cleared required field
  // is refused, never sent as none.
  it.each([
    [{ amount: '10000000000000' }, 'Amount', refusalOf('10000000000000', AMOUNT_TOO_LARGE)],
    [{ amount: '1000000000000' }, null, null],
    [{ amount: '' }, 'Amount', 'Type an amount in the Amount field.'],
    [{ amount: '-1850' }, 'Amount', refusalOf('-1850', OUTGO)],
    [{ startYm: '' }, 'Start month', 'Choose a month in the Start month field.'],
    [{ startYm: '2027-04', endYm: '2027-03' }, 'End month (optional)', END_BEFORE_START],
    [{ startYm: '2027-04', endYm: '2027-04' }, null, null],
    // The label is named first.
    [{ label: '', amount: '10000000000000' }, 'Label', 'Type a short name in the Label field.'],
  ])('%j is refused under %s with %j', (fields, field, message) => {
    const v = { ...initialBillValues(null, null, today), label: 'Rent', amount: '1850', ...fields };
    const { problem } = billBody(v, null);
    expect(problem && { field: problem.field, message: problem.message }).toEqual(
      field === null ? null : { field, message },
    );
  });

  it('carries every refused field after the first', () => {
    const v = { ...initialBillValues(null, null, today), label: '', amount: '-5', startYm: '' };
    expect(billBody(v, null).problem?.more?.map((p) => p.field)).toEqual(['Amount', 'Start month']);
  });

  it('a payment the card works out reads and sends no amount', () => {
    const v = { ...initialBillValues(null, null, today), label: 'Visa payment', amount: '' };
    const { body, problem } = billBody(v, null, false);
    expect(problem).toBeNull();
    expect(body).not.toHaveProperty('default_amount');
  });
});

describe('removal titles of scheduled changes', () => {
  it.each([
    [
      { effective_month: '2027-03-01', amount: 120, one_month: 1 },
      'Remove the Rent change for March 2027 only ($120.00)?',
    ],
    [
      { effective_month: '2027-03-01', amount: 1600, one_month: 0 },
      'Remove the Rent change starting March 2027 ($1,600.00)?',
    ],
    [
      { effective_month: '2027-05-01', amount: 0, is_terminator: 1 },
      'Remove the Rent change starting May 2027?',
    ],
  ])('%j', (entry, title) => {
    expect(removalTitle('Rent', entry)).toBe(title);
  });
});

describe('the amount month and the scheduled mark', () => {
  const now = '2026-12-01';
  it.each([
    ['this month', '2026-12-01', null],
    ['a later month', '2027-03-01', 'from Mar 2027'],
    ['nothing charged ahead', null, null],
    ['an earlier month', '2026-11-01', null],
  ] as const)('an amount charged first in %s', (_what, month, text) => {
    expect(billAmountMonth(bill(1, 'Rent', 2000, { display_month: month }), now)).toBe(text);
  });

  const entry = (effective_month: string, extra: object = {}) => ({
    id: 1,
    bill_id: 1,
    effective_month,
    amount: 2000,
    ...extra,
  });
  it.each([
    ['a change from this month', [entry('2026-12-01')], true],
    ['a change from a later month', [entry('2027-04-01')], true],
    ['an earlier change still in force', [entry('2026-02-01')], true],
    [
      'an earlier change a later entry turns back to the usual amount',
      [entry('2026-02-01'), entry('2026-06-01', { amount: null, is_terminator: 1 })],
      false,
    ],
    ['a past one-month change', [entry('2026-05-01', { one_month: 1 })], false],
    ['a what-if change only', [entry('2027-01-01', { sandbox_session_id: 3 })], false],
    ['no change', [], false],
  ] as const)('%s', (_what, entries, marked) => {
    expect(hasScheduledChanges(entries, now)).toBe(marked);
  });
});
