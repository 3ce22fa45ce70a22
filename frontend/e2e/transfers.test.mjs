// Transfers in the browser: a monthly transfer added with its preview, one
// month changed and the next paused from Cash Flow, the changes listed and
// removed on the Transfers page, and a save the back end refuses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, keyboardWalk, openApp, query, run, screenshot, waitFor } from './fixture.mjs';

const seedAccounts = (plan) => {
  cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 2500 } });
  cmd(plan, 'create_account', { body: { name: 'Savings', type: 'savings', current_balance: 1000 } });
};

// The page's own month names, so the test and the page agree on "this month".
const monthNames = (page) =>
  page.evaluate(() => {
    const now = new Date();
    const name = (d) => d.toLocaleString('en-US', { month: 'long', year: 'numeric' });
    return { current: name(now), next: name(new Date(now.getFullYear(), now.getMonth() + 1, 1)) };
  });

const savingsNextMonth = (plan) => {
  const answer = cmd(plan, 'project', { req: {} });
  const months = Object.keys(answer.months).sort();
  return answer.months[months[1]].account_balances['2'];
};

test('a monthly transfer is added, changed for one month, paused the next, and its changes removed', async (t) => {
  const app = await openApp(t, { seed: seedAccounts });
  await run(app, async (page) => {
    const { current, next } = await monthNames(page);
    const before = savingsNextMonth(app.plan);
    await page.getByRole('button', { name: 'Transfers' }).click();
    await page.getByText('No monthly transfers.').waitFor();
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });

    await page.getByRole('button', { name: 'Add transfer' }).click();
    const panel = page.getByRole('dialog', { name: 'New transfer' });
    await panel.getByRole('button', { name: 'Every month' }).click();
    await panel.getByLabel('From *', { exact: true }).selectOption({ label: 'Everyday' });
    await panel.getByLabel('To *', { exact: true }).selectOption({ label: 'Savings' });
    await panel.getByLabel('Amount *', { exact: true }).fill('200');
    await panel.getByText(/moves to Savings/).waitFor();
    // Every field marked required shows its mark, the amount inside its
    // choice included.
    const unmarked = await panel.evaluate((box) =>
      [...box.querySelectorAll('.field')]
        .filter((f) => f.checkVisibility() && f.querySelector(':scope > .field-label .field-required'))
        .filter((f) => {
          const r = f.querySelector(':scope > .field-label').getBoundingClientRect();
          return r.width < 2 || r.height < 2;
        })
        .map((f) => f.querySelector(':scope > .field-label').textContent),
    );
    assert.deepEqual(unmarked, [], 'required fields whose mark is not drawn');
    await screenshot(app, 'transfers-new');
    await panel.getByRole('button', { name: 'Add transfer' }).click();
    await page.getByText('Transfer added').waitFor();
    await page.getByRole('row', { name: 'Edit To Savings' }).waitFor();
    assert.ok(savingsNextMonth(app.plan) > before, 'Savings grows in the projection');

    // This month moves $50.00 only; next month moves nothing.
    await page.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('button', { name: /^To Savings/ }).click();
    const month = page.getByRole('dialog', { name: 'Change this month' });
    await month.getByLabel('Amount', { exact: true }).fill('50');
    await month.getByRole('radio', { name: new RegExp(`Move \\$50\\.00 in ${current} only`) }).check();
    await screenshot(app, 'transfers-month-editor');
    await month.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Transfer updated').waitFor();
    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByRole('button', { name: /^To Savings/ }).click();
    await page.getByRole('button', { name: `Don't move anything in ${next}` }).click();
    const paused = page.locator('.cf-row', { hasText: 'To Savings' });
    await paused.getByText(`Paused for ${next}: nothing moves this month.`).waitFor();
    await paused.getByText('Moves $200.00 from Everyday to Savings every month.').waitFor();
    await screenshot(app, 'transfers-paused-month');

    await page.getByRole('button', { name: 'Transfers' }).click();
    await page.getByText(`${current} only: move $50.00`).waitFor();
    await page.getByText(`${next}: don't move anything`).waitFor();
    await screenshot(app, 'transfers');
    await page.getByRole('button', { name: `Remove this change: ${current} only: move $50.00` }).click();
    await page.getByText(`${current} only: move $50.00`).waitFor({ state: 'detached' });
    await waitFor(
      () => query(app.plan, "SELECT COUNT(*) AS n FROM transfer_changes WHERE kind = 'amount'")[0].n === 0,
      'the change removed from the plan',
    );
  });
});

test('saving a transfer deleted meanwhile shows the reason and keeps the panel', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      seedAccounts(plan);
      cmd(plan, 'create_transfer', {
        body: {
          frequency: 'once',
          from_account_id: 1,
          to_account_id: 2,
          amount_mode: 'fixed',
          amount: 300,
          start_month: '2027-03-01',
          label: 'Holiday fund',
        },
      });
    },
  });
  await run(app, async (page) => {
    await page.getByRole('button', { name: 'Transfers' }).click();
    await page.getByRole('row', { name: 'Edit Holiday fund' }).click();
    const panel = page.getByRole('dialog', { name: 'Edit transfer' });
    cmd(app.plan, 'delete_transfer', { itemId: 1 });
    await panel.getByLabel('Amount *', { exact: true }).fill('350');
    await panel.getByRole('button', { name: 'Save' }).click();
    await panel.getByText('That transfer no longer exists.', { exact: true }).waitFor();
    assert.ok(await panel.isVisible());
    await screenshot(app, 'transfers-rejected');
  });
});
