// Places that word a failure with a cause of their own say it only for the
// back end's refusal: a back end that did not answer (stopped, or taking the
// call and never answering until the client gave up) is said as such. A
// change sent from a row's button or a dialog's last step says its failure
// too, never nothing, and so does every door outside the views.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { GivenUp } from '../api/client';
import { bridgeFailure, makeCommandError, NOT_ANSWERING, type Refusal } from '../api/errors';
import { currentMonth } from '../common/format';
import { WEBSITE_HOST } from '../shell/appPrefs';
import type { Answers } from '../shell/testClient';
import { openView, renderApp } from '../shell/testApp';
import { GROCERIES_ENVELOPE, PRUNE_ANSWERS, VIEW_READS, WATER } from './pageAnswers';

const card = (id: number, name: string, balance: number) => ({
  id,
  name,
  type: 'credit_card',
  current_balance: balance,
  interest_rate: 0.2,
  cc_payment_type: 'minimum',
  cc_payment_account_id: 3,
  is_active: 1,
});
const paymentBill = (id: number, cardId: number, amount: number) => ({
  id,
  label: `Card payment ${cardId}`,
  default_amount: amount,
  pay_to_account_id: cardId,
  frequency: 'monthly',
  start_month: currentMonth(),
  is_active: 1,
});
const plan = {
  debt_free_month: '2030-01-01',
  budget: 65,
  total_interest: 100,
  card_payoffs: [],
  schedule_entries: [],
  replaces_scheduled_payments: 0,
};

interface Place {
  name: string;
  // The command whose failure the place words.
  method: keyof Answers;
  answers: Answers;
  // Opens the place and sends the command.
  send: () => Promise<void>;
  // The place's words for the back end's own refusal, kept for it.
  refusal?: readonly [detail: string, shown: string, about?: Refusal];
  // How the place says a failure's sentence, when not as it stands.
  says?: (sentence: string) => string;
  // What the place must not say while the back end is silent.
  notSaid?: RegExp;
  // Other commands the place sends that fail alike (a fallback's).
  alsoFails?: (keyof Answers)[];
}

const prune: Answers = {
  listAccounts: [card(1, 'Visa', 1000), card(2, 'Amex', 400)],
  listBills: [paymentBill(10, 1, 45), paymentBill(11, 2, 20)],
  getStrategyConfig: null,
  getStrategyCards: PRUNE_ANSWERS.getStrategyCards,
};
const CARDS_REFUSED =
  'strategy_preview: invalid: One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not pay-in-full \u2014 with a payment bill)';
const CARDS_ABOUT: Refusal = { rule: 'not_eligible', field: 'attack_order', kind: 'account' };
const CARD_ADVICE =
  'Check that each card has an active payment bill: a payoff plan takes open cards paid by their minimum or a fixed amount, not in full.';

const PLACES: Place[] = [
  {
    name: 'Prune: Preview',
    method: 'previewStrategy',
    answers: prune,
    send: async () => {
      await openView(/Prune/, 'Prune');
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    },
    refusal: [CARDS_REFUSED, CARD_ADVICE, CARDS_ABOUT],
    says: (sentence) => `The app could not work out your payoff timeline (${sentence}).`,
  },
  {
    name: 'Prune: Apply',
    method: 'applyStrategy',
    answers: { ...prune, previewStrategy: plan },
    send: async () => {
      await openView(/Prune/, 'Prune');
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
      await userEvent.click(await screen.findByRole('button', { name: 'Apply strategy' }));
    },
    refusal: [CARDS_REFUSED.replace('strategy_preview', 'strategy_apply'), CARD_ADVICE, CARDS_ABOUT],
  },
  {
    name: 'Cash Flow: a tick',
    method: 'markComplete',
    answers: {
      getThisMonth: {
        bills: [{ id: 1, label: 'Rent', default_amount: 1500, display_amount: 1500, completed: false }],
        income_streams: [],
        one_time_income: [],
        one_time_expenses: [],
        transfers: [],
      },
    },
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow');
      await userEvent.click(await screen.findByRole('button', { name: 'Mark complete: Rent' }));
    },
  },
];

