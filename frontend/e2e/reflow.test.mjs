// Every view of the sidebar and one open dialog or panel of each read in one
// column at a narrow window: 320 CSS px (a 1280 px window at 400 %), 640 ×
// 400 (a 1280 × 800 window at 200 %) and 800 px; and at 1280 px, where a
// list or card beside another is narrower than half the window and its
// names must not break there either.
//
// The rules, one place:
// - The page and its main area do not scroll sideways. A table may scroll in
//   a box of its own: what such a box hides is clipped, not measured.
// - No text runs off either edge of the window (a box hung out to the left
//   makes no scroll bar, so the page's width alone does not show it).
// - No two text boxes overlap. A text box is the rectangle of one line of one
//   drawn text node, cut to the boxes that clip it (overflow other than
//   visible), and trimmed by a sixth of its height above and below, where a
//   font's line box holds no ink, so close lines do not count. Text that is
//   not drawn (visually hidden, display none, scrolled out of its box) is
//   left out, as is a decoration marked aria-hidden inside the text it
//   adorns.
// - No text box is narrower than its longest word: a word (a run without
//   white space, ending at a hyphen, where a line may break) stays on one
//   line, inside the box it is laid out in and uncut by a box that hides its
//   overflow, 1 px of rounding allowed. Inside a box that scrolls, the rest
//   of a word is a scroll away: that is not a cut. A word longer than its
//   box is wide ("Electricity/Gas/Water/Internet" at 320 px) wraps inside
//   it: broken over lines, not run out, in a box at least half the window
//   wide (a column squeezed to a letter a line is not reflow).
// - No text is cut: no box that draws text ends it with an ellipsis while
//   its text is wider than it, and no box that hides its overflow cuts a
//   word across or a line away (more than a third of its height). A title or
//   a control's name holding the whole text does not make up for it: a
//   touch screen and many screen readers never offer it.
// - An amount never breaks inside itself ("−$3,000.00" keeps its sign and
//   digits on one line): the element drawing it may break only where its
//   text lets it (overflow-wrap normal, no word-break anywhere), or not at
//   all (nowrap). The wrap a long label needs stays off money.
// - A name of parts joined by "/" ("Fund/Electricity/Gas") that wraps, wraps
//   after a "/", never inside a part.
// - An arrow of a stepper (▲ ▼ beside the list or number it steps) wraps
//   with what it steps: never alone on its line.
// - In a short window (a 1280 × 800 one at 400 % and at 200 %) the keyboard
//   stays in sight in every dialog: see `focusInSight`.
// With a dialog open only the dialog is measured: the page behind it is
// covered. A popover, or a dialog opened over another (a month field's
// calendar over its form), lies over what is under it the same way: its
// text and the text it covers are not an overlap.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  closeBox,
  dialogsNotSeen,
  newWalk,
  openBox,
  popoversOn,
  quiet,
  SCOPES,
  scopeOf,
  showView,
  walkBoxes,
  walkPage,
} from './walk.mjs';

export const WIDTHS = [
  { name: '320 px', width: 320, height: 640 },
  { name: '200 % zoom', width: 640, height: 400 },
  { name: '800 px', width: 800, height: 600 },
  { name: '1280 px', width: 1280, height: 800 },
];

