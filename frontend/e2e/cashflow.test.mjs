// The Cash Flow checklist in the browser: ticks kept in the plan, the
// question asked for next month, later months locked until unlocked, and
// past months shown as a record without tick boxes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  hasCommand,
  keyboardWalk,
  makePlan,
  openApp,
  query,
  run,
  screenshot,
  sql,
  stubCommands,
} from './fixture.mjs';

test('a seeded bill is ticked, kept, undone, asked about early and locked further ahead', async (t) => {
  const plan = makePlan();
  const stubs = {};
  const app = await openApp(t, {
    plan,
    seed: (p) => {
      sql(
        p,
        `INSERT INTO accounts (name, type, current_balance) VALUES ('Everyday', 'checking', 2500);
         INSERT INTO bills (label, default_amount, start_month, pay_from_account_id) VALUES ('Rent', 1500, '2020-01-01', 1);`,
      );
      if (!hasCommand(p, 'list_accounts')) stubs.list_accounts = () => query(p, 'SELECT * FROM accounts');
    },
    allowErrors: [/Command \w+ not found/, /Failed to load resource/],
    beforeGoto: (page) => stubCommands(page, stubs),
  });
  await run(app, async (page) => {
    await page.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByText('0 of 1 settled').waitFor();
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });
    await page.getByRole('button', { name: 'Mark complete: Rent' }).click();
    await page.getByText('All events settled ✓').waitFor();
    assert.equal(query(plan, 'SELECT COUNT(*) AS n FROM event_completions')[0].n, 1);
    await screenshot(app, 'cashflow');
    await page.reload();
    await page.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('button', { name: 'Mark incomplete: Rent' }).click();
    await page.getByText('0 of 1 settled').waitFor();

    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByRole('button', { name: 'Mark as already paid: Rent' }).click();
    await page.getByText('Mark "Rent" as already paid?').waitFor();
    await page.getByRole('button', { name: 'Yes' }).click();
    await page.getByText('Early').waitFor();
    await screenshot(app, 'cashflow-next-month');

    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByText('Checkboxes are locked for months beyond next month.').waitFor();
    assert.equal(await page.getByRole('button', { name: /: Rent$/ }).count(), 0);
    await page.getByRole('button', { name: /^Unlock completions for / }).click();
    await page.getByRole('button', { name: 'Mark as already paid: Rent' }).waitFor();

    await page.getByRole('button', { name: 'Today' }).click();
    await page.getByRole('button', { name: 'Previous month' }).click();
    await page.getByText(/^◷ Historical record for /).waitFor();
    assert.equal(await page.getByRole('button', { name: /: Rent$/ }).count(), 0);
    await screenshot(app, 'cashflow-past');
  });
});
