// Contrast measured from the page's computed styles, which axe cannot do for
// text over a gradient, SVG text, placeholders, and for what is not text at
// all: over every view of the sidebar and one open dialog or panel of each,
// in both themes.
//
// The rules, one place:
// - Text: every drawn text node with a letter or digit, SVG text and the
//   placeholders of empty fields and what is typed in a field included, needs 4.5:1 against what is
//   behind it, 3:1 when large (24 px, or 18.66 px bold). Text of a disabled
//   control is exempt, as is text not drawn (visually hidden, clipped away).
// - Field borders (text fields, drop-downs, the app's own tick boxes, the
//   track of a switch): 3:1 against what is around the field, unless
//   disabled.
// - Focus rings: each control reached by Tab has an outline that reads 3:1
//   against what is around it.
// - Chart lines: each series line reads 3:1 against the chart, and a chart's
//   read-out (shown from the keyboard) is text like any other.
// - A row under the pointer is read again: its hover colours are text on a
//   background like any other (the first body row of each table, and each
//   row drawn as a card). So is a button under the pointer, one of each
//   kind (its tag and classes), in a wide window and in a narrow one (where
//   the bar across the top draws its Menu button).
// What is behind is found by walking up the element's ancestors and laying
// their backgrounds over one another until one is opaque; a gradient counts
// as each of its colours, and the worst of them is kept. A colour's alpha and
// the ancestors' opacity weaken the foreground.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dialogsNotSeen,
  newWalk,
  SCOPES,
  scopeOf,
  settled,
  showView,
  useTheme,
  walkBoxes,
  walkPage,
} from './walk.mjs';

// The rows a pointer may rest on: those a table's hover colours are for,
// each row holding a badge (its tint stacks on the hover colour) among them.
const HOVERED_ROWS = 'table tbody tr:first-child, table tbody tr:has(.badge)';
const HOVERED = '[data-hovered]';

