// The question about "twice a month" income streams whose schedule the user
// has not confirmed yet, driven end to end through the real stream commands.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, makePlan, openApp, query, requireCommands, run, screenshot, sql, waitFor } from './fixture.mjs';

test('an unconfirmed twice-a-month stream is asked about and saved as every 2 weeks', async (t) => {
  const plan = makePlan();
  cmd(plan, 'project', { req: {} });
  requireCommands(plan, 'list_income_streams', 'update_income_stream');
  const app = await openApp(t, {
    plan,
    seed: (p) =>
      sql(
        p,
        `INSERT INTO income_streams (scenario_id, label, amount, frequency, schedule_checked, start_month)
         VALUES ((SELECT id FROM scenarios ORDER BY id LIMIT 1), 'Salary', 2000, 'twice_a_month', 0, '2026-01-01');`,
      ),
  });
  await run(app, async (page) => {
    const dialog = page.getByRole('dialog', { name: 'Please check when your paychecks come' });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /your income "Salary" is set to/);
    const save = dialog.getByRole('button', { name: 'Save' });
    assert.equal(await save.isDisabled(), true);
    await dialog.getByRole('radio', { name: /Every 2 weeks/ }).check();
    await dialog.getByText('Pick your next payday to save.').waitFor();
    assert.equal(await save.isDisabled(), true);
    const next = new Date(Date.now() + 5 * 86_400_000);
    const iso = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, '0')}-${String(next.getDate()).padStart(2, '0')}`;
    await dialog.getByLabel(/Next payday/).fill(iso);
    await screenshot(app, 'paycheck');
    await save.click();
    await dialog.waitFor({ state: 'detached' });
    await waitFor(
      () => query(app.plan, 'SELECT frequency FROM income_streams')[0]?.frequency === 'every_2_weeks',
      'the stream saved as every 2 weeks',
    );
    assert.deepEqual(query(app.plan, 'SELECT frequency, pay_anchor_date FROM income_streams'), [
      { frequency: 'every_2_weeks', pay_anchor_date: iso },
    ]);
  });
});
