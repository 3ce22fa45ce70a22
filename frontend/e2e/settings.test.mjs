// The Settings view through the real back end: the theme, the help switch,
// the projection horizon and the manual check for new versions.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, keyboardWalk, openApp, run, screenshot } from './fixture.mjs';

async function open(page, name) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name }).click();
  await page.getByRole('heading', { name, exact: true }).waitFor();
}

test('theme, help, horizon and the version check', async (t) => {
  const year = new Date().getFullYear();
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 2500 } });
    },
  });
  await run(app, async (page) => {
    await open(page, 'Accounts');
    await page.getByRole('button', { name: '? How this works' }).waitFor();
    await open(page, 'Settings');
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });
    await screenshot(app, 'settings');

    await page.getByRole('button', { name: /🌺 Night/ }).click();
    assert.equal(await page.locator('html').getAttribute('data-theme'), 'night');

    await page.getByRole('checkbox', { name: 'Show help toggle' }).uncheck();
    await open(page, 'Accounts');
    await page.getByRole('heading', { name: 'Accounts', exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: '? How this works' }).count(), 0);

    await open(page, 'Settings');
    await page.getByLabel('Calculate into the future for…').selectOption({ label: '25 years' });
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Settings saved').waitFor();
    await page.getByText(`Projecting 25 years into the future — through January ${year + 25}.`).waitFor();
    const months = Object.keys(cmd(app.plan, 'project', { req: {} }).months);
    assert.equal(months.at(-1), `${year + 25}-01-01`);
    await screenshot(app, 'settings-night');

    await page.reload();
    await page.locator('html[data-theme="night"]').waitFor({ state: 'attached' });
    await open(page, 'Settings');
    assert.equal(await page.getByLabel('Calculate into the future for…').inputValue(), '25');
    await page.getByText(`Projecting 25 years into the future — through January ${year + 25}.`).waitFor();

    await page.getByRole('button', { name: 'Check now' }).click();
    await page.getByText(/No answer from the website\./).waitFor();
  });
});
