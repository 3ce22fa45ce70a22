// Zareruz in the browser: a what-if session made from nothing, a live income
// stream stopped in it six months ahead, the two plans compared on the chart,
// a rename thrown away and the session deleted.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, keyboardWalk, MONTH_NAMES, openApp, query, run, screenshot } from './fixture.mjs';

const money = (text) => Number(text.slice(text.lastIndexOf(': ') + 2).replace(/[^0-9.-]/g, ''));

test('a session that stops the salary six months ahead falls below the live plan from then', async (t) => {
  const now = new Date();
  const ahead = new Date(now.getFullYear(), now.getMonth() + 6, 1);
  const app = await openApp(t, {
    seed: (plan) => {
      const checking = cmd(plan, 'create_account', {
        body: { name: 'Checking', type: 'checking', current_balance: 5000 },
      });
      const baseline = query(plan, 'SELECT id FROM scenarios ORDER BY id LIMIT 1')[0].id;
      const start = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
      cmd(plan, 'create_income_stream', {
        body: {
          scenario_id: baseline,
          label: 'Salary',
          amount: 4000,
          frequency: 'monthly',
          start_month: start,
          deposit_account_id: checking.id,
        },
      });
    },
  });
  await run(app, async (page) => {
    await page
      .getByRole('navigation', { name: 'Views' })
      .getByRole('button', { name: /Zareruz/ })
      .click();
    await page.getByText('No scenarios yet.').waitFor();
    await page.getByText('Select a scenario or create a new one.').waitFor();

    await page.getByRole('button', { name: '+ New' }).click();
    await page.getByPlaceholder('e.g. Retire 2030').fill('Retire 2030');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await page.getByRole('heading', { name: 'Retire 2030' }).waitFor();
    const pills = page.getByRole('group', { name: 'Lines shown' });
    await pills.getByRole('button', { name: 'Live' }).waitFor();
    await pills.getByRole('button', { name: 'Retire 2030' }).waitFor();

    // Stop the salary from six months ahead.
    const income = page.getByRole('region', { name: 'Stop existing income' });
    await income.getByRole('button', { name: /Add/ }).click();
    const panel = page.getByRole('dialog', { name: 'Stop income stream' });
    await panel.getByLabel('Income stream').selectOption({ label: 'Salary' });
    await panel.getByRole('button', { name: /Stop from month/ }).click();
    if (ahead.getFullYear() > now.getFullYear())
      await panel.getByRole('button', { name: 'Next year' }).click();
    await panel.getByRole('button', { name: MONTH_NAMES[ahead.getMonth()].slice(0, 3), exact: true }).click();
    await screenshot(app, 'harvest-stop-panel');
    await panel.getByRole('button', { name: 'Add cutoff' }).click();
    await income.getByText('Salary').waitFor();
    await income.getByText(`stops from ${MONTH_NAMES[ahead.getMonth()]} ${ahead.getFullYear()}`).waitFor();
    await screenshot(app, 'harvest-stop-row');
    assert.equal(
      query(
        app.plan,
        "SELECT count(*) AS n FROM amount_changes WHERE kind = 'ends' AND sandbox_session_id IS NOT NULL",
      )[0].n,
      1,
    );

    // The read-out: the same before the stop, the session below the live plan after it.
    const chart = page.getByRole('img', { name: 'Compare Plans chart' });
    await chart.waitFor();
    await page.locator('.zr-card-head .spinner').waitFor({ state: 'detached' });
    const box = await chart.boundingBox();
    const readAt = async (i) => {
      const x = box.x + ((72 + (i / 59) * 608) / 700) * box.width;
      await page.mouse.move(x, box.y + box.height / 2);
      const tip = page.locator('.chart-tooltip');
      await tip.waitFor();
      const liveText = await tip.getByText(/^Live: /).textContent();
      const sessionText = await tip.getByText(/^Retire 2030: /).textContent();
      return { live: money(liveText), session: money(sessionText) };
    };
    const before = await readAt(2);
    assert.equal(before.session, before.live);
    const after = await readAt(12);
    assert.ok(after.session < after.live, `session ${after.session} should be below live ${after.live}`);
    await screenshot(app, 'harvest-session');

    // A rename thrown away with Cancel keeps the name.
    await page.getByRole('button', { name: 'Rename scenario' }).click();
    await page.getByRole('textbox', { name: 'Scenario name' }).fill('Retire 2035');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('heading', { name: 'Retire 2030' }).waitFor();
    assert.equal(query(app.plan, 'SELECT label FROM sandbox_sessions')[0].label, 'Retire 2030');

    await page.mouse.move(0, 0);
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });

    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    const ask = page.getByRole('dialog', { name: 'Delete "Retire 2030"? This removes all scenario data.' });
    await ask.waitFor();
    await ask.getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('No scenarios yet.').waitFor();
    await page.getByText('Select a scenario or create a new one.').waitFor();
    await screenshot(app, 'harvest-empty');
    assert.equal(query(app.plan, 'SELECT count(*) AS n FROM sandbox_sessions')[0].n, 0);
  });
});
