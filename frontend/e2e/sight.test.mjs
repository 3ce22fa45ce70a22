// Where the keyboard is, in sight: a control focused inside a table that
// scrolls across is wholly in sight (a row shows its name), a view chosen in
// the sidebar puts the focus on its heading, and a scenario just made takes
// the focus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, run, screenshot, seedCard, seedEveryday, seedSalary, thisMonth } from './fixture.mjs';
import { nav, useTheme } from './walk.mjs';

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
// inside a box that scrolls across must lie wholly inside it with its focus
// ring, clear of a cell of its row that stays put, and be what the pointer
// finds at its middle (nothing covers it); its row's name (the row's first
// cell) must be in sight with it, inside the box and the window, at every
// width, so Enter never acts on a row the user never saw named; a focused row
// must show its first cell (a cell wider than the box from its start).
// Answers null when the focus is outside every such box.
function outOfSight() {
  const el = document.activeElement;
  const scroller = el?.closest('.table-scroll, .dash-table-scroll');
  if (!el || !scroller) return null;
  const row = el.closest('tr');
  const nameCell = row?.cells[0] ?? null;
  const target = el instanceof HTMLTableRowElement ? el.cells[0] : el;
  const name = `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 30)}"`;
  const room = scroller.getBoundingClientRect();
  const left = room.left + scroller.clientLeft;
  const right = left + scroller.clientWidth;
  const top = room.top + scroller.clientTop;
  const bottom = top + scroller.clientHeight;
  const problems = [];
  const covered = (cell, what) => {
    const r = cell.getBoundingClientRect();
    const x = Math.min(Math.max((Math.max(r.left, left) + Math.min(r.right, right)) / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max((r.top + r.bottom) / 2, 0), innerHeight - 1);
    const hit = document.elementFromPoint(x, y);
    if (r.top >= 0 && r.bottom <= innerHeight && !cell.contains(hit))
      problems.push(`${what}: covered by ${hit?.outerHTML.slice(0, 60)}`);
  };
  // A first cell wider than the room shows its start, and as much as fits.
  const inRoom = (cell, what, from = left) => {
    const r = cell.getBoundingClientRect();
    const wider = cell !== el && r.width > right - from;
    if (r.left < from - 0.5 || (r.right > right + 0.5 && !wider))
      problems.push(
        `${what}: ${Math.round(r.left)}–${Math.round(r.right)} outside ${Math.round(from)}–${Math.round(right)}`,
      );
  };
  inRoom(target, name);
  covered(target, name);
  // A focused row shows each of its cells drawn whole (an empty cell of a
  // stacked row is not drawn), its figures with its name, inside its focus
  // ring.
  const drawnCells =
    el instanceof HTMLTableRowElement
      ? [...el.cells].slice(1).filter((c) => c.getClientRects().length > 0)
      : [];
  if (el instanceof HTMLTableRowElement) {
    for (const cell of drawnCells) {
      const what = `${cell.dataset.label ?? `cell ${cell.cellIndex + 1}`} of ${name}`;
      inRoom(cell, what);
      covered(cell, what);
    }
    const style = getComputedStyle(el);
    const ring =
      style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
    const r = el.getBoundingClientRect();
    if (r.left - ring < left - 0.5 || r.right + ring > right + 0.5)
      problems.push(`${name}: its focus ring is cut`);
  }
  if (target === el) {
    // The ring drawn around the control, and the cells that stay put to its
    // left (a row's name), which it must stay clear of.
    const style = getComputedStyle(el);
    const ring =
      style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
    let from = left;
    for (const cell of row?.cells ?? []) {
      if (cell.contains(el) || getComputedStyle(cell).position !== 'sticky') continue;
      const r = cell.getBoundingClientRect();
      if (r.left <= left + 1) from = Math.max(from, r.right);
    }
    const r = el.getBoundingClientRect();
    if (
      r.left - ring < from - 0.5 ||
      r.right + ring > right + 0.5 ||
      r.top - ring < top - 0.5 ||
      r.bottom + ring > bottom + 0.5
    )
      problems.push(`${name}: its focus ring is cut`);
    // The row's name in sight with it, whole, at every width.
    if (nameCell && !nameCell.contains(el)) {
      inRoom(nameCell, `the name of the row of ${name}`);
      covered(nameCell, `the name of the row of ${name}`);
    }
  }
  // Both wholly inside the window, not only inside the box.
  for (const [cell, what] of [
    [target, name],
    [target === el && nameCell && !nameCell.contains(el) ? nameCell : null, `the name of the row of ${name}`],
    ...(el instanceof HTMLTableRowElement
      ? [...el.cells].slice(1).map((c) => [c, `a figure of ${name}`])
      : []),
  ]) {
    if (!cell) continue;
    const r = cell.getBoundingClientRect();
    const wider = cell !== el && r.width > innerWidth;
    if (
      r.left < -0.5 ||
      (r.right > innerWidth + 0.5 && !wider) ||
      r.top < -0.5 ||
      r.bottom > innerHeight + 0.5
    )
      problems.push(
        `${what}: ${Math.round(r.left)},${Math.round(r.top)}–${Math.round(r.right)},${Math.round(r.bottom)} outside the window`,
      );
  }
  return problems;
}

// Runs in the page: whether the browser's own scrolling leaves the focused
// control of a row uncovered, as a click, a find or a screen reader scrolls
// to it: brought in from either end of its box, the nearest way, the point
// at its middle finds it (a name that stays put does not lie over it). The
// box is scrolled back as it was.
function scrolledToUncovered() {
  const el = document.activeElement;
  const scroller = el?.closest('.table-scroll, .dash-table-scroll');
  if (!el || !scroller || el instanceof HTMLTableRowElement) return [];
  const name = `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 30)}"`;
  const problems = [];
  const [keepLeft, keepTop] = [scroller.scrollLeft, document.scrollingElement.scrollTop];
  for (const [from, end] of [
    [scroller.scrollWidth, 'its end'],
    [0, 'its start'],
  ]) {
    scroller.scrollLeft = from;
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (r.top >= 0 && r.bottom <= innerHeight && !el.contains(hit))
      problems.push(`${name}, scrolled to from ${end}: covered by ${hit?.outerHTML.slice(0, 60)}`);
  }
  scroller.scrollLeft = keepLeft;
  document.scrollingElement.scrollTop = keepTop;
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
      found.push(...(await page.evaluate(scrolledToUncovered)).map((p) => `${where}: ${p}`));
      await page.keyboard.press('Tab');
    }
  }
  return { found, walked };
}

