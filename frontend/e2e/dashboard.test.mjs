// The Dashboard in the browser: tiles updated in place, the chart's range,
// drags that zoom or open Cash Flow, and the forecast table, through the real
// account commands.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyboardWalk, makePlan, openApp, query, requireCommands, run, screenshot, sql } from './fixture.mjs';

async function openDashboard(t, accounts) {
  const plan = makePlan();
  requireCommands(plan, 'list_accounts', 'update_balance');
  const app = await openApp(t, {
    plan,
    seed: (p) =>
      sql(
        p,
        accounts
          .map(
            ([name, type, balance]) =>
              `INSERT INTO accounts (name, type, current_balance) VALUES ('${name}', '${type}', ${balance});`,
          )
          .join('\n'),
      ),
  });
  return app;
}

test('a tile is updated in place and an overdrawn account starts at its signed balance', async (t) => {
  const app = await openDashboard(t, [
    ['Everyday', 'checking', 2500],
    ['Overdrawn', 'checking', -200],
  ]);
  await run(app, async (page) => {
    const tile = page.getByTitle('Click to update Everyday');
    await tile.getByText('$2,500.00').waitFor();
    await tile.getByText('Tended to today').waitFor();
    await screenshot(app, 'dashboard');
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });

    await page.getByTitle('Click to update Overdrawn').click();
    const overdrawn = page.getByRole('dialog', { name: 'Update Overdrawn' });
    assert.equal(await overdrawn.getByLabel('Current balance').inputValue(), '-200');
    await overdrawn.getByRole('button', { name: 'Cancel' }).click();

    await tile.click();
    const dialog = page.getByRole('dialog', { name: 'Update Everyday' });
    const field = dialog.getByLabel('Current balance');
    assert.equal(await field.inputValue(), '2500');
    await field.fill('2600');
    await dialog.getByRole('button', { name: 'Update to $2,600.00' }).waitFor();
    await screenshot(app, 'dashboard-quick-update');
    await field.press('Enter');
    await page.getByText('Everyday updated to $2,600.00').waitFor();
    await tile.getByText('$2,600.00').waitFor();
    assert.equal(await dialog.count(), 0);
    assert.equal(
      query(app.plan, "SELECT current_balance FROM accounts WHERE name = 'Everyday'")[0].current_balance,
      2600,
    );
  });
});

test('the chart range is kept, the table follows it and drags zoom or open Cash Flow', async (t) => {
  const app = await openDashboard(t, [['Everyday', 'checking', 2500]]);
  await run(app, async (page) => {
    const chart = page.getByRole('img', { name: 'Projection chart' });
    await chart.waitFor();
    await page.getByRole('button', { name: '2Y', exact: true }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem('dashboard_chart_range')), '24');
    await page.reload();
    await page.getByRole('button', { name: '2Y', pressed: true }).waitFor();
    const rows = page.getByRole('row', { name: /→ Cash Flow/ });
    await rows.first().waitFor();
    assert.equal(await rows.count(), 24);

    // Three months apart zooms; the window is then those four months.
    await chart.waitFor();
    const box = await chart.boundingBox();
    const xAt = (i) => box.x + ((72 + (i / 23) * 604) / 700) * box.width;
    const y = box.y + box.height / 2;
    await page.mouse.move(xAt(2), y);
    await page.mouse.down();
    await page.mouse.move(xAt(5), y, { steps: 4 });
    await page.mouse.up();
    await page.getByRole('button', { name: '× Reset zoom' }).waitFor();
    assert.equal(await rows.count(), 4);
    await screenshot(app, 'dashboard-zoomed');
    await page.getByRole('button', { name: '× Reset zoom' }).click();
    await rows.nth(23).waitFor();

    // One month apart is a click on the month pressed.
    await page.mouse.move(xAt(4), y);
    await page.mouse.down();
    await page.mouse.move(xAt(5), y, { steps: 2 });
    await page.mouse.up();
    await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();

    await page.getByRole('button', { name: /Dashboard/ }).click();
    const next = new Date();
    next.setDate(1);
    next.setMonth(next.getMonth() + 1);
    const nextName = next.toLocaleString('en-US', { month: 'long', year: 'numeric' });
    assert.equal(await rows.first().getAttribute('title'), `View Cash Flow for ${nextName}`);
    await rows.first().click();
    await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();
  });
});
