// The plan and the walk the page-wide checks share (axe, contrast, reflow):
// a plan with something in every list, and for each view of the sidebar how
// to see it drawn and how to open one of its dialogs or panels.
import assert from 'node:assert/strict';
import { calm, drawn, watchWaits } from './calm.mjs';
import { dialogSource } from './dialogNames.mjs';
import { DIALOG_SEEDS } from './dialogSeeds.mjs';
import { cmd, openApp, run, stubCommands, thisMonth } from './fixture.mjs';

export const LONG_LABEL = 'Electricity/Gas/Water/Internet';

export function seed(plan) {
  const start = thisMonth();
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday Checking', type: 'checking', current_balance: 2500 },
  });
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Rainy Day Savings', type: 'savings', current_balance: 1000 },
  });
  cmd(plan, 'create_account', { body: { name: 'Brokerage', type: 'investment', current_balance: 8000 } });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  const cards = [];
  // The tiny card is paid off in a few months: its chart line goes on past
  // that drawn as a dashed tail.
  for (const [name, balance] of [
    ['Visa', 3000],
    ['Store Card', 800],
    ['Tiny Card', 120],
  ]) {
    const card = cmd(plan, 'create_account', {
      body: {
        name,
        type: 'credit_card',
        current_balance: balance,
        interest_rate: 0.2,
        cc_payment_type: 'minimum',
        cc_payment_account_id: everyday.id,
      },
    });
    cards.push(card.id);
  }
  // A payment of the user's own, which a payoff plan asks before replacing.
  const visaPayment = cmd(plan, 'list_bills', {}).find((b) => b.pay_to_account_id === cards[0]);
  const next = new Date(Number(start.slice(0, 4)), Number(start.slice(5, 7)), 1);
  cmd(plan, 'create_bill_schedule', {
    body: {
      bill_id: visaPayment.id,
      effective_month: `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, '0')}`,
      amount: 300,
    },
  });
  const salary = cmd(plan, 'create_income_stream', {
    body: {
      scenario_id: 1,
      label: 'Salary',
      amount: 4200,
      frequency: 'monthly',
      start_month: start,
      deposit_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_bill', {
    body: { label: 'Rent', default_amount: 1500, frequency: 'monthly', start_month: start },
  });
  // A label with no space to break at, which must wrap rather than run out
  // of its box at a narrow window.
  cmd(plan, 'create_bill', {
    body: { label: LONG_LABEL, default_amount: 180, frequency: 'monthly', start_month: start },
  });
  cmd(plan, 'create_bill', {
    body: {
      label: 'Groceries',
      default_amount: 450,
      frequency: 'monthly',
      start_month: start,
      is_envelope: 1,
    },
  });
  cmd(plan, 'create_transfer', {
    body: {
      label: 'To savings',
      from_account_id: everyday.id,
      to_account_id: savings.id,
      frequency: 'monthly',
      amount_mode: 'fixed',
      amount: 300,
      start_month: start,
    },
  });
  // Moves only what stays above $100,000: nothing, so its row stands back.
  cmd(plan, 'create_transfer', {
    body: {
      label: 'Sweep',
      from_account_id: everyday.id,
      to_account_id: savings.id,
      frequency: 'monthly',
      amount_mode: 'above',
      keep_at_least: 100000,
      start_month: start,
    },
  });
  cmd(plan, 'create_one_time_income', {
    body: { label: 'Tax refund', amount: 1200, planned_month: `${Number(start.slice(0, 4)) + 1}-04-01` },
  });
  cmd(plan, 'create_milestone', {
    body: { label: 'Retire', planned_month: `${Number(start.slice(0, 4)) + 4}-06-01`, emoji: '🏖️' },
  });
  const abroad = cmd(plan, 'create_sandbox', { body: { label: 'Move abroad' } });
  // A change of the salary in the plan and one in the what-if session: each
  // is deleted through a dialog of its own.
  const nextYear = Number(start.slice(0, 4)) + 1;
  cmd(plan, 'create_income_adjustment', {
    body: {
      income_stream_id: salary.id,
      effective_month: `${nextYear}-03`,
      new_amount: 4400,
      label: 'Raise',
    },
  });
  cmd(plan, 'create_income_adjustment', {
    body: {
      income_stream_id: salary.id,
      effective_month: `${nextYear}-09`,
      new_amount: 3000,
      label: 'Part time',
      sandbox_session_id: abroad.id,
    },
  });
  // Every other kind of named thing with a name of one long run too.
  const long = (kind) => `${kind}/${LONG_LABEL}`;
  const fund = cmd(plan, 'create_account', {
    body: { name: long('Fund'), type: 'savings', current_balance: 250 },
  });
  cmd(plan, 'create_income_stream', {
    body: {
      scenario_id: 1,
      label: long('Side'),
      amount: 90,
      frequency: 'monthly',
      start_month: start,
      deposit_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_transfer', {
    body: {
      label: long('Move'),
      from_account_id: everyday.id,
      to_account_id: fund.id,
      frequency: 'monthly',
      amount_mode: 'fixed',
      amount: 20,
      start_month: start,
    },
  });
  cmd(plan, 'create_one_time_income', {
    body: { label: long('Gift'), amount: 75, planned_month: `${Number(start.slice(0, 4)) + 1}-02-01` },
  });
  cmd(plan, 'create_milestone', {
    body: { label: long('Goal'), planned_month: `${Number(start.slice(0, 4)) + 2}-06-01`, emoji: '🎯' },
  });
  cmd(plan, 'create_sandbox', { body: { label: long('Plan') } });
}

// Chooses a view in the sidebar, unfolding it first in a narrow window.
export async function nav(page, name) {
  // The boot screen has neither the sidebar nor its fold.
  await page.locator('nav .nav-item').first().waitFor({ state: 'attached' });
  const fold = page.locator('button[aria-controls="sidebar"]');
  if ((await fold.isVisible()) && (await fold.getAttribute('aria-expanded')) !== 'true') await fold.click();
  await page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: new RegExp(name) })
    .click();
  // A view prepared with a typed value (the Prune budget) asks before it is
  // left: the walk drops what it typed. The folded sidebar closes once a view
  // is chosen: its chosen button is marked all the same, out of sight.
  const question = page.getByRole('dialog', { name: 'Leave this view without saving what you typed?' });
  const chosen = page.locator('nav .nav-item[aria-current="page"]').filter({ hasText: new RegExp(name) });
  await question.or(chosen).first().waitFor({ state: 'attached' });
  if (await question.isVisible()) {
    await question.getByRole('button', { name: 'Confirm', exact: true }).click();
    await question.waitFor({ state: 'detached' });
  }
}

