import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { currentMonth } from '../../common/format';
import { describedText } from '../../common/widgets/describedText';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import type { Answers } from '../../shell/testClient';
import { appStore, openView, renderApp } from '../../shell/testApp';
import { VIEW_READS, WATER } from '../pageAnswers';

const everyday = { id: 1, name: 'Everyday', type: 'checking', current_balance: 2500 };

function renderBills(answers: Answers) {
  return renderApp({
    ...VIEW_READS,
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060, default_account_id: 1, default_account_in_use: 1 },
    listAccounts: [everyday],
    listScenarios: [],
    listBills: [],
    getAllBillSchedules: [],
    runProjection: { months: {}, chart_series: [] },
    getAppPrefs: { update_check: false, current_version: '1.3.8' },
    ...answers,
  });
}

async function openBills() {
  await openView(/Bills/, 'Regular bills');
}

// Fills the new-bill panel (not saved yet) and returns it.
async function fillNewBill(
  label: string,
  amount: string,
  paidThisMonth: 'Yes, it is already paid' | 'Not yet',
) {
  await openBills();
  await userEvent.click(screen.getByRole('button', { name: /Add bill/ }));
  const panel = await screen.findByRole('dialog', { name: 'New bill' });
  await userEvent.type(within(panel).getByLabelText(/^Label/), label);
  await userEvent.type(within(panel).getByLabelText(/^Amount/), amount);
  await userEvent.click(within(panel).getByRole('radio', { name: paidThisMonth }));
  return panel;
}

