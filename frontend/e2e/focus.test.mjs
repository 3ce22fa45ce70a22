// Where the keyboard is while panels and dialogs open and close: Tab stays in
// an open panel, a dialog gives the focus back to what opened it (inside its
// panel when a panel opened it), Escape closes a popover and gives the focus
// back to its control, and a save leaves it on the saved row or the button
// that opened the form, never on the page's body.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cmd,
  dropTyped,
  monthName,
  openApp,
  run,
  screenshot,
  seedMinimumVisa,
  thisMonth,
} from './fixture.mjs';
import { calm, watchWaits } from './calm.mjs';
import { newWalk, openBox, popoversOn, showView, walkBoxes, walkPage } from './walk.mjs';

function seed(plan) {
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 2500 },
  });
  cmd(plan, 'create_account', { body: { name: 'Savings', type: 'savings', current_balance: 1000 } });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  cmd(plan, 'create_bill', {
    body: { label: 'Rent', default_amount: 1500, frequency: 'monthly', start_month: thisMonth() },
  });
}

// The focused element, named as a person would: its role's text and whether
// it sits in the open panel or dialog named.
const focusOf = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { name: 'body', inside: null };
    const box = el.closest('[role="dialog"]');
    const name = (el.getAttribute('aria-label') || el.innerText || el.tagName).trim().slice(0, 40);
    return {
      name,
      inside: box
        ? box.getAttribute('aria-labelledby') &&
          document.getElementById(box.getAttribute('aria-labelledby')).innerText
        : null,
    };
  });

const view = (page, name) =>
  page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: new RegExp(name) })
    .click();

test('Tab stays in an open panel, and a dialog opened in it gives the focus back there', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    await view(page, 'Bills');
    await page.getByRole('row', { name: 'Edit Rent' }).click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    await panel.getByRole('button', { name: 'Delete…' }).waitFor();

    // Round the panel twice over: never once behind the backdrop.
    const seen = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      seen.push(await focusOf(page));
    }
    assert.deepEqual(
      seen.filter((f) => f.inside === null).map((f) => f.name),
      [],
      'Tab left the panel',
    );
    await page.keyboard.press('Shift+Tab');
    assert.notEqual((await focusOf(page)).inside, null, 'Shift+Tab left the panel');
    // Whatever holds the focus behind the backdrop, Tab comes into the panel.
    for (const key of ['Tab', 'Shift+Tab']) {
      await page.evaluate(() => document.querySelector('nav.sidebar button').focus());
      await page.keyboard.press(key);
      assert.equal((await focusOf(page)).inside, 'Edit bill', `${key} from the sidebar`);
    }

    for (const close of ['Cancel', 'Escape']) {
      await panel.getByRole('button', { name: 'Delete…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Delete "Rent"?' });
      await dialog.getByRole('button', { name: 'Cancel' }).waitFor();
      if (close === 'Cancel') await dialog.getByRole('button', { name: 'Cancel' }).click();
      else await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement?.textContent === 'Delete…');
      assert.equal(await panel.count(), 1, 'the panel is still open');
    }
    await screenshot(app, 'focus-bills-delete-cancelled');
  });
});

test('after a save the focus is on the saved row or the button that opened the form', async (t) => {
  const app = await openApp(t, { seed });
  await run(app, async (page) => {
    // Transfers: a new transfer.
    await view(page, 'Transfers');
    await page.getByRole('button', { name: 'Add transfer' }).first().click();
    const panel = page.getByRole('dialog', { name: 'New transfer' });
    await panel.getByRole('button', { name: 'Every month' }).click();
    await panel.getByLabel('From *', { exact: true }).selectOption({ label: 'Everyday' });
    await panel.getByLabel('To *', { exact: true }).selectOption({ label: 'Savings' });
    await panel.getByLabel('Amount *', { exact: true }).fill('200');
    await panel.getByRole('button', { name: 'Add transfer' }).click();
    await page.getByText('Transfer added').waitFor();
    await page.waitForFunction(
      () => document.activeElement !== document.body && document.activeElement !== null,
    );
    const afterTransfer = await focusOf(page);
    assert.match(afterTransfer.name, /Add transfer|To Savings/);
    await screenshot(app, 'focus-transfer-saved');

    // The Dashboard's quick balance update.
    await view(page, 'Dashboard');
    const tile = page.getByTitle('Click to update Everyday');
    await tile.click();
    const dialog = page.getByRole('dialog', { name: 'Update Everyday' });
    await dialog.getByLabel('Current balance').fill('2600');
    await dialog.getByLabel('Current balance').press('Enter');
    await page.getByText('Everyday updated to $2,600.00').waitFor();
    await page.waitForFunction(
      () => document.activeElement !== document.body && document.activeElement !== null,
    );
    assert.equal(
      await page.evaluate(() => document.activeElement?.getAttribute('title')),
      'Click to update Everyday',
    );
  });
});