// Changes sent from a row's button or a dialog's last step: each says a
// failure where the user acted, in the back end's words for its refusal.
const CLOSED = 'invalid: account 3 is closed';
const CLOSED_SAID = 'That account is closed. Choose an open account.';
const CLOSED_ABOUT: Refusal = { rule: 'closed', kind: 'account', figures: { id: 3 } };
const refused = (command: string) => [`${command}: ${CLOSED}`, CLOSED_SAID, CLOSED_ABOUT] as const;
const everyday = { id: 3, name: 'Everyday', type: 'checking' };
const click = async (name: string | RegExp, within: Pick<typeof screen, 'findByRole'> = screen) =>
  userEvent.click(await within.findByRole('button', { name }));
const inDialog = async (dialog: string | RegExp, button: string | RegExp) =>
  userEvent.click(
    await within(await screen.findByRole('dialog', { name: dialog })).findByRole('button', { name: button }),
  );
const monthWith = (bills: unknown[]) => ({
  bills,
  income_streams: [],
  one_time_income: [],
  one_time_expenses: [],
  transfers: [],
});
const retire = { id: 1, label: 'Retire 2030', color: '#D97706' };
const zareruz: Answers = {
  listAllIncomeStreams: [{ id: 4, label: 'Salary' }],
  listSandboxes: [retire],
  listSandboxStreams: [],
  listSandboxBills: [],
  listSandboxCutoffs: [],
  listSandboxBillStops: [],
};
const openZareruz = () => openView(/Zareruz/, 'Zareruz');

