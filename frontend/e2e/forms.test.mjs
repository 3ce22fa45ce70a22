// The forms' own checks through the real back end: a refused value is shown
// under its field and nothing reaches the plan; zero is written without a minus.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { cmd, dropTyped, openApp, query, run, screenshot } from './fixture.mjs';
import { newWalk, scopeOf, showView, walkBoxes, walkPage } from './walk.mjs';

async function openView(page, button, heading) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: button }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
}

// The input's description names the message, the focus is in it.
async function refusedAt(input, message) {
  await input.page().waitForFunction(
    ([el, text]) =>
      (el.getAttribute('aria-describedby') ?? '')
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent)
        .includes(text) && document.activeElement === el,
    [await input.elementHandle(), message],
  );
}

const OUTGO =
  'Type the amount without a minus sign. Merivane already knows that an expense is money going out.';

test('Accounts refuse an empty balance and a minus on a fixed payment, and a paid card owes $0.00', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 1200 } });
      cmd(plan, 'create_account', {
        body: { name: 'Visa', type: 'credit_card', current_balance: 0, cc_payment_type: 'full' },
      });
    },
  });
  await run(app, async (page) => {
    await openView(page, /Accounts/, 'Accounts');
    const visa = page.getByRole('row', { name: /Visa/ });
    assert.equal((await visa.textContent()).includes('−$0.00'), false);
    await visa.getByText('$0.00', { exact: true }).waitFor();
    await screenshot(app, 'forms-accounts-paid-card');

    await page
      .getByRole('row', { name: /Everyday/ })
      .getByRole('button', { name: 'Update balance' })
      .click();
    const panel = page.getByRole('dialog', { name: 'Update balance' });
    const balance = panel.getByLabel('Current balance');
    await balance.fill('');
    await panel.getByRole('button', { name: 'Update balance' }).click();
    await refusedAt(balance, 'Type the balance in the Current balance field.');
    await screenshot(app, 'forms-balance-empty');
    const [everyday] = query(app.plan, "SELECT current_balance FROM accounts WHERE name = 'Everyday'");
    assert.equal(everyday.current_balance, 1200);
    await panel.getByRole('button', { name: 'Cancel' }).click();
    await dropTyped(page);

    await visa.getByRole('button', { name: 'Change mode' }).click();
    const mode = page.getByRole('dialog', { name: 'Change payment mode' });
    await mode.getByLabel('Payment mode').selectOption('fixed');
    const fixed = mode.getByLabel('Fixed monthly payment');
    // A fixed payment pays something: a minus is refused as no payment at all.
    await fixed.fill('-75');
    await mode.getByRole('button', { name: 'Change mode' }).click();
    await refusedAt(
      fixed,
      'You typed “-75”. Type an amount larger than 0 in the Fixed monthly payment field.',
    );
    await screenshot(app, 'forms-mode-minus');
    const [card] = query(app.plan, "SELECT cc_payment_type FROM accounts WHERE name = 'Visa'");
    assert.equal(card.cc_payment_type, 'full');
  });
});

test('Events refuse a blank label under Label, and Cash Flow a minus on a bill month', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 3000 },
      });
      cmd(plan, 'create_bill', {
        body: {
          label: 'Rent',
          default_amount: 1500,
          frequency: 'monthly',
          start_month: '2020-01-01',
          pay_from_account_id: everyday.id,
        },
      });
    },
  });
  await run(app, async (page) => {
    await openView(page, /Events/, 'Income events');
    await page.getByRole('button', { name: 'Add income event' }).click();
    const panel = page.getByRole('dialog', { name: 'New income event' });
    await panel.getByLabel(/^Label/).fill('   ');
    await panel.getByLabel(/^Amount/).fill('400');
    await panel.getByRole('button', { name: 'Save income' }).click();
    await refusedAt(panel.getByLabel(/^Label/), 'Type a short name in the Label field.');
    await screenshot(app, 'forms-events-blank-label');
    assert.deepEqual(query(app.plan, 'SELECT id FROM one_time_income'), []);
    await panel.getByRole('button', { name: 'Cancel' }).click();
    await dropTyped(page);

    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('button', { name: /^Rent/ }).first().click();
    const editor = page.getByRole('dialog');
    const amount = editor.getByLabel(/ amount$/);
    await amount.fill('-50');
    await editor.getByRole('button', { name: 'Save' }).click();
    await refusedAt(amount, `You typed “-50”. ${OUTGO}`);
    await screenshot(app, 'forms-cashflow-bill-minus');
    assert.deepEqual(query(app.plan, 'SELECT id FROM bill_amount_schedule WHERE amount < 0'), []);
  });
});