// Where the focus is once the page has settled after an action: the element
// and whether it is in the sidebar or in the modal box on top.
const placeOf = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const boxes = document.querySelectorAll('[aria-modal="true"]');
    const top = boxes.length > 0 ? boxes[boxes.length - 1] : null;
    if (!el || el === document.body) return { name: 'body', sidebar: false, inBox: false, box: !!top };
    return {
      name: (el.getAttribute('aria-label') || el.labels?.[0]?.innerText || el.innerText || el.tagName)
        .trim()
        .slice(0, 40),
      sidebar: el.closest('nav.sidebar') !== null,
      inBox: top !== null && top.contains(el),
      box: top !== null,
    };
  });

// Waits until the focus has left the body and the page is calm (the focus
// it puts back once a list is drawn again is put back by then), then
// answers where it is now and after one Tab. A focus that never leaves the
// body is a fault the check reports once the wait gives up.
async function settledFocus(page) {
  await page
    .waitForFunction(() => document.activeElement && document.activeElement !== document.body)
    .catch(() => {});
  await calm(page);
  const now = await placeOf(page);
  await page.keyboard.press('Tab');
  const next = await placeOf(page);
  await page.keyboard.press('Shift+Tab');
  return { now, next };
}

// The sound place: never the body nor the sidebar; inside the box on top
// while one is open (also after Tab); on `at` when a case names it.
function misplaced({ now, next }, at) {
  const faults = [];
  if (now.name === 'body') faults.push('focus on the body');
  if (now.sidebar) faults.push(`focus in the sidebar (${now.name})`);
  if (now.box && !now.inBox) faults.push(`focus outside the open box (${now.name})`);
  // Tab past the page's last control leaves the page (the body, here).
  if (next.sidebar || (next.box && !next.inBox))
    faults.push(
      `Tab from "${now.name}" went to ${next.sidebar ? 'the sidebar' : 'behind the box'} (${next.name})`,
    );
  if (at && now.name !== 'body' && !at.test(now.name)) faults.push(`focus on "${now.name}", not ${at}`);
  return faults;
}

function busySeed(plan) {
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 4000 },
  });
  cmd(plan, 'create_account', { body: { name: 'Spare', type: 'savings', current_balance: 0 } });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  seedMinimumVisa(plan, everyday);
  const bill = (label, amount, more = {}) =>
    cmd(plan, 'create_bill', {
      body: {
        label,
        default_amount: amount,
        frequency: 'monthly',
        start_month: thisMonth(),
        pay_from_account_id: everyday.id,
        ...more,
      },
    });
  bill('Rent', 1500);
  bill('Phone', 60);
  bill('Groceries', 400, { is_envelope: 1 });
  bill('Water', 90, { is_seasonal: 1 });
}

const openView = async (page, name) => {
  await view(page, name);
  await page.locator('main.content h1').waitFor();
};

