// Every preview line, under the one loading state: a back end that does not
// answer, a page of an earlier start and the back end's own refusal each say
// the line could not be worked out, and why; an answer that comes back after
// a newer question never stands in for the newer one.
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { GivenUp } from '../api/client';
import { bridgeFailure, makeCommandError, NOT_ANSWERING, RESTARTED } from '../api/errors';
import { addMonths, currentMonth } from '../common/format';
import { DeleteConfirmDialog } from '../delete/DeleteConfirmDialog';
import { ApiProvider } from '../shell/apiContext';
import { openView, renderApp } from '../shell/testApp';
import { fakeClient, type Answers } from '../shell/testClient';
import { TransferForm } from '../transfers/TransferForm';
import { BillMonthEditor } from './cash-flow/BillMonthEditor';
import { ONCE_TRANSFER, PAGE_ANSWERS, PRUNE_ANSWERS } from './pageAnswers';

type Ask = (body: Record<string, unknown>) => Promise<unknown>;

interface PreviewLine {
  name: string;
  method: keyof Answers;
  // Draws the line's form with `ask` answering its preview, up to a first question.
  open: (ask: Ask) => Promise<void>;
  // Changes what is asked, so a second question leaves.
  change: () => Promise<void>;
  // The back end's answer to a question, and how the line shows the first
  // question's answer and the second's.
  answer: (body: Record<string, unknown>) => unknown;
  shown: readonly [first: RegExp, second: RegExp];
  // What the line says it could not work out.
  what: string;
}

const inForm = (children: React.ReactNode) => <div className="slide-panel-body">{children}</div>;
const drawn = (answers: Answers, ui: React.ReactNode) =>
  render(<ApiProvider client={fakeClient(answers).client}>{ui}</ApiProvider>);

const nextMonth = addMonths(currentMonth(), 1);
const rent = { id: 3, label: 'Rent', frequency: 'monthly', display_amount: 1500, default_amount: 1500 };
const accounts = [
  { id: 1, name: 'Everyday', type: 'checking' },
  { id: 2, name: 'Savings', type: 'savings' },
];
const salary = {
  id: 3,
  label: 'Salary',
  amount: 5000,
  frequency: 'monthly',
  deposit_account_id: 1,
  start_month: '2026-01-01',
  end_month: null,
};
const months = (amount: number) => [
  { month: currentMonth(), amount },
  { month: addMonths(currentMonth(), 1), amount },
];
async function openIncomeChange(ask: Ask) {
  renderApp({
    ...PAGE_ANSWERS,
    listIncomeStreams: [salary],
    listAdjustments: [],
    listSandboxes: [],
    previewIncomeChange: ask,
  });
  await openView(/Income/, 'Income streams — Current');
  const row = await screen.findByRole('row', { name: 'Edit Salary' });
  await userEvent.click(within(row).getByRole('button', { name: 'Adjustments' }));
  const list = await screen.findByRole('dialog', { name: 'Adjustments — Salary' });
  await userEvent.click(within(list).getByRole('button', { name: /Add adjustment/ }));
  await screen.findByRole('dialog', { name: 'New change — Salary' });
}
const changeText = () => screen.getByLabelText('New amount, or %');

let redrawDeletion: (id: number) => void = () => undefined;