// Runs in the page: the reflow problems inside `scopeSelector`, one line each.
function measure(scopeSelector) {
  const scope = document.querySelector(scopeSelector);
  const problems = [];
  // An amount as the page writes it: a sign joined to the dollar sign by a
  // word joiner, then digits with their commas and cents or a short scale.
  const MONEY = /[\u2212+]?\u2060?\$\d[\d,]*(\.\d+)?[KMBT]?/;
  const short = (text) => JSON.stringify(text.trim().replace(/\s+/g, ' ').slice(0, 40));

  const page = document.scrollingElement;
  if (page.scrollWidth > page.clientWidth + 1)
    problems.push(`the page scrolls sideways: ${page.scrollWidth} px in ${page.clientWidth} px`);
  const main = document.querySelector('main');
  if (main && main.scrollWidth > main.clientWidth + 1)
    problems.push(`the main area scrolls sideways: ${main.scrollWidth} px in ${main.clientWidth} px`);

  // The rectangle the ancestors of el let through (null: all of it hidden);
  // with `hard`, only what hides its overflow for good (hidden, clip) cuts,
  // not a box that scrolls to show the rest.
  const clips = { true: new Map(), false: new Map() };
  const clipOf = (el, hard = false) => {
    const cache = clips[hard];
    if (cache.has(el)) return cache.get(el);
    let clip = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };
    const parent = el.parentElement;
    if (parent) clip = clipOf(parent, hard);
    if (clip) {
      const cs = getComputedStyle(el);
      const cuts = (o) => (hard ? o === 'hidden' || o === 'clip' : o !== 'visible');
      if (cuts(cs.overflowX) || cuts(cs.overflowY)) clip = cut(clip, el.getBoundingClientRect());
    }
    cache.set(el, clip);
    return clip;
  };
  const cut = (a, b) => {
    const r = {
      left: Math.max(a.left, b.left),
      top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right),
      bottom: Math.min(a.bottom, b.bottom),
    };
    return r.right - r.left < 0.5 || r.bottom - r.top < 0.5 ? null : r;
  };
  const layoutBox = (el) => {
    let box = el;
    while (box.parentElement && getComputedStyle(box).display.startsWith('inline')) box = box.parentElement;
    return box;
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

  const boxes = [];
  const elided = new Set();
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const el = t.parentElement;
    if (!el || !t.data.trim() || el instanceof SVGElement) continue;
    if (el.closest('option, script, style, title, select') || readOnly(el)) continue;
    if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    const clip = clipOf(el);
    if (!clip) continue;
    // A decoration drawn on the text it belongs to (the logo's flower).
    const decoration = el.closest('[aria-hidden="true"]');
    const adorns = decoration && decoration.parentElement?.closest('[aria-hidden="true"]') === null;
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const r of range.getClientRects()) {
      if (r.width < 1 || r.height < 1) continue;
      const trim = r.height / 6;
      const seen = cut(clip, { left: r.left, right: r.right, top: r.top + trim, bottom: r.bottom - trim });
      if (seen) boxes.push({ ...seen, node: t, decoration: adorns ? decoration : null });
      if (seen && (seen.left < -1 || seen.right > document.documentElement.clientWidth + 1))
        problems.push(
          `${short(t.data)} runs off the ${seen.left < -1 ? 'left' : 'right'} edge of the window (${Math.round(seen.left)} to ${Math.round(seen.right)} px)`,
        );
    }
    const amount = MONEY.exec(t.data);
    if (amount) {
      const cs = getComputedStyle(el);
      const nowrap = cs.whiteSpace === 'nowrap' || cs.whiteSpace === 'pre';
      if (!nowrap && (cs.overflowWrap !== 'normal' || /break-all|break-word/.test(cs.wordBreak)))
        problems.push(
          `the amount ${short(amount[0])} may break inside (overflow-wrap ${cs.overflowWrap}, word-break ${cs.wordBreak}) in ${short(t.data)}`,
        );
    }
    // Words: each on one line and inside its layout box.
    const box = layoutBox(el).getBoundingClientRect();
    // An ellipsis is drawn by the block the text is laid out in, or by the
    // element itself.
    for (const drawer of new Set([el, layoutBox(el)])) {
      if (elided.has(drawer) || getComputedStyle(drawer).textOverflow !== 'ellipsis') continue;
      if (drawer.scrollWidth <= drawer.clientWidth + 1) continue;
      elided.add(drawer);
      problems.push(
        `${short(drawer.textContent)} is cut short with an ellipsis (${drawer.scrollWidth} px in ${drawer.clientWidth} px)`,
      );
    }
    // A word breaks where the text may: at white space and after a hyphen.
    const words = /[^\s\u2010-]+[\u2010-]?|[\u2010-]/g;
    const hard = clipOf(el, true);
    for (let m = words.exec(t.data); m; m = words.exec(t.data)) {
      const w = document.createRange();
      w.setStart(t, m.index);
      w.setEnd(t, m.index + m[0].length);
      const rects = [...w.getClientRects()].filter((r) => r.width >= 1);
      if (rects.length === 0) continue;
      const tops = new Set(rects.map((r) => Math.round(r.top)));
      const length = rects.reduce((sum, r) => sum + r.width, 0);
      const whole = w.getBoundingClientRect();
      const outside = whole.left < box.left - 1 || whole.right > box.right + 1;
      const seen = hard && cut(hard, whole);
      const hidden =
        !seen || seen.right - seen.left < whole.width - 1 || seen.bottom - seen.top < (whole.height * 2) / 3;
      if (tops.size > 1 && length <= box.width + 1)
        problems.push(`${short(m[0])} is broken over ${tops.size} lines in ${short(t.data)}`);
      else if (tops.size > 1 && box.width < document.documentElement.clientWidth / 2)
        problems.push(
          `${short(m[0])} is broken over ${tops.size} lines in a box squeezed to ${Math.round(box.width)} px`,
        );
      else if (outside || hidden)
        problems.push(
          `${short(m[0])} (${Math.round(whole.width)} px) does not fit its box (${Math.round(box.width)} px)${hidden ? ': cut' : ''}`,
        );
      // A name of parts joined by "/" wraps after a "/", never inside a part.
      if (tops.size > 1 && m[0].includes('/')) {
        const lineOf = (i) => {
          const c = document.createRange();
          c.setStart(t, m.index + i);
          c.setEnd(t, m.index + i + 1);
          const r = [...c.getClientRects()].find((q) => q.width >= 1);
          return r ? Math.round(r.top) : null;
        };
        let top = lineOf(0);
        for (let i = 1; i < m[0].length; i++) {
          const next = lineOf(i);
          if (next === null || top === null || next === top) {
            top = next ?? top;
            continue;
          }
          if (m[0][i - 1] !== '/')
            problems.push(`${short(m[0])} breaks inside a part: "${m[0].slice(0, i)}|${m[0].slice(i)}"`);
          top = next;
        }
      }
    }
  }

  // Overlaps, swept from left to right.
  boxes.sort((a, b) => a.left - b.left);
  const overlapping = new Set();
  for (let i = 0; i < boxes.length; i++) {
    const a = boxes[i];
    for (let j = i + 1; j < boxes.length && boxes[j].left < a.right - 1; j++) {
      const b = boxes[j];
      if (a.node === b.node) continue;
      const layer = (box) =>
        box.node.parentElement.closest('.popover, [role="dialog"], [role="alertdialog"]');
      if (layer(a) !== layer(b)) continue;
      if (Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) <= 1) continue;
      if (Math.min(a.right, b.right) - Math.max(a.left, b.left) <= 1) continue;
      if (
        (a.decoration && a.decoration.parentElement.contains(b.node)) ||
        (b.decoration && b.decoration.parentElement.contains(a.node))
      )
        continue;
      const text = `${short(a.node.data)} overlaps ${short(b.node.data)}`;
      if (!overlapping.has(text)) problems.push(text);
      overlapping.add(text);
    }
  }

  // An arrow of a stepper is never alone on its line: it wraps with what it
  // steps (the list or number beside it), or it points at nothing.
  for (const arrow of scope.querySelectorAll('button')) {
    if (!/^[▲▼‹›◀▶]$/.test(arrow.textContent.trim()) || !arrow.checkVisibility()) continue;
    // A stepper steps a list or a number beside it (a row's move arrows,
    // stacked one a line, step nothing).
    if (!arrow.parentElement.querySelector(':scope > select, :scope > input')) continue;
    const r = arrow.getBoundingClientRect();
    const beside = [...arrow.parentElement.children].some((el) => {
      if (el === arrow || !el.checkVisibility()) return false;
      const o = el.getBoundingClientRect();
      return Math.min(o.bottom, r.bottom) - Math.max(o.top, r.top) > r.height / 2;
    });
    if (!beside)
      problems.push(
        `the arrow "${arrow.getAttribute('aria-label') ?? arrow.textContent}" is alone on its line`,
      );
  }
  return problems;
}

