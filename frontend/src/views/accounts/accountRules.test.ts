import { describe, expect, it } from 'vitest';
import { accountBody, initialFormValues, rateToPercentText, typeListLabel } from './accountRules';
import type { CloseCheck } from '../../api/records';
import { closeReasons } from './closeReasons';

describe('rates', () => {
  it.each([
    [0.0425, '4.25'],
    // A rate of 1 or more is 100 % or more, shown as the percent it is.
    [1.5, '150'],
    [0.2499, '24.99'],
    [null, ''],
  ])('stored %s shows as %s', (stored, shown) => {
    expect(rateToPercentText(stored)).toBe(shown);
  });
  it.each([
    ['4.25', 0.0425],
    ['7', 0.07],
    ['24.99', 0.2499],
    // 150 % goes as its percentage: 1.5 would read as 1.5 % (a rate of 1 or
    // more is a percentage to the back end).
    ['150', 150],
    ['100', 100],
    ['', null],
  ])('typed %s is sent as %s', (typed, saved) => {
    const v = { ...initialFormValues(null, 1), name: 'Rainy day', type: 'savings', interest_rate: typed };
    expect(accountBody(v, 'create').body.interest_rate).toBe(saved);
  });
});

describe('account bodies', () => {
  it('a new checking account sends every key and becomes the default when none is set', () => {
    const v = { ...initialFormValues(null, null), name: 'Everyday', current_balance: '2500' };
    expect(v.set_as_default).toBe(true);
    const { body, setAsDefault } = accountBody(v, 'create');
    expect(setAsDefault).toBe(true);
    expect(body).toEqual({
      name: 'Everyday',
      type: 'checking',
      current_balance: 2500,
      credit_limit: null,
      interest_rate: null,
      cc_monthly_payment: null,
      cc_closing_day: null,
      cc_payment_day: null,
      notes: null,
      cc_payment_account_id: null,
      cc_payment_type: 'full',
      cc_fixed_amount: null,
      loc_payment_type: null,
    });
    expect(body).not.toHaveProperty('set_as_default');
  });

  it('a new card in set-up mode sends the rate only for fixed and minimum', () => {
    const base = {
      ...initialFormValues(null, 3),
      name: 'Visa',
      type: 'credit_card',
      current_balance: '1000',
    };
    const minimum = accountBody(
      { ...base, cc_payment_type: 'minimum', interest_rate: '24' },
      'cardSetup',
    ).body;
    expect(minimum).toMatchObject({
      type: 'credit_card',
      current_balance: 1000,
      interest_rate: 0.24,
      cc_payment_type: 'minimum',
    });
    expect(Object.keys(minimum).sort()).toEqual(
      [
        'name',
        'type',
        'current_balance',
        'cc_payment_account_id',
        'interest_rate',
        'cc_payment_type',
        'credit_limit',
        'notes',
        'cc_monthly_payment',
        'cc_closing_day',
        'cc_payment_day',
        'cc_fixed_amount',
      ].sort(),
    );
    expect(
      accountBody({ ...base, cc_payment_type: 'full', interest_rate: '24' }, 'cardSetup').body.interest_rate,
    ).toBeNull();
  });

  it('editing keeps an overdrawn account negative and a card as the amount owed', () => {
    const checking = initialFormValues(
      { id: 1, name: 'Everyday', type: 'checking', current_balance: -200 },
      1,
    );
    expect(checking.current_balance).toBe('-200');
    expect(accountBody(checking, 'edit').body.current_balance).toBe(-200);
    const card = initialFormValues({ id: 2, name: 'Visa', type: 'credit_card', current_balance: -350 }, 1);
    expect(card.current_balance).toBe('350');
    expect(card.set_as_default).toBe(false);
  });

  // An edit sends the fields its form shows and nothing else: a key left out
  // stays as stored, a cleared one is sent as null and cleared.
  it.each([
    [
      'a card',
      { id: 2, name: 'Visa', type: 'credit_card', current_balance: -3000, credit_limit: 5000, notes: 'x' },
      { credit_limit: '', notes: '' },
      {
        name: 'Visa',
        type: 'credit_card',
        current_balance: 3000,
        notes: null,
        credit_limit: null,
        interest_rate: null,
        cc_payment_account_id: 1,
      },
    ],
    [
      'a checking account',
      { id: 1, name: 'Everyday', type: 'checking', current_balance: 200 },
      {},
      { name: 'Everyday', type: 'checking', current_balance: 200, notes: null },
    ],
    [
      'a line of credit managed through Bills',
      { id: 3, name: 'HELOC', type: 'line_of_credit', current_balance: -900, interest_rate: 0.085 },
      { loc_payment_type: '' },
      {
        name: 'HELOC',
        type: 'line_of_credit',
        current_balance: 900,
        credit_limit: null,
        interest_rate: 0.085,
        loc_payment_type: null,
      },
    ],
  ])('editing %s sends only its shown fields', (_what, account, typed, body) => {
    const v = { ...initialFormValues({ cc_payment_account_id: 1, ...account }, 1), ...typed };
    expect(accountBody(v, 'edit')).toEqual({
      body,
      setAsDefault: account.type === 'checking',
      problem: null,
    });
  });

  it('every mode refuses an empty balance under its field, never saving it as 0', () => {
    const visa = initialFormValues({ id: 2, name: 'Visa', type: 'credit_card', current_balance: -3000 }, 1);
    expect(accountBody({ ...visa, current_balance: '' }, 'edit').problem).toEqual({
      field: 'Current balance',
      message: 'Type the balance in the Current balance field.',
    });
    const loc = initialFormValues({ id: 3, name: 'HELOC', type: 'line_of_credit', current_balance: -9 }, 1);
    expect(accountBody({ ...loc, current_balance: ' ' }, 'edit').problem?.field).toBe(
      'Current balance drawn',
    );
    const fresh = { ...initialFormValues(null, 1), name: 'Everyday' };
    const card = { ...fresh, type: 'credit_card', cc_payment_type: 'minimum' as const };
    for (const [values, mode] of [
      [fresh, 'create'],
      [card, 'cardSetup'],
    ] as const) {
      expect(accountBody(values, mode).problem?.message).toMatch(/^Type the balance in the .* field\.$/);
    }
    expect(accountBody({ ...fresh, current_balance: '0' }, 'create')).toMatchObject({
      problem: null,
      body: { current_balance: 0 },
    });
  });

  it('a line of credit sends its payment choice and pay-from account, other types do not', () => {
    const v = {
      ...initialFormValues(null, 1),
      name: 'HELOC',
      type: 'line_of_credit',
      cc_payment_account_id: 1,
      interest_rate: '8.5',
    };
    expect(accountBody(v, 'create').body).toMatchObject({
      loc_payment_type: 'interest_only',
      cc_payment_account_id: 1,
      cc_payment_type: 'full',
      interest_rate: 0.085,
    });
    expect(accountBody({ ...v, type: 'savings' }, 'create').body).toMatchObject({
      loc_payment_type: null,
      cc_payment_account_id: null,
    });
  });

  it('labels', () => {
    expect(typeListLabel('other')).toBe('Other asset');
    expect(typeListLabel('brokerage_cash')).toBe('brokerage cash');
  });
});

