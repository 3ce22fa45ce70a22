// A payoff plan over card payments the user scheduled, through the real back
// end: the preview says how many it replaces, the apply asks first, Cancel
// keeps every row, Confirm applies.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, query, run, screenshot } from './fixture.mjs';

function monthAhead(n) {
  const d = new Date();
  const t = new Date(d.getFullYear(), d.getMonth() + n, 1);
  return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}`;
}

// Everyday with 9,000 and a Visa owing 2,000 at 20 % on its minimum, paid
// from Everyday: the Visa's id.
function seedVisa(plan) {
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 9000 },
  });
  return cmd(plan, 'create_account', {
    body: {
      name: 'Visa',
      type: 'credit_card',
      current_balance: 2000,
      interest_rate: 0.2,
      cc_payment_type: 'minimum',
      cc_payment_account_id: everyday.id,
    },
  }).id;
}

test('an apply that replaces scheduled card payments asks first; Cancel keeps them, Confirm applies', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      ids.visa = seedVisa(plan);
      const bill = cmd(plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.visa);
      ids.bill = bill.id;
      // The user's own payments: 300 from next month, and one month of 500 later.
      cmd(plan, 'create_bill_schedule', {
        body: { bill_id: bill.id, effective_month: monthAhead(1), amount: 300 },
      });
      cmd(plan, 'set_month_override', {
        body: { bill_id: bill.id, effective_month: monthAhead(3), amount: 500 },
      });
    },
  });
  const rows = () =>
    query(
      app.plan,
      `SELECT id, effective_month, kind, value, source FROM amount_changes WHERE item_id = ${ids.bill} ORDER BY id`,
    );
  const before = rows();
  assert.equal(before.filter((r) => r.source === 'user').length, 2);
  const body = { attack_order: [ids.visa], monthly_budget: 400 };
  assert.equal(cmd(app.plan, 'strategy_preview', { body }).replaces_scheduled_payments, 2);

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    await page.getByLabel('Monthly debt budget').fill('400');
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();
    await page.getByText('Applying this plan replaces 2 card payments you scheduled yourself.').waitFor();
    await page.getByRole('button', { name: 'Apply strategy' }).scrollIntoViewIfNeeded();
    await screenshot(app, 'prune-replaces-note');

    await page.getByRole('button', { name: 'Apply strategy' }).click();
    const dialog = page.getByRole('dialog', { name: 'Replace 2 card payments?' });
    await dialog.getByText(/This payoff plan replaces 2 card payments you scheduled yourself/).waitFor();
    await screenshot(app, 'prune-replace-confirm');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    // The keyboard goes back to what asked: Apply, not the budget.
    await page.waitForFunction(() => document.activeElement?.textContent?.trim() === 'Apply strategy');
    assert.deepEqual(rows(), before, 'Cancel leaves every payment as it was');
    assert.equal(cmd(app.plan, 'get_strategy_config', {}), null);
    assert.equal(await page.getByText(/A payoff strategy is active/).count(), 0);

    await page.getByRole('button', { name: 'Apply strategy' }).click();
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('Strategy applied — charts updated').waitFor();
    await page.getByText(/A payoff strategy is active/).waitFor();
    const after = rows();
    assert.equal(after.filter((r) => r.source === 'user').length, 0, 'the plan replaced them');
    assert.ok(after.some((r) => r.source === 'prune'));
    assert.equal(cmd(app.plan, 'get_strategy_config', {}).monthly_budget, 400);
  });
});

test('Clear strategy asks first: Cancel keeps the applied plan, Confirm removes it', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      const visa = seedVisa(plan);
      cmd(plan, 'strategy_apply', { body: { attack_order: [visa], monthly_budget: 400 } });
    },
  });
  const planned = () => query(app.plan, `SELECT id FROM amount_changes WHERE source = 'prune' ORDER BY id`);
  const before = planned();
  assert.ok(before.length > 0, 'the applied plan set card payments');
  assert.notEqual(cmd(app.plan, 'get_strategy_config', {}), null);

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByText(/A payoff strategy is active/).waitFor();
    const dialog = page.getByRole('dialog', { name: 'Clear the payoff strategy?' });
    await page.getByRole('button', { name: 'Clear strategy' }).click();
    await dialog.getByText(/removes the applied payoff plan and the card payments it set/).waitFor();
    await screenshot(app, 'prune-clear-confirm');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(planned(), before, 'Cancel keeps the plan and its payments');
    assert.notEqual(cmd(app.plan, 'get_strategy_config', {}), null);

    await page.getByRole('button', { name: 'Clear strategy' }).click();
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('Strategy cleared').waitFor();
    assert.deepEqual(planned(), [], 'Confirm removes the payments the plan set');
    assert.equal(cmd(app.plan, 'get_strategy_config', {}), null);
  });
});
