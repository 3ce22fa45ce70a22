// The Bills view through the real back end: adding a bill after the page and
// the back end refused a blank label and a negative amount, the pay date of
// an every-2-weeks bill, deleting, seasonal amounts, and a card's payment bill.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, keyboardWalk, openApp, query, run, screenshot, thisMonth } from './fixture.mjs';

// A plan with one checking account, the default for bill pay.
function seedEveryday(plan) {
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 2500 },
  });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  return everyday;
}

function seedBill(plan, body) {
  return cmd(plan, 'create_bill', {
    body: { frequency: 'monthly', start_month: thisMonth(), ...body },
  });
}

async function openBills(page) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: /Bills/ }).click();
  await page.getByRole('heading', { name: 'Regular bills' }).waitFor();
}

test('a bill is added after a blank label and a negative amount were refused', async (t) => {
  const app = await openApp(t, { seed: seedEveryday });
  const { plan } = app;
  await run(app, async (page) => {
    await openBills(page);
    await page.getByText('No recurring bills yet — add one to start tracking your expenses.').waitFor();
    await page.getByRole('button', { name: 'Add bill' }).click();
    const panel = page.getByRole('dialog', { name: 'New bill' });
    const save = panel.getByRole('button', { name: 'Save bill' });
    await panel.getByLabel('Amount').fill('1500');
    await panel.getByRole('radio', { name: 'Not yet' }).check();
    await save.click();
    await panel.locator('.field-error-marked').getByText('Type a short name in the Label field.').waitFor();
    await screenshot(app, 'bills-blank-label');

    await panel.getByLabel('Label').fill('Rent');
    await panel.getByLabel('Amount').fill('-5');
    await save.click();
    await panel
      .getByText(
        'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
      )
      .waitFor();
    assert.deepEqual(query(plan, 'SELECT id FROM bills'), [], 'a refused bill was stored');

    await panel.getByLabel('Amount').fill('1500');
    await screenshot(app, 'bills-new');
    await save.click();
    await page.getByText('Bill added').waitFor();
    const row = page.getByRole('row', { name: 'Edit Rent' });
    await row.getByText('$1,500.00').waitFor();
    await row.getByText('Everyday').waitFor();
    await row.getByText('Ongoing').waitFor();
    const [rent] = query(plan, "SELECT id, default_amount, start_month FROM bills WHERE label = 'Rent'");
    assert.deepEqual(rent.default_amount, 1500);
    assert.equal(rent.start_month, thisMonth());
    const months = cmd(plan, 'project', { req: {} }).months;
    const first = months[thisMonth()];
    assert.equal(first.bills_applied[String(rent.id)], 1500);
    assert.equal(first.total_expenses, 1500);
    await screenshot(app, 'bills-list');
  });
});

test('an every-2-weeks bill waits for its next payment date', async (t) => {
  const app = await openApp(t, { seed: seedEveryday });
  await run(app, async (page) => {
    await openBills(page);
    await page.getByRole('button', { name: 'Add bill' }).click();
    const panel = page.getByRole('dialog', { name: 'New bill' });
    await panel.getByLabel('Label').fill('Cleaner');
    await panel.getByLabel('Amount').fill('80');
    await panel.getByRole('radio', { name: /^Every 2 weeks/ }).check();
    await panel.getByRole('button', { name: 'Save bill' }).click();
    await panel.getByText('Pick the next payment date to save.').waitFor();
    await screenshot(app, 'bills-pay-date-missing');
    assert.deepEqual(query(app.plan, 'SELECT id FROM bills'), []);
  });
});

test('deleting Rent tells what it means and removes it', async (t) => {
  const app = await openApp(t, {
    seed: (p) => {
      const everyday = seedEveryday(p);
      seedBill(p, { label: 'Rent', default_amount: 1500, pay_from_account_id: everyday.id });
    },
  });
  const { plan } = app;
  await run(app, async (page) => {
    await openBills(page);
    await page.getByRole('row', { name: 'Edit Rent' }).click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    await panel.getByText('Delete “Rent”: removes it and its history from Merivane for good.').waitFor();
    await panel.getByText('Usually “End” is what you want.').waitFor();
    await screenshot(app, 'bills-edit');
    await panel.getByRole('button', { name: 'Delete…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete "Rent"?' });
    for (const note of [
      "Only want to skip one month? In Cash Flow, change that month's amount to $0.00 instead.",
      'To stop paying this bill but keep its history, use End instead.',
      'This cannot be undone. You could add the bill again, but its past months (amounts and paid ticks) would not come back.',
    ]) {
      await dialog.getByText(note).waitFor();
    }
    await dialog.getByText('Your plan now:').waitFor();
    await screenshot(app, 'bills-delete');
    await dialog.getByRole('button', { name: 'Delete Rent' }).click();
    await page.getByText('Bill deleted').waitFor();
    await page.getByText('No recurring bills yet — add one to start tracking your expenses.').waitFor();
    assert.deepEqual(query(plan, 'SELECT id FROM bills'), []);
  });
});

