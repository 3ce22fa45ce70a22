// Where the keyboard is while panels and dialogs open and close: Tab stays in
// an open panel, a dialog gives the focus back to what opened it (inside its
// panel when a panel opened it), and a save leaves it on the saved row or the
// button that opened the form, never on the page's body.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, run, screenshot, thisMonth } from './fixture.mjs';

function seed(plan) {
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 2500 },
  });
  cmd(plan, 'create_account', { body: { name: 'Savings', type: 'savings', current_balance: 1000 } });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  cmd(plan, 'create_bill', {
    body: { label: 'Rent', default_amount: 1500, frequency: 'monthly', start_month: thisMonth() },
  });
}

// The focused element, named as a person would: its role's text and whether
// it sits in the open panel or dialog named.
const focusOf = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { name: 'body', inside: null };
    const box = el.closest('[role="dialog"]');
    const name = (el.getAttribute('aria-label') || el.innerText || el.tagName).trim().slice(0, 40);
    return {
      name,
      inside: box
        ? box.getAttribute('aria-labelledby') &&
          document.getElementById(box.getAttribute('aria-labelledby')).innerText
        : null,
    };
  });

const view = (page, name) =>
  page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: new RegExp(name) })
    .click();

test('Tab stays in an open panel, and a dialog opened in it gives the focus back there', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    await view(page, 'Bills');
    await page.getByRole('row', { name: 'Edit Rent' }).click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    await panel.getByRole('button', { name: 'Delete…' }).waitFor();

    // Round the panel twice over: never once behind the backdrop.
    const seen = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      seen.push(await focusOf(page));
    }
    assert.deepEqual(
      seen.filter((f) => f.inside === null).map((f) => f.name),
      [],
      'Tab left the panel',
    );
    await page.keyboard.press('Shift+Tab');
    assert.notEqual((await focusOf(page)).inside, null, 'Shift+Tab left the panel');

    for (const close of ['Cancel', 'Escape']) {
      await panel.getByRole('button', { name: 'Delete…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Delete "Rent"?' });
      await dialog.getByRole('button', { name: 'Cancel' }).waitFor();
      if (close === 'Cancel') await dialog.getByRole('button', { name: 'Cancel' }).click();
      else await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement?.textContent === 'Delete…');
      assert.equal(await panel.count(), 1, 'the panel is still open');
    }
    await screenshot(app, 'focus-bills-delete-cancelled');
  });
});

test('after a save the focus is on the saved row or the button that opened the form', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    // Transfers: a new transfer.
    await view(page, 'Transfers');
    await page.getByRole('button', { name: 'Add transfer' }).first().click();
    const panel = page.getByRole('dialog', { name: 'New transfer' });
    await panel.getByRole('button', { name: 'Every month' }).click();
    await panel.getByLabel('From', { exact: true }).selectOption({ label: 'Everyday' });
    await panel.getByLabel('To', { exact: true }).selectOption({ label: 'Savings' });
    await panel.getByLabel('Amount', { exact: true }).fill('200');
    await panel.getByRole('button', { name: 'Add transfer' }).click();
    await page.getByText('Transfer added').waitFor();
    await page.waitForFunction(
      () => document.activeElement !== document.body && document.activeElement !== null,
    );
    const afterTransfer = await focusOf(page);
    assert.match(afterTransfer.name, /Add transfer|To Savings/);
    await screenshot(app, 'focus-transfer-saved');

    // The Dashboard's quick balance update.
    await view(page, 'Dashboard');
    const tile = page.getByTitle('Click to update Everyday');
    await tile.click();
    const dialog = page.getByRole('dialog', { name: 'Update Everyday' });
    await dialog.getByLabel('Current balance').fill('2600');
    await dialog.getByLabel('Current balance').press('Enter');
    await page.getByText('Everyday updated to $2,600.00').waitFor();
    await page.waitForFunction(
      () => document.activeElement !== document.body && document.activeElement !== null,
    );
    assert.equal(
      await page.evaluate(() => document.activeElement?.getAttribute('title')),
      'Click to update Everyday',
    );
  });
});
