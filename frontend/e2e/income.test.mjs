// The Income view through the real back end: adding a stream answered for
// this month, and reading what is typed as a change of pay.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cmd,
  keyboardWalk,
  openApp,
  query,
  run,
  screenshot,
  seedSalary,
  thisMonth,
  waitFor,
} from './fixture.mjs';

async function openIncome(page) {
  await page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: /Income/ })
    .click();
  await page.getByRole('heading', { name: /^Income streams/ }).waitFor();
}

function assertWalk(walk, where) {
  assert.deepEqual(walk.missed, [], `${where}: controls Tab never reached`);
  assert.deepEqual(walk.noRing, [], `${where}: focus without a ring`);
  assert.deepEqual(walk.unlabelled, [], `${where}: inputs without a label`);
}

test('a new salary answered as already arrived marks this month done', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 100 } });
    },
  });
  await run(app, async (page) => {
    await openIncome(page);
    await page.getByText(/No income streams yet/).waitFor();
    assertWalk(await keyboardWalk(page), 'income list');
    await page.getByRole('button', { name: 'Add stream' }).click();
    const panel = page.getByRole('dialog', { name: 'New income stream' });
    await panel.getByLabel('Label').fill('Salary');
    await panel.getByLabel(/Amount of one paycheck/).fill('3000');
    await panel.getByText('Twice a month, on the same 2 dates').click();
    await panel.getByText("Have this month's paychecks already arrived in your account?").waitFor();
    await panel.getByText('Yes, both have arrived').waitFor();
    await panel.getByText('Once a month', { exact: true }).click();
    await panel.getByText("Has this month's paycheck already arrived in your account?").waitFor();
    await panel.getByRole('button', { name: 'Save stream' }).click();
    await panel.getByText("Answer whether this month's paycheck has arrived to save.").waitFor();
    await panel.getByText('Yes, it is already in my account').click();
    await screenshot(app, 'income-new-stream');
    assertWalk(await keyboardWalk(page), 'new stream panel');
    await panel.getByRole('button', { name: 'Save stream' }).click();
    await page.getByText('Income stream added').waitFor();
    const row = page.getByRole('row', { name: 'Edit Salary' });
    await row.getByText('$3,000.00').waitFor();
    await row.getByText('Everyday').waitFor();
    const [stream] = query(app.plan, "SELECT id, amount FROM income_streams WHERE label = 'Salary'");
    assert.equal(stream.amount, 3000);
    const ticks = query(
      app.plan,
      `SELECT month FROM event_completions WHERE event_type = 'income' AND event_id = ${stream.id}`,
    );
    assert.equal(ticks.length, 1);
    assert.equal(ticks[0].month.slice(0, 7), thisMonth().slice(0, 7));
    await screenshot(app, 'income-list');
  });
});

test('a change of pay is read as a percent, an amount or an extra', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 100 } });
      seedSalary(plan, '2026-01-01');
    },
  });
  await run(app, async (page) => {
    await openIncome(page);
    await page.getByRole('row', { name: 'Edit Salary' }).getByRole('button', { name: 'Adjustments' }).click();
    const list = page.getByRole('dialog', { name: 'Adjustments — Salary' });
    await list.getByText(/No adjustments yet/).waitFor();
    await list.getByRole('button', { name: 'Add adjustment' }).click();
    const form = page.getByRole('dialog', { name: 'New change — Salary' });
    const field = form.getByLabel('New amount, or %');
    const save = form.locator('button[type="submit"]');

    await field.fill('3');
    await form.getByRole('group', { name: 'Did you mean a percent or an amount?' }).waitFor();
    await form.getByText("That's a 99.9% pay cut.").waitFor();
    await form.getByText(/^A 3% raise → \$5,150\.00 a month$/).waitFor();
    assert.equal(await save.textContent(), 'Choose one above');
    assert.equal(await save.isDisabled(), true);
    await screenshot(app, 'income-change-ambiguous');

    await field.fill('$3');
    await form.getByText(/\$3\.00 a month, starting/).waitFor();
    assert.equal(await form.getByText('Did you mean a percent or an amount?').count(), 0);

    await field.fill('+500');
    await form.getByText(/An extra \$500\.00 is one-time income, not a new pay rate/).waitFor();
    const extra = form.getByRole('button', { name: /Add \$500\.00 as one-time income in .* →/ });
    await extra.waitFor();
    assert.equal(await save.isDisabled(), true);

    await field.fill('2%');
    await form.getByText(/\$5,100\.00 a month, starting/).click();
    assertWalk(await keyboardWalk(page), 'change form');
    await screenshot(app, 'income-change-form');
    await save.click();
    await page.getByText('Change saved').waitFor();
    await list.getByText(/ on → \+2%$/).waitFor();
    await screenshot(app, 'income-adjustments');
    await waitFor(
      () => query(app.plan, "SELECT value FROM amount_changes WHERE kind = 'percent'")[0].value === 2,
      'the stored 2% change',
    );

    // An extra goes to Cash Flow as a one-time income of that month, filled in.
    await list.getByRole('button', { name: 'Add adjustment' }).click();
    await form.getByLabel('New amount, or %').fill('+500');
    await extra.click();
    const event = page.getByRole('dialog', { name: 'Add income event' });
    assert.equal(await event.getByLabel('Label').inputValue(), 'Extra – Salary');
    assert.equal(await event.getByLabel('Amount').inputValue(), '500');
    await event.getByRole('button', { name: 'Add event' }).click();
    await page.getByText('Event added').waitFor();
    await waitFor(
      () =>
        query(app.plan, "SELECT amount FROM one_time_income WHERE label = 'Extra – Salary'")[0]?.amount ===
        500,
      'the stored extra',
    );
  });
});
