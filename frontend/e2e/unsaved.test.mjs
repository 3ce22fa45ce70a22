// Nothing typed is dropped without asking. Every registered form the page
// draws in a panel or dialog is opened on one plan, a value typed in its
// field, and the box closed each way it offers (its Cancel, Done or Skip
// button, Escape, the backdrop, ✕): each asks first, and going back keeps the
// value. Without anything typed the box closes at once. Every registered form
// drawn on a view itself is typed in, field by field, and the view left for
// another: that asks too. The forms come from the page's own registry and the
// views from its sidebar, so a form registered later must have an opener
// below or the first test fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { cmd, openApp, run, seedEveryday, sql, thisMonth, waitFor } from './fixture.mjs';
import { nav, seed as seedWalk, settled, unmarkedRequired } from './walk.mjs';

const registry = JSON.parse(
  fs.readFileSync(new URL('../src/common/fieldRegistry.json', import.meta.url), 'utf8'),
);

const QUESTION = 'Close without saving what you typed?';
const LEAVE_QUESTION = 'Leave this view without saving what you typed?';
const TYPED = '4321';

// Forms drawn on their view rather than in a box, as the registry says: what
// brings their fields up once the view is shown.
const ON_VIEW_OPENERS = {
  'Prune budget': async () => {},
  Settings: (page) => page.getByLabel('Calculate into the future for…').selectOption('custom'),
};
const ON_VIEW = new Set(registry.forms.filter((f) => f.view).map((f) => f.form));
// Forms no control of the page opens (the Accounts view draws the card payment
// bill's panel, but nothing sets it open).
const NO_DOOR = new Set(['Card payment bill']);

const byLabel = (box, label) =>
  box.getByLabel(new RegExp(`^${label.replace(/[.*+?^$()|[\]\\/]/g, '\\$&')}( \\*)?$`)).first();
const dialog = (page, name) => page.getByRole('dialog', { name, exact: true });

