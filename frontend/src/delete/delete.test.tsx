import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../shell/apiContext';
import { fakeClient } from '../shell/testClient';
import { DeleteConfirmDialog } from './DeleteConfirmDialog';
import { changeLine, deleteSentences, itemName, whenText, type PreviewItem } from './sentences';
import { formatMoney } from '../common/format';

const M = '\u2212\u2060';
const rent: PreviewItem = {
  item_type: 'bill',
  label: 'Rent',
  before: 1500,
  after: null,
  months: 480,
  first_month: '2026-03-01',
  last_month: '2066-02-01',
  every_months: 1,
  open_ended: true,
  varies: false,
};

describe('delete sentences', () => {
  it('words an open-ended monthly bill that goes away', () => {
    expect(deleteSentences({ items: [rent] })).toMatchObject({
      planNow: 'Pay $1,500.00 for Rent every month, starting March 2026.',
      ifDeleted: 'No Rent payments at all, starting March 2026.',
      lines: [],
    });
  });

  it.each([
    [{ ...rent, months: 1 }, 'Pay $1,500.00 for Rent in March 2026.', 'No Rent payment in March 2026.'],
    [
      { ...rent, every_months: 12, months: 5, last_month: '2030-03-01', open_ended: false },
      'Pay $1,500.00 for Rent every March, 2026 through 2030.',
      'The last 5 Rent payments go away (March 2026 through March 2030).',
    ],
    [
      { ...rent, every_months: 3, months: 4, last_month: '2026-12-01', open_ended: false },
      'Pay $1,500.00 for Rent every 3 months, March 2026 through December 2026.',
      'The last 4 Rent payments go away (March 2026 through December 2026).',
    ],
    [
      {
        ...rent,
        item_type: 'income',
        label: 'Bonus income',
        every_months: null,
        months: 3,
        open_ended: false,
      },
      'Receive $1,500.00 from Bonus income in some months, March 2026 through February 2066.',
      'No Bonus income, March 2026 through February 2066.',
    ],
    [
      { ...rent, varies: true, every_months: 12, months: 5, last_month: '2030-03-01', open_ended: false },
      'Pay $1,500.00 for Rent in March 2026, then every March after that, through March 2030 (the amount changes over time).',
      'The last 5 Rent payments go away (March 2026 through March 2030).',
    ],
    [
      { ...rent, item_type: 'transfer', label: 'Savings', from: null, to: 'Rainy day', months: 1 },
      'Move $1,500.00 from your default account to Rainy day in March 2026.',
      'No Savings transfer in March 2026.',
    ],
    [
      { ...rent, item_type: 'one_time_transfer', label: null, from: 'Checking', to: null, months: 1 },
      'Move $1,500.00 out of Checking in March 2026.',
      'No Unnamed transfer in March 2026.',
    ],
  ])('item %# → plan and deletion sentences', (item, plan, gone) => {
    const s = deleteSentences({ items: [item] });
    expect([s.planNow, s.ifDeleted]).toEqual([plan, gone]);
  });

  it('keeps a label that already ends in its kind word', () => {
    expect(itemName({ item_type: 'one_time_income', label: 'Bonus income' })).toBe('Bonus income');
    expect(itemName({ item_type: 'bill', label: 'Car Payment' })).toBe('Car Payment');
    expect(itemName({ item_type: 'bill', label: 'Rent' })).toBe('Rent payment');
    expect(
      whenText({ months: 5, every_months: 12, first_month: '2026-06-01', last_month: '2030-06-01' }),
    ).toBe('every June, 2026 through 2030');
  });

  it('lists five changes and counts the rest', () => {
    const items = Array.from({ length: 7 }, (_, i) => ({
      ...rent,
      label: `Bill ${i}`,
      after: 100,
      months: 1,
    }));
    const s = deleteSentences({ items });
    expect(s.planNow).toBeUndefined();
    expect(s.lines).toHaveLength(5);
    expect(s.lines[0]).toBe('In March 2026: Bill 0 payment $100.00 instead of $1,500.00.');
    expect(s.more).toBe('2 more items also change.');
  });

  it.each([
    [{ ...rent, months: 1, after: null, before: -20 }, `In March 2026: no Rent payment (${M}$20.00).`],
    [{ ...rent, months: 1, before: null, after: 40 }, 'In March 2026: a new Rent payment of $40.00.'],
    [
      {
        ...rent,
        item_type: 'transfer',
        label: 'Top up',
        months: 1,
        after: 1500,
        from_before: 'Checking',
        from_after: 'Savings',
        to_before: 'Card',
        to_after: null,
      },
      'In March 2026: the $1,500.00 Top up transfer will take the money from Savings instead of Checking and will no longer put it in Card. The money leaves your forecast.',
    ],
    [
      {
        ...rent,
        item_type: 'transfer',
        label: 'Top up',
        months: 1,
        after: 1500,
        from_before: null,
        from_after: 'Savings',
        to_before: 'Savings',
        to_after: 'Savings',
      },
      'In March 2026: the $1,500.00 Top up transfer will take the money from Savings instead of no account, so it moves nothing.',
    ],
    [
      {
        ...rent,
        months: 1,
        after: 1500,
        from_before: 'Checking',
        from_after: 'Joint',
        to_before: null,
        to_after: null,
      },
      'In March 2026: the $1,500.00 Rent payment will take the money from Joint instead of Checking.',
    ],
  ])('change line %#', (item, line) => {
    expect(changeLine(item)).toBe(line);
  });

  it('puts the shortfall first in its own month and leaves its account out of the balance lines', () => {
    const s = deleteSentences({
      items: [{ ...rent, after: 1200, months: 1 }],
      first_balance_change: {
        month: '2026-03-01',
        accounts: [
          { account_id: 1, name: 'Checking', before: 100, after: -200 },
          { account_id: 2, name: 'Visa', before: -500, after: -300, is_debt: true },
          { account_id: 3, name: 'Old savings', before: 50, after: null },
          { account_id: 4, name: 'Joint', before: 10, after: 10.001 },
        ],
      },
      new_shortfall: { account_id: 1, name: 'Checking', month: '2026-03-01', balance: -200, before: 100 },
    });
    expect(s.money).toEqual([
      {
        text: 'Checking would go below zero at the end of March 2026:',
        bold: ` ${M}$200.00`,
        rest: ` instead of $100.00 ($300.00 less).`,
        danger: true,
      },
      {
        text: 'Visa at the end of March 2026: you would owe $300.00 instead of $500.00 ($200.00 less owed).',
      },
      { text: 'Old savings is removed from your forecast. It has $50.00 at the end of March 2026.' },
      { text: 'Joint at the end of March 2026: $10.00 instead of $10.00.' },
    ]);
  });

  it('puts a later shortfall last, and words one already below zero', () => {
    const s = deleteSentences({
      items: [],
      first_balance_change: {
        month: '2026-03-01',
        accounts: [{ account_id: 2, name: 'Savings', before: 900, after: 400 }],
      },
      new_shortfall: { account_id: 1, name: 'Checking', month: '2026-05-01', balance: -80, before: -30 },
    });
    expect(s.unchanged).toBe(false);
    expect(s.money.map((l) => l.text)).toEqual([
      'Savings at the end of March 2026: $400.00 instead of $900.00 ($500.00 less).',
      'Checking would be below zero at the end of May 2026:',
    ]);
    expect(s.money[1].rest).toBe(` instead of ${M}$30.00 ($50.00 less).`);
  });

  it('says when nothing changes, and writes negatives with the minus sign', () => {
    expect(deleteSentences({ items: [], first_balance_change: null }).unchanged).toBe(true);
    expect(formatMoney(-1234.5)).toBe(`${M}$1,234.50`);
    expect(formatMoney(-0.001)).toBe('$0.00');
  });
});