// Runs in the page: the problems of what is inside `scope`, one line each;
// with `ring`, those of the focused control's focus ring alone.
function measure({ scope: scopeSelector, ring = false }) {
  const scope = document.querySelector(scopeSelector);
  const canvas = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const colourCache = new Map();
  // Any CSS colour as [r, g, b, a] with r, g, b in 0..255 and a in 0..1.
  const parse = (text) => {
    if (colourCache.has(text)) return colourCache.get(text);
    let rgba;
    const m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(text);
    if (m) rgba = [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
    else {
      canvas.clearRect(0, 0, 1, 1);
      canvas.fillStyle = text;
      canvas.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = canvas.getImageData(0, 0, 1, 1).data;
      rgba = [r, g, b, a / 255];
    }
    colourCache.set(text, rgba);
    return rgba;
  };
  const over = ([r, g, b, a], [R, G, B]) => [
    r * a + R * (1 - a),
    g * a + G * (1 - a),
    b * a + B * (1 - a),
    1,
  ];
  const lum = ([r, g, b]) => {
    const c = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
  };
  const ratio = (x, y) => {
    const [hi, lo] = [lum(x), lum(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = ([r, g, b]) => `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
  const gradientColours = (image) => (image.match(/rgba?\([^)]*\)|#[0-9a-f]{3,8}\b/gi) ?? []).map(parse);

  // The colours that may stand behind el (each gradient colour one of them),
  // and the opacity of the ancestors between el and the opaque one.
  const backgrounds = (el) => {
    const layers = [];
    let fade = 1;
    for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
      const cs = getComputedStyle(node);
      const image = cs.backgroundImage !== 'none' ? gradientColours(cs.backgroundImage) : [];
      const colour = parse(cs.backgroundColor);
      const layer = image.length > 0 ? image : colour[3] > 0 ? [colour] : [];
      if (layer.length > 0) layers.push(layer);
      if (layer.length > 0 && layer.every((c) => c[3] >= 1)) break;
      fade *= Number(cs.opacity);
    }
    let under = [[255, 255, 255, 1]];
    for (const layer of layers.reverse()) under = layer.flatMap((c) => under.map((u) => over(c, u)));
    return { under, fade };
  };
  // Read out but not drawn: the visually hidden pattern (a box of 1 px or
  // less that hides its overflow, or clipped away entirely).
  const readOnly = (el) => {
    for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
      const cs = getComputedStyle(node);
      if (cs.clip !== 'auto' && cs.position === 'absolute') return true;
      if (cs.clipPath === 'inset(50%)') return true;
      const r = node.getBoundingClientRect();
      if (cs.overflow !== 'visible' && r.width <= 1 && r.height <= 1) return true;
    }
    return false;
  };
  const drawn = (el) =>
    el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) &&
    !el.closest('option, script, style, title') &&
    !readOnly(el);
  const disabled = (el) => el.closest(':disabled, [aria-disabled="true"]') !== null;
  const name = (el) => {
    const text = (el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 40);
    return `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${text}"`;
  };
  const problems = [];
  // fg over each possible background; the worst ratio and its colours.
  const check = (what, el, fgText, alpha, bgEl, need) => {
    const { under, fade } = backgrounds(bgEl);
    const fg = parse(fgText);
    let worst = null;
    for (const bg of under) {
      const shown = over([fg[0], fg[1], fg[2], fg[3] * alpha * fade], bg);
      const r = ratio(shown, bg);
      if (worst === null || r < worst.r) worst = { r, fg: shown, bg };
    }
    if (worst && worst.r + 0.005 < need)
      problems.push(
        `${what} ${name(el)}: ${hex(worst.fg)} on ${hex(worst.bg)} ${worst.r.toFixed(2)}:1 < ${need}:1`,
      );
  };

  if (ring) {
    const el = document.activeElement;
    if (!el || el === document.body) return { key: null, problems };
    // Each control gets a number of its own the first time Tab reaches it.
    el.ringKey ??= window.ringKeys = (window.ringKeys ?? 0) + 1;
    const key = el.ringKey;
    if (!scope.contains(el)) return { key, problems };
    const cs = getComputedStyle(el);
    if (cs.outlineStyle === 'none' || parseFloat(cs.outlineWidth) === 0)
      problems.push(`focus ring ${name(el)}: none drawn`);
    // An outline drawn outside the control lies over what is around it.
    else
      check(
        'focus ring',
        el,
        cs.outlineColor,
        1,
        parseFloat(cs.outlineOffset) < 0 ? el : el.parentElement,
        3,
      );
    return { key, problems };
  }

  // Text and SVG text.
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const el = t.parentElement;
    if (!el || seen.has(el) || !/[\p{L}\p{N}]/u.test(t.data)) continue;
    seen.add(el);
    if (!drawn(el) || disabled(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    const box = range.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) continue;
    const cs = getComputedStyle(el);
    const size = parseFloat(cs.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(cs.fontWeight) >= 700);
    const svg = el instanceof SVGElement;
    check(
      svg ? 'SVG text' : 'text',
      el,
      svg ? cs.fill : cs.color,
      svg ? Number(cs.fillOpacity) : 1,
      el,
      large ? 3 : 4.5,
    );
  }
  // What is typed in a field, and a drop-down's choice.
  for (const el of scope.querySelectorAll('input, textarea, select')) {
    if (el.type === 'hidden' || el.type === 'checkbox' || el.type === 'radio') continue;
    if (el.value === '' || !drawn(el) || el.disabled) continue;
    const cs = getComputedStyle(el);
    check('field text', el, cs.color, 1, el, parseFloat(cs.fontSize) >= 24 ? 3 : 4.5);
  }
  // Placeholders of empty fields.
  for (const el of scope.querySelectorAll('input[placeholder], textarea[placeholder]')) {
    if (el.value !== '' || !el.placeholder.trim() || !drawn(el) || el.disabled) continue;
    const cs = getComputedStyle(el, '::placeholder');
    const size = parseFloat(cs.fontSize);
    check('placeholder', el, cs.color, 1, el, size >= 24 ? 3 : 4.5);
  }
  // Field borders, against what is around the field.
  const fields = scope.querySelectorAll(
    'input:not([type="hidden"]):not([type="checkbox"]):not([type="radio"]):not([type="range"]), select, textarea, .cf-tick, .toggle-track',
  );
  for (const el of fields) {
    if (!drawn(el) || el.closest(':disabled')) continue;
    const cs = getComputedStyle(el);
    if (parseFloat(cs.borderTopWidth) === 0 && parseFloat(cs.borderBottomWidth) === 0) {
      problems.push(`field ${name(el)} has no border`);
      continue;
    }
    const side = parseFloat(cs.borderBottomWidth) > 0 ? cs.borderBottomColor : cs.borderTopColor;
    check('border', el, side, 1, el.parentElement, 3);
  }
  // Chart lines: each series' lines, every unfilled path of its group (a
  // highlighted series draws its shaded area first; the months after a card
  // is paid off are a dashed tail), and the $0 line, the one mark of where a
  // balance goes below zero.
  for (const series of scope.querySelectorAll('.line-chart [data-series]')) {
    for (const path of series.children) {
      if (path.tagName !== 'path' || path.getAttribute('fill') !== 'none' || !path.getAttribute('d'))
        continue;
      const cs = getComputedStyle(path);
      if (cs.stroke === 'none') continue;
      const what = path.getAttribute('stroke-dasharray') ? 'dashed chart line' : 'chart line';
      check(what, series, cs.stroke, Number(cs.strokeOpacity), path.closest('.line-chart'), 3);
    }
  }
  for (const zero of scope.querySelectorAll('.line-chart line[stroke="var(--chart-zero)"]')) {
    const cs = getComputedStyle(zero);
    check('$0 line', zero, cs.stroke, Number(cs.strokeOpacity), zero.closest('.line-chart'), 3);
  }
  return { problems };
}

// Tabs through the scope's controls (to the first one seen again, at most
// `limit`) and measures each one's ring.
async function ringProblems(page, scope, limit = 80) {
  const problems = [];
  const visited = new Set();
  await page.evaluate(() => document.activeElement?.blur?.());
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const found = await page.evaluate(measure, { scope, ring: true });
    if (found.key === null || visited.has(found.key)) break;
    visited.add(found.key);
    problems.push(...found.problems);
  }
  return problems;
}

// A window narrow enough to fold the sidebar behind the bar across the top.
const NARROW = { width: 700, height: 900 };

// The problems of what is inside `scope` once nothing moves.
async function problemsIn(page, scope) {
  await settled(page);
  return (await page.evaluate(measure, { scope })).problems;
}

// The problems of `target` under the pointer (null: gone since it was
// listed, or something else covers it, so no pointer rests on it either),
// marked while it is measured. Covered is what the page finds at the
// target's centre once it is scrolled into view and nothing moves: the point
// the pointer would rest on.
async function problemsHovered(page, target) {
  if (!(await target.isVisible())) return null;
  await target.scrollIntoViewIfNeeded();
  await settled(page);
  const reached = await target.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && el.contains(hit);
  });
  if (!reached) return null;
  await target.hover();
  await target.evaluate((el) => el.setAttribute('data-hovered', ''));
  const found = await problemsIn(page, HOVERED);
  await target.evaluate((el) => el.removeAttribute('data-hovered'));
  return found;
}