// Each action that used to leave the focus on the body, in the sidebar or
// behind an open panel. They run in order on one plan.
const LOST_FOCUS_CASES = [
  {
    name: 'saving a seasonal month',
    // The panel saves every month with its one Save, which keeps the focus.
    at: /August|Save amounts/,
    act: async (page) => {
      await openView(page, 'Bills');
      await page
        .getByRole('row', { name: 'Edit Water' })
        .getByRole('button', { name: 'Seasonal amounts' })
        .click();
      const panel = page.getByRole('dialog', { name: 'Seasonal amounts — Water' });
      await panel.getByLabel('August amount').fill('110');
      await panel.getByRole('button', { name: 'Save amounts' }).click();
      await page.getByText('August override saved').waitFor();
    },
    after: async (page) => page.keyboard.press('Escape'),
  },
  {
    name: 'picking a month in a panel',
    at: /Start month|\d{4}/,
    act: async (page) => {
      await page.getByRole('button', { name: 'Add bill' }).first().click();
      const panel = page.getByRole('dialog', { name: 'New bill' });
      await panel.getByLabel('Start month').click();
      await panel.getByRole('button', { name: 'Nov', exact: true }).click();
    },
  },
  {
    name: 'a refused new bill',
    at: /Save bill|Amount/,
    act: async (page) => {
      const panel = page.getByRole('dialog', { name: 'New bill' });
      await panel.getByLabel('Label').fill('Gym');
      await panel.getByLabel('Amount').fill('-20');
      const notYet = panel.getByRole('radio', { name: 'Not yet' });
      if ((await notYet.count()) > 0) await notYet.check();
      await panel.getByRole('button', { name: 'Save bill' }).click();
      await panel.getByText(/minus/).first().waitFor();
    },
    // The refused label and amount were never saved: closing asks first.
    after: async (page) => {
      await page.keyboard.press('Escape');
      await dropTyped(page);
    },
  },
  {
    name: 'saving a Cash Flow month editor',
    at: /Rent/,
    act: async (page) => {
      await openView(page, 'Cash Flow');
      await page.getByRole('button', { name: /^Rent/ }).click();
      const panel = page.getByRole('dialog', { name: 'Edit bill' });
      await panel.getByLabel(`${monthName(thisMonth())} amount`).fill('1600');
      await panel.getByRole('radio', { name: /only/ }).check();
      await panel.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByText('Changes saved').waitFor();
    },
  },
  {
    name: "Space on a row's tick",
    at: /Phone/,
    act: async (page) => {
      await page.getByRole('button', { name: 'Mark complete: Phone' }).focus();
      await page.keyboard.press('Space');
      await page.getByRole('button', { name: 'Mark incomplete: Phone' }).waitFor();
    },
  },
  {
    name: 'adding a spending entry',
    at: /Amount spent/,
    act: async (page) => {
      await page.getByRole('button', { name: /^Groceries/ }).click();
      const panel = page.getByRole('dialog', { name: 'Groceries — Spending' });
      await panel.getByLabel('Amount spent').fill('25');
      await panel.getByRole('button', { name: '+ Add' }).click();
      await panel.getByText('$25.00 spent').waitFor();
    },
    after: async (page) => page.keyboard.press('Escape'),
  },
  {
    name: 'Close… an account',
    act: async (page) => {
      await openView(page, 'Accounts');
      await page.getByRole('row', { name: /Spare/ }).getByRole('button', { name: 'Close…' }).click();
      await page
        .getByRole('dialog', { name: 'Close "Spare"' })
        .getByRole('button', { name: 'Close account' })
        .click();
      await page.getByText('Spare is closed. Its history stays.').waitFor();
    },
  },
  {
    name: 'Reopen an account',
    act: async (page) => {
      await page.getByRole('button', { name: 'Reopen' }).click();
      await page.getByText('Spare is open again. Update its balance on the Dashboard.').waitFor();
    },
  },
  {
    name: "Prune's Preview",
    at: /Preview/,
    act: async (page) => {
      await openView(page, 'Prune');
      await page.getByRole('button', { name: 'Preview', exact: true }).click();
      await page.getByText('Payoff timeline').waitFor();
    },
  },
  {
    name: "Prune's apply",
    at: /apply/i,
    act: async (page) => {
      await page.getByRole('button', { name: /Apply strategy/ }).click();
      await page.getByRole('button', { name: /Re-apply strategy/ }).waitFor();
    },
  },
  {
    name: 'Zareruz "+ New" then Enter',
    at: /\+ New|Retire 2030/,
    act: async (page) => {
      await openView(page, 'Zareruz');
      await page.getByRole('button', { name: '+ New' }).focus();
      await page.keyboard.press('Enter');
      await page.keyboard.type('Retire 2030');
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Retire 2030' }).waitFor();
    },
  },
  {
    name: 'Enter on the Dashboard chart',
    at: /Cash Flow/,
    act: async (page) => {
      await openView(page, 'Dashboard');
      await page.getByRole('img', { name: 'Projection chart' }).focus();
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();
    },
  },
  {
    name: 'a refused Settings save',
    at: /Calculate until/,
    act: async (page) => {
      await openView(page, 'Settings');
      await page.getByLabel('Calculate into the future for…').selectOption('custom');
      const year = page.getByLabel('Calculate until…');
      await year.fill(String(new Date().getFullYear() - 6));
      await page.getByRole('button', { name: 'Save settings' }).click();
      // The refusal stands under the year, which is marked as refused.
      await page.locator('input[aria-invalid="true"]').and(year).waitFor();
    },
  },
];