describe('Bills view', () => {
  it('shows the amount the plan charges, the month it is from when later, and a change in force', async () => {
    const now = currentMonth();
    const rent = {
      ...WATER,
      id: 6,
      label: 'Rent',
      frequency: 'monthly',
      is_seasonal: 0,
      default_amount: 1850,
      display_amount: 2000,
      display_month: now,
    };
    const later = { ...WATER, display_amount: 95, display_month: '2099-02-01' };
    renderBills({
      listBills: [rent, later],
      getAllBillSchedules: [{ id: 1, bill_id: 6, effective_month: now, amount: 2000, source: 'user' }],
    });
    await openBills();
    const rentRow = await screen.findByRole('row', { name: 'Edit Rent' });
    expect(rentRow.textContent).toContain('$2,000.00');
    expect(rentRow.textContent).not.toContain('$1,850.00');
    expect(rentRow.textContent).not.toContain('from ');
    expect(within(rentRow).getByRole('button', { name: '↑ scheduled' })).toBeTruthy();
    const waterRow = screen.getByRole('row', { name: 'Edit Water' });
    expect(waterRow.textContent).toContain('$95.00from Feb 2099');
    expect(within(waterRow).queryByRole('button', { name: '↑ scheduled' })).toBeNull();
  });

  it('a failed tick after a create closes the form, creates once and says what failed', async () => {
    const fake = renderBills({
      createBill: (body: Record<string, unknown>) => ({ id: 7, ...body }),
      markComplete: () => {
        throw makeCommandError('mark_complete: sqlite: database is locked');
      },
    });
    const panel = await fillNewBill('Rent', '1500', 'Yes, it is already paid');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));

    await screen.findByText(/^Bill added, but this month could not be marked as paid/);
    expect(screen.queryByRole('dialog', { name: 'New bill' })).toBeNull();
    expect(fake.names().filter((n) => n === 'createBill')).toHaveLength(1);
    expect(fake.calls.find((c) => c.method === 'markComplete')?.args.slice(0, 2)).toEqual(['bill', 7]);
    expect(fake.names()).toContain('listBills');
  });

  it('a new row shows before the tick and the refresh end, and the world is read again after the tick', async () => {
    const bills: Record<string, unknown>[] = [];
    let tickDone!: (v: unknown) => void;
    const fake = renderBills({
      createBill: (body: Record<string, unknown>) => {
        const bill = { id: 7, ...body, display_amount: body.default_amount };
        bills.push(bill);
        return bill;
      },
      listBills: () => [...bills],
      markComplete: () => new Promise((resolve) => (tickDone = resolve)),
    });
    const panel = await fillNewBill('Rent', '1500', 'Yes, it is already paid');
    const saved = fake.calls.length;
    await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));

    // The tick is still on its way: the row and the closed form come first.
    const row = await screen.findByRole('row', { name: 'Edit Rent' });
    expect(row.textContent).toContain('$1,500.00');
    expect(screen.queryByRole('dialog', { name: 'New bill' })).toBeNull();
    expect(fake.names().slice(saved)).toEqual(['createBill', 'listBills', 'markComplete']);

    await act(async () => tickDone({ id: 1 }));
    await screen.findByText('Bill added');
    // Everything is read again after the tick, the projection with it.
    await waitFor(() => expect(fake.names().slice(saved + 3)).toContain('runProjection'));
    expect(
      fake
        .names()
        .slice(saved + 3)
        .sort(),
    ).toEqual(['getSettings', 'listAccounts', 'listBills', 'listScenarios', 'runProjection'].sort());
  });

  it('a blank label is refused on the page and nothing is sent', async () => {
    const fake = renderBills({});
    const panel = await fillNewBill('   ', '20', 'Not yet');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));
    const label = within(panel).getByLabelText(/^Label/);
    expect(describedText(label)).toBe('Type a short name in the Label field.');
    expect(fake.names()).not.toContain('createBill');
  });

  // A required field can't be cleared, and a minus amount is refused on the
  // page: each under its field, and nothing is sent.
  it.each([
    ['a cleared amount', /^Amount/, '', 'Type an amount in the Amount field.'],
    [
      'a minus amount',
      /^Amount/,
      '-1850',
      'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
    ],
  ])('Edit Rent with %s is refused under the field', async (_what, label, typed, message) => {
    const rent = {
      ...WATER,
      id: 6,
      label: 'Rent',
      default_amount: 1850,
      display_amount: 1850,
      is_seasonal: 0,
    };
    const fake = renderBills({ listBills: [rent], updateBill: {} });
    await openBills();
    await userEvent.click(await screen.findByRole('row', { name: 'Edit Rent' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
    const input = within(panel).getByLabelText(label);
    await userEvent.clear(input);
    if (typed) await userEvent.type(input, typed);
    await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));
    await expectRefusedAt(panel, label, refusalOf(typed, message));
    expect(fake.names()).not.toContain('updateBill');
  });

  it('a blank seasonal month never sends 0: it removes a stored amount or cannot be saved', async () => {
    const fake = renderBills({
      listBills: [WATER],
      listOverrides: [{ bill_id: 4, month_number: 5, amount: 140 }],
      deleteOverride: null,
      upsertOverride: (id: number, m: number, body: Record<string, unknown>) => ({
        bill_id: id,
        month_number: m,
        ...body,
      }),
    });
    await openBills();
    await userEvent.click(screen.getByRole('button', { name: 'Seasonal amounts' }));
    const panel = await screen.findByRole('dialog', { name: 'Seasonal amounts — Water' });
    const may = within(panel).getByLabelText('May amount') as HTMLInputElement;
    await screen.findByDisplayValue('140');
    const months = within(panel)
      .getAllByRole('textbox')
      .map((i) => i.getAttribute('aria-label'));
    expect(months).toEqual(['February amount', 'May amount', 'August amount', 'November amount']);

    const save = within(panel).getByRole('button', { name: 'Save amounts' });
    await userEvent.clear(may);
    await userEvent.click(save);
    await screen.findByText('May now uses the default amount');
    expect(fake.calls.find((c) => c.method === 'deleteOverride')?.args).toEqual([4, 5]);
    expect(fake.names()).not.toContain('upsertOverride');
    expect(fake.names()).toContain('runProjection');

    await userEvent.type(within(panel).getByLabelText('August amount'), '0');
    await userEvent.click(save);
    await screen.findByText('August override saved');
    expect(fake.calls.find((c) => c.method === 'upsertOverride')?.args).toEqual([4, 8, { amount: 0 }]);
  });

  it('every month typed is saved by the one Save, and only the months changed are sent', async () => {
    const fake = renderBills({
      listBills: [WATER],
      listOverrides: [{ bill_id: 4, month_number: 5, amount: 140 }],
      upsertOverride: {},
    });
    await openBills();
    await userEvent.click(screen.getByRole('button', { name: 'Seasonal amounts' }));
    const panel = await screen.findByRole('dialog', { name: 'Seasonal amounts — Water' });
    await screen.findByDisplayValue('140');
    await userEvent.type(within(panel).getByLabelText('February amount'), '1,200.50');
    await userEvent.type(within(panel).getByLabelText('November amount'), '$80');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save amounts' }));
    await screen.findByText('Seasonal amounts saved for 2 months');
    expect(fake.calls.filter((c) => c.method === 'upsertOverride').map((c) => c.args)).toEqual([
      [4, 2, { amount: 1200.5 }],
      [4, 11, { amount: 80 }],
    ]);
  });

  it('a seasonal month with a minus sign is refused under that month, and the next Save tries again', async () => {
    const OUTGO = refusalOf(
      '-40',
      'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
    );
    const fake = renderBills({ listBills: [WATER], listOverrides: [], upsertOverride: {} });
    await openBills();
    await userEvent.click(screen.getByRole('button', { name: 'Seasonal amounts' }));
    const panel = await screen.findByRole('dialog', { name: 'Seasonal amounts — Water' });
    for (const month of ['February', 'May']) {
      const input = within(panel).getByLabelText(`${month} amount`);
      await userEvent.type(input, '-40');
      await userEvent.click(within(panel).getByRole('button', { name: 'Save amounts' }));
      await waitFor(() => expect(describedText(input)).toBe(OUTGO));
      expect(document.activeElement).toBe(input);
      expect(
        within(panel)
          .getAllByRole('alert')
          .map((a) => a.textContent),
      ).toEqual([OUTGO]);
      await userEvent.clear(input);
    }
    expect(describedText(within(panel).getByLabelText('February amount'))).toBe('');
    // Changed and saved again with the same mistake: refused again.
    const may = within(panel).getByLabelText('May amount');
    await userEvent.type(may, '-40');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save amounts' }));
    await waitFor(() => expect(describedText(may)).toBe(OUTGO));
    await userEvent.type(may, '5');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save amounts' }));
    await waitFor(() => expect(describedText(may)).toBe(OUTGO.replace('-40', '-405')));
    expect(fake.names()).not.toContain('upsertOverride');
  });

  it('a navigation with editBillId opens that bill once', async () => {
    renderBills({ listBills: [WATER] });
    await screen.findByRole('navigation', { name: 'Views' });
    act(() => appStore().navigateTo('bills', { editBillId: 4 }));
    const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
    expect((within(panel).getByLabelText(/^Label/) as HTMLInputElement).value).toBe('Water');
    await userEvent.click(within(panel).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: 'Edit bill' })).toBeNull();

    const nav = screen.getByRole('navigation', { name: 'Views' });
    await userEvent.click(within(nav).getByRole('button', { name: /Dashboard/ }));
    await userEvent.click(within(nav).getByRole('button', { name: /Bills/ }));
    await screen.findByRole('heading', { name: 'Regular bills' });
    expect(screen.queryByRole('dialog', { name: 'Edit bill' })).toBeNull();
  });

  it('pay from offers no credit card, and a card an older plan stored stays the shown payer', async () => {
    const visa = { id: 2, name: 'Visa', type: 'credit_card', current_balance: 300 };
    const line = { id: 3, name: 'Line', type: 'line_of_credit', current_balance: 0 };
    const payers = (panel: HTMLElement) => {
      const field = within(panel).getByLabelText(/^Pay from account/) as HTMLSelectElement;
      return { value: field.value, names: [...field.options].map((o) => o.textContent) };
    };
    renderBills({ listAccounts: [everyday, visa, line], listBills: [{ ...WATER, pay_from_account_id: 2 }] });
    await openBills();
    await userEvent.click(screen.getByRole('button', { name: /Add bill/ }));
    const created = await screen.findByRole('dialog', { name: 'New bill' });
    expect(payers(created)).toEqual({ value: '1', names: ['Everyday', 'Line'] });
    await userEvent.click(within(created).getByRole('button', { name: 'Cancel' }));

    await userEvent.click(screen.getByRole('row', { name: 'Edit Water' }));
    const edited = await screen.findByRole('dialog', { name: 'Edit bill' });
    expect(payers(edited)).toEqual({ value: '2', names: ['Everyday', 'Visa', 'Line'] });
  });

  describe('a card payment whose amount the card works out', () => {
    const visa = {
      id: 2,
      name: 'Visa',
      type: 'credit_card',
      cc_payment_type: 'minimum',
      current_balance: 3000,
    };
    const line = { id: 3, name: 'Line', type: 'line_of_credit', loc_payment_type: 'interest_only' };
    const fixedCard = { id: 5, name: 'Store', type: 'credit_card', cc_payment_type: 'fixed' };
    // The stored amount is 0: the list answers what the forecast charges.
    const payment = (to: number, shown: number | null, more: object = {}) => ({
      id: 20 + to,
      label: 'Card payment',
      default_amount: 0,
      display_amount: shown,
      frequency: 'monthly',
      start_month: '2026-01-01',
      pay_from_account_id: 1,
      pay_to_account_id: to,
      ...more,
    });
    const render = (bill: object, updateBill: unknown = null) =>
      renderBills({ listAccounts: [everyday, visa, line, fixedCard], listBills: [bill], updateBill });

    it.each([
      ['a card on minimum', payment(2, 400), '$400.00', "Visa's payment setting (minimum payment)"],
      [
        'a credit line on interest only',
        payment(3, 12.5),
        '$12.50',
        "Line's payment setting (interest only)",
      ],
    ])('%s: the list and the form show the charged amount, read only', async (_, bill, amount, setting) => {
      const fake = render(bill);
      await openBills();
      const row = screen.getByRole('row', { name: 'Edit Card payment' });
      expect(within(row).getByText(amount)).toBeTruthy();
      await userEvent.click(row);
      const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
      const field = within(panel).getByLabelText(/^Amount/) as HTMLInputElement;
      expect(field.readOnly).toBe(true);
      expect(field.value).toBe(amount);
      expect(panel.textContent).toContain(`This payment follows ${setting}`);
      // Saving changes the rest of the bill and leaves the amount to the card.
      await userEvent.type(within(panel).getByLabelText(/^Category/), 'Debt');
      await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));
      await screen.findByText('Bill updated');
      const body = fake.calls.find((c) => c.method === 'updateBill')?.args[1] as Record<string, unknown>;
      expect(body.category).toBe('Debt');
      expect(body).not.toHaveProperty('default_amount');
    });

    it('a fixed card payment keeps its amount field', async () => {
      render(payment(5, 150, { default_amount: 150 }));
      await openBills();
      await userEvent.click(screen.getByRole('row', { name: 'Edit Card payment' }));
      const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
      expect((within(panel).getByLabelText(/^Amount/) as HTMLInputElement).readOnly).toBe(false);
      expect(panel.textContent).not.toContain('payment setting');
    });

    it("a fixed card payment an applied payoff plan sets shows the plan's amount, read only", async () => {
      const fake = renderBills({
        listAccounts: [everyday, visa, line, fixedCard],
        listBills: [payment(5, 398.01, { default_amount: 150 })],
        getAllBillSchedules: [
          { id: 1, bill_id: 25, effective_month: currentMonth(), amount: 398.01, source: 'prune' },
        ],
        updateBill: null,
      });
      await openBills();
      await userEvent.click(screen.getByRole('row', { name: 'Edit Card payment' }));
      const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
      const field = within(panel).getByLabelText(/^Amount/) as HTMLInputElement;
      await waitFor(() => expect(field.readOnly).toBe(true));
      expect(field.value).toBe('$398.01');
      expect(panel.textContent).toContain('Your payoff plan in Prune sets this payment');
      await userEvent.type(within(panel).getByLabelText(/^Category/), 'Debt');
      await userEvent.click(within(panel).getByRole('button', { name: 'Save bill' }));
      await screen.findByText('Bill updated');
      const body = fake.calls.find((c) => c.method === 'updateBill')?.args[1] as Record<string, unknown>;
      expect(body).not.toHaveProperty('default_amount');
    });

    it('with no amount known the list shows — rather than the stored $0.00', async () => {
      render(payment(2, null));
      await openBills();
      const row = screen.getByRole('row', { name: 'Edit Card payment' });
      expect(row.textContent).not.toContain('$0.00');
      expect(row.querySelector('.bill-amount .amount')?.textContent).toBe('—');
    });

    it("leads to the card's payment setting", async () => {
      render(payment(2, 400));
      await openBills();
      await userEvent.click(screen.getByRole('row', { name: 'Edit Card payment' }));
      const panel = await screen.findByRole('dialog', { name: 'Edit bill' });
      await userEvent.click(within(panel).getByRole('button', { name: "Change Visa's payment setting" }));
      await screen.findByRole('dialog', { name: 'Change payment mode' });
      expect(screen.getByText('Change how Visa payments are computed.')).toBeTruthy();
    });
  });
});
