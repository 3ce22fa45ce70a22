import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expectRefusedAt } from '../../common/widgets/refusedAt';
import { describedText } from '../../common/widgets/describedText';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { addMonths, currentMonth, formatMonthLong } from '../../common/format';
import type { Answers } from '../../shell/testClient';
import { openView, renderApp } from '../../shell/testApp';
import { PRUNE_ANSWERS, strategyCard } from '../pageAnswers';

const CARDS = PRUNE_ANSWERS.getStrategyCards as object;
// The cards as the back end answers them at 90 a month: the Visa first.
const AT_90 = {
  ...CARDS,
  recommended: [
    { acct_id: 1, reason: 'highest APR — costs the most per month, eliminate first' },
    { acct_id: 2, reason: 'attacked last — will receive the full cascaded budget' },
  ],
};

const plan = {
  attack_order: [
    { acct_id: 2, name: 'Amex', balance: 400, min_payment: 20, apr: 0.24, payoff_month: '2027-08-01' },
    { acct_id: 1, name: 'Visa', balance: 1000, min_payment: 45, apr: 0.24, payoff_month: '2028-09-01' },
  ],
  monthly_budget: 65,
  total_interest: 321.5,
  debt_free_month: '2028-09-01',
  schedule_entries: [],
};

function renderPrune(answers: Answers = {}) {
  return renderApp({ ...PRUNE_ANSWERS, ...answers });
}

async function openPrune() {
  await openView(/Prune/, 'Prune');
}

// jsdom lays nothing out: give each row of the attack order a 40 px slot.
function layRowsOut() {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const row = this.closest('li');
    const index = row ? [...row.parentElement!.children].indexOf(row) : 0;
    const top = index * 40;
    return {
      top,
      bottom: top + 40,
      left: 0,
      right: 300,
      width: 300,
      height: 40,
      x: 0,
      y: top,
      toJSON: () => ({}),
    };
  });
}

const budget = () => screen.getByLabelText('Monthly debt budget') as HTMLInputElement;

// Types `typed` as the budget in place of what it held and asks for its preview.
async function previewAt(typed: string) {
  await userEvent.clear(budget());
  await userEvent.type(budget(), typed);
  await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
}

// Moves the first card of the attack order one place down by keyboard.
async function moveFirstCardDown() {
  screen.getAllByRole('button', { name: /^Drag to reorder / })[0].focus();
  await userEvent.keyboard(' ');
  await act(async () => {
    await userEvent.keyboard('{ArrowDown}');
  });
  await userEvent.keyboard(' ');
}

afterEach(() => vi.restoreAllMocks());