// The whole plan file as text: a refused save changes none of it.
const planFile = (plan) =>
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', plan.db, '.dump'], { encoding: 'utf8' });

// Every form that takes a schedule paid every two weeks: how to open it
// empty, the name of its save, and the pay date field with its sentence.
const EVERY_TWO_WEEKS = [
  {
    form: 'income stream',
    async open(page) {
      await openView(page, /Income/, /^Income streams/);
      await page.getByRole('button', { name: 'Add stream' }).click();
      return page.getByRole('dialog');
    },
    save: 'Save stream',
    field: 'Next payday',
    sentence: 'Pick your next payday to save.',
  },
  {
    form: 'bill',
    async open(page) {
      await openView(page, /Bills/, 'Regular bills');
      await page.getByRole('button', { name: 'Add bill' }).click();
      return page.getByRole('dialog', { name: 'New bill' });
    },
    save: 'Save bill',
    field: 'Next payment date',
    sentence: 'Pick the next payment date to save.',
  },
  ...[
    [
      'what-if income stream',
      'Add new income',
      'Add stream',
      'Next payday',
      'Pick your next payday to save.',
    ],
    [
      'what-if expense',
      'Add new expenses',
      'Add expense',
      'Next payment date',
      'Pick the next payment date to save.',
    ],
  ].map(([form, add, save, field, sentence]) => ({
    form,
    async open(page) {
      await openView(page, /Zareruz/, 'Zareruz');
      await page.getByRole('button', { name: 'Try', exact: true }).last().click();
      await page.getByRole('button', { name: `Add: ${add}` }).click();
      return page.getByRole('dialog');
    },
    save,
    field,
    sentence,
  })),
];

// A schedule paid every two weeks counts its paydays from the next one: saved
// without it, the form says so under that date, with the focus in it, and
// nothing is stored.
describe('a schedule every two weeks needs its next pay date', { concurrency: 2 }, () => {
  for (const c of EVERY_TWO_WEEKS) {
    test(`${c.form}: saved without a pay date`, async (t) => {
      const app = await openApp(t, {
        seed: (plan) => {
          const everyday = cmd(plan, 'create_account', {
            body: { name: 'Everyday', type: 'checking', current_balance: 3000 },
          });
          cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
          cmd(plan, 'create_sandbox', { body: { label: 'Try' } });
        },
      });
      await run(app, async (page) => {
        const panel = await c.open(page);
        await panel.getByLabel(/^Label/).fill('Every other Friday');
        await panel
          .getByLabel(/^Amount/)
          .first()
          .fill('800');
        await panel.getByRole('radio', { name: /^Every 2 weeks/ }).check();
        const before = planFile(app.plan);
        await panel.getByRole('button', { name: c.save, exact: true }).click();
        const date = panel.getByLabel(new RegExp(`^${c.field}`));
        await refusedAt(date, c.sentence);
        assert.equal(await date.getAttribute('aria-invalid'), 'true', `${c.form}: the date is marked`);
        assert.equal(
          await panel.getByText(c.sentence, { exact: true }).count(),
          1,
          `${c.form}: the sentence stands once, under the date`,
        );
        assert.equal(planFile(app.plan), before, `${c.form}: nothing is stored`);
      });
    });
  }
});

// A form's button held back while something is missing says why beside it
// (or in its description): a disabled Add with nothing said leaves the user
// guessing. Every dialog and panel the page-wide walk opens is looked at.
test('a save button held back in any dialog says what is missing', async (t) => {
  await walkPage(t, async (page, states) => {
    const silent = [];
    for (const state of states) {
      await showView(page, state);
      const walk = newWalk(page);
      const visit = async (box) => {
        if (box.scope === 'view') return;
        const found = await page.evaluate((scope) => {
          const held = [];
          for (const dialog of document.querySelectorAll(scope)) {
            for (const button of dialog.querySelectorAll('button[data-primary]:disabled')) {
              if (/…$/.test(button.textContent.trim())) continue; // saving
              const described = (button.getAttribute('aria-describedby') ?? '')
                .split(/\s+/)
                .some((id) => id && document.getElementById(id)?.textContent.trim());
              const noted = [...dialog.querySelectorAll('.missing-note')].some((n) => n.checkVisibility());
              if (!described && !noted) held.push(button.textContent.trim());
            }
          }
          return held;
        }, scopeOf(box));
        for (const name of found)
          silent.push(`${state.view}, ${box.name}: "${name}" is held back unexplained`);
      };
      const failures = await walkBoxes(page, state, walk, visit, { popovers: false });
      silent.push(...failures.map((f) => `${state.view}, ${f}`));
    }
    assert.deepEqual(silent, []);
  });
});
