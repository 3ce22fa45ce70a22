// Where the keyboard is, in sight: a control focused inside a table that
// scrolls across is wholly in sight (a row shows its name), a view chosen in
// the sidebar puts the focus on its heading, and a scenario just made takes
// the focus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, run, screenshot, seedEveryday, seedSalary, thisMonth } from './fixture.mjs';
import { nav } from './walk.mjs';

function seed(plan) {
  const everyday = seedEveryday(plan);
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Rainy-day savings', type: 'savings', current_balance: 1000 },
  });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  seedSalary(plan, thisMonth(), { deposit_account_id: everyday.id });
  seedSalary(plan, thisMonth(), { label: 'Side work', amount: 400, deposit_account_id: everyday.id });
  for (const [label, amount] of [
    ['Rent', 1500],
    ['Electricity and gas', 120],
  ]) {
    cmd(plan, 'create_bill', {
      body: { label, default_amount: amount, frequency: 'monthly', start_month: thisMonth() },
    });
  }
  cmd(plan, 'create_transfer', {
    body: {
      label: 'To savings',
      from_account_id: everyday.id,
      to_account_id: savings.id,
      frequency: 'monthly',
      amount_mode: 'fixed',
      amount: 300,
      start_month: thisMonth(),
    },
  });
}

// Runs in the page: what of the focused element is out of sight. A control
// inside a box that scrolls across must lie wholly inside it and be what the
// pointer finds at its middle (nothing that stays put covers it); a focused
// row must show its first cell, its name (a cell wider than the box from its
// start). Answers null when the focus is
// outside every such box.
function outOfSight() {
  const el = document.activeElement;
  const scroller = el?.closest('.table-scroll, .dash-table-scroll');
  if (!el || !scroller) return null;
  const target = el instanceof HTMLTableRowElement ? el.cells[0] : el;
  const name = `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 30)}"`;
  const room = scroller.getBoundingClientRect();
  const left = room.left + scroller.clientLeft;
  const right = left + scroller.clientWidth;
  const r = target.getBoundingClientRect();
  const problems = [];
  // A first cell wider than the room shows its start, and as much as fits.
  const wider = target !== el && r.width > right - left;
  if (r.left < left - 0.5 || (r.right > right + 0.5 && !wider))
    problems.push(
      `${name}: ${Math.round(r.left)}–${Math.round(r.right)} outside ${Math.round(left)}–${Math.round(right)}`,
    );
  const x = Math.min(Math.max((r.left + r.right) / 2, 0), innerWidth - 1);
  const y = Math.min(Math.max((r.top + r.bottom) / 2, 0), innerHeight - 1);
  const hit = document.elementFromPoint(x, y);
  if (r.top >= 0 && r.bottom <= innerHeight && !target.contains(hit))
    problems.push(`${name}: covered by ${hit?.outerHTML.slice(0, 60)}`);
  return problems;
}

// Tabs through every table of the view shown, from its first control to the
// last; answers what was out of sight and how many controls it walked.
async function walkTables(page, where) {
  const found = [];
  let walked = 0;
  const tables = page.locator('main.content').locator('.table-scroll, .dash-table-scroll');
  for (let i = 0; i < (await tables.count()); i++) {
    const first = tables.nth(i).locator('button, a[href], input, select, [tabindex="0"]').first();
    if ((await first.count()) === 0) continue;
    await first.focus();
    for (let steps = 0; steps < 60; steps++) {
      const problems = await page.evaluate(outOfSight);
      if (problems === null) break;
      walked += 1;
      found.push(...problems.map((p) => `${where}: ${p}`));
      await page.keyboard.press('Tab');
    }
  }
  return { found, walked };
}

const SIZES = [
  { width: 640, height: 400 },
  { width: 320, height: 640 },
];

test('a control focused in a table that scrolls across is wholly in sight, a row with its name', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    const found = [];
    let walked = 0;
    for (const size of SIZES) {
      await page.setViewportSize(size);
      for (const view of ['Accounts', 'Bills', 'Income', 'Transfers', 'Dashboard']) {
        await nav(page, view);
        await page.locator('main.content .table-scroll, main.content .dash-table-scroll').first().waitFor();
        const walk = await walkTables(page, `${size.width} × ${size.height}, ${view}`);
        found.push(...walk.found);
        walked += walk.walked;
      }
    }
    assert.ok(walked > 20, `the walk reached the tables' controls (${walked})`);
    assert.deepEqual(found, []);
    await page.setViewportSize({ width: 640, height: 400 });
    await nav(page, 'Income');
    await page.getByRole('row', { name: 'Edit Salary' }).getByRole('button', { name: 'Adjustments' }).focus();
    await screenshot(app, 'sight-income-adjustments-640');
  });
});

// The view's heading, as the focus finds it.
const focusedHeading = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el?.matches('main.content h1') ? el.textContent : `not a heading: ${el?.outerHTML.slice(0, 60)}`;
  });

test('a view chosen in the sidebar puts the focus on its heading', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    for (const size of [
      { width: 1280, height: 800 },
      { width: 320, height: 640 },
    ]) {
      await page.setViewportSize(size);
      const sidebar = page.getByRole('navigation', { name: 'Views' });
      const fold = page.locator('button[aria-controls="sidebar"]');
      const views = await sidebar
        .locator('button[data-view]')
        .evaluateAll((buttons) => buttons.map((b) => [b.dataset.view, b.textContent.trim()]));
      for (const [id, label] of views) {
        if (await fold.isVisible()) {
          if ((await fold.getAttribute('aria-expanded')) !== 'true') await fold.click();
        }
        // Chosen from the keyboard, as the sidebar's own control.
        await sidebar.locator(`button[data-view="${id}"]`).focus();
        await page.keyboard.press('Enter');
        const heading = page.locator('main.content h1').first();
        await heading.waitFor();
        await page
          .waitForFunction(() => document.activeElement?.matches('main.content h1'), null, {
            timeout: 10_000,
          })
          .catch(() => {});
        const name = label.replace(/^\W+\s*/u, '');
        assert.equal(await focusedHeading(page), await heading.textContent(), `${size.width} px, ${name}`);
      }
    }
  });
});

test('a scenario made in Zareruz takes the focus', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    await nav(page, 'Zareruz');
    await page.getByRole('button', { name: '+ New' }).click();
    await page.getByLabel('New scenario name').fill('Move abroad');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    const made = page.locator('.zr-session-pick').filter({ hasText: 'Move abroad' });
    await made.waitFor();
    await page
      .waitForFunction(() => document.activeElement?.classList.contains('zr-session-pick'), null, {
        timeout: 10_000,
      })
      .catch(() => {});
    assert.equal(
      await page.evaluate(() => document.activeElement?.textContent),
      'Move abroad',
      'the focus is on the new scenario',
    );
  });
});