// The control of each popover a view draws: every popover hangs from an
// anchor of its own beside the control that opens it, so the walk finds
// them on the page, not in a list kept by hand; a control that says it opens
// a popup is one too, anchored or not. The popup is drawn beside its control.
const POPOVER_CONTROLS = '.popover-anchor > [aria-expanded], [aria-haspopup]';
const POPUP = '.popover:not(:has([role="progressbar"])), [role="dialog"]';

// The popovers the view shown now offers (or, `within` an open dialog, the
// ones it offers: the calendar of each month field), each opened and closed
// by its own control (`control` finds it) and named after it. One is shown
// once what it loads is in: a popover still drawing its loading spinner has
// none of its lines to measure yet.
export async function popoversOn(page, within = 'body') {
  const controls = (page) => page.locator(within).locator(POPOVER_CONTROLS);
  const names = await controls(page).evaluateAll((controls) =>
    controls.map((c) => `popover "${(c.getAttribute('aria-label') ?? c.textContent).trim()}"`),
  );
  return names.map((name, i) => {
    const control = (page) => controls(page).nth(i);
    return {
      name,
      scope: 'view',
      control,
      // Left as it is when it is open already (a dialog the walk opens with
      // its calendar showing).
      open: async (page) => {
        if ((await control(page).getAttribute('aria-expanded')) !== 'true') await control(page).click();
      },
      shown: (page) => control(page).locator('xpath=..').locator(POPUP),
      close: (page) => control(page).click(),
    };
  });
}

// The Zareruz session the walk opens its boxes in.
const chooseSession = (page) => page.getByRole('button', { name: 'Move abroad', exact: true }).last().click();

