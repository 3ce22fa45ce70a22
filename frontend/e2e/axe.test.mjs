// axe-core run in Chromium over every view and each dialog, panel or popover
// the walk opens, in both themes, at a wide window and at 320 px (where the
// sidebar folds, rows become cards and a panel takes the whole window), on a
// plan with something in every list. A moderate, serious or critical violation fails the test, as does a
// table header with no text, and a hint left untied: every hint drawn under
// a control is what some control is described by (aria-describedby), or a
// screen reader never reads it with the control it explains; and a field
// marked "*" whose control does not say it is required.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { inShard, screenshot } from './fixture.mjs';
import {
  dialogsNotSeen,
  newWalk,
  quiet,
  settled,
  showView,
  unmarkedRequired,
  useTheme,
  walkBoxes,
  walkPage,
} from './walk.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'];
const FAILING_IMPACTS = ['moderate', 'serious', 'critical'];
const ALWAYS_FAILING = ['empty-table-header'];
// The classes the app draws a control's hint with.
const HINTS = '.field-hint, .zr-hint';
const SIZES = [
  { name: '1280 px', width: 1280, height: 800 },
  { name: '320 px', width: 320, height: 640 },
];

// Runs in the page: each drawn hint that follows a control (a hint above
// the controls introduces a form, and stands alone) and that no control is
// described by.
function untiedHints(hints) {
  const referenced = new Set(
    [...document.querySelectorAll('[aria-describedby]')].flatMap((el) =>
      el.getAttribute('aria-describedby').split(/\s+/),
    ),
  );
  const control = 'input, select, textarea, button';
  const afterControl = (el) => {
    for (let prev = el.previousElementSibling; prev; prev = prev.previousElementSibling)
      if (prev.matches(control) || prev.querySelector(control)) return true;
    return false;
  };
  return [...document.querySelectorAll(hints)]
    .filter((el) => el.checkVisibility() && afterControl(el))
    .filter((el) => !el.id || !referenced.has(el.id))
    .map((el) => `hint not tied to its control: "${el.textContent.trim().slice(0, 60)}"`);
}

// The violations that fail the test, one line each: rule, impact, where;
// over the whole page, or inside `within` (a locator) when given.
async function violations(page, within = null) {
  await settled(page);
  const scope = within ? await within.elementHandle() : null;
  // axe-core goes into each document once (a reload starts a new one), not
  // with every look: sent each time, its half a megabyte of source was
  // copied through the browser at every look.
  if (!(await page.evaluate(() => 'axe' in window)))
    await page.evaluate((source) => {
      (0, eval)(source);
    }, AXE_SOURCE);
  const found = await page.evaluate(
    async ([tags, element]) => {
      const result = await window.axe.run(element ?? document, { runOnly: { type: 'tag', values: tags } });
      return result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        targets: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary.split('\n')[1] ?? ''}`.trim()),
      }));
    },
    [RULE_TAGS, scope],
  );
  return [
    ...found
      .filter((v) => FAILING_IMPACTS.includes(v.impact) || ALWAYS_FAILING.includes(v.id))
      .flatMap((v) => v.targets.map((where) => `${v.id} (${v.impact}) ${where}`)),
    ...(await page.evaluate(untiedHints, HINTS)),
    ...(await page.evaluate(unmarkedRequired)),
  ];
}

// One test per theme, so that a long run can take them apart.
for (const theme of ['spring', 'night']) {
  if (!inShard()) continue;
  test(`axe finds nothing on any view or box it opens, in the ${theme} theme, wide or narrow`, async (t) => {
    await walkPage(t, async (page, states, app) => {
      const report = [];
      // A view, and a dialog, at every size: a dialog is opened once per
      // theme, and the window narrowed around it. With a dialog open, the
      // whole page is looked at in the wide window (what the dialog does to
      // the page behind it), and the dialog alone in the narrow one: the page
      // behind was looked at narrow without it.
      const lookAtEvery = async (where, box = null) => {
        for (const [i, size] of SIZES.entries()) {
          await page.setViewportSize({ width: size.width, height: size.height });
          await quiet(page);
          const within = box && i > 0 ? box.shown(page).last() : null;
          for (const v of await violations(page, within)) report.push(`${size.name} ${where}: ${v}`);
        }
        await page.setViewportSize({ width: SIZES[0].width, height: SIZES[0].height });
      };
      await page.setViewportSize({ width: SIZES[0].width, height: SIZES[0].height });
      await useTheme(page, theme);
      const walk = newWalk(page);
      for (const state of states) {
        t.diagnostic(`${theme} ${state.view}`);
        await showView(page, state, 'attached');
        if (state.shot === 'view') {
          await settled(page);
          await screenshot(app, `axe-${theme}-${state.view.replace(' ', '-').toLowerCase()}-view`);
        }
        await lookAtEvery(`${theme} ${state.view}`);
        const failures = await walkBoxes(page, state, walk, (box) =>
          lookAtEvery(`${theme} ${state.view}, ${box.name}`, box),
        );
        report.push(...failures.map((f) => `${theme} ${state.view}, ${f}`));
      }
      report.push(...dialogsNotSeen(walk));
      assert.ok(report.length === 0, `axe found:\n${report.join('\n')}`);
    });
  });
}
