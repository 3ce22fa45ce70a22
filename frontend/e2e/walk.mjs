// The plan and the walk the page-wide checks share (axe, contrast, reflow):
// a plan with something in every list, and for each view of the sidebar how
// to see it drawn and how to open one of its dialogs or panels.
import assert from 'node:assert/strict';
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
  cmd(plan, 'create_income_stream', {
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
  cmd(plan, 'create_sandbox', { body: { label: 'Move abroad' } });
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

// Each view: what shows it is drawn, then how one of its dialogs or panels
// opens and what shows it is open; `shot` keeps a screenshot of the view or
// of the open panel, to look at the colours in both themes. `more` lists
// other boxes the view opens (a form refusing a blank save, an edit in
// place), each walked like the first: `scope` says whether the whole page or
// the dialog alone is looked at, `close` how it goes away (Escape if not
// given). The view's popovers are found on the page and walked after them.
export const STATES = [
  {
    view: 'Dashboard',
    shot: 'view',
    ready: (page) => page.getByRole('table').first(),
    open: (page) => page.getByTitle('Click to update Everyday Checking').click(),
    shown: (page) => page.getByRole('dialog', { name: 'Update Everyday Checking' }),
  },
  {
    view: 'Cash Flow',
    shot: 'view',
    ready: (page) => page.getByText('Groceries').first(),
    open: (page) => page.getByTitle('Click to edit').filter({ hasText: 'Groceries' }).click(),
    shown: (page) => page.getByRole('dialog'),
    more: [
      {
        name: 'pay a different amount',
        // Offered on a card's payment.
        open: (page) =>
          page
            .getByRole('button', { name: /^Pay a different amount this month: / })
            .first()
            .click(),
        shown: (page) => page.getByRole('dialog'),
      },
    ],
  },
  {
    view: 'Accounts',
    ready: (page) => page.getByRole('row', { name: /Visa/ }),
    open: (page) => page.getByRole('button', { name: /Add account/ }).click(),
    shown: (page) => page.getByRole('dialog'),
  },
  {
    view: 'Income',
    ready: (page) => page.getByRole('row', { name: /Salary/ }),
    open: (page) => page.getByRole('row', { name: 'Edit Salary' }).click(),
    shown: (page) => page.getByRole('dialog'),
    more: [
      {
        name: 'add stream',
        open: (page) => page.getByRole('button', { name: /Add stream/ }).click(),
        shown: (page) => page.getByRole('dialog'),
      },
    ],
  },
  {
    view: 'Bills',
    shot: 'open',
    ready: (page) => page.getByRole('row', { name: /Rent/ }),
    open: (page) => page.getByRole('row', { name: 'Edit Rent' }).click(),
    shown: (page) => page.getByRole('dialog'),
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
    open: (page) => page.getByRole('row', { name: 'Edit To savings' }).click(),
    shown: (page) => page.getByRole('dialog'),
  },
  {
    view: 'Events',
    ready: (page) => page.getByRole('button', { name: 'Delete Tax refund' }),
    open: (page) => page.getByRole('button', { name: 'Delete Tax refund' }).click(),
    // Its Delete button is held back until the forecast's answer is in.
    shown: (page) => page.getByRole('dialog').locator('button.btn-danger:enabled'),
  },
  {
    view: 'Prune',
    ready: (page) => page.getByRole('button', { name: 'Preview' }),
    open: async (page) => {
      await page.getByLabel('Monthly debt budget').fill('400');
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.getByText('Payoff timeline').waitFor();
      await page.getByRole('button', { name: 'Apply strategy' }).click();
    },
    shown: (page) => page.getByRole('dialog'),
  },
  {
    view: 'Zareruz',
    // Its chart comes once the sessions are projected.
    ready: (page) => page.getByRole('img', { name: 'Compare Plans chart' }),
    open: async (page) => {
      await chooseSession(page);
      await page.getByRole('button', { name: 'Add: Stop existing income' }).click();
    },
    shown: (page) => page.getByRole('dialog', { name: 'Stop income stream' }),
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
    open: (page) => page.getByRole('button', { name: 'Check now' }).click(),
    shown: (page) => page.getByRole('dialog'),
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

// The boxes the view shown now opens: its first dialog or panel, then the
// others, then its popovers.
export const boxesOf = async (page, state) => [
  { name: 'open', scope: 'open', open: state.open, shown: state.shown },
  ...(state.more ?? []).map((box) => ({ scope: 'open', ...box })),
  ...(await popoversOn(page)),
];

// Opens a box (a state's first, or one of `boxesOf`) and waits for it.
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

// Where a page-wide check looks: the whole page, or the open dialog only.
export const SCOPES = { view: 'body', open: '[role="dialog"], [role="alertdialog"]' };

// Opens the walk's plan (with an update on offer, so its notice is drawn too)
// and hands `body` the page, the sidebar's states and the app.
export async function walkPage(t, body) {
  const app = await openApp(t, {
    seed,
    beforeGoto: (page) =>
      stubCommands(page, { check_for_update: { version: '9.9.0', highlights: ['Faster'] } }),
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
    const named = label
      ? [...field.querySelectorAll('*')].filter(
          (el) =>
            (label.htmlFor && el.id === label.htmlFor) ||
            (el.getAttribute('aria-labelledby') ?? '').split(/\s+/).includes(label.id),
        )
      : [];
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