describe('DeleteConfirmDialog', () => {
  it('enables Delete once the preview answers, and waits for the deletion', async () => {
    let answer!: (v: unknown) => void;
    let finish!: () => void;
    const fake = fakeClient({ previewDelete: () => new Promise((r) => (answer = r)) });
    const onConfirm = vi.fn(() => new Promise<void>((r) => (finish = r)));
    render(
      <ApiProvider client={fake.client}>
        <DeleteConfirmDialog
          dialog="test"
          title='Delete "Rent"?'
          deletion={{ what: 'bill', id: 4 }}
          confirmLabel="  "
          notes={['This cannot be undone.']}
          onConfirm={onConfirm}
          onCancel={() => {}}
        />
      </ApiProvider>,
    );
    expect(fake.calls[0].args).toEqual([{ what: 'bill', id: 4 }]);
    const del = screen.getByRole('button', { name: 'Delete' }) as HTMLButtonElement;
    expect(del.disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText('Working out what changes in your forecast…')).toBeTruthy();
    await act(async () => answer({ items: [rent] }));
    expect(screen.getByText('Pay $1,500.00 for Rent every month, starting March 2026.')).toBeTruthy();
    expect(del.disabled).toBe(false);
    await userEvent.click(del);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(del.disabled).toBe(true);
    await act(async () => finish());
    expect(del.disabled).toBe(false);
  });

  it('lets a failed preview through with its message, and drops an answer for an older deletion', async () => {
    const answers: ((v: unknown) => void)[] = [];
    const fake = fakeClient({
      previewDelete: () =>
        answers.length === 0
          ? new Promise((r) => answers.push(r))
          : Promise.reject({ code: 'error', detail: 'preview_delete: sqlite: disk I/O error' }),
    });
    const props = { title: 'Delete?', onConfirm: () => {}, onCancel: () => {} };
    const { rerender } = render(
      <ApiProvider client={fake.client}>
        <DeleteConfirmDialog dialog="test" {...props} deletion={{ what: 'bill', id: 1 }} />
      </ApiProvider>,
    );
    rerender(
      <ApiProvider client={fake.client}>
        <DeleteConfirmDialog dialog="test" {...props} deletion={{ what: 'bill', id: 2 }} />
      </ApiProvider>,
    );
    expect(await screen.findByText(/could not work out what this changes in your forecast/)).toBeTruthy();
    await act(async () => answers[0]({ items: [rent] }));
    expect(screen.queryByText(/Pay \$1,500.00 for Rent/)).toBeNull();
    expect((screen.getByRole('button', { name: 'Delete' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