// The short windows a dialog is taller than: a 1280 × 800 window at 400 %
// and at 200 %. Each dialog is opened in each and gone through from the
// keyboard.
const SHORT = [
  { name: '320 × 200 px', width: 320, height: 200 },
  { name: '640 × 400 px', width: 640, height: 400 },
];

// Runs in the page: where the keyboard is in the dialog on top, one line per
// problem (null: no dialog is open). The focused control lies wholly inside
// the window and nothing covers it (the point at its middle and near each
// corner finds it: a control drawn by its label, as a switch, is found by
// the label); and, `opening`, the first line of what the dialog says is in
// sight (not under its title, not scrolled away) when it and the focused
// control fit in the room the dialog's body has. `tabs` is how many times
// Tab goes round it: a popover's calendar lets the focus out, so it is
// looked at as it opens only.
function focusInSight(opening) {
  const box = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')]
    .filter((d) => d.checkVisibility())
    .at(-1);
  if (!box) return null;
  const el = document.activeElement;
  const nameOf = (e) =>
    `${e.localName} "${(e.getAttribute('aria-label') ?? e.textContent ?? '').trim().slice(0, 30)}"`;
  const tabs = box.closest('.popover')
    ? 0
    : [...box.querySelectorAll('a[href], button, input, select, textarea, [tabindex="0"]')].filter(
        (e) => !e.disabled && e.checkVisibility(),
      ).length + 1;
  if (!box.contains(el)) return { tabs, problems: [`the focus is outside it, on ${nameOf(el)}`] };
  const problems = [];
  const seen = (drawn, x, y) => {
    const hit = document.elementFromPoint(x, y);
    return hit && (drawn.contains(hit) || hit.contains(drawn)) ? null : hit;
  };
  const r = el.getBoundingClientRect();
  if (r.top < -0.5 || r.left < -0.5 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5)
    problems.push(
      `${nameOf(el)} is not wholly in the window (${Math.round(r.top)} to ${Math.round(r.bottom)} px of ${innerHeight})`,
    );
  else if (el !== box) {
    const drawn = r.width > 2 && r.height > 2 ? el : (el.labels?.[0] ?? el.parentElement);
    const d = drawn.getBoundingClientRect();
    const inset = Math.min(3, d.width / 4, d.height / 4);
    for (const [x, y] of [
      [(d.left + d.right) / 2, (d.top + d.bottom) / 2],
      [d.left + inset, d.top + inset],
      [d.right - inset, d.top + inset],
      [d.left + inset, d.bottom - inset],
      [d.right - inset, d.bottom - inset],
    ]) {
      const over = seen(drawn, x, y);
      if (!over) continue;
      problems.push(`${nameOf(el)} is covered by ${nameOf(over)}`);
      break;
    }
  }
  if (opening) {
    const title = document.getElementById(box.getAttribute('aria-labelledby'));
    const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
    let line = null;
    for (let t = walker.nextNode(); t && !line; t = walker.nextNode()) {
      if (!t.data.trim() || title?.contains(t) || !t.parentElement.checkVisibility()) continue;
      const range = document.createRange();
      range.selectNodeContents(t);
      line = [...range.getClientRects()].find((q) => q.width >= 1)
        ? { t, r: range.getClientRects()[0] }
        : null;
    }
    let scroller = line?.t.parentElement;
    while (
      scroller &&
      scroller !== box.parentElement &&
      !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY)
    )
      scroller = scroller.parentElement;
    if (line && scroller && scroller !== box.parentElement) {
      const room = scroller.getBoundingClientRect();
      const top = Math.max(
        room.top,
        title && scroller.contains(title) ? title.getBoundingClientRect().bottom : room.top,
      );
      const bottom = Math.min(room.bottom, innerHeight);
      const end = el === box ? line.r.bottom : r.bottom;
      if (
        end - line.r.top <= bottom - top &&
        seen(line.t.parentElement, line.r.left + 2, (line.r.top + line.r.bottom) / 2)
      )
        problems.push(
          `it opens with its first line ${JSON.stringify(line.t.data.trim().slice(0, 30))} out of sight`,
        );
    }
  }
  return { tabs, problems };
}