const LINES: PreviewLine[] = [
  {
    name: "a bill's month amount",
    method: 'previewBillChange',
    open: async (ask) => {
      drawn(
        { previewBillChange: ask },
        <BillMonthEditor
          bill={rent}
          accounts={[]}
          bills={[]}
          month={nextMonth}
          isFuture
          isPast={false}
          onSave={vi.fn()}
          onClose={vi.fn()}
          onConfigure={vi.fn()}
        />,
      );
      await userEvent.clear(screen.getByLabelText(/amount$/));
      await userEvent.type(screen.getByLabelText(/amount$/), '1600');
    },
    change: () => userEvent.type(screen.getByLabelText(/amount$/), '0'),
    answer: (body) => ({
      amount: body.amount,
      current: [{ month: nextMonth, amount: 1500 }],
      this_month_only: [
        { month: nextMonth, amount: body.amount },
        { month: addMonths(nextMonth, 1), amount: 1500 },
      ],
      onward: [],
      existing: {},
    }),
    shown: [/Use \$1,600\.00 for/, /Use \$16,000\.00 for/],
    what: 'what this amount does to the later months',
  },
  {
    name: 'a transfer',
    method: 'previewTransfer',
    open: async (ask) => {
      drawn(
        { previewTransfer: ask },
        inForm(
          <TransferForm initial={ONCE_TRANSFER} accounts={accounts} onSaved={vi.fn()} onCancel={vi.fn()} />,
        ),
      );
    },
    change: () => userEvent.type(screen.getByLabelText(/^Amount/), '0'),
    answer: (body) => ({
      lowest_balance: {
        amount: 1,
        month: (body.update as { amount: number }).amount === 5 ? '2027-01-01' : '2027-02-01',
      },
    }),
    shown: [/in January 2027/, /in February 2027/],
    what: 'what this transfer does to your accounts',
  },
  {
    name: "an income's change",
    method: 'previewIncomeChange',
    open: async (ask) => {
      await openIncomeChange(ask);
      await userEvent.type(changeText(), '6000');
    },
    change: () => userEvent.type(changeText(), '0'),
    answer: (body) => ({
      onward: months(body.new_amount as number),
      this_month_only: months(body.new_amount as number),
      existing: {},
    }),
    shown: [/\$6,000\.00 a month, starting/, /\$60,000\.00 a month, starting/],
    what: 'what this change does to the later months',
  },
  {
    name: 'a raise typed as a bare number',
    method: 'previewIncomeChange',
    open: async (ask) => {
      await openIncomeChange(ask);
      await userEvent.type(changeText(), '3');
    },
    change: async () => {
      await userEvent.clear(changeText());
      await userEvent.type(changeText(), '4');
    },
    answer: (body) => ({ onward: months(5000 * (1 + (body.percent as number) / 100)), existing: {} }),
    shown: [/A 3% raise → \$5,150\.00 a month/, /A 4% raise → \$5,200\.00 a month/],
    what: 'what a 4% raise pays',
  },
  {
    name: 'a deletion',
    method: 'previewDelete',
    open: async (ask) => {
      const dialog = (id: number) => (
        <DeleteConfirmDialog
          dialog="test"
          title="Delete?"
          deletion={{ what: 'bill', id }}
          onConfirm={vi.fn()}
          onCancel={vi.fn()}
        />
      );
      const fake = fakeClient({ previewDelete: ask });
      const { rerender } = render(<ApiProvider client={fake.client}>{dialog(1)}</ApiProvider>);
      redrawDeletion = (id) => rerender(<ApiProvider client={fake.client}>{dialog(id)}</ApiProvider>);
    },
    change: async () => redrawDeletion(2),
    answer: (body) =>
      body.id === 1
        ? {
            items: [
              { kind: 'bill', label: 'Rent', amount: 1500, frequency: 'monthly', start_month: '2026-03-01' },
            ],
          }
        : {},
    shown: [/for Rent/, /This does not change any amount in your forecast/],
    what: 'what this changes in your forecast',
  },
  {
    name: 'a payoff plan',
    method: 'previewStrategy',
    open: async (ask) => {
      renderApp({ ...PRUNE_ANSWERS, previewStrategy: ask });
      await openView(/Prune/, 'Prune');
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    },
    change: async () => {
      await userEvent.clear(screen.getByLabelText('Monthly debt budget'));
      await userEvent.type(screen.getByLabelText('Monthly debt budget'), '100');
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    },
    answer: (body) => ({
      attack_order: [
        { acct_id: 2, name: 'Amex', balance: 400, min_payment: 20, apr: 0.24, payoff_month: '2027-08-01' },
      ],
      monthly_budget: body.monthly_budget,
      total_interest: 10,
      debt_free_month: body.monthly_budget === 100 ? '2027-11-01' : '2028-09-01',
      schedule_entries: [],
    }),
    shown: [/Debt-free September 2028/, /Debt-free November 2027/],
    what: 'your payoff timeline',
  },
];

const REJECTIONS: readonly [string, () => unknown, string][] = [
  ['is stopped', () => bridgeFailure(new TypeError('Failed to fetch')), NOT_ANSWERING],
  ['is silent past the time limit', () => bridgeFailure(new GivenUp('no answer in 15000 ms')), NOT_ANSWERING],
  [
    'was restarted',
    () =>
      makeCommandError('forbidden: open the address merivane-web printed', 'error', { rule: 'stale_key' }),
    RESTARTED,
  ],
  [
    'refuses',
    () => makeCommandError('preview: sqlite: disk I/O error', 'error', { rule: 'system' }),
    'Merivane could not save this. Please try again. (Technical detail \u2013 sqlite: disk I/O error)',
  ],
];

describe.each(LINES)('the preview line of $name', (line) => {
  it.each(REJECTIONS)(
    'says it could not work out the change, and why, when the back end %s',
    async (_, rejection, why) => {
      await line.open(() => Promise.reject(rejection()));
      await line.change();
      await screen.findByText(`The app could not work out ${line.what} (${why}).`);
      expect(document.body.textContent).not.toMatch(line.shown[1]);
    },
  );

  it('shows the answer of the last question, never an earlier one that answers after it', async () => {
    const pending: { body: Record<string, unknown>; settle: (v: unknown) => void }[] = [];
    await line.open((body) => new Promise((settle) => pending.push({ body, settle })));
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    const before = pending.length;
    await line.change();
    await waitFor(() => expect(pending.length).toBeGreaterThan(before));
    const [earlier, last] = [pending[before - 1], pending[pending.length - 1]];
    await act(async () => last.settle(line.answer(last.body)));
    await screen.findByText(line.shown[1]);
    await act(async () => earlier.settle(line.answer(earlier.body)));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(document.body.textContent).toMatch(line.shown[1]);
    expect(document.body.textContent).not.toMatch(line.shown[0]);
  });
});