const CHANGES: Place[] = [
  {
    name: 'Accounts: set as default',
    method: 'updateSettings',
    answers: {
      getSettings: { projection_end_year: 2060, default_account_id: 3, default_account_in_use: 3 },
      listAccounts: [everyday, { id: 4, name: 'Bills', type: 'checking' }],
    },
    send: async () => {
      await openView(/Accounts/, 'Accounts');
      await userEvent.click(await screen.findByTitle('Set as default account for bill pay'));
    },
  },
  {
    name: 'Accounts: reopen',
    method: 'reopenAccount',
    answers: { listClosedAccounts: [{ id: 5, name: 'Old', type: 'checking' }] },
    send: async () => {
      await openView(/Accounts/, 'Accounts');
      await click('Reopen');
    },
  },
  {
    name: 'Accounts: the final delete',
    method: 'deleteAccount',
    answers: {
      closeAccountCheck: {
        can_close: true,
        can_delete: true,
        has_money: false,
        balance: 0,
        is_default: false,
        uses: [],
      },
      previewDelete: {},
    },
    send: async () => {
      await openView(/Accounts/, 'Accounts');
      await userEvent.click(await screen.findByRole('row', { name: 'Edit Everyday' }));
      await inDialog('Edit account', 'Delete…');
      await inDialog('Delete "Everyday"?', 'Delete Everyday');
    },
  },
  {
    name: 'Events: delete',
    method: 'deleteMilestone',
    answers: {
      listMilestones: [{ id: 8, label: 'Retire', planned_date: '2030-06-15', emoji: null }],
      previewDelete: {},
    },
    send: async () => {
      await openView(/Events/, 'Income events');
      await click('Delete Retire');
      await inDialog('Delete "Retire"?', 'Confirm');
    },
  },
  {
    name: 'Income: delete',
    method: 'deleteIncomeStream',
    answers: {
      listScenarios: [{ id: 1, name: 'Current', is_baseline: 1 }],
      listIncomeStreams: [
        { id: 4, label: 'Tutoring', amount: 300, frequency: 'monthly', start_month: '2026-01-01' },
      ],
      previewDelete: {},
    },
    send: async () => {
      await openView(/Income/, /Income/);
      await userEvent.click(await screen.findByRole('row', { name: 'Edit Tutoring' }));
      await inDialog('Edit income stream', 'Delete…');
      await inDialog('Delete "Tutoring"?', 'Delete Tutoring');
    },
  },
  {
    name: 'Cash Flow: lock a month row',
    method: 'toggleBillLock',
    answers: {
      listAccounts: [everyday, { id: 2, name: 'Visa', type: 'credit_card', cc_payment_type: 'minimum' }],
      getThisMonth: monthWith([
        {
          id: 4,
          label: 'Visa payment',
          default_amount: 75,
          display_amount: 75,
          pay_to_account_id: 2,
          is_auto_generated: 1,
        },
      ]),
    },
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow');
      await click('Auto — click to lock: Visa payment');
    },
  },
  {
    name: 'Cash Flow: remove a spending entry',
    method: 'deleteSpending',
    answers: {
      getThisMonth: monthWith([GROCERIES_ENVELOPE]),
      listSpending: [{ id: 7, amount: 330, label: 'Market' }],
    },
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow');
      await click(/^Groceries\s*Spending/);
      await click('Remove Market');
    },
  },
  {
    name: 'Transfers: remove a change',
    method: 'deleteTransferChange',
    answers: {
      listAccounts: [everyday, { id: 2, name: 'Savings', type: 'savings' }],
      listTransfers: [
        {
          id: 3,
          label: 'To Savings',
          frequency: 'monthly',
          from_account_id: 3,
          to_account_id: 2,
          amount_mode: 'fixed',
          amount: 200,
          start_month: '2026-01-01',
          changes: [{ id: 9, kind: 'pause', effective_month: '2027-03-01', one_month: 1 }],
        },
      ],
    },
    send: async () => {
      await openView(/Transfers/, /Transfers/);
      await click(/^Remove this change/);
    },
  },
  {
    name: 'Zareruz: create a session',
    method: 'createSandbox',
    answers: zareruz,
    send: async () => {
      await openZareruz();
      await click('+ New');
      await userEvent.type(screen.getByPlaceholderText('e.g. Retire 2030'), 'Part-time');
      await click('Create');
    },
  },
  {
    name: 'Zareruz: copy',
    method: 'duplicateSandbox',
    answers: zareruz,
    send: async () => {
      await openZareruz();
      await click('Duplicate Retire 2030');
      await click('Create copy');
    },
  },
  {
    name: 'Zareruz: remove an item',
    method: 'deleteSandboxCutoff',
    answers: {
      ...zareruz,
      listSandboxCutoffs: [{ id: 30, income_stream_id: 4, effective_month: '2027-06-01' }],
    },
    send: async () => {
      await openZareruz();
      await click(
        'Remove Salary',
        within(await screen.findByRole('region', { name: 'Stop existing income' })),
      );
    },
  },
  {
    name: 'Zareruz: remove a session',
    method: 'deleteSandbox',
    answers: zareruz,
    send: async () => {
      await openZareruz();
      await click('Delete');
      await inDialog(/^Delete "Retire 2030"\?/, 'Confirm');
    },
  },
  {
    name: 'Bills: seasonal amounts',
    method: 'upsertOverride',
    answers: {
      listBills: [{ ...WATER, pay_from_account_id: 3 }],
      listOverrides: [],
    },
    send: async () => {
      await openView(/Bills/, 'Regular bills');
      await click('Seasonal amounts');
      const panel = await screen.findByRole('dialog', { name: 'Seasonal amounts — Water' });
      await userEvent.type(within(panel).getByLabelText('May amount'), '140');
      await click('Save amounts', within(panel));
    },
    says: (sentence) => `The seasonal amounts were not saved: ${sentence}`,
  },
  {
    name: 'Settings: check now',
    method: 'checkForUpdate',
    answers: {},
    send: async () => {
      await openView(/Settings/, 'Settings');
      await click('Check now');
    },
    says: (sentence) => `The check for a new version failed: ${sentence}`,
    notSaid: /Last check|no update/i,
  },
];

// The page's doors outside the views: the start-up gate, the update
// dialogs, the welcome screen, the paycheck question and this month's tick
// after a create.
const newVersion: Answers = {
  getAppPrefs: { update_check: true, current_version: '1.3.8' },
  checkForUpdate: { version: '1.4.0', highlights: [] },
};
const inUpdate = (button: string | RegExp) => inDialog('Merivane 1.4.0 is available.', button);
const welcome: Answers = { listAccounts: [], getSettings: { projection_end_year: 2060 } };
const blocked: Answers = { startupState: { blocked: true } };
const gate = async (button: string) =>
  click(button, within(await screen.findByRole('alertdialog', { name: 'Merivane is already open.' })));

