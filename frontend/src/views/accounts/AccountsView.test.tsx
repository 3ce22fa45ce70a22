import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { couldNotWorkOut, makeCommandError } from '../../api/errors';
import { positiveText } from '../../common/fieldChecks';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import { currentMonth, formatMonthLong } from '../../common/format';
import type { Answers } from '../../shell/testClient';
import { openView, renderApp } from '../../shell/testApp';
import { VIEW_READS } from '../pageAnswers';

const everyday = {
  id: 1,
  name: 'Everyday',
  type: 'checking',
  current_balance: -200,
  balance_updated_at: '2026-12-01 10:00:00',
  cc_payment_type: 'full',
};

function renderAccounts(answers: Answers) {
  return renderApp({
    ...VIEW_READS,
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060, default_account_id: null, default_account_in_use: 1 },
    listScenarios: [],
    listBills: [],
    runProjection: { months: {}, chart_series: [] },
    getAppPrefs: { update_check: false, current_version: '1.3.8' },
    listClosedAccounts: [],
    ...answers,
  });
}

async function openAccounts() {
  await openView(/Accounts/, 'Accounts');
}

async function openNewAccountPanel() {
  await openAccounts();
  await userEvent.click(screen.getByRole('button', { name: /Add account/ }));
  return screen.findByRole('dialog', { name: 'New account' });
}

// Saves a new "Everyday" while the settings refuse every change: the account
// is made, its default is not, and the panel stays open with the failure.
async function saveWhileSettingsLocked() {
  let settingsFail = true;
  const fake = renderAccounts({
    listAccounts: [],
    createAccount: (body: Record<string, unknown>) => ({ id: 7, ...body }),
    updateAccount: (id: number, body: Record<string, unknown>) => ({ id, ...body }),
    updateSettings: () =>
      settingsFail
        ? Promise.reject(
            makeCommandError('update_settings: sqlite: database is locked', 'error', { rule: 'system' }),
          )
        : {},
  });
  const panel = await openNewAccountPanel();
  await userEvent.type(within(panel).getByLabelText(/Account name/), 'Everyday');
  await userEvent.type(within(panel).getByLabelText('Current balance'), '0');
  await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
  await within(panel).findByText(
    'Merivane could not save this. Please try again. (Technical detail \u2013 sqlite: database is locked)',
  );
  const unlock = () => {
    settingsFail = false;
  };
  return { fake, panel, unlock };
}