test('the focus never falls to the body and never leaves an open box', async (t) => {
  const app = await openApp(t, { seed: busySeed, beforeGoto: watchWaits });
  await run(app, async (page) => {
    const faults = {};
    for (const c of LOST_FOCUS_CASES) {
      await c.act(page);
      const found = misplaced(await settledFocus(page), c.at);
      if (found.length > 0) faults[c.name] = found;
      if (c.name === 'saving a seasonal month') await screenshot(app, 'focus-seasonal-saved');
      if (c.after) await c.after(page);
    }
    assert.deepEqual(faults, {});
  });
});

test("the welcome page's first step leaves the focus on the Accounts view", async (t) => {
  const app = await openApp(t, { beforeGoto: watchWaits });
  await run(app, async (page) => {
    await page.getByRole('button', { name: 'Add your first account' }).click();
    await page.getByRole('heading', { name: 'Accounts', exact: true }).waitFor();
    assert.deepEqual(misplaced(await settledFocus(page), /Accounts/), []);
  });
});

test('a panel closed by a click on its backdrop gives the focus back to what opened it', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 900 } });
    },
  });
  await run(app, async (page) => {
    const nav = page.getByRole('navigation', { name: 'Views' });
    // Each panel, the view it is in and the control that opens it.
    const panels = [
      ['Bills', 'Regular bills', page.getByRole('button', { name: /Add bill/ }), 'New bill'],
      ['Accounts', 'Accounts', page.getByRole('row', { name: 'Edit Everyday' }), 'Edit account'],
    ];
    for (const [view, heading, opener, title] of panels) {
      await nav.getByRole('button', { name: view }).click();
      await page.getByRole('heading', { name: heading, exact: true }).waitFor();
      await opener.click();
      const panel = page.getByRole('dialog', { name: title });
      await panel.waitFor();
      // The backdrop's far left, beside the panel.
      await page.mouse.click(5, 400);
      await panel.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.activeElement !== document.body);
      assert.equal(await opener.evaluate((el) => el === document.activeElement), true, `${title}: focus`);
    }
  });
});

test('Escape closes every popover the walk opens and gives the focus back to its control', async (t) => {
  await walkPage(t, async (page, states) => {
    const faults = [];
    // Where the focus is when Escape is pressed: on a box or button inside
    // the popover, or still on the control that opened it.
    const FROM = {
      'inside the popover': (page, box) => box.shown(page).locator('input, button').first().focus(),
      'on its control': (page, box) => box.control(page).focus(),
    };
    const escapeEach = async (where, popovers) => {
      for (const box of popovers) {
        const control = box.control(page);
        for (const [from, focus] of Object.entries(FROM)) {
          await openBox(page, box);
          await focus(page, box);
          await page.keyboard.press('Escape');
          // The press is handled as it lands: one frame later the page shows
          // what it did.
          const after = await control.evaluate(
            (el) =>
              new Promise((done) =>
                requestAnimationFrame(() =>
                  done({
                    open: el.getAttribute('aria-expanded') === 'true',
                    back: document.activeElement === el,
                    focus:
                      document.activeElement?.getAttribute('aria-label') ??
                      document.activeElement?.className ??
                      document.activeElement?.localName,
                  }),
                ),
              ),
          );
          const at = `${where}, ${box.name}, Escape with the focus ${from}`;
          if (after.open) {
            faults.push(`${at}: the popover stays open`);
            await box.close(page);
          } else if (!after.back) faults.push(`${at}: the focus is on ${after.focus}`);
        }
      }
    };
    for (const state of states) {
      await showView(page, state);
      const walk = newWalk(page);
      await escapeEach(state.view, await popoversOn(page));
      // The popovers of each dialog and panel the walk opens: the
      // calendars of its month fields.
      const failures = await walkBoxes(
        page,
        state,
        walk,
        async (box) => {
          if (box.scope === 'view') return;
          await escapeEach(`${state.view}, ${box.name}`, await popoversOn(page, box.scope));
        },
        { popovers: false },
      );
      faults.push(...failures.map((f) => `${state.view}, ${f}`));
    }
    assert.deepEqual(faults, []);
  });
});
