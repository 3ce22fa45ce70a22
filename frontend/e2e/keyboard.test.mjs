// Every control is reached by Tab, shows where the focus is, and every input
// carries a label, in both themes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calm, watchWaits } from './calm.mjs';
import { openApp, run } from './fixture.mjs';

// Walks the page with Tab until the focus comes back round; answers what it
// found and what it missed.
async function tabWalk(page) {
  return page.evaluate(async () => {
    const describe = (el) =>
      `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`;
    const controls = [
      ...document.querySelectorAll(
        'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])',
      ),
    ].filter((el) => !el.disabled && el.getClientRects().length > 0 && el.getAttribute('tabindex') !== '-1');
    return { controls: controls.map(describe) };
  });
}

async function focusReport(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    const style = getComputedStyle(el);
    const ring =
      (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) ||
      (style.boxShadow && style.boxShadow !== 'none');
    let labelled = true;
    if (el.matches('input, select, textarea')) {
      labelled =
        (el.labels && el.labels.length > 0 && [...el.labels].some((l) => l.innerText.trim() !== '')) ||
        !!el.getAttribute('aria-label') ||
        !!el.getAttribute('aria-labelledby');
    }
    return {
      name: `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`,
      ring,
      labelled,
    };
  });
}

for (const theme of ['spring', 'night']) {
  test(`Tab reaches every control with a focus ring (${theme})`, async (t) => {
    const app = await openApp(t, {
      beforeGoto: async (page) => {
        await page.addInitScript((th) => localStorage.setItem('merivane_theme', th), theme);
        await watchWaits(page);
      },
    });
    await run(app, async (page) => {
      // The first projection can still be running when the welcome screen
      // first shows, and the Dashboard stands in for it until that ends: walk
      // only once the page has stopped asking the back end.
      await page.getByRole('heading', { name: 'Welcome to Merivane' }).waitFor();
      await page.waitForLoadState('networkidle');
      await calm(page);
      await page.getByRole('heading', { name: 'Welcome to Merivane' }).waitFor();
      const { controls } = await tabWalk(page);
      const seen = [];
      for (let i = 0; i < controls.length + 5; i++) {
        await page.keyboard.press('Tab');
        const f = await focusReport(page);
        if (!f) continue;
        if (seen.length > 0 && f.name === seen[0].name) break;
        seen.push(f);
      }
      const names = seen.map((f) => f.name);
      assert.deepEqual(
        controls.filter((c) => !names.includes(c)),
        [],
        'controls Tab never reached',
      );
      assert.deepEqual(
        seen.filter((f) => !f.ring).map((f) => f.name),
        [],
        'focused without a visible ring',
      );
      assert.deepEqual(
        seen.filter((f) => !f.labelled).map((f) => f.name),
        [],
        'inputs without a label',
      );
    });
  });
}