describe('Accounts view', () => {
  // A row's own button does its action only; an Edit panel open meanwhile
  // shows the account as the list does.
  it('"Set default" on a row sets the default and opens nothing; an open Edit panel follows it', async () => {
    let defaultId = 1;
    const fake = renderAccounts({
      getSettings: () => ({
        projection_end_year: 2060,
        default_account_id: defaultId,
        default_account_in_use: defaultId,
      }),
      listAccounts: [
        { ...everyday, current_balance: 200 },
        { id: 2, name: 'Bills', type: 'checking', current_balance: 50 },
      ],
      updateSettings: (body: { default_account_id: number }) => {
        defaultId = body.default_account_id;
        return {};
      },
    });
    await openAccounts();
    const setDefaultOf = () => screen.getByTitle('Set as default account for bill pay');
    // From the list alone: no panel opens.
    await userEvent.click(setDefaultOf());
    await screen.findByText('Bills set as default account');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.calls.filter((c) => c.method === 'updateSettings').map((c) => c.args)).toEqual([
      [{ default_account_id: 2 }],
    ]);
    // Everyday is not the default now: its Edit panel open, set it from the list.
    await waitFor(() => expect(screen.getByTitle('Default account for bill pay')).toBeTruthy());
    await userEvent.click(screen.getByRole('row', { name: 'Edit Everyday' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit account' });
    const toggle = within(panel).getByRole('switch', { name: /Use as default account/ });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    await userEvent.click(setDefaultOf());
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
    expect(screen.getAllByRole('dialog', { name: 'Edit account' })).toHaveLength(1);
  });

  // With none stored, the forecast charges the back end's fallback: that is
  // the account the list calls the default, as a status, not a control.
  it.each([
    ['none stored: the fallback the forecast uses', null, 2],
    ['one stored', 1, 1],
  ])('"★ Default" marks the account the forecast uses (%s)', async (_, stored, inUse) => {
    renderAccounts({
      getSettings: { projection_end_year: 2060, default_account_id: stored, default_account_in_use: inUse },
      listAccounts: [
        { ...everyday, current_balance: 200 },
        { id: 2, name: 'Bills', type: 'checking', current_balance: 50 },
      ],
    });
    await openAccounts();
    const marked = await screen.findByTitle('Default account for bill pay');
    const row = marked.closest('tr')!;
    expect(within(row).getByRole('cell', { name: inUse === 1 ? 'Everyday' : 'Bills' })).toBeTruthy();
    expect(marked.closest('button')).toBeNull();
    expect(within(row).queryByRole('button', { name: /Default/ })).toBeNull();
    expect(screen.getAllByTitle('Set as default account for bill pay')).toHaveLength(1);
  });

  it('a new checking account is created, then made the default when none was set', async () => {
    const fake = renderAccounts({
      listAccounts: [],
      createAccount: (body: Record<string, unknown>) => ({ id: 7, ...body }),
      updateSettings: {},
    });
    const panel = await openNewAccountPanel();
    await userEvent.type(within(panel).getByLabelText(/Account name/), 'Everyday');
    await userEvent.type(within(panel).getByLabelText('Current balance'), '2500');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await screen.findByText('Account created');
    const create = fake.calls.find((c) => c.method === 'createAccount');
    expect(create?.args[0]).toMatchObject({ name: 'Everyday', type: 'checking', current_balance: 2500 });
    expect(create?.args[0]).not.toHaveProperty('set_as_default');
    expect(fake.calls.find((c) => c.method === 'updateSettings')?.args[0]).toEqual({ default_account_id: 7 });
  });

  it('an overdrawn account keeps its sign in the edit form and in the list', async () => {
    renderAccounts({ listAccounts: [everyday] });
    await openAccounts();
    const row = screen.getByRole('row', { name: 'Edit Everyday' });
    expect(within(row).getByText('−\u2060$200.00')).toBeTruthy();
    await userEvent.click(within(row).getByRole('button', { name: 'Edit' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit account' });
    expect((within(panel).getByLabelText('Current balance') as HTMLInputElement).value).toBe('-200');
  });

  it('closing lists what still uses the account', async () => {
    renderAccounts({
      listAccounts: [everyday],
      closeAccountCheck: {
        can_close: false,
        can_delete: false,
        has_money: true,
        balance: -200,
        is_default: false,
        uses: [{ kind: 'bill', role: 'paid_from', label: 'Rent', month: null, scenario: null }],
      },
    });
    await openAccounts();
    await userEvent.click(screen.getByRole('button', { name: 'Close…' }));
    const dialog = await screen.findByRole('dialog', { name: `"Everyday" can't be closed yet.` });
    expect(within(dialog).getByText('Everyday still has a balance of −\u2060$200.00.')).toBeTruthy();
    expect(within(dialog).getByText('This bill is still paid from Everyday:')).toBeTruthy();
  });

  // A check that failed says what could not be worked out and why, as every
  // preview line does; the dialog opened again asks afresh.
  it.each([
    {
      name: 'Close…',
      open: async () => userEvent.click(screen.getByRole('button', { name: 'Close…' })),
      failed: 'Close "Everyday"',
      answered: 'Close "Everyday"',
    },
    {
      name: 'Delete…',
      open: async () => {
        await userEvent.click(screen.getByRole('row', { name: 'Edit Everyday' }));
        const panel = await screen.findByRole('dialog', { name: 'Edit account' });
        await userEvent.click(within(panel).getByRole('button', { name: 'Delete…' }));
      },
      failed: 'Delete "Everyday"',
      answered: 'Delete "Everyday"?',
    },
  ])('$name says what it could not work out, and asks again when opened again', async (door) => {
    const refusal = makeCommandError('close_account_check: sqlite: database is locked', 'error', {
      rule: 'system',
    });
    let asked = 0;
    const fake = renderAccounts({
      listAccounts: [{ ...everyday, current_balance: 0 }],
      closeAccountCheck: () =>
        ++asked === 1
          ? Promise.reject(refusal)
          : { can_close: true, can_delete: true, has_money: false, balance: 0, is_default: false, uses: [] },
      previewDelete: {},
    });
    await openAccounts();
    await door.open();
    const failed = await screen.findByRole('dialog', { name: door.failed });
    await within(failed).findByText(couldNotWorkOut('what still uses this account', refusal));
    await userEvent.click(within(failed).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: door.failed })).toBeNull());
    await userEvent.keyboard('{Escape}');
    await door.open();
    await screen.findByRole('dialog', { name: door.answered });
    expect(fake.names().filter((n) => n === 'closeAccountCheck')).toEqual([
      'closeAccountCheck',
      'closeAccountCheck',
    ]);
  });

  it('after a failed default, Save again only sets the default: one account is made', async () => {
    const { fake, panel, unlock } = await saveWhileSettingsLocked();
    unlock();
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await screen.findByText('Account created');
    expect(fake.names().filter((n) => /^(create|update)(Account|Settings)$/.test(n))).toEqual([
      'createAccount',
      'updateSettings',
      'updateSettings',
    ]);
    expect(fake.calls.filter((c) => c.method === 'updateSettings').map((c) => c.args[0])).toEqual([
      { default_account_id: 7 },
      { default_account_id: 7 },
    ]);
  });

  it('a change typed before the retry edits the account already made', async () => {
    const { fake, panel, unlock } = await saveWhileSettingsLocked();
    unlock();
    await userEvent.type(within(panel).getByLabelText(/Account name/), ' bank');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await screen.findByText('Account created');
    expect(fake.names().filter((n) => n === 'createAccount')).toHaveLength(1);
    const edit = fake.calls.find((c) => c.method === 'updateAccount');
    expect(edit?.args[0]).toBe(7);
    expect(edit?.args[1]).toMatchObject({ name: 'Everyday bank' });
  });

  it('an account name of blanks is refused under its field before anything is sent', async () => {
    const fake = renderAccounts({ listAccounts: [], createAccount: {}, updateSettings: {} });
    const panel = await openNewAccountPanel();
    await userEvent.type(within(panel).getByLabelText(/Account name/), '   ');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await expectRefusedAt(panel, /Account name/, 'Type a name in the Account name field.');
    expect(fake.names()).not.toContain('createAccount');
  });

  const OUTGO =
    'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';
  const card = { ...everyday, id: 4, name: 'Visa', type: 'credit_card', current_balance: 300 };

  // Each panel's own amount: what is typed, the field it stands under, and
  // the command that must not leave.
  it.each([
    [
      'a cleared balance',
      everyday,
      'Update balance',
      '',
      'Current balance',
      'Type the balance in the Current balance field.',
      'updateBalance',
    ],
    [
      'a cleared posted balance',
      card,
      'Update balance',
      '',
      'Posted balance',
      'Type the balance in the Posted balance field.',
      'updateBalance',
    ],
    [
      'a fixed payment with a minus sign',
      card,
      'Change mode',
      '-75',
      'Fixed monthly payment',
      'Type an amount larger than 0 in the Fixed monthly payment field.',
      'ccSetMode',
    ],
  ])(
    'refuses %s under its field, with the focus there',
    async (_what, account, action, typed, label, message, command) => {
      const fake = renderAccounts({ listAccounts: [account], updateBalance: {}, ccSetMode: {} });
      await openAccounts();
      await userEvent.click(screen.getByRole('button', { name: action }));
      const panel = await screen.findByRole('dialog');
      if (action === 'Change mode')
        await userEvent.selectOptions(within(panel).getByLabelText('Payment mode'), 'fixed');
      const input = within(panel).getByLabelText(label);
      await userEvent.clear(input);
      if (typed) await userEvent.type(input, typed);
      await userEvent.click(within(panel).getByRole('button', { name: action }));
      await expectRefusedAt(panel, label, refusalOf(typed, message));
      expect(fake.names()).not.toContain(command);
    },
  );

  it('Edit refuses a cleared balance under its field and sends nothing', async () => {
    const visa = { ...card, current_balance: -3000 };
    const fake = renderAccounts({ listAccounts: [everyday, visa], updateAccount: {} });
    await openAccounts();
    const row = screen.getByRole('row', { name: 'Edit Visa' });
    await userEvent.click(within(row).getByRole('button', { name: 'Edit' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit account' });
    await userEvent.clear(within(panel).getByLabelText('Current balance'));
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await expectRefusedAt(panel, 'Current balance', 'Type the balance in the Current balance field.');
    expect(fake.names()).not.toContain('updateAccount');
  });

  it('a new card refuses a minus sign in its payment bill and in its statement', async () => {
    const fake = renderAccounts({
      listAccounts: [everyday],
      createAccount: (body: Record<string, unknown>) => ({ id: 9, ...body }),
      updateAccount: {},
      setStatementWindow: {},
      updateSettings: {},
    });
    const addCard = async (style: string, fixedAmount = '') => {
      const panel = await openNewAccountPanel();
      await userEvent.type(within(panel).getByLabelText(/Account name/), 'Visa');
      await userEvent.selectOptions(within(panel).getByLabelText(/^Type/), 'credit_card');
      await userEvent.click(within(panel).getByRole('radio', { name: new RegExp(style) }));
      await userEvent.type(within(panel).getByLabelText('Current balance'), '800');
      if (style === 'Pay it off each month') {
        await userEvent.selectOptions(within(panel).getByLabelText('Autopay from'), 'Everyday');
      }
      if (fixedAmount)
        await userEvent.type(within(panel).getByLabelText('Monthly payment amount'), fixedAmount);
      await userEvent.click(within(panel).getByRole('button', { name: 'Add card →' }));
      return panel;
    };
    // The fixed payment is asked as the card is set up, and the card is not
    // made without it.
    let panel = await addCard('Fixed monthly payment', '-150');
    await expectRefusedAt(
      panel,
      'Monthly payment amount',
      refusalOf('-150', positiveText('Monthly payment amount')),
    );
    await userEvent.clear(within(panel).getByLabelText('Monthly payment amount'));
    await userEvent.click(within(panel).getByRole('button', { name: 'Add card →' }));
    await expectRefusedAt(panel, 'Monthly payment amount', positiveText('Monthly payment amount'));
    expect(fake.names()).not.toContain('createAccount');
    await userEvent.click(within(panel).getByRole('button', { name: 'Cancel' }));

    await addCard('Pay it off each month');
    panel = await screen.findByRole('dialog', { name: 'Statement setup' });
    const label = `${formatMonthLong(currentMonth())} payment`;
    await userEvent.type(within(panel).getByLabelText(label), '-40');
    await userEvent.click(within(panel).getByRole('button', { name: 'Done' }));
    await expectRefusedAt(panel, label, refusalOf('-40', OUTGO));
    expect(fake.names()).not.toContain('setStatementWindow');
  });

  it('writes the apostrophes of its hints as typed in the plain texts', async () => {
    renderAccounts({ listAccounts: [] });
    const panel = await openNewAccountPanel();
    expect(within(panel).getByText("Enter today's balance")).toBeTruthy();
    await userEvent.selectOptions(within(panel).getByLabelText(/^Type/), 'line_of_credit');
    expect(within(panel).getByText("No — I'll manage payments via Bills")).toBeTruthy();
  });

  it('asks with "Confirm" before a mode change removes what the user scheduled, naming it, then sends the confirmation', async () => {
    const card = { ...everyday, id: 4, name: 'Visa', type: 'credit_card', current_balance: 300 };
    const month = currentMonth();
    const later = `${Number(month.slice(0, 4)) + 1}${month.slice(4)}`;
    const fake = renderAccounts({
      listAccounts: [card],
      listBills: [
        {
          id: 40,
          label: 'Visa payment',
          pay_to_account_id: 4,
          parent_account_id: 4,
          is_payment_bill: true,
          is_auto_generated: 1,
        },
      ],
      // A one-month amount of the user's and a statement, no payoff plan;
      // another bill's row and a what-if row are not removed.
      getAllBillSchedules: [
        { bill_id: 40, effective_month: later, amount: 120, source: 'statement' },
        { bill_id: 40, effective_month: month, amount: 75, one_month: 1, source: 'user' },
        { bill_id: 41, effective_month: month, amount: 9, source: 'prune' },
        { bill_id: 40, effective_month: month, amount: 5, source: 'prune', sandbox_session_id: 2 },
      ],
      ccSetMode: (_id: number, body: Record<string, unknown>) =>
        body.confirm_wipe_schedule
          ? {}
          : Promise.reject(makeCommandError('cc_set_mode: confirm_required', 'confirm_required')),
    });
    await openAccounts();
    await userEvent.click(screen.getByRole('button', { name: 'Change mode' }));
    const panel = await screen.findByRole('dialog', { name: 'Change payment mode' });
    await userEvent.selectOptions(within(panel).getByLabelText('Payment mode'), 'minimum');
    await userEvent.click(within(panel).getByRole('button', { name: 'Change mode' }));
    const ask = await screen.findByRole('dialog', {
      name:
        `Changing how this card is paid removes the $75.00 you set for ${formatMonthLong(month)} only and ` +
        `the statement amount of $120.00 for ${formatMonthLong(later)}. Continue?`,
    });
    expect(ask.textContent).not.toContain('Prune');
    expect(
      within(ask)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Cancel', 'Confirm']);
    await userEvent.click(within(ask).getByRole('button', { name: 'Confirm' }));
    await screen.findByText('Payment mode updated');
    expect(fake.calls.filter((c) => c.method === 'ccSetMode').map((c) => c.args[1])).toEqual([
      { mode: 'minimum' },
      { mode: 'minimum', confirm_wipe_schedule: true },
    ]);
  });

  // The card's record says 150; its payment bill, as the bill list answers
  // it, is what the forecast pays this month: the bill as edited in Bills,
  // or an applied payoff plan's amount.
  it.each([
    ['its payment bill edited to 220', 220, '$220.00', '220'],
    ['an applied payoff plan', 398.01, '$398.01', '398.01'],
  ])(
    'a fixed card under %s names the forecast payment in its badge and in Change mode',
    async (_, charged, badge, field) => {
      const card = {
        ...everyday,
        id: 4,
        name: 'Visa',
        type: 'credit_card',
        current_balance: 3000,
        cc_payment_type: 'fixed',
        cc_fixed_amount: 150,
      };
      renderAccounts({
        listAccounts: [card],
        listBills: [
          {
            id: 9,
            label: 'Visa payment',
            pay_to_account_id: 4,
            parent_account_id: 4,
            is_payment_bill: true,
            default_amount: 150,
            display_amount: charged,
          },
        ],
      });
      await openAccounts();
      const row = screen.getByRole('row', { name: 'Edit Visa' });
      expect(within(row).getByText(`Fixed ${badge}`)).toBeTruthy();
      expect(within(row).queryByText('Fixed $150.00')).toBeNull();
      await userEvent.click(within(row).getByRole('button', { name: 'Change mode' }));
      const panel = await screen.findByRole('dialog', { name: 'Change payment mode' });
      expect((within(panel).getByLabelText('Fixed monthly payment') as HTMLInputElement).value).toBe(field);
    },
  );

  it('after a save from the keyboard the focus is back on the row that was edited', async () => {
    renderAccounts({ listAccounts: [everyday], updateAccount: {}, updateSettings: {} });
    await openAccounts();
    const row = screen.getByRole('row', { name: 'Edit Everyday' });
    row.focus();
    await userEvent.keyboard('{Enter}');
    const panel = await screen.findByRole('dialog', { name: 'Edit account' });
    within(panel).getByRole('button', { name: 'Save account' }).focus();
    await userEvent.keyboard('{Enter}');
    await screen.findByText('Account updated');
    await waitFor(() =>
      expect(document.activeElement).toBe(screen.getByRole('row', { name: 'Edit Everyday' })),
    );
  });
});