// 640 × 400 is also a window of 1280 × 800 zoomed to 200 %.
const SIZES = [
  { width: 640, height: 400 },
  { width: 320, height: 640 },
];

test("a control focused in a table that scrolls across is wholly in sight with its ring and its row's name", async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    const found = [];
    let walked = 0;
    for (const theme of ['spring', 'night']) {
      await useTheme(page, theme);
      for (const size of SIZES) {
        await page.setViewportSize(size);
        for (const view of ['Accounts', 'Bills', 'Income', 'Transfers', 'Dashboard']) {
          await nav(page, view);
          await page.locator('main.content .table-scroll, main.content .dash-table-scroll').first().waitFor();
          const walk = await walkTables(page, `${theme}, ${size.width} × ${size.height}, ${view}`);
          found.push(...walk.found);
          walked += walk.walked;
        }
        // From the keyboard, so the control shows its ring.
        await nav(page, 'Income');
        const row = page.getByRole('row', { name: 'Edit Side work' });
        await row.getByRole('button', { name: 'Edit', exact: true }).focus();
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Adjustments');
        assert.deepEqual(await page.evaluate(outOfSight), []);
        await screenshot(app, `sight-income-adjustments-${theme}-${size.width}`);
      }
    }
    assert.ok(walked > 40, `the walk reached the tables' controls (${walked})`);
    assert.deepEqual(found, []);
  });
});

// A household of four accounts: the Dashboard's balances table is wider than
// its box in a narrow window.
function household(plan) {
  const checking = cmd(plan, 'create_account', {
    body: { name: 'Checking', type: 'checking', current_balance: 5000 },
  });
  cmd(plan, 'create_account', { body: { name: 'Savings', type: 'savings', current_balance: 2000 } });
  seedCard(plan, checking, 'Visa');
  seedCard(plan, checking, 'Store card', { current_balance: 400 });
  cmd(plan, 'update_settings', { body: { default_account_id: checking.id } });
  seedSalary(plan, thisMonth(), { deposit_account_id: checking.id });
}

test("a month focused in the Dashboard's balances shows whole, its name with its balances", async (t) => {
  const app = await openApp(t, { seed: household });
  await run(app, async (page) => {
    const found = [];
    let walked = 0;
    for (const theme of ['spring', 'night']) {
      await useTheme(page, theme);
      for (const size of [{ width: 1280, height: 800 }, ...SIZES]) {
        await page.setViewportSize(size);
        await nav(page, 'Dashboard');
        await page.locator('main.content .dash-table-scroll tr[data-month]').first().waitFor();
        const walk = await walkTables(page, `${theme}, ${size.width} × ${size.height}, Dashboard`);
        found.push(...walk.found);
        walked += walk.walked;
        const row = page.locator('.dash-table-scroll tr[data-month]').nth(1);
        await row.focus();
        assert.deepEqual(await page.evaluate(outOfSight), []);
        await screenshot(app, `sight-dashboard-month-${theme}-${size.width}`);
      }
    }
    assert.ok(walked > 40, `the walk reached the table's months (${walked})`);
    assert.deepEqual(found, []);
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
        // A focus that never reaches the heading is told by the check below
        // once the wait gives up.
        await page.waitForFunction(() => document.activeElement?.matches('main.content h1')).catch(() => {});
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
      .waitForFunction(() => document.activeElement?.classList.contains('zr-session-pick'))
      .catch(() => {});
    assert.equal(
      await page.evaluate(() => document.activeElement?.textContent),
      'Move abroad',
      'the focus is on the new scenario',
    );
  });
});