// Each view: what shows it is drawn, and `prepare`, what brings up the
// controls its dialogs hang from (a session chosen, a preview made); `shot`
// keeps a screenshot of the view, to look at the colours in both themes.
// Its dialogs and panels are found on the page by their openers' marks
// (`dialogMarks.ts`), those no control opens in `DIALOG_SEEDS`. `more` lists
// other states of the view (a form refusing a blank save, an edit in place,
// a long name in a title), each walked like a dialog: `scope` says whether
// the whole page or the dialog alone is looked at, `close` how it goes away
// (Escape if not given). The view's popovers are found on the page and
// walked after them.
export const STATES = [
  {
    view: 'Dashboard',
    shot: 'view',
    ready: (page) => page.getByRole('table').first(),
  },
  {
    view: 'Cash Flow',
    shot: 'view',
    ready: (page) => page.getByText('Groceries').first(),
  },
  {
    view: 'Accounts',
    ready: (page) => page.getByRole('row', { name: /Visa/ }),
  },
  {
    view: 'Income',
    ready: (page) => page.getByRole('row', { name: /Salary/ }),
  },
  {
    view: 'Bills',
    ready: (page) => page.getByRole('row', { name: /Rent/ }),
    more: [
      {
        // The small calendar every month field opens, over its form.
        name: 'month calendar',
        open: async (page) => {
          await page.getByRole('row', { name: 'Edit Rent' }).click();
          await page.getByRole('dialog').locator('.month-picker-button').first().click();
        },
        shown: (page) => page.getByRole('dialog', { name: 'Choose a month' }),
        close: async (page) => {
          await page.keyboard.press('Escape');
          await page.getByRole('dialog', { name: 'Choose a month' }).waitFor({ state: 'detached' });
          await page.keyboard.press('Escape');
          await page.getByRole('dialog').waitFor({ state: 'detached' });
        },
      },
      {
        name: 'end the long bill',
        open: (page) =>
          page
            .getByRole('row', { name: `Edit ${LONG_LABEL}` })
            .getByRole('button', { name: 'End…' })
            .click(),
        shown: (page) => page.getByRole('dialog'),
      },
    ],
  },
  {
    view: 'Transfers',
    ready: (page) => page.getByRole('row', { name: /To savings/ }),
  },
  {
    view: 'Events',
    ready: (page) => page.getByRole('button', { name: 'Delete Tax refund' }),
  },
  {
    view: 'Prune',
    ready: (page) => page.getByRole('button', { name: 'Preview' }),
    prepare: async (page) => {
      await page.getByLabel('Monthly debt budget').fill('400');
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.getByText('Payoff timeline').waitFor();
    },
  },
  {
    view: 'Zareruz',
    // Its chart comes once the sessions are projected.
    ready: (page) => page.getByRole('img', { name: 'Compare Plans chart' }),
    prepare: chooseSession,
    more: [
      {
        name: 'rename',
        scope: 'view',
        open: async (page) => {
          await chooseSession(page);
          await page.getByRole('button', { name: 'Rename scenario' }).click();
        },
        shown: (page) => page.getByRole('textbox', { name: 'Scenario name' }),
      },
      {
        name: 'new income saved blank',
        open: async (page) => {
          await chooseSession(page);
          await page.getByRole('button', { name: 'Add: Add new income' }).click();
          await page.getByRole('dialog').getByRole('button', { name: 'Add stream' }).click();
        },
        shown: (page) => page.getByRole('dialog').getByRole('alert'),
      },
    ],
  },
  {
    view: 'Settings',
    ready: (page) => page.getByRole('button', { name: 'Check now' }),
  },
];

// The sidebar's own list of views, in its order: a view added later is walked
// by every check, and fails them until it has a row above.
export async function statesOfSidebar(page) {
  await page.locator('nav .nav-item').first().waitFor({ state: 'attached' });
  const names = await page.locator('nav .nav-item[data-view]').evaluateAll((buttons) =>
    buttons.map((b) =>
      [...b.childNodes]
        .filter((n) => !(n instanceof Element && n.getAttribute('aria-hidden') === 'true'))
        .map((n) => n.textContent)
        .join('')
        .trim(),
    ),
  );
  assert.ok(names.length > 0, 'the sidebar lists the views');
  const missing = names.filter((n) => !STATES.some((s) => s.view === n));
  assert.deepEqual(missing, [], 'every view of the sidebar has a row in STATES');
  return names.map((n) => STATES.find((s) => s.view === n));
}

// Shows the view and waits for it to be drawn (`attached`: to be in the
// page, drawn or squeezed out of sight).
export async function showView(page, state, wait = 'visible') {
  await nav(page, state.view);
  await state.ready(page).first().waitFor({ state: wait });
}

// The dialogs of the source, by name (`dialogNames.mjs`).
export const DIALOG_NAMES = [...dialogSource().names.keys()];

const dialogOf = (name) => `[data-dialog="${name}"]`;

// Waits until the page has had every answer it asked for (and has drawn
// them), and nothing moves: a dialog that asks the back end first (a
// deletion's preview) is measured once it says what it asked.
export async function quiet(page) {
  await calm(page);
  await settled(page);
}

