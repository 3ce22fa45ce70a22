// The Accounts view through the real back end: creating accounts and cards,
// closing, reopening and renaming.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, makePlan, openApp, query, requireCommands, run, screenshot, waitFor } from './fixture.mjs';

const ACCOUNT_COMMANDS = ['create_account', 'update_account', 'close_account_check', 'list_closed_accounts'];

function accountPlan() {
  const plan = makePlan();
  cmd(plan, 'project', { req: {} });
  requireCommands(plan, ...ACCOUNT_COMMANDS);
  return plan;
}

function localToday() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

async function openAccounts(page) {
  await page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: /Accounts/ })
    .click();
  await page.getByRole('heading', { name: 'Accounts', exact: true }).waitFor();
}

test('a first checking account is created through the page and becomes the default', async (t) => {
  const plan = accountPlan();
  const app = await openApp(t, { plan });
  await run(app, async (page) => {
    await openAccounts(page);
    await page.getByRole('button', { name: 'Add account' }).click();
    const panel = page.getByRole('dialog', { name: 'New account' });
    await panel.getByLabel('Account name').fill('Everyday');
    await panel.getByLabel('Current balance').fill('2500');
    await screenshot(app, 'accounts-new');
    await panel.getByRole('button', { name: 'Save account' }).click();
    await page.getByText('Account created').waitFor();
    const row = page.getByRole('row', { name: /Everyday/ });
    await row.getByText('$2,500.00').waitFor();
    await row.getByText(localToday()).waitFor();
    // The default is said as a status, not drawn as a button that does nothing.
    await row.getByText('★ Default', { exact: true }).waitFor();
    assert.equal(await row.getByRole('button', { name: /Default/ }).count(), 0);
    const settings = cmd(plan, 'get_settings', {});
    const [account] = query(plan, "SELECT id FROM accounts WHERE name = 'Everyday'");
    assert.equal(settings.default_account_id, account.id);
    const projection = cmd(plan, 'project', { req: {} });
    const first = Object.values(projection.months)[0];
    assert.equal(first.account_balances[String(account.id)] !== undefined, true);
    await screenshot(app, 'accounts-list');
  });
});

test('a new card asks for a payment style and an autopay account', async (t) => {
  const plan = accountPlan();
  const app = await openApp(t, { plan });
  await run(app, async (page) => {
    await openAccounts(page);
    await page.getByRole('button', { name: 'Add account' }).click();
    const panel = page.getByRole('dialog', { name: 'New account' });
    await panel.getByLabel('Account name').fill('Visa');
    await panel.getByLabel('Type').selectOption('credit_card');
    await panel.getByText('A quick note before you start').waitFor();
    const add = panel.getByRole('button', { name: 'Add card →' });
    assert.equal(await add.isDisabled(), true, 'saved before a style was chosen');
    await panel.getByText('Pay it off each month').click();
    await panel.getByText(/No checking account found — add one first/).waitFor();
    assert.equal(await add.isDisabled(), true, 'saved without an autopay account');
    await panel.getByText('Minimum payment', { exact: true }).click();
    await panel.getByLabel('Current balance').fill('-50');
    await panel.getByText(/Merivane can't show a credit on a card yet/).waitFor();
    assert.equal(await add.isDisabled(), true, 'saved a card holding a credit');
    await screenshot(app, 'accounts-card-credit');
    await panel.getByLabel('Current balance').fill('1000');
    await panel.getByLabel('Interest rate / APR (%)').fill('24');
    await add.click();
    await page.getByText('Account created').waitFor();
    const row = page.getByRole('row', { name: /Visa/ });
    await row.getByText('−\u2060$1,000.00').waitFor();
    await row.getByText('Minimum', { exact: true }).waitFor();
    const [card] = query(plan, "SELECT id, interest_rate, cc_payment_type FROM accounts WHERE name = 'Visa'");
    assert.equal(card.interest_rate, 0.24);
    assert.equal(card.cc_payment_type, 'minimum');
  });
});

test('closing asks what still uses the account; a closed account reopens', async (t) => {
  const plan = accountPlan();
  const app = await openApp(t, {
    plan,
    seed: (p) => {
      const everyday = cmd(p, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 2500 },
      });
      cmd(p, 'update_settings', { body: { default_account_id: everyday.id } });
      cmd(p, 'create_account', { body: { name: 'Spare', type: 'savings', current_balance: 0 } });
      const month = localToday().slice(0, 7) + '-01';
      cmd(p, 'create_bill', {
        body: {
          label: 'Rent',
          default_amount: 1500,
          start_month: month,
          frequency: 'monthly',
          pay_from_account_id: everyday.id,
        },
      });
    },
  });
  await run(app, async (page) => {
    await openAccounts(page);
    await page
      .getByRole('row', { name: /Everyday/ })
      .getByRole('button', { name: 'Close…' })
      .click();
    const dialog = page.getByRole('dialog', { name: `"Everyday" can't be closed yet.` });
    await dialog.getByText('Everyday still has a balance of $2,500.00.').waitFor();
    await dialog.getByText('Everyday is your default account.').waitFor();
    if (query(plan, "SELECT id FROM bills WHERE label = 'Rent'").length > 0) {
      await dialog.getByText('This bill is still paid from Everyday:').waitFor();
    }
    await screenshot(app, 'accounts-in-use');
    await dialog.getByRole('button', { name: 'OK' }).click();

    await page.getByRole('row', { name: /Spare/ }).getByRole('button', { name: 'Close…' }).click();
    const close = page.getByRole('dialog', { name: 'Close "Spare"' });
    await close.getByRole('button', { name: 'Close account' }).click();
    await page.getByText('Spare is closed. Its history stays.').waitFor();
    await page.getByRole('heading', { name: 'Closed accounts' }).waitFor();
    await page.getByRole('button', { name: 'Reopen' }).click();
    await page.getByText('Spare is open again. Update its balance on the Dashboard.').waitFor();
    await waitFor(() => page.getByRole('row', { name: /Spare/ }), 'Spare back in the list');
  });
});

test('renaming an overdrawn account keeps its negative balance', async (t) => {
  const plan = accountPlan();
  const app = await openApp(t, {
    plan,
    seed: (p) => {
      cmd(p, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: -200 } });
    },
  });
  await run(app, async (page) => {
    await openAccounts(page);
    await page
      .getByRole('row', { name: /Everyday/ })
      .getByRole('button', { name: 'Edit' })
      .click();
    const panel = page.getByRole('dialog', { name: 'Edit account' });
    assert.equal(await panel.getByLabel('Current balance').inputValue(), '-200');
    await panel.getByLabel('Account name').fill('Main');
    await panel.getByRole('button', { name: 'Save account' }).click();
    await page.getByText('Account updated').waitFor();
    const [row] = query(plan, "SELECT current_balance FROM accounts WHERE name = 'Main'");
    assert.equal(row.current_balance, -200);
  });
});
