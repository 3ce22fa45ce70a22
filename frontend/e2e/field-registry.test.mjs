// Every registered number field, sent the same table of typed values through
// the real back end: a value is stored as typed, or it is refused under the
// field (marked invalid, described by the refusal, holding the text as typed)
// and the plan stays as it was. The fields come from the page's own registry,
// so a field registered later is walked without anyone adding it here: a
// registered number field must have an opener below or stand in UNCOVERED,
// or the first test fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { cmd, openApp, query, run, seedMinimumVisa, thisMonth } from './fixture.mjs';

const registry = JSON.parse(
  fs.readFileSync(new URL('../src/common/fieldRegistry.json', import.meta.url), 'utf8'),
);

const MINUS = '\u2212';
const TYPED = ['1 234,50', '1,23', '1e3', '3,2OO', `${MINUS}5`, '5-3', '', '0.004', '1,234.50', '$12'];

// What each kind of field makes of a typed text: the number stored, null for
// nothing stored, or REFUSED.
const REFUSED = Symbol('refused');
function expected(field, typed) {
  const { kind, required } = field;
  const money = kind.startsWith('money');
  const percent = kind.startsWith('percent');
  if (typed === '') return required || kind === 'money-positive' ? REFUSED : null;
  const table = {
    '1,234.50': money ? 1234.5 : REFUSED, // a percent stops at 1,000
    $12: money ? 12 : REFUSED,
    0.004: percent ? 0.004 : REFUSED,
    [`${MINUS}5`]: kind === 'money-signed' || kind === 'percent-signed' ? -5 : REFUSED,
  };
  return typed in table ? table[typed] : REFUSED;
}

const NUMBER_KINDS = new Set(['money', 'money-signed', 'money-positive', 'percent', 'percent-signed']);

// The registered number fields no opener below reaches yet, as "form: label".
// Each is walked by hand in its view's own tests only.
const UNCOVERED = new Set([
  'Card set-up: Current balance',
  'Update balance: Pending charge {n} amount',
  'Card payment bill: Monthly payment amount',
  'Statement: {month} payment',
  'Quick balance update: Pending charge {n} amount',
  'Seasonal amounts: {month}',
  'Income change: New amount, or %',
  'Transfer: Total',
  'Transfer: Moved so far',
  'Transfer: Keep at least',
  'Transfer month: Keep at least in {account}',
  'Cash Flow add: Amount',
  'Cash Flow one-time: Amount',
  'Pay different amount: Amount this month',
  'Spending: Amount spent',
  'Bill month: {month} amount',
  'Prune budget: Monthly debt budget',
  'Zareruz item: Amount',
  'Zareruz item: Annual COLA %',
]);

async function openView(page, button, heading) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: button }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
}

