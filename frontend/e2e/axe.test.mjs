// axe-core run in Chromium over every view and one open dialog or panel of
// each, in both themes, on a plan with something in every list. A serious or
// critical violation fails the test, as does a table header with no text.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { screenshot } from './fixture.mjs';
import { closeBox, openBox, settled, showView, useTheme, walkPage } from './walk.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const FAILING_IMPACTS = ['serious', 'critical'];
const ALWAYS_FAILING = ['empty-table-header'];

// The violations that fail the test, one line each: rule, impact, where.
async function violations(page) {
  await settled(page);
  const found = await page.evaluate(
    async ([source, tags]) => {
      if (!window.axe) (0, eval)(source);
      const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
      return result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        targets: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary.split('\n')[1] ?? ''}`.trim()),
      }));
    },
    [AXE_SOURCE, RULE_TAGS],
  );
  return found
    .filter((v) => FAILING_IMPACTS.includes(v.impact) || ALWAYS_FAILING.includes(v.id))
    .flatMap((v) => v.targets.map((where) => `${v.id} (${v.impact}) ${where}`));
}

test('axe finds nothing serious on any view or open panel in either theme', async (t) => {
  await walkPage(t, async (page, states, app) => {
    const report = [];
    for (const theme of ['spring', 'night']) {
      await useTheme(page, theme);
      for (const state of states) {
        t.diagnostic(`${theme} ${state.view}`);
        await showView(page, state);
        for (const v of await violations(page)) report.push(`${theme} ${state.view}: ${v}`);
        const shot = `axe-${theme}-${state.view.replace(' ', '-').toLowerCase()}-${state.shot}`;
        if (state.shot === 'view') await screenshot(app, shot);
        await openBox(page, state);
        for (const v of await violations(page)) report.push(`${theme} ${state.view}, open: ${v}`);
        if (state.shot === 'open') await screenshot(app, shot);
        await closeBox(page, state);
      }
    }
    assert.ok(report.length === 0, `axe found:\n${report.join('\n')}`);
  });
});
