// The dialogs that no marked control opens on the walks' plan: each needs a
// state to appear (an answer of the back end, something typed, a save that
// asks first). Keyed by the dialog's name (`dialog="…"` in the source): a
// dialog of the source with neither a marked opener nor a row here fails
// `dialogs.test.ts`, and one the walks never saw open fails them.
//
// `view`: where it is opened; `open(page, kit)` brings it up; `close` takes
// it away again (Escape if not given). `kit.stubbed(answers)` reloads the
// page with those commands answered as given and the view shown again, and
// answers a function that takes the stand-ins away and reloads again (with
// `show` false it leaves the view alone: the dialog stands over the page).
const CARD = 'Visa';

// A question asked over a panel: Escape takes it away, then the panel (and
// `after`, what its close asks).
const closeOver = (name, after) => async (page) => {
  await page.keyboard.press('Escape');
  await page.locator(`[data-dialog="${name}"]`).waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await after?.(page);
};
const dropTyped = (page) =>
  page.locator('[data-dialog="close-without-saving"]').getByRole('button', { name: 'Confirm' }).click();

export const DIALOG_SEEDS = {
  'startup-gate': {
    view: 'Dashboard',
    open: async (page, kit) => (kit.restore = await kit.stubbed({ startup_state: { blocked: true } }, false)),
    close: (page, kit) => kit.restore(),
  },
  'update-intro': {
    view: 'Dashboard',
    open: async (page, kit) =>
      (kit.restore = await kit.stubbed(
        { get_app_prefs: { update_check: null }, set_update_check: null },
        false,
      )),
    close: (page, kit) => kit.restore(),
  },
  'paycheck-check': {
    view: 'Dashboard',
    open: async (page, kit) =>
      (kit.restore = await kit.stubbed(
        {
          list_income_streams: [
            {
              id: 1,
              scenario_id: 1,
              label: 'Salary',
              amount: 4200,
              frequency: 'twice_a_month',
              schedule_checked: 0,
              start_month: `${new Date().getFullYear()}-01-01`,
            },
          ],
        },
        false,
      )),
    close: (page, kit) => kit.restore(),
  },
  // The plan in force offers to be cleared.
  'prune-clear': {
    view: 'Prune',
    open: async (page, kit) => {
      kit.restore = await kit.stubbed({
        get_strategy_config: { attack_order: [], monthly_budget: 400, applied_at: '2026-01-01' },
      });
      await page.locator('[data-opens="prune-clear"]').click();
    },
    close: async (page, kit) => {
      await page.keyboard.press('Escape');
      await kit.restore();
    },
  },
  'close-without-saving': {
    view: 'Bills',
    open: async (page) => {
      await page.locator('[data-opens="bill-panel:create"]').click();
      const panel = page.locator('[data-dialog="bill-panel"]');
      await panel.getByRole('textbox').first().fill('Typed');
      await page.keyboard.press('Escape');
    },
    close: dropTyped,
  },
  'account-mode-switch': {
    view: 'Accounts',
    open: async (page) => {
      await page
        .getByRole('row', { name: `Edit ${CARD}` })
        .locator('[data-opens="account-panel:mode"]')
        .click();
      const panel = page.locator('[data-dialog="account-panel"]');
      await panel.getByRole('combobox', { name: 'Payment mode' }).selectOption('full');
      await panel.getByRole('button', { name: 'Change mode' }).click();
    },
    close: closeOver('account-mode-switch'),
  },
  'pay-different-mode-switch': {
    view: 'Cash Flow',
    open: async (page) => {
      await page.getByRole('button', { name: `Pay a different amount this month: ${CARD}` }).click();
      const panel = page.locator('[data-dialog="pay-different"]');
      await panel.getByRole('textbox', { name: 'Amount this month' }).fill('250');
      await panel.getByRole('button', { name: 'Fixed amount going forward' }).click();
    },
    close: closeOver('pay-different-mode-switch', dropTyped),
  },
};
