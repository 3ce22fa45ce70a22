// The page's frame as the eye sees it in Chromium: headers meant only for
// assistive technology are not drawn on any page, and the sidebar stands the
// whole height of the window wherever the content is scrolled to.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, run, screenshot } from './fixture.mjs';

const openView = async (page, name, heading) => {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
};

// The drawn size of each column header with this text, in CSS pixels.
const headerSizes = (page, text) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('th')]
        .filter((th) => th.textContent.trim() === t)
        .map((th) => {
          const r = th.querySelector('span').getBoundingClientRect();
          return [Math.round(r.width), Math.round(r.height)];
        }),
    text,
  );

test('the headers of action and emoji columns are read, not drawn, on every page', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      const account = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 900 },
      });
      cmd(plan, 'create_income_stream', {
        body: {
          scenario_id: 1,
          label: 'Salary',
          amount: 3000,
          frequency: 'monthly',
          start_month: '2026-01-01',
          deposit_account_id: account.id,
        },
      });
      cmd(plan, 'create_one_time_income', {
        body: { label: 'Bonus', amount: 500, planned_month: '2030-03-01', deposit_account_id: null },
      });
      cmd(plan, 'create_milestone', { body: { label: 'Retire', planned_month: '2030-06-01', emoji: '🏖️' } });
      const savings = cmd(plan, 'create_account', { body: { name: 'Savings', type: 'savings' } });
      cmd(plan, 'create_transfer', {
        body: {
          label: 'To savings',
          from_account_id: account.id,
          to_account_id: savings.id,
          frequency: 'monthly',
          amount_mode: 'fixed',
          amount: 100,
          start_month: '2026-01-01',
        },
      });
    },
  });
  await run(app, async (page) => {
    for (const [view, heading, texts] of [
      [/Accounts/, 'Accounts', ['Actions']],
      [/Income/, /^Income streams/, ['Actions']],
      [/Events/, 'Income events', ['Actions', 'Emoji']],
      [/Transfers/, 'Transfers', ['Actions']],
    ]) {
      await openView(page, view, heading);
      await page.locator('th').first().waitFor();
      for (const text of texts) {
        // Each table of a view may arrive after the first one is drawn.
        await page
          .locator('th', { hasText: new RegExp(`^\\s*${text}\\s*$`) })
          .first()
          .waitFor({ state: 'attached' });
        const sizes = await headerSizes(page, text);
        assert.ok(sizes.length > 0, `${text} header on ${view}`);
        for (const [w, h] of sizes) assert.ok(w <= 1 && h <= 1, `${text} drawn ${w}×${h} on ${view}`);
      }
    }
    await screenshot(app, 'layout-events-headers');
  });
});

test('the sidebar stands the whole height of the window at the end of a long page', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      for (let i = 1; i <= 30; i++) {
        cmd(plan, 'create_account', { body: { name: `Account ${i}`, type: 'checking', current_balance: i } });
      }
    },
  });
  await run(app, async (page) => {
    await openView(page, /Accounts/, 'Accounts');
    await page.getByRole('row', { name: /Account 30/ }).waitFor();
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const frame = await page.evaluate(() => {
      const r = document.querySelector('.sidebar').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: innerHeight, scrolled: scrollY };
    });
    assert.ok(frame.scrolled > 0, 'the page scrolled');
    assert.ok(Math.abs(frame.top) < 1 && Math.abs(frame.bottom - frame.height) < 1, JSON.stringify(frame));
    await screenshot(app, 'layout-sidebar-scrolled');
  });
});