describe('Prune view', () => {
  it('starts from the payments and smallest balance first; a budget change or a reorder drops the plan', async () => {
    layRowsOut();
    const fake = renderPrune({ previewStrategy: plan });
    await openPrune();
    expect(budget().value).toBe('65');
    const order = () =>
      [...document.querySelectorAll('.prune-order .prune-order-name')].map((el) => el.textContent);
    expect(order()).toEqual(['Amex', 'Visa']);
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Payoff timeline');
    expect(fake.calls.find((c) => c.method === 'previewStrategy')?.args[0]).toEqual({
      attack_order: [2, 1],
      monthly_budget: 65,
    });

    await userEvent.clear(budget());
    await userEvent.type(budget(), '90');
    expect(screen.queryByText('Payoff timeline')).toBeNull();
    expect((screen.getByRole('button', { name: 'Apply strategy' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Payoff timeline');

    await moveFirstCardDown();
    expect(order()).toEqual(['Visa', 'Amex']);
    expect(screen.queryByText('Payoff timeline')).toBeNull();
    expect(screen.getByText('Click Preview first to see your payoff timeline.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Apply strategy' }) as HTMLButtonElement).disabled).toBe(true);
  });

  // A typed 0 is a budget like any other: sent, and refused under the field.
  it.each([
    ['10', 10, '$10.00'],
    ['0', 0, '$0.00'],
  ])(
    'a budget of %s below the minimum payments is refused under the budget, beginning with what is wrong',
    async (typed, sent, shown) => {
      const fake = renderPrune({
        previewStrategy: () =>
          Promise.reject(
            makeCommandError(
              `strategy_preview: invalid: monthly budget ${shown} is below the cards' combined minimum payments ($65.00)`,
              'budget_below_minimum',
              {
                rule: 'budget_below_minimum',
                field: 'monthly_budget',
                figures: { budget: sent, minimums: 65 },
              },
            ),
          ),
      });
      await openPrune();
      await previewAt(typed);
      await expectRefusedAt(
        document.body,
        'Monthly debt budget',
        `A monthly budget of ${shown} is below the cards' combined minimum payments of $65.00. Type at least $65.00.`,
      );
      expect(fake.calls.find((c) => c.method === 'previewStrategy')?.args[0]).toMatchObject({
        monthly_budget: sent,
      });
    },
  );

  it("an emptied budget says under it that the cards' minimum payments are used", async () => {
    renderPrune();
    await openPrune();
    await userEvent.clear(budget());
    expect(describedText(budget())).toBe(
      "Using the cards' combined minimum payments, $65.00. Type a budget to use more.",
    );
  });

  it('another preview failure says its own cause, never the payment bills; an empty budget is sent as none', async () => {
    const fake = renderPrune({
      previewStrategy: () =>
        Promise.reject(
          makeCommandError('strategy_preview: sqlite: disk I/O error', 'error', { rule: 'system' }),
        ),
    });
    await openPrune();
    await userEvent.clear(budget());
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText(
      'The app could not work out your payoff timeline (Merivane could not save this. Please try again. (Technical detail \u2013 sqlite: disk I/O error)).',
    );
    expect(screen.queryByText(/payment bill/)).toBeNull();
    expect(fake.calls.find((c) => c.method === 'previewStrategy')?.args[0]).toMatchObject({
      monthly_budget: null,
    });
  });

  it('apply shows the banner and the note; clear takes both away', async () => {
    const applied = {
      ...plan,
      schedule_entries: [
        { bill_id: 11, effective_month: '2027-03-01', amount: 65, label: 'Amex payment' },
        { bill_id: 10, effective_month: '2027-01-01', amount: 45, label: 'Visa payment' },
      ],
    };
    // The schedule rows read back after the apply are the ones it wrote.
    let written: Record<string, unknown>[] = [];
    const fake = renderPrune({
      previewStrategy: plan,
      applyStrategy: () => {
        written = applied.schedule_entries.map((e) => ({ ...e, source: 'prune' }));
        return applied;
      },
      getAllBillSchedules: () => written,
      clearStrategy: null,
    });
    await openPrune();
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Apply strategy' }));
    await screen.findByText('Strategy applied — charts updated');
    expect(screen.getByText(/A payoff strategy is active/)).toBeTruthy();
    expect(screen.getByText(/Payment changes take effect starting January 2027\./).textContent).toContain(
      'Projected debt-free: September 2028.',
    );
    expect(screen.getByRole('button', { name: 'Re-apply strategy' })).toBeTruthy();
    expect(fake.names()).toContain('runProjection');
    await userEvent.click(screen.getByRole('button', { name: 'Clear strategy' }));
    const ask = await screen.findByRole('dialog', { name: 'Clear the payoff strategy?' });
    await userEvent.click(within(ask).getByRole('button', { name: 'Confirm' }));
    await screen.findByText('Strategy cleared');
    expect(screen.queryByText(/A payoff strategy is active/)).toBeNull();
    expect(screen.queryByText(/Strategy active\./)).toBeNull();
    expect(screen.queryByText('Payoff timeline')).toBeNull();
  });

  // At 90 a month the back end recommends the Visa first; at the minimums the
  // Amex. The recommendation shown, the list that follows it and "Reset" are
  // those of the budget previewed; a drag keeps the user's order.
  it('after Preview shows the order recommended for the budget previewed, and the list follows it until moved', async () => {
    layRowsOut();
    const fake = renderPrune({
      previewStrategy: plan,
      getStrategyCards: (monthlyBudget?: number | null) => (monthlyBudget === 90 ? AT_90 : CARDS),
    });
    await openPrune();
    const order = () =>
      [...document.querySelectorAll('.prune-order .prune-order-name')].map((el) => el.textContent);
    const recommended = () =>
      [...document.querySelectorAll('.prune-recommended li')].map(
        (li) =>
          `${li.querySelector('.prune-order-name')?.textContent}: ${li.querySelector('.prune-reason')?.textContent}`,
      );
    const previews = () => fake.calls.filter((c) => c.method === 'previewStrategy').map((c) => c.args[0]);
    expect(order()).toEqual(['Amex', 'Visa']);

    await previewAt('90');
    await waitFor(() => expect(order()).toEqual(['Visa', 'Amex']));
    await screen.findByText('Payoff timeline');
    expect(fake.calls.filter((c) => c.method === 'getStrategyCards').at(-1)?.args[0]).toBe(90);
    expect(recommended()).toEqual([
      'Visa: highest APR — costs the most per month, eliminate first',
      'Amex: attacked last — will receive the full cascaded budget',
    ]);
    expect(order()).toEqual(['Visa', 'Amex']);
    expect(previews().at(-1)).toEqual({ attack_order: [1, 2], monthly_budget: 90 });
    expect(screen.queryByRole('button', { name: '↺ Reset to recommended order' })).toBeNull();

    // Moved by the user: the list stays as moved, and Reset brings back the
    // order recommended for 90.
    await moveFirstCardDown();
    expect(order()).toEqual(['Amex', 'Visa']);
    const asked = fake.calls.filter((c) => c.method === 'getStrategyCards').length;
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Payoff timeline');
    await waitFor(() =>
      expect(fake.calls.filter((c) => c.method === 'getStrategyCards')).toHaveLength(asked + 1),
    );
    await act(() => Promise.resolve());
    expect(previews().at(-1)).toEqual({ attack_order: [2, 1], monthly_budget: 90 });
    expect(order()).toEqual(['Amex', 'Visa']);
    await userEvent.click(screen.getByRole('button', { name: '↺ Reset to recommended order' }));
    expect(order()).toEqual(['Visa', 'Amex']);

    // Back at the minimums the list follows the recommendation for them.
    await previewAt('65');
    await waitFor(() => expect(order()).toEqual(['Amex', 'Visa']));
    await screen.findByText('Payoff timeline');
    expect(previews().at(-1)).toEqual({ attack_order: [2, 1], monthly_budget: 65 });
  });

  it('a failed ask for the recommendation leaves the page as it was and says nothing of it', async () => {
    let fail = false;
    const fake = renderPrune({
      previewStrategy: plan,
      getStrategyCards: () =>
        fail ? Promise.reject(makeCommandError('strategy_cards: sqlite: disk I/O error')) : CARDS,
    });
    await openPrune();
    fail = true;
    await previewAt('90');
    await screen.findByText('Payoff timeline');
    expect(fake.calls.filter((c) => c.method === 'previewStrategy').at(-1)?.args[0]).toEqual({
      attack_order: [2, 1],
      monthly_budget: 90,
    });
    expect(document.querySelectorAll('.prune-recommended li')).toHaveLength(2);
    expect(screen.queryByText(/disk I\/O error/)).toBeNull();
  });

  it("paces each card and names its payment as the back end's forecast answers them", async () => {
    const current = currentMonth();
    renderPrune({
      getStrategyCards: {
        ...CARDS,
        cards: [
          { ...strategyCard(1, 'Visa', 1000, 300, addMonths(current, 30)), payoff_in_months: 30 },
          strategyCard(2, 'Amex', 400, 20, null),
        ],
      },
    });
    await openPrune();
    const tile = (name: string) =>
      [...document.querySelectorAll('.prune-tile')].find(
        (t) => t.querySelector('.prune-tile-name')?.textContent === name,
      );
    expect(tile('Visa')?.querySelector('.prune-tile-pace')?.textContent).toBe(
      `At current pace: ${formatMonthLong(addMonths(current, 30))} (30 mo)`,
    );
    expect(tile('Visa')?.querySelector('.prune-tile-terms')?.textContent).toBe('24.0% APR · $300.00/mo');
    expect(tile('Amex')?.querySelector('.prune-tile-pace')?.textContent).toBe('At current pace: never');
  });

  it("says a payment set for this month alone is this month's, on the tile and in the order", async () => {
    const current = currentMonth();
    renderPrune({
      getStrategyCards: {
        ...CARDS,
        cards: [
          { ...strategyCard(1, 'Visa', 3000, 120, null), payment_month: current, payment_month_only: true },
          { ...strategyCard(2, 'Amex', 400, 20, null), payment_month: current, payment_month_only: false },
        ],
      },
    });
    await openPrune();
    const terms = (name: string) =>
      [...document.querySelectorAll('.prune-tile')]
        .find((t) => t.querySelector('.prune-tile-name')?.textContent === name)
        ?.querySelector('.prune-tile-terms')?.textContent;
    expect(terms('Visa')).toBe('24.0% APR · $120.00 this month');
    expect(terms('Amex')).toBe('24.0% APR · $20.00/mo');
    const ordered = [...document.querySelectorAll('.prune-order .prune-order-terms')].map(
      (el) => el.textContent,
    );
    expect(ordered).toContain('$3,000.00 · $120.00 this month');
    expect(ordered).toContain('$400.00 · $20.00/mo');
  });

  // One card in the plan, another shown beside it that no plan can take: no
  // text speaks of a next card or of a cascade on to one.
  it('with one card in the plan speaks of no order and no next card', async () => {
    renderPrune({
      getStrategyCards: {
        ...CARDS,
        budget: 20,
        cards: [
          { ...strategyCard(1, 'Visa', 1000, 45, null), in_plan: false },
          strategyCard(2, 'Store card', 400, 20, null),
        ],
        recommended: [{ acct_id: 2, reason: 'the only card in the plan — the whole budget pays it down' }],
        searched: true,
      },
    });
    await openPrune();
    const recommended = screen.getByRole('region', { name: 'Recommended attack order' });
    expect(recommended.textContent).toContain(
      'With one card in the plan there is no order to choose: the whole budget goes to it until it is paid off.',
    );
    const configure = screen.getByRole('region', { name: 'Configure your attack' });
    expect(configure.textContent).toContain(
      'The plan has one card: it receives all freed money until it is paid off.',
    );
    for (const section of [recommended, configure]) {
      expect(section.textContent).not.toMatch(/next card|cascade|to the next|fastest of every order/);
    }
  });

  it('the debt-free date of a plan in force covers a card it leaves out, and names that card', async () => {
    const current = currentMonth();
    // The plan was applied for Visa (paid off in 11 months); Amex came later
    // and is paid off in 47.
    renderPrune({
      getStrategyCards: {
        ...CARDS,
        cards: [
          strategyCard(1, 'Visa', 1000, 45, addMonths(current, 11)),
          strategyCard(2, 'Amex', 400, 20, addMonths(current, 47)),
        ],
        debt_free_month: addMonths(current, 47),
      },
      getStrategyConfig: {
        attack_order: [1],
        monthly_budget: 300,
        applied_at: `${current.slice(0, 7)}-02`,
        debt_free_month: addMonths(current, 11),
      },
      getAllBillSchedules: [],
    });
    await openPrune();
    await waitFor(() =>
      expect(document.querySelector('.prune-note')?.textContent).toContain(
        `Projected debt-free: ${formatMonthLong(addMonths(current, 47))}. The plan leaves out Amex: re-apply the strategy to include it.`,
      ),
    );
  });

  // A plan in force at 90 a month: the order recommended on opening is the
  // one for its budget, not for the minimums.
  it('opens on a plan in force with the order recommended for its budget', async () => {
    const fake = renderPrune({
      getStrategyCards: (monthlyBudget?: number | null) => (monthlyBudget === 90 ? AT_90 : CARDS),
      getStrategyConfig: {
        attack_order: [2, 1],
        monthly_budget: 90,
        applied_at: '2026-01-02',
        debt_free_month: null,
      },
      getAllBillSchedules: [],
    });
    await openPrune();
    await waitFor(() =>
      expect(
        [...document.querySelectorAll('.prune-recommended li .prune-order-name')].map((el) => el.textContent),
      ).toEqual(['Visa', 'Amex']),
    );
    expect(fake.calls.filter((c) => c.method === 'getStrategyCards').map((c) => c.args[0])).toEqual([90]);
    // The list is the plan's own order, which differs: Reset is offered.
    expect(screen.getByRole('button', { name: '↺ Reset to recommended order' })).toBeTruthy();
  });

  it('says before the click how many of your own payments the plan replaces', async () => {
    renderPrune({ previewStrategy: { ...plan, replaces_scheduled_payments: 2 } });
    await openPrune();
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Applying this plan replaces 2 card payments you scheduled yourself.');
  });

  it('says nothing of the kind when the plan replaces none of them', async () => {
    renderPrune({ previewStrategy: { ...plan, replaces_scheduled_payments: 0 } });
    await openPrune();
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Payoff timeline');
    expect(screen.queryByText(/you scheduled yourself/)).toBeNull();
  });

  it('asks before an apply replaces your own payments: Cancel keeps all, Confirm sends the same body confirmed', async () => {
    const refusal = makeCommandError(
      'strategy_apply: invalid: confirm_required: 3 scheduled card payment change(s) will be replaced by this payoff plan',
      'confirm_required',
      { rule: 'replaces_schedule', kind: 'bill_schedule', figures: { count: 3 } },
    );
    const fake = renderPrune({
      previewStrategy: { ...plan, replaces_scheduled_payments: 2 },
      applyStrategy: (body: Record<string, unknown>) =>
        body.confirm_replace_schedule === true ? plan : Promise.reject(refusal),
      clearStrategy: null,
    });
    await openPrune();
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const applyButton = await screen.findByRole('button', { name: 'Apply strategy' });
    const applies = () => fake.calls.filter((c) => c.method === 'applyStrategy').map((c) => c.args[0]);

    await userEvent.click(applyButton);
    // The refusal's own count, not the preview's.
    const dialog = await screen.findByRole('dialog', { name: 'Replace 3 card payments?' });
    expect(dialog.textContent).toContain('This payoff plan replaces 3 card payments you scheduled yourself');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    // The keyboard goes back to what asked: Apply, not the budget.
    await waitFor(() => expect(document.activeElement).toBe(applyButton));
    expect(applies()).toEqual([{ attack_order: [2, 1], monthly_budget: 65 }]);
    expect(screen.queryByText(/A payoff strategy is active/)).toBeNull();
    expect(screen.queryByText('Apply failed')).toBeNull();
    expect(screen.getByText('Payoff timeline')).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Apply strategy' }));
    const again = await screen.findByRole('dialog', { name: 'Replace 3 card payments?' });
    await userEvent.click(within(again).getByRole('button', { name: 'Confirm' }));
    await screen.findByText('Strategy applied — charts updated');
    expect(applies()).toEqual([
      { attack_order: [2, 1], monthly_budget: 65 },
      { attack_order: [2, 1], monthly_budget: 65 },
      { attack_order: [2, 1], monthly_budget: 65, confirm_replace_schedule: true },
    ]);
    expect(screen.getByText(/A payoff strategy is active/)).toBeTruthy();
  });

  it('opens on the applied plan: its budget, its order, its changes, and the payment it set on every tile', async () => {
    layRowsOut();
    const now = currentMonth();
    const fake = renderPrune({
      // The plan put Visa first with 400 a month; snowball would put Amex first
      // and the payments would add up to 65.
      getStrategyConfig: {
        attack_order: [1, 2],
        monthly_budget: 400,
        applied_at: `${now.slice(0, 7)}-02`,
        debt_free_month: '2028-03-01',
      },
      // The back end answers what the forecast pays this month: the plan's 380.
      getStrategyCards: {
        ...CARDS,
        cards: [strategyCard(1, 'Visa', 1000, 380, null), strategyCard(2, 'Amex', 400, 20, null)],
      },
      getAllBillSchedules: [
        // An earlier plan's month stays in the schedule but is not this plan's.
        {
          id: 1,
          bill_id: 10,
          effective_month: addMonths(now, -2),
          amount: 90,
          source: 'prune',
          label: 'Prune: attack payment',
        },
        {
          id: 2,
          bill_id: 10,
          effective_month: now,
          amount: 380,
          source: 'prune',
          label: 'Prune: attack payment',
        },
        {
          id: 3,
          bill_id: 10,
          effective_month: addMonths(now, 5),
          amount: 400,
          source: 'prune',
          label: 'Cascade: Amex paid off',
        },
      ],
      previewStrategy: plan,
    });
    await openPrune();
    expect(budget().value).toBe('400');
    const order = () =>
      [...document.querySelectorAll('.prune-order .prune-order-name')].map((el) => el.textContent);
    expect(order()).toEqual(['Visa', 'Amex']);
    const note = document.querySelector('.prune-note')!;
    expect(note.textContent).toContain(
      `Payment changes take effect starting ${formatMonthLong(now)}. Navigate to that month in Cash Flow to see the cascade.`,
    );
    expect(note.textContent).not.toContain('No future payment changes were needed');
    expect(within(note as HTMLElement).getByText('Applied payment changes (2)')).toBeTruthy();
    expect(note.textContent).toContain('Cascade: Amex paid off');
    // The tile names the forecast's payment, the plan's, not the bill's minimum.
    const terms = (name: string) =>
      [...document.querySelectorAll('.prune-tile')]
        .find((t) => t.querySelector('.prune-tile-name')?.textContent === name)
        ?.querySelector('.prune-tile-terms')?.textContent;
    expect(terms('Visa')).toBe('24.0% APR · $380.00/mo');
    expect(terms('Amex')).toBe('24.0% APR · $20.00/mo');
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Payoff timeline');
    expect(fake.calls.find((c) => c.method === 'previewStrategy')?.args[0]).toEqual({
      attack_order: [1, 2],
      monthly_budget: 400,
    });
    expect(screen.getByRole('button', { name: 'Re-apply strategy' })).toBeTruthy();
  });

  it('after an apply it no longer says the plan would replace your payments', async () => {
    renderPrune({
      previewStrategy: { ...plan, replaces_scheduled_payments: 1 },
      applyStrategy: { ...plan, replaces_scheduled_payments: 1 },
    });
    await openPrune();
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByText('Applying this plan replaces 1 card payment you scheduled yourself.');
    await userEvent.click(screen.getByRole('button', { name: 'Apply strategy' }));
    await screen.findByText('Strategy applied — charts updated');
    expect(screen.queryByText(/you scheduled yourself/)).toBeNull();
  });

  it('without an eligible card says where to add one', async () => {
    renderPrune({ getStrategyCards: { budget: 0, cards: [], recommended: [], searched: false } });
    await openPrune();
    expect(screen.getByText('No active credit cards with payment bills found.')).toBeTruthy();
    expect(
      screen.getByText('Add a bill with a CC as the payment target on the Bills page first.'),
    ).toBeTruthy();
  });

  it('with no credit card at all says so, and never advises a bill with a card as its target', async () => {
    renderPrune({
      getStrategyCards: {
        budget: 0,
        cards: [],
        recommended: [],
        searched: false,
        nothing_to_plan: 'no_card',
      },
    });
    await openPrune();
    expect(screen.getByText('There is no credit card in the plan.')).toBeTruthy();
    expect(screen.getByText('Add a credit card on the Accounts page to plan paying it off.')).toBeTruthy();
    expect(screen.queryByText('No active credit cards with payment bills found.')).toBeNull();
    expect(screen.queryByText(/Add a bill with a CC/)).toBeNull();
  });

  // Cards with a payment bill that no plan can take: the page says why, as
  // the back end answers it, and never that there is no such card.
  it.each([
    ['paid_in_full', 'Every card is paid in full each month: there is no balance to pay down.'],
    ['nothing_owed', 'No card with a payment bill owes anything: there is no balance to pay down.'],
    [
      'paid_in_full_or_nothing_owed',
      'Every card is paid in full each month or owes nothing: there is no balance to pay down.',
    ],
  ] as const)('with no card to plan because %s says so', async (why, text) => {
    renderPrune({
      getStrategyCards: { budget: 0, cards: [], recommended: [], searched: false, nothing_to_plan: why },
    });
    await openPrune();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText('No active credit cards with payment bills found.')).toBeNull();
    expect(screen.queryByText(/Add a bill with a CC/)).toBeNull();
  });
});