// Opens in the short window each dialog goes through: on opening, and after
// every Tab and Shift+Tab round it, the focus is in sight.
async function focusWalk(page, where) {
  const found = new Set();
  const look = async (opening, key) => {
    let seen = await page.evaluate(focusInSight, opening);
    if (seen?.problems.length) {
      // A preview asked as the box opened may be answered between the key
      // and the measure, before the size watcher that keeps the focus in
      // sight has run: what still stands once both are done is a problem.
      await quiet(page);
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      seen = await page.evaluate(focusInSight, opening);
    }
    for (const p of seen?.problems ?? []) found.add(`${where}${key ? ` after ${key}` : ''}: ${p}`);
    return seen?.tabs ?? 0;
  };
  const tabs = Math.min(await look(true), 40);
  for (const key of ['Tab', 'Shift+Tab'])
    for (let i = 0; i < tabs; i++) {
      await page.keyboard.press(key);
      await look(false, key);
    }
  return [...found];
}

// Measures what is shown now at every width, each problem a line of
// `report`: a dialog is opened once, and the window narrowed around it.
async function lookAtEvery(page, report, where, scope) {
  for (const size of WIDTHS) {
    await page.setViewportSize({ width: size.width, height: size.height });
    await quiet(page);
    for (const p of await page.evaluate(measure, scope)) report.push(`${size.name} ${where}: ${p}`);
  }
}

