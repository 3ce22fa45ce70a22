// Every form reads its fields by one rule, through the real back end: an empty
// or minus amount and a cleared required field are refused under the field,
// with the focus in it, and the plan file stays as it was.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, dropTyped, openApp, query, run, screenshot, seedMinimumVisa, thisMonth } from './fixture.mjs';

const OUTGO =
  'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';

async function openView(page, button, heading) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: button }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
}

// The input's description is the message, the message stands inside the
// input's field, and the focus is in the input.
// A refusal of a typed text names the text it read first.
const said = (typed, message) => (typed === '' ? message : `You typed “${typed}”. ${message}`);

async function refusedAt(input, message) {
  await input.page().waitForFunction(
    ([el, text]) => {
      const ids = (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
      const shown = ids.map((id) => document.getElementById(id)).find((m) => m?.textContent === text);
      return shown && el.closest('.field')?.contains(shown) && document.activeElement === el;
    },
    [await input.elementHandle(), message],
  );
}

// Everyday pays a Visa at its minimum, an envelope for groceries and a
// one-time trip this month, and sweeps everything above 500 to Savings.
function seedPlan(plan) {
  const month = thisMonth();
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 20000 },
  });
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Savings', type: 'savings', current_balance: 0 },
  });
  seedMinimumVisa(plan, everyday);
  cmd(plan, 'create_bill', {
    body: {
      label: 'Groceries',
      default_amount: 400,
      frequency: 'monthly',
      start_month: '2020-01-01',
      is_envelope: 1,
      pay_from_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_bill', {
    body: {
      label: 'Rent',
      default_amount: 1850,
      frequency: 'monthly',
      start_month: '2020-01-01',
      pay_from_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_one_time_expense', {
    body: { label: 'Trip', amount: 600, planned_month: month, pay_from_account_id: everyday.id },
  });
  cmd(plan, 'create_transfer', {
    body: {
      frequency: 'monthly',
      from_account_id: everyday.id,
      to_account_id: savings.id,
      amount_mode: 'above',
      keep_at_least: 500,
      start_month: month,
      label: 'Sweep',
    },
  });
}

const planRows = (plan) => ({
  accounts: query(plan, 'SELECT * FROM accounts ORDER BY id'),
  bills: query(plan, 'SELECT * FROM bills ORDER BY id'),
  schedules: query(plan, 'SELECT * FROM bill_amount_schedule ORDER BY id'),
  expenses: query(plan, 'SELECT * FROM one_time_expenses ORDER BY id'),
  transfers: query(plan, 'SELECT * FROM transfers ORDER BY id'),
});

for (const theme of ['spring', 'night']) {
  test(`a card's payment changed from Cash Flow refuses an empty or minus amount (${theme})`, async (t) => {
    const app = await openApp(t, {
      seed: seedPlan,
      beforeGoto: (page) => page.addInitScript((th) => localStorage.setItem('merivane_theme', th), theme),
    });
    const before = planRows(app.plan);
    await run(app, async (page) => {
      await openView(page, 'Cash Flow', 'Cash Flow');
      await page.getByRole('button', { name: 'Pay a different amount this month: Visa payment' }).click();
      const panel = page.getByRole('dialog', { name: 'Pay different amount — Visa payment' });
      const amount = panel.getByLabel('Amount this month');
      for (const typed of ['-75', '']) {
        await amount.fill(typed);
        await panel.getByRole('button', { name: 'Fixed amount going forward' }).click();
        await refusedAt(amount, said(typed, 'Type an amount larger than 0 in the Amount this month field.'));
      }
      await screenshot(app, `fields-pay-different-${theme}`);
      assert.deepEqual(planRows(app.plan), before);
    });
  });
}

test('Cash Flow refuses a minus spending entry, a cleared planned month and an empty sweep floor', async (t) => {
  const app = await openApp(t, { seed: seedPlan });
  const before = planRows(app.plan);
  await run(app, async (page) => {
    await openView(page, 'Cash Flow', 'Cash Flow');

    await page.getByRole('button', { name: /^Groceries/ }).click();
    const spending = page.getByRole('dialog', { name: 'Groceries — Spending' });
    const spent = spending.getByLabel('Amount spent');
    await spent.fill('-20');
    await spent.press('Enter');
    await refusedAt(spent, said('-20', 'Type an amount larger than 0 in the Amount spent field.'));
    await spent.fill('');
    await spending.getByRole('button', { name: '+ Add' }).click();
    await refusedAt(spent, 'Type an amount larger than 0 in the Amount spent field.');
    await screenshot(app, 'fields-spending-minus');
    await page.keyboard.press('Escape');
    await spending.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: /^Trip/ }).click();
    const trip = page.getByRole('dialog');
    await trip.getByLabel('Planned month').click();
    await trip.getByRole('button', { name: 'Clear' }).click();
    await trip.getByRole('button', { name: 'Save changes' }).click();
    await refusedAt(trip.getByLabel('Planned month'), 'Choose a month in the Planned month field.');
    await screenshot(app, 'fields-one-time-month');
    await trip.getByRole('button', { name: 'Cancel' }).click();
    await trip.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: /^Sweep/ }).click();
    const sweep = page.getByRole('dialog');
    const floor = sweep.getByLabel('Keep at least in Everyday');
    await floor.fill('');
    await refusedAt(floor, 'Type the amount that stays in Everyday.');
    assert.equal(await sweep.getByRole('radio').count(), 0, 'no choice is offered for an empty floor');
    await floor.fill('-50');
    await refusedAt(floor, said('-50', 'Type the amount that stays without a minus sign.'));
    await sweep.getByRole('button', { name: 'Save', exact: true }).click();
    await refusedAt(floor, said('-50', 'Type the amount that stays without a minus sign.'));
    await screenshot(app, 'fields-transfer-month');
    assert.deepEqual(planRows(app.plan), before);
  });
});

