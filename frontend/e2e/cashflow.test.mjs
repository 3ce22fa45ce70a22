// The Cash Flow checklist in the browser: ticks kept in the plan, the
// question asked for next month, later months locked until unlocked, and
// past months shown as a record without tick boxes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cmd,
  keyboardWalk,
  makePlan,
  openApp,
  query,
  requireCommands,
  run,
  screenshot,
  sql,
  waitFor,
} from './fixture.mjs';

test('a seeded bill is ticked, kept, undone, asked about early and locked further ahead', async (t) => {
  const plan = makePlan();
  requireCommands(plan, 'list_accounts');
  const app = await openApp(t, {
    plan,
    seed: (p) =>
      sql(
        p,
        `INSERT INTO accounts (name, type, current_balance) VALUES ('Everyday', 'checking', 2500);
         INSERT INTO bills (label, default_amount, start_month, pay_from_account_id) VALUES ('Rent', 1500, '2020-01-01', 1);`,
      ),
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

test('a bill changed for next month only, and a one-time income added with ＋', async (t) => {
  const plan = makePlan();
  const app = await openApp(t, {
    plan,
    seed: (p) => {
      sql(
        p,
        `INSERT INTO accounts (name, type, current_balance) VALUES ('Everyday', 'checking', 2500);
         INSERT INTO bills (label, default_amount, start_month, pay_from_account_id) VALUES ('Rent', 1500, '2020-01-01', 1);`,
      );
      cmd(p, 'create_account', {
        body: { name: 'Visa', type: 'credit_card', current_balance: 900, cc_payment_type: 'minimum' },
      });
    },
  });
  const everyday = (month) => cmd(plan, 'project', { req: {} }).months[month].account_balances['1'];
  await run(app, async (page) => {
    const { next, nextKey } = await page.evaluate(() => {
      const d = new Date();
      const n = new Date(d.getFullYear(), d.getMonth() + 1, 1);
      return {
        next: n.toLocaleString('en-US', { month: 'long', year: 'numeric' }),
        nextKey: `${n.getFullYear()}-${String(n.getMonth() + 1).padStart(2, '0')}-01`,
      };
    });
    await page.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByRole('button', { name: /^Rent/ }).click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    await panel.getByLabel(`${next} amount`).fill('1600');
    await panel.getByRole('radio', { name: new RegExp(`Use \\$1,600\\.00 for ${next} only`) }).check();
    await screenshot(app, 'cashflow-bill-editor');
    await panel.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Changes saved').waitFor();
    await page.getByText('−\u2060$1,600.00', { exact: true }).first().waitFor();
    await page.getByRole('button', { name: 'Next month' }).click();
    await page.getByText('−\u2060$1,500.00', { exact: true }).first().waitFor();
    await page.getByRole('button', { name: 'Previous month' }).click();

    const before = everyday(nextKey);
    await page.getByRole('button', { name: 'Add a one-time income event' }).click();
    const form = page.getByRole('dialog', { name: 'Add income event' });
    await form.getByLabel('Label').fill('Bonus');
    await form.getByLabel('Amount').fill('300');
    await form.getByRole('button', { name: 'Add event' }).click();
    await page.getByText('Event added').waitFor();
    await page.getByRole('button', { name: /^Bonus/ }).waitFor();
    await waitFor(() => Math.abs(everyday(nextKey) - before - 300) < 0.005, 'the bonus in the projection');

    // A computed card payment is paid differently for one month only.
    await page.getByRole('button', { name: 'Pay a different amount this month: Visa payment' }).click();
    const pay = page.getByRole('dialog', { name: 'Pay different amount — Visa payment' });
    await pay.getByLabel('Amount this month').fill('40');
    await screenshot(app, 'cashflow-pay-different');
    await pay.getByRole('button', { name: 'Just this month' }).click();
    await page.getByText('Payment updated').waitFor();
    await page
      .getByRole('region', { name: 'Credit cards and credit lines' })
      .getByText('−\u2060$40.00', { exact: true })
      .waitFor();
    // The keyboard is back on the button that opened the dialog, drawn afresh
    // once the month is read again, and the walk starts from there.
    await page.waitForFunction(
      () =>
        document.activeElement?.getAttribute('aria-label') ===
        'Pay a different amount this month: Visa payment',
    );
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });
  });
});

// Entries typed while the one before is on its way: the answer to a save held
// back by the test must not wipe, rewrite or drop what was typed meanwhile.
test('the spending panel keeps what is typed while an entry is being saved', async (t) => {
  const plan = makePlan();
  const app = await openApp(t, {
    plan,
    seed: (p) =>
      sql(
        p,
        `INSERT INTO accounts (name, type, current_balance) VALUES ('Everyday', 'checking', 2500);
         INSERT INTO bills (label, default_amount, start_month, pay_from_account_id, is_envelope)
           VALUES ('Fuel', 300, '2020-01-01', 1, 1);`,
      ),
  });
  const stored = () => query(plan, 'SELECT amount FROM spending_entries ORDER BY id').map((r) => r.amount);
  await run(app, async (page) => {
    // Each save waits for the test to let it through.
    const held = [];
    await page.route('**/__merivane/invoke', async (route) => {
      if (JSON.parse(route.request().postData() ?? '{}').name !== 'create_spending') return route.continue();
      await new Promise((resolve) => held.push(resolve));
      await route.continue();
    });
    const release = async (n) => {
      await waitFor(() => held.length >= n, `${n} saves on their way`);
      held[n - 1]();
    };
    await page.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('button', { name: /^Fuel/ }).click();
    const panel = page.getByRole('dialog', { name: 'Fuel — Spending' });
    const amount = panel.getByLabel('Amount spent');

    // Typed after Enter, before the answer: kept, then sent as typed.
    await amount.pressSequentially('21');
    await amount.press('Enter');
    await amount.fill('22');
    await release(1);
    await panel.getByText('$21.00 spent').waitFor();
    assert.equal(await amount.inputValue(), '22');
    await amount.press('Enter');
    await release(2);
    await panel.getByText('$43.00 spent').waitFor();
    assert.equal(await amount.inputValue(), '');

    // A second Enter while the first is on its way is sent after it; Enter
    // pressed again on the same text is that same entry.
    await amount.pressSequentially('17');
    await amount.press('Enter');
    await amount.press('Enter');
    await amount.fill('18');
    await amount.press('Enter');
    await release(3);
    await release(4);
    await panel.getByText('$78.00 spent').waitFor();
    assert.equal(await amount.inputValue(), '');
    assert.equal(await panel.getByRole('alert').count(), 0);
    assert.deepEqual(stored(), [21, 22, 17, 18]);
  });
});
