// axe-core run in Chromium over every view and one open dialog or panel of
// each, in both themes, on a plan with something in every list. A serious or
// critical violation fails the test, as does a table header with no text.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { cmd, openApp, run, screenshot, stubCommands, thisMonth } from './fixture.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const FAILING_IMPACTS = ['serious', 'critical'];
const ALWAYS_FAILING = ['empty-table-header'];

function seed(plan) {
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
  for (const [name, balance] of [
    ['Visa', 3000],
    ['Store Card', 800],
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
}

const nav = (page, name) =>
  page
    .getByRole('navigation', { name: 'Views' })
    .getByRole('button', { name: new RegExp(name) })
    .click();

// Each view: what shows it is drawn, then how one of its dialogs or panels
// opens and what shows it is open; `shot` keeps a screenshot of the view or
// of the open panel, to look at the colours in both themes.
const STATES = [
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
  },
  {
    view: 'Bills',
    shot: 'open',
    ready: (page) => page.getByRole('row', { name: /Rent/ }),
    open: (page) => page.getByRole('row', { name: 'Edit Rent' }).click(),
    shown: (page) => page.getByRole('dialog'),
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
    ready: (page) => page.getByRole('button', { name: 'Move abroad', exact: true }).first(),
    open: async (page) => {
      await page.getByRole('button', { name: 'Move abroad', exact: true }).last().click();
      await page.getByRole('button', { name: 'Add: Stop existing income' }).click();
    },
    shown: (page) => page.getByRole('dialog', { name: 'Stop income stream' }),
  },
  {
    view: 'Settings',
    ready: (page) => page.getByRole('button', { name: 'Check now' }),
    open: (page) => page.getByRole('button', { name: 'Check now' }).click(),
    shown: (page) => page.getByRole('dialog'),
  },
];

// The violations that fail the test, one line each: rule, impact, where.
async function violations(page) {
  // A panel sliding in is still half transparent: measure it where it stops
  // (a spinner turns for ever and changes no colour).
  await page.waitForFunction(() =>
    document
      .getAnimations()
      .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
  );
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
  const app = await openApp(t, {
    seed,
    beforeGoto: (page) =>
      stubCommands(page, { check_for_update: { version: '9.9.0', highlights: ['Faster'] } }),
  });
  await run(app, async (page) => {
    const report = [];
    for (const theme of ['spring', 'night']) {
      await page.evaluate((id) => localStorage.setItem('merivane_theme', id), theme);
      await page.reload();
      await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' });
      for (const state of STATES) {
        t.diagnostic(`${theme} ${state.view}`);
        await nav(page, state.view);
        await state.ready(page).first().waitFor();
        for (const v of await violations(page)) report.push(`${theme} ${state.view}: ${v}`);
        const shot = `axe-${theme}-${state.view.replace(' ', '-').toLowerCase()}-${state.shot}`;
        if (state.shot === 'view') await screenshot(app, shot);
        await state.open(page);
        await state.shown(page).first().waitFor();
        for (const v of await violations(page)) report.push(`${theme} ${state.view}, open: ${v}`);
        if (state.shot === 'open') await screenshot(app, shot);
        await page.keyboard.press('Escape');
        await state.shown(page).first().waitFor({ state: 'detached' });
      }
    }
    assert.ok(report.length === 0, `axe found:\n${report.join('\n')}`);
  });
});
