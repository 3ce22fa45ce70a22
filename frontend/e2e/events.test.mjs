// The Events view through the real back end: a one-time income in a later
// year, its deletion, and milestones.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, keyboardWalk, openApp, query, run, screenshot } from './fixture.mjs';

async function openEvents(page) {
  await page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: /Events/ })
    .click();
  await page.getByRole('heading', { name: 'Income events', exact: true }).waitFor();
}

function assertWalk(walk, where) {
  assert.deepEqual(walk.missed, [], `${where}: controls Tab never reached`);
  assert.deepEqual(walk.noRing, [], `${where}: focus without a ring`);
  assert.deepEqual(walk.unlabelled, [], `${where}: inputs without a label`);
}

test('a bonus next year is listed under its year, projected, and deleted', async (t) => {
  const year = new Date().getFullYear() + 1;
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 100 },
      });
    },
  });
  await run(app, async (page) => {
    await openEvents(page);
    await page.getByText(/No income events yet/).waitFor();
    await page.getByRole('button', { name: 'Add income event' }).click();
    const panel = page.getByRole('dialog', { name: 'New income event' });
    await panel.getByLabel('Label').fill('Bonus');
    await panel.getByLabel('Amount').fill('500');
    await panel.getByLabel('Planned month').click();
    await panel.getByRole('button', { name: 'Next year' }).click();
    await panel.getByRole('button', { name: 'Mar', exact: true }).click();
    await screenshot(app, 'events-new-income');
    await panel.getByRole('button', { name: 'Save income' }).click();
    await page.getByText('Income event added').waitFor();
    await page.getByRole('button', { name: `${year} 1 event` }).waitFor();
    const row = page.getByRole('row', { name: /Bonus/ });
    await row.getByText('$500.00').waitFor();
    await row.getByText(`March ${year}`).waitFor();
    const projection = cmd(app.plan, 'project', { req: {} });
    const march = projection.months[`${year}-03-01`];
    assert.ok(march.one_time_income.some((i) => i.label === 'Bonus' && i.amount === 500));
    assertWalk(await keyboardWalk(page), 'events list');
    await screenshot(app, 'events-list');

    await row.getByRole('button', { name: 'Delete Bonus' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete "Bonus"?' });
    await dialog.getByText('This cannot be undone.').waitFor();
    await dialog.getByText('If you delete it:').first().waitFor();
    await screenshot(app, 'events-delete');
    await dialog.getByRole('button', { name: 'Delete Bonus' }).click();
    await page
      .getByRole('status')
      .filter({ hasText: /Deleted$/ })
      .waitFor();
    await page.getByText(/No income events yet/).waitFor();
    assert.deepEqual(query(app.plan, 'SELECT id FROM one_time_income'), []);
  });
});

test('a milestone needs a label and is listed by its day', async (t) => {
  const app = await openApp(t);
  await run(app, async (page) => {
    await openEvents(page);
    await page.getByRole('button', { name: 'Add milestone' }).click();
    const panel = page.getByRole('dialog', { name: 'New milestone' });
    await panel.getByLabel('Date').fill('2030-06-15');
    await panel.getByRole('button', { name: 'Save milestone' }).click();
    await panel.locator('.field-error-marked').getByText('Type a short name in the Label field.').waitFor();
    assert.deepEqual(query(app.plan, 'SELECT id FROM milestones'), []);
    // The back end's cap on a label comes back under the field it names.
    await panel.getByLabel('Label').fill('R'.repeat(250));
    await panel.getByRole('button', { name: 'Save milestone' }).click();
    await panel
      .locator('.field-error-marked')
      .getByText('Use at most 200 characters in the Label field.')
      .waitFor();
    await screenshot(app, 'events-milestone-label-too-long');
    assert.deepEqual(query(app.plan, 'SELECT id FROM milestones'), []);

    await panel.getByLabel('Label').fill('Retire');
    await panel.getByRole('button', { name: '🏖️' }).click();
    assertWalk(await keyboardWalk(page), 'milestone panel');
    await screenshot(app, 'events-new-milestone');
    await panel.getByRole('button', { name: 'Save milestone' }).click();
    await page.getByText('Milestone added').waitFor();
    const row = page.getByRole('row', { name: /Retire/ });
    await row.getByText('Jun 15, 2030').waitFor();
    await row.getByText('Dashboard').waitFor();
    await row.getByText('🏖️').waitFor();
    const [stored] = query(app.plan, 'SELECT planned_month, planned_date, emoji FROM milestones');
    assert.equal(stored.planned_month.slice(0, 7), '2030-06');
    assert.equal(stored.planned_date, '2030-06-15');
    assert.equal(stored.emoji, '🏖️');
    await screenshot(app, 'events-milestones');
  });
});