const DOORS: Place[] = [
  {
    name: 'Start-up gate: close the other copy',
    method: 'startupCloseOther',
    answers: blocked,
    send: () => gate('Close the other Merivane and continue here'),
    notSaid: /did not close/,
  },
  {
    name: 'Start-up gate: keep the open one',
    method: 'startupQuit',
    answers: blocked,
    send: () => gate('Keep using the open one'),
  },
  {
    name: 'Update question: Continue',
    method: 'setUpdateCheck',
    answers: { getAppPrefs: { update_check: null, current_version: '1.3.8' }, checkForUpdate: null },
    send: () => inDialog('New: Merivane can tell you when a new version is ready.', 'Continue'),
  },
  {
    name: 'New version: skip it',
    method: 'skipUpdateVersion',
    answers: newVersion,
    send: () => inUpdate("Don't ask again for 1.4.0"),
  },
  {
    name: 'New version: the website',
    method: 'openWebsite',
    answers: newVersion,
    send: () => inUpdate(WEBSITE_HOST),
  },
  {
    name: 'New version: download',
    method: 'openDownload',
    answers: newVersion,
    // A download the back end cannot open sends the user to the website.
    alsoFails: ['openWebsite'],
    send: () => inUpdate('Download 1.4.0'),
  },
  {
    name: 'New version: quit to install',
    method: 'quitApp',
    answers: { ...newVersion, openDownload: {} },
    send: async () => {
      await inUpdate('Download 1.4.0');
      await inDialog('The download has started in your web browser.', 'Quit Merivane');
    },
  },
  {
    name: 'Welcome: add the first account',
    method: 'setUpdateCheck',
    answers: welcome,
    send: () => click('Add your first account'),
  },
  {
    name: 'Welcome: the website',
    method: 'openWebsite',
    answers: welcome,
    send: () => click(WEBSITE_HOST),
  },
  {
    name: 'Paycheck question: Save',
    method: 'updateIncomeStream',
    answers: {
      listAllIncomeStreams: [{ id: 4, label: 'Salary', frequency: 'twice_a_month', schedule_checked: 0 }],
    },
    send: async () => {
      const dialog = await screen.findByRole('dialog', { name: 'Please check when your paychecks come' });
      await userEvent.click(within(dialog).getByRole('radio', { name: /^Twice a month/ }));
      await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    },
  },
  {
    name: "Bills: this month's tick after a create",
    method: 'markComplete',
    answers: { createBill: (body: Record<string, unknown>) => ({ id: 7, ...body }) },
    send: async () => {
      await openView(/Bills/, 'Regular bills');
      await click(/Add bill/);
      const panel = await screen.findByRole('dialog', { name: 'New bill' });
      await userEvent.type(within(panel).getByLabelText(/^Label/), 'Rent');
      await userEvent.type(within(panel).getByLabelText(/^Amount/), '1500');
      await userEvent.selectOptions(within(panel).getByLabelText(/^Pay from account/), '3');
      await userEvent.click(within(panel).getByRole('radio', { name: 'Yes, it is already paid' }));
      await click('Save bill', within(panel));
    },
    says: (sentence) => `Bill added, but this month could not be marked as paid: ${sentence}`,
  },
];

for (const place of [...CHANGES, ...DOORS]) place.refusal ??= refused(String(place.method));
PLACES.push(...CHANGES, ...DOORS);

// What the client rejects with when the back end did not answer.
const UNANSWERED = [
  ['stopped', () => bridgeFailure(new TypeError('Failed to fetch'))],
  ['silent past the time limit', () => bridgeFailure(new GivenUp('no answer in 15000 ms'))],
] as const;

const toast = (text: string) => screen.findByText(text);