test('a blank seasonal month goes back to the usual amount and is never stored as $0', async (t) => {
  const app = await openApp(t, {
    seed: (p) => {
      const everyday = seedEveryday(p);
      const water = seedBill(p, {
        label: 'Water',
        default_amount: 90,
        frequency: 'quarterly',
        start_month: '2027-02-01',
        is_seasonal: 1,
        pay_from_account_id: everyday.id,
      });
      cmd(p, 'upsert_bill_override', { billId: water.id, monthNumber: 5, body: { amount: 140 } });
    },
  });
  const { plan } = app;
  await run(app, async (page) => {
    await openBills(page);
    const row = page.getByRole('row', { name: 'Edit Water' });
    await row.getByText('Seasonal', { exact: true }).waitFor();
    await row.getByRole('button', { name: 'Seasonal amounts' }).click();
    const panel = page.getByRole('dialog', { name: 'Seasonal amounts — Water' });
    await panel.getByText('Only the months this bill is paid are shown.').waitFor();
    const may = panel.getByLabel('May amount');
    await page.waitForFunction(() => document.querySelector('[aria-label="May amount"]')?.value === '140');
    await screenshot(app, 'bills-seasonal');
    await may.fill('');
    await panel.getByRole('button', { name: 'Save amounts' }).click();
    await page.getByText('May now uses the default amount').waitFor();
    assert.deepEqual(query(plan, 'SELECT month_number, amount FROM monthly_overrides'), []);

    await panel.getByLabel('August amount').fill('110');
    await panel.getByRole('button', { name: 'Save amounts' }).click();
    await page.getByText('August override saved').waitFor();
    assert.deepEqual(query(plan, 'SELECT month_number, amount FROM monthly_overrides'), [
      { month_number: 8, amount: 110 },
    ]);

    // A minus sign would make the month pay in: refused under that month.
    const february = panel.getByLabel('February amount');
    await february.fill('-40');
    await panel.getByRole('button', { name: 'Save amounts' }).click();
    await page.waitForFunction(() => {
      const input = document.querySelector('[aria-label="February amount"]');
      const id = input?.getAttribute('aria-describedby');
      return (
        document.activeElement === input &&
        (id ? document.getElementById(id)?.textContent : '')?.startsWith(
          'You typed “-40”. Type the amount without a minus sign.',
        )
      );
    });
    await screenshot(app, 'bills-seasonal-minus');
    assert.deepEqual(query(plan, 'SELECT month_number, amount FROM monthly_overrides'), [
      { month_number: 8, amount: 110 },
    ]);
  });
});

test("a card's payment bill is listed for its card, without End, and the view walks by keyboard", async (t) => {
  const app = await openApp(t, {
    seed: (p) => {
      const everyday = seedEveryday(p);
      cmd(p, 'create_account', {
        body: {
          name: 'Visa',
          type: 'credit_card',
          current_balance: 1000,
          interest_rate: 0.24,
          cc_payment_type: 'minimum',
          cc_payment_account_id: everyday.id,
        },
      });
      const gym = seedBill(p, {
        label: 'Gym',
        category: 'Health',
        default_amount: 40,
        escalation_rate: 0.03,
        raise_month: 1,
        pay_from_account_id: everyday.id,
      });
      cmd(p, 'create_bill_schedule', {
        body: { bill_id: gym.id, effective_month: '2027-03-01', amount: 45 },
      });
    },
  });
  await run(app, async (page) => {
    await openBills(page);
    const visa = page.getByRole('row', { name: 'Edit Visa payment' });
    await visa.getByText('for Visa').waitFor();
    await visa.getByText('$45.00').waitFor();
    assert.equal(await visa.getByRole('button', { name: 'End…' }).count(), 0);
    const gym = page.getByRole('row', { name: 'Edit Gym' });
    await gym.getByText('+3.0%/yr').waitFor();
    await gym.getByRole('button', { name: 'End…' }).waitFor();
    await gym.getByRole('button', { name: '↑ scheduled' }).waitFor();
    await screenshot(app, 'bills-view');
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });

    const order = () =>
      page.locator('tbody tr').evaluateAll((rows) => rows.map((r) => r.getAttribute('aria-label')));
    // By the stored amount: the card payment's own is 0, though it shows $45.00.
    await page.getByRole('button', { name: 'Amount ↕' }).click();
    assert.deepEqual(await order(), ['Edit Visa payment', 'Edit Gym']);
    await page.getByRole('button', { name: 'Amount ↑' }).click();
    assert.deepEqual(await order(), ['Edit Gym', 'Edit Visa payment']);
    await page.reload();
    await openBills(page);
    await page.getByRole('button', { name: 'Amount ↓' }).waitFor();
    assert.deepEqual(await order(), ['Edit Gym', 'Edit Visa payment']);

    await gym.getByRole('button', { name: '↑ scheduled' }).click();
    const schedule = page.getByRole('dialog', { name: 'Scheduled payment changes — Gym' });
    await schedule.getByRole('button', { name: 'Starting March 2027 →' }).waitFor();
    await screenshot(app, 'bills-schedule');
    await schedule.getByRole('button', { name: 'Remove' }).click();
    await page.getByRole('dialog', { name: 'Remove the Gym change starting March 2027 ($45.00)?' }).waitFor();
    await screenshot(app, 'bills-schedule-remove');
    await page.getByRole('button', { name: 'Remove this change' }).click();
    await page.getByText('Scheduled change removed').waitFor();
    await schedule.getByText('No scheduled changes.').waitFor();
    await page.keyboard.press('Escape');

    await visa.click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    await panel
      .getByText('This payment belongs to its account: to stop it, close the account on the Accounts page.')
      .waitFor();
    await page.keyboard.press('Escape');

    await gym.getByRole('button', { name: 'End…' }).click();
    await page.getByRole('dialog', { name: 'End "Gym"' }).waitFor();
    await screenshot(app, 'bills-end');
  });
});
