// From page load to the first view: theme, start-up gate, boot, welcome
// screen, the update question and the sidebar.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calm, commandsSent, watchWaits } from './calm.mjs';
import {
  cmd,
  openApp,
  readPrefs,
  requireCommands,
  run,
  screenshot,
  sql,
  stubCommands,
  waitFor,
} from './fixture.mjs';

test('a new user meets the welcome screen and reaches Accounts', async (t) => {
  const app = await openApp(t, { updateCheck: true });
  await run(app, async (page) => {
    await page.getByRole('heading', { name: 'Welcome to Merivane' }).waitFor();
    const text = await page.locator('.welcome').innerText();
    for (const line of [
      'Merivane forecasts your financial future — not your spending history.',
      'Set up your accounts, income, and bills once, then watch your forecast grow.',
      'The first step is to plant a seed — add your first account.',
      'You can change this at any time in Settings.',
    ]) {
      assert.ok(text.includes(line), `welcome screen lacks ${JSON.stringify(line)}`);
    }
    const box = page.getByLabel('Check for new versions when Merivane starts');
    assert.equal(await box.isChecked(), true);
    await screenshot(app, 'welcome');
    await box.uncheck();
    await page.getByRole('button', { name: 'Add your first account' }).click();
    await page.getByRole('heading', { name: 'Accounts', exact: true }).waitFor();
    await waitFor(() => readPrefs(app.plan).update_check === false, 'update_check false in the preferences');

    // The page has done all it does at a start once it is calm: every
    // question asked and answered, and the answers drawn.
    await watchWaits(page);
    await page.reload();
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    await calm(page);
    assert.equal(await page.getByRole('dialog').count(), 0, 'a dialog showed after the reload');
  });
});

test('the ten views, each with its header', async (t) => {
  const app = await openApp(t);
  await run(app, async (page) => {
    const nav = page.getByRole('navigation', { name: 'Views' });
    await nav.waitFor();
    const labels = await nav
      .getByRole('button')
      .evaluateAll((bs) =>
        bs.filter((b) => b.dataset.view).map((b) => b.innerText.replace(/^\S+\s*/u, '').trim()),
      );
    assert.deepEqual(labels, [
      'Dashboard',
      'Cash Flow',
      'Accounts',
      'Income',
      'Bills',
      'Transfers',
      'Events',
      'Prune',
      'Zareruz',
      'Settings',
    ]);
    const headers = {
      cashflow: 'Cash Flow',
      accounts: 'Accounts',
      income: 'Income streams',
      bills: 'Regular bills',
      transfers: 'Transfers',
      events: 'Income events',
      strategy: 'Prune',
      harvest: 'Zareruz',
      settings: 'Settings',
      dashboard: 'Welcome to Merivane',
    };
    for (const [view, header] of Object.entries(headers)) {
      await nav.locator(`[data-view="${view}"]`).click();
      await page.getByRole('heading', { level: 1, name: new RegExp('^' + header) }).waitFor();
      assert.equal(await nav.locator(`[data-view="${view}"]`).getAttribute('aria-current'), 'page');
      await screenshot(app, `view-${view}`);
    }
  });
});

test('a stored night theme is set before the first drawing', async (t) => {
  const app = await openApp(t, {
    beforeGoto: async (page) => {
      await page.addInitScript(() => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem('merivane_theme', 'night');
          sessionStorage.setItem('seeded', '1');
        }
        // Records the theme when the page's root element first gets content.
        new MutationObserver((_, obs) => {
          const root = document.getElementById('root');
          if (root && root.childElementCount > 0) {
            window.__themeAtFirstDraw = document.documentElement.dataset.theme;
            obs.disconnect();
          }
        }).observe(document, { childList: true, subtree: true });
      });
    },
  });
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.equal(await page.evaluate(() => window.__themeAtFirstDraw), 'night');
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, 'rgb(15, 17, 23)');
    await screenshot(app, 'night');
    await page.evaluate(() => localStorage.removeItem('merivane_theme'));
    await page.reload();
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'spring');
  });
});