describe('a failure worded with a cause of its own', () => {
  describe.each(PLACES)('$name', (place) => {
    const render = (rejection: unknown) =>
      renderApp({
        ...VIEW_READS,
        startupState: { blocked: false },
        getSettings: { projection_end_year: 2060 },
        listAccounts: [{ id: 3, name: 'Everyday', type: 'checking' }],
        listBills: [],
        listScenarios: [],
        runProjection: { months: {}, chart_series: [] },
        getAppPrefs: { update_check: false, current_version: '1.3.8' },
        ...place.answers,
        [place.method]: () => Promise.reject(rejection),
        ...Object.fromEntries((place.alsoFails ?? []).map((m) => [m, () => Promise.reject(rejection)])),
      });

    const says = place.says ?? ((sentence: string) => sentence);

    it.each(UNANSWERED)('says the back end is not answering when it is %s', async (_, rejection) => {
      render(rejection());
      await place.send();
      await toast(says(NOT_ANSWERING));
      await act(() => Promise.resolve());
      expect(document.body.textContent).not.toMatch(place.notSaid ?? /payment bill|failed/i);
    });

    if (place.refusal) {
      const [detail, shown, about] = place.refusal;
      it("keeps its words for the back end's refusal", async () => {
        render(makeCommandError(detail, 'error', about));
        await place.send();
        await toast(says(shown));
      });
    }
  });
});

// A change of something deleted behind the page (another window, the
// command line) is refused as "… not found": it says so in the back end's
// words, never as a failure worth trying again, and a delete of it closes
// its confirmation and reads the list again, as there is nothing left to do.
const TRIP = { id: 1, label: 'Trip', amount: 900, planned_date: `${currentMonth().slice(0, 7)}-20` };
const GONE_SAID = 'That one-time expense no longer exists.';
const tripMonth: Answers = {
  getThisMonth: { ...monthWith([]), one_time_expenses: [{ ...TRIP, completed: false }] },
  previewDelete: {},
};

const GONE: (Omit<Place, 'refusal' | 'answers'> & {
  answers: Answers;
  // The read that shows the list again once the item is found gone.
  reads: keyof Answers;
  // The confirmation that must close, for a delete.
  dialog?: string;
})[] = [
  {
    name: 'Cash Flow: a tick',
    method: 'markComplete',
    answers: tripMonth,
    reads: 'getThisMonth',
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow');
      await click('Mark complete: Trip');
    },
  },
  {
    name: 'Cash Flow: delete from the row',
    method: 'deleteOneTimeExpense',
    answers: tripMonth,
    reads: 'getThisMonth',
    dialog: 'Delete "Trip"?',
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow');
      await click('Delete Trip');
      await inDialog('Delete "Trip"?', 'Delete Trip');
    },
  },
  {
    name: 'Events: delete',
    method: 'deleteOneTimeExpense',
    answers: { listOneTimeExpenses: [TRIP], previewDelete: {} },
    reads: 'listOneTimeExpenses',
    dialog: 'Delete "Trip"?',
    send: async () => {
      await openView(/Events/, 'Income events');
      await click('Delete Trip');
      await inDialog('Delete "Trip"?', 'Delete Trip');
    },
  },
];

describe('a change of something already gone', () => {
  it.each(GONE)('$name', async (door) => {
    const fake = renderApp({
      ...VIEW_READS,
      startupState: { blocked: false },
      getSettings: { projection_end_year: 2060 },
      listAccounts: [everyday],
      listBills: [],
      listScenarios: [],
      runProjection: { months: {}, chart_series: [] },
      getAppPrefs: { update_check: false, current_version: '1.3.8' },
      ...door.answers,
      [door.method]: () =>
        Promise.reject(
          makeCommandError(`${door.method}: one_time_expenses 1 not found`, 'error', {
            rule: 'not_found',
            kind: 'one_time_expenses',
            figures: { id: 1 },
          }),
        ),
    });
    await door.send();
    // The list is read again after the refused change.
    const readAfter = () =>
      fake
        .names()
        .slice(fake.names().lastIndexOf(String(door.method)))
        .includes(door.reads);
    await toast(GONE_SAID);
    await waitFor(() => expect(readAfter()).toBe(true));
    if (door.dialog) expect(screen.queryByRole('dialog', { name: door.dialog })).toBeNull();
    expect(document.body.textContent).not.toMatch(/try again|Failed to update|Deleted/);
  });
});