// The marks of the openers drawn now inside `within`, one per mark not
// walked yet.
async function marksIn(page, within, walked) {
  const marks = await page
    .locator(within)
    .locator('[data-opens]')
    .evaluateAll((els) =>
      els.filter((el) => el.checkVisibility() && !el.disabled).map((el) => el.getAttribute('data-opens')),
    );
  return [...new Set(marks)].filter((m) => !walked.has(m));
}

// Opens the dialog of a mark from its first opener inside `within`.
function markedBox(mark, within) {
  const name = mark.split(':')[0];
  return {
    name: `${name}${mark.includes(':') ? ` (${mark.split(':')[1]})` : ''}`,
    dialog: name,
    scope: dialogOf(name),
    open: (page) =>
      page.locator(within).locator(`[data-opens="${mark}"]`).filter({ visible: true }).first().click(),
    shown: (page) => page.locator(dialogOf(name)),
  };
}

// Walks every box the view shown now opens, each opened once: the dialogs
// and panels of its marked openers (and those marked inside them, over
// them), its other states (`more`), the dialogs of `DIALOG_SEEDS` opened in
// it, then its popovers. `visit(box)` looks at each while it is open; a
// box that does not open is a finding (answered, one line each), and the
// walk goes on. `walk` is shared by every view of one pass: a dialog opened
// from two views is walked once, and `walk.seen` holds every dialog opened.
export async function walkBoxes(page, state, walk, visit, { popovers = true } = {}) {
  const failures = [];
  walk.state = state;
  const attempt = async (box, inside) => {
    try {
      await box.open(page);
      await box.shown(page).last().waitFor();
    } catch (e) {
      failures.push(`${box.name}: does not open: ${e.message.split('\n')[0]}`);
      await page.keyboard.press('Escape');
      return false;
    }
    if (box.dialog) walk.seen.add(box.dialog);
    await quiet(page);
    await visit(box);
    if (inside) await inside();
    if (box.stays) return true;
    if (box.close) await box.close(page, walk.kit);
    else {
      // A panel turned to another of its forms goes back to the first one
      // at an Escape, and closes at the next.
      for (let i = 0; i < 3 && (await box.shown(page).first().isVisible()); i++) {
        await page.keyboard.press('Escape');
        await drawn(page);
      }
    }
    await box
      .shown(page)
      .first()
      .waitFor({ state: 'detached' })
      .catch(() => failures.push(`${box.name}: does not close`));
    return true;
  };
  // A dialog's own openers: each opened over it, then closed again.
  const nested = async (box) => {
    // Those that turn the panel to another of its forms come last: the
    // others are still drawn until then.
    const marks = await marksIn(page, box.scope, walk.walked);
    const turns = (mark) => mark.split(':')[0] === box.dialog;
    for (const mark of [...marks.filter((m) => !turns(m)), ...marks.filter(turns)]) {
      walk.walked.add(mark);
      if (!(await box.shown(page).first().isVisible())) await attempt(box);
      const child = markedBox(mark, box.scope);
      // A control that turns the panel it is in to another of its forms
      // leaves it open: the panel's own close takes it away.
      if (child.dialog === box.dialog) await attempt({ ...child, stays: true });
      else await attempt({ ...child, close: async (p) => p.keyboard.press('Escape') });
    }
  };
  await state.prepare?.(page);
  for (const mark of await marksIn(page, 'body', walk.walked)) {
    walk.walked.add(mark);
    const box = markedBox(mark, 'body');
    await attempt(box, () => nested(box));
    await state.prepare?.(page).catch(() => {});
  }
  for (const box of state.more ?? []) await attempt({ scope: 'open', ...box });
  for (const [name, seed] of Object.entries(DIALOG_SEEDS)) {
    if (seed.view !== state.view || walk.seen.has(name)) continue;
    await attempt({
      name,
      dialog: name,
      scope: dialogOf(name),
      open: (p) => seed.open(p, walk.kit),
      shown: (p) => p.locator(dialogOf(name)),
      close: seed.close,
    });
    await showView(page, state, 'attached');
  }
  if (popovers) for (const box of await popoversOn(page)) await attempt(box);
  return failures;
}