// Hovers each drawn button of a kind not hovered yet (`kinds`, its tag and
// classes) and measures it under the pointer.
async function hoveredButtonProblems(page, kinds) {
  const problems = [];
  const buttons = await page.locator('button:visible:enabled').all();
  for (const button of buttons) {
    const kind = await button.evaluate((el) => `${el.localName}.${[...el.classList].sort().join('.')}`);
    if (kinds.has(kind)) continue;
    kinds.add(kind);
    const found = await problemsHovered(page, button);
    problems.push(...(found ?? []).map((p) => `button under the pointer: ${p}`));
  }
  await page.mouse.move(0, 0);
  return problems;
}

test('text, field borders, focus rings and chart lines read clearly in both themes', async (t) => {
  await walkPage(t, async (page, states) => {
    const report = [];
    let hoveredKinds = new Set();
    const look = async (theme, state, scope, box) => {
      const where = `${theme} ${state.view}${box ? `, ${box}` : ''}`;
      const found = await problemsIn(page, SCOPES[scope] ?? scope);
      if (!box) {
        for (const row of await page.locator(HOVERED_ROWS).all()) {
          if (!(await row.isVisible())) continue;
          const hovered = await problemsHovered(page, row);
          if (hovered === null) found.push(`row ${await row.innerText()}: no pointer reaches it`);
          found.push(...(hovered ?? []).map((p) => `row under the pointer: ${p}`));
        }
        await page.mouse.move(0, 0);
        found.push(...(await hoveredButtonProblems(page, hoveredKinds)));
      }
      // A chart's read-out shows while a month is pointed at: from the
      // keyboard, the chart focused and an arrow pressed.
      if (!box) {
        // Every series a chart offers is drawn and measured: each name
        // above the chart turned on.
        const off = page.locator('.dash-pills [aria-pressed="false"]');
        for (let left = await off.count(); left > 0;) {
          const pill = off.first();
          const name = (await pill.textContent()).trim();
          await pill.click();
          found.push(
            ...(await problemsIn(page, '.dash-chart-body'))
              .filter((p) => /chart line|\$0 line/.test(p))
              .map((p) => `with "${name}" on: ${p}`),
          );
          const now = await off.count();
          assert.ok(now < left, `"${name}" turns on`);
          left = now;
        }
        for (const chart of await page.locator('.line-chart').all()) {
          await chart.focus();
          await page.keyboard.press('ArrowRight');
          await page.locator('.chart-tooltip').waitFor();
          found.push(...(await problemsIn(page, '.chart-tooltip')).map((p) => `read-out: ${p}`));
        }
      }
      found.push(...(await ringProblems(page, SCOPES[scope] ?? scope)));
      for (const p of found) report.push(`${where}: ${p}`);
    };
    for (const theme of ['spring', 'night']) {
      await useTheme(page, theme);
      hoveredKinds = new Set();
      const walk = newWalk(page);
      for (const state of states) {
        t.diagnostic(`${theme} ${state.view}`);
        await showView(page, state);
        await look(theme, state, 'view');
        const failures = await walkBoxes(page, state, walk, (box) =>
          look(theme, state, scopeOf(box), box.name),
        );
        report.push(...failures.map((f) => `${theme} ${state.view}, ${f}`));
      }
      report.push(...dialogsNotSeen(walk));
      // The buttons only a narrow window draws.
      const wide = page.viewportSize();
      await showView(page, states[0]);
      await page.setViewportSize(NARROW);
      for (const p of await hoveredButtonProblems(page, hoveredKinds)) report.push(`${theme} narrow: ${p}`);
      await page.setViewportSize(wide);
    }
    assert.ok(report.length === 0, `${report.length} problems:\n${report.join('\n')}`);
  });
});
