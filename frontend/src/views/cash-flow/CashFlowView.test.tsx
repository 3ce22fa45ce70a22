import { act, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { addMonths, currentMonth, formatMonthLong } from '../../common/format';
import { ApiProvider } from '../../shell/apiContext';
import { AppProvider, useApp } from '../../shell/store';
import { fakeClient, type Answers } from '../../shell/testClient';
import { writeTipsShow } from '../../storage';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import CashFlowView from './index';
import { GROCERIES_ENVELOPE, VIEW_READS } from '../pageAnswers';

const rent = (completed = false) => ({
  accounts: { '1': { starting: null, closing: null, regular_bills: 1500 } },
  bills: [
    { id: 1, label: 'Rent', default_amount: 1500, display_amount: 1500, completed, moves: { '1': -1500 } },
  ],
  income_streams: [],
  one_time_income: [],
  one_time_expenses: [],
  transfers: [],
  pending: { rows: 1, settled: completed ? 1 : 0, income: 0, outgo: completed ? 0 : 1500 },
});

function renderView(answers: Answers) {
  const fake = fakeClient({
    ...VIEW_READS,
    getSettings: null,
    listAccounts: [{ id: 1, name: 'Everyday', type: 'checking' }],
    listScenarios: [],
    listBills: [],
    ...answers,
  });
  render(
    <ApiProvider client={fake.client}>
      <AppProvider>
        <CashFlowView />
      </AppProvider>
    </ApiProvider>,
  );
  return fake;
}

describe('Cash Flow checklist', () => {
  it('ticks this month directly and sends the row with occurrence 0', async () => {
    let done = false;
    const fake = renderView({
      getThisMonth: () => rent(done),
      markComplete: () => {
        done = true;
        return {};
      },
    });
    await screen.findByText('0 of 1 settled +\u2060$0.00 · −\u2060$1,500.00 pending');
    await userEvent.click(screen.getByRole('button', { name: 'Mark complete: Rent' }));
    await screen.findByText('All events settled ✓');
    expect(fake.calls.find((c) => c.method === 'markComplete')?.args).toEqual([
      'bill',
      1,
      currentMonth(),
      0,
      null,
    ]);
  });

  it('draws a tick once the month is read again, and reads the rest after that is drawn', async () => {
    let done = false;
    const fake = renderView({
      // A ticked bill is no longer counted: its month amount reads 0.
      getThisMonth: () => ({
        ...rent(done),
        bills: [
          { id: 1, label: 'Rent', default_amount: 1500, display_amount: done ? 0 : 1500, completed: done },
        ],
      }),
      listTransfers: [],
      getAllBillSchedules: [],
      runProjection: { months: {}, chart_series: [] },
      markComplete: () => {
        done = true;
        return {};
      },
    });
    const list = await screen.findByRole('region', { name: 'Bills' });
    await screen.findByText('0 of 1 settled +\u2060$0.00 · −\u2060$1,500.00 pending');
    const before = fake.calls.length;
    await userEvent.click(screen.getByRole('button', { name: 'Mark complete: Rent' }));
    await screen.findByText('All events settled ✓');
    const row = within(list).getByText('Rent').closest('li');
    expect(row?.className).toContain('done');
    // Nothing is left to go out, and zero carries no minus.
    expect(row?.textContent).toContain('$0.00');
    expect(row?.textContent).not.toContain('−\u2060$0.00');
    // The tick changes neither the transfers nor the schedule rows.
    expect(fake.names().slice(before, before + 2)).toEqual(['markComplete', 'getThisMonth']);
    await waitFor(() => expect(fake.names().slice(before + 2)).toContain('runProjection'));
    expect(
      fake
        .names()
        .slice(before + 2)
        .sort(),
    ).toEqual(['getSettings', 'listAccounts', 'listBills', 'listScenarios', 'runProjection'].sort());
  });

  it('asks in the row next month, and keeps later months locked until unlocked', async () => {
    renderView({ getThisMonth: rent() });
    await screen.findByText('0 of 1 settled +\u2060$0.00 · −\u2060$1,500.00 pending');
    await userEvent.click(screen.getByRole('button', { name: 'Next month' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Mark as already paid: Rent' }));
    expect(screen.getByText('Mark "Rent" as already paid?')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Next month' }));
    await screen.findByText('Checkboxes are locked for months beyond next month.');
    expect(screen.queryByRole('button', { name: /: Rent$/ })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: /^Unlock completions for / }));
    expect(screen.getByRole('button', { name: 'Mark as already paid: Rent' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Next month' }));
    await screen.findByText('Checkboxes are locked for months beyond next month.');
  });

  it.each(['Yes', 'Cancel'])(
    'after the question in the row, %s leaves the keyboard on the tick',
    async (answer) => {
      renderView({ getThisMonth: rent(), markComplete: () => Promise.resolve({}) });
      await screen.findByText('0 of 1 settled +\u2060$0.00 · −\u2060$1,500.00 pending');
      await userEvent.click(screen.getByRole('button', { name: 'Next month' }));
      await userEvent.click(await screen.findByRole('button', { name: 'Mark as already paid: Rent' }));
      await userEvent.click(screen.getByRole('button', { name: answer }));
      await waitFor(() =>
        expect(document.activeElement).toBe(
          screen.getByRole('button', { name: /^Mark as already paid: Rent$/ }),
        ),
      );
    },
  );

  it('drops a late answer for a month no longer shown', async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    renderView({
      getThisMonth: (month: string) => new Promise((r) => (pending[month] = r)),
    });
    const now = currentMonth();
    const next = addMonths(now, 1);
    await act(async () => {});
    await userEvent.click(screen.getByRole('button', { name: 'Next month' }));
    await act(async () => pending[next]({ ...rent(), bills: [{ id: 2, label: 'Gym', default_amount: 40 }] }));
    await act(async () => pending[now](rent()));
    const list = await screen.findByRole('region', { name: 'Bills' });
    expect(within(list).getByText('Gym')).toBeTruthy();
    expect(within(list).queryByText('Rent')).toBeNull();
  });
});

describe('Cash Flow within the forecast', () => {
  const endYear = Number(currentMonth().slice(0, 4)) + 2;
  const last = `${endYear}-01-01`;
  const shownMonth = () => document.querySelector('.cf-month-title')?.textContent;
  const options = (name: string) =>
    [...(screen.getByRole('combobox', { name }) as HTMLSelectElement).options].map((o) => o.text);

  it("offers no month after the forecast's last one, and no step past it", async () => {
    renderView({ getSettings: { projection_end_year: endYear }, getThisMonth: rent() });
    await screen.findByText('0 of 1 settled +\u2060$0.00 · −\u2060$1,500.00 pending');
    expect(options('Year')[0]).toBe(String(endYear));
    const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Year' }), String(endYear - 1));
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Month' }), 'December');
    await waitFor(() => expect(shownMonth()).toBe(formatMonthLong(`${endYear - 1}-12-01`)));
    expect([button('Next month').disabled, button('Next year').disabled]).toEqual([false, false]);
    // The step that reaches the last month is switched off under the
    // keyboard, which stays on the month it stepped.
    await userEvent.click(button('Next month'));
    await waitFor(() => expect(shownMonth()).toBe(formatMonthLong(last)));
    expect(options('Month')).toEqual(['January']);
    expect([button('Next month').disabled, button('Next year').disabled]).toEqual([true, true]);
    expect([button('Previous month').disabled, button('Previous year').disabled]).toEqual([false, false]);
    expect(document.activeElement).toBe(screen.getByRole('combobox', { name: 'Month' }));
  });

  it('a past month keeps its rows and says it has no balances', async () => {
    const fake = renderView({ getSettings: { projection_end_year: endYear }, getThisMonth: rent(true) });
    await screen.findByText('All events settled ✓');
    await userEvent.click(screen.getByRole('button', { name: 'Previous month' }));
    await screen.findByText(/Historical record for/);
    const summary = screen.getByRole('complementary', { name: 'Month summary' });
    expect(summary.textContent).toContain(
      'This month is before the forecast, so it has no starting balance or projected closing.',
    );
    expect(summary.textContent).toContain('−\u2060$1,500.00');
    expect(within(summary).queryByText('Projected closing')).toBeNull();
    expect(within(summary).queryByText('Starting balance')).toBeNull();
    expect(fake.calls.filter((c) => c.method === 'getThisMonth').map((c) => c.args[0])).toEqual([
      currentMonth(),
      addMonths(currentMonth(), -1),
    ]);
  });

  // The summary may be of any account the month walks, a card too: it opens
  // on the default account in use, and a card's walk is the back end's.
  it('offers a card in the summary and shows its month as the back end walks it', async () => {
    const walk = (starting: number, closing: number, more: Record<string, number>) => ({
      starting,
      closing,
      regular_income: 0,
      one_time_income: 0,
      regular_bills: 0,
      card_payments: 0,
      one_time_expenses: 0,
      transfers: 0,
      interest: 0,
      ...more,
    });
    renderView({
      listAccounts: [
        { id: 1, name: 'Everyday', type: 'checking' },
        { id: 2, name: 'Visa', type: 'credit_card', cc_payment_type: 'minimum' },
        { id: 3, name: 'Savings', type: 'savings' },
      ],
      getSettings: { projection_end_year: endYear, default_account_in_use: 3 },
      getThisMonth: {
        ...rent(),
        accounts: {
          '1': walk(5000, 4933.33, { card_payments: 66.67 }),
          '2': walk(-2500, -3075, { card_payments: -66.67, one_time_expenses: 600, interest: -41.67 }),
          '3': walk(800, 800, {}),
        },
      },
    });
    const summary = await screen.findByRole('complementary', { name: 'Month summary' });
    const picker = within(summary).getByRole('button', { name: /Savings/ });
    await userEvent.click(picker);
    expect(
      within(summary)
        .getAllByRole('checkbox')
        .map((c) => c.closest('label')?.textContent),
    ).toEqual(['Everyday', 'Visa', 'Savings']);
    await userEvent.click(within(summary).getByRole('checkbox', { name: 'Visa' }));
    await userEvent.click(within(summary).getByRole('checkbox', { name: 'Savings' }));
    await within(summary).findByRole('button', { name: /^Visa/ });
    const text = summary.textContent ?? '';
    for (const shown of ['−\u2060$2,500.00', '+\u2060$66.67', '$600.00', '$41.67', '−\u2060$3,075.00'])
      expect(text).toContain(shown);
  });

  // A credit line's payment is booked as a line payment by the back end, and
  // the summary names it so: it is no card payment.
  it("names a credit line's payment as the back end books it", async () => {
    const walk = (starting: number, closing: number, more: Record<string, number>) => ({
      starting,
      closing,
      regular_income: 0,
      one_time_income: 0,
      regular_bills: 0,
      card_payments: 0,
      line_payments: 0,
      one_time_expenses: 0,
      transfers: 0,
      interest: 0,
      ...more,
    });
    renderView({
      listAccounts: [
        { id: 1, name: 'Everyday', type: 'checking' },
        { id: 2, name: 'Line', type: 'line_of_credit' },
      ],
      getSettings: { projection_end_year: endYear, default_account_in_use: 1 },
      getThisMonth: {
        ...rent(),
        accounts: {
          '1': walk(5000, 4950, { line_payments: 50 }),
          '2': walk(-400, -350, { line_payments: -50 }),
        },
      },
    });
    const summary = await screen.findByRole('complementary', { name: 'Month summary' });
    await within(summary).findByText('− Credit line payments');
    expect(summary.textContent).toContain('−\u2060$50.00');
    expect(summary.textContent).not.toContain('Credit card payments');
  });

  it('a past card payment with no recorded amount reads — with a note, never $0.00', async () => {
    const now = currentMonth();
    renderView({
      listAccounts: [
        { id: 1, name: 'Everyday', type: 'checking' },
        { id: 2, name: 'Visa', type: 'credit_card', cc_payment_type: 'minimum' },
      ],
      // The payment names no payer: the default account in use pays it.
      getSettings: { projection_end_year: endYear, default_account_in_use: 1 },
      getThisMonth: (month: string) => ({
        ...rent(),
        bills: [
          {
            id: 4,
            label: 'Visa payment',
            default_amount: 0,
            display_amount: month < now ? null : 75,
            pay_to_account_id: 2,
            is_auto_generated: 1,
          },
        ],
      }),
    });
    const cards = await screen.findByRole('region', { name: 'Credit cards and credit lines' });
    expect(within(cards).getByText('Visa payment').closest('li')?.textContent).toContain('−\u2060$75.00');
    await userEvent.click(screen.getByRole('button', { name: 'Previous month' }));
    await screen.findByText(/Historical record for/);
    const row = within(screen.getByRole('region', { name: 'Credit cards and credit lines' }))
      .getByText('Visa payment')
      .closest('li');
    expect(row?.querySelector('.cf-amount')?.textContent).toBe('—');
    expect(row?.textContent).toContain('No amount was recorded for this payment.');
    expect(row?.textContent).not.toContain('$0.00');
    // A past month's payment is not paid differently, and the summary says
    // what it leaves out.
    expect(screen.queryByRole('button', { name: /Pay a different amount this month/ })).toBeNull();
    expect(screen.getByRole('complementary', { name: 'Month summary' }).textContent).toContain(
      'One payment has no recorded amount and is not counted here.',
    );
  });

  it('a link to a month after the forecast opens its last month', async () => {
    function Linked() {
      const { navigateTo, state } = useApp();
      useEffect(() => navigateTo('cashflow', { month: `${endYear + 3}-06-01` }), [navigateTo]);
      return state.navParams.cashflow && state.settings ? <CashFlowView /> : null;
    }
    const fake = fakeClient({
      ...VIEW_READS,
      listAccounts: [{ id: 1, name: 'Everyday', type: 'checking' }],
      getSettings: { projection_end_year: endYear },
      listScenarios: [],
      listBills: [],
      getThisMonth: rent(),
    });
    render(
      <ApiProvider client={fake.client}>
        <AppProvider>
          <Linked />
        </AppProvider>
      </ApiProvider>,
    );
    await waitFor(() => expect(shownMonth()).toBe(formatMonthLong(last)));
    // The month's read starts in an effect after the heading shows it.
    await waitFor(() =>
      expect(fake.calls.filter((c) => c.method === 'getThisMonth').map((c) => c.args[0])).toEqual([last]),
    );
  });
});

describe('Cash Flow opened for a one-time income', () => {
  // Navigates first, as another view would, then shows Cash Flow.
  function Navigated() {
    const { navigateTo, state } = useApp();
    const [went, setWent] = useState(false);
    useEffect(() => {
      navigateTo('cashflow', { addOneTime: { label: 'Extra – Salary', accountId: 1, amount: 250 } });
      setWent(true);
    }, [navigateTo]);
    return went && state.navParams.cashflow ? <CashFlowView /> : null;
  }

  it('opens the income form filled in, and uses the request once', async () => {
    const fake = fakeClient({
      ...VIEW_READS,
      getSettings: null,
      listAccounts: [{ id: 1, name: 'Everyday', type: 'checking' }],
      listScenarios: [],
      listBills: [],
      getThisMonth: rent(),
    });
    let app: ReturnType<typeof useApp> | null = null;
    function Spy() {
      app = useApp();
      return null;
    }
    render(
      <ApiProvider client={fake.client}>
        <AppProvider>
          <Spy />
          <Navigated />
        </AppProvider>
      </ApiProvider>,
    );
    const panel = await screen.findByRole('dialog', { name: 'Add income event' });
    expect(within(panel).getByLabelText(/^Label/)).toHaveProperty('value', 'Extra – Salary');
    expect(within(panel).getByLabelText(/^Amount/)).toHaveProperty('value', '250');
    await waitFor(() => expect(within(panel).getByLabelText('Deposit into')).toHaveProperty('value', '1'));
    await act(async () => {});
    expect(app!.state.navParams.cashflow?.addOneTime).toBeUndefined();
  });
});

describe('Cash Flow one-time items', () => {
  async function addIncome(amount: string) {
    await userEvent.click(await screen.findByRole('button', { name: 'Add a one-time income event' }));
    const panel = await screen.findByRole('dialog', { name: 'Add income event' });
    await userEvent.type(within(panel).getByLabelText(/^Label/), 'Bonus');
    await userEvent.type(within(panel).getByLabelText(/^Amount/), amount);
    await userEvent.click(within(panel).getByRole('button', { name: 'Add event' }));
    return panel;
  }

  it("shows the back end's message when adding fails, and keeps the form", async () => {
    renderView({
      getThisMonth: rent(),
      createOneTimeIncome: () =>
        Promise.reject(
          makeCommandError('create_one_time_income: sqlite: FOREIGN KEY constraint failed', 'error', {
            rule: 'system',
          }),
        ),
    });
    const panel = await addIncome('250');
    await within(panel).findByText(
      'Merivane could not save this. Please try again. (Technical detail \u2013 sqlite: FOREIGN KEY constraint failed)',
    );
    expect(panel.textContent).not.toContain('[object Object]');
    expect(within(panel).getByRole('button', { name: 'Add event' })).toHaveProperty('disabled', false);
  });

  it.each([
    [
      'Add a one-time income event',
      'Add income event',
      'Type the amount without a minus sign. Merivane already knows that income is money coming in.',
    ],
    [
      'Add a one-time expense',
      'Add expense',
      'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
    ],
  ])('"%s" refuses a minus sign before sending', async (button, title, sentence) => {
    const fake = renderView({ getThisMonth: rent() });
    await userEvent.click(await screen.findByRole('button', { name: button }));
    const panel = await screen.findByRole('dialog', { name: title });
    await userEvent.type(within(panel).getByLabelText(/^Label/), 'Oops');
    await userEvent.type(within(panel).getByLabelText(/^Amount/), '-40');
    await userEvent.click(within(panel).getByRole('button', { name: 'Add event' }));
    await expectRefusedAt(panel, /^Amount/, refusalOf('-40', sentence));
    expect(fake.names().filter((n) => n.startsWith('create'))).toEqual([]);
  });

  it('an empty section that can add says in words what its button adds', async () => {
    renderView({ getThisMonth: rent() });
    for (const [section, text] of [
      ['One-time income', 'Add a one-time income event'],
      ['One-time expenses', 'Add a one-time expense'],
      ['Transfers', 'Add a transfer'],
    ]) {
      const region = await screen.findByRole('region', { name: section });
      const button = within(region).getByRole('button', { name: text });
      expect(button.textContent?.trim()).toBe(text);
    }
  });

  it("a month one change sets alone reads as that month's rule, not every month's", async () => {
    const month = currentMonth();
    const row = (id: number, label: string, planned: number) => ({
      id,
      label,
      amount: planned,
      planned,
      amount_mode: 'fixed',
      from_account_id: 1,
      to_account_id: 2,
      frequency: 'monthly',
      completed: false,
    });
    const change = (id: number, one_month: number) => ({
      id,
      kind: 'amount',
      value: 0.01,
      effective_month: month,
      one_month,
    });
    renderView({
      listAccounts: [
        { id: 1, name: 'Everyday', type: 'checking' },
        { id: 2, name: 'Savings', type: 'savings' },
      ],
      getThisMonth: { ...rent(), transfers: [row(3, 'Just now', 0.01), row(4, 'From now', 0.01)] },
      listTransfers: [
        { id: 3, frequency: 'monthly', amount: 300, changes: [change(1, 1)] },
        { id: 4, frequency: 'monthly', amount: 300, changes: [change(2, 0)] },
      ],
    });
    const list = await screen.findByRole('region', { name: 'Transfers' });
    // The sentence's amount is an element of its own, kept on one line.
    const sentence = (text: string) => (_: string, el: Element | null) =>
      el?.classList.contains('cf-row-sub') === true && el.textContent === text;
    await within(list).findByText(
      sentence(`Moves $0.01 from Everyday to Savings in ${formatMonthLong(month)} only.`),
    );
    within(list).getByText(sentence('Moves $0.01 from Everyday to Savings every month.'));
  });

  it('the end-month advice of a transfer moving nothing is a tip', async () => {
    const answer = {
      ...rent(),
      transfers: [
        {
          id: 3,
          label: 'To savings',
          amount: 0,
          from_account_id: 1,
          to_account_id: 1,
          frequency: 'monthly',
          reason: 'nothing',
          completed: false,
        },
      ],
    };
    renderView({ getThisMonth: answer, listTransfers: [] });
    await screen.findByText('Tip: To stop this transfer, set an End month.');
    act(() => writeTipsShow(false));
    await waitFor(() => expect(screen.queryByText(/To stop this transfer/)).toBeNull());
  });
});

describe('Cash Flow row names', () => {
  it('a row is named by what it shows, its label first, and described as editable', async () => {
    renderView({
      listAccounts: [
        { id: 1, name: 'Everyday', type: 'checking' },
        { id: 2, name: 'Savings', type: 'savings' },
      ],
      getThisMonth: {
        ...rent(),
        bills: [GROCERIES_ENVELOPE],
        transfers: [
          {
            id: 3,
            label: 'To savings',
            amount: 300,
            from_account_id: 1,
            to_account_id: 2,
            frequency: 'monthly',
            completed: false,
            moves: { '1': -300, '2': 300 },
          },
        ],
      },
      listTransfers: [],
    });
    const groceries = await screen.findByRole('button', {
      name: /^Groceries\s*Spending\s*\$120\.00 of \$450\.00 remaining$/,
    });
    expect(groceries.title).toBe('Click to edit');
    screen.getByRole('button', { name: /^To savings\s*Moves \$300\.00 from Everyday to Savings/ });
    // The month summary's line for the transfer is named by its text, not the pencil.
    const summary = screen.getByRole('complementary', { name: 'Month summary' });
    within(summary).getByRole('button', { name: /^−\u00a0To savings\s*−\u2060\$300\.00$/ });
  });

  it('the sort buttons say the order in words, not only by an arrow', async () => {
    renderView({ getThisMonth: rent() });
    await screen.findByRole('button', { name: /^Rent/ });
    const names = () =>
      ['Sort by name', 'Sort by amount'].map((t) => screen.getByTitle(t)).map((b) => b.textContent);
    expect(names()).toEqual(['A-Z ↑, sorted A to Z', '$']);
    await userEvent.click(screen.getByRole('button', { name: '$' }));
    await userEvent.click(screen.getByRole('button', { name: '$, sorted smallest first' }));
    screen.getByRole('button', { name: '$, sorted largest first' });
    screen.getByRole('button', { name: 'A-Z' });
  });
});

describe('Cash Flow row editors', () => {
  const month = () => ({
    bills: [{ id: 1, label: 'Rent', default_amount: 1500, display_amount: 1500, completed: false }],
    income_streams: [{ id: 3, original_stream_id: 3, label: 'Salary', amount: 2000, completed: false }],
    one_time_income: [],
    one_time_expenses: [{ id: 5, label: 'Trip', amount: 600, completed: false }],
    transfers: [],
  });
  const LABEL = 'Type a short name in the Label field.';
  const OUTGO =
    'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';

  // Which row, the field changed and its new text, the message and the field it stands under.
  it.each([
    ['Rent', `${formatMonthLong(currentMonth())} amount`, '-50', OUTGO],
    [
      'Rent',
      `${formatMonthLong(currentMonth())} amount`,
      '',
      `Type an amount in the ${formatMonthLong(currentMonth())} amount field.`,
    ],
    ['Rent', 'Label', '  ', LABEL],
    ['Trip', 'Amount', '-40', OUTGO],
    ['Trip', 'Label', ' ', LABEL],
    ['Salary', 'Label', '   ', LABEL],
  ])('%s: "%s" set to %j is refused under its field', async (row, label, typed, message) => {
    const fake = renderView({
      getThisMonth: month(),
      listAllIncomeStreams: [{ id: 3, label: 'Salary', deposit_account_id: 1 }],
      previewBillChange: { current: [], usual: {} },
    });
    await userEvent.click(await screen.findByRole('button', { name: new RegExp(`^${row}`) }));
    const panel = await screen.findByRole('dialog');
    const input = await within(panel).findByLabelText(label);
    await userEvent.clear(input);
    if (typed) await userEvent.type(input, typed);
    // A bill's amount is refused as it is typed: no choice is worked out for it.
    await userEvent.click(within(panel).getByRole('button', { name: /^(Save|Choose one above)/ }));
    await expectRefusedAt(panel, label, refusalOf(typed, message));
    expect(fake.names().filter((n) => /^(update|set|create)/.test(n))).toEqual([]);
  });

  // A required field can't be cleared: the one-time item would stay as it was.
  it.each([
    ['Amount', 'Type an amount in the Amount field.'],
    ['Planned month', 'Choose a month in the Planned month field.'],
  ])('Trip: a cleared %s is refused under its field', async (label, message) => {
    const fake = renderView({ getThisMonth: month() });
    await userEvent.click(await screen.findByRole('button', { name: /^Trip/ }));
    const panel = await screen.findByRole('dialog');
    const input = within(panel).getByLabelText(label);
    if (label === 'Planned month') {
      await userEvent.click(input);
      await userEvent.click(within(panel).getByRole('button', { name: 'Clear' }));
    } else {
      await userEvent.clear(input);
    }
    await userEvent.click(within(panel).getByRole('button', { name: 'Save changes' }));
    await expectRefusedAt(panel, label, message);
    expect(fake.names().filter((n) => /^(update|set|create)/.test(n))).toEqual([]);
  });
});