// What one pass over the views shares: the marks walked, the dialogs seen,
// and the kit the seeds bring their states with.
export function newWalk(page) {
  const walk = { walked: new Set(), seen: new Set() };
  walk.kit = {
    stubbed: async (answers, show = true) => {
      const handler = async (route) => {
        const { name } = JSON.parse(route.request().postData() ?? '{}');
        if (!Object.hasOwn(answers, name)) return route.fallback();
        const value = answers[name];
        await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
      };
      await page.route('**/__merivane/invoke', handler);
      await page.reload();
      if (show) await showView(page, walk.state, 'attached');
      return async () => {
        await page.unroute('**/__merivane/invoke', handler);
        await page.reload();
        await showView(page, walk.state, 'attached');
      };
    },
  };
  return walk;
}

// A line for each dialog of the source a pass did not open.
export const dialogsNotSeen = (walk) =>
  DIALOG_NAMES.filter((n) => !walk.seen.has(n)).map(
    (n) => `the dialog "${n}" was not opened: mark a control that opens it, or give it a seed step`,
  );

// Opens a box (one of `popoversOn`) and waits for it.
export async function openBox(page, box) {
  await box.open(page);
  await box.shown(page).first().waitFor();
}

export async function closeBox(page, box) {
  if (box.close) await box.close(page);
  else await page.keyboard.press('Escape');
  await box.shown(page).first().waitFor({ state: 'detached' });
}

// Switches the theme preference and draws the page again in it.
export async function useTheme(page, theme) {
  await page.evaluate((id) => localStorage.setItem('merivane_theme', id), theme);
  await page.reload();
  await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' });
}

// Waits until nothing moves: a panel sliding in is still half transparent (a
// spinner turns for ever and changes no colour).
export const settled = (page) =>
  page.waitForFunction(() =>
    document
      .getAnimations()
      .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
  );

// Where a page-wide check looks: the whole page, or the open dialog only
// (a dialog found by its name is looked at by its own selector).
export const SCOPES = { view: 'body', open: '[role="dialog"], [role="alertdialog"]' };
export const scopeOf = (box) => SCOPES[box.scope] ?? box.scope;

// Opens the walk's plan (with an update on offer, so its notice is drawn too)
// and hands `body` the page, the sidebar's states and the app.
export async function walkPage(t, body) {
  const app = await openApp(t, {
    seed,
    beforeGoto: async (page) => {
      await watchWaits(page);
      await stubCommands(page, { check_for_update: { version: '9.9.0', highlights: ['Faster'] } });
    },
  });
  await run(app, async (page) => body(page, await statesOfSidebar(page), app));
}

// Runs in the page: each control of a field marked "*" that does not say it
// is required to assistive technology, and each "*" mark read out in a
// name, one line each. A text field, drop-down
// or box with a required state carries it (aria-required or required); a
// control with no such state (a month picker's button) says "required" in its
// name or description. The controls of a field are those its label names.
export function unmarkedRequired() {
  const textOf = (ids) =>
    (ids ?? '')
      .split(/\s+/)
      .map((id) => (id ? (document.getElementById(id)?.textContent ?? '') : ''))
      .join(' ');
  const STATEFUL = 'input, select, textarea, [role="combobox"], [role="textbox"], [role="spinbutton"]';
  const problems = [];
  for (const mark of document.querySelectorAll('.field-required')) {
    if (!mark.checkVisibility()) continue;
    const field = mark.closest('.field');
    const label = field?.querySelector('.field-label');
    const name = label?.textContent.trim() ?? mark.parentElement.textContent.trim();
    // A set of choices is named as a group: its controls are its own radios.
    const group = label && (field.getAttribute('aria-labelledby') ?? '').split(/\s+/).includes(label.id);
    const named = !label
      ? []
      : group
        ? [...field.querySelectorAll('input[type="radio"]')].filter((el) => el.closest('.field') === field)
        : [...field.querySelectorAll('*')].filter(
            (el) =>
              (label.htmlFor && el.id === label.htmlFor) ||
              (el.getAttribute('aria-labelledby') ?? '').split(/\s+/).includes(label.id),
          );
    // The mark is drawn for the eye; read out, it would be "star" in the
    // name of every control the label names.
    if (!mark.closest('[aria-hidden="true"]')) problems.push(`"${name}" reads its "*" mark in its name`);
    if (named.length === 0) problems.push(`"${name}" is marked required but names no control`);
    for (const el of named) {
      const says = el.matches(STATEFUL)
        ? el.required || el.getAttribute('aria-required') === 'true'
        : /\brequired\b/i.test(
            `${el.getAttribute('aria-label') ?? textOf(el.getAttribute('aria-labelledby'))} ${textOf(el.getAttribute('aria-describedby'))}`,
          );
      if (!says) problems.push(`"${name}" is marked required but its ${el.localName} does not say so`);
    }
  }
  return problems;
}