const check = (over: Partial<CloseCheck>): CloseCheck => ({
  can_close: false,
  can_delete: false,
  has_money: false,
  balance: 0,
  is_default: false,
  uses: [],
  ...over,
});

describe('close reasons', () => {
  it('money only, when deleting: one reason and "this is"', () => {
    const r = closeReasons(
      { name: 'Spare', type: 'savings' },
      check({ has_money: true, balance: 12.5 }),
      'delete',
    );
    expect(r.reasons).toEqual([
      {
        head: 'Spare still has a balance of $12.50.',
        fix: 'Merivane can only delete an account when its balance is 0. Check your balances at your bank and update them here.',
      },
    ]);
    expect(r.closing).toBe(
      'When this is done, you can close Spare instead of deleting it. Closing keeps its history.',
    );
  });

  it('a card owing money gets the owing sentence', () => {
    const r = closeReasons(
      { name: 'Visa', type: 'credit_card' },
      check({ has_money: true, balance: -250 }),
      'close',
    );
    expect(r.reasons[0].head).toBe('You still owe $250.00 on Visa.');
    expect(r.closing).toBeNull();
  });

  it('eight bills show six labels and the rest counted; each entry counts as a reason', () => {
    const uses = Array.from({ length: 8 }, (_, i) => ({
      kind: 'bill',
      role: 'paid_from',
      label: `B${i + 1}`,
    }));
    const r = closeReasons({ name: 'Everyday', type: 'checking' }, check({ uses }), 'delete');
    expect(r.reasons).toHaveLength(1);
    expect(r.reasons[0]).toEqual({
      head: 'These bills are still paid from Everyday:',
      list: 'B1 · B2 · B3 · B4 · B5 · B6 · and 2 more.',
      fix: 'On the Bills page, choose another account for each bill, or end the bill.',
    });
    expect(r.closing).toContain('When these are done');
  });

  it('groups in order: money, default, bills by role, income, events, transfers, Zareruz items', () => {
    const r = closeReasons(
      { name: 'Everyday', type: 'checking' },
      check({
        has_money: true,
        balance: 10,
        is_default: true,
        uses: [
          { kind: 'transfer', label: 'Move', month: '2027-03-01' },
          { kind: 'bill', role: 'paid_from', label: 'Rent', scenario: 'Retire' },
          { kind: 'transfer', label: 'Savings', month: null },
          { kind: 'income', label: 'Salary' },
          { kind: 'bill', role: 'paid_to', label: 'Card' },
          { kind: 'one_time_expense', label: 'Trip', month: '2027-05-01' },
          { kind: 'bill', role: 'paid_from', label: 'Rent' },
        ],
      }),
      'close',
    );
    expect(r.reasons.map((x) => x.head)).toEqual([
      'Everyday still has a balance of $10.00.',
      'Everyday is your default account.',
      'This bill is still paid from Everyday:',
      'This bill still pays into Everyday:',
      'This income is still paid into Everyday:',
      'This event still uses Everyday:',
      'These transfers still use Everyday:',
      'This item in your Zareruz scenarios still uses Everyday:',
    ]);
    expect(r.reasons[5].list).toBe('Trip, planned for May 2027.');
    expect(r.reasons[6]).toEqual({
      head: 'These transfers still use Everyday:',
      list: 'Move, a transfer planned for March 2027 · Savings, a monthly transfer.',
      fix: 'On the Transfers page, choose another account for each transfer, or delete the transfer.',
    });
    expect(r.reasons[7].list).toBe('Rent (in "Retire").');
  });
});