// Everyday, Savings, a Visa on its minimum, a rent, a salary, a planned trip
// and two monthly transfers to Savings: a set amount and a sweep.
function seedPlan(plan) {
  const month = thisMonth();
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 20000 },
  });
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Savings', type: 'savings', current_balance: 0 },
  });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  seedMinimumVisa(plan, everyday);
  cmd(plan, 'create_bill', {
    body: {
      label: 'Rent',
      default_amount: 1850,
      frequency: 'monthly',
      start_month: '2020-01-01',
      pay_from_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_income_stream', {
    body: {
      scenario_id: 1,
      label: 'Salary',
      amount: 5000,
      frequency: 'monthly',
      start_month: '2020-01-01',
      deposit_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_one_time_expense', {
    body: { label: 'Trip', amount: 600, planned_month: month, pay_from_account_id: everyday.id },
  });
  for (const [label, fields] of [
    ['Move', { amount_mode: 'fixed', amount: 100 }],
    ['Sweep', { amount_mode: 'above', keep_at_least: 500 }],
  ]) {
    cmd(plan, 'create_transfer', {
      body: {
        frequency: 'monthly',
        from_account_id: everyday.id,
        to_account_id: savings.id,
        start_month: month,
        label,
        ...fields,
      },
    });
  }
}

const one = (plan, statement) => {
  const rows = query(plan, statement);
  return rows.length === 0 ? undefined : Object.values(rows[0])[0];
};

// The input of a field by its label, with or without the required mark.
const byLabel = (panel, label) =>
  panel.getByLabel(new RegExp(`^${label.replace(/[.*+?^$()|[\]\\/]/g, '\\$&')}( \\*)?$`)).first();

async function expand(panel, name) {
  const more = panel.getByRole('button', { name });
  if ((await more.count()) > 0 && (await more.getAttribute('aria-expanded')) === 'false') await more.click();
}

const clickSave = (panel, name) => () => panel.getByRole('button', { name, exact: true }).click();

// How to reach each registered form on the seeded plan. `view` opens its view
// once; `open` opens the form afresh for one typed value (round n) and answers
// its panel, the field's input, the save, and the stored row's key (a WHERE
// clause on the field's table). `fields` are the registered labels it covers.
const OPENERS = {
  'New account': {
    fields: ['Current balance', 'Credit limit', 'Annual interest rate (%)'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field, n) {
      await page.getByRole('button', { name: 'Add account' }).click();
      const panel = page.getByRole('dialog', { name: 'New account' });
      const name = `Line ${n}`;
      await panel.getByLabel('Account name').fill(name);
      await panel.getByLabel('Type').selectOption('line_of_credit');
      // A line of credit shows all three: its balance and limit by labels of their own.
      const label = { 'Current balance': 'Current balance drawn', 'Credit limit': 'Credit limit (max draw)' };
      if (field.label !== 'Current balance') await byLabel(panel, 'Current balance drawn').fill('0');
      return {
        panel,
        input: byLabel(panel, label[field.label] ?? field.label),
        save: clickSave(panel, 'Save account'),
        where: `name = '${name}'`,
      };
    },
  },
  'Card set-up': {
    fields: ['Interest rate / APR (%)'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field, n) {
      await page.getByRole('button', { name: 'Add account' }).click();
      const panel = page.getByRole('dialog', { name: 'New account' });
      const name = `Card ${n}`;
      await panel.getByLabel('Account name').fill(name);
      await panel.getByLabel('Type').selectOption('credit_card');
      await panel.getByText('Minimum payment', { exact: true }).click();
      await byLabel(panel, 'Current balance').fill('100');
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Add card →'),
        where: `name = '${name}'`,
      };
    },
  },
  'Edit account': {
    fields: ['Current balance', 'Credit limit', 'Annual interest rate / APR (%)'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field) {
      const name = field.label === 'Current balance' ? 'Everyday' : 'Visa';
      await page
        .getByRole('row', { name: `Edit ${name}`, exact: true })
        .getByRole('button', { name: 'Edit', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Edit account' });
      if (field.label.startsWith('Annual interest')) await expand(panel, /interest rate/);
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save account'),
        where: `name = '${name}'`,
      };
    },
  },
  'Update balance': {
    fields: ['Current balance'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field) {
      await page
        .getByRole('row', { name: 'Edit Everyday', exact: true })
        .getByRole('button', { name: 'Update balance', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Update balance' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Update balance'),
        where: "name = 'Everyday'",
      };
    },
  },
  'Quick balance update': {
    fields: ['Current balance'],
    view: (page) => openView(page, /Dashboard/, 'Dashboard'),
    async open(page, field) {
      await page
        .getByRole('region', { name: 'Account tiles' })
        .getByRole('button', { name: /Everyday/ })
        .click();
      const panel = page.getByRole('dialog', { name: 'Update Everyday' });
      const input = byLabel(panel, field.label);
      return { panel, input, save: () => input.press('Enter'), where: "name = 'Everyday'" };
    },
  },
  'Change mode': {
    fields: ['Fixed monthly payment'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field) {
      await page
        .getByRole('row', { name: 'Edit Visa', exact: true })
        .getByRole('button', { name: 'Change mode', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Change payment mode' });
      await panel.getByLabel('Payment mode').selectOption('fixed');
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Change mode'),
        where: "name = 'Visa'",
      };
    },
  },
  Bill: {
    fields: ['Amount', 'Yearly increase, estimate (%)'],
    view: (page) => openView(page, /Bills/, 'Regular bills'),
    async open(page, field) {
      await page.getByRole('row', { name: 'Edit Rent' }).click();
      const panel = page.getByRole('dialog', { name: 'Edit bill' });
      if (field.label.startsWith('Yearly')) await expand(panel, /yearly increase/);
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save bill'),
        where: "label = 'Rent'",
      };
    },
  },
  'Income stream': {
    fields: ['Amount of one paycheck', 'Yearly raise, estimate (%)'],
    view: (page) => openView(page, /Income/, /^Income streams/),
    async open(page, field) {
      await page.getByRole('row', { name: 'Edit Salary' }).click();
      const panel = page.getByRole('dialog', { name: 'Edit income stream' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save stream'),
        where: "label = 'Salary'",
      };
    },
  },
  'One-time item': {
    fields: ['Amount'],
    view: (page) => openView(page, /Events/, 'Income events'),
    async open(page, field) {
      await page.getByRole('button', { name: 'Edit Trip', exact: true }).click();
      const panel = page.getByRole('dialog', { name: 'Edit planned expense' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save expense'),
        where: "label = 'Trip'",
      };
    },
  },
  Transfer: {
    fields: ['Amount', 'Everything above'],
    view: (page) => openView(page, /Transfers/, 'Transfers'),
    async open(page, field) {
      const label = field.label === 'Amount' ? 'Move' : 'Sweep';
      await page.getByRole('row', { name: `Edit ${label}` }).click();
      const panel = page.getByRole('dialog', { name: 'Edit transfer' });
      return {
        panel,
        input: panel.getByRole('textbox', { name: field.label, exact: true }),
        save: clickSave(panel, 'Save'),
        where: `label = '${label}'`,
      };
    },
  },
};

// The refusal stands under the field: the input is marked invalid, described
// by an alert inside its field, and holds the text as it was typed. When it
// does not, the failure says what the field showed instead.
async function refusedUnder(input, typed, what) {
  const state = (el) => {
    const ids = (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
    const alert = ids
      .map((id) => document.getElementById(id))
      .find((m) => m?.getAttribute('role') === 'alert');
    return {
      invalid: el.getAttribute('aria-invalid'),
      alert: alert?.textContent ?? null,
      underField: Boolean(alert && el.closest('.field')?.contains(alert)),
      value: el.value,
    };
  };
  try {
    await input.page().waitForFunction(
      ([el, text]) => {
        const ids = (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
        const alert = ids
          .map((id) => document.getElementById(id))
          .find((m) => m?.getAttribute('role') === 'alert');
        return (
          el.getAttribute('aria-invalid') === 'true' &&
          alert &&
          alert.textContent !== '' &&
          el.closest('.field')?.contains(alert) &&
          el.value === text
        );
      },
      [await input.elementHandle(), typed],
      { timeout: 20_000 },
    );
  } catch (e) {
    const shown = await input.evaluate(state).catch(() => 'the field is gone');
    throw new Error(`${what}: not refused under the field; it shows ${JSON.stringify(shown)}`, {
      cause: e,
    });
  }
}

// Escape closes the panel; one that still holds the refused text asks first.
async function closeDroppingTyped(page, panel) {
  await page.keyboard.press('Escape');
  const question = page.getByRole('dialog', { name: 'Close without saving what you typed?' });
  const gone = panel.waitFor({ state: 'detached' });
  const asked = question.waitFor();
  gone.catch(() => {});
  asked.catch(() => {});
  await Promise.race([gone, asked]);
  if (await question.isVisible())
    await question.getByRole('button', { name: 'Confirm', exact: true }).click();
  await panel.waitFor({ state: 'detached' });
}

const planFile = (plan) =>
  JSON.stringify(
    ['accounts', 'bills', 'income_streams', 'transfers', 'one_time_expenses'].map((t) =>
      query(plan, `SELECT * FROM ${t}`),
    ),
  );

const numberFields = (form) => form.fields.filter((f) => NUMBER_KINDS.has(f.kind));
const key = (form, field) => `${form.form}: ${field.label}`;

test('every registered number field is walked here or listed as not yet walked', () => {
  const registered = registry.forms.flatMap((form) => numberFields(form).map((f) => key(form, f)));
  const walked = Object.entries(OPENERS).flatMap(([form, o]) => o.fields.map((l) => `${form}: ${l}`));
  const missing = registered.filter((k) => !walked.includes(k) && !UNCOVERED.has(k));
  assert.deepEqual(missing, [], 'registered number fields with no opener and not listed in UNCOVERED');
  assert.deepEqual(
    walked.filter((k) => !registered.includes(k)),
    [],
    'openers for fields the registry does not list',
  );
  assert.deepEqual(
    [...UNCOVERED].filter((k) => walked.includes(k) || !registered.includes(k)),
    [],
    'UNCOVERED lists a field that is walked or not registered',
  );
});

for (const form of registry.forms) {
  const opener = OPENERS[form.form];
  if (!opener) continue;
  const fields = numberFields(form).filter((f) => opener.fields.includes(f.label));
  test(`${form.form}: every number field stores what was typed or refuses it under the field`, async (t) => {
    const app = await openApp(t, { seed: seedPlan });
    await run(app, async (page) => {
      await opener.view(page);
      let round = 0;
      for (const field of fields) {
        const [table, column] = field.stored.split('.');
        for (const typed of TYPED) {
          round += 1;
          const want = expected(field, typed);
          const what = `${form.form} ${field.label} "${typed}"`;
          const before = planFile(app.plan);
          const { panel, input, save, where } = await opener.open(page, field, round);
          await input.fill(typed);
          assert.equal(await input.inputValue(), typed, `${what}: the text is kept as typed`);
          await save();
          if (want === REFUSED) {
            await refusedUnder(input, typed, what);
            assert.equal(planFile(app.plan), before, `${what}: nothing is stored`);
            await closeDroppingTyped(page, panel);
            continue;
          }
          await panel.waitFor({ state: 'detached' });
          const stored = one(app.plan, `SELECT ${column} FROM ${table} WHERE ${where}`);
          const scaled = want === null ? null : Number((want * (field.scale ?? 1)).toFixed(10));
          assert.equal(stored, scaled, `${what}: stored ${stored}`);
        }
      }
    });
  });
}