test('Bills, Accounts, Transfers and Settings refuse under the field they are about', async (t) => {
  const app = await openApp(t, { seed: seedPlan });
  const before = planRows(app.plan);
  await run(app, async (page) => {
    await openView(page, /Bills/, 'Regular bills');
    await page.getByRole('row', { name: 'Edit Rent' }).click();
    const bill = page.getByRole('dialog', { name: 'Edit bill' });
    const amount = bill.getByLabel(/^Amount/);
    await amount.fill('');
    await bill.getByRole('button', { name: 'Save bill' }).click();
    await refusedAt(amount, 'Type an amount in the Amount field.');
    await amount.fill('-1850');
    await bill.getByRole('button', { name: 'Save bill' }).click();
    await refusedAt(amount, said('-1850', OUTGO));
    await screenshot(app, 'fields-bill-minus');
    await bill.getByRole('button', { name: 'Cancel' }).click();
    await dropTyped(page);

    await openView(page, /Accounts/, 'Accounts');
    await page.getByRole('row', { name: /Visa/ }).getByRole('button', { name: 'Edit' }).click();
    const account = page.getByRole('dialog', { name: 'Edit account' });
    const balance = account.getByLabel('Current balance');
    await balance.fill('');
    await account.getByRole('button', { name: 'Save account' }).click();
    await refusedAt(balance, 'Type the balance in the Current balance field.');
    await screenshot(app, 'fields-account-balance');
    await account.getByRole('button', { name: 'Cancel' }).click();
    await dropTyped(page);

    await openView(page, /Transfers/, 'Transfers');
    await page.getByRole('row', { name: 'Edit Sweep' }).click();
    const transfer = page.getByRole('dialog', { name: 'Edit transfer' });
    const floor = transfer.getByRole('textbox', { name: 'Everything above' });
    await floor.fill('-5');
    await transfer.getByRole('button', { name: 'Save' }).click();
    await refusedAt(floor, said('-5', 'Type the amount that stays without a minus sign.'));
    await screenshot(app, 'fields-transfer-floor');
    await transfer.getByRole('button', { name: 'Cancel' }).click();
    await dropTyped(page);

    await openView(page, /Settings/, 'Settings');
    await page.getByLabel('Calculate into the future for…').selectOption('custom');
    const year = page.getByLabel('Calculate until…');
    await year.fill('');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await refusedAt(year, 'Type a year in the Calculate until… field.');
    const thisYear = new Date().getFullYear();
    await year.fill(String(thisYear));
    await page.getByRole('button', { name: 'Save settings' }).click();
    await refusedAt(
      year,
      said(
        String(thisYear),
        `Choose a year from ${thisYear + 1} to ${thisYear + 100}: the forecast ends after this year and at most 100 years ahead.`,
      ),
    );
    await screenshot(app, 'fields-settings-year');
    assert.deepEqual(planRows(app.plan), before);
  });
});