test('every view and its dialogs read in one column at a narrow window', async (t) => {
  await walkPage(t, async (page, states) => {
    const report = [];
    const wide = WIDTHS.at(-1);
    const look = (where, scope) => lookAtEvery(page, report, where, scope);
    // The first short window is the one every box of this pass opens in
    // (each is gone through from the keyboard there, then measured at every
    // width); a second pass opens each dialog in the other.
    const [first, ...others] = SHORT;
    const short = (size) => page.setViewportSize({ width: size.width, height: size.height });
    const walk = newWalk(page);
    for (const state of states) {
      // A view squeezed so far that its text is out of sight is measured,
      // not waited for.
      await showView(page, state, 'attached');
      await look(state.view, SCOPES.view);
      await short(first);
      const failures = await walkBoxes(page, state, walk, async (box) => {
        report.push(...(await focusWalk(page, `${first.name} ${state.view}, ${box.name}`)));
        await look(`${state.view}, ${box.name}`, scopeOf(box));
        await short(first);
      });
      report.push(...failures.map((f) => `${state.view}, ${f}`));
      t.diagnostic(`${state.view}: ${walk.seen.size} dialogs seen so far`);
    }
    report.push(...dialogsNotSeen(walk));
    for (const size of others) {
      await short(size);
      const again = newWalk(page);
      for (const state of states) {
        await showView(page, state, 'attached');
        const failures = await walkBoxes(
          page,
          state,
          again,
          async (box) => report.push(...(await focusWalk(page, `${size.name} ${state.view}, ${box.name}`))),
          { popovers: false },
        );
        report.push(...failures.map((f) => `${size.name} ${state.view}, ${f}`));
      }
    }
    await page.setViewportSize({ width: wide.width, height: wide.height });
    assert.ok(report.length === 0, `${report.length} problems:\n${report.join('\n')}`);
  });
});

// Asked for less motion, the page reflows as it does with motion: a change
// of size ends at once, so what is placed from a size read as the window
// changes (a popover moved inside the window) is placed from the size it
// ends at. The Dashboard's popovers, opened in a short window and the window
// then widened around them, show it.
test('the popovers reflow alike for a user who asks for less motion', async (t) => {
  await walkPage(t, async (page, states) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const report = [];
    const state = states.find((s) => s.view === 'Dashboard');
    const [first] = SHORT;
    await showView(page, state, 'attached');
    const boxes = await popoversOn(page);
    assert.ok(boxes.length > 0, 'the Dashboard has a popover');
    for (const box of boxes) {
      await page.setViewportSize({ width: first.width, height: first.height });
      await openBox(page, box);
      await quiet(page);
      await lookAtEvery(page, report, `${state.view}, ${box.name}, less motion`, scopeOf(box));
      await closeBox(page, box);
    }
    assert.ok(report.length === 0, `${report.length} problems:\n${report.join('\n')}`);
  });
});
