// What the page says when the back end refuses, through the real back end:
// the refusal's own words (never "[object Object]"), a retry that repeats only
// the step that failed, and a refused field marked in words the keyboard and
// assistive technology reach.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, query, run, screenshot, sql } from './fixture.mjs';

const openView = async (page, name, heading) => {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
};

// The texts assistive technology reads as the element's description.
const description = (locator) =>
  locator.evaluate((el) =>
    (el.getAttribute('aria-describedby') ?? '')
      .split(/\s+/)
      .filter(Boolean)
      .map((id) => document.getElementById(id)?.textContent ?? '')
      .join(' '),
  );

test("a failed balance update on the Dashboard shows the back end's message", async (t) => {
  let id = 0;
  const app = await openApp(t, {
    // A balance of 0: an account that holds money cannot be deleted.
    seed: (plan) => {
      id = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 0 },
      }).id;
    },
  });
  await run(app, async (page) => {
    await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
    await page
      .getByRole('region', { name: 'Account tiles' })
      .getByRole('button', { name: /Everyday/ })
      .click();
    const dialog = page.getByRole('dialog', { name: 'Update Everyday' });
    await dialog.getByLabel('Current balance').fill('1200');
    // The account goes away behind the page's back: the update is refused.
    cmd(app.plan, 'delete_account', { accountId: id });
    await dialog.getByRole('button', { name: /^Update to/ }).click();
    await page.getByText('Update failed: That account no longer exists.').waitFor();
    assert.equal(await page.getByText('[object Object]').count(), 0);
    assert.equal(await dialog.isVisible(), true);
  });
});

test("a failed one-time add in Cash Flow shows the back end's message in the form", async (t) => {
  let savings = 0;
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 900 } });
      savings = cmd(plan, 'create_account', {
        body: { name: 'Savings', type: 'savings', current_balance: 0 },
      }).id;
    },
  });
  await run(app, async (page) => {
    await openView(page, /Cash Flow/, 'Cash Flow');
    await page.getByRole('button', { name: 'Add a one-time income event' }).click();
    const panel = page.getByRole('dialog', { name: 'Add income event' });
    await panel.getByLabel('Label').fill('Bonus');
    await panel.getByLabel('Amount').fill('250');
    await panel.getByLabel('Deposit into').selectOption(String(savings));
    cmd(app.plan, 'delete_account', { accountId: savings });
    await panel.getByRole('button', { name: 'Add event' }).click();
    await panel.getByText('That account no longer exists.').waitFor();
    assert.equal(await page.getByText('[object Object]').count(), 0);
    assert.deepEqual(query(app.plan, 'SELECT id FROM one_time_income'), []);
  });
});

test('Save after a failed default only sets the default of the account already made', async (t) => {
  const app = await openApp(t, {
    // The settings row refuses every change until the test lifts the lock.
    seed: (plan) =>
      sql(
        plan,
        "CREATE TRIGGER lock_settings BEFORE UPDATE ON user_settings BEGIN SELECT RAISE(ABORT, 'settings are locked'); END;",
      ),
  });
  await run(app, async (page) => {
    await openView(page, /Accounts/, 'Accounts');
    await page.getByRole('button', { name: 'Add account' }).click();
    const panel = page.getByRole('dialog', { name: 'New account' });
    await panel.getByLabel('Account name').fill('Everyday');
    await panel.getByLabel('Current balance').fill('2500');
    await panel.getByRole('button', { name: 'Save account' }).click();
    await panel
      .getByText(
        /Merivane could not save this\. Please try again\. \(Technical detail . sqlite: settings are locked\)/,
      )
      .waitFor();
    assert.deepEqual(query(app.plan, 'SELECT name FROM accounts'), [{ name: 'Everyday' }]);

    sql(app.plan, 'DROP TRIGGER lock_settings;');
    await panel.getByRole('button', { name: 'Save account' }).click();
    await page.getByText('Account created').waitFor();
    const accounts = query(app.plan, 'SELECT id, name FROM accounts');
    assert.deepEqual(
      accounts.map((a) => a.name),
      ['Everyday'],
    );
    assert.equal(cmd(app.plan, 'get_settings', {}).default_account_id, accounts[0].id);
  });
});

test('a refused field says why under itself, and a keyboard save puts the focus back on the row', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 900 } });
    },
  });
  await run(app, async (page) => {
    await openView(page, /Bills/, 'Regular bills');
    await page.getByRole('button', { name: /Add bill/ }).click();
    const panel = page.getByRole('dialog', { name: 'New bill' });
    await panel.getByLabel('Amount').fill('1500');
    await panel.getByRole('radio', { name: 'Not yet' }).check();
    await panel.getByRole('button', { name: 'Save bill' }).click();
    const label = panel.getByLabel('Label');
    const message = 'Type a short name in the Label field.';
    const under = panel.locator('.field-error-marked').getByText(message);
    await under.waitFor();
    assert.equal(await description(label), message);
    assert.equal(await label.evaluate((el) => el === document.activeElement), true);
    // One live region holds it, and it is drawn as text, under the input.
    assert.deepEqual(await page.getByRole('alert').allTextContents(), [message]);
    const [inputBox, messageBox] = [await label.boundingBox(), await under.boundingBox()];
    assert.ok(messageBox.y >= inputBox.y + inputBox.height, 'the message stands under the input');
    await screenshot(app, 'failures-marked-field');

    // Typing clears the mark; the save from the keyboard goes through.
    await label.pressSequentially('Rent');
    assert.equal(await description(label), '');
    await panel.getByRole('button', { name: 'Save bill' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('row', { name: /Rent/ }).waitFor();
    await page.waitForFunction(() => document.activeElement !== document.body);
    const focused = await page.evaluate(() => {
      const el = document.activeElement;
      return `${el.tagName} ${el.textContent.trim().slice(0, 20)}`;
    });
    assert.match(focused, /^(BUTTON .*Add bill|H1 Regular bills)/);
  });
});