test('another copy holds the plan: nothing is asked of it until it is closed', async (t) => {
  let sent;
  let release;
  const closed = new Promise((r) => (release = r));
  const app = await openApp(t, {
    beforeGoto: async (page) => {
      await watchWaits(page);
      sent = await stubCommands(page, {
        startup_state: { blocked: true },
        startup_close_other: async () => {
          await closed;
          return { blocked: false };
        },
      });
    },
  });
  await run(app, async (page) => {
    const dialog = page.getByRole('alertdialog', { name: 'Merivane is already open.' });
    await dialog.waitFor();
    await screenshot(app, 'blocked');
    const button = page.getByRole('button', { name: 'Close the other Merivane and continue here' });
    assert.ok(await button.evaluate((b) => b === document.activeElement), 'the close button is not focused');
    await button.click();
    await page.getByRole('button', { name: 'Closing the other Merivane…' }).waitFor();
    // Whatever the page would send while the gate closes it has sent once it
    // is calm with only the held question on its way.
    await calm(page, { onTheirWay: ['startup_close_other'] });
    const databaseCommands = ['get_settings', 'list_accounts', 'list_scenarios', 'list_bills', 'project'];
    const sentInPage = await commandsSent(page);
    assert.deepEqual(
      sentInPage.filter((n) => databaseCommands.includes(n)),
      [],
      `sent before the gate opened: ${sentInPage.join(', ')}`,
    );
    assert.deepEqual(
      sent.filter((n) => databaseCommands.includes(n)),
      [],
      `sent before the gate opened: ${sent.join(', ')}`,
    );
    release();
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.ok(sent.includes('get_settings'), `no boot after the gate opened: ${sent.join(', ')}`);
  });
});

test('a plan file from a newer version shows why it cannot be read', async (t) => {
  const probe = await import('./fixture.mjs').then((f) => f.makePlan());
  cmd(probe, 'project', { req: {} });
  requireCommands(probe, 'get_settings');
  const app = await openApp(t, {
    plan: probe,
    seed: (plan) => sql(plan, 'PRAGMA user_version = 9;'),
    allowErrors: [/Boot failed/, /Failed to load resource/],
  });
  await run(app, async (page) => {
    await page.getByRole('heading', { name: 'Merivane could not read your plan.' }).waitFor();
    // The back end's own sentence, and no Try again: only an update opens it.
    const detail = await page.getByTestId('boot-error').innerText();
    assert.match(
      detail,
      /^This database \(schema v9\) is newer than this version of Merivane supports \(schema v\d+\) — update the app before opening it\.$/,
    );
    await screenshot(app, 'boot-failed');
    assert.equal(await page.getByRole('button', { name: 'Try again' }).count(), 0);
  });
});

test('the update question is asked once there is an account', async (t) => {
  const probe = await import('./fixture.mjs').then((f) => f.makePlan());
  cmd(probe, 'project', { req: {} });
  requireCommands(probe, 'list_accounts');
  const app = await openApp(t, {
    plan: probe,
    updateCheck: true,
    seed: (plan) =>
      sql(plan, "INSERT INTO accounts (name, type, current_balance) VALUES ('Checking', 'checking', 1200);"),
  });
  await run(app, async (page) => {
    const dialog = page.getByRole('dialog', {
      name: 'New: Merivane can tell you when a new version is ready.',
    });
    await dialog.waitFor();
    await screenshot(app, 'update-intro');
    await page.keyboard.press('Escape');
    assert.equal(await dialog.count(), 1, 'Escape closed the question');
    await page.getByLabel('Check for new versions when Merivane starts').uncheck();
    await page.getByRole('button', { name: 'Continue' }).click();
    await dialog.waitFor({ state: 'detached' });
    await waitFor(() => readPrefs(app.plan).update_check === false, 'update_check false in the preferences');
  });
});