// The walk's plan, with a seasonal bill and an expense planned this month.
function seed(plan) {
  seedWalk(plan);
  const everyday = cmd(plan, 'list_accounts', {}).find((a) => a.name === 'Everyday Checking');
  cmd(plan, 'create_bill', {
    body: {
      label: 'Water',
      default_amount: 60,
      frequency: 'monthly',
      start_month: thisMonth(),
      is_seasonal: 1,
      pay_from_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_one_time_expense', {
    body: { label: 'Trip', amount: 600, planned_month: thisMonth(), pay_from_account_id: everyday.id },
  });
}

const cashFlowRow = (page, text) => page.getByTitle('Click to edit').filter({ hasText: text }).first();

// How to open each registered form: `view` (as the sidebar names it), `open`
// answers the box, `field` its typed field, `cancel` the name of its button
// that closes without saving.
const OPENERS = {
  'New account': {
    view: 'Accounts',
    async open(page) {
      await page.getByRole('button', { name: /Add account/ }).click();
      return dialog(page, 'New account');
    },
    field: (box) => box.getByLabel('Account name'),
  },
  'Card set-up': {
    view: 'Accounts',
    async open(page) {
      await page.getByRole('button', { name: /Add account/ }).click();
      const box = dialog(page, 'New account');
      await box.getByLabel('Type').selectOption('credit_card');
      await box.getByText('Minimum payment', { exact: true }).click();
      return box;
    },
    field: (box) => byLabel(box, 'Current balance'),
  },
  'Edit account': {
    view: 'Accounts',
    async open(page) {
      await page.getByRole('row', { name: 'Edit Everyday Checking', exact: true }).click();
      return dialog(page, 'Edit account');
    },
    field: (box) => byLabel(box, 'Current balance'),
  },
  'Update balance': {
    view: 'Accounts',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Everyday Checking', exact: true })
        .getByRole('button', { name: 'Update balance', exact: true })
        .click();
      return dialog(page, 'Update balance');
    },
    field: (box) => byLabel(box, 'Current balance'),
  },
  'Change mode': {
    view: 'Accounts',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Visa', exact: true })
        .getByRole('button', { name: 'Change mode', exact: true })
        .click();
      const box = dialog(page, 'Change payment mode');
      await box.getByLabel('Payment mode').selectOption('fixed');
      return box;
    },
    field: (box) => byLabel(box, 'Fixed monthly payment'),
  },
  Statement: {
    view: 'Accounts',
    async open(page) {
      await page.getByRole('button', { name: /Add account/ }).click();
      const box = dialog(page, 'New account');
      await box.getByLabel('Account name').fill(`Full ${Date.now()}`);
      await box.getByLabel('Type').selectOption('credit_card');
      await box.getByText('Pay it off each month', { exact: true }).click();
      await byLabel(box, 'Current balance').fill('500');
      await box.getByLabel(/^Autopay from/).selectOption({ label: 'Everyday Checking' });
      await box.getByRole('button', { name: /^Add card/ }).click();
      return dialog(page, 'Statement setup');
    },
    field: (box) => box.getByRole('textbox').first(),
    cancel: 'Skip for now',
  },
  'Quick balance update': {
    view: 'Dashboard',
    async open(page) {
      await page.getByTitle('Click to update Everyday Checking').click();
      return dialog(page, 'Update Everyday Checking');
    },
    field: (box) => byLabel(box, 'Current balance'),
  },
  Bill: {
    view: 'Bills',
    async open(page) {
      await page.getByRole('row', { name: 'Edit Rent' }).click();
      return dialog(page, 'Edit bill');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
  'Seasonal amounts': {
    view: 'Bills',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Water' })
        .getByRole('button', { name: 'Seasonal amounts' })
        .click();
      return dialog(page, 'Seasonal amounts — Water');
    },
    field: (box) => box.getByRole('textbox').first(),
    // The panel's one Save is its only button: ✕ and Escape close it.
    cancel: null,
  },
  'Income stream': {
    view: 'Income',
    async open(page) {
      await page.getByRole('row', { name: 'Edit Salary' }).click();
      return dialog(page, 'Edit income stream');
    },
    field: (box) => byLabel(box, 'Amount of one paycheck'),
  },
  'Income change': {
    view: 'Income',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Salary' })
        .getByRole('button', { name: 'Adjustments' })
        .click();
      const box = page.getByRole('dialog');
      await box.getByRole('button', { name: /Add/ }).first().click();
      return box;
    },
    field: (box) => byLabel(box, 'New amount, or %'),
  },
  Transfer: {
    view: 'Transfers',
    async open(page) {
      await page.getByRole('row', { name: 'Edit To savings' }).click();
      return dialog(page, 'Edit transfer');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
  'Transfer month': {
    view: 'Cash Flow',
    async open(page) {
      await cashFlowRow(page, 'To savings').click();
      return dialog(page, 'Change this month');
    },
    field: (box) => box.getByRole('textbox').first(),
  },
  'One-time item': {
    view: 'Events',
    async open(page) {
      await page.getByRole('button', { name: 'Edit Trip', exact: true }).click();
      return dialog(page, 'Edit planned expense');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
  Milestone: {
    view: 'Events',
    async open(page) {
      await page.getByRole('button', { name: 'Edit Retire', exact: true }).click();
      return page.getByRole('dialog');
    },
    field: (box) => box.getByLabel('Label', { exact: false }).first(),
  },
  'Cash Flow add': {
    view: 'Cash Flow',
    async open(page) {
      await page
        .getByRole('button', { name: /Add a one-time expense/ })
        .first()
        .click();
      return page.getByRole('dialog');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
  'Cash Flow one-time': {
    view: 'Cash Flow',
    async open(page) {
      await cashFlowRow(page, 'Trip').click();
      return page.getByRole('dialog');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
  'Pay different amount': {
    view: 'Cash Flow',
    async open(page) {
      await page.getByRole('button', { name: /^Pay a different amount this month: Visa/ }).click();
      return page.getByRole('dialog');
    },
    field: (box) => byLabel(box, 'Amount this month'),
    // Its buttons each save; ✕ and Escape close it.
    cancel: null,
  },
  Spending: {
    view: 'Cash Flow',
    async open(page) {
      await cashFlowRow(page, 'Groceries').click();
      return dialog(page, 'Groceries — Spending');
    },
    field: (box) => byLabel(box, 'Amount spent'),
    cancel: 'Done',
  },
  'Bill month': {
    view: 'Cash Flow',
    async open(page) {
      await cashFlowRow(page, 'Rent').click();
      return page.getByRole('dialog');
    },
    field: (box) => box.getByRole('textbox').first(),
  },
  'Paycheck schedule': {
    view: null,
    async open(page) {
      const box = page.getByRole('dialog', { name: 'Please check when your paychecks come' });
      await box.getByText('Every 2 weeks', { exact: true }).click();
      return box;
    },
    field: (box) => box.getByLabel(/^Next payday/),
    typed: '2031-01-03',
    cancel: 'Not now — ask me again next time',
  },
  'Zareruz item': {
    view: 'Zareruz',
    async open(page) {
      await page.getByRole('button', { name: 'Move abroad', exact: true }).last().click();
      await page.getByRole('button', { name: 'Add: Add new expenses' }).click();
      return page.getByRole('dialog');
    },
    field: (box) => byLabel(box, 'Amount'),
  },
};

test('every registered form is walked here or drawn on its view', () => {
  const forms = registry.forms.map((f) => f.form);
  assert.deepEqual(
    forms.filter((f) => !(f in OPENERS) && !NO_DOOR.has(f) && !(ON_VIEW.has(f) && f in ON_VIEW_OPENERS)),
    [],
    'registered forms with no opener',
  );
  assert.deepEqual(
    Object.keys(OPENERS).filter((f) => !forms.includes(f)),
    [],
    'openers for forms the registry does not list',
  );
});

// Each way of closing the open box; `null` when the box has no such way.
function ways(opener) {
  const cancel = opener.cancel === undefined ? 'Cancel' : opener.cancel;
  return [
    ['its close button', cancel && ((box) => box.getByRole('button', { name: cancel, exact: true }).click())],
    ['Escape', (box) => box.page().keyboard.press('Escape')],
    ['the backdrop', (box) => box.page().mouse.click(4, 4)],
    ['✕', (box) => box.locator('.slide-panel-head').getByRole('button', { name: 'Close' }).click()],
  ];
}

async function walkForm(page, name) {
  const opener = OPENERS[name];
  const box = await opener.open(page);
  await box.waitFor();
  const field = opener.field(box);
  const question = dialog(page, QUESTION);
  const panel = (await box.locator('.slide-panel-head').count()) > 0;
  const typed = opener.typed ?? TYPED;
  await field.waitFor();
  // Every field the form marks "*" says so to assistive technology too.
  assert.deepEqual(await page.evaluate(unmarkedRequired), [], `${name}: required fields`);
  await field.fill(typed);
  for (const [way, close] of ways(opener)) {
    if (!close || (way === '✕' && !panel)) continue;
    await close(box);
    await question.waitFor().catch(() => {
      throw new Error(`${name}: closing by ${way} with a value typed does not ask`);
    });
    await question.getByRole('button', { name: 'Cancel', exact: true }).click();
    await question.waitFor({ state: 'detached' });
    assert.equal(await field.inputValue(), typed, `${name}: going back from ${way} keeps what was typed`);
  }
  await page.keyboard.press('Escape');
  await question.getByRole('button', { name: 'Confirm', exact: true }).click();
  // A form opened from a list goes back to the list in the same panel.
  await field.waitFor({ state: 'detached' });
  assert.equal(await question.count(), 0);
}

// Opened again with nothing typed, the box closes at once.
async function closesUntyped(page, name) {
  const opener = OPENERS[name];
  const box = await opener.open(page);
  const field = opener.field(box);
  await field.waitFor();
  await page.keyboard.press('Escape');
  await field.waitFor({ state: 'detached' }).catch(() => {
    throw new Error(`${name}: closed with nothing typed, it still asks or stays open`);
  });
}

const byView = new Map();
for (const [name, opener] of Object.entries(OPENERS)) {
  const list = byView.get(opener.view) ?? [];
  list.push(name);
  byView.set(opener.view, list);
}

for (const [view, names] of byView) {
  test(`${view ?? 'At start-up'}: ${names.join(', ')} ask before dropping a typed value`, async (t) => {
    const app = await openApp(t, {
      seed: (plan) => {
        seed(plan);
        if (view === null) {
          const everyday = cmd(plan, 'list_accounts', {})[0];
          const stream = cmd(plan, 'create_income_stream', {
            body: {
              scenario_id: 1,
              label: 'Twice',
              amount: 1000,
              frequency: 'twice_a_month',
              start_month: thisMonth(),
              deposit_account_id: everyday.id,
            },
          });
          sql(plan, `UPDATE income_streams SET schedule_checked = 0 WHERE id = ${stream.id}`);
        }
      },
    });
    await run(app, async (page) => {
      for (const name of names) {
        if (view !== null) await nav(page, view);
        await walkForm(page, name);
        if (view !== null) {
          await page.keyboard.press('Escape'); // a list the form went back to
          await page.getByRole('dialog').waitFor({ state: 'detached' });
          await closesUntyped(page, name);
        }
      }
    });
  });
}

// Runs in the page: what of the open question a user cannot see or reach,
// one line each. Its title and buttons lie inside the window and are what
// the pointer finds there (not under the sidebar or any other layer), and
// the keyboard is inside it.
function unreachedParts(title) {
  const question = [...document.querySelectorAll('[role="dialog"]')].find(
    (d) => d.querySelector('h2')?.textContent === title,
  );
  if (!question) return ['it is not drawn'];
  const problems = [];
  for (const part of [question.querySelector('h2'), ...question.querySelectorAll('button')]) {
    const r = part.getBoundingClientRect();
    const x = (r.left + r.right) / 2;
    const y = (r.top + r.bottom) / 2;
    const what = `"${part.textContent.trim()}"`;
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth)
      problems.push(`${what} lies outside the window`);
    else if (!part.contains(document.elementFromPoint(x, y)))
      problems.push(`${what} is covered by ${document.elementFromPoint(x, y)?.outerHTML.slice(0, 60)}`);
  }
  if (!question.contains(document.activeElement))
    problems.push(`the keyboard is on ${document.activeElement?.outerHTML.slice(0, 60)}, not in it`);
  return problems;
}

// The windows the sidebar is used in: a wide one, the question answered by
// the pointer, and a 1280 × 800 window at 400 % (320 × 200 px), where the
// sidebar is folded behind its Menu button and opened for each choice, the
// question is taller than the window, and it is first answered from the
// keyboard.
const LEAVE_WINDOWS = [
  { name: '1280 px', width: 1280, height: 800, keys: false },
  { name: '320 × 200 px', width: 320, height: 200, keys: true },
];

// Leaving a view drops what its own fields hold: in each window, for every
// view of the sidebar, each field of each registered form drawn on it is
// typed in and the view left for another. That asks, in sight, above the
// sidebar and with the keyboard in the question; Cancel stays with the text
// as typed, and Confirm leaves. Left again with nothing typed, it leaves at
// once.
test('leaving a view with a typed value on it asks first', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    const sidebar = page.getByRole('navigation', { name: 'Views' });
    const fold = page.locator('button[aria-controls="sidebar"]');
    await sidebar.locator('button[data-view]').first().waitFor({ state: 'attached' });
    const views = await sidebar
      .locator('button[data-view]')
      .evaluateAll((buttons) => buttons.map((b) => b.dataset.view));
    const question = dialog(page, LEAVE_QUESTION);
    const main = page.locator('main.content');
    const walked = [];
    for (const size of LEAVE_WINDOWS) {
      await page.setViewportSize({ width: size.width, height: size.height });
      const go = async (id) => {
        if (await fold.isVisible()) {
          if ((await fold.getAttribute('aria-expanded')) !== 'true') await fold.click();
        }
        await sidebar.locator(`button[data-view="${id}"]`).click();
      };
      // The folded sidebar is hidden (no longer found by its role): its
      // chosen button is marked all the same.
      const shown = (id) =>
        page.locator(`nav button[data-view="${id}"][aria-current="page"]`).waitFor({ state: 'attached' });
      for (const view of views) {
        const other = views.find((v) => v !== view);
        for (const form of registry.forms.filter((f) => f.view === view)) {
          for (const { label } of form.fields) {
            const what = `${size.name}, ${form.form}: ${label}`;
            walked.push(what);
            await go(view);
            await shown(view);
            await ON_VIEW_OPENERS[form.form](page);
            const field = byLabel(main, label);
            await field.fill(TYPED);
            const asks = async () => {
              await go(other);
              await question.waitFor().catch(() => {
                throw new Error(`${what}: leaving the view with a value typed does not ask`);
              });
              await settled(page);
              assert.deepEqual(
                await page.evaluate(unreachedParts, LEAVE_QUESTION),
                [],
                `${what}: the question`,
              );
            };
            await asks();
            if (size.keys) await page.keyboard.press('Enter');
            else await question.getByRole('button', { name: 'Cancel', exact: true }).click();
            await question.waitFor({ state: 'detached' });
            await shown(view);
            assert.equal(await field.inputValue(), TYPED, `${what}: going back keeps what was typed`);
            await asks();
            await question.getByRole('button', { name: 'Confirm', exact: true }).click();
            await shown(other);
            assert.equal(await field.count(), 0, `${what}: confirmed, the view is left`);
            // Nothing typed: the view is left at once.
            await go(view);
            await shown(view);
            await ON_VIEW_OPENERS[form.form](page);
            await byLabel(main, label).waitFor();
            assert.notEqual(await byLabel(main, label).inputValue(), TYPED, `${what}: dropped`);
            await go(other);
            await shown(other);
            assert.equal(await question.count(), 0, `${what}: left with nothing typed, it asks`);
          }
        }
      }
    }
    assert.ok(walked.length > 0, 'the registry names fields drawn on a view');
  });
});

// Leaving the page drops what its forms hold. With "Unsaved gym / 45" typed
// in a new bill, a reload and a closed tab each ask the browser's question
// first: going back keeps the page and what was typed; going on reloads. With
// nothing typed, a reload asks nothing.
test('a reload or a closed tab with a value typed asks first', async (t) => {
  const app = await openApp(t, { seed: seedEveryday });
  await run(app, async (page) => {
    const asked = [];
    let answer = 'dismiss';
    page.on('dialog', (d) => {
      asked.push(d.type());
      void (answer === 'dismiss' ? d.dismiss() : d.accept());
    });
    await nav(page, 'Bills');
    await page.getByRole('button', { name: /Add bill/ }).click();
    const box = dialog(page, 'New bill');
    await byLabel(box, 'Label').pressSequentially('Unsaved gym');
    await byLabel(box, 'Amount').pressSequentially('45');
    const kept = async (after) => {
      assert.equal(await byLabel(box, 'Label').inputValue(), 'Unsaved gym', `${after}: the label stays`);
      assert.equal(await byLabel(box, 'Amount').inputValue(), '45', `${after}: the amount stays`);
    };

    // A dismissed question leaves the reload undone: the reload never ends,
    // so nothing waits for it (it ends with the page).
    void page.reload().catch(() => {});
    await waitFor(() => asked.length === 1, 'the question before a reload');
    assert.deepEqual(asked, ['beforeunload']);
    await kept('after going back from a reload');

    await page.close({ runBeforeUnload: true });
    await waitFor(() => asked.length === 2, 'the question before the tab closes');
    assert.equal(page.isClosed(), false, 'going back keeps the tab open');
    await kept('after going back from closing the tab');

    answer = 'accept';
    await page.reload();
    assert.equal(asked.length, 3, 'the reload asked');
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.equal(await box.count(), 0, 'going on reloads the page');
    await page.reload();
    assert.equal(asked.length, 3, 'with nothing typed a reload asks nothing');
  });
});
